// PNG pictures of 8-bit colour, with or without alpha, decoded straight into the
// rasters the filters and the view keep: premultiplied RGBA for colour with alpha,
// packed RGB for colour without, with no 32-bit raster made and converted in
// between. Every other kind (gray, palette, 16-bit, interlaced, a transparent colour,
// an embedded or gamma-defined colour profile) is left to the general decoders. The
// same reading library makes the same judgement on the bytes, and the picture carries
// what the general decoder would give it: its density, offset, texts and colour
// space.
#pragma once

#include "images/DirectDecoding.h"

namespace orvel::detail {

DirectDecoding decodePNG(QByteArrayView data, bool (*allowed)(const QSize& size), QImage* picture);

// Premultiplies `pixels` RGBA pixels in place, rounding as the general conversion
// from straight to premultiplied alpha does.
void premultiplyRGBA(unsigned char* pixels, qsizetype count);

}  // namespace orvel::detail
