#include "platform/Log.h"

#include <gtest/gtest.h>

using namespace orvel;

TEST(Log, OutsideTextIsTamedForAMessage) {
    struct Case {
        QString text;
        qsizetype limit;
        QString logged;
    } cases[] = {
        {QStringLiteral("utf-8"), 200, QStringLiteral("utf-8")},
        {QStringLiteral("a\nb\rc\td\x7F"), 200, QStringLiteral("a\\x0Ab\\x0Dc\\x09d\\x7F")},
        {QStringLiteral("\u0085\u2028\u202E\u2067x"), 200, QStringLiteral("\\x85\\u2028\\u202E\\u2067x")},
        {QStringLiteral("\u00E9t\u00E9"), 200, QStringLiteral("\u00E9t\u00E9")},
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc...")},
        // A surrogate pair is never cut in two.
        {QStringLiteral("ab\U0001F600"), 3, QStringLiteral("ab...")},
        {QStringLiteral("ab\U0001F600"), 4, QStringLiteral("ab\U0001F600")},
        {QStringLiteral(""), 200, QStringLiteral("")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loggableText(c.text, c.limit), c.logged) << c.text.toStdString();
    }
    EXPECT_TRUE(loggableText(QString()).isNull());
    EXPECT_EQ(loggableText(QString(1000, u'x')).size(), LoggedTextLimit + 3);
}
