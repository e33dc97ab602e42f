// The menu-bar window of Dock mode among the pinnets, met as a user meets it: the pinnets
// of every band lie under it, one dragged over it leaves its menus to the pointer, and
// only a picture in TV mode covers it. Real input only; the window manager's stacking is
// the witness.
#include "MenuDriving.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetLevels.h"

#include "interface/FrameAutosave.h"
#include "interface/ScreenCoordinates.h"

#include <QMainWindow>

#include <gtest/gtest.h>

using namespace glimmerdeck;
using desktop::clickWith;
using desktop::clientId;
using desktop::drag;
using desktop::RunningApplication;
using desktop::showPinnet;
using desktop::stackedAbove;
using desktop::waitUntil;

namespace menu_bar_test {

QList<quint64> idsOf(const QList<PinnetWindow*>& windows) {
    QList<quint64> ids;
    for (const PinnetWindow* w : windows) ids.append(clientId(w));
    return ids;
}

TEST(MenuBarOnTheDesktop, LiesAboveThePinnetsOfEveryBandAndBelowATVPicture) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(false);
    ASSERT_TRUE(Preferences::sharedPreferences().windowDragging());
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar));
    const QRect place = bar->frameGeometry();

    // A pinnet of each band across the bar's right end, clear of its menus, and a
    // floating one below it.
    QList<PinnetWindow*> pinnets;
    const qint64 bases[] = {DesktopWindowLevel + 1, NormalWindowLevel, OverlayWindowLevel};
    for (int i = 0; i < 3; ++i) {
        pinnets.append(showPinnet(*app, QRect(place.right() - 280 + 90 * i, place.top() + 10, 80, 90), bases[i]));
        ASSERT_TRUE(pinnets.last());
    }
    PinnetWindow* floating = showPinnet(*app, QRect(place.x() + 60, place.bottom() + 200, 200, 120), OverlayWindowLevel);
    ASSERT_TRUE(floating);
    pinnets.append(floating);
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(clientId(bar), idsOf(pinnets)); }));

    // Dragged by the pointer over the menus, the floating pinnet goes under the bar, and a
    // click on a menu's title opens that menu.
    const QPoint grab = floating->geometry().center();
    ASSERT_TRUE(drag(grab, grab + QPoint(0, place.top() + 5 - floating->geometry().top())));
    ASSERT_TRUE(waitUntil([&] { return floating->geometry().top() < bar->geometry().top(); }));
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(clientId(bar), idsOf(pinnets)); }));
    QAction* editTitle = nullptr;
    for (QAction* top : app->menuBar().outlets().mainMenu->actions()) {
        if (top->text() == QStringLiteral("Edit")) editTitle = top;
    }
    ASSERT_TRUE(editTitle);
    ASSERT_TRUE(floating->geometry().contains(app->menuBar().outlets().mainMenu->mapToGlobal(
        app->menuBar().outlets().mainMenu->actionGeometry(editTitle).center())));
    QMenu* edit = desktop::openBarMenu(app->menuBar().outlets().mainMenu, QStringLiteral("Edit"));
    EXPECT_TRUE(edit);
    desktop::photograph(QStringLiteral("menu-bar-over-a-floating-pinnet"));
    ASSERT_TRUE(desktop::closeMenus());

    // A picture in TV mode takes the whole screen, the bar's place with it; out of TV
    // mode the bar is on top again.
    auto tv = [&](QPoint at) {
        if (!clickWith(at, 3)) return false;
        QMenu* menu = desktop::openPopup();
        return menu && desktop::choose(menu, {QStringLiteral("TV")});
    };
    PinnetWindow* normal = pinnets[1];
    ASSERT_TRUE(tv(QPoint(normal->geometry().center().x(), place.bottom() + 15)));
    ASSERT_TRUE(waitUntil([&] { return normal->pinnetView()->isTV(); }));
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(clientId(normal), {clientId(bar)}); }));
    ASSERT_TRUE(tv(QPoint(800, 600)));
    ASSERT_TRUE(waitUntil([&] { return !normal->pinnetView()->isTV(); }));
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(clientId(bar), idsOf(pinnets)); }));

    EXPECT_TRUE(desktop::closeAllPinnets(*app));
}

// While another program is in use its windows cover the menu bar; a click on a pinnet
// brings the bar back above them and above the pinnets.
TEST(MenuBarOnTheDesktop, LiesAmongOtherProgramsWindowsWhileAnotherIsActive) {
    RunningApplication app(false);
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar));
    const QRect place = bar->frameGeometry();
    PinnetWindow* floating = showPinnet(*app, QRect(place.right() - 120, place.top() + 10, 100, 90), OverlayWindowLevel);
    ASSERT_TRUE(floating);
    ASSERT_TRUE(clickWith(floating->geometry().center(), 1));
    ASSERT_TRUE(waitUntil(desktop::applicationIsActive));
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(clientId(bar), {clientId(floating)}); }));

    desktop::OtherClient other;
    ASSERT_TRUE(other.hasFocus());
    const quint64 otherWindow = desktop::activeWindow(QString()).toULongLong();
    ASSERT_NE(otherWindow, 0u);
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(otherWindow, {clientId(bar)}); }));

    ASSERT_TRUE(clickWith(floating->geometry().center(), 1));
    ASSERT_TRUE(waitUntil(desktop::applicationIsActive));
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(clientId(bar), {clientId(floating), otherWindow}); }));

    EXPECT_TRUE(desktop::closeAllPinnets(*app));
}

// The window is its menu bar and nothing more; hidden from its menu and shown again, it
// comes back at its saved place, and a frame saved when it was taller comes back at the
// menu bar's height with its top edge where it was.
TEST(MenuBarOnTheDesktop, IsAsTallAsItsMenusAndComesBackAtItsSavedPlace) {
    RunningApplication app(false);
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(bar));
    EXPECT_EQ(app->menuBar().outlets().mainMenu->geometry(), QRect(QPoint(0, 0), bar->size()));
    EXPECT_EQ(desktop::xGeometry(bar).height(), app->menuBar().outlets().mainMenu->height());
    desktop::photograph(QStringLiteral("menu-bar-window"));

    const auto modelFrame = [&] { return orvel::modelRectFromQt(QRectF(bar->frameGeometry())); };
    ASSERT_TRUE(waitUntil([&] { return bar->frameGeometry() != bar->geometry(); }));
    const QSizeF size = modelFrame().size();
    struct Case {
        const char* name;
        QRectF saved, shown;
    };
    const Case cases[] = {
        {"at its height", {300, 500, size.width(), size.height()}, {300, 500, size.width(), size.height()}},
        {"when it was taller", {300, 480, size.width(), size.height() + 20}, {300, 500, size.width(), size.height()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Glimmerdeck"), {QStringLiteral("Hide Menu Bar")}));
        ASSERT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
        orvel::UserDefaults::standardUserDefaults().setString(orvel::frameRecordString(c.saved, QRectF(0, 0, 1600, 1000)),
                                                              orvel::frameAutosaveKey(QStringLiteral("MainMenu")));
        app->toggleInterface(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
        EXPECT_TRUE(waitUntil([&] { return modelFrame() == c.shown; }))
            << modelFrame().x() << "," << modelFrame().y() << " " << modelFrame().width() << "x" << modelFrame().height();
        EXPECT_EQ(app->menuBar().outlets().mainMenu->geometry(), QRect(QPoint(0, 0), bar->size()));
    }
}

}  // namespace menu_bar_test
