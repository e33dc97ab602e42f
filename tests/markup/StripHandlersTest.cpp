/*
 * Checks the functions that take tags, attributes, links, embedded objects or whole elements out
 * of markup while leaving the rest as it was. Tables of page and expected text cover the rewriting
 * rules, and pointer comparisons show when the input itself is returned. The last tests go
 * further: they run the rewritten markup through the gumbo HTML parser, flatten its tree into a
 * list of elements plus text, and check that text from an attribute has not turned into new
 * attributes or elements.
 */
#include "markup/StripHandlers.h"

#include "MarkupTestText.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <string>
#include <vector>

using namespace orvel;

namespace strip_handlers_test {

struct Case {
    const char16_t* page;
    const char* name;
    const char16_t* expected;
};

TEST(StripHandlers, StripTagDropsTheTagsOfOneNameAndKeepsTheirText) {
    // Tags match in either case and self-closed ones go too, but the text between them stays. The
    // span inside a comment is part of the comment, not a tag, so it survives.
    const Case cases[] = {
        {u"a<b>x</b>c", "B", u"axc"},
        {u"<iframe src=x>t</iframe><p>p</p>", "IFRAME", u"t<p>p</p>"},
        {u"<SPAN class=x>a</span><!-- <span> -->", "SPAN", u"a<!-- <span> -->"},
        {u"<br/>x<bR>", "BR", u"x"},
    };
    for (const Case& c : cases) EXPECT_EQ(stripTag(q(c.page), c.name), q(c.expected)) << c.name;
}

TEST(StripHandlers, StripTagAnswersTheReceiverItselfWhenNothingMatches) {
    const QString page = u"abc <i>x</i>"_qs;
    // Names have to be given in upper case: "i" matches nothing although the page holds that very
    // tag. Empty and null names match nothing either.
    for (const char* name : {"B", "b", "", static_cast<const char*>(nullptr), "i", "IMG"}) {
        const QString r = stripTag(page, name);
        EXPECT_EQ(r, page);
        // Equal text is not enough here; the same data pointer proves that no new string was
        // built.
        EXPECT_EQ(r.constData(), page.constData()) << (name ? name : "null");
        const QString a = stripAttributesOfTag(page, name);
        EXPECT_EQ(a.constData(), page.constData()) << (name ? name : "null");
    }
    EXPECT_TRUE(stripTag(QString(), "B").isNull());
}

TEST(StripHandlers, StripAttributesOfTagKeepsOnlyTheLink) {
    // A kept tag is written anew with its name in upper case and at most one attribute. HREF wins
    // over SRC even when it comes second. Without either, a self-closed tag disappears while an
    // open one stays bare, as the two BR rows show.
    const Case cases[] = {
        {u"<a class=x href=u target=y>t</a>", "A", u"<A HREF=\"u\">t</A>"},
        {u"<img src=y />", "IMG", u"<IMG SRC=\"y\"/>"},
        {u"<img src=y href=h>", "IMG", u"<IMG HREF=\"h\">"},
        {u"x<br/>y", "BR", u"xy"},
        {u"<br>", "BR", u"<BR>"},
        {u"<a name=n>t</a >", "A", u"<A>t</A>"},
    };
    for (const Case& c : cases) EXPECT_EQ(stripAttributesOfTag(q(c.page), c.name), q(c.expected)) << c.name;
}

TEST(StripHandlers, StripTagsLeavesTheTextRunsSpacedApart) {
    // A space is put between runs only where none stands already, so "a " followed by "b" gives "a
    // b", not two spaces. Script text and comments vanish with their tags; entities are left
    // encoded.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a<b>b</b>c", u"a b c"},
        {u"a <b>b</b>", u"a b"},
        {u"<p>x</p>", u"x"},
        {u"<script>x</script>y<!-- z -->&amp;", u"y &amp;"},
        {u"", u""},
    };
    for (const auto& [page, expected] : cases) {
        const QString r = stripTags(q(page));
        EXPECT_EQ(r, q(expected));
        // A null string would also equal the empty expectation, so the last row needs this check.
        EXPECT_FALSE(r.isNull());
    }
}

TEST(StripHandlers, StripLinksDropsLinksWithTheirText) {
    // Only text is held back inside a link; the image within it is kept. A self-closed link does
    // not start holding text back, so "b" survives, whereas a link left open swallows everything
    // to the end.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"see <a href=u>this <img src=i> page</a>.", u"see <img src=i>."},
        {u"<link rel=x href=y>a<a name=n/>b", u"ab"},
        {u"<a href=x>open to the end", u""},
    };
    for (const auto& [page, expected] : cases) EXPECT_EQ(stripLinks(q(page)), q(expected));
}

TEST(StripHandlers, StripObjectsSuppressesTheirTextAndReplacesImages) {
    struct ObjectCase {
        const char16_t* page;
        // When true, an image gives way to its ALT or TITLE text, or to nothing if it has neither;
        // when false, the image tag stays as it is.
        bool replace;
        const char16_t* expected;
    };
    // Replacement text is set off by a space before, unless one is there, and a line break after.
    // Inside a video, text is dropped but other tags remain, hence the empty bold pair. A
    // self-closed iframe holds nothing back, so k stays.
    const ObjectCase cases[] = {
        {u"a<img alt=Logo src=x>b", true, u"a Logo\nb"},
        {u"a <img title=T>b", true, u"a T\nb"},
        {u"a<img src=x>b", true, u"ab"},
        {u"a<img alt=Logo src=x>b", false, u"a<img alt=Logo src=x>b"},
        {u"<object><param name=p/>x</object>y", true, u"y"},
        // PARAM and EMBED are void elements: they never hold text back.
        {u"<object><param name=p>x</object>y", true, u"y"},
        {u"<embed src=e>z", true, u"z"},
        {u"<embed src=e />z", true, u"z"},
        {u"a<script>var x = '<b>';</script>b<link rel=x>", true, u"ab"},
        {u"<video><b>v</b></video><p>w", false, u"<b></b><p>w"},
        {u"<iframe/>k<canvas>c</canvas>", false, u"k"},
    };
    for (const ObjectCase& c : cases)
        EXPECT_EQ(stripObjectsAndReplaceImages(q(c.page), c.replace), q(c.expected)) << q(c.page).toStdString();
}

TEST(StripHandlers, StripTagBodiesRemovesOrKeepsTheMatchingElements) {
    struct BodiesCase {
        const char16_t* page;
        // Compared without regard to case with the beginning of an opening tag, bracket included;
        // empty entries are ignored.
        QStringList prefixes;
        // False removes the matching elements; true keeps them alone and drops the rest.
        bool except;
        const char16_t* expected;  // nullptr: null
    };
    // Nested tags of the same name are counted: in the first row the inner closing tag does not
    // end the removal, so z goes as well. When keeping, a line break follows each finished
    // element; one still open at the end gets none, and no match at all gives null.
    const BodiesCase cases[] = {
        {u"a<div id=ad>x<div>y</div>z</div>b", {u"<div id=ad"_qs}, false, u"ab"},
        {u"a<div id=ad/>b", {u"<div id=ad"_qs}, false, u"a<div id=ad/>b"},
        {u"a<DIV ID=AD>x</DIV>b", {u"<div id=ad"_qs}, false, u"ab"},
        // A self-closed tag of the name ends the element as a closing one does.
        {u"a<div id=ad>x<br/><div/>y</div>b", {u"<div id=ad"_qs}, false, u"ay</div>b"},
        {u"<p>1</p><table><tr></tr></table>2", {u""_qs, u"<tab"_qs, u"<p"_qs}, false, u"2"},
        {u"x<table><tr><td>1</td></tr></table>y<table>2</table>", {u"<table"_qs}, true,
         u"<table><tr><td>1</td></tr></table>\n<table>2</table>\n"},
        {u"x<p>y", {u"<table"_qs}, true, nullptr},
        {u"x<table>open", {u"<table"_qs}, true, u"<table>open"},
        // A script or style token holds its whole element.
        {u"a<script>s()</script>b", {u"<script"_qs}, false, u"ab"},
        {u"a<style>p{}</style>b<style>q{}</style>", {u"<style"_qs}, true, u"<style>p{}</style>\n<style>q{}</style>\n"},
    };
    for (const BodiesCase& c : cases) {
        const QString r = stripTagBodies(q(c.page), c.prefixes, c.except);
        // Null is checked by itself because it would compare equal to an empty string.
        if (!c.expected) {
            EXPECT_TRUE(r.isNull()) << q(c.page).toStdString();
        } else {
            EXPECT_EQ(r, q(c.expected)) << q(c.page).toStdString();
        }
    }
}

TEST(StripHandlers, StripTagBodiesWithoutPrefixes) {
    const QString page = u"a<p>b</p>"_qs;
    // With no usable prefix there is nothing to remove, so the page comes back as is, and nothing
    // to keep, so the other form gives null.
    for (const QStringList& none : {QStringList(), QStringList{u""_qs}}) {
        EXPECT_EQ(stripTagBodies(page, none).constData(), page.constData());
        EXPECT_TRUE(stripTagBodiesExcept(page, none).isNull());
    }
    EXPECT_TRUE(stripTagBodiesExcept(QString(), {u"<p"_qs}).isNull());
    // Many long prefixes: the packed list leaves the stack.
    QStringList many;
    // The 40 prefixes have 24 or 25 units, 990 together.
    for (int k = 0; k < 40; ++k) many << u"<div class=long-prefix-%1"_qs.arg(k);
    // The only prefix that matches is last, so the result depends on the whole list having been
    // packed.
    many << u"<p"_qs;
    EXPECT_EQ(stripTagBodies(page, many), u"a"_qs);
}

// ---- the rewritten markup read as a browser reads it --------------------------------------

struct Element {
    // Lower-case tag name, or "unknown" where gumbo does not recognize the tag.
    std::string tag;
    // Copies, because gumbo's own strings are freed with its output.
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Walks the tree depth first and adds an element before its children, so the list follows document
// order. Text from all levels is appended to one string.
void collect(const GumboNode* node, std::vector<Element>& elements, std::string& text) {
    if (node->type == GUMBO_NODE_TEXT) {
        text += node->v.text.text;
        return;
    }
    // Comments and whitespace-only nodes have types of their own and are skipped, so blank text
    // between elements never shows up in the result.
    if (node->type != GUMBO_NODE_ELEMENT) return;
    const GumboElement& e = node->v.element;
    Element found;
    found.tag = gumbo_normalized_tagname(e.tag);
    if (e.tag == GUMBO_TAG_UNKNOWN) found.tag = "unknown";
    for (unsigned k = 0; k < e.attributes.length; ++k) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[k]);
        found.attributes.emplace_back(a->name, a->value);
    }
    elements.push_back(found);
    for (unsigned k = 0; k < e.children.length; ++k)
        collect(static_cast<const GumboNode*>(e.children.data[k]), elements, text);
}

// The elements of the body, and its text.
std::vector<Element> parse(const QString& html, std::string* text) {
    // Must outlive the parser output, whose nodes point back into these bytes.
    const QByteArray utf8 = html.toUtf8();
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), utf8.size());
    std::vector<Element> elements;
    std::string body;
    const GumboElement& root = out->root->v.element;
    for (unsigned k = 0; k < root.children.length; ++k) {
        const auto* child = static_cast<const GumboNode*>(root.children.data[k]);
        // The parser supplies a body even when the markup has none, so a bare fragment is found
        // here. Elements placed in the head are not collected.
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            for (unsigned j = 0; j < child->v.element.children.length; ++j)
                collect(static_cast<const GumboNode*>(child->v.element.children.data[j]), elements, body);
    }
    // From here on the nodes are gone; the elements and text gathered above are copies.
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    if (text) *text = body;
    return elements;
}

TEST(StripHandlers, RewrittenLinkHoldsTheWholeValueInOneAttribute) {
    // The value is in single quotes and holds double ones, while the rewritten tag uses double
    // quotes. If they were copied unescaped, onmouseover would become a second attribute.
    const QString page = u"<a href='x\" onmouseover=\"alert(1)' class=c>t</a>"_qs;
    const QString rewritten = stripAttributesOfTag(page, "A");
    const auto elements = parse(rewritten, nullptr);
    // Fatal on failure, because the next lines index into the list.
    ASSERT_EQ(elements.size(), 1u) << rewritten.toStdString();
    EXPECT_EQ(elements[0].tag, "a");
    ASSERT_EQ(elements[0].attributes.size(), 1u) << rewritten.toStdString();
    EXPECT_EQ(elements[0].attributes[0].first, "href");
    // The parser decodes entities, so the original value reappears in full.
    EXPECT_EQ(elements[0].attributes[0].second, "x\" onmouseover=\"alert(1)");
}

TEST(StripHandlers, ReplacedImageTextMakesNoElement) {
    const QString page = u"<p>a<img alt='<img src=x onerror=alert(1)>' src=y>b</p>"_qs;
    const QString replaced = stripObjectsAndReplaceImages(page, true);
    std::string text;
    const auto elements = parse(replaced, &text);
    // The paragraph alone: the tag written in ALT must arrive as text and not as an image element.
    ASSERT_EQ(elements.size(), 1u) << replaced.toStdString();
    EXPECT_EQ(elements[0].tag, "p");
    // The attribute reader ends an unquoted-looking value at its ">"; what is left is text.
    EXPECT_EQ(text, "a <img src=x onerror=alert(1)\nb");
}

}  // namespace strip_handlers_test
