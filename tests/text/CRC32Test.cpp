/*
 * Pins the table-driven CRC-32 to known values for bytes, UTF-16 units and files. The register
 * starts at 0 and is not inverted at the end, so "123456789" gives 0x2DFD2D88 and not the usual
 * 0xCBF43926.
 */
#include "text/CRC32.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace orvel;

TEST(CRC32, GoldenValues) {
    EXPECT_EQ(CRC32_TAB[1], 0x77073096u);
    EXPECT_EQ(CRC32_TAB[255], 0x2D02EF8Du);
    EXPECT_EQ(CRC32("123456789", 9), 0x2DFD2D88u);
    EXPECT_EQ(CRC32("abc", 3), 0xCA6598D0u);
    // Units are fed high byte first, so "abc" goes in as 00 61 00 62 00 63 and differs from the
    // byte form above.
    EXPECT_EQ(crc32(u"abc"), 0x3BBA7151u);
    EXPECT_EQ(crc32(u"ABC"), 0xF958387Du);
    EXPECT_EQ(crc32(u"a"), 0x3AB551CEu);
    EXPECT_EQ(CRC32("a", 1), 0x3AB551CEu);  // leading zero bytes change nothing
    EXPECT_EQ(caseInsensitiveCrc32ByRemovingNonAlphaNumericCharacters(u"a-b c"), 0xF958387Du);
    EXPECT_EQ(caseInsensitiveCrc32ByRemovingNonAlphaNumericCharacters(u"--"), 0u);
    EXPECT_EQ(crc32UsingConversionTable(u"abc", upperCharsTable()), 0xF958387Du);
    EXPECT_EQ(crc32(QString()), 0u);
    EXPECT_EQ(crc32(QByteArray()), 0u);
    EXPECT_EQ(CRC32(nullptr, 5), 0u);
    EXPECT_EQ(crc32(QByteArray("123456789")), 0x2DFD2D88u);
}

TEST(CRC32, MatchesTheTableLoopOnLongInput) {
    // The unit forms are chunked; a long string crosses many chunk boundaries.
    QString text;
    // The units stay below 0xD020, clear of the surrogates, and vary in both bytes.
    for (int i = 0; i < 3000; ++i) text.append(QChar(static_cast<char16_t>(0x20 + (i * 7919) % 0xD000)));
    std::uint32_t expected = 0;
    for (QChar c : text) {
        for (unsigned char byte : {static_cast<unsigned char>(c.unicode() >> 8), static_cast<unsigned char>(c.unicode())}) {
            expected = (expected >> 8) ^ CRC32_TAB[(expected ^ byte) & 0xFF];
        }
    }
    EXPECT_EQ(crc32(text), expected);
}

TEST(CRC32, Files) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("digits"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("123456789");
    // Closing flushes the buffered bytes, so the read by path sees all nine.
    f.close();
    EXPECT_EQ(crc32ForFileAtPath(path), 0x2DFD2D88u);
    EXPECT_EQ(crc32ForFileAtPath(dir.filePath(QStringLiteral("missing"))), 0u);
    EXPECT_EQ(crc32ForFileAtPath(QString()), 0u);
}
