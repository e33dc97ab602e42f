/*
 * Changes a bitmap in place by working out pixels from their neighbours, and measures the
 * brightness and spread of a rectangle of it. The convolutions, the median and the edge detection
 * first copy the pixels, then read only the copy and write only the view, so a changed pixel never
 * feeds the next one; pixels closer to the border than half a window keep their values. Alpha is
 * kept, and these filters hold the colours at or below it, as premultiplied pixels need. Input
 * that cannot be filtered leaves the picture as it was without a report; only the measurement
 * answers whether it ran.
 */
#include "interface/NeighbourhoodFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace orvel {

namespace {

// Holds a result to the range of a byte: -20 gives 0 and 300 gives 255. The convolutions work in
// wider types and narrow only here, so no value wraps round.
unsigned char limited(qint64 value) { return value <= 0 ? 0 : value >= 255 ? 255 : (unsigned char)value; }

// The unfiltered pixels, laid out as the view's rows so that offsets carry over.
struct PixelCopy {
    std::unique_ptr<unsigned char[]> bytes;
    const unsigned char* row(const BitmapView& view, qint64 y) const { return bytes.get() + y * view.bytesPerRow; }
};

PixelCopy copyPixels(const BitmapView& self) {
    // The last row counts without its padding, since a view's memory may end at its last pixel.
    // With 3 rows of 4 pixels, 4 bytes each, and 32 bytes per row, that is 2 * 32 + 16 = 80 bytes,
    // not 96. Callers have passed canFilter before they get here.
    const qint64 used = (self.height - 1) * self.bytesPerRow + self.width * self.bytesPerPixel;
    PixelCopy copy{std::make_unique_for_overwrite<unsigned char[]>(size_t(used))};
    std::memcpy(copy.bytes.get(), self.data, size_t(used));
    return copy;
}

// After a pass that computed every byte of a row's interior pixels, alpha included:
// alpha goes back to its unfiltered value and colours are limited to it.
void restoreAlpha(const BitmapView& self, unsigned char* row, const unsigned char* source, qint64 first,
                  qint64 last) {
    // Alpha is the last byte of a pixel. Both first and last are pixel numbers and are included,
    // unlike the byte range with an open end that median3Row takes.
    const qint64 B = self.bytesPerPixel, C = B - 1;
    for (qint64 x = first; x <= last; ++x) {
        unsigned char* p = row + x * B;
        const unsigned char a = source[x * B + C];
        p[C] = a;
        // The pass treated colour and alpha as unrelated bytes, so a colour may now exceed the
        // alpha put back: 180 under an alpha of 120 becomes 120.
        for (qint64 c = 0; c < C; ++c) p[c] = std::min(p[c], a);
    }
}

// One row of the 3 x 3 convolution. Sum is wide enough for every sum the table can
// make; the loops are kept apart by alpha and callback so each stays simple.
template <typename Sum, bool Alpha, bool Callback>
void convolveRow(const BitmapView& self, unsigned char* out, const unsigned char* up, const unsigned char* mid,
                 const unsigned char* down, const qint32* m, qint32 divisor, qint32 offset,
                 MatrixFilterCallback callback) {
    const qint64 B = self.bytesPerPixel, C = self.colorSamples();
    // Widening the weights here gives every product and partial sum the width of Sum. Multiplied
    // as qint32 by a byte, they would be worked out in 32 bits even in the 64-bit version.
    const Sum m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7], m8 = m[8];
    const Sum d = divisor;
    auto value = [&](qint64 i) -> unsigned char {
        // The index counts bytes, so a step of one pixel's bytes reaches the same channel of the
        // neighbour. The table runs row by row from the upper left.
        const Sum sum = m0 * up[i - B] + m1 * up[i] + m2 * up[i + B] + m3 * mid[i - B] + m4 * mid[i] +
                        m5 * mid[i + B] + m6 * down[i - B] + m7 * down[i] + m8 * down[i + B];
        // Division drops the fraction towards zero, so the remainder given to the callback has the
        // sign of the sum: -7 divided by 2 gives -3, remainder -1.
        const Sum q = sum / d;
        if constexpr (Callback) {
            // Offset and quotient may each be near the 32-bit limits, so they are added in 64 bits
            // and then held to the range the callback's parameter can carry, instead of wrapping.
            const qint64 v = qint64(offset) + q;
            const qint32 narrowed = qint32(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(),
                                                              std::numeric_limits<qint32>::max()));
            return limited(callback(narrowed, mid[i], qint64(sum) - qint64(q) * d));
        } else {
            return limited(qint64(offset) + q);
        }
    };
    if constexpr (!Alpha) {
        // Without alpha all bytes are treated alike, so one loop runs over the row's bytes,
        // leaving out the first and the last pixel.
        for (qint64 i = B; i < (self.width - 1) * B; ++i) out[i] = value(i);
    } else {
        for (qint64 x = 1; x < self.width - 1; ++x) {
            const qint64 p = x * B;
            // Alpha is read from the copy and never written, so the view still holds the original
            // value. The limit is applied after the callback, which therefore cannot lift a colour
            // above alpha.
            const unsigned char a = mid[p + C];
            for (qint64 c = 0; c < C; ++c) out[p + c] = std::min(value(p + c), a);
        }
    }
}

// Picks one of the four row loops once for the whole picture, so that the pixels carry no test for
// alpha or callback. The first and last rows are left out because they lack a neighbour row.
template <typename Sum>
void convolve(const BitmapView& self, const PixelCopy& copy, const qint32* m, qint32 divisor, qint32 offset,
              MatrixFilterCallback callback) {
    auto rowFunction = self.alpha ? (callback ? convolveRow<Sum, true, true> : convolveRow<Sum, true, false>)
                                  : (callback ? convolveRow<Sum, false, true> : convolveRow<Sum, false, false>);
    for (qint64 y = 1; y < self.height - 1; ++y)
        rowFunction(self, self.row(y), copy.row(self, y - 1), copy.row(self, y), copy.row(self, y + 1), m, divisor,
                    offset, callback);
}

// Window offsets of an n x n operation, row-major from the top-left neighbour.
std::vector<std::ptrdiff_t> windowOffsets(const BitmapView& self, qint64 n) {
    // The order must match that of the weight tables, since the two are walked with one index. For
    // n = 3, 100 bytes per row and 4 bytes per pixel the list starts at -104, has 0 in the middle
    // and ends at 104.
    std::vector<std::ptrdiff_t> offsets;
    offsets.reserve(size_t(n * n));
    for (qint64 dy = 0; dy < n; ++dy)
        for (qint64 dx = 0; dx < n; ++dx)
            offsets.push_back(std::ptrdiff_t((dy - n / 2) * self.bytesPerRow + (dx - n / 2) * self.bytesPerPixel));
    return offsets;
}

// Whether an n x n window fits somewhere: a picture whose border band of n / 2
// covers it has no pixel to change.
bool windowFits(const BitmapView& self, quint64 n) {
    // An even size has no centre pixel. The upper limit is tested before the casts to qint64, so a
    // huge unsigned size cannot turn negative and pass the comparison with width and height.
    return n >= 3 && n % 2 == 1 && n <= MaxFilterWindow && self.width >= qint64(n) && self.height >= qint64(n);
}

// Sorts two bytes of every lane: a takes the smaller.
inline void order(unsigned char& a, unsigned char& b) {
    const unsigned char low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

// The 3 x 3 median of every byte of a row's interior run, by a sorting network of
// 19 exchanges on the nine neighbours (the same answer as sorting them).
void median3Row(unsigned char* out, const unsigned char* up, const unsigned char* mid, const unsigned char* down,
                qint64 B, qint64 first, qint64 end) {
    // Runs over bytes, alpha included, which is why medianFilter calls restoreAlpha afterwards.
    // The exchanges settle only p4, the fifth smallest of the nine; the other eight are not left
    // sorted.
    for (qint64 i = first; i < end; ++i) {
        unsigned char p0 = up[i - B], p1 = up[i], p2 = up[i + B];
        unsigned char p3 = mid[i - B], p4 = mid[i], p5 = mid[i + B];
        unsigned char p6 = down[i - B], p7 = down[i], p8 = down[i + B];
        order(p1, p2), order(p4, p5), order(p7, p8);
        order(p0, p1), order(p3, p4), order(p6, p7);
        order(p1, p2), order(p4, p5), order(p7, p8);
        order(p0, p3), order(p5, p8), order(p4, p7);
        order(p3, p6), order(p1, p4), order(p2, p5);
        order(p4, p7), order(p4, p2), order(p6, p4);
        order(p4, p2);
        out[i] = p4;
    }
}

}  // namespace

// The matrix is nine weights, row by row. A zero divisor, a null matrix or a picture without
// interior pixels ends the call before anything is copied.
void applyMatrixFilter(const BitmapView& self, const qint32* matrix, qint32 divisor, qint32 offset,
                       MatrixFilterCallback callback) {
    if (!canFilter(self) || divisor == 0 || !matrix || self.width < 3 || self.height < 3) return;
    const PixelCopy copy = copyPixels(self);
    // Sums of tables whose weights stay small fit 32 bits, which is faster; the
    // answers are those of 64-bit sums either way.
    qint64 weight = 0;
    // Widened before abs, because the smallest qint32 has no positive counterpart in 32 bits. No
    // sum can exceed the total weight times 255, so 32 bits do up to a total of 8421504.
    for (int k = 0; k < 9; ++k) weight += std::abs(qint64(matrix[k]));
    if (weight * 255 <= std::numeric_limits<qint32>::max())
        convolve<qint32>(self, copy, matrix, divisor, offset, callback);
    else
        convolve<qint64>(self, copy, matrix, divisor, offset, callback);
}

void applyMatrixesFilter(const BitmapView& self, const qint32* matrixes, quint64 count, quint64 size,
                         qint32 divisor, qint32 offset, MatrixFilterCallback callback) {
    if (!canFilter(self) || !matrixes || count == 0 || divisor == 0 || !windowFits(self, size)) return;
    const qint64 n = qint64(size), half = n / 2, B = self.bytesPerPixel, C = self.colorSamples();
    const PixelCopy copy = copyPixels(self);
    const std::vector<std::ptrdiff_t> offsets = windowOffsets(self, n);
    for (qint64 c = 0; c < C; ++c) {
        for (quint64 k = 0; k < count; ++k) {
            // The tables lie one after another, size * size weights each: at size 5 the second
            // starts at weight 25.
            const qint32* m = matrixes + k * size * size;
            for (qint64 y = half; y < self.height - half; ++y) {
                const unsigned char* source = copy.row(self, y);
                unsigned char* out = self.row(y);
                for (qint64 x = half; x < self.width - half; ++x) {
                    const qint64 at = x * B + c;
                    const unsigned char* centre = source + at;
                    qint64 sum = 0;
                    // Both factors are widened to 64 bits, since windows may be large and weights
                    // may use all of qint32.
                    for (size_t j = 0; j < offsets.size(); ++j) sum += qint64(m[j]) * centre[offsets[j]];
                    const qint64 q = sum / divisor;
                    qint64 value = qint64(offset) + q;
                    if (callback)
                        value = callback(qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                                                   std::numeric_limits<qint32>::max())),
                                         *centre, sum - q * divisor);
                    out[at] = limited(value);
                }
            }
        }
    }
    detail::limitColorsToAlpha(self);
}

// Size 3 takes the sorting network; larger odd sizes gather the window of each colour sample and
// select its middle value.
void medianFilter(const BitmapView& self, quint64 size) {
    if (!canFilter(self) || !windowFits(self, size)) return;
    const qint64 n = qint64(size), half = n / 2, B = self.bytesPerPixel, C = self.colorSamples();
    const PixelCopy copy = copyPixels(self);
    if (n == 3) {
        for (qint64 y = 1; y < self.height - 1; ++y) {
            unsigned char* out = self.row(y);
            const unsigned char* mid = copy.row(self, y);
            median3Row(out, copy.row(self, y - 1), mid, copy.row(self, y + 1), B, B, (self.width - 1) * B);
            if (self.alpha) restoreAlpha(self, out, mid, 1, self.width - 2);
        }
        // Here restoreAlpha has already limited the colours row by row, so the pass over the
        // picture at the end is not needed.
        return;
    }
    const std::vector<std::ptrdiff_t> offsets = windowOffsets(self, n);
    std::vector<unsigned char> window(offsets.size());
    // The middle of an odd count: index 12 of 25, with 12 values on either side. The iterator
    // stays valid because the window is refilled but never resized.
    const auto middle = window.begin() + std::ptrdiff_t((window.size() - 1) / 2);
    for (qint64 y = half; y < self.height - half; ++y) {
        const unsigned char* source = copy.row(self, y);
        unsigned char* out = self.row(y);
        for (qint64 x = half; x < self.width - half; ++x) {
            for (qint64 c = 0; c < C; ++c) {
                const unsigned char* centre = source + x * B + c;
                for (size_t j = 0; j < offsets.size(); ++j) window[j] = centre[offsets[j]];
                // Puts the right value at the middle without sorting the rest. It shuffles the
                // window, which does no harm as the next sample fills it anew.
                std::nth_element(window.begin(), middle, window.end());
                out[x * B + c] = *middle;
            }
        }
    }
    detail::limitColorsToAlpha(self);
}

void edgeDetect(const BitmapView& self, bool add) {
    if (!canFilter(self) || self.width < 3 || self.height < 3) return;
    const qint64 B = self.bytesPerPixel;
    const PixelCopy copy = copyPixels(self);
    for (qint64 y = 1; y < self.height - 1; ++y) {
        const unsigned char* up = copy.row(self, y - 1);
        const unsigned char* mid = copy.row(self, y);
        const unsigned char* down = copy.row(self, y + 1);
        unsigned char* out = self.row(y);
        for (qint64 i = B; i < (self.width - 1) * B; ++i) {
            // The right column minus the left, then the bottom row minus the top; the stronger of
            // the two counts. With 10 down the left, 40 down the right and 25 between, gx is 90
            // and gy 0, so the edge is 30, and 55 when added to the centre. Three differences of
            // at most 255, divided by 3, always fit a byte.
            const int gx = (up[i + B] + mid[i + B] + down[i + B]) - (up[i - B] + mid[i - B] + down[i - B]);
            const int gy = (down[i - B] + down[i] + down[i + B]) - (up[i - B] + up[i] + up[i + B]);
            const int edge = std::max(std::abs(gx), std::abs(gy)) / 3;
            out[i] = (unsigned char)(add ? std::min(mid[i] + edge, 255) : edge);
        }
        if (self.alpha) restoreAlpha(self, out, mid, 1, self.width - 2);
    }
}

void applyInterlaceFilter(const BitmapView& self, quint64 depth) {
    if (!canFilter(self)) return;
    const qint64 B = self.bytesPerPixel, C = self.colorSamples();
    // Darkens every second row, counted up from the last but one, so the bottom row stays as it
    // is: rows 3 and 1 of five, rows 2 and 0 of four. A picture of one row is unchanged.
    for (qint64 r = self.height - 2; r >= 0; r -= 2) {
        unsigned char* p = self.row(r);
        for (qint64 x = 0; x < self.width; ++x, p += B)
            for (qint64 c = 0; c < C; ++c) p[c] = depth > 7 ? 0 : (unsigned char)(p[c] >> depth);
    }
}

namespace {

// A pixel's value for the measure: the mean of four colours (the caller divides),
// the weighted gray of three, else the first colour.
inline qint64 measuredValue(const unsigned char* p, qint64 C) {
    if (C == 4) return qint64(p[0]) + p[1] + p[2] + p[3];
    if (C == 3) return std::lround(0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2]));
    return p[0];
}

// A rectangle side or origin as whole pixels, held to a range that no picture exceeds.
qint64 wholePixels(double value) {
    // Only NaN differs from itself. It has to go first, as neither clamp nor the cast to an
    // integer handles it; infinities are caught by the clamp. The bounds leave room to add an
    // origin and a side in 64 bits.
    if (!(value == value)) return 0;
    return qint64(std::clamp(value, -9.0e15, 9.0e15));
}

}  // namespace

// Two passes: the first finds the mean, the second how far pixels lie from it. Any of the three
// result pointers may be null, and none is written when the answer is false.
bool entropy(const BitmapView& self, float* entropy, float* entropySquare, float* brightness, const QRectF& inRect) {
    if (!canFilter(self)) return false;
    const qint64 rx = wholePixels(inRect.x()), ry = wholePixels(inRect.y());
    const qint64 left = std::max<qint64>(rx, 0), top = std::max<qint64>(ry, 0);
    // The far edges come from the origin before it is clipped, so a part outside the picture is
    // cut off and not shifted in: x = -5 with width 20 covers columns 0 to 14.
    const qint64 right = std::min(rx + wholePixels(inRect.width()), self.width);
    const qint64 bottom = std::min(ry + wholePixels(inRect.height()), self.height);
    if (left >= right || top >= bottom) return false;
    const qint64 W = right - left, H = bottom - top, B = self.bytesPerPixel, C = self.colorSamples();

    qint64 total = 0;
    for (qint64 y = top; y < bottom; ++y) {
        const unsigned char* p = self.row(y) + left * B;
        qint64 sum = 0;
        for (qint64 x = 0; x < W; ++x, p += B) sum += measuredValue(p, C);
        // With four colours the row's sum is divided once, which loses less than dividing each
        // pixel. The second pass needs single values and divides each.
        if (C == 4) sum /= 4;
        total += sum / W;
    }
    const float bright = float(total) / float(H) / 255.0f;
    // Rounded to the nearest whole value by adding half the row count first: a total of 302 over 3
    // rows gives 303 / 3 = 101. The brightness is taken from the unrounded quotient.
    const qint64 mean = (total + H / 2) / H;

    qint64 absolute = 0, square = 0;
    for (qint64 y = top; y < bottom; ++y) {
        const unsigned char* p = self.row(y) + left * B;
        qint64 rowAbsolute = 0, rowSquare = 0;
        for (qint64 x = 0; x < W; ++x, p += B) {
            const qint64 value = C == 4 ? measuredValue(p, C) / 4 : measuredValue(p, C);
            rowAbsolute += std::abs(value - mean);
            rowSquare += (value - mean) * (value - mean);
        }
        absolute += rowAbsolute / W;
        square += rowSquare / W;
    }
    if (entropy) *entropy = float(double(absolute) / double(H)) / 255.0f;
    if (entropySquare) *entropySquare = float((square > 0 ? std::sqrt(double(square)) : 0.0) / double(H)) / 255.0f;
    if (brightness) *brightness = bright;
    return true;
}

}  // namespace orvel
