#include "text/TextLines.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace text_lines_test {
std::string show(const QString& s) {
    std::string out;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "<%04X>", unsigned(u));
            out += hex;
        }
    }
    return out;
}

TEST(TextLines, LinesAndTheirCount) {
    struct Case {
        QString text;
        QStringList lines;
        qsizetype count;
    } cases[] = {
        {"a\r\nb", {"a\r\n", "b"}, 2},
        {"a\n\n", {"a\n", "\n"}, 2},
        {"a", {"a"}, 1},
        {"", {}, 0},
        {"\r\r\n", {"\r", "\r\n"}, 2},
        {"a\nb\n", {"a\n", "b\n"}, 2},
        // Each of the eight feed units breaks a line.
        {"1\u00032\n3\f4\r5\u20286\u20297\uFEFF8\uFFFC9",
         {"1\u0003", "2\n", "3\f", "4\r", "5\u2028", "6\u2029", "7\uFEFF", "8\uFFFC", "9"},
         9},
        {"a\u0085b\vc", {"a\u0085b\vc"}, 1},  // NEL and VT are no feed units
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines(c.text), c.lines) << show(c.text);
        EXPECT_EQ(numberOfLines(c.text), c.count) << show(c.text);
    }
}

TEST(TextLines, FirstLineAndFeeds) {
    struct Case {
        QString text, first, feed, trimmed, removed, collapsed;
    } cases[] = {
        {"ab\uFEFFcd", "ab", "", "ab\uFEFFcd", "abcd", "ab\ncd"},
        {"\na\n\n", "", "\n\n", "\na", "a", "\na\n"},
        {"a\r\n\r\nb", "a", "", "a\r\n\r\nb", "ab", "a\nb"},
        {"plain", "plain", "", "plain", "plain", "plain"},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.text));
        EXPECT_EQ(firstLine(c.text), c.first);
        EXPECT_EQ(feedOfLine(c.text), c.feed);
        EXPECT_EQ(hasFeedOfLine(c.text), !c.feed.isEmpty());
        EXPECT_EQ(stringByTrimmingFeeds(c.text), c.trimmed);
        EXPECT_EQ(stringByRemovingFeeds(c.text), c.removed);
        EXPECT_EQ(stringByRemovingMultipleFeeds(c.text), c.collapsed);
        QString inPlace = c.text;
        trimFeeds(inPlace);
        EXPECT_EQ(inPlace, c.trimmed);
        inPlace = c.text;
        removeFeeds(inPlace);
        EXPECT_EQ(inPlace, c.removed);
        inPlace = c.text;
        EXPECT_EQ(removeMultipleFeeds(inPlace), c.collapsed.size());
        EXPECT_EQ(inPlace, c.collapsed);
    }
    const QString plain = QStringLiteral("plain");
    EXPECT_EQ(firstLine(plain).constData(), plain.constData());
    EXPECT_EQ(stringByRemovingMultipleFeeds(plain).constData(), plain.constData());
    EXPECT_NE(stringByTrimmingFeeds(plain).constData(), plain.constData());
}

TEST(TextLines, CollapsingSpaces) {
    struct Case {
        QString text;
        bool andFeeds;
        QString collapsed;
    } cases[] = {
        {"a\tb", false, "a b"},
        {"a \n b", false, "a \n b"},
        {"a \n b", true, "a b"},
        {"  a  b\t\t", false, " a b "},  // edges keep one space
        {"\u00A0x\u3000", false, " x "},
        {"x\r\n\r\ny", true, "x y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.text));
        EXPECT_EQ(stringByRemovingMultipleSpacesAndFeeds(c.text, c.andFeeds), c.collapsed);
        QString inPlace = c.text;
        EXPECT_EQ(removeMultipleSpacesAndFeeds(inPlace, c.andFeeds), c.collapsed.size());
        EXPECT_EQ(inPlace, c.collapsed);
    }
    QString tab = QStringLiteral("a\t\tb\nc");
    EXPECT_EQ(removeMultipleSpaces(tab), 5);
    EXPECT_EQ(tab, QStringLiteral("a b\nc"));
    const QString none = QStringLiteral("abc\n");
    EXPECT_EQ(stringByRemovingMultipleSpacesAndFeeds(none, false).constData(), none.constData());
}

TEST(TextLines, Trimming) {
    EXPECT_EQ(trimSpacesInRange(u"ab   ", {2, 3}, false), (Range{5, 0}));
    EXPECT_EQ(trimSpacesInRange(u" ab", {0, 10}, false), (Range{1, 2}));
    EXPECT_EQ(trimSpacesInRange(u"a \n b", {1, 3}, false), (Range{2, 1}));
    EXPECT_EQ(trimWhiteSpacesInRange(u"a \n b", {1, 3}), (Range{4, 0}));
    EXPECT_EQ(stringByTrimmingSpacesInRange(QStringLiteral(" ab"), {0, 10}, false), QStringLiteral("ab"));
    EXPECT_EQ(stringByTrimmingSpacesInRange(QStringLiteral("ab  "), {2, 2}, false), emptyString);

    // Ranges reaching before the start or past the end are clipped to the string.
    struct Outside {
        const char16_t* text;
        Range range, trimmed;
    } outside[] = {
        {u"ab cd", {-2, 5}, {0, 2}},
        {u"ab cd", {-10, 3}, {0, 0}},
        {u"ab cd", {4, 100}, {4, 1}},
        {u"  ab", {-3, 5}, {2, 0}},
        {u"", {-1, 4}, {3, 0}},
    };
    for (const Outside& c : outside) {
        EXPECT_EQ(trimSpacesInRange(c.text, c.range, false), c.trimmed) << c.range.location << "," << c.range.length;
    }
    EXPECT_EQ(stringByTrimmingSpacesInRange(QStringLiteral("ab cd"), {-2, 5}, false), QStringLiteral("ab"));

    struct Case {
        QString text;
        bool andFeeds;
        QString both, right, left;
    } cases[] = {
        {" \ta b\t ", false, "a b", " \ta b", "a b\t "},
        {"\n a \n", false, "\n a \n", "\n a \n", "\n a \n"},
        {"\n a \n", true, "a", "\n a", "a \n"},
        {"   ", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.text));
        EXPECT_EQ(stringByTrimmingSpacesAndFeeds(c.text, c.andFeeds), c.both);
        EXPECT_EQ(stringByTrimmingSpacesOfRightSideAndFeeds(c.text, c.andFeeds), c.right);
        EXPECT_EQ(stringByTrimmingSpacesOfLeftSideAndFeeds(c.text, c.andFeeds), c.left);
    }
    const QString kept = QStringLiteral("kept");
    EXPECT_EQ(stringByTrimmingSpacesAndFeeds(kept, true).constData(), kept.constData());
}

TEST(TextLines, Tabs) {
    struct Case {
        QString spaced;  // decodeTabs of `tabbed`
        QString tabbed;  // encodeTabs of `spaced`
    } cases[] = {
        {"ab  c", "ab\tc"},
        {"abc d", "abc\td"},
        {"abcd    x", "abcd\tx"},
        {"a\n  b", "a\n  b"},          // the column restarts after a feed unit
        {"ab\n    c", "ab\n\tc"},
        {"  ab    c  ", "  ab\tc  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.spaced));
        QString tabbed = c.spaced;
        encodeTabs(tabbed, 4);
        EXPECT_EQ(tabbed, c.tabbed);
        QString spaced = c.tabbed;
        decodeTabs(spaced, 4);
        EXPECT_EQ(spaced, c.spaced);
    }
    QString stop = QStringLiteral("abcd\tx");  // a tab already at a stop stays one tab
    encodeTabs(stop, 4);
    EXPECT_EQ(stop, QStringLiteral("abcd\tx"));
    QString mixed = QStringLiteral("a \tb");
    encodeTabs(mixed, 4);
    EXPECT_EQ(mixed, QStringLiteral("a\tb"));
    // A width below 1 changes nothing.
    for (qsizetype width : {0, -3}) {
        QString text = QStringLiteral("a\tb    c");
        decodeTabs(text, width);
        encodeTabs(text, width);
        EXPECT_EQ(text, QStringLiteral("a\tb    c"));
    }
}

TEST(TextLines, ReformattedMailing) {
    struct Case {
        QString text, reformatted;
    } cases[] = {
        {"Hello\nworld", "Hello world"},
        {"Dear all:\ntext", "Dear all:\ntext"},
        {"a\n\n\nb", "a\n\nb"},
        {"> one\n> two", "> one\n> two"},
        {"ends\n", "ends"},
        {"list\n- item\n  indented", "list\n- item\n indented"},
        {"a \r\nb", "a b"},
        {"a\r\n\r\nb\rc", "a\n\nb c"},
        {"\nstart", "start"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(reformattedMailing(c.text), c.reformatted) << show(c.text);
}

TEST(TextLines, ReformattedParagraphs) {
    struct Case {
        QString text;
        QString characters;
        QString reformatted;
    } cases[] = {
        {"A\nB\n\nC", QString(), "A B\n\nC"},
        {"A\nB\n\n", QString(), "A B\n"},
        {"\n\nA  \n  B\r\n\r\n\r\nC\r\n", QString(), "A B\r\n\r\nC"},
        {"*A*\n*B*", "*", "A B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reformattedStringByRemovingCharactersOfString(c.text, c.characters), c.reformatted)
            << show(c.text);
    }
}

TEST(TextLines, Configuration) {
    EXPECT_EQ(configLines(QStringLiteral("# comment\n key value \n\n  # x")), QStringList{"key value"});
    EXPECT_EQ(configLines(QStringLiteral("a b\r\nc d\rx\n")), (QStringList{"a b", "c d"}));
    struct Case {
        QString line;
        QString key;
        QString value;  // null: no value
    } cases[] = {
        {"key   some value", "Key", "some value"},
        {"keyvalue", "key", QString()},
        {"key", "key", QString()},
        {"key \t ", "key", QString()},
        {"key\tv ", "KEY", "v"},
        {"key v", "", QString()},
        {"key v", QString(), QString()},
        {"other v", "key", QString()},
    };
    for (const Case& c : cases) {
        const QString value = configValueForKey(c.line, c.key);
        EXPECT_EQ(value.isNull(), c.value.isNull()) << show(c.line);
        EXPECT_EQ(value, c.value) << show(c.line);
    }
}

}  // namespace text_lines_test
