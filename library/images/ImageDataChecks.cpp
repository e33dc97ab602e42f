#include "images/ImageDataChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace orvel {

namespace {

using u8 = unsigned char;

// Bounds-checked reads over the bytes; every offset is 64-bit so sums of file
// fields cannot wrap.
struct Bytes {
    const u8* p;
    std::uint64_t n;

    explicit Bytes(QByteArrayView data)
        : p(reinterpret_cast<const u8*>(data.data())), n(static_cast<std::uint64_t>(data.size())) {}

    bool has(std::uint64_t offset, std::uint64_t length) const { return offset <= n && length <= n - offset; }
    bool equals(std::uint64_t offset, const char* text, std::uint64_t length) const {
        return has(offset, length) && std::memcmp(p + offset, text, length) == 0;
    }
    std::uint32_t be16(std::uint64_t o) const { return (std::uint32_t(p[o]) << 8) | p[o + 1]; }
    std::uint32_t be32(std::uint64_t o) const {
        return (std::uint32_t(p[o]) << 24) | (std::uint32_t(p[o + 1]) << 16) | (std::uint32_t(p[o + 2]) << 8) | p[o + 3];
    }
    std::uint32_t le16(std::uint64_t o) const { return p[o] | (std::uint32_t(p[o + 1]) << 8); }
    std::uint32_t le32(std::uint64_t o) const {
        return p[o] | (std::uint32_t(p[o + 1]) << 8) | (std::uint32_t(p[o + 2]) << 16) | (std::uint32_t(p[o + 3]) << 24);
    }
};

bool pngComplete(const Bytes& b) {
    std::uint64_t pos = 8;
    while (b.has(pos, 8)) {
        const std::uint64_t length = b.be32(pos);
        if (length > 0x7FFFFFFFu) return false;
        const bool end = b.equals(pos + 4, "IEND", 4);
        const std::uint64_t next = pos + 12 + length;
        if (next > b.n) return false;
        if (end) return true;
        pos = next;
    }
    return false;
}

bool isStandaloneJpegMarker(u8 m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }

bool jpegComplete(const Bytes& b) {
    return detail::walkJPEGSegments(QByteArrayView(b.p, qsizetype(b.n)), [](const detail::JPEGSegment&) { return true; });
}

// Skips a run of GIF sub-blocks ending with the empty block; false when cut short.
bool skipGifSubBlocks(const Bytes& b, std::uint64_t& pos) {
    for (;;) {
        if (pos >= b.n) return false;
        const std::uint64_t size = b.p[pos++];
        if (size == 0) return true;
        pos += size;
    }
}

bool gifComplete(const Bytes& b) {
    if (!b.has(0, 13)) return false;
    std::uint64_t pos = 13;
    const u8 flags = b.p[10];
    if (flags & 0x80) pos += 3ull << ((flags & 7) + 1);
    for (;;) {
        if (pos >= b.n) return false;
        switch (b.p[pos]) {
        case 0x3B:
            return true;
        case 0x21:
            pos += 2;
            if (!skipGifSubBlocks(b, pos)) return false;
            break;
        case 0x2C: {
            if (!b.has(pos, 10)) return false;
            const u8 local = b.p[pos + 9];
            pos += 10;
            if (local & 0x80) pos += 3ull << ((local & 7) + 1);
            pos += 1;  // LZW minimum code size
            if (!skipGifSubBlocks(b, pos)) return false;
            break;
        }
        default:
            return false;
        }
    }
}

// Whether a BMP file of `size` bytes whose first bytes are `b` holds its pixel rows:
// computed for uncompressed files, the file size its header states otherwise.
bool bmpHoldsRows(const Bytes& b, std::uint64_t size) {
    if (!b.has(0, 18)) return false;
    const std::uint64_t fileSize = b.le32(2);
    const std::uint64_t pixelOffset = b.le32(10);
    const std::uint32_t headerSize = b.le32(14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bitsPerPixel = 0, compression = 0;
    if (headerSize == 12) {
        if (!b.has(0, 26)) return false;
        width = b.le16(18);
        height = b.le16(20);
        bitsPerPixel = b.le16(24);
    } else if (headerSize >= 40) {
        if (!b.has(0, 54)) return false;
        width = static_cast<std::int32_t>(b.le32(18));
        height = static_cast<std::int32_t>(b.le32(22));
        bitsPerPixel = b.le16(28);
        compression = b.le32(30);
    } else {
        return false;
    }
    if (width <= 0 || height == 0 || bitsPerPixel == 0 || bitsPerPixel > 64) return false;
    if (height < 0) height = -height;
    std::uint64_t needed;
    if (compression == 0 || compression == 3 || compression == 6) {
        // Uncompressed rows are padded to four bytes; the last row ends the pixels.
        const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitsPerPixel + 31) / 32) * 4;
        if (static_cast<std::uint64_t>(height) > size / stride) return false;
        needed = pixelOffset + stride * static_cast<std::uint64_t>(height);
    } else {
        if (fileSize <= pixelOffset || size <= pixelOffset) return false;
        needed = fileSize;
        if (compression == 1 || compression == 2) {
            // Run-length rows: two bytes code a run of at most 255 pixels.
            const std::uint64_t runsPerRow = (static_cast<std::uint64_t>(width) + 254) / 255;
            if (static_cast<std::uint64_t>(height) > (size - pixelOffset) / 2 / runsPerRow) return false;
        }
    }
    return needed <= size;
}

// TGA has no signature: a header within the format's bounds stands for one. `size` is
// the file's; its uncompressed pixels must lie within it, and run-length-coded ones need
// a packet of at most 128 pixels for every 128.
bool tgaHeader(const Bytes& b, std::uint64_t size, bool rowsNeeded) {
    if (!b.has(0, 18)) return false;
    const std::uint32_t colorMapType = b.p[1], imageType = b.p[2], depth = b.p[16];
    const std::uint64_t width = b.le16(12), height = b.le16(14);
    if (colorMapType > 1 || width == 0 || height == 0 || (b.p[17] & 0xC0) != 0) return false;
    if (!(imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 || imageType == 10 || imageType == 11))
        return false;
    if (!(depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32)) return false;
    if (!rowsNeeded) return true;
    const std::uint64_t pixelBytes = (depth + 7) / 8, start = 18 + b.p[0];
    if (size <= start) return false;
    const std::uint64_t pixels = width * height;
    if (imageType < 9) return pixels <= (size - start) / pixelBytes;
    return (pixels + 127) / 128 <= (size - start) / (1 + pixelBytes);
}

// A WBMP: type 0, a zero fixed header, then its width and height in 7-bit groups.
bool wbmpHeader(const Bytes& b, std::uint64_t size, bool rowsNeeded) {
    if (!b.has(0, 4) || b.p[0] != 0 || b.p[1] != 0) return false;
    std::uint64_t pos = 2, sides[2] = {0, 0};
    for (std::uint64_t& side : sides) {
        for (int i = 0;; ++i) {
            if (i == 4 || !b.has(pos, 1)) return false;
            const u8 byte = b.p[pos++];
            side = (side << 7) | (byte & 0x7F);
            if (!(byte & 0x80)) break;
        }
        if (side == 0) return false;
    }
    if (!rowsNeeded) return true;
    return size >= pos && sides[1] <= (size - pos) / ((sides[0] + 7) / 8);
}

// The size a PNG's header declares, at `at`; invalid when it is not there.
QSize pngHeaderSize(const Bytes& b, std::uint64_t at) {
    if (!b.equals(at, "\x89PNG\r\n\x1A\n", 8) || !b.equals(at + 12, "IHDR", 4) || !b.has(at + 16, 8)) return {};
    const std::uint64_t width = b.be32(at + 16), height = b.be32(at + 20);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return {};
    return QSize(int(width), int(height));
}

qint64 areaOf(QSize size) { return qint64(size.width()) * size.height(); }

// ICO and CUR: the first entry is the one decoded.
QSize icoPixelSize(const Bytes& b) {
    if (!b.has(0, 22)) return {};
    const std::uint64_t offset = b.le32(18);
    if (const QSize png = pngHeaderSize(b, offset); png.isValid()) return png;
    if (!b.has(offset, 12)) return {};
    // A bitmap entry: the directory's sides, else its header's (two masks high); its
    // decoder refuses either past 256.
    const std::int64_t width = b.p[6] ? b.p[6] : static_cast<std::int32_t>(b.le32(offset + 4));
    const std::int64_t height = b.p[7] ? b.p[7] : static_cast<std::int32_t>(b.le32(offset + 8)) / 2;
    if (width <= 0 || height <= 0 || width > 256 || height > 256) return {};
    return QSize(int(width), int(height));
}

// ICNS: the largest of the icons any element may give, in the file and in its variant
// containers.
bool icnsLargest(const Bytes& b, std::uint64_t pos, std::uint64_t end, int depth, QSize& largest) {
    while (pos + 8 <= end) {
        const std::uint64_t length = b.be32(pos + 4);
        if (length < 8 || length > end - pos) return false;
        const std::uint64_t data = pos + 8, dataLength = length - 8;
        const auto is = [&](const char* type) { return b.equals(pos, type, 4); };
        QSize size;
        if (is("TOC ") || is("icnV") || is("clut")) {
            // no pixels
        } else if (is("tile") || is("over") || is("open") || is("drop") || is("odrp")) {
            if (depth > 0 || !icnsLargest(b, data, data + dataLength, depth + 1, largest)) return false;
        } else if (b.equals(data, "\x89PNG", 4)) {
            size = pngHeaderSize(b, data);
            if (!size.isValid()) return false;
        } else if (b.equals(data, "\0\0\0\x0CjP  ", 8) || b.equals(data, "\xFF\x4F\xFF\x51", 4)) {
            return false;  // JPEG 2000: no decoder here to bound
        } else {
            // A raw icon is square, as large as its bytes at one bit a pixel can hold
            // (at most 4096), or 128 when run-length coded.
            const int side = int(std::clamp(std::sqrt(double(dataLength) * 8), 128.0, 4096.0));
            size = QSize(side, side);
        }
        if (areaOf(size) > areaOf(largest)) largest = size;
        pos = data + dataLength;
    }
    return true;
}

QSize gifPixelSize(const Bytes& b) {
    if (!b.has(0, 13)) return {};
    std::int64_t width = b.le16(6), height = b.le16(8);
    std::uint64_t pos = 13;
    if (b.p[10] & 0x80) pos += 3ull << ((b.p[10] & 7) + 1);
    // Extensions up to the first frame.
    while (pos < b.n && b.p[pos] == 0x21) {
        pos += 2;
        if (!skipGifSubBlocks(b, pos)) break;
    }
    if (pos < b.n && b.p[pos] == 0x2C && b.has(pos, 10)) {
        width = std::max<std::int64_t>(width, b.le16(pos + 1) + std::int64_t(b.le16(pos + 5)));
        height = std::max<std::int64_t>(height, b.le16(pos + 3) + std::int64_t(b.le16(pos + 7)));
    }
    if (width <= 0 || height <= 0) return {};
    return QSize(int(width), int(height));
}

qint64 gifFirstFrameRestoreBytes(const Bytes& b) {
    if (!b.has(0, 13)) return 0;
    std::uint64_t pos = 13;
    if (b.p[10] & 0x80) pos += 3ull << ((b.p[10] & 7) + 1);
    int disposal = 0;
    // Extensions up to the first frame; the last graphic control before it rules it.
    while (pos < b.n && b.p[pos] == 0x21) {
        if (b.has(pos, 8) && b.p[pos + 1] == 0xF9 && b.p[pos + 2] >= 4) disposal = (b.p[pos + 3] >> 2) & 7;
        pos += 2;
        if (!skipGifSubBlocks(b, pos)) return 0;
    }
    if (disposal != 3 || pos >= b.n || b.p[pos] != 0x2C || !b.has(pos, 10)) return 0;
    // The screen is widened to the frame (see gifPixelSize), so the whole frame is kept.
    return std::int64_t(b.le16(pos + 5)) * b.le16(pos + 7) * 4;
}

QSize icnsPixelSize(const Bytes& b) {
    if (!b.has(0, 8)) return {};
    const std::uint64_t end = std::min<std::uint64_t>(b.n, b.be32(4));
    QSize largest(0, 0);
    if (!icnsLargest(b, 8, end, 0, largest) || largest.isEmpty()) return {};
    return largest;
}

bool bmpComplete(const Bytes& b) { return bmpHoldsRows(b, b.n); }

bool webpComplete(const Bytes& b) {
    if (!b.has(0, 12)) return false;
    const std::uint64_t riffSize = b.le32(4);
    const std::uint64_t end = 8 + riffSize;
    if (riffSize < 12 || end > b.n) return false;
    std::uint64_t pos = 12;
    bool any = false;
    while (pos < end) {
        if (pos + 8 > end) return false;
        const std::uint64_t size = b.le32(pos + 4);
        const std::uint64_t next = pos + 8 + size;
        if (next > end) return false;
        any = true;
        pos = next + (size & 1);  // chunks are padded to even lengths
    }
    return any;
}

struct TiffReader {
    const Bytes& b;
    bool little;
    bool big;  // BigTIFF: 64-bit offsets and counts

    std::uint64_t u16(std::uint64_t o) const { return little ? b.le16(o) : b.be16(o); }
    std::uint64_t u32(std::uint64_t o) const { return little ? b.le32(o) : b.be32(o); }
    std::uint64_t u64(std::uint64_t o) const {
        const std::uint64_t lo = u32(o), hi = u32(o + 4);
        return little ? (hi << 32) | lo : (lo << 32) | hi;
    }
    std::uint64_t offset(std::uint64_t o) const { return big ? u64(o) : u32(o); }
};

unsigned tiffTypeSize(std::uint64_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;
    default: return 0;
    }
}

struct TiffField {
    std::uint64_t type = 0;
    std::uint64_t count = 0;
    std::uint64_t at = 0;  // where the values are
    bool present = false;
};

// The i-th value of an offsets or byte-counts field.
bool tiffValue(const TiffReader& r, const TiffField& f, std::uint64_t i, std::uint64_t& value) {
    switch (f.type) {
    case 3: value = r.u16(f.at + 2 * i); return true;
    case 4: value = r.u32(f.at + 4 * i); return true;
    case 16: value = r.u64(f.at + 8 * i); return true;
    default: return false;
    }
}

bool tiffComplete(const Bytes& b) {
    if (!b.has(0, 8)) return false;
    TiffReader r{b, b.p[0] == 'I', false};
    const std::uint64_t magic = r.u16(2);
    std::uint64_t ifd;
    if (magic == 42) {
        ifd = r.u32(4);
    } else if (magic == 43) {
        if (!b.has(0, 16) || r.u16(4) != 8) return false;
        r.big = true;
        ifd = r.u64(8);
    } else {
        return false;
    }
    const std::uint64_t countSize = r.big ? 8 : 2, entrySize = r.big ? 20 : 12, inlineSize = r.big ? 8 : 4;
    if (!b.has(ifd, countSize)) return false;
    const std::uint64_t entries = r.big ? r.u64(ifd) : r.u16(ifd);
    if (entries == 0 || entries > b.n / entrySize) return false;
    const std::uint64_t first = ifd + countSize;
    if (!b.has(first, entries * entrySize + (r.big ? 8 : 4))) return false;

    TiffField stripOffsets, stripCounts, tileOffsets, tileCounts;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t e = first + i * entrySize;
        TiffField f;
        const std::uint64_t tag = r.u16(e);
        f.type = r.u16(e + 2);
        f.count = r.big ? r.u64(e + 4) : r.u32(e + 4);
        const std::uint64_t value = e + (r.big ? 12 : 8);
        const unsigned size = tiffTypeSize(f.type);
        if (size == 0) continue;  // unknown types are skipped by readers too
        if (f.count > b.n / size) return false;
        const std::uint64_t total = f.count * size;
        f.at = total <= inlineSize ? value : r.offset(value);
        if (!b.has(f.at, total)) return false;
        f.present = true;
        switch (tag) {
        case 273: stripOffsets = f; break;
        case 279: stripCounts = f; break;
        case 324: tileOffsets = f; break;
        case 325: tileCounts = f; break;
        default: break;
        }
    }
    const bool tiled = tileOffsets.present;
    const TiffField& offsets = tiled ? tileOffsets : stripOffsets;
    const TiffField& counts = tiled ? tileCounts : stripCounts;
    if (!offsets.present || !counts.present || offsets.count == 0 || offsets.count != counts.count) return false;
    for (std::uint64_t i = 0; i < offsets.count; ++i) {
        std::uint64_t at = 0, length = 0;
        if (!tiffValue(r, offsets, i, at) || !tiffValue(r, counts, i, length)) return false;
        if (!b.has(at, length)) return false;
    }
    return true;
}

}  // namespace

namespace detail {

bool walkJPEGSegments(QByteArrayView data, const std::function<bool(const JPEGSegment&)>& visit) {
    // The walk goes where the decoder goes: what it skips with a warning is skipped here,
    // and where it stops with an error the walk stops. A walk that gave up earlier than
    // the decoder would let it decode what was never reckoned.
    const Bytes b(data);
    if (!b.has(0, 3) || b.p[0] != 0xFF || b.p[1] != 0xD8) return false;
    std::uint64_t pos = 2;
    bool scanned = false;
    for (;;) {
        // Find the next marker; stray bytes between segments, and a stuffed zero (FF 00)
        // there, are skipped as the decoder skips them.
        const void* ff = pos < b.n ? std::memchr(b.p + pos, 0xFF, b.n - pos) : nullptr;
        if (!ff) return false;
        pos = static_cast<std::uint64_t>(static_cast<const u8*>(ff) - b.p);
        while (pos < b.n && b.p[pos] == 0xFF) ++pos;  // fill bytes
        if (pos >= b.n) return false;
        const u8 marker = b.p[pos++];
        if (marker == 0x00) continue;
        if (marker == 0xD9) return scanned;
        if (marker == 0xD8) return false;
        if (isStandaloneJpegMarker(marker)) continue;
        if (!b.has(pos, 2)) return false;
        std::uint64_t length = b.be16(pos);
        // An application or comment segment shorter than its own length field is taken
        // as empty, the bytes after the field as what follows it.
        const bool skippable = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (length < 2 && skippable) length = 2;
        if (length < 2 || !b.has(pos, length)) return false;
        JPEGSegment segment{marker, data.sliced(qsizetype(pos + 2), qsizetype(length - 2)), {}};
        pos += length;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker that is neither a stuffed zero
            // nor a restart marker; a scan cut off by the end of the file is decoded as
            // far as it goes, the rest of it as zeros.
            scanned = true;
            const std::uint64_t dataStart = pos;
            bool cut = false;
            for (;;) {
                const void* next = pos < b.n ? std::memchr(b.p + pos, 0xFF, b.n - pos) : nullptr;
                pos = next ? static_cast<std::uint64_t>(static_cast<const u8*>(next) - b.p) : b.n;
                if (pos + 1 >= b.n) {
                    pos = b.n;
                    cut = true;
                    break;
                }
                const u8 after = b.p[pos + 1];
                if (after == 0x00 || (after >= 0xD0 && after <= 0xD7)) {
                    pos += 2;
                } else if (after == 0xFF) {
                    pos += 1;
                } else {
                    break;
                }
            }
            segment.scanData = data.sliced(qsizetype(dataStart), qsizetype(pos - dataStart));
            if (!visit(segment) || cut) return false;
            continue;
        }
        if (!visit(segment)) return false;
    }
}

}  // namespace detail

BitmapFormat recognizeBitmapFormat(QByteArrayView data) {
    const Bytes b(data);
    if (b.equals(0, "\x89PNG\r\n\x1A\n", 8)) return BitmapFormat::PNG;
    // The decoders take FF D8 alone for a JPEG, whatever follows it.
    if (b.equals(0, "\xFF\xD8", 2)) return BitmapFormat::JPEG;
    if (b.equals(0, "GIF87a", 6) || b.equals(0, "GIF89a", 6)) return BitmapFormat::GIF;
    if (b.equals(0, "BM", 2) && b.has(0, 18)) return BitmapFormat::BMP;
    if (b.equals(0, "II*\0", 4) || b.equals(0, "MM\0*", 4) || b.equals(0, "II+\0", 4) || b.equals(0, "MM\0+", 4))
        return BitmapFormat::TIFF;
    if (b.equals(0, "RIFF", 4) && b.equals(8, "WEBP", 4)) return BitmapFormat::WebP;
    return BitmapFormat::Unknown;
}

const char* decoderNameForBitmapFormat(BitmapFormat format) {
    switch (format) {
    case BitmapFormat::PNG: return "png";
    case BitmapFormat::JPEG: return "jpeg";
    case BitmapFormat::GIF: return "gif";
    case BitmapFormat::BMP: return "bmp";
    case BitmapFormat::TIFF: return "tiff";
    case BitmapFormat::WebP: return "webp";
    case BitmapFormat::Unknown: break;
    }
    return nullptr;
}

bool isWholeBitmap(QByteArrayView data) {
    const BitmapFormat format = recognizeBitmapFormat(data);
    return format != BitmapFormat::Unknown && reachesFormatEnd(data, format);
}

const char* pictureDecoderName(QByteArrayView head) {
    head = head.first(std::min(head.size(), PictureHeadBytes));
    if (const char* bitmap = decoderNameForBitmapFormat(recognizeBitmapFormat(head))) return bitmap;
    const Bytes b(head);
    if (b.has(0, 6) && b.equals(0, "\0\0", 2) && b.le16(4) > 0) {
        if (b.le16(2) == 1) return "ico";
        if (b.le16(2) == 2) return "cur";
    }
    if (b.equals(0, "icns", 4)) return "icns";
    if (b.equals(0, "\x8AMNG\r\n\x1A\n", 8)) return "mng";
    if (b.equals(0, "\x1F\x8B", 2)) return "svgz";
    if (b.has(0, 3) && b.p[0] == 'P' && b.p[1] >= '1' && b.p[1] <= '6' &&
        (b.p[2] == ' ' || b.p[2] == '\t' || b.p[2] == '\n' || b.p[2] == '\r' || b.p[2] == '#')) {
        static const char* const anyMaps[] = {"pbm", "pgm", "ppm"};
        return anyMaps[(b.p[1] - '1') % 3];
    }
    // The text formats, after a byte-order mark and blank space.
    QByteArrayView text = head;
    if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text = text.sliced(1);
    if (text.startsWith("/* XPM")) return "xpm";
    if (text.startsWith("#define")) return "xbm";
    if (text.startsWith('<') && text.contains("<svg")) return "svg";
    if (tgaHeader(b, 0, false)) return "tga";
    if (wbmpHeader(b, 0, false)) return "wbmp";
    return nullptr;
}

std::optional<QSize> structuralPixelSize(QByteArrayView data) {
    const char* decoder = pictureDecoderName(data);
    if (!decoder) return std::nullopt;
    const Bytes b(data);
    if (std::strcmp(decoder, "gif") == 0) return gifPixelSize(b);
    if (std::strcmp(decoder, "ico") == 0 || std::strcmp(decoder, "cur") == 0) return icoPixelSize(b);
    if (std::strcmp(decoder, "icns") == 0) return icnsPixelSize(b);
    return std::nullopt;
}

qint64 gifRestoreBytes(QByteArrayView data) {
    return recognizeBitmapFormat(data) == BitmapFormat::GIF ? gifFirstFrameRestoreBytes(Bytes(data)) : 0;
}

bool holdsDeclaredRows(QByteArrayView head, qint64 size) {
    const Bytes b(head);
    if (size < 0) return false;
    const char* decoder = pictureDecoderName(head);
    if (!decoder) return true;
    if (std::strcmp(decoder, "bmp") == 0) return bmpHoldsRows(b, std::uint64_t(size));
    if (std::strcmp(decoder, "tga") == 0) return tgaHeader(b, std::uint64_t(size), true);
    if (std::strcmp(decoder, "wbmp") == 0) return wbmpHeader(b, std::uint64_t(size), true);
    return true;
}

bool reachesFormatEnd(QByteArrayView data, BitmapFormat format) {
    const Bytes b(data);
    switch (format) {
    case BitmapFormat::PNG: return pngComplete(b);
    case BitmapFormat::JPEG: return jpegComplete(b);
    case BitmapFormat::GIF: return gifComplete(b);
    case BitmapFormat::BMP: return bmpComplete(b);
    case BitmapFormat::TIFF: return tiffComplete(b);
    case BitmapFormat::WebP: return webpComplete(b);
    case BitmapFormat::Unknown: break;
    }
    return false;
}

}  // namespace orvel
