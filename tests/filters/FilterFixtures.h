// Rasters for the filter tests: plain byte buffers behind a BitmapView (for the 2-
// and 5-byte pixels no QImage format holds), sized to end at the last pixel so the
// address sanitizer catches a read past it, and random premultiplied pictures.
#pragma once

#include "filters/BitmapFilters.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace fixtures {

// A raster of B-byte pixels with padded rows; the storage ends at the last pixel.
struct Buffer {
    std::vector<unsigned char> bytes;
    orvel::BitmapView view;

    Buffer(qint64 width, qint64 height, qint64 bytesPerPixel, bool alpha, qint64 padding = 3) {
        view.width = width;
        view.height = height;
        view.bytesPerPixel = bytesPerPixel;
        view.alpha = alpha;
        view.bytesPerRow = width * bytesPerPixel + padding;
        bytes.assign(size_t(std::max<qint64>(0, (height - 1) * view.bytesPerRow + width * bytesPerPixel)), 0);
        view.data = bytes.data();
    }
    unsigned char* at(qint64 x, qint64 y) { return view.data + y * view.bytesPerRow + x * view.bytesPerPixel; }
    void set(qint64 x, qint64 y, std::initializer_list<int> samples) {
        unsigned char* p = at(x, y);
        for (int s : samples) *p++ = (unsigned char)s;
    }
    void fill(std::initializer_list<int> samples) {
        for (qint64 y = 0; y < view.height; ++y)
            for (qint64 x = 0; x < view.width; ++x) set(x, y, samples);
    }
    std::vector<int> pixel(qint64 x, qint64 y) {
        const unsigned char* p = at(x, y);
        return std::vector<int>(p, p + view.bytesPerPixel);
    }
};

// A raster filled with one pixel: the format's samples (R, G, B[, A] or gray) taken
// from `samples` in turn.
inline QImage filled(int width, int height, QImage::Format format, const std::vector<int>& samples) {
    QImage image(width, height, format);
    const int B = image.depth() / 8;
    for (int y = 0; y < height; ++y) {
        uchar* p = image.scanLine(y);
        for (int i = 0; i < width * B; ++i) p[i] = uchar(samples[size_t(i % B) % samples.size()]);
    }
    return image;
}

inline std::vector<int> samplesAt(const QImage& image, int x, int y) {
    const int B = image.depth() / 8;
    const uchar* p = image.constScanLine(y) + x * B;
    return std::vector<int>(p, p + B);
}

// Random samples; with alpha, every colour at most its pixel's alpha as premultiplied
// pixels are, and some pixels fully opaque or fully transparent.
inline void randomize(const orvel::BitmapView& view, std::uint32_t seed) {
    std::uint32_t state = seed;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 24;
    };
    const qint64 B = view.bytesPerPixel, C = view.colorSamples();
    for (qint64 y = 0; y < view.height; ++y) {
        unsigned char* p = view.row(y);
        for (qint64 x = 0; x < view.width; ++x, p += B) {
            if (!view.alpha) {
                for (qint64 c = 0; c < B; ++c) p[c] = (unsigned char)next();
                continue;
            }
            const unsigned kind = next() % 8;
            const unsigned a = kind == 0 ? 0 : kind == 1 ? 255 : next();
            p[C] = (unsigned char)a;
            for (qint64 c = 0; c < C; ++c) p[c] = (unsigned char)(a ? next() % (a + 1) : 0);
        }
    }
}

inline QImage randomPicture(int width, int height, QImage::Format format, std::uint32_t seed) {
    QImage image(width, height, format);
    randomize(orvel::bitmapView(image), seed);
    return image;
}

}  // namespace fixtures
