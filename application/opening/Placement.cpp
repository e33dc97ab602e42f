#include "opening/Placement.h"

#include "opening/WindowRegistry.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/Sizing.h"
#include "settings/Preferences.h"

#include "interface/ScreenCoordinates.h"
#include "text/Collections.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace glimmerdeck {

void readSavedGeometry(const QVariantMap& state, PlacementRequest& request) {
    // Saved geometry comes from state files and favorites: read within bounds.
    const PinnetStateValues values = readPinnetState(state, false);
    request.x = values.x;
    request.y = values.y;
    request.w = values.width;
    request.h = values.height;
}

namespace {

QPointF centredOn(const QRectF& frame, QSizeF size) {
    return {frame.x() + (frame.width() - size.width()) / 2, frame.y() + (frame.height() - size.height()) / 2};
}

// The initial size of a new picture by the mode; true when it is to be centred.
bool initialSize(const PlacementRequest& request, const ScreenSnapshot& screen, quint64 mode, QSizeF& size) {
    size = request.pixelSize;
    const double w = size.width(), h = size.height();
    // A picture without pixels cannot be scaled; it keeps its size rather than become NaN.
    const bool scalable = w > 0 && h > 0;
    switch (mode) {
    case InitialSizePoints:
        size = request.size;
        return false;
    case InitialSizeScreen:
        size = screen.frame.size();
        return true;
    case InitialSizeFitVisible:
    case InitialSizeShrinkToVisible:
        if (scalable) {
            const double r = std::min(screen.visibleFrame.height() / h, screen.visibleFrame.width() / w);
            if (mode == InitialSizeFitVisible || r < 1) size = QSizeF(w * r, h * r);
        }
        return false;
    case InitialSizeCoverScreen:
        if (scalable) {
            const double r = std::max(screen.frame.height() / h, screen.frame.width() / w);
            size = QSizeF(w * r, h * r);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace

Placement placeNewPinnet(const PlacementRequest& request, const ScreenSnapshot& screen, Cascade& cascade,
                         quint64 initialSizeMode, const SizingAdapter& adaptSizing) {
    Placement placement;
    if (request.w > 0 || request.h > 0) {
        // Saved geometry: the sizing mode of the kind of pinnet may adapt it to the picture.
        const QSizeF saved(double(request.w), double(request.h));
        QSizeF adapted = saved;
        const bool centred = adaptSizing && adaptSizing(adapted, request.isLocal, request.aspectRatio,
                                                        request.pixelSize, QSizeF(0, 0), screen.frame);
        placement.size = adapted;
        if (centred) {
            placement.viewSize = adapted;
            placement.origin = centredOn(screen.frame, adapted);
        } else {
            // The window opener resizes the view to "Size" when a mode changed it.
            placement.viewSize = saved;
            placement.origin = QPointF(double(request.x), double(request.y));
        }
        return placement;
    }

    const QRectF& frame = screen.frame;
    const QRectF& visible = screen.visibleFrame;
    QSizeF size;
    const bool centred = initialSize(request, screen, initialSizeMode, size);
    // From the screen's top, unless what the visible frame leaves out there (the menu-bar
    // window) reaches below the first place: then the cascade starts just under it.
    const double firstDrop = 2 * double(Cascade::step);
    const double top = std::min(frame.y() + frame.height(), visible.y() + visible.height() + firstDrop);
    // The top-left corner of the place at a cascade offset.
    const auto placeAt = [&](qint64 offset) {
        return QPointF(frame.x() + double(offset), top - double(offset) - double(Cascade::step));
    };
    const auto wholeAt = [&](QPointF corner) {
        return corner.y() - size.height() >= visible.y() && corner.x() + size.width() <= visible.x() + visible.width();
    };
    QPointF corner = placeAt(cascade.windowOffset + Cascade::step * cascade.windowIndex);
    const QPointF wrapped = placeAt(cascade.windowOffset + Cascade::step);
    // The cascade starts again at the top when its next place comes near the bottom, or
    // when the new pinnet would pass the screen's edge there and not at the top.
    if (visible.y() + 40 >= corner.y() || (!centred && !wholeAt(corner) && wholeAt(wrapped))) {
        cascade.windowIndex = 0;
        cascade.windowOffset += Cascade::step;
        corner = wrapped;
    }
    placement.origin = QPointF(corner.x(), corner.y() - size.height());
    placement.size = placement.viewSize = size;
    ++cascade.windowIndex;
    if (centred) {
        placement.origin = centredOn(frame, size);
    } else {
        // However far the cascade has gone, a pinnet that fits on the screen is placed
        // wholly on it.
        if (size.width() <= visible.width())
            placement.origin.setX(std::min(placement.origin.x(), visible.x() + visible.width() - size.width()));
        if (size.height() <= visible.height()) placement.origin.setY(std::max(placement.origin.y(), visible.y()));
    }
    return placement;
}

}  // namespace glimmerdeck

// The main screen's snapshot, and placement under the registry lock.

namespace glimmerdeck {

ScreenSnapshot MainScreen::snapshot() const {
    std::lock_guard guard(_lock);
    return _snapshot;
}

void MainScreen::watchScreens() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { screensChanged(); });
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { screensChanged(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { screensChanged(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] { screensChanged(); });
}

void MainScreen::watchActiveWindowScreen(const QWidget* active) {
    for (const QMetaObject::Connection& c : std::as_const(_activeWatch)) disconnect(c);
    _activeWatch.clear();
    _active = active;
    if (!active) return;
    const auto changed = [this] { _changed = true; };
    // Gone, its address could come back as another window's.
    _activeWatch.append(connect(active, &QObject::destroyed, this, changed));
    if (QWindow* handle = active->windowHandle()) {
        _activeWatch.append(connect(handle, &QWindow::screenChanged, this, changed));
        _activeWatch.append(connect(handle, &QObject::destroyed, this, changed));
    }
}

void MainScreen::update(bool onTick) {
    // An idle tick reads one pointer: while the same window is active, the screens and
    // that window's own native window tell when the answer can differ (moved to another
    // screen, or its native window made again).
    const QWidget* active = QApplication::activeWindow();
    if (onTick && !_changed && _source && active == _active) return;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    _changed = false;
    watchActiveWindowScreen(active);
    // The screen of the key window; without one, the primary screen (where the menu bar
    // is). A pinnet holds the focus only for the keys: it is never the key window.
    const QWidget* key = active;
    if (qobject_cast<const PinnetWindow*>(key)) key = nullptr;
    const QScreen* screen = key ? key->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    // The snapshot is made again only when the screen or its frames moved.
    const QRect frame = screen ? screen->geometry() : QRect();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const QRect primary = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    const QRectF menuBar = menuBarFrame ? menuBarFrame() : QRectF();
    if (_source && _source->screen == screen && _source->frame == frame && _source->visible == visible &&
        _source->primary == primary && _source->menuBar == menuBar)
        return;
    _source = Source{screen, frame, visible, primary, menuBar};
    const ScreenSnapshot snapshot = snapshotOfScreen(screen);
    std::lock_guard guard(_lock);
    _snapshot = snapshot;
}

Placement WindowRegistry::placeNewPinnet(const PlacementRequest& request, const ScreenSnapshot& screen) {
    const Preferences& preferences = Preferences::sharedPreferences();
    const quint64 mode = request.isLocal ? preferences.initialSizeOfImages() : preferences.initialSizeOfWebcams();
    std::lock_guard guard(_lock);
    return glimmerdeck::placeNewPinnet(request, screen, _cascade, mode, adaptSizingToPreferences);
}

}  // namespace glimmerdeck
