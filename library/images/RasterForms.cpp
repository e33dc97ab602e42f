/*
 * Brings a raster to one of three formats by its alpha and grayness, and reckons the extra memory
 * a decoder's own raster costs beside that result.
 */
#include "images/RasterForms.h"

namespace orvel::detail {

QImage normalizedRaster(QImage image) {
    // Alpha is tested first, so a palette with transparent entries becomes RGBA and never reaches
    // the gray cases.
    if (image.hasAlphaChannel()) {
        image.convertTo(QImage::Format_RGBA8888_Premultiplied);
        return image;
    }
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        return image;
    case QImage::Format_Grayscale16:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        if (image.isGrayscale()) {
            image.convertTo(QImage::Format_Grayscale8);
            return image;
        }
        // Colours that do not count as gray fall through to RGB888.
        break;
    default:
        break;
    }
    image.convertTo(QImage::Format_RGB888);
    return image;
}

// Must list exactly what normalizedRaster returns; plainTIFF skips conversion on its word.
bool isNormalizedFormat(QImage::Format format) {
    return format == QImage::Format_RGBA8888_Premultiplied || format == QImage::Format_RGB888 ||
           format == QImage::Format_Grayscale8;
}

qint64 decoderRasterBytes(QSize size, QImage::Format format) {
    switch (format) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_Grayscale8:
        return 0;
    default:
        break;
    }
    const qint64 bitsPerPixel = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    // Rows round up to whole bytes, without scan-line padding: 10 one-bit pixels give 17 / 8 = 2
    // bytes. Negative sides count as zero.
    return (qint64(std::max(0, size.width())) * bitsPerPixel + 7) / 8 * std::max(0, size.height());
}

}  // namespace orvel::detail
