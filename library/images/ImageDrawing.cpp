#include "images/ImageDrawing.h"

#include "images/ImageLoading.h"

#include <QPaintEngine>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace orvel {

QPainter::CompositionMode compositionModeForOperation(unsigned operation) {
    switch (operation) {
    case CompositeClear: return QPainter::CompositionMode_Clear;
    case CompositeCopy: return QPainter::CompositionMode_Source;
    case CompositeSourceIn: return QPainter::CompositionMode_SourceIn;
    case CompositeSourceOut: return QPainter::CompositionMode_SourceOut;
    case CompositeSourceAtop: return QPainter::CompositionMode_SourceAtop;
    case CompositeDestinationOver: return QPainter::CompositionMode_DestinationOver;
    case CompositeDestinationIn: return QPainter::CompositionMode_DestinationIn;
    case CompositeDestinationOut: return QPainter::CompositionMode_DestinationOut;
    case CompositeDestinationAtop: return QPainter::CompositionMode_DestinationAtop;
    case CompositeXOR: return QPainter::CompositionMode_Xor;
    case CompositePlusDarker: return QPainter::CompositionMode_Darken;
    case CompositePlusLighter: return QPainter::CompositionMode_Plus;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

void useYUpCoordinates(QPainter& painter, qreal height) {
    painter.translate(0, height);
    painter.scale(1, -1);
}

bool isDrawingToScreen(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine) return false;
    switch (engine->type()) {
    case QPaintEngine::Raster:
    case QPaintEngine::X11:
    case QPaintEngine::OpenGL:
    case QPaintEngine::OpenGL2:
    case QPaintEngine::OpenVG:
    case QPaintEngine::QWindowSystem:
        return true;
    default:
        return false;
    }
}

ImageRepPtr bestRepresentation(const Image& self) {
    ImageRepPtr best;
    qint64 bestPixels = 0;
    for (const ImageRepPtr& rep : self.representations()) {
        const qint64 pixels = rep->pixelsWide() * rep->pixelsHigh();
        if (pixels > bestPixels) best = rep, bestPixels = pixels;
    }
    if (best) return best;
    const QList<ImageRepPtr>& reps = self.representations();
    for (qsizetype i = reps.size() - 1; i >= 0; --i) {
        if (!reps[i]->isRaster()) return reps[i];
    }
    return nullptr;
}

namespace detail {

bool isZeroRect(const QRectF& r) { return r.x() == 0 && r.y() == 0 && r.width() == 0 && r.height() == 0; }

// Draws pixels into a y-up rect. Upright puts the raster's first row at the rect's
// top edge; otherwise it lands at the bottom and the picture shows upside down.
void drawRaster(QPainter& painter, const QImage& pixels, const QRectF& rect, const QRectF& sourcePixels,
                bool upsideDown) {
    if (upsideDown) {
        painter.drawImage(rect, pixels, sourcePixels);
        return;
    }
    painter.save();
    painter.translate(0, rect.y() + rect.height());
    painter.scale(1, -1);
    painter.drawImage(QRectF(rect.x(), 0, rect.width(), rect.height()), pixels, sourcePixels);
    painter.restore();
}

// The source rect in the raster's pixels (y down) for a rect in the picture's points (y up).
QRectF sourcePixelRect(const Image& self, const QImage& pixels, const QRectF& fromRect) {
    if (isZeroRect(fromRect)) return QRectF(0, 0, pixels.width(), pixels.height());
    const QSizeF size = self.size();
    const double sx = size.width() > 0 ? pixels.width() / size.width() : 1.0;
    const double sy = size.height() > 0 ? pixels.height() / size.height() : 1.0;
    const double pointHeight = size.height() > 0 ? size.height() : pixels.height();
    return QRectF(fromRect.x() * sx, (pointHeight - fromRect.y() - fromRect.height()) * sy, fromRect.width() * sx,
                  fromRect.height() * sy);
}

}  // namespace detail

using detail::drawRaster;
using detail::isZeroRect;
using detail::sourcePixelRect;

namespace {

bool isFiniteRect(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// One draw by the two paths: opaque pictures drawn whole at full strength for the
// screen go straight to the painter; everything else with the operation and fraction.
// `whole` says the caller asked for the whole picture even where fromRect has been given a size.
void drawOne(const Image& self, QPainter& painter, const QRectF& rect, const QRectF& fromRect, bool whole,
             unsigned operation, double fraction, bool upsideDown) {
    const ImageRepPtr rep = bestRepresentation(self);
    if (!rep) return;
    const QImage& pixels = rep->displayBitmap();
    if (pixels.isNull()) return;
    const QRectF source = sourcePixelRect(self, pixels, fromRect);
    // An empty source would read as "the rest of the raster" to QPainter.
    if (!(source.width() > 0) || !(source.height() > 0)) return;
    if (operation == CompositeSourceOver && fraction >= 1.0 && whole && !hasAlpha(self) &&
        isDrawingToScreen(painter)) {
        drawRaster(painter, pixels, rect, QRectF(0, 0, pixels.width(), pixels.height()), upsideDown);
        return;
    }
    painter.save();
    painter.setCompositionMode(compositionModeForOperation(operation));
    painter.setOpacity(painter.opacity() * std::clamp(fraction, 0.0, 1.0));
    drawRaster(painter, pixels, rect, source, upsideDown);
    painter.restore();
}

// More tiles than this are drawn as one pattern fill. The picture view paints 25
// times a second, and a 1-by-1 picture tiled over a screen would be two million draws.
constexpr double MaxSeparateTiles = 64;

// What of the painter's device can show, in its logical coordinates; empty when nothing can.
QRectF visibleArea(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    if (!device) return QRectF();
    bool invertible = false;
    const QTransform fromDevice = painter.combinedTransform().inverted(&invertible);
    if (!invertible) return QRectF();
    QRectF area = fromDevice.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping()) area &= painter.clipBoundingRect();
    return area;
}

// The colour of a small raster whose pixels are all one opaque colour; none otherwise
// (larger rasters are not scanned on every paint).
std::optional<QRgb> opaqueUniformColour(const QImage& raster) {
    constexpr qint64 MaxScannedPixels = 64 * 64;
    if (qint64(raster.width()) * raster.height() > MaxScannedPixels) return std::nullopt;
    const QRgb first = raster.pixel(0, 0);
    if (qAlpha(first) != 255) return std::nullopt;
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x)
            if (raster.pixel(x, y) != first) return std::nullopt;
    return first;
}

// Whether a fill of rect covers each pixel it touches wholly: without antialiasing, or
// with the rect's edges on whole device pixels and no clip of the painter's own.
bool fillsWholePixels(const QPainter& painter, const QRectF& rect) {
    if (!painter.testRenderHint(QPainter::Antialiasing)) return true;
    const QTransform& m = painter.combinedTransform();
    if (m.type() > QTransform::TxScale || painter.hasClipping()) return false;
    const QRectF device = m.mapRect(rect);
    auto whole = [](double v) { return v == std::round(v); };
    return whole(device.left()) && whole(device.top()) && whole(device.right()) && whole(device.bottom());
}

// Tiles of tw by th from (x0, y0) covering `covered`, as one fill with the source as
// its pattern. Only the part that can show is filled, and the pattern is anchored at
// the tile corner nearest to it, so the coordinates handed to Qt stay within the
// device however far away or small the tiles are. A pattern bigger than a tile on the
// screen is first scaled down to the tile's size in pixels: each paint then costs the
// pixels filled, not the tiles or the picture's size, and a tile below one pixel
// becomes the picture's mean colour.
void drawTilePattern(const Image& self, QPainter& painter, const QRectF& covered, double x0, double y0, double tw,
                     double th, const QRectF& fromRect, unsigned operation, double fraction, bool upsideDown) {
    const ImageRepPtr rep = bestRepresentation(self);
    if (!rep) return;
    const QImage& pixels = rep->displayBitmap();
    if (pixels.isNull()) return;
    const QRect source = sourcePixelRect(self, pixels, fromRect).toAlignedRect() & pixels.rect();
    if (source.isEmpty()) return;
    const QRectF fill = covered & visibleArea(painter);
    if (fill.isEmpty()) return;

    QImage pattern = source == pixels.rect() ? pixels : pixels.copy(source);
    if (isDrawingToScreen(painter)) {
        const QTransform& m = painter.combinedTransform();
        const double deviceWidth = tw * std::hypot(m.m11(), m.m12());
        const double deviceHeight = th * std::hypot(m.m21(), m.m22());
        const int w = int(std::clamp(std::ceil(deviceWidth), 1.0, double(pattern.width())));
        const int h = int(std::clamp(std::ceil(deviceHeight), 1.0, double(pattern.height())));
        if (w < pattern.width() || h < pattern.height()) {
            pattern = pattern.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    // A pattern one pixel wide (or high) looks the same at any period in that direction.
    const double sx = pattern.width() > 1 ? tw / pattern.width() : 1.0;
    const double sy = pattern.height() > 1 ? th / pattern.height() : 1.0;
    const double ox = x0 + std::floor((fill.left() - x0) / tw) * tw;
    const double oy = y0 + std::floor((fill.top() - y0) / th) * th;
    QTransform patternToPoints;
    // Upright puts the raster's first row at each tile's top edge (y up).
    if (upsideDown) {
        patternToPoints.translate(ox, oy);
        patternToPoints.scale(sx, sy);
    } else {
        patternToPoints.translate(ox, oy + th);
        patternToPoints.scale(sx, -sy);
    }
    QBrush brush(pattern);
    brush.setTransform(patternToPoints);
    const double opacity = painter.opacity() * std::clamp(fraction, 0.0, 1.0);
    // A pattern of one opaque colour paints what a plain fill of that colour paints, at a
    // fraction of the cost (a 1-by-1 picture over the screen is common: a server's error
    // picture). Only drawn whole over what is there and over whole pixels: the plain
    // fill rounds a partly covered pixel, a fraction or another operation otherwise.
    if (operation == CompositeSourceOver && opacity >= 1.0 && isDrawingToScreen(painter) &&
        fillsWholePixels(painter, fill)) {
        if (const std::optional<QRgb> colour = opaqueUniformColour(pattern)) brush = QColor::fromRgb(*colour);
    }
    painter.save();
    painter.setCompositionMode(compositionModeForOperation(operation));
    painter.setOpacity(opacity);
    painter.fillRect(fill, brush);
    painter.restore();
}

// Three box passes come close to the soft edge of a Gaussian.
void boxBlur(QImage& image, int radius) {
    if (radius <= 0) return;
    const int w = image.width(), h = image.height();
    std::vector<quint32> line(std::size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w, length = horizontal ? w : h;
        for (int i = 0; i < count; ++i) {
            auto at = [&](int j) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(i))[j]
                                  : reinterpret_cast<QRgb*>(image.scanLine(j))[i];
            };
            for (int j = 0; j < length; ++j) line[std::size_t(j)] = at(j);
            int sum[4] = {0, 0, 0, 0};
            auto add = [&](int j, int sign) {
                if (j < 0 || j >= length) return;
                const quint32 p = line[std::size_t(j)];
                for (int c = 0; c < 4; ++c) sum[c] += sign * int((p >> (8 * c)) & 0xFF);
            };
            for (int j = -radius; j < radius; ++j) add(j, 1);
            const int span = 2 * radius + 1;
            for (int j = 0; j < length; ++j) {
                add(j + radius, 1);
                quint32 out = 0;
                for (int c = 0; c < 4; ++c) out |= quint32(sum[c] / span) << (8 * c);
                at(j) = out;
                add(j - radius, -1);
            }
        }
    };
    for (int n = 0; n < 3; ++n) {
        pass(true);
        pass(false);
    }
}

// The largest shadow layer built, in pixels; larger rects get a coarser layer,
// which the blur hides.
constexpr double MaxShadowPixels = 4.0 * 1024 * 1024;

void drawShadow(const Image& self, QPainter& painter, const QRectF& rect, bool upsideDown, double fraction,
                const Shadow& shadow) {
    const ImageRepPtr rep = bestRepresentation(self);
    if (!rep || rect.width() <= 0 || rect.height() <= 0) return;
    const QImage& pixels = rep->displayBitmap();
    const QColor color = shadow.color.qColor();
    if (pixels.isNull() || !color.isValid()) return;

    const QTransform& t = painter.worldTransform();
    double scale = std::sqrt(std::abs(t.determinant()));
    if (!(scale > 0)) return;
    const double blur = std::max(0.0, shadow.blurRadius);
    const double area = (rect.width() + 2 * blur + 2) * (rect.height() + 2 * blur + 2) * scale * scale;
    if (area > MaxShadowPixels) scale *= std::sqrt(MaxShadowPixels / area);
    const int pad = int(std::ceil(blur * scale)) + 1;
    const int w = int(std::ceil(rect.width() * scale)) + 2 * pad;
    const int h = int(std::ceil(rect.height() * scale)) + 2 * pad;

    QImage layer(w, h, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        const QRectF inner(pad, pad, rect.width() * scale, rect.height() * scale);
        if (upsideDown) {
            lp.translate(0, inner.y() + inner.bottom());
            lp.scale(1, -1);
        }
        lp.drawImage(inner, pixels);
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        lp.fillRect(layer.rect(), color);
    }
    boxBlur(layer, int(std::lround(blur * scale / 2)));

    const double padPoints = pad / scale;
    const QRectF target(rect.x() - padPoints + shadow.offset.width(), rect.y() - padPoints + shadow.offset.height(),
                        w / scale, h / scale);
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(fraction, 0.0, 1.0));
    drawRaster(painter, layer, target, QRectF(0, 0, w, h), false);
    painter.restore();
}

}  // namespace

void drawInRect(const Image& self, QPainter& painter, const QRectF& rect, const QRectF& fromRect,
                unsigned operation, double fraction) {
    drawOne(self, painter, rect, fromRect, isZeroRect(fromRect), operation, fraction, self.isFlipped());
}

void drawCenteredInRect(const Image& self, QPainter& painter, const QRectF& rect, const QRectF& fromRect,
                        unsigned operation, double fraction) {
    QRectF source = fromRect;
    if (source.width() == 0 && source.height() == 0) source.setSize(self.size());
    const QRectF dest(rect.x() + (rect.width() - source.width()) * 0.5,
                      rect.y() + (rect.height() - source.height()) * 0.5, source.width(), source.height());
    drawOne(self, painter, dest, source, isZeroRect(fromRect), operation, fraction, self.isFlipped());
}

void drawInRect(const Image& self, QPainter& painter, const QRectF& rect, const QRectF& fromRect,
                unsigned operation, double fraction, bool tileHorizontally, bool tileVertically, bool centered) {
    QSizeF source = fromRect.size();
    if (source.width() == 0 && source.height() == 0) source = self.size();
    const bool upsideDown = self.isFlipped();
    if (!tileHorizontally && !tileVertically) {
        drawOne(self, painter, rect, fromRect, isZeroRect(fromRect), operation, fraction, upsideDown);
        return;
    }
    const double tw = tileHorizontally ? source.width() : rect.width();
    const double th = tileVertically ? source.height() : rect.height();
    // A tile that does not advance would never end the loops.
    if (!(tw > 0) || !(th > 0) || !isFiniteRect(rect) || !std::isfinite(tw) || !std::isfinite(th)) return;

    double x0 = rect.x(), y0 = rect.y();
    if (centered) {
        auto oddCount = [](double length, double tile) {
            double n = std::ceil(length / tile);
            if (std::fmod(n, 2.0) == 0) n += 1;
            return n;
        };
        if (tileHorizontally) x0 = rect.x() - (oddCount(rect.width(), tw) * tw - rect.width()) / 2;
        if (tileVertically) y0 = rect.y() - (oddCount(rect.height(), th) * th - rect.height()) / 2;
    }
    const double right = rect.x() + rect.width(), top = rect.y() + rect.height();
    const double columns = std::ceil((right - x0) / tw), rows = std::ceil((top - y0) / th);
    if (!(columns > 0) || !(rows > 0)) return;
    if (columns * rows > MaxSeparateTiles) {
        drawTilePattern(self, painter, QRectF(x0, y0, columns * tw, rows * th), x0, y0, tw, th, fromRect, operation,
                        fraction, upsideDown);
        return;
    }
    // A tile far smaller than its coordinates does not move them: such a loop ends.
    for (double x = x0; x < right;) {
        for (double y = y0; y < top;) {
            drawOne(self, painter, QRectF(x, y, tw, th), fromRect, isZeroRect(fromRect), operation, fraction,
                    upsideDown);
            const double next = y + th;
            if (!(next > y)) break;
            y = next;
        }
        const double next = x + tw;
        if (!(next > x)) break;
        x = next;
    }
}

void drawScaledInRect(const Image& self, QPainter& painter, const QRectF& rect, bool flip, unsigned operation,
                      double fraction) {
    // Qt scales every raster to the rect, so the scales-when-resized switch needs no toggling.
    drawOne(self, painter, rect, QRectF(), true, operation, fraction, flip != self.isFlipped());
}

bool drawScaledInRect(const Image& self, QPainter& painter, const QRectF& rect, bool flip, unsigned operation,
                      double fraction, const std::optional<Shadow>& shadow) {
    if (!shadow || !isDrawingToScreen(painter)) {
        drawScaledInRect(self, painter, rect, flip, operation, fraction);
        return false;
    }
    painter.save();
    drawShadow(self, painter, rect, flip != self.isFlipped(), fraction, *shadow);
    drawScaledInRect(self, painter, rect, flip, operation, fraction);
    painter.restore();
    return true;
}

bool drawScaledInRectWithShadow(const Image& self, QPainter& painter, const QRectF& rect, bool flip,
                                unsigned operation, bool withShadow) {
    return drawScaledInRect(self, painter, rect, flip, operation, 1.0,
                            withShadow ? std::optional<Shadow>(imageShadow()) : std::nullopt);
}

void drawFlippedInRect(const Image& self, QPainter& painter, const QRectF& rect, unsigned operation,
                       double fraction) {
    drawOne(self, painter, rect, QRectF(), true, operation, fraction, !self.isFlipped());
}

bool drawBestRepresentationInRect(const Image& self, QPainter& painter, const QRectF& rect) {
    const ImageRepPtr rep = bestRepresentation(self);
    if (!rep || rep->displayBitmap().isNull()) return false;
    const QImage& pixels = rep->displayBitmap();
    drawRaster(painter, pixels, rect, QRectF(0, 0, pixels.width(), pixels.height()), false);
    return true;
}

}  // namespace orvel
