/*
 * Tests operations that change the file tree: lock files, numbered backups, renaming, removal,
 * lock and busy flags, custom icons, volume paths and links. Most cases build a small tree in the
 * fixture's folder, run one operation, then check both its result and what is left on disk.
 * Refusals matter as much as successes, so folder snapshots or file contents are compared to show
 * that a refused call changed nothing. The fixture routes log output into a shared list, which the
 * removal and link tests compare line by line, and undoes locks and permissions after a test.
 */
#include "files-urls/FileOperations.h"

#include "FileTestSupport.h"
#include "files-urls/FileAttributes.h"
#include "files-urls/FilePaths.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include "support/LogCapture.h"
#include "support/PlantedLinks.h"

#include <QDirIterator>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

using namespace orvel;

namespace {

using testsupport::captureLog;
using testsupport::logged;
using testsupport::Planted;

// Name of the effective user, or null text if the system has no entry for that user. Lock files
// are expected to hold this same name.
QString loginName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromUtf8(entry->pw_name) : QString();
}

// Gives a test an empty captured log at the start, and at the end makes its folder deletable
// again.
class FileOperationsTest : public testsupport::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // Cleared before the sink is installed, so lines from an earlier test don't count in this
        // one.
        logged.clear();
        setLogSink(captureLog);
    }

    // Locked files and read-only folders would keep the temporary folder from going.
    void TearDown() override {
        setLogSink(nullptr);
        // Links are left out because chmod follows them and would change a target that may lie
        // outside the folder.
        QDirIterator it(root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        // The iterator lists only what is inside the root, so the root is added by hand. Paths are
        // gathered first and changed afterwards.
        QStringList paths{root()};
        while (it.hasNext()) paths.append(it.next());
        for (const QString& p : paths) {
            // The immutable flag has to go first: while it is set, the chmod below fails.
            if (isFileImmutableAtPath(p)) setFileImmutable(false, p);
            ::chmod(QFile::encodeName(p).constData(), 0700);
        }
    }

    // Contents of a lock as a map; a file that holds no dictionary gives an empty map, so its
    // values read as empty or 0.
    static QVariantMap lockContents(const QString& lockPath) { return propertyListFromFile(lockPath).toMap(); }
};

// ---- lock files ------------------------------------------------------------------------------

TEST_F(FileOperationsTest, ALockIsTakenOnceAndOverrideRewritesIt) {
    const QString document = write("doc.txt", "text");
    const QString lock = document + ".lock";
    EXPECT_EQ(lockFileAtPath(document, false), lock);
    // A second take is refused even for the process that already holds the lock.
    EXPECT_TRUE(lockFileAtPath(document, false).isNull());

    // Replaces the own lock with one of another user and process, which is refused without
    // override and rewritten with it.
    ASSERT_TRUE(writePropertyListToFile(QVariantMap{{"userName", "someone-else"}, {"processNumber", 1}}, lock));
    EXPECT_TRUE(lockFileAtPath(document, false).isNull());
    EXPECT_EQ(lockFileAtPath(document, true), lock);
    const QVariantMap contents = lockContents(lock);
    EXPECT_EQ(contents.value("userName").toString(), loginName());
    EXPECT_EQ(contents.value("processNumber").toLongLong(), qint64(::getpid()));
}

TEST_F(FileOperationsTest, ALockFileThatIsNoDictionaryIsTakenOver) {
    const QString document = write("doc.txt");
    write("doc.txt.lock", "not a property list");
    // Content that can't be read as a dictionary names no owner, so the lock is taken even without
    // override.
    EXPECT_EQ(lockFileAtPath(document, false), document + ".lock");
    EXPECT_EQ(lockContents(document + ".lock").value("processNumber").toLongLong(), qint64(::getpid()));
}

TEST_F(FileOperationsTest, ALockFolderIsMadeWithTheLock) {
    // Neither the two folders nor the document exist. Taking the lock creates the folders and
    // doesn't need the document.
    const QString document = path("new/folder/doc.txt");
    EXPECT_EQ(lockFileAtPath(document, false), document + ".lock");
    EXPECT_TRUE(QFileInfo(document + ".lock").isFile());
}

// Lock files lie in shared folders: a link someone put at the lock's path is never
// followed, whatever it leads to, and the lock is not taken.
TEST_F(FileOperationsTest, ALinkAtTheLockPathIsNeverFollowed) {
    orvel::setLogSink(testsupport::captureLog);
    const QString document = write("doc.txt");
    const QString lock = document + ".lock";
    // Three kinds of planted link, each tried without and with override, make six cases; override
    // must not weaken the refusal.
    for (const Planted planted : {Planted::LinkToFile, Planted::DanglingLink, Planted::LinkToPipe}) {
        for (const bool override : {false, true}) {
            SCOPED_TRACE(testing::Message() << describe(planted) << (override ? ", overriding" : ""));
            QTemporaryDir outside;
            // Takes away the link of the previous round; the link itself goes, not what it leads
            // to.
            QFile::remove(lock);
            ASSERT_TRUE(testsupport::plant(planted, lock, outside.path()));
            // Both snapshots are taken after planting, so the link belongs to the expected state
            // and has to survive the call as well.
            const auto inside = testsupport::folderSnapshot(root());
            const auto kept = testsupport::folderSnapshot(outside.path());
            {
                std::lock_guard guard(testsupport::logLock);
                testsupport::logged.clear();
            }
            EXPECT_TRUE(lockFileAtPath(document, override).isNull());
            {
                // The refusal is said, once.
                std::lock_guard guard(testsupport::logLock);
                EXPECT_EQ(testsupport::logged.size(), 1) << testsupport::logged.join(u'\n').toStdString();
                EXPECT_TRUE(!testsupport::logged.isEmpty() && testsupport::logged.first().contains(lock));
            }
            EXPECT_EQ(testsupport::folderSnapshot(root()), inside);
            EXPECT_EQ(testsupport::folderSnapshot(outside.path()), kept);
        }
    }
    orvel::setLogSink(nullptr);
}

TEST_F(FileOperationsTest, UnlockRemovesOnlyThisProcesssOwnLock) {
    const QString document = write("doc.txt");
    const QString lock = document + ".lock";
    const qint64 pid = ::getpid();
    // A lock is removed when its user name matches exactly, including case, and its process number
    // equals this process's in the low 32 bits. With pid 1234, the number 1234 + 2^32 = 4294968530
    // still matches, while 1235 doesn't.
    const struct {
        const char* what;
        QVariant user;
        QVariant process;
        bool removed;
    } cases[] = {
        {"another user", "someone-else", pid, false},
        {"the name in another case", loginName().toUpper(), pid, false},
        {"another process", loginName(), pid + 1, false},
        {"no process number", loginName(), QVariant(), false},
        {"this process, compared in 32 bits", loginName(), pid + (qint64(1) << 32), true},
        {"this process", loginName(), pid, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap contents{{"userName", c.user}};
        // An invalid variant leaves the key out of the dictionary, which is the case of a lock
        // without a process number.
        if (c.process.isValid()) contents.insert("processNumber", c.process);
        ASSERT_TRUE(writePropertyListToFile(contents, lock));
        EXPECT_EQ(unlockFileAtPath(lock), c.removed);
        EXPECT_EQ(QFileInfo::exists(lock), !c.removed);
    }

    // The document's own path is no lock file.
    ASSERT_EQ(lockFileAtPath(document, false), lock);
    // The document is an existing file but holds no lock dictionary, so it must be refused rather
    // than deleted.
    EXPECT_FALSE(unlockFileAtPath(document));
    EXPECT_TRUE(QFileInfo::exists(document));
    EXPECT_TRUE(unlockFileAtPath(lock));
}

TEST_F(FileOperationsTest, ALockOfAProcessThatEndedStaysUntilOverridden) {
    const pid_t child = ::fork();
    // Leaves with _exit, so the child runs none of the exit handlers or test code copied from its
    // parent.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // Once the child is waited for, its process number no longer belongs to a running process.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    const QString document = write("doc.txt");
    ASSERT_TRUE(writePropertyListToFile(QVariantMap{{"userName", loginName()}, {"processNumber", qint64(child)}},
                                        document + ".lock"));
    // The dead owner isn't taken as a reason to free the lock; it takes the override below. The
    // rewritten lock then names this process, so it can be unlocked.
    EXPECT_TRUE(lockFileAtPath(document, false).isNull());
    EXPECT_EQ(lockFileAtPath(document, true), document + ".lock");
    EXPECT_TRUE(unlockFileAtPath(document + ".lock"));
}

TEST_F(FileOperationsTest, EightThreadsRaceForOneLockAndOneWins) {
    constexpr int takers = 8;
    for (int round = 0; round < 12; ++round) {
        // A new document for each round, so no lock from an earlier round decides the race.
        const QString document = path(QStringLiteral("doc%1.txt").arg(round));
        std::latch start(takers);
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < takers; ++i) {
            threads.emplace_back([&] {
                // Holds the threads until all eight have arrived, so that their attempts overlap
                // as closely as possible.
                start.arrive_and_wait();
                if (!lockFileAtPath(document, false).isNull()) ++winners;
            });
        }
        // Joined before the latch, counter and path go out of scope, since the threads use them by
        // reference.
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(winners.load(), 1) << "round " << round;
    }
    // No temporary file is left beside the locks.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".lock.")), QStringList());
}

// ---- numbered backups ----------------------------------------------------------------------

TEST_F(FileOperationsTest, BackupsShiftAndTheOldestIsDropped) {
    const QString p = write("doc", "new");
    write("doc.0", "older");
    write("doc.1", "oldest");
    // With a limit of 3, doc.1 moves to doc.2, doc.0 to doc.1 and doc to doc.0. The higher numbers
    // have to move first, or a backup would be overwritten before it was shifted.
    EXPECT_TRUE(archivePath(p, 3));
    EXPECT_FALSE(QFileInfo::exists(p));
    EXPECT_EQ(read(p + ".0"), "new");
    EXPECT_EQ(read(p + ".1"), "older");
    EXPECT_EQ(read(p + ".2"), "oldest");

    write("doc", "newest");
    EXPECT_TRUE(archivePath(p, 3));
    // The list begins with the document itself, so with doc gone it is empty although three
    // backups exist.
    EXPECT_EQ(archivedPaths(p), QStringList());
    EXPECT_EQ(read(p + ".0"), "newest");
    EXPECT_EQ(read(p + ".1"), "new");
    // "oldest" was in doc.2, the last of the three places, and has been dropped to make room.
    EXPECT_EQ(read(p + ".2"), "older");
    EXPECT_FALSE(QFileInfo::exists(p + ".3"));
}

TEST_F(FileOperationsTest, OneBackupIsKept) {
    const QString p = write("doc", "new");
    write("doc.0", "old");
    write("doc.1", "stray");
    // With a limit of 1 only doc.0 may remain: its old content is replaced, and doc.1, beyond the
    // limit, is removed too.
    EXPECT_TRUE(archivePath(p, 1));
    EXPECT_EQ(read(p + ".0"), "new");
    EXPECT_FALSE(QFileInfo::exists(p + ".1"));
}

TEST_F(FileOperationsTest, NothingToBackUp) {
    EXPECT_TRUE(archivePath(path("missing"), 3));
    const QString p = write("doc", "kept");
    // A limit of 0 succeeds without doing anything; the document is neither moved nor deleted.
    EXPECT_TRUE(archivePath(p, 0));
    EXPECT_EQ(read(p), "kept");
    EXPECT_FALSE(QFileInfo::exists(p + ".0"));
}

TEST_F(FileOperationsTest, BackupsAreListedUpToTheFirstGap) {
    const QString p = write("doc");
    write("doc.0");
    write("doc.2");
    // doc.1 doesn't exist, so the count stops there and doc.2 isn't listed.
    EXPECT_EQ(archivedPaths(p), QStringList({p, p + ".0"}));
    EXPECT_EQ(archivedPaths(path("missing")), QStringList());
    EXPECT_EQ(archivedPaths(QString()), QStringList());
}

TEST_F(FileOperationsTest, RenamingNeverReplacesAndTakesOnlyPlainNames) {
    const QString a = write("a", "a");
    write("b", "b");
    folder("sub");
    EXPECT_FALSE(renamePath(a, "b"));
    EXPECT_EQ(read(a), "a");
    EXPECT_EQ(read(path("b")), "b");
    // Empty text, the two dot entries and names with a slash are refused, so a rename can't move
    // something into another folder.
    for (const char* name : {"", ".", "..", "sub/c", "../c"}) {
        EXPECT_FALSE(renamePath(a, name)) << name;
    }
    EXPECT_TRUE(QFileInfo::exists(a));
    // The new name is taken relative to the folder of the old path, not to the working directory.
    EXPECT_TRUE(renamePath(a, "c"));
    EXPECT_EQ(read(path("c")), "a");
    EXPECT_TRUE(renamePath(path("sub"), "folder"));
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
}

// ---- removal ---------------------------------------------------------------------------------

TEST_F(FileOperationsTest, EmptyFoldersAreRemovedUpToButNotIncludingTheRoot) {
    write("a/b/c/.DS_Store");
    write("a/b/.DS_Store");
    write("a/.DS_Store");
    // The climb starts at a/b/c and removes it, then a/b, and stops before a. A folder holding
    // nothing but .DS_Store counts as empty.
    EXPECT_TRUE(removeEmptyDirectoriesInside(path("a"), path("a/b/c")));
    EXPECT_FALSE(QFileInfo::exists(path("a/b")));
    EXPECT_TRUE(QFileInfo(path("a")).isDir());

    folder("ab/c");
    folder("a/x/y");
    // Starting points that must be refused. The third one, a/x/../../ab/c, begins with the root's
    // path but resolves to ab/c, so a comparison of the raw text would let it through.
    const struct {
        const char* what;
        QString root, start;
    } refused[] = {
        {"a name that only starts like the root", path("a"), path("ab/c")},
        {"the root itself", path("a"), path("a/")},
        {"a way out of the root", path("a"), path("a/x/../../ab/c")},
        {"a missing folder", path("a"), path("a/none")},
        {"an empty root", QString(""), path("a/x")},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(removeEmptyDirectoriesInside(c.root, c.start)) << c.what;
    }
    EXPECT_TRUE(QFileInfo(path("ab/c")).isDir());
    EXPECT_TRUE(QFileInfo(path("a/x/y")).isDir());

    // A folder that is not empty stops the climb.
    write("a/x/keep");
    // Still a success: a/x/y was removed, and a/x stays because of the file keep.
    EXPECT_TRUE(removeEmptyDirectoriesInside(path("a"), path("a/x/y")));
    EXPECT_FALSE(QFileInfo::exists(path("a/x/y")));
    EXPECT_TRUE(QFileInfo::exists(path("a/x/keep")));
}

// A link inside the root, on the way to the start or at it, never leads a removal
// out of the root.
TEST_F(FileOperationsTest, RemovingEmptyFoldersNeverGoesThroughALink) {
    QTemporaryDir outside;
    const QString away = outside.path() + "/away";
    QDir().mkpath(away + "/c");
    // Holding only .DS_Store, these folders would count as empty and be removed if a link were
    // followed, so the snapshots would show it.
    for (const QString& file : {away + "/.DS_Store", away + "/c/.DS_Store"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    write("a/b/.DS_Store");
    link(away, "a/link");
    link(away, "a/b/link");
    const auto kept = testsupport::folderSnapshot(outside.path());
    const auto inside = testsupport::folderSnapshot(root());
    const struct {
        const char* what;
        QString start;
    } cases[] = {{"a link on the way", path("a/link/c")}, {"a link at the start", path("a/b/link")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(removeEmptyDirectoriesInside(path("a"), c.start));
        EXPECT_EQ(testsupport::folderSnapshot(outside.path()), kept);
        EXPECT_EQ(testsupport::folderSnapshot(root()), inside);
    }
    // The removal of a single folder refuses a link as well, even though the folder behind it
    // would be removable.
    EXPECT_FALSE(removeEmptyDirectoryAtPath(path("a/link")));
    EXPECT_EQ(testsupport::folderSnapshot(outside.path()), kept);
    EXPECT_EQ(testsupport::folderSnapshot(root()), inside);
}

TEST_F(FileOperationsTest, RemovingAnEmptyFolder) {
    write("empty/.DS_Store");
    write("full/file");
    const QString file = write("file");
    EXPECT_TRUE(removeEmptyDirectoryAtPath(path("empty")));
    EXPECT_FALSE(QFileInfo::exists(path("empty")));
    EXPECT_FALSE(removeEmptyDirectoryAtPath(path("full")));
    EXPECT_FALSE(removeEmptyDirectoryAtPath(file));
    EXPECT_FALSE(removeEmptyDirectoryAtPath(path("missing")));
}

TEST_F(FileOperationsTest, RemovingNothingSucceedsQuietly) {
    EXPECT_TRUE(removePath(path("missing")));
    // An absent path counts as already removed, but an empty path is an error. Neither is logged.
    EXPECT_FALSE(removePath(QString()));
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();

    write("tree/a/b/file");
    // The link's target doesn't exist; the tree must still go without a complaint.
    link(path("nowhere"), "tree/dangling");
    EXPECT_TRUE(removePath(path("tree")));
    EXPECT_FALSE(QFileInfo::exists(path("tree")));
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(FileOperationsTest, ALinkToAFolderIsRemovedAsALink) {
    write("elsewhere/kept.txt", "kept");
    folder("installed");
    const QString linkPath = link(path("elsewhere"), "installed/link");
    EXPECT_TRUE(removePath(linkPath));
    // Asks for the link itself, because exists() would follow it and look at the target.
    EXPECT_FALSE(QFileInfo(linkPath).isSymLink());
    EXPECT_EQ(read(path("elsewhere/kept.txt")), "kept");

    // The same through the removal of a list of installed names.
    link(path("elsewhere"), "installed/link");
    write("installed/file");
    directory(path("installed"), {"link", "file", "missing"});
    // One line for each entry removed, in the order given; the absent name is passed over silently
    // and the folder stays.
    EXPECT_EQ(logged, QStringList({"Removed: " + path("installed/link"), "Removed: " + path("installed/file")}));
    EXPECT_EQ(read(path("elsewhere/kept.txt")), "kept");
    EXPECT_TRUE(QFileInfo(path("installed")).isDir());
}

TEST_F(FileOperationsTest, AFailedRemovalIsLogged) {
    const QString file = write("guarded/file");
    // Root isn't held back by permission bits, so there the file is made immutable instead. For
    // other users, 0500 takes the write permission from the folder, and its entries can't be
    // deleted.
    if (::geteuid() == 0) {
        if (!setFileImmutable(true, file)) GTEST_SKIP() << "this file system keeps no immutable flag";
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(path("guarded")).constData(), 0500), 0);
    }
    EXPECT_FALSE(removePath(path("guarded")));
    EXPECT_TRUE(QFileInfo::exists(file));
    // One line, naming the path passed in rather than the file inside that caused the failure.
    EXPECT_EQ(logged, QStringList("Couldn't remove path " + path("guarded")));
}

TEST_F(FileOperationsTest, UnlinkAndRmdir) {
    const QString file = write("file");
    folder("empty");
    write("full/x");
    EXPECT_FALSE(unlinkFileAtPath(QString()));
    // The two calls don't stand in for each other: unlinking refuses a folder, and _rmdir refuses
    // one that isn't empty.
    EXPECT_FALSE(unlinkFileAtPath(path("empty")));
    EXPECT_TRUE(unlinkFileAtPath(file));
    EXPECT_FALSE(_rmdir(path("full")));
    EXPECT_TRUE(_rmdir(path("empty")));
    EXPECT_FALSE(_rmdir(QString()));
}

// ---- flags ---------------------------------------------------------------------------------------

TEST_F(FileOperationsTest, PermissionsThatLockAFile) {
    const QString file = write("file");
    // A file counts as locked unless its owner may both read and write: 0400 lacks the write bit,
    // 0200 the read bit. The answer depends on the mode, so it is expected to be the same for
    // root.
    const struct {
        mode_t mode;
        bool locked;
    } cases[] = {{0400, true}, {0200, true}, {0000, true}, {0644, false}, {0600, false}, {0700, false}};
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);
        EXPECT_EQ(isFileLockedAtPath(file), c.locked) << std::oct << c.mode;
    }
    EXPECT_FALSE(isFileLockedAtPath(path("missing")));
}

TEST_F(FileOperationsTest, LockingAndUnlockingRoundTrip) {
    const QString file = write("file", "text");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    EXPECT_TRUE(setFileLocked(true, file));
    EXPECT_TRUE(isFileLockedAtPath(file));
    // Locking takes away the write bits, 0644 to 0444; unlocking below gives the owner's bit back
    // and ends at 0644.
    EXPECT_EQ(filePosixPermissions(file), 0444u);
    // Only a process allowed to set the immutable flag sets it.
    if (::geteuid() != 0) {
        EXPECT_FALSE(isFileImmutableAtPath(file));
    }

    EXPECT_TRUE(setFileLocked(false, file));
    EXPECT_FALSE(isFileLockedAtPath(file));
    EXPECT_FALSE(isFileImmutableAtPath(file));
    EXPECT_EQ(filePosixPermissions(file), 0644u);
    EXPECT_FALSE(setFileLocked(true, path("missing")));
}

TEST_F(FileOperationsTest, TheImmutableFlagWhereItMayBeSet) {
    const QString file = write("file", "text");
    // Success isn't demanded, as even root may be on a file system without this flag. If it wasn't
    // set, the test just checks that it doesn't read as set and ends.
    const bool set = setFileImmutable(true, file);
    if (::geteuid() != 0) {
        EXPECT_FALSE(set);
    }
    if (!set) {
        EXPECT_FALSE(isFileImmutableAtPath(file));
        return;
    }
    EXPECT_TRUE(isFileImmutableAtPath(file));
    EXPECT_TRUE(isFileLockedAtPath(file));
    EXPECT_FALSE(writeData("more", file, true));
    // Unlocking clears the immutable flag too, not just the permission bits, so writing works
    // again afterwards.
    EXPECT_TRUE(setFileLocked(false, file));
    EXPECT_FALSE(isFileImmutableAtPath(file));
    EXPECT_TRUE(writeData("more", file, true));
}

TEST_F(FileOperationsTest, BusyIsTheTypeCodeBrok) {
    REQUIRE_USER_ATTRIBUTES();
    const QString file = write("file");
    EXPECT_FALSE(isFileBusyAtPath(file));
    EXPECT_TRUE(setFileBusy(true, file));
    EXPECT_TRUE(isFileBusyAtPath(file));
    EXPECT_EQ(fileHFSTypeCode(file), fourCharCode("brok"));

    // Busy is no state of its own but a type code, so clearing it resets the code to 0 even where
    // it had become 'TEXT' in the meantime.
    ASSERT_TRUE(setFileHFSTypeCode(fourCharCode("TEXT"), file));
    EXPECT_TRUE(setFileBusy(false, file));
    EXPECT_EQ(fileHFSTypeCode(file), 0u);
    EXPECT_FALSE(isFileBusyAtPath(file));
}

// ---- other ------------------------------------------------------------------------------------------

TEST_F(FileOperationsTest, CustomIcons) {
    // The folder rule depends on HOME, so the test folder takes its place. A folder directly
    // inside it, such as inHome, counts as having an icon, while inHome/inner, one level deeper,
    // doesn't.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(root()));
    folder("inHome/inner");
    write("withIcon/Icon\r");
    folder("withIcon/inner");
    const QString file = write("inHome/file");
    const struct {
        QString path;
        bool icon;
    } cases[] = {
        {path("inHome"), true},
        {path("inHome/inner"), false},
        {path("withIcon"), true},
        {file, false},
        {path("missing"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(existsCustomIconForPath(c.path), c.icon) << c.path.toStdString();
    }
    // The folder rule needs no folder there; a folder taken for a file has no flags.
    EXPECT_TRUE(existsCustomIconForPath(root() + "/not-there-but-in-home", true));
    EXPECT_FALSE(existsCustomIconForPath(path("withIcon"), false));
    // The environment is shared by the whole process, so the saved value goes back for the tests
    // that follow.
    qputenv("HOME", savedHome);
}

TEST_F(FileOperationsTest, AFileHasACustomIconByItsFinderFlag) {
    REQUIRE_USER_ATTRIBUTES();
    const QString file = write("file");
    EXPECT_FALSE(existsCustomIconForPath(file, false));
    // Nothing else about the file changes between the two checks, so the answer turns from false
    // to true by this flag alone.
    ASSERT_TRUE(setFinderFlags(0x400, 0x400, file));
    EXPECT_TRUE(existsCustomIconForPath(file));
}

TEST(FileOperationsVolumes, AVolumePathNeedsItsVolume) {
    // Only a path that reaches down to a volume's name can be found unmounted. Under /Volumes that
    // is the first part, under /media and /run/media the second, after the user, so
    // /media/nouser-7f3a names no volume and passes. The prefix counts just at the start of a
    // path, hence /tmp/media/x/y/z passes too.
    const struct {
        QString path;
        bool mounted;
    } cases[] = {
        {QString(), true},
        {"/Users/x", true},
        {"/", true},
        {"/Volumes/", true},
        {"/Volumes/NoSuchVolume-7f3a/file", false},
        {"/Volumes/NoSuchVolume-7f3a", false},
        {"/media/nouser-7f3a", true},
        {"/media/nouser-7f3a/novolume/file", false},
        {"/run/media/nouser-7f3a/novolume/file", false},
        {"/run/media/nouser-7f3a/", true},
        {"/tmp/media/x/y/z", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isVolumeMountedAtPath(c.path), c.mounted) << c.path.toStdString();
    }
}

TEST_F(FileOperationsTest, LinksAreHardWherePossibleElseSymbolic) {
    const QString file = write("file", "x");
    EXPECT_TRUE(createLinkWithPath(file, path("hard")));
    EXPECT_FALSE(QFileInfo(path("hard")).isSymLink());
    // Equal file numbers prove a hard link: both names lead to the same file.
    EXPECT_EQ(fileSystemFileNumber(path("hard")), fileSystemFileNumber(file));

    folder("folder");
    // A folder can't be hard linked, so the function falls back to a symbolic link with the folder
    // as its target.
    EXPECT_TRUE(createLinkWithPath(path("folder"), path("soft")));
    EXPECT_EQ(QFileInfo(path("soft")).symLinkTarget(), path("folder"));

    // The name is already taken by the first link; an existing entry is not replaced.
    EXPECT_FALSE(createLinkWithPath(file, path("hard")));
    EXPECT_FALSE(createLinkWithPath(QString(), path("other")));
    EXPECT_FALSE(createLinkWithPath(file, QString()));
}

}  // namespace
