// The bitmap filters whose result for a pixel depends on its neighbours: the 3 x 3
// and n x n convolutions, the n x n median and edge detection; and two row-based or
// measuring operations beside them, the interlace filter and the brightness and
// deviation of a rectangle.
//
// Each works on a BitmapView (see BitmapFilters.h) and reads its neighbourhoods from a
// private copy of the pixels (the 3 x 3 operations copy each row just before they
// write it), so every result depends on unfiltered samples only. Border pixels keep
// their values, and so does alpha; colours that end above their pixel's alpha are
// limited to it.
#pragma once

#include "filters/BitmapFilters.h"

#include <QRectF>

namespace orvel {

// Optional callback of the convolutions: gets offset + sum / divisor, the unfiltered
// centre sample and the remainder of the division; its answer is limited to 0 to 255.
using MatrixFilterCallback = qint32 (*)(qint32 value, qint32 centre, qint64 remainder);

// The largest window side of the n x n operations.
inline constexpr quint64 MaxFilterWindow = 255;

// 3 x 3 convolution with the nine coefficients row by row (row 0 is the row above
// the pixel, column 0 the pixel to its left): each interior colour sample becomes
// offset + sum / divisor (the quotient truncated towards zero), limited to 0 to 255.
// Nothing for divisor 0.
void applyMatrixFilter(const BitmapView& self, const qint32* matrix, qint32 divisor, qint32 offset,
                       MatrixFilterCallback callback = nullptr);
// n x n convolution with count consecutive tables of n x n coefficients, each
// evaluated on the unfiltered samples, so the last one's result remains. Nothing
// unless n is odd, 3 to MaxFilterWindow, and the divisor is not 0.
void applyMatrixesFilter(const BitmapView& self, const qint32* matrixes, quint64 count, quint64 size,
                         qint32 divisor, qint32 offset, MatrixFilterCallback callback = nullptr);

// Each interior colour sample becomes the median of its n x n window. Nothing unless
// n is odd, 3 to MaxFilterWindow.
void medianFilter(const BitmapView& self, quint64 size);

// Prewitt edges: the larger of the horizontal and vertical differences, divided by
// 3; added to the picture (limited to 255) when add is set, else replacing it.
void edgeDetect(const BitmapView& self, bool add);

// Darkens every second row counted from the bottom one (which stays) by shifting its
// colour samples right by depth bits; 0 from depth 8 on.
void applyInterlaceFilter(const BitmapView& self, quint64 depth);

// Brightness (0 to 1) and the mean absolute and root-square deviation of the pixels'
// values from their mean (as fractions of 255) over the rectangle, whose origin is
// the top-left pixel, truncated to whole pixels and cut to the picture. Answers false,
// writing nothing, when the view cannot be filtered or nothing of the rectangle
// lies on the picture. Results are written only where a pointer is given.
bool entropy(const BitmapView& self, float* entropy, float* entropySquare, float* brightness, const QRectF& inRect);

}  // namespace orvel
