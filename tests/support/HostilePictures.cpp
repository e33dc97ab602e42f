#include "support/HostilePictures.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace testsupport {

namespace {

QByteArray bigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

// The whole of `input` through the raw deflate stream, ended with `flush`.
QByteArray deflateAll(z_stream& stream, const QByteArray& input, int flush) {
    QByteArray out;
    std::vector<unsigned char> buffer(1 << 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    do {
        stream.next_out = buffer.data();
        stream.avail_out = uInt(buffer.size());
        deflate(&stream, flush);
        out.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size() - stream.avail_out));
    } while (stream.avail_out == 0 || stream.avail_in > 0);
    return out;
}

uLong crcOf(const QByteArray& bytes, uLong crc = 0) {
    return crc32(crc, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
}

}  // namespace

QByteArray zeroPng(int width, int height) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type, 4) + data;
        png += bigEndian32(quint32(data.size())) + typed + bigEndian32(quint32(crcOf(typed)));
    };
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 8;  // eight bits a sample, RGBA
    header[9] = 6;
    chunk("IHDR", header);
    z_stream stream{};
    deflateInit(&stream, 9);
    // Each row: its filter byte and its samples, all zero.
    const QByteArray row(qsizetype(width) * 4 + 1, '\0');
    QByteArray compressed;
    for (int y = 0; y < height; ++y) compressed += deflateAll(stream, row, Z_NO_FLUSH);
    compressed += deflateAll(stream, QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    chunk("IDAT", compressed);
    chunk("IEND", QByteArray());
    return png;
}

QByteArray svgzBomb(qint64 inflatedBytes) {
    const QByteArray head = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">\n";
    const QByteArray tail = "<rect width=\"100\" height=\"100\" fill=\"teal\"/>\n</svg>\n";
    const qint64 spaces = std::max<qint64>(0, inflatedBytes - head.size() - tail.size());
    const QByteArray chunk(qsizetype(std::min<qint64>(spaces, 1 << 20)), ' ');
    // A full flush forgets the history, so every whole chunk of spaces after it
    // compresses to the same bytes: they are made once and repeated.
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);
    gzip += deflateAll(stream, head, Z_FULL_FLUSH);
    uLong crc = crcOf(head);
    const qint64 chunks = chunk.isEmpty() ? 0 : spaces / chunk.size();
    if (chunks > 0) {
        const QByteArray compressed = deflateAll(stream, chunk, Z_FULL_FLUSH);
        const uLong chunkCrc = crcOf(chunk);
        gzip.reserve(gzip.size() + compressed.size() * qsizetype(chunks) + 4096);
        for (qint64 i = 0; i < chunks; ++i) {
            gzip += compressed;
            crc = crc32_combine(crc, chunkCrc, z_off_t(chunk.size()));
        }
    }
    const QByteArray rest = QByteArray(qsizetype(spaces - chunks * chunk.size()), ' ') + tail;
    gzip += deflateAll(stream, rest, Z_FINISH);
    deflateEnd(&stream);
    crc = crcOf(rest, crc);
    QByteArray trailer(8, '\0');
    qToLittleEndian<quint32>(quint32(crc), trailer.data());
    qToLittleEndian<quint32>(quint32(quint64(head.size() + spaces + tail.size()) & 0xFFFFFFFFu), trailer.data() + 4);
    return gzip + trailer;
}

QByteArray icoHolding(const QByteArray& png, int declaredSide) {
    QByteArray ico(6 + 16, '\0');
    qToLittleEndian<quint16>(1, ico.data() + 2);  // an icon
    qToLittleEndian<quint16>(1, ico.data() + 4);  // of one entry
    ico[6] = char(declaredSide >= 256 ? 0 : declaredSide);
    ico[7] = ico[6];
    qToLittleEndian<quint16>(1, ico.data() + 10);   // planes
    qToLittleEndian<quint16>(32, ico.data() + 12);  // bits a pixel
    qToLittleEndian<quint32>(quint32(png.size()), ico.data() + 14);
    qToLittleEndian<quint32>(22, ico.data() + 18);
    return ico + png;
}

QByteArray icnsHolding(const QByteArray& png) {
    return "icns" + bigEndian32(quint32(16 + png.size())) + "ic08" + bigEndian32(quint32(8 + png.size())) + png;
}

QByteArray rle8BmpDeclaring(int width, int height) {
    QByteArray bmp(14 + 40, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<quint32>(64, bmp.data() + 2);
    qToLittleEndian<quint32>(14 + 40 + 4, bmp.data() + 10);  // the pixels, after one palette entry
    qToLittleEndian<quint32>(40, bmp.data() + 14);
    qToLittleEndian<qint32>(width, bmp.data() + 18);
    qToLittleEndian<qint32>(height, bmp.data() + 22);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(8, bmp.data() + 28);
    qToLittleEndian<quint32>(1, bmp.data() + 30);  // run-length encoded, 8 bits
    qToLittleEndian<quint32>(6, bmp.data() + 34);
    qToLittleEndian<qint32>(2835, bmp.data() + 38);
    qToLittleEndian<qint32>(2835, bmp.data() + 42);
    qToLittleEndian<quint32>(1, bmp.data() + 46);  // colours used
    bmp += QByteArray("\x80\x40\x20\x00", 4);
    bmp += QByteArray("\xFF\x00\x00\x00\x00\x01", 6);  // 255 pixels of colour 0, end of line, end of bitmap
    return bmp;
}

QByteArray uniformGif(int width, int height, int disposal) {
    const auto le16 = [](int value) {
        return QByteArray(1, char(value & 0xFF)) + QByteArray(1, char((value >> 8) & 0xFF));
    };
    QByteArray gif = "GIF89a" + le16(width) + le16(height);
    gif += QByteArray("\x80\x00\x00", 3);          // a global table of two colours
    gif += QByteArray("\x20\x60\xA0\xFF\xFF\xFF", 6);
    gif += QByteArray("\x21\xF9\x04", 3) + char((disposal & 7) << 2) + QByteArray("\x0A\x00\x00\x00", 4);
    gif += QByteArray("\x2C", 1) + le16(0) + le16(0) + le16(width) + le16(height) + '\0';

    // Every pixel is colour 0: with a minimum code size of 2 the clear code is 4, the end
    // 5, and each new code stands for a run one pixel longer than the last (code 6 for
    // two pixels, 7 for three, ...), so the longest run known is always the one coded.
    constexpr int MinimumCodeSize = 2, Clear = 4, End = 5, TableSize = 4096;
    QByteArray codes;
    quint32 pending = 0;
    int pendingBits = 0;
    int codeSize = MinimumCodeSize + 1;
    const auto put = [&](int code) {
        pending |= quint32(code) << pendingBits;
        pendingBits += codeSize;
        while (pendingBits >= 8) {
            codes += char(pending & 0xFF);
            pending >>= 8;
            pendingBits -= 8;
        }
    };
    put(Clear);
    int next = End + 1;     // the encoder's next code
    int decoderNext = next;  // the decoder's, which adds each code one code later
    bool first = true;
    for (qint64 left = qint64(width) * height; left > 0;) {
        // The decoder widens its codes once its table reaches the current width.
        while (codeSize < 12 && decoderNext >= (1 << codeSize)) ++codeSize;
        const qint64 longest = next - 1 > End ? next - 1 - (End - 1) : 1;
        const qint64 run = std::min(left, longest);
        put(run == 1 ? 0 : int(run + End - 1));
        left -= run;
        if (!first && decoderNext < TableSize) ++decoderNext;
        first = false;
        if (left > 0 && next < TableSize) ++next;
    }
    while (codeSize < 12 && decoderNext >= (1 << codeSize)) ++codeSize;
    put(End);
    if (pendingBits > 0) codes += char(pending & 0xFF);

    gif += char(MinimumCodeSize);
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif += char(block.size()) + block;
    }
    gif += QByteArray("\x00\x3B", 2);
    return gif;
}

}  // namespace testsupport
