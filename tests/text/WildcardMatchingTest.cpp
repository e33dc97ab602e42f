/*
 * Exercises wildcard matching of UTF-16 text at three levels: operations on strings, matchers over
 * unit pointers with an optional conversion table, and the analysis that classifies, rewrites and
 * measures a pattern. Most tests walk a table of cases written by hand, where each row pins one
 * rule, odd and malformed patterns included. The closing test instead draws names and patterns
 * from a seeded generator and takes fnmatch as its oracle, once deliberateDifference has filtered
 * out the patterns on which the two are meant to disagree. Where a function writes into its
 * pattern, the test hands it a detached copy so that the case table stays intact.
 */
#include "text/WildcardMatching.h"

#include <fnmatch.h>
#include <cctype>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

using namespace orvel;

namespace {

// Filled by position, both in allForms and in the case rows, so a change of order here has to be
// made in all of them; the compiler would not notice, since the fields are all bool.
struct Forms {
    bool plain, plainNoCase, unix, unixNoCase;
};

Forms allForms(const QString& text, const QString& pattern) {
    return {isLikeWildcard(text, pattern), isCaseInsensitiveLikeWildcard(text, pattern), isLikeUnixWildcard(text, pattern),
            isCaseInsensitiveLikeUnixWildcard(text, pattern)};
}

}  // namespace

TEST(WildcardMatching, StringOperations) {
    struct Case {
        QString text, pattern;
        Forms expected;
    };
    // A null string and an empty one are different values in Qt, so each gets its own row as a
    // pattern.
    const QString nil;
    // Code unit order decides the range rows. For "[-a]" the range runs from "[" (0x5B) to "a"
    // (0x61) and holds "_" (0x5F); with case ignored "a" becomes "A" (0x41), the range is empty
    // and the match fails.
    const Case cases[] = {
        {"a", "*", {true, true, true, true}},
        {"", "*", {false, false, false, false}},
        {"a", "", {false, false, false, false}},
        {"a", nil, {false, false, false, false}},
        {"a", "a*", {true, true, true, true}},
        {"ab", "?", {false, false, false, false}},
        {"ab", "??", {true, true, true, true}},
        {"abc", "a**", {true, true, true, true}},
        {"PHOTO.JPG", "*.jpg", {false, true, false, true}},
        {"\u00C4rger", "\u00E4*", {false, true, false, true}},
        // Backtracking over the last star.
        {"abcabd", "*abd", {true, true, true, true}},
        {"aXbXc", "a*b*c", {true, true, true, true}},
        {"abc", "a*b*c*d", {false, false, false, false}},
        {"abc", "abc?", {false, false, false, false}},
        {"abcd", "abc", {false, false, false, false}},
        // Brackets are literal in the plain form.
        {"[a]", "[a]", {true, true, false, false}},
        {"a", "[a]", {false, false, true, true}},
        {"bx", "[a-c]x", {false, false, true, true}},
        {"dx", "[a-c]x", {false, false, false, false}},
        {"dx", "[^a-c]x", {false, false, true, true}},
        {"bx", "[^a-c]x", {false, false, false, false}},
        {"a", "[a|b]", {false, false, true, true}},
        {"b", "[a|b]", {false, false, true, true}},
        {"|", "[a|b]", {false, false, false, false}},
        {"!", "[!a]", {false, false, true, true}},
        {"B", "[a-c]", {false, false, false, true}},
        // A class without "]" runs to the end; a "[" with nothing after it never matches.
        {"b", "[ab", {false, false, true, true}},
        {"[", "[", {true, true, false, false}},
        {"x]", "x]", {true, true, true, true}},
        // "]" after "-" is a range's high end; a leading "-" ranges from the "[".
        {"a", "[a-]", {false, false, true, true}},
        {"-", "[a-]", {false, false, false, false}},
        {"_", "[-a]", {false, false, true, false}},
        {"z", "[]z", {false, false, false, false}},
        {"q", "[^]", {false, false, true, true}},
        // Ranges compare mapped units: "[Z-a]" becomes the empty "[Z-A]".
        {"_", "[Z-a]", {false, false, true, false}},
        {"\u00E9t\u00E9", "*[\u00C9]", {false, false, false, true}},
    };
    for (const Case& c : cases) {
        const Forms got = allForms(c.text, c.pattern);
        const std::string what = c.text.toStdString() + " ~ " + c.pattern.toStdString();
        EXPECT_EQ(got.plain, c.expected.plain) << what;
        EXPECT_EQ(got.plainNoCase, c.expected.plainNoCase) << what;
        EXPECT_EQ(got.unix, c.expected.unix) << what;
        EXPECT_EQ(got.unixNoCase, c.expected.unixNoCase) << what;
    }
}

TEST(WildcardMatching, PlainFunctionsAndTables) {
    const QString empty;
    // Text and pattern are each a start and an end pointer, so four nulls are an empty text
    // against an empty pattern, which matches here though the string operations reject an empty
    // pattern.
    EXPECT_TRUE(stringMatchesWildcard(nullptr, nullptr, nullptr, nullptr));
    const QString star = QStringLiteral("*"), a = QStringLiteral("a");
    // Unlike the string operations, the plain functions let "*" match the empty text.
    EXPECT_TRUE(stringMatchesUnixWildcard(unitsOf(a), unitsOf(a), unitsOf(star), unitsOf(star) + 1));
    EXPECT_FALSE(stringMatchesWildcard(unitsOf(a), unitsOf(a) + 1, unitsOf(a), unitsOf(a)));

    struct Case {
        // Bits: the rows show 1 ignoring case and 2 ignoring the accent, and 3 doing both.
        int options;
        QString text, pattern;
        bool plain, unix;
    };
    const Case cases[] = {
        {0, "Caf\u00E9", "caf?", false, false},
        {1, "Caf\u00E9", "caf\u00E9", true, true},
        {2, "Caf\u00E9", "Cafe", true, true},
        {3, "Caf\u00E9", "CAF[D-F]", false, true},
        {3, "Caf\u00E9", "c*e", true, true},
        {2, "Caf\u00E9", "c*", false, false},
    };
    for (const Case& c : cases) {
        ConversionTable table = unicharTableForWildcardComparison(c.options);
        // No option means no table, and the null is passed on below as a valid "no conversion".
        EXPECT_EQ(table == nullptr, c.options == 0);
        QString pattern = c.pattern;
        // The copy shares its buffer with the case row until detached, and the preparation below
        // writes through a pointer that bypasses QString's own copy-on-write.
        pattern.detach();
        unichar* p = const_cast<unichar*>(unitsOf(pattern));
        // The pattern is converted once, in place, and then serves both matchers; the text goes in
        // unconverted, together with the same table.
        prepareWildcardUsingUnicharTable(p, p + pattern.size(), table);
        const unichar* t = unitsOf(c.text);
        EXPECT_EQ(stringMatchesWildcardUsingUnicharTable(t, t + c.text.size(), p, p + pattern.size(), table), c.plain)
            << c.options << " " << c.pattern.toStdString();
        EXPECT_EQ(stringMatchesUnixWildcardUsingUnicharTable(t, t + c.text.size(), p, p + pattern.size(), table),
                  c.unix)
            << c.options << " " << c.pattern.toStdString();
    }
    EXPECT_EQ(unicharTableForWildcardComparison(5), upperCharsTable());

    initSeparatorsAndTables();
    const ConversionTable lower = lowerCharsTable(), upper = upperCharsTable(), umlauts = umlautsCharsTable();
    const ConversionTable lowerUmlauts = lowerUmlautsCharsTable(), upperUmlauts = upperUmlautsCharsTable();
    struct TableCase {
        ConversionTable a, b;
        bool expected;
    };
    // The relation has a direction: a is part of b when b also does what a does. So upper is part
    // of upperUmlauts but not the reverse, and a null on either side gives false.
    const TableCase tableCases[] = {
        {nullptr, upper, false},     {upper, nullptr, false},        {upper, upper, true},
        {lower, lowerUmlauts, true}, {upper, upperUmlauts, true},    {umlauts, lowerUmlauts, true},
        {umlauts, upperUmlauts, true}, {upper, lowerUmlauts, false}, {upperUmlauts, upper, false},
        {lower, upper, false},
    };
    for (const TableCase& c : tableCases) {
        EXPECT_EQ(isUnicharTablePartOfConversionTable(c.a, c.b), c.expected);
    }
}

// Each star may stand anywhere, so a backtracking matcher tries exponentially many
// splits; these must still answer at once.
TEST(WildcardMatching, ManyStarsOnLongText) {
    // No time is asserted, so a slow matcher shows up only as a test that does not finish.
    // Returning to the last star alone is enough for a correct answer and costs at most about
    // 65536 times the 42 units of the failing pattern.
    const QString text(65536, u'a');
    QString failing, matching;
    for (int i = 0; i < 20; ++i) {
        failing += QStringLiteral("*a");
        matching += QStringLiteral("*a");
    }
    failing += QStringLiteral("*b");
    matching += QStringLiteral("*");
    EXPECT_FALSE(isLikeWildcard(text, failing));
    EXPECT_FALSE(isCaseInsensitiveLikeUnixWildcard(text, failing));
    EXPECT_TRUE(isLikeUnixWildcard(text, matching));
    // The closing "[^a]" can only take the final "b", so the second star has to grow across nearly
    // the whole text before the match succeeds.
    EXPECT_TRUE(isLikeUnixWildcard(text + QStringLiteral("b"), QStringLiteral("*[a]*[^a]")));
}

TEST(WildcardMatching, OptimizeWildcard) {
    struct Case {
        QString pattern;
        // Matters for some patterns only: "*ab*" with a minimum of 3 yields 10 and the full range,
        // while "abc" with 5 still yields 0.
        qsizetype minimum;
        int type;
        QString rewritten;
        // Location and length within the rewritten pattern, without the outer stars that the type
        // already accounts for: "*abc*" gives {1, 3}. For "[a|b]" the length is 4, since the "|"
        // is gone by then.
        Range range;
    };
    // A location of 77 lies beyond every pattern below, so finding it afterwards proves that the
    // call left the range alone.
    const Range untouched{77, 77};
    const Case cases[] = {
        {"abc", 1, 0, "abc", {0, 3}},
        {"a?c", 1, 1, "a?c", {0, 3}},
        {"abc*", 1, 2, "abc*", {0, 3}},
        {"*abc", 1, 3, "*abc", {1, 3}},
        {"*abc*", 1, 4, "*abc*", {1, 3}},
        {"a*c", 1, 5, "a*c", {0, 3}},
        {"a**c", 1, 5, "a*c", {0, 3}},
        {"*a?*", 1, 5, "*a?*", {0, 4}},
        {"[ab]*", 1, 7, "[ab]*", {0, 4}},
        {"*[ab]", 1, 8, "*[ab]", {1, 4}},
        {"[ab]c", 1, 9, "[ab]c", {0, 5}},
        {"a*[bc]*", 1, 6, "a*[bc]*", {0, 7}},
        {"*[a]b*", 1, 6, "*[a]b*", {0, 6}},
        {"[a|b]", 1, 9, "[ab]", {0, 4}},
        {"*", 1, 10, "*", {0, 1}},
        {"??", 1, 10, "??", {0, 2}},
        {"[]a", 1, 0, "a", {0, 1}},
        {"[^-]x*", 1, 2, "x*", {0, 1}},
        {"*ab*", 3, 10, "*ab*", {0, 4}},
        {"abc", 5, 0, "abc", {0, 3}},
        {"", 1, 10, "", {0, 0}},
        // Malformed: the range stays as it was.
        {"a]", 1, 10, QString(), untouched},
        {"[ab", 1, 10, QString(), untouched},
        {"[a[b]", 1, 10, QString(), untouched},
        {"ab[", 1, 10, QString(), untouched},
    };
    for (const Case& c : cases) {
        QString pattern = c.pattern;
        // The call rewrites the units in place, and wildcardType below needs the row's pattern as
        // it was written.
        pattern.detach();
        unichar* start = const_cast<unichar*>(unitsOf(pattern));
        // The call may move these pointers: "a**c" shrinks from 4 units to 3, so the result is
        // read between start and end, not by the size of the string.
        unichar* end = start + pattern.size();
        Range range = untouched;
        EXPECT_EQ(optimizeWildcard(start, end, &range, c.minimum), c.type) << c.pattern.toStdString();
        EXPECT_EQ(range, c.range) << c.pattern.toStdString();
        // A null string means that the units left behind by a malformed pattern are not checked;
        // an empty but non-null one is still compared.
        if (!c.rewritten.isNull()) {
            EXPECT_EQ(QStringView(start, end - start), c.rewritten) << c.pattern.toStdString();
        }
        // wildcardType takes no minimum and agrees with a minimum of 1. The empty pattern is kept
        // out because the two differ there, 0 against 10.
        if (c.minimum == 1 && !c.pattern.isEmpty()) {
            EXPECT_EQ(wildcardType(c.pattern), c.type) << c.pattern.toStdString();
        }
    }
    EXPECT_EQ(wildcardType(u""), 0);
}

TEST(WildcardMatching, Lengths) {
    struct Case {
        QString pattern;
        qsizetype min, max;
    };
    // A class counts as one unit, even an unclosed one, and a star as none, so "a*[bc]?" needs 3.
    // Any star removes the upper bound, which is reported as NotFound.
    const Case cases[] = {
        {"a*[bc]?", 3, NotFound}, {"a[bc]?", 3, 3}, {"a*b", 2, NotFound}, {"", 0, 0}, {"[ab", 1, 1}, {"***", 0, NotFound},
    };
    for (const Case& c : cases) {
        const unichar* p = unitsOf(c.pattern);
        EXPECT_EQ(minWildcardLen(p, p + c.pattern.size()), c.min) << c.pattern.toStdString();
        EXPECT_EQ(maxWildcardLen(p, p + c.pattern.size()), c.max) << c.pattern.toStdString();
        EXPECT_EQ(wildcardLength(c.pattern), c.min);
    }
}

TEST(WildcardMatching, FuzzyAnalogySetting) {
    EXPECT_DOUBLE_EQ(minWildcardFuzzyAnalogy(), 0.75);
    setMinWildcardFuzzyAnalogy(0.5);
    EXPECT_DOUBLE_EQ(minWildcardFuzzyAnalogy(), 0.5);
    // The setting outlives the test, so the default is put back for whatever runs next in the
    // process. EXPECT does not return on failure, so this line is reached either way.
    setMinWildcardFuzzyAnalogy(0.75);
}

namespace {

// Where our Unix form differs from fnmatch(3) on purpose; such patterns stay out
// of the comparison:
//  - the empty text never matches, and neither does the empty pattern;
//  - "|" inside a class is skipped;
//  - only "^" negates ("!" is an ordinary member);
//  - a class without "]" runs to the end of the pattern (fnmatch reads a literal "[");
//  - a class ends at its first "]" ("[]" and "[^]" are empty classes, where fnmatch
//    takes a leading "]" as a member);
//  - the unit after "-" is a range's high end even when it is "]", and the low end is
//    the unit before "-" even when that is the "[", the "^" or the end of a range;
//  - case-insensitive ranges compare upper-case-mapped values (fnmatch lowers both
//    sides), so only ranges between two letters of one case are compared.
const char* deliberateDifference(const std::string& pattern, bool caseFold) {
    // The text returned is also the key under which the caller counts skipped patterns; null lets
    // the pattern be compared. The first difference found decides.
    if (pattern.empty()) return "empty pattern";
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '[') continue;
        std::size_t q = i + 1;
        if (q < pattern.size() && pattern[q] == '^') ++q;
        if (q < pattern.size() && pattern[q] == '!') return "only ^ negates";
        if (q < pattern.size() && pattern[q] == ']') return "a class ends at its first ]";
        bool afterRange = false;
        const std::size_t first = q;
        for (; q < pattern.size() && pattern[q] != ']'; ++q) {
            const char c = pattern[q];
            if (c == '|') return "| inside a class is skipped";
            if (c == '-' && q + 1 < pattern.size()) {
                const char low = pattern[q - 1], high = pattern[q + 1];
                // In "[a-c-x]" the first "-" consumes "c" and sets afterRange, so the second "-"
                // would have the end of a range as its low end and the pattern is left out.
                if (q == first || afterRange) return "the low end of a range is the unit before -";
                if (high == ']') return "] after - is a range's high end";
                if (caseFold && !((std::islower(low) && std::islower(high)) || (std::isupper(low) && std::isupper(high))))
                    return "case-insensitive ranges compare upper-case values";
                // Together with the loop's own step this passes the high end, so a "-" or "|"
                // standing there is not examined as a member.
                ++q;
                afterRange = true;
                continue;
            }
            afterRange = false;
        }
        if (q >= pattern.size()) return "a class without ] runs to the end";
        // Resumes behind the "]", so a "[" inside the class does not open another one.
        i = q;
    }
    return nullptr;
}

}  // namespace

TEST(WildcardMatching, UnixFormAgreesWithFnmatch) {
    // The standard fixes this generator's sequence, and reducing it with % avoids the library's
    // own distributions, so every run tests the same pairs.
    std::mt19937 rng(2024);
    const std::string patternUnits = "abcAB-^|[]*?!x";
    const std::string nameUnits = "abcAB-^|[]!x";
    auto pick = [&](const std::string& from) { return from[rng() % from.size()]; };

    std::map<std::string, int> skipped;
    int compared = 0, matched = 0;
    for (int round = 0; round < 40000; ++round) {
        std::string name;
        // At least one unit, since the empty text is a known difference.
        const int nameLength = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < nameLength; ++i) name += pick(nameUnits);

        std::string pattern;
        if (round % 2) {
            const int patternLength = static_cast<int>(rng() % 8);
            for (int i = 0; i < patternLength; ++i) pattern += pick(patternUnits);
        } else {
            // Patterns made from the name match often enough to compare both answers.
            for (char c : name) {
                switch (rng() % 7) {
                case 0: pattern += '?'; break;
                case 1: pattern += '*'; break;
                case 2: pattern += std::string("[") + pick(nameUnits) + c + "]"; break;
                case 3: pattern += std::string("[^") + pick(nameUnits) + "]"; break;
                case 4: pattern += std::string("[a-") + pick("bcx") + "]"; break;
                default: pattern += static_cast<char>(rng() % 4 ? c : std::toupper(c)); break;
                }
            }
        }
        // The range rule applies only when case is ignored, so a pattern can be skipped in one
        // pass and compared in the other.
        for (bool caseFold : {false, true}) {
            if (const char* reason = deliberateDifference(pattern, caseFold)) {
                ++skipped[reason];
                continue;
            }
            // Without FNM_PATHNAME and FNM_PERIOD, fnmatch gives "/" and a leading "." no special
            // treatment.
            const int flags = FNM_NOESCAPE | (caseFold ? FNM_CASEFOLD : 0);
            const int expected = fnmatch(pattern.c_str(), name.c_str(), flags);
            ASSERT_TRUE(expected == 0 || expected == FNM_NOMATCH) << pattern;
            const QString text = QString::fromLatin1(name), wildcard = QString::fromLatin1(pattern);
            const bool ours = caseFold ? isCaseInsensitiveLikeUnixWildcard(text, wildcard) : isLikeUnixWildcard(text, wildcard);
            EXPECT_EQ(ours, expected == 0) << "name " << name << " pattern " << pattern << " casefold " << caseFold;
            ++compared;
            matched += ours;
        }
    }
    // Of 80000 possible comparisons; the floors keep a filter that skips too much, or patterns
    // that hardly ever match, from passing unnoticed.
    EXPECT_GT(compared, 30000);
    EXPECT_GT(matched, 5000);
    for (const auto& [reason, count] : skipped) RecordProperty(reason, count);
}
