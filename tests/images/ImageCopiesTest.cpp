/*
 * Checks how pictures become new rasters, thumbnails and encoded bytes. The sources are small
 * synthetic pictures with known colours in known corners; a copy is made and read back through its
 * best representation, while exported bytes are checked by their signature or decoded again.
 * Resampled copies are also compared with a reference drawing made here with QPainter. Rectangles
 * given to the copying functions count y upwards, raster rows count downwards. The decoding limit
 * is shared state, so a test that lowers it has to raise it again.
 */
#include "images/ImageCopies.h"

#include "images/ImageDrawing.h"
#include "images/ImageFileTypes.h"
#include "images/ImageLoading.h"

#include "ImageFixtures.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

using namespace orvel;
using fixtures::encode;

namespace image_copies_test {

// qRgb sets alpha to 255, so these compare equal to what QImage::pixel returns for an opaque
// pixel.
const QRgb Red = qRgb(255, 0, 0);
const QRgb Green = qRgb(0, 255, 0);
const QRgb Blue = qRgb(0, 0, 255);
const QRgb Yellow = qRgb(255, 255, 0);

// The kind lets a test wrap the same pixels as a bitmap or as a cached representation, which
// several functions treat differently.
ImagePtr pictureOf(const QImage& raster, ImageRep::Kind kind = ImageRep::Kind::Bitmap) {
    auto image = std::make_shared<Image>(QSizeF(raster.size()));
    image->addRepresentation(ImageRep::makeBitmap(raster, kind));
    return image;
}

// Four quadrants: red top left, green top right, blue bottom left, yellow bottom right.
QImage quadrants(int w, int h) {
    // Integer halves give the odd row and column to the bottom and right: in a 5 x 3 raster, red
    // covers columns 0 and 1 of row 0 only.
    QImage raster(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            raster.setPixel(x, y, y < h / 2 ? (x < w / 2 ? Red : Green) : (x < w / 2 ? Blue : Yellow));
    return raster;
}

// Opaque red in the left half, fully transparent in the right.
QImage halfTransparent(int w, int h) {
    QImage raster(w, h, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage holds undefined pixels, so the right half is transparent only because of this
    // fill.
    raster.fill(Qt::transparent);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) raster.setPixelColor(x, y, QColor(Red));
    return raster;
}

ImagePtr pdfOnly() {
    // The data has a PDF signature but no page, so a copy drawn from it shows nothing but its
    // ground. The picture has no raster at all, which the refusal cases rely on.
    auto image = std::make_shared<Image>(QSizeF(20, 10));
    image->addRepresentation(ImageRep::makeScalable(ImageRep::Kind::PDF, QRectF(0, 0, 20, 10), "%PDF-1.4 body"));
    return image;
}

// Returns a reference into the picture's own representation, so the picture must outlive it. The
// static null image gives a picture without representations something valid to refer to.
const QImage& rasterOf(const ImagePtr& image) {
    static const QImage none;
    const ImageRepPtr rep = bestRepresentation(*image);
    return rep ? rep->bitmap() : none;
}

bool filterable(const QImage& raster) {
    return raster.format() == QImage::Format_RGB888 || raster.format() == QImage::Format_RGBA8888_Premultiplied;
}

// The value of a TIFF's first directory entry with the tag; -1 when none.
int tiffTag(const QByteArray& tiff, quint16 tag) {
    // A TIFF header takes eight bytes: the byte order mark, the number 42 and the offset of the
    // first directory.
    if (tiff.size() < 8) return -1;
    const bool little = tiff.startsWith("II");
    auto u16 = [&](qsizetype at) {
        const auto* p = reinterpret_cast<const uchar*>(tiff.constData() + at);
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    };
    auto u32 = [&](qsizetype at) {
        const auto* p = reinterpret_cast<const uchar*>(tiff.constData() + at);
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    };
    const qsizetype ifd = u32(4);
    if (ifd + 2 > tiff.size()) return -1;
    const int count = u16(ifd);
    // A directory is a 16-bit count followed by entries of 12 bytes. The second condition stops at
    // an entry that would run past the data, whatever the count claims.
    for (int i = 0; i < count && ifd + 2 + 12 * (i + 1) <= tiff.size(); ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        // The value field starts 8 bytes into the entry. A 16-bit value sits in its first two
        // bytes in either byte order, so this read suits tags of type SHORT such as compression.
        if (u16(entry) == tag) return u16(entry + 8);
    }
    return -1;
}

// The JPEG with an EXIF segment holding only the orientation tag (Qt's JPEG writer
// turns the pixels instead of writing one).
QByteArray withOrientation(const QByteArray& jpeg, quint16 orientation) {
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end. The last four bytes place the directory at offset 8, right after this header.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\0", 2);                          // one entry
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);  // 0x0112, SHORT, count 1
    // The value field is four bytes wide. In little-endian order the number goes in the first byte
    // and zeros fill the rest.
    tiff += char(orientation) + QByteArray(3, '\0');
    tiff += QByteArray(4, '\0');  // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two bytes but not the marker. Here the TIFF part has 26
    // bytes and the payload 32, so the length is 34, written high byte first.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    // The first two bytes are the start-of-image marker, which has to stay in front of the new
    // segment.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

TEST(ImageCopies, BitmapCopiesAreOneFilterableRasterOfTheSizeOrNothing) {
    const ImagePtr source = pictureOf(quadrants(40, 20));
    // A size that cannot be made has to give null, not an empty picture. The row of 100000 x
    // 100000 would need 10 billion pixels.
    struct Case {
        QSizeF size;
        bool made;
    } cases[] = {
        {{10, 10}, true},       {{0, 10}, false},   {{10, 0}, false},         {{-3, 5}, false},
        {{NAN, 5}, false},      {{INFINITY, 5}, false},
        {{100000, 100000}, false},  // past the decoding limit
        {{10.5, 4}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
        const ImagePtr copy = bitmapImageWithSize(*source, c.size, true, ImageInterpolationDefault, true);
        ASSERT_EQ(bool(copy), c.made);
        if (!copy) continue;
        // The copy keeps the fractional size in points while its raster is rounded up: 10.5 x 4
        // points are held in 11 x 4 pixels.
        EXPECT_EQ(copy->size(), c.size);
        EXPECT_TRUE(copy->isCachedSeparately());
        ASSERT_EQ(copy->representations().size(), 1);
        const ImageRep& rep = *copy->representations().first();
        EXPECT_EQ(rep.kind(), ImageRep::Kind::Bitmap);
        EXPECT_EQ(rep.pixelsWide(), std::ceil(c.size.width()));
        EXPECT_EQ(rep.pixelsHigh(), std::ceil(c.size.height()));
        EXPECT_TRUE(isBitmapImage(*copy));
        EXPECT_TRUE(filterable(rep.bitmap()));
    }
    // The image form keeps its raster as a cached representation.
    const ImagePtr cached = imageWithSize(*source, QSizeF(10, 10), true);
    ASSERT_TRUE(cached && cachedImageRep(*cached));
    // The same pixels are there, but under the cached kind, so a search for a bitmap
    // representation finds none.
    EXPECT_FALSE(bitmapImageRep(*cached));
    EXPECT_FALSE(imageWithSize(*source, QSizeF(0, 3), false));
    EXPECT_FALSE(initWithImage(source, QSizeF(100000, 100000)));
}

TEST(ImageCopies, ResampledCopiesAreThePaintersDrawingOfTheSource) {
    // Whatever canvas a copy is drawn on, its pixels are the painter's drawing of the
    // whole source over a clear premultiplied canvas, stored as the filters keep it.
    const QImage noisy = fixtures::noisyPicture(64, 48, false, 7);
    struct Source {
        const char* name;
        QImage raster;
        bool flipped = false;  // rows stored bottom up: drawn mirrored
    } sources[] = {
        {"packed RGB", noisy.convertToFormat(QImage::Format_RGB888)},
        {"gray", noisy.convertToFormat(QImage::Format_Grayscale8)},
        {"32-bit", noisy},
        {"32-bit, flipped", noisy, true},
        {"packed RGB, flipped", noisy.convertToFormat(QImage::Format_RGB888), true},
        {"with alpha", fixtures::noisyPicture(64, 48, true, 7).convertToFormat(QImage::Format_RGBA8888_Premultiplied)},
        {"packed RGB, odd width, one row", fixtures::noisyPicture(37, 1, false, 3).convertToFormat(QImage::Format_RGB888)},
        {"gray, one column", fixtures::noisyPicture(1, 23, false, 5).convertToFormat(QImage::Format_Grayscale8)},
    };
    // Sizes that enlarge, shrink, keep the size of the 64 x 48 sources, go down to one pixel, or
    // end in a fraction. With eight sources, two interpolations and antialiasing on and off, this
    // makes 256 comparisons.
    const QSizeF sizes[] = {{150, 100}, {15, 9}, {64, 48}, {3, 2}, {1, 1}, {10.5, 4}, {129.5, 97}, {101, 47}};
    for (const Source& source : sources) {
        const ImagePtr picture = pictureOf(source.raster);
        picture->setFlipped(source.flipped);
        for (const QSizeF& size : sizes) {
            for (unsigned interpolation : {ImageInterpolationDefault, ImageInterpolationNone}) {
                for (bool antialias : {true, false}) {
                    SCOPED_TRACE(testing::Message() << source.name << " to " << size.width() << " x "
                                                    << size.height() << ", interpolation " << interpolation
                                                    << ", antialias " << antialias);
                    // The canvas is rounded up but the picture is drawn at its exact size below.
                    // At 129.5 points the last of 130 columns is only half covered, and with
                    // antialiasing it comes out translucent.
                    QImage expected(int(std::ceil(size.width())), int(std::ceil(size.height())),
                                    QImage::Format_ARGB32_Premultiplied);
                    expected.fill(Qt::transparent);
                    QPainter painter(&expected);
                    painter.setRenderHint(QPainter::Antialiasing, antialias);
                    painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolation != ImageInterpolationNone);
                    // Together these map y to height - y, so the first stored row lands at the
                    // bottom edge of the drawing.
                    if (source.flipped) {
                        painter.translate(0, size.height());
                        painter.scale(1, -1);
                    }
                    painter.drawImage(QRectF(QPointF(0, 0), size), source.raster);
                    painter.end();
                    // Opacity is judged from the drawn pixels and not from the source's format.
                    // One partly covered pixel is enough for the copy to keep an alpha channel, so
                    // an opaque source can still give a premultiplied copy.
                    bool opaque = true;
                    for (int y = 0; y < expected.height(); ++y)
                        for (int x = 0; x < expected.width(); ++x) opaque &= qAlpha(expected.pixel(x, y)) == 255;
                    expected = expected.convertToFormat(opaque ? QImage::Format_RGB888
                                                               : QImage::Format_RGBA8888_Premultiplied);
                    const ImagePtr copy = bitmapImageWithSize(*picture, size, antialias, interpolation, false);
                    ASSERT_TRUE(copy);
                    // Checked separately, so a wrong choice of format is reported as such and not
                    // just as unequal pixels.
                    EXPECT_EQ(rasterOf(copy).format(), expected.format());
                    // No tolerance: a faster path for some source format must give exactly the
                    // painter's samples.
                    EXPECT_TRUE(rasterOf(copy) == expected);
                }
            }
        }
    }
}

TEST(ImageCopies, CopiesKeepOrientationAndInterpolationNoneKeepsColours) {
    const ImagePtr source = pictureOf(quadrants(4, 4));
    // Twice the size without interpolation turns each source pixel into a 2 x 2 block, so the
    // quadrants still meet exactly between pixels 3 and 4.
    const ImagePtr copy = bitmapImageWithSize(*source, QSizeF(8, 8), false, ImageInterpolationNone, false);
    ASSERT_TRUE(copy);
    const QImage& raster = rasterOf(copy);
    EXPECT_EQ(raster.format(), QImage::Format_RGB888);
    EXPECT_EQ(raster.pixel(0, 0), Red);
    EXPECT_EQ(raster.pixel(7, 0), Green);
    EXPECT_EQ(raster.pixel(0, 7), Blue);
    EXPECT_EQ(raster.pixel(7, 7), Yellow);
    EXPECT_EQ(raster.pixel(3, 3), Red);
    EXPECT_EQ(raster.pixel(4, 4), Yellow);
    // Smooth interpolation blends across the middle.
    const ImagePtr smooth = bitmapImageWithSize(*source, QSizeF(8, 8), true, ImageInterpolationHigh, false);
    // The centre of pixel 3 falls at 3.5 / 2 = 1.75 in the source, between the pixel centres 1.5
    // and 2.5, so the neighbouring colours mix in.
    EXPECT_NE(rasterOf(smooth).pixel(3, 3), Red);
}

TEST(ImageCopies, TheSourceKindDecidesHowACopyIsDrawn) {
    const ImagePtr transparent = initWithData(encode(halfTransparent(8, 4), "png"), true);
    ASSERT_TRUE(transparent && hasAlpha(*transparent));
    const ImagePtr onBlue = initWithData(encode(halfTransparent(8, 4), "png"), true);
    // The background is painted under the picture when it is copied. The transparent right half
    // becomes blue, and since nothing stays translucent the copy is stored without alpha.
    onBlue->setBackgroundColor(Color::deviceRGB(0, 0, 1));
    const ImagePtr opaque = initWithData(encode(quadrants(8, 4), "png"), true);
    struct Case {
        const char* name;
        ImagePtr source;
        QImage::Format format;
        QRgb left, right;  // pixels of the top row's two ends
    } cases[] = {
        {"transparent png keeps its alpha", transparent, QImage::Format_RGBA8888_Premultiplied, Red, 0},
        {"transparent over a background colour", onBlue, QImage::Format_RGB888, Red, Blue},
        {"opaque picture drawn straight", opaque, QImage::Format_RGB888, Red, Green},
        {"vector picture on white", pdfOnly(), QImage::Format_RGB888, qRgb(255, 255, 255), qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImagePtr copy = initWithImage(c.source, QSizeF(8, 4), true);
        ASSERT_TRUE(copy);
        const QImage& raster = rasterOf(copy);
        EXPECT_EQ(raster.format(), c.format);
        EXPECT_EQ(raster.pixel(0, 0), c.left);
        // A fully transparent premultiplied pixel reads as 0, the value in the first row of the
        // table.
        EXPECT_EQ(raster.pixel(7, 0), c.right);
        EXPECT_EQ(hasAlpha(*copy), c.format == QImage::Format_RGBA8888_Premultiplied);
    }
    // A null source gives an empty picture of the size, which draws nothing.
    const ImagePtr empty = initWithImage(nullptr, QSizeF(6, 3), true);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), QSizeF(6, 3));
    EXPECT_TRUE(empty->isCachedSeparately());
    EXPECT_TRUE(empty->representations().isEmpty());
    EXPECT_FALSE(hasAlpha(*empty) && isReallyValid(*empty));
    // The form that takes a rectangle treats a null source the same way.
    EXPECT_TRUE(initWithImage(nullptr, QRectF(0, 0, 2, 2), QSizeF(4, 4), true)->representations().isEmpty());
}

TEST(ImageCopies, RectangleCopiesStretchTheRectAndTakeTheFraction) {
    const ImagePtr source = pictureOf(quadrants(4, 4));
    // The top-left quadrant in y-up points is (0, 2, 2, 2).
    const ImagePtr corner = initWithImage(source, QRectF(0, 2, 2, 2), QSizeF(6, 6));
    ASSERT_TRUE(corner);
    const QImage& raster = rasterOf(corner);
    EXPECT_EQ(raster.pixel(0, 0), Red);
    // The 2 x 2 rectangle is stretched three times, so red must reach the far corner. A wrong y
    // direction would pick the blue quadrant, and a rectangle taken too large would bring in a
    // neighbour.
    EXPECT_EQ(raster.pixel(5, 5), Red);
    // Without a target size the copy takes the size of the rectangle.
    EXPECT_EQ(initWithImage(source, QRectF(2, 0, 2, 2))->size(), QSizeF(2, 2));
    EXPECT_EQ(rasterOf(initWithImage(source, QRectF(2, 0, 2, 2))).pixel(1, 1), Yellow);

    // Half strength has to be kept as alpha, about 255 * 0.5, so even this opaque source gives a
    // premultiplied raster.
    const ImagePtr half = imageFromRect(*source, QRectF(0, 0, 4, 4), 0.5, true);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), QSizeF(4, 4));
    const QImage& faded = rasterOf(half);
    EXPECT_EQ(faded.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_NEAR(qAlpha(faded.pixel(0, 0)), 128, 1);
    // pixelColor divides the alpha out again: a stored red of about 128 at alpha 128 reads as
    // about 255. Fading must not darken the colour.
    EXPECT_NEAR(faded.pixelColor(0, 0).red(), 255, 2);  // the colour itself stays
    EXPECT_FALSE(imageFromRect(*source, QRectF(), 1.0, true));

    // The rectangle at the origin is the bottom-left quadrant in y-up points, hence blue after
    // decoding.
    const QByteArray tiff = TIFFRepresentationFromRect(*source, QRectF(0, 0, 2, 2));
    const ImagePtr decoded = initWithData(tiff, false);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(pixelSize(*decoded), QSizeF(2, 2));
    EXPECT_EQ(rasterOf(decoded).pixel(1, 1), Blue);
}

TEST(ImageCopies, BitmapCopiesAndPlatformRasters) {
    // The source holds a cached representation, so a bitmap result shows that the kind was changed
    // and not just passed on.
    const ImagePtr source = pictureOf(quadrants(6, 4), ImageRep::Kind::Cached);
    const ImagePtr bitmap = bitmapImageCachedSeparately(*source, true);
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(isBitmapImage(*bitmap));
    EXPECT_TRUE(bitmap->isCachedSeparately());
    EXPECT_EQ(rasterOf(bitmap).pixel(5, 3), Yellow);
    EXPECT_TRUE(copyOfBitmapImageCachedSeparately(*source, false));
    // A picture with only vector data has no raster to take over, and the answer is null.
    EXPECT_FALSE(bitmapImageCachedSeparately(*pdfOnly(), false));

    EXPECT_FALSE(imageWithCGImageRef(QImage()));
    const ImagePtr wrapped = imageWithCGImageRef(quadrants(6, 4));
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->size(), QSizeF(6, 4));
    EXPECT_TRUE(bitmapImageRep(*wrapped));
    // A raster past the limit is treated differently from a null one: the result is a picture of
    // the right size without representations.
    setImageDecodingLimit(1);
    const ImagePtr refused = imageWithCGImageRef(QImage(1024, 512, QImage::Format_RGB32));
    // Raised before the ASSERT below, which leaves the test when it fails and would otherwise keep
    // the low limit for the tests that follow.
    setImageDecodingLimit(256);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->size(), QSizeF(1024, 512));
    EXPECT_TRUE(refused->representations().isEmpty());

    const QImage raster = quadrants(5, 3);
    const QByteArray bytes = bitmapImageRepData(*pictureOf(raster));
    // The bytes include the row padding. Five pixels of three bytes make 15, QImage pads rows to
    // 16, and three rows give 48.
    EXPECT_EQ(bytes.size(), raster.bytesPerLine() * 3);
    EXPECT_EQ(bytes.left(3), QByteArray("\xFF\x00\x00", 3));
    EXPECT_TRUE(bitmapImageRepData(*pdfOnly()).isNull());
}

TEST(ImageThumbnails, FittingAndScalingArithmetic) {
    struct Fit {
        QSizeF maximum, size, expected;
    } fits[] = {
        {{128, 128}, {64, 32}, {64, 32}},     {{128, 128}, {256, 128}, {128, 64}},
        {{128, 128}, {100, 300}, {42, 128}},  {{128, 128}, {1000, 1}, {128, 1}},
        {{400, 400}, {200.5, 50.25}, {200.5, 50.25}},
    };
    // A size within the maximum stays as it is, fractions included. Others shrink by the tighter
    // ratio and lose their fraction: 100 x 300 times 128 / 300 gives 42.67 x 128, so 42 x 128. No
    // side drops below 1, as 1000 x 1 shows, whose height would be 0.128.
    for (const Fit& f : fits) EXPECT_EQ(thumb(f.maximum, f.size), f.expected) << f.size.width();
    struct Scale {
        double factor;
        QSizeF size, expected;
    } scales[] = {
        {0.5, {101, 51}, {50, 25}}, {0, {101, 51}, {101, 51}}, {-1, {101, 51}, {101, 51}}, {2, {3.3, 1}, {6, 2}},
    };
    // Fractions are cut off and not rounded: 101 * 0.5 = 50.5 gives 50, and 3.3 * 2 = 6.6 gives 6.
    // A factor of zero or below leaves the size alone.
    for (const Scale& s : scales) EXPECT_EQ(scale(s.factor, s.size), s.expected) << s.factor;

    // The picture's pixels count, not its points.
    const ImagePtr picture = pictureOf(quadrants(2000, 1000));
    // A size in points unlike the pixel size in both scale and shape: arithmetic based on points
    // would give a square instead of 100 x 50.
    picture->setSize(QSizeF(10, 10));
    EXPECT_EQ(thumbSize(*picture, QSizeF(100, 100)), QSizeF(100, 50));
    EXPECT_EQ(scaledSize(*picture, 0.25), QSizeF(500, 250));
    scaleToThumbSize(*picture, QSizeF(100, 100));
    EXPECT_EQ(picture->size(), QSizeF(100, 50));
    EXPECT_TRUE(picture->scalesWhenResized());
    // Scaling to the thumbnail size changes only the size in points and keeps the full raster. The
    // calls to thumbForSize below make a new picture instead.
    EXPECT_EQ(rasterOf(picture).size(), QSize(2000, 1000));

    const ImagePtr small = thumbForSize(*picture, QSizeF(64, 64), true);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSizeF(64, 32));
    EXPECT_EQ(rasterOf(small).pixel(0, 0), Red);
    EXPECT_EQ(thumbForSize(*picture, QSizeF(64, 64), false, ImageInterpolationNone, false)->size(), QSizeF(64, 32));
}

TEST(ImageThumbnails, FileThumbnailsReadOnlyPicturesInRegularFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda returns, so its bytes are on disk before the returned
    // path is read.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString text = write(QStringLiteral("notes.txt"), "plain words, no picture\n");
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading normally waits until somebody writes. Code that opened this path
    // that way would hang the test, so the file's type has to be considered and not just its name.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {text, QString(), dir.filePath(QStringLiteral("missing.png")), fifo, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        // Starts with a leftover value, so a failed read must clear the caller's properties and
        // not merely leave them untouched.
        std::optional<QVariantMap> properties = QVariantMap{{QStringLiteral("stale"), 1}};
        EXPECT_FALSE(thumbnailForFile(path, 64, false, true, &properties));
        EXPECT_FALSE(properties.has_value());
    }
    EXPECT_FALSE(thumbnailForFile(text, 64));

    const QString png = write(QStringLiteral("wide.png"), encode(quadrants(1024, 512), "png"));
    std::optional<QVariantMap> properties;
    const ImagePtr fitted = thumbnailForFile(png, 100, false, false, &properties);
    ASSERT_TRUE(fitted);
    // The 1024 x 512 picture shrinks by 100 / 1024 to 100 x 50, while the properties go on
    // describing the file's own pixels.
    EXPECT_EQ(pixelSize(*fitted), QSizeF(100, 50));
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->value(QStringLiteral("PixelWidth")).toInt(), 1024);
    EXPECT_EQ(properties->value(QStringLiteral("PixelHeight")).toInt(), 512);
    // The file carries no orientation of its own, and 1, the upright value, is reported.
    EXPECT_EQ(properties->value(QStringLiteral("Orientation")).toInt(), 1);
    EXPECT_EQ(pixelSize(*thumbnailForFile(png, 4000)), QSizeF(1024, 512));  // never enlarged
    setImageDecodingLimit(1);
    EXPECT_FALSE(thumbnailForFile(png, 10));  // the whole picture may be decoded
    setImageDecodingLimit(256);
}

TEST(ImageThumbnails, OrientationTagTurnsTheThumbnailOnlyWhenAsked) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("turned.jpg"));
    {
        // The inner block closes the file before the thumbnails are read from it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(withOrientation(encode(quadrants(40, 20), "jpeg", 95), 6));
    }
    // The limit of 64 exceeds both sides of the 40 x 20 picture, so nothing is scaled and swapped
    // sides can only come from the turn.
    struct Case {
        bool withTransform;
        QSizeF pixels;
    } cases[] = {{false, {40, 20}}, {true, {20, 40}}};
    for (const Case& c : cases) {
        std::optional<QVariantMap> properties;
        const ImagePtr image = thumbnailForFile(path, 64, true, c.withTransform, &properties);
        ASSERT_TRUE(image);
        EXPECT_EQ(pixelSize(*image), c.pixels) << c.withTransform;
        ASSERT_TRUE(properties);
        // The tag is reported as stored, whether or not the pixels were turned.
        EXPECT_EQ(properties->value(QStringLiteral("Orientation")).toInt(), 6);
        // Turned a quarter clockwise, the red top-left quadrant lands at the top right.
        if (c.withTransform) {
            // Column 19 is the last one of the turned picture. JPEG is lossy, so the test asks for
            // clearly red and not for an exact value.
            EXPECT_GT(qRed(rasterOf(image).pixel(19, 0)), 200);
        }
    }
}

TEST(ImageExport, EncodingsAndNativeBytes) {
    const ImagePtr png = initWithData(encode(quadrants(16, 8), "png"), false);
    ASSERT_TRUE(png);
    struct Case {
        quint64 type;
        QByteArray prefix;  // empty: no bytes
    } cases[] = {
        {TIFFFileType, "II*"}, {BMPFileType, "BM"},  {JPEGFileType, "\xFF\xD8"},
        {PNGFileType, "\x89PNG"}, {GIFFileType, {}}, {JPEG2000FileType, {}}, {9, {}},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = representationUsingType(*png, c.type, 0.9f);
        // Types that are not written, GIF and JPEG 2000 among them, and an unknown number give
        // null bytes and no substitute format.
        if (c.prefix.isEmpty()) {
            EXPECT_TRUE(bytes.isNull()) << c.type;
        } else {
            EXPECT_TRUE(bytes.startsWith(c.prefix)) << c.type;
        }
    }
    // JPEG quality follows the factor.
    EXPECT_LT(representationUsingType(*png, JPEGFileType, 0.1f).size(),
              representationUsingType(*png, JPEGFileType, 1.0f).size());
    EXPECT_TRUE(snapshotData(*png).startsWith("\xFF\xD8"));
    EXPECT_TRUE(snapshotData(*pictureOf(quadrants(4, 4), ImageRep::Kind::Cached)).startsWith("\xFF\xD8"));

    // The best representation a cached raster, a bitmap one behind it: the bitmap's bytes.
    auto mixed = std::make_shared<Image>(QSizeF(16, 8));
    // Sizes differ on purpose: the decoded 2 x 2 shows that the small bitmap was exported although
    // the cached raster has more pixels.
    mixed->addRepresentation(ImageRep::makeBitmap(quadrants(2, 2)));
    mixed->addRepresentation(ImageRep::makeBitmap(quadrants(16, 8), ImageRep::Kind::Cached));
    const ImagePtr decoded = initWithData(representationUsingType(*mixed, PNGFileType, 1.0f), false);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(pixelSize(*decoded), QSizeF(2, 2));

    const ImagePtr pdf = pdfOnly();
    // Vector data is not rasterised for an export. It leaves unchanged, through the functions for
    // the best representation.
    EXPECT_TRUE(representationUsingType(*pdf, PNGFileType, 1.0f).isNull());
    QString extension;
    EXPECT_EQ(bestRepresentationAndFileExtension(*pdf, &extension), QByteArray("%PDF-1.4 body"));
    EXPECT_EQ(extension, u"pdf");
    // Once vector data is present it wins over both rasters, whatever their pixel counts.
    mixed->addRepresentation(ImageRep::makeScalable(ImageRep::Kind::PDF, QRectF(0, 0, 4, 4), "%PDF-2"));
    EXPECT_EQ(bestRepresentationData(*mixed), QByteArray("%PDF-2"));
    EXPECT_EQ(pathExtensionForBestRepresentation(*mixed), u"pdf");

    const QByteArray tiff = bestRepresentationAndFileExtension(*png, &extension);
    EXPECT_EQ(extension, u"tiff");
    EXPECT_EQ(pathExtensionForBestRepresentation(*png), u"tiff");
    EXPECT_EQ(tiffTag(tiff, 259), 5);  // LZW
    // Compression 1 means none: the sized form writes plain TIFF data, whereas the export above
    // uses LZW.
    EXPECT_EQ(tiffTag(TIFFRepresentationWithSize(*png, QSizeF(4, 2)), 259), 1);
    const ImagePtr back = initWithData(tiff, false);
    ASSERT_TRUE(back);
    // LZW is lossless, so the corner pixel has to come back exactly.
    EXPECT_EQ(rasterOf(back).pixel(15, 7), Yellow);
    EXPECT_TRUE(bestRepresentationData(*png).startsWith("II*") || bestRepresentationData(*png).startsWith("MM"));
}

}  // namespace image_copies_test
