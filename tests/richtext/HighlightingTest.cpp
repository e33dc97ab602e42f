/*
 * Runs the highlighting functions over short texts and checks which stretches end up carrying an
 * attribute. Most tests are tables: a fresh text is made for each case, the function is called,
 * and rangesWith collects the marked ranges from the text's runs for comparison. A range is
 * written as start and length. The same functions can instead lay temporary attributes on a
 * LayoutManager, and then the text itself must stay equal to a copy taken before the call.
 */
#include "richtext/Highlighting.h"
#include "support/OffscreenApplication.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

using Attributes = AttributedString::Attributes;

class HighlightingTest : public ::testing::Test {
protected:
    void SetUp() override { fixtures::ensureOffscreenApplication(); }
};

// The ranges of the text that carry the attribute, in order.
QList<Range> rangesWith(const AttributedString& text, const QString& name) {
    QList<Range> ranges;
    // Works run by run and doesn't join neighbours: two touching runs that both carry the
    // attribute but differ in another one come back as two ranges. A single expected range
    // therefore also says that the attributes are uniform across it.
    for (qsizetype i = 0; i < text.runs().size(); ++i)
        if (text.runs()[i].attributes.contains(name))
            ranges.append({text.runs()[i].start, text.runEnd(i) - text.runs()[i].start});
    return ranges;
}

// The texts in these tests start without a background colour, so a background found afterwards was
// put there by the call.
const Attributes marked{{BackgroundColorAttributeName, QVariant::fromValue(Color::deviceRGB(1, 1, 0))}};

TEST_F(HighlightingTest, NilColoursTakeTheHighlightingColours) {
    // A default-constructed Color plays the part of nil, and each of the two colours then falls
    // back to its own highlighting colour.
    const Attributes attributes = highlightAttributesWithColors(Color(), Color());
    EXPECT_EQ(attributes.value(ForegroundColorAttributeName), QVariant::fromValue(foregroundHighlightingColor()));
    EXPECT_EQ(attributes.value(BackgroundColorAttributeName), QVariant::fromValue(backgroundHighlightingColor()));
    AttributedString text(QStringLiteral("find the needle"));
    // "find the " takes up positions 0 to 8, so the match starts at 9 and is 6 long. The result is
    // the range of the match, not just a success flag.
    EXPECT_EQ(highlightStrings(text, {QStringLiteral("needle")}, Color(), Color(), true, false, false, true),
              (Range{9, 6}));
    // Compares the whole attribute set, so an extra attribute on the match would fail as well.
    EXPECT_EQ(text.attributesAt(9), attributes);
}

TEST_F(HighlightingTest, QueryTermRules) {
    // The flags stand in the order in which highlightStrings takes them. With exactPhrase off,
    // "york new" is split into its words: in "new york, york new" that marks 0, 4, 10 and 15,
    // while the whole phrase is found once, at 10. With nonUmlauted on, "Muller" also finds
    // "Müller". An empty list of terms marks nothing.
    struct Case {
        const char* text;
        QStringList terms;
        bool caseSensitive, nonUmlauted, anchored, exactPhrase;
        QList<Range> expected;
    } cases[] = {
        {"red Red RED", {"red"}, false, false, false, true, {{0, 3}, {4, 3}, {8, 3}}},
        {"red Red RED", {"red"}, true, false, false, true, {{0, 3}}},
        {"bored red", {"red"}, true, false, true, true, {{6, 3}}},          // anchored: word starts only
        {"bored red", {"red"}, true, false, false, true, {{2, 3}, {6, 3}}},
        {"new york, york new", {"york new"}, true, false, false, true, {{10, 8}}},  // the phrase as typed
        {"new york, york new", {"york new"}, true, false, false, false, {{0, 3}, {4, 4}, {10, 4}, {15, 3}}},
        {"Müller and Muller", {"Muller"}, true, true, false, true, {{0, 6}, {11, 6}}},
        {"Müller and Muller", {"Muller"}, true, false, false, true, {{11, 6}}},
        {"abc", {}, true, false, false, true, {}},
    };
    for (const Case& c : cases) {
        // The literals are UTF-8, and decoding them first makes ü one unit, so "Müller" is 6 long
        // like "Muller".
        AttributedString text(QString::fromUtf8(c.text));
        const QStringList terms = c.terms;
        const Range first = highlightStrings(text, terms, marked, c.caseSensitive, c.nonUmlauted, c.anchored,
                                             c.exactPhrase, nullptr, nullptr);
        EXPECT_EQ(rangesWith(text, BackgroundColorAttributeName), c.expected) << c.text;
        // The return value is the first marked range in text order, or NotFoundRange when nothing
        // matched.
        EXPECT_EQ(first, c.expected.isEmpty() ? NotFoundRange : c.expected.first()) << c.text;
        EXPECT_EQ(terms, c.terms);  // the caller's list is never changed
    }
    AttributedString text(QStringLiteral("abc"));
    // The term does occur in the text, but without attributes there is nothing to apply, and the
    // call reports NotFoundRange as if it had found no match.
    EXPECT_EQ(highlightStrings(text, {QStringLiteral("abc")}, std::nullopt, true, false, false, true, nullptr, nullptr),
              NotFoundRange);
}

TEST_F(HighlightingTest, HandlerVetoesMatches) {
    // Counts calls across one highlighting run. The handler captures nothing, so this state
    // reaches it through the context pointer, and the object must outlive the call that uses it.
    struct Veto {
        int calls = 0;
        int vetoFirst = 1;  // how many matches to veto
    };
    const HighlightHandler handler = [](AttributedString&, const QString& searched, qsizetype location, qsizetype length,
                                        void* context) {
        auto* veto = static_cast<Veto*>(context);
        // Location and length index into the searched string that is passed along, and they cover
        // the matched text itself, also when the pattern was the wildcard "c?t".
        EXPECT_EQ(searched.mid(location, length), QStringLiteral("cat"));
        // True accepts a match and false vetoes it. With vetoFirst at 1, the first call compares 1
        // > 1 and vetoes, the second compares 2 > 1 and accepts.
        return ++veto->calls > veto->vetoFirst;
    };
    AttributedString text(QStringLiteral("cat dog cat bird cat"));
    Veto first;
    // The three words start at 0, 8 and 17. The first is vetoed, so the returned range is that of
    // the first accepted match, at 8.
    EXPECT_EQ(highlightStrings(text, {QStringLiteral("cat")}, marked, true, false, false, true, handler, &first),
              (Range{8, 3}));
    EXPECT_EQ(rangesWith(text, BackgroundColorAttributeName), (QList<Range>{{8, 3}, {17, 3}}));

    AttributedString untouched(QStringLiteral("cat dog cat bird cat"));
    const AttributedString before = untouched;
    Veto all{0, 99};
    EXPECT_EQ(highlightWildcards(untouched, {QStringLiteral("c?t")}, marked, 0, 0, handler, &all), NotFoundRange);
    // Three calls show that a veto skips one match and the search goes on to the next.
    EXPECT_EQ(all.calls, 3);
    EXPECT_EQ(untouched, before);
}

TEST_F(HighlightingTest, WildcardsMatchWholeWordsOfTheMinimumLength) {
    // In "apple application app" the words start at 0, 6 and 18 with lengths 5, 11 and 3.
    // Comparison 0 respects case, and 1 ignores it, so "APP*" matches only with 1. A minimum of 6
    // leaves just "application", since the length of the matched word counts and not that of the
    // pattern.
    struct Case {
        QStringList patterns;
        int comparison;
        unsigned minimum;
        QList<Range> expected;
    } cases[] = {
        {{"app*"}, 0, 0, {{0, 5}, {6, 11}, {18, 3}}},
        {{"APP*"}, 0, 0, {}},
        {{"APP*"}, 1, 0, {{0, 5}, {6, 11}, {18, 3}}},
        {{"app*"}, 0, 6, {{6, 11}}},
        {{"?pp"}, 0, 0, {{18, 3}}},
        {{"pp"}, 0, 0, {}},  // never inside a word
    };
    for (const Case& c : cases) {
        AttributedString text(QStringLiteral("apple application app"));
        highlightWildcards(text, c.patterns, marked, c.comparison, c.minimum, nullptr, nullptr);
        EXPECT_EQ(rangesWith(text, BackgroundColorAttributeName), c.expected) << c.patterns.join(u',').toStdString();
    }
}

TEST_F(HighlightingTest, LinkNamesMatchAtWordStartsAndBeforeSeparators) {
    // At 257 characters the name is too long to be linked, although it stands in the text twice as
    // a whole word.
    const QString longName(257, u'a');
    // A match must start a word and be followed by a separator or the end, so "New York" is not
    // found in "New Yorker". Overlaps merge: "York City" covers 7 to 16 and "New York" 3 to 11,
    // which gives one range of 13 from 3. A range edge counts as the end of a word: {9, 17} stops
    // at 26, inside "Yorker", so the "New York" at 18 is marked there.
    struct Case {
        QString text;
        QStringList names;
        QList<Range> expected;
        Range range = NotFoundRange;  // the whole text
    } cases[] = {
        {"I met a New Yorker.", {"New York"}, {}},
        {"I moved to New York.", {"New York"}, {{11, 8}}},
        {"New York", {"New York"}, {{0, 8}}},
        {"an ox is big", {"ox"}, {}},
        {longName + " " + longName, {longName}, {}},
        {"Home", {"HomePage"}, {}},
        {"see Home, HomePage, Home", {"Home", "HomePage"}, {{4, 4}, {10, 8}, {20, 4}}},
        // Overlapping matches and names found at one place mark one stretch.
        {"to New York City now", {"York City", "New York"}, {{3, 13}}},
        {"New York City", {"New York City", "New York"}, {{0, 13}}},
        {"Ukke Ukke", {"Ukke", "Ukke Ukke"}, {{0, 9}}},
        // Only inside the range, whose edges end words.
        {"New York New York New Yorker", {"New York"}, {{9, 8}}, {9, 8}},
        {"New York New York New Yorker", {"New York"}, {{9, 8}, {18, 8}}, {9, 17}},
    };
    for (const Case& c : cases) {
        AttributedString text(c.text);
        // NotFoundRange, the default of the field, selects the short overload that works on the
        // whole text.
        if (c.range.found())
            highlightLinks(text, &c.names, false, c.range, autoLinkAttributes(), nullptr);
        else
            highlightLinks(text, &c.names, false);
        EXPECT_EQ(rangesWith(text, LinkAttributeName), c.expected) << c.text.toStdString();
    }
    AttributedString text(QStringLiteral("New York"));
    const QStringList names{QStringLiteral("New York")};
    highlightLinks(text, &names, false, {0, 8}, autoLinkAttributes(), nullptr);
    ASSERT_EQ(rangesWith(text, LinkAttributeName).size(), 1);
    const Attributes link = text.attributesAt(0);
    EXPECT_EQ(link.value(LinkAttributeName), QVariant::fromValue(Url::fromString(QStringLiteral("Talvesk"))));
    EXPECT_EQ(link.value(UnderlineStyleAttributeName).toInt(), UnderlineStyleSingle);
    EXPECT_EQ(link.value(ForegroundColorAttributeName), QVariant::fromValue(autoLinkColor()));
    EXPECT_EQ(link.value(UnderlineColorAttributeName), QVariant::fromValue(autoLinkColor()));
}

TEST_F(HighlightingTest, MashedWords) {
    // The accepted words begin with a capital and have a second capital with a small letter after
    // it, as in "AbCd". The table refuses one hump alone, a second capital at the very end, a run
    // of capitals, a small first letter and a digit in between.
    struct Case {
        const char* word;
        bool mashed;
    } cases[] = {{"PageName", true}, {"McDonald", true}, {"Page", false}, {"PageN", false},
                 {"HTMLParser", false}, {"iPhone", false}, {"Hello2World", false}, {"AbCd", true}};
    for (const Case& c : cases) {
        AttributedString text(QString::fromUtf8(c.word));
        // A null list of names with the flag set looks for mashed words alone; the tests of link
        // names pass the reverse.
        highlightLinks(text, nullptr, true);
        EXPECT_EQ(!rangesWith(text, LinkAttributeName).isEmpty(), c.mashed) << c.word;
    }
    AttributedString shortRange(QStringLiteral("AbCd AbCd"));
    const AttributedString before = shortRange;
    // Three characters hold just "AbC" of the first word, and a word cut off by the range is not
    // marked in part.
    highlightMashedWordsInRange(shortRange, {0, 3});
    EXPECT_EQ(shortRange, before);
    highlightMashedWordsInRange(shortRange, {5, 4});
    EXPECT_EQ(rangesWith(shortRange, LinkAttributeName), (QList<Range>{{5, 4}}));
}

TEST_F(HighlightingTest, LayoutManagerOverlaysLeaveTheTextAlone) {
    AttributedString text(QStringLiteral("Visit HomePage or WikiWord now"));
    // The link covers "Wiki", the first half of WikiWord, so that word begins on an existing link
    // when the mashed words are searched.
    text.addAttribute(LinkAttributeName, QStringLiteral("https://example.org/"), {18, 4});
    TextStorage storage(text);
    auto manager = std::make_shared<LayoutManager>();
    storage.addLayoutManager(manager);
    const AttributedString before = text;

    // Passing a manager sends the attributes there as temporary ones, which is why the text still
    // equals its copy.
    highlightLinks(text, nullptr, true, {0, text.length()}, autoLinkAttributes(), manager.get());
    EXPECT_EQ(text, before);
    Range run;
    // The lookup also fills run with the stretch that shares these attributes: HomePage, 8
    // characters from 6.
    const Attributes overlay = manager->temporaryAttributesAtCharacterIndex(6, &run);
    EXPECT_EQ(run, (Range{6, 8}));
    EXPECT_EQ(overlay.value(CursorAttributeName).toInt(), int(Qt::PointingHandCursor));
    EXPECT_TRUE(overlay.contains(UnderlineStyleAttributeName));
    // WikiWord starts on a link of the text.
    EXPECT_FALSE(manager->temporaryAttributesAtCharacterIndex(18).contains(UnderlineStyleAttributeName));

    // Link names go name by name: a match inside a longer overlay already laid stays
    // out, one laid first is covered by the longer one after it.
    for (const auto& [names, expected] : {std::pair{QStringList{"Visit HomePage", "HomePage or"}, Range{0, 14}},
                                          std::pair{QStringList{"HomePage or", "Visit HomePage"}, Range{0, 17}}}) {
        // A new manager for each order of names, so that overlays from the first order can't
        // affect the second.
        auto overlays = std::make_shared<LayoutManager>();
        storage.addLayoutManager(overlays);
        highlightLinks(text, &names, false, {0, text.length()}, autoLinkAttributes(), overlays.get());
        EXPECT_EQ(text, before);
        overlays->temporaryAttributesAtCharacterIndex(0, &run);
        // "Visit HomePage" covers 0 to 14 and "HomePage or" 6 to 17. Laid second, "HomePage or" is
        // dropped, leaving 14. Laid first, it stays and the two join into 17.
        EXPECT_EQ(run, expected) << names.join(u',').toStdString();
    }

    // The match is still returned when the marking goes to the manager.
    EXPECT_EQ(highlightStrings(text, {QStringLiteral("now")}, marked, true, false, false, true, nullptr, nullptr,
                               manager.get()),
              (Range{27, 3}));
    EXPECT_EQ(text, before);
    EXPECT_TRUE(manager->temporaryAttributesAtCharacterIndex(28).contains(BackgroundColorAttributeName));
}

TEST_F(HighlightingTest, LinkText) {
    AttributedString text(QStringLiteral("See "));
    appendStringAsLink(text, QStringLiteral("https://example.org/"));
    // Inserting at 0 after the append moves the first link from 4 to 5, so position 6 below lies
    // within it.
    insertStringAsLink(text, QStringLiteral("x"), 0);
    EXPECT_EQ(text.string(), QStringLiteral("xSee https://example.org/"));
    const Attributes appended = text.attributesAt(6);
    // The link value is the string that was added, so it doubles as text and target.
    EXPECT_EQ(appended.value(LinkAttributeName).toString(), QStringLiteral("https://example.org/"));
    EXPECT_EQ(appended.size(), 3);
    EXPECT_EQ(text.attributesAt(0).value(LinkAttributeName).toString(), QStringLiteral("x"));
}

}  // namespace
}  // namespace orvel
