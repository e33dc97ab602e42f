// Making pictures from bytes, files and sizes, and the questions every later step
// asks of a picture. Decoding keeps no shared state and runs on any thread.
//
// Decoded rasters are normalised to the formats the filters work on:
// Format_RGBA8888_Premultiplied when the picture has transparency (bytes R, G, B, A),
// Grayscale8 for gray pictures, RGB888 for the rest. One point per pixel, whatever
// resolution the file declares.
#pragma once

#include "images/Image.h"
#include "platform/Url.h"

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QFile;
class QImageReader;

namespace orvel {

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

// While set, every decode stops at its next step and fails, and new ones fail at their
// first: quitting never waits for a large or crafted picture. Set when the application
// quits.
void setImageDecodingCancelled(bool cancelled);
bool imageDecodingCancelled();

// While it lives, the decodes of the thread that made it also stop when `stop` answers
// true (a pinnet's refresh thread stops its decode when the pinnet closes).
class ScopedDecodingStop {
public:
    explicit ScopedDecodingStop(std::function<bool()> stop);
    ~ScopedDecodingStop();
    ScopedDecodingStop(const ScopedDecodingStop&) = delete;
    ScopedDecodingStop& operator=(const ScopedDecodingStop&) = delete;

private:
    std::function<bool()> _previous;
};

// The picture decoder process that decodes the formats this process cannot bound (every
// format but JPEG, PNG, GIF, BMP, PBM, PGM, PPM and XBM; see DecoderProcess.h). Found
// beside the running executable or in ../libexec/glimmerdeck/ from it unless set here.
void setImageDecoderPath(const QString& path);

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

// Creating pictures; each answers null on failure and sets cachedSeparately only
// on what it answers.

// Bytes of a download, which may have stopped early: only the bitmap formats
// (PNG, JPEG, GIF, BMP, TIFF, WebP) are read, and only when the bytes reach the
// format's end (see ImageDataChecks.h). One bitmap representation, point size =
// pixel size.
ImagePtr initWithDownloadedData(const QByteArray& data, bool cachedSeparately);
// Bytes of a local file or cached copy: any format the application opens, read by the
// decoder their first bytes name (see pictureDecoderName); whether the picture is whole
// is that decoder's judgement. Null for bytes no such decoder takes.
ImagePtr initWithData(const QByteArray& data, bool cachedSeparately);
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
// The size the reader's picture decodes at as its header declares it, or its structure
// where the decoder reports another (see structuralPixelSize); a picture of a format
// decoded in the decoder process is sized there. nullopt when that cannot be told, and
// the picture is refused.
std::optional<QSize> declaredPixelSize(QImageReader& reader);
}  // namespace detail

}  // namespace orvel
