// The bytes of a small one-colour picture file, as a server or a cache file would hold
// them.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace testsupport {

inline QByteArray encodedPicture(int width, int height, const char* format = "PNG", QRgb colour = qRgb(90, 60, 200)) {
    QImage raster(width, height, QImage::Format_RGB32);
    raster.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    raster.save(&buffer, format);
    return bytes;
}

}  // namespace testsupport
