// The main timer's tick: what it serves on the main thread 25 times a second, and the
// requests any thread leaves for it.
#include "PinnetDelegate.h"

#include "panels/URLPanel.h"
#include "pinnet/MainWindow.h"
#include "PinnetApp.h"
#include "settings/Preferences.h"

#include <QApplication>
#include <QTimer>
#include <QTimerEvent>

#include <optional>
#include <utility>

namespace glimmerdeck {

void PinnetDelegate::timerHandler() {
    _ticks.fetch_add(1);
    if (quitRequested.load(std::memory_order_relaxed) && quitRequested.exchange(false)) {
        quit();
        return;
    }
    if (_activate.exchange(0)) activateApplication();
    _mainScreen.update(true);

    // The tick never waits for the registry: while a command holds it, this tick's
    // registry work is skipped, but beeps and attention requests are still served.
    if (_registry.tryLock()) {
        if (const std::optional<WaitingPress> press = std::exchange(_waitingPress, std::nullopt);
            press && press->window && _registry.windows().contains(press->window.data()))
            servePress(press->window, press->lift);
        _registry.openWindows();
        reloadURLHistory();
        _inspector.refresh(false);
        _registry.releaseWindows();
        _registry.updateWindows();
        const ProcessCounts counts = _panelCommands.processCounts();
        _menuBar.keepOnTop();
        _registry.updateOpacityUnderMouse();
        // The launch waits for a pinnet to be drawn while one is on its way or open (for
        // LaunchProgress::waitBound at most).
        const bool launchWaits = _launch.toFinish && (_loaders.threadCounters().nThreadsInit() > 0 ||
                                                     !_registry.viewsToOpen().isEmpty() || !_registry.windows().isEmpty());
        _registry.unlock();
        _panelCommands.setProcessesDialog(counts);
        if (_launch.toFinish && !launchWaits) finishLaunching();
    }
    // After the bar, which may have been raised over a dialog.
    _dialogLayer.keepInFront();

    if (!_launch.toFinish) noteRecentDocuments();
    if (takeBeep() && _beepFunction) _beepFunction();

    if (_requestAttention.exchange(0)) {
        if (QGuiApplication::applicationState() != Qt::ApplicationActive &&
            Preferences::sharedPreferences().requestAttention()) {
            QWidget* w = mainWindow();
            if (!w) w = _menuBar.window();
            if (w) QApplication::alert(w, 1000);
        }
    }
}

void PinnetDelegate::TickTimer::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timerId())
        _delegate.timerHandler();
    else
        QTimer::timerEvent(event);
}

void PinnetDelegate::openQueuedViews() {
    _openQueued = false;
    // Windows open only while the timer runs; when the registry is busy, the next tick
    // opens them.
    if (!_timer.isActive() || !_registry.tryLock()) return;
    _registry.openWindows();
    reloadURLHistory();
    _registry.unlock();
}

void PinnetDelegate::refreshInspectorSoon() {
    // Refreshed and painted in the turn that showed a new pinnet, the inspector added its
    // paint and the X server's answer it waits for to that turn's, on top of the window's
    // own; a turn later the main thread's timers (the tick) may run in between. A timer,
    // not a posted call: posted calls run in the same turn. A hidden inspector shows
    // nothing to refresh.
    const QDialog* const panel = _inspector.outlets().inspectorDlg;
    if (!panel || !panel->isVisible() || std::exchange(_inspectorRefreshQueued, true)) return;
    QTimer::singleShot(1, this, [this] {
        _inspectorRefreshQueued = false;
        // A busy registry: the tick refreshes it.
        if (!_registry.tryLock()) return;
        _inspector.refresh(false);
        _registry.unlock();
    });
}

void PinnetDelegate::releaseEndedWindows() {
    _releaseQueued = false;
    if (!_timer.isActive() || !_registry.tryLock()) return;
    _registry.releaseWindows();
    _registry.unlock();
}

void PinnetDelegate::reloadURLHistory() {
    // The URL panel's list follows the history once its pop-up is closed; until then
    // every tick tries again.
    if (_registry.historyUpdatePending()) {
        URLPanel* panel = URLPanel::sharedURLPanel();
        if (!panel || panel->reloadHistory()) _registry.historyShown();
    }
}

void PinnetDelegate::requestAttention() {
    if (!_isMenuExtra) _requestAttention.store(1);
}

}  // namespace glimmerdeck
