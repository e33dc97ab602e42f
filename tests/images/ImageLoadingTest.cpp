#include "images/ImageCopies.h"
#include "images/ImageDataChecks.h"
#include "images/ImageLoading.h"
#include "images/JPEGDecoding.h"

#include "ImageFixtures.h"
#include "support/BigPictures.h"
#include "support/ChildDeadline.h"
#include "support/HostileJpegs.h"
#include "support/PictureBytes.h"
#include "support/PlantedLinks.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace orvel;
using fixtures::encode;
using fixtures::noisyPicture;

namespace image_loading_test {

struct Whole {
    const char* name;
    QByteArray bytes;
    QSize pixels;
};

std::vector<Whole> wholePictures() {
    const QImage photo = noisyPicture(96, 64);
    return {
        {"png", encode(noisyPicture(96, 64, true), "png"), {96, 64}},
        {"jpeg", encode(photo, "jpeg", 85), {96, 64}},
        {"bmp", encode(photo, "bmp"), {96, 64}},
        {"tiff", encode(photo, "tiff"), {96, 64}},
        {"webp", encode(photo, "webp", 80), {96, 64}},
        {"animated gif", fixtures::file("animated.gif"), {64, 48}},
        {"progressive jpeg", fixtures::file("progressive.jpg"), {96, 64}},
        {"tiled lzw tiff", fixtures::file("tiled.tiff"), {64, 64}},
        {"64-bit tiff", fixtures::file("big.tiff"), {40, 30}},
        {"rle8 bmp", fixtures::file("rle8.bmp"), {96, 64}},
        {"lossless webp with alpha", fixtures::file("alpha.webp"), {64, 48}},
    };
}

// A JPEG whose first segment carries a whole small JPEG, as camera thumbnails are
// carried; answers the offset just after the thumbnail's end marker.
QByteArray jpegWithThumbnail(qsizetype* afterThumbnail) {
    const QByteArray main = encode(noisyPicture(96, 64, false, 5), "jpeg", 85);
    const QByteArray thumb = encode(noisyPicture(16, 12, false, 6), "jpeg", 50);
    QByteArray segment("\xFF\xE1", 2);
    const int length = 2 + 6 + int(thumb.size());
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append("Exif\0\0", 6).append(thumb);
    QByteArray bytes = main.left(2) + segment + main.mid(2);
    *afterThumbnail = 2 + segment.size();
    return bytes;
}

// A JPEG carrying an Exif orientation (rotate a quarter turn): the decoders read the
// raster as stored and leave the turn to whoever asks for it.
QByteArray jpegWithOrientation(const QByteArray& jpeg) {
    static const char exif[] = "Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0";
    const QByteArray body(exif, sizeof exif - 1);
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF)).append(body);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

TEST(ImageLoading, WholeDownloadsDecodeAndCutOnesAreRefused) {
    for (const Whole& whole : wholePictures()) {
        SCOPED_TRACE(whole.name);
        ASSERT_FALSE(whole.bytes.isEmpty());
        ImagePtr image = initWithDownloadedData(whole.bytes, true);
        ASSERT_TRUE(image);
        EXPECT_EQ(pixelSize(*image), QSizeF(whole.pixels));
        EXPECT_EQ(image->size(), QSizeF(whole.pixels));  // one point per pixel
        EXPECT_TRUE(image->isCachedSeparately());
        EXPECT_TRUE(isBitmapImage(*image));
        EXPECT_TRUE(isReallyValid(*image));
        EXPECT_EQ(image->representations().size(), 1);
        const BitmapFormat format = recognizeBitmapFormat(whole.bytes);
        EXPECT_TRUE(reachesFormatEnd(whole.bytes, format));

        // Padding after the end is harmless.
        EXPECT_TRUE(initWithDownloadedData(whole.bytes + QByteArray(64, '\0'), true));

        const qsizetype n = whole.bytes.size();
        for (qsizetype cut : {qsizetype(16), n * 3 / 10, n / 2, n * 9 / 10, n - 1}) {
            SCOPED_TRACE(cut);
            // Refused by the end check itself, whatever the decoder would make of it.
            EXPECT_FALSE(reachesFormatEnd(QByteArrayView(whole.bytes).first(cut), format));
            EXPECT_FALSE(initWithDownloadedData(whole.bytes.left(cut), true));
        }
    }
}

TEST(ImageLoading, ADecoderAcceptsWhatTheDownloadCheckRefuses) {
    // A JPEG cut to 30 % decodes (the rest is painted) as a local file, which is the
    // decoder's judgement; as a download it is refused.
    const QByteArray jpeg = encode(noisyPicture(96, 64), "jpeg", 85);
    const QByteArray cut = jpeg.left(jpeg.size() * 3 / 10);
    EXPECT_TRUE(initWithData(cut, true));
    EXPECT_FALSE(initWithDownloadedData(cut, true));
}

// A JPEG whose frame header says another size than the one its data was coded for.
QByteArray withDeclaredSize(QByteArray jpeg, int width, int height) {
    for (qsizetype i = 2; i + 8 < jpeg.size();) {
        const uchar marker = uchar(jpeg[i + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
        i += 2 + ((qsizetype(uchar(jpeg[i + 2])) << 8) | uchar(jpeg[i + 3]));
    }
    return {};
}

TEST(ImageLoading, AFileTooShortForThePixelsItDeclaresIsNoPicture) {
    // Such a header would cost the raster it declares (a few bytes for 256 MB) and open
    // a picture that is all missing: it fails as a picture that does not decode.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray bmp = encode(noisyPicture(96, 64), "bmp");
    QByteArray liar = bmp.left(54);
    qToLittleEndian<quint32>(8000, liar.data() + 18);
    qToLittleEndian<quint32>(8000, liar.data() + 22);
    qToLittleEndian<quint16>(32, liar.data() + 28);
    liar += QByteArray(1000, '\0');
    // Run-length rows end where the file says: 64 bytes declaring 8000 x 8000, coded as
    // one palette colour and the end of the picture.
    QByteArray rleLiar = bmp.left(54);
    qToLittleEndian<quint32>(64, rleLiar.data() + 2);
    qToLittleEndian<quint32>(58, rleLiar.data() + 10);
    qToLittleEndian<quint32>(8000, rleLiar.data() + 18);
    qToLittleEndian<quint32>(8000, rleLiar.data() + 22);
    qToLittleEndian<quint16>(8, rleLiar.data() + 28);
    qToLittleEndian<quint32>(1, rleLiar.data() + 30);
    qToLittleEndian<quint32>(1, rleLiar.data() + 46);
    rleLiar += QByteArray("\x10\x20\x30\0\0\x01", 6) + QByteArray(4, '\0');
    // TGA and WBMP have no compression to excuse them, nor a signature.
    QByteArray tga(18, '\0');
    tga[2] = 2;
    qToLittleEndian<quint16>(8000, tga.data() + 12);
    qToLittleEndian<quint16>(8000, tga.data() + 14);
    tga[16] = 32;
    QByteArray smallTga = tga;
    qToLittleEndian<quint16>(4, smallTga.data() + 12);
    qToLittleEndian<quint16>(2, smallTga.data() + 14);
    const QByteArray wbmp("\0\0\xBE\x40\xBE\x40", 6);  // 8000 x 8000 in 7-bit groups
    const QByteArray sequential = encode(noisyPicture(96, 64), "jpeg", 85);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool decodes;
    } cases[] = {
        {"whole bmp", bmp, true},
        {"rle bmp", fixtures::file("rle8.bmp"), true},
        {"rle bmp of 64 bytes declaring 8000 x 8000", rleLiar, false},
        {"tga of 4 x 2", smallTga + QByteArray(32, '\x7F') + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18), true},
        {"tga header of 8000 x 8000 x 32 over a thousand bytes", tga + QByteArray(1000, '\x7F'), false},
        {"wbmp header of 8000 x 8000 over a thousand bytes", wbmp + QByteArray(1000, '\xFF'), false},
        {"half a bmp", bmp.left(bmp.size() / 2), false},
        {"bmp header of 8000 x 8000 x 32 over a thousand bytes", liar, false},
        {"jpeg declaring 8000 x 8000 over the data of 96 x 64", withDeclaredSize(sequential, 8000, 8000), false},
        {"jpeg declaring a little more than it holds", withDeclaredSize(sequential, 100, 70), true},
    };
    // The decoders' own allocation limit as the application sets it: the 256 MB raster of
    // the lying BMP fits it, so only the check of its length refuses it.
    setImageDecodingLimit(imageDecodingLimit());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        EXPECT_EQ(bool(initWithData(c.bytes, true)), c.decodes);
        const QString path = dir.filePath(QStringLiteral("picture"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(bool(initWithContentsOfFile(path, true)), c.decodes);
    }
}

// The bound of the coded bytes a picture's blocks need holds for sequential Huffman
// coding alone: progressive, arithmetic and lossless coding can spend less than a bit
// on a block, and such files are never refused by it.
TEST(ImageLoading, OnlySequentialHuffmanCodingIsHeldToTheFewestCodedBytes) {
    const QByteArray sequential = withDeclaredSize(encode(noisyPicture(96, 64), "jpeg", 85), 8000, 8000);
    const qsizetype frame = sequential.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    struct Case {
        const char* name;
        unsigned char marker;
        bool held;
    } cases[] = {
        {"baseline", 0xC0, true},  {"extended", 0xC1, true},    {"progressive", 0xC2, false},
        {"lossless", 0xC3, false}, {"arithmetic", 0xC9, false}, {"arithmetic lossless", 0xCB, false},
    };
    for (const Case& c : cases) {
        QByteArray bytes = sequential;
        bytes[frame + 1] = char(c.marker);
        const detail::JPEGWork work = detail::readJPEGWork(bytes);
        EXPECT_TRUE(work.framed) << c.name;
        EXPECT_EQ(work.sequentialHuffman, c.held) << c.name;
        EXPECT_EQ(QSize(work.width, work.height), QSize(8000, 8000)) << c.name;
    }
}

TEST(ImageLoading, EmbeddedThumbnailDoesNotEndTheJpeg) {
    qsizetype afterThumbnail = 0;
    const QByteArray bytes = jpegWithThumbnail(&afterThumbnail);
    ImagePtr image = initWithDownloadedData(bytes, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelSize(*image), QSizeF(96, 64));
    // Cut right after the thumbnail's end marker, and inside the main scan.
    EXPECT_FALSE(reachesFormatEnd(QByteArrayView(bytes).first(afterThumbnail), BitmapFormat::JPEG));
    EXPECT_FALSE(initWithDownloadedData(bytes.left(afterThumbnail + 40), true));
    EXPECT_FALSE(initWithDownloadedData(bytes.left(bytes.size() - 2), true));
}

TEST(ImageLoading, OnlyBitmapFormatsAreReadFromDownloads) {
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                           "<rect width='10' height='10' fill='red'/></svg>";
    const QByteArray xpm = encode(noisyPicture(8, 8), "xpm");
    const QByteArray ppm = encode(noisyPicture(8, 8), "ppm");
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"html", "<html><body>Not found</body></html>"},
        {"svg", svg},
        {"pdf", "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n"},
        {"xpm", xpm},
        {"ppm", ppm},
        {"png signature alone", QByteArray("\x89PNG\r\n\x1A\n", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recognizeBitmapFormat(c.bytes), c.bytes.startsWith("\x89PNG") ? BitmapFormat::PNG : BitmapFormat::Unknown);
        EXPECT_FALSE(initWithDownloadedData(c.bytes, true));
    }
    // The same pictures from local files are the decoders' to read, each by the decoder
    // its first bytes name; bytes that name none reach no decoder, not even to be sized.
    EXPECT_TRUE(initWithData(xpm, true));
    EXPECT_TRUE(initWithData(ppm, true));
    EXPECT_FALSE(initWithData(QByteArray("<html></html>"), true));
    const QByteArray svgz = testsupport::gzipped(svg);
    EXPECT_EQ(decodedPixelSize(svgz), QSize(10, 10));
    EXPECT_FALSE(decodedPixelSize(svgz, PictureSource::Download).isValid());
    EXPECT_FALSE(initWithDownloadedData(svgz, true));
    EXPECT_FALSE(decodedPixelSize(ppm, PictureSource::Download).isValid());
    EXPECT_EQ(decodedPixelSize(ppm), QSize(8, 8));
    // An SVG behind a few bytes of text no format begins with is not guessed at.
    EXPECT_FALSE(initWithData("junk" + svg, true));
    EXPECT_FALSE(decodedPixelSize("junk" + svg).isValid());
}

TEST(ImageLoading, DecodedPicturesAreNormalisedForTheFilters) {
    QImage gray(40, 30, QImage::Format_Grayscale8);
    gray.fill(120);
    QImage translucent(2, 1, QImage::Format_ARGB32);
    translucent.setPixel(0, 0, qRgba(255, 0, 0, 128));
    translucent.setPixel(1, 0, qRgba(0, 0, 255, 255));
    struct Case {
        const char* name;
        QByteArray bytes;
        QImage::Format format;
    } cases[] = {
        {"colour jpeg", encode(noisyPicture(40, 30), "jpeg"), QImage::Format_RGB888},
        {"gray jpeg", encode(gray, "jpeg"), QImage::Format_Grayscale8},
        {"gray png", encode(gray, "png"), QImage::Format_Grayscale8},
        {"png with alpha", encode(translucent, "png"), QImage::Format_RGBA8888_Premultiplied},
        {"gif", fixtures::file("animated.gif"), QImage::Format_RGB888},
        {"paletted bmp", fixtures::file("rle8.bmp"), QImage::Format_RGB888},
        {"16-bit tiff", fixtures::file("tiled.tiff"), QImage::Format_RGB888},
        {"webp with alpha", fixtures::file("alpha.webp"), QImage::Format_RGBA8888_Premultiplied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr image = initWithDownloadedData(c.bytes, true);
        ASSERT_TRUE(image);
        const ImageRepPtr rep = bitmapImageRep(*image);
        ASSERT_TRUE(rep);
        EXPECT_EQ(rep->bitmap().format(), c.format);
        EXPECT_EQ(hasAlpha(*image), c.format == QImage::Format_RGBA8888_Premultiplied);
    }
    // Premultiplied, bytes R, G, B, A.
    ImagePtr image = initWithDownloadedData(encode(translucent, "png"), true);
    ASSERT_TRUE(image);
    const uchar* px = bitmapImageRep(*image)->bitmap().constScanLine(0);
    EXPECT_EQ(std::vector<int>(px, px + 8), (std::vector<int>{128, 0, 0, 128, 0, 0, 255, 255}));
}

// Our decoded picture against the general decoder's in the same format: raster,
// density, offset, texts and colour space.
void expectSamePicture(const QImage& ours, const QImage& general) {
    EXPECT_EQ(ours.format(), general.format());
    EXPECT_TRUE(ours == general);
    EXPECT_EQ(ours.dotsPerMeterX(), general.dotsPerMeterX());
    EXPECT_EQ(ours.dotsPerMeterY(), general.dotsPerMeterY());
    EXPECT_EQ(ours.offset(), general.offset());
    EXPECT_EQ(ours.textKeys(), general.textKeys());
    for (const QString& key : general.textKeys()) EXPECT_EQ(ours.text(key), general.text(key));
    EXPECT_EQ(ours.colorSpace(), general.colorSpace());
}

TEST(ImageLoading, JPEGsDecodeAsTheGeneralDecoderReadsThem) {
    // Every JPEG, whichever decoder takes it, gives the raster, density, texts and
    // colour profile the platform's decoder gives, in the filters' format.
    QImage described = noisyPicture(48, 32, false, 3);
    described.setText(QStringLiteral("Title"), QStringLiteral("Camera \u00e9t\u00e9"));
    described.setText(QStringLiteral("Description"), QStringLiteral("a comment with no key"));
    described.setDotsPerMeterX(11811);  // 300 dpi
    described.setDotsPerMeterY(5906);
    described.setColorSpace(QColorSpace::DisplayP3);
    QImage gray(40, 30, QImage::Format_Grayscale8);
    for (int y = 0; y < gray.height(); ++y) std::memset(gray.scanLine(y), y * 8, size_t(gray.width()));
    const QByteArray colour = encode(noisyPicture(96, 64), "jpeg", 85);
    struct Case {
        const char* name;
        QByteArray bytes;
        QImage::Format format;
    } cases[] = {
        {"colour", colour, QImage::Format_RGB888},
        {"odd size, low quality", encode(noisyPicture(33, 17, false, 9), "jpeg", 20), QImage::Format_RGB888},
        {"gray", encode(gray, "jpeg"), QImage::Format_Grayscale8},
        {"progressive", fixtures::file("progressive.jpg"), QImage::Format_RGB888},
        {"density, texts, profile", encode(described, "jpeg", 90), QImage::Format_RGB888},
        {"orientation", jpegWithOrientation(colour), QImage::Format_RGB888},
        {"cut to a third", colour.left(colour.size() / 3), QImage::Format_RGB888},
        {"cmyk", fixtures::file("cmyk.jpg"), QImage::Format_RGB888},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage general = QImage::fromData(c.bytes, "jpeg").convertToFormat(c.format);
        ASSERT_FALSE(general.isNull());
        ImagePtr image = initWithData(c.bytes, true);
        ASSERT_TRUE(image);
        expectSamePicture(bitmapImageRep(*image)->bitmap(), general);
    }
    // Bytes that are no JPEG past the signature.
    EXPECT_FALSE(initWithData(QByteArray("\xFF\xD8\xFF\xE0garbage", 12), true));
}

TEST(ImageLoading, AJPEGOverTheDecodingLimitIsDecodedAtTheLargestReducedScaleThatFits) {
    // A limit of 1 MB allows 262,144 pixels. A photo larger than the limit opens smaller
    // rather than not at all; other formats keep the limit.
    const QImage gray = [] {
        QImage image(4200, 4200, QImage::Format_Grayscale8);
        image.fill(90);
        return image;
    }();
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize decoded;  // empty: refused
    } cases[] = {
        {"within the limit", encode(noisyPicture(500, 400), "jpeg"), {500, 400}},
        {"a half fits", encode(noisyPicture(700, 400), "jpeg"), {350, 200}},
        {"a quarter fits", encode(noisyPicture(1100, 1000), "jpeg"), {275, 250}},
        {"an eighth fits (sides rounded up)", encode(gray.copy(0, 0, 2100, 2100), "jpeg"), {263, 263}},
        {"not even an eighth fits", encode(gray, "jpeg"), {}},
        {"cmyk", testsupport::cmykJpeg(1100, 1000), {275, 250}},
        {"png", encode(noisyPicture(700, 400), "png"), {}},
    };
    setImageDecodingLimit(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is known from the header alone, before anything is decoded.
        EXPECT_EQ(decodedPixelSize(c.bytes), c.decoded);
        for (const bool downloaded : {false, true}) {
            const ImagePtr image = downloaded ? initWithDownloadedData(c.bytes, true) : initWithData(c.bytes, true);
            if (c.decoded.isEmpty()) {
                EXPECT_FALSE(image);
                continue;
            }
            ASSERT_TRUE(image);
            EXPECT_EQ(pixelSize(*image), QSizeF(c.decoded));
            EXPECT_EQ(image->size(), QSizeF(c.decoded));
        }
    }
    setImageDecodingLimit(256);
}

// The image plugins the process has loaded, by file name.
QSet<QString> loadedImagePlugins() {
    QSet<QString> plugins;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return plugins;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.contains("/plugins/imageformats/")) plugins.insert(QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1)));
    }
    return plugins;
}

TEST(ImageLoading, SizingAPictureFromItsBytesLoadsOnlyItsFormatsPlugin) {
    // Left to find the format, Qt's reader loads every image plugin to ask each about the
    // bytes: a launch sizing its first photo would pay for loading them all. The pictures
    // are read from files, since encoding one would load the plugins.
    if (loadedImagePlugins().size() > 1) GTEST_SKIP() << "image plugins were loaded before this test";
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize pixels;
        const char* plugin;  // the one plugin the sizing may load
    } cases[] = {
        {"jpeg (sized by our own walk)", fixtures::file("progressive.jpg"), {96, 64}, nullptr},
        {"webp", fixtures::file("alpha.webp"), {64, 48}, "libqwebp.so"},
        {"bmp (Qt's own decoder)", fixtures::file("rle8.bmp"), {96, 64}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSet<QString> earlier = loadedImagePlugins();
        EXPECT_EQ(decodedPixelSize(c.bytes), c.pixels);
        QSet<QString> loaded = loadedImagePlugins() - earlier;
        if (c.plugin) loaded.remove(QString::fromLatin1(c.plugin));
        EXPECT_TRUE(loaded.isEmpty()) << qPrintable(QStringList(loaded.values()).join(u' '));
    }
}

// Every way a picture is decoded: its bytes, a download, a file read whole, a referenced
// file and a thumbnail.
struct Decodes {
    bool bytes, downloaded, file, referenced, thumbnail;
    bool operator==(const Decodes&) const = default;
};

Decodes decodesOf(const QByteArray& bytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    file.close();
    const ImagePtr referenced = initByReferencingFile(path, true);
    return {bool(initWithData(bytes, true)), bool(initWithDownloadedData(bytes, true)),
            bool(initWithContentsOfFile(path, true)), referenced && !referenced->representations().isEmpty(),
            bool(thumbnailForFile(path, 64))};
}

constexpr Decodes Everywhere{true, true, true, true, true};
constexpr Decodes Nowhere{false, false, false, false, false};

// A progressive or multi-scan JPEG keeps every block's coefficients until its last scan,
// at its full size whatever scale it is read at: a file of a few kilobytes can declare
// gigabytes of them. They are reckoned from the file's structure, and a picture whose
// working memory passes the bound is refused by every decoder before any is allocated.
TEST(ImageLoading, AJPEGsWorkingMemoryIsReckonedFromItsStructureAndBounded) {
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 working;  // 128 bytes a block of each component, when kept
        bool opens;      // under a bound of 1 MB
    } cases[] = {
        {"progressive, within", testsupport::progressiveJpegRepeatingScan(720, 720, 0), 90 * 90 * 128, true},
        {"progressive, over", testsupport::progressiveJpegRepeatingScan(768, 768, 0), 96 * 96 * 128, false},
        {"sequential: no coefficients kept", encode(noisyPicture(768, 768), "jpeg"), 0, true},
        {"components in scans of their own, within", testsupport::componentScansJpeg(512, 512),
         (64 * 64 + 2 * 32 * 32) * 128, true},
        {"components in scans of their own, over", testsupport::componentScansJpeg(768, 768),
         (96 * 96 + 2 * 48 * 48) * 128, false},
        {"a few kilobytes declaring 32000 x 32000", testsupport::craftedProgressiveJpeg(32000, 32000),
         4000LL * 4000 * 128, false},
    };
    setImageDecodingWorkLimit(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodingWorkingBytes(c.bytes), c.working);
        EXPECT_EQ(decodedPixelSize(c.bytes).isValid(), c.opens);
        EXPECT_EQ(decodesOf(c.bytes), c.opens ? Everywhere : Nowhere);
    }
    setImageDecodingWorkLimit(1024);
    EXPECT_EQ(imageDecodingWorkLimit(), 1024);
    // At the default bound the crafted file is still refused.
    const QByteArray crafted = testsupport::craftedProgressiveJpeg(32000, 32000);
    EXPECT_LT(crafted.size(), 2048);
    EXPECT_FALSE(decodedPixelSize(crafted).isValid());
    EXPECT_FALSE(initWithData(crafted, true));
}

// Each scan makes the decoder go over its blocks again, and a file can repeat a scan
// thousands of times in a few kilobytes: past the scans and the passes over each block
// that encoders write, a file is refused from its structure, before it is decoded.
TEST(ImageLoading, AProgressiveJPEGIsRefusedPastTheScansAndPassesAnyEncoderWrites) {
    struct Case {
        const char* name;
        int side, repeats;  // a gray picture of six scans, its last repeated
        bool opens;
    } cases[] = {
        {"many scans over few blocks", 256, detail::MaxJPEGScans - 10, true},
        {"more scans than any encoder writes", 256, detail::MaxJPEGScans, false},
        {"passes within those always allowed", 2000, 10, true},
        {"more passes than those always allowed", 2000, 12, false},
        {"twelve passes over each block", 4000, 6, true},
        {"thirteen passes over each block", 4000, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = testsupport::progressiveJpegRepeatingScan(c.side, c.side, c.repeats);
        const detail::JPEGWork work = detail::readJPEGWork(bytes);
        // The walk stops at the first scan past the bound.
        EXPECT_EQ(work.scans, std::min(6 + c.repeats, detail::MaxJPEGScans + 1));
        EXPECT_EQ(work.blockPasses, work.scans * work.blocks);
        EXPECT_EQ(decodedPixelSize(bytes).isValid(), c.opens);
        if (c.opens)
            EXPECT_TRUE(initWithData(bytes, true));
        else
            EXPECT_EQ(decodesOf(bytes), Nowhere);
    }
}

using testsupport::HostileJpeg;
using testsupport::hostileJpeg;

// A JPEG whose frame the walk cannot read is refused by every decoder and by the size
// query, whatever its header declares: nothing of it is reckoned, so nothing of it may be
// decoded. A frame that declares 16000 x 16000 pixels of no component would otherwise be
// admitted at the 8000 x 8000 it reduces to.
TEST(ImageLoading, AJPEGWithNoFrameTheWalkCanReadIsRefused) {
    const QByteArray whole = hostileJpeg({.width = 16, .height = 16, .components = 1, .samples = {60}});
    const qsizetype frame = whole.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    const qsizetype frameLength = 2 + ((qsizetype(uchar(whole[frame + 2])) << 8) | uchar(whole[frame + 3]));
    const QByteArray frameSegment = whole.mid(frame, frameLength);
    // The frame's bytes after its marker: length (2), precision, height (2), width (2),
    // the number of components, then each component's id, sampling and table.
    const auto withFrame = [&](const std::function<void(QByteArray&)>& change) {
        QByteArray changed = whole;
        QByteArray segment = frameSegment;
        change(segment);
        return changed.replace(frame, frameLength, segment);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"start and end markers alone", QByteArray("\xFF\xD8\xFF\xD9", 4)},
        {"a scan with no frame", QByteArray(whole).remove(frame, frameLength)},
        {"a frame of no component declaring 16000 x 16000", withFrame([](QByteArray& f) {
             f[5] = f[7] = char(16000 >> 8);
             f[6] = f[8] = char(16000 & 0xFF);
             f[9] = 0;
         })},
        {"a component sampled 0 times", withFrame([](QByteArray& f) { f[11] = 0; })},
        {"a second frame", QByteArray(whole).insert(frame, frameSegment)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(detail::readJPEGWork(c.bytes).framed);
        EXPECT_FALSE(decodedPixelSize(c.bytes).isValid());
        EXPECT_EQ(decodesOf(c.bytes), Nowhere);
    }
    EXPECT_TRUE(decodedPixelSize(whole).isValid());
    EXPECT_EQ(decodesOf(whole), Everywhere);
}

// Where the decoder only warns and goes on (FF 00 between segments, an application
// segment of length 0, a scan cut off by the end of the file), the walk goes on too:
// the picture is reckoned and bounded as the decoder will read it, never let through
// as a file without a frame. Colour-separated files are held to the same bounds.
TEST(ImageLoading, TheWalkGoesOnWhereTheDecoderGoesOn) {
    constexpr qint64 Block = 128;  // the coefficients of one 8 x 8 block
    struct Case {
        const char* name;
        HostileJpeg spec;
        qint64 working;
        bool opens;
    } cases[] = {
        {"cmyk 16000 x 16000, progressive",
         {.width = 16000, .height = 16000, .components = 4, .progressive = true}, 4 * 2000 * 2000 * Block, false},
        {"the same after FF 00",
         {.width = 16000, .height = 16000, .components = 4, .progressive = true, .strayZero = true},
         4 * 2000 * 2000 * Block, false},
        {"the same after an application segment of length 0",
         {.width = 16000, .height = 16000, .components = 4, .progressive = true, .zeroLengthApp = true},
         4 * 2000 * 2000 * Block, false},
        {"cmyk 12000 x 12000, progressive, cut in its first scan",
         {.width = 12000, .height = 12000, .components = 4, .progressive = true, .cutInScan = 20},
         4 * 1500 * 1500 * Block, false},
        {"cmyk 8000 x 8000 of 12,001 scans after FF 00",
         {.width = 8000, .height = 8000, .components = 4, .progressive = true, .scans = 12001, .strayZero = true},
         4 * 1000 * 1000 * Block, false},
        {"gray 2048 x 2048, progressive, after FF 00 and a segment of length 0",
         {.width = 2048, .height = 2048, .components = 1, .samples = {60}, .progressive = true, .strayZero = true,
          .zeroLengthApp = true},
         256 * 256 * Block, true},
        {"colour 640 x 480, baseline, after FF 00 and a segment of length 0",
         {.width = 640, .height = 480, .strayZero = true, .zeroLengthApp = true}, 0, true},
        {"cmyk 2048 x 2048, baseline, cut short of the bits its blocks need",
         {.width = 2048, .height = 2048, .components = 4, .cutInScan = 1000}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = hostileJpeg(c.spec);
        const detail::JPEGWork work = detail::readJPEGWork(bytes);
        EXPECT_TRUE(work.framed);
        EXPECT_EQ(QSize(work.width, work.height), QSize(c.spec.width, c.spec.height));
        EXPECT_EQ(decodingWorkingBytes(bytes), c.working);
        EXPECT_EQ(decodedPixelSize(bytes).isValid(), c.opens);
        EXPECT_EQ(decodesOf(bytes), c.opens ? Everywhere : Nowhere);
    }
    // A frame whose first scan the walk never reaches is reckoned with every coefficient
    // kept, as the decoder would keep them were the scan to come.
    const QByteArray baseline = hostileJpeg({.width = 1000, .height = 1000, .components = 1});
    const detail::JPEGWork headerOnly = detail::readJPEGWork(baseline.left(baseline.indexOf("\xFF\xDA")));
    EXPECT_TRUE(headerOnly.framed);
    EXPECT_EQ(headerOnly.scans, 0);
    EXPECT_EQ(headerOnly.coefficientBytes, 125 * 125 * Block);
}

// Colour-separated JPEGs are stored inverted, as encoders write them (255: no ink), and
// decode to the colours their inks make, whatever their coding and scale, as the general
// decoder reads them; the picture is our own decoder's, held to its bounds, not the
// general decoder's.
TEST(ImageLoading, ColourSeparatedJPEGsDecodeToTheColoursOfTheirInks) {
    // No cyan, half magenta, all yellow, a little black: an orange of 200, 100, 0.
    const std::array<int, 4> inks{255, 128, 0, 200};
    struct Case {
        const char* name;
        HostileJpeg spec;
        QSize decoded;
    } cases[] = {
        {"baseline", {.width = 40, .height = 24, .components = 4, .samples = inks}, {40, 24}},
        {"progressive", {.width = 40, .height = 24, .components = 4, .samples = inks, .progressive = true}, {40, 24}},
        {"progressive, over the limit: read at a quarter",
         {.width = 1100, .height = 1000, .components = 4, .samples = inks, .progressive = true}, {275, 250}},
    };
    setImageDecodingLimit(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = hostileJpeg(c.spec);
        const ImagePtr image = initWithData(bytes, true);
        ASSERT_TRUE(image);
        const QImage& raster = bitmapImageRep(*image)->bitmap();
        EXPECT_EQ(raster.size(), c.decoded);
        EXPECT_EQ(raster.format(), QImage::Format_RGB888);
        for (const QPoint at : {QPoint(0, 0), QPoint(raster.width() / 2, raster.height() - 1)})
            EXPECT_EQ(raster.pixel(at), qRgb(200, 100, 0));
        if (c.decoded == QSize(c.spec.width, c.spec.height)) {
            EXPECT_TRUE(raster == QImage::fromData(bytes, "jpeg").convertToFormat(QImage::Format_RGB888));
        }
        QImage ours;
        const auto withinLimit = +[](const QSize& size) { return qint64(size.width()) * size.height() * 4 <= 1 << 20; };
        EXPECT_EQ(detail::decodeJPEG(bytes, withinLimit, &ours), detail::DirectDecoding::Decoded);
        EXPECT_TRUE(ours == raster);
    }
    setImageDecodingLimit(256);
}

// A file can chain thousands of comments of 64 KB before an 8 x 8 picture; kept as texts
// beside it they would outweigh any raster. The first comments are kept while they fit
// in 64 KB and 64 texts, the rest left out.
TEST(ImageLoading, TheTextsKeptBesideAJPEGAreBounded) {
    struct Case {
        const char* name;
        int comments, bytes;
        int kept;
    } cases[] = {
        {"a few short comments, all kept", 3, 40, 3},
        {"comments of 2,000 bytes: as many as fit in 64 KB", 200, 2000, 32},
        {"comments of 20 bytes: 64 of them", 1000, 20, 64},
        {"100 comments of 64 KB: the first alone", 100, 65533, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = hostileJpeg(
            {.width = 8, .height = 8, .components = 1, .comments = c.comments, .segmentBytes = c.bytes});
        const ImagePtr image = initWithData(bytes, true);
        ASSERT_TRUE(image);
        const QImage& raster = bitmapImageRep(*image)->bitmap();
        EXPECT_EQ(raster.textKeys().size(), c.kept);
        EXPECT_EQ(raster.text(QStringLiteral("0")).size(), c.bytes - 3);  // the first, whole ("0: " is its key)
        qsizetype kept = 0;
        for (const QString& key : raster.textKeys()) kept += key.size() + raster.text(key).size();
        EXPECT_LE(kept, detail::MaxJPEGCommentBytes);
    }
}

// The decoder is held to the working memory reckoned for the picture: a reckoning that
// missed the coefficients a multi-scan file makes it keep (128 MB here, for a progressive
// gray picture of 8192 x 8192 cut short in its first scan, a file of a few hundred
// bytes) fails the decode when the decoder asks for them, instead of letting it take them.
TEST(ImageLoading, TheDecoderTakesNoMoreWorkingMemoryThanWasReckoned) {
    const QByteArray bytes =
        hostileJpeg({.width = 8192, .height = 8192, .components = 1, .progressive = true, .cutInScan = 10});
    ASSERT_LT(bytes.size(), 1024);
    detail::JPEGWork work = detail::readJPEGWork(bytes);
    ASSERT_EQ(work.coefficientBytes, 1024LL * 1024 * 128);
    const auto eighth = +[](const QSize& size) { return size.width() <= 1024; };
    QImage picture;
    EXPECT_EQ(detail::decodeJPEGWithin(bytes, work, eighth, &picture), detail::DirectDecoding::Decoded);
    EXPECT_EQ(picture.size(), QSize(1024, 1024));
    work.coefficientBytes = 0;
    EXPECT_EQ(detail::decodeJPEGWithin(bytes, work, eighth, &picture), detail::DirectDecoding::Failed);
    EXPECT_TRUE(picture.isNull());
}

// A JPEG file cut short by another program while it is read (here over and over, to 4 KB
// and back to its length) gives what was left: it is read, never mapped, since touching
// a mapping past a file's new end kills the process. Run in a child, which a crash fails.
TEST(ImageLoading, APictureFileShrinkingWhileItIsReadIsNoCrash) {
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("shrinking.jpg"));
    ASSERT_TRUE(testsupport::writeHostileJpeg(jpeg, {.width = 8, .height = 8, .components = 1, .comments = 256}));
    // A format the decoder process reads: its bytes are taken from the file to hand over.
    const QString tiff = dir.filePath(QStringLiteral("shrinking.tif"));
    QImage big(2048, 2048, QImage::Format_ARGB32);
    big.fill(Qt::darkCyan);
    ASSERT_TRUE(big.save(tiff, "tiff"));
    for (const QString& path : {jpeg, tiff}) {
        SCOPED_TRACE(path.toStdString());
        const qint64 length = QFileInfo(path).size();
        ASSERT_GT(length, 8 << 20);
        const std::optional<QByteArray> answer = testsupport::answerInChild([&] {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
            std::atomic<bool> stop{false};
            std::thread shrinker([&] {
                while (!stop.load()) {
                    if (::ftruncate(fd, 4096) != 0 || ::ftruncate(fd, length) != 0) break;
                }
            });
            for (int i = 0; i < 30; ++i) {
                initByReferencingFile(path, true);
                initWithContentsOfFile(path, true);
                thumbnailForFile(path, 64);
            }
            stop.store(true);
            shrinker.join();
            ::close(fd);
            return QByteArray("read");
        });
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, "read");
    }
}

// A JPEG file of any size is decoded by our decoder alone, read whole (here 268 MB of
// comments before an 8 x 8 picture, which the general decoder would keep as 4,100 texts);
// one larger than the working-memory bound is not read at all, whichever way it is asked
// for.
TEST(ImageLoading, AJPEGFileOfAnySizeIsReadByOurDecoderWithinTheWorkingBound) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("comments.jpg"));
    ASSERT_TRUE(testsupport::writeHostileJpeg(path, {.width = 8, .height = 8, .components = 1, .comments = 4100}));
    ASSERT_GT(QFileInfo(path).size(), 256LL << 20);
    const ImagePtr image = initWithContentsOfFile(path, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelSize(*image), QSizeF(8, 8));
    EXPECT_EQ(bitmapImageRep(*image)->bitmap().textKeys().size(), 1);
    setImageDecodingWorkLimit(256);
    EXPECT_FALSE(initWithContentsOfFile(path, true));
    EXPECT_FALSE(initByReferencingFile(path, true));
    EXPECT_FALSE(thumbnailForFile(path, 64));
    setImageDecodingWorkLimit(1024);
}

TEST(ImageLoading, CancellingStopsDecodesUnderWayAndRefusesNewOnes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bmpPath = dir.filePath(QStringLiteral("picture.bmp"));
    ASSERT_TRUE(noisyPicture(96, 64).save(bmpPath, "bmp"));
    const QByteArray pictures[] = {encode(noisyPicture(96, 64), "jpeg"), encode(noisyPicture(96, 64, true), "png"),
                                   encode(noisyPicture(96, 64), "tiff")};
    setImageDecodingCancelled(true);
    for (const QByteArray& bytes : pictures) EXPECT_FALSE(initWithData(bytes, true));
    EXPECT_FALSE(initWithContentsOfFile(bmpPath, true));
    setImageDecodingCancelled(false);
    for (const QByteArray& bytes : pictures) EXPECT_TRUE(initWithData(bytes, true));
    EXPECT_TRUE(initWithContentsOfFile(bmpPath, true));

    // A slow decode (every pass over its blocks the bound allows, over many blocks: about
    // ten times the wait below) stops soon after the cancel, whatever its progress.
    const QByteArray slow = testsupport::progressiveJpegRepeatingScan(4000, 4000, 6);
    ImagePtr decoded = std::make_shared<Image>();
    std::thread decoder([&] { decoded = initWithData(slow, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    setImageDecodingCancelled(true);
    decoder.join();
    setImageDecodingCancelled(false);
    EXPECT_FALSE(decoded);
}

// A PNG chunk: length, type, data and check value.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray typed = QByteArray(type, 4) + data;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : typed) {
        crc ^= std::uint8_t(byte);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    QByteArray out;
    for (std::uint32_t v : {std::uint32_t(data.size()), crc}) {
        if (v == crc) out += typed;
        for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
    }
    return out;
}

// The PNG with a chunk after its header chunk or before its end chunk.
QByteArray withChunk(const QByteArray& png, const QByteArray& chunk, bool beforeEnd = false) {
    const qsizetype at = beforeEnd ? png.size() - 12 : 8 + 25;
    return png.left(at) + chunk + png.mid(at);
}

// Every value's place in the last data chunk's stream, for a damaged check value.
QByteArray withBadStreamCheck(const QByteArray& png) {
    QByteArray out = png;
    const qsizetype idat = out.lastIndexOf("IDAT");
    const qsizetype length = (qsizetype(std::uint8_t(out[idat - 4])) << 24) | (std::uint8_t(out[idat - 3]) << 16) |
                             (std::uint8_t(out[idat - 2]) << 8) | std::uint8_t(out[idat - 1]);
    QByteArray data = out.mid(idat + 4, length);
    data[data.size() - 1] = char(data[data.size() - 1] ^ 0x5A);  // the stream's own check value
    return out.left(idat - 4) + pngChunk("IDAT", data) + out.mid(idat + 8 + length);
}

TEST(ImageLoading, PNGsDecodeAsTheGeneralDecoderReadsThem) {
    // Every PNG, whichever decoder takes it, gives the raster, density, offset, texts
    // and colour space the platform's decoder gives, in the filters' format; and what
    // that decoder refuses is refused.
    // Each colour level at each alpha, in rows of many pixels and in rows of three.
    const auto everyAlpha = [](int width) {
        QImage image(width, (65536 + width - 1) / width, QImage::Format_ARGB32);
        for (int i = 0; i < image.width() * image.height(); ++i) {
            const int c = i & 0xFF, a = (i >> 8) & 0xFF;
            image.setPixel(i % width, i / width, qRgba(c, 255 - c, c ^ a, a));
        }
        return encode(image, "png");
    };
    QImage described = noisyPicture(48, 32, true, 3);
    described.setText(QStringLiteral("Title"), QStringLiteral("Camera"));
    described.setText(QStringLiteral("Comment"), QString(60, u'z'));  // long: compressed
    described.setText(QStringLiteral("Author"), QStringLiteral("\u00e9t\u00e9 \u65e5"));  // not Latin-1
    described.setDotsPerMeterX(11811);
    described.setDotsPerMeterY(5906);
    described.setOffset(QPoint(7, -3));
    QImage profiled = noisyPicture(20, 10);
    profiled.setColorSpace(QColorSpace::DisplayP3);
    QImage gray(40, 30, QImage::Format_Grayscale8);
    gray.fill(90);
    QImage deep = noisyPicture(20, 10, true).convertToFormat(QImage::Format_RGBA64);
    const QByteArray colour = encode(noisyPicture(33, 17, false, 9), "png");
    const QByteArray translucent = encode(noisyPicture(37, 19, true, 4), "png");
    const QByteArray sRGB = pngChunk("sRGB", QByteArray(1, '\0'));
    const QByteArray gamma = pngChunk("gAMA", QByteArray("\0\0\xB1\x8F", 4));
    const QByteArray red = pngChunk("tRNS", QByteArray("\0\xFF\0\0\0\0", 6));
    const QByteArray after = pngChunk("tEXt", QByteArray("Title\0after the pixels", 23));
    struct Case {
        const char* name;
        QByteArray bytes;
        QImage::Format format;  // Format_Invalid: refused
    } cases[] = {
        {"every colour at every alpha", everyAlpha(256), QImage::Format_RGBA8888_Premultiplied},
        {"every colour at every alpha, three a row", everyAlpha(3), QImage::Format_RGBA8888_Premultiplied},
        {"colour", colour, QImage::Format_RGB888},
        {"density, offset, texts", encode(described, "png"), QImage::Format_RGBA8888_Premultiplied},
        {"a text after the pixels", withChunk(encode(described, "png"), after, true),
         QImage::Format_RGBA8888_Premultiplied},
        {"sRGB", withChunk(translucent, sRGB), QImage::Format_RGBA8888_Premultiplied},
        {"gamma", withChunk(colour, gamma), QImage::Format_RGB888},
        {"colour profile", encode(profiled, "png"), QImage::Format_RGB888},
        {"transparent colour", withChunk(colour, red), QImage::Format_RGBA8888_Premultiplied},
        {"gray", encode(gray, "png"), QImage::Format_Grayscale8},
        {"16-bit", encode(deep, "png"), QImage::Format_RGBA8888_Premultiplied},
        {"no check value after the end", translucent.chopped(4), QImage::Format_RGBA8888_Premultiplied},
        {"damaged stream check", withBadStreamCheck(translucent), QImage::Format_Invalid},
        {"damaged chunk check", translucent.left(60) + char(translucent[60] ^ 1) + translucent.mid(61),
         QImage::Format_Invalid},
        {"cut in the pixels", translucent.left(translucent.size() / 2), QImage::Format_Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QImage decoded = QImage::fromData(c.bytes, "png");
        ImagePtr image = initWithData(c.bytes, true);
        if (c.format == QImage::Format_Invalid) {
            EXPECT_TRUE(decoded.isNull());
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_FALSE(decoded.isNull());
        ASSERT_TRUE(image);
        expectSamePicture(bitmapImageRep(*image)->bitmap(), decoded.convertToFormat(c.format));
    }
}

TEST(ImageLoading, DecodingLimitRefusesLargePicturesFromTheirHeader) {
    const QByteArray large = encode(QImage(1200, 1000, QImage::Format_RGB32), "png");  // about 4.6 MB decoded
    ASSERT_TRUE(initWithDownloadedData(large, true));
    setImageDecodingLimit(4);
    EXPECT_EQ(imageDecodingLimit(), 4);
    EXPECT_FALSE(initWithDownloadedData(large, true));
    EXPECT_FALSE(initWithData(large, true));
    EXPECT_TRUE(initWithDownloadedData(encode(QImage(100, 100, QImage::Format_RGB32), "png"), true));
    setImageDecodingLimit(256);
    EXPECT_TRUE(initWithDownloadedData(large, true));
}

// An icon file's directory can say 256 x 256 (or, in ICNS, nothing) over a PNG of any
// size, and a GIF's decoder reports its first frame's size while it makes the screen's:
// each is sized, held to the decoding limit and referenced at the size it decodes at.
TEST(ImageLoading, PicturesAreSizedAtTheSizeTheyDecodeAt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray png = encode(noisyPicture(600, 400, true), "png");
    // A frame of 6 x 4 on a screen of 6 x 21764 (a fuzzer's find): the decoder reports
    // the frame's size and makes the screen's.
    const QByteArray tallScreen = fixtures::file("small-frame-tall-screen.gif");
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize pixels;  // invalid: refused
    } cases[] = {
        {"ico whose one 256 x 256 entry holds a png of 600 x 400", testsupport::iconHolding(png), {600, 400}},
        {"icns holding it", testsupport::icnsHolding(png), {600, 400}},
        {"ico of a 32 x 32 bitmap", encode(noisyPicture(32, 32), "ico"), {32, 32}},
        {"icns holding a JPEG 2000 (no decoder to bound)",
         testsupport::icnsHolding(QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12) + QByteArray(100, '\0')), {}},
        {"ico whose entry lies outside the file", testsupport::iconHolding(png).left(30), {}},
        {"gif whose frame of 6 x 4 lies on a screen of 6 x 21764", tallScreen, {6, 21764}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodedPixelSize(c.bytes), c.pixels);
        const ImagePtr image = initWithData(c.bytes, true);
        ASSERT_EQ(bool(image), c.pixels.isValid());
        const QString path = dir.filePath(QStringLiteral("icon"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        const ImagePtr referenced = initByReferencingFile(path, true);
        ASSERT_EQ(bool(referenced), c.pixels.isValid());
        if (!image) continue;
        EXPECT_EQ(pixelSize(*image), QSizeF(c.pixels));
        EXPECT_EQ(referenced->size(), QSizeF(c.pixels));
        EXPECT_EQ(pixelSize(*referenced), QSizeF(c.pixels));
    }
    // Past the decoding limit by what it holds, an icon is refused from its header.
    setImageDecodingLimit(1);
    for (const QByteArray& icon : {testsupport::iconHolding(encode(noisyPicture(1000, 600), "png")),
                                   testsupport::icnsHolding(encode(noisyPicture(1000, 600), "png"))}) {
        EXPECT_FALSE(decodedPixelSize(icon).isValid());
        EXPECT_FALSE(initWithData(icon, true));
    }
    setImageDecodingLimit(256);
}

TEST(ImageLoading, FilesAndReferencedFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encode(noisyPicture(30, 20), "png"));
    }
    ImagePtr image = initWithContentsOfFile(path, false);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isCachedSeparately());
    EXPECT_EQ(pixelSize(*image), QSizeF(30, 20));
    ImagePtr viaURL = initWithContentsOfURL(Url::fileURLWithPath(path), true);
    ASSERT_TRUE(viaURL);
    EXPECT_EQ(pixelSize(*viaURL), QSizeF(30, 20));
    EXPECT_FALSE(initWithContentsOfURL(Url::fromString("http://camhost/picture.png"), true));
    EXPECT_FALSE(initWithContentsOfURL(Url(), true));

    // A referenced file is read when its pixels are first needed.
    ImagePtr referenced = imageAtPath(path, true);
    ASSERT_TRUE(referenced);
    EXPECT_EQ(referenced->name(), path);
    EXPECT_EQ(referenced->size(), QSizeF(30, 20));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(encode(noisyPicture(50, 40), "png"));
    }
    EXPECT_EQ(pixelSize(*referenced), QSizeF(50, 40));

    // A referenced file that no longer decodes leaves the picture without pixels.
    ImagePtr gone = initByReferencingFile(path, true);
    ASSERT_TRUE(gone);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(isReallyValid(*gone));

    EXPECT_FALSE(initWithContentsOfFile(path, true));
    EXPECT_FALSE(initByReferencingFile(path, true));
    EXPECT_FALSE(imageAtPath(QString(), true));
    EXPECT_FALSE(initWithContentsOfFile(dir.path(), true));
}

// Pictures are read from regular files only, a link to one included, and known by
// their contents whatever their names say (here a PNG behind a ".jpg" name): a pipe
// (which would wait for a writer), a device (/dev/zero has no end), a folder or a link
// to one is no picture, at once, also when a referenced file is replaced by a pipe
// before its pixels are read. Run in a child, which a hang fails.
TEST(ImageLoading, PictureFilesAreRegularFilesOnly) {
    using testsupport::Planted;
    for (const Planted planted : {Planted::Pipe, Planted::LinkToPipe, Planted::LinkToDevice, Planted::Folder,
                                  Planted::LinkToFile}) {
        SCOPED_TRACE(testsupport::describe(planted));
        QTemporaryDir inside, outside;
        const QString path = inside.filePath(QStringLiteral("picture.jpg"));
        ASSERT_TRUE(testsupport::plant(planted, path, outside.path()));
        if (planted == Planted::LinkToFile) {
            QFile kept(testsupport::keptFile(outside.path()));
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
            kept.write(encode(noisyPicture(30, 20), "png"));
        }
        const std::optional<QByteArray> answer = testsupport::answerInChild([&] {
            const auto shown = [](const ImagePtr& image) { return QByteArray(image ? "yes" : "no"); };
            const ImagePtr referenced = imageAtPath(path, false);
            return shown(initWithContentsOfFile(path, false)) + ' ' + shown(initByReferencingFile(path, false)) + ' ' +
                   shown(referenced) + ' ' + (referenced && isReallyValid(*referenced) ? "pixels" : "none");
        });
        ASSERT_TRUE(answer.has_value()) << "the read did not end";
        EXPECT_EQ(*answer, planted == Planted::LinkToFile ? "yes yes yes pixels" : "no no no none");
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encode(noisyPicture(30, 20), "png"));
    }
    const std::optional<QByteArray> answer = testsupport::answerInChild([&] {
        ImagePtr referenced = initByReferencingFile(path, false);
        if (!referenced || !QFile::remove(path) || ::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            return QByteArray("not prepared");
        return QByteArray(isReallyValid(*referenced) ? "pixels" : "none");
    });
    ASSERT_TRUE(answer.has_value()) << "the read did not end";
    EXPECT_EQ(*answer, "none");
}

TEST(ImageLoading, TIFFRepresentationRoundTrips) {
    for (bool alpha : {false, true}) {
        ImagePtr image = initWithDownloadedData(encode(noisyPicture(33, 17, alpha), "png"), true);
        ASSERT_TRUE(image);
        for (bool lzw : {false, true}) {
            const QByteArray tiff = image->TIFFRepresentation(lzw);
            ASSERT_FALSE(tiff.isEmpty());
            EXPECT_EQ(recognizeBitmapFormat(tiff), BitmapFormat::TIFF);
            EXPECT_TRUE(reachesFormatEnd(tiff, BitmapFormat::TIFF));
            ImagePtr back = initWithDownloadedData(tiff, true);
            ASSERT_TRUE(back);
            const QImage a = bitmapImageRep(*image)->bitmap();
            const QImage b = bitmapImageRep(*back)->bitmap().convertToFormat(a.format());
            EXPECT_EQ(a, b);
        }
    }
    EXPECT_TRUE(Image(QSizeF(10, 10)).TIFFRepresentation().isNull());
}

namespace {

ImageRepPtr raster(int width, int height, bool alpha = false, ImageRep::Kind kind = ImageRep::Kind::Bitmap) {
    QImage image(width, height, alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888);
    image.fill(0);
    return ImageRep::makeBitmap(image, kind);
}

ImageRepPtr pdf(const QRectF& bounds = QRectF(5, 6, 70, 80)) {
    return ImageRep::makeScalable(ImageRep::Kind::PDF, bounds, "%PDF");
}

Image imageOf(const QSizeF& size, std::initializer_list<ImageRepPtr> reps) {
    Image image(size);
    for (const ImageRepPtr& rep : reps) image.addRepresentation(rep);
    return image;
}

}  // namespace

TEST(ImageQuestions, PixelSizeTakesTheWidestRepresentation) {
    EXPECT_EQ(pixelSize(imageOf({10, 10}, {raster(100, 50), raster(200, 70)})), QSizeF(200, 70));
    EXPECT_EQ(pixelSize(imageOf({10, 10}, {raster(200, 70), raster(100, 50)})), QSizeF(200, 70));
    EXPECT_EQ(pixelSize(imageOf({10, 10}, {raster(100, 50), raster(100, 60)})), QSizeF(100, 50));
    EXPECT_EQ(pixelSize(imageOf({12, 34}, {})), QSizeF(12, 34));
    EXPECT_EQ(bounds(imageOf({12, 34}, {raster(100, 50)})), QRectF(0, 0, 100, 50));
    EXPECT_EQ(bounds(imageOf({12, 34}, {})), QRectF(0, 0, 12, 34));
    EXPECT_DOUBLE_EQ(aspectRatio(imageOf({30, 20}, {})), 1.5);
    EXPECT_DOUBLE_EQ(aspectRatio(imageOf({30, 0}, {raster(3, 2)})), 0.0);
    EXPECT_FALSE(isReallyValid(imageOf({30, 20}, {})));
    EXPECT_FALSE(isReallyValid(imageOf({0, 20}, {raster(3, 2)})));
    EXPECT_TRUE(isReallyValid(imageOf({30, 20}, {raster(3, 2)})));
}

TEST(ImageQuestions, KindsAndTransparency) {
    const ImageRepPtr eps = ImageRep::makeScalable(ImageRep::Kind::EPS, QRectF(0, 0, 10, 10), "%!PS");
    const ImageRepPtr pict = ImageRep::makeScalable(ImageRep::Kind::PICT, QRectF(0, 0, 10, 10));
    const ImageRepPtr icon = raster(16, 16, true, ImageRep::Kind::IconRefBitmap);
    struct Case {
        const char* name;
        Image image;
        bool bitmap, pdf, eps, pict, scalable, alpha;
    } cases[] = {
        {"nothing", imageOf({10, 10}, {}), false, false, false, false, false, false},
        {"pdf only", imageOf({40, 30}, {pdf()}), false, true, false, false, true, true},
        {"bitmap and cached, opaque", imageOf({4, 4}, {raster(4, 4), raster(4, 4, false, ImageRep::Kind::Cached)}),
         true, false, false, false, false, false},
        {"bitmap and cached with alpha", imageOf({4, 4}, {raster(4, 4), raster(4, 4, true, ImageRep::Kind::Cached)}),
         true, false, false, false, false, true},
        {"cached only", imageOf({4, 4}, {raster(4, 4, false, ImageRep::Kind::Cached)}), false, false, false, false,
         false, false},
        {"bitmap and pdf", imageOf({4, 4}, {raster(4, 4), pdf()}), false, false, false, false, false, true},
        {"bitmap, pdf and eps", imageOf({4, 4}, {raster(4, 4), pdf(), eps}), false, true, false, false, true, true},
        {"eps only", imageOf({4, 4}, {eps}), false, true, true, false, true, true},
        {"pict only", imageOf({4, 4}, {pict}), false, false, false, true, true, true},
        {"icon bitmap is a bitmap", imageOf({4, 4}, {raster(4, 4), icon}), true, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isBitmapImage(c.image), c.bitmap);
        EXPECT_EQ(isPDFImage(c.image), c.pdf);
        EXPECT_EQ(isEPSImage(c.image), c.eps);
        EXPECT_EQ(isPICTImage(c.image), c.pict);
        EXPECT_EQ(isScalableImage(c.image), c.scalable);
        EXPECT_EQ(hasAlpha(c.image), c.alpha);
    }
    EXPECT_TRUE(isIconRefBitmapImage(imageOf({4, 4}, {icon})));
    EXPECT_FALSE(isIconRefBitmapImage(imageOf({4, 4}, {raster(4, 4), icon})));
}

TEST(ImageQuestions, RepresentationLookupsAndPDFForms) {
    const ImageRepPtr first = raster(4, 4), last = raster(8, 8), cached = raster(2, 2, false, ImageRep::Kind::Cached);
    const ImageRepPtr eps = ImageRep::makeScalable(ImageRep::Kind::EPS, QRectF(0, 0, 10, 10), "%!PS");
    Image image = imageOf({8, 8}, {first, cached, last, eps});
    EXPECT_EQ(bitmapImageRep(image), last);
    EXPECT_EQ(cachedImageRep(image), cached);
    EXPECT_EQ(EPSImageRep(image), eps);
    EXPECT_EQ(PICTImageRep(image), nullptr);
    EXPECT_EQ(iconRefBitmapImageRep(image), nullptr);

    // An EPS form without its PDF form: no PDF, zero bounds.
    EXPECT_EQ(PDFImageRep(image), nullptr);
    EXPECT_TRUE(PDFRepresentation(*eps).isNull());
    EXPECT_EQ(bounds(imageOf({8, 8}, {eps})), QRectF());
    const ImageRepPtr form = pdf(QRectF(1, 2, 3, 4));
    eps->setPDFForm(form);
    EXPECT_EQ(PDFImageRep(image), form);
    EXPECT_EQ(PDFRepresentation(*eps), QByteArray("%PDF"));
    EXPECT_EQ(bounds(imageOf({8, 8}, {raster(100, 100), eps})), QRectF(1, 2, 3, 4));
    // A PDF representation of the image itself comes before an EPS form.
    const ImageRepPtr own = pdf(QRectF(0, 0, 9, 9));
    image.addRepresentation(own);
    EXPECT_EQ(PDFImageRep(image), own);
    EXPECT_EQ(bounds(imageOf({8, 8}, {own, eps})), QRectF(0, 0, 9, 9));

    removeAllRepresentations(image);
    EXPECT_TRUE(image.representations().isEmpty());
    EXPECT_EQ(bitmapImageRep(image), nullptr);
    EXPECT_FALSE(hasAlpha(image));
}

TEST(ImageQuestions, CopiesDoNotShareChanges) {
    Image image = imageOf({4, 4}, {raster(4, 4)});
    image.setFlipped(true);
    const ImagePtr copy = image.copy();
    ASSERT_EQ(copy->representations().size(), 1);
    EXPECT_TRUE(copy->isFlipped());
    EXPECT_NE(copy->representations()[0], image.representations()[0]);
    copy->representations()[0]->bitmap().fill(Qt::white);
    EXPECT_EQ(bitmapImageRep(image)->bitmap().pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(bitmapImageRep(*copy)->bitmap().pixel(0, 0), qRgb(255, 255, 255));
}

TEST(ImageLoadingThreads, DecodesOnManyThreadsAtOnce) {
    const std::vector<Whole> pictures = wholePictures();
    std::vector<std::thread> threads;
    std::vector<int> decoded(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (const Whole& whole : pictures) {
                    ImagePtr image = initWithDownloadedData(whole.bytes, true);
                    if (image && pixelSize(*image) == QSizeF(whole.pixels)) ++decoded[t];
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int count : decoded) EXPECT_EQ(count, int(pictures.size()) * 3);
}

}  // namespace image_loading_test
