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

// The picture's size, or nullopt when refused, answered.
std::optional<QSize> sizeStep(int channel, const QByteArray& format, const QByteArray& data, QImageReader& reader) {
    const std::optional<QSize> size = pictureSize(data, reader);
    if (!size) return std::nullopt;
    DecoderAnswer sized;
    sized.kind = DecoderAnswer::Kind::Size;
    sized.size = *size;
    sized.imageFormat = int(reader.imageFormat());
    // The text an SVG reader keeps a document of; other readers keep no such thing.
    sized.documentBytes = format == "svg" ? data.size() : 0;
    if (!answer(channel, sized)) return std::nullopt;
    return size;
}

// The picture read at the size it was sized at, in one of the filters' formats; null when
// it does not read.
QImage decoded(QSize expected, QImageReader& reader) {
    QImage image = reader.read();
    if (image.isNull() || image.width() > expected.width() || image.height() > expected.height()) return {};
    image = orvel::detail::normalizedRaster(std::move(image));
    if (!orvel::detail::isNormalizedFormat(image.format())) return {};
    return image;
}

int writeRaster(int channel, int raster, const QImage& image) {
    if (image.isNull()) return Undecodable;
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

int PictureSteps::open(const DecoderRequest& request, int picture) {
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
    _data = std::move(data);
    _format = std::move(format);
    _buffer = std::make_unique<QBuffer>();
    _buffer->setData(_data);
    if (!_buffer->open(QIODevice::ReadOnly)) return Undecodable;
    _reader = std::make_unique<QImageReader>(_buffer.get());
    _reader->setAutoDetectImageFormat(false);
    _reader->setFormat(_format);
    return Answered;
}

int PictureSteps::run(const DecoderRequest& request, int answer, int picture, int raster) {
    // The decode of a picture sized here reads it with the same reader.
    if (!_reader) {
        if (const int opened = open(request, picture); opened != Answered) return opened;
    }
    if (request.step == DecoderStep::Size) {
        const std::optional<QSize> size = sizeStep(answer, _format, _data, *_reader);
        if (!size) return Undecodable;
        // A small picture is decoded at once, within what the size query was admitted
        // for, while the application admits its decode: the decode then only hands the
        // raster over.
        const qint64 working = orvel::detail::decoderRasterBytes(*size, _reader->imageFormat()) +
                               qint64(size->width()) * size->height() * 4;
        if (working <= orvel::detail::DecoderQueryBytes) {
            _decodedAhead = true;
            _decoded = decoded(*size, *_reader);
            _decodedSize = *size;
        }
        return Answered;
    }
    // The picture is decoded only at the size it was admitted for (an ICNS at no more).
    if (_decodedAhead) return _decodedSize == request.size ? writeRaster(answer, raster, _decoded) : Refused;
    if (pictureSize(_data, *_reader) != request.size) return Refused;
    return writeRaster(answer, raster, decoded(request.size, *_reader));
}

}  // namespace glimmerdeck::decoder
