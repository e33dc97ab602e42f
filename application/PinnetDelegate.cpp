// The controller's construction and its launch: the parts it wires together, the
// interface file's outlets, the launch steps before and after the first picture,
// activation and reopening, and the end (stopping the workers, quitting, what quitting
// saves).
#include "PinnetDelegate.h"

#include "lifecycle/FinishingWrites.h"
#include "opening/RecentDocuments.h"
#include "opening/GlimmerdeckServer.h"
#include "opening/PictureLoaders.h"
#include "panels/URLPanel.h"
#include "pinnet/CacheFiles.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/WebcamDownload.h"
#include "PinnetApp.h"
#include "settings/Preferences.h"

#include "files-urls/BundleExtensions.h"
#include "files-urls/URLCache.h"
#include "images/ImageLoading.h"
#include "interface/EventState.h"
#include "interface/FrameAutosave.h"
#include "interface/InterfaceLocalization.h"
#include "interface/Menus.h"
#include "interface/WindowExtensions.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/ObjectValues.h"
#include "platform/RegularFiles.h"
#include "platform/UserDefaults.h"
#include "text/RunLoops.h"
#include "text/StandardFolders.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QWindow>

#include <cstdlib>
#include <ctime>
#include <utility>

namespace glimmerdeck {

namespace {

// A write cut short by a kill leaves its new file, whole or not, beside the file it was
// to replace in the application's own folders (preferences, states, caches), and a
// killed process its swap files; the files another instance is writing or holds now stay.
void removeFilesOfKilledProcesses(const QString& statesPath) {
    for (const QString& folder : {QFileInfo(orvel::UserDefaults::standardPath()).absolutePath(), statesPath,
                                  orvel::pathInCachesDirectory(u"Glimmerdeck"),
                                  orvel::pathInCachesDirectory(u"Glimmerdeck/Webcams")})
        orvel::removeLeftTemporaries(folder);
    removeLeftSwapFiles();
}

PinnetDelegate* sharedDelegate = nullptr;

// Closes the shown windows that are not pinnets, a modal one first, as Qt's quit closes
// every window; false when one refuses, which keeps the application running.
bool closeWindowsButPinnets() {
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!modal->isVisible()) break;
        if (!modal->close()) return false;
        if (QApplication::activeModalWidget() == modal && modal->isVisible()) break;
    }
    // Closing one may delete another.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowType() != Qt::Desktop && !qobject_cast<PinnetWindow*>(w)) windows.append(w);
    }
    for (const QPointer<QWidget>& w : windows) {
        if (w && w->isVisible() && !w->close()) return false;
    }
    return true;
}

// Menu-extra mode, as the information dictionary asks.
bool isMenuExtraApplication() {
    return orvel::integerValue(
               orvel::Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("NSUIElement"))) != 0;
}

// Qt's focus is still on a window of ours that is hidden (not a closed menu).
bool focusStaysOnAHiddenWindow() {
    const QWindow* focus = QGuiApplication::focusWindow();
    if (!focus || focus->isVisible()) return false;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == focus) return !isPopupWindow(w);
    }
    return false;
}
}  // namespace

bool revertAtLaunch(bool preference, quint64 modifierFlags) {
    return (modifierFlags & orvel::AlternateKeyMask) ? !preference : preference;
}

PinnetDelegate* PinnetDelegate::shared() { return sharedDelegate; }

PinnetDelegate::PinnetDelegate()
    : _loaders(_registry, {
                              .place = [this](const PlacementRequest& request) { return placeNewPinnet(request); },
                              .beep = [this] { requestBeep(); },
                              .showProcesses = [this] { _showProcesses.store(1); },
                          }),
      _openRequests(_loaders, {
                                  .revertStatePath = [this](const QString& path) { _states.revertStatePath(path); },
                                  .activate = [this] { activate(); },
                              }),
      _processes([this] {
          // The panel goes below where the inspector goes, whose height its controls tell.
          _inspector.loadControls();
          return ProcessesPanel::Place{mainScreen().visibleFrame, _inspector.outlets().inspectorDlg};
      }) {
    sharedDelegate = this;
    setCurrent(this);
    setWebcamDownloadsCancelled(false);
    orvel::setImageDecodingCancelled(false);
    orvel::setUpdateCheckCancelled(false);
    _beepFunction = [] { QApplication::beep(); };
    _registry.setHooks({
        // Its first drawing finishes the launch.
        .windowMade = [this](PinnetWindow* window) {
            if (_launch.toFinish) window->installEventFilter(this);
        },
        .windowOpened = [this](PinnetWindow* window, const QString& title) {
            if (_launch.interfaceLater)
                _launch.openedBeforeInterface.append(window);
            else
                _menuBar.addWindowsMenuEntry(window, title);
            _loaders.atLoaderStage(PictureLoaders::LoaderStage::Opened);
        },
        // Noted by the next tick (once the launch is finished), in order with those noted
        // before: the files of a burst go to the list together, a worker for each would
        // cost the main thread a thread's start for each pinnet.
        .fileOpened = [this](const QString& path) {
            if (!_isMenuExtra) _recentDocumentsToNote.append(path);
        },
        .afterEachOpen = [this] { refreshInspectorSoon(); },
        .firstQueued =
            [this] { QMetaObject::invokeMethod(this, &PinnetDelegate::openQueuedViews, Qt::QueuedConnection); },
        .openingFailed = [this] { requestBeep(); },
        .releaseSoon =
            [this] {
                if (!std::exchange(_releaseQueued, true))
                    QMetaObject::invokeMethod(this, &PinnetDelegate::releaseEndedWindows, Qt::QueuedConnection);
            },
        // The maps the X server told of together open the next views in one pass.
        .openSoon =
            [this] {
                if (!std::exchange(_openQueued, true))
                    QMetaObject::invokeMethod(this, &PinnetDelegate::openQueuedViews, Qt::QueuedConnection);
            },
    });
    _mainScreen.menuBarFrame = [this] { return menuBarFrame(); };
    _registry.keepsTextFocus = [](const QWidget* window) {
        // An open menu and a modal panel keep the keys whatever pinnet becomes current.
        if (QApplication::activePopupWidget() || window->isModal()) return true;
        const URLPanel* panel = URLPanel::sharedURLPanel();
        return panel && panel->window() == window;
    };
    _inspector.setHooks({
        .mainScreen = [this] { return mainScreen(); },
        .screenChanges = [this] { return _mainScreen.changes(); },
        .activate = [this] { activate(); },
        .favoritesChanged = [this] { _states.initMenuWithFavorites(); },
        .loadInterface = [this] { loadPanels(); },
    });
    _windowCommands.setHooks({
        .forgetCurrentState = [this] { _states.forgetCurrentState(); },
    });
    _filterCommands.setHooks({.beep = [this] {
        if (_beepFunction) _beepFunction();
    }});
    _panelCommands.setHooks({
        .activate = [this] { activate(); },
        .isMenuExtra = [this] { return _isMenuExtra; },
        .takeShowProcesses = [this] { return takeShowProcesses(); },
        // The delegate of the moment: the panels may outlive the one that opened them.
        .openURL =
            [](const QString& url, double interval) {
                if (PinnetDelegate* delegate = PinnetDelegate::shared())
                    delegate->loadFile(url, QString(), false, interval, QString(), false);
            },
        .preferences =
            {
                .registry = [] {
                    PinnetDelegate* delegate = PinnetDelegate::shared();
                    return delegate ? &delegate->registry() : nullptr;
                },
                .tooltipsChanged =
                    [] {
                        if (PinnetDelegate* delegate = PinnetDelegate::shared())
                            delegate->panelCommands().updateTooltips();
                    },
            },
    });
    _menuValidation.setHooks({
        .respondsToAction = [this](const QString& action) { return respondsToAction(action); },
        .isApplicationTarget = [this](const orvel::ActionTarget* target) { return target == this; },
        .isMenuExtra = [this] { return _isMenuExtra; },
    });

    _states.setHooks({
        .activate = [this] { activate(); },
    });

    declareOutlets();
    const auto declare = [this](const QString& selector, auto perform) { action(selector, std::move(perform)); };
    _sizeCommands.declareActions(declare);
    _levelCommands.followApplicationState(this);
    _levelCommands.declareActions(declare);
    _recordingCommands.declareActions(declare);
    _filterCommands.declareActions(declare);
    _windowCommands.declareActions(declare);
    _states.declareActions(declare);
    _inspector.declareActions([this](const QString& selector, auto perform) { action(selector, std::move(perform)); });
    _panelCommands.declareActions([this](const QString& selector, auto perform) { action(selector, std::move(perform)); });
    action(QStringLiteral("activate:"), [this](QObject* sender) { activate(sender); });
    action(QStringLiteral("toggleInterface:"), [this](QObject* sender) { toggleInterface(sender); });
    action(QStringLiteral("checkForUpdate:"), [](QObject*) { orvel::checkForNewVersion(); });
    action(QStringLiteral("terminate:"), [](QObject*) { quit(); });
    action(QStringLiteral("openFile:"), [this](QObject* sender) { openFile(sender); });
    action(QStringLiteral("openPath:"), [this](QObject* sender) { openPath(sender); });
    action(QStringLiteral("openPasteboard:"), [this](QObject* sender) { openPasteboard(sender); });
    action(QStringLiteral("hide:"), [](QObject*) {
        if (PinnetApp* app = PinnetApp::instance()) app->hide();
    });

    // Precise, so 25 ticks a second are 25 and not 20 to 30; Qt timers also fire while
    // a menu is open or a modal dialog runs.
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(tickInterval);
    _timer.start();
    orvel::addToAllRunLoops(_timer);

    ::srandom(static_cast<unsigned>(std::clock()));
    _mainScreen.watchScreens();
    _mainScreen.update();
    // Every picture the library's bound accepts also decodes: Qt's own allocation limit
    // (128 MB) is raised to it once, before any loader thread runs.
    orvel::setImageDecodingLimit(orvel::imageDecodingLimit());
}

PinnetDelegate::~PinnetDelegate() {
    _mainInterface.reset();
    // Worker threads use the delegate to their last step: it outlives them. Quitting has
    // waited already; a delegate dropped without quitting waits here, within the bound.
    _loaders.stopLingering();
    _loaders.workers().waitForAll(threadStopBound);
    _timer.stop();
    _statusItem.removeHotKey();
    if (sharedDelegate == this) sharedDelegate = nullptr;
    if (current() == this) setCurrent(nullptr);
}

void PinnetDelegate::declareOutlets() {
    _menuBar.declareOutlets([this](const QString& name, auto* field) { outlet(name, field); });
    _states.declareOutlets([this](const QString& name, auto* field) { outlet(name, field); });
    _processes.declareOutlets([this](const QString& name, auto* field) { outlet(name, field); });
    _inspector.declareOutlets([this](const QString& name, auto* field) { outlet(name, field); });
    outlet(QStringLiteral("formatPopup"), &formatPopup);
    outlet(QStringLiteral("formatView"), &formatView);
}

void PinnetDelegate::awakeFromNib() {
    if (!_firstInterfaceLoad) return;
    orvel::setMainMenu(_menuBar.outlets().mainMenu);
    _activate = 0;
    _isMenuExtra = isMenuExtraApplication();
    _menuBar.setMenuExtra(_isMenuExtra);
    if (_isMenuExtra) {
        _statusItem.installStatusItem(applicationIcon(), _menuBar.outlets().extraMenu, this);
        _statusItem.installHotKey([this] {
            _hotKeyActivation = true;
            activate();
            // The key comes on the main thread: served as soon as the event loop is free,
            // not up to a tick later.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (_activate.exchange(0)) activateApplication();
                },
                Qt::QueuedConnection);
        });
    }
    _states.awake(_isMenuExtra);
    _dialogLayer.exempt(_processes.outlets().processesDlg);
    _menuValidation.validateMenusBeforeShowing();
    _firstInterfaceLoad = false;
}

PinnetDelegate::InterfaceLoad PinnetDelegate::loadMainInterface(bool pictureComing) {
    const QString path = orvel::Bundle::mainBundle().pathForResource(QStringLiteral("MainMenu"), QStringLiteral("ui"));
    if (path.isEmpty()) return InterfaceLoad::Missing;
    _launch.interfaceLater = pictureComing && !isMenuExtraApplication() && MenuBar::hasSavedFrame();
    if (_launch.interfaceLater) return InterfaceLoad::AfterFirstPicture;
    _mainInterface.reset(orvel::loadInterfaceFileAtPath(path, this));
    return _mainInterface ? InterfaceLoad::Now : InterfaceLoad::Missing;
}

void PinnetDelegate::loadInterfaceLeftForLater() {
    if (!std::exchange(_launch.interfaceLater, false)) return;
    _mainInterface.reset(orvel::loadInterfaceFile(QStringLiteral("MainMenu"), this));
    if (!_mainInterface) {
        orvel::log(QStringLiteral("The interface file MainMenu.ui is missing from ") +
                   orvel::Bundle::mainBundle().resourcePath());
        return;
    }
    setUpMenus();
    for (const QPointer<PinnetWindow>& window : std::exchange(_launch.openedBeforeInterface, {})) {
        if (window) _menuBar.addWindowsMenuEntry(window, window->windowTitle());
    }
    _menuBar.setUp(true);
}

void PinnetDelegate::setUpMenus() {
    // The interface file holds English texts: each is its own key into the table.
    const QString table = QStringLiteral("MainMenu");
    const MenuBarOutlets& menus = _menuBar.outlets();
    for (QWidget* interface :
         std::initializer_list<QWidget*>{menus.mainMenu, menus.dockMenu, menus.extraMenu, menus.contextMenu,
                                         _processes.outlets().processesDlg})
        orvel::localizeUsingTable(interface, table);
    _states.initMenuWithFavorites();
    _states.initMenuWithStates();
}

void PinnetDelegate::loadPanels() {
    if (_panelsLoaded || _firstInterfaceLoad) return;
    _panelsLoaded = true;
    const std::unique_ptr<QWidget> holder(orvel::loadInterfaceFile(QStringLiteral("Panels"), this));
    if (!holder) {
        orvel::log(QStringLiteral("The interface file Panels.ui is missing from ") +
                   orvel::Bundle::mainBundle().resourcePath());
        return;
    }
    // The inspector is a window of the menu-bar window's, as the processes panel is.
    QDialog* const inspector = _inspector.outlets().inspectorDlg;
    if (inspector) inspector->setParent(_menuBar.window(), inspector->windowFlags());
    _filterCommands.awakeFilterControls();
    _inspector.awake();
    _dialogLayer.exempt(inspector);
    // The format accessory lives in a holder window of the file; keep the view, drop the
    // window with the file's root.
    if (formatView) formatView->setParent(nullptr);
    // The file holds English texts: each is its own key into the table.
    for (QWidget* panel : {static_cast<QWidget*>(inspector), formatView.data()})
        orvel::localizeUsingTable(panel, QStringLiteral("Panels"));
}

void PinnetDelegate::setApplicationIcon() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) orvel::setApplicationWindowIcon(applicationIcon());
}

void PinnetDelegate::applicationWillFinishLaunching() {
    orvel::URLCache::setSharedURLCache(orvel::NoURLCache::noURLCache());
}

void PinnetDelegate::applicationDidFinishLaunching(bool afterFirstPicture) {
    _revertAtLaunch = revertAtLaunch(Preferences::sharedPreferences().shouldRevertToSavedState(), orvel::modifierFlags());
    if (!_states.statesPath().isEmpty()) QFile::remove(_states.statesPath() + QStringLiteral("/Cookies"));
    removeFilesOfKilledProcesses(_states.statesPath());
    orvel::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("AppleDockIconEnabled"));
    if (!_launch.interfaceLater) setUpMenus();
    _launch.toFinish = afterFirstPicture || _launch.interfaceLater;
    // The icon's pictures are still being read beside the launch: windows opened before
    // take it on when it is set.
    if (!afterFirstPicture) setApplicationIcon();
    if (!afterFirstPicture && !_isMenuExtra && Preferences::sharedPreferences().shouldShowInspector())
        orderFrontInspectorPanel();
    // Other processes open pictures through the named server; when the bus refuses the
    // name, launching goes on without it.
    _server = std::make_unique<GlimmerdeckServer>(_openRequests, _loaders, [this] { reopen(); });
    _server->registerOnSessionBus();
    if (_launch.interfaceLater)
        _menuBar.expectAtSavedFrame();
    else
        _menuBar.setUp(_launch.toFinish);
    if (_revertAtLaunch) _states.revertState(nullptr);
    // A picture drawn by then finishes the launch a tick after its paint.
    if (_launch.toFinish)
        QTimer::singleShot(LaunchProgress::waitBound, this, [this] {
            if (!_launch.painted) finishLaunching();
        });
}

void PinnetDelegate::finishLaunching() {
    if (!_launch.toFinish) return;
    _launch.toFinish = false;
    for (PinnetWindow* w : _registry.windows()) w->removeEventFilter(this);
    loadInterfaceLeftForLater();
    setApplicationIcon();
    // In the launch's order: the inspector is placed in the screen's frame as it is
    // without the menu bar, which comes after it.
    const bool showBar = _menuBar.endLaunch();
    _mainScreen.update();
    if (!_isMenuExtra && Preferences::sharedPreferences().shouldShowInspector()) orderFrontInspectorPanel();
    if (showBar) _menuBar.showAfterLaunch();
    // The pinnets opened so far go back above the inspector, as those opened after it lie,
    // once its activation has raised it.
    QDialog* const inspector = _inspector.outlets().inspectorDlg;
    if (inspector && inspector->isVisible() && !_registry.windows().isEmpty()) inspector->installEventFilter(this);
    noteRecentDocuments();
}

void PinnetDelegate::noteRecentDocuments() {
    // Asked at every tick: nothing to hand over costs nothing.
    if (_recentDocumentsToNote.isEmpty()) return;
    for (const QString& path : std::exchange(_recentDocumentsToNote, {})) _recentDocuments.note(path);
}

bool PinnetDelegate::eventFilter(QObject* watched, QEvent* event) {
    // A pinnet of the launch drawn: the rest of the launch follows once it is on the
    // screen. The window system and the compositor still have to put the picture there;
    // mapping, framing and compositing the inspector and the menu bar beside it would
    // hold it back by tens of milliseconds on two processors, so they come a tick later.
    if (_launch.toFinish && !_launch.painted && event->type() == QEvent::Paint && qobject_cast<PinnetWindow*>(watched)) {
        _launch.painted = true;
        QTimer::singleShot(tickInterval, this, &PinnetDelegate::finishLaunching);
    }
    if (event->type() == QEvent::WindowActivate && watched == _inspector.outlets().inspectorDlg) {
        watched->removeEventFilter(this);
        // A tick on, when the window manager has served the activation Qt asks for once
        // the panel is shown.
        QTimer::singleShot(tickInterval, this, [this] {
            for (PinnetWindow* w : _registry.windows()) {
                if (w->isVisible() && w->windowHandle()) orvel::restackAboveItsLayer(w->windowHandle());
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

void PinnetDelegate::activate(QObject*) { _activate.store(1); }

void PinnetDelegate::reopen() {
    // A menu bar that the switch or the close button hid comes back with the activation,
    // on the tick.
    _menuBar.reopen();
    activate();
}

void PinnetDelegate::activateApplication() {
    // A window that hid with the keys keeps Qt's focus for a moment, in case the keys come
    // straight back; shown again within it, the keys that do come back change nothing Qt
    // sees, and the application is left with no key window. So windows come back only once
    // Qt has let go (a few ticks; after a second, come what may).
    if (focusStaysOnAHiddenWindow() && _activationWaits < 25) {
        ++_activationWaits;
        _activate.store(1);
        return;
    }
    _activationWaits = 0;
    // The windows the launch shows come first.
    finishLaunching();
    // Windows shown again come back in the order they are mapped: put the pinnets back
    // in theirs, the front-most last.
    PinnetApp* app = PinnetApp::instance();
    if (app && app->unhide() && _registry.tryLock()) {
        for (PinnetWindow* w : _registry.windows()) w->raise();
        _registry.restackBackBand();
        _registry.unlock();
    }
    if (!_isMenuExtra && _menuBar.isVisible()) _menuBar.show();
    // Bring forward the window the user last worked in, else the menu bar window, which
    // also takes the keys from a pinnet: the menus come with the application. Without a
    // menu bar, a pinnet that has the focus keeps it where it lies.
    QMainWindow* const window = _menuBar.window();
    QWidget* const bar = !_isMenuExtra && window && window->isVisible() ? window : nullptr;
    QWidget* target = QApplication::activeWindow();
    if (!target || !target->isVisible() || (bar && qobject_cast<PinnetWindow*>(target))) {
        target = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && !isPopupWindow(w) && !qobject_cast<PinnetWindow*>(w) &&
                !w->testAttribute(Qt::WA_ShowWithoutActivating)) {
                target = w;
                if (w != window) break;
            }
        }
    }
    if (bar && target != bar) bar->raise();
    if (target && !qobject_cast<PinnetWindow*>(target)) {
        target->raise();
        // Active already, with the keys there: asked again, the window manager would take
        // them back from a window of ours that asked for them since (a panel brought
        // forward just before this tick, whose activation Qt has yet to see).
        if (target != QApplication::activeWindow() || QGuiApplication::applicationState() != Qt::ApplicationActive)
            target->activateWindow();
    } else if (!target) {
        // No window of our own to bring forward (menu-extra mode, or the menu bar
        // hidden): the current pinnet takes the keys, without leaving its place in its
        // band.
        if (auto* pinnet = qobject_cast<PinnetWindow*>(mainWindow()); pinnet && pinnet->isVisible())
            pinnet->takeFocus();
    }
    // Without a status item the menu-extra application would be out of reach: the hot
    // key brings its menu up at the pointer. Only the hot key: the menu's own Activate
    // item, or another program's activation, brings the application forward alone.
    if (std::exchange(_hotKeyActivation, false) && _isMenuExtra && !_statusItem.statusItem())
        _statusItem.showExtraMenuAtPointer();
    emit activated();
}

void PinnetDelegate::stopWorkerThreads() {
    // Pinnet threads end when their view is stopped, loaders when they see the stop time,
    // threads waiting for a refresh slot when they are let go.
    _registry.lock();
    for (PinnetWindow* w : _registry.windows()) {
        if (w->pinnetView()) w->pinnetView()->stopThreads();
    }
    for (PinnetWindow* w : _registry.windowsToRelease()) {
        if (w->pinnetView()) w->pinnetView()->stopThreads();
    }
    _registry.unlock();
    _loaders.stopAll(threadStopBound);
}

void PinnetDelegate::quit() {
    orvel::setUpdateCheckCancelled(true);
    // Qt's own quit closes every window one at a time and after each asks all the others
    // whether one is still open: with a thousand pinnets that takes longer than a session's
    // end waits, and the preferences would be saved only after it. The other windows close
    // as that quit closes them (a panel keeps what it shows, a modal loop ends); the
    // pinnets are left to the quit sequence and go with the application.
    if (closeWindowsButPinnets()) QCoreApplication::exit(0);
}

void PinnetDelegate::applicationWillTerminate() {
    orvel::setUpdateCheckCancelled(true);
    // Quitting before the first picture was drawn: the interface it left for later is not
    // wanted any more.
    if (std::exchange(_launch.interfaceLater, false)) _launch.openedBeforeInterface.clear();
    finishLaunching();
    noteRecentDocuments();
    _registry.lock();
    for (qsizetype i = _registry.windows().size() - 1; i >= 0; --i) _registry.windows()[i]->terminate(false, true);
    _registry.unlock();

    _statusItem.removeHotKey();

    // The other threads stop within their bound as before; what the user saved, and the
    // recently used list, are written whole before the process ends.
    FinishingWrites writes;
    stopWorkerThreads();
    Preferences::sharedPreferences().save(&_registry.mutex());
    if (FinishingWrites::done()) return;
    // Nothing of the tick's is wanted while only writes are waited for.
    _timer.stop();
    writes.finish();
    _timer.start();
}

}  // namespace glimmerdeck
