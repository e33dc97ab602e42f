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

// The most times the scans may go over each block, on average: encoders' progressions
// go over it about six times (a first and a refining pass of the DC values and of two
// or three bands of the rest). Each pass costs about what the pass of a real photo of
// the same size costs, so a file holding more passes than that costs more than any photo
// of its size. Pictures of up to a million block passes in all are never refused for it.
inline constexpr int MaxJPEGPassesPerBlock = 12;
inline constexpr qint64 JPEGPassesAlwaysAllowed = 1 << 20;

// What decoding a JPEG will take, read from its segments alone, before a coefficient is
// decoded.
struct JPEGWork {
    bool framed = false;            // a frame header and a scan were found
    bool sequentialHuffman = false; // baseline or extended sequential, Huffman-coded
    int width = 0;
    int height = 0;
    int scans = 0;
    qint64 blocks = 0;              // the blocks of every component
    qint64 blockPasses = 0;         // the blocks each scan goes over, summed
    // The coefficients of every block at the picture's full size, which the decoder
    // keeps from the first scan to the last when the picture comes in several scans
    // (progressive, or its components in separate scans), whatever scale it outputs.
    qint64 coefficientBytes = 0;
};
JPEGWork readJPEGWork(QByteArrayView data);

// The working memory a decode of the picture takes beside its raster.
qint64 workingBytes(const JPEGWork& work);

// Whether the picture may be decoded: within the scans and the passes above, and its
// working memory within `workingLimit` bytes. True for what is no JPEG frame the walk
// can read (the decoder itself refuses that).
bool withinJPEGWorkBounds(const JPEGWork& work, qint64 workingLimit);

// A picture whose raster `allowed` refuses at its full size is decoded at the largest
// of the decoder's reduced scales (1/2, 1/4, 1/8) that it allows; a picture that fits
// at none fails.

// A picture past withinJPEGWorkBounds fails from its header; the decoder is held to the
// working memory its header declares.
DirectDecoding decodeJPEG(QByteArrayView data, bool (*allowed)(const QSize& size), QImage* picture);

// The working-memory bound of one decode, in bytes (set through setImageDecodingWorkLimit).
qint64 decodingWorkLimitBytes();

}  // namespace orvel::detail
