/*
 * Changes pictures in two ways. The in-place operations hand each bitmap representation's view to
 * the filter of the same name for a single bitmap, mostly through forEachBitmap; gray and red
 * variants first narrow down to the sample1 form. The derived pictures are painted instead: a new
 * raster is made by imageByDrawing, the source is drawn with drawAtOrigin, and a fill or a second
 * drawing combines with it under a compositing operation. Plus-darker leaves that path for
 * paintPlusDarker, which works on the raster's bytes. tintWithColor joins both ways, painting a
 * new raster and then putting it in place of the old representations.
 */
#include "filters/ImageFilters.h"

#include "images/ImageCopies.h"
#include "images/ImageDrawing.h"
#include "images/ImageLoading.h"

#include <algorithm>
#include <functional>

namespace orvel {

namespace {

// Calls the operation with the view of every bitmap representation, walking the
// list as it stood when the call began.
template <typename Operation>
void forEachBitmap(Image& self, Operation operation) {
    const QList<ImageRepPtr> reps = self.representations();
    for (const ImageRepPtr& rep : reps)
        if (rep->isKindOf(ImageRep::Kind::Bitmap)) operation(bitmapView(*rep));
}

}  // namespace

// One suitable representation is enough, so true does not promise that the others can be filtered.
// An empty list gives false.
bool canFilter(const Image& self) {
    for (const ImageRepPtr& rep : self.representations())
        if (canFilter(*rep)) return true;
    return false;
}

void makeTransparentGray(Image& self, float gray, float threshhold) {
    makeTransparentRed(self, gray, gray, gray, threshhold);
}

void makeTransparentRed(Image& self, float red, float green, float blue, float threshhold) {
    makeTransparentSample1(self, red, green, blue, 0, threshhold);
}

void makeTransparentSample1(Image& self, float sample1, float sample2, float sample3, float sample4,
                            float threshhold) {
    // The loop needs its own list because the body removes and adds representations. Replacements
    // are not visited again: from [A, B], both without alpha, the picture goes to [B, A'] and then
    // to [A', B'].
    const QList<ImageRepPtr> reps = self.representations();
    for (const ImageRepPtr& rep : reps) {
        if (!rep->isKindOf(ImageRep::Kind::Bitmap)) continue;
        ImageRepPtr target = rep;
        if (!rep->hasAlpha()) {
            target = bitmapImageRepWithAlpha(*rep);
            // The copy is made before the original is removed, so a failed copy leaves the
            // original in the picture.
            if (!target) continue;
            self.removeRepresentation(rep);
            self.addRepresentation(target);
        }
        makeTransparentSample1(bitmapView(*target), sample1, sample2, sample3, sample4, threshhold);
    }
}

void tintGray(Image& self, float gray) { tintRed(self, gray, gray, gray); }

// A red, green, blue tint has no fourth colour, so sample4 is passed as 0.
void tintRed(Image& self, float red, float green, float blue) { tintSample1(self, red, green, blue, 0); }

void tintSample1(Image& self, float sample1, float sample2, float sample3, float sample4) {
    forEachBitmap(self, [&](const BitmapView& v) { tintSample1(v, sample1, sample2, sample3, sample4); });
}

// The three strengths pair their own table with divisor 4, 2 or 1 and no offset. A weighted sum of
// 600 gives 600 / 4 = 150 here.
void sharpenLight(Image& self) { applyMatrixFilter(self, filterMatrix::sharpenLight, 4, 0); }
void sharpenMedium(Image& self) { applyMatrixFilter(self, filterMatrix::sharpenMedium, 2, 0); }
void sharpenStrong(Image& self) { applyMatrixFilter(self, filterMatrix::sharpenStrong, 1, 0); }

// The size must be odd, at least 3, at most MaxFilterWindow and no larger than either side of the
// bitmap; otherwise that bitmap is left alone. Medians are computed only where the window fits, so
// size 5 computes none in the outer two rows and columns.
void medianFilter(Image& self, quint64 size) {
    forEachBitmap(self, [&](const BitmapView& v) { medianFilter(v, size); });
}

// With add the edge strength is added to the old sample and capped at 255, without it the strength
// replaces the sample. Gradients of 90 and -150 give 150 / 3 = 50, so a sample of 220 becomes 255
// or 50, limited to the pixel's alpha where there is one.
void edgeDetect(Image& self, bool add) {
    forEachBitmap(self, [&](const BitmapView& v) { edgeDetect(v, add); });
}

void grayScale(Image& self, bool blackAndWhite, quint64 threshhold) {
    forEachBitmap(self, [&](const BitmapView& v) { grayScale(v, blackAndWhite, threshhold); });
}

// Darkens every second row, counted upwards from the last but one: a height of 5 changes rows 3
// and 1. Colours are shifted right by depth, so 200 becomes 100 at depth 1, and a depth above 7
// gives 0. Alpha is kept.
void applyInterlaceFilter(Image& self, quint64 depth) {
    forEachBitmap(self, [&](const BitmapView& v) { applyInterlaceFilter(v, depth); });
}

void applyPixelFilter(Image& self, PixelFilterCallback callback) {
    forEachBitmap(self, [&](const BitmapView& v) { applyPixelFilter(v, callback); });
}

void applySampleFilter(Image& self, SampleFilterCallback callback) {
    forEachBitmap(self, [&](const BitmapView& v) { applySampleFilter(v, callback); });
}

void applyNormalizeFilter(Image& self, NormalizeFilterCallback callback, bool mono) {
    forEachBitmap(self, [&](const BitmapView& v) { applyNormalizeFilter(v, callback, mono); });
}

void applyStatisticalFilter(Image& self, StatisticalFilterCallback callback, bool mono) {
    forEachBitmap(self, [&](const BitmapView& v) { applyStatisticalFilter(v, callback, mono); });
}

// The matrix holds nine weights, row by row from the top left neighbour. A null matrix or a zero
// divisor changes nothing. A callback receives the offset quotient, the unfiltered sample and the
// division's remainder: sum 10, divisor 4 and offset 1 give it 3 and remainder 2.
void applyMatrixFilter(Image& self, const qint32* matrix, qint32 divisor, qint32 offset,
                       MatrixFilterCallback callback) {
    forEachBitmap(self, [&](const BitmapView& v) { applyMatrixFilter(v, matrix, divisor, offset, callback); });
}

// The tables lie one after another with size * size weights each, so count 2 and size 3 need 18
// values, the second table starting at index 9.
void applyMatrixesFilter(Image& self, const qint32* matrixes, quint64 count, quint64 size, qint32 divisor,
                         qint32 offset, MatrixFilterCallback callback) {
    forEachBitmap(self, [&](const BitmapView& v) {
        applyMatrixesFilter(v, matrixes, count, size, divisor, offset, callback);
    });
}

void scaleWithDivisor(Image& self, float divisor, float offset) {
    forEachBitmap(self, [&](const BitmapView& v) { scaleWithDivisor(v, divisor, offset); });
}

namespace {

// Adds what `paint` draws (through a painter set up as the given one) to the painter's
// raster with plus-darker: max(0, s + d - 1) on each premultiplied component, alpha
// included, so a colour never passes its alpha.
void paintPlusDarker(QPainter& painter, const std::function<void(QPainter&)>& paint) {
    QImage* canvas = painter.device() && painter.device()->devType() == QInternal::Image
                         ? static_cast<QImage*>(painter.device())
                         : nullptr;
    // The loop below treats each pixel as four premultiplied bytes, so on another device or format
    // nothing is drawn.
    if (!canvas || canvas->format() != QImage::Format_ARGB32_Premultiplied) return;
    QImage layer(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
        // The scope ends this painter before the layer's rows are read. The transform is carried
        // over so that the layer's pixels line up with the canvas.
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        layerPainter.setWorldTransform(painter.worldTransform());
        paint(layerPainter);
    }
    // Runs over the whole canvas, not just the painted part: 200 with 100 gives 45, while 200
    // under an unpainted layer pixel gives 0.
    for (int y = 0; y < canvas->height(); ++y) {
        uchar* d = canvas->scanLine(y);
        const uchar* s = layer.constScanLine(y);
        for (qsizetype i = 0; i < qsizetype(canvas->width()) * 4; ++i) d[i] = uchar(std::max(0, d[i] + s[i] - 255));
    }
}

void fillWithOperation(QPainter& painter, const QRectF& rect, const Color& color, unsigned operation) {
    auto fill = [&](QPainter& p) { p.fillRect(rect, color.brush()); };
    if (operation == CompositePlusDarker) {
        paintPlusDarker(painter, fill);
        return;
    }
    // Save and restore keep the composition mode from reaching later drawing with this painter.
    painter.save();
    painter.setCompositionMode(compositionModeForOperation(operation));
    fill(painter);
    painter.restore();
}

// The picture at (0, 0) and its own size.
void drawAtOrigin(QPainter& painter, const Image& image, unsigned operation) {
    const QRectF rect(QPointF(0, 0), image.size());
    // On the empty layer source-over leaves the picture's own pixels, which are then combined with
    // the canvas.
    if (operation == CompositePlusDarker) {
        paintPlusDarker(painter, [&](QPainter& p) { drawInRect(image, p, rect, QRectF(), CompositeSourceOver, 1.0); });
        return;
    }
    drawInRect(image, painter, rect, QRectF(), operation, 1.0);
}

// A new picture of the size, painted by `draw`; held as a drawn (cached) raster, as
// pictures drawn into are, unless another kind is asked for.
ImagePtr drawnImage(const QSizeF& size, const std::function<void(QPainter&)>& draw,
                    ImageRep::Kind kind = ImageRep::Kind::Cached) {
    return imageByDrawing(size, true, ImageInterpolationDefault, false, kind, draw);
}

// The picture painted over and then filled with the colour under the operation.
ImagePtr tintedCopy(const Image& self, const Color& color, unsigned operation,
                    ImageRep::Kind kind = ImageRep::Kind::Cached) {
    return drawnImage(
        self.size(),
        [&](QPainter& painter) {
            drawAtOrigin(painter, self, CompositeSourceOver);
            fillWithOperation(painter, QRectF(QPointF(0, 0), self.size()), color, operation);
        },
        kind);
}

bool hasRaster(const Image& self) {
    for (const ImageRepPtr& rep : self.representations())
        if (rep->isRaster() && !rep->bitmap().isNull()) return true;
    return false;
}

}  // namespace

void tintWithColor(Image& self, const Color& color) { tintWithColor(self, color, CompositeSourceAtop); }

void tintWithColor(Image& self, const Color& color, unsigned operation) {
    if (color.isNull() || !hasRaster(self)) return;
    // Drawn in its own orientation (the flipped flag stays to show it), and kept a
    // bitmap picture, so it can still be filtered.
    Image upright = self;
    upright.setFlipped(false);
    const ImagePtr drawn = tintedCopy(upright, color, operation, ImageRep::Kind::Bitmap);
    // The old representations go only once the new raster exists, so a failed drawing leaves the
    // picture as it was.
    if (!drawn) return;
    removeAllRepresentations(self);
    self.addRepresentation(drawn->representations().front());
}

ImagePtr tintedImageWithColor(const ImagePtr& self, const Color& color) {
    return tintedImageWithColor(self, color, CompositeSourceAtop);
}

ImagePtr tintedImageWithColor(const ImagePtr& self, const Color& color, unsigned operation) {
    if (!self || color.isNull()) return self;
    return tintedCopy(*self, color, operation);
}

ImagePtr croppedImage(const Image& self, const QPainterPath& path, bool shouldAntialias) {
    return imageByDrawing(self.size(), shouldAntialias, ImageInterpolationDefault, false, ImageRep::Kind::Cached,
                          [&](QPainter& painter) {
                              // The black only lays down coverage as alpha; source-in then
                              // replaces it with the picture scaled by that alpha. An edge pixel
                              // half covered by the path keeps half the picture's opacity.
                              painter.fillPath(path, Qt::black);
                              drawAtOrigin(painter, self, CompositeSourceIn);
                          });
}

// One of the two excesses is zero for each component, so adding them gives the absolute
// difference. For opaque samples 200 and 120 the negatives are 55 and 135: 135 + 200 - 255 = 80,
// 55 + 120 - 255 is held to 0, and the sum is 80.
ImagePtr differenceFromImage(const ImagePtr& self, const ImagePtr& other) {
    if (!self || !other) return self;
    const ImagePtr negativeSelf = negativeImage(*self), negativeOther = negativeImage(*other);
    // Each side's excess over the other, max(0, a - b), as b's negative plus-darker a.
    auto excess = [&](const Image& a, const ImagePtr& negativeB) {
        return drawnImage(self->size(), [&](QPainter& painter) {
            if (negativeB) drawAtOrigin(painter, *negativeB, CompositeCopy);
            drawAtOrigin(painter, a, CompositePlusDarker);
        });
    };
    const ImagePtr otherOverSelf = excess(*other, negativeSelf);
    const ImagePtr selfOverOther = excess(*self, negativeOther);
    if (!otherOverSelf || !selfOverOther) return self;
    const ImagePtr result = drawnImage(self->size(), [&](QPainter& painter) {
        drawAtOrigin(painter, *otherOverSelf, CompositeCopy);
        drawAtOrigin(painter, *selfOverOther, CompositePlusLighter);
    });
    return result ? result : self;
}

ImagePtr negativeImage(const Image& self) {
    const QList<ImageRepPtr>& reps = self.representations();
    // The empty test must come first, since front() needs an element. Later representations are
    // not tried when the first is no bitmap.
    if (reps.isEmpty() || !reps.front()->isKindOf(ImageRep::Kind::Bitmap)) return nullptr;
    const ImageRepPtr negative = negativeImageRep(*reps.front());
    if (!negative) return nullptr;
    auto image = std::make_shared<Image>(self.size());
    image->addRepresentation(negative);
    return image;
}

// The order is what componentImage's index relies on.
const QList<Color>& colors() {
    static const QList<Color> compColors{Color::calibratedRGB(0, 1, 1), Color::calibratedRGB(1, 0, 1),
                                         Color::calibratedRGB(1, 1, 0)};
    return compColors;
}

// Plus-darker with a full component keeps the picture's value and with a zero one clears it. Index
// 0 fills with cyan, so an opaque (200, 100, 50) becomes (0, 100, 50); the opaque fill keeps alpha
// too.
ImagePtr componentImage(const Image& self, qint64 index) {
    if (index < 0 || index > 2) return nullptr;
    const ImagePtr tinted = tintedCopy(self, colors()[index], CompositePlusDarker);
    if (!tinted) return nullptr;
    return drawnImage(self.size(), [&](QPainter& painter) { drawAtOrigin(painter, *tinted, CompositeSourceOver); });
}

ImagePtr redImage(const Image& self) { return componentImage(self, 0); }
ImagePtr greenImage(const Image& self) { return componentImage(self, 1); }
ImagePtr blueImage(const Image& self) { return componentImage(self, 2); }

// Source atop keeps the picture's alpha, so an opaque colour replaces the colours entirely and a
// half transparent pixel stays half transparent.
ImagePtr alphaMaskWithColor(const Image& self, const Color& color) {
    return tintedCopy(self, color, CompositeSourceAtop);
}

}  // namespace orvel
