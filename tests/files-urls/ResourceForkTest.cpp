#include "FileTestSupport.h"

#include "files-urls/ExtendedAttributes.h"
#include "files-urls/ResourceFork.h"

#include <QtEndian>

#include <thread>
#include <vector>

using namespace orvel;

namespace {

class ResourceForkTest : public testsupport::FileTest {};

void put16(QByteArray& b, qsizetype at, quint16 v) { qToBigEndian(v, b.data() + at); }
void put32(QByteArray& b, qsizetype at, quint32 v) { qToBigEndian(v, b.data() + at); }

// A classic image written by hand: one 'STR ' type with a named resource (ID -1,
// attributes 0x20) and an unnamed one, data where the classic layout puts it.
QByteArray handMadeImage() {
    QByteArray data;
    data.append(QByteArray("\x00\x00\x00\x03" "abc", 7));
    data.append(QByteArray("\x00\x00\x00\x02" "xy", 6));
    const qsizetype mapOffset = 256 + data.size();
    QByteArray map(28 + 2 + 8 + 2 * 12, '\0');
    put16(map, 24, 28);               // type list
    put16(map, 26, quint16(map.size()));  // name list
    put16(map, 28, 0);                // one type
    put32(map, 30, fourCharCode("STR "));
    put16(map, 34, 1);                // two resources
    put16(map, 36, 10);               // references after the type list's count and entry
    put16(map, 38, quint16(-1));
    put16(map, 40, 0);                // name at 0
    put32(map, 42, 0x20000000);
    put16(map, 50, 7);
    put16(map, 52, 0xFFFF);           // no name
    put32(map, 54, 7);
    map.append(QByteArray("\x04name", 5));
    QByteArray image(256, '\0');
    image.append(data);
    image.append(map);
    put32(image, 0, 256);
    put32(image, 4, quint32(mapOffset));
    put32(image, 8, quint32(data.size()));
    put32(image, 12, quint32(map.size()));
    image.replace(mapOffset, 16, image.left(16));
    return image;
}

}  // namespace

TEST_F(ResourceForkTest, ImageReadsTheClassicLayoutAndWritesItBackUnchanged) {
    const std::optional<ResourceForkImage> image = ResourceForkImage::fromData(handMadeImage());
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->resources().size(), 2);
    const Resource& named = image->resources()[0];
    EXPECT_EQ(named.type, fourCharCode("STR "));
    EXPECT_EQ(named.id, -1);
    EXPECT_EQ(named.attributes, 0x20);
    EXPECT_EQ(named.name, "name");
    EXPECT_EQ(named.data, "abc");
    EXPECT_TRUE(image->resources()[1].name.isNull());
    EXPECT_EQ(image->find(fourCharCode("STR "), 7)->data, "xy");
    EXPECT_EQ(image->data(), handMadeImage());

    const ResourceForkImage empty;
    const QByteArray emptyImage = empty.data();
    EXPECT_EQ(emptyImage.size(), 256 + 30);
    ASSERT_TRUE(ResourceForkImage::fromData(emptyImage).has_value());
    EXPECT_TRUE(ResourceForkImage::fromData(emptyImage)->resources().isEmpty());
}

TEST_F(ResourceForkTest, DamagedImagesAreRefusedWhole) {
    const QByteArray good = handMadeImage();
    const qsizetype map = 256 + 13;
    struct Case {
        const char* what;
        qsizetype at;
        int width;
        quint32 value;
    } cases[] = {
        {"map beyond the end", 4, 32, quint32(good.size())},
        {"data longer than the image", 8, 32, 0x7FFFFFF0},
        {"map too short", 12, 32, 10},
        {"type list outside the map", map + 24, 16, 0x4000},
        {"references outside the map", map + 36, 16, 0x0400},
        {"more resources than references fit", map + 34, 16, 0x00FF},
        {"resource data beyond the data", map + 42, 32, 0x0000000C},
        {"resource length beyond the data", 256, 32, 0x00001000},
        {"name beyond the map", map + 40, 16, 0x0100},
        {"a second type read from the references", map + 28, 16, 0x0001},
    };
    for (const Case& c : cases) {
        QByteArray bad = good;
        if (c.width == 32) put32(bad, c.at, c.value);
        else put16(bad, c.at, quint16(c.value));
        EXPECT_FALSE(ResourceForkImage::fromData(bad).has_value()) << c.what;
    }
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_FALSE(ResourceForkImage::fromData(good.left(n)).has_value()) << n;

    // A type listed twice.
    ResourceForkImage two;
    two.add(fourCharCode("AAAA"), 1, "a");
    two.add(fourCharCode("BBBB"), 1, "b");
    QByteArray twice = two.data();
    ASSERT_TRUE(ResourceForkImage::fromData(twice).has_value());
    const qsizetype typeList = qFromBigEndian<quint32>(twice.constData() + 4) + 28;
    ASSERT_EQ(qFromBigEndian<quint32>(twice.constData() + typeList + 2 + 8), fourCharCode("BBBB"));
    put32(twice, typeList + 2 + 8, fourCharCode("AAAA"));
    EXPECT_FALSE(ResourceForkImage::fromData(twice).has_value());
}

TEST_F(ResourceForkTest, ForkWrittenAndReadBack) {
    REQUIRE_USER_ATTRIBUTES();
    const QString file = path("file");
    EXPECT_EQ(ResourceFork::resourceForkForReadingAtPath(path("missing")), nullptr);
    {
        std::unique_ptr<ResourceFork> fork = ResourceFork::resourceForkForWritingAtPath(file);
        ASSERT_NE(fork, nullptr);
        EXPECT_GT(fork->refNum(), 0);
        EXPECT_TRUE(fork->addData("first", fourCharCode("TEXT"), 256));
        EXPECT_TRUE(fork->addData("url bytes", fourCharCode("url "), 256));
        EXPECT_TRUE(fork->addData(QByteArray(""), fourCharCode("TEXT"), 300));
        EXPECT_TRUE(fork->addData("replaced", fourCharCode("TEXT"), 256));
        EXPECT_TRUE(fork->addString(QStringLiteral("abc"), fourCharCode("STR "), 1));
        EXPECT_FALSE(fork->addString(QString(256, u'x'), fourCharCode("STR "), 2));
        EXPECT_TRUE(fork->addString(QString(255, u'x'), fourCharCode("STR "), 3));
        EXPECT_TRUE(fork->addString(QStringLiteral("aé"), fourCharCode("STR "), 4));
        EXPECT_FALSE(fork->addData(QByteArray(), fourCharCode("TEXT"), 1));
        EXPECT_TRUE(fork->removeType(fourCharCode("NONE"), 1));
    }
    EXPECT_TRUE(QFileInfo(file).isFile());  // the writer made the file

    std::unique_ptr<ResourceFork> fork = ResourceFork::resourceForkForReadingAtPath(file);
    ASSERT_NE(fork, nullptr);
    EXPECT_EQ(fork->dataForType(fourCharCode("TEXT"), 256), "replaced");
    EXPECT_EQ(fork->dataForType(fourCharCode("url "), 256), "url bytes");
    EXPECT_EQ(fork->dataForType(fourCharCode("STR "), 1), QByteArray("\x03" "abc"));
    EXPECT_EQ(fork->dataForType(fourCharCode("STR "), 3).size(), 256);
    EXPECT_EQ(fork->dataForType(fourCharCode("STR "), 4), QByteArray("\x02" "a?"));
    EXPECT_TRUE(fork->dataForType(fourCharCode("STR "), 2).isNull());
    const QByteArray empty = fork->dataForType(fourCharCode("TEXT"), 300);
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    // A replaced resource goes after the others of its type.
    EXPECT_EQ(fork->firstDataForType(fourCharCode("TEXT")), "");
    EXPECT_FALSE(fork->addData("x", fourCharCode("TEXT"), 256));  // read-only

    // The stored image reads back to the same resources and the same bytes.
    const QByteArray stored = *extendedAttributeData(file, ResourceForkAttribute);
    const std::optional<ResourceForkImage> image = ResourceForkImage::fromData(stored);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->resources().size(), 6);
    EXPECT_EQ(image->data(), stored);

    std::unique_ptr<ResourceFork> writer = ResourceFork::resourceForkForWritingAtPath(file);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->removeType(fourCharCode("TEXT"), 256));
    EXPECT_TRUE(fork->dataForType(fourCharCode("TEXT"), 256).isNull());  // seen by the other fork
    EXPECT_EQ(fork->firstDataForType(fourCharCode("TEXT")), "");
}

TEST_F(ResourceForkTest, WritingRefusesWhatItCannotKeep) {
    REQUIRE_USER_ATTRIBUTES();
    const QString file = write("file", "data");
    EXPECT_EQ(ResourceFork::resourceForkForReadingAtPath(file), nullptr);  // no fork yet
    std::unique_ptr<ResourceFork> fork = ResourceFork::resourceForkForWritingAtPath(file);
    ASSERT_NE(fork, nullptr);
    EXPECT_TRUE(fork->addData("small", fourCharCode("TEXT"), 1));
    EXPECT_FALSE(fork->addData(QByteArray(70000, 'x'), fourCharCode("TEXT"), 1));  // larger than any attribute
    EXPECT_EQ(fork->dataForType(fourCharCode("TEXT"), 1), "small");
    EXPECT_EQ(read(file), "data");  // the data fork is untouched

    EXPECT_EQ(ResourceFork::resourceForkForWritingAtPath(path("no/folder/file")), nullptr);
    EXPECT_EQ(ResourceFork::resourceForkForWritingAtPath(path(QString(256, u'n'))), nullptr);
    EXPECT_EQ(ResourceFork::resourceForkForWritingAtPath(root()), nullptr);
    link(path("nowhere"), QStringLiteral("dangling"));
    EXPECT_EQ(ResourceFork::resourceForkForWritingAtPath(path("dangling")), nullptr);
    EXPECT_FALSE(QFileInfo::exists(path("nowhere")));

    const QString damaged = write("damaged");
    ASSERT_TRUE(setExtendedAttributeData(damaged, ResourceForkAttribute, QByteArray("garbage")));
    EXPECT_EQ(ResourceFork::resourceForkForReadingAtPath(damaged), nullptr);
    EXPECT_EQ(ResourceFork::resourceForkForWritingAtPath(damaged), nullptr);
    EXPECT_EQ(*extendedAttributeData(damaged, ResourceForkAttribute), "garbage");
}

// Forks of one file opened on several threads at once lose none of each other's resources.
class ResourceForkThreads : public testsupport::FileTest {};

TEST_F(ResourceForkThreads, ConcurrentWritersKeepEveryResource) {
    REQUIRE_USER_ATTRIBUTES();
    const QString file = write("shared");
    constexpr int Threads = 8, PerThread = 10;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&, t] {
            std::unique_ptr<ResourceFork> fork = ResourceFork::resourceForkForWritingAtPath(file);
            ASSERT_NE(fork, nullptr);
            for (int i = 0; i < PerThread; ++i)
                EXPECT_TRUE(fork->addData(QByteArray::number(t * 100 + i), fourCharCode("DATA"), qint16(t * 100 + i)));
        });
    }
    for (std::thread& writer : writers) writer.join();
    std::unique_ptr<ResourceFork> fork = ResourceFork::resourceForkForReadingAtPath(file);
    ASSERT_NE(fork, nullptr);
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < PerThread; ++i)
            EXPECT_EQ(fork->dataForType(fourCharCode("DATA"), qint16(t * 100 + i)), QByteArray::number(t * 100 + i));
}
