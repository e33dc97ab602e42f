#include "images/PlainTIFF.h"

#include "images/ImageLoading.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvel;

namespace plain_tiff_test {

// A raster whose every pixel differs from its neighbours, of an odd width so that its
// rows are padded in memory and not in the file.
QImage pattern(QImage::Format format, int width = 37, int height = 23) {
    QImage raster(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) raster.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) & 255, 40 + (x + y) % 200));
    }
    return raster.convertToFormat(format);
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each of the filters' formats comes back as it went, from bytes and from a file, and
// is a TIFF other readers (the general decoder here) take.
TEST(PlainTIFF, EachRasterFormatComesBackAsItWent) {
    QTemporaryDir dir;
    const QImage::Format formats[] = {QImage::Format_Grayscale8, QImage::Format_RGB888,
                                      QImage::Format_RGBA8888_Premultiplied};
    for (const QImage::Format format : formats) {
        SCOPED_TRACE(format);
        const QImage raster = pattern(format);
        const QByteArray bytes = plainTIFF(raster);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(plainTIFFRaster(bytes), raster);
        const QString path = dir.filePath(QStringLiteral("swap.image"));
        ASSERT_TRUE(write(path, bytes));
        const QImage back = readPlainTIFFFile(path);
        EXPECT_EQ(back.format(), format);
        EXPECT_EQ(back, raster);
        const ImagePtr decoded = initWithData(bytes, false);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(bitmapImageRep(*decoded)->bitmap().convertToFormat(format), raster);
    }
    // A raster in another format is kept in the one of the filters' it normalises to.
    const QImage other = pattern(QImage::Format_ARGB32);
    EXPECT_EQ(plainTIFFRaster(plainTIFF(other)), other.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
    EXPECT_TRUE(plainTIFF(QImage()).isEmpty());
}

void put32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// Anything but the layout, to the byte, is refused from bytes and from a file: short or
// long files, another byte order, compression, depth, photometric reading, strip place,
// a second directory, no pixels, a size over the decoding limit, Qt's own TIFF of the
// same raster; and what is no regular file is not waited for.
TEST(PlainTIFF, AnythingElseIsRefused) {
    QTemporaryDir dir;
    const QByteArray rgb = plainTIFF(pattern(QImage::Format_RGB888, 5, 4));
    const QByteArray rgba = plainTIFF(pattern(QImage::Format_RGBA8888_Premultiplied, 5, 4));
    // Entries start at byte 10, twelve bytes each; a value stands 8 bytes into its entry.
    const auto entryValue = [](int entry) { return 10 + 12 * entry + 8; };
    const auto changed = [](QByteArray bytes, qsizetype at, quint32 value) {
        put32(bytes, at, value);
        return bytes;
    };
    QByteArray qtTIFF;
    {
        QFile out(dir.filePath(QStringLiteral("qt.tiff")));
        ASSERT_TRUE(pattern(QImage::Format_RGB888, 5, 4).save(&out, "TIFF"));
        out.close();
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        qtTIFF = out.readAll();
    }
    QByteArray bigEndian = rgb;
    bigEndian[0] = bigEndian[1] = 'M';
    QByteArray unassociated = rgba;
    unassociated[entryValue(10)] = 2;
    const struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"the header alone", rgb.first(140)},
        {"a byte short", rgb.chopped(1)},
        {"a byte long", rgb + '\0'},
        {"big-endian", bigEndian},
        {"compressed", changed(rgb, entryValue(3), 5)},
        {"sixteen bits a sample", changed(rgb, 134, 0x00100010)},
        {"gray read as RGB", changed(rgb, entryValue(4), 1)},
        {"the strip elsewhere", changed(rgb, entryValue(5), 142)},
        {"rows in several strips", changed(rgb, entryValue(7), 2)},
        {"a second directory", changed(rgb, 10 + 12 * 10, 8)},
        {"no width", changed(rgb, entryValue(0), 0)},
        {"wider than its samples", changed(rgb, entryValue(0), 6)},
        {"over the decoding limit", changed(changed(rgb, entryValue(0), 65000), entryValue(1), 65000)},
        {"alpha not premultiplied", unassociated},
        {"Qt's own TIFF", qtTIFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(plainTIFFRaster(c.bytes).isNull());
        const QString path = dir.filePath(QStringLiteral("crafted.image"));
        ASSERT_TRUE(write(path, c.bytes));
        EXPECT_TRUE(readPlainTIFFFile(path).isNull());
        EXPECT_FALSE(initWithPlainTIFFFile(path, true));
    }
    ASSERT_FALSE(plainTIFFRaster(rgb).isNull());
    const QString fifo = dir.filePath(QStringLiteral("fifo.image"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(readPlainTIFFFile(fifo).isNull());
    EXPECT_TRUE(readPlainTIFFFile(dir.path()).isNull());
    EXPECT_TRUE(readPlainTIFFFile(dir.filePath(QStringLiteral("missing"))).isNull());
}

}  // namespace plain_tiff_test
