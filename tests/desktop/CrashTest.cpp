// A crash a few seconds after the user's changes keeps them. A run of this program plays
// the user's session with real input (a picture made a favorite from its contextual
// menu, a camera opened from the URL panel, the menu-bar window dragged by its title
// bar, a new state saved), then dies by `kill -9`; the real application launched next
// in the same home finds the favorite, the camera's URL, the bar's place and the state.
#include "DesktopSupport.h"
#include "MenuDriving.h"
#include "URLPanelDriving.h"

#include "settings/History.h"
#include "settings/Preferences.h"

#include "interface/FrameAutosave.h"
#include "interface/NameEditor.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace crash_test {

// Set for the run that plays the session: the camera's URL.
constexpr char cameraVariable[] = "GLIMMERDECK_TEST_CAMERA";
const QString frameKey = QStringLiteral("NSWindow Frame MainMenu");

QString picturePath(const QString& home) { return home + QStringLiteral("/picture.png"); }
// What the session did, written by it once it is done: the bar's saved frame record and
// its place on the screen.
QString sessionPath(const QString& home) { return home + QStringLiteral("/session.plist"); }

qsizetype pinnetCount(PinnetDelegate& app) {
    app.registry().lock();
    const qsizetype n = app.registry().windows().size();
    app.registry().unlock();
    return n;
}

// The user's session, in the run started by the test below; it waits to be killed.
void playSession(const QString& home, const QString& camera) {
    RunningApplication app(false);
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar));
    PinnetWindow* picture = desktop::openFile(app, picturePath(home), QPoint(620, 520));
    ASSERT_TRUE(picture);

    ASSERT_TRUE(desktop::clickWith(picture->geometry().center(), 3));
    QMenu* contextual = desktop::openPopup();
    ASSERT_TRUE(contextual);
    ASSERT_TRUE(desktop::choose(contextual, {QStringLiteral("Add to Favorites")}));
    ASSERT_EQ(Preferences::sharedPreferences().favorites().size(), 1);

    URLPanel* panel = desktop::openURLPanelFromMenu(*app);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(desktop::typeInto(panel->url->lineEdit(), camera));
    ASSERT_TRUE(desktop::typeInto(panel->interval, QStringLiteral("7")));
    ASSERT_TRUE(desktop::clickButton(panel, QStringLiteral("openButton")));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 2; }, 15000));
    ASSERT_TRUE(waitUntil([&] { return Preferences::sharedPreferences().history().intervalOfURL(camera) == 7; }));

    // The bar is dragged; its new frame is saved once the application learns of the move.
    const QRect at = desktop::xGeometry(bar);
    const QString before = orvel::UserDefaults::standardUserDefaults().stringForKey(frameKey);
    const QPoint title(at.x() + 200, at.y() - 8);
    ASSERT_TRUE(desktop::drag(title, title + QPoint(-150, 300)));
    ASSERT_TRUE(waitUntil([&] { return desktop::xGeometry(bar) == at.translated(-150, 300); }));
    QString record;
    ASSERT_TRUE(waitUntil([&] {
        record = orvel::UserDefaults::standardUserDefaults().stringForKey(frameKey);
        return record != before && orvel::frameFromRecordString(record) == orvel::windowFrame(bar);
    }));

    // New State... asks for the name in a modal editor, inside the menu's click: Return
    // takes the proposed one.
    bool answered = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        orvel::NameEditor* editor = orvel::NameEditor::loaded();
        if (answered || !editor || !editor->isVisible()) return;
        answered = true;
        if (!QTest::qWaitForWindowExposed(editor) || !desktop::clickAt(desktop::centreOf(editor->nameField)) ||
            !desktop::pressKeys({QStringLiteral("Return")})) {
            ADD_FAILURE() << "the name editor was not answered";
            editor->reject();
        }
    });
    driver.start(50);
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("File"), {QStringLiteral("States"), QStringLiteral("New State...")}));
    driver.stop();
    ASSERT_TRUE(waitUntil([&] { return app->states().currentStateName() == QStringLiteral("Set 1.plist"); }));

    const QRect placed = desktop::xGeometry(bar);
    ASSERT_TRUE(orvel::writePropertyListToFile(
        QVariantMap{{QStringLiteral("Frame"), record},
                    {QStringLiteral("Place"), QVariantList{placed.x(), placed.y(), placed.width(), placed.height()}}},
        sessionPath(home), true, true));
    waitUntil([] { return false; }, 120000);
}

TEST(CrashOnTheDesktop, AKillSecondsAfterTheChangesKeepsThemAndTheNextLaunchReopensTheState) {
    const QString given = qEnvironmentVariable(desktop::childHomeVariable);
    if (!given.isEmpty()) {
        playSession(given, qEnvironmentVariable(cameraVariable));
        return;
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QImage raster(QSize(90, 70), QImage::Format_RGB888);
    raster.fill(qRgb(200, 120, 40));
    ASSERT_TRUE(raster.save(picturePath(home.path()), "PNG"));
    testsupport::LoopbackHttpServer cameras;
    const std::string png = testsupport::encodedPicture(40, 30).toStdString();
    cameras.setHandler([png](const testsupport::HttpRequestRecord&) { return testsupport::HttpAnswer::ok(png, "image/png"); });
    const QString camera = QString::fromStdString(cameras.url("/harbour.png"));

    QProcessEnvironment env = desktop::environmentWithHome(home.path());
    QProcess session;
    env.insert(QString::fromLatin1(desktop::childHomeVariable), home.path());
    env.insert(QString::fromLatin1(cameraVariable), camera);
    session.setProcessEnvironment(env);
    session.setProcessChannelMode(QProcess::ForwardedChannels);
    session.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=CrashOnTheDesktop.AKillSecondsAfterTheChangesKeepsThemAndTheNextLaunchReopensTheState")});
    ASSERT_TRUE(session.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(sessionPath(home.path())) || session.state() == QProcess::NotRunning; },
                          90000));
    ASSERT_EQ(session.state(), QProcess::Running) << "the session did not get through";
    QTest::qWait(3000);
    session.kill();
    ASSERT_TRUE(session.waitForFinished(10000));
    EXPECT_EQ(session.exitStatus(), QProcess::CrashExit);

    const QVariantMap played = orvel::propertyListFromFile(sessionPath(home.path())).toMap();
    const QVariantMap preferences =
        orvel::propertyListFromFile(home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist"))).toMap();
    const QVariantList favorites = preferences.value(QStringLiteral("Favorites")).toList();
    ASSERT_EQ(favorites.size(), 1);
    EXPECT_TRUE(favorites[0].toMap().value(QStringLiteral("URL")).toString().endsWith(QStringLiteral("/picture.png")));
    EXPECT_EQ(preferences.value(QStringLiteral("URLHistory")).toStringList(), QStringList{camera});
    EXPECT_EQ(preferences.value(QStringLiteral("IntervalHistory")).toList().value(0).toDouble(), 7.0);
    EXPECT_EQ(preferences.value(QStringLiteral("LastUsedState")).toString(), QStringLiteral("Set 1.plist"));
    const std::optional<QRectF> frame = orvel::frameFromRecordString(preferences.value(frameKey).toString());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame, orvel::frameFromRecordString(played.value(QStringLiteral("Frame")).toString()));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("data/Glimmerdeck/Set 1.plist"))));

    // The next launch reopens the state: the picture shows, the bar where it was dragged.
    QProcess next;
    next.setProcessEnvironment(desktop::environmentWithHome(home.path()));
    next.setProcessChannelMode(QProcess::ForwardedChannels);
    next.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {});
    ASSERT_TRUE(next.waitForStarted(10000));
    EXPECT_TRUE(waitUntil([&] { return !desktop::visibleWindows(next.processId(), QStringLiteral("picture.png")).isEmpty(); },
                          30000));
    QStringList bar;
    EXPECT_TRUE(waitUntil([&] { return !(bar = desktop::visibleWindows(next.processId(), QStringLiteral("Glimmerdeck"))).isEmpty(); },
                          30000));
    const QVariantList place = played.value(QStringLiteral("Place")).toList();
    ASSERT_EQ(place.size(), 4);
    const QRect placed(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
    if (!bar.isEmpty()) {
        EXPECT_TRUE(waitUntil([&] { return desktop::xGeometry(bar.first().toULongLong()) == placed; }));
    }
    next.terminate();
    EXPECT_TRUE(waitUntil([&] { return next.state() == QProcess::NotRunning; }, 20000));
}

}  // namespace crash_test
