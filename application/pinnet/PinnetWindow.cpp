#include "pinnet/PinnetWindow.h"

#include "pinnet/MainWindow.h"
#include "pinnet/PinnetHost.h"

#include "interface/EventState.h"
#include "interface/HotKeys.h"
#include "interface/Menus.h"
#include "interface/ScreenCoordinates.h"
#include "interface/WindowStacking.h"
#include "interface/X11Connection.h"
#include "platform/Log.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <xcb/xcb.h>

#include <atomic>
#include <cmath>
#include <functional>

namespace glimmerdeck {

PinnetWindow::PinnetWindow(std::shared_ptr<ImageView> view, const QRectF& frame, bool shadow)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint |
                           (shadow ? Qt::WindowFlags() : Qt::WindowFlags(Qt::NoDropShadowWindowHint))),
      orvel::WindowFading(this),
      _pinnetView(std::move(view)) {
    _translucent = orvel::translucencyAvailable(QStringLiteral("pinnets"));
    if (_translucent) setAttribute(Qt::WA_TranslucentBackground);
    // A pinnet may be far larger than the screen (a photo at its pixel size): it paints
    // in bands rather than into a buffer as large as itself, which would cost as much
    // memory as its picture. Without translucency it fills its background itself.
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    // A new pinnet leaves the focus where it is.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A pinnet seldom holds the focus: its tool tip shows whichever window is active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    if (_pinnetView) _pinnetView->setWindow(this);
    if (frame.isValid()) setFrame(frame, false);
    // The screens' extent decides what part of a large frame the window shows.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::virtualGeometryChanged, this, [this] { placeWindow(_whole ? *_whole : geometry()); });
    // A pinnet opened while another application is active follows the rule at once.
    applyClickThrough();
}

PinnetWindow::~PinnetWindow() {
    if (_pinnetView && _pinnetView->window() == this) _pinnetView->setWindow(nullptr);
}

// ---- opacity ----

void PinnetWindow::setAlphaValue(double alpha) {
    orvel::WindowFading::setAlphaValue(alpha);
    if (alpha > 0 && !isVisible()) {
        orderIn();
        raise();
    } else if (alpha <= 0) {
        orderOut();
    }
}

void PinnetWindow::orderIn() {
    if (isVisible()) return;
    // A hidden application shows its windows only when it is activated again.
    PinnetHost* host = PinnetHost::current();
    // A pinnet that appears while a menu is open takes its place under the menu.
    if (!host || !host->orderWhileHidden(this, true)) orvel::showKeepingMenusOpen(this);
}

void PinnetWindow::orderOut() {
    if (isVisible())
        hide();
    else if (PinnetHost* host = PinnetHost::current())
        host->orderWhileHidden(this, false);
}

// Whoever moves or resizes the window, the window manager included, Qt tells it here:
// the frame the inspector shows counts as changed.
void PinnetWindow::moveEvent(QMoveEvent* event) {
    _shownChanges.fetch_add(1, std::memory_order_release);
    // The window manager moved a window that shows part of its frame: the frame moves
    // with it, and the part is cut again.
    if (_whole && pos() != _cutPlacedAt) placeWindow(_whole->translated(pos() - _cutPlacedAt));
    // A window larger than the screen paints only its part on it: what the move
    // brought on is painted now.
    _bands.moved(*this);
    QWidget::moveEvent(event);
}

void PinnetWindow::resizeEvent(QResizeEvent* event) {
    _shownChanges.fetch_add(1, std::memory_order_release);
    _bands.moved(*this);
    QWidget::resizeEvent(event);
}

void PinnetWindow::setOpacity(double opacity) {
    _opacity = opacity;
    _shownChanges.fetch_add(1, std::memory_order_release);
    if (_disabledOpacity == 0) setAlphaValue(opacity);
}

void PinnetWindow::disableOpacity() {
    if (++_disabledOpacity == 1) setAlphaValue(1.0);
}

void PinnetWindow::enableOpacity() {
    if (_disabledOpacity == 0) return;
    if (--_disabledOpacity == 0) setAlphaValue(_opacity);
}

namespace {
// Runs the work on the main thread and waits for it.
void onMainThread(QObject* context, const std::function<void()>& work) {
    if (QThread::currentThread() == context->thread())
        work();
    else
        QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}
}  // namespace

double PinnetWindow::fadeDuration() const { return (_disabledOpacity > 0 || isMinimized()) ? 0.0 : 1.0; }

void PinnetWindow::fadeIn() {
    double duration = 0;
    onMainThread(this, [&] {
        duration = fadeDuration();
        if (duration > 0 && !isVisible()) orderFront(this);
    });
    if (duration > 0) fadeIn(duration, 1.0);
}

void PinnetWindow::fadeOut() {
    double duration = 0, wanted = 0;
    onMainThread(this, [&] {
        duration = fadeDuration();
        wanted = _opacity;
    });
    if (!(duration > 0)) return;
    fadeOut(duration, wanted);
    if (wanted <= 0) onMainThread(this, [this] { hide(); });
}

// ---- frame ----

QRectF PinnetWindow::frame() const { return orvel::modelRectFromQt(QRectF(_whole ? *_whole : frameGeometry())); }

QPoint PinnetWindow::cutOffset() const { return _whole ? geometry().topLeft() - _whole->topLeft() : QPoint(); }

void PinnetWindow::setFrameOrigin(QPointF origin) {
    const QSize size = _whole ? _whole->size() : frameGeometry().size();
    placeWindow(QRect(orvel::qtTopLeftFromModel(origin, size.height()).toPoint(), size));
}

void PinnetWindow::setFrame(const QRectF& frame, bool display) {
    placeWindow(QRectF(orvel::qtTopLeftFromModel(frame.topLeft(), frame.height()), frame.size()).toRect());
    if (display) repaint();
}

void PinnetWindow::placeWindow(const QRect& whole) {
    // A little beyond the screens' right and bottom: a borderless window exactly as large
    // as a screen is taken by window managers for a full-screen one and stacked above
    // every other. Never beyond their left or top: a window larger than the screen that
    // starts there is pushed onto it by some window managers, now and then, and the
    // picture would move with it.
    constexpr int Beyond = 32;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect part = screen ? whole & screen->virtualGeometry().adjusted(0, 0, Beyond, Beyond) : whole;
    const QPoint offsetBefore = cutOffset();
    // A frame on the screens, or wholly off them, is its window.
    if (part.isEmpty() || part == whole) {
        _whole.reset();
        setGeometry(whole);
    } else {
        _whole = whole;
        _cutPlacedAt = part.topLeft();
        setGeometry(part);
    }
    // The window may stay where it is while the frame moves under it (a large pinnet
    // dragged): its picture moves.
    if (cutOffset() != offsetBefore) update();
}

// ---- levels and ordering ----

void PinnetWindow::setFlags(Qt::WindowFlags flags) {
    const Qt::WindowFlags changed = flags ^ windowFlags();
    if (!changed) return;
    // Through the native window: QWidget::setWindowFlags would hide a shown window.
    overrideWindowFlags(flags);
    // The shadow alone means nothing to the X server (the compositor takes the shadow
    // from the window's alpha), while handing the flags to the native window waits on
    // the server, which after a large pinnet's first paint is still taking its picture.
    if (changed == Qt::NoDropShadowWindowHint) return;
    if (QWindow* handle = windowHandle()) handle->setFlags(flags);
}

void PinnetWindow::setFlag(Qt::WindowType flag, bool on) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(flag, on);
    setFlags(flags);
}

void PinnetWindow::setLevel(qint64 level) {
    applyClickThrough();
    _level = level;
    const WindowLayer layer = windowLayer(level);
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, layer == WindowLayer::Above);
    flags.setFlag(Qt::WindowStaysOnBottomHint, layer == WindowLayer::Below);
    setFlags(flags);
}

void PinnetWindow::bringToFront() {
    if (!(_disabledOpacity == 0 && _opacity <= 0)) {
        orderIn();
        raise();
    }
    makeMainWindow(this);
}

void PinnetWindow::sendToBack() { lower(); }

void PinnetWindow::takeFocus() {
    // Asking the window manager to activate the window would also raise it, lifting a
    // desktop pinnet above the others: the focus is set directly, as a click sets it.
    xcb_connection_t* connection = orvel::x11Connection();
    if (!connection || !windowHandle()) {
        activateWindow();
        return;
    }
    // The native window's own id: Qt makes a new X window when a shown-again window
    // changed its stacking layer while hidden, and the widget's id stays the old one.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(windowHandle()->winId()), XCB_CURRENT_TIME);
    xcb_flush(connection);
}

void PinnetWindow::orderFront(QObject* sender) {
    orderIn();
    raise();
    if (sender == this) return;
    if (PinnetHost* host = PinnetHost::current()) host->activatePinnet(this);
}

// ---- shadow ----

bool PinnetWindow::hasShadow() const { return _pinnetView && _pinnetView->hasShadow(); }

bool PinnetWindow::showsShadow() const { return !windowFlags().testFlag(Qt::NoDropShadowWindowHint); }

void PinnetWindow::setShowsShadow(bool shadow) { setFlag(Qt::NoDropShadowWindowHint, !shadow); }

// ---- click-through ----

void PinnetWindow::setIgnoresMouseEvents(bool ignore) {
    _ignoresMouseEvents = ignore;
    setFlag(Qt::WindowTransparentForInput, ignore);
    // A reparenting window manager would still take the click on its frame.
    if (isVisible()) orvel::setFrameTransparentForInput(windowHandle(), ignore);
}

void PinnetWindow::applyClickThrough() {
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    setIgnoresMouseEvents(!active && !Preferences::sharedPreferences().windowClicks());
}

void PinnetWindow::applyClickThroughToAll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* pinnet = qobject_cast<PinnetWindow*>(w)) pinnet->applyClickThrough();
    }
}

bool PinnetWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // The window manager makes a new frame at every map: it gets the empty input shape
    // again. The states that keep the pinnet out of the task bar are asked for once
    // more after a map that followed an unmap: a window manager still busy with that
    // unmap may have dropped them.
    if (eventType == "xcb_generic_event_t") {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            if (_ignoresMouseEvents) orvel::setFrameTransparentForInput(windowHandle(), true);
            if (_mappedBefore) orvel::setSkipTaskbarAndPager(windowHandle());
            _mappedBefore = true;
            if (PinnetHost* host = PinnetHost::current()) host->windowMapped(this);
        }
        // Until its first map the window's states are those it was just given, by Qt and
        // by showEvent: Qt would read each change back from the X server (a round trip)
        // to learn what the window manager made of them, which it has not seen yet.
        if (!_mappedBefore && orvel::isWindowStatesNotice(event)) return true;
        // The window manager frames the borderless window with nothing, and tells so at
        // each map: Qt would take the margins for changed and ask the X server for them
        // again when the window is next exposed, waiting behind what it draws then.
        if (windowFlags().testFlag(Qt::FramelessWindowHint) && orvel::isFrameExtentsNotice(event)) return true;
    }
    return QWidget::nativeEvent(eventType, message, result);
}

bool PinnetWindow::eventFilter(QObject* watched, QEvent* event) {
    // Qt exposes the window when it is mapped and again for the X server's expose that
    // follows. Painting it anew each time would send its picture twice and wait for
    // the X server in between: what the bands' buffer still holds goes again instead.
    if (event->type() == QEvent::Expose && watched == _exposesWatched && testAttribute(Qt::WA_Mapped) &&
        _exposesWatched->isExposed() && _bands.flushHeld(*this))
        return true;
    return QWidget::eventFilter(watched, event);
}

// ---- among the desktop's windows ----

void PinnetWindow::showEvent(QShowEvent* event) {
    // Sent before the window is mapped: a pinnet is furniture of the desktop, listed in
    // the application's own Window menu, not in the task bar, the pager or the window
    // switcher. The window manager forgets the states at every unmap. The buffer of its
    // first paint is made now too, before the window system is busy drawing the window.
    if (QWindow* handle = windowHandle(); handle && !handle->isVisible()) {
        orvel::setSkipTaskbarAndPager(handle);
        _bands.prepare(*this);
    }
    if (QWindow* handle = windowHandle(); handle && handle != _exposesWatched) {
        _exposesWatched = handle;
        handle->installEventFilter(this);
    }
    QWidget::showEvent(event);
}

// ---- miniaturizing ----

void PinnetWindow::miniaturize() {
    orvel::WindowFading::setAlphaValue(_opacity);
    // A changing picture shows its current frame while minimized.
    if (_pinnetView && (_pinnetView->isCam() || _pinnetView->isSlideshow())) _pinnetView->setMiniImage();
    showMinimized();
}

QString PinnetWindow::comment() const {
    std::lock_guard<std::mutex> held(_descriptionLock);
    return _comment;
}

void PinnetWindow::setComment(const QString& comment) {
    std::lock_guard<std::mutex> held(_descriptionLock);
    _comment = comment;
    _shownChanges.fetch_add(1, std::memory_order_release);
}

QString PinnetWindow::title() const {
    std::lock_guard<std::mutex> held(_descriptionLock);
    return _title;
}

void PinnetWindow::copy(QObject*) {
    if (_pinnetView) _pinnetView->exporter().copy();
}

void PinnetWindow::saveAs(QObject* sender) {
    if (_pinnetView) _pinnetView->exporter().saveAs(sender);
}

void PinnetWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange) {
        std::lock_guard<std::mutex> held(_descriptionLock);
        _title = windowTitle();
        _shownChanges.fetch_add(1, std::memory_order_release);
    }
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !isMinimized()) {
            orvel::WindowFading::setAlphaValue(_opacity);
            if (PinnetHost* host = PinnetHost::current()) host->activatePinnet(this);
        }
    }
    QWidget::changeEvent(event);
}

// ---- mouse and menu ----

void PinnetWindow::mouseDown(QMouseEvent* event, int clickCount) {
    const qint64 level = _level;
    const QRectF current = frame();
    _initialLocation = orvel::modelPointFromQt(event->globalPosition()) - QPointF(current.x(), current.y());
    _dragging = true;
    // A single click on a desktop pinnet makes it current without lifting it above the
    // other desktop pinnets; a double click lifts it.
    if (PinnetHost* host = PinnetHost::current())
        host->windowPressed(this, !(level < NormalWindowLevel && clickCount < 2));
    // The clicked pinnet has the keys, whatever an earlier activation request of another
    // window of ours was doing: Qt may have taken that one for the focused window already.
    if (QGuiApplication::focusWindow() != windowHandle()) takeFocus();
    if (QApplication::activeWindow() != this) QApplication::setActiveWindow(this);
    if (orvel::modifierFlagsOf(event->modifiers()) & orvel::ControlKeyMask) menuForEvent(event->globalPosition().toPoint());
}

void PinnetWindow::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) mouseDown(event, 1);
}

void PinnetWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) mouseDown(event, 2);
}

void PinnetWindow::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!_dragging || !(event->buttons() & Qt::LeftButton)) return;
    const Preferences& preferences = Preferences::sharedPreferences();
    if (!preferences.windowDragging()) return;
    const QPointF mouse = orvel::modelPointFromQt(event->globalPosition());
    double x = std::trunc(mouse.x() - _initialLocation.x());
    double y = std::trunc(mouse.y() - _initialLocation.y());
    if (!(orvel::modifierFlagsOf(event->modifiers()) & orvel::ShiftKeyMask)) {
        // The nearest multiple of the grid, halves to even; a grid of 0 does not snap.
        const double grid = double(preferences.draggingGrid());
        if (grid > 0) {
            x = std::trunc(std::nearbyint(x / grid) * grid);
            y = std::trunc(std::nearbyint(y / grid) * grid);
        }
    }
    setFrameOrigin(QPointF(x, y));
}

void PinnetWindow::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) _dragging = false;
    if (event->button() != Qt::RightButton) return;
    if (PinnetHost* host = PinnetHost::current()) host->activatePinnet(this);
    menuForEvent(event->globalPosition().toPoint());
}

void PinnetWindow::initMenu(QMenu* menu, PinnetWindow* window) {
    if (!menu) return;
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (QMenu* submenu = items[i]->menu())
            initMenu(submenu, window);
        else
            orvel::setRepresentedObject(items[i], window);
    }
}

void PinnetWindow::menuForEvent(QPoint globalPosition) {
    PinnetHost* host = PinnetHost::current();
    QMenu* menu = host ? host->contextualMenu() : nullptr;
    if (!menu) return;
    initMenu(menu, this);
    // The point in this window, y up from its frame's bottom left, as the pop-up takes it
    // (the window's own frame: it may show part of the pinnet's).
    const QRectF current = orvel::modelRectFromQt(QRectF(frameGeometry()));
    const QPointF location = orvel::modelPointFromQt(QPointF(globalPosition)) - current.topLeft();
    orvel::popUpMenu(orvel::contextualMenu(menu), this, location, nullptr);
}

void PinnetWindow::closeEvent(QCloseEvent* event) {
    // The window manager's close (a close button, Alt+F4, WM_DELETE_WINDOW) is the
    // close command on this pinnet; it never quits. A close from within the application
    // ends nothing: quitting leaves the pinnets to the quit sequence, which keeps their
    // cached downloads for the next launch.
    event->accept();
    if (!event->spontaneous()) return;
    if (PinnetHost* host = PinnetHost::current()) host->closeWindow(this);
}

// ---- drawing ----

void PinnetWindow::paintEvent(QPaintEvent* event) {
    if (!_pinnetView) return;
    const auto paint = [this](QPainter& painter) {
        if (!_translucent) painter.fillRect(rect(), palette().window());
        // A window showing part of its frame paints that part of the whole.
        painter.translate(-cutOffset());
        _pinnetView->paint(painter, QSizeF(_whole ? _whole->size() : size()));
    };
    // A grab or a render paints into its own device, as every widget does.
    if (redirected(nullptr) || sharedPainter()) {
        QPainter painter(this);
        paint(painter);
        return;
    }
    _bands.paintInBands(*this, event->region(), paint);
}

void PinnetWindow::hideEvent(QHideEvent* event) {
    // Nothing is painted while hidden: the bands' buffer goes. An ending pinnet's goes
    // with the window, freed a tick later: letting a buffer go waits for the X server,
    // and Close All would wait for it after each window's unmap rather than once for all.
    if (!_ending) _bands.release();
    QWidget::hideEvent(event);
}

// ---- ending ----

void PinnetWindow::terminate(bool deleteCacheFile, bool applicationQuits) {
    if (_favorite) _favorite->insert(QStringLiteral("Open"), false);
    if (!applicationQuits) {
        _ending = true;
        if (PinnetHost* host = PinnetHost::current()) host->windowEnded(this);
        // A closed pinnet leaves the Windows menu at once, though it lives on until its
        // view's threads end.
        delete findChild<QAction*>(QStringLiteral("windowsMenuEntry"), Qt::FindDirectChildrenOnly);
        if (_pinnetView) _pinnetView->stopThreads();
        // Off the screen at once; the tick frees it once the view's threads have ended.
        hide();
    }
    if (_pinnetView) {
        _pinnetView->releaseCacheFile(deleteCacheFile);
        _pinnetView->releaseSwapFile();
    }
}

}  // namespace glimmerdeck
