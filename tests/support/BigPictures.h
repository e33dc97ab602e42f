// Large and crafted JPEG files, written without ever holding their raster: a camera's
// photo of a hundred megapixels or more, and a progressive file that repeats one scan.
#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// Writes a sequential colour JPEG of the size to `path`, a smooth picture made one row
// at a time (a few megabytes for a hundred megapixels). False when it could not be written.
bool writeLargeJpeg(const QString& path, int width, int height);

// A progressive gray JPEG of the size, flat so that each scan takes a few bytes, whose
// last scan is written `repeats` more times before the end: `repeats` + its own scans
// in all. The decoder goes over every block once per scan.
QByteArray progressiveJpegRepeatingScan(int width, int height, int repeats);

// A CMYK JPEG of the size (a kind the general decoders read).
QByteArray cmykJpeg(int width, int height);

// A BMP of 1,054 bytes whose header declares 8000 x 8000 pixels of 32 bits and holds none.
QByteArray lyingBmp();

// The number of scans (start-of-scan segments) of a JPEG.
int jpegScanCount(const QByteArray& jpeg);

}  // namespace testsupport
