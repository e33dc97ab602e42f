#include "text/WildcardMatching.h"

#include "text/Separation.h"

#include <QVarLengthArray>

#include <atomic>

namespace orvel {

namespace {

struct SameUnit {
    unichar operator()(unichar u) const { return u; }
};
struct ThroughTable {
    ConversionTable table;
    unichar operator()(unichar u) const { return table[u]; }
};

// Whether unit `c` (already mapped) is in the class whose "[" is at `open`;
// `*next` is set to the element after the class. A "-" followed by a unit is a
// range from the unit before it in the pattern (the "[" or "^" when it comes
// first) to the unit after it, even a "]"; so the class's "]" is the first one
// that is not the high end of a range, whatever the text unit.
inline bool classMatches(const unichar* open, const unichar* patternEnd, unichar c, const unichar** next) {
    const unichar* q = open + 1;
    bool negated = false;
    if (q < patternEnd && *q == u'^') {
        negated = true;
        ++q;
    }
    bool member = false;
    while (q < patternEnd && *q != u']') {
        const unichar u = *q;
        if (u == u'|') {
            ++q;
        } else if (u == u'-' && q + 1 < patternEnd) {
            if (q[-1] <= c && c <= q[1]) member = true;
            q += 2;
        } else {
            if (u == c) member = true;
            ++q;
        }
    }
    if (q < patternEnd) ++q;  // the "]"
    *next = q;
    return member != negated;
}

// The glob match without recursion: every element other than "*" consumes exactly
// one text unit, so on a mismatch only the last star needs to take one more unit;
// earlier stars could not do better. Worst case text length x pattern length.
template <bool Classes, typename Map>
bool matchWildcard(const unichar* t, const unichar* te, const unichar* p, const unichar* pe, Map map) {
    if (p == pe) return t == te;
    const unichar* starPattern = nullptr;  // the element after the last star
    const unichar* starText = nullptr;     // where the text after that star starts
    // When the element after the star is a plain unit, the star need not try the text
    // units that cannot start a match: a mismatch there would only move it one on.
    bool starLiteral = false;
    const auto skipToLiteral = [&] {
        if (!starLiteral) return;
        const unichar first = *starPattern;
        while (starText < te && map(*starText) != first) ++starText;
    };
    for (;;) {
        if (p < pe && *p == u'*') {
            while (p < pe && *p == u'*') ++p;
            if (p == pe) return true;
            starPattern = p;
            starLiteral = *p != u'?' && !(Classes && *p == u'[');
            starText = t;
            skipToLiteral();
            t = starText;
            continue;
        }
        if (t == te) {
            // Stars may still match nothing; anything else needs a unit, and a
            // star further back taking more units leaves fewer.
            while (p < pe && *p == u'*') ++p;
            return p == pe;
        }
        if (p < pe) {
            const unichar pu = *p;
            if (pu == u'?') {
                ++p;
                ++t;
                continue;
            }
            if (Classes && pu == u'[') {
                const unichar* next = nullptr;
                if (p + 1 < pe && classMatches(p, pe, map(*t), &next)) {
                    p = next;
                    ++t;
                    continue;
                }
            } else if (map(*t) == pu) {
                ++p;
                ++t;
                continue;
            }
        }
        // A mismatch, or the pattern ended before the text.
        if (!starPattern) return false;
        p = starPattern;
        ++starText;
        skipToLiteral();
        t = starText;
    }
}

}  // namespace

bool stringMatchesWildcard(const unichar* text, const unichar* textEnd, const unichar* pattern,
                           const unichar* patternEnd) {
    return matchWildcard<false>(text, textEnd, pattern, patternEnd, SameUnit{});
}

bool stringMatchesUnixWildcard(const unichar* text, const unichar* textEnd, const unichar* pattern,
                               const unichar* patternEnd) {
    return matchWildcard<true>(text, textEnd, pattern, patternEnd, SameUnit{});
}

bool stringMatchesWildcardUsingUnicharTable(const unichar* text, const unichar* textEnd, const unichar* pattern,
                                            const unichar* patternEnd, ConversionTable table) {
    if (!table) return stringMatchesWildcard(text, textEnd, pattern, patternEnd);
    return matchWildcard<false>(text, textEnd, pattern, patternEnd, ThroughTable{table});
}

bool stringMatchesUnixWildcardUsingUnicharTable(const unichar* text, const unichar* textEnd, const unichar* pattern,
                                                const unichar* patternEnd, ConversionTable table) {
    if (!table) return stringMatchesUnixWildcard(text, textEnd, pattern, patternEnd);
    return matchWildcard<true>(text, textEnd, pattern, patternEnd, ThroughTable{table});
}

void prepareWildcardUsingUnicharTable(unichar* pattern, unichar* patternEnd, ConversionTable table) {
    if (!table) return;
    for (unichar* p = pattern; p < patternEnd; ++p) *p = table[*p];
}

ConversionTable unicharTableForWildcardComparison(int options) {
    switch (options & 3) {
    case 1:
        return initUpperCharsTable();
    case 2:
        return initUmlautsCharsTable();
    case 3:
        return initUpperUmlautsCharsTable();
    default:
        return nullptr;
    }
}

namespace {
// The published value of a table pointer (it may be being built on another thread).
ConversionTable publishedTable(ConversionTable& global) {
    return std::atomic_ref<ConversionTable>(global).load(std::memory_order_acquire);
}
}  // namespace

bool isUnicharTablePartOfConversionTable(ConversionTable a, ConversionTable b) {
    if (!a || !b) return false;
    if (a == b) return true;
    const ConversionTable lower = publishedTable(_lowerCharsTable), upper = publishedTable(_upperCharsTable);
    const ConversionTable umlauts = publishedTable(_umlautsCharsTable);
    const ConversionTable lowerUmlauts = publishedTable(_lowerUmlautsCharsTable);
    const ConversionTable upperUmlauts = publishedTable(_upperUmlautsCharsTable);
    if (a == lower) return b == lowerUmlauts;
    if (a == upper) return b == upperUmlauts;
    if (a == umlauts) return b == lowerUmlauts || b == upperUmlauts;
    return false;
}

// ---- pattern analysis ------------------------------------------------------------------------------

int optimizeWildcard(unichar* pattern, unichar*& patternEnd, Range* range, qsizetype minimum) {
    if (pattern == patternEnd) {
        if (range) *range = Range{0, 0};
        return WildcardUnusable;
    }
    // Rewritten in place: the write position never passes the read position.
    unichar* w = pattern;
    const unichar* r = pattern;
    qsizetype literals = 0, stars = 0, questions = 0, classes = 0;
    unichar last = 0;
    while (r < patternEnd) {
        const unichar c = *r++;
        if (c == u'?') {
            *w++ = c;
            ++questions;
            last = c;
        } else if (c == u'*') {
            if (w == pattern || last != u'*') {
                *w++ = c;
                ++stars;
            }
            last = c;
        } else if (c == u'[') {
            if (r == patternEnd) return WildcardUnusable;
            unichar* open = w;
            *w++ = c;
            bool closed = false, hasMember = false;
            while (r < patternEnd) {
                const unichar u = *r++;
                if (u == u'[') return WildcardUnusable;
                if (u == u']') {
                    closed = true;
                    break;
                }
                if (u == u'|') continue;
                *w++ = u;
                if (u != u'^' && u != u'-') hasMember = true;
            }
            if (!closed) return WildcardUnusable;
            if (hasMember) {
                *w++ = u']';
                ++literals;
                ++classes;
            } else {
                w = open;  // "[]", "[^]", "[-]": nothing to match against
            }
            last = u']';
        } else if (c == u']') {
            return WildcardUnusable;
        } else {
            *w++ = c;
            ++literals;
            last = c;
        }
    }
    patternEnd = w;
    const qsizetype length = w - pattern;
    Range found{0, length};
    int type;
    const bool starFirst = length > 0 && pattern[0] == u'*';
    const bool starLast = length > 0 && pattern[length - 1] == u'*';
    if (literals == 0 || (stars > 0 && literals < minimum)) {
        type = WildcardUnusable;
    } else if (classes > 0) {
        if (stars == 1 && starFirst) {
            type = WildcardClassesSuffix;
            found = Range{1, length - 1};
        } else if (stars == 1 && starLast) {
            type = WildcardClassesPrefix;
            found = Range{0, length - 1};
        } else if (stars == 0) {
            type = WildcardClasses;
        } else {
            type = WildcardClassesGeneral;
        }
    } else if (stars == 0) {
        type = questions > 0 ? WildcardSingleUnits : WildcardLiteral;
    } else if (questions > 0) {
        type = WildcardGeneral;
    } else if (stars == 1 && starFirst) {
        type = WildcardSuffix;
        found = Range{1, literals};
    } else if (stars == 1 && starLast) {
        type = WildcardPrefix;
        found = Range{0, literals};
    } else if (stars == 2 && starFirst && starLast) {
        type = WildcardInfix;
        found = Range{1, literals};
    } else {
        type = WildcardGeneral;
    }
    if (range) *range = found;
    return type;
}

namespace {
// Counts the elements other than "*"; NotFound at the first "*" when `stopAtStar`.
qsizetype wildcardElements(const unichar* p, const unichar* pe, bool stopAtStar) {
    qsizetype count = 0;
    while (p < pe) {
        const unichar c = *p++;
        if (c == u'*') {
            if (stopAtStar) return NotFound;
            continue;
        }
        if (c == u'[') {
            while (p < pe && *p != u']') ++p;
            if (p < pe) ++p;
        }
        ++count;
    }
    return count;
}
}  // namespace

qsizetype minWildcardLen(const unichar* pattern, const unichar* patternEnd) {
    return wildcardElements(pattern, patternEnd, false);
}

qsizetype maxWildcardLen(const unichar* pattern, const unichar* patternEnd) {
    return wildcardElements(pattern, patternEnd, true);
}

// ---- separators, tables and the fuzzy-analogy setting --------------------------------------------

CharacterSetRep defaultWildcardSeparators() {
    static const CharacterSetRep rep = []() -> CharacterSetRep {
        CharacterSetRep words = defaultWordSeparators();
        if (!words) return nullptr;
        QByteArray bitmap(reinterpret_cast<const char*>(words), CharacterSetRepSize);
        char* bits = bitmap.data();
        for (unichar c : {u'*', u'?', u'[', u']'}) bits[c >> 3] = static_cast<char>(bits[c >> 3] & ~(1 << (c & 7)));
        return makeCharacterSetRep(bitmap);
    }();
    return rep;
}

void initWildcardSeparators() { (void)defaultWildcardSeparators(); }

void initWildcardTables() { (void)initUpperUmlautsCharsTable(); }

void initSeparatorsAndTables() {
    initSeparators();
    initWildcardSeparators();
    initWildcardTables();
}

namespace {
std::atomic<double> minFuzzyAnalogy{0.75};
}  // namespace

double minWildcardFuzzyAnalogy() { return minFuzzyAnalogy.load(std::memory_order_relaxed); }

void setMinWildcardFuzzyAnalogy(double value) { minFuzzyAnalogy.store(value, std::memory_order_relaxed); }

// ---- string operations ---------------------------------------------------------------------------

namespace {

template <bool Classes>
bool matchStrings(QStringView self, QStringView pattern, bool caseInsensitive) {
    if (pattern.isNull() || self.isEmpty() || pattern.isEmpty()) return false;
    if (pattern.size() == 1 && pattern[0] == u'*') return true;
    const unichar* text = unitsOf(self);
    const unichar* textEnd = text + self.size();
    if (!caseInsensitive) {
        return matchWildcard<Classes>(text, textEnd, unitsOf(pattern), unitsOf(pattern) + pattern.size(),
                                      SameUnit{});
    }
    ConversionTable upper = initUpperCharsTable();
    if (!upper) return false;
    // Only the pattern needs a copy: the text is mapped unit by unit as it is compared.
    QVarLengthArray<unichar, 256> mapped;
    mapped.resize(pattern.size());
    const unichar* source = unitsOf(pattern);
    unichar* target = mapped.data();
    for (qsizetype i = 0; i < pattern.size(); ++i) target[i] = upper[source[i]];
    return matchWildcard<Classes>(text, textEnd, mapped.constData(), mapped.constData() + mapped.size(),
                                  ThroughTable{upper});
}

}  // namespace

bool isLikeWildcard(QStringView self, QStringView pattern) { return matchStrings<false>(self, pattern, false); }

bool isCaseInsensitiveLikeWildcard(QStringView self, QStringView pattern) {
    return matchStrings<false>(self, pattern, true);
}

bool isLikeUnixWildcard(QStringView self, QStringView pattern) { return matchStrings<true>(self, pattern, false); }

bool isCaseInsensitiveLikeUnixWildcard(QStringView self, QStringView pattern) {
    return matchStrings<true>(self, pattern, true);
}

int wildcardType(QStringView self) {
    if (self.isEmpty()) return 0;
    QVarLengthArray<unichar, 256> copy(unitsOf(self), unitsOf(self) + self.size());
    unichar* end = copy.data() + copy.size();
    Range range;
    return optimizeWildcard(copy.data(), end, &range, 1);
}

qsizetype wildcardLength(QStringView self) { return minWildcardLen(unitsOf(self), unitsOf(self) + self.size()); }

qsizetype numberOfWordsUsingWildcardSeparation(QStringView self) {
    CharacterSetRep separators = defaultWildcardSeparators();
    if (!separators) return 0;
    return numberOfWordsUsingSeparators(self, separators, 1, true);
}

std::optional<QStringList> wordsUsingWildcardSeparation(const QString& self, bool* hyphenated) {
    CharacterSetRep separators = defaultWildcardSeparators();
    if (!separators) {
        if (hyphenated) *hyphenated = false;
        return std::nullopt;
    }
    return wordsUsingSeparators(self, separators, false, 1, true, hyphenated);
}

}  // namespace orvel
