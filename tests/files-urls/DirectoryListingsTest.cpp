/*
 * Builds small trees of files, folders and symbolic links and checks what the listing, size, copy
 * and update functions make of them. SetUp() lays out the tree under root that most tests read;
 * the others add trees of their own beside it. Listings are sorted on both sides before they are
 * compared, so their order does not matter except where a test looks at positions. The links are
 * the hard part: one leads back up to root, one leads nowhere, and two give a second way to
 * something already there.
 */
#include "FileTestSupport.h"

#include "files-urls/DirectoryListings.h"
#include "files-urls/FileAttributes.h"
#include "files-urls/FilePaths.h"
#include "platform/FileNames.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

using namespace orvel;

namespace {

// root/ a.jpg b.Jpg c .hidden sub/ (d.txt .dot loop -> root) dangling -> nowhere
//       linkToSub -> sub linkToFile -> a.jpg
class DirectoryListingsTest : public testsupport::FileTest {
protected:
    // The contents have 4, 2, 1, 0, 6 and 0 bytes, and ContainsFilesAndSize adds these numbers up
    // again. A file added or changed here also alters the expected lists and the size there.
    void SetUp() override {
        FileTest::SetUp();
        write("root/a.jpg", "aaaa");
        write("root/b.Jpg", "bb");
        write("root/c", "c");
        write("root/.hidden");
        write("root/sub/d.txt", "dddddd");
        write("root/sub/.dot");
        // A relative target counts from the folder that holds the link, so ".." in root/sub is
        // root itself. A walk that followed it blindly would never end.
        link(QStringLiteral(".."), QStringLiteral("root/sub/loop"));
        // The target is a full path that is never created. Its length depends on where the test
        // folder lies, which is why the size test computes it.
        link(path("root/nowhere"), QStringLiteral("root/dangling"));
        link(QStringLiteral("sub"), QStringLiteral("root/linkToSub"));
        link(QStringLiteral("a.jpg"), QStringLiteral("root/linkToFile"));
    }

    // Turns names relative to root into full paths. A name given twice is meant so: two entries
    // can resolve to the same file.
    QStringList full(const QStringList& relative) const {
        QStringList result;
        for (const QString& r : relative) result.append(path(QStringLiteral("root/") + r));
        return sorted(result);
    }
    static QStringList names(std::initializer_list<const char*> list) {
        QStringList result;
        for (const char* n : list) result.append(QString::fromUtf8(n));
        return sorted(result);
    }
};

}  // namespace

// The second argument asks for full paths, the third for resolved links. A link is sorted by what
// it leads to: linkToSub is among the folders, linkToFile among the files, and dangling appears in
// the general listing alone. Resolving drops dangling and turns the other two into their targets,
// so eight entries become seven, with a.jpg and sub listed twice.
TEST_F(DirectoryListingsTest, OneLevelListingsByKind) {
    const QString root = path("root");
    const QStringList all = names({"a.jpg", "b.Jpg", "c", ".hidden", "sub", "dangling", "linkToSub", "linkToFile"});
    EXPECT_EQ(sorted(directoryContentsAtPath(root, false, false)), all);
    EXPECT_EQ(sorted(directoryContentsAtPath(root, true, false)), full(all));
    EXPECT_EQ(sorted(directoryFilesAtPath(root, false, false)),
              names({"a.jpg", "b.Jpg", "c", ".hidden", "linkToFile"}));
    EXPECT_EQ(sorted(directoryFoldersAtPath(root, false, false)), names({"sub", "linkToSub"}));
    // Resolving gives resolved full paths even without full paths asked for.
    EXPECT_EQ(sorted(directoryFilesAtPath(root, false, true)), full({"a.jpg", "a.jpg", "b.Jpg", "c", ".hidden"}));
    EXPECT_EQ(sorted(directoryContentsAtPath(root, false, true)),
              full({"a.jpg", "a.jpg", "b.Jpg", "c", ".hidden", "sub", "sub"}));
    // The starting path is resolved too: the results lie under root/sub, not under root/linkToSub.
    EXPECT_EQ(sorted(directoryFilesAtPath(path("root/linkToSub"), false, true)), full({"sub/d.txt", "sub/.dot"}));

    // A missing folder, or a file in place of one, gives an empty list, which the result alone
    // does not tell from an empty folder.
    EXPECT_TRUE(directoryContentsAtPath(path("missing"), true, false).isEmpty());
    EXPECT_TRUE(directoryFilesAtPath(path("root/a.jpg"), false, false).isEmpty());
}

TEST_F(DirectoryListingsTest, MatchingExtensionAndWildcardIgnoreCase) {
    const QString root = path("root");
    EXPECT_EQ(sorted(directoryContentsAtPathMatchingExtension(root, QStringLiteral("JPG"))), names({"a.jpg", "b.Jpg"}));
    EXPECT_EQ(sorted(directoryContentsAtPathMatchingExtension(root, QStringLiteral("jpg"), true)),
              full({"a.jpg", "b.Jpg"}));
    EXPECT_EQ(sorted(directoryContentsAtPathMatchingWildcard(root, QStringLiteral("*.JPG"))),
              names({"a.jpg", "b.Jpg"}));
    EXPECT_EQ(sorted(directoryContentsAtPathMatchingWildcard(root, QStringLiteral("link*"))),
              names({"linkToSub", "linkToFile"}));
    // A null extension matches nothing, not even entries without an extension such as c.
    EXPECT_TRUE(directoryContentsAtPathMatchingExtension(root, QString()).isEmpty());
    EXPECT_TRUE(directoryContentsAtPathMatchingWildcard(root, QString()).isEmpty());
    EXPECT_TRUE(directoryContentsAtPathMatchingExtension(path("missing"), QStringLiteral("jpg")).isEmpty());
}

// Unlike the one-level listing, the deep one leaves dangling out. A folder already on the way down
// is listed but not entered, so sub/loop appears without any content of root below it. The same
// folder reached by another way is walked again, which is why d.txt turns up under both sub and
// linkToSub.
TEST_F(DirectoryListingsTest, TreeWalksEndAtLinkCyclesAndListFoldersFirst) {
    const QString root = path("root");
    const QStringList contents = deepDirectoryContentsAtPath(root, false);
    EXPECT_EQ(sorted(contents),
              full({"a.jpg", "b.Jpg", "c", ".hidden", "linkToFile", "sub", "sub/d.txt", "sub/.dot", "sub/loop",
                    "linkToSub", "linkToSub/d.txt", "linkToSub/.dot", "linkToSub/loop"}));
    // Uses the unsorted list, as the order is the point. The comparison above covers the presence
    // of these paths, for which indexOf() would otherwise give -1.
    EXPECT_LT(contents.indexOf(path("root/sub")), contents.indexOf(path("root/sub/d.txt")));
    EXPECT_LT(contents.indexOf(path("root/linkToSub")), contents.indexOf(path("root/linkToSub/.dot")));

    // Resolved, both ways into sub give the same paths, so its two files are listed twice instead
    // of being merged.
    EXPECT_EQ(sorted(deepDirectoryFilesAtPath(root, true)),
              full({"a.jpg", "a.jpg", "b.Jpg", "c", ".hidden", "sub/d.txt", "sub/.dot", "sub/d.txt", "sub/.dot"}));
    EXPECT_EQ(sorted(deepDirectoryFoldersAtPath(root, false)),
              full({"sub", "sub/loop", "linkToSub", "linkToSub/loop"}));
    // From sub, the loop leads up to root, which is not yet on the walk; sub is.
    EXPECT_EQ(sorted(deepDirectoryFilesAtPath(path("root/linkToSub"), true)),
              full({"sub/d.txt", "sub/.dot", "a.jpg", "a.jpg", "b.Jpg", "c", ".hidden"}));
    EXPECT_TRUE(deepDirectoryContentsAtPath(path("missing"), true).isEmpty());
}

TEST_F(DirectoryListingsTest, ContainsFilesAndSize) {
    folder("empty/a/b");
    folder("empty/c");
    // From empty/a the link leads back to empty, so the search has to stop at a cycle as well as
    // find no file.
    link(QStringLiteral(".."), QStringLiteral("empty/a/up"));
    EXPECT_FALSE(directoryContainsFilesAtPath(path("empty"), false, false));
    EXPECT_FALSE(directoryContainsFilesAtPath(path("empty"), true, false));
    write("empty/c/.DS_Store");
    // With the third argument set, a .DS_Store does not count as a file; without it, the same tree
    // does contain one.
    EXPECT_FALSE(directoryContainsFilesAtPath(path("empty"), false, true));
    EXPECT_TRUE(directoryContainsFilesAtPath(path("empty"), false, false));
    EXPECT_TRUE(directoryContainsFilesAtPath(path("root"), true, true));

    // Files count their size, links that lead to no folder their own (the length of
    // their text); linkToSub adds the tree of sub again, and the loop back to root nothing.
    const quint64 dangling = QFile::encodeName(path("root/nowhere")).size();
    // linkToFile adds the 5 bytes of its own text, not the 4 bytes of the file it leads to.
    const quint64 linkToFile = QByteArray("a.jpg").size();
    // In the order of the sum: the four files in root, the two in sub, dangling, sub once more
    // through linkToSub, and linkToFile. That makes 24 bytes plus the length of the dangling
    // target.
    EXPECT_EQ(directorySize(path("root")), 4u + 2 + 1 + 0 + 6 + 0 + dangling + 6 + linkToFile);
    EXPECT_EQ(directorySize(path("missing")), 0u);
}

// Updates the same destination twice. The first run replaces a file when the source is strictly
// newer and leaves equal dates alone; the second overwrites whatever the dates say. Besides the
// dated files there are entries missing from the destination, a folder present on both sides that
// has to be entered, and a file that meets a folder of the same name.
TEST_F(DirectoryListingsTest, UpdatePathCopiesMissingAndNewerEntries) {
    const QDateTime older = QDateTime::fromMSecsSinceEpoch(1'000'000'000'000, Qt::UTC);
    const QDateTime newer = older.addSecs(3600);
    struct Entry {
        const char* name;
        QDateTime source, destination;
        const char* afterUpdate;     // destination's content after an update without overwrite
    } entries[] = {
        {"newer", newer, older, "source"},
        {"older", older, newer, "destination"},
        {"equal", older, older, "destination"},
    };
    for (const Entry& e : entries) {
        // The argument is evaluated first, so the file is written before its date is set; the
        // other way round, writing would move the date to the present.
        setFileModificationDate(e.source, write(QStringLiteral("src/") + e.name, "source"));
        setFileModificationDate(e.destination, write(QStringLiteral("dst/") + e.name, "destination"));
    }
    write("src/only.txt", "only");
    write("src/folder/inside.txt", "inside");
    write("src/both/deep.txt", "deep");
    folder("dst/both");
    write("src/fileFacingFolder", "file");
    folder("dst/fileFacingFolder");

    EXPECT_TRUE(updatePath(path("src"), path("dst")));
    for (const Entry& e : entries) EXPECT_EQ(read(path(QStringLiteral("dst/") + e.name)), e.afterUpdate) << e.name;
    EXPECT_EQ(read(path("dst/only.txt")), "only");
    EXPECT_EQ(read(path("dst/folder/inside.txt")), "inside");
    EXPECT_EQ(read(path("dst/both/deep.txt")), "deep");
    // The folder stays in place, and the update still reports success.
    EXPECT_TRUE(isDirectoryAtPath(path("dst/fileFacingFolder")));
    // Because the copy takes over the source's date, the two are equal afterwards and a further
    // update without overwriting would leave the file alone.
    EXPECT_EQ(fileModificationDate(path("dst/newer")), newer);  // copies keep their dates
    EXPECT_FALSE(fileExtensionHidden(path("dst/only.txt")));

    // The last argument hides the extensions of copied files. It is set, and its effect checked,
    // just where needsAttributes() says so; folders do not get the mark.
    EXPECT_TRUE(updatePath(path("src"), path("dst"), true, needsAttributes()));
    for (const Entry& e : entries) EXPECT_EQ(read(path(QStringLiteral("dst/") + e.name)), "source") << e.name;
    if (needsAttributes()) {
        EXPECT_TRUE(fileExtensionHidden(path("dst/only.txt")));
        EXPECT_FALSE(fileExtensionHidden(path("dst/folder")));
    }
}

TEST_F(DirectoryListingsTest, CopyPathKeepsLinksDatesAndRefusesAnOccupiedPlace) {
    // The 123 milliseconds show that a copy keeps more of the date than whole seconds.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'200'000'000'123, Qt::UTC);
    setFileModificationDate(date, path("root/a.jpg"));
    EXPECT_TRUE(copyPath(path("root"), path("copy")));
    EXPECT_EQ(read(path("copy/a.jpg")), "aaaa");
    EXPECT_EQ(fileModificationDate(path("copy/a.jpg")), date);
    // Links are copied as links. Following this one would copy root into its own copy, and
    // dangling has nothing to follow.
    EXPECT_TRUE(isSymbolicLinkAtPath(path("copy/sub/loop")));
    EXPECT_TRUE(isSymbolicLinkAtPath(path("copy/dangling")));
    // Without a handler, an occupied destination makes the copy fail.
    EXPECT_FALSE(copyPath(path("root/c"), path("copy/c")));

    // Counts the calls and answers an error with "go on" if the map names a path. The copy below
    // returns true on the strength of that answer, so its result also shows that "Path" was filled
    // in.
    struct Counting : FileOperationHandler {
        int processed = 0, errors = 0;
        void willProcessPath(const QString&) override { ++processed; }
        bool shouldProceedAfterError(const QVariantMap& info) override {
            ++errors;
            return !info.value(QStringLiteral("Path")).toString().isEmpty();
        }
    } handler;
    EXPECT_TRUE(copyPath(path("root/c"), path("copy/c"), &handler));
    EXPECT_EQ(handler.processed, 1);
    EXPECT_EQ(handler.errors, 1);
}

// Names that are not UTF-8 are listed with their bytes, and the name Qt's panels give such
// a file (U+FFFD for each stray byte) leads back to it while it names one entry alone.
TEST_F(DirectoryListingsTest, NamesThatAreNotUTF8AreListedAndFoundFromQtsNameForThem) {
    // The entries are made with POSIX calls because their names are raw bytes that no UTF-8
    // encoding of a QString yields. In such literals a hex escape swallows any hex digits after
    // it, so the next character must not be one.
    const QByteArray folder = encodeFileName(path(QStringLiteral("bytes")));
    // These steps use ASSERT, since the rest of the test means nothing without the entries.
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    ASSERT_EQ(::mkdir((folder + "/in\xe9").constData(), 0700), 0);
    for (const QByteArray& name : {QByteArray("/in\xe9/bad\xff\xfe.png"), QByteArray("/twin\xff"), QByteArray("/twin\xfe")}) {
        const int fd = ::open((folder + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QString bad = decodeFileName(folder + "/in\xe9/bad\xff\xfe.png");
    EXPECT_EQ(directoryContentsAtPath(decodeFileName(folder + "/in\xe9"), true, false), QStringList{bad});

    const QString replacement(QChar::ReplacementCharacter);
    const QString qtFolder = QFile::decodeName(folder);
    struct Case {
        QString given, found;
    };
    // In the first row both the folder and the file name hold replaced characters, and each has
    // one match on disk, so the real path is found. "twin" fits two files and "gone" none, so both
    // come back unchanged, as does a path that is already exact.
    const Case cases[] = {
        {qtFolder + "/in" + replacement + "/bad" + replacement + replacement + ".png", bad},
        {qtFolder + "/twin" + replacement, qtFolder + "/twin" + replacement},  // two entries match
        {qtFolder + "/gone" + replacement, qtFolder + "/gone" + replacement},
        {bad, bad},
    };
    for (const Case& c : cases) EXPECT_EQ(pathFromQtFileName(c.given), c.found) << qPrintable(c.given);
}
