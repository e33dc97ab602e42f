// Rasters kept in files of our own (a pinnet's swap file) as TIFF of one fixed, plain
// layout, read back in this process with no decoder: uncompressed, one strip, eight
// bits a sample, in one of the filters' raster formats (gray; RGB; RGBA with associated
// alpha, that is premultiplied). Other programs open such a file as any TIFF. The reader
// takes that layout alone, to the byte, and refuses anything else.
#pragma once

#include "images/Image.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace orvel {

// The raster in the plain layout, converted to one of the filters' formats first when it
// is in none; empty for a null raster.
QByteArray plainTIFF(const QImage& raster);
// The picture's last raster in the plain layout (the one TIFFRepresentation writes);
// empty when it has none.
QByteArray plainTIFFRepresentation(const Image& self);

// The raster of bytes in the plain layout, within the decoding limit (see
// setImageDecodingLimit) and exactly as long as the layout says; null for anything else.
QImage plainTIFFRaster(QByteArrayView bytes);
// The same read from a regular file, without a copy of the bytes beside the raster.
QImage readPlainTIFFFile(const QString& path);
// A picture of the file's raster, its point size its pixel size; null as above.
ImagePtr initWithPlainTIFFFile(const QString& path, bool cachedSeparately);

}  // namespace orvel
