// How the picture view draws: the old picture of a cross-fade under the new one at
// the fade's fraction, tiled or scaled to the view, the frame number of a replay, and
// the picture of a minimized pinnet. The view draws in y-up points inside its
// rotated frame; the window is the rotated frame's bounding box.
#include "pinnet/ImageView.h"

#include "pinnet/PinnetWindow.h"

#include "images/ImageCopies.h"
#include "images/ImageDrawing.h"
#include "images/ImageLoading.h"
#include "platform/Format.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace glimmerdeck {

namespace {

constexpr int MiniImageSide = 128;

// Fills the inside edge of a y-up rect one point wide.
void frameRect(QPainter& painter, const QRectF& r, const QColor& colour) {
    painter.fillRect(QRectF(r.x(), r.y(), r.width(), 1), colour);
    painter.fillRect(QRectF(r.x(), r.bottom() - 1, r.width(), 1), colour);
    painter.fillRect(QRectF(r.x(), r.y(), 1, r.height()), colour);
    painter.fillRect(QRectF(r.right() - 1, r.y(), 1, r.height()), colour);
}

// The frame number of a replay at the view's top-left corner: white on black in the
// bold system font, with a white frame around it.
void drawFrameNumber(QPainter& painter, qint64 number, double viewHeight) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;  // no fonts without one
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(true);
    // One point of the font is one point of the view.
    font.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() > 0 ? font.pointSizeF() : 13))));
    const QString text = orvel::format(u"%d", number);
    const QFontMetricsF metrics(font);
    const double w = std::ceil(metrics.horizontalAdvance(text)), h = std::ceil(metrics.height());
    const QRectF box(2, viewHeight - h - 1, w, h);
    painter.fillRect(box, Qt::black);
    painter.save();
    // Text reads the right way up only in y-down coordinates.
    painter.translate(0, box.y() + box.height());
    painter.scale(1, -1);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(box.x(), 0, w, h), Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
    frameRect(painter, QRectF(1, viewHeight - h - 1, w + 2, h), Qt::white);
}

// Every frame of a cross-fade draws both pictures: one drawn as it is is converted once
// for all of them, and keeps one copy of its pixels again when the fade is over.
void setDrawnRepeatedly(const orvel::Image& picture, bool repeatedly) {
    if (const orvel::ImageRepPtr rep = orvel::bestRepresentation(picture)) rep->setDrawnRepeatedly(repeatedly);
}

// How far a cross-fade has come after the elapsed seconds.
double fadeFraction(double elapsed, double duration) { return duration > 0 ? elapsed / duration : 1.0; }

}  // namespace

void ImageView::paint(QPainter& painter, QSizeF windowSize) {
    // Under the lock: update threads start fades under it.
    std::lock_guard<std::mutex> held(_imageLock);
    if (_fadeStart) _fadeFraction = fadeFraction(now() - *_fadeStart, _fadeDuration.load());
    const orvel::ImagePtr picture = _picture.image();
    const orvel::ImagePtr old = oldImage();

    painter.save();
    if (!_drawEnabled) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(QPointF(0, 0), windowSize), Qt::transparent);
        painter.restore();
        return;
    }

    if (picture) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        _displayForm.requestLarger(*picture, (_tiledH || _tiledV) ? orvel::pixelSize(*picture) : _currentSize * ratio);
    }

    orvel::useYUpCoordinates(painter, windowSize.height());
    painter.translate(_frameOrigin);
    painter.rotate(_rotation);
    const QRectF r(0, 0, _currentSize.width(), _currentSize.height());
    const bool tiled = _tiledH || _tiledV;

    if (old && _fadeFraction < 1.0) {
        setDrawnRepeatedly(*old, true);
        if (picture) setDrawnRepeatedly(*picture, true);
        if (tiled) {
            const QSizeF previous = previousOriginalSize();
            if (old->size() != previous) old->setSize(previous);
            orvel::drawInRect(*old, painter, r, QRectF(), orvel::CompositeSourceOver, 1.0, _tiledH, _tiledV, true);
        } else {
            if (old->size() != _oldSize) old->setSize(_oldSize);
            orvel::drawCenteredInRect(*old, painter, r, QRectF(), orvel::CompositeSourceOver, 1.0);
        }
    } else {
        if (old && picture) setDrawnRepeatedly(*picture, false);
        releaseOldImage();
    }

    if (picture)
        orvel::drawInRect(*picture, painter, r, QRectF(), orvel::CompositeSourceOver, _fadeFraction, _tiledH, _tiledV,
                          true);

    if (_slides.replay) drawFrameNumber(painter, _slides.fileIndex + 1, r.height());
    painter.restore();

    // The compositor draws the shadow from the window's own alpha, so a picture with
    // transparency needs nothing more; a window without a shadow gets one.
    if (_hasShadow) {
        if (PinnetWindow* w = window(); w && !w->showsShadow()) {
            QPointer<PinnetWindow> target(w);
            // Not from inside the paint: changing flags may restyle the window.
            QMetaObject::invokeMethod(
                w,
                [target] {
                    if (target && target->hasShadow()) target->setShowsShadow(true);
                },
                Qt::QueuedConnection);
        }
    }
}

void ImageView::updateAndFlush() {
    PinnetWindow* w = window();
    if (!w) return;
    if (w->isMinimized()) {
        setMiniImage();
        return;
    }
    // Back from the Dock's stand-in: a frameless pinnet shows no icon.
    if (_miniImageShown) {
        w->setWindowIcon(QIcon());
        _miniImageShown = false;
    }
    w->repaint();
}

QImage ImageView::miniImage() {
    QImage out(MiniImageSide, MiniImageSide, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    orvel::useYUpCoordinates(painter, MiniImageSide);
    {
        std::lock_guard<std::mutex> held(_imageLock);
        const orvel::ImagePtr picture = _picture.image();
        const orvel::ImagePtr old = oldImage();
        if (picture) {
            picture->setFlipped(false);
            const QSizeF side(MiniImageSide, MiniImageSide);
            const QSizeF t = orvel::thumbSize(*picture, side);
            const QRectF target((MiniImageSide - t.width()) / 2, (MiniImageSide - t.height()) / 2, t.width(),
                                t.height());
            if (_fadeStart) _fadeFraction = fadeFraction(now() - *_fadeStart, _fadeDuration.load());
            if (old && _fadeFraction < 1.0) {
                old->setFlipped(false);
                old->setSize(orvel::thumbSize(*old, side));
                orvel::drawCenteredInRect(*old, painter, target, QRectF(), orvel::CompositeSourceOver, 1.0);
                orvel::drawInRect(*picture, painter, target, QRectF(), orvel::CompositeSourceOver, _fadeFraction);
                old->setFlipped(_isFlipped);
            } else {
                if (old) setDrawnRepeatedly(*picture, false);
                releaseOldImage();
                orvel::drawInRect(*picture, painter, target, QRectF(), orvel::CompositeSourceOver, 1.0);
            }
            picture->setFlipped(_isFlipped);
        }
    }
    painter.end();
    return out;
}

// There is no Dock: the minimized pinnet's picture becomes its window icon.
void ImageView::setMiniImage() {
    PinnetWindow* w = window();
    if (!w) return;
    w->setWindowIcon(QIcon(QPixmap::fromImage(miniImage())));
    _miniImageShown = true;
}

}  // namespace glimmerdeck
