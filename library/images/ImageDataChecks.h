// Recognition of the bitmap file formats that pictures from the network may have,
// and a check that such bytes reach the format's own end. Decoders answer success
// for a JPEG cut short (the rest painted gray) or half a BMP, so a download that
// stopped early is told apart here, by walking the file's structure.
#pragma once

#include <QByteArrayView>

#include <functional>

namespace orvel {

enum class BitmapFormat { Unknown, PNG, JPEG, GIF, BMP, TIFF, WebP };

// The format told by the leading bytes; Unknown for anything else (text, vector
// and document formats included).
BitmapFormat recognizeBitmapFormat(QByteArrayView data);

// The decoder's name of a format ("png", "jpeg" ...); nullptr for Unknown.
const char* decoderNameForBitmapFormat(BitmapFormat format);

// Whether the bytes hold the whole file up to the format's end:
//   PNG: every chunk whole up to IEND;
//   JPEG: segments walked to the end marker after at least one scan (segments such
//         as an embedded thumbnail are skipped whole; bytes after the end are padding);
//   GIF: blocks walked to the trailer;
//   BMP: the pixel rows whole (computed for uncompressed files, the file size otherwise);
//   WebP: the RIFF length and its chunks;
//   TIFF: the first directory and every strip or tile it names.
// Never reads outside the bytes.
bool reachesFormatEnd(QByteArrayView data, BitmapFormat format);

// Whether a file of `size` bytes that begins with `head` (its first 64 bytes or all of
// it) can hold the pixel rows its header declares. Judged for BMP, whose decoder paints
// the rows a file lacks black, so that a header of a few bytes would cost a raster of any
// size; other formats answer true.
inline constexpr qsizetype DeclaredRowsHeadBytes = 64;
bool holdsDeclaredRows(QByteArrayView head, qint64 size);

namespace detail {

// One segment of a JPEG: its marker and what follows its length field; for a start of
// scan, also the entropy-coded data after it.
struct JPEGSegment {
    unsigned char marker;
    QByteArrayView payload;
    QByteArrayView scanData;
};

// Walks a JPEG's segments in order, as the decoder meets them, handing each with a length
// to `visit` (restart and other standalone markers are passed over); a false answer
// stops the walk. What the decoder skips is skipped: stray bytes and FF 00 between
// segments, an application or comment segment whose length is below 2 (taken as empty).
// A scan cut off by the end of the bytes is handed on with the data it has, and the walk
// stops there. True when the walk reached the end marker after at least one scan.
// Never reads outside the bytes.
bool walkJPEGSegments(QByteArrayView data, const std::function<bool(const JPEGSegment&)>& visit);

}  // namespace detail

}  // namespace orvel
