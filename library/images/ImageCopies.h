// New pictures made from existing ones: copies at another size, copies of a
// rectangle, copies reduced to one bitmap, thumbnails that fit a maximum size, and
// thumbnails of picture files; and the bytes a picture is exported as.
//
// A copy is painted into a new premultiplied ARGB raster in y-up points (one point is
// one pixel), then normalised as decoded pictures are: RGBA8888_Premultiplied when a
// pixel is not opaque, else RGB888, so that every bitmap copy can be filtered. The
// image forms keep that raster as a cached representation, the bitmap forms as their
// only bitmap one. A size that is not above 0, or whose raster would pass the decoding
// limit (imageDecodingLimit), gives no copy.
//
// Nothing here keeps shared state: copies and thumbnails may be made on any thread,
// as long as no other thread changes the source picture meanwhile.
#pragma once

#include "images/Image.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace orvel {

// How a copy samples its source: 1 samples the nearest pixel, every other value
// (Default included) filters smoothly.
enum ImageInterpolation : unsigned {
    ImageInterpolationDefault = 0,
    ImageInterpolationNone = 1,
    ImageInterpolationLow = 2,
    ImageInterpolationHigh = 3,
    ImageInterpolationMedium = 4,
};

// A new picture of the size painted by `draw` (in y-up points, on a transparent
// raster, with the drawing settings), normalised as above and held as one
// representation of the kind: Cached for the image forms, Bitmap for the bitmap forms.
// Null when the size cannot be made.
ImagePtr imageByDrawing(const QSizeF& size, bool shouldAntialias, unsigned interpolation, bool cachedSeparately,
                        ImageRep::Kind kind, const std::function<void(QPainter&)>& draw);

// Copies at another size. The source's best representation decides how it is drawn:
// a raster with transparency over the source's background colour, an opaque raster
// straight, a resolution-independent one (which nothing here renders) as white.
// A null source gives an empty image of the size (no representation, so it draws
// nothing); a size that cannot be made gives null.
ImagePtr initWithImage(const ImagePtr& source, const QSizeF& size);
ImagePtr initWithImage(const ImagePtr& source, const QSizeF& size, bool cachedSeparately);
ImagePtr imageWithSize(const Image& self, const QSizeF& size, bool cachedSeparately);
ImagePtr bitmapImageWithSize(const Image& self, const QSizeF& size, bool cachedSeparately);
// With the drawing settings given: antialiasing and interpolation.
ImagePtr imageWithSize(const Image& self, const QSizeF& size, bool shouldAntialias, unsigned interpolation,
                       bool cachedSeparately);
ImagePtr bitmapImageWithSize(const Image& self, const QSizeF& size, bool shouldAntialias, unsigned interpolation,
                             bool cachedSeparately);
// TIFF bytes of such copies; null when the copy cannot be made.
QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, bool shouldAntialias,
                                      unsigned interpolation, bool cachedSeparately);
QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size);
QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, bool cachedSeparately);

// Copies of a rectangle of the source (in its points, y up), stretched to the size.
// No background is filled. A null source gives an empty image of the size.
ImagePtr initWithImage(const ImagePtr& source, const QRectF& fromRect, const QSizeF& size);
ImagePtr initWithImage(const ImagePtr& source, const QRectF& fromRect, const QSizeF& size, bool cachedSeparately);
// At the rectangle's own size.
ImagePtr initWithImage(const ImagePtr& source, const QRectF& fromRect);
// At the rectangle's own size, drawn with the fraction as opacity.
ImagePtr imageFromRect(const Image& self, const QRectF& rect, double fraction, bool cachedSeparately);
QByteArray TIFFRepresentationFromRect(const Image& self, const QRectF& rect);
QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, const QRectF& fromRect);
QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, const QRectF& fromRect,
                                      bool cachedSeparately);

// The picture decoded again from its TIFF bytes: one bitmap representation.
ImagePtr bitmapImageCachedSeparately(const Image& self, bool cachedSeparately);
ImagePtr copyOfBitmapImageCachedSeparately(const Image& self, bool cachedSeparately);
// A picture of a raster made elsewhere, its point size the raster's pixels; null for
// an empty raster. A raster the decoding limit refuses gives the picture without
// representations.
ImagePtr imageWithCGImageRef(const QImage& raster);

// Thumbnail sizes. thumb fits size into maximum with its shape kept, never enlarging
// (an unchanged size keeps its fractions); a fitted side is floored, and at least 1.
QSizeF thumb(const QSizeF& maximum, const QSizeF& size);
// Each side times the factor, floored; the size unchanged for a factor not above 0.
QSizeF scale(double factor, const QSizeF& size);
// The same of the picture's pixel size.
QSizeF thumbSize(const Image& self, const QSizeF& maximum);
QSizeF scaledSize(const Image& self, double factor);
// Gives the picture the thumbnail size in points; its pixels stay as they are.
void scaleToThumbSize(Image& self, const QSizeF& maximum);
ImagePtr thumbForSize(const Image& self, const QSizeF& maximum, bool cachedSeparately);
ImagePtr thumbForSize(const Image& self, const QSizeF& maximum, bool shouldAntialias, unsigned interpolation,
                      bool cachedSeparately);

// The first picture of a regular file, decoded at most maxSize pixels on its longer
// side (whole when maxSize is not above 0), turned upright by its orientation tag when
// withTransform is set. Pictures are always made from the full picture (embedded
// thumbnails are not read), so alwaysFromImage changes nothing. `properties`, when
// given, is reset first and on success holds "PixelWidth", "PixelHeight" (the full
// picture's) and "Orientation" (1 to 8). Null for anything but a readable picture in a
// regular file within the decoding limit.
ImagePtr thumbnailForFile(const QString& path, qint64 maxSize, bool alwaysFromImage, bool withTransform,
                          std::optional<QVariantMap>* properties);
ImagePtr thumbnailForFile(const QString& path, qint64 maxSize);

// Export. The bitmap file types are those of ImageFileTypes.h; TIFF, BMP, JPEG
// (quality = compression × 100) and PNG are written, GIF and JPEG 2000 are not (null).
QByteArray representationUsingType(const ImageRep& self, quint64 type, float compression);
// Of the best representation when it is a raster, else of the last bitmap one; null
// when the picture has neither.
QByteArray representationUsingType(const Image& self, quint64 type, float compression);
// JPEG at 0.75 of the last bitmap representation (else of the picture's TIFF bytes
// decoded again).
QByteArray snapshotData(const Image& self);
// The bytes of the picture's own form: the last PDF, else EPS, else PICT
// representation's bytes, else LZW-compressed TIFF; the extension ("pdf", "eps",
// "pict", "tiff") is stored when an address is given.
QByteArray bestRepresentationAndFileExtension(const Image& self, QString* extension);
// The same bytes without the extension (named apart from ImageDrawing.h's
// bestRepresentation, which answers the representation drawn).
QByteArray bestRepresentationData(const Image& self);
QString pathExtensionForBestRepresentation(const Image& self);
// A copy of the raster's pixel bytes (rows as the raster lays them out); null for a
// representation without a raster.
QByteArray data(const ImageRep& self);
QByteArray bitmapImageRepData(const Image& self);

}  // namespace orvel
