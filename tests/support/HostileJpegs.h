// JPEG files made to cost a decoder far more than their bytes, or to trip a reader that
// walks them: declared sizes of gigapixels in a few hundred bytes, scans cut off by the
// end of the file, stray bytes the decoders skip, segments of bogus length, thousands of
// scans, chains of comments. Each is written by hand, segment by segment, so that a
// picture of any declared size takes only the bytes its kind needs: each component is
// flat (every block has the same DC value and no other coefficient), and a progressive
// file's AC scans cover their blocks in end-of-band runs of 16384 to 32767 blocks.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>

namespace testsupport {

struct HostileJpeg {
    int width = 16;
    int height = 16;
    // 1 gray, 3 YCbCr, 4 CMYK with the Adobe segment encoders write (stored inverted:
    // 255 is no ink). Every component is sampled at full resolution.
    int components = 3;
    // The value of every sample of each component (a stored value for CMYK).
    std::array<int, 4> samples{128, 128, 128, 128};
    // Baseline: one scan of all components, two or three bits a block. Progressive: a
    // DC scan of all components (one bit a block), only when a sample is not 128, then
    // one AC scan of coefficients 1 to 63 of each component.
    bool progressive = false;
    // Progressive: the last AC scan is written again until the file holds this many
    // scans in all (0: no repeat).
    int scans = 0;
    // FF 00 right after the start marker, which decoders skip.
    bool strayZero = false;
    // An APP1 segment whose length field is 0 after the start marker, which decoders
    // take as empty.
    bool zeroLengthApp = false;
    // Comment segments and APP1 segments before the frame, each of `segmentBytes` bytes
    // (at most 65533).
    int comments = 0;
    int appSegments = 0;
    int segmentBytes = 65533;
    // 0 or more: the file ends that many bytes into its first scan's coded data, with no
    // end marker; -1: whole.
    qint64 cutInScan = -1;
};

// The file's bytes.
QByteArray hostileJpeg(const HostileJpeg& spec);

// Writes the file to `path` a segment at a time (a chain of comments of hundreds of
// megabytes is never held whole). False when it could not be written.
bool writeHostileJpeg(const QString& path, const HostileJpeg& spec);

}  // namespace testsupport
