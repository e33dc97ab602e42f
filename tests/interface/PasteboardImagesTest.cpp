/*
 * Puts pictures on pasteboards in several forms and checks which of them can be read back as an
 * image. A table runs one pasteboard per row through pastedPicture, which only gathers the source,
 * then through the calls that build the image and those that predict whether one can be built. The
 * gathered source, the predictions and the image size have to agree with the row. A last part
 * covers data that an owner supplies on request.
 */
#include "interface/PasteboardImages.h"

#include "images/ImageDrawing.h"
#include "images/ImageLoading.h"
#include "platform/Url.h"

#include "images/ImageFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvel;

namespace pasteboard_images_test {

// The format has no alpha channel, so colours compare exactly after a round trip through a
// lossless file.
QImage solidRaster(int w, int h, QRgb colour) {
    QImage raster(w, h, QImage::Format_RGB888);
    raster.fill(colour);
    return raster;
}

// The image must have a bitmap representation, as the result is used without a check.
QRgb colourOf(const ImagePtr& image, int x = 0, int y = 0) {
    return bestRepresentation(*image)->bitmap().pixel(x, y);
}

TEST(ImageCaches, PicturesFromPasteboards) {
    QTemporaryDir dir;
    const QString pngA = dir.filePath(QStringLiteral("a.png")), pngB = dir.filePath(QStringLiteral("b.png"));
    ASSERT_TRUE(solidRaster(5, 3, qRgb(0, 200, 0)).save(pngA) && solidRaster(5, 3, qRgb(0, 0, 200)).save(pngB));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // The temporary QFile creates an empty file and closes it at the end of the statement; only
    // the name matters.
    QFile(text).open(QIODevice::WriteOnly);
    const QByteArray tiff = fixtures::encode(solidRaster(7, 2, qRgb(200, 0, 0)), "tiff");

    // The type is declared before its value is set.
    auto names = [](const QStringList& paths) {
        auto pasteboard = std::make_unique<Pasteboard>();
        pasteboard->declareTypes({FilenamesPboardType});
        pasteboard->setPropertyList(paths, FilenamesPboardType);
        return pasteboard;
    };
    const auto twoPictures = names({pngA, pngB}), onePicture = names({pngA}), oneText = names({text});
    // Holds a 7 by 2 TIFF and names of 5 by 3 files, so the size of the result tells which source
    // was used: the TIFF wins. It also makes the two names harmless, which alone give no picture.
    auto tiffAndNames = names({pngA, pngB});
    tiffAndNames->setData(tiff, TIFFPboardType);
    Pasteboard webURL, fileURL, rasterOnly, empty;
    copyToPasteboard(Url::fromString(QStringLiteral("http://example.com/cam.jpg")), webURL);
    webURL.declareTypes({URLPboardType});
    writeToPasteboard(Url::fromString(QStringLiteral("http://example.com/cam.jpg")), webURL);
    fileURL.declareTypes({URLPboardType});
    writeToPasteboard(Url::fileURLWithPath(pngB), fileURL);
    rasterOnly.declareTypes({});
    rasterOnly.setImage(solidRaster(4, 4, qRgb(9, 9, 9)));

    // What is gathered names the bytes, the file or the raster, decoding none.
    struct Case {
        const char* name;
        const Pasteboard* pasteboard;
        // The quick guess may say no where a picture can be read, as for the raster alone, so it
        // is no substitute for trying.
        bool probably;
        QSizeF pixels;  // empty: no picture
        PastedPicture gathered;
    } cases[] = {
        {"two picture names", twoPictures.get(), false, {}, {}},
        {"one picture name", onePicture.get(), true, {5, 3}, {.file = pngA}},
        {"one text file name", oneText.get(), false, {}, {}},
        {"TIFF and names", tiffAndNames.get(), true, {7, 2}, {.data = tiff}},
        {"a web URL alone", &webURL, false, {}, {}},
        {"a picture file's URL", &fileURL, true, {5, 3}, {.file = pngB}},
        {"a raster only", &rasterOnly, false, {4, 4}, {.raster = solidRaster(4, 4, qRgb(9, 9, 9))}},
        {"nothing", &empty, false, {}, {}},
    };
    // The gathered parts are compared one by one, so a row with a file also proves that no bytes
    // or raster were taken along.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PastedPicture gathered = pastedPicture(*c.pasteboard);
        EXPECT_EQ(gathered.data, c.gathered.data);
        EXPECT_EQ(gathered.file, c.gathered.file);
        EXPECT_EQ(gathered.raster, c.gathered.raster);
        EXPECT_EQ(gathered.isEmpty(), c.pixels.isEmpty());
        EXPECT_EQ(bool(initWithPastedPicture(gathered, false)), !c.pixels.isEmpty());
        EXPECT_EQ(canProbablyInitWithPasteboard(c.pasteboard), c.probably);
        const ImagePtr picture = initWithPasteboard(*c.pasteboard);
        EXPECT_EQ(canInitWithPasteboard(*c.pasteboard), bool(picture));
        // Stops the test on a mismatch, before the size is read from a picture that is not there.
        ASSERT_EQ(bool(picture), !c.pixels.isEmpty());
        if (picture) {
            EXPECT_EQ(pixelSize(*picture), c.pixels);
        }
        const ImagePtr icon = initWithPasteboardIcon(*c.pasteboard);
        EXPECT_EQ(bool(icon), bool(picture));
    }
    EXPECT_FALSE(canProbablyInitWithPasteboard(nullptr));

    // An owner makes the TIFF bytes only when they are asked for.
    auto owner = std::make_shared<Image>(QSizeF(3, 3));
    owner->addRepresentation(ImageRep::makeBitmap(solidRaster(3, 3, qRgb(1, 2, 3))));
    Pasteboard lazy;
    // The lambda keeps its own shared pointer to the image, so the image lives as long as the
    // pasteboard may ask for data.
    lazy.declareTypes({TIFFPboardType, StringPboardType},
                      [owner](Pasteboard& p, const QString& type) { pasteboardProvideDataForType(*owner, p, type); });
    // The string type is declared too, but the image provides nothing for it, and the reader gets
    // an empty string.
    EXPECT_TRUE(lazy.stringForType(StringPboardType).isEmpty());
    const ImagePtr provided = initWithPasteboard(lazy);
    ASSERT_TRUE(provided);
    EXPECT_EQ(colourOf(provided, 2, 2), qRgb(1, 2, 3));
}

}  // namespace pasteboard_images_test
