// The registry of pinnet windows: the open pinnets in level order as of each move, the
// current and last window, the lists the tick works through (windows to update, windows
// to release), the queue of views that loader threads prepared, and the cascade of new
// pinnets. One lock guards all of it.
//
// Lock order: the registry lock and the picture loaders' lock are never held together.
// Under the registry lock a thread may take, in this order, the preferences' lock and
// then the history's; a view's locks (in their own order); the thread counters' lock;
// the worker threads' lock. Never the other way: a view thread asks for an update only
// after leaving its view's locks, and a loader builds its view before it takes the
// registry lock. The main screen's lock is a leaf and is not held while this one is
// taken.
#pragma once

#include "opening/MemoryUse.h"
#include "opening/Placement.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PinnetView.h"

#include "interface/WindowStacking.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class QWidget;

namespace glimmerdeck {

class ImageView;
class PinnetWindow;

// A view a loader thread prepared, with what its window is opened with.
struct ViewToOpen {
    std::shared_ptr<ImageView> view{};
    PinnetStateRef state;
    PinnetRunMode runMode = RunModeRunning;
    bool randomized = false;
    // Kept in single precision, as the slide show's interval has always been handed over.
    float interval = 0;
    QPointF origin;
    QSizeF size;
    qsizetype fileIndex = 0;
    // The slide show's files; none for a single picture.
    std::optional<QStringList> files{};
    // The memory the picture was admitted with, held until its window is made or the view
    // is dropped.
    PictureAdmission::ReservationPtr admitted{};
};

class WindowRegistry {
public:
    // How long one tick may spend opening queued views (at least one is opened, unless the
    // window manager has yet to map those shown before), and freeing ended pinnets (at
    // least one is freed).
    static constexpr std::chrono::milliseconds OpenWindowsBudget{20};
    static constexpr std::chrono::milliseconds ReleaseWindowsBudget{20};
    // How many shown pinnets may wait for the window manager to map them before more are
    // shown, and how long one is waited for at most (a window manager that never maps it).
    static constexpr qsizetype MaxAwaitingMap = 8;
    static constexpr std::chrono::milliseconds AwaitMapBound{500};

    // What the registry asks of the application, set once by its owner before the first
    // window opens; each may be left empty.
    struct Hooks {
        // A window was made for a queued view, before anything is set on it.
        std::function<void(PinnetWindow*)> windowMade;
        // A window is in front and current: its Windows menu entry, the loader stage.
        std::function<void(PinnetWindow*, const QString& title)> windowOpened;
        // A local file was opened in a pinnet (not a favorite, not a replay).
        std::function<void(const QString& path)> fileOpened;
        // After each queued view, opened or failed: the inspector's refresh.
        std::function<void()> afterEachOpen;
        // The first view of a batch was queued (any thread, lock held).
        std::function<void()> firstQueued;
        // A window could not be opened for want of memory.
        std::function<void()> openingFailed;
        // Ended pinnets wait to be freed: the main thread is asked to free them as soon
        // as it is free, rather than only a tick's budget each tick (main thread, lock
        // held).
        std::function<void()> releaseSoon;
        // The window manager mapped a pinnet that more waited for: the queued views go on
        // opening as soon as the main thread is free (main thread, lock not held).
        std::function<void()> openSoon;
    };
    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }

    // The lock guarding everything here.
    bool tryLock() { return _lock.try_lock(); }
    void lock() { _lock.lock(); }
    void unlock() { _lock.unlock(); }
    std::mutex& mutex() { return _lock; }

    // The rest is called with the lock held unless it says otherwise.
    const QList<PinnetWindow*>& windows() const { return _windows; }
    const QList<PinnetWindow*>& windowsToUpdate() const { return _windowsToUpdate; }
    const QList<PinnetWindow*>& windowsToRelease() const { return _windowsToRelease; }
    PinnetWindow* currentWindow() const { return _window; }
    PinnetWindow* lastWindow() const { return _lastWindow; }

    // The window becomes current and the main window; text fields of panels lose the
    // keyboard focus, except those of a window `keepsTextFocus` answers true for.
    void activateWindow(PinnetWindow* window);
    // The same when the lock is free at once; nothing otherwise. Takes the lock.
    void lockAndActivateWindow(PinnetWindow* window);
    // A pinnet that ends leaves the lists and waits in the release list for its threads.
    void removeWindow(PinnetWindow* window);
    // Marks a registered window for the tick's update; takes the lock with `lock`.
    void updateWindow(PinnetWindow* window, bool lock);
    // The item's pinnet (its represented window), else the current one; none when minimized.
    PinnetWindow* windowForItem(QObject* sender) const;
    // The item's window, else the main window.
    QWidget* mainWindowForSender(QObject* sender) const;
    // Frees the ended pinnets whose threads are done, as many as the budget allows, and
    // asks for another pass (releaseSoon) when it stopped for the budget (main thread).
    void releaseWindows();
    void setReleaseWindowsBudget(std::chrono::milliseconds budget) { _releaseWindowsBudget = budget; }
    // Resizes and animates the marked pinnets; lets the views swap out, a few each call
    // in turn (main thread).
    void updateWindows();
    static constexpr qsizetype SwapChecksPerTick = 64;
    // Appends a newly shown pinnet as the front-most.
    void registerWindow(PinnetWindow* window);
    // The pinnet under the mouse loses its transparency while the preference asks so (main thread).
    void updateOpacityUnderMouse();
    std::function<bool(const QWidget*)> keepsTextFocus;

    // Levels and ordering: the pinnet becomes the front-most or back-most of the band of
    // the base level, renumbering the desktop band; a base of KeepLevelMarker only reorders.
    void sendWindowToFront(PinnetWindow* window, qint64 baseLevel);
    void sendWindowToBack(PinnetWindow* window, qint64 baseLevel);
    // Puts the desktop band's windows back in the order of their levels.
    void restackBackBand();

    // Queues a prepared view (any thread). The first of a batch opens as soon as the main
    // thread is free; the ticks open the others.
    void queueViewToOpen(ViewToOpen view);
    const QList<ViewToOpen>& viewsToOpen() const { return _viewsToOpen; }
    // Drops every queued view; their records are no longer open.
    void dropQueuedViews();
    // Turns queued views into pinnet windows (main thread): one after another while the
    // budget lasts, at least one; the rest wait for the next ticks.
    void openWindows();
    void setOpenWindowsBudget(std::chrono::milliseconds budget) { _openWindowsBudget = budget; }
    // The window system mapped the pinnet (main thread; the lock need not be held: the
    // pinnets awaiting their map are the main thread's alone).
    void windowMapped(PinnetWindow* window);
    // Shown pinnets the window manager has not mapped yet, those waited for past the
    // bound left out (main thread).
    qsizetype awaitingMap();
    // Set when an opened webcam changed the history, until `historyShown`.
    bool historyUpdatePending() const { return _historyChanged; }
    void historyShown() { _historyChanged = false; }

    // Whether an open pinnet was opened with the URL (text or path). Takes the lock.
    bool existsWindowWithStringURL(const QString& url);
    // The URLs the open pinnets were opened with, as their absolute strings. Takes the lock.
    QSet<QString> openURLs();
    // What closing does to one window: a pinnet ends (its cache file deleted) and leaves
    // the screen at once; another window closes. Takes the lock.
    void closeWindow(QWidget* window);
    // Ends every pinnet, keeping its cache file. Takes the lock.
    void terminateAll();

    // The cascade of new pinnets.
    Cascade& cascade() { return _cascade; }
    // Where a new pinnet goes on the screen and how large it opens; the cascade moves.
    // Takes the lock.
    Placement placeNewPinnet(const PlacementRequest& request, const ScreenSnapshot& screen);
    // Whether the current window changed since the flag was last cleared (any thread).
    bool takeWindowChanged() { return _windowChanged.exchange(0) != 0; }
    bool windowChanged() const { return _windowChanged.load() != 0; }
    void markWindowChanged() { _windowChanged.store(1); }
    void clearWindowChanged() { _windowChanged.store(0); }

private:
    // The registry's part of a move to the front or the back: the pinnet's new place, the
    // registry sorted by level, the levels renumbered.
    void moveInRegistry(PinnetWindow* window, qint64 baseLevel, bool toFront);
    // One queued view's window; a window made before a failure is left in `window`.
    void openWindow(const ViewToOpen& toOpen, PinnetWindow*& window);
    // Out of memory for this window: it ends as a failed load does.
    void failOpening(const ViewToOpen& toOpen, PinnetWindow* window);

    std::mutex _lock;
    PinnetWindow* _window = nullptr;
    PinnetWindow* _lastWindow = nullptr;
    // What the opacity rule last looked at; unset when it must look again.
    struct OpacityInputs {
        orvel::WindowEventCounts events;
        unsigned mouseButtons = 0;
        bool overPinnet = false;
        bool wanted = false;
        friend bool operator==(const OpacityInputs&, const OpacityInputs&) = default;
    };
    std::optional<OpacityInputs> _opacityInputs;
    QList<PinnetWindow*> _windows, _windowsToUpdate, _windowsToRelease;
    QList<ViewToOpen> _viewsToOpen;
    Cascade _cascade;
    std::atomic<qint32> _windowChanged{0};
    bool _historyChanged = false;
    std::chrono::milliseconds _openWindowsBudget = OpenWindowsBudget, _releaseWindowsBudget = ReleaseWindowsBudget;
    // The pinnets shown and not yet mapped, with when they were shown. A window manager
    // handles the windows of all programs one after another: had every queued pinnet been
    // shown at once, a click on any window would wait behind hundreds of them (it passes
    // through the window manager first), and the menus would open seconds late.
    struct AwaitedMap {
        QPointer<PinnetWindow> window;
        std::chrono::steady_clock::time_point shown;
    };
    QList<AwaitedMap> _awaitingMap;
    qsizetype _nextSwapCheck = 0;
    Hooks _hooks;
};

}  // namespace glimmerdeck
