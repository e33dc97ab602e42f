/*
 * Tests how a desktop application is reached over the D-Bus session bus and how launches of its
 * real executable behave. Most tests run an application inside the test process, stop its timer so
 * that views stay queued, send a request from a separate process or bus connection, and then drain
 * the queue to see which records the loader threads produced. Because the application answers from
 * the test's own event loop, waits on anything that needs its answer go through waitUntil. The bus
 * name is shared state: an instance must hold it before a second launch can hand over documents,
 * and must let it go before another test can claim it.
 */
#include "DesktopSupport.h"

#include "opening/GlimmerdeckServer.h"
#include "opening/PictureLoaders.h"
#include "PinnetDelegate.h"

#include "files-urls/URLConstruction.h"
#include "platform/FileNames.h"
#include "platform/Url.h"
#include "platform/Log.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QBuffer>
#include <QImage>

#include <QDBusConnection>
#include <QDir>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace server_test {

// Calls the running application's openURL as another process does, with the event loop
// running so the application can answer; the printed answer, or empty.
QString callOpenURL(const QString& url, const QString& referrer, const QString& interval) {
    QProcess p;
    // The bare "--" ends gdbus's options, so an interval such as -5.0 is read as an argument. The
    // URL and referrer are quoted as GVariant text, which lets an empty string arrive as '' and
    // means that neither may contain a single quote itself. The interval goes unquoted, to be
    // parsed as a number.
    p.start(QStringLiteral("gdbus"),
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"), QStringLiteral("5"),
             QStringLiteral("--dest"), GlimmerdeckServer::serviceName, QStringLiteral("--object-path"),
             GlimmerdeckServer::objectPath, QStringLiteral("--method"),
             GlimmerdeckServer::interfaceName + QStringLiteral(".openURL"), QStringLiteral("--"), u'\'' + url + u'\'',
             u'\'' + referrer + u'\'', interval});
    // gdbus gives up on the call after 5 seconds, so the limit of 10 seconds matters just when the
    // process itself hangs. After a kill the result is whatever had been printed, usually nothing,
    // which matches neither expected answer.
    if (!waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000)) p.kill();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// What the loader threads queued, once they have all ended; the views stay queued while
// the timer is stopped.
QList<PinnetState> queuedRecords(RunningApplication& app) {
    // The wait comes before the lock because a worker that is still running could queue another
    // view after the copy was taken.
    EXPECT_TRUE(waitUntil([&] { return app->loaders().runningWorkers() == 0; }, 20000));
    QList<PinnetState> records;
    app->registry().lock();
    for (const ViewToOpen& v : app->registry().viewsToOpen()) records.append(*v.state);
    // Emptying the queue makes each call return just what came since the last one, so the cases of
    // a loop do not see each other's records. The accessor hands out a const list, hence the cast,
    // and the change is made under the registry's lock.
    const_cast<QList<ViewToOpen>&>(app->registry().viewsToOpen()).clear();
    app->registry().unlock();
    return records;
}

QByteArray pngBytes(int width, int height) { return testsupport::encodedPicture(width, height); }

TEST(Server, OpenURLOverTheSessionBusAnswersAndOpensAsAURLPanelWould) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server());
    ASSERT_TRUE(app->server()->isRegistered());
    // With the timer running, the application could take the queued views before queuedRecords
    // reads them.
    const_cast<QTimer&>(app->timer()).stop();
    testsupport::LoopbackHttpServer http;
    http.answer("/pic.png", testsupport::HttpAnswer::ok(pngBytes(24, 18).toStdString(), "image/png"));
    const QString picture = QString::fromStdString(http.url("/pic.png"));

    struct Case {
        const char* what;
        QString url, referrer, interval;
        bool answer;
        bool queued;
        float expectedInterval;
    };
    // The answer and the queue are separate results: a missing file and an unreachable ftp address
    // are both answered with true, yet leave no record. False is expected for text that does not
    // make a URL at all.
    const Case cases[] = {
        {"a loopback picture", picture, QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("30.5"), true, true, 30.5f},
        {"a missing file, negative interval", QStringLiteral("file:///nonexistent/missing.png"), QString(),
         QStringLiteral("-5.0"), true, false, 0},
        {"ftp to nothing, interval too large", QStringLiteral("ftp://127.0.0.1:9/nothing"), QString(),
         QStringLiteral("100000.0"), true, false, 9999},
        {"an empty URL", QString(), QString(), QStringLiteral("1.0"), false, false, 0},
        {"text that is no URL", QStringLiteral("no url here"), QString(), QStringLiteral("1.0"), false, false, 0},
    };
    for (const Case& c : cases) {
        // gdbus prints a reply as a tuple, so a single boolean appears as "(true,)" with the
        // trailing comma.
        EXPECT_EQ(callOpenURL(c.url, c.referrer, c.interval), c.answer ? QStringLiteral("(true,)")
                                                                       : QStringLiteral("(false,)"))
            << c.what;
        const QList<PinnetState> records = queuedRecords(app);
        if (c.queued) {
            // This has to be an ASSERT, since the lines below index the first record.
            ASSERT_EQ(records.size(), 1) << c.what;
            EXPECT_EQ(records[0].value(StateKey::URL).toString(), c.url) << c.what;
            EXPECT_EQ(records[0].value(StateKey::Referrer).toString(), c.referrer) << c.what;
            // Exact comparison of floats works here because 30.5 has an exact binary form.
            EXPECT_EQ(records[0].value(StateKey::Interval).toFloat(), c.expectedInterval) << c.what;
            EXPECT_EQ(records[0].value(StateKey::RunMode).toLongLong(), RunModeWaiting) << c.what;
        } else {
            EXPECT_TRUE(records.isEmpty()) << c.what;
        }
    }
    // The picture was fetched with the referrer given.
    ASSERT_FALSE(http.requestsFor("/pic.png").empty());
    EXPECT_EQ(http.requestsFor("/pic.png")[0].header("Referer"), "http://127.0.0.1:9/");
}

TEST(Server, ASecondLaunchHandsItsDocumentsToTheRunningInstanceAndEnds) {
    RunningApplication app(false);
    // The second launch needs a registered instance to hand its documents to, so there is no point
    // in going on without one.
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    testsupport::LoopbackHttpServer http;
    http.answer("/cam.jpg", testsupport::HttpAnswer::ok(pngBytes(8, 8).toStdString(), "image/png"));
    const QString cam = QString::fromStdString(http.url("/cam.jpg"));

    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(QImage(QSize(6, 4), QImage::Format_RGB888).save(picture, "PNG"));
    const QString state = dir.filePath(QStringLiteral("Desk.plist"));
    QProcess second;
    // The picture is passed by its bare name, so it can be found just from this folder. The record
    // is later expected to hold the absolute path, which shows that the name was resolved against
    // the second launch's folder and not the test's.
    second.setWorkingDirectory(dir.path());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {QStringLiteral("picture.png"), cam, state});
    // Blocking in waitForFinished would stop the event loop that must answer the second launch,
    // and the two processes would wait for each other.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    // An exit code means something only after a normal exit, so the status is checked along with
    // it.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    // The file opens as a local picture, the state file takes its own road, the URL opens
    // as the server's requests do, without an interval: it is fetched once.
    QStringList opened;
    for (const PinnetState& r : queuedRecords(app))
        opened.append(r.value(StateKey::URL).toString() + u' ' + r.value(StateKey::RunMode).toString() + u' ' +
                      r.value(StateKey::Interval).toString());
    opened.sort();
    EXPECT_EQ(opened.join(u'|'),
              QFileInfo(picture).absoluteFilePath() + QStringLiteral(" 2 0|") + cam + QStringLiteral(" 1 0"));
}

// Whether the process shows a window whose name matches the pattern, as the window
// manager lists them.
bool showsWindowNamed(const QProcess& process, const QString& pattern) {
    QProcess search;
    // With --all a window must match both the process id and the name. xdotool prints the id of
    // each match, so empty output means no window; it also results when xdotool cannot start, and
    // the caller's wait then runs out.
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(process.processId()),
                                             QStringLiteral("--name"), pattern});
    // Blocking is fine here, as the window searched for belongs to another process and does not
    // need this one's event loop.
    search.waitForFinished(10000);
    return !search.readAllStandardOutput().trimmed().isEmpty();
}

// The lines a launch wrote on standard error that name a document it could not find.
std::string missingLines(const QString& err) {
    QStringList lines;
    for (const QString& line : err.split(u'\n', Qt::SkipEmptyParts)) {
        // Other messages on standard error are dropped, so unrelated warnings do not upset the
        // comparison. Order and repeats are kept, which means a document named twice would show
        // up.
        if (line.endsWith(QLatin1String(": no such file or folder"))) lines.append(line);
    }
    return lines.join(u'\n').toStdString();
}

TEST(Server, EachLaunchNamesTheDocumentsThatDoNotExistAndOpensTheRest) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("present.png"));
    ASSERT_TRUE(QImage(QSize(30, 20), QImage::Format_RGB888).save(picture, "PNG"));
    const QString missing = dir.filePath(QStringLiteral("missing.png")), gone = dir.filePath(QStringLiteral("gone"));
    const QString missingLine = QStringLiteral("Glimmerdeck: ") + missing + QStringLiteral(": no such file or folder");
    const QString goneLine = QStringLiteral("Glimmerdeck: ") + gone + QStringLiteral(": no such file or folder");

    // The first launch says so and runs on with the picture.
    {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The rest of the environment is kept, since the launch still needs the display and the
        // session bus. Only the home and XDG folders move to a temporary place, for example
        // XDG_CONFIG_HOME to "/config" under it, so the user's own settings play no part.
        for (const auto& [name, folder] : {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", "/config"},
                                           std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_CACHE_HOME", "/cache"}})
            env.insert(QLatin1String(name), home.path() + QLatin1String(folder));
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {missing, picture});
        ASSERT_TRUE(first.waitForStarted(10000));
        EXPECT_TRUE(waitUntil([&] { return showsWindowNamed(first, QStringLiteral("^present.png$")); }, 30000));
        EXPECT_EQ(first.state(), QProcess::Running);
        first.terminate();
        // The first launch must be gone before the in-process application starts below, or it
        // would still hold the bus name. Its standard error is read after the exit so that the
        // text is complete.
        EXPECT_TRUE(waitUntil([&] { return first.state() == QProcess::NotRunning; }, 15000));
        const QString err = QString::fromLocal8Bit(first.readAllStandardError());
        EXPECT_EQ(missingLines(err), missingLine.toStdString()) << qPrintable(err);
    }

    // A second launch hands over what exists, and fails when nothing does.
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    const struct {
        QStringList arguments;
        bool succeeds;
        QStringList lines, opened;
    } cases[] = {
        {{missing, picture}, true, {missingLine}, {picture}},
        {{missing, gone}, false, {missingLine, goneLine}, {}},
    };
    // Both rows name a missing document, but the first also has one that exists, and that is
    // enough for success. The second expects both lines in the order of the arguments and an empty
    // queue.
    for (const auto& c : cases) {
        const QString what = c.arguments.join(u' ');
        QProcess second;
        second.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), c.arguments);
        ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000)) << qPrintable(what);
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit) << qPrintable(what);
        // Comparing with zero accepts any failure code.
        EXPECT_EQ(second.exitCode() == 0, c.succeeds) << qPrintable(what);
        const QString err = QString::fromLocal8Bit(second.readAllStandardError());
        EXPECT_EQ(missingLines(err), c.lines.join(u'\n').toStdString()) << qPrintable(what + u'\n' + err);
        QStringList opened;
        for (const PinnetState& r : queuedRecords(app)) opened.append(r.value(StateKey::URL).toString());
        EXPECT_EQ(opened.join(u'|').toStdString(), c.opened.join(u'|').toStdString()) << qPrintable(what);
    }
}

// Starts the real executable with arguments as bytes, as a shell passes a name that is
// not UTF-8 (QProcess would convert the texts as Qt does and lose those bytes). The
// child's arguments and environment are made here, before the fork.
void startWithByteArguments(QProcess& process, const QList<QByteArray>& arguments, const QProcessEnvironment& env) {
    // Owns the bytes that argv and envp point into. The pointers stay good as long as storage
    // lives and is not changed.
    struct Exec {
        QList<QByteArray> storage;
        std::vector<char*> argv, envp;
    };
    // The lambda below keeps a share of this, so the memory outlives this function and is still
    // there when the child runs.
    auto exec = std::make_shared<Exec>();
    exec->storage.append(QByteArray(GLIMMERDECK_EXECUTABLE));
    exec->storage.append(arguments);
    const qsizetype argc = exec->storage.size();
    for (const QString& entry : env.toStringList()) exec->storage.append(entry.toUtf8());
    // The first argc entries are the program and its arguments, the rest are the environment. With
    // one argument argc is 2, so entries 0 and 1 go to argv and everything from 2 on to envp.
    // Pointers are collected once storage is complete, so no later append can disturb them.
    for (qsizetype i = 0; i < exec->storage.size(); ++i)
        (i < argc ? exec->argv : exec->envp).push_back(exec->storage[i].data());
    // execve finds the end of each array by its null pointer.
    exec->argv.push_back(nullptr);
    exec->envp.push_back(nullptr);
    // QProcess refuses to start without a program, though the modifier replaces the child before
    // QProcess would run it.
    process.setProgram(QStringLiteral(GLIMMERDECK_EXECUTABLE));
    // This runs in the child between fork and exec, where allocating could deadlock if another
    // thread held the heap's lock at the fork. It therefore makes system calls only. A successful
    // execve does not return; if it fails, the child ends with 127, as shells report a command
    // they cannot run.
    process.setChildProcessModifier([exec] {
        ::execve(exec->argv[0], exec->argv.data(), exec->envp.data());
        ::_exit(127);
    });
    process.start();
}

// A file whose name is not UTF-8 ("bad" and the bytes FF FE) opens as any other: from the
// real executable's command line, from a second launch, which hands it to the running
// instance's openFiles as a file URL, from a file URL given to openFiles by another
// program, and in a folder opened as a slide show.
TEST(Server, ANameThatIsNotUTF8OpensFromTheCommandLineAndTheBus) {
    QTemporaryDir dir;
    // These names are handled as bytes throughout and the files are made with system calls, so no
    // text conversion can alter them on the way to the disk.
    const QByteArray name = QFile::encodeName(dir.path()) + "/bad\xff\xfe.png";
    const QByteArray folder = QFile::encodeName(dir.path()) + "/show\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    for (const QByteArray& path : {name, folder + "/frame\xff.png"}) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray picture = pngBytes(30, 20);
        EXPECT_EQ(::write(fd, picture.constData(), size_t(picture.size())), picture.size());
        ::close(fd);
    }

    // The first launch opens it.
    {
        QTemporaryDir home;
        QProcess first;
        first.setProcessChannelMode(QProcess::SeparateChannels);
        startWithByteArguments(first, {name}, desktop::environmentWithHome(home.path()));
        ASSERT_TRUE(first.waitForStarted(10000));
        // The pattern leaves open how the two odd bytes are shown in the title and fixes just the
        // readable parts around them.
        EXPECT_TRUE(waitUntil([&] { return showsWindowNamed(first, QStringLiteral("^bad.*\\.png$")); }, 30000));
        first.terminate();
        EXPECT_TRUE(waitUntil([&] { return first.state() == QProcess::NotRunning; }, 15000));
        const QByteArray err = first.readAllStandardError();
        EXPECT_FALSE(err.contains("no such file")) << err.constData();
        EXPECT_FALSE(err.contains("Failed:")) << err.constData();
    }

    // Through the bus: the paths the loaders opened, as the system names them.
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    // Turns each record's URL back into the bytes of a file name. Comparing bytes proves that FF
    // and FE survived, which comparing displayed text would not.
    const auto openedNames = [&] {
        QList<QByteArray> names;
        for (const PinnetState& r : queuedRecords(app)) {
            const orvel::Url url = orvel::URLWithStringOrPath(r.value(StateKey::URL).toString());
            names.append(orvel::encodeFileName(url.path()));
        }
        return names;
    };
    QProcess second;
    // The unchanged environment leads this launch to the same session bus, where it finds the
    // instance above.
    startWithByteArguments(second, {name}, QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    EXPECT_EQ(openedNames(), QList<QByteArray>{name});

    QDBusMessage call = QDBusMessage::createMethodCall(GlimmerdeckServer::serviceName, GlimmerdeckServer::objectPath,
                                                       GlimmerdeckServer::interfaceName, QStringLiteral("openFiles"));
    call.setArguments({QStringList{orvel::Url::fileURLWithPath(orvel::decodeFileName(name)).absoluteString(),
                                   orvel::Url::fileURLWithPath(orvel::decodeFileName(folder)).absoluteString()}});
    {
        // Another program's connection.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        // The call is asynchronous because the application that must reply lives in this same
        // thread's event loop; a blocking call would keep it from answering.
        const QDBusPendingCall pending = other.asyncCall(call, 20000);
        ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }, 20000));
        EXPECT_TRUE(QDBusPendingReply<bool>(pending).value()) << qPrintable(pending.error().message());
    }
    // The block above has ended by now, so no QDBusConnection object still holds the connection
    // and it really closes. That also frees the name "other" for the next test.
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    QList<QByteArray> names = openedNames();
    std::sort(names.begin(), names.end());
    // The folder gives one record under its own path, not one for the frame inside it.
    EXPECT_EQ(names, (QList<QByteArray>{name, folder})) << "a picture and a slide show";
}

// What openFiles is given and cannot open says so, once each, as a picture that does
// not decode does: a loop of links and a folder whose only picture lies deeper than the
// walk goes. A file that is not there stays silent.
TEST(Server, WhatOpenFilesCannotOpenFailsOnceWithItsLineAndABeep) {
    QTemporaryDir dir;
    const QString loop = dir.filePath(QStringLiteral("loop-a"));
    // Each link names the other, and a relative target is looked up in the link's own folder, so
    // following either one goes round without end.
    ASSERT_EQ(::symlink("loop-b", QFile::encodeName(loop).constData()), 0);
    ASSERT_EQ(::symlink("loop-a", QFile::encodeName(dir.filePath(QStringLiteral("loop-b"))).constData()), 0);
    const QString deep = dir.filePath(QStringLiteral("deep"));
    QString deepest = deep;
    // The loop includes its limit, so it adds one level more than MaxSlideShowDepth: a limit of 3
    // would give deep/d/d/d/d, with the picture in the last.
    for (int level = 0; level <= MaxSlideShowDepth; ++level) deepest += QStringLiteral("/d");
    ASSERT_TRUE(QDir().mkpath(deepest));
    ASSERT_TRUE(QImage(QSize(6, 4), QImage::Format_RGB888).save(deepest + QStringLiteral("/only.png"), "PNG"));

    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    // Takes away any beep left from launching, so that the check at the end concerns this call
    // alone.
    app->takeBeep();
    {
        // Loader threads can log too, so the captured lines are touched under their lock.
        std::lock_guard guard(testsupport::logLock);
        testsupport::logged.clear();
    }
    orvel::setLogSink(testsupport::captureLog);
    QDBusMessage call = QDBusMessage::createMethodCall(GlimmerdeckServer::serviceName, GlimmerdeckServer::objectPath,
                                                       GlimmerdeckServer::interfaceName, QStringLiteral("openFiles"));
    call.setArguments({QStringList{loop, deep, dir.filePath(QStringLiteral("missing.png"))}});
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        const QDBusPendingCall pending = other.asyncCall(call, 20000);
        ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }, 20000));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    // Besides checking the queue, this waits for the loaders to end. It must come before the log
    // is read, or a late failure line could be missed.
    EXPECT_TRUE(queuedRecords(app).isEmpty());
    QStringList failed;
    {
        std::lock_guard guard(testsupport::logLock);
        for (const QString& line : testsupport::logged)
            if (line.contains(QStringLiteral("Failed: "))) failed.append(line.mid(line.indexOf(QStringLiteral("Failed: "))));
    }
    // Ends the capture before the lines are compared, so later logging no longer lands in it.
    orvel::setLogSink(nullptr);
    failed.sort();
    // Listed in sorted order, "deep" before "loop", to match the sort above. Comparing the whole
    // list also catches a repeated line or one for missing.png.
    const QStringList expected{QStringLiteral("Failed: ") + orvel::Url::fileURLWithPath(deep).absoluteString(),
                               QStringLiteral("Failed: ") + orvel::Url::fileURLWithPath(loop).absoluteString()};
    EXPECT_EQ(failed.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    EXPECT_TRUE(app->takeBeep());
}

TEST(Server, ARefusedNameLeavesTheApplicationWithoutItsServer) {
    // Another connection holds the name first.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    // The name has to be taken before the application launches, since the test is about its
    // registration being refused.
    ASSERT_TRUE(other.registerService(GlimmerdeckServer::serviceName));
    {
        RunningApplication app(false);
        // The server object still exists after the refusal; isRegistered tells the two states
        // apart.
        ASSERT_TRUE(app->server());
        EXPECT_FALSE(app->server()->isRegistered());
        EXPECT_TRUE(app->mainMenuWindow());  // launching went on
    }
    // The name is given back explicitly because the variable still refers to the connection, so
    // disconnecting alone would not close it yet. The inner block has already ended the
    // application by then.
    other.unregisterService(GlimmerdeckServer::serviceName);
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

}  // namespace server_test
