/*
 * Exercises the compare, find, set-membership, table-mapping and one-unit search functions of the
 * text layer with fixed inputs and known answers. The finds return a pointer into the haystack or
 * null, so their tests compare it with the haystack's start plus an index. One test instead plants
 * needles along generated strings and holds the fast finds against a plain loop written here. The
 * concepts and static_asserts near the end pin which argument types the overloads accept, so a
 * change there stops the build.
 */
#include "text/BufferPrimitives.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvel;

namespace {
// Borrows the string's own units, so a found pointer can be compared with u(hay) plus an index.
// The string must stay alive and unchanged meanwhile.
const unichar* u(const QString& s) { return unitsOf(s); }
int sign(qint64 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
}  // namespace

TEST(BufferPrimitives, Compares) {
    EXPECT_LT(fastCompareChars("abc", 3, "abd", 3), 0);
    EXPECT_EQ(fastCompareChars("ab", 2, "abc", 3), -1);
    EXPECT_EQ(fastCompareChars("abc", 3, "abc", 3), 0);
    EXPECT_EQ(fastCompareChars("", 0, "", 0), 0);
    // A high byte widens to 0xFF80.., above every ASCII letter.
    EXPECT_GT(fastCompareChars("\xE9", 1, "z", 1), 0);

    const QString strasse = QStringLiteral("Straße"), upperStrasse = QStringLiteral("STRASSE");
    // ß is not expanded to SS here, so the fifth units decide: 0xDF against S (0x53). The left
    // side is greater although it is one unit shorter.
    EXPECT_GT(fastCaseInsensitiveCompareUnichars(u(strasse), strasse.size(), u(upperStrasse), upperStrasse.size()), 0);

    const QString e = QStringLiteral("\u00E9");
    // The byte 0xE9 widens to U+FFE9, not to U+00E9, so a Latin-1 byte does not equal its own
    // letter.
    EXPECT_NE(fastCompareUnicharsWithChars(u(e), 1, "\xE9", 1), 0);

    const QString body = QStringLiteral("BoDy");
    EXPECT_EQ(fastCaseInsensitiveCompareUnicharsWithChars(u(body), 4, "body", 4), 0);
    EXPECT_EQ(caseInsensitiveCompareCharacters(u(body), 4, "BODYX", 5), -1);
    EXPECT_EQ(fastCaseInsensitiveCompareChars("Img", 3, "IMG", 3), 0);
    EXPECT_EQ(sign(compareCharacters(u(body), 4, u(body), 3)), 1);
    // The table maps é to e, so the two are equal. With a null table the units are compared as
    // they stand, and the same pair differs.
    EXPECT_EQ(fastCompareUnicharsUsingConversionTable(u(e), 1, u(QStringLiteral("e")), 1, umlautsCharsTable()), 0);
    EXPECT_NE(fastCompareUnicharsUsingConversionTable(u(e), 1, u(QStringLiteral("e")), 1, nullptr), 0);
}

TEST(BufferPrimitives, Finds) {
    const QString hay = QStringLiteral("<img SRC=\"cam.jpg\">");
    const QString src = QStringLiteral("SRC");
    // A needle of length 0 gives null, not a match at the start.
    EXPECT_EQ(fastContainsUnichars(u(hay), hay.size(), u(src), 0), nullptr);
    EXPECT_EQ(fastContainsUnichars(u(hay), hay.size(), u(src), 3), u(hay) + 5);
    EXPECT_EQ(fastContainsUnichars(u(src), 3, u(src), 3), u(src));
    EXPECT_EQ(fastContainsUnichars(u(src), 3, u(QStringLiteral("SRD")), 3), nullptr);
    EXPECT_EQ(fastUnicharsContainChars(u(hay), hay.size(), "src", 3), nullptr);
    EXPECT_EQ(fastCaseInsensitiveUnicharsContainChars(u(hay), hay.size(), "src", 3), u(hay) + 5);
    // This one takes the needle first and the haystack second, the reverse of the finds above.
    EXPECT_EQ(positionOfCharacters("jpg", 3, u(hay), hay.size(), true), u(hay) + 14);
    // A long haystack exercises the vector scan and its tail.
    const QString longHay = QString(1000, u'a') + QStringLiteral("ab") + QString(5, u'a');
    // The text is 1000 a's, then "ab", then five a's, so "ab" starts at 1000, "aab" one earlier
    // and "ba" at 1001. Each a in the run matches the first unit of "ab" without being a hit.
    EXPECT_EQ(fastContainsUnichars(u(longHay), longHay.size(), u(QStringLiteral("ab")), 2), u(longHay) + 1000);
    EXPECT_EQ(fastUnicharsContainChars(u(longHay), longHay.size(), "aab", 3), u(longHay) + 999);
    EXPECT_EQ(fastContainsUnichars(u(longHay), longHay.size(), u(QStringLiteral("ba")), 2), u(longHay) + 1001);
    // A byte above 0x7F equals no unit in the case-sensitive find.
    const QString latin = QStringLiteral("caf\u00E9");
    EXPECT_EQ(fastUnicharsContainChars(u(latin), 4, "\xE9", 1), nullptr);
}

// The vector scans test eight positions at a time and finish with a unit-by-unit tail;
// a needle planted at every position of haystacks around that size must be found
// exactly where a plain walk through the upper-case table finds it. Dotless i and long
// s fold to I and S, so they match those letters without being either case of them.
TEST(BufferPrimitives, FindsAgreeWithAPlainWalkAtEveryPosition) {
    // The reference: tries each start from the left and returns the first match, or -1. Both sides
    // go through the same fold, so the needle may come in either case, and a needle longer than
    // the haystack gives -1.
    auto walk = [](const QString& hay, const QString& needle, bool noCase) -> qsizetype {
        auto fold = [noCase](unichar c) { return noCase ? toUpper(c) : c; };
        for (qsizetype p = 0; p + needle.size() <= hay.size(); ++p) {
            qsizetype i = 0;
            while (i < needle.size() && fold(u(hay)[p + i]) == fold(u(needle)[i])) ++i;
            if (i == needle.size()) return p;
        }
        return -1;
    };
    struct Case {
        const char* needle;  // ASCII, or a high byte standing for its widened unit
        QString planted;     // what stands in the haystack
    };
    const Case cases[] = {
        {"<meta refresh>", QStringLiteral("<META Refresh>")},
        {"is", QStringLiteral("\u0131\u017F")},
        {"s", QStringLiteral("\u017F")},
        {"ki", QStringLiteral("K\u0130")},  // dotted capital I is no I
        {"x1", QStringLiteral("X1")},
        {"\xE9t", QString(QChar(0xFFE9)) + u't'},
    };
    // The 21-unit filler holds near misses, such as a <meta refresh without its >, and real hits,
    // such as an s for the needle "s". The first match may therefore lie before the plant, which
    // is why results are held against the walk and not against the planted position.
    const QString filler = QStringLiteral("ab<meta refresh sIx\u0131i");
    for (const Case& c : cases) {
        QString wide;
        for (const char* b = c.needle; *b; ++b) wide.append(QChar(widenChar(*b)));
        const qsizetype m = static_cast<qsizetype>(std::strlen(c.needle));
        // In blocks of eight units these are one block and 1, two blocks and 7, and five blocks
        // with no rest. The 14-unit plant does not fit in 9, so that length tries no positions for
        // it.
        for (qsizetype length : {qsizetype(9), qsizetype(23), qsizetype(40)}) {
            for (qsizetype at = 0; at + c.planted.size() <= length; ++at) {
                QString hay = filler.repeated(3).left(length);
                hay.replace(at, c.planted.size(), c.planted);
                SCOPED_TRACE(QStringLiteral("%1 at %2 of %3").arg(c.planted).arg(at).arg(length).toStdString());
                const unichar* found = fastCaseInsensitiveUnicharsContainChars(u(hay), length, c.needle, m);
                EXPECT_EQ(found ? found - u(hay) : -1, walk(hay, wide, true));
                const unichar* foundUnits = fastCaseInsensitiveContainsUnichars(u(hay), length, u(wide), m);
                EXPECT_EQ(foundUnits ? foundUnits - u(hay) : -1, walk(hay, wide, true));
                const unichar* exact = fastContainsUnichars(u(hay), length, u(c.planted), c.planted.size());
                EXPECT_EQ(exact ? exact - u(hay) : -1, walk(hay, c.planted, false));
                EXPECT_LE(walk(hay, c.planted, false), at);
            }
        }
    }
}

TEST(BufferPrimitives, SetMembership) {
    struct Case {
        bool (*op)(QStringView);
        QString text;
        bool expected;
    };
    // Empty input depends on the function: the white and space tests answer true, the digit tests
    // false. A newline counts as white but not as space.
    const Case cases[] = {
        {isWhiteString, QString(), true},        {isSpaceString, QStringLiteral(""), true},
        {isDigitString, QStringLiteral(""), false}, {isDigitString, QStringLiteral("12a"), false},
        {isDigitString, QStringLiteral("0123"), true}, {isAlphaString, QStringLiteral("Äbc"), true},
        {isAlphaNumString, QStringLiteral("a1"), true}, {isSpaceString, QStringLiteral(" \t"), true},
        {isSpaceString, QStringLiteral(" \n"), false}, {isWhiteString, QStringLiteral(" \n\u00A0"), true},
        {containsDigitCharacter, QStringLiteral("ab3"), true}, {containsDigitCharacter, QStringLiteral(""), false},
        {containsWhiteCharacter, QStringLiteral("a\u2028"), true}, {containsAlphaCharacter, QStringLiteral("12"), false},
        {containsAlphaNumCharacter, QStringLiteral("-1-"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.op(c.text), c.expected) << c.text.toStdString();
    EXPECT_FALSE(characterPartOfSet(u"abc", nullptr));
    EXPECT_TRUE(charactersPartOfSet(u"", emptyCharacterSetRep(), true));
}

TEST(BufferPrimitives, SetRestrictedCompares) {
    CharacterSetRep alnum = alphaNumCharacterSetRep(), alpha = alphaCharacterSetRep();
    // Units outside the set are skipped on both sides, so the comma, the spaces and the ! drop out
    // and HelloWorld meets helloworld. The next line keeps case and fails on H against h.
    EXPECT_TRUE(equalStringsNoCaseUsingCharacterSetRep(u"Hello, World!", u"hello world", alnum));
    EXPECT_FALSE(equalStringsUsingCharacterSetRep(u"Hello, World!", u"hello world", alnum));
    EXPECT_TRUE(hasPrefixUsingCharacterSetRep(u"a-b-c", u"ab", alpha));
    EXPECT_FALSE(hasPrefixUsingCharacterSetRep(u"ab", u"abc", alpha));
    EXPECT_FALSE(equalStringsUsingCharacterSetRep(u"ab", u"abc", alpha));
    EXPECT_TRUE(equalStringsUsingCharacterSetRep(QString(), u"", alpha));
    EXPECT_TRUE(equalStringsUsingCharacterSetRep(u"--", u"", alpha));  // only non-members
    // The prefix is filtered too: ab! counts as ab.
    EXPECT_TRUE(hasPrefixNoCaseUsingCharacterSetRep(u"A.B.C", u"ab!", alpha));
}

TEST(BufferPrimitives, TablesAndCStrings) {
    EXPECT_TRUE(equalStringsUsingConversionTable(u"ÉCOLE", u"ecole", lowerUmlautsCharsTable()));
    EXPECT_FALSE(equalStringsUsingConversionTable(u"ab", u"abc", nullptr));
    EXPECT_TRUE(equalStringsUsingConversionTable(QString(), u"", nullptr));

    const QString word = QStringLiteral("Word");
    // A null table hands back the same data; the equal constData pointers show that nothing was
    // copied.
    EXPECT_EQ(stringByApplyingConversionTable(word, nullptr).constData(), word.constData());
    EXPECT_EQ(stringByApplyingConversionTable(word, upperCharsTable()), QStringLiteral("WORD"));

    static const char* const forum[] = {"login", "forum", nullptr};
    static const char* const upperForum[] = {"FORUM", nullptr};
    EXPECT_TRUE(containsSubCStrings(u"Board/FORUM.php", forum, false));
    EXPECT_FALSE(containsSubCStrings(u"Board/FORUM.php", forum, true));
    // With the flag false the entries must already be in lower case: FORUM is not found although
    // the text holds those very letters.
    EXPECT_FALSE(containsSubCStrings(u"Board/FORUM.php", upperForum, false));
    EXPECT_FALSE(containsSubCStrings(u"Board", nullptr, true));
    EXPECT_FALSE(containsSubCStrings(u"", forum, true));

    EXPECT_FALSE(containsSubstring(u"abc", u"", true));
    EXPECT_TRUE(containsSubstring(u"ABC", u"abc", false));
    EXPECT_FALSE(containsSubstring(u"ab", u"abc", false));
    EXPECT_TRUE(containsSubstring(u"xABCx", u"abc", false));
    EXPECT_FALSE(containsSubstring(QStringView(), u"a", false));
}

TEST(BufferPrimitives, OneUnit) {
    EXPECT_EQ(findCharacter(u"bAnana", u'a'), 3);
    EXPECT_EQ(findCharacterCaseInsensitive(u"bAnana", u'a', true), 1);
    EXPECT_EQ(findCharacter(u"bAnana", u'a', 6), NotFound);
    EXPECT_EQ(findCharacter(u"", u'a'), NotFound);
    EXPECT_TRUE(containsCharacter(u"x=y", u'='));
    EXPECT_FALSE(containsCharacterCaseInsensitive(u"xyz", u'A', true));

    EXPECT_EQ(countCharacterCaseInsensitive(u"Mississippi", u'S', true), 4u);
    // A unit with no other case must not be counted once per case.
    EXPECT_EQ(countCharacterCaseInsensitive(u"1!1", u'1', true), 2u);
    EXPECT_EQ(countCharacter(u"aaa", u'a', 1), 2u);
    // From 1 there are 19 units, two eights and 3 more, with a dot at each odd index from 1 to 19.
    EXPECT_EQ(countCharacter(u"a.b.c.d.e.f.g.h.i.j.", u'.', 1), 10u);  // eight units at a time, then the rest

    // The start is the lower end of the range, not where a backward search begins. The > signs
    // stand at 1, 3 and 5, so a start of 5 still finds the last one, while 6 leaves only the d.
    EXPECT_EQ(findLastCharacter(u"a>b>c>d", u'>', 5), 5);
    EXPECT_EQ(findLastCharacter(u"a>b>c>d", u'>', 6), NotFound);
    EXPECT_EQ(findLastCharacter(u"a>b>c>d", u'>'), 5);
    EXPECT_EQ(findLastCharacterCaseInsensitive(u"xAbc", u'a', true), 1);

    const QString abaa = QStringLiteral("AbAa");
    // Here true means case-sensitive, the reverse of the flag in the CaseInsensitive forms. With
    // false both A and a are replaced.
    EXPECT_EQ(stringByReplacingCharacterWithCharacterCaseSensitive(abaa, u'a', u'x', false), QStringLiteral("xbxx"));
    EXPECT_EQ(stringByReplacingCharacterWithCharacterCaseSensitive(abaa, u'a', u'x', true), QStringLiteral("AbAx"));
    const QString none = QStringLiteral("bcd");
    EXPECT_EQ(stringByReplacingCharacter(none, u'a', u'x').constData(), none.constData());
    EXPECT_TRUE(stringByReplacingCharacter(QString(), u'a', u'x').isNull());

    // The earliest place in the text wins, not the order of the set: # at 4 comes before ? at 9.
    EXPECT_EQ(findOneOf(u"path#frag?x", u"?#"), 4);
    EXPECT_EQ(findOneOfCaseInsensitive(u"path#frag?X", u"x", true), 10);
    EXPECT_EQ(findOneOf(u"abc", u""), NotFound);
    EXPECT_EQ(findOneOf(QStringView(), u"a"), NotFound);
    EXPECT_EQ(findOneOf(u"abc", u"a", 3), NotFound);
    // ASCII sets at the edges of their bit words, and sets with other units.
    EXPECT_EQ(findOneOf(u"\u00E9\u0140x@y?", u"?@"), 3);
    // U+0140 shares its low seven bits (0x40) with @, so a lookup by those bits alone would mix
    // the two up.
    EXPECT_EQ(findOneOf(u"\u00E9\u0140x@y?", u"\u0140?"), 1);
    EXPECT_EQ(findOneOf(u"ab\u007F!", u"!\u007F"), 2);
    EXPECT_EQ(findOneOf(u"\u00C0\u0100", u"\u0100A"), 1);
}

namespace {
// Whether a value of type T is taken in the third place, where the start goes in the
// plain forms and the flag in the CaseInsensitive forms.
template <typename T>
concept FindsFrom = requires(QStringView s, T v) { findCharacter(s, u'a', v); };
template <typename T>
concept ContainsFrom = requires(QStringView s, T v) { containsCharacter(s, u'a', v); };
template <typename T>
concept CountsFrom = requires(QStringView s, T v) { countCharacter(s, u'a', v); };
template <typename T>
concept FindsLastFrom = requires(QStringView s, T v) { findLastCharacter(s, u'a', v); };
template <typename T>
concept FindsOneOfFrom = requires(QStringView s, T v) { findOneOf(s, s, v); };
template <typename T>
concept FindsWithFlag = requires(QStringView s, T v) {
    findCharacterCaseInsensitive(s, u'a', v);
    containsCharacterCaseInsensitive(s, u'a', v);
    countCharacterCaseInsensitive(s, u'a', v);
    findLastCharacterCaseInsensitive(s, u'a', v);
    findOneOfCaseInsensitive(s, s, v);
};
// The flag in fourth place, after a start of type T.
template <typename T>
concept FindsFromWithFlag = requires(QStringView s, T v, bool flag) {
    findCharacter(s, u'a', v, flag);
    containsCharacter(s, u'a', v, flag);
    countCharacter(s, u'a', v, flag);
    findLastCharacter(s, u'a', v, flag);
    findOneOf(s, s, v, flag);
};

// A bool would otherwise convert to a number, and true would quietly become a start of 1.
static_assert(!FindsFrom<bool> && !ContainsFrom<bool> && !CountsFrom<bool> && !FindsLastFrom<bool> &&
              !FindsOneOfFrom<bool> && !FindsFrom<const bool&>);
static_assert(FindsFrom<int> && ContainsFrom<int> && CountsFrom<int> && FindsLastFrom<int> && FindsOneOfFrom<int>);
static_assert(FindsFrom<qsizetype> && FindsOneOfFrom<unsigned>);
// The other direction: a number would convert to a flag, so a start of 3 would read as true.
static_assert(!FindsWithFlag<int> && !FindsWithFlag<qsizetype> && !FindsWithFlag<double>);
static_assert(FindsWithFlag<bool>);
static_assert(FindsFromWithFlag<int> && FindsFromWithFlag<qsizetype> && !FindsFromWithFlag<bool>);
}  // namespace

TEST(BufferPrimitives, AFlagIsNeverTakenForAStart) {
    // What still compiles answers as before: 'a' from 0 is at 3, case-insensitively at 1.
    const qsizetype start = 0;
    EXPECT_EQ(findCharacter(u"bAnana", u'a', start), 3);
    EXPECT_EQ(findCharacter(u"bAnana", u'a', 0, true), 1);
    EXPECT_EQ(findCharacterCaseInsensitive(u"bAnana", u'a', true), 1);
    EXPECT_EQ(countCharacter(u"bAnana", u'a', 2, true), 2u);
    EXPECT_EQ(findOneOf(u"bAnana", u"a", 1, true), 1);
}
