/*
 * Checks the low-level readers that work on a single tag or header value: attributes, style
 * properties, sizes, integers, background pictures, tag names and header parameters. Most come in
 * several forms, taking a string, a buffer with a length, or a range within a larger buffer, and
 * tables run the same inputs through them to show where they agree and where they differ.
 * Surrounding a tag with extra units tests that range forms stay inside their range and use
 * positions of the whole buffer. The last test calls the readers from a tokenizer handler.
 */
#include "markup/TagAttributes.h"
#include "markup/MarkupTokenizer.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <optional>

using namespace orvel;

namespace {

// Borrows the string's units, so the string has to stay alive and unchanged while the pointer is
// in use.
const unichar* u(const QString& s) { return unitsOf(s); }

// Turns a null string into nullopt, so tables can tell "not found" from an empty value.
std::optional<std::string> value(const QString& v) {
    if (v.isNull()) return std::nullopt;
    return v.toStdString();
}

// Two expectations are needed because the scans part in two rows: for a doubled equals sign only
// the string form keeps the second one, and only the string form finds SRC in my_src.
struct AttributeCase {
    const char* tag;
    const char* name;
    std::optional<std::string> tagScan;     // attributeOfTagCharacters
    std::optional<std::string> stringScan;  // attributeOfTagWithName
};

}  // namespace

TEST(TagAttributes, TagAndStringAttributeScans) {
    const std::nullopt_t none = std::nullopt;
    // The name must stand alone, so data-src and srcset are passed over, as is a src= inside
    // another quoted value. A ">" ends the value even within quotes, making 'a>b' give "a".
    // Trailing white is cut, leading white kept, and an empty value counts as not found.
    const AttributeCase cases[] = {
        {"<img alt='src=x' src='a.png'>", "SRC", "a.png", "a.png"},
        {"<img data-src=a src=b>", "SRC", "b", "b"},
        {"<img srcset=a src=b>", "SRC", "b", "b"},
        {"<a href = 'x' >", "HREF", "x", "x"},
        {"<a href==x>", "HREF", "x", "=x"},
        {"<a title='a>b'>", "TITLE", "a", "a"},
        {"<a title=''>", "TITLE", none, none},
        {"<a title='>'>", "TITLE", none, none},
        {"<a title=' x '>", "TITLE", " x", " x"},
        {"<a title=\"it's\">", "TITLE", "it's", "it's"},
        {"< c=d>", "C", none, none},
        {"<b c=d>", "C", "d", "d"},
        {"<img my_src=a>", "SRC", none, "a"},
        {"<img SrC=\"Cam.JPG\">", "src", "Cam.JPG", "Cam.JPG"},
        {"<a href=x/y.html>", "HREF", "x/y.html", "x/y.html"},
        {"<a href=>", "HREF", none, none},
        {"<a href=   >", "HREF", none, none},
        {"<a href='x", "HREF", "x", "x"},
        {"<a title='no end href=x>", "HREF", none, none},  // the quote swallows the name
        {"<a hrefx=1 href=2>", "HREF", "2", "2"},
    };
    for (const AttributeCase& c : cases) {
        const QString tag = QString::fromUtf8(c.tag);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(value(attributeOfTagCharacters(u(tag), tag.size(), c.name)), c.tagScan) << c.tag;
        EXPECT_EQ(value(attributeOfTagWithName(tag, name)), c.stringScan) << c.tag;
        // The same tag inside a larger buffer: the range forms answer indexes into the whole buffer.
        const QString padded = QStringLiteral("xx") + tag + QStringLiteral("yy");
        // The tag starts at 2, after the padding. In the row with "b c=d" the value stands at 5 in
        // the tag and so at 7 in the padded buffer.
        const Range tagRange{2, tag.size()};
        EXPECT_EQ(value(attributeOfTagCharacters(u(padded), tagRange, c.name)), c.tagScan) << c.tag;
        EXPECT_EQ(value(attributeOfTagInRange(padded, tagRange, name)), c.stringScan) << c.tag;
        const Range r = rangeOfAttributeOfTagCharacters(u(padded), tagRange, c.name);
        if (c.tagScan) {
            // Cut from the padded string, not from the tag: a position relative to the tag would
            // yield the wrong text.
            EXPECT_EQ(padded.mid(r.location, r.length).toStdString(), *c.tagScan) << c.tag;
        } else {
            EXPECT_EQ(r, NotFoundRange) << c.tag;
        }
    }
    // A null buffer, an empty or null name, and a range running to 12 in a text of 7 units all
    // give null.
    EXPECT_TRUE(attributeOfTagCharacters(nullptr, 20, "SRC").isNull());
    EXPECT_TRUE(attributeOfTagCharacters(u(QStringLiteral("<a b=c>")), 7, "").isNull());
    EXPECT_TRUE(attributeOfTagWithName(QStringLiteral("<a b=c>"), QString()).isNull());
    EXPECT_TRUE(attributeOfTagInRange(QStringLiteral("<a b=c>"), Range{3, 9}, QStringLiteral("B")).isNull());
}

TEST(TagAttributes, StyleProperties) {
    // A name preceded by "-" is refused, so WIDTH does not match within max-width. Values end at
    // white space or a semicolon, even inside quotes: 'x;y' gives "x", and ';' leaves nothing,
    // which is null.
    struct {
        const char* style;
        const char* name;
        std::optional<std::string> expected;
    } cases[] = {
        {"width:100px; height:50px", "HEIGHT", "50px"},
        {"width:100px; height:50px", "WIDTH", "100px"},
        {"font-family: Times New Roman", "FAMILY", std::nullopt},  // "-" before the name
        {"font-family: Times New Roman", "FONT-FAMILY", "Times"},
        {"a: 'x;y'", "A", "x"},
        {"a:';'", "A", std::nullopt},
        {"max-width:3px", "WIDTH", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value(attributeOfStyleWithName(QString::fromUtf8(c.style), QString::fromUtf8(c.name))), c.expected)
            << c.style << " " << c.name;
    }
    const QString text = QStringLiteral("style: a:1;b:2");
    // The range covers "a:1;b:2" and leaves out the leading "style: ". A lower-case name works
    // too.
    EXPECT_EQ(attributeOfStyleInRange(text, Range{7, 7}, QStringLiteral("b")), QStringLiteral("2"));
}

TEST(TagAttributes, MarkupAwareValues) {
    // In this mode a tag inside the value does not end it, so the bold markup comes back whole,
    // but a lone ">" still does. A dangling "<" or "</" is cut off, and the start of another meta
    // tag ends a value whose quote never closes.
    struct {
        const char* tag;
        std::optional<std::string> expected;
    } cases[] = {
        {"<meta content='<b>bold</b>'>", "<b>bold</b>"},
        {"<meta content=\"a > b\">", "a"},  // trailing white is cut
        {"<meta content='x<'>", "x"},
        {"<meta content='x</'>", "x"},
        {"<meta content='a<meta name=b>", "a"},
        {"<meta content=''>", std::nullopt},
        {"<meta content=plain>", "plain"},
    };
    for (const auto& c : cases) {
        const QString tag = QString::fromUtf8(c.tag);
        // The flag turns on markup-aware reading; the null pointer asks for the text instead of a
        // range.
        EXPECT_EQ(value(_attributeOfTagCharactersWithName(u(tag), 0, tag.size(), "CONTENT", true, nullptr)),
                  c.expected)
            << c.tag;
    }
    // Starts as a range that neither call should produce, so each result must have been written.
    Range r{1, 1};
    const QString tag = QStringLiteral("<meta content=x>");
    // When a range is supplied the returned string is null even on success; the answer is the
    // range. Here "x" stands at 14, after 13 units of tag and name and the equals sign.
    EXPECT_TRUE(_attributeOfTagCharactersWithName(u(tag), 0, tag.size(), "CONTENT", false, &r).isNull());
    EXPECT_EQ(r, (Range{14, 1}));
    EXPECT_TRUE(_attributeOfTagCharactersWithName(u(tag), 0, tag.size(), "NAME", false, &r).isNull());
    EXPECT_EQ(r, NotFoundRange);
}

TEST(TagAttributes, WidthAndHeight) {
    // Units such as px and % are dropped, "heigh" is accepted for the height, and STYLE is read
    // when the attributes are absent.
    struct {
        const char* tag;
        qsizetype width, height;
        // Follows the width: a positive one gives true even with height 0. A width of 0 or none
        // gives false with the height left at 0, while -3 gives false although the height is still
        // read as 4.
        bool result;
    } cases[] = {
        {"<img width=160 heigh=120>", 160, 120, true},
        {"<img width=160 height=120px>", 160, 120, true},
        {"<img width='120px' height=\"50%\">", 120, 50, true},
        {"<img style='width:50%'>", 50, 0, true},
        {"<img style='width:20px;height:10px'>", 20, 10, true},
        {"<img width=0 height=5>", 0, 0, false},
        {"<img height=5 src=x>", 0, 0, false},
        {"<img width=-3 height=4>", -3, 4, false},
        {"<i w=1 >", 0, 0, false},  // 9 units or fewer
        {"<img width=99999999999>", 2147483647, 0, true},
    };
    for (const auto& c : cases) {
        const QString tag = QString::fromUtf8(c.tag);
        // Starting at -1 makes the expected zeros meaningful, since both outputs must be written
        // even when the result is false.
        qsizetype w = -1, h = -1;
        EXPECT_EQ(getTagWidth(&w, &h, u(tag), tag.size()), c.result) << c.tag;
        EXPECT_EQ(w, c.width) << c.tag;
        EXPECT_EQ(h, c.height) << c.tag;
        // Reset so the string form cannot pass on values left by the buffer form.
        w = h = -1;
        EXPECT_EQ(getTagWidth(tag, &w, &h), c.result) << c.tag;
        EXPECT_EQ(w, c.width) << c.tag;
        EXPECT_EQ(h, c.height) << c.tag;
    }
    // The string form reads "my_width" as WIDTH, the buffer form does not.
    const QString underscored = QStringLiteral("<img my_width=7>");
    qsizetype w = 0, h = 0;
    EXPECT_FALSE(getTagWidth(&w, &h, u(underscored), Range{0, underscored.size()}));
    EXPECT_TRUE(getTagWidth(underscored, &w, &h, Range{0, underscored.size()}));
    EXPECT_EQ(w, 7);
}

TEST(TagAttributes, IntegerReading) {
    // White space may come first, and a sign must touch its digits, so "- 5" is 0. Reading stops
    // at the first other unit: "12 3" gives 12. Values beyond the int range are held at its
    // limits, so 2147483648 becomes 2147483647.
    struct {
        const char* text;
        int expected;
    } cases[] = {{"120px", 120}, {"  -42", -42}, {"+7", 7},           {"px", 0},
                 {"", 0},        {"- 5", 0},     {"2147483648", 2147483647}, {"-99999999999", -2147483647 - 1},
                 {"\t\n 12 3", 12}};
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(intValueOfCharacters(u(t), t.size()), c.expected) << c.text;
    }
}

TEST(TagAttributes, BackgroundPicture) {
    // A picture is reported only if the style sets a background by url() and also says no-repeat;
    // that may come in a later property. Quotes around the address are removed but spaces within
    // the parentheses are kept. Closing tags, empty addresses, a lone quote and a missing
    // parenthesis give null.
    struct {
        const char* tag;
        std::optional<std::string> expected;
    } cases[] = {
        {"<div style='background:url(pic.jpg) no-repeat'>", "pic.jpg"},
        {"<div style=\"background:url('pic.jpg') no-repeat\">", "pic.jpg"},
        {"<div style=\"BACKGROUND-IMAGE: URL(\"a b\") No-Repeat\">", std::nullopt},  // the quote ends STYLE
        {"<div style='background-image: URL( a b ); background-repeat: no-repeat'>", " a b "},
        {"<div style='background:url(pic.jpg)'>", std::nullopt},
        {"<div style='color:url(pic.jpg) no-repeat'>", std::nullopt},
        {"</div style='background:url(pic.jpg) no-repeat'>", std::nullopt},
        {"<div style=\"background:url('') no-repeat\">", std::nullopt},
        {"<div style=\"background:url(') no-repeat\">", std::nullopt},
        {"<div style=\"background:url() no-repeat\">", std::nullopt},
        {"<div style='background:url(x no-repeat'>", std::nullopt},
        {"<div>", std::nullopt},
    };
    for (const auto& c : cases) {
        const QString tag = QString::fromUtf8(c.tag);
        EXPECT_EQ(value(backgroundStyleURLOfTagCharacters(u(tag), tag.size())), c.expected) << c.tag;
    }
    EXPECT_TRUE(backgroundStyleURLOfTagCharacters(nullptr, Range{0, 40}).isNull());
}

TEST(TagAttributes, NamesAndPredicates) {
    // Leading white before a name is skipped, a tab ends it and a colon belongs to it. A
    // self-closed tag counts as both open and closed. A remark needs its full opening and closing
    // marks, so the 5-unit form is not one.
    struct {
        const char* tag;
        std::optional<std::string> name;
        bool open, closed, meta, remark;
    } cases[] = {
        {"</p>", "p", false, true, false, false},
        {"<br/>", "br", true, true, false, false},
        {"<p>", "p", true, false, false, false},
        {"</>", std::nullopt, false, false, false, false},  // closing needs 4 units
        {"<>", std::nullopt, false, false, false, false},
        {"< p class=x>", "p", true, false, false, false},
        {"<rdf:RDF/>", "rdf:RDF", true, true, false, false},
        {"<a\tb>", "a", true, false, false, false},
        {"<!---->", std::nullopt, true, false, false, true},
        {"<!-->", std::nullopt, true, false, false, false},
        {"<![CDATA[]]>", "CDATA[]]", true, false, true, false},
        {"<123>", std::nullopt, true, false, false, false},
    };
    for (const auto& c : cases) {
        const QString tag = QString::fromUtf8(c.tag);
        // Where flag and predicate agree, starting from the opposite makes a flag that was never
        // written fail below.
        bool open = !c.open, closed = !c.closed;
        EXPECT_EQ(value(nameOfTag(tag, &open, &closed)), c.name) << c.tag;
        EXPECT_EQ(value(nameOfTag(tag)), c.name) << c.tag;
        // The flags follow the opening and closing units, not the predicates' length limits.
        const qsizetype n = tag.size();
        // Two-unit input sets neither flag.
        const bool flagOpen = n >= 3 && tag[1] != u'/';
        // With 3 units a slash in second place already sets the closed flag, although isTagClosed
        // wants 4. The slash before the final bracket is looked at only from 4 units on, where it
        // is a different unit from the second.
        const bool flagClosed = n >= 3 && (tag[1] == u'/' || (n > 3 && tag[n - 2] == u'/'));
        EXPECT_EQ(open, flagOpen) << c.tag;
        EXPECT_EQ(closed, flagClosed) << c.tag;
        EXPECT_EQ(isTagOpen(tag), c.open) << c.tag;
        EXPECT_EQ(isTagClosed(tag), c.closed) << c.tag;
        EXPECT_EQ(isMetaTag(tag), c.meta) << c.tag;
        EXPECT_EQ(isRemarkTag(tag), c.remark) << c.tag;

        // The offset of 2 would expose a form that indexes from the start of the buffer rather
        // than from the range.
        const QString padded = QStringLiteral("ab") + tag + QStringLiteral("cd");
        const Range r{2, n};
        EXPECT_EQ(value(nameOfTagInRange(padded, r)), c.name) << c.tag;
        EXPECT_EQ(isTagOpenInRange(padded, r), c.open) << c.tag;
        EXPECT_EQ(isTagClosedInRange(padded, r), c.closed) << c.tag;
        EXPECT_EQ(isMetaTagInRange(padded, r), c.meta) << c.tag;
        EXPECT_EQ(isRemarkTagInRange(padded, r), c.remark) << c.tag;
        EXPECT_EQ(isTagOpenCharacters(u(padded), r), c.open) << c.tag;
        EXPECT_EQ(isTagClosedCharacters(u(padded), r), c.closed) << c.tag;
    }
    // A range outside the string: no name, both flags written.
    bool open = true, closed = true;
    // The range ends at 10, past the 3 units of the text. The flags start as true, so false proves
    // they are cleared on this early way out.
    EXPECT_TRUE(nameOfTagInRange(QStringLiteral("<p>"), Range{1, 9}, &open, &closed).isNull());
    EXPECT_FALSE(open);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(isTagOpenCharacters(nullptr, Range{0, 5}));
    EXPECT_FALSE(isTagOpenInRange(QStringLiteral("<p>"), Range{2, 5}));
}

TEST(TagAttributes, HeaderParameters) {
    struct {
        const char* text;
        const char* name;
        // The quote that is stripped from around a value. In the non-tolerant rows another kind of
        // quote stays part of the value, as 'b c' shows.
        unichar quote;
        // Tolerant reading allows white space around the equals sign, takes double quotes as well
        // and stops at ">"; without it a leading space stays in the value. The second flag decides
        // whether a semicolon ends an unquoted value, which a URL containing one must avoid.
        bool tolerant, semicolonEnds;
        std::optional<std::string> expected;
    } cases[] = {
        {"text/html; charset=utf-8", "CHARSET", u'\'', true, true, "utf-8"},
        {"text/html; Charset = \"ISO-8859-1\"; x", "CHARSET", u'\'', true, true, "ISO-8859-1"},
        {"text/html; charset=utf-8>", "CHARSET", u'\'', true, true, "utf-8"},
        {"text/html; charset=", "CHARSET", u'\'', true, true, std::nullopt},
        {"charset=;", "CHARSET", u'\'', true, true, ""},
        {"charset='' charset=b", "CHARSET", u'\'', true, true, "b"},
        {"5; URL='page.html'", "URL", u'\'', true, false, "page.html"},
        {"5;url=page.html?a=b;c", "URL", u'\'', true, false, "page.html?a=b;c"},
        {"5; URL= page.html", "URL", u'\'', false, false, " page.html"},
        {"a=b c; d", "A", u'"', false, true, "b c"},
        {"a=\"b c\"; d", "A", u'"', false, true, "b c"},
        {"a='b c'; d", "A", u'"', false, true, "'b c'"},
        {"xa=1", "A", u'"', false, true, "1"},  // no check of the unit before the name
        {"charset", "CHARSET", u'\'', true, true, std::nullopt},
        {"charset=utf-8", "charset", u'\'', true, true, std::nullopt},  // the name must be upper case
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(value(_copyOfAttributeOfString(QString::fromUtf8(c.text), name, name.size(), c.quote, c.tolerant,
                                                 c.semicolonEnds)),
                  c.expected)
            << c.text;
    }
    EXPECT_TRUE(_copyOfAttributeOfString(QString(), u"URL", 3, u'\'', true, false).isNull());
}

namespace {
// The webcam scraper's way: read attributes of every token a handler receives.
struct ImageScan {
    QStringList sources;
    qsizetype width = 0, height = 0;
};
bool collectImages(const QString&, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                   qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind kind, void* context) {
    auto* scan = static_cast<ImageScan*>(context);
    if (kind != XmlTokenTag || nameLength != 3) return false;
    const unichar* n = characters + nameLocation;
    if ((n[0] | 0x20) != u'i' || (n[1] | 0x20) != u'm' || (n[2] | 0x20) != u'g') return false;
    const Range tag{tagLocation, tagLength};
    scan->sources.append(attributeOfTagCharacters(characters, tag, "SRC"));
    getTagWidth(&scan->width, &scan->height, characters, tag);
    return false;
}
}  // namespace

TEST(TagAttributes, ReadersInsideAHandler) {
    const QString page = QStringLiteral(
        "<html><script>var s='<img src=no.jpg>';</script><p>cam</p>"
        "<IMG SRC=\"/cam/live.jpg?t=1\" WIDTH=\"640\" HEIGHT=\"480\"></html>");
    ImageScan scan;
    EXPECT_TRUE(parseXmlWithHandler(page, collectImages, &scan, false));
    EXPECT_EQ(scan.sources, QStringList{QStringLiteral("/cam/live.jpg?t=1")});
    EXPECT_EQ(scan.width, 640);
    EXPECT_EQ(scan.height, 480);
}
