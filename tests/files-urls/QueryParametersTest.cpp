#include "files-urls/QueryParameters.h"

#include <gtest/gtest.h>

using namespace orvel;

TEST(QueryParameters, Scanner) {
    const QString text = QStringLiteral("p?a=1&b=&c=3");
    EXPECT_EQ(queryParamNamed(text, QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_TRUE(queryParamNamed(text, QStringLiteral("b")).isNull());  // empty value
    EXPECT_EQ(queryParamNamed(text, QStringLiteral("c")), QStringLiteral("3"));
    EXPECT_TRUE(queryParamNamed(text, QStringLiteral("A")).isNull());  // keys are case-sensitive
    EXPECT_TRUE(containsQueryParamNamed(text, QStringLiteral("b")));
    EXPECT_FALSE(containsQueryParamNamed(text, QStringLiteral("d")));
    EXPECT_EQ(numberOfQueryParams(text), 3);
    const auto params = queryParams(text);
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(*params,
              (QVariantMap{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("c"), QStringLiteral("3")}}));

    // An item without "=" runs into the next key.
    EXPECT_TRUE(queryParamNamed(QStringLiteral("p?flag&a=1"), QStringLiteral("a")).isNull());
    EXPECT_EQ(queryParamNamed(QStringLiteral("p?flag&a=1"), QStringLiteral("flag&a")), QStringLiteral("1"));
    EXPECT_EQ(numberOfQueryParams(QStringLiteral("p?flag&a=1")), 1);
    EXPECT_EQ(queryParamNamed(QStringLiteral("p?a=1;b=2"), QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(queryParamNamed(QStringLiteral("p?_x=1"), QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_EQ(queryParamNamed(QStringLiteral("p?a=%41+b"), QStringLiteral("a")), QStringLiteral("%41+b"));
    // A later key replaces the earlier value in the dictionary; the lookup takes the first.
    EXPECT_EQ(queryParams(QStringLiteral("p?a=1&a=2"))->value(QStringLiteral("a")), QVariant(QStringLiteral("2")));
    EXPECT_EQ(queryParamNamed(QStringLiteral("p?a=1&a=2"), QStringLiteral("a")), QStringLiteral("1"));

    // Without "?" the text forms find nothing; the param forms scan from the start.
    EXPECT_TRUE(queryParamNamed(QStringLiteral("a=1"), QStringLiteral("a")).isNull());
    EXPECT_EQ(paramNamed(QStringLiteral("a=1"), QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_TRUE(containsParamNamed(QStringLiteral("a="), QStringLiteral("a")));
    EXPECT_FALSE(containsParamNamed(QStringLiteral("a"), QStringLiteral("a")));  // no longer than the name
    EXPECT_EQ(numberOfQueryParams(QStringLiteral("a=1")), 0);
    EXPECT_FALSE(queryParams(QStringLiteral("a=1")).has_value());
    EXPECT_TRUE(queryParams(QStringLiteral("p?"))->isEmpty());
    EXPECT_TRUE(queryParamNamed(QString(), QStringLiteral("a")).isNull());
    EXPECT_TRUE(queryParamNamed(QStringLiteral("p?a=1"), QString()).isNull());
    EXPECT_EQ(numberOfQueryParams(QString(), 0), 0);
    EXPECT_EQ(numberOfQueryParams(QStringLiteral("a=1"), 3), 0);
}

TEST(QueryParameters, Replacing) {
    // Heap strings, so that sharing shows (literals have no shared block).
    const QString text = QString::fromLatin1("x?a=1&b=2");
    EXPECT_EQ(stringByReplacingQueryParamNamed(text, QStringLiteral("a"), QStringLiteral("9")),
              QStringLiteral("x?a=9&b=2"));
    EXPECT_EQ(stringByReplacingQueryParamNamed(text, QStringLiteral("a"), QString()), QStringLiteral("x?a=&b=2"));
    EXPECT_EQ(stringByReplacingQueryParamNamed(text, QStringLiteral("b"), QStringLiteral("long")),
              QStringLiteral("x?a=1&b=long"));
    const QString missing = stringByReplacingQueryParamNamed(text, QStringLiteral("z"), QStringLiteral("9"));
    EXPECT_EQ(missing, text);
    EXPECT_TRUE(missing.isSharedWith(text));
    const QString noQuery = QString::fromLatin1("a=1");
    EXPECT_TRUE(
        stringByReplacingQueryParamNamed(noQuery, QStringLiteral("a"), QStringLiteral("9")).isSharedWith(noQuery));

    const Url url = Url::fromString(QStringLiteral("http://h/p?a=1&b=2#f"));
    EXPECT_EQ(stringByReplacingQueryParamNamed(url, QStringLiteral("a"), QStringLiteral("9")),
              QStringLiteral("a=9&b=2"));
    EXPECT_EQ(queryParamNamed(url, QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(numberOfQueryParams(url), 2);
    EXPECT_TRUE(containsQueryParamNamed(url, QStringLiteral("a")));
    EXPECT_EQ(queryParams(url)->size(), 2);

    const Url bare = Url::fromString(QStringLiteral("http://h/p#a=1"));
    EXPECT_TRUE(stringByReplacingQueryParamNamed(bare, QStringLiteral("a"), QStringLiteral("9")).isNull());
    EXPECT_TRUE(queryParamNamed(bare, QStringLiteral("a")).isNull());
    EXPECT_EQ(numberOfQueryParams(bare), 0);
    EXPECT_FALSE(containsQueryParamNamed(bare, QStringLiteral("a")));
    EXPECT_FALSE(queryParams(bare).has_value());
}

TEST(QueryParameters, Appending) {
    QString text = QStringLiteral("http://h/p");
    appendParameter(text, QStringLiteral("q"), QStringLiteral("a b/c"));
    EXPECT_EQ(text, QStringLiteral("http://h/p?q=a%20b%2Fc"));
    appendParameter(text, QStringLiteral("r"), QString::fromUtf8("\xC3\xA9#:?&;@"));
    EXPECT_EQ(text, QStringLiteral("http://h/p?q=a%20b%2Fc&r=%C3%A9%23%3A%3F%26%3B%40"));
    const QString before = text;
    appendParameter(text, QString(), QStringLiteral("x"));
    appendParameter(text, QStringLiteral("x"), QStringLiteral(""));
    appendParameter(text, QStringLiteral("x"), QString(QChar(0xDC00)));
    EXPECT_EQ(text, before);
}
