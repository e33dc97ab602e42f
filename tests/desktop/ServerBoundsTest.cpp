// Requests from other processes against the loaders' bounds: at most sixteen pictures
// load at once, a burst beyond the waiting line is refused, and a loader the system
// gives no thread for is answered, never thrown.
#include "DesktopSupport.h"

#include "GlimmerdeckServer.h"
#include "PictureLoader.h"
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

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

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
    EXPECT_TRUE(waitUntil([&] { return app->runningWorkers() == 0; }, 30000));
    app->lockWindows();
    const qsizetype count = app->viewsToOpen().size();
    app->unlockWindows();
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
    EXPECT_EQ(app->loadsWaiting(), 44);
    EXPECT_EQ(app->threadCounters().nThreadsInit(), 60);

    held.release();
    EXPECT_EQ(queuedViews(app), 60);
    EXPECT_EQ(held.askedAndMost(), std::make_pair(60, 16));
    EXPECT_EQ(app->threadCounters().nThreadsInit(), 0);
}

TEST(ServerBounds, ABurstBeyondTheWaitingLineAndALoaderWithoutAThreadAreRefused) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    orvel::setLogSink(captureLog);
    testsupport::LoopbackHttpServer http;
    testsupport::HeldAnswers held(http, testsupport::encodedPicture(10, 8).toStdString(), "image/png");
    Caller caller;

    // Sixteen load, four may wait; the rest of the burst is refused, said once.
    app->server()->setWaitingBound(4);
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < 24; ++i) calls.append(caller.openURL(pictureURL(http, "burst" + std::to_string(i))));
    QList<bool> expected(20, true);
    expected += QList<bool>(4, false);
    EXPECT_EQ(Caller::answers(calls), expected);
    EXPECT_EQ(linesWith(QStringLiteral("refused")).size(), 1);
    held.release();
    EXPECT_EQ(queuedViews(app), 20);
    // Once the line is short again, calls are taken.
    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "after"))}), QList<bool>{true});
    EXPECT_EQ(queuedViews(app), 21);

    // No thread to be had: the call answers false, the load fails as a failed load does,
    // and the application goes on.
    app->workers().setThreadCreationFails(true);
    const QString refused = pictureURL(http, "nothread");
    EXPECT_EQ(Caller::answers({caller.openURL(refused)}), QList<bool>{false});
    app->workers().setThreadCreationFails(false);
    EXPECT_EQ(linesWith(QStringLiteral("Failed: ")), QStringList{QStringLiteral("Failed: ") + refused});
    EXPECT_TRUE(app->takeBeep());
    EXPECT_EQ(app->threadCounters().nThreadsInit(), 0);
    EXPECT_TRUE(http.requestsFor("/nothread.png").empty());
    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "again"))}), QList<bool>{true});
    EXPECT_EQ(queuedViews(app), 22);
    orvel::setLogSink(nullptr);
}

}  // namespace server_bounds_test
