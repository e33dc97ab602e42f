#include "PictureSteps.h"

#include "images/ImageDataChecks.h"
#include "images/RasterForms.h"
#include "platform/WholeWrites.h"

#include <QBuffer>
#include <QImageReader>

#include <limits>
#include <optional>

#include <sys/mman.h>
#include <zlib.h>

namespace glimmerdeck::decoder {

using orvel::detail::DecoderAnswer;
using orvel::detail::DecoderRequest;
using orvel::detail::DecoderStep;

namespace {

enum Exit { Answered = 0, Refused = 65, Undecodable = 66, Unwritable = 67 };

// The picture's bytes, mapped from its memory file (sealed by the application: it cannot
// shrink under the mapping).
QByteArray mappedPicture(int picture, qint64 length) {
    void* mapped = ::mmap(nullptr, size_t(length), PROT_READ, MAP_PRIVATE, picture, 0);
    if (mapped == MAP_FAILED) return {};
    return QByteArray::fromRawData(static_cast<const char*>(mapped), qsizetype(length));
}

// The size the picture decodes at: its structure's where that tells one its reader does
// not (an icon file's picture), else its reader's. nullopt when refused.
std::optional<QSize> pictureSize(const QByteArray& data, QImageReader& reader) {
    const std::optional<QSize> structural = orvel::structuralPixelSize(data);
    if (structural && !structural->isValid()) return std::nullopt;
    const QSize size = structural ? *structural : reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    return size;
}

// A gzip-compressed SVG inflated to at most SVGDocumentBound bytes; empty when it holds
// more, or is no gzip stream.
QByteArray inflatedDocument(QByteArrayView compressed) {
    using orvel::detail::SVGDocumentBound;
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
    QByteArray document;
    document.resize(qsizetype(std::min<qint64>(SVGDocumentBound + 1, std::max<qint64>(4096, compressed.size() * 4))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(std::min<qint64>(compressed.size(), std::numeric_limits<uInt>::max()));
    qint64 filled = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        if (filled == document.size()) {
            if (document.size() > SVGDocumentBound) break;  // one byte past the bound
            document.resize(qsizetype(std::min<qint64>(SVGDocumentBound + 1, document.size() * 2)));
        }
        stream.next_out = reinterpret_cast<Bytef*>(document.data() + filled);
        stream.avail_out = uInt(document.size() - filled);
        result = inflate(&stream, Z_NO_FLUSH);
        filled = document.size() - stream.avail_out;
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END || filled > SVGDocumentBound) return {};
    document.truncate(filled);
    return document;
}

bool answer(int channel, const DecoderAnswer& what) { return orvel::writeAll(channel, orvel::detail::encodeAnswer(what)); }

int sizeStep(int channel, const QByteArray& format, const QByteArray& data, QImageReader& reader) {
    const std::optional<QSize> size = pictureSize(data, reader);
    if (!size) return Undecodable;
    DecoderAnswer sized;
    sized.kind = DecoderAnswer::Kind::Size;
    sized.size = *size;
    sized.imageFormat = int(reader.imageFormat());
    // The text an SVG reader keeps a document of; other readers keep no such thing.
    sized.documentBytes = format == "svg" ? data.size() : 0;
    return answer(channel, sized) ? Answered : Unwritable;
}

int decodeStep(int channel, int raster, QSize expected, const QByteArray& data, QImageReader& reader) {
    // The picture is decoded only at the size it was admitted for (an ICNS at no more).
    if (pictureSize(data, reader) != expected) return Refused;
    QImage image = reader.read();
    if (image.isNull() || image.width() > expected.width() || image.height() > expected.height()) return Undecodable;
    image = orvel::detail::normalizedRaster(std::move(image));
    if (!orvel::detail::isNormalizedFormat(image.format())) return Undecodable;
    if (!orvel::writeAll(raster, QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes())))
        return Unwritable;
    DecoderAnswer decoded;
    decoded.kind = DecoderAnswer::Kind::Raster;
    decoded.size = image.size();
    decoded.imageFormat = int(image.format());
    decoded.bytesPerLine = image.bytesPerLine();
    return answer(channel, decoded) ? Answered : Unwritable;
}

}  // namespace

int runStep(const DecoderRequest& request, int answer, int picture, int raster) {
    QByteArray data = mappedPicture(picture, request.pictureBytes);
    if (data.isEmpty()) return Undecodable;
    // A compressed SVG is inflated here, within the document bound; a longer document is
    // refused, compressed or not.
    QByteArray format = request.format;
    if (format == "svgz") {
        data = inflatedDocument(data);
        if (data.isEmpty()) return Refused;
        format = "svg";
    } else if (format == "svg" && data.size() > orvel::detail::SVGDocumentBound) {
        return Refused;
    }
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return Undecodable;
    QImageReader reader(&buffer);
    reader.setAutoDetectImageFormat(false);
    reader.setFormat(format);
    if (request.step == DecoderStep::Size) return sizeStep(answer, format, data, reader);
    return decodeStep(answer, raster, request.size, data, reader);
}

}  // namespace glimmerdeck::decoder
