#include "images/PlainTIFF.h"

#include "images/ImageLoading.h"
#include "images/RasterForms.h"

#include "platform/RegularFiles.h"

#include <QFile>

#include <cstring>
#include <limits>
#include <optional>

namespace orvel {

namespace {

// The layout: the header, one directory of the tags below in their order, the bits per
// sample where they do not fit their entry, then the samples, row after row with no
// padding.
enum Tag : quint16 {
    ImageWidth = 256,
    ImageLength = 257,
    BitsPerSample = 258,
    Compression = 259,
    Photometric = 262,
    StripOffsets = 273,
    SamplesPerPixel = 277,
    RowsPerStrip = 278,
    StripByteCounts = 279,
    PlanarConfiguration = 284,
    ExtraSamples = 338,
};
enum Type : quint16 { Short = 3, Long = 4 };

constexpr qsizetype DirectoryAt = 8;
constexpr qsizetype EntryBytes = 12;
// Where the width, the height and the count of bits-per-sample values stand.
constexpr qsizetype WidthAt = DirectoryAt + 2 + 8;
constexpr qsizetype HeightAt = WidthAt + EntryBytes;
constexpr qsizetype SampleCountAt = HeightAt + EntryBytes - 4;

int entriesFor(int samples) { return samples == 4 ? 11 : 10; }

qsizetype headerBytes(int samples) {
    const qsizetype directoryEnd = DirectoryAt + 2 + entriesFor(samples) * EntryBytes + 4;
    return directoryEnd + (samples > 2 ? 2 * samples : 0);
}

QImage::Format formatFor(int samples) {
    return samples == 1 ? QImage::Format_Grayscale8 : samples == 3 ? QImage::Format_RGB888
                                                                   : QImage::Format_RGBA8888_Premultiplied;
}

int samplesOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_Grayscale8: return 1;
    case QImage::Format_RGB888: return 3;
    case QImage::Format_RGBA8888_Premultiplied: return 4;
    default: return 0;
    }
}

void put16(QByteArray& out, quint16 value) {
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void put32(QByteArray& out, quint32 value) {
    put16(out, quint16(value & 0xffff));
    put16(out, quint16(value >> 16));
}

quint32 read32(QByteArrayView bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.data()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The header of a raster of the size and samples a pixel; the samples follow it.
QByteArray header(quint32 width, quint32 height, int samples) {
    const qsizetype start = headerBytes(samples);
    const quint32 sampleBytes = width * height * quint32(samples);
    QByteArray out;
    out.reserve(start);
    out.append("II", 2);
    put16(out, 42);
    put32(out, quint32(DirectoryAt));
    put16(out, quint16(entriesFor(samples)));
    const auto entry = [&out](Tag tag, Type type, quint32 count, quint32 value) {
        put16(out, tag);
        put16(out, type);
        put32(out, count);
        if (type == Short && count == 1) {
            put16(out, quint16(value));
            put16(out, 0);
        } else {
            put32(out, value);
        }
    };
    const quint32 bitsAt = quint32(start - 2 * samples);
    entry(ImageWidth, Long, 1, width);
    entry(ImageLength, Long, 1, height);
    entry(BitsPerSample, Short, quint32(samples), samples > 2 ? bitsAt : 8);
    entry(Compression, Short, 1, 1);
    entry(Photometric, Short, 1, samples == 1 ? 1 : 2);  // black is zero, or RGB
    entry(StripOffsets, Long, 1, quint32(start));
    entry(SamplesPerPixel, Short, 1, quint32(samples));
    entry(RowsPerStrip, Long, 1, height);
    entry(StripByteCounts, Long, 1, sampleBytes);
    entry(PlanarConfiguration, Short, 1, 1);
    if (samples == 4) entry(ExtraSamples, Short, 1, 1);  // associated alpha
    put32(out, 0);                                        // no other directory
    if (samples > 2) {
        for (int i = 0; i < samples; ++i) put16(out, 8);
    }
    return out;
}

// What a header promises, when it is the plain layout's to the byte and the raster is
// within the decoding limit.
struct Layout {
    int width = 0, height = 0, samples = 0;
    qsizetype start = 0;
    qint64 sampleBytes() const { return qint64(width) * height * samples; }
};

std::optional<Layout> layoutOf(QByteArrayView head, qint64 length) {
    if (head.size() < headerBytes(1)) return std::nullopt;
    const quint32 width = read32(head, WidthAt), height = read32(head, HeightAt);
    const quint32 samples = read32(head, SampleCountAt);
    if (samples != 1 && samples != 3 && samples != 4) return std::nullopt;
    const qint64 limit = qint64(imageDecodingLimit()) << 20;
    if (width < 1 || height < 1 || qint64(width) * height * 4 > limit) return std::nullopt;
    Layout layout{int(width), int(height), int(samples), headerBytes(int(samples))};
    // The strip's length is a 32-bit field; the header is made for the size, and must be
    // the file's to the byte.
    if (layout.start + layout.sampleBytes() > std::numeric_limits<quint32>::max() || head.size() < layout.start ||
        length != layout.start + layout.sampleBytes() ||
        head.first(layout.start) != QByteArrayView(header(width, height, layout.samples)))
        return std::nullopt;
    return layout;
}

// The rows of a raster whose samples were read packed at its start, each moved to its
// place; the last first, since every row moves down or stays.
void spreadRows(QImage& raster, qsizetype rowBytes) {
    if (raster.bytesPerLine() == rowBytes) return;
    uchar* bits = raster.bits();
    for (int y = raster.height() - 1; y > 0; --y)
        std::memmove(bits + qsizetype(y) * raster.bytesPerLine(), bits + qsizetype(y) * rowBytes, size_t(rowBytes));
}

}  // namespace

QByteArray plainTIFF(const QImage& raster) {
    if (raster.isNull()) return {};
    const QImage normal = detail::isNormalizedFormat(raster.format()) ? raster : detail::normalizedRaster(raster);
    const int samples = samplesOf(normal.format());
    const qint64 rowBytes = qint64(normal.width()) * samples;
    if (samples == 0 || rowBytes * normal.height() > std::numeric_limits<quint32>::max() - headerBytes(samples))
        return {};
    QByteArray out = header(quint32(normal.width()), quint32(normal.height()), samples);
    out.reserve(out.size() + rowBytes * normal.height());
    for (int y = 0; y < normal.height(); ++y)
        out.append(reinterpret_cast<const char*>(normal.constScanLine(y)), qsizetype(rowBytes));
    return out;
}

QByteArray plainTIFFRepresentation(const Image& self) {
    const QList<ImageRepPtr>& reps = self.representations();
    for (qsizetype i = reps.size() - 1; i >= 0; --i) {
        if (reps[i]->isRaster() && !reps[i]->bitmap().isNull()) return plainTIFF(reps[i]->bitmap());
    }
    return {};
}

QImage plainTIFFRaster(QByteArrayView bytes) {
    const std::optional<Layout> layout = layoutOf(bytes.first(std::min(bytes.size(), headerBytes(4))), bytes.size());
    if (!layout) return {};
    QImage raster(layout->width, layout->height, formatFor(layout->samples));
    if (raster.isNull()) return {};
    const qsizetype rowBytes = qsizetype(layout->width) * layout->samples;
    for (int y = 0; y < layout->height; ++y)
        std::memcpy(raster.scanLine(y), bytes.data() + layout->start + qsizetype(y) * rowBytes, size_t(rowBytes));
    return raster;
}

QImage readPlainTIFFFile(const QString& path) {
    QFile file;
    if (!openRegularFile(path, file)) return {};
    const QByteArray head = file.read(headerBytes(4));
    const std::optional<Layout> layout = layoutOf(head, file.size());
    if (!layout || !file.seek(layout->start)) return {};
    QImage raster(layout->width, layout->height, formatFor(layout->samples));
    if (raster.isNull()) return {};
    // Read straight into the raster, then each row moved to its padded place.
    const qint64 wanted = layout->sampleBytes();
    if (file.read(reinterpret_cast<char*>(raster.bits()), wanted) != wanted) return {};
    spreadRows(raster, qsizetype(layout->width) * layout->samples);
    return raster;
}

ImagePtr initWithPlainTIFFFile(const QString& path, bool cachedSeparately) {
    QImage raster = readPlainTIFFFile(path);
    if (raster.isNull()) return nullptr;
    auto image = std::make_shared<Image>(QSizeF(raster.size()));
    image->addRepresentation(ImageRep::makeBitmap(std::move(raster)));
    image->setCachedSeparately(cachedSeparately);
    return image;
}

}  // namespace orvel
