/*
 * Runs path functions against real files in a temporary folder and checks both the returned value
 * and what is on disk afterwards. Tests build their starting state with the fixture's write,
 * folder and link helpers, call the functions, then look at the result through read, QFileInfo,
 * QDir or the existence functions, which have a test of their own here. Expected paths are
 * compared as plain strings, which works because the fixture's root already has its links
 * resolved. Tests that set the default text encoding save it first and put it back at the end,
 * since that setting outlives a single test.
 */
#include "FileTestSupport.h"

#include "files-urls/FilePaths.h"
#include "files-urls/URLComponents.h"
#include "files-urls/FileAttributes.h"
#include "platform/PropertyList.h"
#include "text/StringCreation.h"

#include "support/ChildDeadline.h"
#include "support/PlantedLinks.h"

#include <sys/stat.h>

using namespace orvel;

namespace {

// Adds nothing to FileTest but a suite name. Googletest makes a new fixture object for each test,
// so each one starts in an empty folder of its own.
class FilePathsTest : public testsupport::FileTest {};

// Gives the permission bits of what the path leads to, with the set-id and sticky bits kept by the
// 07777 mask. stat follows links, and a path it cannot reach gives 0, which cannot pass for an
// expected 0700.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST_F(FilePathsTest, CreatePathAcceptsFoldersRefusesFilesAndMakesParents) {
    const QString file = write("file");
    folder("existing");
    EXPECT_TRUE(createPath(path("existing")));
    EXPECT_FALSE(createPath(file));
    EXPECT_FALSE(createPath(QString()));
    EXPECT_FALSE(createPath(QStringLiteral("")));
    EXPECT_FALSE(createPath(path("file/below")));  // a file where a folder is wanted

    // The permissions apply to the parents made on the way as well as to the last folder, which is
    // why both a and a/b/c are looked at. The trailing slash does not get in the way.
    EXPECT_TRUE(createPath(path("a/b/c/"), {{NSFilePosixPermissions, quint64(0700)}}));
    EXPECT_TRUE(isDirectoryAtPath(path("a/b/c")));
    EXPECT_EQ(modeOf(path("a")), 0700u);
    EXPECT_EQ(modeOf(path("a/b/c")), 0700u);

    // Makes the folders above the last component and stops there: x/y appears, while file.txt is
    // taken as the name of a file still to come.
    EXPECT_TRUE(createPathToFile(path("x/y/file.txt")));
    EXPECT_TRUE(isDirectoryAtPath(path("x/y")));
    // With false a link counts as present even when it leads nowhere, so this check shows that the
    // name is not in use at all.
    EXPECT_FALSE(fileExistsAtPath(path("x/y/file.txt"), false));
}

TEST_F(FilePathsTest, CreatePathFromPreviousPathMovesAFolderOnly) {
    write("old/inside.txt", "kept");
    // The second path is a folder to move: its contents arrive under the new name and the old name
    // is gone, so nothing has been copied.
    EXPECT_TRUE(createPath(path("new"), path("old")));
    EXPECT_EQ(read(path("new/inside.txt")), "kept");
    EXPECT_FALSE(fileExistsAtPath(path("old"), false));

    const QString file = write("previous.txt", "file");
    // A previous path that is a file is not moved. The call still succeeds, by making a new empty
    // folder and leaving the file alone.
    EXPECT_TRUE(createPath(path("fresh"), file));
    EXPECT_TRUE(isDirectoryAtPath(path("fresh")));
    EXPECT_TRUE(QDir(path("fresh")).isEmpty());
    EXPECT_EQ(read(file), "file");

    EXPECT_FALSE(createPath(path("fresh"), path("new")));    // something is there already
    EXPECT_FALSE(createPath(path("no/parent"), QString()));  // parents are not created
}

TEST_F(FilePathsTest, CreateFileLeavesWhatIsThereAndNeverWritesThroughADanglingLink) {
    const QString file = write("file", "content");
    // True means that something is at the path, not that it was made now: an existing file keeps
    // its bytes.
    EXPECT_TRUE(createFile(file));
    EXPECT_EQ(read(file), "content");
    EXPECT_TRUE(createFile(path("empty")));
    EXPECT_EQ(QFileInfo(path("empty")).size(), 0);
    EXPECT_FALSE(createFile(path("missing/file")));
    // Makes the parents first, where createFile on the line above fails for want of the folder.
    EXPECT_TRUE(createPathAndFile(path("made/parents/file")));
    EXPECT_TRUE(QFileInfo(path("made/parents/file")).isFile());

    // The link itself counts as something already there, so createFile answers true and makes
    // nothing. writeData refuses the same link. The target is looked for after each call, because
    // opening such a link for writing in the ordinary way would create the file it names.
    const QString dangling = link(path("target"), QStringLiteral("dangling"));
    EXPECT_TRUE(createFile(dangling));
    EXPECT_FALSE(fileExistsAtPath(path("target"), true));
    EXPECT_FALSE(writeData("x", dangling, false));
    EXPECT_FALSE(fileExistsAtPath(path("target"), true));
}

TEST_F(FilePathsTest, WriteDataAppendsOrReplaces) {
    struct Case {
        const char* before;  // nullptr: no file
        const char* data;
        bool append;
        const char* after;
    };
    const Case cases[] = {
        {nullptr, "new", true, "new"},
        {nullptr, "new", false, "new"},
        {"0123456789", "abc", false, "abc"},
        {"0123456789", "abc", true, "0123456789abc"},
        {"old", "", false, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own file, w0 to w4, so no case sees bytes left by another. The counter
        // has moved on by the time it is printed: a mismatch in w0 is reported with 1.
        const QString file = path(QStringLiteral("w%1").arg(n++));
        // The helper takes a name relative to the root, so the file name is taken back out of the
        // full path.
        if (c.before) write(QFileInfo(file).fileName(), c.before);
        EXPECT_TRUE(writeData(QByteArray(c.data), file, c.append)) << c.data;
        EXPECT_EQ(read(file), QByteArray(c.after)) << n;
    }
    // Null data is refused, while the empty but non-null data of the last case is a valid write
    // that empties the file.
    EXPECT_FALSE(writeData(QByteArray(), path("null"), false));
    EXPECT_FALSE(writeData("x", QString(), false));
    EXPECT_FALSE(writeData("x", path("no/folder/file"), false));

    // Empty text is refused, unlike empty data.
    EXPECT_FALSE(writeString(QStringLiteral(""), path("s"), false));
    const TextEncoding saved = defaultEncoding();
    setDefaultEncoding(TextEncodings::UTF8);
    EXPECT_TRUE(writeString(QStringLiteral("é"), path("s"), false));
    EXPECT_TRUE(writeString(QStringLiteral("!"), path("s"), true));
    // The letter takes two bytes in UTF-8, C3 A9, and the appended mark one, so the file holds
    // three bytes.
    EXPECT_EQ(read(path("s")), QByteArray("\xC3\xA9!"));
    setDefaultEncoding(TextEncodings::ASCII);
    EXPECT_FALSE(writeString(QStringLiteral("é"), path("s"), false));  // not in the encoding
    setDefaultEncoding(saved);
}

// Data and strings are written in place, or appended, to a regular file only: a link
// to one is followed (the file it leads to is written, the link stays, as with every
// file of the user's), while a pipe (whose open would wait for a reader), a device
// (/dev/zero takes any amount and keeps none), a folder, or a link to any of them or
// to nothing, is refused and left as it was, inside and outside. Each write runs in a
// child, which a hang fails.
TEST_F(FilePathsTest, WriteDataGoesOnlyToRegularFiles) {
    using testsupport::Planted;
    const TextEncoding saved = defaultEncoding();
    setDefaultEncoding(TextEncodings::UTF8);
    for (const Planted planted : {Planted::LinkToFile, Planted::DanglingLink, Planted::LinkToPipe,
                                  Planted::LinkToFolder, Planted::LinkToDevice, Planted::Pipe, Planted::Folder}) {
        for (const bool append : {false, true}) {
            SCOPED_TRACE(testing::Message() << testsupport::describe(planted) << (append ? ", appending" : ", in place"));
            // Declared inside the loop, so each combination of planted item and mode has two new
            // folders, removed again at the end of the round.
            QTemporaryDir inside, outside;
            const QString file = inside.filePath(QStringLiteral("file"));
            ASSERT_TRUE(testsupport::plant(planted, file, outside.path()));
            // Both snapshots are taken before the writes. Comparing them afterwards also reveals
            // stray files and changed links, not just a wrong return value.
            auto expectedInside = testsupport::folderSnapshot(inside.path());
            auto expectedOutside = testsupport::folderSnapshot(outside.path());
            const bool regular = planted == Planted::LinkToFile;
            // Two writes follow each other. Appending turns "kept" into "keptnew" and then
            // "keptnew!"; in place, "new" replaces "kept" and is itself replaced by "!". The
            // change shows up outside, where the link leads, and the inside snapshot stays as it
            // was.
            if (regular) expectedOutside[QStringLiteral("/kept")] = append ? "file: keptnew!" : "file: !";

            const std::optional<QByteArray> answer = testsupport::answerInChild([&] {
                const bool data = writeData("new", file, append);
                const bool string = writeString(QStringLiteral("!"), file, append);
                return QByteArray(data ? "yes" : "no") + ' ' + (string ? "yes" : "no");
            });
            ASSERT_TRUE(answer.has_value()) << "the write did not end";
            EXPECT_EQ(*answer, regular ? "yes yes" : "no no");
            EXPECT_EQ(testsupport::folderSnapshot(inside.path()), expectedInside);
            EXPECT_EQ(testsupport::folderSnapshot(outside.path()), expectedOutside);
        }
    }
    setDefaultEncoding(saved);
}

TEST_F(FilePathsTest, CreatePathAndWriteObjectWritesEachKind) {
    // The type held by the QVariant chooses the form: raw bytes, encoded text or a property list.
    // The length is given because the data starts with a zero byte, which would end a C string at
    // once.
    EXPECT_TRUE(createPathAndWriteObject(QByteArray("\x00\x01", 2), path("d/data.bin"), true));
    EXPECT_EQ(read(path("d/data.bin")), QByteArray("\x00\x01", 2));
    EXPECT_TRUE(createPathAndWriteObject(QStringLiteral("text é"), path("s/text.txt"), false));
    EXPECT_EQ(read(path("s/text.txt")), QByteArray("text \xC3\xA9"));
    const QVariantMap map{{QStringLiteral("URL"), QStringLiteral("http://h/")}};
    EXPECT_TRUE(createPathAndWriteObject(map, path("p/list.plist"), true));
    EXPECT_EQ(propertyListFromFile(path("p/list.plist")).toMap(), map);
    EXPECT_FALSE(createPathAndWriteObject(QVariant(), path("n/null"), true));
    // A number is refused although a property list could hold one.
    EXPECT_FALSE(createPathAndWriteObject(QVariant(42), path("n/number"), true));
}

TEST_F(FilePathsTest, WritableTemporaryPathReplacesWhatWasThere) {
    write("tmp/old/file", "x");
    EXPECT_TRUE(createWritableTemporaryPath(path("tmp")));
    EXPECT_TRUE(QDir(path("tmp")).isEmpty());
    const QString file = write("plain");
    EXPECT_TRUE(createWritableTemporaryPath(file));
    EXPECT_TRUE(isDirectoryAtPath(file));
    EXPECT_FALSE(createWritableTemporaryPath(QString()));
}

TEST_F(FilePathsTest, ExistenceTestsAndLinks) {
    const QString file = write("file");
    const QString dangling = link(path("nowhere"), QStringLiteral("dangling"));
    const QString toFolder = link(folder("dir"), QStringLiteral("toDir"));
    EXPECT_TRUE(fileExistsAtPath(file, true));
    EXPECT_FALSE(fileExistsAtPath(dangling, true));
    EXPECT_TRUE(fileExistsAtPath(dangling, false));
    EXPECT_TRUE(isSymbolicLinkAtPath(dangling));
    EXPECT_FALSE(isSymbolicLinkAtPath(file));
    EXPECT_TRUE(isDirectoryAtPath(toFolder));
    EXPECT_FALSE(isDirectoryAtPath(file));

    bool isDirectory = false;
    EXPECT_FALSE(isAliasFileAtPath(toFolder, &isDirectory));
    // The answer above is no, since a symbolic link is not an alias, yet the kind of the target is
    // still reported. The flag started as false, so the call must have set it.
    EXPECT_TRUE(isDirectory);
    EXPECT_EQ(resolveAlias(file, true, &isDirectory), file);
    // The flag was left true by the call before, so false here shows that it is written for a
    // plain file too.
    EXPECT_FALSE(isDirectory);
}

TEST_F(FilePathsTest, ResolveLinkFollowsEveryComponent) {
    folder("real/inner");
    write("real/inner/file");
    // The links cover an absolute target, a relative one, a link that passes through another link,
    // a pair that point at each other and one leading nowhere.
    link(path("real"), QStringLiteral("abs"));
    link(QStringLiteral("real/inner"), QStringLiteral("rel"));
    link(QStringLiteral("rel/file"), QStringLiteral("chain"));
    link(QStringLiteral("loopB"), QStringLiteral("loopA"));
    link(QStringLiteral("loopA"), QStringLiteral("loopB"));
    link(QStringLiteral("gone"), QStringLiteral("dangling"));

    // In "rel/../inner/./file", rel becomes real/inner, ".." goes up to real, and inner/file
    // follows. Cancelling "rel/.." as text first would give inner/file under the root, which does
    // not exist.
    struct Case {
        QString in, out;
    } cases[] = {
        {path("abs/inner/file"), path("real/inner/file")},
        {path("chain"), path("real/inner/file")},
        {path("abs/inner/"), path("real/inner")},  // a folder path, trailing slash dropped
        {path("rel/../inner/./file"), path("real/inner/file")},  // ".." after the link's target
        {path("dangling"), path("gone")},
        {path("abs/missing/x"), path("real/missing/x")},  // parts that do not exist stay
        {path("loopA"), path("loopA")},                    // a loop gives the path unchanged
        {QStringLiteral("/"), QStringLiteral("/")},
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveLink(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(stringByResolvingLinkOfPath(path("chain")), path("real/inner/file"));
    EXPECT_EQ(stringByResolvingLinksInPath(path("abs//inner/./file")), path("real/inner/file"));
    EXPECT_EQ(stringByResolvingLinksInPath(QStringLiteral("")), QStringLiteral(""));
}

TEST_F(FilePathsTest, FileSystemReferenceFollowsTheFileItNames) {
    const QString file = write("file");
    const QString viaLink = link(file, QStringLiteral("link"));
    FSRef ref;
    EXPECT_FALSE(getFSRef(nullptr, file));
    EXPECT_FALSE(getFSRef(&ref, path("missing")));
    ASSERT_TRUE(getFSRef(&ref, viaLink));
    // The reference holds the path with links resolved, not the path it was asked for.
    EXPECT_EQ(ref.path, file);
    EXPECT_EQ(getPathFromFSRef(&ref), file);
    EXPECT_EQ(getPathFromFSRef(nullptr), QString());

    // The URL forms: only file URLs have references, and a reference gives its file URL.
    FSRef viaURL;
    ASSERT_TRUE(getFSRef(Url::fileURLWithPath(viaLink), &viaURL));
    EXPECT_EQ(viaURL.path, file);
    EXPECT_FALSE(getFSRef(Url::fromString(QStringLiteral("http://h/a")), &viaURL));
    EXPECT_FALSE(getFSRef(Url::fileURLWithPath(path("missing")), &viaURL));
    EXPECT_EQ(URLWithFSRef(&ref).absoluteString(), Url::fileURLWithPath(file).absoluteString());

    // The reference stands for a path and not for the file's identity: once the file has another
    // name, both ways back give null instead of the new place.
    ASSERT_TRUE(QFile::rename(file, path("moved")));
    EXPECT_TRUE(getPathFromFSRef(&ref).isNull());
    EXPECT_TRUE(URLWithFSRef(&ref).isNull());
    // The file does exist under its new name, so a missing file cannot be the reason for the
    // refusal.
    EXPECT_FALSE(getFSSpec(nullptr, path("moved")));
}

TEST_F(FilePathsTest, NonExistingFilenameCountsUpInTheSameFolder) {
    write("photo.jpg");
    folder("Pictures");
    // The number goes before the extension, or at the end of a name without one, and counting
    // starts from 1. A name that is free comes back unchanged.
    EXPECT_EQ(nonExistingFilenameAtPath(path("photo.jpg")), path("photo-1.jpg"));
    write("photo-1.jpg");
    EXPECT_EQ(nonExistingFilenameAtPath(path("photo.jpg")), path("photo-2.jpg"));
    EXPECT_EQ(nonExistingFilenameAtPath(path("Pictures")), path("Pictures-1"));
    folder("Pictures-1");
    EXPECT_EQ(nonExistingFilenameAtPath(path("Pictures")), path("Pictures-2"));
    EXPECT_EQ(nonExistingFilenameAtPath(path("free.jpg")), path("free.jpg"));
    EXPECT_EQ(nonExistingFilenameAtPath(QString()), QString());
    link(path("nowhere"), QStringLiteral("dangling.txt"));  // a link is something, even leading nowhere
    EXPECT_EQ(nonExistingFilenameAtPath(path("dangling.txt")), path("dangling-1.txt"));
}

TEST_F(FilePathsTest, NonExistingFilenameKeepsWithinTheNameLimits) {
    struct Case {
        QString base, extension;
        // Counted in UTF-16 units, as QString does, not in bytes; the two limits tested here use
        // different measures.
        qsizetype expectedBaseUnits;
    } cases[] = {
        // 255 bytes of ASCII: the 250-unit rule cuts the base to 250 - 2 - 4 units.
        {QString(251, u'a'), QStringLiteral("jpg"), 244},
        // 252 bytes of two-byte letters: the 255-byte limit cuts one letter.
        {QString(126, u'é'), QStringLiteral("jp"), 125},
    };
    for (const Case& c : cases) {
        const QString name = c.base + u'.' + c.extension;
        // Checks the test's own data: the starting name must fit the 255 bytes that common Linux
        // file systems allow, or it could not be written. The first name is 251 + 4 bytes, the
        // second 252 + 3. Adding "-1" to the second makes 257, and dropping one two-byte letter
        // brings it back to 255.
        ASSERT_LE(name.toUtf8().size(), 255);
        write(name);
        const QString free = nonExistingFilenameAtPath(path(name));
        const QString freeName = QFileInfo(free).fileName();
        EXPECT_EQ(freeName, c.base.left(c.expectedBaseUnits) + QStringLiteral("-1.") + c.extension);
        EXPECT_LE(freeName.size(), 250);
        EXPECT_LE(freeName.toUtf8().size(), 255);
        // The file system has the last word on whether the shortened name can be used.
        EXPECT_TRUE(createFile(free));
    }
}
