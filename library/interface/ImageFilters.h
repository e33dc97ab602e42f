// Filtering a whole picture: each operation is forwarded to every bitmap
// representation of the picture, in their order (BitmapFilters.h and
// NeighbourhoodFilters.h say what it does there); other representations, and
// rasters the filters do not take, stay as they are. The caller holds the picture
// exclusively while an operation runs.
#pragma once

#include "interface/BitmapFilters.h"
#include "interface/Image.h"
#include "interface/NeighbourhoodFilters.h"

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

}  // namespace orvel
