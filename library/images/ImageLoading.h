// Making pictures from bytes, files and sizes, and the questions every later step
// asks of a picture. Decoding keeps no shared state and runs on any thread.
//
// Decoded rasters are normalised to the formats the filters work on:
// Format_RGBA8888_Premultiplied when the picture has transparency (bytes R, G, B, A),
// Grayscale8 for gray pictures, RGB888 for the rest. One point per pixel, whatever
// resolution the file declares.
#pragma once

#include "images/DecodingStop.h"
#include "images/Image.h"
#include "platform/Url.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QImageReader;

namespace orvel {

namespace detail {
class DecoderPicture;
}

// The largest decoded raster accepted, in megabytes of 32-bit pixels (default 256).
// A JPEG larger than that is decoded at the largest reduced scale (1/2, 1/4 or 1/8 on
// each side) whose raster fits; other pictures are refused from their header, before
// any pixel is decoded.
void setImageDecodingLimit(int megabytes);
int imageDecodingLimit();

// The most working memory one decode may take beside its raster, in megabytes (default
// 1024). A progressive or multi-scan JPEG keeps the coefficients of every block at its
// full size until its last scan, whatever scale it is read at (128 bytes per 8 x 8 block
// of each component: 600 MB for a 200-megapixel photo with halved colour resolution,
// 2 GB for a gray picture declared 32000 x 32000 in a file of a few kilobytes). A picture
// whose working memory would pass the bound fails from its header, as do JPEGs whose
// scans go over their blocks far more often than any encoder writes; no decoder is given
// such a picture.
void setImageDecodingWorkLimit(int megabytes);
int imageDecodingWorkLimit();

// The picture decoder process that decodes the formats this process cannot bound (every
// format but JPEG, PNG, GIF, BMP, PBM, PGM, PPM and XBM; see DecoderProcess.h). Found
// beside the running executable or in the configured libexec folder from it unless set
// here.
void setImageDecoderPath(const QString& path);

// The admission every decoder process passes before it starts, unless its picture was
// admitted by the caller with a plan (see planDecoding): a picture's size query, and a
// decode asked for without a plan. `admit` is handed the bytes the process may take (the
// copy of the picture it reads and what its reader may allocate beside its raster) and
// answers what holds them until the process ends, or null to refuse: the picture then
// fails. Unset, every process is admitted.
using ImageDecoderAdmission = std::function<std::shared_ptr<void>(qint64 bytes)>;
void setImageDecoderAdmission(ImageDecoderAdmission admit);

// Where a picture's bytes come from: a local file (or its copy in memory, a paste), read
// by the decoder of any format the application opens; or a download, of which only a
// whole bitmap (see isWholeBitmap) is ever shown to a decoder.
enum class PictureSource { File, Download };

// The pixel size the raster decoded from the bytes will have, read from their header
// alone by the one decoder their first bytes name (see pictureDecoderName): a JPEG over
// the decoding limit at its reduced scale, an icon file at the size of the picture it
// holds. An invalid size when the header tells none, when no decoder of the source's
// formats takes the bytes (no decoder is asked then), or when the picture would be
// refused for its size.
QSize decodedPixelSize(const QByteArray& data, PictureSource source = PictureSource::File);

// The working memory decoding the bytes takes beside the raster, read from their header
// and structure alone: the coefficients of a multi-scan JPEG; 0 for other pictures.
qint64 decodingWorkingBytes(const QByteArray& data);

// What is known of a picture before a pixel of it is decoded, read once: the pixel size
// it decodes at (as decodedPixelSize) and the working memory its decode takes beside the
// raster (as decodingWorkingBytes, with the copy of its bytes a decoder process reads). A
// picture decoded in the decoder process is sized there, and the plan keeps what was
// handed over for its decode, so that the picture is not read again to be decoded.
class DecodingPlan {
public:
    QSize size() const { return _size; }
    qint64 workingBytes() const { return _workingBytes; }
    // Whether the picture may be decoded: its size is known and within the bounds.
    bool isValid() const { return _size.isValid() && !_size.isEmpty(); }
    // The admission of its size query ends: called as the picture itself is admitted, which
    // reckons all its decode takes, so that the query is not reckoned beside it.
    void endQueryAdmission() const;

private:
    friend struct DecodingPlans;
    friend std::optional<DecodingPlan> planDecodingFile(const QString& path, qint64 maxBytes,
                                                        const std::function<bool()>& stop);
    QSize _size;
    qint64 _workingBytes = 0;
    QByteArray _format;
    bool _inProcess = true;
    std::shared_ptr<const detail::DecoderPicture> _handed;
    QImage::Format _readerFormat = QImage::Format_Invalid;
    qint64 _documentBytes = 0;
};

// The plan of the bytes; an invalid plan when they do not decode or are refused for
// their size. A download that is no whole bitmap is never shown to a decoder (see
// decodedPixelSize). The size query of a picture decoded in the decoder process is
// admitted first (see setImageDecoderAdmission).
DecodingPlan planDecoding(const QByteArray& data, PictureSource source = PictureSource::File);

// The plan of a local file's picture of a format decoded in the decoder process: its
// bytes go from the file straight into the memory file the decoder reads (copied by the
// system), so that this process never holds them; its decode needs no bytes then (see
// initWithPlan). nullopt when the path holds no regular file of at most `maxBytes` that
// names such a format, or the copy is stopped by `stop`: the caller reads the file as
// before (a picture of another format, or no picture).
std::optional<DecodingPlan> planDecodingFile(const QString& path, qint64 maxBytes,
                                             const std::function<bool()>& stop = {});
// The picture of a plan made from a file (planDecodingFile), decoded as planned, with
// the plan's memory admitted by the caller; null when it does not decode.
ImagePtr initWithPlan(const DecodingPlan& plan, bool cachedSeparately);

// Creating pictures; each answers null on failure and sets cachedSeparately only
// on what it answers.

// Bytes of a download, which may have stopped early: only the bitmap formats
// (PNG, JPEG, GIF, BMP, TIFF, WebP) are read, and only when the bytes reach the
// format's end (see ImageDataChecks.h). One bitmap representation, point size =
// pixel size.
ImagePtr initWithDownloadedData(const QByteArray& data, bool cachedSeparately);
// The same bytes decoded as planned, with the plan's memory admitted by the caller: no
// admission of their own, and no size query again.
ImagePtr initWithDownloadedData(const QByteArray& data, bool cachedSeparately, const DecodingPlan& plan);
// Bytes of a local file or cached copy: any format the application opens, read by the
// decoder their first bytes name (see pictureDecoderName); whether the picture is whole
// is that decoder's judgement. Null for bytes no such decoder takes.
ImagePtr initWithData(const QByteArray& data, bool cachedSeparately);
ImagePtr initWithData(const QByteArray& data, bool cachedSeparately, const DecodingPlan& plan);
ImagePtr initWithContentsOfFile(const QString& path, bool cachedSeparately);
// A raster made elsewhere (the clipboard's): held to the decoding limit and normalised
// as decoded ones are; null for an empty raster.
ImagePtr initWithBitmap(const QImage& bitmap, bool cachedSeparately);
// The picture of a file URL; null for other URLs (downloads go through the
// synchronous download and initWithDownloadedData).
ImagePtr initWithContentsOfURL(const Url& url, bool cachedSeparately);
// A picture of the file's size whose pixels are read when first asked for; null
// when the file does not hold a readable picture header.
ImagePtr initByReferencingFile(const QString& path, bool cachedSeparately);
ImagePtr initWithSize(const QSizeF& size, bool cachedSeparately);
// initByReferencingFile, named with the path.
ImagePtr imageAtPath(const QString& path, bool cachedSeparately);

// Questions.
bool isReallyValid(const Image& self);
// The widest representation's pixels (the first of equal width); the point size
// when no representation has pixels.
QSizeF pixelSize(const Image& self);
double aspectRatio(const Image& self);
QRectF bounds(const Image& self);
bool hasAlpha(const Image& self);
bool isBitmapImage(const Image& self);
bool isPICTImage(const Image& self);
bool isEPSImage(const Image& self);
bool isIconRefBitmapImage(const Image& self);
bool isPDFImage(const Image& self);
bool isScalableImage(const Image& self);

// Representations: the last one of a kind, or null.
ImageRepPtr imageRepOfClass(const Image& self, ImageRep::Kind kind);
ImageRepPtr cachedImageRep(const Image& self);
ImageRepPtr bitmapImageRep(const Image& self);
ImageRepPtr PICTImageRep(const Image& self);
ImageRepPtr EPSImageRep(const Image& self);
ImageRepPtr iconRefBitmapImageRep(const Image& self);
// The last PDF representation, else the PDF form of the last EPS one, else null.
ImageRepPtr PDFImageRep(const Image& self);
void removeAllRepresentations(Image& self);

// On an EPS representation: its PDF form if one was built, else null. Nothing on
// this platform renders PostScript, so initializePDFImageRep builds no new form.
ImageRepPtr PDFImageRep(const ImageRep& eps);
ImageRepPtr initializePDFImageRep(const ImageRep& eps);
QByteArray PDFRepresentation(const ImageRep& eps);

namespace detail {
// The rasters of a referenced file, as Image reads them on first use.
QList<ImageRepPtr> readRepresentationsOfFile(const QString& path);
// The bytes of a JPEG file, read whole (never mapped: a file cut short under a mapping
// kills the process; one that shrinks as it is read gives what was left); null when it
// is larger than the working-memory bound, which a JPEG's bytes are held within.
QByteArray readJPEGFile(QFile& file);
// Whether the general decoders may be given the reader's picture: anything but a JPEG,
// which our decoder alone reads, held to the bounds of its scans and working memory (see
// setImageDecodingWorkLimit). The reader's device is a buffer or a file; it is peeked
// at, never mapped.
bool generalDecodeAllowed(QImageReader& reader);
// Holds the reader to the decoder its device's first bytes name, with no guessing among
// the others; false, leaving it as it was, when they name none.
bool holdToPictureFormat(QImageReader& reader);
// Whether the reader's picture is of a format decoded in this process (the others are
// decoded in the decoder process: see setImageDecoderPath).
bool decodedInProcess(QImageReader& reader);
// The size the reader's picture, of a format decoded in this process, decodes at as its
// header declares it, or its structure where the decoder reports another (see
// structuralPixelSize). nullopt when that cannot be told, and the picture is refused.
std::optional<QSize> declaredPixelSize(QImageReader& reader);
}  // namespace detail

}  // namespace orvel
