/*
 * Checks picking a word, a delimited substring or a link out of UTF-16 text, and a
 * case-insensitive search over raw units. The link cases run the range and the string lookup on
 * the same input and require them to agree, so a change to one that leaves the other behind fails
 * here.
 */
#include "text/WordsAndLinks.h"

#include <gtest/gtest.h>

using namespace orvel;

TEST(WordsAndLinks, Words) {
    EXPECT_EQ(firstWord(u" hello"), QStringLiteral(""));
    // Equality alone would not do, because QString treats a null and an empty string as equal.
    EXPECT_FALSE(firstWord(u" hello").isNull());
    EXPECT_EQ(firstWord(u"hello world"), QStringLiteral("hello"));
    EXPECT_EQ(lastWord(u"hello world"), QStringLiteral("world"));
    EXPECT_EQ(lastWord(u"hello world."), QStringLiteral(""));
    EXPECT_EQ(lastWord(u""), QStringLiteral(""));
    EXPECT_EQ(lastWord(QStringView()), QStringLiteral(""));
    // Index 6 is the "ä"; the word grows both ways from it and stops at the space and the "!".
    EXPECT_EQ(getWordAtIndex(u"foo, bär2!", 6), QStringLiteral("bär2"));
    EXPECT_EQ(getWordAtIndex(u"foo", 3), QStringLiteral(""));
    EXPECT_EQ(getSubstringAtIndex(u"a b,c d", 3, whiteCharacterSetRep()), QStringLiteral("b,c"));
    // An index on a separator gives nothing, whereas the link lookup below moves on to the next
    // token.
    EXPECT_EQ(getSubstringAtIndex(u"a b,c d", 1, whiteCharacterSetRep()), QStringLiteral(""));
}

TEST(WordsAndLinks, LinkAroundAnIndex) {
    struct Case {
        const char16_t* text;
        qsizetype index;
        const char16_t* link;  // nullptr: not found
    };
    const Case cases[] = {
        {u"@home", 0, nullptr},                 // mail mode at index 0
        {u"<a>", 1, u"a"},
        {u"See http://x.org/a.", 6, u"http://x.org/a"},
        {u"See http://x.org/a\".", 10, u"http://x.org/a"},
        {u"Go <http://x.org/?q=1>, now", 8, u"http://x.org/?q=1"},
        {u"Mail <bob@x.org>.", 9, u"bob@x.org"},
        {u"Mail (bob@x.org).", 9, u"bob@x.org"},
        {u"Mail [bob@x.org]*", 9, u"bob@x.org"},
        {u"to \u201Cbob@x.org\u201D!", 7, u"bob@x.org"},
        {u"x..bob@x.org", 6, u"bob@x.org"},
        {u".bob@x.org", 4, u"bob@x.org"},
        {u"a.b@x.org", 3, u"a.b@x.org"},
        {u"me@a@b", 2, u"me@a"},
        {u"(http://x.org/a)", 3, u"(http://x.org/a)"},  // parentheses only bound an address
        {u"a b", 1, u"b"},                               // on a space: the token after it
        {u"a ...", 1, nullptr},                          // only punctuation remains
        {u"abc", 3, nullptr},
        {u"abc", -1, nullptr},
    };
    for (const Case& c : cases) {
        const Range r = getLinkRangeAtIndex(c.text, c.index);
        const QString link = getLinkAtIndex(c.text, c.index);
        if (!c.link) {
            EXPECT_EQ(r, NotFoundRange) << QStringView(c.text).toString().toStdString() << " @" << c.index;
            EXPECT_TRUE(link.isEmpty());
        } else {
            EXPECT_EQ(link, QStringView(c.link).toString())
                << QStringView(c.text).toString().toStdString() << " @" << c.index;
            EXPECT_EQ(QStringView(c.text).sliced(r.location, r.length), QStringView(c.link));
        }
    }
    EXPECT_EQ(getLinkRangeAtIndex(u"<a>", 1), (Range{1, 1}));
}

TEST(WordsAndLinks, CaseInsensitiveUnitFind) {
    const QString hay1 = QStringLiteral("xAx"), hay2 = QStringLiteral("xAB"), needle = QStringLiteral("ab");
    const unichar* h1 = unitsOf(hay1);
    const unichar* h2 = unitsOf(hay2);
    const unichar* n = unitsOf(needle);
    // "A" at 1 fits the first unit, but the "x" after it does not fit "b".
    EXPECT_EQ(fastCaseInsensitiveContainsUnichars(h1, 3, n, 2), nullptr);
    // The result points into the haystack, at the start of the match.
    EXPECT_EQ(fastCaseInsensitiveContainsUnichars(h2, 3, n, 2), h2 + 1);
    EXPECT_EQ(fastCaseInsensitiveContainsUnichars(h2, 3, n + 1, 1), h2 + 2);
    EXPECT_EQ(fastCaseInsensitiveContainsUnichars(h1, 3, n + 1, 1), nullptr);
    // An empty needle is not found, unlike with strstr.
    EXPECT_EQ(fastCaseInsensitiveContainsUnichars(h1, 3, n, 0), nullptr);
    EXPECT_EQ(fastCaseInsensitiveContainsUnichars(n, 2, h2, 3), nullptr);  // needle longer than the haystack
}
