/*
 * Checks which picture lookups share a stored picture and which make a new one, for named
 * pictures, bundle pictures and file type icons, and checks that overlays leave their base alone.
 * The tests that need files write bundles or an icon theme into a temporary directory, point
 * process-wide state at it, then compare ImagePtr values: equal pointers mean a stored picture
 * came back, unequal ones a fresh picture. Neither the main bundle path nor the icon theme is put
 * back afterwards, so a new test must set what it relies on.
 */
#include "images/ImageCaches.h"

#include "images/ImageDrawing.h"
#include "images/ImageLoading.h"
#include "platform/PropertyList.h"

#include "ImageFixtures.h"
#include "support/OffscreenApplication.h"

#include <QDir>
#include <QIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvel;

namespace image_caches_test {

// fill takes a raw pixel value here, not a colour. In this 24-bit format the low three bytes
// become red, green and blue, so a QRgb fits and its alpha byte is dropped.
QImage solidRaster(int w, int h, QRgb colour) {
    QImage raster(w, h, QImage::Format_RGB888);
    raster.fill(colour);
    return raster;
}

ImagePtr solid(int w, int h, QRgb colour) {
    auto image = std::make_shared<Image>(QSizeF(w, h));
    image->addRepresentation(ImageRep::makeBitmap(solidRaster(w, h, colour)));
    return image;
}

// A bundle folder with an information file (an identifier when given) and pictures.
QString makeBundle(const QTemporaryDir& dir, const QString& name, const QString& identifier) {
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    QVariantMap info;
    // Tests for null, not empty: a null identifier leaves the key out, which makes a bundle
    // without an identifier, while an empty one would still be written.
    if (!identifier.isNull()) info.insert(QStringLiteral("CFBundleIdentifier"), identifier);
    writePropertyListToFile(info, folder + QStringLiteral("/Info.plist"));
    return folder;
}

// Counts rows from the top of the raster. The representation is used unchecked, so the picture
// must have a bitmap.
QRgb colourOf(const ImagePtr& image, int x = 0, int y = 0) {
    return bestRepresentation(*image)->bitmap().pixel(x, y);
}

TEST(ImageCaches, NamedPicturesAreReadOnceAndMissesAreNotStored) {
    QTemporaryDir dir;
    const QString main = makeBundle(dir, QStringLiteral("main"), QStringLiteral("org.example.main"));
    ASSERT_TRUE(solidRaster(4, 4, qRgb(200, 0, 0)).save(main + QStringLiteral("/Badge.png")));
    // Has to come before the lookups below, which name no bundle and so depend on this path.
    Bundle::setMainBundleResourcePath(main);

    const ImagePtr first = cachedImageNamed(QStringLiteral("Badge"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first, cachedImageNamed(QStringLiteral("Badge")));
    EXPECT_EQ(first->name(), u"Badge");
    EXPECT_EQ(cachedImageNamed(QStringLiteral("Badge.png")), cachedImageNamed(QStringLiteral("Badge.png")));

    // A sized copy is new every time and leaves the cached picture alone.
    const ImagePtr sized = cachedImageNamed(QStringLiteral("Badge"), QSizeF(16, 16));
    ASSERT_TRUE(sized);
    EXPECT_NE(sized, first);
    EXPECT_EQ(sized->size(), QSizeF(16, 16));
    EXPECT_TRUE(sized->scalesWhenResized());
    EXPECT_EQ(first->size(), QSizeF(4, 4));

    // These three misses happen before the file exists, one of them through the sized form. Had a
    // miss been stored, the lookup after the save would still give null.
    EXPECT_FALSE(cachedImageNamed(QStringLiteral("Later")));
    EXPECT_FALSE(cachedImageNamed(QStringLiteral("Later")));
    EXPECT_FALSE(cachedImageNamed(QStringLiteral("Later"), QSizeF(2, 2)));
    ASSERT_TRUE(solidRaster(2, 2, qRgb(0, 0, 200)).save(main + QStringLiteral("/Later.png")));
    EXPECT_TRUE(cachedImageNamed(QStringLiteral("Later")));  // the misses stored nothing
    // Seen from the main folder this path leads back to the Badge.png saved above, so null shows
    // that the name is refused and not merely missing.
    EXPECT_FALSE(cachedImageNamed(QStringLiteral("../main/Badge")));
}

TEST(ImageCaches, BundlePicturesAreKeptPerBundleIdentifier) {
    QTemporaryDir dir;
    const QString one = makeBundle(dir, QStringLiteral("one"), QStringLiteral("org.example.one"));
    const QString two = makeBundle(dir, QStringLiteral("two"), QStringLiteral("org.example.two"));
    const QString anonymous = makeBundle(dir, QStringLiteral("anonymous"), QString());
    for (const auto& [folder, colour] : {std::pair{one, qRgb(255, 0, 0)}, std::pair{two, qRgb(0, 0, 255)},
                                         std::pair{anonymous, qRgb(0, 255, 0)}})
        ASSERT_TRUE(solidRaster(3, 3, colour).save(folder + QStringLiteral("/Logo.tiff")));
    const Bundle bundleOne(one, QString()), bundleTwo(two, QString()), bundleAnonymous(anonymous, QString());

    // Both bundles hold a Logo of a different colour. A cache keyed by name alone would give the
    // red picture for the second bundle too.
    const ImagePtr fromOne = cachedImageNamed(QStringLiteral("Logo"), bundleOne);
    const ImagePtr fromTwo = cachedImageNamed(QStringLiteral("Logo"), bundleTwo);
    ASSERT_TRUE(fromOne && fromTwo);
    EXPECT_EQ(colourOf(fromOne), qRgb(255, 0, 0));
    EXPECT_EQ(colourOf(fromTwo), qRgb(0, 0, 255));
    EXPECT_EQ(fromOne, cachedImageNamed(QStringLiteral("Logo"), bundleOne));
    // The anonymous bundle does have a Logo, as the uncached read below proves. Without an
    // identifier the cached lookup gives null.
    EXPECT_FALSE(cachedImageNamed(QStringLiteral("Logo"), bundleAnonymous));
    // Uncached reads give a new picture each time, named after the resource.
    const ImagePtr read = imageNamed(QStringLiteral("Logo"), bundleAnonymous);
    ASSERT_TRUE(read);
    EXPECT_NE(read, imageNamed(QStringLiteral("Logo"), bundleAnonymous));
    EXPECT_EQ(read->name(), u"Logo");
    EXPECT_FALSE(imageNamed(QStringLiteral("Missing"), bundleOne));
}

TEST(ImageCaches, FileTypeIconsComeFromTheThemeAndMissesAreAskedOnce) {
    fixtures::ensureOffscreenApplication();
    QTemporaryDir dir;
    // A theme of one icon: the one for PNG pictures.
    QDir().mkpath(dir.filePath(QStringLiteral("tiny/32x32/mimetypes")));
    QFile index(dir.filePath(QStringLiteral("tiny/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=tiny\nDirectories=32x32/mimetypes\n\n[32x32/mimetypes]\nSize=32\nType=Fixed\n");
    // Closing flushes the index, so the theme is complete on disk before it is looked up.
    index.close();
    ASSERT_TRUE(solidRaster(32, 32, qRgb(0, 128, 255)).save(dir.filePath(QStringLiteral("tiny/32x32/mimetypes/image-png.png"))));
    // The search path is the folder that holds tiny, and the theme name is that folder's name.
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName(QStringLiteral("tiny"));

    const ImagePtr png = cachedImageForFileType(QStringLiteral("png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), QSizeF(32, 32));
    EXPECT_EQ(colourOf(png, 16, 16), qRgb(0, 128, 255));
    EXPECT_EQ(png, cachedImageForFileType(QStringLiteral("png")));
    EXPECT_TRUE(cachedImageForFileType(QStringLiteral("'PNGf'")));  // a type code, through its extension

    // Earlier lookups have been counted too, so only the difference means anything. Two requests
    // for the same unknown type may add just one, unlike the named pictures, whose misses are
    // asked again.
    const int before = detail::fileTypeIconLookups();
    EXPECT_FALSE(cachedImageForFileType(QStringLiteral("zz-no-such-type")));
    EXPECT_FALSE(cachedImageForFileType(QStringLiteral("zz-no-such-type")));
    EXPECT_EQ(detail::fileTypeIconLookups(), before + 1);
    EXPECT_FALSE(cachedImageForFileType(QString()));
}

TEST(ImageCaches, OverlaysDrawOnACopy) {
    const ImagePtr base = solid(4, 4, qRgb(255, 0, 0));
    const ImagePtr badge = solid(2, 2, qRgb(0, 0, 255));
    // At (2, 2) in y-up points: the top right quadrant.
    const ImagePtr badged = imageWithOverlay(*base, badge, QPointF(2, 2));
    ASSERT_TRUE(badged);
    // The badge covers columns 2 to 3 and points 2 to 4 upwards, which are raster rows 0 and 1. So
    // (3, 0) is blue while (0, 0) and (3, 3) stay red.
    EXPECT_EQ(colourOf(badged, 3, 0), qRgb(0, 0, 255));
    EXPECT_EQ(colourOf(badged, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(colourOf(badged, 3, 3), qRgb(255, 0, 0));
    const ImagePtr faint = imageWithOverlay(*base, badge, QPointF(0, 0), CompositeSourceOver, 0.5);
    // At the origin the badge covers raster rows 2 and 3. Half of 255 over a base without blue is
    // 127.5, hence 128 with some room for rounding.
    EXPECT_NEAR(qBlue(colourOf(faint, 0, 3)), 128, 2);
    EXPECT_EQ(colourOf(base, 3, 0), qRgb(255, 0, 0));  // the receiver stays as it was

    // A null overlay is no failure: the result is still a separate copy of the base. Only a base
    // name that finds no picture gives null.
    const ImagePtr plain = imageWithOverlay(*base, nullptr, QPointF(1, 1));
    ASSERT_TRUE(plain);
    EXPECT_NE(plain, base);
    EXPECT_EQ(colourOf(plain, 3, 0), qRgb(255, 0, 0));
    EXPECT_FALSE(imageNamed(QStringLiteral("No such base"), QStringLiteral("Badge"), QPointF()));
}

}  // namespace image_caches_test
