// The application becomes active as a user makes it so, by a click on a pinnet or by the
// hot key in menu-extra mode; its keys then reach the main pinnet, unless an open menu,
// a list or a slider uses them. Real input only.
#include "DesktopSupport.h"
#include "MenuDriving.h"
#include "OtherClients.h"

#include "opening/GlimmerdeckServer.h"
#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "support/HeldAnswers.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace glimmerdeck;
using desktop::applicationIsActive;
using desktop::clickAt;
using desktop::closeAllPinnets;
using desktop::pressKeys;
using desktop::RunningApplication;
using desktop::showPinnet;
using desktop::waitUntil;

namespace focus_test {

// Keeps the dragging grid a test sets from reaching the next one.
struct GridGuard {
    const quint64 grid = Preferences::sharedPreferences().draggingGrid();
    explicit GridGuard(quint64 value) { Preferences::sharedPreferences().setDraggingGrid(value); }
    ~GridGuard() { Preferences::sharedPreferences().setDraggingGrid(grid); }
};

QPoint centreOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// With another client focused, a click on a pinnet (or, in menu-extra mode, the hot
// key) makes the application active: Up moves the pinnet by the grid, and space stops
// and starts its webcam, as the server's request log shows.
TEST(FocusOnTheDesktop, AClickOnAPinnetOrTheHotKeyActivatesTheApplicationForItsKeys) {
    struct Case {
        const char* name;
        bool menuExtra;
        bool hotKey;
    };
    const Case cases[] = {
        {"a click in Dock mode", false, false},
        {"a click in menu-extra mode", true, false},
        {"the hot key in menu-extra mode", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningApplication app(c.menuExtra);
        GridGuard grid(7);
        testsupport::LoopbackHttpServer server;
        server.answer("/cam.png", testsupport::HttpAnswer::ok(testsupport::encodedPicture(90, 60).toStdString(), "image/png"));
        const QString url = QString::fromStdString(server.url("/cam.png"));
        app->loadFile(url, QString(), false, 0.5, QString(), false);
        PinnetWindow* pinnet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            pinnet = app->registry().currentWindow();
            return pinnet && pinnet->isVisible();
        }, 10000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pinnet));
        auto* view = dynamic_cast<ImageView*>(pinnet->pinnetView());
        ASSERT_TRUE(view);
        auto requests = [&] { return server.requestsFor("/cam.png").size(); };
        ASSERT_TRUE(waitUntil([&] { return requests() >= 2; }, 10000));  // refreshing

        desktop::OtherClient other;
        ASSERT_TRUE(other.hasFocus()) << "the focus is on " << desktop::activeWindowName().toStdString();
        if (c.hotKey) {
            ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+Escape")}));
        } else {
            ASSERT_TRUE(clickAt(centreOf(pinnet)));
        }
        ASSERT_TRUE(waitUntil([&] { return desktop::hasTheFocus(pinnet) && applicationIsActive(); }, 5000));
        if (c.hotKey && !app->statusItem()) {
            // Without a tray the hot key also brings the menu up at the pointer.
            ASSERT_TRUE(waitUntil([&] { return app->menuBar().outlets().extraMenu->isVisible(); }));
            ASSERT_TRUE(pressKeys({QStringLiteral("Escape")}));
            ASSERT_TRUE(waitUntil([&] { return !app->menuBar().outlets().extraMenu->isVisible(); }));
        }
        EXPECT_EQ(app->registry().currentWindow(), pinnet);

        const QRectF before = pinnet->frame();
        ASSERT_TRUE(pressKeys({QStringLiteral("Up")}));
        EXPECT_TRUE(waitUntil([&] { return pinnet->frame().y() == before.y() + 7; }, 3000));
        EXPECT_EQ(pinnet->frame().x(), before.x());

        ASSERT_TRUE(pressKeys({QStringLiteral("space")}));
        EXPECT_TRUE(waitUntil([&] { return view->runMode() == RunModeStopped; }, 3000));
        QTest::qWait(700);  // a fetch under way when the key came may still finish
        const size_t stoppedAt = requests();
        QTest::qWait(1300);
        EXPECT_EQ(requests(), stoppedAt);
        ASSERT_TRUE(pressKeys({QStringLiteral("space")}));
        EXPECT_TRUE(waitUntil([&] { return view->runMode() == RunModeRunning; }, 3000));
        EXPECT_TRUE(waitUntil([&] { return requests() > stoppedAt; }, 5000));

        EXPECT_TRUE(closeAllPinnets(*app));
    }
}

// Keys that an open menu, a list or a slider uses stay with it: the current pinnet does
// not move.
TEST(FocusOnTheDesktop, KeysStayWithAnOpenMenuAListAndASlider) {
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    GridGuard grid(5);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    PinnetWindow* pinnet = showPinnet(*app, QRect(120, 560, 100, 80));
    ASSERT_TRUE(pinnet);
    const QRectF home = pinnet->frame();

    // The "Glimmerdeck" menu of the menu bar, opened by the pointer.
    auto* menu = app->menuBar().outlets().mainMenu->findChild<QMenu*>(QStringLiteral("applicationMenu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(clickAt(app->menuBar().outlets().mainMenu->mapToGlobal(
        app->menuBar().outlets().mainMenu->actionGeometry(menu->menuAction()).center())));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    QList<QAction*> items;
    // The keys step over separators and disabled items.
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && a->isEnabled()) items.append(a);
    }
    ASSERT_GE(items.size(), 3);
    const qsizetype start = items.indexOf(menu->activeAction());  // -1: none yet
    ASSERT_TRUE(pressKeys({QStringLiteral("Down"), QStringLiteral("Down")}));
    EXPECT_TRUE(waitUntil([&] { return menu->activeAction() == items.value(start + 2); }, 3000));
    EXPECT_EQ(pinnet->frame(), home);
    ASSERT_TRUE(pressKeys({QStringLiteral("Escape"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));

    // A list, as the open panel's file list is.
    QDialog panel;
    auto* list = new QListWidget(&panel);
    list->addItems({QStringLiteral("one.png"), QStringLiteral("two.png"), QStringLiteral("three.png")});
    list->setGeometry(10, 10, 200, 120);
    panel.setGeometry(600, 150, 220, 140);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(clickAt(list->viewport()->mapToGlobal(list->visualItemRect(list->item(0)).center())));
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus() && list->currentRow() == 0; }));
    ASSERT_TRUE(pressKeys({QStringLiteral("Down"), QStringLiteral("Down")}));
    EXPECT_TRUE(waitUntil([&] { return list->currentRow() == 2; }, 3000));
    ASSERT_TRUE(pressKeys({QStringLiteral("Left")}));
    ASSERT_TRUE(pressKeys({QStringLiteral("Up")}));
    EXPECT_TRUE(waitUntil([&] { return list->currentRow() == 1; }, 3000));
    EXPECT_EQ(pinnet->frame(), home);
    panel.hide();

    // The inspector's opacity slider, the panel shown directly.
    ASSERT_TRUE(ui.inspectorDlg && ui.inspectorTabView && ui.visualAlpha);
    ui.inspectorTabView->setCurrentWidget(ui.inspectorTabView->findChild<QWidget*>(QStringLiteral("visualTab")));
    ui.inspectorDlg->move(600, 150);
    ui.inspectorDlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.inspectorDlg));
    QSlider* slider = ui.visualAlpha;
    slider->setValue(50);
    ASSERT_TRUE(clickAt(centreOf(slider)));
    ASSERT_TRUE(waitUntil([&] { return slider->hasFocus(); }));
    QTest::qWait(100);
    const int value = slider->value();
    ASSERT_TRUE(pressKeys({QStringLiteral("Right"), QStringLiteral("Up")}));
    EXPECT_TRUE(waitUntil([&] { return slider->value() == value + 2; }, 3000));
    ASSERT_TRUE(pressKeys({QStringLiteral("Left")}));
    EXPECT_TRUE(waitUntil([&] { return slider->value() == value + 1; }, 3000));
    EXPECT_EQ(pinnet->frame(), home);
    ui.inspectorDlg->hide();

    // Outside them the arrows move the pinnet again.
    ASSERT_TRUE(clickAt(centreOf(pinnet)));
    ASSERT_TRUE(pressKeys({QStringLiteral("Right")}));
    EXPECT_TRUE(waitUntil([&] { return pinnet->frame().x() == home.x() + 5; }, 3000));
    EXPECT_TRUE(closeAllPinnets(*app));
}

// A picture another program opens over the session bus appears without taking the
// focus: neither the new pinnet nor openURL activates the application.
TEST(FocusOnTheDesktop, ANewPinnetOpenedOverTheSessionBusLeavesTheFocusWhereItIs) {
    RunningApplication app(false);
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("quiet.png"));
    ASSERT_TRUE(QImage(QSize(70, 50), QImage::Format_RGB888).save(picture, "PNG"));
    desktop::OtherClient other;
    ASSERT_TRUE(other.hasFocus());
    QString answer;
    ASSERT_TRUE(desktop::runServing(
        QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), GlimmerdeckServer::serviceName,
         QStringLiteral("--object-path"), GlimmerdeckServer::objectPath, QStringLiteral("--method"),
         GlimmerdeckServer::interfaceName + QStringLiteral(".openURL"), QStringLiteral("file://") + picture, QString(),
         QStringLiteral("0")},
        &answer));
    EXPECT_EQ(answer, QStringLiteral("(true,)"));
    PinnetWindow* pinnet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pinnet = app->registry().currentWindow();
        return pinnet && pinnet->isVisible();
    }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinnet));
    QTest::qWait(500);
    EXPECT_EQ(desktop::activeWindowName(), QStringLiteral("xmessage"));
    EXPECT_FALSE(applicationIsActive());
    EXPECT_TRUE(closeAllPinnets(*app));
}

// The window manager's answer to an activation of the menu-bar window still on its way
// (Qt already takes the request it sees for the focus arriving there), a click on the
// pinnet that holds the focus gives the application's keys to that pinnet.
TEST(FocusOnTheDesktop, AClickOnAPinnetMakesItActiveWhateverAnActivationOfTheMenuBarDoes) {
    RunningApplication app(false);
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar));
    PinnetWindow* pinnet = showPinnet(*app, QRect(300, 400, 120, 90));
    ASSERT_TRUE(pinnet);
    ASSERT_TRUE(clickAt(centreOf(pinnet)));
    ASSERT_TRUE(waitUntil([&] { return desktop::hasTheFocus(pinnet) && QApplication::activeWindow() == pinnet; }));

    // The activation request as the menu-bar window receives it, from a client of its own.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const char name[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(other, xcb_intern_atom(other, 0, quint16(strlen(name)), name), nullptr);
    ASSERT_TRUE(atom);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(desktop::clientId(bar));
    message.type = atom->atom;
    message.data.data32[0] = 1;
    std::free(atom);
    xcb_send_event(other, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // The X server drops what a client that has hung up sent last, unread: an answer
    // first, so that the message has gone out.
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == bar; }));

    ASSERT_TRUE(clickAt(centreOf(pinnet)));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == pinnet; }));
    EXPECT_TRUE(desktop::hasTheFocus(pinnet));
    EXPECT_TRUE(closeAllPinnets(*app));
}

// A click that comes while a worker holds the registry (a webcam's or a slide show's
// thread marks its window for the tick under it) still makes the clicked pinnet current,
// once the registry is free; the click itself never waits.
TEST(FocusOnTheDesktop, AClickWhileAWorkerHoldsTheRegistryMakesThePinnetCurrentOnceItIsFree) {
    RunningApplication app(false);
    PinnetWindow* first = showPinnet(*app, QRect(200, 400, 120, 90));
    PinnetWindow* second = showPinnet(*app, QRect(500, 400, 120, 90));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(clickAt(centreOf(first)));
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() == first; }));

    // The press as the pinnet gets it.
    struct Presses : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress) seen = true;
            return false;
        }
    } presses;
    second->installEventFilter(&presses);
    std::atomic<bool> held{false};
    // Held until the pinnet has handled the click, however late a loaded machine brings
    // it; the bound only ends a test whose click went elsewhere.
    std::jthread worker([&](std::stop_token handled) {
        app->registry().lock();
        held = true;
        QElapsedTimer clock;
        clock.start();
        while (!handled.stop_requested() && clock.elapsed() < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app->registry().unlock();
    });
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    ASSERT_TRUE(clickAt(centreOf(second)));
    // Seen from the event loop, the press has been handled as well as filtered.
    ASSERT_TRUE(waitUntil([&] { return presses.seen; }));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == second; }));
    EXPECT_EQ(app->registry().currentWindow(), first);  // the busy registry left the rest to the tick
    worker.request_stop();
    worker.join();
    EXPECT_TRUE(waitUntil([&] { return app->registry().currentWindow() == second; }));
    second->removeEventFilter(&presses);
    EXPECT_TRUE(closeAllPinnets(*app));
}

// ---- a pinnet that appears late ------------------------------------------------------------------------------------

// A picture whose download the server holds until the test lets it go, as a large picture
// keeps its pinnet waiting: it appears at a moment the test chooses.
class LatePicture {
public:
    explicit LatePicture(PinnetDelegate& app)
        : _app(app), _held(_server, testsupport::encodedPicture(160, 110).toStdString(), "image/png") {
        app.loadFile(QString::fromStdString(_server.url("/late.png")), QString(), false, 0, QString(), false);
    }
    bool asked() { return _held.waitForAsked(1); }
    // Lets the picture come, and waits until its pinnet is on the screen and the
    // application has handled what the X server said of it.
    PinnetWindow* appear() {
        _held.release();
        PinnetWindow* pinnet = nullptr;
        const bool shown = waitUntil([&] {
            _app.registry().lock();
            for (PinnetWindow* w : _app.registry().windows()) {
                const auto* view = dynamic_cast<const ImageView*>(w->pinnetView());
                if (view && view->originalURL().path() == QLatin1String("/late.png") && w->isVisible()) pinnet = w;
            }
            _app.registry().unlock();
            return pinnet != nullptr;
        }, 15000);
        return shown && QTest::qWaitForWindowExposed(pinnet) && desktop::catchUpWithTheServer() ? pinnet : nullptr;
    }

private:
    PinnetDelegate& _app;
    testsupport::LoopbackHttpServer _server;
    testsupport::HeldAnswers _held;
};

bool typeKeys(const QString& text) {
    return desktop::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}) &&
           desktop::catchUpWithTheServer();
}

// File ▸ Open… chosen with the pointer: the keys typed into its name before the pinnet
// appears and after it all land in the field, which keeps the focus.
TEST(APinnetThatAppears, LeavesEveryKeyInTheFieldOfTheOpenPanel) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    LatePicture late(*app);
    ASSERT_TRUE(late.asked());
    struct {
        bool ready = false;
        PinnetWindow* pinnet = nullptr;
        QString typed;
        bool fieldHasFocus = false;
        bool panelActive = false;
    } seen;
    desktop::whenPanelIsActive([&](QFileDialog& panel) {
        auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        seen.ready = name && waitUntil([&] { return name->hasFocus(); }) && typeKeys(QStringLiteral("xy"));
        if (seen.ready) {
            seen.pinnet = late.appear();
            if (seen.pinnet) typeKeys(QStringLiteral("abc"));
            seen.typed = name->text();
            seen.fieldHasFocus = name->hasFocus();
            seen.panelActive = panel.isActiveWindow() && desktop::hasTheFocus(&panel);
            desktop::photograph(QStringLiteral("open-panel-after-pinnet"));
        }
        desktop::xdotoolLater({QStringLiteral("key"), QStringLiteral("Escape")});
    });
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("File"), {QStringLiteral("Open...")}));
    ASSERT_TRUE(waitUntil([] { return !QApplication::activeModalWidget(); }, 10000));
    ASSERT_TRUE(seen.ready) << "the panel's name field never had the keys";
    ASSERT_TRUE(seen.pinnet) << "the pinnet never appeared";
    EXPECT_EQ(seen.typed.toStdString(), "xyabc");
    EXPECT_TRUE(seen.fieldHasFocus);
    EXPECT_TRUE(seen.panelActive);
    EXPECT_TRUE(closeAllPinnets(*app));
}

// A menu opened with the pointer stays open while a pinnet appears, and its keys stay
// with it.
TEST(APinnetThatAppears, LeavesAMenuOpenWithItsKeys) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    LatePicture late(*app);
    ASSERT_TRUE(late.asked());
    QMenu* menu = desktop::openBarMenu(app->menuBar().outlets().mainMenu, QStringLiteral("Glimmerdeck"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(late.appear());
    desktop::photograph(QStringLiteral("menu-after-pinnet"));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    QList<QAction*> items;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && a->isEnabled()) items.append(a);
    }
    const qsizetype start = items.indexOf(menu->activeAction());
    ASSERT_TRUE(pressKeys({QStringLiteral("Down"), QStringLiteral("Down")}));
    EXPECT_TRUE(waitUntil([&] { return menu->activeAction() == items.value(start + 2); }, 3000));
    EXPECT_TRUE(desktop::closeMenus());
    EXPECT_TRUE(closeAllPinnets(*app));
}

// As a person meets it: many pinnets open, File opened with the pointer, the pointer
// resting on one of its items, then a picture handed over the session bus as the desktop
// hands one: a file, and a download the server holds a while (whatever shows while it
// loads shows with the menu open). The menu stays open with its item under the pointer,
// and keeps its keys.
TEST(APinnetThatAppears, FromTheBusAmongManyLeavesAMenuOpenUnderTheRestingPointer) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (int i = 0; i < 45; ++i) {
        const QPoint at(screen.x() + 40 + (i % 9) * (screen.width() - 200) / 9, screen.y() + 60 + (i / 9) * (screen.height() - 160) / 5);
        ASSERT_TRUE(showPinnet(*app, QRect(at, QSize(160, 120))));
    }
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("arrives.png"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(testsupport::encodedPicture(320, 240)) > 0);
    }
    // A few ticks, and the X server's answers to what they did.
    const auto ticksServed = [&] {
        const quint64 ticks = app->ticks();
        return waitUntil([&] { return app->ticks() >= ticks + 10; }) && desktop::catchUpWithTheServer();
    };
    struct Case {
        const char* name;
        bool download;
        const char* submenu;  // opened from File, the pointer on its first enabled item; none: on Open URL...
    };
    const Case cases[] = {
        {"a picture file", false, nullptr},
        {"a download held a while", true, nullptr},
        {"a download held a while, File ▸ Favorites open", true, "Favorites"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool download = c.download;
        QMenu* const file = desktop::openBarMenu(app->menuBar().outlets().mainMenu, QStringLiteral("File"));
        ASSERT_TRUE(file);
        QMenu* menu = file;
        QAction* item = desktop::itemTitled(menu, QStringLiteral("Open URL..."));
        if (c.submenu) {
            menu = desktop::openSubmenus(menu, {QString::fromUtf8(c.submenu)});
            ASSERT_TRUE(menu);
            item = nullptr;
            for (QAction* a : menu->actions()) {
                if (!item && !a->isSeparator() && a->isEnabled()) item = a;
            }
        }
        ASSERT_TRUE(item);
        testsupport::LoopbackHttpServer server;
        testsupport::HeldAnswers held(server, testsupport::encodedPicture(320, 240).toStdString(), "image/png");
        ASSERT_TRUE(desktop::moveMouseTo(menu->mapToGlobal(menu->actionGeometry(item).center())));
        ASSERT_TRUE(waitUntil([&] { return menu->activeAction() == item; }));
        const qsizetype before = app->registry().windows().size();
        const desktop::EventLog events;
        const QString method = download ? QStringLiteral(".openURL") : QStringLiteral(".openFiles");
        QStringList arguments{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                              GlimmerdeckServer::serviceName, QStringLiteral("--object-path"), GlimmerdeckServer::objectPath,
                              QStringLiteral("--method"), GlimmerdeckServer::interfaceName + method};
        if (download)
            arguments << QString::fromStdString(server.url("/arrives.png")) << QString() << QStringLiteral("0");
        else
            arguments << QStringLiteral("['") + picture + QStringLiteral("']");
        QString answer;
        ASSERT_TRUE(desktop::runServing(QStringLiteral("gdbus"), arguments, &answer));
        EXPECT_EQ(answer, QStringLiteral("(true,)"));
        if (download) {
            ASSERT_TRUE(waitUntil([&] { return held.askedAndMost().first >= 1; }, 15000));
            ASSERT_TRUE(ticksServed());
            EXPECT_TRUE(menu->isVisible()) << "while it loads: " << qPrintable(events.text());
            held.release();
        }
        PinnetWindow* pinnet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            if (app->registry().windows().size() > before) pinnet = app->registry().windows().last();
            return pinnet && pinnet->isVisible();
        }, 15000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pinnet) && ticksServed());
        desktop::photograph(QStringLiteral("menu-after-bus-pinnet"));
        EXPECT_TRUE(menu->isVisible()) << qPrintable(events.text());
        EXPECT_EQ(QApplication::activePopupWidget(), menu);
        EXPECT_EQ(menu->activeAction(), item);
        // Its keys: Left closes a submenu back to File, Down moves to the next item.
        if (c.submenu) {
            ASSERT_TRUE(pressKeys({QStringLiteral("Left")}));
            EXPECT_TRUE(waitUntil([&] { return !menu->isVisible() && QApplication::activePopupWidget() == file; }, 3000));
        } else {
            ASSERT_TRUE(pressKeys({QStringLiteral("Down")}));
            EXPECT_TRUE(waitUntil([&] { return menu->activeAction() != item; }, 3000));
        }
        EXPECT_TRUE(desktop::closeMenus());
    }
    EXPECT_TRUE(closeAllPinnets(*app));
}

// With no menu open and no panel holding the keys, the pinnet that appears becomes
// current and takes the keys from the one before: the arrows move it.
TEST(APinnetThatAppears, WithNothingUpBecomesCurrentWithTheKeys) {
    RunningApplication app(false);
    GridGuard grid(6);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    PinnetWindow* before = showPinnet(*app, QRect(200, 500, 120, 90));
    ASSERT_TRUE(before);
    ASSERT_TRUE(clickAt(centreOf(before)));
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() == before && desktop::hasTheFocus(before); }));
    LatePicture late(*app);
    ASSERT_TRUE(late.asked());
    PinnetWindow* pinnet = late.appear();
    ASSERT_TRUE(pinnet);
    EXPECT_TRUE(waitUntil([&] { return app->registry().currentWindow() == pinnet; }));
    const QRectF at = pinnet->frame(), beforeAt = before->frame();
    ASSERT_TRUE(pressKeys({QStringLiteral("Right")}));
    EXPECT_TRUE(waitUntil([&] { return pinnet->frame().x() == at.x() + 6; }, 3000));
    EXPECT_EQ(before->frame(), beforeAt);
    EXPECT_TRUE(closeAllPinnets(*app));
}

}  // namespace focus_test
