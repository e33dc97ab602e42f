// The application's controller: created before the main interface file is loaded (it
// is the file's owner), it starts the 25 Hz main timer, decides at the first interface
// load between Dock mode and menu-extra mode, runs the launch steps, keeps the registry
// of pinnet windows with its hand-off queues and thread counters, and quits.
#pragma once

#include "commands/FilterCommands.h"
#include "commands/MenuValidation.h"
#include "commands/PanelCommands.h"
#include "commands/StatusItem.h"
#include "opening/OpenRequests.h"
#include "opening/PictureLoaders.h"
#include "opening/Placement.h"
#include "opening/WindowRegistry.h"
#include "panels/InspectorPanel.h"
#include "panels/ProcessesPanel.h"
#include "pinnet/PinnetHost.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PinnetView.h"
#include "pinnet/WorkerThreads.h"
#include "settings/Preferences.h"

#include "images/Colors.h"
#include "interface/Service.h"
#include "interface/WindowStacking.h"
#include "platform/Url.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QComboBox>
#include <QDateTime>
#include <QImage>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QAction;
class QScreen;

namespace glimmerdeck {

class GlimmerdeckServer;
class ImageView;
class PinnetWindow;

// Whether the last state is reopened at launch: the preference, inverted while Option
// is held.
bool revertAtLaunch(bool preference, quint64 modifierFlags);

// A frame (the model's coordinates) moved into the visible frame of the screen it lies on
// most, the first screen when it lies on none; its size kept. `screens` and
// `visibleFrames` hold each screen's frame and visible frame, the primary screen first.
QRectF frameOnAScreen(const QRectF& frame, const QList<QRectF>& screens, const QList<QRectF>& visibleFrames);

class PinnetDelegate : public QObject, public orvel::InterfaceOwner, public orvel::Service, public PinnetHost {
    Q_OBJECT
public:
    // The timer's period: 25 ticks a second.
    static constexpr std::chrono::milliseconds tickInterval{40};
    // How long quitting waits for worker threads to end.
    static constexpr std::chrono::milliseconds threadStopBound{5000};

    PinnetDelegate();
    ~PinnetDelegate() override;

    // The application's delegate; null before it is made and after it is gone.
    static PinnetDelegate* shared();
    // Asks the next tick to quit as the Quit command does; safe in a signal handler. The
    // tick runs in menus and modal dialogs too, so no descriptor of the event loop's
    // needs watching for it.
    static void requestQuit() { quitRequested.store(true, std::memory_order_relaxed); }

    // The first interface load (later loads of other files owned by the delegate do nothing).
    void awakeFromNib() override;
    void applicationWillFinishLaunching();
    // With `afterFirstPicture` (a picture is about to open), what the launch shows beside
    // the pictures (the inspector, the menu-bar window, the window icon) and the recent
    // documents it notes wait until a pinnet is first drawn (or none is on its way, or a
    // second has passed): the picture reaches the screen sooner. Everything else, the
    // named server among it, is done at once.
    void applicationDidFinishLaunching(bool afterFirstPicture = false);
    // Does what the launch left for after the first picture; nothing when it left nothing.
    void finishLaunching();
    void applicationWillTerminate();
    QMenu* applicationDockMenu();

    // The next tick activates the application; worker code and the hot key use this.
    void activate(QObject* sender = nullptr);
    // Outside menu-extra mode shows or hides the menu bar.
    void toggleInterface(QObject* sender = nullptr);
    // What clicking the Dock icon does, asked for by another process: the next tick shows
    // a menu bar that the switch hid again, unhides the hidden windows and activates the
    // application.
    void reopen();
    bool isMenuExtra() const { return _isMenuExtra; }

    // The registry of pinnet windows and of the views waiting to open.
    WindowRegistry& registry() { return _registry; }
    // The picture loaders, the stop of close-all, the thread counters and the workers.
    PictureLoaders& loaders() { return _loaders; }
    const PictureLoaders& loaders() const { return _loaders; }
    // The ways of opening a picture.
    OpenRequests& openRequests() { return _openRequests; }
    // Opens what is queued when the timer runs and the registry is free at once (main thread).
    void openQueuedViews();

    // Commands (they take the lock): one pinnet to a band by the item's tag (1003 back,
    // 1001 front, else normal), or every pinnet to one band.
    void setWindowLevel(QObject* sender);
    void sendAllToBackLevel(QObject* sender = nullptr);
    void sendAllToNormalLevel(QObject* sender = nullptr);
    void sendAllToTopLevel(QObject* sender = nullptr);

    // What a pinnet asks of the application (PinnetHost); the rest of it is declared
    // with the registry, the menus and the tick.
    bool countThreads(qint64 initializing, qint64 refreshing, qint64 sleeping, qint64 recording) override {
        return _loaders.setNumberOfThreadsInitializing(initializing, refreshing, sleeping, recording);
    }
    bool detachWorker(std::function<void()> body) override { return _loaders.detachWorker(std::move(body)); }
    void markForUpdate(PinnetWindow* window, bool lock) override { _registry.updateWindow(window, lock); }
    void activatePinnet(PinnetWindow* window) override { _registry.lockAndActivateWindow(window); }
    void windowPressed(PinnetWindow* window, bool lift) override;
    void windowEnded(PinnetWindow* window) override { _registry.removeWindow(window); }
    bool orderWhileHidden(QWidget* window, bool in) override;

    // Open requests (main thread), as OpenRequests answers them.
    bool loadFile(const QString& url, const QString& referrer, bool isLocal, double interval, const QString& title,
                  bool replay) {
        return _openRequests.loadFile(url, referrer, isLocal, interval, title, replay);
    }
    bool openLocalFile(const QString& path) { return _openRequests.openLocalFile(path); }
    bool openDocument(const QString& path) { return _openRequests.openDocument(path); }
    bool applicationOpenFile(const QString& path) { return openLocalFile(path); }
    bool applicationOpenFileWithoutUI(const QString& path) { return openLocalFile(path); }
    bool applicationOpenTempFile(const QString& path) { return openLocalFile(path); }
    // The Open, Open Folder and Paste commands.
    void openFile(QObject* = nullptr) { _openRequests.openFile(); }
    void openPath(QObject* = nullptr) { _openRequests.openPath(); }
    void openPasteboard(QObject* = nullptr) { _openRequests.openPasteboard(); }
    // The named server; null before launching has finished. It may be unregistered.
    GlimmerdeckServer* server() const { return _server.get(); }

    // The main screen (the key window's, else the primary) as the main thread last saw
    // it; any thread.
    ScreenSnapshot mainScreen() const { return _mainScreen.snapshot(); }
    // Where a new pinnet goes and how large it opens, on the main screen, under the
    // registry lock (which the caller must not hold). The cascade moves.
    Placement placeNewPinnet(const PlacementRequest& request) {
        return _registry.placeNewPinnet(request, _mainScreen.snapshot());
    }

    // Size commands on the command target, under the registry lock (changeSize only
    // when it is free at once): zoom by a ZoomMode, fit into or fill the screen, cover
    // the screen frame, and the frame typed into the inspector.
    void zoom(QObject* sender, int mode);
    void zoomToFit(QObject* sender);
    void fillScreen(QObject* sender);
    void fullScreen(QObject* sender);
    void changeSize(QObject* sender);

    // Recording commands on the command target, under the registry lock. record: sets
    // the recording mode of the sender's tag (15 off, 16 the downloaded bytes, 17 the
    // shown picture), recording the picture of now at once; the tag is the menu item's,
    // or the chosen entry's (its item data) of a recording control. replay: opens the
    // target webcam's recordings as a replay pinnet.
    void record(QObject* sender);
    void replay(QObject* sender);
    // The recordings folder a replay of the pinnet plays: null unless it is a webcam;
    // the folder need not exist. The caller holds the registry lock.
    QString replayFolderOfWindow(PinnetWindow* window) const;
    // Whether the pinnet is a webcam whose recordings folder exists, as the Replay item
    // is enabled; the caller holds the registry lock.
    bool canReplayWindow(PinnetWindow* window) const;
    // How a record item of the tag (15 to 17) shows for the pinnet: enabled for webcams
    // only, the picture mode only for a webcam with filters; checked when its mode is the
    // pinnet's. The caller holds the registry lock.
    struct RecordItemState {
        bool enabled = false;
        bool checked = false;
    };
    RecordItemState recordItemState(PinnetWindow* window, qint64 tag) const;

    // The filter commands, their copied list and colour among them.
    FilterCommands& filterCommands() { return _filterCommands; }

    // Window commands (main thread). Discrete ones wait for the registry; those from
    // continuous controls (fading duration, rotation, interval) act only when it is free
    // at once. A value that is not a finite number changes nothing.
    void setTransparency(QObject* sender);
    void setShadow(QObject* sender);
    void changeFading(QObject* sender);
    void changeFadingDuration(QObject* sender);
    void changeRotation(QObject* sender);
    // From an item tagged 10000 + seconds, or the inspector's interval field.
    void changeInterval(QObject* sender);
    // By a single-precision step: every pinnet for a sender tagged other than 0, else the target.
    void changeOpacity(QObject* sender, float step);
    void reloadAll(QObject* sender = nullptr);
    void setRunModeOfAll(QObject* sender, PinnetRunMode mode);
    void minimizeAll(QObject* sender = nullptr);
    // With a sender the preference "Clicks" is toggled first; then every pinnet follows the rule.
    void switchClicks(QObject* sender = nullptr);
    void switchDragging(QObject* sender = nullptr);
    void minimize(QObject* sender);
    void close(QObject* sender);
    // What close does to one window: a pinnet ends (its cache file deleted) and leaves
    // the screen at once; another window closes.
    void closeWindow(QWidget* window) override { _registry.closeWindow(window); }
    // Stops the loaders, ends every pinnet keeping its cache file; with a sender (the
    // user's command) the last used state is forgotten.
    void closeAll(QObject* sender);

    // Menus: the validation answers (MenuValidation.h).
    bool validateMenuItem(QAction* item) override { return _menuValidation.validateMenuItem(item); }
    MenuValidation& menuValidation() { return _menuValidation; }
    QMenu* contextualMenu() const override { return contextMenu; }
    QWidget* formatAccessory() const override { return formatView; }
    QComboBox* formatPopupButton() const override { return formatPopup; }
    // Whether a state is current.
    bool hasState() const { return !_currentState.isEmpty(); }
    const QString& currentStateName() const { return _currentState; }

    // Saved states (main thread). The records of the open pinnets (pasted pictures add
    // none), under the registry lock, which the caller must not hold.
    QList<PinnetStateRef> currentState();
    // Asks for a name and saves the open pinnets as a new (or replaced) current state; a
    // name that would leave the states folder is refused with a beep.
    void newState(QObject* sender = nullptr);
    // The same with the name given, as the editor answers it; false when refused.
    bool newStateNamed(const QString& name);
    void saveState(QObject* sender = nullptr);
    void removeState(QObject* sender = nullptr);
    // Reopens the state the sender names: none, the last used state (launch); a states
    // menu item, its name (Alt deletes it, Shift merges it into the open pinnets). A
    // path goes through revertStatePath.
    void revertState(QObject* sender);
    // A state file handed over by the desktop or a second launch.
    void revertStatePath(const QString& path);
    // The states loader's body (a worker thread): starts one loader per record, waiting
    // while 16 initialize, 0.05 s apart, giving up after a close-all. Records are
    // admitted against memory (MemoryUse.h) at their saved sizes; one that does not fit
    // fails as a failed load does, after a line that says why.
    void loadStateHandler(QList<PinnetStateRef> records);
    void initMenuWithStates();
    void initMenuWithStates(QMenu* menu);
    // The states folder's file of a name (the last path component is never trusted).
    QString stateFilePath(const QString& fileName) const;
    // The pause between two starts of a state's loaders, and the step of waiting for a
    // free place among the initializing ones.
    static constexpr std::chrono::milliseconds stateStartStep{50};

    // Favorites (main thread).
    void addFavorite(QObject* sender);
    void setFavorite(QObject* sender);
    void removeFavorite(QObject* sender);
    // Opens the item's favorite; with Alt held removes it from the preferences and menus.
    void loadFavorite(QObject* sender);
    void initMenuWithFavorites();
    void initMenuWithFavorites(QMenu* menu, const QList<Favorite>& favorites, bool fileURL, bool separator);
    // The favorite an item carries; null when none.
    static Favorite favoriteOfItem(const QObject* item);

    // The inspector panel, its controls among them (main thread).
    InspectorPanel& inspector() { return _inspector; }
    void orderFrontInspectorPanel(QObject* sender = nullptr) { _inspector.orderFront(sender); }

    // The URL, preferences and processes panels' commands, and the tool tips.
    PanelCommands& panelCommands() { return _panelCommands; }
    // The processes panel.
    ProcessesPanel& processes() { return _processes; }
    bool isMenuBarVisible() const { return _menuBarVisible; }

    // Requests from any thread, served by the next tick.
    void requestBeep() { _beep.store(1); }
    bool takeBeep() { return _beep.exchange(0) != 0; }
    void requestAttention() override;
    bool takeShowProcesses() { return _showProcesses.exchange(0) != 0; }

    // The main timer.
    void timerHandler();
    quint64 ticks() const { return _ticks.load(); }
    const QTimer& timer() const { return _timer; }
    // What sounds the beep (the system beep unless replaced).
    void setBeepFunction(std::function<void()> beep) { _beepFunction = std::move(beep); }

    // States folder and its state files.
    const QString& statesPath() const { return _statesPath; }
    const QStringList& stateFiles() const { return _stateFiles; }

    orvel::EventHotKeyRef hotKey() const { return _statusItem.hotKey(); }
    QSystemTrayIcon* statusItem() const { return _statusItem.statusItem(); }
    QMainWindow* mainMenuWindow() const { return _mainMenuWindow; }
    // The menu bar's frame (the model's coordinates) while it is shown in Dock mode and not
    // minimized; else empty. Main thread only.
    QRectF menuBarFrame() const override;

    // Outlets of the main interface file.
    QPointer<QMainWindow> _mainMenuWindow;
    QPointer<QMenuBar> mainMenu;
    QPointer<QMenu> extraMenu, favoritesDockMenu, dockMenu, contextMenu, favoritesMenu, favoritesExtraMenu,
        statesMenu, statesExtraMenu, statesDockMenu;
    QPointer<QComboBox> formatPopup;
    QPointer<QWidget> formatView;

signals:
    // The tick activated the application.
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void declareOutlets();
    // The application's window icon, which every window without an icon of its own shows.
    void setApplicationIcon();
    // Dock mode's menu bar: set up and shown at launch; every tick puts it back above
    // the pinnets that a restacking put over it (lock held).
    void setUpMenuBar();
    void keepMenuBarOnTop();
    // On top of every window while the application is active, among the others while
    // another program is.
    void placeMenuBarForActivation();
    // Shows the hidden menu bar at its saved place, kept on a screen.
    void showMenuBar();
    // The saved place, kept on a screen, without showing the bar.
    void placeMenuBar();
    void activateApplication();
    // Once its pop-up is closed, the URL panel's list follows a history that opened
    // webcams changed (lock held).
    void reloadURLHistory();
    void stopWorkerThreads();
    void declareSizeActions();
    void declareWindowCommands();
    void declareLevelActions();
    void declareRecordingActions();
    void addWindowsMenuEntry(PinnetWindow* window, const QString& title);
    void declareStateActions();
    // Deletes the state file and its list entry; clears the current state of that name.
    void deleteStateFile(const QString& fileName);
    void setLastUsedState(const QString& name);
    void startStateLoader(QList<PinnetStateRef> records);
    void mergeOrReplaceState(QList<PinnetStateRef> records, const QString& fileName, bool merge);
    QMenu* statesSubmenu() const;
    QMenu* favoritesSubmenu() const;
    // The modal name editor; none when cancelled.
    std::optional<QString> askName(const QString& description, const QString& proposal, const QString& title);

    MainScreen _mainScreen;
    WindowRegistry _registry;
    // Made after the registry, which it holds.
    PictureLoaders _loaders;
    OpenRequests _openRequests;

    std::unique_ptr<GlimmerdeckServer> _server;

    // The main timer calls the handler from its timer event: the timeout signal's
    // dispatch would cost every tick more than an idle handler does.
    class TickTimer final : public QTimer {
    public:
        explicit TickTimer(PinnetDelegate& delegate) : _delegate(delegate) {}

    protected:
        void timerEvent(QTimerEvent* event) override;

    private:
        PinnetDelegate& _delegate;
    };
    TickTimer _timer{*this};
    std::atomic<quint64> _ticks{0};
    static inline std::atomic<bool> quitRequested{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    std::function<void()> _beepFunction;

    QString _statesPath;
    QString _currentState;
    QStringList _stateFiles;

    // Requests set by any thread, read and cleared by the tick.
    std::atomic<qint32> _requestAttention{0}, _showProcesses{0}, _beep{0}, _activate{0};
    bool _isMenuExtra = false;
    bool _firstInterfaceLoad = true;
    bool _menuBarVisible = true;
    // The window events' stacking count when the menu bar's place was last checked.
    quint64 _menuBarStacking = 0;
    // Ticks the activation has waited for Qt to let go of a hidden window's focus.
    int _activationWaits = 0;
    bool _revertAtLaunch = false;
    // What the launch left for after the first picture (applicationDidFinishLaunching):
    // whether something is left, the menu bar to show and its frame (counted in the main
    // screen's visible frame as if shown, so that pictures are placed as beside a shown
    // bar), the recent documents to note in order, the ticks it has waited.
    bool _launchToFinish = false;
    bool _menuBarToShow = false;
    QRectF _menuBarFrameToShow;
    QStringList _recentDocumentsToNote;
    int _launchTicks = 0;
    static constexpr int maxLaunchTicks = 25;

    InspectorPanel _inspector{_registry};
    FilterCommands _filterCommands{_registry, _inspector};

    QPointer<QMenu> _windowsMenu;
    ProcessesPanel _processes;
    StatusItem _statusItem;
    PanelCommands _panelCommands{_registry, _loaders, _processes};
    MenuValidation _menuValidation{_registry, _loaders, _inspector, _processes, _filterCommands};
};

}  // namespace glimmerdeck
