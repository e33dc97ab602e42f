// The application used from its menus with real input: the menu bar opened and its
// items chosen with the pointer, right clicks and Control-clicks on pinnets, key
// equivalents typed, the Dock menu and the status menu; pictures from files and from
// the loopback HTTP server. Each menu is photographed open into the build folder.
#include "DesktopSupport.h"
#include "MenuDriving.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/Sizing.h"
#include "settings/Preferences.h"

#include "platform/UserDefaults.h"
#include "platform/widgets/InterfaceLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace glimmerdeck;
using desktop::chooseFromBar;
using desktop::choose;
using desktop::clickWith;
using desktop::closeMenus;
using desktop::itemTitled;
using desktop::moveMouseTo;
using desktop::openBarMenu;
using desktop::openFile;
using desktop::openPopup;
using desktop::photograph;
using desktop::run;
using desktop::RunningApplication;
using desktop::waitUntil;
using testsupport::HttpAnswer;
using testsupport::LoopbackHttpServer;

namespace menus_in_use_test {

// Drives a running application through X input and checks what follows in three places: the
// application's registry of windows, Qt's view of a widget, and the X server as xprop and xwininfo
// report it. Each test starts its own RunningApplication, opens pinnets from generated pictures,
// and then clicks, chooses or types. The window manager and the loaders act later than the input,
// so results are mostly polled with waitUntil. Which pinnet is current decides what a menu-bar
// command acts on, so tests click a pinnet before choosing such a command. Menus have to be closed
// again before the next one is opened.
const QString xdotool = QStringLiteral("xdotool");

// The X window a pinnet shows in now: Qt makes a new one when a window shown again
// changed its stacking layer while hidden, and the widget keeps the old id.
QString nativeId(const QWidget* window) { return QString::number(window->windowHandle()->winId()); }

// A point of the menu-bar window clear of its menus' titles, in global coordinates.
QPoint freeEndOfMenuBar(PinnetDelegate& app) {
    // The point lies 10 pixels in from the right edge at half height: a bar of 600 by 30 gives
    // (590, 15) before the mapping to the screen. A wider set of menu titles that reached this
    // point would make the clicks here open a menu instead.
    const QWidget* bar = app.mainMenuWindow();
    return bar->mapToGlobal(QPoint(bar->width() - 10, bar->height() / 2));
}

// The window manager's states of a window (xprop).
QString windowStates(const QWidget* window) {
    // The id is looked up at every call, so a caller that polls follows the pinnet to a new X
    // window. When xprop yields nothing the answer is empty and a wait for a state simply goes on
    // until it times out.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), nativeId(window), QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished(10000);
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

// What xwininfo says of the window's map state.
QString mapStateOf(const QWidget* window) {
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), nativeId(window)});
    p.waitForFinished(10000);
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        // The line reads like "Map State: IsViewable"; what follows the first colon is trimmed to
        // "IsViewable", which callers compare whole. Without such a line the answer is a null
        // string, equal to none of the states they wait for.
        if (line.contains("Map State:")) return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
    }
    return QString();
}

// Writes a picture of one colour into the temporary directory and gives its path, or a null string
// when saving fails. The file goes with the directory object, so that object has to live as long
// as the test needs the picture.
QString savePicture(const QTemporaryDir& dir, const QString& name, QSize size, QRgb colour) {
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(colour);
    const QString path = dir.filePath(name);
    return picture.save(path, "PNG") ? path : QString();
}

// Titles in menu order, with separators left out and entries that hold a submenu kept, so the size
// of the list counts the items a user can read.
QStringList titles(const QMenu* menu) {
    QStringList out;
    for (const QAction* item : menu->actions()) {
        if (!item->isSeparator()) out.append(item->text());
    }
    return out;
}

TEST(MenusInUse, TheMenuBarOpensAPictureAndTurnsSizesLevelsAndOpacityOfTheCurrentPinnet) {
    RunningApplication app(false);
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    QTemporaryDir dir;
    const QString first = savePicture(dir, QStringLiteral("first.png"), QSize(100, 80), qRgb(200, 40, 40));
    const QString chosen = savePicture(dir, QStringLiteral("chosen.png"), QSize(100, 80), qRgb(40, 160, 60));
    ASSERT_TRUE(openFile(app, first, QPoint(1100, 600)));

    // File > Open...: the path typed into the open panel, then Return.
    auto* typing = new QTimer;
    // The timer is set going before the item is chosen, because the panel is modal: it has to be
    // answered from the event loop even while the choice has not yet returned. Ticks before the
    // panel is up do nothing.
    QObject::connect(typing, &QTimer::timeout, typing, [typing, chosen] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible()) return;
        // Stopped before the wait below, which handles events: at 50 ms a tick, a running timer
        // would enter this function again during those 300 ms and type the path twice.
        typing->stop();
        typing->deleteLater();
        QTest::qWait(300);
        photograph(QStringLiteral("open-panel"));
        run(xdotool, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), chosen});
        run(xdotool, {QStringLiteral("key"), QStringLiteral("Return")});
    });
    typing->start(50);
    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("File"), {QStringLiteral("Open...")}));
    ASSERT_TRUE(waitUntil([&] { return app->registry().windows().size() == 2; }, 15000));
    // The newest window is the last in the registry, so this is the picture from the panel and not
    // the one opened first.
    PinnetWindow* pinnet = app->registry().windows().last();
    pinnet->move(QPoint(1000, 400));
    ASSERT_TRUE(waitUntil([&] { return pinnet->pos() == QPoint(1000, 400); }));
    EXPECT_EQ(app->registry().currentWindow(), pinnet);
    auto* view = dynamic_cast<ImageView*>(pinnet->pinnetView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->originalURL().absoluteString(), QStringLiteral("file://") + chosen);

    // Rotate Right: the window becomes the bounding box of the picture turned 10 degrees.
    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Rotate Right")}));
    // For 100 by 80 turned by 10 degrees the box is 98.48 + 13.89 = 112.37 wide and 17.36 + 78.78
    // = 96.15 high. A window has whole pixels, hence the tolerance of 1.5 below.
    const double rad = 10 * M_PI / 180;
    const QSizeF turned(100 * std::cos(rad) + 80 * std::sin(rad), 100 * std::sin(rad) + 80 * std::cos(rad));
    // A turn to the right lowers the angle, and 0 - 10 is kept within the circle as 350.
    EXPECT_EQ(view->rotation(), 350);
    EXPECT_TRUE(waitUntil([&] {
        return std::abs(pinnet->width() - turned.width()) <= 1.5 && std::abs(pinnet->height() - turned.height()) <= 1.5;
    })) << pinnet->width() << " x " << pinnet->height();

    // Zoom In four times doubles the size.
    const QSizeF before = view->size();
    // Doubling in four steps means a factor of the fourth root of 2, about 1.189, for each. The
    // starting size is read after the rotation, so the turn has no part in the ratio.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("Size"), {QStringLiteral("Zoom In")}));
    EXPECT_NEAR(view->size().width(), 2 * before.width(), 0.01);
    EXPECT_NEAR(view->size().height(), 2 * before.height(), 0.01);

    // Level > Desktop: the window manager's below layer.
    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("Level"), {QStringLiteral("Desktop")}));
    EXPECT_TRUE(waitUntil([&] { return windowStates(pinnet).contains(QLatin1String("_NET_WM_STATE_BELOW")); }));

    // Less Opaque from 0.05 takes the pinnet off the screen; More Opaque brings it back.
    pinnet->setOpacity(0.05);
    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Less Opaque")}));
    // The X server is asked here, since the pinnet has to be really unmapped and not just drawn
    // with an opacity of nothing.
    EXPECT_TRUE(waitUntil([&] { return mapStateOf(pinnet) == QLatin1String("IsUnMapped"); }));
    EXPECT_EQ(pinnet->opacity(), 0.0);
    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("More Opaque")}));
    EXPECT_TRUE(waitUntil([&] { return mapStateOf(pinnet) == QLatin1String("IsViewable"); }));
    EXPECT_TRUE(pinnet->isVisible());
    // The step is held in single precision: 0.05f widened to double is about 0.05000000075, so an
    // exact comparison with the plain double 0.05 would fail.
    EXPECT_EQ(pinnet->opacity(), double(0.05f));
    pinnet->setOpacity(1);

    // Every menu of the menu bar, open.
    for (QAction* top : app->menuBar().outlets().mainMenu->actions()) {
        QMenu* menu = openBarMenu(app->menuBar().outlets().mainMenu, top->text());
        ASSERT_TRUE(menu) << qPrintable(top->text());
        photograph(QStringLiteral("bar-") + top->text());
        if (top->text() == QLatin1String("Pinnet")) {
            // An item's rectangle is in the menu's own coordinates and has to be mapped to the
            // screen for the pointer. The submenu opens on this click, and the wait below keeps
            // the photograph from being taken too early.
            ASSERT_TRUE(clickWith(menu->mapToGlobal(menu->actionGeometry(itemTitled(menu, QStringLiteral("Interval"))).center()), 1));
            ASSERT_TRUE(waitUntil([&] { return itemTitled(menu, QStringLiteral("Interval"))->menu()->isVisible(); }));
            photograph(QStringLiteral("bar-Pinnet-Interval"));
        }
        ASSERT_TRUE(closeMenus());
    }

    // The Dock menu: the menu-bar window's context menu.
    ASSERT_TRUE(clickWith(freeEndOfMenuBar(*app), 3));
    QMenu* dock = openPopup();
    ASSERT_EQ(dock, app->menuBar().outlets().dockMenu.data());
    EXPECT_TRUE(itemTitled(dock, QStringLiteral("Close All"))->isEnabled());
    photograph(QStringLiteral("dock"));
    ASSERT_TRUE(closeMenus());
}

// The items of a menu of the menu bar that show enabled, opened with the pointer (the
// submenus' own entries aside), separated by "|".
std::string enabledItems(PinnetDelegate& app, const QString& title) {
    // Failures come back as text in place of the list, so the caller's comparison fails and prints
    // the reason. An empty result therefore means that the menu did open and had no enabled item
    // of its own.
    QMenu* menu = openBarMenu(app.menuBar().outlets().mainMenu, title);
    if (!menu) return "menu not open";
    // The number of open pinnets is part of the picture's name, so the same menu photographed with
    // none and with one gives two files, such as bar-Pinnet-0 and bar-Pinnet-1.
    photograph(QStringLiteral("bar-") + title + QStringLiteral("-") + QString::number(app.registry().windows().size()));
    QStringList out;
    for (const QAction* item : menu->actions()) {
        if (!item->isSeparator() && !item->menu() && item->isEnabled()) out.append(item->text());
    }
    if (!closeMenus()) out.append(QStringLiteral("menu not closed"));
    return out.join(u'|').toStdString();
}

TEST(MenusInUse, WithoutAPinnetEveryItemThatActsOnOneIsGrey) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    EXPECT_EQ(enabledItems(*app, QStringLiteral("Pinnet")), "Show Inspector...|Show Processes...");
    EXPECT_EQ(enabledItems(*app, QStringLiteral("Size")), "");

    QTemporaryDir dir;
    ASSERT_TRUE(openFile(app, savePicture(dir, QStringLiteral("still.png"), QSize(100, 80), qRgb(90, 30, 150)), QPoint(1000, 400)));
    // With a bar added at both ends the first and last titles are enclosed like the others, so a
    // search for "|Rotate Left|" matches whole titles wherever they stand and not a part of a
    // longer one.
    const std::string enabled = '|' + enabledItems(*app, QStringLiteral("Pinnet")) + '|';
    for (const char* title : {"|Rotate Left|", "|Rotate Right|", "|Flip Horizontally|", "|Flip Vertically|"})
        EXPECT_NE(enabled.find(title), std::string::npos) << enabled;
}

TEST(MenusInUse, TheContextualMenuActsOnThePinnetClickedAndControlClickShowsItToo) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    QTemporaryDir dir;
    PinnetWindow* first = openFile(app, savePicture(dir, QStringLiteral("a.png"), QSize(120, 90), qRgb(30, 30, 200)), QPoint(900, 300));
    PinnetWindow* second = openFile(app, savePicture(dir, QStringLiteral("b.png"), QSize(120, 90), qRgb(200, 200, 30)), QPoint(1150, 300));
    ASSERT_TRUE(first && second);
    // The first pinnet is made current on purpose: the right click then goes to the other one,
    // which shows whether the menu follows the click or the current pinnet.
    ASSERT_TRUE(clickWith(first->geometry().center(), 1));
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() == first; }));

    ASSERT_TRUE(clickWith(second->geometry().center(), 3));
    QMenu* menu = openPopup();
    ASSERT_TRUE(menu);
    // The menu shown is a separate object from the contextMenu outlet, so its items can be fitted
    // to the pinnet clicked.
    EXPECT_NE(menu, app->menuBar().outlets().contextMenu.data());
    photograph(QStringLiteral("contextual"));
    // A still picture from a file: no run modes, frames, reloading, interval or recording,
    // but it can become a favorite.
    const QStringList shown = titles(menu);
    // These items have to be missing altogether; a disabled one would still be listed in the
    // titles and fail the check.
    for (const char* absent : {"Stop", "Wait", "Run", "Previous Frame", "Next Frame", "Reload", "Interval", "Record",
                               "Replay Recording", "Tile Vertically"})
        EXPECT_FALSE(shown.contains(QString::fromLatin1(absent))) << absent;
    for (const char* present : {"Size", "Floating", "Normal", "Desktop", "Rotate Left", "Flip Horizontally", "More Opaque",
                                "Minimize", "Close", "Hide Menu Bar", "Add to Favorites"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(present))) << present;
    QAction* size = itemTitled(menu, QStringLiteral("Size"));
    ASSERT_TRUE(size && size->menu());
    EXPECT_EQ(titles(size->menu()).size(), 7);

    // Its Close closes the pinnet clicked, not the one that was current.
    ASSERT_TRUE(choose(menu, {QStringLiteral("Close")}));
    EXPECT_TRUE(waitUntil([&] { return app->registry().windows() == QList<PinnetWindow*>{first}; }));
    // The closed pinnet is still read here after it has left the registry, so this check depends
    // on its object outliving the close.
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(first->isVisible());

    // A Control-click shows the same menu.
    ASSERT_TRUE(clickWith(first->geometry().center(), 1, true));
    menu = openPopup();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(titles(menu).contains(QStringLiteral("Close")));
    // The Close item carries the pinnet it will act on, which ties this menu to the window clicked
    // without having to close it.
    EXPECT_EQ(orvel::representedObject(itemTitled(menu, QStringLiteral("Close"))), first);
    ASSERT_TRUE(closeMenus());
    EXPECT_EQ(app->registry().windows(), QList<PinnetWindow*>{first});
}

// Closes the menu it watches on the press that would open a submenu, as a focus
// hand-over the application sees late closes it on a loaded machine.
class CloseOnPress : public QObject {
protected:
    // Everything but a button press passes through. The press hides the menu and is then
    // swallowed, so the menu itself does not handle it and opens no submenu. The cast holds
    // because the filter is installed on a menu, which is a widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress) return false;
        static_cast<QWidget*>(watched)->hide();
        return true;
    }
};

// A contextual menu closed under the pointer goes with its items: the submenu is
// reported as not opened, and nothing of the menu is read after it went.
TEST(MenusInUse, AContextualMenuClosedUnderThePointerIsReportedNotReadAfterItWent) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    QTemporaryDir dir;
    PinnetWindow* pinnet = openFile(app, savePicture(dir, QStringLiteral("a.png"), QSize(120, 90), qRgb(30, 30, 200)), QPoint(1150, 300));
    ASSERT_TRUE(pinnet);
    ASSERT_TRUE(clickWith(pinnet->geometry().center(), 3));
    QMenu* menu = openPopup();
    ASSERT_TRUE(menu);
    // Turns null when the menu is deleted, which the plain pointer cannot show; the check after
    // the attempt relies on it.
    const QPointer<QMenu> watched = menu;
    CloseOnPress closer;
    menu->installEventFilter(&closer);
    testing::TestPartResultArray failures;
    QMenu* opened = nullptr;
    {
        // Failures that openSubmenus reports on this thread are collected in the array and do not
        // fail the test. The inner block ends the catching before the expectations below, which
        // would otherwise be swallowed too.
        const testing::ScopedFakeTestPartResultReporter catcher(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        opened = desktop::openSubmenus(menu, {QStringLiteral("Size")});
    }
    EXPECT_EQ(opened, nullptr);
    EXPECT_TRUE(watched.isNull());
    // Stops the test when the count is wrong, because the next check reads the first entry of the
    // array.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(failures.GetTestPartResult(0).message()).contains(QStringLiteral("deleted now")))
        << failures.GetTestPartResult(0).message();
    ASSERT_TRUE(desktop::noPopup());
}

TEST(MenusInUse, CloseDeletesAWebcamsCacheAndCloseAllKeepsThemAndStopsLoadsUnderWay) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    LoopbackHttpServer server;
    const std::string png = testsupport::encodedPicture(90, 60, "PNG", qRgb(90, 20, 120)).toStdString();
    for (const char* path : {"/one.png", "/two.png", "/three.png"}) server.answer(path, HttpAnswer::ok(png, "image/png"));
    QList<PinnetWindow*> cams;
    int x = 800;
    for (const char* path : {"/one.png", "/two.png", "/three.png"}) {
        const qsizetype before = app->registry().windows().size();
        app->loadFile(QString::fromStdString(server.url(path)), QString(), false, 600, QString(), false);
        // Each load is awaited before the next starts. That makes the last window the one just
        // asked for and keeps the order of the pinnets fixed, so the paths gathered below match
        // them by index.
        ASSERT_TRUE(waitUntil([&] { return app->registry().windows().size() == before + 1; }, 15000));
        cams.append(app->registry().windows().last());
        cams.last()->move(x, 500);
        x += 200;
    }
    QStringList caches;
    for (PinnetWindow* cam : cams) {
        auto* view = dynamic_cast<ImageView*>(cam->pinnetView());
        ASSERT_TRUE(view && view->isCam());
        // The cache file may appear after the window does. Its existence is established first,
        // since a file that had never been written would pass for a deleted one later.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(view->cacheFile()); }, 10000));
        caches.append(view->cacheFile());
    }

    // Close on the pinnet clicked last deletes its cache file.
    ASSERT_TRUE(clickWith(cams[1]->geometry().center(), 1));
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() == cams[1]; }));
    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("File"), {QStringLiteral("Close")}));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(caches[1]); }));
    EXPECT_EQ(app->registry().windows().size(), 2);

    // A picture whose answer trickles in is still loading when Close All comes.
    HttpAnswer slow = HttpAnswer::ok(png, "image/png");
    // The picture goes out in about four pieces: 1002 bytes give a size of 251, and four of those
    // cover it, where 250 would leave a fifth piece of 2 bytes.
    slow.trickleSize = png.size() / 4 + 1;
    slow.trickleDelay = 0.5;
    server.answer("/slow.png", slow);
    app->loadFile(QString::fromStdString(server.url("/slow.png")), QString(), false, 600, QString(), false);
    // Waits until the server has the request, so that Close All meets a load already under way and
    // not one still to begin.
    ASSERT_TRUE(waitUntil([&] { return server.requestsFor("/slow.png").size() == 1; }));
    // A known state name is stored beforehand, so the check after Close All can tell that the
    // command changed the entry.
    orvel::UserDefaults::standardUserDefaults().setObject(QStringLiteral("Evening"), QStringLiteral("LastUsedState"));
    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("File"), {QStringLiteral("Close All")}));
    EXPECT_TRUE(app->registry().windows().isEmpty());
    EXPECT_FALSE(cams[0]->isVisible());
    EXPECT_TRUE(QFileInfo::exists(caches[0]));
    EXPECT_TRUE(QFileInfo::exists(caches[2]));
    EXPECT_EQ(orvel::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("LastUsedState")), QStringLiteral(""));
    // The slow picture arrives, and still never opens.
    EXPECT_TRUE(waitUntil([&] { return app->loaders().runningWorkers() == 0; }, 15000));
    // With the workers finished, a window could still be opened by an event waiting in the queue;
    // this half second lets such events run before the registry is checked again.
    QTest::qWait(500);
    EXPECT_TRUE(app->registry().windows().isEmpty());
    // Close All leaves the cache files behind, so the test removes them. For the one that Close
    // already deleted the call just returns false.
    for (const QString& cache : caches) QFile::remove(cache);
}

TEST(MenusInUse, MinimizeAndTheWindowMenuEntryBringItBack) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    QTemporaryDir dir;
    PinnetWindow* pinnet = openFile(app, savePicture(dir, QStringLiteral("harbour.png"), QSize(110, 70), qRgb(20, 120, 160)), QPoint(1000, 400));
    ASSERT_TRUE(pinnet);
    // Makes the pinnet current, so that Minimize in the menu bar has a window to act on.
    ASSERT_TRUE(clickWith(pinnet->geometry().center(), 1));
    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("Window"), {QStringLiteral("Minimize")}));
    EXPECT_TRUE(waitUntil([&] { return windowStates(pinnet).contains(QLatin1String("_NET_WM_STATE_HIDDEN")); }));
    EXPECT_TRUE(pinnet->isMinimized());

    QMenu* windowMenu = openBarMenu(app->menuBar().outlets().mainMenu, QStringLiteral("Window"));
    ASSERT_TRUE(windowMenu);
    photograph(QStringLiteral("bar-Window-entries"));
    ASSERT_TRUE(choose(windowMenu, {QStringLiteral("harbour.png")}));
    EXPECT_TRUE(waitUntil([&] { return !windowStates(pinnet).contains(QLatin1String("_NET_WM_STATE_HIDDEN")); }));
    // The window manager's state, Qt's flag and the registry's current window can change at
    // different moments, so each is waited for and not read once.
    EXPECT_TRUE(waitUntil([&] { return !pinnet->isMinimized() && app->registry().currentWindow() == pinnet; }));
    EXPECT_EQ(mapStateOf(pinnet), QStringLiteral("IsViewable"));
}

TEST(MenusInUse, ControlWClosesThePinnetClickedLastAndNothingWithoutOne) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    QTemporaryDir dir;
    PinnetWindow* a = openFile(app, savePicture(dir, QStringLiteral("a.png"), QSize(100, 80), qRgb(10, 200, 10)), QPoint(900, 400));
    PinnetWindow* b = openFile(app, savePicture(dir, QStringLiteral("b.png"), QSize(100, 80), qRgb(200, 10, 10)), QPoint(1150, 400));
    ASSERT_TRUE(a && b);
    const auto typeKeys = [](const char* keys) { return run(xdotool, {QStringLiteral("key"), QString::fromLatin1(keys)}); };

    ASSERT_TRUE(clickWith(a->geometry().center(), 1));
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() == a; }));
    ASSERT_TRUE(typeKeys("ctrl+w"));
    EXPECT_TRUE(waitUntil([&] { return app->registry().windows() == QList<PinnetWindow*>{b}; }));
    ASSERT_TRUE(clickWith(b->geometry().center(), 1));
    ASSERT_TRUE(typeKeys("ctrl+w"));
    EXPECT_TRUE(waitUntil([&] { return app->registry().windows().isEmpty(); }));

    // None open: the item is disabled and the key does nothing (the menu-bar window stays).
    QMenu* file = openBarMenu(app->menuBar().outlets().mainMenu, QStringLiteral("File"));
    ASSERT_TRUE(file);
    EXPECT_FALSE(itemTitled(file, QStringLiteral("Close"))->isEnabled());
    ASSERT_TRUE(closeMenus());
    // The click gives the focus to the menu-bar window, so the key is typed into the window that
    // must not close.
    ASSERT_TRUE(clickWith(freeEndOfMenuBar(*app), 1));
    ASSERT_TRUE(typeKeys("ctrl+w"));
    // That nothing happens cannot be polled for, so the key gets a fixed time to take effect
    // before the check.
    QTest::qWait(300);
    EXPECT_TRUE(app->mainMenuWindow()->isVisible());

    // A new pinnet: the key acts again.
    PinnetWindow* c = openFile(app, savePicture(dir, QStringLiteral("c.png"), QSize(100, 80), qRgb(10, 10, 200)), QPoint(1000, 400));
    ASSERT_TRUE(c);
    ASSERT_TRUE(clickWith(c->geometry().center(), 1));
    ASSERT_TRUE(typeKeys("ctrl+w"));
    EXPECT_TRUE(waitUntil([&] { return app->registry().windows().isEmpty(); }));
}

TEST(MenusInUse, StandardCommandsAnswerEveryKeyThePlatformGivesThemAndZoomInCtrlEquals) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    QTemporaryDir dir;
    PinnetWindow* pinnet = openFile(app, savePicture(dir, QStringLiteral("keys.png"), QSize(100, 80), qRgb(90, 30, 160)), QPoint(1000, 400));
    ASSERT_TRUE(pinnet);
    ASSERT_TRUE(clickWith(pinnet->geometry().center(), 1));
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() == pinnet; }));
    // The size is read under the registry's lock and copied out before the lock is released. The
    // waits below call this again and again, so the lock is free between two readings.
    const auto width = [&] {
        app->registry().lock();
        const double w = pinnet->pinnetView()->size().width();
        app->registry().unlock();
        return w;
    };

    // "+" needs Shift on most keyboards: Ctrl+= zooms in as well.
    const struct {
        const char* keys;
        double factor;
    } zooms[] = {{"ctrl+equal", ZoomInFactor}, {"ctrl+plus", ZoomInFactor}, {"ctrl+minus", 1 / ZoomInFactor}};
    for (const auto& z : zooms) {
        const double before = width();
        ASSERT_TRUE(run(xdotool, {QStringLiteral("key"), QLatin1String(z.keys)}));
        EXPECT_TRUE(waitUntil([&] { return std::abs(width() - before * z.factor) < 0.01; })) << z.keys << ": " << width();
    }

    // The platform's other copy key copies the picture too.
    QApplication::clipboard()->clear();
    ASSERT_TRUE(run(xdotool, {QStringLiteral("key"), QStringLiteral("ctrl+Insert")}));
    EXPECT_TRUE(waitUntil([] { return !QApplication::clipboard()->image().isNull(); }));
    app->windowCommands().closeAll(nullptr);
}

TEST(MenusInUse, AfterHideMenuBarTheContextualMenuBringsItAndTheDockMenuBack) {
    RunningApplication app(false);
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
    QTemporaryDir dir;
    PinnetWindow* pinnet = openFile(app, savePicture(dir, QStringLiteral("p.png"), QSize(100, 80), qRgb(120, 120, 10)), QPoint(1000, 400));
    ASSERT_TRUE(pinnet);
    // Moved first by its title bar, it comes back where the user put it.
    const QRect before = bar->frameGeometry();
    // Half way between the top of the frame and the top of its contents, thus inside the title
    // bar: tops of 100 and 124 give a y of 112. Dragging from inside the contents would not move
    // the window.
    const QPoint title(before.x() + 200, (before.top() + bar->geometry().top()) / 2);
    ASSERT_TRUE(desktop::drag(title, title + QPoint(-300, 400)));
    ASSERT_TRUE(waitUntil([&] { return bar->frameGeometry() == before.translated(-300, 400); }))
        << bar->frameGeometry().x() << "," << bar->frameGeometry().y();
    // Taken once the move has arrived, from the X server and not from Qt, and compared with the
    // same source after the window is shown again.
    const QRect placed = desktop::xGeometry(bar);
    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("Glimmerdeck"), {QStringLiteral("Hide Menu Bar")}));
    EXPECT_TRUE(waitUntil([&] { return !bar->isVisible(); }));

    ASSERT_TRUE(clickWith(pinnet->geometry().center(), 3));
    QMenu* menu = openPopup();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(choose(menu, {QStringLiteral("Show Menu Bar")}));
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
    EXPECT_TRUE(waitUntil([&] { return desktop::xGeometry(bar) == placed; }))
        << desktop::xGeometry(bar).x() << "," << desktop::xGeometry(bar).y();

    ASSERT_TRUE(clickWith(freeEndOfMenuBar(*app), 3));
    EXPECT_EQ(openPopup(), app->menuBar().outlets().dockMenu.data());
    ASSERT_TRUE(closeMenus());
}

TEST(MenusInUse, InMenuExtraModeTheStatusMenuActsAndItsMenuBarSwitchIsDisabled) {
    RunningApplication app(true);
    // The hot key is tried here for a session without a tray; where one holds the status item, the
    // test is skipped and not failed.
    if (app->statusItem()) GTEST_SKIP() << "a tray holds the status item here";
    QTemporaryDir dir;
    ASSERT_TRUE(openFile(app, savePicture(dir, QStringLiteral("e.png"), QSize(100, 80), qRgb(60, 60, 60)), QPoint(1000, 400)));
    // The menu comes up where the pointer is, so the pointer is first put on a spot well away from
    // the pinnet at (1000, 400).
    ASSERT_TRUE(moveMouseTo(QPoint(300, 200)));
    // The hot key brings the status menu up at the pointer.
    ASSERT_TRUE(run(xdotool, {QStringLiteral("key"), QStringLiteral("ctrl+Escape")}));
    QMenu* menu = openPopup();
    ASSERT_EQ(menu, app->menuBar().outlets().extraMenu.data());
    photograph(QStringLiteral("status"));
    QAction* toggle = nullptr;
    for (QAction* item : menu->actions()) {
        // Found by its action name because its title changes between "Hide Menu Bar" and "Show
        // Menu Bar".
        if (orvel::actionName(item) == QLatin1String("toggleInterface:")) toggle = item;
    }
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_TRUE(itemTitled(menu, QStringLiteral("Close All"))->isEnabled());
    ASSERT_TRUE(choose(menu, {QStringLiteral("Close All")}));
    EXPECT_TRUE(waitUntil([&] { return app->registry().windows().isEmpty(); }));
}

}  // namespace menus_in_use_test
