// The main timer's tick and the registry of pinnet windows.
#include "PinnetDelegate.h"

#include "panels/URLPanel.h"
#include "pinnet/PinnetWindow.h"
#include "PinnetApp.h"
#include "settings/Preferences.h"

#include "interface/EventState.h"
#include "interface/ScreenCoordinates.h"
#include "interface/WindowStacking.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimerEvent>
#include <QWindow>

#include <cmath>

namespace glimmerdeck {

void PinnetDelegate::timerHandler() {
    _ticks.fetch_add(1);
    if (quitRequested.load(std::memory_order_relaxed) && quitRequested.exchange(false)) {
        QCoreApplication::quit();
        return;
    }
    if (_activate.exchange(0)) activateApplication();
    updateMainScreen(true);

    // The tick never waits for the registry: while a command holds it, this tick's
    // registry work is skipped, but beeps and attention requests are still served.
    if (tryLockWindows()) {
        openWindows();
        setInspectorDialog(false);
        releaseWindows();
        updateWindows();
        setProcessesDialog();
        keepMenuBarOnTop();
        updateOpacityUnderMouse();
        // The launch waits for a pinnet to be drawn while one is on its way or open, a
        // second at most (a download that stalls, a pinnet off the screen).
        const bool launchWaits = _launchToFinish && ++_launchTicks < maxLaunchTicks &&
                                 (_counters.nThreadsInit() > 0 || !_viewsToOpen.isEmpty() || !_windows.isEmpty());
        unlockWindows();
        if (_launchToFinish && !launchWaits) finishLaunching();
    }

    if (takeBeep() && _beepFunction) _beepFunction();

    if (_requestAttention.exchange(0)) {
        if (QGuiApplication::applicationState() != Qt::ApplicationActive &&
            Preferences::sharedPreferences().requestAttention()) {
            QWidget* w = mainWindow();
            if (!w) w = _mainMenuWindow;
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

void PinnetDelegate::updateOpacityUnderMouse() {
    // Qt marks a window under the mouse from the pointer's crossing events: while it
    // marks none of the pinnets, the pointer rests elsewhere and the tick asks the X
    // server nothing. Over a pinnet, the window on top comes from the stacking order
    // read once and kept until a window is restacked, moved, mapped or unmapped.
    const orvel::WindowEventCounts events = orvel::windowEventCounts();
    const unsigned buttons = QGuiApplication::mouseButtons().toInt();
    // Over none of the pinnets last time, the pointer can have come onto one only with
    // an event of the pointer or of a window: till then the pinnets need not be asked.
    if (_opacityInputs && !_opacityInputs->overPinnet && _opacityInputs->events == events &&
        _opacityInputs->mouseButtons == buttons)
        return;
    bool overPinnet = false;
    for (PinnetWindow* w : _windows) {
        if (w->underMouse() && w->isVisible()) {
            overPinnet = true;
            break;
        }
    }
    const bool wanted = overPinnet && QGuiApplication::applicationState() == Qt::ApplicationActive &&
                        Preferences::sharedPreferences().noTransparencyUnderMouse();
    // The answer of the last tick stands while no event of the pointer or of a window
    // came and the rule's other inputs are the same: a resting pointer costs nothing.
    const OpacityInputs inputs{events, buttons, overPinnet, wanted};
    if (_opacityInputs && *_opacityInputs == inputs) return;
    // Not while a menu is tracked, a modal dialog runs or a button is held (dragging).
    if (orvel::isTrackingEvent() || QApplication::activeModalWidget()) return;
    if (overPinnet ? orvel::isMouseDown() : buttons != 0) return;
    _opacityInputs = inputs;

    PinnetWindow* target = nullptr;
    if (wanted) {
        QList<QWindow*> candidates;
        const QWidgetList topLevels = QApplication::topLevelWidgets();
        for (QWidget* w : topLevels) {
            if (w->isVisible() && w->windowHandle()) candidates.append(w->windowHandle());
        }
        if (QWindow* top = orvel::topMostWindowAt(candidates, QCursor::pos())) {
            for (QWidget* w : topLevels) {
                if (w->windowHandle() == top) target = qobject_cast<PinnetWindow*>(w);
            }
        }
    }
    if (target == _lastWindow) return;
    if (_lastWindow) {
        _lastWindow->enableOpacity();
        _lastWindow = nullptr;
    }
    if (target) {
        _lastWindow = target;
        target->disableOpacity();
    }
}

void PinnetDelegate::registerWindow(PinnetWindow* window) {
    if (window && !_windows.contains(window)) _windows.append(window);
    _opacityInputs.reset();
}

namespace {
bool isURLPanelWindow(const QWidget* window) {
    const URLPanel* panel = URLPanel::sharedURLPanel();
    return panel && panel->window() == window;
}
}  // namespace

void PinnetDelegate::activateWindow(PinnetWindow* window) {
    _window = window;
    _windowChanged.store(1);
    makeMainWindow(window);
    // Keyboard focus leaves the text fields of panels, but not the URL panel's.
    if (QWidget* keyWindow = QApplication::activeWindow(); keyWindow && !isURLPanelWindow(keyWindow)) {
        if (QWidget* focus = keyWindow->focusWidget()) focus->clearFocus();
    }
}

void PinnetDelegate::lockAndActivateWindow(PinnetWindow* window) {
    if (!tryLockWindows()) return;
    activateWindow(window);
    unlockWindows();
}

void PinnetDelegate::removeWindow(PinnetWindow* window) {
    if (window == _lastWindow) _lastWindow = nullptr;
    _opacityInputs.reset();
    if (window == _window) {
        _window = nullptr;
        _windowChanged.store(1);
    }
    _windows.removeAll(window);
    _windowsToUpdate.removeAll(window);
    _windowsToRelease.append(window);
    if (!_window) {
        _window = _windows.isEmpty() ? nullptr : _windows.last();
        _windowChanged.store(1);
    }
    // A closed pinnet lives on until its threads end: commands without a target must not
    // find it as the main window.
    if (mainWindow() == window) makeMainWindow(_window);
}

void PinnetDelegate::updateWindow(PinnetWindow* window, bool lock) {
    // Released however this ends: a view thread short of memory must not leave it held.
    std::unique_lock held(_windowLock, std::defer_lock);
    if (lock) held.lock();
    if (_windows.contains(window)) {
        if (!_windowsToUpdate.contains(window)) _windowsToUpdate.append(window);
        if (PinnetView* view = window->pinnetView()) view->setToolTip();
    }
}

PinnetWindow* PinnetDelegate::windowForItem(QObject* sender) const {
    if (QObject* represented = orvel::representedObject(sender)) {
        auto* window = qobject_cast<PinnetWindow*>(represented);
        return window && window->isMinimized() ? nullptr : window;
    }
    return _window && !_window->isMinimized() ? _window : nullptr;
}

QWidget* PinnetDelegate::mainWindowForSender(QObject* sender) const {
    if (QObject* represented = orvel::representedObject(sender)) {
        if (auto* w = qobject_cast<QWidget*>(represented)) return w;
    }
    return mainWindow();
}

void PinnetDelegate::releaseWindows() {
    for (qsizetype i = _windowsToRelease.size() - 1; i >= 0; --i) {
        PinnetWindow* window = _windowsToRelease[i];
        PinnetView* view = window->pinnetView();
        if (view && view->hasThreads()) continue;
        _windowsToRelease.removeAt(i);
        delete window;
    }
}

void PinnetDelegate::updateWindows() {
    qsizetype i = 0;
    while (i < _windowsToUpdate.size()) {
        PinnetWindow* window = _windowsToUpdate[i];
        PinnetView* view = window->pinnetView();
        if (!view) {
            _windowsToUpdate.removeAt(i);
            continue;
        }
        QSizeF wanted = view->size();
        const QSizeF current = wanted;
        bool centred = false;
        if (view->adaptSize()) {
            centred = adaptSizing(wanted, view->isSlideshow() && !view->isReplay(), view->aspectRatio(),
                                  view->originalSize(), view->previousOriginalSize(), window->screen());
        }
        if (std::rint(wanted.width()) == std::rint(current.width()) &&
            std::rint(wanted.height()) == std::rint(current.height())) {
            view->animate();
        } else if (centred) {
            const QRectF screen = window->screen() ? orvel::modelRectFromQt(QRectF(window->screen()->geometry())) : QRectF();
            view->setSize(wanted, QPointF(screen.x() + (screen.width() - wanted.width()) * 0.5,
                                          screen.y() + (screen.height() - wanted.height()) * 0.5));
        } else {
            view->setSize(wanted);
        }
        if (view->isAnimating()) {
            ++i;
        } else {
            _windowsToUpdate.removeAt(i);
        }
    }
    for (PinnetWindow* window : _windows) {
        if (PinnetView* view = window->pinnetView()) view->swapOutIfNecessary();
    }
}

bool PinnetDelegate::setNumberOfThreadsInitializing(qint64 initializing, qint64 refreshing, qint64 sleeping, qint64 recording) {
    const bool granted = _counters.setNumberOfThreadsInitializing(initializing, refreshing, sleeping, recording);
    if (initializing > 0) _showProcesses.store(1);
    return granted;
}

void PinnetDelegate::requestAttention() {
    if (!_isMenuExtra) _requestAttention.store(1);
}

}  // namespace glimmerdeck
