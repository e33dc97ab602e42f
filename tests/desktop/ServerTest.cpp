#include "DesktopSupport.h"

#include "GlimmerdeckServer.h"
#include "PinnetDelegate.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace {

// Calls the running application's openURL as another process does, with the event loop
// running so the application can answer; the printed answer, or empty.
QString callOpenURL(const QString& url, const QString& referrer, const QString& interval) {
    QProcess p;
    p.start(QStringLiteral("gdbus"),
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"), QStringLiteral("5"),
             QStringLiteral("--dest"), GlimmerdeckServer::serviceName, QStringLiteral("--object-path"),
             GlimmerdeckServer::objectPath, QStringLiteral("--method"),
             GlimmerdeckServer::interfaceName + QStringLiteral(".openURL"), QStringLiteral("--"), u'\'' + url + u'\'',
             u'\'' + referrer + u'\'', interval});
    if (!waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000)) p.kill();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST(Server, OpenURLOverTheSessionBusAnswersAndOpensAsAURLPanelWould) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server());
    ASSERT_TRUE(app->server()->isRegistered());
    QList<OpenRequest> opened;
    app->setOpenHandler([&](const OpenRequest& r) { opened.append(r); });

    struct Case {
        const char* what;
        QString url, referrer, interval;
        bool answer;
        OpenRequest expected;  // when answered true
    };
    const Case cases[] = {
        {"a loopback picture", QStringLiteral("http://127.0.0.1:9/pic.png"), QStringLiteral("http://127.0.0.1:9/"),
         QStringLiteral("30.5"), true,
         {QStringLiteral("http://127.0.0.1:9/pic.png"), QStringLiteral("http://127.0.0.1:9/"), false, 30.5, {}, false}},
        {"a missing file, negative interval", QStringLiteral("file:///nonexistent/missing.png"), QString(),
         QStringLiteral("-5.0"), true, {QStringLiteral("file:///nonexistent/missing.png"), QString(), true, 0, {}, false}},
        {"ftp to nothing, interval too large", QStringLiteral("ftp://127.0.0.1:9/nothing"), QString(),
         QStringLiteral("100000.0"), true, {QStringLiteral("ftp://127.0.0.1:9/nothing"), QString(), false, 9999, {}, false}},
        {"an empty URL", QString(), QString(), QStringLiteral("1.0"), false, {}},
        {"text that is no URL", QStringLiteral("no url here"), QString(), QStringLiteral("1.0"), false, {}},
    };
    for (const Case& c : cases) {
        opened.clear();
        EXPECT_EQ(callOpenURL(c.url, c.referrer, c.interval), c.answer ? QStringLiteral("(true,)")
                                                                       : QStringLiteral("(false,)"))
            << c.what;
        if (c.answer) {
            ASSERT_EQ(opened.size(), 1) << c.what;
            EXPECT_EQ(opened[0], c.expected) << c.what;
        } else {
            EXPECT_TRUE(opened.isEmpty()) << c.what;
        }
    }
}

TEST(Server, ASecondLaunchHandsItsDocumentsToTheRunningInstanceAndEnds) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    QList<OpenRequest> opened;
    app->setOpenHandler([&](const OpenRequest& r) { opened.append(r); });

    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    const QString state = dir.filePath(QStringLiteral("Desk.plist"));
    QProcess second;
    second.setWorkingDirectory(dir.path());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(GLIMMERDECK_EXECUTABLE),
                 {QStringLiteral("picture.png"), QStringLiteral("http://127.0.0.1:9/cam.jpg"), state});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    // The file opens as a local picture, the state file takes its own road, the URL opens
    // as the server's requests do.
    const QList<OpenRequest> expected = {
        {QFileInfo(picture).absoluteFilePath(), QString(), true, 0, {}, false},
        {QStringLiteral("http://127.0.0.1:9/cam.jpg"), QString(), false, 0, {}, false},
    };
    EXPECT_EQ(opened, expected);
}

TEST(Server, ARefusedNameLeavesTheApplicationWithoutItsServer) {
    // Another connection holds the name first.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    ASSERT_TRUE(other.registerService(GlimmerdeckServer::serviceName));
    {
        RunningApplication app(false);
        ASSERT_TRUE(app->server());
        EXPECT_FALSE(app->server()->isRegistered());
        EXPECT_TRUE(app->mainMenuWindow());  // launching went on
    }
    other.unregisterService(GlimmerdeckServer::serviceName);
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}
