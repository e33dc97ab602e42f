#include "DesktopSupport.h"
#include "MenuDriving.h"

#include "ImageView.h"
#include "PinnetDelegate.h"
#include "PinnetWindow.h"
#include "Preferences.h"
#include "Recording.h"

#include "platform/widgets/InterfaceLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace {

qsizetype framesBelow(const QString& folder) {
    qsizetype n = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++n;
    return n;
}

// A menu item of the pinnet's, as its contextual menu carries them.
struct Item {
    QAction action;
    Item(qint64 tag, PinnetWindow* window) {
        orvel::setTag(&action, tag);
        orvel::setRepresentedObject(&action, window);
    }
};

}  // namespace

// A camera pinnet titled Harbour records raw frames from the record command, its items
// showing the mode; the replay command then opens a replay pinnet titled after it, once
// per command. A pinnet that is not a camera offers neither.
TEST(RecordingOnTheDesktop, RecordAndReplayCommandsOnACamera) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(false);
    setRecordingFreeSpaceFloor(0);
    QDir(recordingsFolder()).removeRecursively();
    testsupport::LoopbackHttpServer server;
    std::atomic<int> served{0};
    server.setHandler([&](const testsupport::HttpRequestRecord&) {
        const int n = ++served;
        return testsupport::HttpAnswer::ok(testsupport::encodedPicture(40, 30, "PNG", qRgb(n * 20 % 256, 90, 40))
                                               .toStdString(),
                                           "image/png");
    });
    app->loadFile(QString::fromStdString(server.url("/harbour.png")), QString(), false, 1,
                  QStringLiteral("Harbour"), false);
    PinnetWindow* camera = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        camera = app->currentWindow();
        return camera && camera->isVisible();
    }, 10000));
    ImageView* view = camera->pinnetView();
    ASSERT_TRUE(view && view->isCam());

    Item off(15, camera), raw(16, camera), picture(17, camera), replay(14, camera);
    const auto itemState = [&](const Item& item) {
        app->lockWindows();
        const PinnetDelegate::RecordItemState state = app->recordItemState(camera, orvel::tag(&item.action));
        app->unlockWindows();
        return std::pair{state.enabled, state.checked};
    };
    const auto canReplay = [&] {
        app->lockWindows();
        const bool can = app->canReplayWindow(camera);
        app->unlockWindows();
        return can;
    };
    EXPECT_EQ(itemState(off), std::pair(true, true));
    EXPECT_EQ(itemState(raw), std::pair(true, false));
    EXPECT_EQ(itemState(picture), std::pair(false, false));  // a camera without filters
    EXPECT_FALSE(canReplay());                               // it never recorded

    const QString folder = recordingsFolder() + "/127.0.0-Harbour";
    app->record(&raw.action);
    EXPECT_EQ(view->recording(), RecordingRaw);
    EXPECT_EQ(framesBelow(folder), 1);  // the picture of now, at once
    EXPECT_EQ(itemState(raw), std::pair(true, true));
    EXPECT_EQ(itemState(off), std::pair(true, false));
    EXPECT_TRUE(canReplay());
    ASSERT_TRUE(waitUntil([&] { return framesBelow(folder) >= 3; }, 10000));
    app->record(&off.action);
    EXPECT_EQ(view->recording(), RecordingOff);

    app->replay(&replay.action);
    app->replay(&replay.action);
    QList<PinnetWindow*> replays;
    ASSERT_TRUE(waitUntil([&] {
        app->lockWindows();
        replays.clear();
        for (PinnetWindow* w : app->windows())
            if (w != camera) replays << w;
        app->unlockWindows();
        return replays.size() == 2;
    }, 10000));
    for (PinnetWindow* w : replays) {
        EXPECT_EQ(w->windowTitle(), "Replay 'Harbour'");
        ASSERT_TRUE(w->pinnetView());
        EXPECT_TRUE(w->pinnetView()->isReplay());
        app->lockWindows();
        EXPECT_EQ(app->recordItemState(w, 16).enabled, false);  // a replay does not record
        EXPECT_FALSE(app->canReplayWindow(w));
        app->unlockWindows();
    }
    EXPECT_NE(replays[0]->pinnetView(), replays[1]->pinnetView());

    PinnetWindow* pasted = desktop::showPinnet(*app, QRect(500, 400, 60, 40));
    ASSERT_TRUE(pasted);
    app->lockWindows();
    for (const qint64 tag : {15, 16, 17}) EXPECT_FALSE(app->recordItemState(pasted, tag).enabled) << tag;
    EXPECT_FALSE(app->canReplayWindow(pasted));
    app->unlockWindows();
    Item pastedRaw(16, pasted);
    app->record(&pastedRaw.action);
    EXPECT_EQ(pasted->pinnetView()->recording(), RecordingOff);

    app->lockWindows();
    const QList<PinnetWindow*> open = app->windows();
    for (PinnetWindow* w : open) {
        w->terminate(true, false);
        w->hide();
    }
    app->unlockWindows();
    EXPECT_TRUE(waitUntil([&] { return app->windowsToRelease().isEmpty(); }, 10000));
    setRecordingFreeSpaceFloor(DefaultRecordingFreeSpaceFloor);
}

// The same from the menus with the pointer: Pinnet > Record > Record Downloads on the
// camera records, Pinnet > Replay Recording and the contextual menu's Replay Recording
// each open a replay pinnet with the frame number in its top-left corner; Replay is
// disabled for a camera that never recorded and for a local picture.
TEST(RecordingOnTheDesktop, RecordAndReplayFromTheMenus) {
    RunningApplication app(false);
    ASSERT_TRUE(app->mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    Preferences::sharedPreferences().setWindowAnimation(false);
    setRecordingFreeSpaceFloor(0);
    QDir(recordingsFolder()).removeRecursively();
    testsupport::LoopbackHttpServer server;
    std::atomic<int> served{0};
    server.setHandler([&](const testsupport::HttpRequestRecord&) {
        const int n = ++served;
        return testsupport::HttpAnswer::ok(testsupport::encodedPicture(80, 60, "PNG", qRgb(n * 20 % 200, 90, 40))
                                               .toStdString(),
                                           "image/png");
    });
    app->loadFile(QString::fromStdString(server.url("/harbour.png")), QString(), false, 1,
                  QStringLiteral("Harbour"), false);
    PinnetWindow* camera = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        camera = app->currentWindow();
        return camera && camera->isVisible();
    }, 10000));
    camera->move(QPoint(1100, 500));
    ASSERT_TRUE(waitUntil([&] { return camera->pos() == QPoint(1100, 500); }));
    ImageView* view = camera->pinnetView();
    ASSERT_TRUE(view && view->isCam());
    ASSERT_TRUE(desktop::clickWith(camera->geometry().center(), 1));
    ASSERT_TRUE(waitUntil([&] { return app->currentWindow() == camera; }));

    // Never recorded: no replay yet.
    QMenu* pinnetMenu = desktop::openBarMenu(app->mainMenu, QStringLiteral("Pinnet"));
    ASSERT_TRUE(pinnetMenu);
    EXPECT_FALSE(desktop::itemTitled(pinnetMenu, QStringLiteral("Replay Recording"))->isEnabled());
    QMenu* recordMenu = desktop::openSubmenus(pinnetMenu, {QStringLiteral("Record")});
    ASSERT_TRUE(recordMenu);
    EXPECT_TRUE(desktop::itemTitled(recordMenu, QStringLiteral("Don't Record"))->isChecked());
    EXPECT_TRUE(desktop::itemTitled(recordMenu, QStringLiteral("Record Downloads"))->isEnabled());
    EXPECT_FALSE(desktop::itemTitled(recordMenu, QStringLiteral("Record Displayed Picture"))->isEnabled());
    ASSERT_TRUE(desktop::closeMenus());

    const QString folder = recordingsFolder() + "/127.0.0-Harbour";
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"),
                                       {QStringLiteral("Record"), QStringLiteral("Record Downloads")}));
    EXPECT_EQ(view->recording(), RecordingRaw);
    ASSERT_TRUE(waitUntil([&] { return framesBelow(folder) >= 3; }, 10000));
    pinnetMenu = desktop::openBarMenu(app->mainMenu, QStringLiteral("Pinnet"));
    ASSERT_TRUE(pinnetMenu);
    recordMenu = desktop::openSubmenus(pinnetMenu, {QStringLiteral("Record")});
    ASSERT_TRUE(recordMenu);
    EXPECT_TRUE(desktop::itemTitled(recordMenu, QStringLiteral("Record Downloads"))->isChecked());
    desktop::photograph(QStringLiteral("record-submenu"));
    ASSERT_TRUE(desktop::choose(recordMenu, {QStringLiteral("Don't Record")}));
    EXPECT_EQ(view->recording(), RecordingOff);

    const auto replays = [&] {
        QList<PinnetWindow*> found;
        app->lockWindows();
        for (PinnetWindow* w : app->windows())
            if (w != camera && w->pinnetView() && w->pinnetView()->isReplay()) found << w;
        app->unlockWindows();
        return found;
    };
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Replay Recording")}));
    ASSERT_TRUE(waitUntil([&] { return replays().size() == 1; }, 10000));
    PinnetWindow* first = replays().first();
    EXPECT_EQ(first->windowTitle(), "Replay 'Harbour'");
    first->move(QPoint(700, 500));
    ASSERT_TRUE(waitUntil([&] { return first->pos() == QPoint(700, 500) && first->isVisible(); }));

    // The contextual menu of the camera replays once more, in a pinnet of its own.
    ASSERT_TRUE(desktop::clickWith(camera->geometry().center(), 3));
    QMenu* contextual = desktop::openPopup();
    ASSERT_TRUE(contextual);
    ASSERT_TRUE(desktop::choose(contextual, {QStringLiteral("Replay Recording")}));
    ASSERT_TRUE(waitUntil([&] { return replays().size() == 2; }, 10000));
    const QList<PinnetWindow*> both = replays();
    PinnetWindow* second = both[0] == first ? both[1] : both[0];
    EXPECT_EQ(second->windowTitle(), "Replay 'Harbour'");
    EXPECT_NE(second->pinnetView(), first->pinnetView());
    second->move(QPoint(300, 500));
    ASSERT_TRUE(waitUntil([&] { return second->pos() == QPoint(300, 500) && second->isVisible(); }));

    // The frame number's white frame at the replay's left edge, below its top.
    for (PinnetWindow* w : {first, second}) {
        const QPoint corner = w->geometry().topLeft();
        EXPECT_TRUE(waitUntil([&] {
            return QGuiApplication::primaryScreen()->grabWindow(0, corner.x() + 1, corner.y() + 5, 1, 1).toImage().pixel(0, 0) ==
                   qRgb(255, 255, 255);
        })) << qPrintable(w->windowTitle());
    }
    desktop::photograph(QStringLiteral("replays"));

    // A local picture: Replay and Record are disabled in the menu bar.
    QTemporaryDir dir;
    QImage still(90, 70, QImage::Format_RGB888);
    still.fill(qRgb(20, 120, 160));
    ASSERT_TRUE(still.save(dir.filePath(QStringLiteral("still.png"))));
    ASSERT_TRUE(app->openDocument(dir.filePath(QStringLiteral("still.png"))));
    PinnetWindow* local = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        local = app->currentWindow();
        return local && local->windowTitle() == QLatin1String("still.png") && local->isVisible();
    }, 10000));
    local->move(QPoint(1100, 250));
    ASSERT_TRUE(waitUntil([&] { return local->pos() == QPoint(1100, 250); }));
    ASSERT_TRUE(desktop::clickWith(local->geometry().center(), 1));
    ASSERT_TRUE(waitUntil([&] { return app->currentWindow() == local; }));
    pinnetMenu = desktop::openBarMenu(app->mainMenu, QStringLiteral("Pinnet"));
    ASSERT_TRUE(pinnetMenu);
    EXPECT_FALSE(desktop::itemTitled(pinnetMenu, QStringLiteral("Replay Recording"))->isEnabled());
    recordMenu = desktop::openSubmenus(pinnetMenu, {QStringLiteral("Record")});
    ASSERT_TRUE(recordMenu);
    for (const char* title : {"Don't Record", "Record Downloads", "Record Displayed Picture"})
        EXPECT_FALSE(desktop::itemTitled(recordMenu, QString::fromLatin1(title))->isEnabled()) << title;
    desktop::photograph(QStringLiteral("record-local"));
    ASSERT_TRUE(desktop::closeMenus());

    EXPECT_TRUE(desktop::closeAllPinnets(*app));
    setRecordingFreeSpaceFloor(DefaultRecordingFreeSpaceFloor);
}
