#include "platform/Format.h"
#include "platform/Foundation.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

using namespace orvel;

TEST(Format, RendersTheSystemsConversions) {
    struct Case {
        QString expected;
        QString actual;
    };
    const Case cases[] = {
        {"Failed: http://x/y", format(u"Failed: %@", QStringLiteral("http://x/y"))},
        {"Failed: a b", format(u"Failed: %@", u"a b")},
        {"%@ 5", format(u"%%@ %d", 5)},
        {"000042", format(u"%06d", 42)},
        {"2dfd2d88", format(u"%08x", 0x2DFD2D88u)},
        {"0000000a", format(u"%08x", 10)},
        {"3.14", format(u"%.2f", 3.14159)},
        {"-7 18446744073709551615", format(u"%ld %lu", -7L, ~0UL)},
        {"bytes", format(u"%s", "bytes")},
        {"x", format(u"%C", u'x')},
        {"Pasteboard-3", format(u"Pasteboard-%d", 3)},
        {"  ab|ab  ", format(u"%4@|%-4@", QStringLiteral("ab"), QStringLiteral("ab"))},
        {"b a", format(u"%2$@ %1$@", QStringLiteral("a"), QStringLiteral("b"))},
        {"(null)", format(u"%@", QString())},
        {"12.5 1", format(u"%@ %@", 12.5, true)},
        {"0.04", format(u"%@", QVariant::fromValue(0.04f))},
        {"missing: ", format(u"missing: %@")},
        {"100%", format(u"100%%")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Format, DescribesCollections) {
    EXPECT_EQ(describe(QVariantList{QStringLiteral("a"), 2}), QStringLiteral("(\n    a,\n    2\n)"));
    EXPECT_EQ(describe(QVariantMap{{QStringLiteral("Key"), QStringLiteral("two words")}}),
              QStringLiteral("{\n    Key = \"two words\";\n}"));
}

TEST(Format, FormatTextInArgumentsIsNotInterpreted) {
    // An argument that itself looks like a format is rendered as it stands.
    EXPECT_EQ(format(u"%@", QStringLiteral("%s%n%@")), QStringLiteral("%s%n%@"));
}

namespace {
QString lastLine;
void keepLastLine(const QString& line) { lastLine = line; }
}  // namespace

TEST(Log, GoesThroughTheSink) {
    setLogSink(keepLastLine);
    logFormat(u"%@ (%@):\n%@\n%@", QStringLiteral("op"), QStringLiteral("Class"), QStringLiteral("Name"),
              QStringLiteral("reason"));
    setLogSink(nullptr);
    EXPECT_EQ(lastLine, QStringLiteral("op (Class):\nName\nreason"));
}

TEST(Foundation, EmptyStringAndRanges) {
    EXPECT_FALSE(emptyString.isNull());
    EXPECT_TRUE(emptyString.isEmpty());
    EXPECT_FALSE(NotFoundRange.found());
    EXPECT_EQ(NotFound, std::numeric_limits<qint64>::max());
    EXPECT_EQ((Range{2, 3}.end()), 5);
}
