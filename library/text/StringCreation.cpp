/*
 * Turns bytes and files into strings and writes strings back to files, with an encoding number
 * choosing the converter. The makers that take bytes check their input and then meet in
 * decodeInTextEncoding, which refuses a number that names no encoding. Reading a file without a
 * given encoding tries detectAndDecode first and falls back to Latin-1. The write variants pick an
 * encoding, report it and hand over to writeToFile, which encodes the whole text before the file
 * is touched. The default encoding is the one piece of state shared between calls.
 */
#include "text/StringCreation.h"

#include "platform/RegularFiles.h"


#include <atomic>
#include <cstring>

namespace orvel {

namespace {

// Threads share just this number and no data that hangs on it, so relaxed loads and stores are
// enough.
std::atomic<TextEncoding> theDefaultEncoding{TextEncodings::UTF8};

QString decodeInTextEncoding(QByteArrayView bytes, TextEncoding encoding) {
    if (!isGivenTextEncoding(encoding)) return {};
    return decodeText(bytes, encodingForTextEncoding(encoding));
}

}  // namespace

QByteArray textFileData(const QString& path) { return readRegularFile(path, MaxTextFileSize); }

namespace {

bool startsWith(const QByteArray& bytes, const char* prefix, qsizetype length) {
    return bytes.size() >= length && std::memcmp(bytes.constData(), prefix, size_t(length)) == 0;
}

// Byte-order marks first (UTF-32 before UTF-16, whose mark begins the same way),
// then strict UTF-8. A null string when neither reads the bytes.
QString detectAndDecode(const QByteArray& bytes, TextEncoding* detected) {
    // The length is stored because a mark can hold NUL bytes: strlen on the first one below would
    // give 0 instead of 4.
    struct Mark {
        const char* bytes;
        qsizetype length;
        TextEncoding encoding;
    };
    static constexpr Mark marks[] = {
        {"\x00\x00\xFE\xFF", 4, TextEncodings::UTF32},
        {"\xFF\xFE\x00\x00", 4, TextEncodings::UTF32},
        {"\xFE\xFF", 2, TextEncodings::Unicode},
        {"\xFF\xFE", 2, TextEncodings::Unicode},
    };
    for (const Mark& mark : marks) {
        if (startsWith(bytes, mark.bytes, mark.length)) {
            // These converters read the mark and take the byte order from it.
            *detected = mark.encoding;
            // The first matching mark decides. If the bytes after it are not valid, the null
            // string goes back to the caller and UTF-8 is not tried.
            return decodeInTextEncoding(bytes, mark.encoding);
        }
    }
    *detected = TextEncodings::UTF8;
    return decodeInTextEncoding(bytes, TextEncodings::UTF8);
}

}  // namespace

QString stringWithCharacter(unichar c) { return QString(QChar(c)); }

QString stringWithCString(const char* bytes, qsizetype length, TextEncoding encoding) {
    // A null pointer with length 0 passes as an empty view. A negative length has to stop here,
    // since QByteArrayView requires a size of 0 or more.
    if (length < 0 || (!bytes && length > 0)) return {};
    return decodeInTextEncoding(QByteArrayView(bytes, length), encoding);
}

QString stringWithNullTerminatedCString(const char* bytes, TextEncoding encoding) {
    if (!bytes) return {};
    return decodeInTextEncoding(QByteArrayView(bytes, qsizetype(std::strlen(bytes))), encoding);
}

QString stringWithData(const QByteArray& data, TextEncoding encoding) {
    if (data.isNull()) return {};
    return decodeInTextEncoding(data, encoding);
}

QString stringWithContentsOfFile(const QString& path, TextEncoding encoding, TextEncoding* usedEncoding) {
    TextEncoding ignored = 0;
    TextEncoding& used = usedEncoding ? *usedEncoding : ignored;
    // Set before the read, so a caller who gave an encoding gets it back even when the file can't
    // be read or decoded.
    used = encoding;
    const QByteArray bytes = textFileData(path);
    if (isGivenTextEncoding(encoding)) return bytes.isNull() ? QString() : decodeInTextEncoding(bytes, encoding);
    if (!bytes.isNull()) {
        TextEncoding detected = TextEncodings::Invalid;
        QString text = detectAndDecode(bytes, &detected);
        if (!text.isNull()) {
            used = detected;
            return text;
        }
    }
    // The legacy read takes every byte as an 8-bit character.
    used = TextEncodings::Invalid;
    // An unreadable file reports Invalid just as the Latin-1 fallback does; the null string tells
    // the two apart.
    if (bytes.isNull()) return {};
    return QString::fromLatin1(bytes);
}

TextEncoding defaultEncoding() { return theDefaultEncoding.load(std::memory_order_relaxed); }

void setDefaultEncoding(TextEncoding encoding) { theDefaultEncoding.store(encoding, std::memory_order_relaxed); }

bool writeToFile(const QString& self, const QString& path, bool atomically, TextEncoding encoding) {
    if (!isGivenTextEncoding(encoding)) return false;
    // Encoding comes first and the write is skipped when it fails, so a unit the encoding cannot
    // hold leaves an existing file as it was.
    const std::optional<QByteArray> bytes = encodeText(self, encodingForTextEncoding(encoding));
    return bytes && writeDataToFile(*bytes, path, atomically);
}

bool writeToFileUsingDefaultEncoding(const QString& self, const QString& path, bool atomically,
                                     TextEncoding* usedEncoding) {
    // Loaded once into a local, so the encoding reported and the one written agree even if another
    // thread changes the default in between.
    const TextEncoding encoding = defaultEncoding();
    if (usedEncoding) *usedEncoding = encoding;
    return writeToFile(self, path, atomically, encoding);
}

bool writeToFileUsingFastestEncoding(const QString& self, const QString& path, bool atomically,
                                     TextEncoding* usedEncoding) {
    const TextEncoding encoding = fastestEncoding(self);
    if (usedEncoding) *usedEncoding = encoding;
    return writeToFile(self, path, atomically, encoding);
}

bool writeToFileUsingSmallestEncoding(const QString& self, const QString& path, bool atomically,
                                      TextEncoding* usedEncoding) {
    const TextEncoding encoding = smallestEncoding(self);
    if (usedEncoding) *usedEncoding = encoding;
    return writeToFile(self, path, atomically, encoding);
}

TextEncoding fastestEncoding(QStringView) { return TextEncodings::Unicode; }

// One pass finds the highest unit and the UTF-8 length. An empty string keeps highest at 0 and
// gives ASCII. Two euro signs take 6 bytes in UTF-8 and 2 * 2 + 2 = 6 in UTF-16, and the tie goes
// to UTF-8; three take 9 against 8, so UTF-16 wins.
TextEncoding smallestEncoding(QStringView self) {
    char16_t highest = 0;
    qsizetype utf8Bytes = 0;
    for (QChar c : self) {
        const char16_t u = c.unicode();
        highest = std::max(highest, u);
        // A surrogate pair gives four bytes, two for each half.
        utf8Bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    }
    if (highest < 0x80) return TextEncodings::ASCII;
    if (highest < 0x100) return TextEncodings::ISOLatin1;
    // UTF-16 is written with its two-byte order mark.
    return utf8Bytes <= 2 * self.size() + 2 ? TextEncodings::UTF8 : TextEncodings::Unicode;
}

QString stringWithComponents(std::initializer_list<QString> components) {
    if (components.size() == 0 || components.begin()->isNull()) return {};
    QString joined = *components.begin();
    // A null string ends the list, but an empty one still adds its dot: "a" and "" give "a.".
    for (auto it = components.begin() + 1; it != components.end() && !it->isNull(); ++it) {
        joined.append(u'.').append(*it);
    }
    return joined;
}

bool isAsciiString(const QByteArray& data) {
    for (char byte : data) {
        // Where char is signed, a byte such as 0xE9 is negative and would pass as ASCII without
        // the cast.
        if (static_cast<unsigned char>(byte) >= 0x80) return false;
    }
    return true;
}

}  // namespace orvel
