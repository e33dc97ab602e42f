#include "commands/MenuBar.h"

#include "opening/Placement.h"
#include "opening/WindowRegistry.h"
#include "pinnet/ImageView.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetWindow.h"

#include "interface/FrameAutosave.h"
#include "interface/ScreenCoordinates.h"
#include "interface/WindowExtensions.h"
#include "interface/WindowStacking.h"
#include "platform/Localization.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace glimmerdeck {

namespace {

// The name its frame is kept under in the user defaults.
const QString menuBarFrameName = QStringLiteral("MainMenu");

}  // namespace

QRectF frameOnAScreen(const QRectF& frame, const QList<QRectF>& screens, const QList<QRectF>& visibleFrames) {
    // The screen it lies on most; the first (the primary) when it lies on none.
    qsizetype best = 0;
    double bestArea = 0;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRectF common = screens[i].intersected(frame);
        const double area = common.width() * common.height();
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best >= visibleFrames.size()) return frame;
    return orvel::limitFrame(frame, visibleFrames[best]);
}

MenuBar::MenuBar(WindowRegistry& registry, MainScreen& mainScreen, std::function<QMenu*()> dockMenu,
                 std::function<void()> finishLaunching)
    : _registry(registry),
      _mainScreen(mainScreen),
      _dockMenu(std::move(dockMenu)),
      _finishLaunching(std::move(finishLaunching)) {}

QRectF MenuBar::frame() const {
    const QMainWindow* bar = _outlets.window;
    if (_menuExtra) return {};
    if (_toShow) return _frameToShow;
    if (!bar) return {};
    if (!bar->isVisible() || bar->isMinimized()) return {};
    return orvel::windowFrame(bar);
}

void MenuBar::setUp(bool afterLaunch) {
    QMainWindow* bar = _outlets.window;
    if (_menuExtra || !bar) return;
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& at) {
        if (QMenu* menu = _dockMenu()) menu->popup(bar->mapToGlobal(at));
    });
    // It is no document: the window manager's close button hides it as the menu bar
    // switch does, and only quitting ends the application.
    bar->installEventFilter(this);
    // Above the pinnets while the application is active, as a menu bar is, and among
    // the other programs' windows while one of them is in use.
    bar->setWindowFlag(Qt::WindowStaysOnTopHint);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { placeForActivation(); });
    // Where the user left it at the last launch. At first at the top of the primary
    // screen, where a menu bar lies, in its middle: clear of the pinnets that open at the
    // top left and of the inspector at the top right. Its native window is made first, so
    // that the frame the window manager puts around it is known before it is shown.
    bar->winId();
    // Only its menus: no empty document area under them. A frame saved when the window
    // was taller comes back at this height, its top edge kept.
    if (_outlets.mainMenu) bar->setFixedHeight(_outlets.mainMenu->sizeHint().height());
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (orvel::savedFrameWithName(menuBarFrameName).isEmpty() && primary) {
        const QRectF visible = orvel::modelRectFromQt(QRectF(primary->availableGeometry()));
        const QSizeF size = orvel::windowFrame(bar).size();
        const QPointF origin(std::round(visible.x() + (visible.width() - size.width()) / 2),
                             visible.y() + visible.height() - size.height());
        orvel::setWindowFrame(bar, QRectF(origin, size));
    }
    orvel::setFrameAutosaveName(bar, menuBarFrameName);
    if (!afterLaunch) {
        show();
        return;
    }
    // Shown once the first picture is, where it would be shown now; pictures placed before
    // are placed as beside it. Until it is shown, the window system may move the hidden
    // window: the place is kept aside.
    place();
    _frameToShow = orvel::windowFrame(bar);
    _toShow = true;
    _mainScreen.update();
}

bool MenuBar::hasSavedFrame() { return !orvel::savedFrameWithName(menuBarFrameName).isEmpty(); }

void MenuBar::expectAtSavedFrame() {
    if (_menuExtra || _outlets.window) return;
    const QRectF saved = orvel::savedFrameWithName(menuBarFrameName);
    if (saved.isEmpty()) return;
    _frameToShow = onAScreen(saved);
    _toShow = true;
    _mainScreen.update();
}

bool MenuBar::endLaunch() { return std::exchange(_toShow, false); }

void MenuBar::showAfterLaunch() {
    QMainWindow* bar = _outlets.window;
    if (!bar) return;
    orvel::setWindowFrame(bar, _frameToShow);
    bar->show();
}

void MenuBar::show() {
    QMainWindow* bar = _outlets.window;
    if (!bar) return;
    // Minimized by its button, it is still visible to Qt: only the window manager gives it back.
    if (bar->isMinimized()) bar->setWindowState(bar->windowState() & ~Qt::WindowMinimized);
    if (bar->isVisible()) return;
    place();
    bar->show();
}

void MenuBar::place() {
    QMainWindow* bar = _outlets.window;
    // Shown again, a window goes where the window manager puts a new one unless it is
    // told where: at its saved place, moved onto a screen that still exists.
    orvel::setSavedFrame(bar);
    const QRectF frame = orvel::windowFrame(bar);
    const QRectF onScreen = onAScreen(frame);
    if (onScreen != frame) orvel::setWindowFrame(bar, onScreen);
}

QRectF MenuBar::onAScreen(const QRectF& frame) {
    QList<QRectF> screens, visibleFrames;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        QList<QScreen*> all = QGuiApplication::screens();
        all.removeAll(primary);
        all.prepend(primary);
        for (const QScreen* screen : all) {
            screens.append(orvel::modelRectFromQt(QRectF(screen->geometry())));
            visibleFrames.append(orvel::modelRectFromQt(QRectF(screen->availableGeometry())));
        }
    }
    return frameOnAScreen(frame, screens, visibleFrames);
}

void MenuBar::placeForActivation() {
    QMainWindow* bar = _outlets.window;
    QWindow* handle = bar ? bar->windowHandle() : nullptr;
    // A hidden window changing its layer would come back as a new native window, not
    // where it was: it keeps its layer until it is shown with the activation.
    if (_menuExtra || !handle || !bar->isVisible()) return;
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (handle->flags().testFlag(Qt::WindowStaysOnTopHint) != active) {
        // The native window's flags, not the widget's: those would hide it.
        handle->setFlag(Qt::WindowStaysOnTopHint, active);
        // Out of the top layer it goes under the program now in use.
        if (!active) handle->lower();
    }
    if (!active) return;
    // Back above the pinnets at once, the pinnets in TV mode above it again.
    _stacking = ~quint64(0);
    if (_registry.tryLock()) {
        keepOnTop();
        _registry.unlock();
    }
}

void MenuBar::keepOnTop() {
    // Only a restacking can have put a pinnet over it. Shown, the bar is mapped, which
    // counts as one; it comes back to the top layer only with the activation, which asks
    // again in any case.
    const quint64 stacking = orvel::windowEventCounts().stacking;
    if (stacking == _stacking) return;
    _stacking = stacking;
    QMainWindow* bar = _outlets.window;
    if (_menuExtra || !bar || !bar->isVisible() || !bar->windowHandle()) return;
    if (!bar->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)) return;
    // The pinnets of the window manager's above layer, where the menu bar lies: those in
    // TV mode above it, the others below.
    QList<QWindow*> windows{bar->windowHandle()};
    QList<QWindow*> tv;
    for (PinnetWindow* w : _registry.windows()) {
        if (!w->isVisible() || !w->windowHandle() || windowLayer(w->level()) != WindowLayer::Above) continue;
        windows.append(w->windowHandle());
        if (ImageView* view = viewOf(w); view && view->isTV()) tv.append(w->windowHandle());
    }
    if (windows.size() == 1) return;
    const QList<QWindow*> order = orvel::stackingOrder(windows);
    const qsizetype at = order.indexOf(bar->windowHandle());
    if (at < 0) return;
    bool misplaced = false;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (i != at && (i > at) != tv.contains(order[i])) misplaced = true;
    }
    if (!misplaced) return;
    // Asked as a pager asks: the window manager may leave a window's own raise unserved
    // (seen with a pinnet of that layer opened just before), and no later event would
    // bring the bar up again.
    const auto toTop = [](QWindow* w) {
        if (!orvel::restackAboveItsLayer(w)) w->raise();
    };
    toTop(bar->windowHandle());
    for (QWindow* w : order) {
        if (tv.contains(w)) toTop(w);
    }
}

void MenuBar::toggle() {
    QMainWindow* bar = _outlets.window;
    if (_menuExtra || !bar) return;
    _finishLaunching();
    _visible = !_visible;
    if (_visible)
        show();
    else
        bar->hide();
}

void MenuBar::reopen() {
    if (!_menuExtra && _outlets.window) _visible = true;
}

bool MenuBar::eventFilter(QObject* watched, QEvent* event) {
    // The type first: while the window is being destroyed it still sends events here.
    // Only the window manager's close button: quitting closes every window too, and
    // that close must go through.
    if (event->type() == QEvent::Close && watched == _outlets.window && event->spontaneous()) {
        event->ignore();
        _visible = false;
        _outlets.window->hide();
        return true;
    }
    // Its strip along the top of a screen leaves the visible frame at once, not a tick later.
    if (watched == _outlets.window &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show ||
         event->type() == QEvent::Hide || event->type() == QEvent::WindowStateChange))
        _mainScreen.update();
    return QObject::eventFilter(watched, event);
}

void MenuBar::addWindowsMenuEntry(PinnetWindow* window, const QString& title) {
    if (!_outlets.mainMenu) return;
    QPointer<QMenu>& windowsMenu = _outlets.windowsMenu;
    if (!windowsMenu) windowsMenu = _outlets.mainMenu->addMenu(orvel::localizedString(QStringLiteral("Window")));
    // The entry lives as long as the window; choosing it brings the pinnet forward.
    auto* entry = new QAction(title, window);
    entry->setObjectName(QStringLiteral("windowsMenuEntry"));
    // Without a Dock this entry is the way back for a minimized pinnet: it is restored,
    // and restoring makes it current.
    connect(entry, &QAction::triggered, window, [window] {
        if (window->isMinimized()) window->showNormal();
        window->orderFront();
    });
    windowsMenu->addAction(entry);
}

}  // namespace glimmerdeck
