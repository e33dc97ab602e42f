#include "support/BigPictures.h"

#include <QFile>
#include <QtEndian>

#include <cstdio>  // jpeglib.h needs FILE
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
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) continue;
        return i;
    }
    return jpeg.size();
}

// The start of each scan (its start-of-scan marker) and the end of the last.
std::vector<qsizetype> scanStarts(const QByteArray& jpeg, qsizetype* lastEnd) {
    std::vector<qsizetype> starts;
    qsizetype i = 2;
    *lastEnd = -1;
    while (i + 3 < jpeg.size()) {
        if (uchar(jpeg[i]) != 0xFF) break;
        const uchar marker = uchar(jpeg[i + 1]);
        if (marker == 0xD9) break;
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
QByteArray flatJpeg(int width, int height, int components, J_COLOR_SPACE space, bool progressive) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    if (progressive) jpeg_simple_progression(&info);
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

bool writeLargeJpeg(const QString& path, int width, int height) {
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
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            row[std::size_t(x) * 3] = JSAMPLE(x * 255 / width);
            row[std::size_t(x) * 3 + 1] = JSAMPLE(y * 255 / height);
            row[std::size_t(x) * 3 + 2] = JSAMPLE(128);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

QByteArray progressiveJpegRepeatingScan(int width, int height, int repeats) {
    const QByteArray jpeg = flatJpeg(width, height, 1, JCS_GRAYSCALE, true);
    qsizetype lastEnd = -1;
    const std::vector<qsizetype> starts = scanStarts(jpeg, &lastEnd);
    if (starts.empty() || lastEnd < 0) return {};
    const QByteArray lastScan = jpeg.mid(starts.back(), lastEnd - starts.back());
    QByteArray crafted = jpeg.left(lastEnd);
    crafted.reserve(lastEnd + lastScan.size() * repeats + 2);
    for (int k = 0; k < repeats; ++k) crafted += lastScan;
    crafted += jpeg.mid(lastEnd);
    return crafted;
}

QByteArray cmykJpeg(int width, int height) { return flatJpeg(width, height, 4, JCS_CMYK, false); }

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

int jpegScanCount(const QByteArray& jpeg) {
    qsizetype lastEnd = -1;
    return int(scanStarts(jpeg, &lastEnd).size());
}

}  // namespace testsupport
