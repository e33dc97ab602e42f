#include "filters/NeighbourhoodFilters.h"

#include "images/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace orvel {

namespace {

unsigned char limited(qint64 value) { return value <= 0 ? 0 : value >= 255 ? 255 : (unsigned char)value; }

// The unfiltered pixels, laid out as the view's rows so that offsets carry over.
struct PixelCopy {
    std::unique_ptr<unsigned char[]> bytes;
    const unsigned char* row(const BitmapView& view, qint64 y) const { return bytes.get() + y * view.bytesPerRow; }
};

PixelCopy copyPixels(const BitmapView& self) {
    const qint64 used = (self.height - 1) * self.bytesPerRow + self.width * self.bytesPerPixel;
    PixelCopy copy{std::make_unique_for_overwrite<unsigned char[]>(size_t(used))};
    std::memcpy(copy.bytes.get(), self.data, size_t(used));
    return copy;
}

// Thirty-two bytes (eight four-byte pixels) at a time, as the processor's vectors.
// They go to helpers by reference only: a vector passed by value would change the
// calling convention between the clones with and without AVX.
typedef unsigned char Bytes32 __attribute__((vector_size(32)));

// Each pixel's alpha (its last byte) in all four of its bytes, for eight pixels.
[[gnu::always_inline]] inline void spreadAlpha(Bytes32& out, const Bytes32& pixels) {
    out = __builtin_shufflevector(pixels, pixels, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 19, 19, 19,
                                  19, 23, 23, 23, 23, 27, 27, 27, 27, 31, 31, 31, 31);
}

// Filtered four-byte pixels onto their unfiltered alpha: the colours limited to it
// byte by byte, and the alpha byte (raised to 255 first) set to it.
[[gnu::always_inline]] inline void limitToAlpha(Bytes32& filtered, const Bytes32& unfiltered) {
    static constexpr Bytes32 alphaBytes = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                           0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    Bytes32 alpha;
    spreadAlpha(alpha, unfiltered);
    const Bytes32 raised = filtered | alphaBytes;
    filtered = raised < alpha ? raised : alpha;
}

// Four-byte pixels, the common case, eight at a time; the pixels left over one by one.
GLIMMERDECK_VECTOR_CLONES
void restoreAlpha4(unsigned char* __restrict row, const unsigned char* __restrict source, qint64 first,
                   qint64 last) {
    qint64 x = first;
    for (; x + 8 <= last + 1; x += 8) {
        Bytes32 pixels, unfiltered;
        std::memcpy(&pixels, row + 4 * x, 32);
        std::memcpy(&unfiltered, source + 4 * x, 32);
        limitToAlpha(pixels, unfiltered);
        std::memcpy(row + 4 * x, &pixels, 32);
    }
    for (; x <= last; ++x) {
        unsigned char* p = row + 4 * x;
        const unsigned char a = source[4 * x + 3];
        for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], a);
        p[3] = a;
    }
}

// After a pass that computed every byte of a row's interior pixels, alpha included:
// alpha goes back to its unfiltered value and colours are limited to it.
void restoreAlpha(const BitmapView& self, unsigned char* row, const unsigned char* source, qint64 first,
                  qint64 last) {
    const qint64 B = self.bytesPerPixel, C = B - 1;
    if (B == 4) return restoreAlpha4(row, source, first, last);
    for (qint64 x = first; x <= last; ++x) {
        unsigned char* p = row + x * B;
        const unsigned char a = source[x * B + C];
        p[C] = a;
        for (qint64 c = 0; c < C; ++c) p[c] = std::min(p[c], a);
    }
}

// The unfiltered rows above, at and below the one being filtered, and the step to
// the same channel's sample in the pixel to the left or right. No pointer aliases
// the output, which lets the compiler work on many samples at once.
struct Window3 {
    const unsigned char* __restrict up;
    const unsigned char* __restrict mid;
    const unsigned char* __restrict down;
    qint64 B;
};

// The unfiltered rows a 3 x 3 pass needs while it writes the rows in order: each row
// is copied just before it is written, the copy serving that row and the next one as
// the row above; the row below is still unfiltered in the picture. The same samples as
// a copy of the whole picture, in a buffer that stays in the cache.
class UnfilteredRows {
public:
    explicit UnfilteredRows(const BitmapView& self)
        : self_(self),
          rowBytes_(self.width * self.bytesPerPixel),
          rows_(std::make_unique_for_overwrite<unsigned char[]>(size_t(2 * rowBytes_))) {
        std::memcpy(slot(0), self.row(0), size_t(rowBytes_));
    }
    // The window of row y, from 1 to height - 2 in increasing order.
    Window3 window(qint64 y) {
        unsigned char* mid = slot(y);
        std::memcpy(mid, self_.row(y), size_t(rowBytes_));
        return {slot(y - 1), mid, self_.row(y + 1), self_.bytesPerPixel};
    }

private:
    unsigned char* slot(qint64 y) { return rows_.get() + (y & 1) * rowBytes_; }
    const BitmapView& self_;
    qint64 rowBytes_;
    std::unique_ptr<unsigned char[]> rows_;
};

// Weights light enough that every sum stays below 2^24 in magnitude: the sum is exact
// in 32 bits and in single precision, and the truncated single-precision quotient is
// the truncated integer quotient (its rounding error stays below 1 / |divisor|, the
// least distance of a fraction sum / divisor from a whole number). So every sample of
// a row's run takes the same few operations, which vectorize. Sums of the lightest
// tables (weights up to 128, all the blurs and sharpenings) fit 16 bits, twice as many
// to an instruction.
template <typename Sum>
[[gnu::always_inline]] inline void convolveLightRun(unsigned char* __restrict out, const Window3& w, qint64 first,
                                                    qint64 end, const qint32* m, qint32 divisor, qint32 offset) {
    const qint64 B = w.B;
    const Sum m0 = Sum(m[0]), m1 = Sum(m[1]), m2 = Sum(m[2]), m3 = Sum(m[3]), m4 = Sum(m[4]), m5 = Sum(m[5]),
              m6 = Sum(m[6]), m7 = Sum(m[7]), m8 = Sum(m[8]);
    const float d = float(divisor);
    // Quotients stay within 2^24; an offset past 2^25 decides the answer alone.
    const int o = std::clamp(offset, -(1 << 25), 1 << 25);
    for (qint64 i = first; i < end; ++i) {
        const Sum sum = Sum(m0 * w.up[i - B] + m1 * w.up[i] + m2 * w.up[i + B] + m3 * w.mid[i - B] + m4 * w.mid[i] +
                            m5 * w.mid[i + B] + m6 * w.down[i - B] + m7 * w.down[i] + m8 * w.down[i + B]);
        const int value = o + int(float(sum) / d);
        out[i] = (unsigned char)std::clamp(value, 0, 255);
    }
}

GLIMMERDECK_VECTOR_CLONES
void convolveLightRun16(unsigned char* __restrict out, const Window3& w, qint64 first, qint64 end, const qint32* m,
                        qint32 divisor, qint32 offset) {
    convolveLightRun<qint16>(out, w, first, end, m, divisor, offset);
}

GLIMMERDECK_VECTOR_CLONES
void convolveLightRun32(unsigned char* __restrict out, const Window3& w, qint64 first, qint64 end, const qint32* m,
                        qint32 divisor, qint32 offset) {
    convolveLightRun<qint32>(out, w, first, end, m, divisor, offset);
}

// Any weights, 64-bit sums, with or without a callback: one loop for each case.
template <bool Alpha, bool Callback>
void convolveRow(const BitmapView& self, unsigned char* out, const Window3& w, const qint32* m, qint32 divisor,
                 qint32 offset, MatrixFilterCallback callback) {
    const qint64 B = self.bytesPerPixel, C = self.colorSamples();
    const qint64 m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7], m8 = m[8];
    auto value = [&](qint64 i) -> unsigned char {
        const qint64 sum = m0 * w.up[i - B] + m1 * w.up[i] + m2 * w.up[i + B] + m3 * w.mid[i - B] + m4 * w.mid[i] +
                           m5 * w.mid[i + B] + m6 * w.down[i - B] + m7 * w.down[i] + m8 * w.down[i + B];
        const qint64 q = sum / divisor;
        if constexpr (Callback) {
            const qint64 v = qint64(offset) + q;
            const qint32 narrowed = qint32(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(),
                                                              std::numeric_limits<qint32>::max()));
            return limited(callback(narrowed, w.mid[i], sum - q * divisor));
        } else {
            return limited(qint64(offset) + q);
        }
    };
    if constexpr (!Alpha) {
        for (qint64 i = B; i < (self.width - 1) * B; ++i) out[i] = value(i);
    } else {
        for (qint64 x = 1; x < self.width - 1; ++x) {
            const qint64 p = x * B;
            const unsigned char a = w.mid[p + C];
            for (qint64 c = 0; c < C; ++c) out[p + c] = std::min(value(p + c), a);
        }
    }
}

// Window offsets of an n x n operation, row-major from the top-left neighbour.
std::vector<std::ptrdiff_t> windowOffsets(const BitmapView& self, qint64 n) {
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
    return n >= 3 && n % 2 == 1 && n <= MaxFilterWindow && self.width >= qint64(n) && self.height >= qint64(n);
}

// Sorts two bytes of every lane: a takes the smaller.
inline void order(unsigned char& a, unsigned char& b) {
    const unsigned char low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

inline unsigned char median3(unsigned char a, unsigned char b, unsigned char c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Each column of three samples of a row (above, at, below) in order: its least,
// middle and greatest value.
GLIMMERDECK_VECTOR_CLONES
void sortColumns(unsigned char* __restrict low, unsigned char* __restrict middle, unsigned char* __restrict high,
                 const Window3& w, qint64 end) {
    for (qint64 i = 0; i < end; ++i) {
        unsigned char a = w.up[i], b = w.mid[i], c = w.down[i];
        order(a, b), order(b, c), order(a, b);
        low[i] = a, middle[i] = b, high[i] = c;
    }
}

// The 3 x 3 median of every sample of a row's run from the sorted columns left, at
// and right of it: the median of the greatest least value, the median middle value
// and the least greatest value, which is the middle of the nine sorted.
GLIMMERDECK_VECTOR_CLONES
void median3Run(unsigned char* __restrict out, const unsigned char* __restrict low,
                const unsigned char* __restrict middle, const unsigned char* __restrict high, qint64 B, qint64 first,
                qint64 end) {
    for (qint64 i = first; i < end; ++i) {
        const unsigned char lows = std::max(std::max(low[i - B], low[i]), low[i + B]);
        const unsigned char highs = std::min(std::min(high[i - B], high[i]), high[i + B]);
        out[i] = median3(lows, median3(middle[i - B], middle[i], middle[i + B]), highs);
    }
}

// The least, middle and greatest of three vectors, byte by byte.
[[gnu::always_inline]] inline void sort3(Bytes32& low, Bytes32& middle, Bytes32& high, const Bytes32& a,
                                         const Bytes32& b, const Bytes32& c) {
    const Bytes32 lower = a < b ? a : b, upper = a < b ? b : a;
    const Bytes32 upperOrC = upper < c ? upper : c;
    low = lower < c ? lower : c;
    middle = lower < upperOrC ? upperOrC : lower;
    high = upper < c ? c : upper;
}

// Each pixel's window as the lows, middles and highs of its three columns: the
// median of the greatest low, the middle middle and the least high.
[[gnu::always_inline]] inline void medianOfColumns(Bytes32& out, const Bytes32& low0, const Bytes32& low1,
                                                   const Bytes32& low2, const Bytes32& middle0,
                                                   const Bytes32& middle1, const Bytes32& middle2,
                                                   const Bytes32& high0, const Bytes32& high1, const Bytes32& high2) {
    Bytes32 lows = low0 < low1 ? low1 : low0, highs = high0 < high1 ? high0 : high1, least, middles, most;
    lows = lows < low2 ? low2 : lows;
    highs = highs < high2 ? highs : high2;
    sort3(least, middles, most, middle0, middle1, middle2);
    sort3(least, out, most, lows, middles, highs);
}

// The pixels left of `current`: the last pixel of `previous` and all but the last of
// `current`.
template <int B, std::size_t... I>
[[gnu::always_inline]] inline void shiftedLeft(Bytes32& out, const Bytes32& previous, const Bytes32& current,
                                               std::index_sequence<I...>) {
    out = __builtin_shufflevector(previous, current, (32 - B + int(I))...);
}

// The 3 x 3 median of one row of B-byte pixels (alpha last when there is alpha), in
// place, thirty-two samples at a time from the windows' rows straight into the row;
// with alpha each pixel is limited to its alpha as it is written. `above` is the
// unfiltered row above, `below` the unfiltered row below. The row's own unfiltered
// samples are read just before they are overwritten, kept in a register for the
// samples to their right and saved to `copy`, the next row's row above: no other copy
// of the picture is made.
template <int B, bool Alpha>
[[gnu::always_inline]] inline void median3Row(unsigned char* row, unsigned char* __restrict copy,
                                              const unsigned char* above, const unsigned char* below,
                                              qint64 samples) {
    std::memcpy(copy, row, B);
    Bytes32 previous{};  // the unfiltered samples left of the current ones
    std::memcpy(reinterpret_cast<unsigned char*>(&previous) + 32 - B, row, B);
    qint64 i = B;
    for (; i + 32 <= samples - B; i += 32) {
        Bytes32 a, c, current, left, right, low0, low1, low2, middle0, middle1, middle2, high0, high1, high2, out;
        std::memcpy(&current, row + i, 32);
        std::memcpy(&right, row + i + B, 32);
        shiftedLeft<B>(left, previous, current, std::make_index_sequence<32>());
        std::memcpy(copy + i, &current, 32);
        std::memcpy(&a, above + i - B, 32), std::memcpy(&c, below + i - B, 32);
        sort3(low0, middle0, high0, a, left, c);
        std::memcpy(&a, above + i, 32), std::memcpy(&c, below + i, 32);
        sort3(low1, middle1, high1, a, current, c);
        std::memcpy(&a, above + i + B, 32), std::memcpy(&c, below + i + B, 32);
        sort3(low2, middle2, high2, a, right, c);
        medianOfColumns(out, low0, low1, low2, middle0, middle1, middle2, high0, high1, high2);
        if constexpr (Alpha) limitToAlpha(out, current);
        std::memcpy(row + i, &out, 32);
        previous = current;
    }
    // The samples left over, one by one, from the finished copy of the row.
    std::memcpy(copy + i, row + i, size_t(samples - i));
    for (; i < samples - B; ++i) {
        unsigned char lows = 0, middles[3], highs = 255;
        for (int o = 0; o < 3; ++o) {
            const qint64 k = i + (o - 1) * B;
            const unsigned char a = above[k], b = copy[k], c = below[k];
            lows = std::max(lows, std::min(std::min(a, b), c));
            highs = std::min(highs, std::max(std::max(a, b), c));
            middles[o] = median3(a, b, c);
        }
        row[i] = median3(lows, median3(middles[0], middles[1], middles[2]), highs);
        if (Alpha && i % B == B - 1) {
            row[i] = copy[i];
            for (qint64 k = i - (B - 1); k < i; ++k) row[k] = std::min(row[k], copy[i]);
        }
    }
}

GLIMMERDECK_VECTOR_CLONES
void median3RowRGBA(unsigned char* row, unsigned char* __restrict copy, const unsigned char* above,
                    const unsigned char* below, qint64 samples) {
    median3Row<4, true>(row, copy, above, below, samples);
}

GLIMMERDECK_VECTOR_CLONES
void median3RowRGB(unsigned char* row, unsigned char* __restrict copy, const unsigned char* above,
                   const unsigned char* below, qint64 samples) {
    median3Row<3, false>(row, copy, above, below, samples);
}

// Prewitt edges of every sample of a row's run: the larger of |gx| and |gy|, / 3.
GLIMMERDECK_VECTOR_CLONES
void edgeRun(unsigned char* __restrict out, const Window3& w, qint64 first, qint64 end, bool add) {
    const qint64 B = w.B;
    for (qint64 i = first; i < end; ++i) {
        const int gx = (w.up[i + B] + w.mid[i + B] + w.down[i + B]) - (w.up[i - B] + w.mid[i - B] + w.down[i - B]);
        const int gy = (w.down[i - B] + w.down[i] + w.down[i + B]) - (w.up[i - B] + w.up[i] + w.up[i + B]);
        const int edge = std::max(std::abs(gx), std::abs(gy)) / 3;
        out[i] = (unsigned char)(add ? std::min(w.mid[i] + edge, 255) : edge);
    }
}

}  // namespace

void applyMatrixFilter(const BitmapView& self, const qint32* matrix, qint32 divisor, qint32 offset,
                       MatrixFilterCallback callback) {
    if (!canFilter(self) || divisor == 0 || !matrix || self.width < 3 || self.height < 3) return;
    UnfilteredRows unfiltered(self);
    qint64 weight = 0;
    for (int k = 0; k < 9; ++k) weight += std::abs(qint64(matrix[k]));
    const qint64 B = self.bytesPerPixel;
    const bool light = !callback && weight * 255 < (qint64(1) << 24);
    const bool lightest = weight * 255 <= std::numeric_limits<qint16>::max();
    for (qint64 y = 1; y < self.height - 1; ++y) {
        const Window3 w = unfiltered.window(y);
        unsigned char* out = self.row(y);
        if (light) {
            // Alpha is computed with the colours and put back after.
            lightest ? convolveLightRun16(out, w, B, (self.width - 1) * B, matrix, divisor, offset)
                     : convolveLightRun32(out, w, B, (self.width - 1) * B, matrix, divisor, offset);
            if (self.alpha) restoreAlpha(self, out, w.mid, 1, self.width - 2);
        } else if (self.alpha) {
            callback ? convolveRow<true, true>(self, out, w, matrix, divisor, offset, callback)
                     : convolveRow<true, false>(self, out, w, matrix, divisor, offset, callback);
        } else {
            callback ? convolveRow<false, true>(self, out, w, matrix, divisor, offset, callback)
                     : convolveRow<false, false>(self, out, w, matrix, divisor, offset, callback);
        }
    }
}

void applyMatrixesFilter(const BitmapView& self, const qint32* matrixes, quint64 count, quint64 size,
                         qint32 divisor, qint32 offset, MatrixFilterCallback callback) {
    if (!canFilter(self) || !matrixes || count == 0 || divisor == 0 || !windowFits(self, size)) return;
    const qint64 n = qint64(size), half = n / 2, B = self.bytesPerPixel, C = self.colorSamples();
    const PixelCopy copy = copyPixels(self);
    const std::vector<std::ptrdiff_t> offsets = windowOffsets(self, n);
    for (qint64 c = 0; c < C; ++c) {
        for (quint64 k = 0; k < count; ++k) {
            const qint32* m = matrixes + k * size * size;
            for (qint64 y = half; y < self.height - half; ++y) {
                const unsigned char* source = copy.row(self, y);
                unsigned char* out = self.row(y);
                for (qint64 x = half; x < self.width - half; ++x) {
                    const qint64 at = x * B + c;
                    const unsigned char* centre = source + at;
                    qint64 sum = 0;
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

void medianFilter(const BitmapView& self, quint64 size) {
    if (!canFilter(self) || !windowFits(self, size)) return;
    const qint64 n = qint64(size), half = n / 2, B = self.bytesPerPixel, C = self.colorSamples();
    const bool rgba = self.alpha && B == 4, rgb = !self.alpha && B == 3;
    if (n == 3 && (rgba || rgb)) {
        // Two row copies taking turns: the unfiltered row above and the row being made.
        const qint64 samples = self.width * B;
        const auto copies = std::make_unique_for_overwrite<unsigned char[]>(size_t(2 * samples));
        const unsigned char* above = self.row(0);
        for (qint64 y = 1; y < self.height - 1; ++y) {
            unsigned char* copy = copies.get() + (y & 1) * samples;
            (rgba ? median3RowRGBA : median3RowRGB)(self.row(y), copy, above, self.row(y + 1), samples);
            above = copy;
        }
        return;
    }
    if (n == 3) {
        UnfilteredRows unfiltered(self);
        const qint64 samples = self.width * B;
        const auto columns = std::make_unique_for_overwrite<unsigned char[]>(size_t(3 * samples));
        unsigned char* low = columns.get();
        unsigned char* middle = low + samples;
        unsigned char* high = middle + samples;
        for (qint64 y = 1; y < self.height - 1; ++y) {
            const Window3 w = unfiltered.window(y);
            unsigned char* out = self.row(y);
            sortColumns(low, middle, high, w, samples);
            median3Run(out, low, middle, high, B, B, samples - B);
            if (self.alpha) restoreAlpha(self, out, w.mid, 1, self.width - 2);
        }
        return;
    }
    const PixelCopy copy = copyPixels(self);
    const std::vector<std::ptrdiff_t> offsets = windowOffsets(self, n);
    std::vector<unsigned char> window(offsets.size());
    const auto middle = window.begin() + std::ptrdiff_t((window.size() - 1) / 2);
    for (qint64 y = half; y < self.height - half; ++y) {
        const unsigned char* source = copy.row(self, y);
        unsigned char* out = self.row(y);
        for (qint64 x = half; x < self.width - half; ++x) {
            for (qint64 c = 0; c < C; ++c) {
                const unsigned char* centre = source + x * B + c;
                for (size_t j = 0; j < offsets.size(); ++j) window[j] = centre[offsets[j]];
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
    UnfilteredRows unfiltered(self);
    for (qint64 y = 1; y < self.height - 1; ++y) {
        const Window3 w = unfiltered.window(y);
        unsigned char* out = self.row(y);
        edgeRun(out, w, B, (self.width - 1) * B, add);
        if (self.alpha) restoreAlpha(self, out, w.mid, 1, self.width - 2);
    }
}

void applyInterlaceFilter(const BitmapView& self, quint64 depth) {
    if (!canFilter(self)) return;
    const qint64 B = self.bytesPerPixel, C = self.colorSamples();
    for (qint64 r = self.height - 2; r >= 0; r -= 2) {
        unsigned char* p = self.row(r);
        if (!self.alpha) {
            // Every byte of the row is a colour sample: one run the compiler vectorizes.
            const qint64 n = self.width * B;
            if (depth > 7)
                std::memset(p, 0, size_t(n));
            else
                for (qint64 i = 0; i < n; ++i) p[i] = (unsigned char)(p[i] >> depth);
            continue;
        }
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
    if (!(value == value)) return 0;
    return qint64(std::clamp(value, -9.0e15, 9.0e15));
}

}  // namespace

bool entropy(const BitmapView& self, float* entropy, float* entropySquare, float* brightness, const QRectF& inRect) {
    if (!canFilter(self)) return false;
    const qint64 rx = wholePixels(inRect.x()), ry = wholePixels(inRect.y());
    const qint64 left = std::max<qint64>(rx, 0), top = std::max<qint64>(ry, 0);
    const qint64 right = std::min(rx + wholePixels(inRect.width()), self.width);
    const qint64 bottom = std::min(ry + wholePixels(inRect.height()), self.height);
    if (left >= right || top >= bottom) return false;
    const qint64 W = right - left, H = bottom - top, B = self.bytesPerPixel, C = self.colorSamples();

    qint64 total = 0;
    for (qint64 y = top; y < bottom; ++y) {
        const unsigned char* p = self.row(y) + left * B;
        qint64 sum = 0;
        for (qint64 x = 0; x < W; ++x, p += B) sum += measuredValue(p, C);
        if (C == 4) sum /= 4;
        total += sum / W;
    }
    const float bright = float(total) / float(H) / 255.0f;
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
