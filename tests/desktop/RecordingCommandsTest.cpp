#include "DesktopSupport.h"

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
