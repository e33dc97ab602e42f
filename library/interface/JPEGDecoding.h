// JPEG pictures decoded straight into the rasters the filters and the view keep:
// packed RGB for colour, 8-bit gray for gray, with no 32-bit raster made and thrown
// away in between. Colour-separated files (CMYK, YCCK) are left to the general
// decoders. The picture carries what the general decoder would give it: its density,
// its comments as texts and its colour profile.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>

namespace orvel::detail {

enum class JPEGDecoding {
    Decoded,     // `*picture` holds the raster
    Failed,      // the bytes do not decode, or `allowed` refused the size
    NotHandled,  // a kind of JPEG left to the general decoders; nothing was decided
};

// `allowed` answers whether a picture of the header's pixel size may be decoded.
JPEGDecoding decodeJPEG(QByteArrayView data, bool (*allowed)(const QSize& size), QImage* picture);

}  // namespace orvel::detail
