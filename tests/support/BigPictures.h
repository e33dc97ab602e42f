// Large and crafted JPEG files, written without ever holding their raster: a camera's
// photo of a hundred megapixels or more, and a progressive file that repeats one scan.
#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// Writes a colour JPEG of the size to `path` with the encoder's usual halved colour
// resolution, a smooth picture made one row at a time (a few megabytes for a hundred
// megapixels), sequential or in the encoder's usual progression of scans. False when it
// could not be written.
bool writeLargeJpeg(const QString& path, int width, int height, bool progressive = false);

// A progressive gray JPEG of a few kilobytes whose header declares the size: one scan
// of every block's coefficients but the first, in end-of-band runs of up to 32767
// blocks, and no other. Decoded, it is a flat gray picture.
QByteArray craftedProgressiveJpeg(int width, int height);

// A progressive gray JPEG of the size, flat so that each scan takes a few bytes, whose
// last scan is written `repeats` more times before the end: `repeats` + its own scans
// in all. The decoder goes over every block once per scan.
QByteArray progressiveJpegRepeatingScan(int width, int height, int repeats);

// A sequential colour JPEG of the size (halved colour resolution) whose three
// components come in three scans of their own.
QByteArray componentScansJpeg(int width, int height);

// A CMYK JPEG of the size (a kind the general decoders read).
QByteArray cmykJpeg(int width, int height);

// A BMP of 1,054 bytes whose header declares 8000 x 8000 pixels of 32 bits and holds none.
QByteArray lyingBmp();

// The number of scans (start-of-scan segments) of a JPEG.
int jpegScanCount(const QByteArray& jpeg);

}  // namespace testsupport
