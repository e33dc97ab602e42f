// JPEG pictures decoded straight into the rasters the filters and the view keep:
// packed RGB for colour, 8-bit gray for gray, with no 32-bit raster made and thrown
// away in between. Colour-separated files (CMYK, YCCK) are left to the general
// decoders. The picture carries what the general decoder would give it: its density,
// its comments as texts and its colour profile.
#pragma once

#include "images/DirectDecoding.h"

namespace orvel::detail {

// The most scans a progressive picture may have: encoders write ten or so, a few dozen
// at the most.
inline constexpr int MaxJPEGScans = 100;

// A picture whose raster `allowed` refuses at its full size is decoded at the largest
// of the decoder's reduced scales (1/2, 1/4, 1/8) that it allows; a picture that fits
// at none fails.

DirectDecoding decodeJPEG(QByteArrayView data, bool (*allowed)(const QSize& size), QImage* picture);

}  // namespace orvel::detail
