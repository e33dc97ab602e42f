// The registry of text encodings: the platform's string-encoding numbers, their
// IANA names and the ICU converters that do the work. Every part of the library
// that turns bytes into text in a named encoding goes through it.
#pragma once

#include "platform/Foundation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace orvel {

// The platform's string-encoding numbers (the values stored in files and passed
// between the library's layers).
using StringEncoding = std::uint32_t;

namespace Encoding {
inline constexpr StringEncoding Invalid = 0xFFFFFFFFu;
inline constexpr StringEncoding MacRoman = 0;
inline constexpr StringEncoding MacJapanese = 1;
inline constexpr StringEncoding MacChineseTrad = 2;
inline constexpr StringEncoding MacKorean = 3;
inline constexpr StringEncoding MacArabic = 4;
inline constexpr StringEncoding MacHebrew = 5;
inline constexpr StringEncoding MacGreek = 6;
inline constexpr StringEncoding MacCyrillic = 7;
// Of the Mac scripts from 9 on only Thai, simplified Chinese, Central European,
// Turkish and Ukrainian have a converter here; ICU has no Arabic, Hebrew, Croatian,
// Icelandic or Romanian either.
inline constexpr StringEncoding MacDevanagari = 9;
inline constexpr StringEncoding MacGurmukhi = 10;
inline constexpr StringEncoding MacGujarati = 11;
inline constexpr StringEncoding MacOriya = 12;
inline constexpr StringEncoding MacBengali = 13;
inline constexpr StringEncoding MacTamil = 14;
inline constexpr StringEncoding MacTelugu = 15;
inline constexpr StringEncoding MacKannada = 16;
inline constexpr StringEncoding MacMalayalam = 17;
inline constexpr StringEncoding MacSinhalese = 18;
inline constexpr StringEncoding MacBurmese = 19;
inline constexpr StringEncoding MacKhmer = 20;
inline constexpr StringEncoding MacThai = 21;
inline constexpr StringEncoding MacLaotian = 22;
inline constexpr StringEncoding MacGeorgian = 23;
inline constexpr StringEncoding MacArmenian = 24;
inline constexpr StringEncoding MacChineseSimp = 25;
inline constexpr StringEncoding MacTibetan = 26;
inline constexpr StringEncoding MacMongolian = 27;
inline constexpr StringEncoding MacEthiopic = 28;
inline constexpr StringEncoding MacCentralEurRoman = 29;
inline constexpr StringEncoding MacVietnamese = 30;
inline constexpr StringEncoding MacExtArabic = 31;
inline constexpr StringEncoding MacTurkish = 35;
inline constexpr StringEncoding MacCroatian = 36;
inline constexpr StringEncoding MacIcelandic = 37;
inline constexpr StringEncoding MacRomanian = 38;
inline constexpr StringEncoding MacCeltic = 39;
inline constexpr StringEncoding MacGaelic = 40;
inline constexpr StringEncoding MacFarsi = 140;
inline constexpr StringEncoding MacUkrainian = 152;
inline constexpr StringEncoding MacInuit = 236;
inline constexpr StringEncoding Unicode = 0x0100;  // UTF-16 in host order
inline constexpr StringEncoding ISOLatin1 = 0x0201;
inline constexpr StringEncoding ISOLatin2 = 0x0202;
inline constexpr StringEncoding ISOLatin3 = 0x0203;
inline constexpr StringEncoding ISOLatin4 = 0x0204;
inline constexpr StringEncoding ISOLatinCyrillic = 0x0205;
inline constexpr StringEncoding ISOLatinArabic = 0x0206;
inline constexpr StringEncoding ISOLatinGreek = 0x0207;
inline constexpr StringEncoding ISOLatinHebrew = 0x0208;
inline constexpr StringEncoding ISOLatin5 = 0x0209;
inline constexpr StringEncoding ISOLatin6 = 0x020A;
inline constexpr StringEncoding ISOLatinThai = 0x020B;
inline constexpr StringEncoding ISOLatin7 = 0x020D;
inline constexpr StringEncoding ISOLatin8 = 0x020E;
inline constexpr StringEncoding ISOLatin9 = 0x020F;
inline constexpr StringEncoding ISOLatin10 = 0x0210;
inline constexpr StringEncoding DOSLatinUS = 0x0400;
inline constexpr StringEncoding DOSGreek = 0x0405;
inline constexpr StringEncoding DOSBalticRim = 0x0406;
inline constexpr StringEncoding DOSLatin1 = 0x0410;
inline constexpr StringEncoding DOSGreek1 = 0x0411;
inline constexpr StringEncoding DOSLatin2 = 0x0412;
inline constexpr StringEncoding DOSCyrillic = 0x0413;
inline constexpr StringEncoding DOSTurkish = 0x0414;
inline constexpr StringEncoding DOSPortuguese = 0x0415;
inline constexpr StringEncoding DOSIcelandic = 0x0416;
inline constexpr StringEncoding DOSHebrew = 0x0417;
inline constexpr StringEncoding DOSCanadianFrench = 0x0418;
inline constexpr StringEncoding DOSArabic = 0x0419;
inline constexpr StringEncoding DOSNordic = 0x041A;
inline constexpr StringEncoding DOSRussian = 0x041B;
inline constexpr StringEncoding DOSGreek2 = 0x041C;
inline constexpr StringEncoding DOSThai = 0x041D;
inline constexpr StringEncoding DOSJapanese = 0x0420;
inline constexpr StringEncoding DOSChineseSimplif = 0x0421;
inline constexpr StringEncoding DOSKorean = 0x0422;
inline constexpr StringEncoding DOSChineseTrad = 0x0423;
inline constexpr StringEncoding WindowsLatin1 = 0x0500;
inline constexpr StringEncoding WindowsLatin2 = 0x0501;
inline constexpr StringEncoding WindowsCyrillic = 0x0502;
inline constexpr StringEncoding WindowsGreek = 0x0503;
inline constexpr StringEncoding WindowsLatin5 = 0x0504;
inline constexpr StringEncoding WindowsHebrew = 0x0505;
inline constexpr StringEncoding WindowsArabic = 0x0506;
inline constexpr StringEncoding WindowsBalticRim = 0x0507;
inline constexpr StringEncoding WindowsVietnamese = 0x0508;
inline constexpr StringEncoding WindowsKoreanJohab = 0x0510;  // no converter here
inline constexpr StringEncoding ASCII = 0x0600;
// The bare JIS character sets, JIS X 0213 and Big5-E have no converter here.
inline constexpr StringEncoding JIS_X0201_76 = 0x0620;
inline constexpr StringEncoding JIS_X0208_83 = 0x0621;
inline constexpr StringEncoding JIS_X0208_90 = 0x0622;
inline constexpr StringEncoding JIS_X0212_90 = 0x0623;
inline constexpr StringEncoding JIS_C6226_78 = 0x0624;
inline constexpr StringEncoding ShiftJIS_X0213 = 0x0628;
inline constexpr StringEncoding GB_2312_80 = 0x0630;
inline constexpr StringEncoding GBK_95 = 0x0631;
inline constexpr StringEncoding GB_18030_2000 = 0x0632;
inline constexpr StringEncoding ISO_2022_JP = 0x0820;
inline constexpr StringEncoding ISO_2022_JP_2 = 0x0821;
inline constexpr StringEncoding ISO_2022_JP_1 = 0x0822;
inline constexpr StringEncoding ISO_2022_JP_3 = 0x0823;  // no converter here
inline constexpr StringEncoding ISO_2022_CN = 0x0830;
inline constexpr StringEncoding ISO_2022_CN_EXT = 0x0831;
inline constexpr StringEncoding ISO_2022_KR = 0x0840;
inline constexpr StringEncoding KSC_5601_87 = 0x0640;
inline constexpr StringEncoding KSC_5601_92_Johab = 0x0641;  // no converter here
inline constexpr StringEncoding EUC_JP = 0x0920;
inline constexpr StringEncoding EUC_CN = 0x0930;
inline constexpr StringEncoding EUC_TW = 0x0931;
inline constexpr StringEncoding EUC_KR = 0x0940;
inline constexpr StringEncoding ShiftJIS = 0x0A01;
inline constexpr StringEncoding KOI8_R = 0x0A02;
inline constexpr StringEncoding Big5 = 0x0A03;
inline constexpr StringEncoding MacRomanLatin1 = 0x0A04;
inline constexpr StringEncoding HZ_GB_2312 = 0x0A05;
inline constexpr StringEncoding Big5_HKSCS_1999 = 0x0A06;
inline constexpr StringEncoding VISCII = 0x0A07;
inline constexpr StringEncoding KOI8_U = 0x0A08;
inline constexpr StringEncoding Big5_E = 0x0A09;
inline constexpr StringEncoding NextStepLatin = 0x0B01;
inline constexpr StringEncoding NonLossyASCII = 0x0BFF;
inline constexpr StringEncoding EBCDIC_US = 0x0C01;
inline constexpr StringEncoding EBCDIC_CP037 = 0x0C02;
inline constexpr StringEncoding UTF7 = 0x04000100;
inline constexpr StringEncoding UTF8 = 0x08000100;
inline constexpr StringEncoding UTF16BE = 0x10000100;
inline constexpr StringEncoding UTF16LE = 0x14000100;
inline constexpr StringEncoding UTF32 = 0x0C000100;
inline constexpr StringEncoding UTF32BE = 0x18000100;
inline constexpr StringEncoding UTF32LE = 0x1C000100;
// Two encodings the platform does not number: the Kamenicky code page and KOI8-CS2.
// They have no converter; the markup layer decodes them with its own tables.
inline constexpr StringEncoding Kamenicky = 0xA001;
inline constexpr StringEncoding KOI8_CS2 = 0xA002;
}  // namespace Encoding

// The ICU converter name for an encoding number; nullptr when there is none.
const char* icuConverterNameForEncoding(StringEncoding encoding);

// The IANA character-set name of an encoding ("utf-8", "iso-8859-1", "shift_jis" ...);
// a null string when it has none.
QString ianaNameForEncoding(StringEncoding encoding);

// The encoding an IANA (or ICU-known alias) character-set name stands for, ignoring
// case; Encoding::Invalid when the name is unknown.
StringEncoding encodingForIANAName(QStringView name);

// Whether an encoding number has a converter here.
bool isKnownEncoding(StringEncoding encoding);

// Every encoding number the registry knows, in ascending order.
const QList<StringEncoding>& knownEncodings();

// The string class's own encoding numbers: what strings are made from bytes and
// files in and written back in (4 is UTF-8, 1 is ASCII). They are 64 bits wide.
// Numbers with bit 31 set carry the registry's number in their low bits.
using TextEncoding = std::uint64_t;

namespace TextEncodings {
inline constexpr TextEncoding ASCII = 1;
inline constexpr TextEncoding NEXTSTEP = 2;
inline constexpr TextEncoding JapaneseEUC = 3;
inline constexpr TextEncoding UTF8 = 4;
inline constexpr TextEncoding ISOLatin1 = 5;
inline constexpr TextEncoding Symbol = 6;
inline constexpr TextEncoding NonLossyASCII = 7;
inline constexpr TextEncoding ShiftJIS = 8;
inline constexpr TextEncoding ISOLatin2 = 9;
inline constexpr TextEncoding Unicode = 10;  // UTF-16 with a byte-order mark
inline constexpr TextEncoding WindowsCP1251 = 11;
inline constexpr TextEncoding WindowsCP1252 = 12;
inline constexpr TextEncoding WindowsCP1253 = 13;
inline constexpr TextEncoding WindowsCP1254 = 14;
inline constexpr TextEncoding WindowsCP1250 = 15;
inline constexpr TextEncoding ISO2022JP = 21;
inline constexpr TextEncoding MacOSRoman = 30;
inline constexpr TextEncoding UTF16BigEndian = 0x90000100;
inline constexpr TextEncoding UTF16LittleEndian = 0x94000100;
inline constexpr TextEncoding UTF32 = 0x8C000100;
inline constexpr TextEncoding UTF32BigEndian = 0x98000100;
inline constexpr TextEncoding UTF32LittleEndian = 0x9C000100;
// The two private encodings (Encoding::Kamenicky, Encoding::KOI8_CS2). They lie in
// the range that means "no encoding given" (see isGivenTextEncoding), so no read of
// the string class takes them: the markup layer decodes them itself.
inline constexpr TextEncoding Kamenicky = 0xFFFFFFF0u;
inline constexpr TextEncoding KOI8CS2 = 0xFFFFFFF1u;
// Marks "no encoding could be used" in the out-parameters of the file reads.
inline constexpr TextEncoding Invalid = 0xFFFFFFFFu;
}  // namespace TextEncodings

// Whether a text-encoding number names an encoding at all: 0 and every value from
// 0xFFFFFFF0 up mean that none is given.
inline bool isGivenTextEncoding(TextEncoding encoding) { return encoding >= 1 && encoding < 0xFFFFFFF0u; }

// The registry number of a text encoding; Encoding::Invalid when it has none.
StringEncoding encodingForTextEncoding(TextEncoding encoding);
// The text-encoding number of a registry number (Encoding::Invalid gives TextEncodings::Invalid).
TextEncoding textEncodingForEncoding(StringEncoding encoding);

// Bytes decoded in an encoding of the registry. Conversion stops at the first byte
// sequence that is not valid in the encoding: the answer is then a null string, as
// it is when the encoding has no converter. No bytes give the empty string. A
// leading byte-order mark of UTF-8, UTF-16 and UTF-32 (not of their forms with a
// stated byte order) is dropped.
QString decodeText(QByteArrayView bytes, StringEncoding encoding);

// Bytes decoded in an encoding of the registry, every byte sequence that is not valid
// in it replaced by one U+FFFD, so every byte is read. Null when the encoding has no
// converter; a byte-order mark is dropped as decodeText drops it.
QString decodeTextSubstituting(QByteArrayView bytes, StringEncoding encoding);

// Text encoded in an encoding of the registry; std::nullopt when a unit cannot be
// represented in it (lone surrogates included) or the encoding has no converter.
std::optional<QByteArray> encodeText(QStringView text, StringEncoding encoding);

// Text encoded in an encoding of the registry, every character the encoding cannot
// hold (and every lone surrogate) written as a decimal character reference ("&#8364;"),
// as markup carries it. std::nullopt only when the encoding has no converter.
std::optional<QByteArray> encodeTextWithReferences(QStringView text, StringEncoding encoding);

}  // namespace orvel
