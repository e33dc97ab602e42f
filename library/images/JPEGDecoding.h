// JPEG pictures decoded straight into the rasters the filters and the view keep:
// packed RGB for colour (colour-separated files, CMYK and YCCK, made RGB as encoders
// mean them), 8-bit gray for gray, with no 32-bit raster made and thrown away in
// between. Every JPEG is decoded here, held to the bounds below; none goes to a general
// decoder. The picture carries what the general decoder would give it: its density, its
// comments as texts and its colour profile, each bounded.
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

// What is kept beside a decoded picture: its first comments, up to 64 KB of them (one
// comment segment at its longest) and 64 texts, and a colour profile of up to 1 MB.
// Anything past that is left out, whatever the file holds.
inline constexpr qint64 MaxJPEGCommentBytes = 64 * 1024;
inline constexpr qsizetype MaxJPEGTexts = 64;
inline constexpr qint64 MaxJPEGProfileBytes = 1024 * 1024;

// What decoding a JPEG will take, read from its segments alone, before a coefficient is
// decoded.
struct JPEGWork {
    bool framed = false;            // a frame header was found
    bool sequentialHuffman = false; // baseline or extended sequential, Huffman-coded
    int width = 0;
    int height = 0;
    int components = 0;
    int scans = 0;
    qint64 blocks = 0;              // the blocks of every component
    qint64 blockPasses = 0;         // the blocks each scan goes over, summed
    // The coefficients of every block at the picture's full size, which the decoder
    // keeps from the first scan to the last when the picture comes in several scans
    // (progressive, or its components in separate scans), whatever scale it outputs;
    // reckoned too for a frame whose first scan the walk did not reach.
    qint64 coefficientBytes = 0;
};
JPEGWork readJPEGWork(QByteArrayView data);

// The working memory a decode of the picture takes beside its raster.
qint64 workingBytes(const JPEGWork& work);

// Whether the picture may be decoded: a frame the walk read, within the scans and the
// passes above, and its working memory within `workingLimit` bytes.
bool withinJPEGWorkBounds(const JPEGWork& work, qint64 workingLimit);

// The size decoding the bytes gives, from the walk alone: the largest of the decoder's
// scales (1/1, 1/2, 1/4, 1/8, sides rounded up) that `allowed` takes; an invalid size when
// none does or the picture is past the bounds.
QSize jpegDecodedSize(QByteArrayView data, bool (*allowed)(const QSize& size));

// A picture whose raster `allowed` refuses at its full size is decoded at the largest
// of the decoder's reduced scales (1/2, 1/4, 1/8) that it allows; a picture that fits
// at none fails.

// A picture past withinJPEGWorkBounds fails from its header; the decoder is held to the
// working memory its header declares.
DirectDecoding decodeJPEG(QByteArrayView data, bool (*allowed)(const QSize& size), QImage* picture);

// The orientation tag (1 to 8) of the picture's Exif segment; 1 when it has none.
int jpegOrientation(QByteArrayView data);

// decodeJPEG for the work already read: the decoder allocates at most its working
// bytes and what it needs of its own beside them, and fails on a frame other than the
// one read (whose raster was admitted).
DirectDecoding decodeJPEGWithin(QByteArrayView data, const JPEGWork& work, bool (*allowed)(const QSize& size),
                                QImage* picture);

// The working-memory bound of one decode, in bytes (set through setImageDecodingWorkLimit).
qint64 decodingWorkLimitBytes();

}  // namespace orvel::detail
