// The bytes of a small one-colour picture file, as a server or a cache file would hold
// them.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <zlib.h>

namespace testsupport {

inline QByteArray encodedPicture(int width, int height, const char* format = "PNG", QRgb colour = qRgb(90, 60, 200)) {
    QImage raster(width, height, QImage::Format_RGB32);
    raster.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    raster.save(&buffer, format);
    return bytes;
}

// The gzip form (a compressed SVG file's) of `head`, `fill` blank spaces and `tail`,
// compressed as it is made: a few hundred kilobytes can inflate to gigabytes.
inline QByteArray gzipped(const QByteArray& head, qint64 fill = 0, const QByteArray& tail = QByteArray()) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    QByteArray out;
    char piece[64 * 1024];
    const auto feed = [&](const QByteArray& bytes, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        stream.avail_in = uInt(bytes.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(piece);
            stream.avail_out = sizeof piece;
            deflate(&stream, flush);
            out.append(piece, qsizetype(sizeof piece - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    const QByteArray spaces(1 << 20, ' ');
    for (qint64 left = fill; left > 0; left -= spaces.size()) feed(left >= spaces.size() ? spaces : spaces.left(left), Z_NO_FLUSH);
    feed(tail, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// An icon file of one entry whose directory says 256 x 256 (its sides 0), holding `png`.
inline QByteArray iconHolding(const QByteArray& png) {
    QByteArray icon(22, '\0');
    qToLittleEndian<quint16>(1, icon.data() + 2);   // an icon
    qToLittleEndian<quint16>(1, icon.data() + 4);   // one entry
    qToLittleEndian<quint16>(1, icon.data() + 10);  // planes
    qToLittleEndian<quint16>(32, icon.data() + 12);
    qToLittleEndian<quint32>(quint32(png.size()), icon.data() + 14);
    qToLittleEndian<quint32>(22, icon.data() + 18);
    return icon + png;
}

// An ICNS file of one icon element of the given type holding `picture`.
inline QByteArray icnsHolding(const QByteArray& picture, const char* type = "ic10") {
    QByteArray element = QByteArray(type, 4) + QByteArray(4, '\0') + picture;
    qToBigEndian<quint32>(quint32(element.size()), element.data() + 4);
    QByteArray file = QByteArray("icns", 4) + QByteArray(4, '\0') + element;
    qToBigEndian<quint32>(quint32(file.size()), file.data() + 4);
    return file;
}

// An SVG of 2000 x 2000 that takes a while to draw: `circles` large half-transparent
// discs, each blended over most of the picture (a thousand take seconds).
inline QByteArray slowSvg(int circles) {
    QByteArray shapes;
    for (int i = 0; i < circles; ++i)
        shapes += "<circle cx=\"" + QByteArray::number(i % 2000) + "\" cy=\"1000\" r=\"1400\" fill=\"#" +
                  QByteArray::number(0x100000 + i * 97, 16) + "\" fill-opacity=\"0.5\"/>";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\">" + shapes + "</svg>";
}

}  // namespace testsupport
