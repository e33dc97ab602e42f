#include "platform/RegularFiles.h"

#include "platform/Log.h"
#include "support/LogCapture.h"
#include "support/ChildDeadline.h"
#include "support/PlantedLinks.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvel;
using testsupport::Planted;

namespace {

template <Planted planted>
bool plantAt(const QString& path, const QString& outside) {
    return testsupport::plant(planted, path, outside);
}
bool nothingAt(const QString&, const QString&) { return true; }
bool fileAt(const QString& path, const QString&) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("old") == 3;
}
// A link to a link beside it that leads to the file outside.
bool linkChainAt(const QString& path, const QString& outside) {
    const QString hop = QFileInfo(path).path() + QStringLiteral("/hop");
    return testsupport::plant(Planted::LinkToFile, hop, outside) && ::symlink("hop", QFile::encodeName(path).constData()) == 0;
}

mode_t permissions(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs `body` in a child process that then waits to be killed (what the body keeps open
// is static, to outlive it): the child once it has told that the body did its part, else
// -1.
pid_t childWaitingAfter(const std::function<bool()>& body) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const bool done = body();
        [[maybe_unused]] const ssize_t n = ::write(ready[1], done ? "y" : "n", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    const bool done = child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
    if (child > 0 && !done) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return done ? child : -1;
}

// Kills the child with SIGKILL; true once it has ended of it.
bool killed(pid_t child) {
    int status = 0;
    return ::kill(child, SIGKILL) == 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

class RegularFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::logged.clear();
        setLogSink(testsupport::captureLog);
    }
    void TearDown() override {
        setLogSink(nullptr);
        setUnnamedTemporaries(true);
    }
};

// A write follows a link only to a regular file, and only where the caller allows;
// it never writes into, replaces or makes anything else, here or where a link leads,
// whether it replaces the file whole, writes it in place or appends to it. Each write
// runs in a child, so that one that waited on a pipe would fail instead of hanging.
TEST_F(RegularFilesTest, WhatIsAtThePathDecidesWhetherAWriteGoesThere) {
    const struct {
        const char* what;
        bool (*plant)(const QString& path, const QString& outside);
        bool following, never;  // written with LinkFollowing::ToRegularFile, with Never
        const char* before;     // what an append finds in the file written
    } cases[] = {
        {"nothing", nothingAt, true, true, ""},
        {"a regular file", fileAt, true, true, "old"},
        {describe(Planted::LinkToFile), plantAt<Planted::LinkToFile>, true, false, "kept"},
        {"a link to a link to a file outside", linkChainAt, true, false, "kept"},
        {describe(Planted::DanglingLink), plantAt<Planted::DanglingLink>, false, false, ""},
        {describe(Planted::LinkToPipe), plantAt<Planted::LinkToPipe>, false, false, ""},
        {describe(Planted::LinkToFolder), plantAt<Planted::LinkToFolder>, false, false, ""},
        {describe(Planted::LinkToDevice), plantAt<Planted::LinkToDevice>, false, false, ""},
        {describe(Planted::Pipe), plantAt<Planted::Pipe>, false, false, ""},
        {describe(Planted::Folder), plantAt<Planted::Folder>, false, false, ""},
    };
    enum class Way { Atomically, InPlace, Appending };
    for (const auto& c : cases) {
        for (const LinkFollowing links : {LinkFollowing::ToRegularFile, LinkFollowing::Never}) {
            for (const Way way : {Way::Atomically, Way::InPlace, Way::Appending}) {
                SCOPED_TRACE(testing::Message() << c.what << (links == LinkFollowing::Never ? ", no link followed" : "")
                                                << (way == Way::Atomically ? ", atomically"
                                                    : way == Way::InPlace  ? ", in place"
                                                                           : ", appending"));
                QTemporaryDir inside, outside;
                const QString path = inside.filePath(QStringLiteral("file"));
                ASSERT_TRUE(c.plant(path, outside.path()));
                auto expectedInside = testsupport::folderSnapshot(inside.path());
                auto expectedOutside = testsupport::folderSnapshot(outside.path());
                const bool expected = links == LinkFollowing::Never ? c.never : c.following;
                const QString written =
                    QStringLiteral("file: ") + (way == Way::Appending ? QString::fromUtf8(c.before) : QString()) + "new";
                if (expected && c.following != c.never)
                    expectedOutside[QStringLiteral("/kept")] = written;
                else if (expected)
                    expectedInside[QStringLiteral("/file")] = written;

                // The answer, then the lines logged, one a line.
                const std::optional<QByteArray> answer = testsupport::answerInChild([&] {
                    testsupport::logged.clear();
                    const bool done = way == Way::Atomically ? writeDataToFile("new", path, true, false, links)
                                      : way == Way::InPlace
                                          ? writeDataInPlace("new", path, InPlace::Truncate, false, links)
                                          : writeDataInPlace("new", path, InPlace::Append, false, links);
                    return QByteArray(done ? "yes" : "no") + '\n' + testsupport::logged.join(u'\n').toUtf8();
                });
                ASSERT_TRUE(answer.has_value()) << "the write did not end";
                const QStringList lines = QString::fromUtf8(*answer).split(u'\n', Qt::SkipEmptyParts);
                ASSERT_FALSE(lines.isEmpty());
                EXPECT_EQ(lines[0], expected ? "yes" : "no");
                EXPECT_EQ(testsupport::folderSnapshot(inside.path()), expectedInside);
                EXPECT_EQ(testsupport::folderSnapshot(outside.path()), expectedOutside);
                // A refusal is logged, naming the path.
                EXPECT_EQ(lines.size(), expected ? 1 : 2);
                if (!expected && lines.size() > 1) {
                    EXPECT_TRUE(lines[1].contains(path)) << lines[1].toStdString();
                }
            }
        }
    }
}

// A reader takes a regular file only, a link to one included (unless links are not
// followed): a pipe, a device, a folder or a link to any of them reads as nothing, at
// once. Whole reads stop at their bound; the kernel's own files, which report no
// size, are read as far as they go.
TEST_F(RegularFilesTest, ReadersTakeRegularFilesOnly) {
    const struct {
        const char* what;
        bool (*plant)(const QString& path, const QString& outside);
        const char* contents;  // what a reader following links reads; null: nothing
        bool withoutLinks;     // read also when links are not followed
    } cases[] = {
        {"a regular file", fileAt, "old", true},
        {describe(Planted::LinkToFile), plantAt<Planted::LinkToFile>, "kept", false},
        {describe(Planted::DanglingLink), plantAt<Planted::DanglingLink>, nullptr, false},
        {describe(Planted::LinkToPipe), plantAt<Planted::LinkToPipe>, nullptr, false},
        {describe(Planted::LinkToFolder), plantAt<Planted::LinkToFolder>, nullptr, false},
        {describe(Planted::LinkToDevice), plantAt<Planted::LinkToDevice>, nullptr, false},
        {describe(Planted::Pipe), plantAt<Planted::Pipe>, nullptr, false},
        {describe(Planted::Folder), plantAt<Planted::Folder>, nullptr, false},
        {"nothing", nothingAt, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir inside, outside;
        const QString path = inside.filePath(QStringLiteral("file"));
        ASSERT_TRUE(c.plant(path, outside.path()));
        // What each reader read, "-" for nothing.
        const std::optional<QByteArray> answer = testsupport::answerInChild([&] {
            const QByteArray whole = readRegularFile(path, 100);
            QFile file;
            const QByteArray opened = openRegularFile(path, file) ? file.readAll() : QByteArray("-");
            const int fd = openRegularFileForReading(path, LinkFollowing::Never);
            if (fd >= 0) ::close(fd);
            return (whole.isNull() ? QByteArray("-") : whole) + ' ' + opened + ' ' + (fd >= 0 ? "yes" : "no");
        });
        ASSERT_TRUE(answer.has_value()) << "the read did not end";
        const QByteArray read = c.contents ? QByteArray(c.contents) : QByteArray("-");
        EXPECT_EQ(*answer, read + ' ' + read + ' ' + (c.withoutLinks ? "yes" : "no"));
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(fileAt(path, QString()));
    EXPECT_EQ(readRegularFile(path, 3), "old");
    EXPECT_TRUE(readRegularFile(path, 2).isNull());
    QFile(path).resize(0);
    EXPECT_FALSE(readRegularFile(path, 2).isNull());
    EXPECT_TRUE(readRegularFile(path, 2).isEmpty());
    EXPECT_TRUE(readRegularFile(QString(), 2).isNull());
    const QByteArray status = readRegularFile(QStringLiteral("/proc/self/status"), 1 << 20);
    EXPECT_TRUE(status.startsWith("Name:")) << status.left(40).toStdString();
}

// A reader that may be told to stop reads a big file in pieces and asks between them:
// told to stop, it answers nothing rather than a part of the file.
TEST_F(RegularFilesTest, AReadToldToStopAnswersNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(20 * 1024 * 1024));
    file.close();
    int asked = 0;
    EXPECT_TRUE(readRegularFile(path, 64 << 20, [&asked] { return ++asked > 1; }).isNull());
    EXPECT_EQ(asked, 2);
    asked = 0;
    EXPECT_EQ(readRegularFile(path, 64 << 20, [&asked] { return ++asked > 100; }).size(), 20 * 1024 * 1024);
    EXPECT_GE(asked, 3);
}

// The file a write replaces, also one a link leads to, keeps its permissions unless
// the write makes it the owner's alone.
TEST_F(RegularFilesTest, AReplacedFileKeepsItsPermissions) {
    for (const bool unnamed : {true, false}) {
        setUnnamedTemporaries(unnamed);
        for (const bool throughLink : {false, true}) {
            for (const bool atomically : {true, false}) {
                SCOPED_TRACE(testing::Message() << (throughLink ? "through a link" : "in its place")
                                                << (atomically ? ", atomically" : ", in place")
                                                << (unnamed ? ", new file unnamed" : ", new file named"));
                QTemporaryDir dir;
                const QString file = dir.filePath(QStringLiteral("kept"));
                ASSERT_TRUE(fileAt(file, QString()));
                ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
                const QString path = throughLink ? dir.filePath(QStringLiteral("link")) : file;
                if (throughLink) {
                    ASSERT_EQ(::symlink("kept", QFile::encodeName(path).constData()), 0);
                }

                ASSERT_TRUE(writeDataToFile("new", path, atomically));
                EXPECT_EQ(permissions(file), 0640u);
                ASSERT_TRUE(writeDataToFile("newer", path, atomically, true));
                EXPECT_EQ(permissions(file), 0600u);
                // Nothing is left beside it.
                QMap<QString, QString> expected{{"/kept", "file: newer"}};
                if (throughLink) expected.insert("/link", "link to kept");
                EXPECT_EQ(testsupport::folderSnapshot(dir.path()), expected);
            }
        }
    }
}

// A file never committed leaves the old one whole and nothing beside it.
TEST_F(RegularFilesTest, AnUncommittedFileLeavesNothingBehind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(fileAt(path, QString()));
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("new"));
    }
    EXPECT_EQ(testsupport::folderSnapshot(dir.path()), (QMap<QString, QString>{{"/file", "file: old"}}));
}

// The new file of a writer killed before it committed stays beside its target; a sweep
// removes it and every other file of exactly that naming, and nothing else: not a
// user's file of a similar name, not a link, pipe or folder of that name, and not the
// new file of a writer that still runs.
TEST_F(RegularFilesTest, ASweepRemovesOnlyWhatKilledWritersLeft) {
    QTemporaryDir dir, outside;
    const QString target = dir.filePath(QStringLiteral("Glimmerdeck.plist"));
    ASSERT_TRUE(fileAt(target, QString()));
    const pid_t writer = childWaitingAfter([&] {
        // As where the file system offers no unnamed files.
        setUnnamedTemporaries(false);
        static AtomicFile file(target);
        return file.open() && file.write("new");
    });
    ASSERT_GT(writer, 0);
    const auto beforeKill = testsupport::folderSnapshot(dir.path());
    ASSERT_EQ(beforeKill.size(), 2);  // the target and the new file
    // Being written now: kept.
    EXPECT_EQ(removeLeftTemporaries(dir.path()), 0);
    EXPECT_EQ(testsupport::folderSnapshot(dir.path()), beforeKill);
    ASSERT_TRUE(killed(writer));

    const auto put = [&](const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write("user") == 4;
    };
    for (const char* left : {".state.plist.00c0ffee00c0ffee", ".0123456789abcdef.tmp"}) ASSERT_TRUE(put(left));
    const QStringList users = {".Glimmerdeck.plist.backup",         ".Glimmerdeck.plist.abc",
                               ".Glimmerdeck.plist.0123456789ABCDEF", "Glimmerdeck.plist.0123456789abcdef",
                               ".Glimmerdeck.plist.0123456789abcdef0", "..0123456789abcdef",
                               ".0123456789abcdef.tmp.txt"};
    for (const QString& name : users) ASSERT_TRUE(put(name));
    const QString linkName = dir.filePath(QStringLiteral(".link.plist.0123456789abcdef"));
    ASSERT_TRUE(testsupport::plant(Planted::LinkToFile, linkName, outside.path()));
    ASSERT_TRUE(testsupport::plant(Planted::Pipe, dir.filePath(QStringLiteral(".pipe.plist.0123456789abcdef")), outside.path()));
    ASSERT_TRUE(testsupport::plant(Planted::Folder, dir.filePath(QStringLiteral(".folder.0123456789abcdef")), outside.path()));
    const auto kept = testsupport::folderSnapshot(outside.path());

    EXPECT_EQ(removeLeftTemporaries(dir.path()), 3);
    QStringList remaining = testsupport::folderSnapshot(dir.path()).keys();
    QStringList expected = {"/Glimmerdeck.plist", "/.link.plist.0123456789abcdef", "/.pipe.plist.0123456789abcdef",
                            "/.folder.0123456789abcdef"};
    for (const QString& name : users) expected.append(u'/' + name);
    expected.sort();
    EXPECT_EQ(remaining, expected);
    EXPECT_EQ(testsupport::folderSnapshot(outside.path()), kept);
    EXPECT_EQ(testsupport::logged.size(), 3) << testsupport::logged.join(u'\n').toStdString();
    EXPECT_TRUE(fileAt(target, QString()));  // the target itself is whole and writable
}

// A writer killed in the middle of a big file leaves the file it was replacing whole and,
// where the file system offers unnamed files, nothing beside it, not even while it
// writes. Where none is offered it leaves its named new file, which the next save of the
// same file removes.
TEST_F(RegularFilesTest, AWriterKilledHalfWayLeavesOnlyThePreviousFile) {
    constexpr qsizetype piece = 1 << 20, pieces = 64;
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed new file" : "named new file");
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out0.jpg"));
        ASSERT_TRUE(fileAt(target, QString()));
        const pid_t writer = childWaitingAfter([&] {
            setUnnamedTemporaries(unnamed);
            static AtomicFile file(target);
            bool written = file.open();
            const QByteArray bytes(piece, 'x');
            for (qsizetype i = 0; written && i < pieces / 2; ++i) written = file.write(bytes);
            // The rest would follow; the parent kills the writer first.
            return written;
        });
        ASSERT_GT(writer, 0);
        const auto names = [&] {
            return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        const QStringList writing = names();
        ASSERT_TRUE(killed(writer));

        EXPECT_EQ(readRegularFile(target, 100), "old");
        if (unnamed) {
            EXPECT_EQ(writing, QStringList{"out0.jpg"});
            EXPECT_EQ(names(), QStringList{"out0.jpg"});
        } else {
            const QStringList left = names();
            ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString();
            EXPECT_TRUE(left[0].startsWith(QStringLiteral(".out0.jpg."))) << left[0].toStdString();
            EXPECT_EQ(QFileInfo(dir.filePath(left[0])).size(), piece * pieces / 2);
            EXPECT_TRUE(writeDataToFile("new", target, true));
            EXPECT_EQ(removeLeftTemporariesOf(target), 1);
            EXPECT_EQ(names(), QStringList{"out0.jpg"});
            EXPECT_EQ(readRegularFile(target, 100), "new");
        }
    }
}

// A file kept held, by another process or by this one, through a rename, stays through a
// sweep of unheld files; once its holder is killed, or lets go, the sweep takes it. The
// sweep takes only the names it is asked for, and never a link, pipe or folder.
TEST_F(RegularFilesTest, HeldFilesStayThroughASweepUntilTheirHolderEnds) {
    QTemporaryDir dir, outside;
    const auto swapName = [](QByteArrayView name) { return name.endsWith(".swap"); };
    const pid_t holder = childWaitingAfter([&] {
        static FileHold hold = FileHold::create(dir.path(), QStringLiteral(".new-"));
        return hold.isValid() && writeAll(hold.handle(), "picture") &&
               ::rename(QFile::encodeName(hold.path()).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("other.swap"))).constData()) == 0;
    });
    ASSERT_GT(holder, 0);

    FileHold own = FileHold::create(dir.path(), QStringLiteral("own-"));
    ASSERT_TRUE(own.isValid());
    EXPECT_EQ(QFileInfo(own.path()).fileName().size(), 10);
    EXPECT_EQ(permissions(own.path()), 0600u);
    const QString ownSwap = dir.filePath(QStringLiteral("own.swap"));
    ASSERT_EQ(::rename(QFile::encodeName(own.path()).constData(), QFile::encodeName(ownSwap).constData()), 0);
    EXPECT_TRUE(own.holds(ownSwap));
    ASSERT_TRUE(fileAt(dir.filePath(QStringLiteral("left.swap")), QString()));
    ASSERT_TRUE(fileAt(dir.filePath(QStringLiteral("user.txt")), QString()));
    ASSERT_TRUE(testsupport::plant(Planted::LinkToFile, dir.filePath(QStringLiteral("link.swap")), outside.path()));
    ASSERT_TRUE(testsupport::plant(Planted::Pipe, dir.filePath(QStringLiteral("pipe.swap")), outside.path()));
    ASSERT_TRUE(testsupport::plant(Planted::Folder, dir.filePath(QStringLiteral("folder.swap")), outside.path()));
    const auto outsideBefore = testsupport::folderSnapshot(outside.path());

    EXPECT_TRUE(isHeldFile(dir.filePath(QStringLiteral("other.swap"))));
    EXPECT_TRUE(isHeldFile(ownSwap));
    EXPECT_FALSE(isHeldFile(dir.filePath(QStringLiteral("left.swap"))));
    EXPECT_EQ(removeUnheldFiles(dir.path(), swapName), 1);  // left.swap alone
    EXPECT_EQ(testsupport::logged.size(), 1);
    const QStringList expected = {"/folder.swap", "/link.swap", "/other.swap", "/own.swap", "/pipe.swap", "/user.txt"};
    EXPECT_EQ(testsupport::folderSnapshot(dir.path()).keys(), expected);

    ASSERT_TRUE(killed(holder));
    EXPECT_FALSE(isHeldFile(dir.filePath(QStringLiteral("other.swap"))));
    EXPECT_EQ(removeUnheldFiles(dir.path(), swapName), 1);
    own.release();
    EXPECT_EQ(removeUnheldFiles(dir.path(), swapName), 1);
    EXPECT_EQ(testsupport::folderSnapshot(dir.path()).keys(),
              (QStringList{"/folder.swap", "/link.swap", "/pipe.swap", "/user.txt"}));
    EXPECT_EQ(testsupport::folderSnapshot(outside.path()), outsideBefore);
    EXPECT_EQ(testsupport::logged.size(), 3) << testsupport::logged.join(u'\n').toStdString();
}

// For a file of the user's, only what writes of that very file left goes.
TEST_F(RegularFilesTest, ASweepForOneFileTakesOnlyItsOwnTemporaries) {
    QTemporaryDir dir;
    for (const char* name : {".big-out.jpg.0123456789abcdef", ".big-out.jpg.fedcba9876543210", ".other.jpg.0123456789abcdef",
                             ".big-out.jpeg.0123456789abcdef", ".0123456789abcdef.tmp"})
        ASSERT_TRUE(fileAt(dir.filePath(QString::fromLatin1(name)), QString()));
    EXPECT_EQ(removeLeftTemporariesOf(dir.filePath(QStringLiteral("big-out.jpg"))), 2);
    EXPECT_EQ(testsupport::folderSnapshot(dir.path()).keys(),
              (QStringList{"/.0123456789abcdef.tmp", "/.big-out.jpeg.0123456789abcdef", "/.other.jpg.0123456789abcdef"}));
}

}  // namespace
