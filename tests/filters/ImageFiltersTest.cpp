/*
 * Checks the filters that work on a whole picture with several representations, where the filter
 * has to choose which bitmaps to touch. The helpers build pictures out of bitmap, cached and PDF
 * representations and read pixels back from the first one. Filters that work in place are checked
 * through the representation pointers a test kept from before the call, which the picture shares.
 * Filters that return a new picture are checked through that result, with a null pointer standing
 * for no result. Several tests run filters one after another on the same picture, so the order of
 * their calls decides the expected numbers.
 */
#include "filters/ImageFilters.h"

#include "images/ImageDrawing.h"
#include "images/ImageLoading.h"

#include "FilterFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace orvel;
using fixtures::filled;
using fixtures::samplesAt;

using Samples = std::vector<int>;

namespace image_filters_test {

// Representations keep the order of the list, which matters because several filters and the helper
// `at` look at the first one. The size is in points and is independent of the pixel size of the
// bitmaps.
ImagePtr pictureOf(std::initializer_list<ImageRepPtr> reps, QSizeF size = QSizeF(4, 4)) {
    auto image = std::make_shared<Image>(size);
    for (const ImageRepPtr& rep : reps) image->addRepresentation(rep);
    return image;
}

// The size in points equals the size in pixels, so paths and rectangles in points land on whole
// pixels.
ImagePtr solid(QRgb color, int w = 4, int h = 4) {
    QImage raster(w, h, QImage::Format_RGB888);
    raster.fill(color);
    return pictureOf({ImageRep::makeBitmap(raster)}, QSizeF(w, h));
}

// The content is no more than a header, which is enough for a representation that is not a bitmap.
ImageRepPtr pdf() { return ImageRep::makeScalable(ImageRep::Kind::PDF, QRectF(0, 0, 4, 4), "%PDF-1.4"); }

// A pixel of a result as unpremultiplied ARGB, rows counted from the top.
QRgb at(const ImagePtr& image, int x, int y) {
    // The first representation has to be a bitmap. pixelColor divides the alpha out again, so a
    // half-transparent full green reads as green 255 although about 128 is stored.
    return image->representations().front()->bitmap().pixelColor(x, y).rgba();
}

TEST(ImageFilters, CanFilterWhenSomeRepresentationIsAFilterableBitmap) {
    const ImageRepPtr bitmap = ImageRep::makeBitmap(QImage(4, 4, QImage::Format_RGB888));
    EXPECT_FALSE(canFilter(*pictureOf({pdf()})));
    EXPECT_TRUE(canFilter(*pictureOf({pdf(), bitmap})));
    // Same raster format as the accepted bitmap, so the Cached kind alone causes the refusal; in
    // the next check it is the ARGB32 format alone.
    EXPECT_FALSE(canFilter(*pictureOf({ImageRep::makeBitmap(QImage(4, 4, QImage::Format_RGB888),
                                                            ImageRep::Kind::Cached)})));
    EXPECT_FALSE(canFilter(*pictureOf({ImageRep::makeBitmap(QImage(4, 4, QImage::Format_ARGB32))})));
    EXPECT_FALSE(canFilter(Image(QSizeF(4, 4))));
    // Decoded pictures always come in a format the filters take.
    for (bool alpha : {false, true}) {
        QImage raster(5, 3, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        raster.fill(alpha ? qRgba(10, 20, 30, 40) : qRgb(10, 20, 30));
        // A plain ARGB32 bitmap was refused above, so a true answer for the raster with alpha
        // means that initWithBitmap converted it.
        EXPECT_TRUE(canFilter(*initWithBitmap(raster, true))) << alpha;
    }
}

TEST(ImageFilters, ForwardersReachEveryBitmapAndSkipTheRest) {
    const ImageRepPtr rgb = ImageRep::makeBitmap(filled(4, 4, QImage::Format_RGB888, {10, 20, 30}));
    const ImageRepPtr gray = ImageRep::makeBitmap(filled(2, 2, QImage::Format_Grayscale8, {100}));
    const ImageRepPtr cached =
        ImageRep::makeBitmap(filled(4, 4, QImage::Format_RGB888, {10, 20, 30}), ImageRep::Kind::Cached);
    const ImageRepPtr argb = ImageRep::makeBitmap(filled(4, 4, QImage::Format_ARGB32, {10, 20, 30, 255}));
    const ImagePtr image = pictureOf({pdf(), rgb, cached, gray, argb});
    // Divisor -1 and offset 255 invert: 10 / -1 + 255 = 245, and the gray 100 becomes 155. The
    // cached and ARGB32 rasters must come out with their old bytes.
    scaleWithDivisor(*image, -1, 255);
    EXPECT_EQ(samplesAt(rgb->bitmap(), 3, 3), (Samples{245, 235, 225}));
    EXPECT_EQ(samplesAt(gray->bitmap(), 1, 1), Samples{155});
    EXPECT_EQ(samplesAt(cached->bitmap(), 3, 3), (Samples{10, 20, 30}));
    EXPECT_EQ(samplesAt(argb->bitmap(), 3, 3), (Samples{10, 20, 30, 255}));
    EXPECT_EQ(image->representations().size(), 5);

    sharpenStrong(*image);  // flat pictures stay flat
    medianFilter(*image, 3);
    EXPECT_EQ(samplesAt(rgb->bitmap(), 1, 1), (Samples{245, 235, 225}));
    // 245, 235 and 225 have the plain mean 235; the expected 237 shows that the channels do not
    // weigh the same.
    grayScale(*image, false, 0);
    EXPECT_EQ(samplesAt(rgb->bitmap(), 2, 2), (Samples{237, 237, 237}));
    // The gray raster still holds 155 from the inversion, as it was already gray and its 2 x 2
    // pixels leave no room for a window: 155 + 0.1 x 255 = 180.5, rounded to 181.
    tintGray(*image, 0.1f);
    EXPECT_EQ(samplesAt(gray->bitmap(), 0, 0), Samples{181});
}

TEST(ImageFilters, TransparencyGivesBitmapsWithoutAlphaAnAlphaCopy) {
    const ImagePtr rgbOnly = pictureOf({ImageRep::makeBitmap(filled(3, 2, QImage::Format_RGB888, {255, 255, 255}))});
    // White is exactly the key, so the pixels are cleared completely, and being premultiplied
    // their colours drop to 0 along with the alpha.
    makeTransparentGray(*rgbOnly, 1.0f, 0.0625f);
    ASSERT_EQ(rgbOnly->representations().size(), 1);
    EXPECT_EQ(samplesAt(rgbOnly->representations().front()->bitmap(), 1, 1), (Samples{0, 0, 0, 0}));

    QImage raster = filled(3, 2, QImage::Format_RGB888, {255, 255, 255});
    raster.scanLine(1)[0] = 0;  // one pixel (0, 255, 255) stays
    const ImageRepPtr original = ImageRep::makeBitmap(raster);
    const ImagePtr image = pictureOf({original, pdf()});
    makeTransparentGray(*image, 1.0f, 0.0625f);

    const QList<ImageRepPtr>& reps = image->representations();
    ASSERT_EQ(reps.size(), 2);
    EXPECT_EQ(reps[0]->kind(), ImageRep::Kind::PDF);  // the copy was added at the end
    const QImage& copy = reps[1]->bitmap();
    EXPECT_EQ(copy.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(samplesAt(copy, 2, 0), (Samples{0, 0, 0, 0}));
    EXPECT_EQ(samplesAt(copy, 0, 1), (Samples{0, 255, 255, 255}));
    // The test's own pointer keeps the replaced representation alive, and its white pixel shows
    // that the filter cleared a copy.
    EXPECT_EQ(samplesAt(original->bitmap(), 2, 0), (Samples{255, 255, 255}));

    // A gray picture keys on its gray; a picture that already has alpha keeps its
    // representation.
    const ImagePtr grayImage = pictureOf({ImageRep::makeBitmap(filled(2, 2, QImage::Format_Grayscale8, {235}))});
    makeTransparentRed(*grayImage, 1, 1, 1, 0.0625f);
    // A gray near the key is cleared only in part. Its colour is stored premultiplied: 235 x 25 /
    // 255 = 23.04, so 23 beside alpha 25.
    EXPECT_EQ(samplesAt(grayImage->representations().front()->bitmap(), 1, 1), (Samples{23, 23, 23, 25}));
    const ImageRepPtr rgba = ImageRep::makeBitmap(filled(2, 2, QImage::Format_RGBA8888_Premultiplied, {0, 0, 0, 255}));
    const ImagePtr alphaImage = pictureOf({rgba});
    makeTransparentSample1(*alphaImage, 0, 0, 0, 0, 0.5f);
    // Compares pointers: the same representation object is still in the picture, and its raster
    // was changed in place.
    EXPECT_EQ(alphaImage->representations().front(), rgba);
    EXPECT_EQ(samplesAt(rgba->bitmap(), 0, 0), (Samples{0, 0, 0, 0}));
}

TEST(ImageFilters, TintedCopiesAndTintInPlace) {
    const ImagePtr image = solid(qRgb(0, 0, 255));
    // A default colour tints nothing, and the very same picture comes back, not a copy of it.
    EXPECT_EQ(tintedImageWithColor(image, Color()), image);

    // Source atop: the opaque half takes the colour, the transparent half stays clear.
    QImage half = filled(4, 4, QImage::Format_RGBA8888_Premultiplied, {0, 0, 0, 0});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) half.setPixel(x, y, qRgb(0, 0, 255));
    const ImagePtr halfImage = pictureOf({ImageRep::makeBitmap(half)});
    const ImagePtr tinted = tintedImageWithColor(halfImage, Color::deviceRGB(1, 0, 0));
    ASSERT_TRUE(tinted);
    EXPECT_EQ(at(tinted, 1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(at(tinted, 1, 3)), 0);

    // A half-strength colour, copy: the colour replaces the picture.
    const ImagePtr copied = tintedImageWithColor(image, Color::deviceRGB(0, 1, 0, 0.5), CompositeCopy);
    // 0.5 x 255 = 127.5 rounds to 128. Green reads 255 because `at` undoes the premultiplication.
    EXPECT_EQ(qAlpha(at(copied, 0, 0)), 128);
    EXPECT_EQ(qGreen(at(copied, 0, 0)), 255);

    // In place: the drawn raster replaces the picture's and can still be filtered.
    tintWithColor(*halfImage, Color::deviceRGB(0, 1, 0));
    // A count of 1 means the drawn raster took the old one's place and was not added beside it.
    ASSERT_EQ(halfImage->representations().size(), 1);
    EXPECT_TRUE(canFilter(*halfImage));
    EXPECT_EQ(at(halfImage, 3, 1), qRgb(0, 255, 0));
    EXPECT_EQ(qAlpha(at(halfImage, 3, 2)), 0);
    // Nothing to draw: a PDF picture keeps its form.
    const ImagePtr vector = pictureOf({pdf()});
    tintWithColor(*vector, Color::deviceRGB(0, 1, 0));
    EXPECT_EQ(vector->representations().front()->kind(), ImageRep::Kind::PDF);
}

TEST(ImageFilters, DifferenceIsTheAbsoluteDifferencePerComponent) {
    const ImagePtr a = solid(qRgb(200, 100, 50));
    // With no second picture the first comes back as the same object.
    EXPECT_EQ(differenceFromImage(a, nullptr), a);
    struct Case {
        QRgb first, second, expected;
    } cases[] = {
        {qRgb(200, 100, 50), qRgb(200, 100, 50), qRgb(0, 0, 0)},
        {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)},
        {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 255, 255)},
        {qRgb(200, 100, 50), qRgb(50, 100, 200), qRgb(150, 0, 150)},
    };
    // Black against white is tried in both orders, since a plain subtraction limited at 0 would
    // pass one of them and give black for the other.
    for (const Case& c : cases) {
        const ImagePtr difference = differenceFromImage(solid(c.first), solid(c.second));
        ASSERT_TRUE(difference);
        EXPECT_EQ(at(difference, 2, 2), c.expected) << std::hex << c.first << " " << c.second;
    }
}

TEST(ImageFilters, NegativeOfTheFirstRepresentation) {
    EXPECT_FALSE(negativeImage(Image(QSizeF(4, 4))));
    // Only the first representation counts: the bitmap behind the PDF is not used, and the answer
    // is null.
    EXPECT_FALSE(negativeImage(*pictureOf({pdf(), ImageRep::makeBitmap(QImage(4, 4, QImage::Format_RGB888))})));
    const ImagePtr negative = negativeImage(*solid(qRgb(200, 100, 0), 3, 2));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->size(), QSizeF(3, 2));
    ASSERT_EQ(negative->representations().size(), 1);
    EXPECT_EQ(at(negative, 2, 1), qRgb(55, 155, 255));
}

TEST(ImageFilters, ColourSeparationRemovesTheChannelTheProcessColourLacks) {
    EXPECT_EQ(colors().size(), 3);
    // The same address both times means one shared list, so a reference to it stays good across
    // calls.
    EXPECT_EQ(&colors(), &colors());
    EXPECT_FALSE(componentImage(*solid(qRgb(255, 0, 0)), 3));
    EXPECT_FALSE(componentImage(*solid(qRgb(255, 0, 0)), -1));
    // The channel named by the function is set to 0 and the others stay, so pure red turns black
    // here and pure green passes unchanged below.
    EXPECT_EQ(at(redImage(*solid(qRgb(255, 0, 0))), 1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(at(redImage(*solid(qRgb(0, 255, 0))), 1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(at(greenImage(*solid(qRgb(10, 20, 30))), 1, 1), qRgb(10, 0, 30));
    EXPECT_EQ(at(blueImage(*solid(qRgb(10, 20, 30))), 1, 1), qRgb(10, 20, 0));

    // Transparent parts stay transparent; the mask keeps the shape in one colour.
    QImage half = filled(4, 4, QImage::Format_RGBA8888_Premultiplied, {0, 0, 0, 0});
    for (int x = 0; x < 4; ++x) half.setPixel(x, 0, qRgb(90, 90, 90));
    const ImagePtr shape = pictureOf({ImageRep::makeBitmap(half)});
    EXPECT_EQ(qAlpha(at(redImage(*shape), 1, 2)), 0);
    // The mask takes its alpha from the shape and its colour from the argument; the gray 90 of the
    // shape leaves no trace.
    const ImagePtr mask = alphaMaskWithColor(*shape, Color::deviceRGB(0, 0, 1));
    EXPECT_EQ(at(mask, 1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(at(mask, 1, 2)), 0);
}

TEST(ImageFilters, CutOutShowsThePictureInsideThePath) {
    const ImagePtr image = solid(qRgb(0, 0, 255), 20, 10);
    // An empty path selects nothing, which gives a fully transparent picture of the full size and
    // not a null pointer.
    const ImagePtr empty = croppedImage(*image, QPainterPath(), true);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), QSizeF(20, 10));
    const QImage& clear = empty->representations().front()->bitmap();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(qAlpha(clear.pixel(x, y)), 0);

    // The lower half in y-up points is the raster's bottom rows.
    QPainterPath lower;
    // Point y 0 is the lower edge of raster row 9, so the rectangle covers rows 5 to 9: row 8 is
    // inside and row 1 is outside.
    lower.addRect(QRectF(0, 0, 20, 5));
    const ImagePtr cut = croppedImage(*image, lower, false);
    EXPECT_EQ(at(cut, 3, 8), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(at(cut, 3, 1)), 0);

    // Antialiased edges are soft; without antialiasing every pixel is in or out.
    QPainterPath circle;
    // The fractional origin makes the outline cross pixels, so antialiasing has partly covered
    // ones to show.
    circle.addEllipse(QRectF(2.3, 1.3, 7, 7));
    auto alphas = [&](bool antialias) {
        std::set<int> seen;
        const ImagePtr cutOut = croppedImage(*image, circle, antialias);
        const QImage& raster = cutOut->representations().front()->bitmap();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) seen.insert(qAlpha(raster.pixel(x, y)));
        return seen;
    };
    EXPECT_EQ(alphas(false), (std::set<int>{0, 255}));
    // More than two different alphas means at least one lies strictly between 0 and 255.
    EXPECT_GT(alphas(true).size(), 2u);
}

TEST(ImageFilters, EveryOperationOnTinyAndOddPictures) {
    const qint32 blur[9] = {1, 2, 1, 2, 16, 2, 1, 2, 1};
    for (const QSize& size : {QSize(1, 1), QSize(2, 2), QSize(3, 3), QSize(5, 3)}) {
        for (QImage::Format format :
             {QImage::Format_RGB888, QImage::Format_Grayscale8, QImage::Format_RGBA8888_Premultiplied}) {
            const QImage raster = fixtures::randomPicture(size.width(), size.height(), format, 4);
            const ImagePtr image = pictureOf({pdf(), ImageRep::makeBitmap(raster)}, QSizeF(size));
            // Each filter works on what the one before it left, so the chain also covers inputs
            // that only earlier filters produce.
            sharpenMedium(*image);
            applyMatrixFilter(*image, blur, 28, 0);
            applyMatrixesFilter(*image, blur, 1, 3, 28, 0);
            // A 9 x 9 window is larger than every picture in the list.
            medianFilter(*image, 9);
            edgeDetect(*image, true);
            applyInterlaceFilter(*image, 3);
            applyNormalizeFilter(*image, nullptr, true);
            // From here on a raster without alpha has been replaced by a copy with alpha, and the
            // remaining calls must reach that copy.
            makeTransparentGray(*image, 0.5f, 0.1f);
            tintRed(*image, 0.1f, 0.2f, 0.3f);
            ASSERT_TRUE(canFilter(*image));
            // The second picture is 2 x 2, so most rounds take the difference of two unequal
            // sizes.
            EXPECT_TRUE(differenceFromImage(image, negativeImage(*solid(qRgb(1, 2, 3), 2, 2))));
            EXPECT_TRUE(tintedImageWithColor(image, Color::deviceRGB(0.2, 0.3, 0.4)));
            EXPECT_TRUE(blueImage(*image));
            EXPECT_TRUE(alphaMaskWithColor(*image, Color::deviceWhite(0.5)));
            QPainterPath path;
            // Shifted by half a point, the ellipse reaches past the right and top edges of the
            // picture.
            path.addEllipse(QRectF(0.5, 0.5, size.width(), size.height()));
            EXPECT_TRUE(croppedImage(*image, path, true));
            tintWithColor(*image, Color::deviceRGB(1, 0, 0), CompositePlusDarker);
            // The PDF stood first until now; a bitmap of the raster's size in front shows that
            // tinting put its drawn result there.
            EXPECT_EQ(image->representations().front()->bitmap().size(), size);
        }
    }
}

}  // namespace image_filters_test
