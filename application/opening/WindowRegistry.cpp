// The registry of pinnet windows: the current window, activation, the tick's lists of
// windows to update and to release, the opacity rule under the mouse, closing.
#include "opening/WindowRegistry.h"

#include "pinnet/ImageView.h"
#include "pinnet/MainWindow.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/Sizing.h"
#include "settings/Preferences.h"

#include "files-urls/URLConstruction.h"
#include "interface/EventState.h"
#include "interface/ScreenCoordinates.h"
#include "interface/WindowStacking.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace glimmerdeck {

void WindowRegistry::updateOpacityUnderMouse() {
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

void WindowRegistry::registerWindow(PinnetWindow* window) {
    if (window && !_windows.contains(window)) _windows.append(window);
    _opacityInputs.reset();
}

void WindowRegistry::activateWindow(PinnetWindow* window) {
    _window = window;
    _windowChanged.store(1);
    makeMainWindow(window);
    // Keyboard focus leaves the text fields of panels, but not those of a window that
    // keeps it (the URL panel).
    QWidget* keyWindow = QApplication::activeWindow();
    if (keyWindow && !(keepsTextFocus && keepsTextFocus(keyWindow))) {
        if (QWidget* focus = keyWindow->focusWidget()) focus->clearFocus();
    }
}

void WindowRegistry::lockAndActivateWindow(PinnetWindow* window) {
    if (!tryLock()) return;
    activateWindow(window);
    unlock();
}

void WindowRegistry::removeWindow(PinnetWindow* window) {
    if (window == _lastWindow) _lastWindow = nullptr;
    _opacityInputs.reset();
    if (window == _window) {
        _window = nullptr;
        _windowChanged.store(1);
    }
    _windows.removeAll(window);
    _windowsToUpdate.removeAll(window);
    _windowsToRelease.append(window);
    if (_hooks.releaseSoon) _hooks.releaseSoon();
    if (!_window) {
        _window = _windows.isEmpty() ? nullptr : _windows.last();
        _windowChanged.store(1);
    }
    // A closed pinnet lives on until its threads end: commands without a target must not
    // find it as the main window.
    if (mainWindow() == window) makeMainWindow(_window);
}

void WindowRegistry::updateWindow(PinnetWindow* window, bool lock) {
    // Released however this ends: a view thread short of memory must not leave it held.
    std::unique_lock held(_lock, std::defer_lock);
    if (lock) held.lock();
    if (_windows.contains(window)) {
        if (!_windowsToUpdate.contains(window)) _windowsToUpdate.append(window);
        if (PinnetView* view = window->pinnetView()) view->setToolTip();
    }
}

PinnetWindow* WindowRegistry::windowForItem(QObject* sender) const {
    if (QObject* represented = orvel::representedObject(sender)) {
        auto* window = qobject_cast<PinnetWindow*>(represented);
        return window && window->isMinimized() ? nullptr : window;
    }
    return _window && !_window->isMinimized() ? _window : nullptr;
}

QWidget* WindowRegistry::mainWindowForSender(QObject* sender) const {
    if (QObject* represented = orvel::representedObject(sender)) {
        if (auto* w = qobject_cast<QWidget*>(represented)) return w;
    }
    return mainWindow();
}

void WindowRegistry::releaseWindows() {
    // Freeing a window waits for the X server (its buffer goes): after Close All of many
    // pinnets they are freed a budget at a time, so that the interface keeps answering
    // in between; they left the screen already. The next budget comes as soon as the
    // main thread is free, not a tick later: once the window manager has caught up with
    // the unmapped windows each of these waits queues behind its work, and a thousand
    // spread over the ticks took seconds.
    const auto start = std::chrono::steady_clock::now();
    for (qsizetype i = _windowsToRelease.size() - 1; i >= 0; --i) {
        PinnetWindow* window = _windowsToRelease[i];
        PinnetView* view = window->pinnetView();
        if (view && view->hasThreads()) continue;
        _windowsToRelease.removeAt(i);
        delete window;
        if (std::chrono::steady_clock::now() - start >= _releaseWindowsBudget) {
            if (i > 0 && _hooks.releaseSoon) _hooks.releaseSoon();
            return;
        }
    }
}

void WindowRegistry::updateWindows() {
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
            QScreen* screen = window->screen();
            centred = adaptSizingToPreferences(wanted, view->isSlideshow() && !view->isReplay(), view->aspectRatio(),
                                               view->originalSize(), view->previousOriginalSize(),
                                               screen ? orvel::modelRectFromQt(QRectF(screen->geometry())) : QRectF());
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
    // A few pinnets a tick, in turn, are asked whether their picture has been idle long
    // enough to go to its swap file: asking them all would cost each tick as much more as
    // there are pinnets, where the idle time that counts is tens of seconds.
    const qsizetype count = _windows.size();
    for (qsizetype asked = 0; asked < std::min(count, SwapChecksPerTick); ++asked) {
        _nextSwapCheck = (_nextSwapCheck + 1) % count;
        if (PinnetView* view = _windows[_nextSwapCheck]->pinnetView()) view->swapOutIfNecessary();
    }
}

bool WindowRegistry::existsWindowWithStringURL(const QString& text) {
    const orvel::Url url = orvel::URLWithStringOrPath(text);
    return !url.isNull() && openURLs().contains(url.absoluteString());
}

QSet<QString> WindowRegistry::openURLs() {
    std::lock_guard guard(_lock);
    QSet<QString> urls;
    urls.reserve(_windows.size());
    for (PinnetWindow* window : _windows) {
        const ImageView* view = window->pinnetView();
        if (view && !view->originalURL().isNull()) urls.insert(view->originalURL().absoluteString());
    }
    return urls;
}

void WindowRegistry::closeWindow(QWidget* window) {
    if (!window) return;
    std::lock_guard guard(_lock);
    if (auto* pinnet = qobject_cast<PinnetWindow*>(window)) {
        // Closed already: it waits for its threads in the release list.
        if (!_windows.contains(pinnet)) return;
        pinnet->terminate(true, false);
        return;  // terminating took it off the screen; the tick frees it
    }
    window->close();
}

void WindowRegistry::terminateAll() {
    std::lock_guard guard(_lock);
    // The pinnets leave the lists all at once: ended one by one, each would be looked for
    // in the list of those still open.
    const QList<PinnetWindow*> ending = std::exchange(_windows, {});
    _windowsToUpdate.clear();
    for (qsizetype i = ending.size() - 1; i >= 0; --i) ending[i]->terminate(false, false);
}

}  // namespace glimmerdeck
