// The picture view's geometry: the window is exactly the bounding box of the rotated
// view. Sizes change at once, or, with the animation preference on and the rotation
// unchanged, step by step from the timer over the window's animation time.
#include "pinnet/ImageView.h"

#include "pinnet/PinnetHost.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/ScreenSnapshot.h"
#include "settings/Preferences.h"

#include <QTransform>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace glimmerdeck {

namespace {

// An animation shows at most this many steps past its start.
constexpr double AnimationSteps = 20;

// Moves a window to a new origin (model coordinates) over its animation time.
void animateOrigin(PinnetWindow* window, QPointF from, QPointF to) {
    auto* move = new QVariantAnimation(window);
    move->setStartValue(from);
    move->setEndValue(to);
    move->setDuration(int(window->animationResizeTime() * 1000));
    QObject::connect(move, &QVariantAnimation::valueChanged, window,
                     [window](const QVariant& value) { window->setFrameOrigin(value.toPointF()); });
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

// The bounding box of a view of the size turned by the angle; its size is the window's.
QRectF rotatedBox(QSizeF size, double angle) {
    QTransform rotation;
    rotation.rotate(angle);
    return rotation.mapRect(QRectF(0, 0, size.width(), size.height()));
}

// An origin along one axis moved only as far as needed to keep an extent within the span
// from low; an extent larger than the span stays where it was put.
double keptWithin(double origin, double extent, double low, double span) {
    if (extent > span) return origin;
    return std::clamp(origin, low, low + span - extent);
}

}  // namespace

double normalizedAngle(double angle) {
    if (!std::isfinite(angle)) return 0;
    // One step whatever the size: beyond 2^53 no whole turn can be taken off by adding.
    double turned = std::fmod(angle, 360.0);
    if (turned < 0) turned += 360.0;
    // A tiny negative remainder plus a turn rounds to 360 itself.
    return turned >= 360.0 ? 0.0 : turned;
}

QSizeF ImageView::adaptSize(QSizeF size, double angle) {
    // A draw in between would see the frame half changed.
    const bool enabled = _drawEnabled.exchange(false);
    _rotation = angle;
    const QRectF box = rotatedBox(size, angle);
    _frameOrigin = QPointF(-box.x(), -box.y());
    noteShownChange();
    _drawEnabled = enabled;
    return box.size();
}

void ImageView::setSize(QSizeF size, double angle, std::optional<double> x, std::optional<double> y) {
    angle = normalizedAngle(angle);
    _animateStart.reset();
    _adaptSize = false;
    PinnetWindow* w = window();
    const QRectF F = w ? w->frame() : QRectF();

    const bool animated = w && _drawEnabled && std::rint(_rotation) == std::rint(angle) &&
                          Preferences::sharedPreferences().windowAnimation();
    if (!animated) {
        setCurrentSize(size);
        setViewSize(size);
        const QSizeF B = adaptSize(size, angle);
        if (!w) return;
        const QRectF target(x ? *x : F.x() + (F.width() - B.width()) / 2,
                            y ? *y : F.y() + (F.height() - B.height()) / 2, B.width(), B.height());
        w->setFrame(target, true);
        // An unchanged frame does not redraw the view.
        if (w->frame() == F) updateAndFlush();
        return;
    }

    if (size == _currentSize) {
        setViewSize(size);
        if (x || y) animateOrigin(w, F.topLeft(), QPointF(x ? *x : F.x(), y ? *y : F.y()));
        return;
    }
    const QSizeF B = adaptSize(size, angle);
    _animateStart = now();
    _animateFraction = 0;
    _animateStartRect = QRectF(F.topLeft(), _currentSize);
    _animateEndRect = QRectF(QPointF(x ? *x : F.x() + (F.width() - B.width()) / 2,
                                     y ? *y : F.y() + (F.height() - B.height()) / 2),
                             size);
    setViewSize(size);
    // Commands and the tick that land here hold the registry lock already.
    if (PinnetHost* host = PinnetHost::current()) host->markForUpdate(w, false);
}

void ImageView::setSize(QSizeF size) { setSize(size, _rotation, std::nullopt, std::nullopt); }

void ImageView::setSize(QSizeF size, QPointF origin) { setSize(size, _rotation, origin.x(), origin.y()); }

void ImageView::setRotation(double angle) { setSize(size(), angle, std::nullopt, std::nullopt); }

void ImageView::animate() {
    _adaptSize = false;
    if (!_animateStart) {
        updateAndFlush();
        return;
    }
    PinnetWindow* w = window();
    const double time = w ? w->animationResizeTime() : 0;
    const double fraction = time > 0 ? (now() - *_animateStart) / time : 1.0;
    _animateFraction = fraction;
    const QRectF& start = _animateStartRect;
    const QRectF& end = _animateEndRect;
    if (fraction >= 1.0) {
        setCurrentSize(end.size());
        const QSizeF B = adaptSize(_currentSize, _rotation);
        if (w) w->setFrame(QRectF(end.topLeft(), B), true);
        _animateStart.reset();
        _animateFraction = 1.0;
        return;
    }
    const double f = std::rint(fraction * AnimationSteps) / AnimationSteps, g = 1 - f;
    setCurrentSize(QSizeF(std::rint(g * start.width() + f * end.width()), std::rint(g * start.height() + f * end.height())));
    const QSizeF B = adaptSize(_currentSize, _rotation);
    const QPointF origin(std::rint(g * start.x() + f * end.x()), std::rint(g * start.y() + f * end.y()));
    if (w) w->setFrame(QRectF(origin, B), true);
}

void ImageView::zoomToFit() {
    PinnetWindow* w = window();
    if (!w) return;
    const QRectF V = snapshotOfScreen(w->screen()).visibleFrame;
    const QRectF F = w->frame();
    if (V.isEmpty() || F.isEmpty()) return;
    const double rw = V.width() / F.width(), rh = V.height() / F.height();
    // Centred on the old frame along the other axis, the picture would leave the screen
    // as far as the old frame did: it moves back in only as far as needed.
    const QSizeF n = size() * std::min(rw, rh);
    const QSizeF B = rotatedBox(n, _rotation).size();
    if (rw > rh)
        setSize(n, _rotation, keptWithin(F.x() + (F.width() - B.width()) / 2, B.width(), V.x(), V.width()), V.y());
    else
        setSize(n, _rotation, V.x(), keptWithin(F.y() + (F.height() - B.height()) / 2, B.height(), V.y(), V.height()));
}

void ImageView::fillScreen() {
    PinnetWindow* w = window();
    if (!w) return;
    const QRectF S = snapshotOfScreen(w->screen()).frame;
    const QSizeF o = originalSize();
    if (S.isEmpty() || o.isEmpty()) return;
    _tiledH = _tiledV = false;
    _displayForm.noteTarget();
    const double f = std::max(S.width() / o.width(), S.height() / o.height());
    const QSizeF n = o * f;
    // A turned picture's window may be narrower than the screen on one axis: it stays on it.
    const QSizeF B = rotatedBox(n, _rotation).size();
    setSize(n, _rotation, keptWithin((S.width() - n.width()) / 2 + S.x(), B.width(), S.x(), S.width()),
            keptWithin((S.height() - n.height()) / 2 + S.y(), B.height(), S.y(), S.height()));
}

}  // namespace glimmerdeck
