#include "markup/TokenLists.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orvel;

TEST(TokenLists, ArraysOfTokensAndRuns) {
    const QString s = QStringLiteral("a<b>c");
    const QVariantList tokens = getXml(s);
    ASSERT_EQ(tokens.size(), 2);
    const QVariantMap first = tokens[0].toMap(), last = tokens[1].toMap();
    EXPECT_EQ(xmlTag(first), QStringLiteral("<b>"));
    EXPECT_EQ(xmlContent(first), QStringLiteral("a"));
    EXPECT_EQ(xmlTag(last), QStringLiteral(""));
    EXPECT_FALSE(xmlTag(last).isNull());
    EXPECT_EQ(xmlContent(last), QStringLiteral("c"));
    EXPECT_EQ(getXmlTags(s), QStringList{QStringLiteral("<b>")});
    EXPECT_EQ(getXmlContents(s), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));

    // An empty run gives no "Content"; remarks and whole script elements count as tokens.
    const QVariantList adjacent = getXml(QStringLiteral("<!--x--><script><b></script>"));
    ASSERT_EQ(adjacent.size(), 3);
    EXPECT_FALSE(adjacent[0].toMap().contains(QStringLiteral("Content")));
    EXPECT_EQ(xmlContent(adjacent[0].toMap()), emptyString);
    EXPECT_EQ(xmlTag(adjacent[1].toMap()), QStringLiteral("<script><b></script>"));
    EXPECT_EQ(adjacent[2].toMap(), (QVariantMap{{QStringLiteral("Tag"), QStringLiteral("")}}));

    EXPECT_TRUE(getXml(QStringLiteral("")).isEmpty());
    EXPECT_TRUE(getXmlTags(QString()).isEmpty());
    EXPECT_EQ(xmlContent(QVariantMap{{QStringLiteral("Tag"), QStringLiteral("<b>")}}), QStringLiteral(""));
}

TEST(TokenLists, RangeArrays) {
    Range *tags = nullptr, *texts = nullptr;
    ASSERT_EQ(getXml(QStringLiteral("a<b>c"), &tags, &texts), 2);
    ASSERT_NE(tags, nullptr);
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(tags[0], (Range{1, 3}));
    EXPECT_EQ(tags[1], (Range{5, 0}));
    EXPECT_EQ(texts[0], (Range{0, 1}));
    EXPECT_EQ(texts[1], (Range{4, 1}));
    std::free(tags);
    std::free(texts);

    // Only the asked-for array; null out-arguments are left alone.
    Range* only = nullptr;
    EXPECT_EQ(getXmlContents(QStringLiteral("x<i>"), &only), 2);
    EXPECT_EQ(only[0], (Range{0, 1}));
    EXPECT_EQ(only[1], (Range{4, 0}));
    std::free(only);
    EXPECT_EQ(getXml(QStringLiteral("<i>"), nullptr, nullptr), 2);
    EXPECT_EQ(getXmlTags(QStringLiteral(""), &only), 0);
    std::free(only);
}

TEST(TokenLists, RangeArraysGrowPastTheirFirstPage) {
    // 3,000 units start with 256 entries; 1,001 calls need the arrays grown twice.
    QString s;
    for (int i = 0; i < 1000; ++i) s += QStringLiteral("<b>");
    Range* tags = nullptr;
    ASSERT_EQ(getXmlTags(s, &tags), 1001);
    ASSERT_NE(tags, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(tags[i], (Range{3 * i, 3}));
    EXPECT_EQ(tags[1000], (Range{3000, 0}));
    std::free(tags);

    // A context that starts without capacity still grows.
    StoreToRangesContext context;
    context.textRanges = static_cast<Range*>(std::malloc(sizeof(Range)));
    GetTagsOfString(QStringLiteral("<a><b>"), StoreToRangesHandler, &context, false);
    EXPECT_EQ(context.count, 3);
    ASSERT_NE(context.textRanges, nullptr);
    EXPECT_EQ(context.textRanges[2], (Range{6, 0}));
    std::free(context.textRanges);
}
