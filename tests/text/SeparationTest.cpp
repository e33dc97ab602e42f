/*
 * Checks how text is cut into words, components, lines and paragraphs, and how it is shortened
 * with dots. Many tests walk a table, and the same split is tried in several forms: a list of
 * strings, a bare count, unit ranges or a handler called with the pieces. A null separator set
 * selects a default one. Where the result should be the argument itself, data pointers are
 * compared instead of contents.
 */
#include "text/Separation.h"

#include "text/WildcardMatching.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

using namespace orvel;

namespace {

// Tries each of the 65536 UTF-16 units, so a set with one unwanted extra member shows up in the
// count.
int members(CharacterSetRep rep) {
    int n = 0;
    for (int c = 0; c < 0x10000; ++c) n += isInCharacterSetRep(rep, static_cast<unichar>(c));
    return n;
}

// Keeps a missing list, shown as nil, apart from an empty one, shown as [].
std::string show(const std::optional<QStringList>& words) {
    if (!words) return "nil";
    return ("[" + words->join(u'|') + "]").toStdString();
}

}  // namespace

namespace {
// Asks whether a call with this argument type compiles. bool and the integer types convert to one
// another silently, so without a refusal a swapped flag and minimum length would go unnoticed.
template <typename T>
concept WordsWithThird = requires(QString s, T v) { wordsUsingSeparators(s, spaceCharacterSetRep(), v); };
template <typename T>
concept WordsWithFourth = requires(QString s, T v) { wordsUsingSeparators(s, spaceCharacterSetRep(), false, v); };

// withSeparators takes no number, minLen no flag.
static_assert(WordsWithThird<bool> && !WordsWithThird<int> && !WordsWithThird<qsizetype>);
static_assert(WordsWithFourth<int> && WordsWithFourth<qsizetype> && !WordsWithFourth<bool>);
}  // namespace

TEST(Separation, SeparatorSets) {
    CharacterSetRep words = defaultWordSeparators();
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words, defaultWordSeparators());
    // Added marks, Unicode classes (Sc, Cf, Cn, Zs), surrogates and the private block.
    for (unichar c : {u' ', u'.', u'-', u'_', u'[', u'\0', u'\u00BD', u'\u20AC', u'\u00AD', u'\u0378', u'\u3000',
                      unichar(0xD800), unichar(0xDFFF), u'\uF400', u'\uF8FF', u'\uFEFF', u'\u2013'}) {
        EXPECT_TRUE(isInCharacterSetRep(words, c)) << std::hex << int(c);
    }
    // U+F3FF and U+F900 are the neighbours of the private block tested above, which runs from
    // U+F400 to U+F8FF. U+0301 shows that a combining mark stays part of its word.
    for (unichar c : {u'a', u'Z', u'5', u'\u00E9', u'\u0301', u'\u4E2D', u'\uF3FF', u'\uF900', u'\u00B5'}) {
        EXPECT_FALSE(isInCharacterSetRep(words, c)) << std::hex << int(c);
    }

    CharacterSetRep components = defaultComponentSeparators(), sentences = defaultSentenceSeparators(),
                    lines = defaultLineSeparators();
    EXPECT_EQ(members(components), 14);
    EXPECT_EQ(members(sentences), 12);
    EXPECT_EQ(members(lines), 7);
    EXPECT_TRUE(isInCharacterSetRep(components, u','));
    EXPECT_FALSE(isInCharacterSetRep(sentences, u','));
    EXPECT_FALSE(isInCharacterSetRep(sentences, u';'));
    EXPECT_TRUE(isInCharacterSetRep(sentences, u'\uFEFF'));
    EXPECT_FALSE(isInCharacterSetRep(lines, u'\uFEFF'));
    EXPECT_TRUE(isInCharacterSetRep(lines, u'\u0003'));

    CharacterSetRep wildcard = defaultWildcardSeparators();
    for (unichar c : {u'*', u'?', u'[', u']'}) EXPECT_FALSE(isInCharacterSetRep(wildcard, c));
    EXPECT_EQ(members(wildcard), members(words) - 4);
}

TEST(Separation, Words) {
    CharacterSetRep wildcard = defaultWildcardSeparators();
    // One call and its result. minLen applies to words but not to separator runs, so "a bb ccc"
    // with 3 still gives both spaces, as separate entries, when runs are wanted. wildcard keeps a
    // bracket group together. expected has no value for empty text, while text made of separators
    // alone gives an empty list.
    struct Case {
        QString text;
        CharacterSetRep separators;
        bool withSeparators;
        qsizetype minLen;
        bool wildcard;
        std::optional<QStringList> expected;
    };
    // A dot or comma with digits on both sides belongs to the word: "3.5" stays whole, but "end.3"
    // and "1.a" are split. The emoji is a pair of surrogates, both of them separators, so it parts
    // "a" from "b".
    const Case cases[] = {
        {QStringLiteral("3.5 kg"), nullptr, false, 1, false, QStringList{"3.5", "kg"}},
        {QStringLiteral("end.3"), nullptr, false, 1, false, QStringList{"end", "3"}},
        {QStringLiteral("1,000 or 2.5.1"), nullptr, false, 1, false, QStringList{"1,000", "or", "2.5.1"}},
        // Only inside the text does a dot between digits stay in the word.
        {QStringLiteral(".5"), nullptr, false, 1, false, QStringList{"5"}},
        {QStringLiteral("5."), nullptr, false, 1, false, QStringList{"5"}},
        {QStringLiteral("1.a"), nullptr, false, 1, false, QStringList{"1", "a"}},
        {QString(), nullptr, false, 1, false, std::nullopt},
        {QStringLiteral(""), nullptr, false, 1, false, std::nullopt},
        {QStringLiteral(" ,;"), nullptr, false, 1, false, QStringList{}},
        {QStringLiteral("a bb ccc"), nullptr, false, 3, false, QStringList{"ccc"}},
        {QStringLiteral("a bb ccc"), nullptr, true, 3, false, QStringList{" ", " ", "ccc"}},
        {QStringLiteral("a bb"), nullptr, false, 0, false, QStringList{"a", "bb"}},
        {QStringLiteral("a, b"), nullptr, true, 1, false, QStringList{"a", ", ", "b"}},
        {QStringLiteral(" a"), nullptr, true, 1, false, QStringList{" ", "a"}},
        {QStringLiteral("Grüße, Welt\u00A0\u00BDx"), nullptr, false, 1, false, QStringList{"Grüße", "Welt", "x"}},
        {QStringLiteral("a\U0001F600b don't"), nullptr, false, 1, false, QStringList{"a", "b", "don", "t"}},
        {QStringLiteral("foo* [a b]c bar?"), wildcard, false, 1, true, QStringList{"foo*", "[a b]c", "bar?"}},
        // Without bracket groups the space inside the class splits.
        {QStringLiteral("[a b]c"), wildcard, false, 1, false, QStringList{"[a", "b]c"}},
        // A group runs to the end when no "]" comes.
        {QStringLiteral("x [a b"), wildcard, false, 1, true, QStringList{"x", "[a b"}},
        // The word separators hold "[", which then never opens a group.
        {QStringLiteral("[a b]"), nullptr, false, 1, true, QStringList{"a", "b"}},
    };
    for (const Case& c : cases) {
        const auto words = wordsUsingSeparators(c.text, c.separators, c.withSeparators, c.minLen, c.wildcard);
        EXPECT_EQ(show(words), show(c.expected)) << c.text.toStdString();
        // A null range buffer asks for the count alone, which is 0 where the list form returns no
        // value.
        const qsizetype count = wordsOfCharacters(unitsOf(c.text), c.text.size(), c.separators, c.withSeparators,
                                                  c.minLen, c.wildcard, nullptr);
        EXPECT_EQ(count, c.expected ? c.expected->size() : 0) << c.text.toStdString();
    }

    const QString word = QStringLiteral("word");
    const auto single = wordsUsingDefaultSeparation(word);
    ASSERT_TRUE(single && single->size() == 1);
    EXPECT_EQ(single->front().constData(), word.constData());  // the receiver itself

    EXPECT_EQ(numberOfWordsUsingDefaultSeparation(u"one, two; three"), 3);
    EXPECT_EQ(numberOfWordsUsingDefaultSeparation(u"a bb ccc", 2), 2);
    EXPECT_EQ(numberOfWordsOfCharacters(unitsOf(word), 4), 1);
    EXPECT_EQ(numberOfWordsOfCharacters(nullptr, 4), 0);
    EXPECT_EQ(numberOfWordsUsingWildcardSeparation(u"foo* [a b]c bar?"), 3);
}

TEST(Separation, WordRanges) {
    const QString text = QStringLiteral("a, b");
    Range ranges[4];
    ASSERT_EQ(wordsOfCharacters(unitsOf(text), text.size(), nullptr, true, 1, false, ranges), 3);
    EXPECT_EQ(ranges[0], (Range{0, 1}));
    // The flag is or-ed into the length, so code reading such a range must mask it off before
    // using the 2.
    EXPECT_EQ(ranges[1], (Range{1, 2 | SeparatorRunFlag}));
    EXPECT_EQ(ranges[2], (Range{3, 1}));
    ASSERT_EQ(wordsOfCharacters(unitsOf(text), text.size(), nullptr, false, 1, false, ranges), 2);
    EXPECT_EQ(ranges[1], (Range{3, 1}));

    // The worst case fills exactly one range per unit.
    const QString alternating = QStringLiteral("a b c ");
    std::vector<Range> full(alternating.size());
    EXPECT_EQ(wordsOfCharacters(unitsOf(alternating), alternating.size(), nullptr, true, 1, false, full.data()),
              alternating.size());
}

TEST(Separation, Hyphenation) {
    // A text and whether it counts as hyphenated. A hyphen between letters does, as in "e-mail",
    // and so do the dots in "U.S.A."; the space in "e-mail me", the leading hyphen in "-e" and the
    // dot in "Ab.Cd" give false. In "3.5" the dot belongs to the word and separates nothing.
    struct Case {
        QString text;
        bool withSeparators;
        bool expected;
    };
    const Case cases[] = {
        {QStringLiteral("e-mail"), false, true},    {QStringLiteral("U.S.A."), false, true},
        {QStringLiteral("e-mail me"), false, false}, {QStringLiteral("3.5"), false, false},
        {QStringLiteral("Ab.Cd"), false, false},     {QStringLiteral("word"), false, false},
        {QStringLiteral(""), false, false},          {QStringLiteral("x--y"), false, true},
        {QStringLiteral("-e"), false, false},        {QStringLiteral("a.1"), false, false},
        // With runs only the first unit of a run counts.
        {QStringLiteral("a-.b"), false, false},      {QStringLiteral("a-.b"), true, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a call that does not write the flag fails
        // whichever answer the row wants.
        bool hyphenated = !c.expected;
        wordsUsingSeparators(c.text, nullptr, c.withSeparators, 1, false, &hyphenated);
        EXPECT_EQ(hyphenated, c.expected) << c.text.toStdString();
    }
    bool hyphenated = false;
    wordsUsingWildcardSeparation(QStringLiteral("e-mail*"), &hyphenated);
    EXPECT_TRUE(hyphenated);
}

TEST(Separation, Components) {
    // A component ends with its run of separators, and the space after it opens the next one: "Hi.
    // Yes!" gives "Hi." and " Yes!". Separators at the start of the text form a component of their
    // own, which disappears when separators are left out. "3.50" is not split, as its dot stands
    // between digits.
    struct Case {
        QString text;
        QStringList withSeparators;
        QStringList without;
    };
    const Case cases[] = {
        {QStringLiteral("Hi. Yes!"), {"Hi.", " Yes!"}, {"Hi", " Yes"}},
        {QStringLiteral(". Hi"), {".", " Hi"}, {" Hi"}},
        {QStringLiteral("a..b"), {"a..", "b"}, {"a", "b"}},
        {QStringLiteral("It costs 3.50, ok?\nYes"), {"It costs 3.50,", " ok?\n", "Yes"}, {"It costs 3.50", " ok", "Yes"}},
        {QStringLiteral("?!"), {"?!"}, {}},
        {QStringLiteral(""), {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(componentsUsingSeparators(c.text, nullptr), c.withSeparators) << c.text.toStdString();
        EXPECT_EQ(componentsUsingSeparators(c.text, nullptr, false), c.without) << c.text.toStdString();
        EXPECT_EQ(numberOfComponentsUsingSeparators(c.text, nullptr), c.withSeparators.size());
    }
    EXPECT_EQ(componentsUsingDefaultSeparation(QStringLiteral("One; two")), (QStringList{"One;", " two"}));
    EXPECT_EQ(numberOfComponentsOfCharacters(nullptr, 3, nullptr), 0);
    // From unit 3 the text is "b. c.", and the length of 100 is cut at its end, so two components
    // remain.
    EXPECT_EQ(numberOfComponentsInRange(u"a. b. c.", Range{3, 100}, nullptr), 2);

    // Components with their separators give the text back, and the ranges tile it.
    std::mt19937 rng(11);
    // The fixed seed gives the same 500 texts in each run. The array ends with a zero unit, which
    // the index below leaves out by taking one off the size.
    const char16_t alphabet[] = u"ab .,;:!?\n\r\u2028\uFEFF19";
    for (int round = 0; round < 500; ++round) {
        QString text;
        const int length = static_cast<int>(rng() % 20);
        for (int i = 0; i < length; ++i) text.append(QChar(alphabet[rng() % (std::size(alphabet) - 1)]));
        EXPECT_EQ(componentsUsingSeparators(text, nullptr).join(QString()), text) << text.toStdString();
        std::vector<Range> ranges(text.size() + 1);
        const qsizetype n = componentsOfCharacters(unitsOf(text), text.size(), nullptr, ranges.data());
        qsizetype at = 0;
        // A range must start where the one before it ended and must not be empty, and the last
        // must end with the text, so gaps and overlaps both fail.
        for (qsizetype i = 0; i < n; ++i) {
            EXPECT_EQ(ranges[i].location, at);
            EXPECT_GT(ranges[i].length, 0);
            at = ranges[i].end();
        }
        EXPECT_EQ(at, text.size());
    }
}

TEST(Separation, CountsInRanges) {
    const QString text = QStringLiteral("\n\nA b\nC");
    qsizetype paragraphs = -1, words = -1;
    // The two leading breaks form one paragraph, followed by "A b" and "C", which makes 3.
    numberOfParagraphs(text, &paragraphs, &words, Range{0, text.size()}, 1);
    EXPECT_EQ(paragraphs, 3);
    EXPECT_EQ(words, 3);
    numberOfParagraphs(text, &paragraphs, &words, Range{text.size(), 5}, 1);
    EXPECT_EQ(paragraphs, 0);
    EXPECT_EQ(words, 0);
    // The paragraph pointer may be null. From unit 3 on the text holds "b" and "C", so 2 words.
    numberOfParagraphs(text, nullptr, &words, Range{3, 100}, 1);
    EXPECT_EQ(words, 2);

    // A range is cut to the text, so {4, 1000} counts "two" and "three". One that starts at unit
    // 13, the end, or before 0 counts nothing, while a length of -1 acts as if it ran to the end:
    // from unit 8 it finds "three".
    struct Case {
        Range range;
        qsizetype expected;
    };
    const QString sentence = QStringLiteral("one two three");
    const Case cases[] = {
        {{0, 13}, 3}, {{4, 3}, 1}, {{4, 1000}, 2}, {{13, 1}, 0}, {{5, 0}, 0}, {{-1, 4}, 0}, {{8, -1}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numberOfWordsInRange(sentence, c.range, nullptr, 1), c.expected) << c.range.location;
    }
    EXPECT_EQ(numberOfWordsInRange(QString(), Range{0, 1}, nullptr, 1), 0);
}

TEST(Separation, ParseHandlers) {
    // Passed to the handler as its context. A target, when set, is the very string being parsed,
    // which the handler then overwrites.
    struct Seen {
        QString* target = nullptr;
        QStringList pieces;
    };
    const SeparationHandler collect = [](const QString&, const unichar* units, qsizetype location, qsizetype length,
                                         void* context) {
        auto* seen = static_cast<Seen*>(context);
        // Builds a copy of the units, which has to happen before the string is overwritten below.
        seen->pieces.append(QString(reinterpret_cast<const QChar*>(units + location), length));
        // A handler may change the string being parsed.
        if (seen->target) seen->target->fill(u'#');
    };
    QString text = QStringLiteral("Hi. Yes! no");
    Seen words;
    EXPECT_EQ(parseWordsWithHandler(text, collect, &words, false, nullptr, 1, false), 3);
    EXPECT_EQ(words.pieces, (QStringList{"Hi", "Yes", "no"}));

    for (bool mutableCopy : {false, true}) {
        QString changing = text;
        // Gives the string a buffer of its own. While it shared one with text, fill() would write
        // to a new buffer and leave the old units alone, and the test would pass even if the
        // parser did nothing to keep them.
        changing.detach();
        Seen components{&changing, {}};
        EXPECT_EQ(parseComponentsWithHandler(changing, collect, &components, mutableCopy, nullptr), 3);
        EXPECT_EQ(components.pieces, (QStringList{"Hi.", " Yes!", " no"}));
    }
    EXPECT_EQ(parseWordsWithHandler(QString(), collect, &words, false, nullptr, 1, false), 0);
}

TEST(Separation, Ellipsizing) {
    // The dots follow the last word kept, without the separators after it: one word of "a, b, c"
    // gives "a...". A count of 0, or one the text does not exceed, returns the text itself.
    const QString three = QStringLiteral("one two three");
    EXPECT_EQ(stringByEllipsizingAfterNWords(three, 2), QStringLiteral("one two..."));
    EXPECT_EQ(stringByEllipsizingAfterNWords(three, 3).constData(), three.constData());
    EXPECT_EQ(stringByEllipsizingAfterNWords(three, 0).constData(), three.constData());
    EXPECT_EQ(stringByEllipsizingAfterNWords(QStringLiteral("a, b, c"), 1), QStringLiteral("a..."));

    const QString hello = QStringLiteral("Hello world");
    // The dots are not counted in: "ab, cd" with 4 becomes "ab...", five units long. For "Hello
    // world" with 8, unit 8 lies in "world", which goes together with the space before it. If no
    // word would be left, as in "Helloworld", the text stays whole.
    struct Case {
        QString text;
        qsizetype count;
        QString expected;
    };
    const Case characters[] = {
        {hello, 8, QStringLiteral("Hello...")},
        {hello, 11, hello},
        {hello, 50, hello},
        {hello, 0, hello},
        {QStringLiteral("Helloworld"), 5, QStringLiteral("Helloworld")},
        // The word unit N falls in is dropped, also when it ends there.
        {QStringLiteral("ab cd ef"), 5, QStringLiteral("ab...")},
        {QStringLiteral("ab, cd"), 4, QStringLiteral("ab...")},
        {QStringLiteral(" cd"), 2, QStringLiteral(" cd")},
    };
    for (const Case& c : characters) {
        EXPECT_EQ(stringByEllipsizingAfterNCharacters(c.text, c.count), c.expected) << c.text.toStdString();
    }
    EXPECT_EQ(stringByEllipsizingAfterNCharacters(hello, 11).constData(), hello.constData());

    const QString text = QStringLiteral("a\r\n\r\nb\nc");
    // characters limits each line separately, and 0 means no such limit. Blank lines disappear
    // without counting towards lines, and the kept ones are joined by a plain newline whatever
    // break they had.
    struct LinesCase {
        QString text;
        qsizetype lines, characters;
        QString expected;
    };
    const LinesCase lineCases[] = {
        {text, 5, 0, QStringLiteral("a\nb\nc")},
        {text, 2, 0, QStringLiteral("a\nb")},
        {QStringLiteral("x"), 3, 0, QStringLiteral("x")},
        {QStringLiteral("Hello world\u2028\uFEFFsecond line"), 5, 8, QStringLiteral("Hello...\nsecond...")},
        {QStringLiteral("\n\nlast"), 1, 0, QStringLiteral("last")},
    };
    for (const LinesCase& c : lineCases) {
        EXPECT_EQ(stringByEllipsizingNLines(c.text, c.lines, c.characters), c.expected) << c.text.toStdString();
    }
    // With a line limit of 0 the text comes back untouched, carriage returns and blank line
    // included.
    EXPECT_EQ(stringByEllipsizingNLines(text, 0, 0).constData(), text.constData());
    const QString plain = QStringLiteral("one line");
    EXPECT_EQ(stringByEllipsizingNLines(plain, 2, 0).constData(), plain.constData());
}

TEST(SeparationThreads, SetsBuiltOnceUnderConcurrentFirstUse) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so that a thread can write its own element without a lock
    // and no element moves.
    std::vector<CharacterSetRep> seen(8);
    std::vector<qsizetype> counts(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &seen, &counts] {
            counts[t] = numberOfWordsUsingWildcardSeparation(u"alpha beta* [g h]");
            seen[t] = t % 2 ? defaultWildcardSeparators() : defaultSentenceSeparators();
        });
    }
    // The threads hold references to seen and counts, so they must end before these are read or
    // destroyed.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(counts[t], 3);
        EXPECT_EQ(seen[t], t % 2 ? defaultWildcardSeparators() : defaultSentenceSeparators());
    }
}
