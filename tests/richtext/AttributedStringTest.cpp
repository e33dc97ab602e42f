/*
 * Checks AttributedString itself: which attributes new text inherits, that equal neighbouring runs
 * merge, and how far an attribute's effective range reaches. Edits are made directly and through
 * the MutableStringView that mutableString() returns, which lets the plain text algorithms work on
 * attributed text. A long random test compares both ways with a simple model of one marker letter
 * per unit. The rest covers attachments, nested editing batches, comparison of values by content,
 * and const reads from several threads once a batch has closed.
 */
#include "RichTextSupport.h"

#include "richtext/AttributedString.h"
#include "text/TextEditing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace orvel;
using namespace richtext;

namespace attributed_string_test {

// "abc" with the markers A, B and C.
AttributedString abc() { return rich({{"a", mark("A")}, {"b", mark("B")}, {"c", mark("C")}}); }

// Equal neighbouring runs are always merged, and the runs cover the text from 0.
void expectCanonicalRuns(const AttributedString& s) {
    const QList<AttributedString::Run>& runs = s.runs();
    // An empty string has no runs at all, not one run of length 0.
    if (s.isEmpty()) {
        EXPECT_TRUE(runs.isEmpty());
        return;
    }
    // ASSERT leaves this helper before first() is called on an empty list, but the calling test
    // goes on.
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_EQ(runs.first().start, 0);
    for (qsizetype k = 1; k < runs.size(); ++k) {
        // Strictly rising starts mean that no run is empty.
        EXPECT_LT(runs[k - 1].start, runs[k].start);
        EXPECT_NE(runs[k - 1].attributes, runs[k].attributes) << "runs " << k - 1 << " and " << k << " not merged";
    }
}

TEST(AttributedString, ReplacedAndInsertedTextTakesItsAttributesByTheInheritanceRule) {
    // Ranges are a start and a length. Replaced text takes the attributes of the first unit it
    // replaces: {1, 2} covers b and c, so "xy" becomes B twice. An insertion takes the unit before
    // it, and at 0, where there is none, the unit after.
    const struct {
        const char* what;
        Range range;
        QString with;
        QString text, marks;
    } cases[] = {
        {"replace takes the first replaced unit", {1, 2}, "xy", "axy", "ABB"},
        {"replace of several", {0, 2}, "z", "zc", "AC"},
        {"insert inside takes the unit before", {2, 0}, "x", "abxc", "ABBC"},
        {"insert at 0 takes the unit after", {0, 0}, "x", "xabc", "AABC"},
        {"append takes the last unit", {3, 0}, "xy", "abcxy", "ABCCC"},
        {"delete takes attributes along", {1, 1}, "", "ac", "AC"},
        {"delete everything", {0, 3}, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AttributedString s = abc();
        s.replaceCharacters(c.range, c.with);
        EXPECT_EQ(s.string(), c.text);
        EXPECT_EQ(marks(s), c.marks);
        expectCanonicalRuns(s);
    }

    AttributedString empty;
    // With no unit to inherit from, the text gets no attributes.
    empty.replaceCharacters({0, 0}, u"new");
    EXPECT_EQ(empty.string(), u"new");
    EXPECT_EQ(empty.attributesAt(0), Attributes());

    // Attributed text keeps its own attributes and merges with equal neighbours.
    AttributedString s = abc();
    s.replaceCharacters({1, 1}, rich({{"PQ", mark("A")}}));
    EXPECT_EQ(marks(s), u"AAAC");
    // The A units of "PQ" join the A before them, leaving the runs "aPQ" and "c".
    EXPECT_EQ(s.runs().size(), 2);
}

TEST(AttributedString, EqualRunsMergeAndEffectiveRangesAreTheLongest) {
    AttributedString s = rich({{"aaa", mark("A")}, {"bbb", mark("B")}, {"ccc", mark("C")}});
    ASSERT_EQ(s.runs().size(), 3);
    Range range;
    s.attributesAt(4, &range);
    EXPECT_EQ(range, (Range{3, 3}));
    // The limit cuts the range from both sides and may reach past the end. The B run is {3, 3}: a
    // limit starting at 4 leaves {4, 2}, and one ending before 5 leaves {3, 2}.
    s.attributesAt(4, &range, {4, 10});
    EXPECT_EQ(range, (Range{4, 2}));
    s.attributesAt(4, &range, {0, 5});
    EXPECT_EQ(range, (Range{3, 2}));

    // Making the middle equal to its neighbours leaves one run.
    s.setAttributes(mark("A"), {3, 3});
    EXPECT_EQ(s.runs().size(), 2);
    s.addAttribute(QStringLiteral("Mark"), QStringLiteral("A"), {6, 3});
    EXPECT_EQ(s.runs().size(), 1);
    s.attributesAt(7, &range);
    EXPECT_EQ(range, (Range{0, 9}));

    // One attribute's range runs across runs that differ in another attribute.
    s.addAttribute(QStringLiteral("Other"), 1, {2, 3});
    EXPECT_EQ(s.runs().size(), 3);
    // attributeAt looks at one attribute only, so the borders that Other makes at 2 and 5 do not
    // count for Mark. Only the limit does, cut to the nine units of text: {1, 8}.
    EXPECT_EQ(s.attributeAt(QStringLiteral("Mark"), 4, &range, {1, 100}), QVariant(QStringLiteral("A")));
    EXPECT_EQ(range, (Range{1, 8}));
    // An absent attribute has a range too: the stretch without it, here units 5 to 8.
    EXPECT_FALSE(s.attributeAt(QStringLiteral("Other"), 6, &range, {0, 9}).isValid());
    EXPECT_EQ(range, (Range{5, 4}));
    s.removeAttribute(QStringLiteral("Other"), {0, 9});
    EXPECT_EQ(s.runs().size(), 1);
    expectCanonicalRuns(s);
}

// Random edits, mostly going forward as the editing passes make them, against a
// model that keeps one marker per unit.
TEST(AttributedString, EditsThroughTheMutableViewMatchAUnitByUnitModel) {
    // The fixed seed gives the same edits in each run, so a failing step can be repeated.
    std::mt19937 random(7);
    // The bound is included: pick(4) gives 0 to 4. It must not be negative, since -1 would mean a
    // remainder by zero.
    const auto pick = [&random](qsizetype bound) { return qsizetype(random() % quint32(bound + 1)); };
    const QString letters = QStringLiteral("ABCDE");

    AttributedString s;
    QString text, model;  // one marker letter per unit
    for (int i = 0; i < 40; ++i) {
        const QChar m = letters[pick(4)];
        s.append(AttributedString(QString(QChar(u'a' + i % 26)), {{QStringLiteral("Mark"), QString(m)}}));
        text += QChar(u'a' + i % 26);
        model += m;
    }
    // The view stays alive through the whole loop, so all the steps run while its editing batch is
    // open, including those that go to s directly.
    MutableStringView view = s.mutableString();
    qsizetype cursor = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const qsizetype length = text.size();
        // Three edits in four go forward from the last one.
        if (pick(3) == 0 || cursor > length) cursor = pick(length);
        const qsizetype location = cursor;
        // The count never passes the end of the text. Since count and replacement can both be
        // empty, a step may replace, insert, delete or do nothing.
        const qsizetype count = pick(std::min<qsizetype>(3, length - location));
        const QString with = QString(pick(3), QChar(u'x'));
        // Works out the marker by the inheritance rule, from the model before it is changed. The
        // '-' remains only when the text is empty.
        QChar inherited = QChar(u'-');
        if (count > 0) inherited = model[location];
        else if (location > 0) inherited = model[location - 1];
        else if (length > 0) inherited = model[0];
        if (pick(5) == 0) {
            // Sometimes attributed text with a marker of its own.
            const QChar own = letters[pick(4)];
            s.replaceCharacters({location, count}, AttributedString(with, {{QStringLiteral("Mark"), QString(own)}}));
            // Attributed text does not inherit, so the model takes its own marker.
            inherited = own;
        } else {
            view.replace(location, count, with);
        }
        text.replace(location, count, with);
        // One letter for each inserted unit keeps the model as long as the text, which the
        // indexing below depends on.
        model.replace(location, count, QString(with.size(), inherited));
        cursor = location + with.size();

        // Stops at the first difference in length, before the probes below could index past the
        // end.
        ASSERT_EQ(view.length(), text.size());
        // An empty text has no unit to probe, and pick() would get -1.
        if (text.isEmpty()) continue;
        // Reading in the middle of a pass: attributes and the longest range around an index.
        const qsizetype probe = pick(text.size() - 1);
        Range range;
        const QString markAt = s.attributesAt(probe, &range).value(QStringLiteral("Mark")).toString();
        EXPECT_EQ(markAt.isEmpty() ? QChar(u'-') : markAt[0], model[probe]);
        // Walks outwards from the probe while the marker stays the same. In "AABBB" with the probe
        // at 3 this gives start 2 and end 5, so {2, 3}. Mark is the only attribute used here, so
        // equal letters mean equal attributes.
        qsizetype start = probe, end = probe + 1;
        while (start > 0 && model[start - 1] == model[probe]) --start;
        while (end < model.size() && model[end] == model[probe]) ++end;
        EXPECT_EQ(range, (Range{start, end - start})) << "at " << probe;
        // The whole string is compared only now and then, so long stretches of edits pass with
        // nothing but single probes between them. The checks behind the loop cover the last steps.
        if (step % 50 == 0) {
            EXPECT_EQ(s.string(), text);
            EXPECT_EQ(marks(s), model);
            expectCanonicalRuns(s);
        }
    }
    EXPECT_EQ(s.string(), text);
    EXPECT_EQ(marks(s), model);
}

TEST(AttributedString, PlainAlgorithmsEditThroughTheView) {
    AttributedString s = rich({{"a  b", mark("A")}, {"   c", mark("B")}});
    MutableStringView view = s.mutableString();
    // The two spaces lie in the A run and the three in the B run. Each group shrinks to one space
    // that keeps its own marker, which gives AAA for "a b" and BB for " c".
    editing::collapseRuns(view, [](unichar c) { return c == u' '; }, u' ');
    EXPECT_EQ(s.string(), u"a b c");
    // The space run that crossed both runs became one space with the first one's attributes.
    EXPECT_EQ(marks(s), u"AAABB");
}

TEST(AttributedString, FixingKeepsAttachmentsOnAttachmentCharactersOnly) {
    const QVariant attachment = QVariant::fromValue(TextAttachment(QStringLiteral("a.png"), "png"));
    AttributedString s(QStringLiteral("x\uFFFCy\uFFFC"), {{AttachmentAttributeName, attachment}});
    EXPECT_TRUE(s.containsAttachments());
    // Of the units 0 to 2 only the one at 1 is an attachment character, so x and y lose the
    // attribute that the constructor put on all four units.
    s.fixAttributes({0, 3});
    // Writes '@' for a unit that holds an attachment and '.' for one that does not, so a failure
    // shows which unit differs.
    const QString held = [&] {
        QString out;
        for (qsizetype i = 0; i < s.length(); ++i) out += s.attributesAt(i).contains(AttachmentAttributeName) ? u'@' : u'.';
        return out;
    }();
    EXPECT_EQ(held, u".@.@");  // the last unit lay outside the range fixed

    // Batches nest by counting. The third endEditing() has no beginEditing() to match, and the
    // depth stays at 0 instead of going below it.
    s.beginEditing();
    s.beginEditing();
    s.endEditing();
    EXPECT_EQ(s.editingDepth(), 1);
    s.endEditing();
    s.endEditing();
    EXPECT_EQ(s.editingDepth(), 0);
}

TEST(AttributedString, ValuesCompareByContentSoEqualAttributesMerge) {
    // Each call makes a variant of its own, so equality here has to come from the contents. Runs
    // merge by the same comparison, as the last check shows.
    const auto value = [](auto v) { return QVariant::fromValue(v); };
    EXPECT_EQ(value(Color::deviceRGB(1, 0, 0)), value(Color::deviceRGB(1, 0, 0)));
    EXPECT_NE(value(Color::deviceRGB(1, 0, 0)), value(Color::deviceRGB(0, 0, 1)));
    ParagraphStyle centered;
    centered.alignment = ParagraphStyle::Alignment::Center;
    EXPECT_EQ(value(centered), value(centered));
    EXPECT_NE(value(centered), value(ParagraphStyle()));
    EXPECT_EQ(value(TextAttachment(QStringLiteral("a"), "1")), value(TextAttachment(QStringLiteral("a"), "1")));
    EXPECT_NE(value(TextAttachment(QStringLiteral("a"), "1")), value(TextAttachment(QStringLiteral("a"), "2")));
    EXPECT_EQ(value(Url::fromString(QStringLiteral("http://h/"))), value(Url::fromString(QStringLiteral("http://h/"))));

    const AttributedString twice = rich({{"ab", {{ForegroundColorAttributeName, value(Color::deviceRGB(1, 0, 0))}}},
                                         {"cd", {{ForegroundColorAttributeName, value(Color::deviceRGB(1, 0, 0))}}}});
    EXPECT_EQ(twice.runs().size(), 1);
}

// Outside a batch every edit has settled, so const reads change nothing and may run
// side by side.
TEST(AttributedStringThreads, ConstReadsAfterEditsRunSideBySide) {
    AttributedString s = rich({{"one two ", mark("A")}, {"three four", mark("B")}});
    {
        // The block matters: a living view holds the batch open, and its end closes it. The
        // threads below may start only after that.
        MutableStringView view = s.mutableString();
        editing::replaceString(view, u"o", u"00", true);
        EXPECT_EQ(s.editingDepth(), 1);
    }
    EXPECT_EQ(s.editingDepth(), 0);
    s.replaceCharacters({0, 0}, u">");
    const AttributedString& shared = s;
    const QString expected = QStringLiteral(">00ne tw00 three f00ur");
    // The threads only count failures here; the one expectation runs after they have been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            for (int k = 0; k < 200; ++k) {
                Range range;
                // The A run grew to 11 units, ">00ne tw00 ", so index 15 lies in the B run {11,
                // 11}. Units 20 and 21 are the closing "ur".
                const bool ok = shared.string() == expected && shared.runs().size() == 2 &&
                                shared.attributesAt(15, &range).value(QStringLiteral("Mark")).toString() == u"B" &&
                                range == Range{11, 11} && shared.unitsFrom(20) == u"ur";
                if (!ok) ++wrong;
            }
        });
    }
    // The readers use s and expected by reference, so they must end before the test returns.
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace attributed_string_test
