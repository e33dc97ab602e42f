// The bitmap filters' view of a raster and the point operations on it: lookup tables,
// scaling, histogram and normalising tables, sample and pixel callbacks, clearing,
// gray and black-and-white, colour-keyed transparency, tinting, sharpening, and the
// copies with an added alpha channel or inverted colours.
//
// Every operation works in place on a BitmapView and leaves a view it cannot filter
// unchanged. A view is filterable when its samples are meshed, 8 bits wide, a whole
// number of bytes make a pixel, and its alpha, when it has one, is the last byte of a
// pixel and premultiplied. The first colour sample is red (or gray), so of the
// rasters a QImage holds only RGBA8888_Premultiplied, RGB888 and Grayscale8 qualify;
// ARGB32 and its relatives lie in memory as blue, green, red, alpha.
//
// On a view with alpha, every operation that changes colours limits each colour
// sample to its pixel's alpha afterwards: a premultiplied colour above its alpha is
// no colour at all and composites wrongly. Opaque pixels never change by that rule.
//
// The caller holds the raster exclusively while an operation runs. The single
// precision formulas are computed as written, without fused multiply-adds, so that
// every processor gives the same values.
#pragma once

#include "images/Image.h"

#include <QImage>

#include <cstdint>

namespace orvel {

// A raster as the filters walk it; it owns nothing. Rows lie bytesPerRow apart, the
// first row in memory being the top of the picture; pixels lie bytesPerPixel (B)
// apart from a row's start. With alpha, the first B - 1 bytes of a pixel are its
// colour samples and the last its alpha; without, all B are colour samples.
struct BitmapView {
    unsigned char* data = nullptr;
    qint64 width = 0;
    qint64 height = 0;
    qint64 bytesPerRow = 0;
    qint64 bytesPerPixel = 0;
    bool alpha = false;
    bool premultiplied = true;
    bool planar = false;
    int bitsPerSample = 8;

    // C, the colour samples of a pixel.
    qint64 colorSamples() const { return alpha ? bytesPerPixel - 1 : bytesPerPixel; }
    unsigned char* row(qint64 y) const { return data + y * bytesPerRow; }
};

// The view of a bitmap representation's raster, written through QImage::bits() (a
// shared raster is detached here, once). Representations that are not bitmaps and
// rasters in other formats give an empty view, which cannot be filtered.
BitmapView bitmapView(ImageRep& rep);
BitmapView bitmapView(QImage& raster);

bool canFilter(const BitmapView& self);
// A bitmap representation whose raster the filters take.
bool canFilter(const ImageRep& self);

// Callbacks handed in by callers.
// Once per pixel: its first byte (writable), C, and x, y as applyPixelFilter says.
using PixelFilterCallback = void (*)(unsigned char* pixel, quint64 colorSamples, qint64 x, qint64 y);
// Once per colour channel (or once in mono mode): fills the table from the histogram
// and answers whether to apply it.
using StatisticalFilterCallback = bool (*)(const BitmapView& rep, quint64 channel, const qint32* histogram,
                                           unsigned char* table);
// Once per level from 255 down to 0: the level's new value.
using SampleFilterCallback = unsigned char (*)(qint64 value);
// Once per level from 255 down to 0, with the range found.
using NormalizeFilterCallback = unsigned char (*)(qint64 value, qint64 minimum, qint64 maximum);

// The 3 x 3 sharpening tables, row by row, for applyMatrixFilter.
namespace filterMatrix {
inline constexpr qint32 sharpenLight[9] = {0, -1, 0, -1, 8, -1, 0, -1, 0};   // divisor 4
inline constexpr qint32 sharpenMedium[9] = {0, -1, 0, -1, 6, -1, 0, -1, 0};  // divisor 2
inline constexpr qint32 sharpenStrong[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};  // divisor 1
}  // namespace filterMatrix

// Every colour sample v becomes table[v] (256 entries); alpha bytes stay. Callers
// check canFilter first.
void _applyTransformationTable(const BitmapView& self, const unsigned char* table);

// Levels: v becomes the integer part of v / divisor + (offset + 0.5), limited to 0 to
// 255. Nothing for divisor 0, or divisor 1 with offset 0; a negative divisor inverts.
void scaleWithDivisor(const BitmapView& self, float divisor, float offset);

// Histogram-driven table. Per colour channel from the last to the first (mono false),
// or once over all colour samples with the channel argument set to the samples per
// pixel, alpha counted (mono true). Nothing without a callback.
void applyStatisticalFilter(const BitmapView& self, StatisticalFilterCallback callback, bool mono);
// Stretches the range of the colour samples (mono false) or of the pixels' brightness
// (mono true) to 0 to 255, or maps through the callback given the range. Nothing for
// a picture of one value.
void applyNormalizeFilter(const BitmapView& self, NormalizeFilterCallback callback, bool mono);
void applySampleFilter(const BitmapView& self, SampleFilterCallback callback);
// Rows from the first in memory, pixels from a row's start; x counts down from
// width - 1 at the leftmost pixel, y from height - 1 at the top row.
void applyPixelFilter(const BitmapView& self, PixelFilterCallback callback);
// Every colour sample becomes the value's low byte.
void clear(const BitmapView& self, quint64 value);
// Gray: 0.299, 0.587, 0.114 of three colour samples, else their mean. Black and white:
// 255 where the gray is above the level, else 0.
void grayScale(const BitmapView& self, bool blackAndWhite, quint64 threshhold);

// Colour-keyed transparency on views with alpha of 2, 4 or 5 bytes per pixel: the
// alpha becomes d * d / D (d the largest distance of a colour sample from its key
// level, D the threshold in levels, at least 1) where that is below the pixel's
// alpha, the colours scaled with it. Colours and threshold are fractions of 255.
void makeTransparentGray(const BitmapView& self, float gray, float threshhold);
void makeTransparentRed(const BitmapView& self, float red, float green, float blue, float threshhold);
void makeTransparentSample1(const BitmapView& self, float sample1, float sample2, float sample3, float sample4,
                            float threshhold);

// Adds each channel's amount (a fraction of 255) to its samples, limited to 0 to 255;
// channels past the fourth get nothing.
void tintGray(const BitmapView& self, float gray);
void tintRed(const BitmapView& self, float red, float green, float blue);
void tintSample1(const BitmapView& self, float sample1, float sample2, float sample3, float sample4);

void sharpenLight(const BitmapView& self);
void sharpenMedium(const BitmapView& self);
void sharpenStrong(const BitmapView& self);

// A copy with alpha (every alpha 255 where the receiver had none) in
// RGBA8888_Premultiplied; a gray raster's copy carries its gray in each colour
// sample. Null unless the receiver can be filtered.
ImageRepPtr bitmapImageRepWithAlpha(const ImageRep& self);

// An inverted copy; null unless the receiver can be filtered.
ImageRepPtr negativeImageRep(const ImageRep& self);
// In place, by the layout each names (1, 2, 3 or 4 bytes per pixel; nothing on a
// view of another pixel size): every colour sample v becomes 255 - v where there
// is no alpha, and alpha - v where there is, the inverse of a premultiplied colour.
// Each answers the receiver.
const BitmapView& invertRGBA(const BitmapView& self);
const BitmapView& invertRGB(const BitmapView& self);
const BitmapView& invertGreyAlpha(const BitmapView& self);
const BitmapView& invertGrey(const BitmapView& self);
// The invert operation for the view's samples per pixel, as negativeImageRep applies
// it to its copy; false, changing nothing, for counts other than 1 to 4.
bool invertSamples(const BitmapView& self);

namespace detail {
// Limits every colour sample of a view with alpha to its pixel's alpha.
void limitColorsToAlpha(const BitmapView& self);
}  // namespace detail

}  // namespace orvel
