#include "DesktopSupport.h"

#include "opening/RecentDocuments.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PinnetWindow.h"
#include "PinnetApp.h"
#include "settings/Preferences.h"

#include "interface/ScreenCoordinates.h"
#include "interface/WindowStacking.h"
#include "interface/X11Connection.h"
#include "platform/Format.h"
#include "platform/widgets/InterfaceLoader.h"
#include "support/MenuTitles.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QDialog>
#include <QProcess>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

using namespace glimmerdeck;
using desktop::closeAllPinnets;
using desktop::makeView;
using desktop::RunningApplication;
using desktop::run;
using desktop::waitUntil;

namespace pinnet_window_test {

const QString xdotool = QStringLiteral("xdotool");

xcb_atom_t atom(const char* name) {
    xcb_connection_t* c = orvel::x11Connection();
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// A property of 32-bit values (atoms, windows, cardinals) as the X server holds it.
QList<quint32> property32(xcb_window_t window, const char* name) {
    xcb_connection_t* c = orvel::x11Connection();
    QList<quint32> values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        values = QList<quint32>(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

xcb_window_t clientOf(const PinnetWindow* w) { return xcb_window_t(w->winId()); }

bool hasState(const PinnetWindow* w, const char* state) {
    return property32(clientOf(w), "_NET_WM_STATE").contains(atom(state));
}

// The pinnets in the window manager's stacking order, bottom first.
QList<PinnetWindow*> stacking(const QList<PinnetWindow*>& windows) {
    QList<PinnetWindow*> order;
    for (quint32 id : property32(orvel::x11RootWindow(), "_NET_CLIENT_LIST_STACKING")) {
        for (PinnetWindow* w : windows) {
            if (clientOf(w) == id) order.append(w);
        }
    }
    return order;
}

bool isMapped(const PinnetWindow* w) {
    xcb_connection_t* c = orvel::x11Connection();
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, clientOf(w)), nullptr);
    const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return mapped;
}

// A view's window shown at a frame in the model's coordinates and registered as the
// front-most pinnet of the band of the base level.
PinnetWindow* openPinnet(glimmerdeck::PinnetDelegate& delegate, const QRectF& frame, qint64 baseLevel,
                         QRgb colour = qRgb(200, 30, 60)) {
    auto* window = new PinnetWindow(makeView(frame.size().toSize(), colour), frame);
    delegate.registry().lock();
    delegate.registry().sendWindowToFront(window, baseLevel);
    delegate.registry().unlock();
    if (!QTest::qWaitForWindowExposed(window)) ADD_FAILURE() << "the pinnet was not shown";
    return window;
}

// Restores the preferences a test changes.
struct PreferencesGuard {
    Preferences& p = Preferences::sharedPreferences();
    const quint64 grid = p.draggingGrid(), defaultLevel = p.defaultLevel();
    const bool clicks = p.windowClicks(), dragging = p.windowDragging(), underMouse = p.noTransparencyUnderMouse();
    ~PreferencesGuard() {
        p.setNoTransparencyUnderMouse(underMouse);
        p.setDraggingGrid(grid);
        p.setDefaultLevel(defaultLevel);
        p.setWindowClicks(clicks);
        p.setWindowDragging(dragging);
    }
};

QString qtPoint(QPointF modelPoint) {
    const QPointF qt = orvel::qtTopLeftFromModel(modelPoint, 0);
    return QString::number(qRound(qt.x())) + u' ' + QString::number(qRound(qt.y()));
}

TEST(PinnetWindowOnTheDesktop, BandsAreWindowManagerLayersAndTheDesktopBandStacksByLevel) {
    RunningApplication app(false);
    PinnetWindow* front = openPinnet(*app, QRectF(700, 500, 80, 60), OverlayWindowLevel);
    PinnetWindow* normal = openPinnet(*app, QRectF(720, 520, 80, 60), NormalWindowLevel);
    QList<PinnetWindow*> desktop;
    for (int i = 0; i < 3; ++i) desktop.append(openPinnet(*app, QRectF(100 + 30 * i, 100 + 30 * i, 80, 60), DesktopWindowLevel + 1));

    EXPECT_EQ(front->level(), OverlayWindowLevel);
    EXPECT_EQ(normal->level(), NormalWindowLevel);
    EXPECT_EQ(desktop[0]->level(), DesktopWindowLevel + 1);
    EXPECT_EQ(desktop[2]->level(), DesktopWindowLevel + 3);
    EXPECT_TRUE(waitUntil([&] { return hasState(front, "_NET_WM_STATE_ABOVE") && hasState(desktop[2], "_NET_WM_STATE_BELOW"); }));
    EXPECT_FALSE(hasState(front, "_NET_WM_STATE_BELOW"));
    EXPECT_FALSE(hasState(normal, "_NET_WM_STATE_ABOVE") || hasState(normal, "_NET_WM_STATE_BELOW"));
    const QList<PinnetWindow*> all{desktop[0], desktop[1], desktop[2], normal, front};
    EXPECT_TRUE(waitUntil([&] { return stacking(all) == all; })) << "the layers and the levels inside the desktop band";

    // A single click on a desktop pinnet makes it current and gives the application the
    // keys without lifting it, though the window manager raises what is clicked; a
    // double click lifts it to the front of its band. The bottom-left corner lies under
    // no other pinnet.
    const QPoint corner = orvel::qtTopLeftFromModel(QPointF(105, 105), 0).toPoint();
    ASSERT_TRUE(desktop::clickAt(corner));
    EXPECT_TRUE(waitUntil([&] { return app->registry().currentWindow() == desktop[0] && desktop::applicationIsActive(); }));
    EXPECT_EQ(desktop[0]->level(), DesktopWindowLevel + 1);
    QTest::qWait(300);
    EXPECT_EQ(stacking(all), all);
    QTest::qWait(500);  // not a double click with the next one
    ASSERT_TRUE(desktop::clickAt(corner, 2));
    EXPECT_TRUE(waitUntil([&] { return desktop[0]->level() == DesktopWindowLevel + 3; }));
    EXPECT_EQ(desktop[1]->level(), DesktopWindowLevel + 1);
    EXPECT_EQ(desktop[2]->level(), DesktopWindowLevel + 2);
    EXPECT_TRUE(waitUntil([&] { return stacking(all) == QList<PinnetWindow*>{desktop[1], desktop[2], desktop[0], normal, front}; }));

    // The level menu: the front-most desktop pinnet to the back of its band, then the
    // normal one to the front band, changed on the shown window.
    QAction item;
    orvel::setRepresentedObject(&item, desktop[0]);
    orvel::setTag(&item, MenuTag::BackLevel);
    app->levelCommands().setWindowLevel(&item);
    EXPECT_EQ(desktop[0]->level(), DesktopWindowLevel + 1);
    EXPECT_TRUE(waitUntil([&] { return stacking(all) == QList<PinnetWindow*>{desktop[0], desktop[1], desktop[2], normal, front}; }));
    orvel::setRepresentedObject(&item, normal);
    orvel::setTag(&item, MenuTag::FrontLevel);
    app->levelCommands().setWindowLevel(&item);
    EXPECT_EQ(normal->level(), OverlayWindowLevel);
    EXPECT_TRUE(normal->isVisible() && isMapped(normal));  // the layer changes on the shown window
    EXPECT_TRUE(waitUntil([&] { return hasState(normal, "_NET_WM_STATE_ABOVE"); }));

    // Everything to the back, in the order of the levels.
    app->levelCommands().sendAllToBackLevel();
    for (PinnetWindow* w : all) EXPECT_EQ(levelBand(w->level()), PinnetLevelBand::Back);
    EXPECT_TRUE(waitUntil([&] { return hasState(front, "_NET_WM_STATE_BELOW") && !hasState(front, "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(waitUntil([&] { return stacking(all) == QList<PinnetWindow*>{desktop[0], desktop[1], desktop[2], normal, front} ||
                                       stacking(all) == QList<PinnetWindow*>{desktop[0], desktop[1], desktop[2], front, normal}; }));
    app->levelCommands().sendAllToNormalLevel();
    EXPECT_TRUE(waitUntil([&] { return !hasState(front, "_NET_WM_STATE_BELOW"); }));
    for (PinnetWindow* w : all) EXPECT_EQ(w->level(), NormalWindowLevel);
    EXPECT_TRUE(closeAllPinnets(*app));
}

// Counts the window manager's changes of its stacking list (the root's
// _NET_CLIENT_LIST_STACKING) while it lives.
class StackingChanges : public QAbstractNativeEventFilter {
public:
    StackingChanges() : _atom(atom("_NET_CLIENT_LIST_STACKING")) {
        // The root's property changes come to this client too, beside what it asks for already.
        xcb_connection_t* c = orvel::x11Connection();
        const xcb_window_t root = orvel::x11RootWindow();
        xcb_get_window_attributes_reply_t* asked =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        const std::uint32_t mask = (asked ? asked->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(asked);
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~StackingChanges() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == orvel::x11RootWindow() && notify->atom == _atom) ++count;
        return false;
    }
    int count = 0;

private:
    const xcb_atom_t _atom;
};

// A new desktop pinnet goes above the others of its band by itself. Restacking the whole
// band for each one opened had the window manager restack every desktop pinnet again for
// every pinnet opened there: opening a few hundred took minutes.
TEST(PinnetWindowOnTheDesktop, ANewDesktopPinnetIsRaisedAloneAboveItsBand) {
    RunningApplication app(false);
    QList<PinnetWindow*> band;
    for (int i = 0; i < 12; ++i)
        band.append(openPinnet(*app, QRectF(100 + 20 * i, 100 + 10 * i, 80, 60), DesktopWindowLevel + 1));
    ASSERT_TRUE(waitUntil([&] { return stacking(band) == band; }));
    StackingChanges changes;
    band.append(openPinnet(*app, QRectF(400, 300, 80, 60), DesktopWindowLevel + 1));
    // In its place above the others once the window manager has done all it was asked,
    // and the notices of its changes have all come.
    EXPECT_TRUE(waitUntil([&] { return stacking(band) == band; }));
    ASSERT_TRUE(desktop::catchUpWithTheServer());
    EXPECT_LE(changes.count, 4) << "the band was restacked for the new pinnet";
    EXPECT_GE(changes.count, 1);
    EXPECT_TRUE(closeAllPinnets(*app));
}

TEST(PinnetWindowOnTheDesktop, PinnetsStayOutOfTheTaskBarAndThePagerAndOnlyFramedWindowsCarryTheIcon) {
    RunningApplication app(false);
    PreferencesGuard guard;
    Preferences::sharedPreferences().setNoTransparencyUnderMouse(false);
    // The framed windows carry the application's icon, the smallest size first (width,
    // height, then the pixels): the menu-bar window, and a window shown later without a
    // parent that has it.
    QWidget* const bar = app->mainMenuWindow();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    const QList<quint32> icon = property32(xcb_window_t(bar->winId()), "_NET_WM_ICON").mid(0, 2 + 16 * 16);
    ASSERT_EQ(icon.size(), 2 + 16 * 16);
    EXPECT_EQ(icon.mid(0, 2), (QList<quint32>{16, 16}));
    QDialog panel;
    panel.resize(120, 80);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(property32(xcb_window_t(panel.winId()), "_NET_WM_ICON").mid(0, 2 + 16 * 16), icon);
    panel.hide();

    const QList<PinnetWindow*> pinnets{openPinnet(*app, QRectF(100, 100, 80, 60), DesktopWindowLevel + 1),
                                       openPinnet(*app, QRectF(300, 100, 80, 60), NormalWindowLevel),
                                       openPinnet(*app, QRectF(500, 100, 80, 60), OverlayWindowLevel)};
    auto skipped = [](const PinnetWindow* w) {
        return hasState(w, "_NET_WM_STATE_SKIP_TASKBAR") && hasState(w, "_NET_WM_STATE_SKIP_PAGER");
    };
    for (PinnetWindow* w : pinnets) {
        EXPECT_TRUE(waitUntil([&] { return skipped(w); })) << w->level();
        // Still a managed window of its layer. Frameless, it shows no icon and is sent
        // none (the window manager may put its own default there).
        EXPECT_TRUE(property32(orvel::x11RootWindow(), "_NET_CLIENT_LIST").contains(clientOf(w)));
        EXPECT_TRUE(w->windowHandle()->icon().isNull());
        EXPECT_NE(property32(clientOf(w), "_NET_WM_ICON").mid(0, 2 + 16 * 16), icon) << w->level();
    }
    EXPECT_TRUE(hasState(pinnets[0], "_NET_WM_STATE_BELOW") && hasState(pinnets[2], "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(QApplication::windowIcon().isNull());

    // Ordered out and in again (the window manager forgets the states at the unmap),
    // and moved to another band while shown.
    PinnetWindow* w = pinnets[1];
    w->setOpacity(0);
    EXPECT_TRUE(waitUntil([&] { return !isMapped(w); }));
    w->setOpacity(1);
    EXPECT_TRUE(waitUntil([&] { return isMapped(w) && skipped(w); }));
    w->setLevel(OverlayWindowLevel);
    EXPECT_TRUE(waitUntil([&] { return hasState(w, "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(skipped(w));
    EXPECT_TRUE(closeAllPinnets(*app));
}

TEST(PinnetWindowOnTheDesktop, OpacityReasonsAndAnInvisiblePinnet) {
    RunningApplication app(false);
    PreferencesGuard guard;
    Preferences::sharedPreferences().setNoTransparencyUnderMouse(false);  // the counts are the test's alone
    PinnetWindow* w = openPinnet(*app, QRectF(300, 300, 80, 60), NormalWindowLevel);
    w->setOpacity(0.5);
    w->enableOpacity();  // nothing to enable: count and alpha stay
    EXPECT_EQ(w->disabledOpacityCount(), 0u);
    EXPECT_NEAR(w->windowOpacity(), 0.5, 0.01);
    w->disableOpacity();
    w->disableOpacity();
    w->enableOpacity();
    EXPECT_NEAR(w->windowOpacity(), 1.0, 0.01);
    w->enableOpacity();
    EXPECT_NEAR(w->windowOpacity(), 0.5, 0.01);

    // Opacity 0 orders the window out; bringing it to the front does not show it.
    w->setOpacity(0);
    EXPECT_TRUE(waitUntil([&] { return !isMapped(w); }));
    app->registry().lock();
    app->registry().sendWindowToFront(w, NormalWindowLevel);
    app->registry().unlock();
    QTest::qWait(100);
    EXPECT_FALSE(isMapped(w));
    EXPECT_EQ(mainWindow(), w);  // but it is the main window
    // The mouse resting on it shows it fully opaque; a wanted opacity above 0 orders it in.
    w->disableOpacity();
    EXPECT_TRUE(waitUntil([&] { return isMapped(w); }));
    w->enableOpacity();
    EXPECT_TRUE(waitUntil([&] { return !isMapped(w); }));
    w->setOpacity(0.8);
    EXPECT_TRUE(waitUntil([&] { return isMapped(w); }));
    EXPECT_TRUE(closeAllPinnets(*app));
}

TEST(PinnetWindowOnTheDesktop, DraggingSnapsToTheGridUnlessShiftIsHeld) {
    RunningApplication app(false);
    PreferencesGuard guard;
    Preferences& preferences = Preferences::sharedPreferences();
    preferences.setWindowClicks(true);
    preferences.setWindowDragging(true);
    PinnetWindow* w = openPinnet(*app, QRectF(200, 200, 100, 80), NormalWindowLevel);

    // Grabs the pinnet 30 points right of and 20 above its origin and drags it so that
    // the origin would come to `to`.
    auto drag = [&](QPointF to, const QString& key = QString()) {
        const QRectF from = w->frame();
        const QPointF grab(from.x() + 30, from.y() + 20);
        const QPointF target = to + QPointF(30, 20);
        // (No --sync: it waits for ever when the pointer is already there.)
        QStringList args{QStringLiteral("mousemove")};
        args += qtPoint(grab).split(u' ');
        args += {QStringLiteral("sleep"), QStringLiteral("0.1")};
        if (!key.isEmpty()) args += {QStringLiteral("keydown"), key};
        args += {QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int step = 1; step <= 4; ++step) {
            args += {QStringLiteral("sleep"), QStringLiteral("0.05"), QStringLiteral("mousemove")};
            args += qtPoint(grab + (target - grab) * (step / 4.0)).split(u' ');
        }
        args += {QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mouseup"), QStringLiteral("1")};
        if (!key.isEmpty()) args += {QStringLiteral("keyup"), key};
        return run(xdotool, args);
    };
    struct Case {
        const char* what;
        quint64 grid;
        bool dragging;
        QString key;
        QPointF to, expected;
    };
    const Case cases[] = {
        {"grid 5", 5, true, QString(), {12, 13}, {10, 15}},
        {"Shift keeps the exact place", 5, true, QStringLiteral("shift"), {12, 13}, {12, 13}},
        {"grid 0 does not snap", 0, true, QString(), {47, 33}, {47, 33}},
        {"dragging off", 5, false, QString(), {300, 300}, {47, 33}},
    };
    for (const Case& c : cases) {
        preferences.setDraggingGrid(c.grid);
        preferences.setWindowDragging(c.dragging);
        ASSERT_TRUE(drag(c.to, c.key)) << c.what;
        EXPECT_TRUE(waitUntil([&] { return QPointF(w->frame().x(), w->frame().y()) == c.expected; }, 3000))
            << c.what << ": at " << w->frame().x() << ", " << w->frame().y();
    }
    EXPECT_TRUE(closeAllPinnets(*app));
}

TEST(PinnetWindowOnTheDesktop, WithClicksOffAnInactiveApplicationLetsClicksThrough) {
    RunningApplication app(false);
    PreferencesGuard guard;
    // Another client's window beneath the pinnet, reporting the clicks it gets.
    QProcess beneath;
    beneath.setProcessChannelMode(QProcess::MergedChannels);
    beneath.start(QStringLiteral("xev"), {QStringLiteral("-geometry"), QStringLiteral("400x300+500+300"),
                                          QStringLiteral("-event"), QStringLiteral("button")});
    ASSERT_TRUE(beneath.waitForStarted());
    QByteArray seen;
    auto clicksBeneath = [&] {
        seen += beneath.readAll();
        return seen.count("ButtonPress");
    };
    // xev's window takes the focus: this application is not active.
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    QTest::qWait(300);

    // The mouse resting on the pinnet would show it opaque, ordered in.
    Preferences::sharedPreferences().setNoTransparencyUnderMouse(false);
    PinnetWindow* w = new PinnetWindow(makeView(QSize(120, 100)));
    w->setGeometry(600, 400, 120, 100);
    const QString centre[] = {QStringLiteral("660"), QStringLiteral("450")};
    for (bool clicks : {true, false}) {
        // A click the pinnet took made this application active: xev takes the focus back.
        ASSERT_TRUE(run(xdotool, {QStringLiteral("mousemove"), QStringLiteral("520"), QStringLiteral("320"),
                                  QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
        Preferences::sharedPreferences().setWindowClicks(clicks);
        app->registry().lock();
        app->registry().sendWindowToFront(w, OverlayWindowLevel);
        app->registry().unlock();
        w->applyClickThrough();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_EQ(w->ignoresMouseEvents(), !clicks);
        const int before = clicksBeneath();
        ASSERT_TRUE(run(xdotool, {QStringLiteral("mousemove"), centre[0], centre[1], QStringLiteral("sleep"),
                                  QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1")}));
        EXPECT_EQ(waitUntil([&] { return clicksBeneath() > before; }, 1500), !clicks) << "clicks " << clicks;
        // Also after the window was ordered out and in again: the frame is made anew.
        w->setOpacity(0);
        ASSERT_TRUE(waitUntil([&] { return !isMapped(w); }));
        w->setOpacity(1);
        ASSERT_TRUE(waitUntil([&] { return isMapped(w); }));
        QTest::qWait(200);
        const int again = clicksBeneath();
        ASSERT_TRUE(run(xdotool, {QStringLiteral("mousemove"), centre[0], centre[1], QStringLiteral("sleep"),
                                  QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1")}));
        EXPECT_EQ(waitUntil([&] { return clicksBeneath() > again; }, 1500), !clicks) << "remapped, clicks " << clicks;
    }
    // Back in this application, the pinnet takes clicks again.
    QDialog panel;
    panel.show();
    panel.activateWindow();
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    EXPECT_FALSE(w->ignoresMouseEvents());
    beneath.kill();
    beneath.waitForFinished();
    EXPECT_TRUE(closeAllPinnets(*app));
}

TEST(PinnetWindowOnTheDesktop, ARightClickPopsUpThePrunedCopyOfTheContextualMenuCarryingItsPinnet) {
    RunningApplication app(false);
    ASSERT_TRUE(app->menuBar().outlets().contextMenu);
    QMenu* menu = app->menuBar().outlets().contextMenu;
    // A menu of its own items: the interface file's are left out.
    for (QAction* own : menu->actions()) menu->removeAction(own);
    QAction* close = menu->addAction(QStringLiteral("Close"));
    menu->addAction(QStringLiteral("Unavailable"))->setEnabled(false);
    menu->addSeparator();
    QMenu* level = menu->addMenu(QStringLiteral("Level"));
    QAction* back = level->addAction(QStringLiteral("Back"));
    menu->addMenu(QStringLiteral("Nothing"))->addAction(QStringLiteral("Off"))->setEnabled(false);
    const QString before = fixtures::menuTitles(menu);
    int closes = 0;
    QObject::connect(close, &QAction::triggered, [&] { ++closes; });
    PinnetWindow* a = openPinnet(*app, QRectF(300, 300, 120, 90), NormalWindowLevel);
    PinnetWindow* b = openPinnet(*app, QRectF(500, 300, 80, 60), NormalWindowLevel);
    EXPECT_EQ(app->registry().currentWindow(), nullptr);

    // A right click makes the pinnet current and pops up the copy at the pointer.
    const QPoint pointer = a->frameGeometry().center();
    ASSERT_TRUE(run(xdotool, {QStringLiteral("mousemove"), QString::number(pointer.x()), QString::number(pointer.y()),
                              QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("3")}));
    QPointer<QMenu> shown;
    ASSERT_TRUE(waitUntil([&] {
        shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return shown && shown->isVisible();
    }));
    EXPECT_NE(shown.data(), menu);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(app->registry().currentWindow(), a);
    EXPECT_EQ(shown->geometry().topLeft(), pointer);
    EXPECT_EQ(fixtures::menuTitles(shown), QStringLiteral("Close - Level[Back]"));
    const QList<QAction*> items = shown->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(orvel::representedObject(items[0]), a);
    EXPECT_EQ(orvel::representedObject(items[2]->menu()->actions().value(0)), a);

    // Choosing a copied item chooses the pinnet's own; then the copy is gone.
    const QPoint item = shown->mapToGlobal(shown->actionGeometry(items[0]).center());
    ASSERT_TRUE(run(xdotool, {QStringLiteral("mousemove"), QString::number(item.x()), QString::number(item.y()),
                              QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return closes == 1; }));
    EXPECT_TRUE(waitUntil([&] { return shown.isNull(); }));
    EXPECT_EQ(fixtures::menuTitles(menu), before);
    EXPECT_EQ(orvel::representedObject(close), a);
    EXPECT_EQ(orvel::representedObject(back), a);

    // A later current pinnet does not change the command target of the items.
    app->registry().lock();
    app->registry().activateWindow(b);
    app->registry().unlock();
    EXPECT_EQ(app->registry().windowForItem(back), a);
    EXPECT_EQ(app->registry().windowForItem(nullptr), b);
    EXPECT_TRUE(closeAllPinnets(*app));
    EXPECT_EQ(orvel::representedObject(close), nullptr);  // the window is gone
}

// Qt exposes a window at its map and again for the X server's expose that follows: the
// pinnet paints its picture once, and again after it was hidden and shown.
TEST(PinnetWindowOnTheDesktop, AShownPinnetIsPaintedOnce) {
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } count;
    PinnetWindow window(makeView());
    window.setGeometry(200, 200, 100, 80);
    window.installEventFilter(&count);
    for (int shown = 1; shown <= 2; ++shown) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(desktop::catchUpWithTheServer());
        QTest::qWait(200);
        EXPECT_EQ(count.paints, shown);
        window.hide();
        ASSERT_TRUE(waitUntil([&] { return !isMapped(&window); }));
    }
}

TEST(PinnetWindowOnTheDesktop, TranslucencyFollowsTheCompositorThatOwnsTheScreensSelection) {
    // This session runs one: pinnets draw with a transparent background.
    EXPECT_TRUE(orvel::hasCompositingManager());
    PinnetWindow window(makeView());
    EXPECT_TRUE(window.isTranslucent());
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));

    // A bare server of our own: no compositor until one starts on it.
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("320x240x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    ASSERT_TRUE(waitUntil([&] {
        number += server.readAllStandardOutput();
        return number.contains('\n');
    }));
    const QByteArray display = ':' + number.trimmed();
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    EXPECT_FALSE(orvel::hasCompositingManager(c, 0));
    QProcess compositor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    compositor.setProcessEnvironment(env);
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return orvel::hasCompositingManager(c, 0); }));
    compositor.kill();
    compositor.waitForFinished();
    EXPECT_TRUE(waitUntil([&] { return !orvel::hasCompositingManager(c, 0); }));
    xcb_disconnect(c);
    server.kill();
    server.waitForFinished();
}

}  // namespace pinnet_window_test
