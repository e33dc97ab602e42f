#include "platform/Log.h"
#include "platform/ObjectValues.h"

#include "support/LogCapture.h"

#include <QDateTime>
#include <QVariantList>

#include <gtest/gtest.h>

#include <limits>

using namespace orvel;

namespace {

using testsupport::captureLog;
using testsupport::logged;
}  // namespace

TEST(ObjectValues, StringTruthRule) {
    const struct {
        const char16_t* text;
        bool expected;
    } cases[] = {
        {u" 12", true}, {u"-1", true},   {u"YES", true}, {u"On", true},  {u"true", true},  {u"7abc", true},
        {u"Y", false},  {u"t", false},   {u"yes ", false}, {u"0.9", false}, {u"0", false}, {u"", false},
        {u"no", false}, {u"+0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(boolValue(QStringView(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
}

TEST(ObjectValues, LeadingNumbers) {
    const struct {
        const char16_t* text;
        qint64 integer;
        int int32;
        double real;
    } cases[] = {
        {u"  42 apples", 42, 42, 42.0},
        {u"\t-17", -17, -17, -17.0},
        {u"+8", 8, 8, 8.0},
        {u"abc", 0, 0, 0.0},
        {u"", 0, 0, 0.0},
        {u"- 5", 0, 0, 0.0},
        {u"1.5e3x", 1, 1, 1500.0},
        {u"-.5", 0, 0, -0.5},
        {u"2e", 2, 2, 2.0},
        {u"3000000000", 3000000000LL, std::numeric_limits<int>::max(), 3e9},
        {u"-99999999999999999999", std::numeric_limits<qint64>::min(), std::numeric_limits<int>::min(), -1e20},
        {u"9223372036854775807", std::numeric_limits<qint64>::max(), std::numeric_limits<int>::max(),
         9223372036854775807.0},
        {u"-9223372036854775808", std::numeric_limits<qint64>::min(), std::numeric_limits<int>::min(),
         -9223372036854775808.0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(integerValue(text), c.integer) << text.toStdString();
        EXPECT_EQ(intValue(text), c.int32) << text.toStdString();
        EXPECT_DOUBLE_EQ(doubleValue(text), c.real) << text.toStdString();
    }
}

TEST(ObjectValues, StoredValuesAnswerAsTheirKind) {
    EXPECT_EQ(intValue(QVariant(3.9)), 3);
    EXPECT_EQ(intValue(QVariant(1e20)), std::numeric_limits<int>::max());
    EXPECT_EQ(intValue(QVariant(std::numeric_limits<double>::quiet_NaN())), 0);
    EXPECT_EQ(unsignedIntValue(QVariant::fromValue(qint64(-1))), 0xFFFFFFFFu);
    EXPECT_EQ(unsignedIntegerValue(QVariant::fromValue(std::numeric_limits<quint64>::max())),
              std::numeric_limits<quint64>::max());
    EXPECT_EQ(integerValue(QVariant(true)), 1);
    EXPECT_EQ(integerValue(QVariant(QStringLiteral(" 12 monkeys"))), 12);
    EXPECT_DOUBLE_EQ(doubleValue(QVariant(QStringLiteral("2.5"))), 2.5);
    EXPECT_FLOAT_EQ(floatValue(QVariant::fromValue(qint64(7))), 7.0f);
    EXPECT_TRUE(boolValue(QVariant(0.5)));
    EXPECT_FALSE(boolValue(QVariant(QStringLiteral("0"))));
    EXPECT_EQ(integerValue(QVariant(QVariantList{1})), 0);
}

TEST(ObjectValues, OtherKindsLogUnrecognizedBoolValue) {
    logged.clear();
    setLogSink(captureLog);
    EXPECT_FALSE(boolValue(QVariant(QVariantList{1})));
    EXPECT_FALSE(boolValue(QVariant(QDateTime::currentDateTimeUtc())));
    EXPECT_FALSE(boolValue(QVariant()));  // nothing: no line
    setLogSink(nullptr);
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0], QStringLiteral("-[QVariantList boolValue]: Unrecognized selector."));
    EXPECT_EQ(logged[1], QStringLiteral("-[QDateTime boolValue]: Unrecognized selector."));
}
