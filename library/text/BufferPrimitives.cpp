/*
 * Compares, searches and rewrites text as raw buffers of UTF-16 units or chars, exactly or after
 * mapping units through a case table. A table maps one unit to one unit, so a mapping that would
 * change the length of a text doesn't occur. Buffer searches answer with a pointer into the
 * haystack or null, index searches with a position or NotFound. Where a case table is null, the
 * functions fall back to exact matching. Set-based comparisons share one walker, compareMembers,
 * while containsSubstring leaves case to Qt.
 */
#include "text/BufferPrimitives.h"

#include "text/UnitScan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvel {

namespace {

// Only the sign of a compare counts: the first difference of the (mapped, widened)
// elements, else the difference of the lengths.
template <typename A, typename B, typename MapA, typename MapB>
inline qint64 compareBuffers(const A* a, qsizetype aLen, const B* b, qsizetype bLen, MapA mapA, MapB mapB) {
    // The walk covers the shared length; what is left over matters only when that part is equal.
    const qsizetype n = aLen < bLen ? aLen : bLen;
    for (qsizetype i = 0; i < n; ++i) {
        // Units run from 0 to 65535, so the 32-bit difference can't overflow: 0x0041 against
        // 0xFFFF gives -65470.
        const std::int32_t d = static_cast<std::int32_t>(mapA(a[i])) - static_cast<std::int32_t>(mapB(b[i]));
        if (d != 0) return d;
    }
    // With "ab" against "abc" the shared part is equal and the result is -1, so the shorter text
    // sorts first.
    return static_cast<qint64>(aLen) - static_cast<qint64>(bLen);
}

inline unichar plainUnit(unichar u) { return u; }

// Callers take a null result to mean that there is no table and compare exactly.
inline ConversionTable upperOrNull() { return initUpperCharsTable(); }

// The units the upper-case table maps to each ASCII unit (at most four; none listed
// for a unit with more), so a no-case find can look for its needle's first and last
// units with vector compares instead of a table lookup per haystack unit.
struct UpperPreimages {
    std::array<std::array<unichar, 4>, 128> units{};
    // Zero means that the fold can't be looked up here, either because no unit maps to it or
    // because more than four do.
    std::array<std::uint8_t, 128> count{};

    explicit UpperPreimages(ConversionTable upper) {
        std::array<int, 128> seen{};
        // The counter is wider than a unit: a 16-bit one would wrap from 0xFFFF to 0 and the loop
        // would not end.
        for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
            const unichar t = upper[c];
            if (t >= 128) continue;
            // Counts past four without storing, so that the loop below can tell a full list from
            // one that is too long.
            if (seen[t] < 4) units[t][static_cast<std::size_t>(seen[t])] = static_cast<unichar>(c);
            ++seen[t];
        }
        for (std::size_t t = 0; t < 128; ++t) {
            count[t] = seen[t] <= 4 ? static_cast<std::uint8_t>(seen[t]) : 0;
            // Fills free slots with the first entry, so a search can compare against all four
            // without asking how many count. If just "A" and "a" map to "A", the slots hold A, a,
            // A, A. Slots left at zero would match zero units in the haystack.
            for (int k = seen[t]; k > 0 && k < 4; ++k) units[t][static_cast<std::size_t>(k)] = units[t][0];
        }
    }
    // The units that fold to the same upper-case unit as `u`, or nullptr when not listed.
    const std::array<unichar, 4>* of(ConversionTable upper, unichar u) const {
        // The unit is folded first, so "a" and "A" reach the same list. A fold outside ASCII has
        // no list.
        const unichar t = upper[u];
        return t < 128 && count[t] ? &units[t] : nullptr;
    }
};

const UpperPreimages& upperPreimages(ConversionTable upper) {
    // Built at the first call by a pass over all 65536 units. C++ lets one thread build a local
    // static while others wait. Later calls get this object whatever table they pass.
    static const UpperPreimages preimages(upper);  // the table is built once and never changes
    return preimages;
}

// The first position where every needle element, widened to a unit, equals the
// haystack unit after both went through the upper-case table.
template <typename N, typename Widen>
const unichar* upperCaseFind(const unichar* hay, qsizetype hayLen, const N* needle, qsizetype needleLen,
                             ConversionTable upper, Widen widen) {
    // The last position where the needle still fits, itself included: 10 units of haystack and 3
    // of needle give 7. Callers have made sure that the needle has at least one unit and isn't
    // longer than the haystack; the reads of its first and last units depend on it.
    const qsizetype last = hayLen - needleLen;
    // Reads up to p + needleLen - 1, which stays inside the haystack for p up to `last`.
    auto matchesAt = [&](qsizetype p) {
        qsizetype i = 0;
        while (i < needleLen && upper[hay[p + i]] == upper[widen(needle[i])]) ++i;
        return i == needleLen;
    };
    // Shared by both loops: the plain loop goes on where the vector loop stops, or starts at 0
    // when that one doesn't run.
    qsizetype p = 0;
#if defined(__SSE2__)
    // Candidates hold a unit of the first needle unit's fold at p and one of the last
    // unit's fold at p + needleLen - 1, eight positions at a time; only they are
    // compared whole.
    const UpperPreimages& preimages = upperPreimages(upper);
    const auto* heads = preimages.of(upper, widen(needle[0]));
    const auto* tails = preimages.of(upper, widen(needle[needleLen - 1]));
    // Both ends need a list. If either has none, the plain loop does the whole search.
    if (heads && tails) {
        auto splat = [](const std::array<unichar, 4>& u, std::size_t k) {
            return _mm_set1_epi16(static_cast<short>(u[k]));
        };
        // One vector per listed unit, each with that unit in all eight lanes; they are made once,
        // outside the loop.
        const __m128i h0 = splat(*heads, 0), h1 = splat(*heads, 1), h2 = splat(*heads, 2), h3 = splat(*heads, 3);
        const __m128i t0 = splat(*tails, 0), t1 = splat(*tails, 1), t2 = splat(*tails, 2), t3 = splat(*tails, 3);
        auto anyOf = [](__m128i v, __m128i a, __m128i b, __m128i c, __m128i d) {
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b)),
                                _mm_or_si128(_mm_cmpeq_epi16(v, c), _mm_cmpeq_epi16(v, d)));
        };
        // All eight starts from p to p + 7 must be at most `last`, which also keeps the tail load
        // inside the haystack. With 10 units, a needle of 3 and `last` at 7, the round at p = 0
        // runs and its tail load reads units 2 to 9.
        for (; p + 8 <= last + 1; p += 8) {
            const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + p));
            // Lane k holds the unit where a needle starting at p + k would end, so both masks
            // speak of the same start and can be joined with AND.
            const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + p + needleLen - 1));
            unsigned mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(anyOf(head, h0, h1, h2, h3), anyOf(tail, t0, t1, t2, t3))));
            while (mask) {
                // The mask has one bit per byte and so two per unit: a hit in lane 3 sets bits 6
                // and 7, and 6 >> 1 gives 3. Taking the lowest bit first returns the earliest
                // match.
                const qsizetype candidate = p + (__builtin_ctz(mask) >> 1);
                if (matchesAt(candidate)) return hay + candidate;
                mask &= mask - 1;  // the unit's two mask bits
                mask &= mask - 1;
            }
        }
    }
#endif
    // Folded once here, so that most positions are turned down with a single table lookup.
    const unichar first = upper[widen(needle[0])];
    // Takes the last positions, fewer than eight, after the vector loop, or all of them without
    // it.
    for (; p <= last; ++p) {
        if (upper[hay[p]] == first && matchesAt(p)) return hay + p;
    }
    return nullptr;
}

}  // namespace

qint64 fastCompareChars(const char* a, qsizetype aLen, const char* b, qsizetype bLen) {
    return compareBuffers(a, aLen, b, bLen, widenChar, widenChar);
}

qint64 fastCompareUnichars(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen) {
    return compareBuffers(a, aLen, b, bLen, plainUnit, plainUnit);
}

qint64 fastCompareUnicharsWithChars(const unichar* a, qsizetype aLen, const char* b, qsizetype bLen) {
    return compareBuffers(a, aLen, b, bLen, plainUnit, widenChar);
}

qint64 fastCompareUnicharsUsingConversionTable(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen,
                                               ConversionTable table) {
    // Keeps the null check in one place, so fastCaseInsensitiveCompareUnichars can pass its table
    // on unchecked.
    if (!table) return fastCompareUnichars(a, aLen, b, bLen);
    auto map = [table](unichar u) { return table[u]; };
    return compareBuffers(a, aLen, b, bLen, map, map);
}

qint64 fastCaseInsensitiveCompareChars(const char* a, qsizetype aLen, const char* b, qsizetype bLen) {
    ConversionTable upper = upperOrNull();
    if (!upper) return fastCompareChars(a, aLen, b, bLen);
    // The char is widened before the lookup because the table is indexed by unit.
    auto map = [upper](char c) { return upper[widenChar(c)]; };
    return compareBuffers(a, aLen, b, bLen, map, map);
}

qint64 fastCaseInsensitiveCompareUnicharsWithChars(const unichar* a, qsizetype aLen, const char* b, qsizetype bLen) {
    ConversionTable upper = upperOrNull();
    if (!upper) return fastCompareUnicharsWithChars(a, aLen, b, bLen);
    return compareBuffers(
        a, aLen, b, bLen, [upper](unichar u) { return upper[u]; }, [upper](char c) { return upper[widenChar(c)]; });
}

qint64 fastCaseInsensitiveCompareUnichars(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen) {
    return fastCompareUnicharsUsingConversionTable(a, aLen, b, bLen, upperOrNull());
}

const unichar* fastContainsUnichars(const unichar* hay, qsizetype hayLen, const unichar* needle, qsizetype needleLen) {
    // An empty needle counts as not found, unlike in QString::indexOf. The same rule holds in the
    // searches below.
    if (needleLen <= 0 || needleLen > hayLen) return nullptr;
    if (needleLen == 1) {
        const qsizetype p = scanUnit(hay, 0, hayLen, needle[0]);
        // scanUnit's result is a hit only below hayLen, the end it was given.
        return p < hayLen ? hay + p : nullptr;
    }
    // Here a miss is a negative result, not the end position as with scanUnit above.
    const qsizetype p = scanNeedle(hay, 0, hayLen, needle, needleLen);
    return p >= 0 ? hay + p : nullptr;
}

const unichar* fastUnicharsContainChars(const unichar* hay, qsizetype hayLen, const char* needle, qsizetype needleLen) {
    if (needleLen <= 0 || needleLen > hayLen) return nullptr;
    const qsizetype last = hayLen - needleLen;
    const unichar first = widenChar(needle[0]);
    for (qsizetype p = 0; p <= last; ++p) {
        // The end is last + 1, so no start is tried where the needle wouldn't fit. The loop's own
        // step then moves past a start that failed: for "ab" in "aab", position 0 fails at its
        // second unit and position 1 matches.
        p = scanUnit(hay, p, last + 1, first);
        if (p > last) break;
        // Starts at 1 because the scan has already matched the first unit.
        qsizetype i = 1;
        while (i < needleLen && hay[p + i] == widenChar(needle[i])) ++i;
        if (i == needleLen) return hay + p;
    }
    return nullptr;
}

const unichar* fastCaseInsensitiveUnicharsContainChars(const unichar* hay, qsizetype hayLen, const char* needle,
                                                       qsizetype needleLen) {
    if (needleLen <= 0 || needleLen > hayLen) return nullptr;
    ConversionTable upper = upperOrNull();
    if (!upper) return fastUnicharsContainChars(hay, hayLen, needle, needleLen);
    return upperCaseFind(hay, hayLen, needle, needleLen, upper, widenChar);
}

const unichar* fastCaseInsensitiveContainsUnichars(const unichar* hay, qsizetype hayLen, const unichar* needle,
                                                   qsizetype needleLen) {
    if (needleLen <= 0 || needleLen > hayLen) return nullptr;
    ConversionTable upper = upperOrNull();
    if (!upper) return fastContainsUnichars(hay, hayLen, needle, needleLen);
    return upperCaseFind(hay, hayLen, needle, needleLen, upper, plainUnit);
}

const unichar* positionOfCharacters(const char* needle, qsizetype needleLen, const unichar* hay, qsizetype hayLen,
                                    bool caseSensitive) {
    // Takes the needle first, while the searches it calls take the haystack first.
    return caseSensitive ? fastUnicharsContainChars(hay, hayLen, needle, needleLen)
                         : fastCaseInsensitiveUnicharsContainChars(hay, hayLen, needle, needleLen);
}

bool characterPartOfSet(QStringView string, CharacterSetRep rep) {
    // A null set has no members, so nothing can be found in it.
    if (!rep) return false;
    const unichar* s = unitsOf(string);
    for (qsizetype i = 0, n = string.size(); i < n; ++i) {
        if (isInCharacterSetRep(rep, s[i])) return true;
    }
    return false;
}

bool charactersPartOfSet(QStringView string, CharacterSetRep rep, bool emptyResult) {
    // Tested before the null set, so an empty string gives the caller's answer whatever the set
    // is.
    if (string.isEmpty()) return emptyResult;
    if (!rep) return false;
    const unichar* s = unitsOf(string);
    for (qsizetype i = 0, n = string.size(); i < n; ++i) {
        if (!isInCharacterSetRep(rep, s[i])) return false;
    }
    return true;
}

bool containsDigitCharacter(QStringView self) { return characterPartOfSet(self, digitCharacterSetRep()); }
bool containsWhiteCharacter(QStringView self) { return characterPartOfSet(self, whiteCharacterSetRep()); }
bool containsAlphaCharacter(QStringView self) { return characterPartOfSet(self, alphaCharacterSetRep()); }
bool containsAlphaNumCharacter(QStringView self) { return characterPartOfSet(self, alphaNumCharacterSetRep()); }
bool containsCharacterPartOfCharacterSetRep(QStringView self, CharacterSetRep rep) {
    return characterPartOfSet(self, rep);
}
// An empty string is not alphanumeric, alphabetic or a number, but it does pass as white and as
// space below.
bool isAlphaNumString(QStringView self) { return charactersPartOfSet(self, alphaNumCharacterSetRep(), false); }
bool isAlphaString(QStringView self) { return charactersPartOfSet(self, alphaCharacterSetRep(), false); }
bool isDigitString(QStringView self) { return charactersPartOfSet(self, digitCharacterSetRep(), false); }
bool isWhiteString(QStringView self) { return charactersPartOfSet(self, whiteCharacterSetRep(), true); }
bool isSpaceString(QStringView self) { return charactersPartOfSet(self, spaceCharacterSetRep(), true); }

namespace {

// Walks both buffers over the members of `rep` only.
bool compareMembers(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen, CharacterSetRep rep,
                    ConversionTable table, bool prefix) {
    // A null set becomes the empty one. As no unit is then a member, nothing is compared and any
    // two buffers count as equal.
    if (!rep) rep = emptyCharacterSetRep();
    qsizetype j = 0;
    for (qsizetype i = 0; i < aLen; ++i) {
        const unichar x = a[i];
        // Units outside the set are skipped on both sides. With a set of letters, "a-b" and "ab"
        // are equal.
        if (!isInCharacterSetRep(rep, x)) continue;
        while (j < bLen && !isInCharacterSetRep(rep, b[j])) ++j;
        // `b` has run out of members while `a` still has one. That is what a prefix test wants,
        // with `b` as the prefix: over digits, "1-2-3" has the prefix "12" but doesn't equal it.
        if (j >= bLen) return prefix;
        const unichar y = b[j++];
        // The index into `b` has already moved on, so each of its members is used once.
        if (table ? table[x] != table[y] : x != y) return false;
    }
    // `a` is used up. A member left in `b` makes the answer false in both modes, since a prefix
    // can't be longer than the text.
    while (j < bLen) {
        if (isInCharacterSetRep(rep, b[j++])) return false;
    }
    return true;
}

}  // namespace

bool equalCharsOfCharacterSetRep(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen,
                                 CharacterSetRep rep) {
    return compareMembers(a, aLen, b, bLen, rep, nullptr, false);
}
bool equalCharsNoCaseOfCharacterSetRep(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen,
                                       CharacterSetRep rep) {
    return compareMembers(a, aLen, b, bLen, rep, upperOrNull(), false);
}
bool hasPrefixCharsOfCharacterSetRep(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen,
                                     CharacterSetRep rep) {
    return compareMembers(a, aLen, b, bLen, rep, nullptr, true);
}
bool hasPrefixCharsNoCaseOfCharacterSetRep(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen,
                                           CharacterSetRep rep) {
    return compareMembers(a, aLen, b, bLen, rep, upperOrNull(), true);
}

bool _equalStringsUsingCharacterSetRep(QStringView a, QStringView b, CharacterSetRep rep, bool noCase, bool prefix) {
    // Null stands for no table here and makes compareMembers compare units as they are.
    return compareMembers(unitsOf(a), a.size(), unitsOf(b), b.size(), rep, noCase ? upperOrNull() : nullptr, prefix);
}
bool equalStringsUsingCharacterSetRep(QStringView a, QStringView b, CharacterSetRep rep) {
    return _equalStringsUsingCharacterSetRep(a, b, rep, false, false);
}
bool equalStringsNoCaseUsingCharacterSetRep(QStringView a, QStringView b, CharacterSetRep rep) {
    return _equalStringsUsingCharacterSetRep(a, b, rep, true, false);
}
bool hasPrefixUsingCharacterSetRep(QStringView a, QStringView b, CharacterSetRep rep) {
    return _equalStringsUsingCharacterSetRep(a, b, rep, false, true);
}
bool hasPrefixNoCaseUsingCharacterSetRep(QStringView a, QStringView b, CharacterSetRep rep) {
    return _equalStringsUsingCharacterSetRep(a, b, rep, true, true);
}

bool equalStringsUsingConversionTable(QStringView a, QStringView b, ConversionTable table) {
    // The table maps unit for unit, so strings of different lengths can't become equal.
    if (a.size() != b.size()) return false;
    if (a.isEmpty()) return true;
    if (!table) return a == b;
    const unichar* x = unitsOf(a);
    const unichar* y = unitsOf(b);
    for (qsizetype i = 0, n = a.size(); i < n; ++i) {
        if (table[x[i]] != table[y[i]]) return false;
    }
    return true;
}

QString stringByApplyingConversionTable(const QString& self, ConversionTable table) {
    // With nothing to map, the string itself is returned and its data stays shared.
    if (!table || self.isEmpty()) return self;
    // The buffer starts without defined contents; the loop below writes each unit of it.
    QString result(self.size(), Qt::Uninitialized);
    const unichar* s = unitsOf(self);
    auto* d = reinterpret_cast<unichar*>(result.data());
    for (qsizetype i = 0, n = self.size(); i < n; ++i) d[i] = table[s[i]];
    return result;
}

bool fastContainsSubCStrings(QStringView string, qsizetype length, const char* const* list, ConversionTable table) {
    // `length` says how many units of `string` are read and isn't checked against its size, so the
    // caller must keep it within the string.
    if (length < 1 || !list) return false;
    const unichar* units = unitsOf(string);
    // Declared outside the block because `units` points into it until the end of the search.
    QString mapped;
    if (table) {
        mapped = QString(length, Qt::Uninitialized);
        auto* d = reinterpret_cast<unichar*>(mapped.data());
        // The table is applied to the text alone. The list entries are compared as they stand and
        // must already be in mapped form.
        for (qsizetype i = 0; i < length; ++i) d[i] = table[units[i]];
        units = unitsOf(mapped);
    }
    // The list ends at a null pointer.
    for (; *list; ++list) {
        const char* c = *list;
        const qsizetype m = static_cast<qsizetype>(std::strlen(c));
        // Empty entries are passed over, so they don't count as contained.
        if (m == 0 || m > length) continue;
        if (fastUnicharsContainChars(units, length, c, m)) return true;
    }
    return false;
}

bool containsSubCStrings(QStringView self, const char* const* list, bool caseSensitive) {
    if (!list) return false;
    // Ignoring case lowers the text but not the list, so the entries have to be in lower case:
    // "abc" is found in "xABC", while "ABC" is not.
    return fastContainsSubCStrings(self, self.size(), list, caseSensitive ? nullptr : initLowerCharsTable());
}

bool containsSubstring(QStringView self, QStringView other, bool caseSensitive) {
    if (self.isNull() || other.isNull() || self.isEmpty() || other.isEmpty()) return false;
    if (other.size() > self.size()) return false;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // At equal lengths there is one possible position, so a single compare settles it.
    if (other.size() == self.size()) return self.compare(other, cs) == 0;
    return self.indexOf(other, 0, cs) >= 0;
}

namespace {

// How one unit is matched: exactly, or through the upper-case table when `c` has
// distinct upper and lower forms and the caller asked to ignore case.
struct UnitMatcher {
    ConversionTable upper = nullptr;
    unichar wanted;

    UnitMatcher(unichar c, bool caseInsensitive) : wanted(c) {
        if (!caseInsensitive) return;
        ConversionTable u = initUpperCharsTable();
        ConversionTable l = initLowerCharsTable();
        // A unit whose two forms are the same, such as "7", keeps the null table and with it the
        // fast exact scan. For "a" the forms differ, and "A" becomes the unit that folded text is
        // compared with.
        if (u && l && u[c] != l[c]) {
            upper = u;
            wanted = u[c];
        }
    }
    bool operator()(unichar x) const { return upper ? upper[x] == wanted : x == wanted; }
};

}  // namespace

qsizetype findCharacter(QStringView string, unichar c, qsizetype start, bool caseInsensitive) {
    const qsizetype n = string.size();
    // A start outside the string, its end included, is a miss and not an error. The counting and
    // backward searches treat it the same way.
    if (n == 0 || start < 0 || start >= n) return NotFound;
    const unichar* s = unitsOf(string);
    const UnitMatcher match(c, caseInsensitive);
    // An exact match can be left to scanUnit, whose end position n has to be turned into NotFound.
    if (!match.upper) {
        const qsizetype i = scanUnit(s, start, n, c);
        return i < n ? i : NotFound;
    }
    for (qsizetype i = start; i < n; ++i) {
        if (match(s[i])) return i;
    }
    return NotFound;
}

qsizetype findCharacterCaseInsensitive(QStringView self, unichar c, bool caseInsensitive) {
    return findCharacter(self, c, 0, caseInsensitive);
}

bool containsCharacter(QStringView self, unichar c, qsizetype start, bool caseInsensitive) {
    return findCharacter(self, c, start, caseInsensitive) != NotFound;
}

bool containsCharacterCaseInsensitive(QStringView self, unichar c, bool caseInsensitive) {
    return findCharacter(self, c, 0, caseInsensitive) != NotFound;
}

quint64 countCharacter(QStringView string, unichar c, qsizetype start, bool caseInsensitive) {
    const qsizetype n = string.size();
    if (n == 0 || start < 0 || start >= n) return 0;
    const unichar* s = unitsOf(string);
    const UnitMatcher match(c, caseInsensitive);
    // The exact count takes the same shortcut as findCharacter.
    if (!match.upper) return countUnit(s, start, n, c);
    quint64 count = 0;
    for (qsizetype i = start; i < n; ++i) count += match(s[i]) ? 1 : 0;
    return count;
}

quint64 countCharacterCaseInsensitive(QStringView self, unichar c, bool caseInsensitive) {
    return countCharacter(self, c, 0, caseInsensitive);
}

qsizetype findLastCharacter(QStringView self, unichar c, qsizetype start, bool caseInsensitive) {
    const qsizetype n = self.size();
    if (n == 0 || start < 0 || start >= n) return NotFound;
    const unichar* s = unitsOf(self);
    const UnitMatcher match(c, caseInsensitive);
    // Goes from the end down to `start`, itself included. The index is signed, so with start 0 it
    // can reach -1 and end the loop.
    for (qsizetype i = n - 1; i >= start; --i) {
        if (match(s[i])) return i;
    }
    return NotFound;
}

qsizetype findLastCharacterCaseInsensitive(QStringView self, unichar c, bool caseInsensitive) {
    return findLastCharacter(self, c, 0, caseInsensitive);
}

QString stringByReplacingCharacter(const QString& string, unichar c, unichar replacement, bool caseInsensitive) {
    if (string.isNull()) return QString();
    if (string.isEmpty() || c == replacement) return string;
    const UnitMatcher match(c, caseInsensitive);
    const unichar* s = unitsOf(string);
    const qsizetype n = string.size();
    // Looks for the first match before copying, so a string without one is returned with its data
    // shared.
    qsizetype first = 0;
    while (first < n && !match(s[first])) ++first;
    if (first == n) return string;  // nothing to replace: no new string
    QString result = string;
    auto* d = reinterpret_cast<unichar*>(result.data());  // detaches once
    // Units before `first` are known not to match, so the second pass starts there.
    for (qsizetype i = first; i < n; ++i) {
        if (match(d[i])) d[i] = replacement;
    }
    return result;
}

QString stringByReplacingCharacter(const QString& self, unichar c, unichar replacement) {
    return stringByReplacingCharacter(self, c, replacement, false);
}

QString stringByReplacingCharacterWithCharacterCaseSensitive(const QString& self, unichar c, unichar replacement,
                                                             bool caseSensitive) {
    // The flag is turned round: this function is told when case counts, the one it calls when it
    // doesn't.
    return stringByReplacingCharacter(self, c, replacement, !caseSensitive);
}

qsizetype findOneOf(QStringView string, QStringView set, qsizetype start, bool caseInsensitive) {
    const qsizetype n = string.size();
    const qsizetype m = set.size();
    if (n == 0 || m == 0 || start < 0 || start >= n) return NotFound;
    const unichar* s = unitsOf(string);
    const unichar* t = unitsOf(set);
    ConversionTable upper = caseInsensitive ? initUpperCharsTable() : nullptr;
    // The bit set serves exact searches only; when ignoring case, a non-ASCII unit could fold to
    // the same unit as an ASCII one.
    if (!upper && std::all_of(t, t + m, [](unichar u) { return u < 128; })) {
        // An ASCII set: one bit per unit.
        quint64 bits[2] = {0, 0};
        // The upper bits choose the word and the lower six the bit: "A" is 65, so word 1, bit 1.
        // Units below 128 keep the word index at 0 or 1.
        for (qsizetype k = 0; k < m; ++k) bits[t[k] >> 6] |= quint64{1} << (t[k] & 63);
        for (qsizetype i = start; i < n; ++i) {
            const unichar x = s[i];
            // The range test comes first, because a larger unit would index past the two words.
            if (x < 128 && ((bits[x >> 6] >> (x & 63)) & 1)) return i;
        }
        return NotFound;
    }
    for (qsizetype i = start; i < n; ++i) {
        const unichar x = upper ? upper[s[i]] : s[i];
        for (qsizetype k = 0; k < m; ++k) {
            // Both sides are folded the same way. The answer is the earliest position in the
            // string, whatever the order of units in the set.
            if (x == (upper ? upper[t[k]] : t[k])) return i;
        }
    }
    return NotFound;
}

qsizetype findOneOfCaseInsensitive(QStringView self, QStringView set, bool caseInsensitive) {
    return findOneOf(self, set, 0, caseInsensitive);
}

}  // namespace orvel
