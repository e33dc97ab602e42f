/*
 * Edits strings in two ways. The in-place verbs wrap the receiver in a StringEditor and leave the
 * work to the shared templates in the editing namespace. The copying verbs are mostly built here:
 * removals filter units through keptCopy, while trims measure the part to keep with keptPart and
 * cut it out with trimmedCopy. Both ways describe the units concerned by predicates, such as a
 * single unit, a character set or Unicode white space. Whether a copy may answer the receiver
 * itself depends on the helper it goes through.
 */
#include "text/StringEditing.h"

#include "text/TextEditing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>

namespace orvel {

namespace {

inline unichar* mutableUnits(QString& s) { return reinterpret_cast<unichar*>(s.data()); }  // detaches

// Index of the first unit that `drop` accepts, or NotFound. It lets a caller learn that nothing
// would change before a new string is allocated.
template <typename Drop>
qsizetype firstDropped(QStringView s, Drop drop) {
    const unichar* u = unitsOf(s);
    for (qsizetype i = 0, n = s.size(); i < n; ++i) {
        if (drop(u[i])) return i;
    }
    return NotFound;
}

// A new string of the kept units, each put through `map`.
template <typename Drop, typename Map>
QString keptCopy(const QString& self, Drop drop, Map map) {
    // Without this test a null receiver would come back as an empty string that is not null.
    if (self.isNull()) return QString();
    const qsizetype n = self.size();
    // Dropping units can only shorten the text, so the receiver's length is enough room. The units
    // past `w` are never set, and truncate must cut them off before the result is handed out.
    QString result(n, Qt::Uninitialized);
    const unichar* s = unitsOf(self);
    unichar* d = mutableUnits(result);
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!drop(s[i])) d[w++] = map(s[i]);
    }
    result.truncate(w);
    return result;
}

inline unichar sameUnit(unichar u) { return u; }

using editing::inSet;
using editing::UnitsOf;

// A new string with the same units as `self`, never sharing its buffer.
QString newCopy(const QString& self) {
    if (self.isNull()) return QString();
    // Copying a QString would only share its buffer; building from pointer and length copies the
    // units.
    return QString(self.constData(), self.size());
}

}  // namespace

// ---- removing -----------------------------------------------------------------------------

void removeCharacters(QString& self, unichar c) {
    editing::removeCharacters(StringEditor(self), c);
}

// `characters` is a set of single units, not a substring: "ab" takes out each a and each b
// wherever they stand, while deleteString with "ab" takes out only the two side by side.
void removeCharactersOfString(QString& self, QStringView characters) {
    editing::removeCharactersOfString(StringEditor(self), characters);
}

void removeTabs(QString& self) { removeCharacters(self, u'\t'); }

namespace {
void removeSetUnits(QString& self, CharacterSetRep set) {
    editing::removeRuns(StringEditor(self), inSet(set));
}
}  // namespace

void removeSpaces(QString& self) { removeSetUnits(self, spaceCharacterSetRep()); }
void removeWhiteCharacters(QString& self) { removeSetUnits(self, whiteCharacterSetRep()); }
void removeDigits(QString& self) { removeSetUnits(self, digitCharacterSetRep()); }

void removeCharacterAtIndex(QString& self, qsizetype index) {
    editing::removeCharacterAtIndex(StringEditor(self), index);
}

quint64 deleteString(QString& self, QStringView string) {
    return editing::deleteString(StringEditor(self), string);
}

QString stringByRemovingCharacters(const QString& self, unichar c) {
    return keptCopy(self, [c](unichar u) { return u == c; }, sameUnit);
}

QString stringByRemovingCharactersOfString(const QString& self, QStringView characters) {
    // Nothing to drop, but the promise of a new string still holds, so the receiver is copied
    // rather than returned.
    if (characters.isEmpty()) return newCopy(self);
    return keptCopy(self, UnitsOf(characters), sameUnit);
}

QString stringByRemovingTabs(const QString& self) { return stringByRemovingCharacters(self, u'\t'); }
QString stringByRemovingSpaces(const QString& self) { return keptCopy(self, inSet(spaceCharacterSetRep()), sameUnit); }
QString stringByRemovingWhiteCharacters(const QString& self) {
    return keptCopy(self, inSet(whiteCharacterSetRep()), sameUnit);
}

QString stringByRemovingDigits(const QString& self) {
    const auto digit = inSet(digitCharacterSetRep());
    // The scan stops at the first digit, so text without digits costs one pass and no allocation.
    // Null and empty receivers also leave here unchanged.
    if (firstDropped(self, digit) == NotFound) return self;
    return keptCopy(self, digit, sameUnit);
}

namespace {
// Digits are dropped first and the table sees just the kept units. A null table means the units
// are kept unmapped. The table is indexed by the unit with no bounds test, so it needs an entry
// for any 16-bit value the text may hold; it maps one unit to one unit, so the result never grows.
QString mappedWithoutDigits(const QString& self, ConversionTable table) {
    if (self.isEmpty()) return self;
    if (!table) return keptCopy(self, inSet(digitCharacterSetRep()), sameUnit);
    return keptCopy(self, inSet(digitCharacterSetRep()), [table](unichar u) { return table[u]; });
}
}  // namespace

QString lowercaseStringByRemovingDigits(const QString& self) {
    return mappedWithoutDigits(self, initLowerCharsTable());
}

QString uppercaseStringByRemovingDigits(const QString& self) {
    return mappedWithoutDigits(self, initUpperCharsTable());
}

QString stringByRemovingNonAlphaNumericCharactersAndApplyingConversionTable(const QString& self,
                                                                           ConversionTable table) {
    if (self.isEmpty()) return self;
    const auto alphaNum = inSet(alphaNumCharacterSetRep());
    // Turns the set round: keptCopy asks which units to drop, and here those are the ones outside
    // the set. It refers to `alphaNum` in this frame, so it must not outlive the call.
    const auto other = [&alphaNum](unichar u) { return !alphaNum(u); };
    if (!table) return keptCopy(self, other, sameUnit);
    return keptCopy(self, other, [table](unichar u) { return table[u]; });
}

// ---- trimming -------------------------------------------------------------------------------

namespace {

// The part left after the leading and the trailing runs; the trailing scan never
// passes the end of the leading run.
struct Kept {
    // Half open: `start` is the first unit kept and `end` the one after the last, so "--a-"
    // trimmed of "-" gives {2, 3}.
    qsizetype start, end;
};

template <typename Lead, typename Trail>
Kept keptPart(QStringView s, Lead lead, Trail trail) {
    const unichar* u = unitsOf(s);
    qsizetype start = 0, end = s.size();
    while (start < end && lead(u[start])) ++start;
    while (end > start && trail(u[end - 1])) --end;
    return {start, end};
}

// The receiver itself when nothing is trimmed, the empty string when everything is.
QString trimmedCopy(const QString& self, Kept kept) {
    // Tested before the empty case, so a null or empty receiver, whose part is {0, 0}, comes back
    // as itself and not as emptyString.
    if (kept.start == 0 && kept.end == self.size()) return self;
    if (kept.start >= kept.end) return emptyString;
    return self.sliced(kept.start, kept.end - kept.start);
}

using editing::noUnit;

// QChar::isSpace is overloaded, so its bare name can't be passed to a template; this function can.
bool isUnicodeSpace(unichar u) { return QChar::isSpace(u); }

}  // namespace

void trimPrefixCharacter(QString& self, unichar c) {
    editing::trimPrefixCharacter(StringEditor(self), c);
}

void trimSuffixCharacter(QString& self, unichar c) {
    editing::trimSuffixCharacter(StringEditor(self), c);
}

void trimCharacter(QString& self, unichar c) {
    editing::trimCharacter(StringEditor(self), c);
}

void trimWhiteSpaces(QString& self) {
    editing::trimRuns(StringEditor(self), isUnicodeSpace, isUnicodeSpace);
}

QString stringByTrimmingCharacter(const QString& self, unichar c) {
    const auto is = [c](unichar u) { return u == c; };
    return trimmedCopy(self, keptPart(self, is, is));
}

QString stringByTrimmingPrefixCharacter(const QString& self, unichar c) {
    // The noUnit predicate stands in for the end that is not to be trimmed.
    return trimmedCopy(self, keptPart(self, [c](unichar u) { return u == c; }, noUnit));
}

QString stringByTrimmingSuffixCharacter(const QString& self, unichar c) {
    return trimmedCopy(self, keptPart(self, noUnit, [c](unichar u) { return u == c; }));
}

// The ends are trimmed separately, so the quotes need not pair up: a text with a quote only at its
// start loses that one.
QString stringByTrimmingQuotes(const QString& self) {
    const auto quote = [](unichar u) { return u == u'\'' || u == u'"'; };
    return trimmedCopy(self, keptPart(self, quote, quote));
}

// Only the tail is scanned, so leading dots stay: "...end..." gives "...end".
QString stringByTrimmingEllipsis(const QString& self) {
    return trimmedCopy(self, keptPart(self, noUnit, [](unichar u) { return u == u'.' || u == u'\u2026'; }));
}

QString stringByTrimmingDigits(const QString& self) {
    const auto digit = inSet(digitCharacterSetRep());
    return trimmedCopy(self, keptPart(self, digit, digit));
}

QString stringByTrimmingEnclosingCharacter(const QString& self, unichar c) {
    const qsizetype n = self.size();
    if (n < 2) return self;
    const unichar* s = unitsOf(self);
    // Counts the pairs from the outside in. Stopping at n / 2 keeps `k` from passing `n - k`:
    // "***" has n = 3, so one pair goes and the middle "*" stays, while "**" is used up and gives
    // the empty string.
    qsizetype k = 0;
    while (k < n / 2 && s[k] == c && s[n - 1 - k] == c) ++k;
    return trimmedCopy(self, {k, n - k});
}

QString stringByTrimmingWhiteSpaces(const QString& self) {
    if (self.isNull()) return QString();
    const Kept kept = keptPart(self, isUnicodeSpace, isUnicodeSpace);
    // Built from pointer and length, so the units are copied even when nothing was trimmed;
    // trimmedCopy would answer the receiver there.
    return QString(self.constData() + kept.start, kept.end - kept.start);
}

// ---- replacing ------------------------------------------------------------------------------

quint64 replaceCharacter(QString& self, unichar c, unichar replacement, bool caseSensitive) {
    return editing::replaceCharacter(StringEditor(self), c, replacement, caseSensitive);
}

quint64 replaceString(QString& self, QStringView target, QStringView replacement, bool caseSensitive) {
    return editing::replaceString(StringEditor(self), target, replacement, caseSensitive);
}

QString stringByReplacingString(const QString& self, QStringView target, QStringView replacement,
                                bool caseSensitive) {
    // A null replacement means no change here, whereas the in-place replaceString treats it as
    // empty and deletes the matches.
    if (replacement.isNull()) return self;
    // Shares the receiver's buffer until the first write detaches it, so the receiver keeps its
    // units and a search without a match need not copy the text.
    QString result = self;
    if (replaceString(result, target, replacement, caseSensitive) == 0) return self;
    return result;
}

// ---- appending and inserting ----------------------------------------------------------------

void appendUnichars(QString& self, const unichar* characters, qsizetype length) {
    editing::appendUnichars(StringEditor(self), characters, length);
}

void appendUnichar(QString& self, unichar c) {
    editing::appendUnichar(StringEditor(self), c);
}

// `range` counts units of `string`, not of the receiver.
void appendSubstring(QString& self, QStringView string, Range range) {
    editing::appendSubstring(StringEditor(self), string, range);
}

void appendTrimmedString(QString& self, QStringView string) {
    editing::appendTrimmedString(StringEditor(self), string);
}

void insertCharacter(QString& self, unichar c, qsizetype index) {
    editing::insertCharacter(StringEditor(self), c, index);
}

}  // namespace orvel
