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
#include <QScopeGuard>

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace orvel {

// Makes and reads plans (DecodingPlan's friend).
struct DecodingPlans {
    static DecodingPlan plan(const QByteArray& data, PictureSource source);
    static ImagePtr decode(const QByteArray& data, bool cachedSeparately, const DecodingPlan& plan, bool admitted);
    static bool inProcess(const DecodingPlan& plan) { return plan._inProcess; }
    // The rest of a plan of a picture decoded in the decoder process: `data` are the bytes
    // `handed` over, read here only for their structure.
    static DecodingPlan planHanded(DecodingPlan plan, QByteArrayView data,
                                   std::shared_ptr<const detail::DecoderPicture> handed);
};

namespace {

std::atomic<int> decodingLimitMegabytes{256};
std::atomic<int> decodingWorkLimitMegabytes{1024};

std::mutex admissionLock;
ImageDecoderAdmission decoderAdmission;  // guarded by admissionLock

// What holds the admission of a decoder process's memory while it runs; null when
// refused.
std::shared_ptr<void> admitDecoder(qint64 bytes) {
    ImageDecoderAdmission admit;
    {
        std::lock_guard guard(admissionLock);
        admit = decoderAdmission;
    }
    if (!admit) return std::make_shared<int>(0);
    return admit(bytes);
}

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

// Qt's own backstop on the rasters its readers make in this process, which would
// otherwise refuse pictures the decoding limit admits (its default is 128 MB): the limit
// itself, since the readers decoded here make no raster wider than four bytes a pixel.
// The limit is checked beforehand.
void setReaderAllocationLimit(int megabytes) { QImageReader::setAllocationLimit(std::max(1, megabytes)); }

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

PictureFormat readerPictureFormat(QImageReader& reader) {
    QIODevice* device = reader.device();
    return pictureFormatOf(device ? device->peek(PictureHeadBytes) : QByteArray());
}

// The bytes a reader reads: a buffer's, or a file's read whole, up to the working-memory
// bound (read, never mapped: a file cut short under a mapping kills the process). Null
// when there are none.
QByteArray deviceBytes(QIODevice* device) {
    if (auto* buffer = qobject_cast<QBuffer*>(device)) return buffer->data();
    auto* file = qobject_cast<QFile*>(device);
    if (!file || file->size() <= 0 || file->size() > detail::decodingWorkLimitBytes()) return {};
    const qint64 at = file->pos();
    if (!file->seek(0)) return {};
    const QByteArray bytes = file->read(file->size());
    file->seek(at);
    return bytes;
}

// The length of the document a gzip-compressed SVG inflates to, counted through a small
// window: -1 when it passes SVGDocumentBound or is no whole gzip stream. Counted here, so
// that its reader's memory is known before it is given the document (which the decoder
// process inflates again, to the same bound), without this process holding it.
qint64 inflatedLength(QByteArrayView compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return -1;
    char window[64 * 1024];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(std::min<qint64>(compressed.size(), std::numeric_limits<uInt>::max()));
    int result = Z_OK;
    while (result == Z_OK && qint64(stream.total_out) <= detail::SVGDocumentBound && !detail::decodingStopped()) {
        stream.next_out = reinterpret_cast<Bytef*>(window);
        stream.avail_out = sizeof window;
        result = inflate(&stream, Z_NO_FLUSH);
    }
    const qint64 length = qint64(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END && length <= detail::SVGDocumentBound ? length : -1;
}

// The memory a decode takes beside its raster: the reader's raster where it is not
// normalised in place, and an SVG reader's document.
qint64 workingBytes(QSize size, QImage::Format format, qint64 documentBytes) {
    return detail::decoderRasterBytes(size, format) + documentBytes * (detail::SVGWorkPerDocumentByte + 1);
}

bool withinWorkLimit(qint64 bytes) { return bytes <= detail::decodingWorkLimitBytes(); }

qint64 rasterBytes(QSize size) { return qint64(size.width()) * size.height() * 4; }

// The size a picture of a format decoded in this process decodes at as its header
// declares it, or its structure where its decoder reports another (see
// structuralPixelSize). nullopt when that cannot be told, and the picture is refused.
std::optional<QSize> inProcessSize(QImageReader& reader, const PictureFormat& format) {
    if (format.name.isEmpty() || !format.inProcess) return std::nullopt;
    QIODevice* device = reader.device();
    const std::optional<QSize> structural = structuralPixelSize(device ? device->peek(PictureHeadBytes) : QByteArray());
    if (structural) return structural->isValid() ? structural : std::nullopt;
    reader.setFormat(format.name);
    reader.setAutoDetectImageFormat(false);
    return reader.size();
}

// Whether a picture of `size` decoded in this process fits the limits: a JPEG over the
// decoding limit is read at the largest reduced scale (1/2, 1/4, 1/8) that fits, as the
// direct decoder reads it, and set as the reader's scaled size; any other picture over
// the limit, or whose decode would take more working memory than allowed, is refused.
bool fitInProcess(QImageReader& reader, const PictureFormat& format, QSize size) {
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

// The working memory a picture decoded in this process takes beside its raster.
qint64 inProcessWorkingBytes(const QByteArray& data, const PictureFormat& format, QSize size) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return 0;
    QImageReader reader(&buffer, format.name);
    reader.setAutoDetectImageFormat(false);
    const QImage::Format decoded = reader.imageFormat();
    // Eight-bit RGB and RGBA PNGs go to the direct decoder, which makes no other raster.
    if (format.name == "png" && decoded != QImage::Format_Invalid && QImage::toPixelFormat(decoded).bitsPerPixel() == 32)
        return 0;
    // A GIF's first frame that asks for what it covers to be put back keeps a copy of it.
    const qint64 restore = format.name == "gif" ? gifRestoreBytes(data) : 0;
    return workingBytes(size, decoded, 0) + restore;
}

QImage decodeInProcess(QImageReader& reader) {
    // A file too short for the rows its header declares is no picture: its decoder would
    // make the whole raster and paint what is missing.
    QIODevice* device = reader.device();
    if (device && !holdsDeclaredRows(device->peek(DeclaredRowsHeadBytes), device->size())) return {};
    const PictureFormat format = readerPictureFormat(reader);
    const std::optional<QSize> size = inProcessSize(reader, format);
    if (!size || !detail::generalDecodeAllowed(reader) || !fitInProcess(reader, format, *size)) return {};
    QImage image = reader.read();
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

// A picture read by the decoder of any format the application opens: the bytes of a file
// or of its copy in memory (a paste).
ImagePtr pictureOfBytes(const QByteArray& data, bool cachedSeparately) {
    const DecodingPlan plan = DecodingPlans::plan(data, PictureSource::File);
    return DecodingPlans::decode(data, cachedSeparately, plan, false);
}

// The picture a reader's device holds, decoded in this process or the decoder process as
// its format asks.
QImage decode(QImageReader& reader) {
    if (readerPictureFormat(reader).inProcess) return decodeInProcess(reader);
    const QByteArray bytes = deviceBytes(reader.device());
    if (bytes.isEmpty()) return {};
    const ImagePtr picture = pictureOfBytes(bytes, false);
    const ImageRepPtr rep = picture ? bitmapImageRep(*picture) : nullptr;
    return rep ? rep->bitmap() : QImage();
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

DecodingPlan DecodingPlans::plan(const QByteArray& data, PictureSource source) {
    DecodingPlan plan;
    if (data.isEmpty() || (source == PictureSource::Download && !isWholeBitmap(data))) return plan;
    // A file too short for the rows its header declares is no picture (see holdsDeclaredRows).
    if (!holdsDeclaredRows(QByteArrayView(data).first(std::min<qsizetype>(DeclaredRowsHeadBytes, data.size())),
                           data.size()))
        return plan;
    if (recognizeBitmapFormat(data) == BitmapFormat::JPEG) {
        plan._format = "jpeg";
        plan._size = detail::jpegDecodedSize(data, &withinDecodingLimit);
        plan._workingBytes = detail::workingBytes(detail::readJPEGWork(data));
        return plan;
    }
    const PictureFormat format = pictureFormatOf(data);
    if (format.name.isEmpty()) return plan;
    plan._format = format.name;
    plan._inProcess = format.inProcess;
    if (format.inProcess) {
        QBuffer buffer;
        buffer.setData(data);
        if (!buffer.open(QIODevice::ReadOnly)) return plan;
        // Held to the format its leading bytes name, the reader loads that format's plugin
        // alone; left to find it, it would hand the bytes to every image plugin in turn.
        QImageReader reader(&buffer);
        const std::optional<QSize> size = inProcessSize(reader, format);
        if (!size || !size->isValid() || size->isEmpty() || !fitInProcess(reader, format, *size)) return plan;
        plan._size = reader.scaledSize().isValid() ? reader.scaledSize() : *size;
        plan._workingBytes = inProcessWorkingBytes(data, format, *size);
        return plan;
    }
    return planHanded(plan, data, detail::DecoderPicture::make(data));
}

DecodingPlan DecodingPlans::planHanded(DecodingPlan plan, QByteArrayView data,
                                       std::shared_ptr<const detail::DecoderPicture> handed) {
    // Decoded in the decoder process, which is handed a copy of the bytes and sizes the
    // picture under the memory its query was admitted for: an SVG's document at its
    // length (a compressed one's inflated length), a header's at a few megabytes.
    if (!handed) return plan;
    const qint64 document = plan._format == "svgz" ? inflatedLength(data)
                            : plan._format == "svg" ? (data.size() <= detail::SVGDocumentBound ? data.size() : -1)
                                                    : 0;
    if (document < 0) return plan;
    const std::optional<QSize> structural = structuralPixelSize(data);
    if (structural && !structural->isValid()) return plan;
    std::optional<detail::DecoderProbe> probed;
    const qint64 queryBytes = handed->size() + detail::queryAllowance(document) + detail::DecoderMarginBytes;
    if (std::shared_ptr<void> admitted = admitDecoder(queryBytes))
        probed = detail::probeInDecoder(*handed, plan._format, document, std::move(admitted));
    if (!probed) return plan;
    const QSize size = structural ? *structural : probed->size;
    const qint64 working = workingBytes(size, probed->format, probed->documentBytes);
    if (!withinDecodingLimit(size) || !withinWorkLimit(working)) return plan;
    plan._size = size;
    // Beside what its reader keeps, a decode is allowed what its size query was: the
    // reader's own structures (an SVG's nodes, a TIFF's strip buffers) that neither its
    // document nor its raster tells.
    plan._workingBytes = working + detail::DecoderQueryBytes + detail::DecoderMarginBytes + handed->size();
    plan._handed = std::move(handed);
    plan._readerFormat = probed->format;
    plan._documentBytes = probed->documentBytes;
    return plan;
}

ImagePtr DecodingPlans::decode(const QByteArray& data, bool cachedSeparately, const DecodingPlan& plan, bool admitted) {
    if (plan._inProcess) {
        if (data.isEmpty()) return nullptr;
        if (std::optional<ImagePtr> image = directImage(data, recognizeBitmapFormat(data), cachedSeparately))
            return *image;
        CancellableBuffer buffer;
        buffer.setData(data);
        if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
        QImageReader reader(&buffer);
        if (!detail::holdToPictureFormat(reader)) return nullptr;
        return imageWithRaster(decodeInProcess(reader), cachedSeparately);
    }
    if (!plan.isValid() || !plan._handed) return nullptr;
    // Decoded with the memory it was admitted for beside its raster and its bytes: the
    // working memory its reader told.
    std::shared_ptr<void> admission;
    if (!admitted) {
        // Admitted whole here: its size query is no longer reckoned beside it.
        plan.endQueryAdmission();
        if (!(admission = admitDecoder(rasterBytes(plan._size) + plan._workingBytes))) return nullptr;
    }
    return imageWithRaster(
        detail::decodeInDecoder(*plan._handed, plan._format, plan._size,
                                workingBytes(plan._size, plan._readerFormat, plan._documentBytes) +
                                    detail::DecoderQueryBytes),
        cachedSeparately);
}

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
    return inProcessSize(reader, readerPictureFormat(reader));
}

bool detail::decodedInProcess(QImageReader& reader) { return readerPictureFormat(reader).inProcess; }

DecodingPlan planDecoding(const QByteArray& data, PictureSource source) { return DecodingPlans::plan(data, source); }

void DecodingPlan::endQueryAdmission() const {
    if (_handed) _handed->endSizingAdmission();
}

QSize decodedPixelSize(const QByteArray& data, PictureSource source) { return planDecoding(data, source).size(); }

qint64 decodingWorkingBytes(const QByteArray& data) { return planDecoding(data).workingBytes(); }

void setImageDecoderPath(const QString& path) { detail::setDecoderPath(path); }

void setImageDecoderAdmission(ImageDecoderAdmission admit) {
    std::lock_guard guard(admissionLock);
    decoderAdmission = std::move(admit);
}

void setImageDecodingWorkLimit(int megabytes) { decodingWorkLimitMegabytes.store(std::max(1, megabytes)); }

int imageDecodingWorkLimit() { return decodingWorkLimitMegabytes.load(); }

qint64 detail::decodingWorkLimitBytes() { return qint64(decodingWorkLimitMegabytes.load(std::memory_order_relaxed)) << 20; }

void setImageDecodingLimit(int megabytes) {
    decodingLimitMegabytes.store(std::max(1, megabytes), std::memory_order_relaxed);
    // The decoders' own backstop must not refuse what the limit allows.
    setReaderAllocationLimit(megabytes);
}

int imageDecodingLimit() { return decodingLimitMegabytes.load(std::memory_order_relaxed); }

ImagePtr initWithDownloadedData(const QByteArray& data, bool cachedSeparately) {
    if (!isWholeBitmap(data)) return nullptr;
    return initWithDownloadedData(data, cachedSeparately, planDecoding(data, PictureSource::Download));
}

ImagePtr initWithDownloadedData(const QByteArray& data, bool cachedSeparately, const DecodingPlan& plan) {
    if (!isWholeBitmap(data)) return nullptr;
    const BitmapFormat format = recognizeBitmapFormat(data);
    if (!DecodingPlans::inProcess(plan)) return DecodingPlans::decode(data, cachedSeparately, plan, true);
    if (std::optional<ImagePtr> image = directImage(data, format, cachedSeparately)) return *image;
    CancellableBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buffer, decoderNameForBitmapFormat(format));
    reader.setAutoDetectImageFormat(false);  // only the recognised format's decoder
    return imageWithRaster(decodeInProcess(reader), cachedSeparately);
}

ImagePtr initWithData(const QByteArray& data, bool cachedSeparately) { return pictureOfBytes(data, cachedSeparately); }

ImagePtr initWithData(const QByteArray& data, bool cachedSeparately, const DecodingPlan& plan) {
    return DecodingPlans::decode(data, cachedSeparately, plan, true);
}

ImagePtr initWithPlan(const DecodingPlan& plan, bool cachedSeparately) {
    if (DecodingPlans::inProcess(plan)) return nullptr;
    return DecodingPlans::decode(QByteArray(), cachedSeparately, plan, true);
}

std::optional<DecodingPlan> planDecodingFile(const QString& path, qint64 maxBytes, const std::function<bool()>& stop) {
    struct stat info{};
    const int fd = openRegularFileForReading(path, LinkFollowing::ToRegularFile, &info);
    if (fd < 0) return std::nullopt;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    if (info.st_size <= 0 || info.st_size > maxBytes) return std::nullopt;
    QByteArray head(qsizetype(std::min<qint64>(PictureHeadBytes, info.st_size)), Qt::Uninitialized);
    if (::pread(fd, head.data(), size_t(head.size()), 0) != head.size()) return std::nullopt;
    const PictureFormat format = pictureFormatOf(head);
    if (format.name.isEmpty() || format.inProcess) return std::nullopt;
    std::shared_ptr<const detail::DecoderPicture> handed = detail::DecoderPicture::copy(
        fd, info.st_size, [&stop] { return detail::decodingStopped() || (stop && stop()); });
    if (!handed) return std::nullopt;
    DecodingPlan plan;
    plan._format = format.name;
    plan._inProcess = false;
    // Read for its structure through a mapping of the sealed memory file, which can no
    // longer shrink under it.
    void* mapped = ::mmap(nullptr, size_t(handed->size()), PROT_READ, MAP_SHARED, handed->descriptor(), 0);
    if (mapped == MAP_FAILED) return plan;
    const QByteArrayView bytes(static_cast<const char*>(mapped), handed->size());
    if (holdsDeclaredRows(bytes.first(std::min<qsizetype>(DeclaredRowsHeadBytes, bytes.size())), bytes.size()))
        plan = DecodingPlans::planHanded(plan, bytes, std::move(handed));
    ::munmap(mapped, size_t(bytes.size()));
    return plan;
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
    } else if (const PictureFormat format = readerPictureFormat(reader); !format.inProcess) {
        size = decodedPixelSize(deviceBytes(&file));
    } else {
        const std::optional<QSize> declared = inProcessSize(reader, format);
        if (!declared || !detail::generalDecodeAllowed(reader) || !fitInProcess(reader, format, *declared))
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
