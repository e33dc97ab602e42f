/*
 * Answers questions about text without changing it: comparisons, character class tests, counts,
 * searches and lookups in string lists. Most functions walk the 16-bit units once and stop as soon
 * as the answer is settled. Functions that take a range check it with rangeInside before slicing
 * the view. Case and umlaut tests rest on conversion tables, word tests on character sets, and the
 * functions here that test for a missing table or set give a fixed answer then. Number tests look
 * at ASCII digits alone.
 */
#include "text/StringPredicates.h"

#include "text/BufferPrimitives.h"
#include "text/SubstringFinder.h"

#include <algorithm>

namespace orvel {

namespace {

// Whether a range lies inside the string.
inline bool rangeInside(QStringView self, Range range) {
    // The length is compared with what is left after the location, because adding location and
    // length could overflow. In a string of 5 units, location 3 with length 3 fails since 3 > 5 -
    // 3.
    return range.location >= 0 && range.length >= 0 && range.location <= self.size() &&
           range.length <= self.size() - range.location;
}

inline Qt::CaseSensitivity sensitivity(bool caseSensitive) {
    return caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// Equal lengths and equal units after `map`; two empty strings are equal.
template <typename Map>
bool equalMapped(QStringView a, QStringView b, Map map) {
    // Units are compared one to one, so strings of different length are unequal whatever the map
    // does. Only sizes count here, so a null string equals an empty one unless the caller rules it
    // out.
    if (a.size() != b.size()) return false;
    const unichar* x = unitsOf(a);
    const unichar* y = unitsOf(b);
    for (qsizetype i = 0, n = a.size(); i < n; ++i) {
        if (map(x[i]) != map(y[i])) return false;
    }
    return true;
}

// True for an empty string, so the tests built on it must accept that or turn it round.
template <typename Pred>
bool allUnits(QStringView s, Pred pred) {
    const unichar* u = unitsOf(s);
    for (qsizetype i = 0, n = s.size(); i < n; ++i) {
        if (!pred(u[i])) return false;
    }
    return true;
}

}  // namespace

// An empty string gives 0, the same answer as a string that begins with U+0000.
unichar firstCharacter(QStringView self) { return self.isEmpty() ? 0 : unitsOf(self)[0]; }
unichar lastCharacter(QStringView self) { return self.isEmpty() ? 0 : unitsOf(self)[self.size() - 1]; }

bool hasPrefixNoCase(QStringView self, QStringView prefix) {
    // An empty prefix is no match, unlike in QString::startsWith. The size test must come before
    // first(), which may not be asked for more units than there are.
    if (self.isNull() || prefix.isEmpty() || prefix.size() > self.size()) return false;
    return self.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

bool hasSuffixNoCase(QStringView self, QStringView suffix) {
    if (self.isNull() || suffix.isEmpty() || suffix.size() > self.size()) return false;
    return self.last(suffix.size()).compare(suffix, Qt::CaseInsensitive) == 0;
}

bool isEqualToStringNoCase(QStringView self, QStringView other) {
    // Null equals nothing, not even another null, while two empty strings that are not null are
    // equal.
    if (self.isNull() || other.isNull() || self.size() != other.size()) return false;
    return self.isEmpty() || self.compare(other, Qt::CaseInsensitive) == 0;
}

namespace {
bool rangeIsEqual(QStringView self, Range range, QStringView other, Qt::CaseSensitivity cs) {
    if (other.size() != range.length) return false;
    // An empty range equals an empty string wherever it lies, because the location is checked only
    // after this line.
    if (range.length == 0) return true;
    if (!rangeInside(self, range)) return false;
    return self.sliced(range.location, range.length).compare(other, cs) == 0;
}
}  // namespace

bool rangeIsEqualToNoCase(QStringView self, Range range, QStringView other) {
    return rangeIsEqual(self, range, other, Qt::CaseInsensitive);
}

bool rangeIsEqualTo(QStringView self, Range range, QStringView other) {
    return rangeIsEqual(self, range, other, Qt::CaseSensitive);
}

bool isNonUmlautedEqualToStringNoCase(QStringView self, QStringView other) {
    if (other.isNull()) return false;
    return equalStringsUsingConversionTable(self, other, initUpperUmlautsCharsTable());
}

bool rangeIsNonUmlautedEqualToNoCase(QStringView self, Range range, QStringView other) {
    // Here the range is checked first, so even an empty one fails when its location is outside the
    // string.
    if (other.isNull() || !rangeInside(self, range)) return false;
    return equalStringsUsingConversionTable(self.sliced(range.location, range.length), other,
                                            initUpperUmlautsCharsTable());
}

bool isAsciiEqualToStringNoCase(QStringView self, QStringView other) {
    if (other.isNull()) return false;
    return equalMapped(self, other, [](unichar u) { return toUpperAscii(u); });
}

bool rangeIsAsciiEqualToNoCase(QStringView self, Range range, QStringView other) {
    if (other.isNull() || !rangeInside(self, range)) return false;
    return equalMapped(self.sliced(range.location, range.length), other, [](unichar u) { return toUpperAscii(u); });
}

bool isAsciiString(QStringView self) {
    return allUnits(self, [](unichar u) { return u < 0x80; });
}

bool isUmlautedString(QStringView self) {
    ConversionTable umlauts = initUmlautsCharsTable();
    if (!umlauts) return false;
    // True as soon as one unit would be changed by the table; an empty string has none and gives
    // false.
    return !allUnits(self, [umlauts](unichar u) { return umlauts[u] == u; });
}

bool isUpperCaseString(QStringView self) {
    ConversionTable upper = initUpperCharsTable();
    // Upper case means that the table would change nothing, so units it leaves alone pass too. An
    // empty string passes, and so does any text when there is no table.
    return !upper || allUnits(self, [upper](unichar u) { return upper[u] == u; });
}

bool isLowerCaseString(QStringView self) {
    ConversionTable lower = initLowerCharsTable();
    return !lower || allUnits(self, [lower](unichar u) { return lower[u] == u; });
}

bool onlyWhiteCharacters(const unichar* characters, qsizetype length) {
    // No characters count as only white ones. The test also keeps a negative length away from
    // QStringView, which requires 0 or more.
    if (!characters || length <= 0) return true;
    return charactersPartOfSet(QStringView(characters, length), whiteCharacterSetRep(), true);
}

bool containsCharacters(QStringView self, unsigned mask) {
    mask &= 0xFF;
    // Nothing asked for, or nothing left of it within the low eight bits, answers false.
    if (mask == 0) return false;
    const unichar* s = unitsOf(self);
    for (qsizetype i = 0, n = self.size(); i < n; ++i) {
        switch (s[i]) {
        case u'.': mask &= ~unsigned(ContainsPeriod); break;
        case u'@': mask &= ~unsigned(ContainsAt); break;
        case u'/': mask &= ~unsigned(ContainsSlash); break;
        case u'?': mask &= ~unsigned(ContainsQuestionMark); break;
        case u';': mask &= ~unsigned(ContainsSemicolon); break;
        case u'_': mask &= ~unsigned(ContainsUnderscore); break;
        case u'*': mask &= ~unsigned(ContainsAsterisk); break;
        case u'$': mask &= ~unsigned(ContainsDollar); break;
        // Goes on with the loop, not just out of the switch: the mask has not changed, so testing
        // it again is needless.
        default: continue;
        }
        if (mask == 0) return true;
    }
    return false;
}

// Looks for an upper-case unit, one or more lower-case ones, then again upper and lower, as in
// "McDonald". What follows is not looked at. Without both sets the answer is false.
bool isMashedWordString(QStringView string) {
    const qsizetype n = string.size();
    if (n < 3) return false;
    CharacterSetRep upper = upperCharacterSetRep();
    CharacterSetRep lower = lowerCharacterSetRep();
    if (!upper || !lower) return false;
    const unichar* s = unitsOf(string);
    if (!isInCharacterSetRep(upper, s[0]) || !isInCharacterSetRep(lower, s[1])) return false;
    qsizetype i = 2;
    while (i < n && isInCharacterSetRep(lower, s[i])) ++i;
    // `i` stands on the first unit after the lower-case run, and `i + 1 < n` guards both reads. A
    // string of three units therefore always fails here; four is the shortest match.
    return i + 1 < n && isInCharacterSetRep(upper, s[i]) && isInCharacterSetRep(lower, s[i + 1]);
}

bool containsNumberWithNDigits(QStringView self, qsizetype n) {
    if (n <= 0 || n > self.size()) return false;
    const unichar* s = unitsOf(self);
    qsizetype run = 0;
    for (qsizetype i = 0, len = self.size(); i < len; ++i) {
        // Any other unit starts the count again. A longer run also satisfies the test: "ab1234"
        // with n = 3 is true at the "3".
        run = isAsciiDigit(s[i]) ? run + 1 : 0;
        if (run >= n) return true;
    }
    return false;
}

// Finds `number` only where no ASCII digit touches it on either side. For "12" in "112 12" the hit
// at 1 is rejected because a "1" stands before it; the next hit, at 4, follows a space and ends
// the string, so the answer is true.
bool containsNumber(QStringView self, QStringView number) {
    const qsizetype n = number.size();
    const qsizetype length = self.size();
    if (n == 0 || n > length) return false;
    const unichar* s = unitsOf(self);
    qsizetype pos = 0;
    while (pos < length) {
        const qsizetype f = self.indexOf(number, pos);
        if (f < 0) return false;
        pos = f + n;
        if (f > 0 && isAsciiDigit(s[f - 1])) continue;  // the tail of a longer number
        if (pos == length || !isAsciiDigit(s[pos])) return true;
    }
    return false;
}

quint64 countNumbers(QStringView self) {
    const unichar* s = unitsOf(self);
    quint64 count = 0;
    bool inRun = false;
    for (qsizetype i = 0, n = self.size(); i < n; ++i) {
        const bool digit = isAsciiDigit(s[i]);
        // Counts the first digit of each run, so "a12b3" has two numbers, and so does "3.14".
        if (digit && !inRun) ++count;
        inRun = digit;
    }
    return count;
}

bool containsSubstring(QStringView self, QStringView other) { return containsSubstring(self, other, true); }

namespace {
// A template because the two callers pass lists of different string types. An empty list gives
// false.
template <typename List>
bool containsAnyOf(QStringView self, const List& strings, bool caseSensitive) {
    if (self.isEmpty()) return false;
    for (const auto& s : strings) {
        if (containsSubstring(self, QStringView(s), caseSensitive)) return true;
    }
    return false;
}
}  // namespace

bool containsSubstrings(QStringView self, std::span<const QString> strings, bool caseSensitive) {
    return containsAnyOf(self, strings, caseSensitive);
}

bool containsSubstrings(QStringView self, std::initializer_list<QStringView> strings, bool caseSensitive) {
    return containsAnyOf(self, strings, caseSensitive);
}

quint64 countSubstring(QStringView self, QStringView needle, bool caseSensitive) {
    if (self.isEmpty() || needle.isEmpty() || needle.size() > self.size()) return 0;
    const detail::SubstringFinder finder(needle, sensitivity(caseSensitive));
    quint64 count = 0;
    // Each search starts behind the last hit, so matches don't overlap: "aa" occurs twice in
    // "aaaa" and once in "aaa". The finder is built once and used for the whole loop.
    for (qsizetype f = finder.indexIn(self, 0); f >= 0; f = finder.indexIn(self, f + needle.size())) ++count;
    return count;
}

// Searches the text around the selection, never inside or across it: forward from its end, or
// backward from its start when `direction` is false. With `wrap`, a miss goes on with the part on
// the other side. In "ab ab ab" with the middle "ab" selected at {3, 2}, forward finds "ab" at 6
// and backward finds it at 0.
Range findString(QStringView self, QStringView needle, Range inRange, bool caseSensitive, bool direction,
                 bool wrap) {
    // An empty needle is never found; a selection outside the text has nothing around it.
    if (needle.isEmpty() || !rangeInside(self, inRange)) return NotFoundRange;
    const Qt::CaseSensitivity cs = sensitivity(caseSensitive);
    const qsizetype location = inRange.location;
    const qsizetype end = inRange.end();
    const qsizetype total = self.size();
    const qsizetype n = needle.size();
    auto firstIn = [&](qsizetype from, qsizetype to) -> Range {
        const qsizetype f = self.sliced(from, to - from).indexOf(needle, 0, cs);
        // The hit counts from the start of the slice, so `from` is added to get a position in the
        // whole text.
        return f < 0 ? NotFoundRange : Range{from + f, n};
    };
    auto lastIn = [&](qsizetype from, qsizetype to) -> Range {
        const QStringView part = self.sliced(from, to - from);
        // Without this test the start position below could be negative, which lastIndexOf takes as
        // counted from the end.
        if (part.size() < n) return NotFoundRange;
        const qsizetype f = part.lastIndexOf(needle, part.size() - n, cs);
        return f < 0 ? NotFoundRange : Range{from + f, n};
    };
    if (direction) {
        Range hit = firstIn(end, total);
        // When `end` is 0 the first search already covered the whole text, so a second one is
        // skipped.
        if (!hit.found() && wrap && end != 0) hit = firstIn(0, location);
        return hit;
    }
    Range hit = lastIn(0, location);
    // Wrapping backward takes the last match behind the selection, the one nearest the end of the
    // text.
    if (!hit.found() && wrap && total > end) hit = lastIn(end, total);
    return hit;
}

namespace {
template <typename IsSeparator>
Range runAround(QStringView self, qsizetype index, IsSeparator isSeparator) {
    const qsizetype n = self.size();
    if (index < 0 || index >= n) return NotFoundRange;
    const unichar* s = unitsOf(self);
    qsizetype end = index;
    while (end < n && !isSeparator(s[end])) ++end;
    // Starts one past `index`, so the unit at `index` is tested by both scans. If it is a
    // separator, `end` stays at `index` and `start` at `index + 1`, which gives NotFoundRange. In
    // "to be" split at spaces, index 3 gives end 5 and start 3, so {3, 2}.
    qsizetype start = index + 1;
    while (start > 0 && !isSeparator(s[start - 1])) --start;
    if (end <= start) return NotFoundRange;
    return Range{start, end - start};
}
}  // namespace

Range getSubstringRangeAtIndex(QStringView self, qsizetype index, CharacterSetRep separators) {
    // No set means no separators, so the run is not broken anywhere.
    if (!separators) separators = emptyCharacterSetRep();
    return runAround(self, index, [separators](unichar u) { return isInCharacterSetRep(separators, u); });
}

Range getWordRangeAtIndex(QStringView self, qsizetype index) {
    CharacterSetRep alphaNum = alphaNumCharacterSetRep();
    // Without the set no unit can be told to belong to a word, so no range is given.
    if (!alphaNum) return NotFoundRange;
    return runAround(self, index, [alphaNum](unichar u) { return !isInCharacterSetRep(alphaNum, u); });
}

qsizetype getChars(QStringView self, char* buffer, qsizetype capacity) {
    if (!buffer || capacity <= 0) return 0;
    const qsizetype n = std::min(self.size(), capacity);
    const unichar* s = unitsOf(self);
    // Keeps the low byte alone, so U+20AC becomes 0xAC. No terminating NUL is written; the caller
    // must go by the returned count.
    for (qsizetype i = 0; i < n; ++i) buffer[i] = static_cast<char>(s[i] & 0xFF);
    return n;
}

bool countLT(QStringView self, qsizetype* lt, qsizetype* gt) {
    qsizetype less = 0, greater = 0;
    const unichar* s = unitsOf(self);
    for (qsizetype i = 0, n = self.size(); i < n; ++i) {
        less += s[i] == u'<';
        greater += s[i] == u'>';
    }
    if (lt) *lt = less;
    if (gt) *gt = greater;
    // Only the counts are compared, not the order, so "><" is true as well. Both counts are handed
    // out whatever the answer.
    return less > 0 && less == greater;
}

namespace {
qsizetype indexOfEqual(const QStringList& self, QStringView string, Qt::CaseSensitivity cs) {
    // An empty string is never found, even when the list holds an empty element.
    if (string.isEmpty()) return NotFound;
    for (qsizetype i = 0, n = self.size(); i < n; ++i) {
        const QString& element = self.at(i);
        if (element.size() == string.size() && QStringView(element).compare(string, cs) == 0) return i;
    }
    return NotFound;
}
}  // namespace

qsizetype indexOfStringEqualTo(const QStringList& self, QStringView string) {
    return indexOfEqual(self, string, Qt::CaseSensitive);
}

qsizetype indexOfStringEqualToNoCase(const QStringList& self, QStringView string) {
    return indexOfEqual(self, string, Qt::CaseInsensitive);
}

bool containsStringNoCase(const QStringList& self, QStringView string) {
    return indexOfEqual(self, string, Qt::CaseInsensitive) != NotFound;
}

bool containsString(const QStringList& self, QStringView string) {
    return indexOfEqual(self, string, Qt::CaseSensitive) != NotFound;
}

// Answers the position in `keys` of the first one equal to the receiver, ignoring case. A null key
// ends the list, so keys after it are not looked at.
qsizetype typedValueForKeys(QStringView self, std::initializer_list<QStringView> keys) {
    qsizetype position = 0;
    for (QStringView key : keys) {
        if (key.isNull()) break;
        if (isEqualToStringNoCase(self, key)) return position;
        ++position;
    }
    return NotFound;
}

}  // namespace orvel
