// The stand-in for the menu bar in Dock mode: a small window holding the main menu, whose
// context menu is the Dock menu. As a menu bar it is never covered by a pinnet (only a
// pinnet in TV mode, which takes the whole screen, lies above it), it keeps its place
// across launches and when it is hidden and shown again, and it stays on a screen. It is
// as tall as its menus; lying along the top of a screen, it takes its strip out of the
// visible frame that new pinnets are placed and fitted in, as a desktop panel does.
#include "PinnetDelegate.h"

#include "platform/Localization.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetWindow.h"

#include "interface/FrameAutosave.h"
#include "interface/ScreenCoordinates.h"
#include "interface/WindowExtensions.h"
#include "interface/WindowStacking.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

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

QRectF PinnetDelegate::menuBarFrame() const {
    const QMainWindow* bar = _mainMenuWindow;
    if (_isMenuExtra || !bar) return {};
    if (_menuBarToShow) return _menuBarFrameToShow;
    if (!bar->isVisible() || bar->isMinimized()) return {};
    return orvel::windowFrame(bar);
}

void PinnetDelegate::setUpMenuBar() {
    QMainWindow* bar = _mainMenuWindow;
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& at) {
        if (QMenu* menu = applicationDockMenu()) menu->popup(bar->mapToGlobal(at));
    });
    // It is no document: the window manager's close button hides it as the menu bar
    // switch does, and only quitting ends the application.
    bar->installEventFilter(this);
    // Above the pinnets while the application is active, as a menu bar is, and among
    // the other programs' windows while one of them is in use.
    bar->setWindowFlag(Qt::WindowStaysOnTopHint);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { placeMenuBarForActivation(); });
    // Where the user left it at the last launch. At first at the top of the primary
    // screen, where a menu bar lies, in its middle: clear of the pinnets that open at the
    // top left and of the inspector at the top right. Its native window is made first, so
    // that the frame the window manager puts around it is known before it is shown.
    bar->winId();
    // Only its menus: no empty document area under them. A frame saved when the window
    // was taller comes back at this height, its top edge kept.
    if (mainMenu) bar->setFixedHeight(mainMenu->sizeHint().height());
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (orvel::savedFrameWithName(menuBarFrameName).isEmpty() && primary) {
        const QRectF visible = orvel::modelRectFromQt(QRectF(primary->availableGeometry()));
        const QSizeF size = orvel::windowFrame(bar).size();
        const QPointF origin(std::round(visible.x() + (visible.width() - size.width()) / 2),
                             visible.y() + visible.height() - size.height());
        orvel::setWindowFrame(bar, QRectF(origin, size));
    }
    orvel::setFrameAutosaveName(bar, menuBarFrameName);
    if (!_launchToFinish) {
        showMenuBar();
        return;
    }
    // Shown once the first picture is, where it would be shown now; pictures placed before
    // are placed as beside it. Until it is shown, the window system may move the hidden
    // window: the place is kept aside.
    placeMenuBar();
    _menuBarFrameToShow = orvel::windowFrame(bar);
    _menuBarToShow = true;
    _mainScreen.update();
}

void PinnetDelegate::showMenuBar() {
    QMainWindow* bar = _mainMenuWindow;
    if (!bar) return;
    // Minimized by its button, it is still visible to Qt: only the window manager gives it back.
    if (bar->isMinimized()) bar->setWindowState(bar->windowState() & ~Qt::WindowMinimized);
    if (bar->isVisible()) return;
    placeMenuBar();
    bar->show();
}

void PinnetDelegate::placeMenuBar() {
    QMainWindow* bar = _mainMenuWindow;
    // Shown again, a window goes where the window manager puts a new one unless it is
    // told where: at its saved place, moved onto a screen that still exists.
    orvel::setSavedFrame(bar);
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
    const QRectF frame = orvel::windowFrame(bar);
    const QRectF onScreen = frameOnAScreen(frame, screens, visibleFrames);
    if (onScreen != frame) orvel::setWindowFrame(bar, onScreen);
}

void PinnetDelegate::placeMenuBarForActivation() {
    QMainWindow* bar = _mainMenuWindow;
    QWindow* handle = bar ? bar->windowHandle() : nullptr;
    // A hidden window changing its layer would come back as a new native window, not
    // where it was: it keeps its layer until it is shown with the activation.
    if (_isMenuExtra || !handle || !bar->isVisible()) return;
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (handle->flags().testFlag(Qt::WindowStaysOnTopHint) != active) {
        // The native window's flags, not the widget's: those would hide it.
        handle->setFlag(Qt::WindowStaysOnTopHint, active);
        // Out of the top layer it goes under the program now in use.
        if (!active) handle->lower();
    }
    if (!active) return;
    // Back above the pinnets at once, the pinnets in TV mode above it again.
    _menuBarStacking = ~quint64(0);
    if (_registry.tryLock()) {
        keepMenuBarOnTop();
        _registry.unlock();
    }
}

void PinnetDelegate::keepMenuBarOnTop() {
    // Only a restacking can have put a pinnet over it. Shown, the bar is mapped, which
    // counts as one; it comes back to the top layer only with the activation, which asks
    // again in any case.
    const quint64 stacking = orvel::windowEventCounts().stacking;
    if (stacking == _menuBarStacking) return;
    _menuBarStacking = stacking;
    QMainWindow* bar = _mainMenuWindow;
    if (_isMenuExtra || !bar || !bar->isVisible() || !bar->windowHandle()) return;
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
    bar->raise();
    for (QWindow* w : order) {
        if (tv.contains(w)) w->raise();
    }
}

void PinnetDelegate::addWindowsMenuEntry(PinnetWindow* window, const QString& title) {
    if (!mainMenu) return;
    if (!_windowsMenu) _windowsMenu = mainMenu->addMenu(orvel::localizedString(QStringLiteral("Window")));
    // The entry lives as long as the window; choosing it brings the pinnet forward.
    auto* entry = new QAction(title, window);
    entry->setObjectName(QStringLiteral("windowsMenuEntry"));
    // Without a Dock this entry is the way back for a minimized pinnet: it is restored,
    // and restoring makes it current.
    connect(entry, &QAction::triggered, window, [window] {
        if (window->isMinimized()) window->showNormal();
        window->orderFront();
    });
    _windowsMenu->addAction(entry);
}

}  // namespace glimmerdeck
