#include "images/ImageLoading.h"

#include "images/ImageDataChecks.h"
#include "images/JPEGDecoding.h"
#include "images/PNGDecoding.h"

#include "platform/RegularFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <atomic>
#include <optional>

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
        return detail::decodingCancelled() ? -1 : QBuffer::readData(data, maxSize);
    }
};

class CancellableFile final : public QFile {
protected:
    qint64 readData(char* data, qint64 maxSize) override {
        return detail::decodingCancelled() ? -1 : QFile::readData(data, maxSize);
    }
};

// The formats the filters work on: premultiplied RGBA with transparency, 8-bit gray
// for gray pictures, packed RGB otherwise.
QImage normalized(QImage image) {
    if (image.hasAlphaChannel()) {
        image.convertTo(QImage::Format_RGBA8888_Premultiplied);
        return image;
    }
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        return image;
    case QImage::Format_Grayscale16:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        if (image.isGrayscale()) {
            image.convertTo(QImage::Format_Grayscale8);
            return image;
        }
        break;
    default:
        break;
    }
    image.convertTo(QImage::Format_RGB888);
    return image;
}

// Calls `look` with all the bytes of the reader's device: a buffer's, or a file's mapped
// where it lies (a file left to the general decoders may be larger than is worth reading
// whole); `otherwise` when they cannot be had.
template <typename T, typename Look>
T lookAtDeviceBytes(QImageReader& reader, T otherwise, Look look) {
    QIODevice* device = reader.device();
    if (!device) return look(QByteArrayView());
    if (auto* buffer = qobject_cast<QBuffer*>(device)) return look(QByteArrayView(buffer->data()));
    auto* file = qobject_cast<QFile*>(device);
    if (!file) return otherwise;  // no other device is given to the decoders here
    const qint64 size = file->size();
    if (size <= 0) return look(QByteArrayView());
    uchar* mapped = file->map(0, size);
    if (!mapped) return otherwise;
    T answer = look(QByteArrayView(mapped, size));
    file->unmap(mapped);
    return answer;
}

// A JPEG over the decoding limit is read at the largest reduced scale (1/2, 1/4, 1/8)
// that fits, as the direct decoder reads it; any other picture over the limit is
// refused. False when nothing fits. `size` is the one its header declares.
bool fitDecodingLimit(QImageReader& reader, QSize size) {
    if (withinDecodingLimit(size)) return true;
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
    if (QIODevice* device = reader.device();
        device && !holdsDeclaredRows(device->peek(DeclaredRowsHeadBytes), device->size()))
        return {};
    const std::optional<QSize> size = detail::declaredPixelSize(reader);
    if (!size || !detail::generalDecodeAllowed(reader) || !fitDecodingLimit(reader, *size)) return {};
    QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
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

// JPEG and PNG files are read whole and decoded as bytes are, straight into the
// filters' formats and held to the same checks; files larger than any such picture
// (named so, or not) are left to the general decoders, which read them as they go.
bool readsWhole(QFile& file) {
    constexpr qint64 MaxWholeFileBytes = 256LL * 1024 * 1024;
    const BitmapFormat format = recognizeBitmapFormat(file.peek(16));
    return (format == BitmapFormat::JPEG || format == BitmapFormat::PNG) && file.size() <= MaxWholeFileBytes;
}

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

bool detail::generalDecodeAllowed(QImageReader& reader) {
    return lookAtDeviceBytes(reader, false, [](QByteArrayView bytes) {
        return recognizeBitmapFormat(bytes) != BitmapFormat::JPEG ||
               detail::withinJPEGWorkBounds(detail::readJPEGWork(bytes), detail::decodingWorkLimitBytes());
    });
}

bool detail::holdToPictureFormat(QImageReader& reader) {
    QIODevice* device = reader.device();
    const char* decoder = device ? pictureDecoderName(device->peek(PictureHeadBytes)) : nullptr;
    if (!decoder) return false;
    reader.setFormat(decoder);
    reader.setAutoDetectImageFormat(false);
    return true;
}

std::optional<QSize> detail::declaredPixelSize(QImageReader& reader) {
    const std::optional<QSize> structural =
        lookAtDeviceBytes(reader, std::optional<QSize>(QSize()), [](QByteArrayView bytes) { return structuralPixelSize(bytes); });
    if (!structural) return reader.size();
    if (!structural->isValid()) return std::nullopt;
    return *structural;
}

QSize decodedPixelSize(const QByteArray& data, PictureSource source) {
    if (source == PictureSource::Download && !isWholeBitmap(data)) return {};
    QBuffer buffer;
    buffer.setData(data);
    if (data.isEmpty() || !buffer.open(QIODevice::ReadOnly)) return {};
    // Held to the format its leading bytes show, the reader loads that format's plugin
    // alone; left to find it, it would hand the bytes to every image plugin in turn.
    QImageReader reader(&buffer);
    if (!detail::holdToPictureFormat(reader)) return {};
    const std::optional<QSize> declared = detail::declaredPixelSize(reader);
    if (!declared || !detail::generalDecodeAllowed(reader) || !fitDecodingLimit(reader, *declared)) return {};
    const QSize size = reader.scaledSize().isValid() ? reader.scaledSize() : *declared;
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

qint64 decodingWorkingBytes(const QByteArray& data) {
    if (recognizeBitmapFormat(data) != BitmapFormat::JPEG) return 0;
    return detail::workingBytes(detail::readJPEGWork(data));
}

void setImageDecodingWorkLimit(int megabytes) { decodingWorkLimitMegabytes.store(std::max(1, megabytes)); }

int imageDecodingWorkLimit() { return decodingWorkLimitMegabytes.load(); }

qint64 detail::decodingWorkLimitBytes() { return qint64(decodingWorkLimitMegabytes.load(std::memory_order_relaxed)) << 20; }

void setImageDecodingCancelled(bool cancelled) { decodingCancelledNow.store(cancelled); }

bool detail::decodingCancelled() { return decodingCancelledNow.load(std::memory_order_relaxed); }

bool imageDecodingCancelled() { return detail::decodingCancelled(); }

void setImageDecodingLimit(int megabytes) {
    decodingLimitMegabytes.store(std::max(1, megabytes), std::memory_order_relaxed);
    // The decoders' own backstop must not refuse what the limit allows.
    QImageReader::setAllocationLimit(std::max(1, megabytes));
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
    if (readsWhole(file)) return initWithData(file.readAll(), cachedSeparately);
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
    if (!reader.canRead()) return nullptr;
    const std::optional<QSize> declared = detail::declaredPixelSize(reader);
    if (!declared || !detail::generalDecodeAllowed(reader) || !fitDecodingLimit(reader, *declared)) return nullptr;
    const QSize size = reader.scaledSize().isValid() ? reader.scaledSize() : *declared;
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
        const ImagePtr image = initWithData(file.readAll(), false);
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
