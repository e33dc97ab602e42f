// The raster formats the filters work on, shared by the decoders of this process and
// the picture decoder process (tools/image-decoder), which hands its rasters back in
// them.
#pragma once

#include <QImage>

namespace orvel::detail {

// Premultiplied RGBA with transparency, 8-bit gray for gray pictures, packed RGB
// otherwise.
QImage normalizedRaster(QImage image);

// Whether a raster is in one of those formats.
bool isNormalizedFormat(QImage::Format format);

// What a decoder's raster of `size` in `format` takes beside the normalised raster:
// nothing when it is normalised in place (four-byte pixels with alpha, 8-bit gray), all
// of it otherwise (sixteen-bit and float pixels, packed pixels made wider). An unknown
// format is reckoned at four bytes a pixel.
qint64 decoderRasterBytes(QSize size, QImage::Format format);

}  // namespace orvel::detail
