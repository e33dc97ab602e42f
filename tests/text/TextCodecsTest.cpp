#include "text/TextCodecs.h"

#include "platform/Log.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace orvel;

TEST(TextCodecs, Base64RoundTripsWithoutPadding) {
    struct Case {
        QString text, encoded;
    } cases[] = {
        {"a", "YQ"},
        {"ab", "YWI"},
        {"abc", "YWJj"},
        {"\u00E9t\u00E9", "w6l0w6k"},
        {"a\u0000b", "YQ"},  // the UTF-8 form ends at its first NUL
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodebase64(c.text), c.encoded);
        EXPECT_EQ(decodebase64(c.encoded), c.text.left(c.text.indexOf(QChar(0)) < 0 ? c.text.size() : 1));
    }
    const QString empty = QStringLiteral("");
    EXPECT_EQ(encodebase64(empty).constData(), empty.constData());
}

TEST(TextCodecs, Base64DecodingRules) {
    struct Case {
        QString encoded;
        QString text;  // null: no string
    } cases[] = {
        {"YWI=", "ab"},               // the padded form gives the same text
        {"YWJj\nZGVm", QString()},    // a line break counts as zero bits: the rest decodes wrongly
        {"\u0159WI", "ab"},          // U+0159 counts by its low byte, "Y"
        {"AAAA", QString()},          // no byte results
        {"/w", QString()},            // 0xFF is not UTF-8
    };
    for (const Case& c : cases) {
        const QString decoded = decodebase64(c.encoded);
        EXPECT_EQ(decoded.isNull(), c.text.isNull()) << c.encoded.toStdString();
        EXPECT_EQ(decoded, c.text) << c.encoded.toStdString();
    }
    EXPECT_EQ(decodebase64UsingEncoding(QStringLiteral("/w"), TextEncodings::ISOLatin1), QStringLiteral("\u00FF"));
    EXPECT_TRUE(decodebase64UsingEncoding(QStringLiteral("YQ"), 0).isNull());
    EXPECT_TRUE(decodebase64(QString()).isNull());
}

TEST(TextCodecs, Rotation) {
    const QString text = QStringLiteral("Hello, World! z\u00E9");
    EXPECT_EQ(stringByRotating13(text), QStringLiteral("Uryyb, Jbeyq! m\u00E9"));
    EXPECT_EQ(stringByRotating13(stringByRotating13(text)), text);
    EXPECT_EQ(stringByRotating(text, 27), stringByRotating(text, 1));
    EXPECT_EQ(stringByRotating(QStringLiteral("zZ"), 1), QStringLiteral("aA"));
    EXPECT_EQ(stringByRotating(text, 26).constData(), text.constData());
    EXPECT_EQ(stringByRotating(QStringLiteral("a"), ~quint64(0)), QStringLiteral("p"));  // 2^64-1 mod 26 is 15
    EXPECT_TRUE(stringByRotating13(QString()).isNull());
}

TEST(TextCodecs, Ligatures) {
    QString s = QStringLiteral("o\uFB03ce \u0132sselmeer \uFB05 \uFB06 \uFB00\uFB01\uFB02\uFB04 \u0133");
    convertLigaturesToCharacters(s);
    EXPECT_EQ(s, QStringLiteral("office IJsselmeer ft st fffiflffl ij"));
    QString plain = QStringLiteral("plain \u00E6");
    const QChar* before = plain.constData();
    convertLigaturesToCharacters(plain);
    EXPECT_EQ(plain.constData(), before);
}

TEST(TextCodecs, IntegerAndTruthValues) {
    struct Case {
        const char16_t* text;
        qint64 integer;
        bool truth;
    } cases[] = {
        {u" 12", 12, true},     {u"-1", -1, true},        {u"YES", 0, true},     {u"On", 0, true},
        {u"true", 0, true},     {u"Y", 0, false},         {u"t", 0, false},      {u"yes ", 0, false},
        {u"0.9", 0, false},     {u"0", 0, false},         {u"", 0, false},       {u"\n\t+7x", 7, true},
        {u"- 5", 0, false},     {u"00", 0, false},        {u"99999999999999999999", INT64_MAX, true},
        {u"-9223372036854775808", INT64_MIN, true},       {u"-99999999999999999999", INT64_MIN, true},
    };
    for (const Case& c : cases) {
        const QStringView text(c.text);
        EXPECT_EQ(integerValue(text), c.integer) << text.toString().toStdString();
        EXPECT_EQ(boolValue(text), c.truth) << text.toString().toStdString();
    }
}

namespace {

using testsupport::captureLog;
using testsupport::logged;
}  // namespace

TEST(TextCodecs, Dumps) {
    setLogSink(captureLog);
    logged.clear();
    dump(QStringLiteral("abcdefghijklm"));
    dump(QStringLiteral("ab"));
    dump(QString());
    dumpAsArray(QStringLiteral("x"));
    dumpAsArray(QStringLiteral("abcdefghi"));
    dumpAsArray(QString());
    setLogSink(nullptr);
    ASSERT_EQ(logged.size(), 4);
    EXPECT_EQ(logged[0],
              QStringLiteral("\nabcdefghijkl: 0061 0062 0063 0064 0065 0066 0067 0068 0069 006a 006b 006c \n"
                             "m           : 006d \n\n"));
    EXPECT_EQ(logged[1], QStringLiteral("ab          : 0061 0062 \n"));
    EXPECT_EQ(logged[2], QStringLiteral("\nx:\nunichar string[] = {\n\t0x0078\n};\n "));
    EXPECT_EQ(logged[3], QStringLiteral("\nabcdefghi:\nunichar string[] = {\n\t0x0061, 0x0062, 0x0063, 0x0064, "
                                        "0x0065, 0x0066, 0x0067, 0x0068,\n\t0x0069\n};\n "));
}
