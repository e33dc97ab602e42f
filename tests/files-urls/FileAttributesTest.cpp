/*
 * Exercises the reading and writing of file metadata (dates, permissions, type and creator codes,
 * extended attributes, comments and labels) on real files in a test folder. The tests make a file
 * through the fixture's helpers, change it with one function and read it back with another, in
 * places comparing the raw attribute bytes too. Type code, creator code, hidden extension and
 * label are set in turn on one file, so that a setter which disturbs its neighbours shows up. The
 * batched test also needs a running event loop, because comments and labels recorded there reach
 * the files in later passes.
 */
#include "FileTestSupport.h"

#include "files-urls/CommentsAndLabels.h"
#include "files-urls/ExtendedAttributes.h"
#include "files-urls/FileAttributes.h"
#include "text/RunLoops.h"

#include <QDateTime>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace orvel;

namespace file_attributes_test {

class FileAttributesTest : public testsupport::FileTest {};

// Both dates carry odd milliseconds (250 and 987), so a round trip that drops the fraction of a
// second fails the equality checks.
const QDateTime created = QDateTime::fromMSecsSinceEpoch(1'100'000'000'250, Qt::UTC);
const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1'300'000'000'987, Qt::UTC);

// Runs the thread's event loop until the condition holds (or a generous time passed).
bool runUntil(const std::function<bool()>& condition) {
    // At most 200 rounds of 0.025 s, about five seconds. The condition is tested before each wait,
    // so one that already holds costs no time.
    for (int i = 0; i < 200 && !condition(); ++i) runForTimeInterval(0.025);
    // Asked once more, so a condition that came true during the last round still counts.
    return condition();
}

TEST_F(FileAttributesTest, BothDatesSetTogetherOrNotAtAll) {
    REQUIRE_USER_ATTRIBUTES();
    const QString file = write("file");
    EXPECT_TRUE(setFileCreationDate(created, modified, file));
    EXPECT_EQ(fileModificationDate(file), modified);
    EXPECT_EQ(fileCreationDate(file), created);

    // One day off the stored date, so a call that wrote its valid half before refusing the null
    // one would be seen in the two reads below.
    const QDateTime other = modified.addDays(1);
    EXPECT_FALSE(setFileCreationDate(QDateTime(), other, file));
    EXPECT_FALSE(setFileCreationDate(other, QDateTime(), file));
    EXPECT_EQ(fileModificationDate(file), modified);
    EXPECT_EQ(fileCreationDate(file), created);

    EXPECT_FALSE(setFileModificationDate(QDateTime(), file));
    EXPECT_FALSE(setFileCreationDate(QDateTime(), file));
    EXPECT_TRUE(setFileModificationDate(other, file));
    EXPECT_EQ(fileModificationDate(file), other);
    EXPECT_FALSE(setFileModificationDate(other, path("missing")));
    EXPECT_FALSE(fileModificationDate(path("missing")).isValid());

    // The file still carries the 2011 date set above, so a touch that did nothing fails here. The
    // five seconds leave room for a file time slightly behind the clock.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
    EXPECT_TRUE(touchFile(file));
    EXPECT_GT(fileModificationDate(file), before);
}

TEST_F(FileAttributesTest, AttributesOfTheEntryItself) {
    const QString file = write("file.txt", "12345");
    const QString viaLink = link(file, QStringLiteral("link"));
    ::chmod(QFile::encodeName(file).constData(), 0640);
    EXPECT_EQ(fileType(file), NSFileTypeRegular);
    // The type is that of the link, not of its target: readers look at the entry itself, whereas
    // changeFileAttributes below goes through the link.
    EXPECT_EQ(fileType(viaLink), NSFileTypeSymbolicLink);
    EXPECT_EQ(fileType(root()), NSFileTypeDirectory);
    EXPECT_EQ(fileSize(file), 5u);
    EXPECT_EQ(filePosixPermissions(file), 0640u);
    EXPECT_FALSE(fileOwnerAccountName(file).isEmpty());
    EXPECT_NE(fileSystemFileNumber(file), 0u);
    // A file and the folder holding it lie on the same file system, so the numbers must agree.
    EXPECT_EQ(fileSystemNumber(file), fileSystemNumber(root()));

    // For a path with no entry the readers answer with an empty value of their own type: null
    // text, 0, false or no map. A size of 0 therefore doesn't tell an empty file from an absent
    // one.
    const QString missing = path("missing");
    EXPECT_TRUE(fileType(missing).isNull());
    EXPECT_EQ(fileSize(missing), 0u);
    EXPECT_TRUE(fileOwnerAccountName(missing).isNull());
    EXPECT_FALSE(fileExtensionHidden(missing));
    EXPECT_FALSE(fileAttributesAtPath(missing, true).has_value());

    EXPECT_TRUE(changeFileAttributes({{NSFilePosixPermissions, quint64(0604)}}, viaLink));  // changes follow links
    // 0604 differs from the 0640 set at the start, so this read shows that the change made through
    // the link reached the target.
    EXPECT_EQ(filePosixPermissions(file), 0604u);
    EXPECT_FALSE(changeFileAttributes({{NSFilePosixPermissions, quint64(0600)}}, missing));
}

TEST_F(FileAttributesTest, PermissionsWithoutExecuteBits) {
    const QString file = write("tool");
    ::chmod(QFile::encodeName(file).constData(), 0755);
    // With false as second argument the execute bits are masked out: 0755 without 0111 is 0644.
    // With true, further down, the full 0755 comes back.
    const std::optional<QVariantMap> plain = permissionsAtPath(file, false, true);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->value(NSFilePosixPermissions).toULongLong(), 0644u);
    EXPECT_EQ(plain->value(NSFileOwnerAccountID).toULongLong(), quint64(::getuid()));
    EXPECT_TRUE(plain->contains(NSFileOwnerAccountName));
    // The map is limited to permissions and ownership; other attributes such as the size are left
    // out.
    EXPECT_FALSE(plain->contains(NSFileSize));
    EXPECT_EQ(permissionsAtPath(file, true, true)->value(NSFilePosixPermissions).toULongLong(), 0755u);

    const std::optional<QVariantMap> parent = permissionsAtPathByDeletingLastPathComponent(file, true);
    ASSERT_TRUE(parent.has_value());
    // The file lies directly in the root folder, so its parent is root(). The comparison value is
    // read with execute bits kept, which means the parent variant has to keep them too.
    EXPECT_EQ(parent->value(NSFilePosixPermissions),
              permissionsAtPath(root(), true, true)->value(NSFilePosixPermissions));
    EXPECT_FALSE(permissionsAtPath(QString(), true, true).has_value());
    EXPECT_FALSE(permissionsAtPath(path("missing"), true, true).has_value());
}

TEST_F(FileAttributesTest, TypeCodesAsText) {
    // A code's text is its four characters in single quotes. Trailing spaces belong to the code,
    // as in 'url ', and code 0 gives just the two quotes.
    struct Case {
        OSType code;
        const char* text;
    } cases[] = {
        {fourCharCode("TEXT"), "'TEXT'"},
        {fourCharCode("ilht"), "'ilht'"},
        {fourCharCode("url "), "'url '"},
        {0, "''"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileTypeForHFSTypeCode(c.code), QString::fromUtf8(c.text));
        // 0 is also the answer for text that can't be read as a code, so the way back is checked
        // for nonzero codes.
        if (c.code) {
            EXPECT_EQ(HFSTypeCodeFromFileType(QString::fromUtf8(c.text)), c.code);
        }
    }
    // Refused are text without quotes, three or five characters between them, and empty text. The
    // last entry has four characters, but its second is U+0100, one more than a single byte can
    // hold.
    for (const char* bad : {"TEXT", "'TEX'", "'TEXTS'", "", "'T\xC4\x80XT'"})
        EXPECT_EQ(HFSTypeCodeFromFileType(QString::fromUtf8(bad)), 0u) << bad;

    // A folder gets 'fldr' although no type code was stored for it.
    EXPECT_EQ(fileTypeForWorkspace(*fileAttributesAtPath(root(), false)), QStringLiteral("'fldr'"));
    const QString file = write("file");
    EXPECT_TRUE(fileTypeForWorkspace(*fileAttributesAtPath(file, false)).isNull());
    EXPECT_TRUE(fileTypeForWorkspace({{NSFileHFSTypeCode, fourCharCode("????")}}).isNull());
    EXPECT_EQ(fileTypeForWorkspace({{NSFileHFSTypeCode, fourCharCode("JPEG")}}), QStringLiteral("'JPEG'"));
}

TEST_F(FileAttributesTest, TypeCreatorAndHiddenExtensionShareOneRecord) {
    REQUIRE_USER_ATTRIBUTES();
    const QString file = write("file");
    EXPECT_TRUE(HFSTypeOfFile(file).isNull());
    EXPECT_TRUE(setFileHFSTypeCode(fourCharCode("TEXT"), file));
    EXPECT_TRUE(setFileHFSCreatorCode(fourCharCode("ttxt"), file));
    EXPECT_TRUE(setFileExtensionHidden(true, file));
    // Read back after all three setters have run, so a setter that replaced the whole record
    // instead of its own part would fail here.
    EXPECT_EQ(fileHFSTypeCode(file), fourCharCode("TEXT"));
    EXPECT_EQ(fileHFSCreatorCode(file), fourCharCode("ttxt"));
    EXPECT_TRUE(fileExtensionHidden(file));
    EXPECT_EQ(HFSTypeOfFile(file), QStringLiteral("'TEXT'"));

    // This overload takes the creator first and the type second, the same order as the getter's
    // out pointers.
    EXPECT_TRUE(setFileHFSCreatorCode(fourCharCode("CRE8"), fourCharCode("TYP8"), file));
    OSType creator = 0, type = 0;
    EXPECT_TRUE(getFileHFSCreatorCode(&creator, &type, file));
    EXPECT_EQ(creator, fourCharCode("CRE8"));
    EXPECT_EQ(type, fourCharCode("TYP8"));
    // Either out pointer may be null if that value isn't wanted, but a call with both null is
    // refused.
    EXPECT_TRUE(getFileHFSCreatorCode(nullptr, &type, file));
    EXPECT_FALSE(getFileHFSCreatorCode(nullptr, nullptr, file));
    EXPECT_FALSE(getFileHFSCreatorCode(&creator, &type, path("missing")));
    EXPECT_TRUE(fileExtensionHidden(file));  // the flags were kept

    EXPECT_TRUE(setFileExtensionHidden(false, file));
    EXPECT_FALSE(fileExtensionHidden(file));
    EXPECT_EQ(fileHFSTypeCode(file), fourCharCode("TYP8"));
    EXPECT_FALSE(setFileHFSTypeCode(fourCharCode("TEXT"), path("missing")));
}

TEST_F(FileAttributesTest, ExtendedAttributeText) {
    REQUIRE_USER_ATTRIBUTES();
    const QString file = write("file");
    // A file without attributes yields no value at all rather than an empty list, so callers must
    // test the optional before using it.
    EXPECT_FALSE(namesOfExtendedAttributesAtPath(file).has_value());
    EXPECT_FALSE(extendedAttributesAtPath(file).has_value());

    const QString text = QStringLiteral("Grüße, 世界");
    EXPECT_TRUE(setExtendedAttribute(text, QStringLiteral("org.test.note"), file));
    EXPECT_EQ(extendedAttributeNamed(QStringLiteral("org.test.note"), file), text);
    // This variant takes the full name with its "user." prefix, while the calls above pass the
    // name without it.
    EXPECT_EQ(createStringWithExtendedAttribute(QFile::encodeName(file).constData(), "user.org.test.note"), text);
    // Stored as UTF-8 with a closing NUL, under the user namespace.
    EXPECT_EQ(*extendedAttributeData(file, "user.org.test.note"), text.toUtf8() + QByteArray(1, '\0'));

    // FF FE is not valid UTF-8. The name is still listed below, but the attribute is absent from
    // the map of values and reads as null by name.
    ASSERT_EQ(::setxattr(QFile::encodeName(file).constData(), "user.binary", "\xFF\xFE", 2, 0), 0);
    // Five bytes with a NUL in the middle: text ends at the first NUL, so the value read is "ab".
    ASSERT_EQ(::setxattr(QFile::encodeName(file).constData(), "user.cut", "ab\0cd", 5, 0), 0);
    EXPECT_EQ(sorted(*namesOfExtendedAttributesAtPath(file)),
              sorted({QStringLiteral("org.test.note"), QStringLiteral("binary"), QStringLiteral("cut")}));
    const QVariantMap values = *extendedAttributesAtPath(file);
    EXPECT_EQ(values,
              (QVariantMap{{QStringLiteral("org.test.note"), text}, {QStringLiteral("cut"), QStringLiteral("ab")}}));
    EXPECT_TRUE(extendedAttributeNamed(QStringLiteral("binary"), file).isNull());

    EXPECT_TRUE(setExtendedAttribute(QStringLiteral(""), QStringLiteral("org.test.note"), file));
    // After an empty text the name reads as null, the same as one that was never set.
    EXPECT_TRUE(extendedAttributeNamed(QStringLiteral("org.test.note"), file).isNull());
    EXPECT_TRUE(setExtendedAttribute(QString(), QStringLiteral("never.set"), file));  // nothing to remove

    EXPECT_FALSE(setExtendedAttribute(text, QString(), file));
    EXPECT_FALSE(setExtendedAttribute(text, QStringLiteral("x"), QString()));
    EXPECT_FALSE(setExtendedAttribute(text, QStringLiteral("x"), path("missing")));
    EXPECT_TRUE(extendedAttributeNamed(QStringLiteral("x"), QString()).isNull());
    EXPECT_FALSE(namesOfExtendedAttributesAtPath(path("missing")).has_value());
}

TEST_F(FileAttributesTest, CommentsAndLabels) {
    REQUIRE_USER_ATTRIBUTES();
    const QString file = write("file");
    EXPECT_EQ(finderComment(file), QStringLiteral(""));
    // No comment is an empty but non-null string; null is kept for a path that doesn't exist, as
    // checked further down.
    EXPECT_FALSE(finderComment(file).isNull());
    EXPECT_TRUE(setFinderComment(QStringLiteral("A comment é"), file));
    EXPECT_EQ(finderComment(file), QStringLiteral("A comment é"));
    // Plain UTF-8 without a closing NUL, unlike the text setExtendedAttribute stores.
    EXPECT_EQ(*extendedAttributeData(file, "user.xdg.comment"), QByteArray("A comment \xC3\xA9"));
    EXPECT_TRUE(setFinderComment(QStringLiteral(""), file));
    EXPECT_EQ(finderComment(file), QStringLiteral(""));
    // Set again first, so that the null string on the next line has a comment to clear.
    EXPECT_TRUE(setFinderComment(QStringLiteral("again"), file));
    EXPECT_TRUE(setFinderComment(QString(), file));
    EXPECT_EQ(finderComment(file), QStringLiteral(""));
    EXPECT_FALSE(setFinderComment(QStringLiteral("x"), path("missing")));
    EXPECT_FALSE(setFinderComment(QStringLiteral("x"), QString()));
    EXPECT_TRUE(finderComment(path("missing")).isNull());

    for (quint64 label = 0; label <= 7; ++label) {
        EXPECT_TRUE(setFinderLabel(label, file));
        EXPECT_EQ(finderLabel(file), label);
    }
    // Labels run from 0 to 7. The refused 8 leaves the 7 from the loop's last round in place,
    // which the final check relies on.
    EXPECT_FALSE(setFinderLabel(8, file));
    EXPECT_FALSE(setFinderLabel(1, path("missing")));
    EXPECT_EQ(finderLabel(path("missing")), 0u);
    EXPECT_TRUE(setFileHFSTypeCode(fourCharCode("TEXT"), file));
    EXPECT_EQ(finderLabel(file), 7u);  // the type code leaves the label alone
}

TEST_F(FileAttributesTest, BatchedCommentsAndLabels) {
    REQUIRE_USER_ATTRIBUTES();
    testsupport::ensureApplication();
    QStringList files;
    // Numbers are padded to two digits (f00 to f29), so path order equals list order and files[24]
    // is the 25th path.
    for (int i = 0; i < 30; ++i) files.append(write(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'))));
    auto commented = [&] {
        int n = 0;
        for (const QString& f : files) n += !finderComment(f).isEmpty();
        return n;
    };
    for (const QString& f : files) EXPECT_TRUE(setFinderComment(QStringLiteral("note ") + f.right(3), f, true));
    // A path that doesn't exist is refused when it is recorded, not later in the pass.
    EXPECT_FALSE(setFinderComment(QStringLiteral("x"), path("missing"), true));
    EXPECT_EQ(commented(), 0);  // nothing is written before the pass

    // One pass writes the first 25 in path order and schedules the next one.
    setFileComments();
    // 30 comments were recorded and 25 written, so f25 to f29 wait for the next pass, which runs
    // once runUntil turns the event loop.
    EXPECT_EQ(commented(), 25);
    EXPECT_TRUE(finderComment(files[25]).isEmpty());
    EXPECT_EQ(finderComment(files[24]), QStringLiteral("note f24"));
    EXPECT_TRUE(runUntil([&] { return commented() == 30; }));
    EXPECT_EQ(finderComment(files[29]), QStringLiteral("note f29"));

    // A folder goes to the folder batch; the pending pass writes it on its own.
    EXPECT_TRUE(setFinderComment(QStringLiteral("a folder"), root(), true));
    EXPECT_TRUE(runUntil([&] { return finderComment(root()) == u"a folder"; }));

    // The second label recorded for a path before the pass is the one set.
    EXPECT_TRUE(setFinderLabel(2, files[0], true));
    EXPECT_TRUE(setFinderLabel(5, files[0], true));
    for (int i = 1; i < 12; ++i) EXPECT_TRUE(setFinderLabel(3, files[i], true));
    EXPECT_EQ(finderLabel(files[0]), 0u);
    // Waits on the last path recorded, then looks at the first, where 5 must have replaced the
    // earlier 2.
    EXPECT_TRUE(runUntil([&] { return finderLabel(files[11]) == 3; }));
    EXPECT_EQ(finderLabel(files[0]), 5u);
}

}  // namespace file_attributes_test
