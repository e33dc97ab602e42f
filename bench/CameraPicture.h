// The synthetic camera picture the image benchmarks share.
#pragma once

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bench {

// Smooth shapes with mild sensor noise, as a camera picture has.
inline QImage cameraPicture(int width, int height, bool alpha, std::uint32_t seed) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 29) - 4;
            const double wave = std::sin(x * 0.013 + seed) * std::cos(y * 0.021);
            line[x] = qRgba(std::clamp(int(128 + 100 * wave) + noise, 0, 255), std::clamp(y * 255 / height + noise, 0, 255),
                            std::clamp(x * 255 / width - noise, 0, 255), alpha ? 128 + int(127 * wave) : 255);
        }
    }
    return image;
}

}  // namespace bench
