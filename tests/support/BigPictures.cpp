/*
 * Makes pictures for tests: ordinary large JPEGs through libjpeg, and files put together byte by
 * byte whose structure or declared size is out of the ordinary. flatJpeg() encodes in memory and
 * serves as raw material; scanStarts() walks the markers of a finished JPEG, so that scans can be
 * counted or copied. craftedProgressiveJpeg() and lyingBmp() write their bytes without an encoder.
 * The libjpeg paths use its standard error handler, which ends the process on a fatal error, so a
 * false or empty result doesn't cover encoder failures.
 */
#include "support/BigPictures.h"

#include <QFile>
#include <QtEndian>

#include <cstdio>  // jpeglib.h needs FILE
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace testsupport {

namespace {

// Where a scan's entropy-coded data ends: at the first marker that is neither a stuffed
// byte nor a restart.
qsizetype scanDataEnd(const QByteArray& jpeg, qsizetype from) {
    for (qsizetype i = from; i + 1 < jpeg.size(); ++i) {
        if (uchar(jpeg[i]) != 0xFF) continue;
        const uchar next = uchar(jpeg[i + 1]);
        // A second 0xFF is a fill byte: moving on by one lets it be tested as the start of the
        // marker itself.
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) continue;
        return i;
    }
    return jpeg.size();
}

// The start of each scan (its start-of-scan marker) and the end of the last.
std::vector<qsizetype> scanStarts(const QByteArray& jpeg, qsizetype* lastEnd) {
    std::vector<qsizetype> starts;
    // Skips the two bytes of the start-of-image marker, which has no length field.
    qsizetype i = 2;
    *lastEnd = -1;
    while (i + 3 < jpeg.size()) {
        if (uchar(jpeg[i]) != 0xFF) break;
        const uchar marker = uchar(jpeg[i + 1]);
        if (marker == 0xD9) break;
        // The length is big-endian and counts its own two bytes but not the marker's, hence the 2
        // added to it below. A segment of length 67 is followed by the next marker 69 bytes on.
        const qsizetype length = (qsizetype(uchar(jpeg[i + 2])) << 8) | uchar(jpeg[i + 3]);
        if (marker == 0xDA) {
            starts.push_back(i);
            i = scanDataEnd(jpeg, i + 2 + length);
            *lastEnd = i;
        } else {
            i += 2 + length;
        }
    }
    return starts;
}

// A JPEG of one flat value in every sample, made in memory.
QByteArray flatJpeg(int width, int height, int components, J_COLOR_SPACE space, bool progressive,
                    bool scanPerComponent = false) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // Given a null buffer, libjpeg allocates one itself and stores its address and size here by
    // the time compression finishes. It belongs to the caller, so it's copied into the QByteArray
    // and then released with free().
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    if (progressive) jpeg_simple_progression(&info);
    // Declared outside the block because libjpeg keeps a pointer to the entries while it
    // compresses.
    std::vector<jpeg_scan_info> scans;
    if (scanPerComponent) {
        for (int c = 0; c < components; ++c) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            // Ss and the two bit positions stay 0 from the initialisation, so one scan carries
            // coefficients 0 to 63 of its component at full precision.
            scan.Se = 63;
            scans.push_back(scan);
        }
        // Must come after jpeg_set_defaults, which clears the scan script.
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * std::size_t(components), JSAMPLE(120));
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray jpeg(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return jpeg;
}

}  // namespace

bool writeLargeJpeg(const QString& path, int width, int height, bool progressive) {
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            // Red rises from left to right and green from top to bottom while blue stays put: at
            // width 1000, column 500 gets 127.
            row[std::size_t(x) * 3] = JSAMPLE(x * 255 / width);
            row[std::size_t(x) * 3 + 1] = JSAMPLE(y * 255 / height);
            row[std::size_t(x) * 3 + 2] = JSAMPLE(128);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Closing can still fail on buffered data, for instance on a full disk, so its result decides
    // the answer.
    return std::fclose(out) == 0;
}

QByteArray progressiveJpegRepeatingScan(int width, int height, int repeats) {
    const QByteArray jpeg = flatJpeg(width, height, 1, JCS_GRAYSCALE, true);
    qsizetype lastEnd = -1;
    const std::vector<qsizetype> starts = scanStarts(jpeg, &lastEnd);
    if (starts.empty() || lastEnd < 0) return {};
    // Taken from the start-of-scan marker on, without the tables before it; those stay in force
    // for the copies, which go in ahead of whatever followed the last scan. The result has the
    // original number of scans plus repeats.
    const QByteArray lastScan = jpeg.mid(starts.back(), lastEnd - starts.back());
    QByteArray crafted = jpeg.left(lastEnd);
    crafted.reserve(lastEnd + lastScan.size() * repeats + 2);
    for (int k = 0; k < repeats; ++k) crafted += lastScan;
    crafted += jpeg.mid(lastEnd);
    return crafted;
}

QByteArray craftedProgressiveJpeg(int width, int height) {
    QByteArray jpeg;
    const auto put = [&](std::initializer_list<int> bytes) {
        for (const int b : bytes) jpeg += char(b);
    };
    // Big-endian, as JPEG wants it. Just 16 bits are kept, so width and height must not exceed
    // 65535.
    const auto put16 = [&](int v) { put({v >> 8, v & 0xFF}); };
    put({0xFF, 0xD8});
    put({0xFF, 0xDB});  // one table of ones
    put16(67);
    put({0x00});
    jpeg += QByteArray(64, char(1));
    put({0xFF, 0xC2});  // progressive frame of one component
    put16(11);
    put({8});
    put16(height);
    put16(width);
    put({1, 1, 0x11, 0});
    // A DC table and an AC table of one one-bit code each: the AC code is an end-of-band
    // run of 2^14 blocks and more, its 14 further bits the rest of the run.
    for (const int tableAndSymbol : {0x0000, 0x10E0}) {
        put({0xFF, 0xC4});
        // Two bytes of length, one for class and number with the 16 code counts, and one symbol:
        // 20 in all.
        put16(2 + 17 + 1);
        put({tableAndSymbol >> 8, 1});
        jpeg += QByteArray(15, '\0');
        put({tableAndSymbol & 0xFF});
    }
    put({0xFF, 0xDA});  // the one scan: coefficients 1 to 63 of the component
    put16(8);
    put({1, 1, 0x00, 1, 63, 0x00});
    // Both sides are rounded up to whole blocks of 8, and the product is taken in 64 bits.
    qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
    quint32 bits = 0;
    int count = 0;
    const auto putBits = [&](quint32 value, int length) {
        // Fewer than 8 bits are ever left over, so with 14 more at most 21 of the 32 are in use;
        // older bits may fall off the top.
        bits = (bits << length) | value;
        count += length;
        while (count >= 8) {
            const int byte = int((bits >> (count - 8)) & 0xFF);
            put({byte});
            // A data byte of 0xFF needs a zero after it, or a decoder would read it as a marker.
            if (byte == 0xFF) put({0x00});
            count -= 8;
        }
    };
    // With 14 further bits a run covers 16384 to 32767 blocks. A picture of 1024 by 1024 has 16384
    // blocks, so one run of 15 zero bits and a padding bit make the whole scan two bytes. 40000
    // blocks take two runs: 32767, then the remaining 7233 raised to 16384.
    while (blocks > 0) {
        // The last run may reach past the last block: the scan ends there.
        const qint64 run = std::clamp<qint64>(blocks, 1 << 14, 32767);
        blocks -= run;
        putBits(0, 1);
        putBits(quint32(run - (1 << 14)), 14);
    }
    if (count > 0) putBits((1u << (8 - count)) - 1, 8 - count);  // padded with ones
    put({0xFF, 0xD9});
    return jpeg;
}

QByteArray componentScansJpeg(int width, int height) { return flatJpeg(width, height, 3, JCS_RGB, false, true); }

QByteArray cmykJpeg(int width, int height) { return flatJpeg(width, height, 4, JCS_CMYK, false); }

// The header is consistent about the file, 54 bytes plus 1000, but declares 8000 by 8000 pixels of
// 32 bits, which would take 256,000,000 bytes.
QByteArray lyingBmp() {
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    qToLittleEndian<quint32>(1054, bytes.data() + 2);
    qToLittleEndian<quint32>(54, bytes.data() + 10);
    qToLittleEndian<quint32>(40, bytes.data() + 14);
    qToLittleEndian<qint32>(8000, bytes.data() + 18);
    qToLittleEndian<qint32>(8000, bytes.data() + 22);
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(32, bytes.data() + 28);
    return bytes + QByteArray(1000, '\0');
}

// Counts start-of-scan markers without decoding. Data that breaks off or loses its marker
// structure gives the scans found up to there.
int jpegScanCount(const QByteArray& jpeg) {
    qsizetype lastEnd = -1;
    return int(scanStarts(jpeg, &lastEnd).size());
}

}  // namespace testsupport
