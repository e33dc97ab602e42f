#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/PlantedLinks.h"

#include <QDateTime>
#include <QDir>
#include <QPointF>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orvel;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

class UserDefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Glimmerdeck/Glimmerdeck.plist")); }
};

}  // namespace

TEST_F(UserDefaultsTest, AbsentIsTheOnlyAbsence) {
    UserDefaults defaults(path());
    defaults.setInteger(0, QStringLiteral("Zero"));
    defaults.setBool(false, QStringLiteral("No"));
    defaults.setString(QString(""), QStringLiteral("Empty"));
    defaults.setObject(QStringLiteral("0"), QStringLiteral("StringZero"));
    defaults.setObject(QVariantList{1}, QStringLiteral("List"));
    defaults.setFloat(0.5f, QStringLiteral("Half"));

    EXPECT_EQ(defaults.integerForKey(QStringLiteral("Absent"), 7), 7);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("Zero"), 7), 0);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("Absent"), true));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("No"), true));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("StringZero"), true));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("Empty"), QStringLiteral("dflt")), QString(""));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("Zero"), QStringLiteral("dflt")), QStringLiteral("0"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("List"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_FLOAT_EQ(defaults.floatForKey(QStringLiteral("Absent"), 30.0f), 30.0f);
    EXPECT_FLOAT_EQ(defaults.floatForKey(QStringLiteral("Half"), 30.0f), 0.5f);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("Half")), QStringLiteral("0.5"));
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("StringZero"), 9.0), 0.0);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("List"), 9.0), 9.0);  // an array has no real value
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("Absent")), 0.0);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("List"), 7), 0);
    EXPECT_TRUE(defaults.arrayForKey(QStringLiteral("Zero")).isEmpty());
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("Absent"), 3), QVariant(3));

    // Nothing stored again after a removal through setValue.
    defaults.setValue(QVariant(), QStringLiteral("Zero"));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("Zero"), QStringLiteral("dflt")), QVariant(QStringLiteral("dflt")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("Zero"), 7), 7);
}

TEST_F(UserDefaultsTest, KeepsEveryKindAcrossRuns) {
    const QVariantMap favorite{{QStringLiteral("URL"), QStringLiteral("http://cam/1.jpg")},
                               {QStringLiteral("Frame"), QVariantList{10, 20, 320, 240}}};
    {
        UserDefaults defaults(path());
        defaults.setObject(QVariantList{favorite}, QStringLiteral("Favorites"));
        defaults.setObject(QStringList{QStringLiteral("http://a/"), QStringLiteral("http://b/")},
                           QStringLiteral("URLHistory"));
        defaults.setObject(QVariantList{30.0, 0.5}, QStringLiteral("IntervalHistory"));
        defaults.setFloat(0.04f, QStringLiteral("Opacity"));
        defaults.setBool(true, QStringLiteral("ShowTooltips"));
        defaults.setObject(QByteArray("\x00\x01", 2), QStringLiteral("Blob"));
        defaults.setObject(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC), QStringLiteral("When"));
        EXPECT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("Glimmerdeck"))), 0700u);

    UserDefaults again(path());
    const QVariantList favorites = again.arrayForKey(QStringLiteral("Favorites"));
    ASSERT_EQ(favorites.size(), 1);
    EXPECT_EQ(favorites[0].toMap().value(QStringLiteral("URL")), favorite.value(QStringLiteral("URL")));
    EXPECT_EQ(again.stringArrayForKey(QStringLiteral("URLHistory")),
              (QStringList{QStringLiteral("http://a/"), QStringLiteral("http://b/")}));
    EXPECT_TRUE(again.stringArrayForKey(QStringLiteral("IntervalHistory")).isEmpty());
    EXPECT_FLOAT_EQ(again.floatForKey(QStringLiteral("Opacity"), 1.0f), 0.04f);
    EXPECT_TRUE(again.boolForKey(QStringLiteral("ShowTooltips")));
    EXPECT_EQ(again.dataForKey(QStringLiteral("Blob")), QByteArray("\x00\x01", 2));
    EXPECT_EQ(again.objectForKey(QStringLiteral("When")).toDateTime(),
              QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

TEST_F(UserDefaultsTest, RefusesValuesNoFileCanHold) {
    UserDefaults defaults(path());
    defaults.setObject(QVariantList{QVariant::fromValue(QPointF())}, QStringLiteral("Bad"));
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("Bad")).isValid());
    defaults.setBool(true, QStringLiteral("Good"));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_TRUE(UserDefaults(path()).boolForKey(QStringLiteral("Good")));
}

TEST_F(UserDefaultsTest, AnUnreadableFileStartsEmpty) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Glimmerdeck"))));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<plist><dict><key>half");
    file.close();
    UserDefaults defaults(path());
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptBesideTheFirstWrite) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Glimmerdeck"))));
    auto write = [](const QString& at, const QByteArray& bytes) {
        QFile file(at);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    auto read = [](const QString& at) {
        QFile file(at);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray garbage("<plist><dict><key>Favorites</key><array><dict>\x01\xff garbage");
    // An earlier backup keeps its name and bytes: the new one takes the next name.
    write(path() + QStringLiteral(".unreadable"), "an earlier backup");
    write(path(), garbage);
    {
        UserDefaults defaults(path());
        EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
        // Reading alone changes nothing on disk.
        EXPECT_EQ(read(path()), garbage);
        EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".unreadable-2")));
        defaults.setInteger(7, QStringLiteral("Grid"));
        ASSERT_TRUE(defaults.synchronize());
        defaults.setInteger(8, QStringLiteral("Grid"));
        ASSERT_TRUE(defaults.synchronize());  // kept once, not again
    }
    EXPECT_EQ(read(path() + QStringLiteral(".unreadable")), QByteArray("an earlier backup"));
    EXPECT_EQ(read(path() + QStringLiteral(".unreadable-2")), garbage);
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".unreadable-3")));
    EXPECT_EQ(UserDefaults(path()).integerForKey(QStringLiteral("Grid")), 8);
    EXPECT_EQ(modeOf(path()), 0600u);

    // A file that reads is never renamed.
    {
        UserDefaults defaults(path());
        defaults.setInteger(9, QStringLiteral("Grid"));
        ASSERT_TRUE(defaults.synchronize());
    }
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".unreadable-3")));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Glimmerdeck"))).entryList(QDir::Files).size(), 3);
}

// Preferences kept in a managed folder, behind a link, are read and written there and
// the link stays; a link to anything but a regular file is neither read (a pipe
// would hold the start for ever) nor written through.
TEST_F(UserDefaultsTest, ALinkIsFollowedOnlyToARegularFile) {
    using testsupport::Planted;
    for (const Planted planted : {Planted::LinkToFile, Planted::DanglingLink, Planted::LinkToPipe, Planted::LinkToFolder}) {
        SCOPED_TRACE(describe(planted));
        QTemporaryDir home, managed;
        const QString at = home.filePath(QStringLiteral("Glimmerdeck.plist"));
        ASSERT_TRUE(testsupport::plant(planted, at, managed.path()));
        const bool regular = planted == Planted::LinkToFile;
        if (regular) {
            ASSERT_TRUE(writePropertyListToFile(QVariantMap{{"Grid", 7}}, testsupport::keptFile(managed.path())));
        }
        const auto kept = testsupport::folderSnapshot(managed.path());
        const QString link = QFile::symLinkTarget(at);
        {
            UserDefaults defaults(at);
            EXPECT_EQ(defaults.integerForKey(QStringLiteral("Grid")), regular ? 7 : 0);
            defaults.setInteger(8, QStringLiteral("Grid"));
            EXPECT_EQ(defaults.synchronize(), regular);
        }
        EXPECT_EQ(QFile::symLinkTarget(at), link);
        if (regular) {
            EXPECT_EQ(UserDefaults(testsupport::keptFile(managed.path())).integerForKey(QStringLiteral("Grid")), 8);
            EXPECT_EQ(testsupport::folderSnapshot(managed.path()).keys(), QStringList("/kept"));
        } else {
            EXPECT_EQ(testsupport::folderSnapshot(managed.path()), kept);
        }
    }
}

TEST_F(UserDefaultsTest, ACrashBetweenWriteAndRenameLeavesTheOldFile) {
    {
        UserDefaults defaults(path());
        defaults.setString(QStringLiteral("old"), QStringLiteral("Version"));
        ASSERT_TRUE(defaults.synchronize());
    }
    const QByteArray before = [&] {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child dies while the new file is being written: past this size the
        // kernel stops it with SIGXFSZ, before the rename can happen.
        struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        struct rlimit small {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_DFL);
        UserDefaults defaults(path());
        defaults.setString(QStringLiteral("new"), QStringLiteral("Version"));
        defaults.setObject(QByteArray(100000, 'x'), QStringLiteral("Large"));
        defaults.synchronize();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(UserDefaults(path()).stringForKey(QStringLiteral("Version")), QStringLiteral("old"));
}

TEST(UserDefaultsPath, FollowsTheConfigFolder) {
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME"), savedHome = qgetenv("HOME");
    qputenv("HOME", "/home/someone");
    qputenv("XDG_CONFIG_HOME", "/tmp/conf");
    EXPECT_EQ(UserDefaults::standardPath(), QStringLiteral("/tmp/conf/Glimmerdeck/Glimmerdeck.plist"));
    qputenv("XDG_CONFIG_HOME", "relative/conf");
    EXPECT_EQ(UserDefaults::standardPath(), QStringLiteral("/home/someone/.config/Glimmerdeck/Glimmerdeck.plist"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::standardPath(), QStringLiteral("/home/someone/.config/Glimmerdeck/Glimmerdeck.plist"));
    qputenv("HOME", savedHome);
    if (savedConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", savedConfig);
}

TEST(UserDefaultsThreads, SharedByManyThreads) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Glimmerdeck.plist"));
    constexpr int threads = 8, rounds = 200;
    {
        UserDefaults defaults(path);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&defaults, t] {
                const QString mine = QStringLiteral("Counter%1").arg(t);
                for (int i = 1; i <= rounds; ++i) {
                    defaults.setInteger(i, mine);
                    EXPECT_EQ(defaults.integerForKey(mine, -1), i);
                    defaults.setObject(QVariantList{t, i}, QStringLiteral("Shared"));
                    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("Shared")).size(), 2);
                    defaults.integerForKey(QStringLiteral("Counter%1").arg((t + 1) % threads));
                    if (i % 50 == 0) {
                        EXPECT_TRUE(defaults.synchronize());
                    }
                }
            });
        }
        for (auto& w : workers) w.join();
        EXPECT_EQ(defaults.dictionaryRepresentation().size(), threads + 1);
    }
    UserDefaults reread(path);
    for (int t = 0; t < threads; ++t) EXPECT_EQ(reread.integerForKey(QStringLiteral("Counter%1").arg(t)), rounds);
}

namespace {

// Waits for the file to say what is wanted; a bound only for a store that never writes.
template <class Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

QVariantMap stored(const QString& path) { return propertyListFromFile(path).toMap(); }

constexpr std::chrono::milliseconds noDelay{0};
constexpr std::chrono::milliseconds anHour = std::chrono::hours(1);

}  // namespace

// Changes reach the file by themselves, a stream of changes that never pauses
// included; a removal is a change too.
TEST(UserDefaultsThreads, ChangesReachTheFileWithoutSynchronize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Glimmerdeck/Glimmerdeck.plist"));
    UserDefaults defaults(path, std::chrono::milliseconds(30));
    defaults.setObject(QVariantList{QStringLiteral("http://cam/1.jpg")}, QStringLiteral("URLHistory"));
    defaults.setString(QStringLiteral("Set 1.plist"), QStringLiteral("LastUsedState"));
    EXPECT_TRUE(eventually([&] {
        return stored(path).value(QStringLiteral("LastUsedState")) == QStringLiteral("Set 1.plist") &&
               stored(path).contains(QStringLiteral("URLHistory"));
    }));
    EXPECT_EQ(modeOf(path), 0600u);

    defaults.removeObjectForKey(QStringLiteral("LastUsedState"));
    EXPECT_TRUE(eventually([&] { return !stored(path).contains(QStringLiteral("LastUsedState")); }));

    // A window dragged without a pause: its frame is written while it moves.
    qint64 moves = 0;
    EXPECT_TRUE(eventually([&] {
        defaults.setString(QStringLiteral("%1 300 200 100").arg(++moves), QStringLiteral("NSWindow Frame MainMenu"));
        return stored(path).contains(QStringLiteral("NSWindow Frame MainMenu"));
    }));
}

// Every change before the delay is up goes into one write; synchronize() writes at once
// and leaves the writer thread nothing; the store's end writes what is left without
// waiting for the delay.
TEST(UserDefaultsThreads, ManyQuickChangesGiveOneWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Glimmerdeck.plist"));
    {
        UserDefaults defaults(path, anHour);
        for (int i = 1; i <= 1000; ++i) {
            defaults.setInteger(i, QStringLiteral("Counter"));
            defaults.setString(QString::number(i), QStringLiteral("NSWindow Frame MainMenu"));
        }
        EXPECT_EQ(defaults.writeCount(), 0u);
        EXPECT_FALSE(QFile::exists(path));
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(defaults.writeCount(), 1u);
        EXPECT_EQ(stored(path).value(QStringLiteral("Counter")).toLongLong(), 1000);
        EXPECT_TRUE(defaults.synchronize());  // nothing pending: no write
        EXPECT_EQ(defaults.writeCount(), 1u);

        defaults.setInteger(1001, QStringLiteral("Counter"));
    }
    EXPECT_EQ(stored(path).value(QStringLiteral("Counter")).toLongLong(), 1001);
}

// The writer thread and synchronize() race on every change: whichever writes last
// writes the newest values, so the file never goes back to an older one.
TEST(UserDefaultsThreads, ALateWriteNeverPutsBackOlderValues) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Glimmerdeck.plist"));
    UserDefaults defaults(path, noDelay);
    for (qint64 i = 1; i <= 300; ++i) {
        defaults.setInteger(i, QStringLiteral("Version"));
        ASSERT_TRUE(defaults.synchronize());
        ASSERT_EQ(stored(path).value(QStringLiteral("Version")).toLongLong(), i);
    }
    // Once the writer thread is done, the file still holds the last values.
    ASSERT_TRUE(eventually([&] { return defaults.synchronize(); }));
    EXPECT_EQ(stored(path).value(QStringLiteral("Version")).toLongLong(), 300);
}

// A write the writer thread cannot make is said in the log; the changes stay pending.
TEST(UserDefaultsThreads, AFailedWriteIsLogged) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("Glimmerdeck")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder would be
    blocker.close();
    {
        std::lock_guard guard(testsupport::logLock);
        testsupport::logged.clear();
    }
    setLogSink(testsupport::captureLog);
    {
        UserDefaults defaults(dir.filePath(QStringLiteral("Glimmerdeck/Glimmerdeck.plist")), noDelay);
        defaults.setInteger(5, QStringLiteral("Grid"));
        EXPECT_TRUE(eventually([] {
            std::lock_guard guard(testsupport::logLock);
            return testsupport::logged.join(u'\n').contains(QStringLiteral("Could not write the user defaults"));
        }));
        EXPECT_EQ(defaults.writeCount(), 0u);
        EXPECT_FALSE(defaults.synchronize());  // still pending
    }
    setLogSink(nullptr);
}

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qsizetype loggedLinesWith(const QString& text) {
    std::lock_guard guard(testsupport::logLock);
    return testsupport::logged.filter(text).size();
}

// Log lines caught for the test's length.
struct CaughtLog {
    CaughtLog() {
        {
            std::lock_guard guard(testsupport::logLock);
            testsupport::logged.clear();
        }
        setLogSink(testsupport::captureLog);
    }
    ~CaughtLog() { setLogSink(nullptr); }
};

}  // namespace

// A file the reader would refuse (larger than it reads) is never written: the last good
// file stays with the favorites it holds, the refusal is logged, and values that fit
// again are written.
TEST(UserDefaultsLimits, AFileTooLargeToReadBackIsNeverWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Glimmerdeck/Glimmerdeck.plist"));
    CaughtLog log;
    UserDefaults defaults(path, anHour);
    const QVariantList favorites{QVariantMap{{QStringLiteral("URL"), QStringLiteral("http://cam/1.jpg")}}};
    defaults.setObject(favorites, QStringLiteral("Favorites"));
    ASSERT_TRUE(defaults.synchronize());
    const QByteArray good = fileBytes(path);

    // 4,200 URLs of 16,000 characters: about 67 MB of XML.
    const QString longURL = QStringLiteral("http://cam/") + QString(16000 - 11, u'x');
    defaults.setObject(QVariantList(4200, longURL), QStringLiteral("URLHistory"));
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_TRUE(fileBytes(path) == good);
    EXPECT_EQ(loggedLinesWith(QStringLiteral("more than can be read back")), 1);
    EXPECT_EQ(UserDefaults(path).arrayForKey(QStringLiteral("Favorites")), favorites);

    defaults.setObject(QVariantList(20, longURL), QStringLiteral("URLHistory"));
    EXPECT_TRUE(defaults.synchronize());
    UserDefaults again(path);
    EXPECT_EQ(again.arrayForKey(QStringLiteral("Favorites")), favorites);
    EXPECT_EQ(again.arrayForKey(QStringLiteral("URLHistory")).size(), 20);
}

// A failed write is tried again by itself, after a pause that grows, until it succeeds:
// once the obstacle is gone the file appears with no further change. Each cause is
// logged once, however often it is met.
TEST(UserDefaultsThreads, AFailedWriteIsTriedAgainUntilItSucceeds) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Glimmerdeck"));
    const QString path = folder + QStringLiteral("/Glimmerdeck.plist");
    ASSERT_TRUE(QDir().mkpath(path));  // a folder in the file's place
    CaughtLog log;
    const QString failed = QStringLiteral("Could not write the user defaults");
    {
        UserDefaults defaults(path, std::chrono::milliseconds(10), std::chrono::milliseconds(20),
                              std::chrono::milliseconds(80));
        defaults.setInteger(5, QStringLiteral("Grid"));
        ASSERT_TRUE(eventually([&] { return loggedLinesWith(failed) == 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // several retries
        EXPECT_EQ(loggedLinesWith(failed), 1);

        // Another cause: a file where the folder would be. The writer goes on trying
        // meanwhile and may meet the folder half removed (a cause of its own) or make it
        // again, so the folder is taken away until the file stands in its place.
        ASSERT_TRUE(eventually([&] {
            QDir(folder).removeRecursively();
            QFile blocker(folder);
            return blocker.open(QIODevice::WriteOnly);
        }));
        ASSERT_TRUE(eventually([&] { return loggedLinesWith(failed) >= 2; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const qsizetype lines = loggedLinesWith(failed);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // several retries
        EXPECT_EQ(loggedLinesWith(failed), lines);

        ASSERT_TRUE(QFile::remove(folder));
        EXPECT_TRUE(eventually([&] { return stored(path).value(QStringLiteral("Grid")).toLongLong() == 5; }));
        // Counted once the write has returned, a moment after the file is in its place;
        // then nothing is left to write.
        EXPECT_TRUE(eventually([&] { return defaults.writeCount() >= 1; }));
        const quint64 writes = defaults.writeCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(defaults.writeCount(), writes);
        EXPECT_EQ(loggedLinesWith(failed), lines);
    }
}
