// Feeds arbitrary bytes to the end checks of every bitmap format (whatever the
// leading bytes say) and to the decoding of downloaded pictures. A picture the end
// check accepts must be one whose bytes the walk stayed inside; the sanitizers
// report any read outside them. A PNG must decode as Qt's reader decodes it: refused
// by both, or the same pixels.
#include "images/ImageDataChecks.h"
#include "images/ImageLoading.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdlib>

using namespace orvel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setImageDecodingLimit(16);  // keep decoded rasters small
    setImageDecodingWorkLimit(64);  // and the coefficients of multi-scan JPEGs
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that a read one byte past the end is caught.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (BitmapFormat format : {BitmapFormat::PNG, BitmapFormat::JPEG, BitmapFormat::GIF, BitmapFormat::BMP,
                                BitmapFormat::TIFF, BitmapFormat::WebP}) {
        reachesFormatEnd(QByteArrayView(data, static_cast<qsizetype>(size)), format);
    }
    ImagePtr image = initWithDownloadedData(bytes, true);
    if (recognizeBitmapFormat(bytes) == BitmapFormat::PNG && reachesFormatEnd(bytes, BitmapFormat::PNG)) {
        const QImage general = QImage::fromData(bytes, "png");
        // Sizes past our own limit are refused before the general reader's rounder one.
        const bool withinLimit = qint64(general.width()) * general.height() * 4 <= qint64(imageDecodingLimit()) << 20;
        if (!image && !general.isNull() && withinLimit) std::abort();
        if (image && general.isNull()) std::abort();
        if (image) {
            const QImage& ours = bitmapImageRep(*image)->bitmap();
            if (ours != general.convertToFormat(ours.format())) std::abort();
        }
    }
    if (image) {
        const QSizeF pixels = pixelSize(*image);
        if (pixels.width() < 1 || pixels.height() < 1 || !isBitmapImage(*image)) std::abort();
        const QImage::Format format = bitmapImageRep(*image)->bitmap().format();
        if (format != QImage::Format_RGB888 && format != QImage::Format_Grayscale8 &&
            format != QImage::Format_RGBA8888_Premultiplied)
            std::abort();
    }
    return 0;
}
