#include "images/ImageLoading.h"

#include "images/DecoderProcess.h"
#include "images/DecoderProtocol.h"
#include "images/ImageDataChecks.h"
#include "images/ImageFileTypes.h"
#include "images/JPEGDecoding.h"
#include "images/PNGDecoding.h"
#include "images/RasterForms.h"

#include "platform/RegularFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <atomic>
#include <cstring>
#include <optional>

#include <malloc.h>
#include <zlib.h>

namespace orvel {

namespace {

std::atomic<int> decodingLimitMegabytes{256};
std::atomic<int> decodingWorkLimitMegabytes{1024};
std::atomic<bool> decodingCancelledNow{false};

bool withinDecodingLimit(const QSize& size) {
    if (!size.isValid()) return true;  // the decoder's own limit applies
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    return bytes <= qint64(decodingLimitMegabytes.load(std::memory_order_relaxed)) * 1024 * 1024;
}

// The devices the general decoders read from: once decoding is cancelled every read
// fails, and the decoder gives up at its next read.
class CancellableBuffer final : public QBuffer {
protected:
    qint64 readData(char* data, qint64 maxSize) override {
        return detail::decodingStopped() ? -1 : QBuffer::readData(data, maxSize);
    }
};

class CancellableFile final : public QFile {
protected:
    qint64 readData(char* data, qint64 maxSize) override {
        return detail::decodingStopped() ? -1 : QFile::readData(data, maxSize);
    }
};

QImage normalized(QImage image) { return detail::normalizedRaster(std::move(image)); }

// Qt's own backstop on the rasters its readers make: four times the decoding limit, since
// they make sixteen-bit pictures at eight bytes a pixel and float ones at sixteen before
// they are normalised. The limit and the working-memory bound are checked beforehand.
void setReaderAllocationLimit(int megabytes) { QImageReader::setAllocationLimit(std::max(1, megabytes) * 4); }

// Set as the library loads: a picture read before the application sets its limit is held
// to the same.
[[maybe_unused]] const bool readerAllocationLimitSet = (setReaderAllocationLimit(decodingLimitMegabytes.load()), true);

// The reader that takes a picture, the one its leading bytes name (see
// pictureDecoderName): a file named ".png" that holds another format goes to that
// format's reader, and bytes that name none go to no reader. The formats whose decoder
// reads its device as it goes and makes at most a raster beside the picture's are read in
// this process; every other is read in the decoder process.
struct PictureFormat {
    QByteArray name;  // empty: no format the application opens
    bool inProcess = false;
};

PictureFormat pictureFormatOf(QByteArrayView head) {
    const char* name = pictureDecoderName(head);
    if (!name) return {};
    for (const char* own : {"png", "jpeg", "gif", "bmp", "pbm", "pgm", "ppm", "xbm"}) {
        if (std::strcmp(name, own) == 0) return {name, true};
    }
    return {name, false};
}

// The bytes a reader reads: a buffer's, or a file's read whole, up to the working-memory
// bound (read, never mapped: a file cut short under a mapping kills the process). False
// when there are none.
template <class Use>
bool withDeviceBytes(QIODevice* device, Use&& use) {
    if (auto* buffer = qobject_cast<QBuffer*>(device)) {
        use(QByteArrayView(buffer->data()));
        return true;
    }
    auto* file = qobject_cast<QFile*>(device);
    if (!file || file->size() <= 0 || file->size() > detail::decodingWorkLimitBytes()) return false;
    const qint64 at = file->pos();
    if (!file->seek(0)) return false;
    const QByteArray bytes = file->read(file->size());
    file->seek(at);
    if (bytes.isEmpty()) return false;
    use(QByteArrayView(bytes));
    return true;
}

// The decoder process's reading of the picture last asked about on this thread: the
// admission, the working memory and the decode each ask in turn.
std::optional<detail::DecoderProbe> probe(QByteArrayView data, const QByteArray& format) {
    struct Last {
        qint64 size = -1;
        uLong check = 0;
        QByteArray format;
        std::optional<detail::DecoderProbe> probe;
    };
    thread_local Last last;
    const uLong check = crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), size_t(data.size()));
    if (last.size != data.size() || last.check != check || last.format != format) {
        std::optional<detail::DecoderProbe> probed = detail::probeInDecoder(data, format);
        // A probe a stop cut short tells nothing of the picture: not kept for the next ask.
        if (detail::decodingStopped()) return probed;
        last = Last{data.size(), check, format, std::move(probed)};
    }
    return last.probe;
}

// The memory a decode takes beside its raster: the reader's raster where it is not
// normalised in place, and an SVG reader's document.
qint64 workingBytes(QSize size, QImage::Format format, qint64 documentBytes) {
    return detail::decoderRasterBytes(size, format) + documentBytes * (detail::SVGWorkPerDocumentByte + 1);
}

bool withinWorkLimit(qint64 bytes) { return bytes <= detail::decodingWorkLimitBytes(); }

// A JPEG over the decoding limit is read at the largest reduced scale (1/2, 1/4, 1/8)
// that fits, as the direct decoder reads it; any other picture over the limit, or whose
// decode would take more working memory than allowed, is refused. The reader is held
// to the format the picture's leading bytes show. A picture of a format read in the
// decoder process is sized there, and the size is left as the reader's scaled size, so
// that no reader of this process parses it. False when nothing fits.
PictureFormat readerPictureFormat(QImageReader& reader) {
    QIODevice* device = reader.device();
    return pictureFormatOf(device ? device->peek(PictureHeadBytes) : QByteArray());
}

// The size the reader's picture decodes at as its header declares it, or its structure
// where its decoder reports another (see structuralPixelSize); a picture of a format read
// in the decoder process is sized there. nullopt when that cannot be told, and the
// picture is refused.
std::optional<QSize> declaredSize(QImageReader& reader, const PictureFormat& format) {
    if (format.name.isEmpty()) return std::nullopt;
    std::optional<QSize> structural;
    std::optional<detail::DecoderProbe> probed;
    if (!withDeviceBytes(reader.device(), [&](QByteArrayView bytes) {
            structural = structuralPixelSize(bytes);
            if (!structural && !format.inProcess) probed = probe(bytes, format.name);
        }))
        return std::nullopt;
    if (structural) return structural->isValid() ? structural : std::nullopt;
    if (!format.inProcess) return probed ? std::optional<QSize>(probed->size) : std::nullopt;
    reader.setFormat(format.name);
    reader.setAutoDetectImageFormat(false);
    return reader.size();
}

// `size` is the one the picture declares (see declaredSize).
bool fitDecodingLimit(QImageReader& reader, const PictureFormat& format, QSize size) {
    if (!format.inProcess) {
        std::optional<detail::DecoderProbe> probed;
        if (!withDeviceBytes(reader.device(), [&](QByteArrayView bytes) { probed = probe(bytes, format.name); }) ||
            !probed)
            return false;
        if (!withinDecodingLimit(size) || !withinWorkLimit(workingBytes(size, probed->format, probed->documentBytes)))
            return false;
        reader.setScaledSize(size);
        return true;
    }
    reader.setFormat(format.name);
    reader.setAutoDetectImageFormat(false);
    if (withinDecodingLimit(size))
        return format.name == "jpeg" || withinWorkLimit(workingBytes(size, reader.imageFormat(), 0));
    if (reader.format() != "jpeg") return false;
    for (int denominator = 2; denominator <= 8; denominator *= 2) {
        const QSize reduced((size.width() + denominator - 1) / denominator,
                            (size.height() + denominator - 1) / denominator);
        if (withinDecodingLimit(reduced)) {
            reader.setScaledSize(reduced);
            return true;
        }
    }
    return false;
}

QImage decode(QImageReader& reader) {
    // A file too short for the rows its header declares is no picture: its decoder would
    // make the whole raster and paint what is missing.
    QIODevice* device = reader.device();
    if (device && !holdsDeclaredRows(device->peek(DeclaredRowsHeadBytes), device->size())) return {};
    const PictureFormat format = readerPictureFormat(reader);
    const std::optional<QSize> size = declaredSize(reader, format);
    if (!size || !detail::generalDecodeAllowed(reader) || !fitDecodingLimit(reader, format, *size)) return {};
    QImage image;
    if (!format.inProcess) {
        // Decoded with the memory it was admitted for beside its raster: its bytes and
        // the working memory its reader told.
        withDeviceBytes(device, [&](QByteArrayView bytes) {
            if (const std::optional<detail::DecoderProbe> probed = probe(bytes, format.name))
                image = detail::decodeInDecoder(
                    bytes, format.name, reader.scaledSize(),
                    bytes.size() + workingBytes(probed->size, probed->format, probed->documentBytes));
        });
        return image;
    }
    image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        // What the reader took is given back to the system, not kept for the next picture.
        image = QImage();
        ::malloc_trim(0);
        return {};
    }
    return normalized(std::move(image));
}

ImagePtr imageWithRaster(QImage raster, bool cachedSeparately) {
    if (raster.isNull()) return nullptr;
    auto image = std::make_shared<Image>(QSizeF(raster.width(), raster.height()));
    image->addRepresentation(ImageRep::makeBitmap(std::move(raster)));
    image->setCachedSeparately(cachedSeparately);
    return image;
}

// JPEG and PNG bytes decode straight into the filters' formats (no 32-bit raster to
// convert); nullopt leaves the formats and the kinds of picture those decoders do not
// take to Qt's decoders.
std::optional<ImagePtr> directImage(const QByteArray& data, BitmapFormat format, bool cachedSeparately) {
    const detail::DirectDecoder decode = format == BitmapFormat::JPEG ? detail::decodeJPEG
                                         : format == BitmapFormat::PNG ? detail::decodePNG
                                                                       : nullptr;
    if (!decode) return std::nullopt;
    QImage raster;
    switch (decode(data, &withinDecodingLimit, &raster)) {
    case detail::DirectDecoding::Decoded: return imageWithRaster(std::move(raster), cachedSeparately);
    case detail::DirectDecoding::Failed: return ImagePtr();
    case detail::DirectDecoding::NotHandled: break;
    }
    return std::nullopt;
}

bool isKindOrCached(const ImageRep& rep, ImageRep::Kind kind, bool& found) {
    if (rep.isKindOf(kind)) {
        found = true;
        return true;
    }
    return rep.kind() == ImageRep::Kind::Cached;
}

// Hands a picture file to the reader: a regular file only (a pipe would wait for
// ever, a device could be endless). The decoder is chosen by the file's first bytes: an
// extension given as the format would hold a PNG named ".jpg" to the JPEG decoder.
bool openPictureFile(const QString& path, CancellableFile& file, QImageReader& reader) {
    if (!openRegularFile(path, file)) return false;
    reader.setDevice(&file);
    return detail::holdToPictureFormat(reader);
}

bool isJPEGFile(QFile& file) { return recognizeBitmapFormat(file.peek(16)) == BitmapFormat::JPEG; }

// JPEG and PNG files are read whole and decoded as bytes are, straight into the
// filters' formats and held to the same checks; PNG files larger than any such picture
// (named so, or not) are left to the general decoders, which read them as they go. A
// JPEG is decoded by our decoder alone, from its bytes: a file of any size up to the
// working-memory bound is read whole (read, never mapped: a file cut short under a
// mapping kills the process), a larger one is refused.
bool readsWhole(QFile& file) {
    constexpr qint64 MaxWholeFileBytes = 256LL * 1024 * 1024;
    if (isJPEGFile(file)) return true;
    return recognizeBitmapFormat(file.peek(16)) == BitmapFormat::PNG && file.size() <= MaxWholeFileBytes;
}

QByteArray readWhole(QFile& file) { return isJPEGFile(file) ? detail::readJPEGFile(file) : file.readAll(); }

// Every representation of the kind or cached, and at least one of the kind.
bool onlyOfKind(const Image& self, ImageRep::Kind kind) {
    const QList<ImageRepPtr>& reps = self.representations();
    bool found = false;
    for (qsizetype i = reps.size() - 1; i >= 0; --i) {
        if (!isKindOrCached(*reps[i], kind, found)) return false;
    }
    return found;
}

}  // namespace

QByteArray detail::readJPEGFile(QFile& file) {
    const qint64 size = file.size();
    if (size > decodingWorkLimitBytes()) return {};
    return file.read(size);
}

bool detail::generalDecodeAllowed(QImageReader& reader) {
    // A JPEG goes to our decoder alone, held to the scan, pass and memory bounds; the
    // general one has none of them.
    QIODevice* device = reader.device();
    if (qobject_cast<QBuffer*>(device) || qobject_cast<QFile*>(device))
        return recognizeBitmapFormat(device->peek(16)) != BitmapFormat::JPEG;
    return !device;  // no other device is given to the decoders here
}

bool detail::holdToPictureFormat(QImageReader& reader) {
    const PictureFormat format = readerPictureFormat(reader);
    if (format.name.isEmpty()) return false;
    reader.setFormat(format.name);
    reader.setAutoDetectImageFormat(false);
    return true;
}

std::optional<QSize> detail::declaredPixelSize(QImageReader& reader) {
    return declaredSize(reader, readerPictureFormat(reader));
}

bool detail::decodedInProcess(QImageReader& reader) { return readerPictureFormat(reader).inProcess; }

QSize decodedPixelSize(const QByteArray& data, PictureSource source) {
    if (source == PictureSource::Download && !isWholeBitmap(data)) return {};
    if (recognizeBitmapFormat(data) == BitmapFormat::JPEG) return detail::jpegDecodedSize(data, &withinDecodingLimit);
    QBuffer buffer;
    buffer.setData(data);
    if (data.isEmpty() || !buffer.open(QIODevice::ReadOnly)) return {};
    // Held to the format its leading bytes name, the reader loads that format's plugin
    // alone (or none, for a format sized in the decoder process); left to find it, it
    // would hand the bytes to every image plugin in turn.
    QImageReader reader(&buffer);
    const PictureFormat format = readerPictureFormat(reader);
    const std::optional<QSize> declared = declaredSize(reader, format);
    if (!declared || !detail::generalDecodeAllowed(reader) || !fitDecodingLimit(reader, format, *declared)) return {};
    const QSize size = reader.scaledSize().isValid() ? reader.scaledSize() : *declared;
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

qint64 decodingWorkingBytes(const QByteArray& data) {
    if (recognizeBitmapFormat(data) == BitmapFormat::JPEG) return detail::workingBytes(detail::readJPEGWork(data));
    const PictureFormat format = pictureFormatOf(data);
    if (format.name.isEmpty()) return 0;
    // At the size the picture decodes at, where its structure tells one its reader does not.
    const std::optional<QSize> structural = structuralPixelSize(data);
    const auto sized = [&](QSize reported) { return structural && structural->isValid() ? *structural : reported; };
    if (!format.inProcess) {
        const std::optional<detail::DecoderProbe> probed = probe(data, format.name);
        return probed ? workingBytes(sized(probed->size), probed->format, probed->documentBytes) : 0;
    }
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return 0;
    QImageReader reader(&buffer, format.name);
    reader.setAutoDetectImageFormat(false);
    const QImage::Format decoded = reader.imageFormat();
    // Eight-bit RGB and RGBA PNGs go to the direct decoder, which makes no other raster.
    if (format.name == "png" && decoded != QImage::Format_Invalid &&
        QImage::toPixelFormat(decoded).bitsPerPixel() == 32)
        return 0;
    return workingBytes(sized(reader.size()), decoded, 0);
}

void setImageDecoderPath(const QString& path) { detail::setDecoderPath(path); }

void setImageDecodingWorkLimit(int megabytes) { decodingWorkLimitMegabytes.store(std::max(1, megabytes)); }

int imageDecodingWorkLimit() { return decodingWorkLimitMegabytes.load(); }

qint64 detail::decodingWorkLimitBytes() { return qint64(decodingWorkLimitMegabytes.load(std::memory_order_relaxed)) << 20; }

void setImageDecodingCancelled(bool cancelled) { decodingCancelledNow.store(cancelled); }

bool detail::decodingCancelled() { return decodingCancelledNow.load(std::memory_order_relaxed); }

bool imageDecodingCancelled() { return detail::decodingCancelled(); }

void setImageDecodingLimit(int megabytes) {
    decodingLimitMegabytes.store(std::max(1, megabytes), std::memory_order_relaxed);
    // The decoders' own backstop must not refuse what the limit allows.
    setReaderAllocationLimit(megabytes);
}

int imageDecodingLimit() { return decodingLimitMegabytes.load(std::memory_order_relaxed); }

ImagePtr initWithDownloadedData(const QByteArray& data, bool cachedSeparately) {
    if (!isWholeBitmap(data)) return nullptr;
    const BitmapFormat format = recognizeBitmapFormat(data);
    if (std::optional<ImagePtr> image = directImage(data, format, cachedSeparately)) return *image;
    CancellableBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buffer, decoderNameForBitmapFormat(format));
    reader.setAutoDetectImageFormat(false);  // only the recognised format's decoder
    return imageWithRaster(decode(reader), cachedSeparately);
}

ImagePtr initWithData(const QByteArray& data, bool cachedSeparately) {
    if (data.isEmpty()) return nullptr;
    if (std::optional<ImagePtr> image = directImage(data, recognizeBitmapFormat(data), cachedSeparately))
        return *image;
    CancellableBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buffer);
    if (!detail::holdToPictureFormat(reader)) return nullptr;
    return imageWithRaster(decode(reader), cachedSeparately);
}

ImagePtr initWithBitmap(const QImage& bitmap, bool cachedSeparately) {
    if (bitmap.isNull() || bitmap.width() < 1 || bitmap.height() < 1 || !withinDecodingLimit(bitmap.size()))
        return nullptr;
    return imageWithRaster(normalized(bitmap), cachedSeparately);
}

ImagePtr initWithContentsOfFile(const QString& path, bool cachedSeparately) {
    CancellableFile file;
    QImageReader reader;
    if (!openPictureFile(path, file, reader)) return nullptr;
    if (readsWhole(file)) return initWithData(readWhole(file), cachedSeparately);
    return imageWithRaster(decode(reader), cachedSeparately);
}

ImagePtr initWithContentsOfURL(const Url& url, bool cachedSeparately) {
    if (url.isNull() || !url.isFileURL()) return nullptr;
    return initWithContentsOfFile(url.path(), cachedSeparately);
}

ImagePtr initByReferencingFile(const QString& path, bool cachedSeparately) {
    CancellableFile file;
    QImageReader reader;
    if (!openPictureFile(path, file, reader)) return nullptr;
    // The size its decode will have: a JPEG over the decoding limit is read reduced.
    QSize size;
    if (isJPEGFile(file)) {
        size = decodedPixelSize(readWhole(file));
    } else {
        const PictureFormat format = readerPictureFormat(reader);
        const std::optional<QSize> declared = declaredSize(reader, format);
        if (!declared || !detail::generalDecodeAllowed(reader) || !fitDecodingLimit(reader, format, *declared))
            return nullptr;
        size = reader.scaledSize().isValid() ? reader.scaledSize() : *declared;
    }
    if (!size.isValid() || size.isEmpty()) return nullptr;
    auto image = std::make_shared<Image>(QSizeF(size));
    image->setReferencedFile(path);
    image->setCachedSeparately(cachedSeparately);
    return image;
}

ImagePtr initWithSize(const QSizeF& size, bool cachedSeparately) {
    auto image = std::make_shared<Image>(size);
    image->setCachedSeparately(cachedSeparately);
    return image;
}

ImagePtr imageAtPath(const QString& path, bool cachedSeparately) {
    ImagePtr image = initByReferencingFile(path, cachedSeparately);
    if (image) image->setName(path);
    return image;
}

QList<ImageRepPtr> detail::readRepresentationsOfFile(const QString& path) {
    CancellableFile file;
    QImageReader reader;
    if (!openPictureFile(path, file, reader)) return {};
    if (readsWhole(file)) {
        const ImagePtr image = initWithData(readWhole(file), false);
        return image ? image->representations() : QList<ImageRepPtr>();
    }
    QImage raster = decode(reader);
    if (raster.isNull()) return {};
    return {ImageRep::makeBitmap(std::move(raster))};
}

bool isReallyValid(const Image& self) {
    return self.size().width() > 0 && self.size().height() > 0 && !self.representations().isEmpty();
}

QSizeF pixelSize(const Image& self) {
    QSizeF best(0, 0);
    for (const ImageRepPtr& rep : self.representations()) {
        if (double(rep->pixelsWide()) > best.width()) best = QSizeF(rep->pixelsWide(), rep->pixelsHigh());
    }
    return best == QSizeF(0, 0) ? self.size() : best;
}

double aspectRatio(const Image& self) {
    const QSizeF size = self.size();
    return size.height() > 0 ? size.width() / size.height() : 0.0;
}

QRectF bounds(const Image& self) {
    QSizeF best(0, 0);
    for (const ImageRepPtr& rep : self.representations()) {
        if (rep->kind() == ImageRep::Kind::PDF) return rep->bounds();
        if (rep->kind() == ImageRep::Kind::EPS) {
            const ImageRepPtr form = initializePDFImageRep(*rep);
            return form ? form->bounds() : QRectF();
        }
        if (double(rep->pixelsWide()) > best.width()) best = QSizeF(rep->pixelsWide(), rep->pixelsHigh());
    }
    return QRectF(QPointF(0, 0), best == QSizeF(0, 0) ? self.size() : best);
}

bool hasAlpha(const Image& self) {
    const QList<ImageRepPtr>& reps = self.representations();
    for (qsizetype i = reps.size() - 1; i >= 0; --i) {
        const ImageRep& rep = *reps[i];
        if (!rep.isRaster()) return true;
        if (rep.hasAlpha()) return true;
    }
    return false;
}

bool isBitmapImage(const Image& self) { return onlyOfKind(self, ImageRep::Kind::Bitmap); }
bool isPICTImage(const Image& self) { return onlyOfKind(self, ImageRep::Kind::PICT); }
bool isEPSImage(const Image& self) { return onlyOfKind(self, ImageRep::Kind::EPS); }
bool isIconRefBitmapImage(const Image& self) { return onlyOfKind(self, ImageRep::Kind::IconRefBitmap); }

bool isPDFImage(const Image& self) {
    if (onlyOfKind(self, ImageRep::Kind::PDF)) return true;
    for (const ImageRepPtr& rep : self.representations()) {
        if (rep->kind() == ImageRep::Kind::EPS) return true;
    }
    return false;
}

bool isScalableImage(const Image& self) { return isPDFImage(self) || isPICTImage(self); }

ImageRepPtr imageRepOfClass(const Image& self, ImageRep::Kind kind) {
    const QList<ImageRepPtr>& reps = self.representations();
    for (qsizetype i = reps.size() - 1; i >= 0; --i) {
        if (reps[i]->isKindOf(kind)) return reps[i];
    }
    return nullptr;
}

ImageRepPtr cachedImageRep(const Image& self) { return imageRepOfClass(self, ImageRep::Kind::Cached); }
ImageRepPtr bitmapImageRep(const Image& self) { return imageRepOfClass(self, ImageRep::Kind::Bitmap); }
ImageRepPtr PICTImageRep(const Image& self) { return imageRepOfClass(self, ImageRep::Kind::PICT); }
ImageRepPtr EPSImageRep(const Image& self) { return imageRepOfClass(self, ImageRep::Kind::EPS); }
ImageRepPtr iconRefBitmapImageRep(const Image& self) { return imageRepOfClass(self, ImageRep::Kind::IconRefBitmap); }

ImageRepPtr PDFImageRep(const Image& self) {
    if (ImageRepPtr pdf = imageRepOfClass(self, ImageRep::Kind::PDF)) return pdf;
    if (ImageRepPtr eps = EPSImageRep(self)) return PDFImageRep(*eps);
    return nullptr;
}

void removeAllRepresentations(Image& self) {
    const QList<ImageRepPtr> reps = self.representations();
    for (qsizetype i = reps.size() - 1; i >= 0; --i) self.removeRepresentation(reps[i]);
}

ImageRepPtr PDFImageRep(const ImageRep& eps) { return eps.kind() == ImageRep::Kind::EPS ? eps.pdfForm() : nullptr; }

ImageRepPtr initializePDFImageRep(const ImageRep& eps) { return PDFImageRep(eps); }

QByteArray PDFRepresentation(const ImageRep& eps) {
    const ImageRepPtr form = PDFImageRep(eps);
    return form ? form->data() : QByteArray();
}

}  // namespace orvel
