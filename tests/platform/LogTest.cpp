#include "platform/Log.h"

#include <QString>

#include <gtest/gtest.h>

using namespace orvel;

TEST(LoggableText, OutsideTextStaysOneSaneLineWithoutCredentials) {
    struct Case {
        const char* what;
        QString text;
        QString expected;
    } cases[] = {
        {"plain text", QStringLiteral("http://cam.example/live.jpg?size=1"),
         QStringLiteral("http://cam.example/live.jpg?size=1")},
        {"line breaks and controls", QStringLiteral("a\nFailed: forged\r\tb\x01") + QChar(0x7f) + QChar(0x2028),
         QStringLiteral("a\\nFailed: forged\\r\\tb\\u0001\\u007f\\u2028")},
        {"user and password", QStringLiteral("ftp://anna:secret@host:21/x and http://bob@h/ too"),
         QStringLiteral("ftp://host:21/x and http://h/ too")},
        {"an at sign after the host is kept", QStringLiteral("http://h/path@x?mail=a@b"),
         QStringLiteral("http://h/path@x?mail=a@b")},
        {"direction marks", QStringLiteral("\u202Eexe.jpg\u2067x"), QStringLiteral("\\u202eexe.jpg\\u2067x")},
        {"accents stay", QStringLiteral("\u00E9t\u00E9"), QStringLiteral("\u00E9t\u00E9")},
        {"a pair of surrogates is whole", QString::fromUtf8("\xF0\x9F\x93\xB7 cam"),
         QString::fromUtf8("\xF0\x9F\x93\xB7 cam")},
    };
    for (const Case& c : cases) EXPECT_EQ(loggableText(c.text), c.expected) << c.what;
    EXPECT_TRUE(loggableText(QString()).isNull());
}

TEST(LoggableText, LongTextIsCutWithAMarker) {
    const QString million = QStringLiteral("http://h/") + QString(1'000'000, u'a');
    const QString shown = loggableText(million);
    EXPECT_LT(shown.size(), maxLoggedTextLength + 40);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("http://h/aaa")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("... (%1 more characters)").arg(million.size() - maxLoggedTextLength)))
        << qPrintable(shown.right(60));

    // Escapes count toward the bound and are never cut in half; neither is a pair.
    EXPECT_EQ(loggableText(QStringLiteral("ab\n"), 3), QStringLiteral("ab... (1 more characters)"));
    EXPECT_EQ(loggableText(QString::fromUtf8("a\xF0\x9F\x93\xB7"), 2), QStringLiteral("a... (2 more characters)"));
    EXPECT_EQ(loggableText(QStringLiteral("abc"), 3), QStringLiteral("abc"));
}
