/*
 * Pins how attributed text is cut into lines and how those lines are joined again into paragraphs.
 * The first test covers the breaks that stay on a line or are split off it, the second the
 * trimming of one line. The last two run whole texts built with rich() through the reformatting,
 * where line length, font size, weight or paragraph spacing decides between a space, one break and
 * two. The tests share no state, and the tables name the text or the rule in a failure.
 */
#include "RichTextSupport.h"

#include "richtext/RichTextLines.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace richtext;

namespace rich_text_lines_test {

QStringList texts(const QList<AttributedString>& lines) {
    QStringList out;
    for (const AttributedString& line : lines) out.append(line.string());
    return out;
}

// A line of the given font.
std::pair<QString, Attributes> line(const QString& text, double points = 12, bool bold = false) {
    return {text, fontAttributes(QStringLiteral("Serif"), points, bold)};
}

// Passes an empty set of characters to remove, so that the result shows the joining of lines
// alone.
QString reformatted(const AttributedString& s) {
    return reformattedAttributedStringByRemovingCharactersOfString(s, QStringView()).string();
}

TEST(RichTextLines, LinesKeepTheirBreaksAndAttachmentsStayInside) {
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {"a\r\nb", {"a\r\n", "b"}},
        {"a\nb\n", {"a\n", "b\n"}},
        {"\n", {"\n"}},
        {"", {}},
        {"x\uFFFCy\u2028z", {"x\uFFFCy\u2028", "z"}},
        {"a\r\rb", {"a\r", "\r", "b"}},
    };
    // CR LF counts as one break but two CRs as two, so the last case has a middle line that is
    // nothing but its break. A break at the very end opens no further empty line.
    for (const auto& c : cases) EXPECT_EQ(texts(lines(AttributedString(c.text))), c.lines) << qPrintable(c.text);

    // The break belongs to the line it ends, attributes included: the first line has three units
    // marked A, the third being its newline.
    const AttributedString marked = rich({{"ab\n", mark("A")}, {"c", mark("B")}});
    const QList<AttributedString> two = lines(marked);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(marks(two[0]), u"AAA");
    EXPECT_EQ(marks(two[1]), u"B");

    // A text that begins with a break gives no first line, the same answer as an empty text.
    // Otherwise the line comes back without its break.
    EXPECT_FALSE(firstLine(AttributedString(QStringLiteral("\nx"))));
    EXPECT_FALSE(firstLine(AttributedString()));
    EXPECT_EQ(firstLine(AttributedString(QStringLiteral("ab\u2029c")))->string(), u"ab");
    EXPECT_EQ(firstLine(AttributedString(QStringLiteral("a\uFFFCb")))->string(), QStringLiteral("a\uFFFCb"));

    EXPECT_TRUE(hasFeedOfLine(AttributedString(QStringLiteral("a\u2028"))));
    EXPECT_FALSE(hasFeedOfLine(AttributedString(QStringLiteral("a\uFFFC"))));
    EXPECT_FALSE(hasFeedOfLine(AttributedString()));
    EXPECT_EQ(feedOfLine(AttributedString(QStringLiteral("a\r\n")))->string(), u"\r\n");
    EXPECT_FALSE(feedOfLine(AttributedString(QStringLiteral("a"))));
}

TEST(RichTextLines, TrimmingForReformattingCollapsesButKeepsTheEnds) {
    AttributedString spaced(QStringLiteral("  x"));
    EXPECT_TRUE(trimForReformatting(spaced));
    EXPECT_EQ(spaced.string(), u" x");

    AttributedString blank(QStringLiteral("\t\n"));
    EXPECT_FALSE(trimForReformatting(blank));
    // The text is changed even when the answer is false: both attachments go, while the space and
    // the newline stay.
    AttributedString attachments(QStringLiteral("\uFFFC \uFFFC\n"));
    EXPECT_FALSE(trimForReformatting(attachments));
    EXPECT_EQ(attachments.string(), u" \n");
    AttributedString empty;
    EXPECT_FALSE(trimForReformatting(empty));
}

TEST(RichTextLines, ReformattingJoinsLinesAndSeparatesParagraphsAndHeadings) {
    // 121 units are enough to count as a long line. Its newline then becomes two, but a line
    // separator in the same place still becomes a space.
    const QString long121(121, u'x');
    const struct {
        const char* what;
        AttributedString text;
        QString expected;
    } cases[] = {
        {"three short lines join", rich({line("one\n"), line("two\n"), line("three")}), "one two three"},
        {"a blank line gives a paragraph", rich({line("one\n"), line("two\n"), line(" \t\n"), line("three")}),
         "one two\n\nthree"},
        {"a long line ends a paragraph", rich({line(long121 + "\n"), line("next")}), long121 + "\n\nnext"},
        {"unless it ends with a line separator", rich({line(long121 + "\u2028"), line("next")}), long121 + " next"},
        {"2 points larger", rich({line("text\n"), line("Heading\n", 14), line("more", 14)}), "text\n\nHeading more"},
        {"1 point larger", rich({line("text\n"), line("bigger", 13)}), "text\nbigger"},
        {"bold", rich({line("text\n"), line("bold", 12, true)}), "text\nbold"},
        {"smaller after larger", rich({line("Title\n", 18), line("body")}), "Title\nbody"},
        {"ends are trimmed", rich({line("  one  \n"), line("\ttwo  ")}), "one two"},
        {"empty", AttributedString(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(reformatted(c.text), c.expected) << c.what;

    const AttributedString stripped = reformattedAttributedStringByRemovingCharactersOfString(
        rich({line("a*b\n"), line("*c")}), u"*");
    EXPECT_EQ(stripped.string(), u"ab c");
}

TEST(RichTextLines, ReformattedParagraphsHaveNoSpacing) {
    // Both spacings start away from zero, so that clearing them is visible; the alignment is there
    // to show that the rest of the style survives.
    ParagraphStyle spaced;
    spaced.paragraphSpacing = 6;
    spaced.paragraphSpacingBefore = 3;
    spaced.alignment = ParagraphStyle::Alignment::Center;
    Attributes attributes = fontAttributes(QStringLiteral("Serif"), 12);
    attributes.insert(ParagraphStyleAttributeName, QVariant::fromValue(spaced));
    const AttributedString text = rich({{"one\n", attributes}, {"two\n", attributes}, line("three")});

    const AttributedString out = reformattedAttributedStringByRemovingCharactersOfString(text, QStringView());
    // A spacing above 1 point ends the paragraph.
    EXPECT_EQ(out.string(), u"one\n\ntwo\n\nthree");
    for (qsizetype i = 0; i < out.length(); ++i) {
        const std::optional<ParagraphStyle> style =
            valueOf<ParagraphStyle>(out.attributesAt(i).value(ParagraphStyleAttributeName));
        // The piece "three" has no paragraph style of its own, so units without one are passed
        // over.
        if (!style) continue;
        EXPECT_EQ(style->paragraphSpacing, 0) << i;
        EXPECT_EQ(style->paragraphSpacingBefore, 0) << i;
        EXPECT_EQ(style->alignment, ParagraphStyle::Alignment::Center);
    }
    // The loop above would also pass if the styles had been dropped altogether; this rules that
    // out.
    EXPECT_TRUE(out.attributesAt(0).contains(ParagraphStyleAttributeName));
}

}  // namespace rich_text_lines_test
