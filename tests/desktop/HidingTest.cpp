// Hiding the application, and the ways back a user has: a second launch of the program,
// with or without a document, or the activation call of the session-bus service. Real
// input only; the X server's map states are the witness.
#include "DesktopSupport.h"

#include "opening/GlimmerdeckServer.h"
#include "pinnet/PinnetWindow.h"
#include "PinnetDelegate.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace glimmerdeck;
using desktop::applicationIsActive;
using desktop::clickAt;
using desktop::closeAllPinnets;
using desktop::hasTheFocus;
using desktop::mapState;
using desktop::pressKeys;
using desktop::RunningApplication;
using desktop::runServing;
using desktop::showPinnet;
using desktop::waitUntil;
using desktop::xOpacity;

namespace {

bool allInState(const QList<QWidget*>& windows, const QString& state) {
    for (const QWidget* w : windows) {
        if (mapState(w) != state) return false;
    }
    return true;
}

bool secondLaunch(const QStringList& arguments = {}) {
    return runServing(QStringLiteral(GLIMMERDECK_EXECUTABLE), arguments);
}

QStringList activateCall() {
    return {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"), QStringLiteral("5"),
            QStringLiteral("--dest"), GlimmerdeckServer::serviceName, QStringLiteral("--object-path"),
            GlimmerdeckServer::objectPath, QStringLiteral("--method"),
            GlimmerdeckServer::interfaceName + QStringLiteral(".activate")};
}

bool callActivate() { return runServing(QStringLiteral("gdbus"), activateCall()); }

// The ways back to the application a user has.
struct Way {
    const char* name;
    bool (*call)();
};
const Way waysBack[] = {
    {"a second launch", [] { return secondLaunch(); }},
    {"the activation call", [] { return callActivate(); }},
};

}  // namespace

// Minimized by its button, the menu-bar window comes back on each way back to the
// application, with the keys, the inspector being closed.
TEST(HidingOnTheDesktop, EachWayBackRestoresTheMinimizedMenuBarWindow) {
    RunningApplication app(false);
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar));
    PinnetWindow* pinnet = showPinnet(*app, QRect(100, 500, 90, 70));
    ASSERT_TRUE(pinnet);
    const QString viewable = QStringLiteral("IsViewable");
    for (const Way& way : waysBack) {
        SCOPED_TRACE(way.name);
        // Everything the X server has sent is handled first: Qt holds a window's activation
        // back until it has seen the window mapped, and one sent after the minimizing would
        // bring the window straight back.
        ASSERT_TRUE(desktop::catchUpWithTheServer());
        ASSERT_TRUE(desktop::run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(desktop::clientId(bar))}));
        ASSERT_TRUE(waitUntil([&] { return mapState(bar) != viewable && bar->isMinimized(); }));
        ASSERT_TRUE(way.call());
        EXPECT_TRUE(waitUntil([&] { return mapState(bar) == viewable; }));
        EXPECT_TRUE(waitUntil([&] { return desktop::hasTheFocus(bar) && QApplication::activeWindow() == bar; }));
    }
    EXPECT_TRUE(desktop::closeAllPinnets(*app));
}

TEST(HidingOnTheDesktop, ControlHHidesEveryWindowAndEachWayBackShowsThemAndActivates) {
    RunningApplication app(false);
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar));
    PinnetWindow* a = showPinnet(*app, QRect(100, 500, 90, 70));
    PinnetWindow* b = showPinnet(*app, QRect(260, 520, 90, 70));
    ASSERT_TRUE(a && b);
    const QList<QWidget*> all{bar, a, b};
    const QRect barPlace = bar->geometry();
    const QString viewable = QStringLiteral("IsViewable"), unmapped = QStringLiteral("IsUnMapped");
    ASSERT_TRUE(allInState(all, viewable));

    // Ctrl+H typed with the menu-bar window focused hides it and every pinnet.
    ASSERT_TRUE(clickAt(bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() - 6))));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == bar; }));
    auto hide = [&] {
        return pressKeys({QStringLiteral("ctrl+h")}) && waitUntil([&] { return allInState(all, unmapped); });
    };
    ASSERT_TRUE(hide());

    for (const Way& way : waysBack) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(way.call());
        EXPECT_TRUE(waitUntil([&] { return allInState(all, viewable) && applicationIsActive(); }));
        // Activation gave the menu-bar window the keys again, where it was.
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == bar; }));
        EXPECT_TRUE(waitUntil([&] { return bar->geometry() == barPlace; })) << bar->geometry().x() << "," << bar->geometry().y();
        ASSERT_TRUE(hide());
    }

    // Ctrl+H and the activation call reaching a busy application together (as while it
    // opens pictures): served one after the other, the windows come back while Qt still
    // holds the focus of the hidden menu-bar window, which has the keys again all the same,
    // for the window manager and for the application alike.
    ASSERT_TRUE(callActivate());
    ASSERT_TRUE(waitUntil([&] { return allInState(all, viewable) && QApplication::activeWindow() == bar; }));
    QProcess call;
    call.start(QStringLiteral("gdbus"), activateCall());
    ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+h")}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // busy: nothing is served
    ASSERT_TRUE(waitUntil([&] { return call.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(call.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return allInState(all, viewable) && QApplication::activeWindow() == bar && hasTheFocus(bar); }));
    ASSERT_TRUE(hide());

    // Hidden with the keys on a pinnet that the pointer rests on, right after the inspector
    // closed: the rule that shows that pinnet fully opaque lets go of it once it is hidden,
    // and it stays hidden with the others until the application comes back.
    ASSERT_TRUE(callActivate());
    ASSERT_TRUE(waitUntil([&] { return allInState(all, viewable) && QApplication::activeWindow() == bar; }));
    a->setOpacity(0.5);
    ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+i")}));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == app->inspector().controls().inspectorDlg; }));
    ASSERT_TRUE(clickAt(a->mapToGlobal(a->rect().center())));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == a; }));
    ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+i")}));
    ASSERT_TRUE(waitUntil([&] { return !app->inspector().controls().inspectorDlg->isVisible() && xOpacity(a) == 1.0; }));
    ASSERT_TRUE(hide());
    EXPECT_TRUE(waitUntil([&] { return std::abs(xOpacity(a) - 0.5) < 0.01; }));
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(allInState(all, unmapped));
    ASSERT_TRUE(callActivate());
    EXPECT_TRUE(waitUntil([&] { return allInState(all, viewable) && applicationIsActive(); }));
    ASSERT_TRUE(hide());

    // A second launch with a document hands it over, then brings everything back.
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("third.png"));
    ASSERT_TRUE(QImage(QSize(40, 30), QImage::Format_RGB888).save(picture, "PNG"));
    ASSERT_TRUE(secondLaunch({picture}));
    EXPECT_TRUE(waitUntil([&] { return allInState(all, viewable) && applicationIsActive(); }));
    EXPECT_TRUE(waitUntil([&] { return app->registry().windows().size() == 3; }));

    // "Hide Menu Bar", chosen with the pointer, hides the menu-bar window alone; a second
    // launch shows it again.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == bar; }));
    auto* menu = app->menuBar().outlets().mainMenu->findChild<QMenu*>(QStringLiteral("applicationMenu"));
    auto* toggle = app.root->findChild<QAction*>(QStringLiteral("actionToggleInterface"));
    ASSERT_TRUE(menu && toggle);
    ASSERT_TRUE(clickAt(app->menuBar().outlets().mainMenu->mapToGlobal(
        app->menuBar().outlets().mainMenu->actionGeometry(menu->menuAction()).center())));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    ASSERT_TRUE(clickAt(menu->mapToGlobal(menu->actionGeometry(toggle).center())));
    EXPECT_TRUE(waitUntil([&] { return mapState(bar) == unmapped; }));
    EXPECT_TRUE(allInState({a, b}, viewable));
    ASSERT_TRUE(secondLaunch());
    EXPECT_TRUE(waitUntil([&] { return mapState(bar) == viewable; }));

    EXPECT_TRUE(closeAllPinnets(*app));
}

// With a pinnet holding the keys, each way back gives them to the menu-bar window: the
// menus come forward with the application.
TEST(HidingOnTheDesktop, EachWayBackGivesTheMenuBarTheKeysFromAPinnet) {
    RunningApplication app(false);
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar));
    PinnetWindow* pinnet = showPinnet(*app, QRect(bar->frameGeometry().right() - 150, 300, 120, 100), OverlayWindowLevel);
    ASSERT_TRUE(pinnet);
    for (const Way& way : waysBack) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(clickAt(pinnet->geometry().center()));
        ASSERT_TRUE(waitUntil([&] { return hasTheFocus(pinnet) && applicationIsActive(); }));
        ASSERT_TRUE(way.call());
        EXPECT_TRUE(waitUntil([&] { return hasTheFocus(bar) && QApplication::activeWindow() == bar; }));
    }
    EXPECT_TRUE(closeAllPinnets(*app));
}
