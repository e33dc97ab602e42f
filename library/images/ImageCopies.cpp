#include "images/ImageCopies.h"

#include "images/ImageDataChecks.h"
#include "images/ImageDrawing.h"
#include "images/ImageFileTypes.h"
#include "images/ImageLoading.h"
#include "images/JPEGDecoding.h"
#include "platform/Log.h"
#include "platform/RegularFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <exception>

namespace orvel {

namespace {

// Whether a raster of w × h pixels stays within the decoding limit (sizes that do
// not even fit an int are refused too).
bool withinDecodingLimit(double w, double h) {
    if (!(w >= 1) || !(h >= 1) || w > 1 << 30 || h > 1 << 30) return false;
    return w * h * 4 <= double(imageDecodingLimit()) * 1024 * 1024;
}

bool isDrawableSize(const QSizeF& size) {
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0 &&
           withinDecodingLimit(std::ceil(size.width()), std::ceil(size.height()));
}

// How a drawing covers its canvas: any pixel may show through; every pixel is painted
// opaquely (no clearing first, no scan for transparency after); or the same, and the
// drawing made straight into packed RGB has the pixels the 32-bit canvas would have
// after conversion (no 32-bit canvas at all).
enum class Cover { Partly, Opaquely, AsPackedRGB };

// A canvas of the size (a fractional side takes a whole pixel), transparent unless the
// drawing covers it, with a painter in y-up points and the drawing settings; null
// when the size cannot be made.
struct Canvas {
    QImage raster;
    QPainter painter;
    bool opaque = false;  // known to be opaque before any scan

    bool begin(const QSizeF& size, bool antialias, unsigned interpolation, Cover cover = Cover::Partly) {
        if (!isDrawableSize(size)) return false;
        raster = QImage(int(std::ceil(size.width())), int(std::ceil(size.height())),
                        cover == Cover::AsPackedRGB ? QImage::Format_RGB888 : QImage::Format_ARGB32_Premultiplied);
        if (raster.isNull()) return false;
        opaque = cover != Cover::Partly;
        if (!opaque) raster.fill(Qt::transparent);
        if (!painter.begin(&raster)) return false;
        painter.setRenderHint(QPainter::Antialiasing, antialias);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolation != ImageInterpolationNone);
        useYUpCoordinates(painter, size.height());
        return true;
    }

    // The raster in the filters' formats: premultiplied RGBA when any pixel shows
    // through, packed RGB otherwise.
    QImage finish() {
        if (painter.isActive()) painter.end();
        if (raster.format() == QImage::Format_RGB888) return std::move(raster);
        const int width = raster.width(), height = raster.height();
        const qsizetype stride = raster.bytesPerLine();
        const uchar* bits = raster.constBits();
        if (!opaque) {
            opaque = true;
            for (int y = 0; y < height && opaque; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(bits + y * stride);
                QRgb all = 0xFF000000u;
                for (int x = 0; x < width; ++x) all &= line[x];
                opaque = (all & 0xFF000000u) == 0xFF000000u;
            }
        }
        if (opaque) {
            // Every alpha byte is 0xFF, so the pixels are RGB32 already; that form has a
            // fast way to packed RGB, the premultiplied one does not. Into a new raster:
            // shrinking the canvas in place hands the allocator back a smaller block,
            // and the next canvas of the size then comes as fresh, faulting pages.
            raster.reinterpretAsFormat(QImage::Format_RGB32);
            return raster.convertToFormat(QImage::Format_RGB888);
        }
        raster.convertTo(QImage::Format_RGBA8888_Premultiplied);
        return std::move(raster);
    }
};

void fillBackground(QPainter& painter, const QRectF& rect, const Color& color) {
    // The canvas starts clear: a clear colour changes nothing.
    double r = 0, g = 0, b = 0, a = 0;
    if (color.isNull() || (color.rgb(r, g, b, a) && a <= 0)) return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);  // replaces what is there
    painter.fillRect(rect, color.brush());
    painter.restore();
}

// The raster as the painter reads it fastest for a smooth enlargement into rect. From
// packed RGB or gray the painter widens both source rows to 32-bit pixels for every row
// it paints; widened once beforehand they are read straight, through the same
// arithmetic, so the pixels are the same. Reductions keep the raster: past half the
// painter samples 32-bit rasters otherwise, and a smaller copy reads less than a
// conversion would.
QImage enlargingSource(const QImage& pixels, const QPainter& painter, const QRectF& rect) {
    const QImage::Format format = pixels.format();
    if ((format != QImage::Format_RGB888 && format != QImage::Format_Grayscale8) ||
        !painter.testRenderHint(QPainter::SmoothPixmapTransform) || rect.width() < pixels.width() ||
        rect.height() < pixels.height())
        return pixels;
    return pixels.convertToFormat(QImage::Format_RGB32);
}

// The copy-drawing rule, into rect of a fresh canvas.
void drawCopy(const Image& source, QPainter& painter, const QRectF& rect) {
    const ImageRepPtr rep = bestRepresentation(source);
    if (!rep) return;
    if (!rep->isRaster()) {
        // No renderer for PDF, EPS or PICT exists here: the white ground is all that shows.
        fillBackground(painter, rect, whiteColor());
        return;
    }
    const QImage& pixels = rep->bitmap();
    if (pixels.isNull()) return;
    // With or without transparency the raster lands on the background; an opaque one
    // covers it wholly.
    fillBackground(painter, rect, source.backgroundColor());
    detail::drawRaster(painter, enlargingSource(pixels, painter, rect), rect,
                       QRectF(0, 0, pixels.width(), pixels.height()), source.isFlipped());
}

ImagePtr emptyPicture(const QSizeF& size, bool cachedSeparately) {
    auto image = std::make_shared<Image>(size);
    image->setCachedSeparately(cachedSeparately);
    return image;
}

// How the copy-drawing rule covers a canvas of the size: a raster without alpha
// stretched over whole pixels paints each one opaquely. Smoothly stretched from packed
// RGB or gray, the painter samples and rounds into packed RGB as into the 32-bit
// canvas (the painter's own pixel pipeline; the tests hold it to that).
Cover copyCover(const Image& source, const QSizeF& size, unsigned interpolation) {
    const ImageRepPtr rep = bestRepresentation(source);
    if (!rep || !rep->isRaster() || rep->bitmap().isNull() || rep->bitmap().hasAlphaChannel() ||
        size.width() != std::ceil(size.width()) || size.height() != std::ceil(size.height()))
        return Cover::Partly;
    const QImage::Format format = rep->bitmap().format();
    const bool packed = format == QImage::Format_RGB888 || format == QImage::Format_Grayscale8;
    return packed && interpolation != ImageInterpolationNone ? Cover::AsPackedRGB : Cover::Opaquely;
}

ImagePtr drawnImage(const QSizeF& size, bool antialias, unsigned interpolation, bool cachedSeparately,
                    ImageRep::Kind kind, Cover cover, const std::function<void(QPainter&)>& draw) {
    Canvas canvas;
    if (!canvas.begin(size, antialias, interpolation, cover)) return nullptr;
    if (draw) draw(canvas.painter);
    auto image = std::make_shared<Image>(size);
    image->setCachedSeparately(cachedSeparately);
    image->addRepresentation(ImageRep::makeBitmap(canvas.finish(), kind));
    return image;
}

ImagePtr resampled(const Image& self, const QSizeF& size, bool antialias, unsigned interpolation,
                   bool cachedSeparately, ImageRep::Kind kind) {
    return drawnImage(size, antialias, interpolation, cachedSeparately, kind, copyCover(self, size, interpolation),
                      [&](QPainter& painter) { drawCopy(self, painter, QRectF(QPointF(0, 0), size)); });
}

// A rectangle of the source stretched over the whole canvas at the fraction.
ImagePtr rectCopy(const Image& self, const QRectF& fromRect, const QSizeF& size, double fraction,
                  bool cachedSeparately) {
    return imageByDrawing(size, true, ImageInterpolationDefault, cachedSeparately, ImageRep::Kind::Cached,
                          [&](QPainter& painter) {
                              const ImageRepPtr rep = bestRepresentation(self);
                              if (!rep || !rep->isRaster() || rep->bitmap().isNull()) return;
                              const QImage& pixels = rep->bitmap();
                              const QRectF source = detail::sourcePixelRect(self, pixels, fromRect);
                              // An empty source would read as "the rest of the raster" to QPainter.
                              if (!(source.width() > 0) || !(source.height() > 0)) return;
                              painter.setOpacity(std::clamp(fraction, 0.0, 1.0));
                              detail::drawRaster(painter, pixels, QRectF(QPointF(0, 0), size), source,
                                                 self.isFlipped());
                          });
}

QByteArray tiffOf(const ImagePtr& image) { return image ? image->TIFFRepresentation() : QByteArray(); }

QByteArray encoded(const QImage& raster, const char* format, int quality = -1, int compression = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (compression >= 0) writer.setCompression(compression);
    return writer.write(raster) ? bytes : QByteArray();
}

// The orientation tag (1 to 8) for the turn a decoder reports.
int orientationTag(QImageIOHandler::Transformations transformation) {
    switch (int(transformation)) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
    }
}

// The picture's own resolution-independent form: the last PDF, else EPS, else PICT
// representation, with its extension; null when it has none.
ImageRepPtr nativeRepresentation(const Image& self, QString& extension) {
    static const struct {
        ImageRep::Kind kind;
        const char16_t* extension;
    } natives[] = {{ImageRep::Kind::PDF, u"pdf"}, {ImageRep::Kind::EPS, u"eps"}, {ImageRep::Kind::PICT, u"pict"}};
    for (const auto& native : natives) {
        if (ImageRepPtr rep = imageRepOfClass(self, native.kind)) {
            extension = QString::fromUtf16(native.extension);
            return rep;
        }
    }
    return nullptr;
}

}  // namespace

ImagePtr imageByDrawing(const QSizeF& size, bool shouldAntialias, unsigned interpolation, bool cachedSeparately,
                        ImageRep::Kind kind, const std::function<void(QPainter&)>& draw) {
    return drawnImage(size, shouldAntialias, interpolation, cachedSeparately, kind, Cover::Partly, draw);
}

ImagePtr initWithImage(const ImagePtr& source, const QSizeF& size) {
    return initWithImage(source, size, false);
}

ImagePtr initWithImage(const ImagePtr& source, const QSizeF& size, bool cachedSeparately) {
    if (!source) return emptyPicture(size, cachedSeparately);
    try {
        return resampled(*source, size, true, ImageInterpolationDefault, cachedSeparately, ImageRep::Kind::Cached);
    } catch (const std::exception& e) {
        logCaughtException(QStringLiteral("initWithImage"), QStringLiteral("Image"), e);
        return nullptr;
    }
}

ImagePtr imageWithSize(const Image& self, const QSizeF& size, bool cachedSeparately) {
    return resampled(self, size, true, ImageInterpolationDefault, cachedSeparately, ImageRep::Kind::Cached);
}

ImagePtr bitmapImageWithSize(const Image& self, const QSizeF& size, bool cachedSeparately) {
    return resampled(self, size, true, ImageInterpolationDefault, cachedSeparately, ImageRep::Kind::Bitmap);
}

ImagePtr imageWithSize(const Image& self, const QSizeF& size, bool shouldAntialias, unsigned interpolation,
                       bool cachedSeparately) {
    return resampled(self, size, shouldAntialias, interpolation, cachedSeparately, ImageRep::Kind::Cached);
}

ImagePtr bitmapImageWithSize(const Image& self, const QSizeF& size, bool shouldAntialias, unsigned interpolation,
                             bool cachedSeparately) {
    return resampled(self, size, shouldAntialias, interpolation, cachedSeparately, ImageRep::Kind::Bitmap);
}

QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, bool shouldAntialias,
                                      unsigned interpolation, bool cachedSeparately) {
    return tiffOf(imageWithSize(self, size, shouldAntialias, interpolation, false));
}

QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size) {
    return TIFFRepresentationWithSize(self, size, false);
}

QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, bool cachedSeparately) {
    return tiffOf(imageWithSize(self, size, cachedSeparately));
}

ImagePtr initWithImage(const ImagePtr& source, const QRectF& fromRect, const QSizeF& size) {
    return initWithImage(source, fromRect, size, false);
}

ImagePtr initWithImage(const ImagePtr& source, const QRectF& fromRect, const QSizeF& size, bool cachedSeparately) {
    if (!source) return emptyPicture(size, cachedSeparately);
    return rectCopy(*source, fromRect, size, 1.0, cachedSeparately);
}

ImagePtr initWithImage(const ImagePtr& source, const QRectF& fromRect) {
    return initWithImage(source, fromRect, fromRect.size());
}

ImagePtr imageFromRect(const Image& self, const QRectF& rect, double fraction, bool cachedSeparately) {
    return rectCopy(self, rect, rect.size(), fraction, cachedSeparately);
}

QByteArray TIFFRepresentationFromRect(const Image& self, const QRectF& rect) {
    return tiffOf(rectCopy(self, rect, rect.size(), 1.0, false));
}

QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, const QRectF& fromRect) {
    return tiffOf(rectCopy(self, fromRect, size, 1.0, false));
}

QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, const QRectF& fromRect,
                                      bool cachedSeparately) {
    return tiffOf(rectCopy(self, fromRect, size, 1.0, cachedSeparately));
}

ImagePtr bitmapImageCachedSeparately(const Image& self, bool cachedSeparately) {
    return initWithData(self.TIFFRepresentation(), cachedSeparately);
}

ImagePtr copyOfBitmapImageCachedSeparately(const Image& self, bool cachedSeparately) {
    return bitmapImageCachedSeparately(self, cachedSeparately);
}

ImagePtr imageWithCGImageRef(const QImage& raster) {
    if (raster.isNull() || raster.width() < 1 || raster.height() < 1) return nullptr;
    const QSizeF size(raster.width(), raster.height());
    if (ImagePtr image = initWithBitmap(raster, false)) return image;
    return emptyPicture(size, false);
}

QSizeF thumb(const QSizeF& maximum, const QSizeF& size) {
    const double w = size.width(), h = size.height();
    const double W = maximum.width(), H = maximum.height();
    if (w <= W && h <= H) return size;
    QSizeF fitted(W, W / w * h);
    if (fitted.height() > H) fitted = QSizeF(H / h * w, H);
    auto side = [](double v) {
        const double floored = std::floor(v);
        return floored <= 0 ? 1.0 : floored;
    };
    return QSizeF(side(fitted.width()), side(fitted.height()));
}

QSizeF scale(double factor, const QSizeF& size) {
    if (!(factor > 0)) return size;
    return QSizeF(std::floor(factor * size.width()), std::floor(factor * size.height()));
}

QSizeF thumbSize(const Image& self, const QSizeF& maximum) { return thumb(maximum, pixelSize(self)); }

QSizeF scaledSize(const Image& self, double factor) { return scale(factor, pixelSize(self)); }

void scaleToThumbSize(Image& self, const QSizeF& maximum) {
    self.setScalesWhenResized(true);
    self.setSize(thumbSize(self, maximum));
}

ImagePtr thumbForSize(const Image& self, const QSizeF& maximum, bool cachedSeparately) {
    return imageWithSize(self, thumbSize(self, maximum), cachedSeparately);
}

ImagePtr thumbForSize(const Image& self, const QSizeF& maximum, bool shouldAntialias, unsigned interpolation,
                      bool cachedSeparately) {
    return imageWithSize(self, thumbSize(self, maximum), shouldAntialias, interpolation, cachedSeparately);
}

namespace {

// The size of a thumbnail of a picture of `full` pixels whose longer side is at most
// `maxSize` (0: any); never enlarged.
QSize thumbnailPixels(const QSize& full, qint64 maxSize) {
    const int longer = std::max(full.width(), full.height());
    if (maxSize <= 0 || longer <= maxSize) return full;
    const double factor = double(maxSize) / longer;
    return QSize(std::max(1, int(std::lround(full.width() * factor))),
                 std::max(1, int(std::lround(full.height() * factor))));
}

// The turn an orientation tag (1 to 8) asks for, as a decoder reports it.
QImageIOHandler::Transformations transformationOfTag(int tag) {
    for (int t = 0; t < 8; ++t) {
        const auto transformation = QImageIOHandler::Transformations(t);
        if (orientationTag(transformation) == tag) return transformation;
    }
    return QImageIOHandler::TransformationNone;
}

// A JPEG's thumbnail, decoded by our decoder (held to its bounds, as every JPEG is) and
// scaled and turned as the general reader would.
QImage jpegThumbnail(QFile& file, qint64 maxSize, bool withTransform, QSize* full,
                     QImageIOHandler::Transformations* transformation) {
    const QByteArray bytes = detail::readJPEGFile(file);
    const detail::JPEGWork work = detail::readJPEGWork(bytes);
    *full = QSize(work.width, work.height);
    if (!work.framed || !withinDecodingLimit(full->width(), full->height())) return {};
    const ImagePtr decoded = initWithData(bytes, false);
    if (!decoded) return {};
    QImage picture = bitmapImageRep(*decoded)->bitmap();
    if (const QSize fitted = thumbnailPixels(*full, maxSize); fitted != *full)
        picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    *transformation = transformationOfTag(detail::jpegOrientation(bytes));
    if (withTransform && *transformation != QImageIOHandler::TransformationNone) {
        if (*transformation == QImageIOHandler::TransformationRotate270) {
            picture = picture.transformed(QTransform().rotate(270));
        } else {
            picture = picture.mirrored(*transformation & QImageIOHandler::TransformationMirror,
                                       *transformation & QImageIOHandler::TransformationFlip);
            if (*transformation & QImageIOHandler::TransformationRotate90)
                picture = picture.transformed(QTransform().rotate(90));
        }
    }
    return picture;
}

}  // namespace

ImagePtr thumbnailForFile(const QString& path, qint64 maxSize, bool alwaysFromImage, bool withTransform,
                          std::optional<QVariantMap>* properties) {
    if (properties) properties->reset();
    if (path.isEmpty()) return nullptr;
    QFile file;
    if (!openRegularFile(path, file)) return nullptr;
    QImage picture;
    QSize full;
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
    if (recognizeBitmapFormat(file.peek(16)) == BitmapFormat::JPEG) {
        picture = jpegThumbnail(file, maxSize, withTransform, &full, &transformation);
    } else {
        // Read by the one decoder the file's first bytes name, at the size its picture has.
        QImageReader reader(&file);
        if (!detail::holdToPictureFormat(reader) || !holdsDeclaredRows(file.peek(DeclaredRowsHeadBytes), file.size()))
            return nullptr;
        // A format decoded in the decoder process is not parsed here: it is sized and
        // decoded whole there, then reduced, and its orientation is not read. Told before
        // the reader moves into the file.
        if (!detail::decodedInProcess(reader)) {
            if (const ImagePtr whole = initWithContentsOfFile(path, false)) {
                if (const ImageRepPtr rep = bitmapImageRep(*whole)) picture = rep->bitmap();
            }
            full = picture.size();
            if (const QSize fitted = picture.isNull() ? full : thumbnailPixels(full, maxSize); fitted != full)
                picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else {
            full = detail::declaredPixelSize(reader).value_or(QSize());
            if (!reader.canRead() || !full.isValid() || full.isEmpty() ||
                !withinDecodingLimit(full.width(), full.height()) || !detail::generalDecodeAllowed(reader))
                return nullptr;
            transformation = reader.transformation();
            reader.setAutoTransform(withTransform);
            const QSize fitted = thumbnailPixels(full, maxSize);
            if (fitted != full) reader.setScaledSize(fitted);
            picture = reader.read();
        }
    }
    if (picture.isNull()) return nullptr;
    ImagePtr image = imageWithCGImageRef(picture);
    if (image && properties) {
        *properties = QVariantMap{
            {QStringLiteral("PixelWidth"), full.width()},
            {QStringLiteral("PixelHeight"), full.height()},
            {QStringLiteral("Orientation"), orientationTag(transformation)},
        };
    }
    return image;
}

ImagePtr thumbnailForFile(const QString& path, qint64 maxSize) {
    return thumbnailForFile(path, maxSize, false, false, nullptr);
}

QByteArray representationUsingType(const ImageRep& self, quint64 type, float compression) {
    if (!self.isRaster() || self.bitmap().isNull()) return {};
    const QImage& raster = self.bitmap();
    switch (type) {
    case TIFFFileType: return encoded(raster, "tiff");
    case BMPFileType: return encoded(raster, "bmp");
    case JPEGFileType:
        return encoded(raster, "jpeg", int(std::lround(std::clamp(double(compression), 0.0, 1.0) * 100)));
    case PNGFileType: return encoded(raster, "png");
    default: return {};  // GIF and JPEG 2000 have no encoder here
    }
}

QByteArray representationUsingType(const Image& self, quint64 type, float compression) {
    ImageRepPtr rep = bestRepresentation(self);
    if (!rep) return {};
    if (!rep->isKindOf(ImageRep::Kind::Bitmap)) rep = bitmapImageRep(self);
    return rep ? representationUsingType(*rep, type, compression) : QByteArray();
}

QByteArray snapshotData(const Image& self) {
    if (const ImageRepPtr rep = bitmapImageRep(self)) return representationUsingType(*rep, JPEGFileType, 0.75f);
    const ImagePtr decoded = initWithData(self.TIFFRepresentation(), false);
    const ImageRepPtr rep = decoded ? bitmapImageRep(*decoded) : nullptr;
    return rep ? representationUsingType(*rep, JPEGFileType, 0.75f) : QByteArray();
}

QByteArray bestRepresentationAndFileExtension(const Image& self, QString* extension) {
    QString native;
    const ImageRepPtr rep = nativeRepresentation(self, native);
    if (extension) *extension = rep ? native : QStringLiteral("tiff");
    return rep ? rep->data() : self.TIFFRepresentation(true);
}

QByteArray bestRepresentationData(const Image& self) { return bestRepresentationAndFileExtension(self, nullptr); }

QString pathExtensionForBestRepresentation(const Image& self) {
    QString native;
    return nativeRepresentation(self, native) ? native : QStringLiteral("tiff");
}

QByteArray data(const ImageRep& self) {
    if (!self.isRaster() || self.bitmap().isNull()) return {};
    const QImage& raster = self.bitmap();
    return QByteArray(reinterpret_cast<const char*>(raster.constBits()), qsizetype(raster.sizeInBytes()));
}

QByteArray bitmapImageRepData(const Image& self) {
    const ImageRepPtr rep = bitmapImageRep(self);
    return rep ? data(*rep) : QByteArray();
}

}  // namespace orvel
