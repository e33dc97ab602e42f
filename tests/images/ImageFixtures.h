// Pictures for the image tests: encoded in memory by the platform's encoders, or
// read from the small files in fixtures/ for formats and layouts the encoders do not
// write (GIF, progressive and CMYK JPEG, tiled and 64-bit TIFF, RLE BMP, lossless WebP).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <cstdint>

namespace fixtures {

// A deterministic noisy picture, so that compressed data is not trivially short.
inline QImage noisyPicture(int width, int height, bool alpha = false, std::uint32_t seed = 1) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 27);
            line[x] = qRgba((x * 255 / width + noise) & 0xFF, (y * 255 / height) & 0xFF, (x + y + noise) & 0xFF,
                            alpha ? (x * 255 / width) : 255);
        }
    }
    return image;
}

inline QByteArray encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

inline QByteArray file(const char* name) {
    QFile f(QStringLiteral(IMAGE_FIXTURES "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace fixtures
