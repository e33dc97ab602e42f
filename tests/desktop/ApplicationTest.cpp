#include "DesktopSupport.h"

#include "opening/GlimmerdeckServer.h"
#include "pinnet/PinnetWindow.h"
#include "PinnetApp.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "files-urls/BundleExtensions.h"
#include "files-urls/FilePaths.h"
#include "files-urls/URLCache.h"
#include "interface/FrameAutosave.h"
#include "interface/ScreenCoordinates.h"
#include "platform/PropertyList.h"
#include "platform/RegularFiles.h"
#include "platform/UserDefaults.h"
#include "support/ChildProcesses.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"
#include "text/StandardFolders.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <cmath>
#include <functional>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QUrl>

#include "interface/X11Connection.h"
#include <xcb/xcb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::makeView;
using desktop::ViewThread;
using desktop::waitUntil;

TEST(Application, StartsInDockModeWithTheMenuBarWindow) {
    RunningApplication app(false);
    EXPECT_FALSE(app->isMenuExtra());
    EXPECT_EQ(app->hotKey(), nullptr);
    EXPECT_EQ(app->statusItem(), nullptr);
    ASSERT_TRUE(app->mainMenuWindow());
    EXPECT_TRUE(waitUntil([&] { return app->mainMenuWindow()->isVisible(); }));
    EXPECT_TRUE(app->states().outlets().favoritesMenu && app->states().outlets().statesMenu);
    EXPECT_FALSE(app->states().outlets().favoritesExtraMenu || app->states().outlets().statesExtraMenu);
    // The save panels' format accessory, made when first asked for, taken out of the
    // window that held it.
    QWidget* accessory = app->formatAccessory();
    ASSERT_TRUE(accessory && app->formatPopupButton());
    EXPECT_EQ(accessory->parent(), nullptr);
    EXPECT_TRUE(orvel::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("AppleDockIconEnabled")));

    app->toggleInterface();
    EXPECT_FALSE(app->mainMenuWindow()->isVisible());
    app->toggleInterface();
    EXPECT_TRUE(app->mainMenuWindow()->isVisible());
}

TEST(Application, FindsTheStateFilesDropsTheCookiesAndSwitchesTheURLCacheOff) {
    const QString states = orvel::pathInApplicationSupportDirectory(u"Glimmerdeck");
    ASSERT_TRUE(QDir().mkpath(states + QStringLiteral("/Folder.plist")));
    for (const char* name : {"Home.plist", "Notes.txt", "Cookies", "Upper.PLIST"}) {
        QFile f(states + u'/' + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    RunningApplication app(false);
    EXPECT_EQ(app->states().statesPath(), states);
    EXPECT_EQ(app->states().stateFiles(), QStringList{QStringLiteral("Home.plist")});
    EXPECT_FALSE(QFile::exists(states + QStringLiteral("/Cookies")));
    EXPECT_TRUE(std::dynamic_pointer_cast<orvel::NoURLCache>(orvel::URLCache::sharedURLCache()));
}

TEST(Application, StartsInMenuExtraModeWithTheHotKey) {
    RunningApplication app(true);
    EXPECT_TRUE(app->isMenuExtra());
    ASSERT_NE(app->hotKey(), nullptr);
    EXPECT_EQ(orvel::hotKeyIDOf(app->hotKey()).signature, orvel::fourCharCode("GlDk"));
    EXPECT_FALSE(app->mainMenuWindow()->isVisible());
    EXPECT_FALSE(app->states().outlets().favoritesMenu || app->states().outlets().statesMenu);
    EXPECT_TRUE(app->states().outlets().favoritesExtraMenu && app->states().outlets().statesExtraMenu &&
                app->menuBar().outlets().extraMenu);
    // Without a tray the status item would be invisible; the hot key stands in for it.
    EXPECT_EQ(app->statusItem() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());
    // Hiding and the menu-bar switch do nothing in this mode.
    QDialog panel;
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
    PinnetApp::instance()->hide();
    EXPECT_TRUE(panel.isVisible());
    app->toggleInterface();
    EXPECT_FALSE(app->mainMenuWindow()->isVisible());

    // Later interface files owned by the delegate leave the mode and the hot key alone.
    const orvel::EventHotKeyRef hotKey = app->hotKey();
    std::unique_ptr<QWidget> later(orvel::loadInterfaceFileAtPath(QStringLiteral(TEST_FIXTURES "/Owner.ui"), app.delegate.get()));
    ASSERT_TRUE(later);
    EXPECT_TRUE(app->isMenuExtra());
    EXPECT_EQ(app->hotKey(), hotKey);
    EXPECT_FALSE(app->states().outlets().favoritesMenu);
}

// A launch with a picture, the menu bar's place saved before: the main interface file is
// loaded once the picture is drawn. The pinnet is placed clear of the bar all the same,
// the bar comes where it was saved, and its Window menu lists the pinnet opened before it.
TEST(Application, WithAPictureComingTheMenusComeOnceItIsDrawnAndKnowItsPinnet) {
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("early.png"));
    ASSERT_TRUE(QImage(QSize(160, 120), QImage::Format_RGB888).save(picture, "PNG"));
    Preferences::sharedPreferences().setShouldShowInspector(false);
    QFile::remove(orvel::Bundle::defaultUserInfoPath());
    orvel::Bundle::setMainBundleResourcePath(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES));
    const QRectF visible = orvel::modelRectFromQt(QRectF(QGuiApplication::primaryScreen()->availableGeometry()));
    const QRectF saved(std::round(visible.center().x() - 300), visible.bottom() - 60, 600, 60);
    orvel::UserDefaults::standardUserDefaults().setObject(orvel::frameRecordString(saved, visible),
                                                          orvel::frameAutosaveKey(QStringLiteral("MainMenu")));

    auto delegate = std::make_unique<PinnetDelegate>();
    ASSERT_EQ(delegate->loadMainInterface(true), PinnetDelegate::InterfaceLoad::AfterFirstPicture);
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching(true);
    EXPECT_EQ(delegate->mainMenuWindow(), nullptr);
    EXPECT_EQ(delegate->menuBar().frame(), saved);
    ASSERT_TRUE(delegate->openDocument(picture));

    ASSERT_TRUE(waitUntil([&] { return delegate->mainMenuWindow() && delegate->mainMenuWindow()->isVisible(); }, 15000));
    ASSERT_EQ(delegate->registry().windows().size(), 1);
    PinnetWindow* pinnet = delegate->registry().windows().first();
    // Below the bar (y up: its top at most the bar's bottom), which kept its saved top edge.
    EXPECT_LE(pinnet->frame().bottom(), saved.top());
    EXPECT_EQ(delegate->menuBar().frame().bottom(), saved.bottom());
    const QMenu* windowsMenu = delegate->menuBar().outlets().windowsMenu;
    ASSERT_TRUE(windowsMenu);
    QStringList entries;
    for (const QAction* item : windowsMenu->actions()) {
        if (item->objectName() == QLatin1String("windowsMenuEntry")) entries.append(item->text());
    }
    EXPECT_EQ(entries, QStringList{QStringLiteral("early.png")});
    // Localized and wired as at any launch.
    EXPECT_TRUE(delegate->states().outlets().favoritesMenu && delegate->states().outlets().statesMenu);

    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) w->hide();
    }
    delegate.reset();
    orvel::UserDefaults::standardUserDefaults().removeObjectForKey(orvel::frameAutosaveKey(QStringLiteral("MainMenu")));
}

TEST(MainTimer, TicksTwentyFiveTimesASecond) {
    RunningApplication app(false);
    EXPECT_EQ(app->timer().interval(), 40);
    EXPECT_EQ(app->timer().timerType(), Qt::PreciseTimer);
    QTest::qWait(200);
    const quint64 before = app->ticks();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(2000);
    const double rate = double(app->ticks() - before) * 1000.0 / double(clock.elapsed());
    EXPECT_GE(rate, 20.0);
    EXPECT_LE(rate, 30.0);

    // It keeps ticking while a modal dialog runs and while a menu is open: each ends once
    // four ticks came in its own event loop (or after ten seconds without them).
    const auto endAfterFourTicks = [&](QWidget& window, const std::function<void()>& end) {
        const quint64 before = app->ticks();
        auto* watch = new QTimer(&window);
        QObject::connect(watch, &QTimer::timeout, &window, [&, before, end] {
            if (app->ticks() >= before + 4) end();
        });
        watch->start(10);
        QTimer::singleShot(10000, &window, end);
        return before;
    };
    QDialog modal;
    const quint64 beforeModal = endAfterFourTicks(modal, [&] { modal.accept(); });
    modal.exec();
    EXPECT_GE(app->ticks(), beforeModal + 4);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    const quint64 beforeMenu = endAfterFourTicks(menu, [&] { menu.close(); });
    menu.exec(QPoint(100, 100));
    EXPECT_GE(app->ticks(), beforeMenu + 4);
}

TEST(MainTimer, AHeldRegistrySkipsTheRegistryWorkButStillBeepsOncePerTick) {
    RunningApplication app(false);
    int beeps = 0;
    app->setBeepFunction([&] { ++beeps; });
    auto view = makeView();
    auto viewThread = std::make_unique<ViewThread>(view);
    QPointer<PinnetWindow> window = new PinnetWindow(view);
    view.reset();
    app->registry().lock();
    app->registry().registerWindow(window);
    app->registry().removeWindow(window);  // closed: waits in the release list for its threads
    app->registry().unlock();

    std::atomic<bool> held{false}, release{false};
    std::thread command([&] {
        app->registry().lock();
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        app->registry().unlock();
    });
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    viewThread.reset();  // the window could go now, but the registry is busy
    app->requestBeep();
    app->requestBeep();
    app->requestBeep();  // several failures between two ticks give one beep
    const quint64 start = app->ticks();
    ASSERT_TRUE(waitUntil([&] { return app->ticks() >= start + 5; }));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(window);  // the release list was not walked
    app->requestBeep();
    const quint64 again = app->ticks();
    ASSERT_TRUE(waitUntil([&] { return app->ticks() >= again + 2; }));
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(window);

    release = true;
    command.join();
    EXPECT_TRUE(waitUntil([&] { return !window; }));
    EXPECT_EQ(beeps, 2);
}

TEST(WindowRegistry, AClosedWindowIsFreedOnlyOnceItsViewHasStoppedWorking) {
    RunningApplication app(false);
    auto view = makeView();
    const QString cacheFile = view->cacheFile();
    ASSERT_TRUE(QFile::exists(cacheFile));
    auto viewThread = std::make_unique<ViewThread>(view);
    QPointer<PinnetWindow> window = new PinnetWindow(view);
    std::weak_ptr<ImageView> weakView = view;
    view.reset();
    app->registry().lock();
    app->registry().registerWindow(window);
    window->terminate(true, false);  // closing one pinnet: leaves the registry, stops the view
    app->registry().unlock();
    if (const std::shared_ptr<ImageView> held = weakView.lock()) {
        EXPECT_TRUE(held->refresher().stopped());
    } else {
        ADD_FAILURE() << "the window let go of its view";
    }
    EXPECT_FALSE(QFile::exists(cacheFile));  // deleted as asked
    const quint64 start = app->ticks();
    ASSERT_TRUE(waitUntil([&] { return app->ticks() >= start + 3; }));
    EXPECT_TRUE(window);
    viewThread.reset();  // the thread ends, dropping its hold on the view
    EXPECT_TRUE(waitUntil([&] { return !window; }));
    EXPECT_TRUE(app->registry().windowsToRelease().isEmpty());
    EXPECT_TRUE(weakView.expired());
}

TEST(WindowRegistry, CloseAllTakesEveryPinnetOffAndFreesThemAllButOneWhoseViewStillWorks) {
    RunningApplication app(false);
    // Shown pinnets, each listed in the Windows menu; one in the middle of the stack has a
    // thread at work on its view.
    constexpr int Count = 12, Working = 5;
    QList<QPointer<PinnetWindow>> windows;
    QStringList caches;
    std::unique_ptr<ViewThread> viewThread;
    for (int i = 0; i < Count; ++i) {
        PinnetWindow* window = desktop::showPinnet(*app, QRect(300 + 30 * i, 200 + 20 * i, 60, 40));
        ASSERT_TRUE(window);
        app->menuBar().addWindowsMenuEntry(window, QStringLiteral("Pinnet %1").arg(i));
        caches.append(window->pinnetView()->cacheFile());
        if (i == Working) viewThread = std::make_unique<ViewThread>(window->sharedPinnetView());
        windows.append(window);
    }
    const auto menuEntries = [&] {
        const QMenu* menu = app->menuBar().outlets().windowsMenu;
        if (!menu) return qsizetype(0);
        const QList<QAction*> items = menu->actions();
        return qsizetype(std::count_if(items.begin(), items.end(), [](const QAction* item) {
            return item->objectName() == QLatin1String("windowsMenuEntry");
        }));
    };
    ASSERT_EQ(menuEntries(), Count);

    app->windowCommands().closeAll(nullptr);
    app->registry().lock();
    EXPECT_TRUE(app->registry().windows().isEmpty());
    EXPECT_EQ(app->registry().currentWindow(), nullptr);
    app->registry().unlock();
    EXPECT_EQ(menuEntries(), 0);
    for (const QPointer<PinnetWindow>& window : windows) {
        if (window) {
            EXPECT_FALSE(window->isVisible());  // unless freed already
        }
    }
    ASSERT_TRUE(windows[Working]);
    EXPECT_TRUE(viewOf(windows[Working])->refresher().stopped());
    // A pasted picture's cache file is its own: it goes with its pinnet, Close All or not.
    for (const QString& cache : caches) EXPECT_FALSE(QFile::exists(cache)) << qPrintable(cache);

    // All but the working one are freed; that one waits, off the screen, for its thread.
    EXPECT_TRUE(waitUntil([&] {
        return std::count_if(windows.begin(), windows.end(), [](const auto& w) { return !w.isNull(); }) == 1;
    }));
    const quint64 start = app->ticks();
    ASSERT_TRUE(waitUntil([&] { return app->ticks() >= start + 3; }));
    ASSERT_TRUE(windows[Working]);
    EXPECT_FALSE(windows[Working]->isVisible());
    app->registry().lock();
    EXPECT_EQ(app->registry().windowsToRelease(), QList<PinnetWindow*>{windows[Working].data()});
    app->registry().unlock();
    viewThread.reset();
    EXPECT_TRUE(waitUntil([&] { return !windows[Working]; }));
    EXPECT_TRUE(app->registry().windowsToRelease().isEmpty());
}

// Close All frees the ended pinnets in passes that follow one another as soon as the main
// thread is free, not a pass a tick, and the event loop is served between two passes.
// With no tick to come while the test runs and a budget that lets one pinnet go a pass,
// every pinnet is freed all the same, and a timer due at each turn of the event loop
// fires between the passes.
TEST(WindowRegistry, CloseAllFreesThePinnetsInPassesThatNeitherWaitForTheTicksNorHoldTheEventLoop) {
    RunningApplication app(false);
    constexpr int Count = 8;
    QList<QPointer<PinnetWindow>> windows;
    for (int i = 0; i < Count; ++i) {
        PinnetWindow* window = desktop::showPinnet(*app, QRect(300 + 30 * i, 200 + 20 * i, 60, 40));
        ASSERT_TRUE(window);
        windows.append(window);
    }
    QTimer& timer = const_cast<QTimer&>(app->timer());
    timer.setInterval(std::chrono::minutes(10));
    app->registry().setReleaseWindowsBudget(std::chrono::milliseconds(0));
    const quint64 ticks = app->ticks();
    const auto left = [&] {
        return std::count_if(windows.begin(), windows.end(), [](const auto& w) { return !w.isNull(); });
    };
    // The turns of the event loop while pinnets are still to be freed.
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (left() > 0) ++turns;
    });
    turn.start(0);
    app->windowCommands().closeAll(nullptr);
    EXPECT_TRUE(waitUntil([&] { return left() == 0; }, 10000)) << left() << " of " << Count << " pinnets left";
    EXPECT_EQ(app->ticks(), ticks);
    EXPECT_GE(turns, Count - 1);
    turn.stop();
    app->registry().setReleaseWindowsBudget(WindowRegistry::ReleaseWindowsBudget);
    timer.setInterval(PinnetDelegate::tickInterval);
}

TEST(WindowRegistry, RemovingTheCurrentWindowMakesTheFrontMostOneCurrent) {
    RunningApplication app(false);
    auto* a = new PinnetWindow(makeView());
    auto* b = new PinnetWindow(makeView());
    auto* c = new PinnetWindow(makeView());
    app->registry().lock();
    for (PinnetWindow* w : {a, b, c}) app->registry().registerWindow(w);
    app->registry().activateWindow(a);
    EXPECT_TRUE(app->registry().takeWindowChanged());
    EXPECT_EQ(mainWindow(), a);
    app->registry().removeWindow(b);  // not current: the current one stays
    EXPECT_EQ(app->registry().currentWindow(), a);
    EXPECT_FALSE(app->registry().takeWindowChanged());
    app->registry().removeWindow(a);
    EXPECT_EQ(app->registry().currentWindow(), c);
    EXPECT_TRUE(app->registry().takeWindowChanged());
    app->registry().removeWindow(c);
    EXPECT_EQ(app->registry().currentWindow(), nullptr);
    EXPECT_EQ(app->registry().windowsToRelease().size(), 3);
    app->registry().unlock();
}

TEST(WindowRegistry, AnAnimatingViewStaysQueuedAndIdlePicturesAreSwappedOut) {
    RunningApplication app(false);
    auto seconds = std::make_shared<std::atomic<double>>(1000.0);
    const ImageView::Clock clock = [seconds] { return seconds->load(); };
    auto view = makeView(QSize(100, 80), qRgb(200, 30, 60), orvel::Url(), clock);
    auto other = makeView(QSize(60, 40), qRgb(20, 30, 160), orvel::Url(), clock);
    {
        std::lock_guard held(view->imageLock());
        view->setOldImage(view->picture().image(), view->size());  // a cross-fade runs
    }
    ASSERT_TRUE(view->isAnimating());
    QPointer<PinnetWindow> window = new PinnetWindow(view);
    QPointer<PinnetWindow> idle = new PinnetWindow(other);
    app->registry().lock();
    app->registry().registerWindow(window);
    app->registry().registerWindow(idle);
    app->registry().updateWindow(window, false);
    app->registry().updateWindow(window, false);  // queued once only
    app->registry().unlock();
    app->registry().updateWindow(idle, true);
    app->registry().lock();
    EXPECT_EQ(app->registry().windowsToUpdate().size(), 2);
    app->registry().unlock();
    const quint64 start = app->ticks();
    ASSERT_TRUE(waitUntil([&] { return app->ticks() >= start + 4; }));
    app->registry().lock();
    EXPECT_EQ(app->registry().windowsToUpdate(), QList<PinnetWindow*>{window.data()});  // the idle one left after one tick
    view->releaseOldImage();
    app->registry().unlock();
    EXPECT_TRUE(waitUntil([&] { return app->registry().windowsToUpdate().isEmpty(); }));

    // The ticks offer each pinnet's picture to the swap file in turn; idle ones go.
    EXPECT_FALSE(other->picture().didSwapOut());
    seconds->store(1031.0);
    EXPECT_TRUE(waitUntil([&] { return other->picture().didSwapOut() && view->picture().didSwapOut(); }));
    EXPECT_TRUE(QFile::exists(other->picture().swapFile()));

    // A window that is not registered is not queued.
    app->registry().lock();
    app->registry().removeWindow(window);
    app->registry().updateWindow(window, false);
    EXPECT_TRUE(app->registry().windowsToUpdate().isEmpty());
    app->registry().removeWindow(idle);
    app->registry().unlock();
    EXPECT_TRUE(waitUntil([&] { return !window && !idle; }));
}

TEST(KeyRulesOnTheDesktop, ArrowsMoveTheMainPinnetByTheGridAndSpacePassesOnAPlainPicture) {
    RunningApplication app(false);
    const quint64 grid = Preferences::sharedPreferences().draggingGrid();
    Preferences::sharedPreferences().setDraggingGrid(5);
    auto view = makeView();
    auto* window = new PinnetWindow(view);
    window->setGeometry(200, 300, 100, 80);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    app->registry().lock();
    app->registry().registerWindow(window);
    app->registry().unlock();

    // A click makes the pinnet current and the application active.
    desktop::OtherClient other;
    ASSERT_TRUE(other.hasFocus());
    ASSERT_TRUE(desktop::clickAt(window->mapToGlobal(QPoint(50, 40))));
    ASSERT_TRUE(waitUntil([&] { return desktop::hasTheFocus(window) && desktop::applicationIsActive() && app->registry().currentWindow() == window; }));

    // A plain picture is neither a webcam nor a slide show: space is not taken. Each
    // key is followed by an Up whose move shows that the keys before it were served.
    const PinnetRunMode mode = view->runMode();
    const QRectF before = window->frame();
    ASSERT_TRUE(desktop::pressKeys({QStringLiteral("space"), QStringLiteral("Up")}));
    EXPECT_TRUE(waitUntil([&] { return window->frame().y() == before.y() + 5; }));
    EXPECT_EQ(window->frameGeometry().y(), 295);  // up on the screen
    EXPECT_EQ(view->runMode(), mode);
    // With a modifier the arrow is passed on.
    ASSERT_TRUE(desktop::pressKeys({QStringLiteral("shift+Right"), QStringLiteral("Up")}));
    EXPECT_TRUE(waitUntil([&] { return window->frame().y() == before.y() + 10; }));
    EXPECT_EQ(window->frame().x(), before.x());

    // Typing into a panel's field: a space types a space, an arrow moves the cursor.
    QDialog panel;
    auto* field = new QLineEdit(&panel);
    field->setGeometry(10, 10, 180, 30);
    panel.setGeometry(600, 300, 200, 50);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(desktop::clickAt(field->mapToGlobal(field->rect().center())));
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    ASSERT_TRUE(desktop::pressKeys({QStringLiteral("a"), QStringLiteral("space"), QStringLiteral("Left"), QStringLiteral("b")}));
    EXPECT_TRUE(waitUntil([&] { return field->text() == QStringLiteral("ab "); }));
    EXPECT_EQ(window->frame().topLeft(), QPointF(before.x(), before.y() + 10));
    panel.hide();  // lets the focus go before the panel is destroyed

    app->registry().lock();
    window->terminate(false, false);
    app->registry().unlock();
    Preferences::sharedPreferences().setDraggingGrid(grid);
}

// The manual page and the README name every key the menus answer, as the desktop binds
// them (a standard key brings the platform's other keys for it), by the names Qt gives
// them.
TEST(KeyRulesOnTheDesktop, TheManualPageAndTheReadmeNameEveryKeyOfTheMenus) {
    RunningApplication app(false);
    QStringList keys;
    for (const QAction* item : app.root->findChildren<QAction*>()) {
        for (const QKeySequence& key : item->shortcuts()) keys.append(key.toString(QKeySequence::PortableText));
    }
    ASSERT_TRUE(keys.contains(QStringLiteral("Ctrl+Q")));
    const auto text = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        // The manual page's escapes as it is read: "\-" a minus, "\&" nothing.
        return QString::fromUtf8(file.readAll()).replace(QLatin1String("\\-"), QLatin1String("-")).remove(QLatin1String("\\&"));
    };
    for (const QString& path : {QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/package/glimmerdeck.1"),
                                QDir::cleanPath(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/../README.md"))}) {
        const QString said = text(path);
        for (const QString& key : keys) {
            // The whole key: "Ctrl+I" is not named by "Ctrl+Ins".
            const QRegularExpression named(QStringLiteral("(?<![\\w+])") + QRegularExpression::escape(key) +
                                           QStringLiteral("(?!\\w)"));
            EXPECT_TRUE(said.contains(named)) << qPrintable(path) << " does not name " << qPrintable(key);
        }
    }
}

TEST(Quit, StopsEveryWorkerAndSavesThePreferencesAtomically) {
    RunningApplication app(true);
    ASSERT_NE(app->hotKey(), nullptr);
    auto favorite = std::make_shared<QVariantMap>(QVariantMap{{QStringLiteral("Open"), true}});
    const orvel::Url camera = orvel::Url::fromString(QStringLiteral("http://127.0.0.1:9/camera.jpg"));
    auto view = makeView(QSize(100, 80), qRgb(200, 30, 60), camera);
    const QString cacheFile = view->cacheFile();
    ASSERT_TRUE(QFile::exists(cacheFile));
    {
        std::lock_guard held(view->imageLock());
        ASSERT_TRUE(orvel::createPathAndWriteObject(QByteArray("swapped"), view->picture().swapFile(), true));
    }
    const QString swapFile = view->picture().swapFile();
    auto viewThread = std::make_unique<ViewThread>(view);
    auto* window = new PinnetWindow(view);
    window->setFavorite(favorite);
    app->registry().lock();
    app->registry().registerWindow(window);
    app->registry().unlock();

    // A loader that gives up once close-all (or quit) records the stop time, and a view
    // thread waiting for one of the 16 refresh slots.
    std::atomic<bool> loaderSawStop{false};
    app->detachWorker([&] {
        while (app->loaders().stopTime().isNull()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        loaderSawStop = true;
    });
    for (int i = 0; i < 16; ++i) app->loaders().setNumberOfThreadsInitializing(0, 1, 0, 0);
    app->detachWorker([&] { app->loaders().setNumberOfThreadsInitializing(0, 1, 0, 0); });
    ASSERT_TRUE(waitUntil([&] { return app->loaders().threadCounters().nThreadsSleep() == 1; }));
    Preferences::sharedPreferences().setDraggingGrid(9);

    app->applicationWillTerminate();

    EXPECT_TRUE(app->loaders().workersStopped());
    EXPECT_EQ(app->loaders().runningWorkers(), 0);
    EXPECT_TRUE(loaderSawStop.load());
    EXPECT_EQ(app->hotKey(), nullptr);
    EXPECT_FALSE(favorite->value(QStringLiteral("Open")).toBool());
    EXPECT_TRUE(view->refresher().stopped());
    EXPECT_TRUE(QFile::exists(cacheFile));  // the cached downloads stay for the next start
    EXPECT_FALSE(QFile::exists(swapFile));
    EXPECT_TRUE(view->cacheFile().isEmpty());
    EXPECT_TRUE(app->registry().windows().contains(window));  // terminated in place

    const QString path = orvel::UserDefaults::standardPath();
    const QVariantMap saved = orvel::propertyListFromFile(path).toMap();
    EXPECT_EQ(saved.value(QStringLiteral("Grid")).toLongLong(), 9);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : left) EXPECT_TRUE(name.endsWith(QLatin1String(".plist"))) << qPrintable(name);

    app->registry().lock();
    app->registry().removeWindow(window);
    app->registry().unlock();
    viewThread.reset();
    app->registry().releaseWindows();
    QFile::remove(cacheFile);
}

namespace application_test {

using desktop::visibleWindows;

// Starts the real executable with its own home, lets it run, and quits it as a session
// ending would.
struct ExecutableRun {
    int exitCode = -1;
    bool ranOnItsOwn = false;
    QVariantMap preferences;
    QString err;
};

// Waits until the process catches the termination signal (main() has begun), or ended.
void waitUntilItCatchesTermination(const QProcess& p) {
    const QString status = QStringLiteral("/proc/%1/status").arg(p.processId());
    waitUntil([&] {
        QFile f(status);
        if (!f.open(QIODevice::ReadOnly)) return true;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("SigCgt:")) return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        }
        return false;
    }, 30000);
}

ExecutableRun runExecutable(bool menuExtra) {
    ExecutableRun result;
    QTemporaryDir home;
    QProcessEnvironment env = desktop::environmentWithHome(home.path());
    if (menuExtra) {
        QDir().mkpath(home.filePath(QStringLiteral("config/Glimmerdeck")));
        orvel::writePropertyListToFile(QVariantMap{{QStringLiteral("NSUIElement"), QStringLiteral("1")}},
                                       home.filePath(QStringLiteral("config/Glimmerdeck/Info.plist")));
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    p.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {});
    if (!p.waitForStarted(10000)) return result;
    // Up once it catches the termination signal (a slow start under load or a sanitizer
    // must not count as a failed quit), then left to run on its own for a while.
    waitUntilItCatchesTermination(p);
    result.ranOnItsOwn = !p.waitForFinished(1500);  // still running a second and a half later
    p.terminate();
    if (!p.waitForFinished(15000)) p.kill();
    p.waitForFinished(2000);
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.err = QString::fromLocal8Bit(p.readAllStandardError());
    result.preferences = orvel::propertyListFromFile(home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist"))).toMap();
    return result;
}

TEST(Executable, RunsInBothModesAndQuitsCleanlyOnTermination) {
    for (bool menuExtra : {false, true}) {
        const ExecutableRun run = runExecutable(menuExtra);
        EXPECT_TRUE(run.ranOnItsOwn) << "menu extra " << menuExtra;
        EXPECT_EQ(run.exitCode, 0) << "menu extra " << menuExtra;
        EXPECT_TRUE(run.preferences.contains(QStringLiteral("Grid"))) << "menu extra " << menuExtra;
        EXPECT_TRUE(run.preferences.value(QStringLiteral("AppleDockIconEnabled")).toBool());
        // The window manager's notices about the windows are no news to the terminal.
        EXPECT_FALSE(run.err.contains(QStringLiteral("Unhandled client message"))) << qPrintable(run.err);
    }
}

// Ended as a session's end does while it starts with a picture, its menus left for once
// the picture is drawn (the menu bar's place saved before): it quits at once, the
// preferences written, with or without the menus made by then.
TEST(Executable, TerminatedWhileItsMenusWaitForThePictureItQuitsAndSavesThePreferences) {
    QTemporaryDir home;
    const QString picture = home.filePath(QStringLiteral("first.jpg"));
    ASSERT_TRUE(QImage(QSize(1600, 1200), QImage::Format_RGB888).save(picture, "JPEG"));
    const QString preferences = home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferences).absolutePath()));
    for (int afterMs : {0, 60, 250}) {
        ASSERT_TRUE(orvel::writePropertyListToFile(
            QVariantMap{{QStringLiteral("NSWindow Frame MainMenu"), QStringLiteral("500 956 600 44 0 0 1600 1000 ")}},
            preferences));
        QProcess p;
        p.setProcessEnvironment(desktop::environmentWithHome(home.path()));
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {picture});
        ASSERT_TRUE(p.waitForStarted(10000));
        waitUntilItCatchesTermination(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        QElapsedTimer asked;
        asked.start();
        p.terminate();
        const bool ended = p.waitForFinished(15000);
        if (!ended) p.kill();
        ASSERT_TRUE(ended) << "after " << afterMs << " ms";
        EXPECT_LT(asked.elapsed(), 5000) << "after " << afterMs << " ms";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "after " << afterMs << " ms";
        EXPECT_EQ(p.exitCode(), 0) << "after " << afterMs << " ms";
        const QVariantMap written = orvel::propertyListFromFile(preferences).toMap();
        EXPECT_TRUE(written.contains(QStringLiteral("Grid"))) << "after " << afterMs << " ms";
        EXPECT_TRUE(written.contains(QStringLiteral("NSWindow Frame MainMenu"))) << "after " << afterMs << " ms";
    }
}

namespace {

// The opacity the compositor is asked for, as xprop reads it from the window: 1.0 when
// the property is absent.
double opacityProperty(const QWidget* w) {
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_WINDOW_OPACITY")});
    p.waitForFinished(10000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const qsizetype equals = out.indexOf(u'=');
    return equals < 0 ? 1.0 : out.mid(equals + 1).trimmed().toDouble() / 4294967295.0;
}

}  // namespace

TEST(Executable, TheMenuBarWindowsCloseButtonHidesItUntilASecondLaunch) {
    QTemporaryDir home;
    QProcessEnvironment env = desktop::environmentWithHome(home.path());
    const QString picture = home.filePath(QStringLiteral("kept.png"));
    ASSERT_TRUE(QImage(QSize(40, 30), QImage::Format_RGB888).save(picture, "PNG"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {picture});
    ASSERT_TRUE(app.waitForStarted(10000));
    const qint64 pid = app.processId();
    QStringList menuBar;
    ASSERT_TRUE(waitUntil([&] { return !(menuBar = visibleWindows(pid, QStringLiteral("Glimmerdeck"))).isEmpty(); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows(pid, QStringLiteral("kept.png")).isEmpty(); }, 30000));

    desktop::sendDeleteWindow(menuBar.first().toULongLong());
    EXPECT_TRUE(waitUntil([&] { return visibleWindows(pid, QStringLiteral("Glimmerdeck")).isEmpty(); }));
    EXPECT_FALSE(app.waitForFinished(1500));  // still running
    EXPECT_FALSE(visibleWindows(pid, QStringLiteral("kept.png")).isEmpty());  // with its pinnet

    // The way back: a second launch activates the running instance.
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {});
    EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return !visibleWindows(pid, QStringLiteral("Glimmerdeck")).isEmpty(); }));

    app.terminate();
    EXPECT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

// Dragged by the user, the menu-bar window opens there at the next launch, above the
// pinnets of every band that the reopened state lays over it; saved on a screen that is
// gone, it comes back onto the screen.
TEST(Executable, TheMenuBarWindowKeepsItsPlaceAboveTheReopenedPinnets) {
    QTemporaryDir home;
    const QProcessEnvironment env = desktop::environmentWithHome(home.path());
    const auto launch = [&](QProcess& app) {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {});
        return app.waitForStarted(10000);
    };
    const auto windowOf = [](const QProcess& app, const QString& name) {
        QStringList found;
        waitUntil([&] { return !(found = visibleWindows(app.processId(), name)).isEmpty(); }, 30000);
        return found.value(0).toULongLong();
    };
    const auto quit = [](QProcess& app) {
        app.terminate();
        return waitUntil([&] { return app.state() == QProcess::NotRunning; }, 20000) && app.exitCode() == 0;
    };
    const QString preferencesFile = home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist"));
    const QString frameKey = QStringLiteral("NSWindow Frame MainMenu");

    QRect placed;
    {
        QProcess first;
        ASSERT_TRUE(launch(first));
        const quint64 bar = windowOf(first, QStringLiteral("Glimmerdeck"));
        ASSERT_NE(bar, 0u);
        const QRect at = desktop::xGeometry(bar);
        const QPoint title(at.x() + 200, at.y() - 8);
        ASSERT_TRUE(desktop::drag(title, title + QPoint(-300, 450)));
        ASSERT_TRUE(waitUntil([&] { return desktop::xGeometry(bar) == at.translated(-300, 450); }));
        placed = desktop::xGeometry(bar);
        ASSERT_TRUE(quit(first));
    }

    // A state whose pinnets, one of each band, lie across that place.
    QVariantList records;
    const std::pair<const char*, qint64> bands[] = {
        {"desktop", DesktopWindowLevel + 1}, {"normal", NormalWindowLevel}, {"floating", OverlayWindowLevel}};
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("cover-%1.png").arg(QLatin1String(bands[i].first));
        ASSERT_TRUE(QImage(QSize(240, 120), QImage::Format_RGB888).save(home.filePath(name), "PNG"));
        const QRectF frame = orvel::modelRectFromQt(QRectF(placed.x() - 40 + 200 * i, placed.y() - 30, 240, 120));
        records.append(QVariantMap{{QStringLiteral("URL"), QUrl::fromLocalFile(home.filePath(name)).toString()},
                                   {QStringLiteral("X"), frame.x()},
                                   {QStringLiteral("Y"), frame.y()},
                                   {QStringLiteral("W"), frame.width()},
                                   {QStringLiteral("H"), frame.height()},
                                   {QStringLiteral("Level2"), bands[i].second}});
        names.append(name);
    }
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("data/Glimmerdeck"))));
    ASSERT_TRUE(orvel::writePropertyListToFile(records, home.filePath(QStringLiteral("data/Glimmerdeck/Cover.plist")), true, true));
    QVariantMap preferences = orvel::propertyListFromFile(preferencesFile).toMap();
    ASSERT_TRUE(preferences.contains(frameKey));
    preferences.insert(QStringLiteral("RevertSavedState"), true);
    preferences.insert(QStringLiteral("LastUsedState"), QStringLiteral("Cover.plist"));
    preferences.insert(QStringLiteral("ShowInspector"), false);
    ASSERT_TRUE(orvel::writePropertyListToFile(preferences, preferencesFile, true, true));

    {
        QProcess second;
        ASSERT_TRUE(launch(second));
        QList<quint64> pinnets;
        for (const QString& name : names) pinnets.append(windowOf(second, name));
        ASSERT_FALSE(pinnets.contains(0u));
        const quint64 bar = windowOf(second, QStringLiteral("Glimmerdeck"));
        EXPECT_TRUE(waitUntil([&] { return desktop::xGeometry(bar) == placed; }))
            << desktop::xGeometry(bar).x() << "," << desktop::xGeometry(bar).y();
        EXPECT_TRUE(waitUntil([&] { return desktop::stackedAbove(bar, pinnets); }));
        ASSERT_TRUE(quit(second));
    }

    // Saved on a screen to the right that is no longer there, when the window was taller
    // than its menus: it comes back onto the screen at their height, its top edge kept.
    preferences = orvel::propertyListFromFile(preferencesFile).toMap();
    const std::optional<QRectF> saved = orvel::frameFromRecordString(preferences.value(frameKey).toString());
    ASSERT_TRUE(saved);
    const QRectF taller = saved->translated(2000, 0).adjusted(0, -20, 0, 0);
    preferences.insert(frameKey, orvel::frameRecordString(taller, QRectF(1600, 0, 1600, 1000)));
    ASSERT_TRUE(orvel::writePropertyListToFile(preferences, preferencesFile, true, true));
    QProcess third;
    ASSERT_TRUE(launch(third));
    const quint64 bar = windowOf(third, QStringLiteral("Glimmerdeck"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(waitUntil([&] { return screen.contains(desktop::xGeometry(bar)) && desktop::xGeometry(bar).right() > screen.right() - 8; }))
        << desktop::xGeometry(bar).x() << "," << desktop::xGeometry(bar).y();
    EXPECT_EQ(desktop::xGeometry(bar).y(), placed.y());
    EXPECT_EQ(desktop::xGeometry(bar).height(), placed.height());
    ASSERT_TRUE(quit(third));
}

namespace {

enum class QuitBy { Keys, Menu, Signal };

// The client windows the window manager lists for the process (by _NET_WM_PID), those of
// the name only when one is given: asked of the X server in one pipelined round, however
// many windows there are.
QList<quint64> clientWindowsOf(qint64 pid, const QString& name = QString()) {
    xcb_connection_t* c = orvel::x11Connection();
    const auto atom = [c](const char* text) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(strlen(text)), text), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    const xcb_atom_t pidAtom = atom("_NET_WM_PID"), nameAtom = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
    const QList<quint64> clients = desktop::clientStacking();
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> asked;
    for (quint64 window : clients)
        asked.emplace_back(xcb_get_property(c, 0, xcb_window_t(window), pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                           xcb_get_property(c, 0, xcb_window_t(window), nameAtom, utf8, 0, 256));
    QList<quint64> found;
    for (qsizetype i = 0; i < clients.size(); ++i) {
        xcb_get_property_reply_t* owner = xcb_get_property_reply(c, asked[std::size_t(i)].first, nullptr);
        xcb_get_property_reply_t* title = xcb_get_property_reply(c, asked[std::size_t(i)].second, nullptr);
        const bool ours = owner && owner->format == 32 && xcb_get_property_value_length(owner) == 4 &&
                          *static_cast<const quint32*>(xcb_get_property_value(owner)) == quint32(pid);
        const bool named = name.isNull() ||
                           (title && QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(title)),
                                                       xcb_get_property_value_length(title)) == name);
        if (ours && named) found.append(clients[i]);
        std::free(owner);
        std::free(title);
    }
    return found;
}

// Opens the application menu (the first of the menu-bar window) of the running
// executable with the pointer; the menu's window, 0 when it did not open.
quint64 openApplicationMenu(qint64 pid) {
    // The menu bar maps beside the first pinnets, not always before them.
    QStringList bar;
    if (!waitUntil([&] { return !(bar = visibleWindows(pid, QStringLiteral("Glimmerdeck"))).isEmpty(); })) return 0;
    const QRect frame = desktop::xGeometry(bar.first().toULongLong());
    // On a starved X server the keys can come to a new menu a tenth of a second after they
    // left the window under it, which Qt takes for the application going inactive: it
    // closes the menu at once. A menu is used once it has stayed open a moment; one closed
    // so is opened again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QStringList before = visibleWindows(pid, QStringLiteral(".*"));
        if (!desktop::clickAt(QPoint(frame.left() + 30, frame.top() + 10))) return 0;
        // The new window that is a menu: another may map meanwhile (the processes panel
        // while the camera is fetched on a loaded machine).
        QString menu;
        waitUntil([&] {
            for (const QString& id : visibleWindows(pid, QStringLiteral(".*"))) {
                if (!before.contains(id) && desktop::xOutput(QStringLiteral("xprop"), id.toULongLong(),
                                                             {QStringLiteral("_NET_WM_WINDOW_TYPE")})
                                                    .contains(QLatin1String("_MENU")))
                    menu = id;
            }
            return !menu.isEmpty();
        });
        if (menu.isEmpty()) continue;
        QTest::qWait(300);
        if (visibleWindows(pid, QStringLiteral(".*")).contains(menu)) return menu.toULongLong();
    }
    return 0;
}

// Quits the running executable as its user does, through its menu-bar window, or as a
// session ending does.
bool quitExecutable(QProcess& app, QuitBy how) {
    if (how == QuitBy::Signal) {
        app.terminate();
        return true;
    }
    const qint64 pid = app.processId();
    if (how == QuitBy::Keys) {
        // The menu bar maps beside the first pinnets, not always before them. Found among the
        // process's windows in one round: a search asking each window in turn takes seconds
        // among a thousand pinnets.
        QList<quint64> bar;
        if (!waitUntil([&] { return !(bar = clientWindowsOf(pid, QStringLiteral("Glimmerdeck"))).isEmpty(); })) return false;
        const QRect frame = desktop::xGeometry(bar.first());
        // A click on the free end of the menu bar gives the application the keys.
        if (!desktop::clickAt(QPoint(frame.right() - 20, frame.top() + 10)) ||
            !waitUntil([&] { return desktop::activeWindow(QString()) == QString::number(bar.first()); }))
            return false;
        return desktop::pressKeys({QStringLiteral("ctrl+q")});
    }
    // Quit is the application menu's last item.
    for (int attempt = 1;; ++attempt) {
        const quint64 menu = openApplicationMenu(pid);
        if (!menu) return false;
        const QRect items = desktop::xGeometry(menu);
        // The pointer comes to rest on the item before it clicks, as a hand's does.
        if (!desktop::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(items.center().x()),
                                                      QString::number(items.bottom() - 10), QStringLiteral("sleep"),
                                                      QStringLiteral("0.15"), QStringLiteral("click"), QStringLiteral("1")}))
            return false;
        // A menu Qt closed of itself before the click (the keys coming late to it, on a
        // starved X server) leaves the application as it was, its menu bar up: the person
        // opens the menu again. A quit under way has closed the menu bar.
        if (attempt == 3 || waitUntil([&] { return app.state() == QProcess::NotRunning; }, 5000) ||
            visibleWindows(pid, QStringLiteral("Glimmerdeck")).isEmpty())
            return true;
        std::printf("Quit chosen once more: the first choice fell on no menu\n");
    }
}

// Starts the executable with `home` as its user's home, its output passed on and its
// errors kept for the test.
bool launchIn(QProcess& app, const QTemporaryDir& home, const QStringList& arguments = {}) {
    app.setProcessEnvironment(desktop::environmentWithHome(home.path()));
    app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    app.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), arguments);
    return app.waitForStarted(10000);
}

// Quits the running executable while something long is under way (`during`, for the
// report) and checks that the quit ended it at once and cleanly: within a bound far
// below the waits it cuts short (the threads' own 5 s, a fetch's 15 s and 30 s), which a
// loaded machine keeps, with no thread left running and the preferences saved by the quit.
void expectQuitAtOnce(QProcess& app, const QTemporaryDir& home, QuitBy quit, const char* how, const char* during) {
    QElapsedTimer quitting;
    quitting.start();
    ASSERT_TRUE(quitExecutable(app, quit)) << how;
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 40000)) << how;
    const qint64 took = quitting.elapsed();
    std::printf("%s: quit in %lld ms %s\n", how, took, during);
    EXPECT_LT(took, 3000) << how;
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << how;
    EXPECT_EQ(app.exitCode(), 0) << how;
    const QString log = QString::fromUtf8(app.readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("did not end"))) << how << ": " << qPrintable(log);
    const QVariantMap preferences =
        orvel::propertyListFromFile(home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist"))).toMap();
    EXPECT_TRUE(preferences.contains(QStringLiteral("Grid"))) << how;
}

// A saved state of one pinnet of the URL, which the next launch in `home` reopens.
void saveStateToReopen(const QTemporaryDir& home, const QString& url) {
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("data/Glimmerdeck"))));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config/Glimmerdeck"))));
    const QVariantMap record{{QStringLiteral("URL"), url},          {QStringLiteral("Title"), QStringLiteral("Camera")},
                             {QStringLiteral("X"), 200},            {QStringLiteral("Y"), 300},
                             {QStringLiteral("W"), 64},             {QStringLiteral("H"), 48},
                             {QStringLiteral("Level2"), qint64(NormalWindowLevel)}};
    ASSERT_TRUE(orvel::writePropertyListToFile(QVariantList{record}, home.filePath(QStringLiteral("data/Glimmerdeck/Camera.plist")),
                                               true, true));
    ASSERT_TRUE(orvel::writePropertyListToFile(
        QVariantMap{{QStringLiteral("LastUsedState"), QStringLiteral("Camera.plist")}, {QStringLiteral("ShowInspector"), false}},
        home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist")), true, true));
}

}  // namespace

// Quitting leaves every URL pinnet's cached download on disk, so the state reopened at
// the next launch shows a camera that is offline by then from its cache.
TEST(Executable, QuittingKeepsTheCachedDownloadsForTheNextLaunch) {
    struct Case {
        const char* how;
        QuitBy quit;
    };
    const Case cases[] = {
        {"Ctrl+Q typed", QuitBy::Keys},
        {"Quit chosen from the application menu", QuitBy::Menu},
        {"the termination signal", QuitBy::Signal},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        const QProcessEnvironment env = desktop::environmentWithHome(home.path());
        auto camera = std::make_unique<testsupport::LoopbackHttpServer>();
        camera->answer("/camera.png", testsupport::HttpAnswer::ok(testsupport::encodedPicture(64, 48).toStdString(), "image/png"));
        ASSERT_NO_FATAL_FAILURE(saveStateToReopen(home, QString::fromStdString(camera->url("/camera.png"))));
        const QDir cache(home.filePath(QStringLiteral("cache/Glimmerdeck/Webcams")));

        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {});
        ASSERT_TRUE(first.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindows(first.processId(), QStringLiteral("Camera")).isEmpty(); }, 30000)) << c.how;
        const QStringList cached = cache.entryList(QDir::Files);
        ASSERT_EQ(cached.size(), 1) << c.how;
        const auto cachedFiles = [&] { return cache.entryList(QDir::Files).join(u' ').toStdString(); };
        // The picture swapped out, as an idle one is: the swap file goes at quit.
        const QString swapFile = cache.filePath(cached.first() + QStringLiteral(".image"));
        ASSERT_TRUE(orvel::writeDataToFile(QByteArray("swapped"), swapFile, true, true));
        ASSERT_TRUE(quitExecutable(first, c.quit)) << c.how;
        ASSERT_TRUE(waitUntil([&] { return first.state() == QProcess::NotRunning; }, 20000)) << c.how;
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << c.how;
        EXPECT_EQ(first.exitCode(), 0) << c.how;
        EXPECT_EQ(cachedFiles(), cached.first().toStdString()) << c.how;

        camera.reset();  // offline from now on
        QProcess second;
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        second.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {});
        ASSERT_TRUE(second.waitForStarted(10000));
        EXPECT_TRUE(waitUntil([&] { return !visibleWindows(second.processId(), QStringLiteral("Camera")).isEmpty(); }, 30000))
            << c.how;
        second.terminate();
        EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000)) << c.how;
        const QString log = QString::fromUtf8(second.readAllStandardError());
        EXPECT_FALSE(log.contains(QStringLiteral("Failed:"))) << c.how << ": " << qPrintable(log);
        EXPECT_EQ(cachedFiles(), cached.first().toStdString()) << c.how;
    }
}

// Quitting saves no state: the next launch reopens the last state as it was saved, and a
// pinnet opened since is gone.
TEST(Executable, QuittingSavesNoStateAndTheNextLaunchReopensTheSavedOne) {
    QTemporaryDir home;
    const QProcessEnvironment env = desktop::environmentWithHome(home.path());
    const QString saved = home.filePath(QStringLiteral("saved.png")), extra = home.filePath(QStringLiteral("extra.png"));
    ASSERT_TRUE(QImage(QSize(64, 48), QImage::Format_RGB888).save(saved, "PNG"));
    ASSERT_TRUE(QImage(QSize(40, 30), QImage::Format_RGB888).save(extra, "PNG"));
    ASSERT_NO_FATAL_FAILURE(saveStateToReopen(home, saved));
    const QString stateFile = home.filePath(QStringLiteral("data/Glimmerdeck/Camera.plist"));
    const std::string state = orvel::readRegularFile(stateFile, 1 << 20).toStdString();

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {extra});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] {
        return !visibleWindows(first.processId(), QStringLiteral("Camera")).isEmpty() &&
               !visibleWindows(first.processId(), QStringLiteral("extra.png")).isEmpty();
    }, 30000));
    ASSERT_TRUE(quitExecutable(first, QuitBy::Keys));
    ASSERT_TRUE(waitUntil([&] { return first.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(orvel::readRegularFile(stateFile, 1 << 20).toStdString(), state);

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    EXPECT_TRUE(waitUntil([&] { return !visibleWindows(second.processId(), QStringLiteral("Camera")).isEmpty(); }, 30000));
    QTest::qWait(1000);
    EXPECT_TRUE(visibleWindows(second.processId(), QStringLiteral("extra.png")).isEmpty());
    second.terminate();
    EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
}

// A camera whose server answers its headers and then nothing more holds a fetch open
// for as long as the download's own bounds allow; quitting ends it at once, whether the
// user quits or the session does.
TEST(Executable, QuittingEndsAFetchStuckOnAStallingServer) {
    struct Case {
        const char* how;
        QuitBy quit;
    };
    const Case cases[] = {
        {"Ctrl+Q typed", QuitBy::Keys},
        {"the termination signal", QuitBy::Signal},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        testsupport::LoopbackHttpServer camera;
        testsupport::HttpAnswer stalling = testsupport::HttpAnswer::ok(std::string(4096, 'x'), "image/png");
        stalling.stallAfter = 0;
        stalling.stallSeconds = 60;
        camera.answer("/stalling.png", stalling);
        ASSERT_NO_FATAL_FAILURE(saveStateToReopen(home, QString::fromStdString(camera.url("/stalling.png"))));

        QProcess app;
        ASSERT_TRUE(launchIn(app, home));
        ASSERT_TRUE(waitUntil([&] { return !camera.requestsFor("/stalling.png").empty(); }, 30000)) << c.how;
        ASSERT_TRUE(waitUntil([&] { return !visibleWindows(app.processId(), QStringLiteral("Glimmerdeck")).isEmpty(); }))
            << c.how;
        expectQuitAtOnce(app, home, c.quit, c.how, "with a fetch stalled");
    }
}

// A check for an update waits for the list's server within the fetch's own bounds (15 s
// of silence, 30 s in all); a quit meanwhile ends the check, and the application at once,
// with the preferences saved.
TEST(Executable, QuittingEndsACheckForUpdateWaitingForItsServer) {
    struct Case {
        const char* how;
        QuitBy quit;
        bool trickles;  // else the server stalls after its headers
    };
    const Case cases[] = {
        {"Ctrl+Q typed, the server stalling", QuitBy::Keys, false},
        {"the termination signal, the server dripping a byte a second", QuitBy::Signal, true},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        testsupport::LoopbackHttpServer server;
        testsupport::HttpAnswer slow = testsupport::HttpAnswer::ok(std::string(64, ' '), "application/xml");
        if (c.trickles) {
            slow.trickleSize = 1;
            slow.trickleDelay = 1;
        } else {
            slow.stallAfter = 0;
            slow.stallSeconds = 60;
        }
        server.answer("/Updates.plist", slow);
        // The per-user copy of the information file names the list.
        QVariantMap info = orvel::propertyListFromFile(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/Info.plist")).toMap();
        info.insert(orvel::UpdateListURLKey, QString::fromStdString(server.url("/Updates.plist")));
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config/Glimmerdeck"))));
        ASSERT_TRUE(orvel::writePropertyListToFile(info, home.filePath(QStringLiteral("config/Glimmerdeck/Info.plist"))));

        QProcess app;
        ASSERT_TRUE(launchIn(app, home));
        // Check for Update... is the application menu's second item.
        ASSERT_NE(openApplicationMenu(app.processId()), 0u) << c.how;
        ASSERT_TRUE(desktop::pressKeys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
        // The server stalls or drips once its headers are out.
        ASSERT_TRUE(waitUntil([&] { return server.answersBegunFor("/Updates.plist") > 0; }, 10000)) << c.how;
        expectQuitAtOnce(app, home, c.quit, c.how, "with the check waiting");
    }
}

// A folder opened as a slide show is walked for its files, up to 100,000 of them: the
// whole file system takes seconds, a network disk minutes. A quit meanwhile ends the
// walk, and the application at once, with the preferences saved.
TEST(Executable, QuittingEndsTheWalkOfALargeFolder) {
    struct Case {
        const char* how;
        QuitBy quit;
    };
    const Case cases[] = {
        {"Ctrl+Q typed", QuitBy::Keys},
        {"the termination signal", QuitBy::Signal},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        QProcess app;
        ASSERT_TRUE(launchIn(app, home, {QStringLiteral("/")}));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindows(app.processId(), QStringLiteral("Glimmerdeck")).isEmpty(); }, 30000))
            << c.how;
        expectQuitAtOnce(app, home, c.quit, c.how, "while walking /");
    }
}


// A picture whose reader does not read its device while it works (an SVG drawing
// thousands of large shapes: tens of seconds) is decoded in the decoder process, which a
// quit kills at once: the application ends without waiting for it, and leaves no
// decoder behind.
TEST(Executable, QuittingDoesNotWaitForADecodeThatCannotBeStopped) {
    QByteArray shapes;
    for (int i = 0; i < 6000; ++i)
        shapes += "<circle cx=\"" + QByteArray::number(i % 2000) + "\" cy=\"1000\" r=\"1400\" fill=\"#" +
                  QByteArray::number(0x100000 + i * 97, 16) + "\" fill-opacity=\"0.5\"/>";
    const QByteArray slow =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\">" + shapes + "</svg>";
    QTemporaryDir home;
    const QString picture = home.filePath(QStringLiteral("slow.svg"));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(slow) == slow.size());
    file.close();
    QProcess app;
    ASSERT_TRUE(launchIn(app, home, {picture}));
    // The quit comes while the picture is being decoded (in the decoder process, or in
    // this one where there is none), before any window is shown.
    QList<qint64> decoders;
    // The server, the processes it keeps waiting, and the one decoding.
    waitUntil([&] {
        return (decoders = testsupport::decoderProcessesOf(app.processId())).size() >=
               2 + orvel::detail::DecoderSpareProcesses;
    }, 10000);
    QTest::qWait(500);
    expectQuitAtOnce(app, home, QuitBy::Signal, "the termination signal", "while a picture decodes");
    // No decoder is left at work, orphaned.
    for (const qint64 decoder : decoders)
        EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(decoder)); }, 2000));
}

// With a thousand pinnets open, quitting still ends at once and writes the preferences.
// Qt's own quit closes the windows one by one and after each asks all the others whether
// one is still open: seconds for a thousand, minutes for a few thousand, and the quit
// sequence, the preferences' write with it, came only after that.
class QuittingWithManyPinnets : public testing::TestWithParam<QuitBy> {};

TEST_P(QuittingWithManyPinnets, EndsWithinSecondsAndWritesThePreferences) {
    constexpr int Pinnets = 1000;
    QTemporaryDir home;
    const QString picture = home.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(QImage(QSize(40, 30), QImage::Format_RGB888).save(picture, "PNG"));
    // No inspector over the menu bar, whose free end the typed quit clicks.
    const QString preferencesFile = home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferencesFile).absolutePath()));
    ASSERT_TRUE(orvel::writePropertyListToFile(QVariantMap{{QStringLiteral("ShowInspector"), false}}, preferencesFile,
                                               true, true));
    const qsizetype windowsBefore = desktop::clientStacking().size();
    QProcess app;
    ASSERT_TRUE(launchIn(app, home));
    // The pinnets come as another program asks for them, in batches of 50 over the session
    // bus, each batch once the windows have nearly caught up with those asked for (the
    // pictures waiting for their windows are few, and none is refused for the memory they
    // are reckoned at).
    const auto openFiles = [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(GlimmerdeckServer::serviceName, GlimmerdeckServer::objectPath,
                                                           GlimmerdeckServer::interfaceName, QStringLiteral("openFiles"));
        call.setArguments({QStringList(50, picture)});
        const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
        return answer.type() == QDBusMessage::ReplyMessage && answer.arguments().value(0).toBool();
    };
    QElapsedTimer opening;
    opening.start();
    qsizetype requested = 0;
    while (requested < Pinnets && opening.elapsed() < 100000) {
        if (desktop::clientStacking().size() + 100 < requested || !openFiles())
            QTest::qWait(50);
        else
            requested += 50;
    }
    // The pinnets and the menu-bar window; the windows' owners are asked only once there
    // are enough windows, so that the waiting costs the X server little.
    const auto opened = [&] {
        return desktop::clientStacking().size() > Pinnets && clientWindowsOf(app.processId()).size() > Pinnets;
    };
    ASSERT_TRUE(waitUntil(opened, 100000 - opening.elapsed()))
        << clientWindowsOf(app.processId()).size() << " windows; " << app.readAllStandardError().toStdString();
    // The quit writes them anew.
    ASSERT_TRUE(QFile::remove(preferencesFile));

    QElapsedTimer quitting;
    quitting.start();
    ASSERT_TRUE(quitExecutable(app, GetParam()));
    const qint64 asked = quitting.elapsed();
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 60000));
    const qint64 took = quitting.elapsed() - asked;
    std::printf("quit in %lld ms with %d pinnets open\n", took, Pinnets);
    // Tens of milliseconds on a quiet machine; the bound leaves room for a loaded one.
    EXPECT_LT(took, 2000);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const QString log = QString::fromUtf8(app.readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("did not end"))) << qPrintable(log);
    const QVariantMap preferences = orvel::propertyListFromFile(preferencesFile).toMap();
    EXPECT_TRUE(preferences.contains(QStringLiteral("Grid")));
    EXPECT_EQ(preferences.value(QStringLiteral("ShowInspector")), QVariant(false));

    // The X server and the window manager take the thousand windows away after the
    // process has gone, seconds of their work: the next test on this desktop starts once
    // they are done, rather than among them.
    QElapsedTimer gone;
    gone.start();
    EXPECT_TRUE(waitUntil([&] { return desktop::clientStacking().size() <= windowsBefore; }, 60000));
    std::printf("the desktop let go of the windows %lld ms after the process ended\n", gone.elapsed());
}

INSTANTIATE_TEST_SUITE_P(Executable, QuittingWithManyPinnets, testing::Values(QuitBy::Keys, QuitBy::Signal),
                         [](const testing::TestParamInfo<QuitBy>& info) {
                             return std::string(info.param == QuitBy::Keys ? "CtrlQTyped" : "TerminationSignal");
                         });

// A big picture saved as PNG with Save As..., the application quit while the save is
// under way: the quit finishes it, a small window saying so meanwhile, and ends cleanly
// with the file whole; nothing else waits longer than before. A second termination signal
// during that wait ends the process at once, and the save with it.
enum class QuitDuringSave { Keys, Signal, SecondSignal };

class QuittingDuringASave : public testing::TestWithParam<QuitDuringSave> {};

TEST_P(QuittingDuringASave, FinishesTheSaveAndSaysSo) {
    const QuitDuringSave how = GetParam();
    QTemporaryDir home;
    // Noise, so that its PNG takes seconds to encode.
    const QSize size(8000, 8000);
    const QString source = home.filePath(QStringLiteral("big.jpg"));
    {
        QImage picture(size, QImage::Format_RGB888);
        for (int y = 0; y < size.height(); ++y) {
            uchar* line = picture.scanLine(y);
            for (int x = 0; x < size.width(); ++x) {
                const quint32 h = (quint32(x) * 2654435761u) ^ (quint32(y) * 40503u + quint32(x >> 3));
                line[3 * x] = uchar(h >> 24);
                line[3 * x + 1] = uchar(h >> 12);
                line[3 * x + 2] = uchar(x ^ y);
            }
        }
        ASSERT_TRUE(picture.save(source, "JPEG", 90));
    }
    // No inspector over the menu bar, whose free end the typed quit clicks.
    const QString preferencesFile = home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferencesFile).absolutePath()));
    ASSERT_TRUE(orvel::writePropertyListToFile(QVariantMap{{QStringLiteral("ShowInspector"), false}}, preferencesFile,
                                               true, true));
    const QString saved = home.filePath(QStringLiteral("saved.png"));
    QProcess app;
    ASSERT_TRUE(launchIn(app, home, {source}));
    const qint64 pid = app.processId();
    const auto ended = [&] { return app.state() == QProcess::NotRunning; };
    ASSERT_TRUE(waitUntil([&] {
        return !clientWindowsOf(pid, QStringLiteral("big.jpg")).isEmpty() &&
               !clientWindowsOf(pid, QStringLiteral("Glimmerdeck")).isEmpty();
    }, 60000));

    // Save As... is the last item of the File menu, the one after the application menu; the
    // name typed with its extension chooses PNG.
    ASSERT_NE(openApplicationMenu(pid), 0u);
    const QStringList before = visibleWindows(pid, QStringLiteral(".*"));
    ASSERT_TRUE(desktop::pressKeys({QStringLiteral("Right")}));
    quint64 fileMenu = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& id : visibleWindows(pid, QStringLiteral(".*"))) {
            if (!before.contains(id)) fileMenu = id.toULongLong();
        }
        return fileMenu != 0;
    }));
    const QRect items = desktop::xGeometry(fileMenu);
    ASSERT_TRUE(desktop::clickAt(QPoint(items.center().x(), items.bottom() - 10)));
    QList<quint64> panel;
    ASSERT_TRUE(waitUntil([&] { return !(panel = clientWindowsOf(pid, QStringLiteral("Save As..."))).isEmpty(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return desktop::activeWindow(QString()) == QString::number(panel.first()); }));
    ASSERT_TRUE(desktop::pressKeys({QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(desktop::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                         QStringLiteral("10"), saved}));
    ASSERT_TRUE(desktop::pressKeys({QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return clientWindowsOf(pid, QStringLiteral("Save As...")).isEmpty(); }));
    QElapsedTimer saving;
    saving.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_FALSE(QFileInfo::exists(saved)) << "the save ended before the quit";

    ASSERT_TRUE(quitExecutable(app, how == QuitDuringSave::Keys ? QuitBy::Keys : QuitBy::Signal));
    const QString told = QStringLiteral("Finishing saving \u201csaved.png\u201d\u2026");
    EXPECT_TRUE(waitUntil([&] { return !clientWindowsOf(pid, told).isEmpty(); }, 20000))
        << "no window said the save was being finished";
    if (how == QuitDuringSave::SecondSignal) {
        QElapsedTimer second;
        second.start();
        app.terminate();
        ASSERT_TRUE(waitUntil(ended, 5000));
        std::printf("a second signal ended the process in %lld ms\n", second.elapsed());
        EXPECT_EQ(app.exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(QFileInfo::exists(saved));
        EXPECT_TRUE(QString::fromUtf8(app.readAllStandardError()).contains(QStringLiteral("before finishing")));
        return;
    }
    ASSERT_TRUE(waitUntil(ended, 100000));
    std::printf("saved and quit %lld ms after the save was asked for\n", saving.elapsed());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const QString log = QString::fromUtf8(app.readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("did not end"))) << qPrintable(log);
    EXPECT_TRUE(orvel::propertyListFromFile(preferencesFile).toMap().contains(QStringLiteral("Grid")));
    QImageReader reader(saved);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.size(), size);
    reader.setAllocationLimit(0);
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull()) << qPrintable(reader.errorString());
    EXPECT_EQ(back.size(), size);
}

INSTANTIATE_TEST_SUITE_P(Executable, QuittingDuringASave,
                         testing::Values(QuitDuringSave::Keys, QuitDuringSave::Signal, QuitDuringSave::SecondSignal),
                         [](const testing::TestParamInfo<QuitDuringSave>& info) {
                             return std::string(info.param == QuitDuringSave::Keys     ? "CtrlQTyped"
                                                : info.param == QuitDuringSave::Signal ? "TerminationSignal"
                                                                                       : "SecondSignalEndsAtOnce");
                         });

// A write cut short by a kill leaves its new file beside the one it was to replace; the
// next launch removes those of the application's own folders, and nothing else: not a
// user's file of a similar name, and not one in a folder of the user's.
TEST(Executable, ALaunchRemovesWhatWritesCutShortByAKillLeft) {
    QTemporaryDir home;
    const QProcessEnvironment env = desktop::environmentWithHome(home.path());
    for (const char* folder : {"config/Glimmerdeck", "data/Glimmerdeck", "cache/Glimmerdeck/Webcams", "Pictures"})
        ASSERT_TRUE(QDir().mkpath(home.filePath(QString::fromLatin1(folder))));
    const auto launch = [&](QProcess& app) {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {});
        return app.waitForStarted(10000) &&
               waitUntil([&] { return !visibleWindows(app.processId(), QStringLiteral("Glimmerdeck")).isEmpty(); }, 30000);
    };
    QProcess killed;
    ASSERT_TRUE(launch(killed));
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));

    const QStringList left = {"config/Glimmerdeck/.Glimmerdeck.plist.9f0c3a17be44d2e1", "data/Glimmerdeck/.Many.plist.00a1b2c3d4e5f607",
                              "cache/Glimmerdeck/Webcams/.127.0.0.1.cam.png-1a2b3c4d.5e6f708192a3b4c5",
                              "cache/Glimmerdeck/.0123456789abcdef.tmp"};
    const QStringList kept = {"config/Glimmerdeck/.Glimmerdeck.plist.bak", "data/Glimmerdeck/Many.plist.00a1b2c3d4e5f607",
                              "data/Glimmerdeck/.Many.plist.00A1B2C3D4E5F607", "Pictures/.big-out.jpg.3c4d5e6f708192a3"};
    for (const QString& name : left + kept) {
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("whole or not") > 0) << qPrintable(name);
    }
    QProcess next;
    ASSERT_TRUE(launch(next));
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(left.begin(), left.end(), [&](const QString& name) { return QFileInfo::exists(home.filePath(name)); });
    }));
    for (const QString& name : kept) EXPECT_TRUE(QFileInfo::exists(home.filePath(name))) << qPrintable(name);
    ASSERT_TRUE(quitExecutable(next, QuitBy::Signal));
    EXPECT_TRUE(next.waitForFinished(20000));
}

namespace {

// Set for a run of this program that holds swap files as a running instance does: the
// camera URL of its pinnet.
constexpr char swappingCameraVariable[] = "GLIMMERDECK_TEST_SWAPPING_CAMERA";
QString swappedListPath(const QString& home, const QString& camera) {
    return home + QStringLiteral("/swapped-") + QFileInfo(camera).fileName() + QStringLiteral(".txt");
}

// The run that swaps out: a camera's pinnet and a pasted one, idle long enough on their
// clock, swap out; their swap files are written down, and the run waits to be killed.
void swapOutAndWait(const QString& home, const QString& camera) {
    auto seconds = std::make_shared<std::atomic<double>>(1000.0);
    const ImageView::Clock clock = [seconds] { return seconds->load(); };
    const std::shared_ptr<ImageView> views[] = {
        makeView(QSize(64, 48), qRgb(20, 90, 200), orvel::Url::fromString(camera), clock),
        makeView(QSize(32, 24), qRgb(200, 90, 20), orvel::Url(), clock)};
    seconds->store(1031.0);
    QStringList swapped;
    for (const auto& view : views) {
        view->swapOutIfNecessary();
        ASSERT_TRUE(waitUntil([&] { return view->picture().didSwapOut(); }, 10000));
        swapped.append(view->picture().swapFile());
    }
    ASSERT_TRUE(orvel::writeDataToFile(swapped.join(u'\n').toUtf8(), swappedListPath(home, camera), true));
    waitUntil([] { return false; }, 120000);
}

}  // namespace

// A picture idle for a while is swapped out to a file beside its cache file; the process
// that holds it killed, the file would stay for good. The next launch removes those
// files and the new files of swap writes a kill cut short, and nothing else: not the swap
// files of an instance that still runs, nor a link, a pipe or a user's file.
TEST(Executable, ALaunchRemovesTheSwapFilesOfAKilledProcess) {
    if (const QString camera = qEnvironmentVariable(swappingCameraVariable); !camera.isEmpty()) {
        swapOutAndWait(qEnvironmentVariable(desktop::childHomeVariable), camera);
        return;
    }
    QTemporaryDir home, outside;
    const QString webcams = home.filePath(QStringLiteral("cache/Glimmerdeck/Webcams"));
    const auto startSwapping = [&](QProcess& run, const QString& camera) {
        QProcessEnvironment env = desktop::environmentWithHome(home.path());
        env.insert(QString::fromLatin1(desktop::childHomeVariable), home.path());
        env.insert(QString::fromLatin1(swappingCameraVariable), camera);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=Executable.ALaunchRemovesTheSwapFilesOfAKilledProcess")});
        if (!run.waitForStarted(10000)) return QStringList();
        const QString list = swappedListPath(home.path(), camera);
        waitUntil([&] { return QFile::exists(list) || run.state() == QProcess::NotRunning; }, 60000);
        return QString::fromUtf8(orvel::readRegularFile(list, 65536)).split(u'\n', Qt::SkipEmptyParts);
    };
    QProcess running, killed;
    const QStringList kept = startSwapping(running, QStringLiteral("http://127.0.0.1:9/harbour.jpg"));
    const QStringList left = startSwapping(killed, QStringLiteral("http://127.0.0.1:9/bridge.jpg"));
    ASSERT_EQ(kept.size(), 2);
    ASSERT_EQ(left.size(), 2);
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));
    for (const QString& path : kept + left) ASSERT_TRUE(QFileInfo(path).isFile()) << qPrintable(path);
    const auto cacheFiles = [&] {
        QStringList names = QDir(webcams).entryList(QDir::Files);
        names.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".image")); });
        return names;
    };
    const QStringList cached = cacheFiles();
    ASSERT_EQ(cached.size(), 4);  // the cameras' and the pasted pictures'

    // A swap write cut short, and what is not ours to remove.
    const QString cutShort = webcams + QStringLiteral("/.swap-aB3dE9");
    ASSERT_TRUE(orvel::writeDataToFile("half a picture", cutShort, false));
    const QString userFile = webcams + QStringLiteral("/notes.txt");
    ASSERT_TRUE(orvel::writeDataToFile("mine", userFile, false));
    const QString target = outside.filePath(QStringLiteral("kept.image"));
    ASSERT_TRUE(orvel::writeDataToFile("elsewhere", target, false));
    const QString link = webcams + QStringLiteral("/elsewhere.image");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    const QString pipe = webcams + QStringLiteral("/pipe.image");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    QProcess next;
    ASSERT_TRUE(launchIn(next, home));
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows(next.processId(), QStringLiteral("Glimmerdeck")).isEmpty(); }, 30000));
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(left.begin(), left.end(), [](const QString& path) { return QFileInfo::exists(path); }) &&
               !QFileInfo::exists(cutShort);
    }));
    for (const QString& path : kept + QStringList{userFile, target}) EXPECT_TRUE(QFileInfo(path).isFile()) << qPrintable(path);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(pipe));
    EXPECT_EQ(cacheFiles(), cached + QStringList{QStringLiteral("notes.txt")});
    ASSERT_TRUE(quitExecutable(next, QuitBy::Signal));
    EXPECT_TRUE(next.waitForFinished(20000));
    const QString log = QString::fromUtf8(next.readAllStandardError());
    for (const QString& path : left + QStringList{cutShort}) EXPECT_TRUE(log.contains(QFileInfo(path).fileName())) << qPrintable(log);
    running.kill();
    running.waitForFinished(10000);
}

TEST(MainTimer, ThePinnetOnTopUnderTheRestingMouseIsShownOpaque) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setNoTransparencyUnderMouse(true);
    auto* back = new PinnetWindow(makeView());
    auto* front = new PinnetWindow(makeView());
    back->setGeometry(100, 100, 200, 200);
    front->setGeometry(200, 200, 200, 200);
    back->setOpacity(0.5);
    front->setOpacity(0.5);
    back->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(back));
    front->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(front));
    front->raise();
    app->registry().lock();
    app->registry().registerWindow(back);
    app->registry().registerWindow(front);
    app->registry().unlock();

    // Another program has the focus: the rule waits for the application to be active.
    desktop::OtherClient other;
    ASSERT_TRUE(other.hasFocus());
    ASSERT_TRUE(desktop::moveMouseTo({350, 350}));
    QTest::qWait(300);
    EXPECT_EQ(app->registry().lastWindow(), nullptr);
    EXPECT_NEAR(opacityProperty(front), 0.5, 0.01);

    // A plain click on the front pinnet, where it lies alone, activates the application.
    ASSERT_TRUE(desktop::clickAt({350, 350}));
    ASSERT_TRUE(waitUntil(desktop::applicationIsActive));

    QDialog panel;
    panel.setGeometry(900, 600, 200, 150);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    struct Case {
        const char* where;
        QPoint mouse;
        PinnetWindow* opaque;
    };
    const Case cases[] = {
        {"on the front one only", {350, 350}, front},
        {"where both overlap", {250, 250}, front},
        {"on the back one only", {150, 150}, back},
        {"on the desktop", {700, 100}, nullptr},
        {"on the panel", {950, 650}, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(desktop::moveMouseTo(c.mouse));
        EXPECT_TRUE(waitUntil([&] { return app->registry().lastWindow() == c.opaque; }, 3000)) << c.where;
        for (PinnetWindow* w : {back, front}) {
            EXPECT_EQ(w->disabledOpacityCount(), w == c.opaque ? 1u : 0u) << c.where;
            const double wanted = w == c.opaque ? 1.0 : 0.5;
            EXPECT_TRUE(waitUntil([&] { return std::abs(opacityProperty(w) - wanted) < 0.01; }, 3000)) << c.where;
        }
    }

    // Another program raises or moves a pinnet between two ticks while the pointer rests.
    const auto xdotool = [](const char* command, const QWidget* w, QStringList more = {}) {
        return desktop::run(QStringLiteral("xdotool"), QStringList{QLatin1String(command), QString::number(w->winId())} + more);
    };
    ASSERT_TRUE(desktop::moveMouseTo({250, 250}));
    ASSERT_TRUE(waitUntil([&] { return app->registry().lastWindow() == front; }, 3000));
    ASSERT_TRUE(xdotool("windowraise", back));
    EXPECT_TRUE(waitUntil([&] { return app->registry().lastWindow() == back; }, 3000)) << "raised";
    ASSERT_TRUE(xdotool("windowmove", back, {QStringLiteral("500"), QStringLiteral("100")}));
    EXPECT_TRUE(waitUntil([&] { return app->registry().lastWindow() == front; }, 3000)) << "moved away";
    ASSERT_TRUE(xdotool("windowmove", back, {QStringLiteral("100"), QStringLiteral("100")}));
    EXPECT_TRUE(waitUntil([&] { return app->registry().lastWindow() == back; }, 3000)) << "moved back, still on top";
    for (PinnetWindow* w : {back, front}) EXPECT_EQ(w->disabledOpacityCount(), w == back ? 1u : 0u);

    // While the pointer rests and nothing moves, the ticks ask the X server nothing.
    xcb_connection_t* connection = orvel::x11Connection();
    QTest::qWait(200);
    const quint64 ticksBefore = app->ticks();
    const unsigned int sequenceBefore = xcb_no_operation(connection).sequence;
    QTest::qWait(500);
    const unsigned int requests = xcb_no_operation(connection).sequence - sequenceBefore - 1;
    const quint64 ticks = app->ticks() - ticksBefore;
    EXPECT_GE(ticks, 5u);
    EXPECT_LT(requests, ticks) << requests << " requests in " << ticks << " ticks";
    EXPECT_EQ(app->registry().lastWindow(), back);

    // A panel over the pinnet hides it from the rule.
    ASSERT_TRUE(desktop::moveMouseTo({150, 150}));
    ASSERT_TRUE(waitUntil([&] { return app->registry().lastWindow() == back; }, 3000));
    panel.move(80, 80);
    panel.raise();
    EXPECT_TRUE(waitUntil([&] { return app->registry().lastWindow() == nullptr; }, 3000));
    EXPECT_EQ(back->disabledOpacityCount(), 0u);
    panel.hide();  // lets the focus go before the panel is destroyed

    app->registry().lock();
    back->terminate(false, false);
    front->terminate(false, false);
    app->registry().unlock();
}

}  // namespace application_test

namespace application_test {

namespace {

// The window manager of this display, found among the processes by its name and display.
qint64 windowManagerProcess() {
    const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry)), environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "openbox") continue;
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(display)) return entry.toLongLong();
    }
    return 0;
}

}  // namespace

// Two overlapping pictures from the command line, the upper one half transparent: a
// right-click on it, Escape, a click on it, and Ctrl+Q quits, also when the window
// manager hands the focus over late.
TEST(Executable, ControlQQuitsAfterTheContextualMenuAndAClickOnAPinnet) {
    QTemporaryDir home;
    const QProcessEnvironment env = desktop::environmentWithHome(home.path());
    const QString under = home.filePath(QStringLiteral("under.jpg")), over = home.filePath(QStringLiteral("over.png"));
    QImage picture(QSize(300, 200), QImage::Format_RGB888);
    picture.fill(qRgb(40, 90, 190));
    ASSERT_TRUE(picture.save(under, "JPEG"));
    QImage half(QSize(200, 150), QImage::Format_ARGB32);
    half.fill(qRgba(200, 40, 40, 128));
    ASSERT_TRUE(half.save(over, "PNG"));
    const qint64 windowManager = windowManagerProcess();
    ASSERT_NE(windowManager, 0);
    struct Case {
        const char* name;
        int heldMilliseconds;  // the window manager stopped around the click
    };
    const Case cases[] = {{"at once", 0}, {"late", 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {under, over});
        ASSERT_TRUE(app.waitForStarted(10000));
        quint64 upper = 0;
        ASSERT_TRUE(waitUntil([&] {
            for (const QString& id : visibleWindows(app.processId(), QStringLiteral("over.png"))) {
                if (desktop::xGeometry(id.toULongLong()).size() == half.size()) upper = id.toULongLong();
            }
            return upper != 0 && !visibleWindows(app.processId(), QStringLiteral("Glimmerdeck")).isEmpty();
        }, 30000));
        const QPoint at = desktop::xGeometry(upper).center();
        ASSERT_TRUE(desktop::moveMouseTo(at));
        ASSERT_TRUE(desktop::run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")}));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ASSERT_TRUE(desktop::pressKeys({QStringLiteral("Escape")}));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (c.heldMilliseconds > 0) ::kill(pid_t(windowManager), SIGSTOP);
        const bool clicked = desktop::run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
        std::this_thread::sleep_for(std::chrono::milliseconds(c.heldMilliseconds));
        if (c.heldMilliseconds > 0) ::kill(pid_t(windowManager), SIGCONT);
        ASSERT_TRUE(clicked);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(desktop::pressKeys({QStringLiteral("ctrl+q")}));
        EXPECT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 10000));
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    }
}

// In menu-extra mode, without a tray, Ctrl+Q quits after a click on a pinnet, and while
// the menu Control-Escape brought up lies over it.
TEST(Executable, InMenuExtraModeControlQQuitsFromAPinnetAndUnderItsMenu) {
    QTemporaryDir home;
    const QString picture = home.filePath(QStringLiteral("one.png"));
    ASSERT_TRUE(QImage(QSize(160, 120), QImage::Format_RGB888).save(picture, "PNG"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config/Glimmerdeck"))));
    ASSERT_TRUE(orvel::writePropertyListToFile(QVariantMap{{QStringLiteral("NSUIElement"), QStringLiteral("1")}},
                                               home.filePath(QStringLiteral("config/Glimmerdeck/Info.plist"))));
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a tray holds the status item here";
    for (const bool menuOpen : {false, true}) {
        SCOPED_TRACE(menuOpen ? "under its menu" : "after a click");
        QProcess app;
        ASSERT_TRUE(launchIn(app, home, {picture}));
        QStringList pinnet;
        ASSERT_TRUE(waitUntil([&] { return !(pinnet = visibleWindows(app.processId(), QStringLiteral("one.png"))).isEmpty(); }, 30000));
        ASSERT_TRUE(desktop::clickAt(desktop::xGeometry(pinnet.first().toULongLong()).center()));
        ASSERT_TRUE(waitUntil([&] { return desktop::activeWindow(QString()) == pinnet.first(); }));
        if (menuOpen) {
            const QStringList before = visibleWindows(app.processId(), QStringLiteral(".*"));
            ASSERT_TRUE(desktop::pressKeys({QStringLiteral("ctrl+Escape")}));
            ASSERT_TRUE(waitUntil([&] { return visibleWindows(app.processId(), QStringLiteral(".*")).size() > before.size(); }));
        }
        ASSERT_TRUE(desktop::pressKeys({QStringLiteral("ctrl+q")}));
        EXPECT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 10000));
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }
}

}  // namespace application_test
