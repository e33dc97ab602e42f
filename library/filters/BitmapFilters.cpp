/*
 * Changes the 8-bit samples of a raster in place, and makes changed copies of bitmap
 * representations. bitmapView turns an image into a raw view, canFilter decides whether its layout
 * can be walked, and many operations then build a 256-entry lookup table that is run over the
 * rows, either one table for all colours or one per channel. Operations that need whole pixels,
 * such as gray, keyed transparency and inversion, walk the rows themselves. A view only points
 * into the raster, so the raster must outlive it and keep the same buffer while the view is in
 * use.
 */
#include "filters/BitmapFilters.h"

#include "filters/NeighbourhoodFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace orvel {

namespace {

using Table = std::array<unsigned char, 256>;

// A whole number of levels from a double, as the integer part of value (NaN as 0).
// Far values are held to a bound past which no formula here changes its answer, so
// no conversion overflows.
qint64 wholeLevels(double value, double bound = 4096.0) {
    // std::clamp would hand a NaN on, and converting that to an integer is undefined, so it is
    // caught first by being unequal to itself.
    if (!(value == value)) return 0;
    return qint64(std::clamp(value, -bound, bound));
}

unsigned char limited(qint64 value) { return value <= 0 ? 0 : value >= 255 ? 255 : (unsigned char)value; }

// Maps the colour samples of one row through the table. Without alpha the row's
// pixels are one run of samples; with alpha each pixel's colours are mapped and
// limited to its alpha, which stays.
void mapRow(const BitmapView& self, unsigned char* p, const unsigned char* table) {
    const qint64 B = self.bytesPerPixel;
    if (!self.alpha) {
        // The run ends at width * B rather than at bytesPerRow, so the padding bytes between rows
        // are neither read nor written.
        const qint64 n = self.width * B;
        qint64 i = 0;
        for (; i + 8 <= n; i += 8) {
            p[i] = table[p[i]];
            p[i + 1] = table[p[i + 1]];
            p[i + 2] = table[p[i + 2]];
            p[i + 3] = table[p[i + 3]];
            p[i + 4] = table[p[i + 4]];
            p[i + 5] = table[p[i + 5]];
            p[i + 6] = table[p[i + 6]];
            p[i + 7] = table[p[i + 7]];
        }
        for (; i < n; ++i) p[i] = table[p[i]];
        return;
    }
    const qint64 C = B - 1;
    unsigned char* end = p + self.width * B;
    // The same work as the general loop below, with the channel loop written out for four-byte
    // pixels; a change to one must be made in the other. A table value of 200 on a pixel of alpha
    // 120 is stored as 120.
    if (C == 3) {
        for (; p < end; p += 4) {
            const unsigned char a = p[3];
            p[0] = std::min(table[p[0]], a);
            p[1] = std::min(table[p[1]], a);
            p[2] = std::min(table[p[2]], a);
        }
        return;
    }
    for (; p < end; p += B) {
        const unsigned char a = p[C];
        for (qint64 c = 0; c < C; ++c) p[c] = std::min(table[p[c]], a);
    }
}

// Every colour sample through its channel's table; tables[c] null leaves channel c.
void mapChannels(const BitmapView& self, const unsigned char* const* tables) {
    const qint64 B = self.bytesPerPixel, C = self.colorSamples();
    for (qint64 y = 0; y < self.height; ++y) {
        unsigned char* p = self.row(y);
        for (qint64 x = 0; x < self.width; ++x, p += B)
            for (qint64 c = 0; c < C; ++c)
                if (tables[c]) p[c] = tables[c][p[c]];
    }
    // Runs once after all channels are mapped, and touches channels without a table too: a sample
    // that was already above its alpha is lowered here.
    detail::limitColorsToAlpha(self);
}

// Every sample of a raster without alpha through its channel's table.
void mapSamples(const BitmapView& self, const std::vector<Table>& tables) {
    // Needs one table per byte of a pixel, and maps every channel, so a channel that is to stay
    // must be given an identity table.
    const qint64 B = self.bytesPerPixel;
    for (qint64 y = 0; y < self.height; ++y) {
        unsigned char* p = self.row(y);
        if (B == 3) {
            const unsigned char *t0 = tables[0].data(), *t1 = tables[1].data(), *t2 = tables[2].data();
            for (qint64 x = 0; x < self.width; ++x, p += 3) {
                p[0] = t0[p[0]];
                p[1] = t1[p[1]];
                p[2] = t2[p[2]];
            }
        } else {
            for (qint64 x = 0; x < self.width; ++x, p += B)
                for (qint64 c = 0; c < B; ++c) p[c] = tables[size_t(c)][p[c]];
        }
    }
}

// The gray of a pixel's colour samples.
unsigned gray(const unsigned char* p, qint64 C) {
    // The weights add up to 1 and the 0.5 rounds to the nearest level: 100, 150, 200 gives 29.9 +
    // 88.05 + 22.8 + 0.5 = 141.25, so 141. The mean below drops its fraction instead. C is at
    // least 1 for a view that passed canFilter, so the division has no zero case.
    if (C == 3) return unsigned(0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2]) + 0.5f);
    unsigned sum = 0;
    for (qint64 c = 0; c < C; ++c) sum += p[c];
    return unsigned(sum / quint64(C));
}

// Copies the samples of an opaque or alpha raster into a new RGBA one, alpha 255
// where the source had none and the gray in every colour where it was gray.
QImage rgbaCopy(const QImage& source) {
    // The source must already have passed canFilter, because the switch below takes any format it
    // does not name for Grayscale8.
    QImage copy(source.size(), QImage::Format_RGBA8888_Premultiplied);
    if (copy.isNull()) return copy;
    copy.setDotsPerMeterX(source.dotsPerMeterX());
    copy.setDotsPerMeterY(source.dotsPerMeterY());
    const qint64 w = source.width();
    // Goes scan line by scan line because the two images may pad their rows differently: RGB888
    // rows are aligned to four bytes, while RGBA rows need no padding.
    for (int y = 0; y < source.height(); ++y) {
        const uchar* s = source.constScanLine(y);
        uchar* d = copy.scanLine(y);
        switch (source.format()) {
        case QImage::Format_RGBA8888_Premultiplied:
            std::memcpy(d, s, size_t(w * 4));
            break;
        case QImage::Format_RGB888:
            for (qint64 x = 0; x < w; ++x, s += 3, d += 4) d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
            break;
        default:  // Grayscale8
            for (qint64 x = 0; x < w; ++x, ++s, d += 4) d[0] = d[1] = d[2] = *s, d[3] = 255;
            break;
        }
    }
    return copy;
}

}  // namespace

BitmapView bitmapView(QImage& raster) {
    BitmapView view;
    switch (raster.format()) {
    case QImage::Format_RGBA8888_Premultiplied: view.bytesPerPixel = 4, view.alpha = true; break;
    case QImage::Format_RGB888: view.bytesPerPixel = 3; break;
    case QImage::Format_Grayscale8: view.bytesPerPixel = 1; break;
    default: return BitmapView();
    }
    if (raster.isNull()) return BitmapView();
    // May replace a shared buffer with a private copy, so that writing through the view does not
    // show in other QImage objects. It is null when that copy could not be allocated.
    view.data = raster.bits();
    if (!view.data) return BitmapView();
    view.width = raster.width();
    view.height = raster.height();
    // Read after bits(), since detaching can give the raster a new buffer with another row length.
    view.bytesPerRow = raster.bytesPerLine();
    return view;
}

BitmapView bitmapView(ImageRep& rep) {
    if (!rep.isKindOf(ImageRep::Kind::Bitmap)) return BitmapView();
    return bitmapView(rep.bitmap());
}

// An empty view fails here through its null data. The row length test keeps a walk over width
// pixels inside its row, and B >= 2 with alpha guarantees at least one colour sample, which the
// divisions by C rely on. A width or height of 0 passes, and the loops then do nothing.
bool canFilter(const BitmapView& self) {
    const qint64 B = self.bytesPerPixel;
    return self.data && !self.planar && self.bitsPerSample == 8 && B >= 1 && self.width >= 0 && self.height >= 0 &&
           self.bytesPerRow >= self.width * B && (!self.alpha || (self.premultiplied && B >= 2));
}

bool canFilter(const ImageRep& self) {
    if (!self.isKindOf(ImageRep::Kind::Bitmap) || self.bitmap().isNull()) return false;
    // These formats must match those in bitmapView and rgbaCopy; a format added in one place only
    // would be refused there or copied as gray.
    switch (self.bitmap().format()) {
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_Grayscale8: return true;
    default: return false;
    }
}

void _applyTransformationTable(const BitmapView& self, const unsigned char* table) {
    for (qint64 y = 0; y < self.height; ++y) mapRow(self, self.row(y), table);
}

void scaleWithDivisor(const BitmapView& self, float divisor, float offset) {
    if (!canFilter(self) || divisor == 0 || (offset == 0 && divisor == 1)) return;
    Table table;
    for (int v = 255; v >= 0; --v) {
        // With divisor 0.5 and offset 10, level 100 becomes 200 + 10.5 = 210.5, stored as 210. The
        // negated comparison below also sends a NaN to 0, so the conversion to int only sees
        // values from 1 up to just under 256.
        const float t = float(v) / divisor + (offset + 0.5f);
        // The integer part is not positive below 1 and above 255 from 256 on.
        table[size_t(v)] = !(t >= 1.0f) ? 0 : t >= 256.0f ? 255 : (unsigned char)int(t);
    }
    _applyTransformationTable(self, table.data());
}

void applyStatisticalFilter(const BitmapView& self, StatisticalFilterCallback callback, bool mono) {
    if (!canFilter(self) || !callback) return;
    const qint64 B = self.bytesPerPixel, C = self.colorSamples();
    // Counted in 64 bits and cut to the qint32 maximum only when handed over, so a huge raster
    // cannot wrap the callback's counts to negative numbers.
    std::array<quint64, 256> counts;
    std::array<qint32, 256> histogram;
    Table table;
    auto toHistogram = [&] {
        for (size_t i = 0; i < 256; ++i)
            histogram[i] = qint32(std::min<quint64>(counts[i], std::numeric_limits<qint32>::max()));
    };
    if (mono) {
        counts.fill(0);
        // Cleared first, so a level the callback leaves unset maps to 0 rather than to an
        // indeterminate value.
        table.fill(0);
        for (qint64 y = 0; y < self.height; ++y) {
            const unsigned char* p = self.row(y);
            for (qint64 x = 0; x < self.width; ++x, p += B)
                for (qint64 c = 0; c < C; ++c) ++counts[p[c]];
        }
        toHistogram();
        if (callback(self, quint64(B), histogram.data(), table.data())) _applyTransformationTable(self, table.data());
        return;
    }
    if (!self.alpha) {
        // Mapping one channel leaves the other channels' samples as they are, so every
        // channel's histogram is known before any is mapped: one pass counts them all,
        // the callbacks see the same histograms in the same order, one pass maps.
        std::vector<std::array<quint64, 256>> channelCounts(static_cast<size_t>(C));
        for (auto& c : channelCounts) c.fill(0);
        for (qint64 y = 0; y < self.height; ++y) {
            const unsigned char* p = self.row(y);
            if (C == 3) {
                for (qint64 x = 0; x < self.width; ++x, p += 3) {
                    ++channelCounts[0][p[0]];
                    ++channelCounts[1][p[1]];
                    ++channelCounts[2][p[2]];
                }
            } else {
                for (qint64 x = 0; x < self.width; ++x, p += B)
                    for (qint64 c = 0; c < C; ++c) ++channelCounts[size_t(c)][p[c]];
            }
        }
        std::vector<Table> tables(static_cast<size_t>(C));
        bool any = false;
        // The raster stays unmapped until all callbacks have answered, so a callback that reads
        // pixels through the view sees the original samples for every channel.
        for (qint64 channel = C - 1; channel >= 0; --channel) {
            counts = channelCounts[size_t(channel)];
            table.fill(0);
            toHistogram();
            Table& mapped = tables[size_t(channel)];
            if (callback(self, quint64(channel), histogram.data(), table.data())) {
                mapped = table;
                any = true;
            } else {
                // mapSamples has no way to skip a channel, so a refused one gets the identity
                // table; the zeros its table starts with would blank it.
                for (int v = 0; v < 256; ++v) mapped[size_t(v)] = (unsigned char)v;
            }
        }
        if (any) mapSamples(self, tables);
        return;
    }
    // With alpha, mapping one channel also limits the others to alpha, which can change their
    // samples. Each histogram is therefore counted only after the previous channel has been
    // mapped.
    for (qint64 channel = C - 1; channel >= 0; --channel) {
        counts.fill(0);
        table.fill(0);
        for (qint64 y = 0; y < self.height; ++y) {
            const unsigned char* p = self.row(y) + channel;
            for (qint64 x = 0; x < self.width; ++x, p += B) ++counts[*p];
        }
        toHistogram();
        if (!callback(self, quint64(channel), histogram.data(), table.data())) continue;
        std::vector<const unsigned char*> tables(size_t(C), nullptr);
        // The other entries stay null, which tells mapChannels to leave those channels unmapped.
        tables[size_t(channel)] = table.data();
        mapChannels(self, tables.data());
    }
}

void applyNormalizeFilter(const BitmapView& self, NormalizeFilterCallback callback, bool mono) {
    if (!canFilter(self)) return;
    const qint64 B = self.bytesPerPixel, C = self.colorSamples();
    // Both start outside 0 to 255, so the first sample replaces them. A picture without pixels
    // leaves the minimum above the maximum and ends at the check after the loop.
    qint64 minimum = 256, maximum = -1;
    for (qint64 y = 0; y < self.height; ++y) {
        const unsigned char* p = self.row(y);
        for (qint64 x = 0; x < self.width; ++x, p += B) {
            if (mono) {
                qint64 sum = 0;
                for (qint64 c = 0; c < C; ++c) sum += p[c];
                const qint64 brightness = sum / C;
                minimum = std::min(minimum, brightness);
                maximum = std::max(maximum, brightness);
            } else {
                for (qint64 c = 0; c < C; ++c) {
                    minimum = std::min<qint64>(minimum, p[c]);
                    maximum = std::max<qint64>(maximum, p[c]);
                }
            }
        }
        // The range cannot grow past 0 to 255, so the remaining rows need not be read.
        if (minimum == 0 && maximum == 255) break;
    }
    // Also keeps the division below from having a zero divisor.
    if (minimum >= maximum) return;
    Table table;
    // For a range of 50 to 150, level 100 becomes 50 * 255 / 100 = 127. In mono mode single
    // samples can lie outside the range of the means: level 200 gives 382, limited to 255, and
    // level 20 gives -76, limited to 0. A callback is likewise asked about levels outside the
    // range.
    for (qint64 v = 255; v >= 0; --v)
        table[size_t(v)] = callback ? callback(v, minimum, maximum)
                                    : limited((v - minimum) * 255 / (maximum - minimum));
    _applyTransformationTable(self, table.data());
}

void applySampleFilter(const BitmapView& self, SampleFilterCallback callback) {
    if (!canFilter(self) || !callback) return;
    Table table;
    // The callback runs 256 times whatever the picture's size, so it cannot depend on a pixel's
    // position or neighbours.
    for (qint64 v = 255; v >= 0; --v) table[size_t(v)] = callback(v);
    _applyTransformationTable(self, table.data());
}

void applyPixelFilter(const BitmapView& self, PixelFilterCallback callback) {
    if (!canFilter(self) || !callback) return;
    const qint64 B = self.bytesPerPixel;
    const quint64 C = quint64(self.colorSamples());
    for (qint64 r = 0; r < self.height; ++r) {
        unsigned char* p = self.row(r);
        for (qint64 i = 0; i < self.width; ++i, p += B) callback(p, C, self.width - 1 - i, self.height - 1 - r);
    }
    // Done after the whole walk, against the alpha bytes as the callback left them, since it can
    // reach those through the pixel pointer too.
    detail::limitColorsToAlpha(self);
}

void clear(const BitmapView& self, quint64 value) {
    if (!canFilter(self)) return;
    Table table;
    // With alpha the value is still limited pixel by pixel: 200 becomes 120 where alpha is 120,
    // and a fully transparent pixel stays 0.
    table.fill((unsigned char)(value & 0xFF));
    _applyTransformationTable(self, table.data());
}

void grayScale(const BitmapView& self, bool blackAndWhite, quint64 threshhold) {
    if (!canFilter(self)) return;
    const qint64 B = self.bytesPerPixel, C = self.colorSamples();
    for (qint64 y = 0; y < self.height; ++y) {
        unsigned char* p = self.row(y);
        for (qint64 x = 0; x < self.width; ++x, p += B) {
            const unsigned g = gray(p, C);
            // The comparison is strict: at a level of 128 a gray of 128 turns black and 129 white.
            // From 255 up everything turns black.
            const unsigned char value = !blackAndWhite ? (unsigned char)g : quint64(g) > threshhold ? 255 : 0;
            for (qint64 c = 0; c < C; ++c) p[c] = value;
        }
    }
    // Only white can exceed the alpha. A mean of samples that are within their alpha is within it
    // as well, so plain gray needs no limiting.
    if (blackAndWhite) detail::limitColorsToAlpha(self);
}

void makeTransparentGray(const BitmapView& self, float gray, float threshhold) {
    makeTransparentRed(self, gray, gray, gray, threshhold);
}

void makeTransparentRed(const BitmapView& self, float red, float green, float blue, float threshhold) {
    // The fourth key of 0 matters for five-byte pixels, whose fourth colour sample is then
    // measured from level 0.
    makeTransparentSample1(self, red, green, blue, 0, threshhold);
}

void makeTransparentSample1(const BitmapView& self, float sample1, float sample2, float sample3, float sample4,
                            float threshhold) {
    if (!canFilter(self) || !self.alpha) return;
    const qint64 B = self.bytesPerPixel, C = B - 1;
    // Also keeps C within the four entries of k.
    if (B != 2 && B != 4 && B != 5) return;
    // A key beyond -256 or 511 leaves every pixel as it is, as the exact one would.
    const qint64 k[4] = {wholeLevels(sample1 * 255.0 + 0.5, 511), wholeLevels(sample2 * 255.0 + 0.5, 511),
                         wholeLevels(sample3 * 255.0 + 0.5, 511), wholeLevels(sample4 * 255.0 + 0.5, 511)};
    const qint64 T = wholeLevels(threshhold * 255.0 + 0.5);
    // At least 1, so the division below is defined for a zero or negative threshold.
    const qint64 D = T <= 0 ? 1 : T > 255 ? 255 : T;
    for (qint64 y = 0; y < self.height; ++y) {
        unsigned char* p = self.row(y);
        for (qint64 x = 0; x < self.width; ++x, p += B) {
            qint64 d = 0;
            // The distance is taken on the stored, premultiplied samples, and the channel farthest
            // from its key decides.
            for (qint64 c = 0; c < C; ++c) d = std::max(d, std::abs(qint64(p[c]) - k[c]));
            // A threshold of 0.2 gives D = 51. A distance of 20 gives 400 / 51 = 7, so an opaque
            // pixel drops to alpha 7 and its sample 200 to 200 * 7 / 255 = 5. An exact match
            // becomes fully transparent, and a distance of 120 gives 282, which leaves the pixel
            // alone.
            const qint64 a = d * d / D, A = p[C];
            // Alpha is only ever lowered. A pixel of alpha 0 always stops here, so the division by
            // A below never meets a zero. Scaling by a / A keeps colours within the new alpha, so
            // no limiting pass follows.
            if (a >= A) continue;
            for (qint64 c = 0; c < C; ++c) p[c] = (unsigned char)(p[c] * a / A);
            p[C] = (unsigned char)a;
        }
    }
}

void tintGray(const BitmapView& self, float gray) { tintRed(self, gray, gray, gray); }

void tintRed(const BitmapView& self, float red, float green, float blue) {
    tintSample1(self, red, green, blue, 0);
}

void tintSample1(const BitmapView& self, float sample1, float sample2, float sample3, float sample4) {
    if (!canFilter(self)) return;
    const qint64 C = self.colorSamples();
    if (C == 0) return;
    const float samples[4] = {sample1, sample2, sample3, sample4};
    // One table per channel: the sum of sample and amount, 255 from 255 up, 0 below 0.
    std::vector<Table> tables(size_t(std::min<qint64>(C, 4)));
    for (size_t c = 0; c < tables.size(); ++c) {
        // An amount of 0.5 is 128 levels, taking 100 to 228 and 200 to 255; -0.5 is -127 levels,
        // taking 200 to 73 and 100 to 0. Beyond 512 either way every level is already at its
        // limit, so the bound changes no result.
        const qint64 amount = wholeLevels(samples[c] * 255.0 + 0.5, 512);
        for (qint64 v = 0; v < 256; ++v) tables[c][size_t(v)] = v + amount > 254 ? 255 : limited(v + amount);
    }
    // One entry per colour channel, though at most four are filled; mapChannels reads all C of
    // them and skips the null ones.
    std::vector<const unsigned char*> pointers(size_t(C), nullptr);
    for (size_t c = 0; c < tables.size(); ++c) pointers[c] = tables[c].data();
    mapChannels(self, pointers.data());
}

// Each divisor equals the sum of its table, 8 - 4 = 4, 6 - 4 = 2 and 5 - 4 = 1, so an area of one
// level keeps that level.
void sharpenLight(const BitmapView& self) { applyMatrixFilter(self, filterMatrix::sharpenLight, 4, 0, nullptr); }
void sharpenMedium(const BitmapView& self) { applyMatrixFilter(self, filterMatrix::sharpenMedium, 2, 0, nullptr); }
void sharpenStrong(const BitmapView& self) { applyMatrixFilter(self, filterMatrix::sharpenStrong, 1, 0, nullptr); }

ImageRepPtr bitmapImageRepWithAlpha(const ImageRep& self) {
    if (!canFilter(self)) return nullptr;
    QImage copy = rgbaCopy(self.bitmap());
    if (copy.isNull()) return nullptr;
    return ImageRep::makeBitmap(std::move(copy));
}

ImageRepPtr negativeImageRep(const ImageRep& self) {
    if (!canFilter(self)) return nullptr;
    // A deep copy, so inverting it in place leaves the receiver's raster as it was.
    QImage copy = self.bitmap().copy();
    if (copy.isNull()) return nullptr;
    if (!invertSamples(bitmapView(copy))) return nullptr;
    return ImageRep::makeBitmap(std::move(copy));
}

namespace {

// Inverts the first `colors` bytes of every pixel of `size` bytes; with alpha (the
// pixel's last byte) against it rather than against 255.
const BitmapView& invertPixels(const BitmapView& self, qint64 size, qint64 colors, bool withAlpha) {
    // A view of another pixel size is returned untouched and without any sign of it, which is why
    // invertSamples does its own check and picks the function by size.
    if (!canFilter(self) || self.bytesPerPixel != size) return self;
    for (qint64 y = 0; y < self.height; ++y) {
        unsigned char* p = self.row(y);
        unsigned char* end = p + self.width * size;
        if (!withAlpha && colors == size) {
            // Flipping all bits of a byte equals 255 - v, so the row can be treated as one run of
            // bytes.
            for (; p < end; ++p) *p = (unsigned char)~*p;
            continue;
        }
        for (; p < end; p += size) {
            const unsigned char a = withAlpha ? p[size - 1] : 255;
            // With alpha 100 a sample of 30 becomes 70. A sample above its alpha is first lowered
            // to it and becomes 0, where the plain subtraction would wrap to a high level.
            for (qint64 c = 0; c < colors; ++c) p[c] = (unsigned char)(a - std::min(p[c], a));
        }
    }
    return self;
}

}  // namespace

const BitmapView& invertRGBA(const BitmapView& self) { return invertPixels(self, 4, 3, self.alpha); }
const BitmapView& invertRGB(const BitmapView& self) { return invertPixels(self, 3, 3, false); }
const BitmapView& invertGreyAlpha(const BitmapView& self) { return invertPixels(self, 2, 1, self.alpha); }
const BitmapView& invertGrey(const BitmapView& self) { return invertPixels(self, 1, 1, false); }

bool invertSamples(const BitmapView& self) {
    if (!canFilter(self)) return false;
    switch (self.bytesPerPixel) {
    case 1: invertGrey(self); return true;
    case 2: invertGreyAlpha(self); return true;
    case 3: invertRGB(self); return true;
    case 4: invertRGBA(self); return true;
    default: return false;
    }
}

namespace detail {

// Does not check canFilter itself; callers have done so. Running it again changes nothing, and a
// pixel of alpha 0 ends with all its colours at 0.
void limitColorsToAlpha(const BitmapView& self) {
    if (!self.alpha) return;
    const qint64 B = self.bytesPerPixel, C = B - 1;
    for (qint64 y = 0; y < self.height; ++y) {
        unsigned char* p = self.row(y);
        unsigned char* end = p + self.width * B;
        for (; p < end; p += B) {
            const unsigned char a = p[C];
            for (qint64 c = 0; c < C; ++c) p[c] = std::min(p[c], a);
        }
    }
}

}  // namespace detail

}  // namespace orvel
