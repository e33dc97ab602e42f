// Decodes random bytes as markup with random names and default encodings, and reads
// the declared charset of random markup-like text. Checks: no crash (the sanitizers
// watch memory); non-empty data with a default encoding that has a converter always
// gives a text, and empty data the empty string; the declaring token lies inside
// the text and holds the declared charset's tag.
#include "markup/CharacterSets.h"
#include "platform/Log.h"

#include <cstdint>
#include <cstdlib>

using namespace orvel;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void discard(const QString&) {}

const char* const names[] = {nullptr,       "",          "utf-8",      "iso-8859-1",   "windows-1251", "shift_jis",
                             "euc-jp",      "iso-2022-jp", "gb2312",   "big5",         "hz-gb-2312",   "utf-16",
                             "utf-16le",    "koi8-cs2",  "x-kam-cs",   "iso-2022-kr",  "x-mac-roman",  "auto",
                             "x-mac-arabic", "foo",      "gb18030",    "euc-kr",       "windows-1250", "utf-7"};

const TextEncoding defaults[] = {TextEncodings::UTF8,          TextEncodings::ISOLatin1,  TextEncodings::ASCII,
                                 TextEncodings::ShiftJIS,      TextEncodings::WindowsCP1251, TextEncodings::Unicode,
                                 TextEncodings::MacOSRoman,    TextEncodings::Kamenicky,  TextEncodings::KOI8CS2,
                                 TextEncodings::ISO2022JP,     TextEncodings::JapaneseEUC, 0x80000930u,
                                 TextEncodings::UTF16LittleEndian};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (setLogSink(discard), true);
    (void)quiet;
    if (size < 2 || size > 8192) return 0;
    const std::uint8_t control = data[0], nameChoice = data[1];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

    // A name from the list, or the first bytes of the data as a name.
    QString name;
    if (nameChoice < 0xF0) {
        const char* listed = names[nameChoice % std::size(names)];
        name = listed ? QString::fromLatin1(listed) : QString();
    } else {
        name = QString::fromLatin1(bytes.left(nameChoice - 0xEF));
    }
    const TextEncoding defaultEncoding = defaults[control % std::size(defaults)];
    const QString text = control & 0x80
                             ? stringWithMarkupData(bytes, QStringLiteral("text/html; charset=") + name, defaultEncoding)
                             : stringWithMarkupData(bytes, name, defaultEncoding, Url());
    check(!text.isNull());
    check(!bytes.isEmpty() || text.isEmpty());

    // The same bytes as markup text.
    const QString markup = QString::fromLatin1(bytes);
    const QString charset = markupCharset(markup);
    const Range range = markupCharsetRange(markup);
    check(!charset.isNull());
    check(range.found() || charset.isEmpty());
    if (range.found()) {
        check(range.location >= 0 && range.length >= 2 && range.end() <= markup.size());
        check(markupCharset(markup.sliced(range.location, range.length)) == charset);
    }
    charset2NSStringEncoding(name);
    headerRefresh(markup);
    TextEncoding written = 0;
    const QByteArray back = markupData(text, &written);
    check(written != TextEncodings::Invalid && (!text.isEmpty() || back.isEmpty()));
    return 0;
}
