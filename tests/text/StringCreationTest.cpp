/*
 * Checks the conversion between bytes, files and QStrings in a given or detected encoding. Byte
 * sequences are decoded first, then the numbers of the string class are mapped to the encoding
 * registry and back, and after that files are read and written in temporary folders. A null
 * QString stands for failure throughout and is kept apart from an empty one, which is a valid
 * result. The writing test changes the default encoding, which outlives the calls, so it has to
 * put the old value back before it ends.
 */
#include "text/CRC32.h"
#include "text/StringCreation.h"

#include "support/ChildDeadline.h"
#include "support/PlantedLinks.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvel;

namespace {

// The explicit length keeps NUL bytes. Built from the bare pointer, the array would end at the
// first NUL, so "\x00\x41" would come out empty instead of two bytes long.
QByteArray bytesOf(const char* literal, qsizetype length) { return QByteArray(literal, length); }

// Opening with WriteOnly truncates an existing file. The file is closed when the function returns,
// so the bytes can be read back through the path straight after. A short write counts as failure.
bool writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty array as an empty file, so this only tells
// something when compared with non-empty bytes.
QByteArray readRaw(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(StringCreation, FromBytes) {
    struct Case {
        QByteArray bytes;
        TextEncoding encoding;
        QString text;  // null: no string
    } cases[] = {
        {"abc", TextEncodings::UTF8, "abc"},
        {"\xC3\xA9", TextEncodings::UTF8, "\u00E9"},
        {"\xE9", TextEncodings::UTF8, QString()},
        {"a\xC3", TextEncodings::UTF8, QString()},  // a cut sequence at the end
        {"\xE9", TextEncodings::ISOLatin1, "\u00E9"},
        {"\x80", TextEncodings::ASCII, QString()},
        {"\x80", TextEncodings::WindowsCP1252, "\u20AC"},
        {"\x8E", TextEncodings::MacOSRoman, "\u00E9"},
        {bytesOf("\x00\x41", 2), TextEncodings::UTF16BigEndian, "A"},
        {"\x82\xA0", TextEncodings::ShiftJIS, "\u3042"},
        {"abc", 0, QString()},
        {"abc", 0xFFFFFFFF, QString()},
        {"abc", 0xFFFFFFEF, QString()},  // given, but no such encoding
        {"", TextEncodings::UTF8, ""},
    };
    // QString's == treats null and empty as equal, so the null state is compared on its own. The
    // last row must give an empty string that is not null, while "abc" with encoding 0 must give
    // null.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString() + " in " + std::to_string(c.encoding));
        const QString made = stringWithCString(c.bytes.constData(), c.bytes.size(), c.encoding);
        EXPECT_EQ(made.isNull(), c.text.isNull());
        EXPECT_EQ(made, c.text);
        // The data form is held against the pointer-and-length form, not against the table, so the
        // two entry points have to agree row by row.
        EXPECT_EQ(stringWithData(c.bytes, c.encoding), made);
    }
    // Without a length the text ends at the first NUL, so "cd" is never reached. A null pointer
    // gives a null string.
    EXPECT_EQ(stringWithNullTerminatedCString("ab\0cd", TextEncodings::UTF8), QStringLiteral("ab"));
    EXPECT_TRUE(stringWithNullTerminatedCString(nullptr, TextEncodings::UTF8).isNull());
    EXPECT_EQ(stringWithCharacter(u'\u00E9'), QStringLiteral("\u00E9"));
}

TEST(StringCreation, EveryRegistryEncodingConverts) {
    // "Cam 42" is plain ASCII text that each registered encoding is expected to hold. The last
    // check goes from registry encoding to string-class number and back, so two registry entries
    // may not share one number.
    for (StringEncoding encoding : knownEncodings()) {
        SCOPED_TRACE(encoding);
        const std::optional<QByteArray> bytes = encodeText(u"Cam 42", encoding);
        // ASSERT leaves the test here, which keeps the next line from dereferencing an empty
        // optional.
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(decodeText(*bytes, encoding), QStringLiteral("Cam 42"));
        EXPECT_EQ(encodingForTextEncoding(textEncodingForEncoding(encoding)), encoding);
    }
    // Every number of the string class reaches a converter, but for the three
    // encodings ICU has no converter for.
    for (TextEncoding e : {TextEncodings::ASCII, TextEncodings::JapaneseEUC, TextEncodings::UTF8,
                           TextEncodings::ISOLatin1, TextEncodings::ShiftJIS, TextEncodings::ISOLatin2,
                           TextEncodings::Unicode, TextEncodings::WindowsCP1251, TextEncodings::WindowsCP1252,
                           TextEncodings::WindowsCP1253, TextEncodings::WindowsCP1254, TextEncodings::WindowsCP1250,
                           TextEncodings::ISO2022JP, TextEncodings::MacOSRoman, TextEncodings::UTF16BigEndian,
                           TextEncodings::UTF16LittleEndian, TextEncodings::UTF32, TextEncodings::UTF32BigEndian,
                           TextEncodings::UTF32LittleEndian}) {
        EXPECT_TRUE(isKnownEncoding(encodingForTextEncoding(e))) << e;
    }
    for (TextEncoding e : {TextEncodings::NEXTSTEP, TextEncodings::Symbol, TextEncodings::NonLossyASCII}) {
        EXPECT_TRUE(stringWithCString("a", 1, e).isNull()) << e;
    }
    // The string class's own numbers reach the registry's.
    EXPECT_EQ(encodingForTextEncoding(TextEncodings::UTF8), Encoding::UTF8);
    EXPECT_EQ(encodingForTextEncoding(TextEncodings::UTF16LittleEndian), Encoding::UTF16LE);
    EXPECT_EQ(encodingForTextEncoding(TextEncodings::MacOSRoman), Encoding::MacRoman);
    // Numbers without a registry entry give Invalid. The next one needs 33 bits; its low 32 bits
    // are 0x80000100, and the answer must still be Invalid for the number as a whole.
    EXPECT_EQ(encodingForTextEncoding(16), Encoding::Invalid);
    EXPECT_EQ(encodingForTextEncoding(0x180000100ull), Encoding::Invalid);
    EXPECT_EQ(textEncodingForEncoding(Encoding::ISOLatin1), TextEncodings::ISOLatin1);
    EXPECT_EQ(textEncodingForEncoding(Encoding::KOI8_R), 0x80000A02u);
    // Unencodable text and lone surrogates fail instead of turning into "?".
    EXPECT_FALSE(encodeText(u"\u00E9", Encoding::ASCII).has_value());
    // 0xD800 is the first half of a surrogate pair. Without its second half it is no character and
    // has no UTF-8 form.
    EXPECT_FALSE(encodeText(QString(QChar(0xD800)), Encoding::UTF8).has_value());
    // Empty text encodes to an optional that holds an empty array, so success with no bytes stays
    // distinct from failure, which is an optional without a value.
    EXPECT_EQ(encodeText(u"", Encoding::UTF8), QByteArray(""));
    // Output three times the input: the buffer grows.
    const QString cjk = QString(5000, QChar(0x65E5));
    const std::optional<QByteArray> utf8 = encodeText(cjk, Encoding::UTF8);
    ASSERT_TRUE(utf8.has_value());
    // U+65E5 takes three bytes in UTF-8, so 5000 units become 15000 bytes.
    EXPECT_EQ(utf8->size(), 15000);
    EXPECT_EQ(decodeText(*utf8, Encoding::UTF8), cjk);
}

TEST(StringCreation, ReadingFilesWithAndWithoutAnEncoding) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Some literals are split after a hex escape because such an escape takes in every hex digit
    // that follows: "\xFEa" would be read as one escape, not as FE and then "a". The UTF-32
    // little-endian mark FF FE 00 00 begins with the UTF-16 mark FF FE, so detection has to tell
    // the longer mark from the shorter one to get "a" from those eight bytes.
    struct Case {
        const char* name;
        QByteArray bytes;
        TextEncoding asked;
        QString text;  // null: no string
        TextEncoding used;
    } cases[] = {
        {"utf16le-bom", bytesOf("\xFF\xFE" "a\0\xE9\0", 6), 0, "a\u00E9", TextEncodings::Unicode},
        {"utf16be-bom", bytesOf("\xFE\xFF\0a\0\xE9", 6), 0xFFFFFFFF, "a\u00E9", TextEncodings::Unicode},
        {"utf32le-bom", bytesOf("\xFF\xFE\0\0" "a\0\0\0", 8), 0, "a", TextEncodings::UTF32},
        {"utf32be-bom", bytesOf("\0\0\xFE\xFF\0\0\0a", 8), 0, "a", TextEncodings::UTF32},
        {"utf8-bom", "\xEF\xBB\xBF" "a\xC3\xA9", 0, "a\u00E9", TextEncodings::UTF8},
        {"utf8", "a\xC3\xA9", 0, "a\u00E9", TextEncodings::UTF8},
        {"latin1", "a\xE9", 0, "a\u00E9", TextEncodings::Invalid},
        {"empty", "", 0, "", TextEncodings::UTF8},
        {"bom read as utf8", bytesOf("\xFF\xFE" "a\0", 4), TextEncodings::UTF8, QString(), TextEncodings::UTF8},
        {"explicit latin1", "a\xC3\xA9", TextEncodings::ISOLatin1, "a\u00C3\u00A9", TextEncodings::ISOLatin1},
        {"unknown but given", "abc", 0xFFFFFFEF, QString(), 0xFFFFFFEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeRaw(path, c.bytes));
        // The odd start value shows that the call really sets `used`, also in rows where no string
        // comes back.
        TextEncoding used = 12345;
        const QString text = stringWithContentsOfFile(path, c.asked, &used);
        EXPECT_EQ(text.isNull(), c.text.isNull());
        EXPECT_EQ(text, c.text);
        // An encoding that was asked for is reported back unchanged, even if reading fails. In the
        // "latin1" row the lone E9 is not valid UTF-8: the text still comes back as Latin-1, but
        // the reported encoding is Invalid.
        EXPECT_EQ(used, c.used);
        // The last argument may be left out, and the text must not depend on it.
        EXPECT_EQ(stringWithContentsOfFile(path, c.asked), text);
        // What detection reports reads the file back the same way.
        if (c.asked == 0 && c.used != TextEncodings::Invalid) {
            EXPECT_EQ(stringWithContentsOfFile(path, used), text);
        }
    }
    TextEncoding used = 0;
    // With detection there is no encoding to report for a missing file, so `used` becomes Invalid.
    // With an explicit encoding, the one asked for is reported.
    EXPECT_TRUE(stringWithContentsOfFile(dir.filePath("missing"), 0, &used).isNull());
    EXPECT_EQ(used, TextEncodings::Invalid);
    EXPECT_TRUE(stringWithContentsOfFile(dir.filePath("missing"), TextEncodings::UTF8, &used).isNull());
    EXPECT_EQ(used, TextEncodings::UTF8);
    EXPECT_TRUE(stringWithContentsOfFile(dir.path(), 0).isNull());  // a folder is no text file
}

// Text and checksums are read from regular files only, a link to one included: a
// pipe (which would wait for a writer), a device (/dev/zero has no end) or a folder,
// or a link to one, reads as nothing at once. Each read runs in a child, which a hang
// fails.
TEST(StringCreation, ReadersOfAPathTakeRegularFilesOnly) {
    using testsupport::Planted;
    for (const Planted planted : {Planted::Pipe, Planted::LinkToPipe, Planted::LinkToDevice, Planted::Folder,
                                  Planted::LinkToFolder, Planted::DanglingLink, Planted::LinkToFile}) {
        SCOPED_TRACE(testsupport::describe(planted));
        // Both folders are made anew for each kind, so nothing planted in one round is still at
        // the path in the next.
        QTemporaryDir inside, outside;
        const QString path = inside.filePath(QStringLiteral("text"));
        ASSERT_TRUE(testsupport::plant(planted, path, outside.path()));
        // The bytes, the text read as UTF-8 and with detection, the checksum; "-" for nothing.
        const std::optional<QByteArray> answer = testsupport::answerInChild([&] {
            // The child's answer is a single byte array, so the four readings are joined with
            // spaces. Null is written as "-" to keep it apart from text that is merely empty.
            const auto shown = [](const QString& text) { return text.isNull() ? QByteArray("-") : text.toUtf8(); };
            const QByteArray bytes = textFileData(path);
            return (bytes.isNull() ? QByteArray("-") : bytes) + ' ' +
                   shown(stringWithContentsOfFile(path, TextEncodings::UTF8)) + ' ' +
                   shown(stringWithContentsOfFile(path, 0)) + ' ' + QByteArray::number(crc32ForFileAtPath(path));
        });
        ASSERT_TRUE(answer.has_value()) << "the read did not end";
        // Only the link to a regular file yields content. The checksum of the other kinds is 0,
        // the value the path version gives when nothing can be read.
        EXPECT_EQ(*answer, planted == Planted::LinkToFile
                               ? "kept kept kept " + QByteArray::number(crc32(QByteArray("kept")))
                               : QByteArray("- - - 0"));
    }
}

TEST(StringCreation, Writing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    // The second round starts with the Latin-1 file left by the first, so its first write also has
    // to replace existing content.
    for (bool atomically : {true, false}) {
        SCOPED_TRACE(atomically);
        ASSERT_TRUE(writeToFile(QStringLiteral("caf\u00E9"), path, atomically, TextEncodings::UTF8));
        EXPECT_EQ(readRaw(path), QByteArray("caf\xC3\xA9"));
        // A string the encoding cannot hold fails and leaves the old file whole.
        EXPECT_FALSE(writeToFile(QStringLiteral("\u20AC"), path, atomically, TextEncodings::ISOLatin1));
        EXPECT_EQ(readRaw(path), QByteArray("caf\xC3\xA9"));
        ASSERT_TRUE(writeToFile(QStringLiteral("caf\u00E9"), path, atomically, TextEncodings::ISOLatin1));
        // The file shrinks from five bytes to four here, since the last letter takes two bytes in
        // UTF-8 and one in Latin-1. A leftover byte would show up in the comparison.
        EXPECT_EQ(readRaw(path), QByteArray("caf\xE9"));
        // Missing folders are not created, and encoding 0, which asks for detection when reading,
        // is refused when writing.
        EXPECT_FALSE(writeToFile(QStringLiteral("x"), dir.filePath("no/such/folder"), atomically, TextEncodings::UTF8));
        EXPECT_FALSE(writeToFile(QStringLiteral("x"), path, atomically, 0));
    }

    // The checks up to the restoring call use EXPECT, not ASSERT. An early return would leave
    // ASCII as the default for tests that run later in the same process.
    const TextEncoding saved = defaultEncoding();
    EXPECT_EQ(saved, TextEncodings::UTF8);
    setDefaultEncoding(TextEncodings::ASCII);
    TextEncoding used = 0;
    EXPECT_TRUE(writeToFileUsingDefaultEncoding(QStringLiteral("plain"), path, true, &used));
    EXPECT_EQ(used, TextEncodings::ASCII);
    used = 0;
    // ASCII cannot hold the last letter, so the write fails. The encoding that was tried is still
    // reported, and the file keeps "plain".
    EXPECT_FALSE(writeToFileUsingDefaultEncoding(QStringLiteral("caf\u00E9"), path, true, &used));
    EXPECT_EQ(used, TextEncodings::ASCII);
    EXPECT_EQ(readRaw(path), QByteArray("plain"));
    setDefaultEncoding(saved);

    struct Smallest {
        QString text;
        TextEncoding encoding;
    } smallest[] = {
        {"abc", TextEncodings::ASCII},
        {"caf\u00E9", TextEncodings::ISOLatin1},
        {"\u20AC 10", TextEncodings::UTF8},
        {"\u65E5\u672C\u8A9E", TextEncodings::Unicode},
    };
    // The euro text takes 6 bytes in UTF-8 and at least 8 in UTF-16, so UTF-8 wins. The three CJK
    // characters take 9 in UTF-8 but 6 in UTF-16, or 8 with a two-byte mark, so Unicode wins.
    for (const Smallest& s : smallest) {
        EXPECT_TRUE(writeToFileUsingSmallestEncoding(s.text, path, false, &used));
        EXPECT_EQ(used, s.encoding);
        EXPECT_EQ(stringWithContentsOfFile(path, used), s.text);
    }
    EXPECT_TRUE(writeToFileUsingFastestEncoding(QStringLiteral("\u65E5 x"), path, true, &used));
    EXPECT_EQ(used, TextEncodings::Unicode);
    // Reading with 0 has to recognise the encoding from the bytes alone, so the written file must
    // be one that detection can identify.
    EXPECT_EQ(stringWithContentsOfFile(path, 0), QStringLiteral("\u65E5 x"));
}

TEST(StringCreation, ComponentsAndAsciiData) {
    EXPECT_EQ(stringWithComponents({"a", "b", "c"}), QStringLiteral("a.b.c"));
    EXPECT_EQ(stringWithComponents({"x"}), QStringLiteral("x"));
    // A null component ends the list: "y" is dropped here, and a null in first place leaves
    // nothing, which gives a null string.
    EXPECT_EQ(stringWithComponents({"x", QString(), "y"}), QStringLiteral("x"));
    EXPECT_TRUE(stringWithComponents({QString(), "y"}).isNull());
    EXPECT_TRUE(stringWithComponents({}).isNull());
    EXPECT_TRUE(isAsciiString(QByteArray()));
    // 0x7F is the highest ASCII value and 0x80 the first one beyond it.
    EXPECT_TRUE(isAsciiString(QByteArray("abc\x7F")));
    EXPECT_FALSE(isAsciiString(QByteArray("ab\x80")));
}
