// Requests from other processes against the loaders' bounds: at most sixteen pictures
// load at once, a burst beyond the waiting line or beyond what memory holds is refused,
// and a loader the system gives no thread for is answered, never thrown. A flood of
// them leaves the real program answering and quitting.
#include "DesktopSupport.h"

#include "opening/GlimmerdeckServer.h"
#include "opening/MemoryUse.h"
#include "opening/PictureLoaders.h"
#include "PinnetDelegate.h"

#include "platform/Log.h"
#include "support/HeldAnswers.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include "support/LogCapture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include <sys/resource.h>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace server_bounds_test {

using testsupport::captureLog;
using testsupport::logged;
using testsupport::logLock;

QStringList linesWith(const QString& part) {
    std::lock_guard guard(logLock);
    QStringList found;
    for (const QString& line : logged)
        if (line.contains(part)) found.append(line);
    return found;
}

// A second connection to the session bus, as another process would have; calls go out
// at once and are answered while the event loop runs.
class Caller {
public:
    Caller() : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"))) {}
    ~Caller() { QDBusConnection::disconnectFromBus(QStringLiteral("caller")); }
    QDBusPendingCall openURL(const QString& url) {
        QDBusMessage message = QDBusMessage::createMethodCall(GlimmerdeckServer::serviceName, GlimmerdeckServer::objectPath,
                                                              GlimmerdeckServer::interfaceName, QStringLiteral("openURL"));
        message.setArguments({url, QString(), 0.0});
        return _bus.asyncCall(message, 10000);
    }
    // The answers of the calls, in order; false for a call that got none.
    static QList<bool> answers(QList<QDBusPendingCall> calls) {
        EXPECT_TRUE(waitUntil([&] {
            return std::all_of(calls.begin(), calls.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
        }, 20000));
        QList<bool> result;
        for (const QDBusPendingCall& call : calls) {
            QDBusPendingReply<bool> reply(call);
            result.append(reply.isValid() && reply.value());
        }
        return result;
    }

private:
    QDBusConnection _bus;
};

QString pictureURL(testsupport::LoopbackHttpServer& http, const std::string& name) {
    return QString::fromStdString(http.url("/" + name + ".png"));
}

// The prepared views, once every loader has ended; the timer is stopped, so they wait.
qsizetype queuedViews(RunningApplication& app) {
    EXPECT_TRUE(waitUntil([&] { return app->loaders().runningWorkers() == 0; }, 30000));
    app->registry().lock();
    const qsizetype count = app->registry().viewsToOpen().size();
    app->registry().unlock();
    return count;
}

TEST(ServerBounds, SixtyURLsOverTheBusLoadSixteenAtOnceAndAllOpen) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    testsupport::LoopbackHttpServer http;
    testsupport::HeldAnswers held(http, testsupport::encodedPicture(10, 8).toStdString(), "image/png");
    Caller caller;

    QList<QDBusPendingCall> calls;
    for (int i = 0; i < 60; ++i) calls.append(caller.openURL(pictureURL(http, "sixty" + std::to_string(i))));
    EXPECT_EQ(Caller::answers(calls), QList<bool>(60, true));
    ASSERT_TRUE(waitUntil([&] { return held.askedAndMost().first >= 16; }, 20000));
    QTest::qWait(200);  // no seventeenth request comes
    EXPECT_EQ(held.askedAndMost(), std::make_pair(16, 16));
    EXPECT_EQ(app->loaders().loadsWaiting(), 44);
    EXPECT_EQ(app->loaders().threadCounters().nThreadsInit(), 60);

    held.release();
    EXPECT_EQ(queuedViews(app), 60);
    EXPECT_EQ(held.askedAndMost(), std::make_pair(60, 16));
    EXPECT_EQ(app->loaders().threadCounters().nThreadsInit(), 0);
}

TEST(ServerBounds, ABurstBeyondTheWaitingLineAndALoaderWithoutAThreadAreRefused) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    orvel::setLogSink(captureLog);
    {
        std::lock_guard guard(logLock);
        logged.clear();  // lines of earlier tests in this process
    }
    testsupport::LoopbackHttpServer http;
    testsupport::HeldAnswers held(http, testsupport::encodedPicture(10, 8).toStdString(), "image/png");
    Caller caller;

    // Sixteen load, four may wait; the rest of the burst is refused, said once. Each call
    // is judged as it reaches the server, and a connection that has just started may hand
    // a burst over in another order than it was sent: how many are refused is what the
    // bound promises, not which. Memory to spare throughout: the machine's own figures
    // change with whatever else runs.
    app->server()->setMemoryUse([] { return MemoryUse{}; });
    app->server()->setWaitingBound(4);
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < 24; ++i) calls.append(caller.openURL(pictureURL(http, "burst" + std::to_string(i))));
    const QList<bool> answers = Caller::answers(calls);
    EXPECT_EQ(answers.count(true), 20) << ::testing::PrintToString(answers);
    EXPECT_EQ(answers.count(false), 4) << ::testing::PrintToString(answers);
    EXPECT_EQ(linesWith(QStringLiteral("refused")).size(), 1);
    held.release();
    EXPECT_EQ(queuedViews(app), 20);
    // Once the line is short again, calls are taken.
    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "after"))}), QList<bool>{true});
    EXPECT_EQ(queuedViews(app), 21);

    // No thread to be had: the call answers false, the load fails as a failed load does,
    // and the application goes on.
    app->loaders().workers().setThreadCreationFails(true);
    const QString refused = pictureURL(http, "nothread");
    EXPECT_EQ(Caller::answers({caller.openURL(refused)}), QList<bool>{false});
    app->loaders().workers().setThreadCreationFails(false);
    EXPECT_EQ(linesWith(QStringLiteral("Failed: ")), QStringList{QStringLiteral("Failed: ") + refused});
    EXPECT_TRUE(app->takeBeep());
    EXPECT_EQ(app->loaders().threadCounters().nThreadsInit(), 0);
    EXPECT_TRUE(http.requestsFor("/nothread.png").empty());
    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "again"))}), QList<bool>{true});
    EXPECT_EQ(queuedViews(app), 22);
    app->server()->setMemoryUse(currentMemoryUse);
    orvel::setLogSink(nullptr);
}

TEST(ServerBounds, RequestsAreRefusedWhileWhatIsStillToOpenWouldNotFitInMemory) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    orvel::setLogSink(captureLog);
    {
        std::lock_guard guard(logLock);
        logged.clear();
    }
    testsupport::LoopbackHttpServer http;
    testsupport::HeldAnswers held(http, testsupport::encodedPicture(10, 8).toStdString(), "image/png");
    Caller caller;

    // An address-space limit that leaves room for three pinnets still to open.
    const qint64 each = pendingPinnetBytes();
    qint64 limit = 4 * each;
    app->server()->setMemoryUse([&limit] { return MemoryUse{0, limit, 0, std::nullopt}; });
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < 5; ++i) calls.append(caller.openURL(pictureURL(http, "memory" + std::to_string(i))));
    // Three fit, whichever three reach the server first.
    const QList<bool> answers = Caller::answers(calls);
    EXPECT_EQ(answers.count(true), 3) << ::testing::PrintToString(answers);
    EXPECT_EQ(answers.count(false), 2) << ::testing::PrintToString(answers);
    EXPECT_EQ(linesWith(QStringLiteral("Memory runs short")).size(), 1);
    // Loaded and waiting for their windows, they are still to open.
    held.release();
    EXPECT_EQ(queuedViews(app), 3);
    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "stillfull"))}), QList<bool>{false});
    // Room for more: taken again.
    limit = 8 * each;
    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "roomagain"))}), QList<bool>{true});
    EXPECT_EQ(queuedViews(app), 4);
    app->server()->setMemoryUse(currentMemoryUse);
    orvel::setLogSink(nullptr);
}

}  // namespace server_bounds_test

namespace server_flood_test {

// The process's windows on the screen, as the window manager lists them.
int visibleWindowsOf(qint64 pid) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                        QString::number(pid)});
    p.waitForFinished(10000);
    return int(QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size());
}

TEST(ServerFlood, AFloodOfOpenRequestsUnderAnAddressLimitLeavesTheApplicationAnsweringAndQuitting) {
    // Webcams, pictures, texts that are no pictures and files, a fifth of them each, sent
    // at once to the real program running under an address-space limit.
    constexpr int rounds = 20;
    constexpr rlim_t addressLimit = rlim_t(1536) << 20;
    QTemporaryDir home;
    QProcessEnvironment env = desktop::environmentWithHome(home.path());
    testsupport::LoopbackHttpServer http;
    const std::string cam = testsupport::encodedPicture(320, 240).toStdString();
    const std::string picture = testsupport::encodedPicture(200, 150).toStdString();
    http.setHandler([&](const testsupport::HttpRequestRecord& request) {
        const std::string path = request.path();
        if (path.rfind("/cam", 0) == 0) return testsupport::HttpAnswer::ok(cam, "image/png");
        if (path.rfind("/pic", 0) == 0) return testsupport::HttpAnswer::ok(picture, "image/png");
        return testsupport::HttpAnswer::ok("no picture here", "text/plain");
    });
    const QByteArray fileBytes = testsupport::encodedPicture(120, 90);
    QStringList files;
    for (int i = 0; i < rounds * 5; ++i) {
        QFile f(home.filePath(QStringLiteral("file%1.png").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(fileBytes) == fileBytes.size());
        files.append(f.fileName());
    }

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.setChildProcessModifier([addressLimit] {
        const rlimit limit{addressLimit, addressLimit};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    app.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QDBusConnection flood = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flood"));
    QDBusConnection watcher = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher"));
    auto call = [](const QString& method, const QVariantList& arguments) {
        QDBusMessage m = QDBusMessage::createMethodCall(GlimmerdeckServer::serviceName, GlimmerdeckServer::objectPath,
                                                        GlimmerdeckServer::interfaceName, method);
        m.setArguments(arguments);
        return m;
    };
    auto activate = [&] { return watcher.call(call(QStringLiteral("activate"), {}), QDBus::Block, 5000); };
    ASSERT_TRUE(waitUntil([&] { return activate().type() == QDBusMessage::ReplyMessage; }, 30000));

    auto openURL = [&](const std::string& path, double interval) {
        return flood.asyncCall(call(QStringLiteral("openURL"), {QString::fromStdString(http.url(path)), QString(), interval}),
                               60000);
    };
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < rounds; ++i) {
        calls.append(openURL("/cam" + std::to_string(2 * i) + ".png", 1));
        calls.append(openURL("/cam" + std::to_string(2 * i + 1) + ".png", 1));
        calls.append(openURL("/pic" + std::to_string(i) + ".png", 0));
        calls.append(openURL("/bad" + std::to_string(i) + ".txt", 0));
        calls.append(flood.asyncCall(call(QStringLiteral("openFiles"), {files.mid(5 * i, 5)}), 60000));
    }
    // Until every call is answered and the windows stop coming, the application answers
    // each time within a second.
    QElapsedTimer watching;
    watching.start();
    int windows = -1;
    QElapsedTimer steady;
    steady.start();
    while (watching.elapsed() < 60000) {
        QElapsedTimer answering;
        answering.start();
        const QDBusMessage answer = activate();
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
        EXPECT_LT(answering.elapsed(), 1000) << "after " << watching.elapsed() << " ms";
        ASSERT_EQ(app.state(), QProcess::Running);
        const int now = visibleWindowsOf(app.processId());
        if (now != windows) {
            windows = now;
            steady.restart();
        }
        const bool answered =
            std::all_of(calls.begin(), calls.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
        if (answered && steady.elapsed() > 2000) break;
        QTest::qWait(200);
    }
    int accepted = 0;
    for (const QDBusPendingCall& c : calls) {
        const QDBusPendingReply<bool> reply(c);
        accepted += reply.isValid() && reply.value();
    }
    EXPECT_GT(accepted, 0);

    app.terminate();
    EXPECT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 5000));
    if (app.state() != QProcess::NotRunning) app.kill();
    app.waitForFinished(5000);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // The run's own preferences, the web pictures it opened among them.
    const QVariantMap preferences =
        orvel::propertyListFromFile(home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist"))).toMap();
    EXPECT_TRUE(preferences.value(QStringLiteral("URLHistory")).toStringList().join(u' ').contains(QStringLiteral("/cam")));
    QDBusConnection::disconnectFromBus(QStringLiteral("flood"));
    QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
}

}  // namespace server_flood_test
