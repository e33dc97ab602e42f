/*
 * Checks the functions that ask questions about text: comparisons, character classes, digit runs,
 * substring counts, searches with a selection, ranges around an index and lookups in lists. Most
 * checks are small tables or single calls without shared state, so the tests can run in any order.
 * Much of the attention goes to null and empty arguments, ranges outside the text, and matches
 * that overlap or differ only in case. Positions are counted in UTF-16 units, and ranges are
 * written as location and length.
 */
#include "text/StringPredicates.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace {
std::string show(QStringView s) { return s.isNull() ? "(null)" : s.toString().toStdString(); }
}  // namespace

TEST(StringPredicates, EndUnitsAndEmptiness) {
    EXPECT_EQ(firstCharacter(u"abc"), u'a');
    EXPECT_EQ(lastCharacter(u"abc"), u'c');
    // Text without units answers 0 instead of failing, for null and empty alike.
    EXPECT_EQ(firstCharacter(u""), 0);
    EXPECT_EQ(lastCharacter(QStringView()), 0);
    EXPECT_TRUE(isStringEmpty(QString()));
    EXPECT_TRUE(isStringEmpty(u""));
    EXPECT_FALSE(isStringNotEmpty(QString()));
    // A space is content: emptiness depends on the length, not on what can be seen.
    EXPECT_TRUE(isStringNotEmpty(u" "));
}

TEST(StringPredicates, CaseInsensitiveWholeStrings) {
    struct Case {
        QString a, b;
        bool equal, prefix, suffix;
    };
    // Case is compared unit by unit, so the ß (6 units in all) does not match "SS" (7 units). Null
    // equals nothing, not even another null, while two empty strings are equal.
    const Case cases[] = {
        {QStringLiteral("Straße"), QStringLiteral("STRASSE"), false, false, false},  // lengths differ
        {QStringLiteral("ABC"), QStringLiteral("abc"), true, true, true},
        {QStringLiteral(""), QStringLiteral(""), true, false, false},  // an empty prefix is never one
        {QStringLiteral("abc"), QString(), false, false, false},
        {QString(), QString(), false, false, false},
        {QStringLiteral("photo.JPG"), QStringLiteral(".jpg"), false, false, true},
        {QStringLiteral("HTTP://x"), QStringLiteral("http:"), false, true, false},
        {QStringLiteral("ab"), QStringLiteral("abc"), false, false, false},
    };
    // The second string is the prefix or suffix being looked for. A needle longer than the text,
    // such as "abc" for "ab", is neither.
    for (const Case& c : cases) {
        EXPECT_EQ(isEqualToStringNoCase(c.a, c.b), c.equal) << show(c.a) << " / " << show(c.b);
        EXPECT_EQ(hasPrefixNoCase(c.a, c.b), c.prefix) << show(c.a) << " / " << show(c.b);
        EXPECT_EQ(hasSuffixNoCase(c.a, c.b), c.suffix) << show(c.a) << " / " << show(c.b);
    }
}

TEST(StringPredicates, RangesAndFoldedEquality) {
    const QString s = QStringLiteral("xABCx");
    // {1, 3} covers "ABC" in "xABCx".
    EXPECT_TRUE(rangeIsEqualToNoCase(s, {1, 3}, u"abc"));
    EXPECT_FALSE(rangeIsEqualTo(s, {1, 3}, u"abc"));
    EXPECT_TRUE(rangeIsEqualTo(s, {1, 3}, u"ABC"));
    EXPECT_TRUE(rangeIsEqualTo(s, {2, 0}, QStringView()));  // length 0 is always equal
    // The range length has to match the other string's length: two units never equal "ABC", even
    // though they are its start.
    EXPECT_FALSE(rangeIsEqualTo(s, {1, 2}, u"ABC"));
    // The range would end at 7 in a text of 5 units, which gives false and not a comparison of the
    // part that exists.
    EXPECT_FALSE(rangeIsEqualToNoCase(s, {4, 3}, u"abc"));  // outside the receiver

    EXPECT_TRUE(isNonUmlautedEqualToStringNoCase(u"Müller", u"MULLER"));
    EXPECT_TRUE(isAsciiEqualToStringNoCase(u"Müller", u"muller"));
    // The ASCII comparison folds more than the non-umlauted one. Both see ü as u, but the two
    // different Cyrillic letters are equal only in the ASCII form; the next line shows the other
    // form keeping them apart.
    EXPECT_TRUE(isAsciiEqualToStringNoCase(u"\u0436", u"\u0437"));  // both become a space
    EXPECT_FALSE(isNonUmlautedEqualToStringNoCase(u"\u0436", u"\u0437"));
    // Here an empty string does not equal a null one, although both have length 0. Two empty
    // strings do match in the ASCII form.
    EXPECT_FALSE(isNonUmlautedEqualToStringNoCase(u"", QStringView()));
    EXPECT_TRUE(isAsciiEqualToStringNoCase(u"", u""));
    EXPECT_FALSE(isAsciiEqualToStringNoCase(u"Müller", u"mullers"));

    const QString t = QStringLiteral("Herr Müller!");
    // "Müller" covers indexes 5 to 10 of the text. The range of 7 units further down also takes in
    // the exclamation mark and must not match.
    EXPECT_TRUE(rangeIsNonUmlautedEqualToNoCase(t, {5, 6}, u"MULLER"));
    EXPECT_TRUE(rangeIsAsciiEqualToNoCase(t, {5, 6}, u"muller"));
    EXPECT_FALSE(rangeIsAsciiEqualToNoCase(t, {5, 7}, u"muller"));
}

TEST(StringPredicates, CharacterClasses) {
    struct Case {
        bool (*op)(QStringView);
        const char16_t* text;
        bool expected;
    };
    // Empty text passes the ASCII and upper-case checks, since no unit breaks the rule, but it is
    // not umlauted, which needs a unit that qualifies. Units without case, like the hyphen and the
    // digit, do not count against either case. ß passes as upper case; its simple upper-case
    // mapping is ß itself. For mashed words a capital inside is not enough: "McD" and "HTML" fail,
    // and a hyphen between the two parts fails as well.
    const Case cases[] = {
        {isAsciiString, u"", true},          {isAsciiString, u"abc~", true},     {isAsciiString, u"caf\u00E9", false},
        {isUmlautedString, u"", false},      {isUmlautedString, u"cafe", false}, {isUmlautedString, u"caf\u00E9", true},
        {isUpperCaseString, u"ABC-1", true}, {isUpperCaseString, u"ABc", false}, {isUpperCaseString, u"ß", true},
        {isUpperCaseString, u"", true},      {isLowerCaseString, u"abc-1", true}, {isLowerCaseString, u"aBc", false},
        {isMashedWord, u"MacBook", true},    {isMashedWord, u"McD", false},      {isMashedWord, u"HTML", false},
        {isMashedWord, u"Macbook", false},   {isMashedWord, u"Mac-Book", false}, {isMashedWord, u"AbCd-x", true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.op(c.text), c.expected) << show(c.text);
    EXPECT_FALSE(isMashedWordString(QStringView()));

    const QString white = QStringLiteral(" \t\n\u00A0");
    EXPECT_TRUE(onlyWhiteCharacters(unitsOf(white), white.size()));
    // Length 0 is true, as no unit is other than white, and the null pointer is acceptable with
    // it.
    EXPECT_TRUE(onlyWhiteCharacters(nullptr, 0));
    EXPECT_FALSE(onlyWhiteCharacters(u" x", 2));

    // The flags are joined with "or", but each character asked for has to be present: "a.b/c" has
    // a period and no "@", so the next line is false. A mask of 0 asks for nothing and gives
    // false.
    EXPECT_TRUE(containsCharacters(u"a.b/c", ContainsPeriod | ContainsSlash));
    EXPECT_FALSE(containsCharacters(u"a.b/c", ContainsPeriod | ContainsAt));
    EXPECT_TRUE(containsCharacters(u"x@y$_", ContainsAt | ContainsDollar | ContainsUnderscore));
    EXPECT_FALSE(containsCharacters(u"a.b", 0));
    EXPECT_FALSE(containsCharacters(u"", ContainsPeriod));
}

TEST(StringPredicates, DigitRuns) {
    // The run "345" has three digits. No run has four, and asking for 0 digits is never true.
    EXPECT_TRUE(containsNumberWithNDigits(u"a12b345", 3));
    EXPECT_FALSE(containsNumberWithNDigits(u"a12b345", 4));
    EXPECT_FALSE(containsNumberWithNDigits(u"a12b345", 0));
    EXPECT_FALSE(containsNumberWithNDigits(u"12", 3));
    EXPECT_FALSE(containsNumberWithNDigits(u"\u0661\u0662", 2));  // ASCII digits only

    struct Case {
        const char16_t* text;
        const char16_t* number;
        bool expected;
    };
    // The number has to be a digit run of its own, with no digit directly before or after it.
    // "112", "3120" and "1212" all contain "12" but only next to other digits. In "x12x112" the
    // first run counts, whatever the second one is.
    const Case cases[] = {
        {u"x123 12", u"12", true}, {u"112", u"12", false}, {u"12", u"12", true},    {u"a12", u"12", true},
        {u"3120", u"12", false},   {u"1212", u"12", false}, {u"12", u"123", false}, {u"12", u"", false},
        {u"x12x112", u"12", true},
    };
    for (const Case& c : cases) EXPECT_EQ(containsNumber(c.text, c.number), c.expected) << show(c.text);

    // Runs are counted, not digits: 1, 22 and 333 make three.
    EXPECT_EQ(countNumbers(u"a1b22c333"), 3u);
    EXPECT_EQ(countNumbers(u"123"), 1u);
    EXPECT_EQ(countNumbers(u""), 0u);
}

TEST(StringPredicates, Substrings) {
    // Matches do not overlap. After "aba" at index 0 of "ababa" only "ba" is left, which gives 1
    // and not 2.
    EXPECT_EQ(countSubstring(u"aaaa", u"aa"), 2u);
    EXPECT_EQ(countSubstring(u"ababa", u"aba"), 1u);
    EXPECT_EQ(countSubstring(u"abAbAB", u"ab", false), 3u);
    EXPECT_EQ(countSubstring(u"abAbAB", u"ab", true), 1u);
    EXPECT_EQ(countSubstring(u"abc", u""), 0u);  // an empty needle is never counted
    EXPECT_EQ(countSubstring(QStringView(), u"a"), 0u);
    // Many matches in a long text (the matcher's table is built once).
    QString many;
    for (int i = 0; i < 1000; ++i) many += QStringLiteral("abcdefgxyz");
    EXPECT_EQ(countSubstring(many, u"abcdefg"), 1000u);

    EXPECT_TRUE(containsSubstring(u"abc", u"bc"));
    EXPECT_FALSE(containsSubstring(u"abc", u"BC"));
    EXPECT_FALSE(containsSubstring(u"", u""));

    // One needle found is enough, so "zz" may be missing. The last argument turns case sensitivity
    // on or off, and with it on "ABC" is not found in "xabcx".
    EXPECT_TRUE(containsSubstrings(u"xabcx", {u"zz", u"ABC"}, false));
    EXPECT_FALSE(containsSubstrings(u"xabcx", {u"zz", u"ABC"}, true));
    EXPECT_FALSE(containsSubstrings(u"abc", {u"abd"}));   // equal length must be equal as a whole
    EXPECT_TRUE(containsSubstrings(u"abc", {u"ABC"}, false));
    // Empty and null needles are passed over and do not count as found everywhere. An empty list
    // finds nothing either.
    EXPECT_FALSE(containsSubstrings(u"abc", {u"", QStringView()}));
    EXPECT_FALSE(containsSubstrings(u"", {u"a"}));
    const QStringList list{QStringLiteral("xyz"), QStringLiteral("b")};
    EXPECT_TRUE(containsSubstrings(u"abc", list));
    EXPECT_FALSE(containsSubstrings(u"abc", QStringList{}));
}

TEST(StringPredicates, FindWithDirectionAndWrap) {
    struct Case {
        Range selection;
        bool caseSensitive, forward, wrap;
        Range expected;
    };
    const QString text = QStringLiteral("abcabc");
    // "abc" stands at 0 and 3. A forward search starts at the end of the selection and a backward
    // one looks before its start; wrapping goes on from the other end of the text. From {4, 0}
    // forward only "bc" remains, so the search wraps and finds {0, 3}. With everything selected no
    // text outside the selection is left, and a selection past the end finds nothing.
    const Case cases[] = {
        {{0, 3}, true, true, false, {3, 3}},
        {{3, 3}, true, true, false, NotFoundRange},
        {{3, 3}, true, true, true, {0, 3}},
        {{3, 3}, true, false, false, {0, 3}},
        {{0, 3}, true, false, false, NotFoundRange},
        {{0, 3}, true, false, true, {3, 3}},
        {{0, 0}, true, true, false, {0, 3}},
        {{6, 0}, true, false, false, {3, 3}},
        {{1, 1}, true, true, true, {3, 3}},
        {{4, 0}, true, true, true, {0, 3}},
        {{0, 6}, true, true, true, NotFoundRange},
        {{7, 0}, true, true, true, NotFoundRange},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findString(text, u"abc", c.selection, c.caseSensitive, c.forward, c.wrap), c.expected)
            << c.selection.location << "," << c.selection.length << " forward=" << c.forward << " wrap=" << c.wrap;
    }
    EXPECT_EQ(findString(text, u"ABC", {0, 0}, true, true, true), NotFoundRange);
    // The parentheses around the Range are needed because the preprocessor would take the comma
    // inside the braces as a separator between macro arguments.
    EXPECT_EQ(findString(text, u"ABC", {0, 0}, false, true, true), (Range{0, 3}));
    EXPECT_EQ(findString(text, QStringView(), {0, 0}, true, true, true), NotFoundRange);
    EXPECT_EQ(findString(text, u"", {0, 0}, true, true, true), NotFoundRange);
}

TEST(StringPredicates, RangesAroundAnIndex) {
    const QString s = QStringLiteral("foo, barbaz!");
    // "barbaz" begins at 5 and has 6 units, so index 10 is its last one. The comma at 3, the index
    // equal to the size and -1 lie in no word.
    EXPECT_EQ(getWordRangeAtIndex(s, 5), (Range{5, 6}));
    EXPECT_EQ(getWordRangeAtIndex(s, 10), (Range{5, 6}));
    EXPECT_EQ(getWordRangeAtIndex(s, 0), (Range{0, 3}));
    EXPECT_EQ(getWordRangeAtIndex(s, 3), NotFoundRange);
    EXPECT_EQ(getWordRangeAtIndex(s, s.size()), NotFoundRange);
    EXPECT_EQ(getWordRangeAtIndex(s, -1), NotFoundRange);
    // The set passed in holds the separators. With white space alone the comma belongs to the
    // piece, which gives "foo," as {0, 4}. Index 4 is itself a separator and has no piece, while a
    // null set separates nothing and gives the whole text.
    EXPECT_EQ(getSubstringRangeAtIndex(s, 2, whiteCharacterSetRep()), (Range{0, 4}));
    EXPECT_EQ(getSubstringRangeAtIndex(s, 4, whiteCharacterSetRep()), NotFoundRange);
    EXPECT_EQ(getSubstringRangeAtIndex(s, 4, nullptr), (Range{0, s.size()}));
}

TEST(StringPredicates, CharsAndAngleBrackets) {
    // The filler shows which bytes a call has written.
    char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(getChars(u"ab\u0141", buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 4), std::string("ab\x41#", 4));  // low byte only, no NUL
    // The first four bytes are overwritten with "abcd", and the filler at index 4 must survive.
    // The return value is the number of bytes written, not the length of the text.
    EXPECT_EQ(getChars(u"abcdefghij", buffer, 4), 4);                // never past the capacity
    EXPECT_EQ(buffer[4], '#');
    EXPECT_EQ(getChars(u"", buffer, 8), 0);

    // Starting at -1 makes it visible that both counts are written.
    qsizetype lt = -1, gt = -1;
    EXPECT_TRUE(countLT(u"<a><b>", &lt, &gt));
    EXPECT_EQ(lt, 2);
    EXPECT_EQ(gt, 2);
    // The answer depends on "<" alone: one ">" is counted here, yet the result is false. Both
    // counts are written even then, and null pointers are accepted for them.
    EXPECT_FALSE(countLT(u"a > b", &lt, &gt));
    EXPECT_EQ(lt, 0);
    EXPECT_EQ(gt, 1);
    EXPECT_FALSE(countLT(u"", nullptr, nullptr));
}

TEST(StringPredicates, ListLookups) {
    const QStringList types{QStringLiteral("jpg"), QStringLiteral("png"), QString(), QStringLiteral("PNG")};
    // The first match wins, so "png" at 1 is found before the exact "PNG" at 3, which only the
    // case-sensitive lookup returns.
    EXPECT_EQ(indexOfStringEqualToNoCase(types, u"PNG"), 1);
    EXPECT_EQ(indexOfStringEqualTo(types, u"PNG"), 3);
    // An empty or null needle finds nothing, even though the list has a null entry at index 2.
    EXPECT_EQ(indexOfStringEqualToNoCase(types, u""), NotFound);
    EXPECT_EQ(indexOfStringEqualTo(types, QStringView()), NotFound);
    EXPECT_EQ(indexOfStringEqualTo(QStringList{}, u"a"), NotFound);
    EXPECT_TRUE(containsStringNoCase(types, u"JPG"));
    EXPECT_FALSE(containsString(types, u"JPG"));
    EXPECT_TRUE(containsString(types, u"jpg"));
    EXPECT_FALSE(containsString(types, u""));

    // The result is the index of the matching key, with case ignored.
    EXPECT_EQ(typedValueForKeys(u"Two", {u"one", u"two"}), 1);
    EXPECT_EQ(typedValueForKeys(u"three", {u"one", u"two"}), NotFound);
    // A null key ends the list, so the matching "two" after it is not reached. An empty key is an
    // ordinary one and matches empty text, unlike in the list lookups above.
    EXPECT_EQ(typedValueForKeys(u"Two", {QStringView(), u"two"}), NotFound);
    EXPECT_EQ(typedValueForKeys(u"", {u""}), 0);
}
