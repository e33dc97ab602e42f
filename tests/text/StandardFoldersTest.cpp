/*
 * Checks where the standard folders are found, how paths below them are joined and which paths
 * count as temporary. Answers depend on environment variables and may be kept for the life of the
 * process, so the tests ask in a forked child and judge the strings it sends back. Nothing the
 * child does to its environment or to kept values reaches the tests that follow.
 */
#include "text/StandardFolders.h"

#include "support/ChildDeadline.h"
#include "support/PlantedLinks.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <thread>
#include <vector>

using namespace orvel;

namespace {

// The folders are looked up once per process, so every case runs in a fresh child:
// its environment is set there, the answers come back through a pipe, one per line.
using Environment = std::map<std::string, std::string>;

// Forks, runs body in the child and returns its answers. A failed expectation in the child would
// not reach the parent's report, so body has to return what it finds. An answer must not hold a
// line break, as the parent splits at them. A uid of 0 means no switch of user.
QStringList inChild(const Environment& env, const std::function<QStringList()>& body, uid_t uid = 0) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Clears what the person running the tests may have set, so that a case does not pick up a
        // folder from outside.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
            unsetenv(name);
        }
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        if (uid != 0 && setuid(uid) != 0) _exit(3);
        QStringList answers = body();
        for (QString& a : answers) {
            // A null string and an empty one would look alike once joined, so null gets a marker.
            if (a.isNull()) a = QStringLiteral("<null>");
        }
        const QByteArray out = answers.join(u'\n').toUtf8();
        ssize_t done = 0;
        while (done < out.size()) {
            const ssize_t n = write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0) _exit(2);
            done += n;
        }
        // _exit skips the exit handlers and the flushing of output buffers copied from the parent,
        // whose contents could otherwise be printed twice.
        _exit(0);
    }
    // The parent's copy of the write end has to go, or read() below would wait for an end of data
    // that does not come.
    close(fds[1]);
    QByteArray in;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) in.append(buffer, n);
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading: a child with more output than the pipe holds would block in
    // write() while the parent waited for it to end.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return QString::fromUtf8(in).split(u'\n');
}

QStringList allFolders() {
    return {homeDirectory(),
            libraryDirectory(),
            applicationSupportDirectory(),
            cachesDirectory(),
            desktopDirectory(),
            preferencesDirectory(),
            pathInCachesDirectory(u"TemporaryItems"),
            pathInApplicationSupportDirectory(u"Glimmerdeck"),
            pathInHomeDirectory(u"Pictures/Glimmerdeck"),
            pathInLibraryDirectory(u"Logs/x.log"),
            picturesDirectory()};
}

}  // namespace

TEST(StandardFolders, FromHomeAndXdgVariables) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // The desktop entry tests $HOME and an escaped quote, the pictures entry an absolute path
    // outside the home.
    dirs.write("# written by the user-folder tool\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
               "XDG_DESKTOP_DIR=\"$HOME/Schreib\\\"tisch\"\nXDG_PICTURES_DIR=\"/srv/bilder\"\n");
    dirs.close();
    const std::string configPath = config.path().toStdString();

    // An environment and the answers of allFolders() in it, in the same order. Trailing slashes
    // are dropped, so "/data//" gives "/data". A relative XDG value counts as unset: "data" and
    // "~/c" give way to /h/.local/share and /h/.cache, and the tilde is not expanded.
    struct Case {
        const char* name;
        Environment env;
        QStringList expected;
    } cases[] = {
        {"home only",
         {{"HOME", "/home/tester/"}},
         {"/home/tester", "/home/tester/.local/share", "/home/tester/.local/share", "/home/tester/.cache",
          "/home/tester/Desktop", "/home/tester/.local/share/Preferences", "/home/tester/.cache/TemporaryItems",
          "/home/tester/.local/share/Glimmerdeck", "/home/tester/Pictures/Glimmerdeck",
          "/home/tester/.local/share/Logs/x.log", "/home/tester/Pictures"}},
        {"xdg variables",
         {{"HOME", "/h"}, {"XDG_DATA_HOME", "/data//"}, {"XDG_CACHE_HOME", "/c"}, {"XDG_CONFIG_HOME", configPath}},
         {"/h", "/data", "/data", "/c", "/h/Schreib\"tisch", "/data/Preferences", "/c/TemporaryItems",
          "/data/Glimmerdeck", "/h/Pictures/Glimmerdeck", "/data/Logs/x.log", "/srv/bilder"}},
        {"relative xdg paths are ignored",
         {{"HOME", "/h"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "~/c"}},
         {"/h", "/h/.local/share", "/h/.local/share", "/h/.cache", "/h/Desktop", "/h/.local/share/Preferences",
          "/h/.cache/TemporaryItems", "/h/.local/share/Glimmerdeck", "/h/Pictures/Glimmerdeck",
          "/h/.local/share/Logs/x.log", "/h/Pictures"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inChild(c.env, allFolders), c.expected) << c.name;
    }
}

// The user-folder file is read on the main thread when a folder is first asked for:
// anything but a regular file in its place counts as no file (a pipe would keep the
// application waiting for a writer for ever); a link to a regular file is read. Run in
// a child, which a hang fails.
TEST(StandardFolders, TheUserFolderFileIsReadOnlyWhenItIsARegularFile) {
    using testsupport::Planted;
    for (const Planted planted : {Planted::Pipe, Planted::LinkToPipe, Planted::LinkToDevice, Planted::Folder,
                                  Planted::LinkToFile}) {
        SCOPED_TRACE(testsupport::describe(planted));
        QTemporaryDir config, outside;
        ASSERT_TRUE(testsupport::plant(planted, config.filePath(QStringLiteral("user-dirs.dirs")), outside.path()));
        if (planted == Planted::LinkToFile) {
            // Goes out of scope at the end of this block, which closes the file and writes its
            // line out before the child reads it.
            QFile kept(testsupport::keptFile(outside.path()));
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            kept.write("XDG_PICTURES_DIR=\"/srv/bilder\"\n");
        }
        const std::optional<QByteArray> answer = testsupport::answerInChild([&] {
            for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) unsetenv(name);
            setenv("HOME", "/h", 1);
            setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
            return (picturesDirectory() + u' ' + desktopDirectory()).toUtf8();
        });
        ASSERT_TRUE(answer.has_value()) << "the lookup did not end";
        EXPECT_EQ(*answer, planted == Planted::LinkToFile ? "/srv/bilder /h/Desktop" : "/h/Pictures /h/Desktop");
    }
}

TEST(StandardFolders, HomeFromPasswordDatabaseWhenUnset) {
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') GTEST_SKIP() << "no password entry";
    const QString home = QString::fromLocal8Bit(entry->pw_dir);
    const QStringList answers = inChild({}, [] { return QStringList{homeDirectory(), cachesDirectory()}; });
    // cleanPath matters for a home such as "/", where the joined "//.cache" has to become
    // "/.cache".
    EXPECT_EQ(answers, (QStringList{QDir::cleanPath(home), QDir::cleanPath(home + "/.cache")}));
}

TEST(StandardFolders, NoHomeAnswersNullAndIsNotCached) {
    // A user id without a password entry, and no HOME: there is no home at all.
    if (getuid() != 0) GTEST_SKIP() << "needs to switch to a user without a password entry";
    uid_t stranger = 48213;
    while (getpwuid(stranger)) ++stranger;
    // Caches do not need a home when XDG_CACHE_HOME is set, so they and the path below them are
    // the two answers from allFolders() that are not null.
    const QStringList answers = inChild(
        {{"XDG_CACHE_HOME", "/c"}},
        [] {
            QStringList a = allFolders();
            // Once a home exists the same process finds the folders.
            setenv("HOME", "/late", 1);
            // These three were null a moment ago in the same process; they succeed now because a
            // failed lookup is not kept.
            a << libraryDirectory() << preferencesDirectory() << desktopDirectory();
            return a;
        },
        stranger);
    EXPECT_EQ(answers, (QStringList{"<null>", "<null>", "<null>", "/c", "<null>", "<null>", "/c/TemporaryItems",
                                    "<null>", "<null>", "<null>", "<null>", "/late/.local/share",
                                    "/late/.local/share/Preferences", "/late/Desktop"}));
}

TEST(StandardFolders, CachedUntilTheProcessEndsButHomeAskedEachTime) {
    const QStringList answers = inChild({{"HOME", "/first"}}, [] {
        const QString library = libraryDirectory();
        setenv("HOME", "/second", 1);
        const QString again = libraryDirectory();
        // The same data pointer shows that the kept string is shared rather than built anew. The
        // home and the path below it follow the changed variable.
        return QStringList{again, library.constData() == again.constData() ? "same" : "copy", homeDirectory(),
                           pathInHomeDirectory(u"a")};
    });
    EXPECT_EQ(answers, (QStringList{"/first/.local/share", "same", "/second", "/second/a"}));
}

TEST(StandardFolders, JoinedPathsStayInTheirFolder) {
    // A path that climbs out gives null: "a/../../etc" below /h would end at /etc. A leading slash
    // does not make the path absolute, an empty path gives the folder itself, and dots inside a
    // name such as "..a" are no step upwards.
    const QStringList answers = inChild({{"HOME", "/h"}}, [] {
        return QStringList{pathInCachesDirectory(u"../x"), pathInHomeDirectory(u"a/../../etc"),
                           pathInHomeDirectory(u"/a//b/"), pathInHomeDirectory(u""), pathInHomeDirectory(u"..a/b..")};
    });
    EXPECT_EQ(answers, (QStringList{"<null>", "<null>", "/h/a/b", "/h", "/h/..a/b.."}));
}

TEST(StandardFoldersThreads, OneValueForAllThreads) {
    const QStringList answers = inChild({{"HOME", "/h"}}, [] {
        std::vector<QString> seen(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&seen, i] { seen[i] = i % 2 ? cachesDirectory() : pathInCachesDirectory(u"x"); });
        }
        for (std::thread& t : threads) t.join();
        const QString caches = cachesDirectory();
        bool same = true;
        // Starts at 1 in steps of 2, as the odd threads hold the folder itself and the even ones a
        // path below it. Equal pointers mean that the odd ones got one shared string.
        for (size_t i = 1; i < seen.size(); i += 2) same = same && seen[i].constData() == caches.constData();
        return QStringList{caches, same ? "same" : "differ", seen[0]};
    });
    EXPECT_EQ(answers, (QStringList{"/h/.cache", "same", "/h/.cache/x"}));
}

TEST(StandardFolders, TemporaryPaths) {
    // "/tmp" is matched as plain text at the start, so "/tmpfiles/a" counts too, while /var/tmp
    // needs something below it. Mail attachments count below the user's own home but not below
    // another's. Case matters: "/TMP/a" is not temporary.
    struct Case {
        const char* path;
        bool temporary;
    } cases[] = {
        {"/tmp", true},
        {"/tmpfiles/a", true},
        {"/var/tmp/x", true},
        {"/var/tmp", false},
        {"/user-tmp/a", true},
        {"/home/tester/Library/Mail/Attachments/x.mimeattach/a.jpg", true},
        {"/home/other/Library/Mail/Attachments/x.mimeattach/a.jpg", false},
        {"/home/tester/Library/Mail/a.jpg", false},
        {"/TMP/a", false},
        {"", false},
    };
    const QStringList answers = inChild({{"HOME", "/home/tester"}, {"TMPDIR", "/user-tmp"}}, [&cases] {
        QStringList a;
        for (const Case& c : cases) a << (isTemporaryPath(QString::fromUtf8(c.path)) ? "yes" : "no");
        // Three answers follow those of the table: a null path, then the two folders. TMPDIR
        // decides the user's one, which comes back with a slash at the end, and leaves /tmp as it
        // is.
        a << (isTemporaryPath(QString()) ? "yes" : "no") << temporaryDirectory() << userTemporaryDirectory();
        return a;
    });
    // Ends the test if answers are missing, as the lines below index by position.
    ASSERT_EQ(answers.size(), std::size(cases) + 3);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(answers[i], cases[i].temporary ? "yes" : "no") << cases[i].path;
    }
    EXPECT_EQ(answers[std::size(cases)], "no");
    EXPECT_EQ(answers[std::size(cases) + 1], "/tmp");
    EXPECT_EQ(answers[std::size(cases) + 2], "/user-tmp/");
}
