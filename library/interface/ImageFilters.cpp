/*
 * Applies bitmap filters to a picture by running them on its bitmap representations one after
 * another. The filters pass their arguments through forEachBitmap to the overload that takes a
 * BitmapView; the gray and colour variants first lead to the four-sample form. The transparency
 * filter has its own loop, because it may have to swap a representation for a copy with alpha.
 * Filters work on the raster in place, so whoever shares a representation sees the change.
 */
#include "interface/ImageFilters.h"

namespace orvel {

namespace {

// Calls the operation with the view of every bitmap representation, walking the
// list as it stood when the call began.
template <typename Operation>
void forEachBitmap(Image& self, Operation operation) {
    const QList<ImageRepPtr> reps = self.representations();
    // The kind test also admits icon-ref bitmaps, while cached rasters and scalable
    // representations are passed over.
    for (const ImageRepPtr& rep : reps)
        if (rep->isKindOf(ImageRep::Kind::Bitmap)) operation(bitmapView(*rep));
}

}  // namespace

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
    // Walks a copy, because the body removes and appends; walking the live list would disturb the
    // iteration and reach the appended copies again.
    const QList<ImageRepPtr> reps = self.representations();
    for (const ImageRepPtr& rep : reps) {
        if (!rep->isKindOf(ImageRep::Kind::Bitmap)) continue;
        ImageRepPtr target = rep;
        if (!rep->hasAlpha()) {
            target = bitmapImageRepWithAlpha(*rep);
            // The removal comes after this check, so a representation whose copy fails stays in
            // the picture.
            if (!target) continue;
            self.removeRepresentation(rep);
            // With A lacking alpha and B having it, the list A, B becomes B and the copy of A.
            self.addRepresentation(target);
        }
        makeTransparentSample1(bitmapView(*target), sample1, sample2, sample3, sample4, threshhold);
    }
}

void tintGray(Image& self, float gray) { tintRed(self, gray, gray, gray); }

void tintRed(Image& self, float red, float green, float blue) { tintSample1(self, red, green, blue, 0); }

void tintSample1(Image& self, float sample1, float sample2, float sample3, float sample4) {
    forEachBitmap(self, [&](const BitmapView& v) { tintSample1(v, sample1, sample2, sample3, sample4); });
}

// The three sharpening strengths use their own matrices with divisors 4, 2 and 1, offset 0 and no
// callback.
void sharpenLight(Image& self) { applyMatrixFilter(self, filterMatrix::sharpenLight, 4, 0); }
void sharpenMedium(Image& self) { applyMatrixFilter(self, filterMatrix::sharpenMedium, 2, 0); }
void sharpenStrong(Image& self) { applyMatrixFilter(self, filterMatrix::sharpenStrong, 1, 0); }

void medianFilter(Image& self, quint64 size) {
    forEachBitmap(self, [&](const BitmapView& v) { medianFilter(v, size); });
}

void edgeDetect(Image& self, bool add) {
    forEachBitmap(self, [&](const BitmapView& v) { edgeDetect(v, add); });
}

void grayScale(Image& self, bool blackAndWhite, quint64 threshhold) {
    forEachBitmap(self, [&](const BitmapView& v) { grayScale(v, blackAndWhite, threshhold); });
}

void applyInterlaceFilter(Image& self, quint64 depth) {
    forEachBitmap(self, [&](const BitmapView& v) { applyInterlaceFilter(v, depth); });
}

// The callback serves each bitmap representation in turn, so anything it keeps between calls
// carries over from one to the next.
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

// The same matrix pointer serves all representations, so it must stay valid until the call
// returns.
void applyMatrixFilter(Image& self, const qint32* matrix, qint32 divisor, qint32 offset,
                       MatrixFilterCallback callback) {
    forEachBitmap(self, [&](const BitmapView& v) { applyMatrixFilter(v, matrix, divisor, offset, callback); });
}

void applyMatrixesFilter(Image& self, const qint32* matrixes, quint64 count, quint64 size, qint32 divisor,
                         qint32 offset, MatrixFilterCallback callback) {
    forEachBitmap(self, [&](const BitmapView& v) {
        applyMatrixesFilter(v, matrixes, count, size, divisor, offset, callback);
    });
}

void scaleWithDivisor(Image& self, float divisor, float offset) {
    forEachBitmap(self, [&](const BitmapView& v) { scaleWithDivisor(v, divisor, offset); });
}

}  // namespace orvel
