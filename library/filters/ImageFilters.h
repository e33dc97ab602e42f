// Filtering a whole picture: each operation is forwarded to every bitmap
// representation of the picture, in their order (BitmapFilters.h and
// NeighbourhoodFilters.h say what it does there); other representations, and
// rasters the filters do not take, stay as they are. The caller holds the picture
// exclusively while an operation runs.
//
// Below them, new pictures derived by drawing: tinted, cut out, the difference of two,
// the negative, and colour separations. They paint the picture at (0, 0) and its own
// size in points into a new raster (ImageCopies.h) with the compositing operations of
// ImageDrawing.h; plus-darker, which QPainter lacks, is max(0, s + d - 1) on every
// premultiplied component.
#pragma once

#include "filters/BitmapFilters.h"
#include "filters/NeighbourhoodFilters.h"
#include "images/Colors.h"
#include "images/Image.h"

#include <QList>
#include <QPainterPath>

namespace orvel {

// Whether some representation is a bitmap the filters take.
bool canFilter(const Image& self);

// A bitmap representation without alpha is replaced by its copy with alpha (moved to
// the end of the list) before the transparency is applied to it; one that cannot be
// filtered is skipped.
void makeTransparentGray(Image& self, float gray, float threshhold);
void makeTransparentRed(Image& self, float red, float green, float blue, float threshhold);
void makeTransparentSample1(Image& self, float sample1, float sample2, float sample3, float sample4,
                            float threshhold);

void tintGray(Image& self, float gray);
void tintRed(Image& self, float red, float green, float blue);
void tintSample1(Image& self, float sample1, float sample2, float sample3, float sample4);

void sharpenLight(Image& self);
void sharpenMedium(Image& self);
void sharpenStrong(Image& self);
void medianFilter(Image& self, quint64 size);
void edgeDetect(Image& self, bool add);
void grayScale(Image& self, bool blackAndWhite, quint64 threshhold);
void applyInterlaceFilter(Image& self, quint64 depth);
void applyPixelFilter(Image& self, PixelFilterCallback callback);
void applySampleFilter(Image& self, SampleFilterCallback callback);
void applyNormalizeFilter(Image& self, NormalizeFilterCallback callback, bool mono);
void applyStatisticalFilter(Image& self, StatisticalFilterCallback callback, bool mono);
void applyMatrixFilter(Image& self, const qint32* matrix, qint32 divisor, qint32 offset,
                       MatrixFilterCallback callback = nullptr);
void applyMatrixesFilter(Image& self, const qint32* matrixes, quint64 count, quint64 size, qint32 divisor,
                         qint32 offset, MatrixFilterCallback callback = nullptr);
void scaleWithDivisor(Image& self, float divisor, float offset);

// Fills the picture's rect with the colour under the operation (source atop when not
// given: the opaque parts take the colour). The drawn raster replaces the picture's
// representations; nothing without a colour, or for a picture without a raster
// (nothing here draws PDF, EPS or PICT, and the form would be lost).
void tintWithColor(Image& self, const Color& color);
void tintWithColor(Image& self, const Color& color, unsigned operation);
// The same into a new picture; the receiver itself without a colour, null when the
// new picture cannot be made.
ImagePtr tintedImageWithColor(const ImagePtr& self, const Color& color);
ImagePtr tintedImageWithColor(const ImagePtr& self, const Color& color, unsigned operation);

// The picture inside the path (in its points, y up), transparent outside it, with
// soft edges when antialiased.
ImagePtr croppedImage(const Image& self, const QPainterPath& path, bool shouldAntialias);

// |self - other| per component, at self's size; self when there is no other or the
// drawing fails.
ImagePtr differenceFromImage(const ImagePtr& self, const ImagePtr& other);

// A picture of the same size holding the inverted copy of the first representation
// (negativeImageRep); null when that is not a bitmap the filters take.
ImagePtr negativeImage(const Image& self);

// Cyan, magenta and yellow, made once.
const QList<Color>& colors();
// The picture without the channel process colour `index` lacks (0 cyan: red, 1
// magenta: green, 2 yellow: blue); null for another index.
ImagePtr componentImage(const Image& self, qint64 index);
ImagePtr redImage(const Image& self);
ImagePtr greenImage(const Image& self);
ImagePtr blueImage(const Image& self);
// The picture's shape in one colour, with its transparency.
ImagePtr alphaMaskWithColor(const Image& self, const Color& color);

}  // namespace orvel
