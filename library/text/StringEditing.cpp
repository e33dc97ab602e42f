#include "text/StringEditing.h"

#include "text/SubstringFinder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>

namespace orvel {

namespace {

inline unichar* mutableUnits(QString& s) { return reinterpret_cast<unichar*>(s.data()); }  // detaches

// Writes the units of s[0, n) that `drop` does not reject to d (which may be s itself)
// and answers how many were written. One pass, whatever the number of runs.
template <typename Drop>
qsizetype keepUnits(const unichar* s, qsizetype n, unichar* d, Drop drop) {
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unichar u = s[i];
        d[w] = u;
        w += drop(u) ? 0 : 1;
    }
    return w;
}

template <typename Drop>
qsizetype firstDropped(QStringView s, Drop drop) {
    const unichar* u = unitsOf(s);
    for (qsizetype i = 0, n = s.size(); i < n; ++i) {
        if (drop(u[i])) return i;
    }
    return NotFound;
}

// Removes in place from the first dropped unit on; the string is not touched (nor
// detached) when `first` is NotFound.
template <typename Drop>
void removeFrom(QString& self, qsizetype first, Drop drop) {
    if (first == NotFound) return;
    unichar* d = mutableUnits(self);
    const qsizetype n = self.size();
    self.truncate(first + keepUnits(d + first, n - first, d + first, drop));
}

template <typename Drop>
void removeUnits(QString& self, Drop drop) {
    removeFrom(self, firstDropped(self, drop), drop);
}

// A new string of the kept units, each put through `map`.
template <typename Drop, typename Map>
QString keptCopy(const QString& self, Drop drop, Map map) {
    if (self.isNull()) return QString();
    const qsizetype n = self.size();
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

auto inSet(CharacterSetRep rep) {
    if (!rep) rep = emptyCharacterSetRep();
    return [rep](unichar u) { return isInCharacterSetRep(rep, u); };
}

// Membership in the units of a string: a scan of a few units, a bitmap for more.
// Both are copies, so the string may be a view into the text being edited.
class UnitsOf {
public:
    explicit UnitsOf(QStringView units) {
        const unichar* s = unitsOf(units);
        const qsizetype n = units.size();
        if (n <= qsizetype(few_.size())) {
            std::copy(s, s + n, few_.begin());
            count_ = n;
            return;
        }
        bits_ = std::make_shared<std::array<std::uint8_t, CharacterSetRepSize>>();  // zeroed
        for (qsizetype i = 0; i < n; ++i) (*bits_)[s[i] >> 3] |= std::uint8_t(1u << (s[i] & 7));
    }
    bool operator()(unichar u) const {
        if (bits_) return ((*bits_)[u >> 3] >> (u & 7)) & 1;
        return std::find(few_.begin(), few_.begin() + count_, u) != few_.begin() + count_;
    }

private:
    std::array<unichar, 8> few_{};
    qsizetype count_ = 0;
    std::shared_ptr<std::array<std::uint8_t, CharacterSetRepSize>> bits_;
};

// A new string with the same units as `self`, never sharing its buffer.
QString newCopy(const QString& self) {
    if (self.isNull()) return QString();
    return QString(self.constData(), self.size());
}

}  // namespace

// ---- removing -----------------------------------------------------------------------------

void removeCharacters(QString& self, unichar c) {
    removeFrom(self, findCharacter(self, c), [c](unichar u) { return u == c; });
}

void removeCharactersOfString(QString& self, QStringView characters) {
    if (characters.isEmpty() || self.isEmpty()) return;
    removeUnits(self, UnitsOf(characters));
}

void removeTabs(QString& self) { removeCharacters(self, u'\t'); }
void removeSpaces(QString& self) { removeUnits(self, inSet(spaceCharacterSetRep())); }
void removeWhiteCharacters(QString& self) { removeUnits(self, inSet(whiteCharacterSetRep())); }
void removeDigits(QString& self) { removeUnits(self, inSet(digitCharacterSetRep())); }

void removeCharacterAtIndex(QString& self, qsizetype index) {
    if (index >= 0 && index < self.size()) self.remove(index, 1);
}

quint64 deleteString(QString& self, QStringView string) { return replaceString(self, string, QStringView()); }

QString stringByRemovingCharacters(const QString& self, unichar c) {
    return keptCopy(self, [c](unichar u) { return u == c; }, sameUnit);
}

QString stringByRemovingCharactersOfString(const QString& self, QStringView characters) {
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
    if (firstDropped(self, digit) == NotFound) return self;
    return keptCopy(self, digit, sameUnit);
}

namespace {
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
    const auto other = [&alphaNum](unichar u) { return !alphaNum(u); };
    if (!table) return keptCopy(self, other, sameUnit);
    return keptCopy(self, other, [table](unichar u) { return table[u]; });
}

// ---- trimming -------------------------------------------------------------------------------

namespace {

// The part left after the leading and the trailing runs; the trailing scan never
// passes the end of the leading run.
struct Kept {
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
    if (kept.start == 0 && kept.end == self.size()) return self;
    if (kept.start >= kept.end) return emptyString;
    return self.sliced(kept.start, kept.end - kept.start);
}

void trimInPlace(QString& self, Kept kept) {
    if (kept.start == 0 && kept.end == self.size()) return;
    self.truncate(kept.end);
    self.remove(0, kept.start);
}

inline bool never(unichar) { return false; }

}  // namespace

void trimPrefixCharacter(QString& self, unichar c) {
    trimInPlace(self, keptPart(self, [c](unichar u) { return u == c; }, never));
}

void trimSuffixCharacter(QString& self, unichar c) {
    trimInPlace(self, keptPart(self, never, [c](unichar u) { return u == c; }));
}

void trimCharacter(QString& self, unichar c) {
    const auto is = [c](unichar u) { return u == c; };
    trimInPlace(self, keptPart(self, is, is));
}

void trimWhiteSpaces(QString& self) {
    const auto space = [](unichar u) { return QChar::isSpace(u); };
    trimInPlace(self, keptPart(self, space, space));
}

QString stringByTrimmingCharacter(const QString& self, unichar c) {
    const auto is = [c](unichar u) { return u == c; };
    return trimmedCopy(self, keptPart(self, is, is));
}

QString stringByTrimmingPrefixCharacter(const QString& self, unichar c) {
    return trimmedCopy(self, keptPart(self, [c](unichar u) { return u == c; }, never));
}

QString stringByTrimmingSuffixCharacter(const QString& self, unichar c) {
    return trimmedCopy(self, keptPart(self, never, [c](unichar u) { return u == c; }));
}

QString stringByTrimmingQuotes(const QString& self) {
    const auto quote = [](unichar u) { return u == u'\'' || u == u'"'; };
    return trimmedCopy(self, keptPart(self, quote, quote));
}

QString stringByTrimmingEllipsis(const QString& self) {
    return trimmedCopy(self, keptPart(self, never, [](unichar u) { return u == u'.' || u == u'\u2026'; }));
}

QString stringByTrimmingDigits(const QString& self) {
    const auto digit = inSet(digitCharacterSetRep());
    return trimmedCopy(self, keptPart(self, digit, digit));
}

QString stringByTrimmingEnclosingCharacter(const QString& self, unichar c) {
    const qsizetype n = self.size();
    if (n < 2) return self;
    const unichar* s = unitsOf(self);
    qsizetype k = 0;
    while (k < n / 2 && s[k] == c && s[n - 1 - k] == c) ++k;
    return trimmedCopy(self, {k, n - k});
}

QString stringByTrimmingWhiteSpaces(const QString& self) {
    if (self.isNull()) return QString();
    const auto space = [](unichar u) { return QChar::isSpace(u); };
    const Kept kept = keptPart(self, space, space);
    return QString(self.constData() + kept.start, kept.end - kept.start);
}

// ---- replacing ------------------------------------------------------------------------------

quint64 replaceCharacter(QString& self, unichar c, unichar replacement, bool caseSensitive) {
    if (self.isEmpty()) return 0;
    const char32_t folded = QChar::toCaseFolded(char32_t(c));
    const auto matches = [&](unichar u) { return caseSensitive ? u == c : QChar::toCaseFolded(char32_t(u)) == folded; };
    const qsizetype first = caseSensitive ? findCharacter(self, c) : firstDropped(self, matches);
    if (first == NotFound) return 0;
    quint64 count = 0;
    unichar* d = mutableUnits(self);
    for (qsizetype i = first, n = self.size(); i < n; ++i) {
        if (matches(d[i])) {
            d[i] = replacement;
            ++count;
        }
    }
    return count;
}

namespace {

// Whether a view shares units with the string's buffer.
bool pointsInto(const QString& s, QStringView v) {
    if (v.isEmpty() || s.isEmpty()) return false;
    const unichar* b = unitsOf(s);
    const unichar* p = unitsOf(v);
    return std::less_equal<>()(b, p + v.size() - 1) && std::less<>()(p, b + s.size());
}

// The replacement is not longer than the target: the text is rewritten in place in
// one pass. Writes stay behind the search position, so the search never reads a
// rewritten unit.
quint64 replaceInPlace(QString& self, const detail::SubstringFinder& finder, qsizetype hit, qsizetype targetLength,
                       QStringView replacement) {
    unichar* d = mutableUnits(self);  // detaches a shared buffer; indexes stay valid
    const qsizetype n = self.size();
    const QStringView text(d, n);
    const auto move = [d](qsizetype to, qsizetype from, qsizetype count) {
        if (to != from && count > 0) std::memmove(d + to, d + from, static_cast<std::size_t>(count) * sizeof(unichar));
    };
    quint64 count = 0;
    qsizetype written = hit, done = hit;
    while (hit >= 0) {
        move(written, done, hit - done);
        written += hit - done;
        if (!replacement.isEmpty()) {
            std::memcpy(d + written, unitsOf(replacement), static_cast<std::size_t>(replacement.size()) * sizeof(unichar));
            written += replacement.size();
        }
        done = hit + targetLength;
        ++count;
        hit = finder.indexIn(text, done);
    }
    move(written, done, n - done);
    self.truncate(written + (n - done));
    return count;
}

// A longer replacement: the matches are counted first, then the result is written
// into a buffer of its exact size and swapped in.
quint64 replaceIntoNew(QString& self, const detail::SubstringFinder& finder, qsizetype hit, qsizetype targetLength,
                       QStringView replacement) {
    const QStringView text(self);
    const qsizetype n = text.size();
    quint64 count = 0;
    for (qsizetype h = hit; h >= 0; h = finder.indexIn(text, h + targetLength)) ++count;
    QString result(n + static_cast<qsizetype>(count) * (replacement.size() - targetLength), Qt::Uninitialized);
    unichar* d = mutableUnits(result);
    const unichar* s = unitsOf(text);
    const auto copy = [&d](const unichar* from, qsizetype units) {
        std::memcpy(d, from, static_cast<std::size_t>(units) * sizeof(unichar));
        d += units;
    };
    qsizetype done = 0;
    for (; hit >= 0; hit = finder.indexIn(text, done)) {
        copy(s + done, hit - done);
        copy(unitsOf(replacement), replacement.size());
        done = hit + targetLength;
    }
    copy(s + done, n - done);
    self = std::move(result);
    return count;
}

}  // namespace

quint64 replaceString(QString& self, QStringView target, QStringView replacement, bool caseSensitive) {
    if (target.isEmpty() || target.size() > self.size()) return 0;
    // The receiver is rewritten below: arguments that view it are copied first.
    QString targetCopy, replacementCopy;
    if (pointsInto(self, target)) target = targetCopy = target.toString();
    if (pointsInto(self, replacement)) replacement = replacementCopy = replacement.toString();
    const detail::SubstringFinder finder(target, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    const qsizetype hit = finder.indexIn(self, 0);
    if (hit < 0) return 0;
    if (replacement.size() <= target.size()) return replaceInPlace(self, finder, hit, target.size(), replacement);
    return replaceIntoNew(self, finder, hit, target.size(), replacement);
}

QString stringByReplacingString(const QString& self, QStringView target, QStringView replacement,
                                bool caseSensitive) {
    if (replacement.isNull()) return self;
    QString result = self;
    if (replaceString(result, target, replacement, caseSensitive) == 0) return self;
    return result;
}

// ---- appending and inserting ----------------------------------------------------------------

void appendUnichars(QString& self, const unichar* characters, qsizetype length) {
    if (!characters || length <= 0) return;
    self.append(reinterpret_cast<const QChar*>(characters), length);
}

void appendUnichar(QString& self, unichar c) { self.append(QChar(c)); }

void appendSubstring(QString& self, QStringView string, Range range) {
    if (range.length <= 0 || range.location < 0 || range.location > string.size() ||
        range.length > string.size() - range.location)
        return;
    self.append(string.sliced(range.location, range.length));
}

void appendTrimmedString(QString& self, QStringView string) {
    if (string.isNull()) return;
    self.append(string.trimmed());
}

void insertCharacter(QString& self, unichar c, qsizetype index) {
    if (index < 0 || index > self.size()) return;
    self.insert(index, QChar(c));
}

}  // namespace orvel
