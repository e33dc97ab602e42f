#include "platform/FileNames.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orvel;

// Every name the system may hold comes back as the same bytes; one that is UTF-8 reads
// as Qt reads it, and only bytes outside a valid sequence are kept apart. It is shown as
// Qt shows it.
TEST(FileNames, EveryNameConvertsBackToItsBytes) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool undecoded;
    };
    const Case cases[] = {
        {"plain", "picture.png", false},
        {"UTF-8 with a pair", "caf\xc3\xa9 \xf0\x9f\x93\xb7.png", false},
        {"two bytes that are no UTF-8", "bad\xff\xfe.png", true},
        {"Latin-1", "\xe9t\xe9.jpg", true},
        {"an overlong slash", "a\xc0\xaf" "b", true},
        {"an encoded surrogate", "\xed\xb2\x80", true},
        {"a sequence cut short", "x\xe2\x82", true},
        {"a continuation byte alone", "\x80", true},
        {"a pair beside a stray byte", "\xf0\x9f\x93\xb7\xb7", true},
        {"past U+10FFFF", "\xf4\x90\x80\x80", true},
    };
    for (const Case& c : cases) {
        const QString name = decodeFileName(c.bytes);
        EXPECT_EQ(encodeFileName(name), c.bytes) << c.what;
        EXPECT_EQ(holdsUndecodedBytes(name), c.undecoded) << c.what;
        // Shown as Qt shows it, a replacement character where Qt puts one.
        EXPECT_EQ(fileNameAsShown(name), QFile::decodeName(c.bytes)) << c.what;
        if (!c.undecoded) {
            EXPECT_EQ(name, QFile::decodeName(c.bytes)) << c.what;
        }
    }
    EXPECT_EQ(decodeFileName("bad\xff\xfe.png"), QStringLiteral("bad") + QChar(0xDCFF) + QChar(0xDCFE) + QStringLiteral(".png"));
    // A lone surrogate no name decodes to names no file: it is not taken for a byte.
    EXPECT_FALSE(holdsUndecodedBytes(QString(QChar(0xD800))));
    EXPECT_FALSE(holdsUndecodedBytes(QString(QChar(0xDC7F))));
}
