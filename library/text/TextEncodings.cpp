#include "text/TextEncodings.h"

#include "text/CodePageTables.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <QList>
#include <algorithm>
#include <mutex>
#include <vector>

namespace orvel {

namespace {

struct EncodingEntry {
    StringEncoding number;
    const char* iana;  // preferred IANA name, or nullptr
    const char* icu;   // ICU converter name, or nullptr where ICU has none
};

// Ordered by number; several IANA names may lead to one number through ICU's aliases.
constexpr EncodingEntry entries[] = {
    {Encoding::MacRoman, "macintosh", "macos-0_2-10.2"},
    {Encoding::MacJapanese, "x-mac-japanese", "Shift_JIS"},
    {Encoding::MacChineseTrad, "x-mac-trad-chinese", "Big5"},
    {Encoding::MacKorean, "x-mac-korean", "EUC-KR"},
    {Encoding::MacArabic, "x-mac-arabic", "macos-4-10.2"},  // may be missing from ICU's data
    {Encoding::MacHebrew, "x-mac-hebrew", "macos-5-10.2"},
    {Encoding::MacGreek, "x-mac-greek", "macos-6_2-10.4"},
    {Encoding::MacCyrillic, "x-mac-cyrillic", "macos-7_3-10.2"},
    {Encoding::MacThai, "x-mac-thai", "TIS-620"},
    {Encoding::MacChineseSimp, "x-mac-simp-chinese", "GB2312"},
    {Encoding::MacCentralEurRoman, "x-mac-centraleurroman", "macos-29-10.2"},
    {Encoding::MacTurkish, "x-mac-turkish", "macos-35-10.2"},
    {Encoding::MacCroatian, "x-mac-croatian", "macos-36_2-10.2"},
    {Encoding::MacIcelandic, "x-mac-icelandic", "macos-37_5-10.2"},
    {Encoding::MacRomanian, "x-mac-romanian", "macos-38_2-10.2"},
    {Encoding::MacUkrainian, "x-mac-ukrainian", "macos-7_3-10.2"},
    {Encoding::Unicode, "utf-16", "UTF-16"},
    {Encoding::ISOLatin1, "iso-8859-1", "ISO-8859-1"},
    {Encoding::ISOLatin2, "iso-8859-2", "ISO-8859-2"},
    {Encoding::ISOLatin3, "iso-8859-3", "ISO-8859-3"},
    {Encoding::ISOLatin4, "iso-8859-4", "ISO-8859-4"},
    {Encoding::ISOLatinCyrillic, "iso-8859-5", "ISO-8859-5"},
    {Encoding::ISOLatinArabic, "iso-8859-6", "ISO-8859-6"},
    {Encoding::ISOLatinGreek, "iso-8859-7", "ISO-8859-7"},
    {Encoding::ISOLatinHebrew, "iso-8859-8", "ISO-8859-8"},
    {Encoding::ISOLatin5, "iso-8859-9", "ISO-8859-9"},
    {Encoding::ISOLatin6, "iso-8859-10", "ISO-8859-10"},
    {Encoding::ISOLatinThai, "iso-8859-11", "ISO-8859-11"},
    {Encoding::ISOLatin7, "iso-8859-13", "ISO-8859-13"},
    {Encoding::ISOLatin8, "iso-8859-14", "ISO-8859-14"},
    {Encoding::ISOLatin9, "iso-8859-15", "ISO-8859-15"},
    {Encoding::ISOLatin10, "iso-8859-16", "iso-8859_16-2001"},
    {Encoding::DOSLatinUS, "cp437", "ibm-437"},
    {Encoding::DOSGreek, "cp737", "ibm-737"},
    {Encoding::DOSBalticRim, "cp775", "ibm-775"},
    {Encoding::DOSLatin1, "cp850", "ibm-850"},
    {Encoding::DOSGreek1, "cp851", "ibm-851"},
    {Encoding::DOSLatin2, "cp852", "ibm-852"},
    {Encoding::DOSCyrillic, "cp855", "ibm-855"},
    {Encoding::DOSTurkish, "cp857", "ibm-857"},
    {Encoding::DOSPortuguese, "cp860", "ibm-860"},
    {Encoding::DOSIcelandic, "cp861", "ibm-861"},
    {Encoding::DOSHebrew, "cp862", "ibm-862"},
    {Encoding::DOSCanadianFrench, "cp863", "ibm-863"},
    {Encoding::DOSArabic, "cp864", "ibm-864"},
    {Encoding::DOSNordic, "cp865", "ibm-865"},
    {Encoding::DOSRussian, "cp866", "ibm-866"},
    {Encoding::DOSGreek2, "cp869", "ibm-869"},
    {Encoding::DOSThai, "cp874", "ibm-874"},
    {Encoding::DOSJapanese, "cp932", "windows-932"},
    {Encoding::DOSChineseSimplif, "cp936", "windows-936"},
    {Encoding::DOSKorean, "cp949", "windows-949"},
    {Encoding::DOSChineseTrad, "cp950", "windows-950"},
    {Encoding::WindowsLatin1, "windows-1252", "windows-1252"},
    {Encoding::WindowsLatin2, "windows-1250", "windows-1250"},
    {Encoding::WindowsCyrillic, "windows-1251", "windows-1251"},
    {Encoding::WindowsGreek, "windows-1253", "windows-1253"},
    {Encoding::WindowsLatin5, "windows-1254", "windows-1254"},
    {Encoding::WindowsHebrew, "windows-1255", "windows-1255"},
    {Encoding::WindowsArabic, "windows-1256", "windows-1256"},
    {Encoding::WindowsBalticRim, "windows-1257", "windows-1257"},
    {Encoding::WindowsVietnamese, "windows-1258", "windows-1258"},
    // ICU has no Johab converter (its ibm-1363 is the Windows Korean code page, which
    // reads Johab's Hangul as other syllables).
    {Encoding::WindowsKoreanJohab, "johab", nullptr},
    {Encoding::ASCII, "us-ascii", "US-ASCII"},
    {Encoding::GB_2312_80, "gb_2312-80", "GB2312"},
    {Encoding::GBK_95, "gbk", "GBK"},
    {Encoding::GB_18030_2000, "gb18030", "GB18030"},
    // Pages that name KS C 5601 are written in the Windows Korean code page, a superset of EUC-KR.
    {Encoding::KSC_5601_87, "ks_c_5601-1987", "windows-949"},
    {Encoding::ISO_2022_JP, "iso-2022-jp", "ISO-2022-JP"},
    {Encoding::ISO_2022_JP_2, "iso-2022-jp-2", "ISO-2022-JP-2"},
    {Encoding::ISO_2022_JP_1, "iso-2022-jp-1", "ISO-2022-JP-1"},
    {Encoding::ISO_2022_CN, "iso-2022-cn", "ISO-2022-CN"},
    {Encoding::ISO_2022_CN_EXT, "iso-2022-cn-ext", "ISO-2022-CN-EXT"},
    {Encoding::ISO_2022_KR, "iso-2022-kr", "ISO-2022-KR"},
    {Encoding::EUC_JP, "euc-jp", "EUC-JP"},
    {Encoding::EUC_CN, "gb2312", "GB2312"},
    {Encoding::EUC_TW, "euc-tw", "EUC-TW"},
    {Encoding::EUC_KR, "euc-kr", "EUC-KR"},
    {Encoding::ShiftJIS, "shift_jis", "Shift_JIS"},
    {Encoding::KOI8_R, "koi8-r", "KOI8-R"},
    {Encoding::Big5, "big5", "Big5"},
    {Encoding::MacRomanLatin1, "x-mac-roman-latin1", "macos-0_2-10.2"},
    {Encoding::HZ_GB_2312, "hz-gb-2312", "HZ"},
    {Encoding::Big5_HKSCS_1999, "big5-hkscs", "Big5-HKSCS"},
    {Encoding::VISCII, "viscii", "ibm-1129"},
    {Encoding::KOI8_U, "koi8-u", "KOI8-U"},
    {Encoding::NextStepLatin, "x-nextstep", "x-nextstep"},
    {Encoding::EBCDIC_US, "ibm037", "ibm-37"},
    {Encoding::EBCDIC_CP037, "cp037", "ibm-37"},
    {Encoding::UTF7, "utf-7", "UTF-7"},
    {Encoding::UTF8, "utf-8", "UTF-8"},
    {Encoding::UTF32, "utf-32", "UTF-32"},
    {Encoding::UTF16BE, "utf-16be", "UTF-16BE"},
    {Encoding::UTF16LE, "utf-16le", "UTF-16LE"},
    {Encoding::UTF32BE, "utf-32be", "UTF-32BE"},
    {Encoding::UTF32LE, "utf-32le", "UTF-32LE"},
};

const EncodingEntry* findEntry(StringEncoding number) {
    for (const EncodingEntry& e : entries) {
        if (e.number == number) return &e;
    }
    return nullptr;
}

// ICU's canonical converter name, for matching aliases; empty when ICU does not know it.
std::string canonicalName(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getCanonicalName(name, "", &status);
    if (U_SUCCESS(status) && canonical) return canonical;
    status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status) || !converter) return {};
    status = U_ZERO_ERROR;
    std::string result = ucnv_getName(converter, &status);
    ucnv_close(converter);
    return U_SUCCESS(status) ? result : std::string();
}

bool converterExists(const char* icuName) {
    if (!icuName) return false;  // ucnv_open(nullptr) would open the default converter
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(icuName, &status);
    if (converter) ucnv_close(converter);
    return U_SUCCESS(status) && converter;
}

// Writes one U+FFFD for each sequence that cannot be converted. ICU's own substitution
// writes U+001A for single bad bytes in many multi-byte code pages.
void substituteReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                    UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
    static const UChar replacement = 0xFFFD;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

// Opening a converter can cost more than converting a page (a stateful ISO-2022
// converter opens several), so each thread keeps the few it opened last and lends
// them out, reset, one borrower at a time.
class ConverterCache {
public:
    ~ConverterCache() {
        for (Entry& e : entries_) ucnv_close(e.converter);
    }
    UConverter* borrow(StringEncoding encoding, const char* name) {
        for (Entry& e : entries_) {
            if (e.encoding == encoding && !e.lent) {
                e.lent = true;
                ucnv_reset(e.converter);
                return e.converter;
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name, &status);
        if (U_FAILURE(status)) {
            if (converter) ucnv_close(converter);
            return nullptr;
        }
        if (entries_.size() == MaxEntries) {
            const auto idle = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.lent; });
            if (idle == entries_.end()) return converter;  // all lent: this one is closed on return
            ucnv_close(idle->converter);
            entries_.erase(idle);
        }
        entries_.push_back({encoding, converter, true});
        return converter;
    }
    void giveBack(UConverter* converter) {
        for (Entry& e : entries_) {
            if (e.converter == converter) {
                e.lent = false;
                return;
            }
        }
        ucnv_close(converter);
    }

private:
    static constexpr size_t MaxEntries = 8;
    struct Entry {
        StringEncoding encoding;
        UConverter* converter;
        bool lent;
    };
    std::vector<Entry> entries_;
};

ConverterCache& converterCache() {
    thread_local ConverterCache cache;
    return cache;
}

// A converter with the given behaviour on sequences it cannot convert, either way.
struct Converter {
    UConverter* converter = nullptr;
    Converter(StringEncoding encoding, UConverterToUCallback toUnicode, UConverterFromUCallback fromUnicode,
              const void* fromUnicodeContext = nullptr) {
        const char* name = icuConverterNameForEncoding(encoding);
        if (!name) return;
        converter = converterCache().borrow(encoding, name);
        if (!converter) return;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setToUCallBack(converter, toUnicode, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(converter, fromUnicode, fromUnicodeContext, nullptr, nullptr, &status);
        if (U_FAILURE(status)) {
            converterCache().giveBack(converter);
            converter = nullptr;
        }
    }
    ~Converter() {
        if (converter) converterCache().giveBack(converter);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
};

// A converter that stops at the first sequence it cannot convert, either way.
struct StrictConverter : Converter {
    explicit StrictConverter(StringEncoding encoding)
        : Converter(encoding, UCNV_TO_U_CALLBACK_STOP, UCNV_FROM_U_CALLBACK_STOP) {}
};

// ICU takes 32-bit lengths on some paths: feed it at most this many bytes or units per step.
constexpr qsizetype ChunkSize = qsizetype(1) << 28;

// One direction of an ICU conversion over the whole input into a buffer that grows
// as needed (most conversions give at most one output element per input element),
// behind the `written` elements the buffer already holds; false at the first sequence
// that cannot be converted.
template <typename Target, typename Source, typename Buffer, typename Step>
bool convertAll(const Source* source, const Source* const sourceEnd, Buffer& result, Step step,
                qsizetype written = 0) {
    result.resize(written + (sourceEnd - source) + 16);
    while (true) {
        const Source* chunkEnd = sourceEnd - source > ChunkSize ? source + ChunkSize : sourceEnd;
        const bool flush = chunkEnd == sourceEnd;
        Target* base = reinterpret_cast<Target*>(result.data());
        Target* target = base + written;
        Target* targetLimit = base + std::min(result.size(), written + ChunkSize);
        UErrorCode status = U_ZERO_ERROR;
        step(&target, targetLimit, &source, chunkEnd, flush, &status);
        written = target - base;
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            if (target == base + result.size()) result.resize(result.size() + result.size() / 2 + 16);
            continue;
        }
        if (U_FAILURE(status)) return false;
        if (flush && source == sourceEnd) break;
    }
    result.truncate(written);
    return true;
}

}  // namespace

// The string class's numbers below 256 are its own; the rest are registry numbers
// with bit 31 set.
namespace {
constexpr struct {
    TextEncoding text;
    StringEncoding encoding;
} textEncodingTable[] = {
    {TextEncodings::ASCII, Encoding::ASCII},
    {TextEncodings::NEXTSTEP, Encoding::NextStepLatin},
    {TextEncodings::JapaneseEUC, Encoding::EUC_JP},
    {TextEncodings::UTF8, Encoding::UTF8},
    {TextEncodings::ISOLatin1, Encoding::ISOLatin1},
    {TextEncodings::Symbol, 33},  // the Mac symbol font encoding; no converter here
    {TextEncodings::NonLossyASCII, Encoding::NonLossyASCII},
    {TextEncodings::ShiftJIS, Encoding::DOSJapanese},
    {TextEncodings::ISOLatin2, Encoding::ISOLatin2},
    {TextEncodings::Unicode, Encoding::Unicode},
    {TextEncodings::WindowsCP1251, Encoding::WindowsCyrillic},
    {TextEncodings::WindowsCP1252, Encoding::WindowsLatin1},
    {TextEncodings::WindowsCP1253, Encoding::WindowsGreek},
    {TextEncodings::WindowsCP1254, Encoding::WindowsLatin5},
    {TextEncodings::WindowsCP1250, Encoding::WindowsLatin2},
    {TextEncodings::ISO2022JP, Encoding::ISO_2022_JP},
    {TextEncodings::MacOSRoman, Encoding::MacRoman},
};
constexpr TextEncoding RegistryBit = 0x80000000u;
}  // namespace

StringEncoding encodingForTextEncoding(TextEncoding encoding) {
    for (const auto& e : textEncodingTable) {
        if (e.text == encoding) return e.encoding;
    }
    if ((encoding & RegistryBit) && encoding <= 0xFFFFFFFFu && encoding != TextEncodings::Invalid) {
        return static_cast<StringEncoding>(encoding & ~RegistryBit);
    }
    return Encoding::Invalid;
}

TextEncoding textEncodingForEncoding(StringEncoding encoding) {
    if (encoding == Encoding::Invalid) return TextEncodings::Invalid;
    for (const auto& e : textEncodingTable) {
        if (e.encoding == encoding) return e.text;
    }
    return RegistryBit | encoding;
}

namespace {

QString decodeCodePage(UConverter* converter, const detail::CodePageTables& tables, QByteArrayView bytes);

QString decodeWith(const Converter& converter, QByteArrayView bytes, StringEncoding encoding) {
    if (!converter.converter) return {};
    // A UTF-8 byte-order mark is no part of the text (the UTF-16 and UTF-32
    // converters consume theirs).
    if (encoding == Encoding::UTF8 && bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    if (bytes.isEmpty()) return emptyString;
    const char* name = icuConverterNameForEncoding(encoding);
    if (const detail::CodePageTables* tables = detail::codePageTables(name))
        return decodeCodePage(converter.converter, *tables, bytes);
    // The two shifting encodings read through their tables as far as they know the
    // text; the converter reads the rest.
    QString result;
    qsizetype decoded = 0, written = 0;
    if (const detail::ShiftTables* tables = detail::shiftTables(name)) {
        result.resize(bytes.size() + 16);
        decoded = detail::decodeWithShiftTables(*tables, bytes, reinterpret_cast<unichar*>(result.data()), &written);
        if (decoded == bytes.size()) {
            result.truncate(written);
            return result;
        }
    }
    const char* source = bytes.data() + decoded;
    const bool converted = convertAll<UChar>(
        source, bytes.data() + bytes.size(), result,
        [&](UChar** target, UChar* limit, const char** from, const char* fromEnd, bool flush, UErrorCode* status) {
            ucnv_toUnicode(converter.converter, target, limit, from, fromEnd, nullptr, flush, status);
        },
        written);
    return converted ? result : QString();
}

// A plain code page's characters come from its tables. What they don't know (a longer
// sequence, a bad one, one that gives two units) the converter decodes, a few bytes at
// a time, until it holds nothing back; the tables then go on: these code pages keep no
// state between characters, and the converter gives the same whichever way its input
// is cut. The converter's share grows while the tables make little headway between
// its turns, so text they mostly don't know still goes to it in long runs.
QString decodeCodePage(UConverter* converter, const detail::CodePageTables& tables, QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    const qsizetype shortest = std::max<qsizetype>(1, ucnv_getMaxCharSize(converter));
    QString result;
    auto room = [&](qsizetype units) {
        if (result.size() < units) result.resize(std::max(units, result.size() + result.size() / 2));
        return reinterpret_cast<UChar*>(result.data());
    };
    room(n + 16);
    qsizetype at = 0, written = 0, window = shortest;
    while (true) {
        qsizetype units = 0;
        UChar* output = room(written + (n - at) + 16) + written;
        const qsizetype decoded = detail::decodeWithTables(tables, bytes.sliced(at), output, &units);
        at += decoded;
        written += units;
        if (at == n) break;
        window = decoded < 64 ? std::min<qsizetype>(window * 2, ChunkSize) : shortest;
        int32_t pending = 0;
        do {
            const qsizetype end = std::min(n, at + window);
            const bool flush = end == n;
            const char* source = bytes.data() + at;
            while (true) {
                UChar* base = room(written + 2 * (end - at) + 16);
                UChar* target = base + written;
                UErrorCode status = U_ZERO_ERROR;
                UChar* limit = base + std::min(result.size(), written + ChunkSize);
                ucnv_toUnicode(converter, &target, limit, &source, bytes.data() + end, nullptr, flush, &status);
                written = target - base;
                at = source - bytes.data();
                if (status == U_BUFFER_OVERFLOW_ERROR) {
                    room(result.size() + 16);
                    continue;
                }
                if (U_FAILURE(status)) return QString();
                break;
            }
            UErrorCode status = U_ZERO_ERROR;
            pending = flush ? 0 : ucnv_toUCountPending(converter, &status);
            if (U_FAILURE(status)) return QString();
        } while (at < n && pending > 0);
        if (at == n) break;
    }
    result.truncate(written);
    return result;
}

std::optional<QByteArray> encodeWith(const Converter& converter, QStringView text) {
    if (!converter.converter) return std::nullopt;
    if (text.isEmpty()) return QByteArray("");
    QByteArray result;
    const UChar* source = reinterpret_cast<const UChar*>(text.utf16());
    const bool converted = convertAll<char>(
        source, source + text.size(), result,
        [&](char** target, char* limit, const UChar** from, const UChar* fromEnd, bool flush, UErrorCode* status) {
            ucnv_fromUnicode(converter.converter, target, limit, from, fromEnd, nullptr, flush, status);
        });
    if (!converted) return std::nullopt;
    return result;
}

}  // namespace

QString decodeText(QByteArrayView bytes, StringEncoding encoding) {
    return decodeWith(StrictConverter(encoding), bytes, encoding);
}

QString decodeTextSubstituting(QByteArrayView bytes, StringEncoding encoding) {
    return decodeWith(Converter(encoding, substituteReplacementCharacter, UCNV_FROM_U_CALLBACK_STOP), bytes,
                      encoding);
}

std::optional<QByteArray> encodeText(QStringView text, StringEncoding encoding) {
    return encodeWith(StrictConverter(encoding), text);
}

std::optional<QByteArray> encodeTextWithReferences(QStringView text, StringEncoding encoding) {
    return encodeWith(Converter(encoding, UCNV_TO_U_CALLBACK_STOP, UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_XML_DEC),
                      text);
}

const char* icuConverterNameForEncoding(StringEncoding encoding) {
    const EncodingEntry* e = findEntry(encoding);
    return e && isKnownEncoding(encoding) ? e->icu : nullptr;
}

QString ianaNameForEncoding(StringEncoding encoding) {
    const EncodingEntry* e = findEntry(encoding);
    return e && e->iana ? QString::fromLatin1(e->iana) : QString();
}

const QList<StringEncoding>& knownEncodings() {
    static const QList<StringEncoding> known = [] {
        QList<StringEncoding> list;
        for (const EncodingEntry& e : entries) {
            if (converterExists(e.icu) && !list.contains(e.number)) list.append(e.number);
        }
        std::sort(list.begin(), list.end());
        return list;
    }();
    return known;
}

bool isKnownEncoding(StringEncoding encoding) {
    const QList<StringEncoding>& known = knownEncodings();
    return std::binary_search(known.begin(), known.end(), encoding);
}

StringEncoding encodingForIANAName(QStringView name) {
    const QString trimmed = name.trimmed().toString();
    if (trimmed.isEmpty() || trimmed.size() > 64) return Encoding::Invalid;
    const QByteArray latin = trimmed.toLatin1();
    // Names seen on the web that ICU files under another converter than ours.
    static constexpr struct {
        const char* name;
        StringEncoding number;
    } aliases[] = {
        {"sjis", Encoding::ShiftJIS},       {"x-sjis", Encoding::ShiftJIS},        {"shift-jis", Encoding::ShiftJIS},
        {"ms_kanji", Encoding::ShiftJIS},   {"csshiftjis", Encoding::ShiftJIS},    {"x-euc-jp", Encoding::EUC_JP},
        {"latin1", Encoding::ISOLatin1},    {"x-mac-roman", Encoding::MacRoman},   {"utf8", Encoding::UTF8},
        {"unicode-1-1-utf-8", Encoding::UTF8}, {"cp1252", Encoding::WindowsLatin1}, {"x-cp1252", Encoding::WindowsLatin1},
    };
    for (const auto& a : aliases) {
        if (qstricmp(a.name, latin.constData()) == 0) return a.number;
    }
    // First the registry's own names, then whatever ICU calls by the same converter.
    for (const EncodingEntry& e : entries) {
        if (e.iana && qstricmp(e.iana, latin.constData()) == 0 && isKnownEncoding(e.number)) return e.number;
    }
    const std::string canonical = canonicalName(latin.constData());
    if (canonical.empty()) return Encoding::Invalid;
    // Several numbers share one converter (Shift_JIS and code page 932, say): the
    // standard and Windows encodings win over the Mac and DOS variants.
    for (bool preferred : {true, false}) {
        for (const EncodingEntry& e : entries) {
            const bool standard = e.number >= Encoding::WindowsLatin1;
            if (standard == preferred && isKnownEncoding(e.number) && canonicalName(e.icu) == canonical) return e.number;
        }
    }
    return Encoding::Invalid;
}

}  // namespace orvel
