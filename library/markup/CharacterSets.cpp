/*
 * Turns charset names into encodings, finds the charset a page declares, and converts markup
 * between bytes and text. A name is normalized, looked up by its first number and then by name
 * rules; the result is translated to a TextEncoding, with Invalid for what is unknown. The two
 * tokenizer handlers share declarationOfToken, so the charset and its range come from the same
 * rules. Decoding goes from a byte-order mark to a first reading, takes the declaration out of
 * that text and reads the bytes again if the two differ. Encoding follows the page's own
 * declaration.
 */
#include "markup/CharacterSets.h"

#include "markup/HtmlEntities.h"
#include "markup/MarkupFileTypes.h"
#include "markup/PrivateEncodings.h"
#include "markup/TagAttributes.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "text/CharacterTables.h"
#include "text/StringCreation.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace orvel {

namespace {

// ---- charset names ---------------------------------------------------------------------------
bool isAny(QStringView name, std::initializer_list<QStringView> words) {
    return std::any_of(words.begin(), words.end(), [name](QStringView w) { return name == w; });
}
// Unlike isAny this matches inside the name, so the order of the rules matters where one word
// contains another.
bool containsAny(QStringView name, std::initializer_list<QStringView> words) {
    return std::any_of(words.begin(), words.end(), [name](QStringView w) { return containsSubstring(name, w); });
}

// The number table; Encoding::Invalid for a number it does not list.
StringEncoding numberedCharset(quint64 n, QStringView name) {
    struct Row {
        quint64 number;
        StringEncoding charset;
    };
    static constexpr Row rows[] = {
        {437, Encoding::DOSLatinUS},        {708, Encoding::ISOLatinArabic},    {737, Encoding::DOSGreek},
        {775, Encoding::DOSBalticRim},      {850, Encoding::DOSLatin1},         {851, Encoding::DOSGreek1},
        {852, Encoding::DOSLatin2},         {855, Encoding::DOSCyrillic},       {857, Encoding::DOSTurkish},
        {860, Encoding::DOSPortuguese},     {861, Encoding::DOSIcelandic},      {862, Encoding::DOSHebrew},
        {863, Encoding::DOSCanadianFrench}, {864, Encoding::DOSArabic},         {865, Encoding::DOSNordic},
        {866, Encoding::DOSRussian},        {869, Encoding::DOSGreek2},         {874, Encoding::DOSThai},
        {932, Encoding::DOSJapanese},       {936, Encoding::DOSChineseSimplif}, {949, Encoding::DOSKorean},
        {950, Encoding::DOSChineseTrad},    {1250, Encoding::WindowsLatin2},    {1251, Encoding::WindowsCyrillic},
        {1252, Encoding::WindowsLatin1},    {1253, Encoding::WindowsGreek},     {1254, Encoding::WindowsLatin5},
        {1255, Encoding::WindowsHebrew},    {1256, Encoding::WindowsArabic},    {1257, Encoding::WindowsBalticRim},
        {1258, Encoding::WindowsVietnamese}, {1361, Encoding::WindowsKoreanJohab},
        // ISO 646 is ASCII, as the IANA registry names it.
        {646, Encoding::ASCII}, {6461, Encoding::ASCII},
        // ISO 8859-1 and its usual misspellings.
        {8859, Encoding::ISOLatin1},   {8591, Encoding::ISOLatin1},   {88591, Encoding::ISOLatin1},
        {88571, Encoding::ISOLatin1},  {88191, Encoding::ISOLatin1},  {85591, Encoding::ISOLatin1},
        {80591, Encoding::ISOLatin1},  {88581, Encoding::ISOLatin1},  {88791, Encoding::ISOLatin1},
        {88691, Encoding::ISOLatin1},  {88391, Encoding::ISOLatin1},  {89091, Encoding::ISOLatin1},
        {88611, Encoding::ISOLatin1},  {88511, Encoding::ISOLatin1},  {99591, Encoding::ISOLatin1},
        {810091, Encoding::ISOLatin1}, {100591, Encoding::ISOLatin1},
        {88592, Encoding::ISOLatin2},  {88582, Encoding::ISOLatin2},  {85922, Encoding::ISOLatin2},
        {88593, Encoding::ISOLatin3},  {88594, Encoding::ISOLatin4},  {88595, Encoding::ISOLatinCyrillic},
        {88596, Encoding::ISOLatinArabic}, {88597, Encoding::ISOLatinGreek}, {88598, Encoding::ISOLatinHebrew},
        {88599, Encoding::ISOLatin5},  {89599, Encoding::ISOLatin5},  {885910, Encoding::ISOLatin6},
        {885911, Encoding::ISOLatinThai}, {885913, Encoding::ISOLatin7}, {885914, Encoding::ISOLatin8},
        {885915, Encoding::ISOLatin9}, {885916, Encoding::ISOLatin10},
    };
    // The listed numbers go first, so the range rule below is left with those not in the table:
    // 885151 lies in the range and ends in 1, which gives ISOLatin1, while 885152 falls through to
    // Invalid.
    for (const Row& row : rows) {
        if (row.number == n) return row.charset;
    }
    if (n >= 885101 && n <= 885391 && n % 10 == 1) return Encoding::ISOLatin1;
    // The digits stop at the first letter, so the ISO-2022 family shares the number 2022 and the
    // name has to tell its members apart. A variant not named here, such as plain iso2022jp, is
    // read as ISO_2022_JP.
    if (n == 2022) {
        if (name == u"iso2022jp1") return Encoding::ISO_2022_JP_1;
        if (name == u"iso2022jp2") return Encoding::ISO_2022_JP_2;
        if (name == u"iso2022jp3") return Encoding::ISO_2022_JP_3;
        // Korean and Chinese ISO-2022 pages read as Japanese would be garbage.
        if (name == u"iso2022kr") return Encoding::ISO_2022_KR;
        if (name == u"iso2022cn") return Encoding::ISO_2022_CN;
        if (name == u"iso2022cnext") return Encoding::ISO_2022_CN_EXT;
        return Encoding::ISO_2022_JP;
    }
    return Encoding::Invalid;
}

// The name rules, in their order.
StringEncoding namedCharset(QStringView name) {
    if (name.startsWith(u"windows")) return Encoding::WindowsLatin1;
    // Mac names go to macEncoding before the Latin rules; otherwise macromanlatin1 would be taken
    // for ISOLatin1. Its answer is final, even when it is Invalid.
    if (name.startsWith(u"mac")) return macEncoding(name.sliced(3));
    if (name.startsWith(u"xmac")) return macEncoding(name.sliced(4));
    if (containsSubstring(name, u"latin")) {
        // Tested before latin1, which latin10 contains.
        if (containsSubstring(name, u"latin10")) return Encoding::ISOLatin10;
        if (containsSubstring(name, u"latin1") || name == u"latin") return Encoding::ISOLatin1;
        static constexpr struct {
            const char16_t* word;
            StringEncoding charset;
        } latins[] = {{u"latin2", Encoding::ISOLatin2}, {u"latin3", Encoding::ISOLatin3},
                      {u"latin4", Encoding::ISOLatin4}, {u"latin5", Encoding::ISOLatin5},
                      {u"latin6", Encoding::ISOLatin6}, {u"latin7", Encoding::ISOLatin7},
                      {u"latin8", Encoding::ISOLatin8}, {u"latin9", Encoding::ISOLatin9}};
        for (const auto& l : latins) {
            if (containsSubstring(name, l.word)) return l.charset;
        }
    }
    if (name == u"iso") return Encoding::ISOLatin1;
    if (name == u"visual") return Encoding::ISOLatinHebrew;
    if (isAny(name, {u"xkamcs", u"kamcs", u"kbkam"})) return Encoding::Kamenicky;
    // Has to come before the koi8 prefix rule below, which would answer koi8cs2 with KOI8_R.
    if (isAny(name, {u"koi8cs2", u"csn369103"})) return Encoding::KOI8_CS2;
    if (isAny(name, {u"usascii", u"ascii"}) || containsSubstring(name, u"utf7")) return Encoding::ASCII;
    // "hz-gb-2312" would otherwise fall under "gb2312" and stay undecoded.
    if (name.startsWith(u"hz")) return Encoding::HZ_GB_2312;
    if (containsSubstring(name, u"gb2312")) return Encoding::EUC_CN;
    if (name.startsWith(u"gbk")) return Encoding::GBK_95;
    if (containsSubstring(name, u"gb18030")) return Encoding::GB_18030_2000;
    // Misspellings count as UTF-8 too; utf2d8 is what stays of a name whose hyphen was written as
    // %2D.
    if (name == u"utf" || containsAny(name, {u"utf8", u"utf08", u"uft8", u"utf2d8"}) ||
        isAny(name, {u"utf9", u"unicode"}))
        return Encoding::UTF8;
    // The byte order a name states is kept: without a mark UTF-16 reads big-endian.
    if (containsSubstring(name, u"utf16le")) return Encoding::UTF16LE;
    if (containsSubstring(name, u"utf16be")) return Encoding::UTF16BE;
    // Reached by names that state no byte order. The two longer names contain utf16 as well and
    // would end here if this came first.
    if (containsSubstring(name, u"utf16")) return Encoding::Unicode;
    if (containsAny(name, {u"shiftj", u"sjis"})) return Encoding::ShiftJIS;
    if (name.startsWith(u"koi8")) return Encoding::KOI8_R;
    if (containsSubstring(name, u"big5")) return Encoding::Big5;
    if (containsSubstring(name, u"euckr")) return Encoding::EUC_KR;
    if (containsSubstring(name, u"eucj")) return Encoding::EUC_JP;
    if (containsSubstring(name, u"euccn")) return Encoding::EUC_CN;
    if (containsSubstring(name, u"euctw")) return Encoding::EUC_TW;
    if (isAny(name, {u"ksc56011987", u"ksc560187"})) return Encoding::KSC_5601_87;
    if (name.startsWith(u"ksc560192")) return Encoding::KSC_5601_92_Johab;
    if (isAny(name, {u"enus", u"engb"})) return Encoding::UTF8;
    if (name == u"none") return Encoding::ASCII;
    return Encoding::Invalid;
}

// Names answered without a log line: what pages write where they mean "none".
bool isSilentName(const QString& name) {
    // markupCharset returns an empty string for a page without a declaration, so an empty name is
    // a normal case and must not fill the log.
    return name.isEmpty() || name == u"/" || name == u"0" || name == u"<" || name == u">" ||
           name.compare(u"auto", Qt::CaseInsensitive) == 0;
}

// ---- declarations in markup --------------------------------------------------------------------
bool isName(const unichar* characters, qsizetype nameLocation, qsizetype nameLength, const char* lowerWord) {
    // lowerWord has to be lower case: the text is folded by setting bit 0x20, so a capital in it
    // could not match. The name in the text has no terminator, hence the comparison by length.
    const qsizetype length = static_cast<qsizetype>(std::strlen(lowerWord));
    if (nameLocation == NotFound || nameLength != length) return false;
    for (qsizetype k = 0; k < length; ++k) {
        const unichar u = characters[nameLocation + k];
        if (u > 0x7F || (u | 0x20) != static_cast<unichar>(lowerWord[k])) return false;
    }
    return true;
}

// None lets the scan go on, Found ends it with a result and Stop ends it without one.
enum class Declaration { None, Found, Stop };

// What one token says about the charset. `value`, when given, receives the charset
// of a declaration that is found.
Declaration declarationOfToken(const unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                               qsizetype tagLocation, qsizetype tagLength, XmlTokenKind kind, QString* value) {
    if (kind != XmlTokenTag) return kind == XmlTokenEnd ? Declaration::Stop : Declaration::None;
    const Range tag{tagLocation, tagLength};
    // An XML declaration without an encoding gives None, so the scan goes on and a META tag behind
    // it can still answer.
    if (characters[tagLocation + 1] == u'?' && isName(characters, nameLocation, nameLength, "xml")) {
        if (!value) {
            return rangeOfAttributeOfTagCharacters(characters, tag, "ENCODING").found() ? Declaration::Found
                                                                                       : Declaration::None;
        }
        *value = attributeOfTagCharacters(characters, tag, "ENCODING");
        return value->isNull() ? Declaration::None : Declaration::Found;
    }
    // Declarations are looked for in front of the body alone, which keeps the scan short on long
    // pages and ignores META tags in the content.
    if (isName(characters, nameLocation, nameLength, "body")) return Declaration::Stop;
    if (!isName(characters, nameLocation, nameLength, "meta") || tagLength < 13 ||
        !isTagOpenCharacters(characters, tag))
        return Declaration::None;
    // A charset parameter within CONTENT, as in "text/html; charset=utf-8", goes before a CHARSET
    // attribute. HTTP-EQUIV is not looked at.
    const QString content = _attributeOfTagCharactersWithName(characters, tagLocation, tagLength, "CONTENT", true,
                                                              nullptr);
    QString charset = headerCharset(content);
    if (charset.isNull()) charset = attributeOfTagCharacters(characters, tag, "CHARSET");
    if (charset.isNull()) return Declaration::None;
    if (value) *value = stringByConvertingEntitiesToCharacters(charset);
    return Declaration::Found;
}

// ---- readings ------------------------------------------------------------------------------------
// A reading of the bytes; no text (null) when the encoding has no converter or the
// bytes give no unit. Its bad count, the number of U+FFFD units in it, is counted
// only when a comparison needs it.
struct Reading {
    QString text;
    bool exists() const { return !text.isNull(); }
    qsizetype bad() const {
        // Counting walks the whole text, so the number is kept for later calls; the text must not
        // be changed once it has been counted.
        if (badCount < 0) badCount = text.count(QChar(0xFFFD));
        return badCount;
    }

private:
    mutable qsizetype badCount = -1;
};

// An empty text becomes a null one, so that exists() turns down both a missing converter and bytes
// that decode to nothing.
Reading reading(QString text) {
    Reading r;
    if (!text.isEmpty()) r.text = std::move(text);
    return r;
}

// Every bad sequence one U+FFFD; the two private encodings through their own tables.
Reading readWith(const QByteArray& data, TextEncoding encoding) {
    if (isPrivateTextEncoding(encoding)) return reading(decodePrivateText(data, encoding));
    if (!isGivenTextEncoding(encoding)) return {};
    return reading(decodeTextSubstituting(data, encodingForTextEncoding(encoding)));
}

// The platform's own, strict decoding (the private encodings through their tables).
QString decodeStrictly(const QByteArray& data, TextEncoding encoding) {
    if (isPrivateTextEncoding(encoding)) return decodePrivateText(data, encoding);
    return stringWithData(data, encoding);
}

bool isUTF16(TextEncoding encoding) {
    return encoding == TextEncodings::Unicode || encoding == TextEncodings::UTF16BigEndian ||
           encoding == TextEncodings::UTF16LittleEndian;
}

// A declaration of UTF-16 was read from bytes taken as 8-bit text, so they are not
// UTF-16: take UTF-8 for them, as browsers do. Read as UTF-16, it stands.
TextEncoding usableDeclaration(TextEncoding declared, TextEncoding readAs) {
    if (!isUTF16(declared)) return declared;
    // Returning readAs rather than declared keeps the byte order the text was read with: a page
    // read as UTF-16LE that declares plain UTF-16 gives UTF16LittleEndian, and the caller sees no
    // difference to act on.
    return isUTF16(readAs) ? readAs : TextEncodings::UTF8;
}

// The text of data that starts with a UTF-8 or UTF-16 byte-order mark; null without one.
QString textAfterByteOrderMark(const QByteArray& data) {
    if (data.startsWith("\xEF\xBB\xBF")) return decodeTextSubstituting(data, Encoding::UTF8);
    if (data.startsWith("\xFF\xFE")) return decodeTextSubstituting(QByteArrayView(data).sliced(2), Encoding::UTF16LE);
    if (data.startsWith("\xFE\xFF")) return decodeTextSubstituting(QByteArrayView(data).sliced(2), Encoding::UTF16BE);
    return QString();
}

// The family of a declaration that gave no text, read in turn: the first reading
// without a bad unit, else the one with the fewest.
Reading bestOfFamily(const QByteArray& data, std::initializer_list<StringEncoding> family) {
    Reading best;
    for (StringEncoding charset : family) {
        if (!isKnownEncoding(charset)) continue;
        Reading r = reading(decodeTextSubstituting(data, charset));
        // A tie keeps the earlier reading, so the order of the family is an order of preference.
        // With bad counts of 4, 2, 2 and 0 the first 2 replaces the 4, the second 2 is passed over
        // and the 0 ends the loop.
        if (!r.exists() || (best.exists() && r.bad() >= best.bad())) continue;
        best = std::move(r);
        if (best.bad() == 0) break;
    }
    return best;
}

}  // namespace

// ---- names to encodings ---------------------------------------------------------------------
StringEncoding charset2CFStringEncoding(const QString& name) {
    if (name.isNull()) return Encoding::Invalid;
    const QString normal =
        stringByRemovingNonAlphaNumericCharactersAndApplyingConversionTable(name, initLowerCharsTable());
    if (normal.size() < 3) return Encoding::Invalid;
    // The first run of digits counts: iso88598i gives 88598, and the trailing letter is ignored.
    const auto digit = std::find_if(normal.begin(), normal.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digit != normal.end()) {
        // No listed number has more than 6 digits; longer ones are simply unlisted.
        quint64 n = 0;
        int digits = 0;
        // Twelve digits reach 999999999999 at most, which quint64 holds, so a long run of digits
        // cannot overflow n.
        for (auto it = digit; it != normal.end() && *it >= u'0' && *it <= u'9' && digits < 12; ++it, ++digits)
            n = n * 10 + static_cast<quint64>(it->unicode() - u'0');
        const StringEncoding numbered = numberedCharset(n, normal);
        // Not listed is no failure yet: big5 and koi8r carry digits too and are left to the name
        // rules.
        if (numbered != Encoding::Invalid) return numbered;
    }
    return namedCharset(normal);
}

// Expects the normalized name without its mac or xmac prefix. An empty rest is plain "mac", and
// "intosh" is what remains of "macintosh".
StringEncoding macEncoding(QStringView rest) {
    if (rest.isEmpty() || isAny(rest, {u"roman", u"osroman", u"intosh"})) return Encoding::MacRoman;
    if (rest == u"romanlatin1") return Encoding::MacRomanLatin1;
    if (rest == u"ce" || containsSubstring(rest, u"centraleur")) return Encoding::MacCentralEurRoman;
    if (containsSubstring(rest, u"chinesetrad")) return Encoding::MacChineseTrad;
    if (containsSubstring(rest, u"chinesesimp")) return Encoding::MacChineseSimp;
    static constexpr struct {
        const char16_t* name;
        StringEncoding charset;
    } scripts[] = {
        {u"japanese", Encoding::MacJapanese},     {u"korean", Encoding::MacKorean},
        {u"arabic", Encoding::MacArabic},         {u"hebrew", Encoding::MacHebrew},
        {u"greek", Encoding::MacGreek},           {u"cyrillic", Encoding::MacCyrillic},
        {u"devanagari", Encoding::MacDevanagari}, {u"gurmukhi", Encoding::MacGurmukhi},
        {u"gujarati", Encoding::MacGujarati},     {u"oriya", Encoding::MacOriya},
        {u"bengali", Encoding::MacBengali},       {u"tamil", Encoding::MacTamil},
        {u"telugu", Encoding::MacTelugu},         {u"kannada", Encoding::MacKannada},
        {u"malayalam", Encoding::MacMalayalam},   {u"sinhalese", Encoding::MacSinhalese},
        {u"burmese", Encoding::MacBurmese},       {u"khmer", Encoding::MacKhmer},
        {u"thai", Encoding::MacThai},             {u"laotian", Encoding::MacLaotian},
        {u"georgian", Encoding::MacGeorgian},     {u"armenian", Encoding::MacArmenian},
        {u"tibetan", Encoding::MacTibetan},       {u"mongolian", Encoding::MacMongolian},
        {u"ethiopic", Encoding::MacEthiopic},     {u"vietnamese", Encoding::MacVietnamese},
        {u"extarabic", Encoding::MacExtArabic},   {u"turkish", Encoding::MacTurkish},
        {u"croatian", Encoding::MacCroatian},     {u"icelandic", Encoding::MacIcelandic},
        {u"romanian", Encoding::MacRomanian},     {u"celtic", Encoding::MacCeltic},
        {u"gaelic", Encoding::MacGaelic},         {u"farsi", Encoding::MacFarsi},
        {u"ukrainian", Encoding::MacUkrainian},   {u"inuit", Encoding::MacInuit},
    };
    // The scripts have to match in full, so extarabic is not taken for arabic, and a script name
    // with additions ends as Invalid.
    for (const auto& s : scripts) {
        if (rest == s.name) return s.charset;
    }
    return Encoding::Invalid;
}

TextEncoding charset2NSStringEncoding(const QString& name) {
    const StringEncoding charset = charset2CFStringEncoding(name);
    // The private charsets are mapped by hand in front of the general check. ShiftJIS skips that
    // check as well, so a Shift_JIS declaration keeps its value and stringWithMarkupData can try
    // the Japanese family when the declared encoding gives no text.
    if (charset == Encoding::Kamenicky) return TextEncodings::Kamenicky;
    if (charset == Encoding::KOI8_CS2) return TextEncodings::KOI8CS2;
    if (charset == Encoding::ShiftJIS) return TextEncodings::ShiftJIS;
    if (charset != Encoding::Invalid && isKnownEncoding(charset)) {
        const TextEncoding encoding = textEncodingForEncoding(charset);
        if (encoding != TextEncodings::Invalid) return encoding;
    }
    // The name comes from a page or a header: logged tamed.
    if (!isSilentName(name)) logFormat(u"Unknown/Unsupported encoding: %@", loggableText(name));
    return TextEncodings::Invalid;
}

// A null string equals nothing here, not even another null; Qt's own comparison would call a null
// and an empty string equal.
bool equalStrings(const QString& a, const QString& b) { return !a.isNull() && !b.isNull() && a == b; }

// ---- header parameters -----------------------------------------------------------------------
StringEncoding CFEncodingFromName(const QString& self) { return charset2CFStringEncoding(self); }
TextEncoding NSEncodingFromName(const QString& self) { return charset2NSStringEncoding(self); }

QString headerFieldNamed(const QString& self, const QString& name, unichar quotation) {
    if (name.isEmpty()) return QString();
    return _copyOfAttributeOfString(self, name, name.size(), quotation, false, true);
}
QString headerFieldNamed(const QString& self, const QString& name) { return headerFieldNamed(self, name, u'\''); }
// The number is the length of the name in front of it, 7 for CHARSET and 3 for URL below; the two
// have to change together.
QString headerCharset(const QString& self) { return _copyOfAttributeOfString(self, u"CHARSET", 7, u'\'', true, true); }
QString headerRefresh(const QString& self) { return _copyOfAttributeOfString(self, u"URL", 3, u'\'', true, false); }
TextEncoding headerEncoding(const QString& self) { return charset2NSStringEncoding(headerCharset(self)); }
TextEncoding defaultURLEncoding(const QString& self) {
    // A header without a charset or with an unknown one ends at UTF-8, as does any charset other
    // than ISO Latin 1.
    return headerEncoding(self) == TextEncodings::ISOLatin1 ? TextEncodings::ISOLatin1 : TextEncodings::UTF8;
}

// ---- declarations in markup -----------------------------------------------------------------
bool RetrieveEncodingHandler(const QString&, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                             qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind kind,
                             void* context) {
    QString value;
    switch (declarationOfToken(characters, nameLocation, nameLength, tagLocation, tagLength, kind, &value)) {
    case Declaration::None: return false;
    case Declaration::Stop: return true;
    case Declaration::Found: *static_cast<QString*>(context) = value; return true;
    }
    return true;
}

// Passing nullptr asks whether a declaration exists without handing out its value. The range
// stored is that of the whole tag, not of the charset in it.
bool RetrieveEncodingRangeHandler(const QString&, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                                  qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind kind,
                                  void* context) {
    switch (declarationOfToken(characters, nameLocation, nameLength, tagLocation, tagLength, kind, nullptr)) {
    case Declaration::None: return false;
    case Declaration::Stop: return true;
    case Declaration::Found: *static_cast<Range*>(context) = Range{tagLocation, tagLength}; return true;
    }
    return true;
}

QString markupCharset(const QString& self) {
    // This empty string stays the answer when the scan finds no declaration, so that case reads as
    // empty rather than null.
    QString charset = emptyString;
    parseXmlWithHandler(self, RetrieveEncodingHandler, &charset, false);
    return charset;
}

Range markupCharsetRange(const QString& self) {
    Range range = NotFoundRange;
    parseXmlWithHandler(self, RetrieveEncodingRangeHandler, &range, false);
    return range;
}

TextEncoding markupEncoding(const QString& self) { return charset2NSStringEncoding(markupCharset(self)); }

QByteArray markupData(const QString& self, TextEncoding* encoding) {
    TextEncoding written = TextEncodings::ASCII;
    QByteArray bytes("");
    if (!self.isEmpty()) {
        // The text's own declaration picks the encoding, so that the bytes match what the page
        // says about itself.
        const TextEncoding declared = markupEncoding(self);
        std::optional<QByteArray> encoded;
        if (isPrivateTextEncoding(declared)) {
            encoded = encodePrivateTextWithReferences(self, declared);
        } else if (declared != TextEncodings::Invalid) {
            encoded = encodeTextWithReferences(self, encodingForTextEncoding(declared));
        }
        if (encoded) {
            bytes = *encoded;
            written = declared;
        } else {
            // The fallback for a missing or unusable declaration and for a failed encoding. The
            // result is reported as ASCII, so the conversion has to leave nothing above 0x7F for
            // toLatin1.
            bytes = stringByConvertingCharactersToEntities(self).toLatin1();
        }
    }
    if (encoding) *encoding = written;
    return bytes;
}

QByteArray markupData(const QString& self) { return markupData(self, nullptr); }

// ---- the decoding cascade --------------------------------------------------------------------
QString stringWithMarkupData(const QByteArray& data, const QString& encodingName, TextEncoding defaultEncoding,
                             const Url&) {
    // Empty data gives an empty string, as null is the answer for bytes that could not be decoded.
    if (data.isEmpty()) return emptyString;
    // A byte-order mark can't be mistaken: it outranks the name and the declaration.
    const QString marked = textAfterByteOrderMark(data);
    if (!marked.isNull()) return marked;

    TextEncoding primary = defaultEncoding;
    bool named = false;
    if (!encodingName.isEmpty()) {
        const TextEncoding fromName = NSEncodingFromName(encodingName);
        // A name that leads nowhere leaves the default in place and named false, so it gets no say
        // against the declaration later.
        if (fromName != 0 && fromName != TextEncodings::Invalid) {
            primary = fromName;
            named = true;
        }
    }

    Reading first = readWith(data, primary);
    TextEncoding declared = TextEncodings::Invalid;
    if (first.exists()) {
        // Markup tags are ASCII, so the declaration can be read even when the first guess at an
        // ASCII-compatible charset is wrong.
        declared = usableDeclaration(markupEncoding(first.text), primary);
        if (declared == primary || declared == TextEncodings::ASCII || declared == TextEncodings::Invalid)
            return first.text;
        // Dropping the first reading keeps it from being the fallback for a page declared as
        // CP1251; WindowsCP1250 becomes primary and is decoded near the end if CP1251 gives no
        // text. A page named UTF-8 by the caller keeps its first reading for the comparison below.
        if (declared == TextEncodings::WindowsCP1251) {
            if (!(named && primary == TextEncodings::UTF8)) {
                first = {};
                primary = TextEncodings::WindowsCP1250;
            }
        } else if (declared == textEncodingForEncoding(Encoding::Big5)) {
            // Big5_HKSCS_1999 becomes the replacement to try when plain Big5 gives no text.
            first = {};
            primary = textEncodingForEncoding(Encoding::Big5_HKSCS_1999);
        }

        const Reading second = readWith(data, declared);
        if (second.exists()) {
            // The first reading wins if its encoding came from the given name and it has fewer bad
            // units: with a name of UTF-8 and 0 bad units against 12 in the declared charset, the
            // name is believed. With equal counts, or without a usable name, the declaration is.
            if (second.bad() > 0) return first.exists() && named && second.bad() > first.bad() ? first.text : second.text;
            // UTF-8 bytes read as a single-byte encoding give a longer text.
            const bool utf8ReadAsSingleBytes =
                first.exists() && first.bad() == 0 && named && primary == TextEncodings::UTF8 &&
                (declared == TextEncodings::ISOLatin1 || declared == TextEncodings::WindowsCP1251) &&
                second.text.size() > first.text.size();
            // For example, é is the bytes C3 A9: one unit as UTF-8, two as ISO Latin 1. For pure
            // ASCII both sizes are equal and either text would do.
            return utf8ReadAsSingleBytes ? first.text : second.text;
        }

        // Reached when the declared encoding gave no text at all. For two declarations a list of
        // related charsets is tried; the first reading is dropped there, so text in a charset the
        // page does not claim is not returned as the fallback.
        Reading family;
        if (declared == TextEncodings::ShiftJIS) {
            first = {};
            family = bestOfFamily(data, {Encoding::ShiftJIS, Encoding::ShiftJIS_X0213, Encoding::MacJapanese,
                                         Encoding::DOSJapanese, Encoding::JIS_X0201_76, Encoding::JIS_X0208_83,
                                         Encoding::JIS_X0208_90, Encoding::JIS_X0212_90, Encoding::JIS_C6226_78,
                                         Encoding::EUC_JP, Encoding::ISO_2022_JP, Encoding::ISO_2022_JP_1,
                                         Encoding::ISO_2022_JP_2, Encoding::ISO_2022_JP_3});
        } else if (declared == textEncodingForEncoding(Encoding::EUC_CN)) {
            first = {};
            family = bestOfFamily(data, {Encoding::EUC_TW, Encoding::GB_2312_80, Encoding::HZ_GB_2312,
                                         Encoding::GBK_95, Encoding::Big5, Encoding::Big5_HKSCS_1999,
                                         Encoding::Big5_E});
        }
        if (family.exists()) return family.text;
        if (first.exists()) return first.text;
    }

    // Still no text: primary may be a replacement set above, so it is tried here unless it is the
    // declared encoding that has already failed.
    if (primary != declared) {
        const QString text = decodeStrictly(data, primary);
        if (!text.isNull()) return text;
    }
    // The default is the last resort, and it is skipped when it was tried as primary or as the
    // declaration. Null then tells the caller that nothing fitted.
    if (defaultEncoding != declared && defaultEncoding != primary) return decodeStrictly(data, defaultEncoding);
    return QString();
}

QString stringWithMarkupData(const QByteArray& data, TextEncoding defaultEncoding) {
    return stringWithMarkupData(data, QString(), defaultEncoding, Url());
}

QString stringWithMarkupData(const QByteArray& data, const QString& contentType, TextEncoding defaultEncoding) {
    return stringWithMarkupData(data, headerCharset(contentType), defaultEncoding, Url());
}

// ---- markup files ------------------------------------------------------------------------------
QString stringWithMarkupContentsOfFile(const QString& path, TextEncoding defaultEncoding) {
    const QByteArray data = textFileData(path);
    if (data.isNull()) return QString();

    // Property lists, binary ones known by their first bytes, are returned as XML text. One that
    // cannot be parsed or converted falls through and is read like other text.
    if (data.startsWith("bplist") || isPropertyListFile(path)) {
        const QVariant list = propertyListFromData(data);
        const QByteArray xml = list.isNull() ? QByteArray() : xmlDataFromPropertyList(list);
        if (!xml.isNull()) {
            const QString text = decodeText(xml, Encoding::UTF8);
            if (!text.isNull()) return text;
        }
    }
    const QString marked = textAfterByteOrderMark(data);
    if (!marked.isNull()) return marked;

    // Unlike stringWithMarkupData this decodes strictly: if the default encoding gives null, no
    // declaration is looked for, as there is no text to find it in.
    const QString text = decodeStrictly(data, defaultEncoding);
    if (text.isNull()) return QString();
    const TextEncoding declared = usableDeclaration(markupEncoding(text), defaultEncoding);
    if (declared == defaultEncoding || declared == TextEncodings::ASCII || declared == TextEncodings::Invalid)
        return text;
    QString again = decodeStrictly(data, declared);
    // A page that declares UTF-8 but does not decode as such is tried as MacOSRoman; if that fails
    // too, or another declaration does not fit, the first text is returned.
    if (again.isNull() && declared == TextEncodings::UTF8) again = decodeStrictly(data, TextEncodings::MacOSRoman);
    return again.isNull() ? text : again;
}

}  // namespace orvel
