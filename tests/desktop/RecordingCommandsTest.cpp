/*
 * Drives the recording and replay commands of camera pinnets in a running application on a real
 * display, first by calling the commands with hand-made menu items, then by pointer through the
 * menu bar and the contextual menu. Each test starts its own application, empties the recordings
 * folder and lets a loopback server play the camera. What a command did is read from the view's
 * recorder, the files below the camera's folder, the windows in the registry and pixels of the
 * screen. Windows, downloads and painting follow a command with some delay, so such results are
 * polled with waitUntil. The recordings folder, the shared preferences, the free-space floor and
 * the log sink outlive a test, which is why tests set them up first and put several back at the
 * end.
 */
#include "DesktopSupport.h"
#include "MenuDriving.h"

#include "pinnet/ImageView.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/Recording.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "platform/Log.h"
#include "platform/widgets/InterfaceLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include "support/LogCapture.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace recording_commands_test {

using testsupport::captureLog;
using testsupport::logged;
using testsupport::logLock;

// Counts files at whatever depth below the folder, whether or not they decode. A folder that does
// not exist yet counts 0, so this can be polled before the first frame is written. Linked
// directories are not entered.
qsizetype framesBelow(const QString& folder) {
    qsizetype n = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++n;
    return n;
}

// A menu item of the pinnet's, as its contextual menu carries them.
struct Item {
    QAction action;
    // The commands receive nothing but the action, so the tag has to carry what is asked and the
    // represented object the pinnet it is asked of.
    Item(qint64 tag, PinnetWindow* window) {
        orvel::setTag(&action, tag);
        orvel::setRepresentedObject(&action, window);
    }
};

// A loopback camera's pinnet as the URL panel opens it, moved to a place of Qt's
// coordinates and made current by a click.
PinnetWindow* openCurrentCamera(PinnetDelegate& app, const std::string& url, const QString& title, QPoint at) {
    // Loading only starts here. The title is compared as well as the visibility, since the current
    // window may still be another pinnet while this one loads.
    app.loadFile(QString::fromStdString(url), QString(), false, 1, title, false);
    PinnetWindow* camera = nullptr;
    if (!waitUntil([&] {
            camera = app.registry().currentWindow();
            return camera && camera->windowTitle() == title && camera->isVisible();
        }, 10000))
        return nullptr;
    // The move must have arrived before the click, which aims at the centre of the geometry: too
    // early, it would land where the pinnet used to be. The click matters because the menu bar's
    // items go by the current pinnet. A step that times out gives nullptr, which callers must
    // check.
    camera->move(at);
    if (!waitUntil([&] { return camera->pos() == at; }) || !desktop::clickWith(camera->geometry().center(), 1) ||
        !waitUntil([&] { return app.registry().currentWindow() == camera; }))
        return nullptr;
    return camera;
}

// The replay pinnets open beside a camera.
QList<PinnetWindow*> replaysBeside(PinnetDelegate& app, const PinnetWindow* camera) {
    QList<PinnetWindow*> found;
    // The registry stays locked while its window list is walked. A window without a view is passed
    // over before isReplay() is asked. The returned pointers are used after the unlock, so they
    // hold only as long as those pinnets stay open.
    app.registry().lock();
    for (PinnetWindow* w : app.registry().windows())
        if (w != camera && w->pinnetView() && w->pinnetView()->isReplay()) found << w;
    app.registry().unlock();
    return found;
}

QRgb screenPixel(QPoint at) {
    // Window 0 means the whole screen, so this reads what is really shown at the point, including
    // any other window lying over the pinnet. Callers keep the pinnets apart for that reason.
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // mkpath also succeeds when the folder is already there, so several frames can go into one
    // dated folder. A short write counts as failure, as does a file that cannot be opened; an
    // existing file is replaced.
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A camera pinnet titled Harbour records raw frames from the record command, its items
// showing the mode; the replay command then opens a replay pinnet titled after it, once
// per command. A pinnet that is not a camera offers neither.
TEST(RecordingOnTheDesktop, RecordAndReplayCommandsOnACamera) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(false);
    // This setting is not part of the application object and would carry over into later tests, so
    // the end of the test puts the default back.
    setRecordingFreeSpaceFloor(0);
    // Other tests record under the same camera name. Frames left by them would enable the replay
    // at once and spoil the exact count of one file below.
    QDir(recordingsFolder()).removeRecursively();
    testsupport::LoopbackHttpServer server;
    std::atomic<int> served{0};
    server.setHandler([&](const testsupport::HttpRequestRecord&) {
        // Consecutive answers differ in their red value: the first has 20, the twelfth 240, the
        // thirteenth 260 % 256 = 4. The counter is atomic so that the handler may run on another
        // thread than the test.
        const int n = ++served;
        return testsupport::HttpAnswer::ok(testsupport::encodedPicture(40, 30, "PNG", qRgb(n * 20 % 256, 90, 40))
                                               .toStdString(),
                                           "image/png");
    });
    app->loadFile(QString::fromStdString(server.url("/harbour.png")), QString(), false, 1,
                  QStringLiteral("Harbour"), false);
    PinnetWindow* camera = nullptr;
    // The application has just started and was asked for one pinnet, so the first visible current
    // window is the camera.
    ASSERT_TRUE(waitUntil([&] {
        camera = app->registry().currentWindow();
        return camera && camera->isVisible();
    }, 10000));
    ImageView* view = camera->pinnetView();
    ASSERT_TRUE(view && view->isCam());

    // A record item's tag is the base plus the mode, so one record command serves all three modes
    // and reads the wanted one from the item.
    Item off(MenuTag::RecordingBase + RecordingOff, camera), raw(MenuTag::RecordingBase + RecordingRaw, camera),
        picture(MenuTag::RecordingBase + RecordingPicture, camera), replay(MenuTag::Replay, camera);
    // Gives the pair (enabled, checked) for an item on the camera. The registry is locked only
    // around the question, and the answer is copied out before the unlock, so the lambda can be
    // called between commands that need the registry themselves.
    const auto itemState = [&](const Item& item) {
        app->registry().lock();
        const RecordingCommands::RecordItemState state =
            app->recordingCommands().recordItemState(camera, orvel::tag(&item.action));
        app->registry().unlock();
        return std::pair{state.enabled, state.checked};
    };
    const auto canReplay = [&] {
        app->registry().lock();
        const bool can = app->recordingCommands().canReplayWindow(camera);
        app->registry().unlock();
        return can;
    };
    // Off is a mode like the others: it carries the check mark as long as nothing is recorded.
    EXPECT_EQ(itemState(off), std::pair(true, true));
    EXPECT_EQ(itemState(raw), std::pair(true, false));
    EXPECT_EQ(itemState(picture), std::pair(false, false));  // a camera without filters
    EXPECT_FALSE(canReplay());                               // it never recorded

    // The folder's name is made of the first three parts of the loopback address, a hyphen and the
    // pinnet's title, so a camera with the same title finds the same folder again.
    const QString folder = recordingsFolder() + "/127.0.0-Harbour";
    app->recordingCommands().record(&raw.action);
    EXPECT_EQ(view->recorder().recording(), RecordingRaw);
    // Exactly 1 can be expected because the test has not waited since the command: the frame was
    // written within record() itself, not by a later download.
    EXPECT_EQ(framesBelow(folder), 1);  // the picture of now, at once
    EXPECT_EQ(itemState(raw), std::pair(true, true));
    EXPECT_EQ(itemState(off), std::pair(true, false));
    EXPECT_TRUE(canReplay());
    // One frame came from the command, so three prove that at least two later downloads were
    // recorded too. The comparison is >= because more may arrive between two polls.
    ASSERT_TRUE(waitUntil([&] { return framesBelow(folder) >= 3; }, 10000));
    // Recording ends before the replays open, so the folder they play no longer grows.
    app->recordingCommands().record(&off.action);
    EXPECT_EQ(view->recorder().recording(), RecordingOff);

    app->recordingCommands().replay(&replay.action);
    app->recordingCommands().replay(&replay.action);
    QList<PinnetWindow*> replays;
    // Whatever is not the camera is counted, replay or not, so a stray extra pinnet makes the wait
    // fail instead of going unnoticed. The list is cleared on each poll, or windows found earlier
    // would be counted twice.
    ASSERT_TRUE(waitUntil([&] {
        app->registry().lock();
        replays.clear();
        for (PinnetWindow* w : app->registry().windows())
            if (w != camera) replays << w;
        app->registry().unlock();
        return replays.size() == 2;
    }, 10000));
    for (PinnetWindow* w : replays) {
        EXPECT_EQ(w->windowTitle(), "Replay 'Harbour'");
        // A failing ASSERT returns from the test, so it stands before the lock is taken. Between
        // lock() and unlock() only EXPECT is used; otherwise the registry would stay locked.
        ASSERT_TRUE(w->pinnetView());
        EXPECT_TRUE(w->pinnetView()->isReplay());
        app->registry().lock();
        // A replay does not record.
        EXPECT_EQ(app->recordingCommands().recordItemState(w, MenuTag::RecordingBase + RecordingRaw).enabled, false);
        EXPECT_FALSE(app->recordingCommands().canReplayWindow(w));
        app->registry().unlock();
    }
    // Each replay has a view of its own, so the second command did not reuse the first one's.
    EXPECT_NE(replays[0]->pinnetView(), replays[1]->pinnetView());

    // A pinnet that shows a plain picture and has no camera behind it, for the refusals below.
    PinnetWindow* pasted = desktop::showPinnet(*app, QRect(500, 400, 60, 40));
    ASSERT_TRUE(pasted);
    app->registry().lock();
    for (const qint64 mode : {RecordingOff, RecordingRaw, RecordingPicture})
        EXPECT_FALSE(app->recordingCommands().recordItemState(pasted, MenuTag::RecordingBase + mode).enabled) << mode;
    EXPECT_FALSE(app->recordingCommands().canReplayWindow(pasted));
    app->registry().unlock();
    Item pastedRaw(MenuTag::RecordingBase + RecordingRaw, pasted);
    // The menus would show this item disabled. Calling the command directly shows that it refuses
    // by itself and does not rely on the menu's state.
    app->recordingCommands().record(&pastedRaw.action);
    EXPECT_EQ(pasted->pinnetView()->recorder().recording(), RecordingOff);

    app->registry().lock();
    // The loop runs over a copy of the list, so terminating a pinnet may change the registry's own
    // list without disturbing it.
    const QList<PinnetWindow*> open = app->registry().windows();
    for (PinnetWindow* w : open) {
        w->terminate(true, false);
        w->hide();
    }
    app->registry().unlock();
    // Terminated windows are released later by the application. The test waits for that while the
    // application still runs, so none is left when it is taken down.
    EXPECT_TRUE(waitUntil([&] { return app->registry().windowsToRelease().isEmpty(); }, 10000));
    setRecordingFreeSpaceFloor(DefaultRecordingFreeSpaceFloor);
}

// The same from the menus with the pointer: Pinnet > Record > Record Downloads on the
// camera records, Pinnet > Replay Recording and the contextual menu's Replay Recording
// each open a replay pinnet with the frame number in its top-left corner; Replay is
// disabled for a camera that never recorded and for a local picture.
TEST(RecordingOnTheDesktop, RecordAndReplayFromTheMenus) {
    RunningApplication app(false);
    // The pointer can only reach menus that are on the screen, so the main menu's window must be
    // exposed before anything is clicked.
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    Preferences::sharedPreferences().setWindowAnimation(false);
    setRecordingFreeSpaceFloor(0);
    QDir(recordingsFolder()).removeRecursively();
    testsupport::LoopbackHttpServer server;
    std::atomic<int> served{0};
    server.setHandler([&](const testsupport::HttpRequestRecord&) {
        // The red value stays below 200 and repeats after ten answers: the ninth has 180, the
        // tenth 0. Green and blue are fixed at 90 and 40, so no served picture is ever white,
        // which the pixel check further down relies on.
        const int n = ++served;
        return testsupport::HttpAnswer::ok(testsupport::encodedPicture(80, 60, "PNG", qRgb(n * 20 % 200, 90, 40))
                                               .toStdString(),
                                           "image/png");
    });
    // The camera, the two replays and the local picture are placed well apart (x at 1100, 700 and
    // 300, the local picture higher up), so that none covers a point that is clicked or sampled on
    // another.
    PinnetWindow* camera = openCurrentCamera(*app, server.url("/harbour.png"), QStringLiteral("Harbour"), QPoint(1100, 500));
    ASSERT_TRUE(camera);
    ImageView* view = camera->pinnetView();
    ASSERT_TRUE(view && view->isCam());

    // Never recorded: no replay yet.
    QMenu* pinnetMenu = desktop::openBarMenu(app->menuBar().outlets().mainMenu, QStringLiteral("Pinnet"));
    ASSERT_TRUE(pinnetMenu);
    // The item's state is read from the opened menu, as a person would see it.
    EXPECT_FALSE(desktop::itemTitled(pinnetMenu, QStringLiteral("Replay Recording"))->isEnabled());
    QMenu* recordMenu = desktop::openSubmenus(pinnetMenu, {QStringLiteral("Record")});
    ASSERT_TRUE(recordMenu);
    EXPECT_TRUE(desktop::itemTitled(recordMenu, QStringLiteral("Don't Record"))->isChecked());
    EXPECT_TRUE(desktop::itemTitled(recordMenu, QStringLiteral("Record Downloads"))->isEnabled());
    EXPECT_FALSE(desktop::itemTitled(recordMenu, QStringLiteral("Record Displayed Picture"))->isEnabled());
    // The menus were opened only to be looked at. They are closed before the next command opens
    // them afresh with the pointer.
    ASSERT_TRUE(desktop::closeMenus());

    const QString folder = recordingsFolder() + "/127.0.0-Harbour";
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"),
                                       {QStringLiteral("Record"), QStringLiteral("Record Downloads")}));
    EXPECT_EQ(view->recorder().recording(), RecordingRaw);
    ASSERT_TRUE(waitUntil([&] { return framesBelow(folder) >= 3; }, 10000));
    // Opened anew, because the check mark has to be read after the mode changed.
    pinnetMenu = desktop::openBarMenu(app->menuBar().outlets().mainMenu, QStringLiteral("Pinnet"));
    ASSERT_TRUE(pinnetMenu);
    recordMenu = desktop::openSubmenus(pinnetMenu, {QStringLiteral("Record")});
    ASSERT_TRUE(recordMenu);
    EXPECT_TRUE(desktop::itemTitled(recordMenu, QStringLiteral("Record Downloads"))->isChecked());
    desktop::photograph(QStringLiteral("record-submenu"));
    // Chosen from the submenu that is already open, so no separate closing of the menus is needed
    // here.
    ASSERT_TRUE(desktop::choose(recordMenu, {QStringLiteral("Don't Record")}));
    EXPECT_EQ(view->recorder().recording(), RecordingOff);

    const auto replays = [&] { return replaysBeside(*app, camera); };
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Replay Recording")}));
    ASSERT_TRUE(waitUntil([&] { return replays().size() == 1; }, 10000));
    // Kept so that the replay opened later can be told from this one; both bear the same title.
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
    // The registry's order is not relied on: the second replay is whichever of the two is not the
    // first.
    PinnetWindow* second = both[0] == first ? both[1] : both[0];
    EXPECT_EQ(second->windowTitle(), "Replay 'Harbour'");
    EXPECT_NE(second->pinnetView(), first->pinnetView());
    second->move(QPoint(300, 500));
    ASSERT_TRUE(waitUntil([&] { return second->pos() == QPoint(300, 500) && second->isVisible(); }));

    // The frame number's white frame at the replay's left edge, below its top.
    for (PinnetWindow* w : {first, second}) {
        // The sampled point lies one pixel in and five down: for a pinnet whose picture begins at
        // (700, 500) it is (701, 505). It is polled, as the number may be painted only after the
        // window has appeared.
        const QPoint corner = w->geometry().topLeft();
        EXPECT_TRUE(waitUntil([&] { return screenPixel(corner + QPoint(1, 5)) == qRgb(255, 255, 255); }))
            << qPrintable(w->windowTitle());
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
        local = app->registry().currentWindow();
        return local && local->windowTitle() == QLatin1String("still.png") && local->isVisible();
    }, 10000));
    // Placed and clicked like the camera before. Until this picture is the current pinnet, the
    // menu bar would still show the state for another one.
    local->move(QPoint(1100, 250));
    ASSERT_TRUE(waitUntil([&] { return local->pos() == QPoint(1100, 250); }));
    ASSERT_TRUE(desktop::clickWith(local->geometry().center(), 1));
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() == local; }));
    pinnetMenu = desktop::openBarMenu(app->menuBar().outlets().mainMenu, QStringLiteral("Pinnet"));
    ASSERT_TRUE(pinnetMenu);
    EXPECT_FALSE(desktop::itemTitled(pinnetMenu, QStringLiteral("Replay Recording"))->isEnabled());
    recordMenu = desktop::openSubmenus(pinnetMenu, {QStringLiteral("Record")});
    ASSERT_TRUE(recordMenu);
    // Even Don't Record is disabled here, unlike on a camera that is not recording, where it is
    // enabled and checked.
    for (const char* title : {"Don't Record", "Record Downloads", "Record Displayed Picture"})
        EXPECT_FALSE(desktop::itemTitled(recordMenu, QString::fromLatin1(title))->isEnabled()) << title;
    desktop::photograph(QStringLiteral("record-local"));
    ASSERT_TRUE(desktop::closeMenus());

    EXPECT_TRUE(desktop::closeAllPinnets(*app));
    setRecordingFreeSpaceFloor(DefaultRecordingFreeSpaceFloor);
}

// Pinnet > Replay Recording on a camera recorded three times: on the screen the frames
// of the three dated sub-folders play the oldest sub-folder first, each in frame order,
// and neither a linked folder of other pictures nor a linked frame ever shows.
TEST(RecordingOnTheDesktop, AReplayFromTheMenuPlaysTheSubFoldersOldestFirst) {
    RunningApplication app(false);
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    Preferences& preferences = Preferences::sharedPreferences();
    preferences.setWindowAnimation(false);
    // The preferences object is shared by the tests of this process, so the old values are kept
    // and set again at the end.
    const bool fading = preferences.replayFading();
    const double interval = preferences.replayInterval();
    // Without fading, a sampled pixel has exactly the colour of one frame; a blend of two would
    // match none. The short interval lets a whole turn of six frames fit easily into the 30-second
    // wait below.
    preferences.setReplayFading(false);
    preferences.setReplayInterval(0.4);
    QDir(recordingsFolder()).removeRecursively();

    // Written newest first, so that the order on the disk is not the order played.
    const QString folder = recordingsFolder() + "/127.0.0-Harbour";
    // Listed in the order they should play, so a frame's index is its expected place in the turn.
    // The colours must all differ, since a colour is the only thing that tells which frame is
    // showing, and none may equal the stray colour or the camera's grey.
    const QList<std::pair<QString, QRgb>> frames = {
        {"2026-12-13 23-00-00/000001.png", qRgb(230, 40, 40)},  {"2026-12-13 23-00-00/000002.png", qRgb(40, 230, 40)},
        {"2026-12-14 08-15-00/000001.png", qRgb(40, 40, 230)},  {"2026-12-14 08-15-00/000002.png", qRgb(230, 230, 40)},
        {"2026-12-14 08-15-00/000010.png", qRgb(40, 230, 230)}, {"2026-12-20 10-00-00/000001.png", qRgb(250, 250, 250)}};
    for (qsizetype i = frames.size() - 1; i >= 0; --i)
        ASSERT_TRUE(writeFile(folder + u'/' + frames[i].first, testsupport::encodedPicture(80, 60, "PNG", frames[i].second)));
    // The colour of the linked pictures, used by no frame. Were the links followed, it would show
    // in two places: the linked frame 000003 after 000002 of the oldest sub-folder, and the linked
    // folder of the 15th between those of the 14th and the 20th.
    const QRgb stray = qRgb(230, 40, 230);
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.filePath("elsewhere.png"), testsupport::encodedPicture(80, 60, "PNG", stray)));
    ASSERT_TRUE(QFile::link(outside.path(), folder + "/2026-12-15 00-00-00"));
    ASSERT_TRUE(QFile::link(outside.filePath("elsewhere.png"), folder + "/2026-12-13 23-00-00/000003.png"));

    testsupport::LoopbackHttpServer server;
    server.setHandler([](const testsupport::HttpRequestRecord&) {
        return testsupport::HttpAnswer::ok(testsupport::encodedPicture(80, 60, "PNG", qRgb(90, 90, 90)).toStdString(),
                                           "image/png");
    });
    PinnetWindow* camera = openCurrentCamera(*app, server.url("/harbour.png"), QStringLiteral("Harbour"), QPoint(1100, 500));
    ASSERT_TRUE(camera);
    // Nothing is recorded in this test. The replay is offered because the folder written above has
    // the name this camera's recordings would get.
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Replay Recording")}));
    ASSERT_TRUE(waitUntil([&] { return replaysBeside(*app, camera).size() == 1; }, 10000));
    PinnetWindow* replay = replaysBeside(*app, camera).first();
    replay->move(QPoint(500, 400));
    ASSERT_TRUE(waitUntil([&] { return replay->pos() == QPoint(500, 400) && replay->isVisible(); }));

    // The colours seen in the middle of the replay, each once until it changes, through a
    // whole turn and into the next.
    QList<qsizetype> seen;
    bool strayed = false;
    // Taken once, after the move has arrived. The centre also keeps clear of the frame number in
    // the corner.
    const QPoint middle = replay->geometry().center();
    // Each poll samples once. The stray colour is remembered from whichever poll saw it; a colour
    // of no frame leaves the index at -1 and is ignored, and a frame still showing is not noted
    // again. The wait ends at seven entries, one more than there are frames. Polls must come
    // faster than the frames change, or a skipped frame would look like a wrong order.
    EXPECT_TRUE(waitUntil([&] {
        const QRgb now = screenPixel(middle);
        strayed = strayed || now == stray;
        qsizetype index = -1;
        for (qsizetype i = 0; i < frames.size(); ++i)
            if (frames[i].second == now) index = i;
        if (index >= 0 && (seen.isEmpty() || seen.last() != index)) seen << index;
        return seen.size() > frames.size();
    }, 30000));
    desktop::photograph(QStringLiteral("replay-order"));
    QStringList order;
    for (qsizetype i : seen) order << QString::number(i);
    // The sampling may begin anywhere in the turn, so only neighbours are compared. Seen from
    // frame 4 on, a right order reads 4 5 0 1 2 3 4, with (5 + 1) % 6 = 0 at the turn.
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (seen[i - 1] + 1) % frames.size()) << qPrintable(order.join(u' '));
    EXPECT_FALSE(strayed);

    EXPECT_TRUE(desktop::closeAllPinnets(*app));
    preferences.setReplayFading(fading);
    preferences.setReplayInterval(interval);
}

// A camera found in a page at every fetch records, from Pinnet > Record, under the page's
// name, and Pinnet > Replay Recording plays that folder.
TEST(RecordingOnTheDesktop, APageCameraReplaysWhatItRecordedUnderThePage) {
    RunningApplication app(false);
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    Preferences::sharedPreferences().setWindowAnimation(false);
    setRecordingFreeSpaceFloor(0);
    QDir(recordingsFolder()).removeRecursively();
    testsupport::LoopbackHttpServer server;
    std::atomic<int> served{0};
    // The page and the picture come from the same server. Only picture requests move the counter
    // on, so the colours change with each picture however often the page is fetched.
    server.setHandler([&](const testsupport::HttpRequestRecord& request) {
        if (request.path() == "/lighthouse.html")
            return testsupport::HttpAnswer::ok(R"(<img src="/shot.png" width=320 height=240>)", "text/html");
        const int n = ++served;
        return testsupport::HttpAnswer::ok(testsupport::encodedPicture(80, 60, "PNG", qRgb(n * 20 % 200, 40, 90))
                                               .toStdString(),
                                           "image/png");
    });
    PinnetWindow* camera =
        openCurrentCamera(*app, server.url("/lighthouse.html"), QStringLiteral("Lighthouse"), QPoint(1100, 500));
    ASSERT_TRUE(camera);
    ImageView* view = camera->pinnetView();
    ASSERT_TRUE(view && view->isCam());
    // The view's current address is that of the picture found in the page, not of the page it was
    // opened with. The folder name below must not follow it.
    EXPECT_TRUE(view->currentURL().absoluteString().endsWith("/shot.png"));

    const QString folder = recordingsFolder() + "/127.0.0-Lighthouse";
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"),
                                       {QStringLiteral("Record"), QStringLiteral("Record Downloads")}));
    ASSERT_TRUE(waitUntil([&] { return framesBelow(folder) >= 2; }, 10000));
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"),
                                       {QStringLiteral("Record"), QStringLiteral("Don't Record")}));
    // Comparing the whole list also shows that no second folder was made, such as one named after
    // the picture.
    EXPECT_EQ(QDir(recordingsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"127.0.0-Lighthouse"});

    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Replay Recording")}));
    ASSERT_TRUE(waitUntil([&] { return replaysBeside(*app, camera).size() == 1; }, 10000));
    PinnetWindow* replay = replaysBeside(*app, camera).first();
    EXPECT_EQ(replay->windowTitle(), "Replay 'Lighthouse'");
    EXPECT_TRUE(replay->pinnetView()->currentURL().isFileURL());
    // The replay's address is the camera's folder itself, not one of the dated sub-folders or a
    // single frame.
    EXPECT_EQ(replay->pinnetView()->currentURL().path(), folder);

    EXPECT_TRUE(desktop::closeAllPinnets(*app));
    setRecordingFreeSpaceFloor(DefaultRecordingFreeSpaceFloor);
}

// Pinnet > Replay Recording of a folder whose frames do not decode: one "Failed:" line,
// one beep, and no replay pinnet.
TEST(RecordingOnTheDesktop, AReplayOfFramesThatDoNotDecodeFailsOnce) {
    RunningApplication app(false);
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    Preferences::sharedPreferences().setWindowAnimation(false);
    QDir(recordingsFolder()).removeRecursively();
    const QString folder = recordingsFolder() + "/127.0.0-Harbour";
    // The names and endings are those of real frames, so the folder is offered for replay and only
    // decoding fails. There are two of them to show that the failure is told once for the replay,
    // not once for each frame.
    for (const char* frame : {"/2026-12-13 23-00-00/000001.jpg", "/2026-12-13 23-00-00/000002.png"})
        ASSERT_TRUE(writeFile(folder + QLatin1String(frame), "not a picture"));
    std::atomic<int> beeps{0};
    app->setBeepFunction([&] { ++beeps; });
    {
        // The list of lines is shared with other tests of this process and may be written from
        // several threads, hence the lock. Clearing it before the sink is set means that only
        // lines of this test are counted. The block releases the lock before logging goes on.
        std::lock_guard guard(logLock);
        logged.clear();
    }
    orvel::setLogSink(captureLog);
    // Returns a copy made under the lock. The pattern is anchored, so a line that merely mentions
    // a failure further on does not count.
    const auto failures = [] {
        std::lock_guard guard(logLock);
        return logged.filter(QRegularExpression("^Failed: "));
    };

    testsupport::LoopbackHttpServer server;
    // The camera's own picture does decode, so a failure in the log can only come from the replay.
    server.setHandler([](const testsupport::HttpRequestRecord&) {
        return testsupport::HttpAnswer::ok(testsupport::encodedPicture(80, 60, "PNG", qRgb(90, 90, 90)).toStdString(),
                                           "image/png");
    });
    PinnetWindow* camera = openCurrentCamera(*app, server.url("/harbour.png"), QStringLiteral("Harbour"), QPoint(1100, 500));
    ASSERT_TRUE(camera);
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Replay Recording")}));
    EXPECT_TRUE(waitUntil([&] { return beeps.load() > 0; }, 10000));
    QTest::qWait(1500);  // a later second failure would show by now
    EXPECT_EQ(beeps.load(), 1);
    const QStringList failed = failures();
    // An ASSERT, because the next line takes the first element and an empty list has none.
    ASSERT_EQ(failed.size(), 1) << qPrintable(failed.join(u'\n'));
    EXPECT_TRUE(failed[0].contains("127.0.0-Harbour")) << qPrintable(failed[0]);
    EXPECT_TRUE(replaysBeside(*app, camera).isEmpty());

    // Takes the capturing sink out again, so that the lines of later tests do not go into the
    // shared list.
    orvel::setLogSink(nullptr);
    EXPECT_TRUE(desktop::closeAllPinnets(*app));
}

}  // namespace recording_commands_test
