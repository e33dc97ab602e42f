// The application's controller: created before the main interface file is loaded (it
// is the file's owner), it starts the 25 Hz main timer, decides at the first interface
// load between Dock mode and menu-extra mode, runs the launch steps, the tick and the
// quit, and owns the application's parts (the window registry, the picture loaders, the
// states library, the panels, the commands, the menu bar), wiring what each asks of the
// others. CODE-MAP.md draws the whole.
#pragma once

#include "collections/StatesLibrary.h"
#include "commands/FilterCommands.h"
#include "commands/LevelCommands.h"
#include "commands/MenuBar.h"
#include "commands/MenuValidation.h"
#include "commands/PanelCommands.h"
#include "commands/RecordingCommands.h"
#include "commands/SizeCommands.h"
#include "commands/StatusItem.h"
#include "commands/WindowCommands.h"
#include "lifecycle/LaunchProgress.h"
#include "opening/OpenRequests.h"
#include "opening/PictureLoaders.h"
#include "opening/RecentDocuments.h"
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
#include "interface/DialogLayer.h"
#include "interface/Service.h"
#include "interface/WindowStacking.h"
#include "platform/Url.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QMainWindow;
class QMenu;

namespace glimmerdeck {

class GlimmerdeckServer;
class ImageView;
class PinnetWindow;

// Whether the last state is reopened at launch: the preference, inverted while Option
// is held.
bool revertAtLaunch(bool preference, quint64 modifierFlags);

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
    // Asks the next tick, which runs in menus and modal dialogs too, to quit as the Quit
    // command does; safe in a signal handler.
    static void requestQuit() { quitRequested.store(true, std::memory_order_relaxed); }

    // Loads the main interface file, or leaves it for once the picture coming is on the
    // screen (finishLaunching) where nothing the launch does before needs it: in Dock mode,
    // with the menu bar's place saved, which the first pinnets are placed beside. A person
    // sees the same launch, the picture sooner.
    enum class InterfaceLoad { Now, AfterFirstPicture, Missing };
    InterfaceLoad loadMainInterface(bool pictureComing);
    // The first interface load (later loads of other files owned by the delegate do nothing).
    void awakeFromNib() override;
    // The inspector's and the save panels' controls, from their own interface file, made
    // when first needed (a launch with a picture shows it before making them); once, and
    // only after the main interface file.
    void loadPanels();
    void applicationWillFinishLaunching();
    // With `afterFirstPicture`, the inspector, the menu-bar window, the window icon and the
    // recent documents wait until a tick after a pinnet is first drawn (or none is on its
    // way, or LaunchProgress::waitBound has passed), and so do the menus when
    // loadMainInterface left them for then; the rest, the named server among it, is done
    // at once.
    void applicationDidFinishLaunching(bool afterFirstPicture = false);
    // Does what the launch left for after the first picture, the main interface file's load
    // among it; nothing when it left nothing.
    void finishLaunching();
    void applicationWillTerminate();
    // The dock menu, its favorites and states made again.
    QMenu* applicationDockMenu() {
        _states.fillDockMenu();
        return _menuBar.outlets().dockMenu;
    }

    // The next tick activates the application; worker code and the hot key use this.
    void activate(QObject* sender = nullptr);
    // Outside menu-extra mode shows or hides the menu bar.
    void toggleInterface(QObject* = nullptr) { _menuBar.toggle(); }
    // Asked for by another process as a click on the Dock icon: the next tick shows a menu
    // bar the switch hid, unhides the hidden windows and activates the application.
    void reopen();
    bool isMenuExtra() const { return _isMenuExtra; }

    // The registry of pinnet windows and of the views waiting to open.
    WindowRegistry& registry() { return _registry; }
    // The picture loaders, the stop of close-all, the thread counters and the workers.
    PictureLoaders& loaders() { return _loaders; }
    const RecentDocumentsWriter& recentDocuments() const { return _recentDocuments; }
    const PictureLoaders& loaders() const { return _loaders; }
    // The ways of opening a picture.
    OpenRequests& openRequests() { return _openRequests; }
    // Opens what is queued when the timer runs and the registry is free at once (main thread).
    void openQueuedViews();
    // Frees ended pinnets, a budget's worth, when the timer runs and the registry is free
    // at once; the ticks free the rest otherwise (main thread).
    void releaseEndedWindows();

    // What a pinnet asks of the application (PinnetHost), with more among the menus and the tick.
    bool countThreads(qint64 initializing, qint64 refreshing, qint64 sleeping, qint64 recording) override {
        return _loaders.setNumberOfThreadsInitializing(initializing, refreshing, sleeping, recording);
    }
    bool detachWorker(std::function<void()> body) override { return _loaders.detachWorker(std::move(body)); }
    void markForUpdate(PinnetWindow* window, bool lock) override { _registry.updateWindow(window, lock); }
    void activatePinnet(PinnetWindow* window) override { _registry.lockAndActivateWindow(window); }
    void windowPressed(PinnetWindow* window, bool lift) override;
    void windowEnded(PinnetWindow* window) override { _registry.removeWindow(window); }
    void windowMapped(PinnetWindow* window) override { _registry.windowMapped(window); }
    bool orderWhileHidden(QWidget* window, bool in) override;

    // Saved states and favorites, their commands and menus.
    StatesLibrary& states() { return _states; }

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

    // The main screen (the key window's, else the primary) as last seen; any thread.
    ScreenSnapshot mainScreen() const { return _mainScreen.snapshot(); }
    // Where a new pinnet goes and how large it opens, on the main screen, under the
    // registry lock (which the caller must not hold). The cascade moves.
    Placement placeNewPinnet(const PlacementRequest& request) {
        return _registry.placeNewPinnet(request, _mainScreen.snapshot());
    }

    // Close: a pinnet ends (its cache file deleted) and leaves the screen; another window closes.
    void closeWindow(QWidget* window) override { _registry.closeWindow(window); }

    // Menus: the validation answers (MenuValidation.h).
    bool validateMenuItem(QAction* item) override { return _menuValidation.validateMenuItem(item); }
    MenuValidation& menuValidation() { return _menuValidation; }
    QMenu* contextualMenu() const override { return _menuBar.outlets().contextMenu; }
    QWidget* formatAccessory() override {
        loadPanels();
        return formatView;
    }
    QComboBox* formatPopupButton() override {
        loadPanels();
        return formatPopup;
    }

    // The inspector panel, its controls among them (main thread).
    InspectorPanel& inspector() { return _inspector; }
    void orderFrontInspectorPanel(QObject* sender = nullptr) { _inspector.orderFront(sender); }

    // The commands on pinnets: window, level, size and recording (main thread).
    WindowCommands& windowCommands() { return _windowCommands; }
    LevelCommands& levelCommands() { return _levelCommands; }
    SizeCommands& sizeCommands() { return _sizeCommands; }
    RecordingCommands& recordingCommands() { return _recordingCommands; }
    FilterCommands& filterCommands() { return _filterCommands; }
    // The URL, preferences and processes panels' commands, and the tool tips.
    PanelCommands& panelCommands() { return _panelCommands; }
    // The processes panel.
    ProcessesPanel& processes() { return _processes; }
    bool isMenuBarVisible() const { return _menuBar.isVisible(); }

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

    orvel::EventHotKeyRef hotKey() const { return _statusItem.hotKey(); }
    QSystemTrayIcon* statusItem() const { return _statusItem.statusItem(); }
    // Dock mode's menu-bar window and the menus of the main interface file.
    MenuBar& menuBar() { return _menuBar; }
    QMainWindow* mainMenuWindow() const { return _menuBar.window(); }
    QRectF menuBarFrame() const override { return _menuBar.frame(); }

    // Outlets of the panels' interface file (see loadPanels).
    QPointer<QComboBox> formatPopup;
    QPointer<QWidget> formatView;

signals:
    // The tick activated the application.
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void declareOutlets();
    // The application's window icon, which every framed window without an icon of its own shows.
    void setApplicationIcon();
    void activateApplication();
    // The URL panel's list follows a history webcams changed, its pop-up closed (lock held).
    void reloadURLHistory();
    // After windows opened: the inspector follows them a turn of the event loop later.
    void refreshInspectorSoon();
    void stopWorkerThreads();
    // Quits as the Quit command does; a check for an update waiting for its server, with
    // this quit inside it, ends first so that the quit can return.
    static void quit();

    MainScreen _mainScreen;
    WindowRegistry _registry;
    // Made after the registry, which it holds.
    PictureLoaders _loaders;
    OpenRequests _openRequests;
    StatesLibrary _states{_registry, _loaders, this};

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

    // Requests set by any thread, read and cleared by the tick.
    std::atomic<qint32> _requestAttention{0}, _showProcesses{0}, _beep{0}, _activate{0};
    // The hot key asked for the activation: without a status item its menu comes with it.
    bool _hotKeyActivation = false;
    bool _isMenuExtra = false;
    bool _firstInterfaceLoad = true;
    bool _panelsLoaded = false;
    bool _inspectorRefreshQueued = false;
    // Ticks the activation has waited for Qt to let go of a hidden window's focus.
    int _activationWaits = 0;
    bool _revertAtLaunch = false;
    // The main interface file's root, when loadMainInterface loaded it.
    std::unique_ptr<QWidget> _mainInterface;
    // What the launch left for after the first picture (applicationDidFinishLaunching).
    LaunchProgress _launch;
    // The interface's part of the launch: its texts from the strings table, the favorites'
    // and states' menus.
    void setUpMenus();
    // The main interface file's load left for after the first picture, and the launch steps
    // that waited for it.
    void loadInterfaceLeftForLater();
    // A click that found the registry busy (a worker held it for a moment): the tick
    // serves it once the registry is free, so the clicked pinnet still becomes current.
    struct WaitingPress {
        QPointer<PinnetWindow> window;
        bool lift = false;
    };
    std::optional<WaitingPress> _waitingPress;
    // A pass freeing ended pinnets is queued; one opening queued views, for the window
    // manager's maps.
    bool _releaseQueued = false, _openQueued = false;
    // Lifts or restacks as a click does and makes the window current; the registry held.
    void servePress(PinnetWindow* window, bool lift);
    // The files opened and not yet handed to the recent documents' writer, in order.
    QStringList _recentDocumentsToNote;
    // Hands them over (the tick, once the launch is finished, and the quit).
    void noteRecentDocuments();
    RecentDocumentsWriter _recentDocuments{[this](std::function<void()> work) { return _loaders.detachWorker(std::move(work)); }};

    InspectorPanel _inspector{_registry};
    FilterCommands _filterCommands{_registry, _inspector};

    MenuBar _menuBar{_registry, _mainScreen, [this] { return applicationDockMenu(); }, [this] { finishLaunching(); }};
    ProcessesPanel _processes;
    StatusItem _statusItem;
    // Made after the parts they hold.
    WindowCommands _windowCommands{_registry, _loaders, _inspector};
    LevelCommands _levelCommands{_registry, _inspector, _windowCommands};
    SizeCommands _sizeCommands{_registry, _inspector};
    RecordingCommands _recordingCommands{_registry, _openRequests};
    PanelCommands _panelCommands{_registry, _loaders, _processes};
    MenuValidation _menuValidation{
        _registry, _loaders, _states, _inspector, _processes, _menuBar, _filterCommands, _recordingCommands};
    // Dialogs and alerts above the menu bar and every pinnet while the application is active.
    orvel::DialogLayer _dialogLayer;
};

}  // namespace glimmerdeck
