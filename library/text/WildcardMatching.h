// Matching whole texts against wildcard patterns on UTF-16 units, and the
// analysis of patterns for callers that pick a faster comparison by a pattern's
// shape.
//
// The plain form knows "*" (any run of units, also none) and "?" (one unit); the
// Unix form adds bracket classes: "[...]" matches one unit, "^" right after "["
// negates, "a-z" is a range (its high end is the unit after "-", whatever it is),
// "|" inside a class is ignored, and a class without "]" runs to the end of the
// pattern. There is no escape character.
//
// The matchers remember only the last "*" they passed, so any pattern matches in
// at most (text length x pattern length) steps: patterns come from users.
#pragma once

#include "text/CharacterTables.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace orvel {

// ---- plain matching functions (start and one-past-the-end pointers) --------------------------
bool stringMatchesWildcard(const unichar* text, const unichar* textEnd, const unichar* pattern,
                           const unichar* patternEnd);
bool stringMatchesUnixWildcard(const unichar* text, const unichar* textEnd, const unichar* pattern,
                               const unichar* patternEnd);
// Compare table[text unit] with the pattern unit; the pattern must already be
// mapped through the same table (prepareWildcardUsingUnicharTable). A null table
// compares units as they are.
bool stringMatchesWildcardUsingUnicharTable(const unichar* text, const unichar* textEnd, const unichar* pattern,
                                            const unichar* patternEnd, ConversionTable table);
bool stringMatchesUnixWildcardUsingUnicharTable(const unichar* text, const unichar* textEnd, const unichar* pattern,
                                                const unichar* patternEnd, ConversionTable table);

// Replaces each unit u of the pattern by table[u]; nothing for a null table.
void prepareWildcardUsingUnicharTable(unichar* pattern, unichar* patternEnd, ConversionTable table);

// Option bits (only the two low ones count): 0 exact (null), 1 upper case,
// 2 accent folding, 3 both. Builds the table when needed.
ConversionTable unicharTableForWildcardComparison(int options);

// Whether converting with `b` alone gives what converting with `a` and then `b` gives.
bool isUnicharTablePartOfConversionTable(ConversionTable a, ConversionTable b);

// ---- pattern analysis ------------------------------------------------------------------------------
// The shapes optimizeWildcard tells apart. A "literal" is any element other than
// "*" and "?"; a class counts as one literal.
enum WildcardType : int {
    WildcardLiteral = 0,              // literals only: range (0, length)
    WildcardSingleUnits = 1,          // literals and "?": (0, length)
    WildcardPrefix = 2,               // literals then "*": (0, literals)
    WildcardSuffix = 3,               // "*" then literals: (1, literals)
    WildcardInfix = 4,                // "*" literals "*": (1, literals)
    WildcardGeneral = 5,              // any other shape with "*", no class: (0, length)
    WildcardClassesGeneral = 6,       // classes, several stars or one inside: (0, length)
    WildcardClassesPrefix = 7,        // classes, one star at the end: (0, length - 1)
    WildcardClassesSuffix = 8,        // classes, one star at the start: (1, length - 1)
    WildcardClasses = 9,              // classes, no star: (0, length)
    WildcardUnusable = 10,            // empty, no or too few literals, malformed brackets
};

// Rewrites the pattern in place (runs of stars become one, "|" in classes and
// classes without members disappear), moves `patternEnd` to the new end and
// answers the type, with the range of the part that type is about in `*range`
// (when given). When the brackets are malformed the answer is WildcardUnusable,
// the range is left as it was and the pattern's units are not to be used.
// `minimum` is the number of literals a pattern with a star needs to be usable.
int optimizeWildcard(unichar* pattern, unichar*& patternEnd, Range* range, qsizetype minimum);

// The number of elements other than "*" (a class counts once).
qsizetype minWildcardLen(const unichar* pattern, const unichar* patternEnd);
// The same, or NotFound when the pattern holds a "*".
qsizetype maxWildcardLen(const unichar* pattern, const unichar* patternEnd);

// ---- separators, tables and the fuzzy-analogy setting --------------------------------------------
// The word separators without "*", "?", "[" and "]", so that query words keep their wildcards.
CharacterSetRep defaultWildcardSeparators();
void initWildcardSeparators();
// Builds the combined upper-case and accent-folding table (and the tables it is made of).
void initWildcardTables();
void initSeparatorsAndTables();

// A process-wide setting (initially 0.75) kept for callers that rank fuzzy matches.
double minWildcardFuzzyAnalogy();
void setMinWildcardFuzzyAnalogy(double value);

// ---- string operations: the receiver is the text ---------------------------------------------------
// A null or empty pattern and an empty text never match; the pattern "*" matches
// every other text. The case-insensitive forms map both sides through the
// upper-case table (class ranges compare the mapped values).
bool isLikeWildcard(QStringView self, QStringView pattern);
bool isCaseInsensitiveLikeWildcard(QStringView self, QStringView pattern);
bool isLikeUnixWildcard(QStringView self, QStringView pattern);
bool isCaseInsensitiveLikeUnixWildcard(QStringView self, QStringView pattern);

// The type of the receiver read as a pattern (minimum one literal); 0 for the empty text.
int wildcardType(QStringView self);
// minWildcardLen of the receiver.
qsizetype wildcardLength(QStringView self);
// Words split at the wildcard separators, bracket groups kept whole.
qsizetype numberOfWordsUsingWildcardSeparation(QStringView self);
std::optional<QStringList> wordsUsingWildcardSeparation(const QString& self, bool* hyphenated);

}  // namespace orvel
