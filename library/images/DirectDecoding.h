// What a decoder that writes straight into the filters' formats makes of some bytes.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>

namespace orvel::detail {

enum class DirectDecoding {
    Decoded,     // `*picture` holds the raster
    Failed,      // the bytes do not decode, or `allowed` refused the size
    NotHandled,  // a kind of picture left to the general decoders; nothing was decided
};

// A direct decoder: `allowed` answers whether a picture of the header's pixel size
// may be decoded.
using DirectDecoder = DirectDecoding (*)(QByteArrayView data, bool (*allowed)(const QSize& size), QImage* picture);

// Whether decodes are to stop now (the application is quitting); the decoders ask it
// as they go and fail when it is set.
bool decodingCancelled();

}  // namespace orvel::detail
