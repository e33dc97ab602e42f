// Recognition of the bitmap file formats that pictures from the network may have,
// and a check that such bytes reach the format's own end. Decoders answer success
// for a JPEG cut short (the rest painted gray) or half a BMP, so a download that
// stopped early is told apart here, by walking the file's structure.
#pragma once

#include <QByteArrayView>
#include <QSize>

#include <functional>
#include <optional>

namespace orvel {

enum class BitmapFormat { Unknown, PNG, JPEG, GIF, BMP, TIFF, WebP };

// The format told by the leading bytes; Unknown for anything else (text, vector
// and document formats included).
BitmapFormat recognizeBitmapFormat(QByteArrayView data);

// The decoder's name of a format ("png", "jpeg" ...); nullptr for Unknown.
const char* decoderNameForBitmapFormat(BitmapFormat format);

// Whether a download's bytes are a bitmap format above that reaches its end: only such
// bytes are shown to a decoder, or asked their size.
bool isWholeBitmap(QByteArrayView data);

// The decoder of a picture file of a format the application opens, told by its first
// bytes (PictureHeadBytes of them, or all): the bitmap formats above, ICO and CUR, ICNS,
// MNG, SVG (markup whose first elements hold an <svg> element) and gzip-compressed SVG,
// the portable any-maps, XPM, XBM, and TGA and WBMP (which have no signature: by a header
// within their formats' bounds). nullptr for anything else: no bytes are left to a
// decoder that would guess their format.
inline constexpr qsizetype PictureHeadBytes = 4096;
const char* pictureDecoderName(QByteArrayView head);

// The pixel size a picture decodes at, read from its structure, for the formats whose
// decoders report another (smaller) one:
//   ICO and CUR: the first entry's, which is the one decoded (an embedded PNG's own
//   header, a bitmap's capped at 256 as its decoder caps it); the directory can say
//   256 x 256 (or nothing) over a PNG of any size;
//   ICNS, whose decoder may take any of its icons: the largest (a PNG's own header; a raw
//   icon's the largest its bytes can hold);
//   GIF: the logical screen its frames are drawn on, widened to the first frame where
//   that reaches beyond it (its decoder reports the frame's size, and makes the screen's).
// An invalid size when a held picture's size cannot be told (a JPEG 2000 icon, or one
// outside the bytes); nullopt for other formats.
std::optional<QSize> structuralPixelSize(QByteArrayView data);

// The memory a GIF's decoder keeps beside its raster when the first frame asks for what it
// covers to be put back once it has been shown (disposal "restore to previous"): the
// frame's area within the screen at four bytes a pixel. 0 for other GIFs and other bytes.
qint64 gifRestoreBytes(QByteArrayView data);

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
// it) can hold the pixel rows its header declares. Judged for BMP, TGA and WBMP, whose
// decoders paint the rows a file lacks, so that a header of a few bytes would cost a
// raster of any size; other formats answer true. Uncompressed rows are counted whole; a
// run-length-coded BMP needs two bytes for each run of at most 255 pixels of every row
// (what an encoder writes when it codes every pixel), so a file of N bytes declares at
// most about 127 N pixels, as any compressed format's bytes bound its pixels.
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
