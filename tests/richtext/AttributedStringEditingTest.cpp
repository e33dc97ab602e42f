/*
 * Exercises the free functions that edit attributed strings. The tests build text from runs with
 * rich(), edit it, and then compare both the string and its attributes. marks() makes the
 * attributes readable as one marker letter per unit, with '-' where a unit has no marker, so "AAC"
 * means two units marked A and one marked C. The tests follow text from insertion and replacement
 * through case changes, attribute edits and white space clean-up, and each checks that surviving
 * units keep the attributes they had.
 */
#include "RichTextSupport.h"

#include "richtext/AttributedStringEditing.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace richtext;

namespace attributed_string_editing_test {

const QString Mark = QStringLiteral("Mark");

QVariant boldFont() { return QVariant::fromValue(font(QStringLiteral("Serif"), 12, true)); }

TEST(AttributedStringEditing, TextGoesInByKind) {
    AttributedString s = rich({{"ab", mark("A")}});
    // An invalid variant and a null string both append nothing, so the text is still "ab"
    // afterwards.
    appendString(s, QVariant());
    appendString(s, QString());
    EXPECT_EQ(s.string(), u"ab");
    // A number goes in as its description, with the attributes of the last unit.
    appendString(s, QVariant(42));
    EXPECT_EQ(s.string(), u"ab42");
    EXPECT_EQ(marks(s), u"AAAA");
    // An attributed string keeps its own.
    appendString(s, QVariant::fromValue(rich({{"c", mark("C")}})));
    insertString(s, QStringLiteral("x"), 0);
    EXPECT_EQ(s.string(), u"xab42c");
    EXPECT_EQ(marks(s), u"AAAAAC");
    // Attributes passed in win over inherited ones: y lands between two A units and still gets Y.
    insertString(s, QStringLiteral("y"), 1, mark("Y"));
    appendString(s, QStringLiteral("z"), mark("Z"));
    EXPECT_EQ(marks(s), u"AYAAAACZ");
    // Without attributes the new text takes those of the old first unit. The old marks began with
    // A and ended with Z, and all three new units are A.
    setString(s, QStringLiteral("new"));
    EXPECT_EQ(s.string(), u"new");
    EXPECT_EQ(marks(s), u"AAA");
    // An empty set of attributes is not the same as leaving the argument out: here it strips the
    // text to a single run without attributes.
    setString(s, QStringLiteral("plain"), {});
    EXPECT_EQ(s.runs().size(), 1);
    EXPECT_EQ(s.attributesAt(0), Attributes());

    appendFormat(s, u" %@ of %d", QStringLiteral("3"), 4);
    EXPECT_EQ(s.string(), u"plain 3 of 4");
    attributesAppendFormat(s, mark("F"), u"%@", emptyString);
    EXPECT_EQ(s.string(), u"plain 3 of 4");  // an empty result appends nothing
    attributesAppendFormat(s, mark("F"), u"!");
    EXPECT_EQ(marks(s).right(2), u"-F");
}

TEST(AttributedStringEditing, LinkBuildersStopAtTheFirstAbsentValue) {
    const Url link = Url::fromString(QStringLiteral("http://example.com/"));
    const std::optional<QFont> serif = font(QStringLiteral("Serif"), 12);
    const Color red = Color::deviceRGB(1, 0, 0), yellow = Color::deviceRGB(1, 1, 0);
    // The builder adds font, colour, underline, link and background in that order and ends at the
    // first absent value. With no colour, for instance, only the font is set, although a link and
    // a background were passed. The underline is a bool and so cannot be absent.
    const struct {
        const char* what;
        QVariant link;
        std::optional<QFont> font;
        Color color, background;
        QStringList names;
    } cases[] = {
        {"everything", QVariant::fromValue(link), serif, red, yellow,
         {FontAttributeName, ForegroundColorAttributeName, UnderlineStyleAttributeName, LinkAttributeName,
          BackgroundColorAttributeName}},
        {"no background", QVariant::fromValue(link), serif, red, Color(),
         {FontAttributeName, ForegroundColorAttributeName, UnderlineStyleAttributeName, LinkAttributeName}},
        {"no link", QVariant(), serif, red, yellow,
         {FontAttributeName, ForegroundColorAttributeName, UnderlineStyleAttributeName}},
        {"no colour", QVariant::fromValue(link), serif, Color(), yellow, {FontAttributeName}},
        {"no font", QVariant::fromValue(link), std::nullopt, red, yellow, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AttributedString s = rich({{"see ", mark("A")}});
        appendString(s, QStringLiteral("here"), c.link, c.font, c.color, true, c.background);
        EXPECT_EQ(s.string(), u"see here");
        // Index 4 is the first unit behind "see ". Both lists are sorted so that the order of the
        // keys does not matter. Mark is in none of the expected lists, so the appended text does
        // not inherit A, even when no font is given and nothing at all is set.
        QStringList names = s.attributesAt(4).keys();
        QStringList expected = c.names;
        names.sort();
        expected.sort();
        EXPECT_EQ(names, expected);
    }
    AttributedString s;
    insertString(s, QStringLiteral("x"), QVariant::fromValue(link), serif, red, false, Color(), 0);
    // An underline of false is stored as 0 rather than left out, which lets the link and
    // background steps still follow.
    EXPECT_EQ(s.attributesAt(0).value(UnderlineStyleAttributeName), QVariant(0));
    EXPECT_EQ(s.attributesAt(0).value(LinkAttributeName).value<Url>(), link);
}

TEST(AttributedStringEditing, ReplacingResumesBehindTheReplacement) {
    AttributedString s(QStringLiteral("aaa"));
    // The result counts replacements, not units. The search has to go on behind the inserted "aa",
    // because that text contains "a" again and the loop would otherwise find its own output.
    EXPECT_EQ(replaceString(s, u"a", u"aa", true), 3u);
    EXPECT_EQ(s.string(), u"aaaaaa");

    AttributedString t = rich({{"one ", mark("A")}, {"Two", mark("B")}, {" two", mark("C")}});
    // With false the match ignores case, so "Two" and "two" both go. The B run vanishes with its
    // text, and the space before "two" remains as the one C unit.
    EXPECT_EQ(replaceString(t, u"two", QStringView(), false), 2u);
    EXPECT_EQ(t.string(), u"one  ");
    EXPECT_EQ(marks(t), u"AAAAC");
    // An empty search text matches nowhere and leaves the string alone.
    EXPECT_EQ(replaceString(t, QStringView(), u"x"), 0u);

    // Attributed replacements keep their own attributes but take the paragraph style
    // of the place they land in.
    ParagraphStyle centered;
    centered.alignment = ParagraphStyle::Alignment::Center;
    AttributedString u(QStringLiteral("a-b"), {{ParagraphStyleAttributeName, QVariant::fromValue(centered)}});
    EXPECT_EQ(replaceString(u, u"-", rich({{"++", mark("P")}})), 1u);
    EXPECT_EQ(u.string(), u"a++b");
    EXPECT_EQ(u.attributesAt(1).value(Mark).toString(), u"P");
    EXPECT_EQ(u.attributesAt(1).value(ParagraphStyleAttributeName).value<ParagraphStyle>(), centered);
}

TEST(AttributedStringEditing, CaseChangesRunByRunKeepingEachRunsAttributes) {
    const Attributes bold = {{FontAttributeName, boldFont()}};
    AttributedString hello = rich({{"he", {}}, {"llo", bold}});
    // Each run is capitalized by itself, so the start of a run counts as the start of a word: "he"
    // and "llo" give "He" and "Llo".
    capitalize(hello);
    EXPECT_EQ(hello.string(), u"HeLlo");
    EXPECT_EQ(hello.attributesAt(2), bold);
    EXPECT_EQ(hello.attributesAt(1), Attributes());

    // "ß" becomes "SS": each run's attributes stay on its own letters.
    AttributedString street = rich({{"stra", mark("A")}, {"ße", mark("B")}, {"t", mark("C")}});
    uppercase(street);
    EXPECT_EQ(street.string(), u"STRASSET");
    EXPECT_EQ(marks(street), u"AAAABBBC");
    // Lower case does not bring "ß" back: the text stays at eight units, and so do its marks.
    lowercase(street);
    EXPECT_EQ(street.string(), u"strasset");
    EXPECT_EQ(marks(street), u"AAAABBBC");

    changeCase(street, 7);
    EXPECT_EQ(street.string(), u"strasset");
}

TEST(AttributedStringEditing, AttributesOverRangesRunByRun) {
    AttributedString s = rich({{"ab", mark("A")}, {"cd", mark("B")}});
    // Ranges are a start and a length. {1, 2} covers b and c, cutting both runs in two, which
    // makes four.
    setAttribute(s, QVariant(1), QStringLiteral("Other"), {1, 2});
    EXPECT_EQ(marks(s), u"AABB");
    EXPECT_EQ(s.runs().size(), 4);
    // An invalid value removes the attribute, and the range is cut to the text's length. The
    // pieces then equal their neighbours again and merge back to two runs.
    setAttribute(s, QVariant(), QStringLiteral("Other"), {0, 100});
    EXPECT_EQ(s.runs().size(), 2);
    // A null attribute name changes nothing.
    setAttribute(s, QVariant(1), QString(), {0, 4});
    EXPECT_EQ(s.runs().size(), 2);

    overrideAttributes(s, mark("C"), {3, 1});
    EXPECT_EQ(marks(s), u"AABC");
    // An empty set overrides nothing; it does not clear the text. Without a range, as in the next
    // call too, the whole string is meant.
    overrideAttributes(s, {});
    EXPECT_EQ(marks(s), u"AABC");
    overrideAttributes(s, mark("D"));
    EXPECT_EQ(marks(s), u"DDDD");
    removeAttribute(s, Mark);
    EXPECT_EQ(marks(s), u"----");
}

TEST(AttributedStringEditing, AttachmentsAndLinksComeOff) {
    const QVariant attachment = QVariant::fromValue(TextAttachment(QStringLiteral("a.png"), "png"));
    // An attachment character is taken out only where the attachment attribute lies on it. The
    // second run carries it on a letter as well, and the third has the character without the
    // attribute.
    AttributedString s = rich({{"x", {}}, {"y\uFFFC", {{AttachmentAttributeName, attachment}}}, {"z\uFFFC", {}}});
    removeAttachments(s);
    EXPECT_EQ(s.string(), QStringLiteral("xyz\uFFFC"));  // the letter stays, and the bare U+FFFC
    EXPECT_FALSE(s.containsAttachments());

    const Attributes serif = {{FontAttributeName, boldFont()}};
    Attributes link = serif;
    link.insert(LinkAttributeName, QStringLiteral("http://example.com/"));
    link.insert(UnderlineStyleAttributeName, 1);
    link.insert(ForegroundColorAttributeName, QVariant::fromValue(Color::deviceRGB(0, 0, 1)));
    Attributes red = serif;
    red.insert(ForegroundColorAttributeName, QVariant::fromValue(Color::deviceRGB(1, 0, 0)));
    red.insert(UnderlineStyleAttributeName, 1);
    AttributedString links = rich({{"see ", red}, {"here", link}});
    // Underline and colour go only from the run that holds a link. The red run has both as well
    // but no link, so it stays whole, and the font survives in either run.
    removeLinks(links);
    EXPECT_EQ(links.string(), u"see here");
    EXPECT_EQ(links.attributesAt(0), red);
    EXPECT_EQ(links.attributesAt(4), serif);
}

TEST(AttributedStringEditing, WhiteSpaceCollapses) {
    AttributedString feeds(QStringLiteral("a\r\n\r\nb"));
    // The returned number is the new length, not the count of units removed: six units become the
    // three of "a\nb". Carriage returns end up as '\n', even a single one as in the next case.
    EXPECT_EQ(removeMultipleFeeds(feeds), 3);
    EXPECT_EQ(feeds.string(), u"a\nb");
    AttributedString kept(QStringLiteral("a\uFFFC\rb"));
    EXPECT_EQ(removeMultipleFeeds(kept), 4);  // attachment characters are no feeds here
    EXPECT_EQ(kept.string(), QStringLiteral("a\uFFFC\nb"));
    AttributedString none;
    EXPECT_EQ(removeMultipleFeeds(none), 0);

    AttributedString spaces = rich({{"a\tb  \n", mark("A")}, {"  c", mark("B")}});
    // With false, feeds and spaces collapse apart: the tab becomes a space, and the feed stands
    // between one space of A and one of B. With true, as below, that " \n " is a single stretch
    // and becomes one space.
    EXPECT_EQ(removeMultipleSpacesAndFeeds(spaces, false), 7);
    EXPECT_EQ(spaces.string(), u"a b \n c");
    EXPECT_EQ(marks(spaces), u"AAAAABB");
    EXPECT_EQ(removeMultipleSpacesAndFeeds(spaces, true), 5);
    EXPECT_EQ(spaces.string(), u"a b c");

    AttributedString blank(QStringLiteral("   "));
    trimWhiteSpaces(blank);
    EXPECT_EQ(blank.string(), u"");
    // Attachment characters at the ends are trimmed along with the white space, whatever their
    // order.
    AttributedString ends(QStringLiteral("\uFFFC\t x \n\uFFFC"));
    trimWhiteSpaces(ends);
    EXPECT_EQ(ends.string(), u"x");
}

TEST(AttributedStringEditing, TwinsRunThePlainAlgorithms) {
    const struct {
        const char* what;
        void (*edit)(AttributedString&);
        QString text, marks;
    } cases[] = {
        {"removeFeeds takes attachment characters too", [](AttributedString& s) { removeFeeds(s); }, "ab c",
         "ABBB"},
        {"trimFeeds", [](AttributedString& s) { trimFeeds(s); }, "a\nb c", "AABBB"},
        {"removeWhiteCharacters", [](AttributedString& s) { removeWhiteCharacters(s); }, "abc", "ABB"},
        {"replaceCharacter", [](AttributedString& s) { EXPECT_EQ(replaceCharacter(s, u'B', u'x', false), 1u); },
         "a\nx c\uFFFC", "AABBBB"},
        {"insertCharacter takes the unit before", [](AttributedString& s) { insertCharacter(s, u'-', 2); },
         "a\n-b c\uFFFC", "AAABBBB"},
        {"appendUnichar", [](AttributedString& s) { appendUnichar(s, u'!'); }, "a\nb c\uFFFC!", "AABBBBB"},
        {"decodeTabs", [](AttributedString& s) { replaceCharacter(s, u' ', u'\t'); decodeTabs(s, 4); },
         "a\nb   c\uFFFC", "AABBBBBB"},
        {"trimCharacter", [](AttributedString& s) { trimCharacter(s, u'a'); }, "\nb c\uFFFC", "ABBBB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AttributedString s = rich({{"a\n", mark("A")}, {"b c\uFFFC", mark("B")}});
        c.edit(s);
        EXPECT_EQ(s.string(), c.text);
        EXPECT_EQ(marks(s), c.marks);
    }

    // The letter and its combining accent lie in different runs. They still compose to one unit,
    // which takes the attributes of the first, A.
    AttributedString composed = rich({{"e", mark("A")}, {"\u0301x", mark("B")}});
    normalizeString(composed);
    EXPECT_EQ(composed.string(), u"\u00E9x");
    EXPECT_EQ(marks(composed), u"AB");
}

}  // namespace attributed_string_editing_test
