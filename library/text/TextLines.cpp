/*
 * Scans UTF-16 text unit by unit to split it into lines, trim or collapse its spaces and feeds,
 * re-flow it and read configuration lines. Functions taking a `QString&` change that string in
 * place through a `StringEditor`; the others answer a slice, a new string or the receiver.
 * `lineRanges`, `numberOfLines` and `reformattedMailing` step over breaks with `breakLength`, so
 * CR LF counts once there, while the other scans here take feeds one unit at a time. No state is
 * kept between calls.
 */
#include "text/TextLines.h"

#include "text/CharacterTables.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"
#include "text/TextEditing.h"

#include <algorithm>

namespace orvel {

namespace {

constexpr unichar CR = u'\r';
constexpr unichar LF = u'\n';

CharacterSetRep setFor(bool andFeeds) { return andFeeds ? whiteCharacterSetRep() : spaceCharacterSetRep(); }

// The length of the break that starts at i: 2 for CR LF, else 1.
qsizetype breakLength(QStringView s, qsizetype i) { return s[i] == CR && i + 1 < s.size() && s[i + 1] == LF ? 2 : 1; }

// The start of the trailing run of feed units.
qsizetype trailingFeedsStart(QStringView s) {
    qsizetype end = s.size();
    while (end > 0 && isFeedCharacter(s[end - 1].unicode())) --end;
    return end;
}

// A copy in a buffer of its own, as the copies that always answer a new string do.
QString newCopy(QStringView s) { return s.isNull() ? QString() : QString(s.data(), s.size()); }

// Each run of units for which `member` holds becomes one `replacement`; answers
// whether a member unit was met.
template <typename Member>
bool collapseRuns(QString& self, Member member, unichar replacement) {
    // Searching first leaves a string without members unedited, and the false answer lets the
    // copying callers return their receiver.
    if (editing::firstMember(self, 0, member) == self.size()) return false;
    editing::collapseRuns(StringEditor(self), member, replacement);
    return true;
}

bool isSpaceUnit(unichar c) { return isInCharacterSetRep(spaceCharacterSetRep(), c); }
bool isWhiteUnit(unichar c) { return isInCharacterSetRep(whiteCharacterSetRep(), c); }

}  // namespace

bool isFeedCharacter(unichar c) {
    switch (c) {
    case 0x0003:
    case 0x000A:
    case 0x000C:
    case 0x000D:
    case 0x2028:
    case 0x2029:
    // As U+FEFF is a feed, a byte-order mark left at the start of a text is a line of its own:
    // `lines` splits U+FEFF "abc" into the mark and "abc".
    case 0xFEFF:
    case 0xFFFC: return true;
    default: return false;
    }
}

// ---- lines and feeds ------------------------------------------------------------

QList<Range> lineRanges(QStringView self, bool (*isBreak)(unichar)) {
    QList<Range> result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < self.size();) {
        if (isBreak(self[i].unicode())) {
            // CR LF is taken whole even if `isBreak` holds for CR alone. Moving `i` first puts the
            // terminator inside the range: "a\r\nb" gives {0, 3} and then {3, 1}.
            i += breakLength(self, i);
            result.append({start, i - start});
            start = i;
        } else {
            ++i;
        }
    }
    // Only text after the last break makes a further line, so "a\n" is one line, not two.
    if (start < self.size()) result.append({start, self.size() - start});
    return result;
}

QStringList lines(const QString& self) {
    QStringList result;
    for (const Range& line : lineRanges(self, isFeedCharacter)) result.append(self.mid(line.location, line.length));
    return result;
}

qsizetype numberOfLines(QStringView self) {
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < self.size();) {
        if (isFeedCharacter(self[i].unicode())) {
            i += breakLength(self, i);
            ++breaks;
        } else {
            ++i;
        }
    }
    // This must come before the last line, since `back()` may not be called on an empty string.
    if (self.isEmpty()) return 0;
    // An unterminated last line is added to the breaks: "a\nb" gives 1 + 1 = 2, "a\n" gives 1 + 0
    // = 1, the same count as `lines`.
    return breaks + (isFeedCharacter(self.back().unicode()) ? 0 : 1);
}

QString firstLine(const QString& self) {
    for (qsizetype i = 0; i < self.size(); ++i) {
        if (isFeedCharacter(self[i].unicode())) return i == 0 ? emptyString : self.left(i);
    }
    return self;
}

bool hasFeedOfLine(QStringView self) { return !self.isEmpty() && isFeedCharacter(self.back().unicode()); }

QString feedOfLine(const QString& self) {
    const qsizetype start = trailingFeedsStart(self);
    return start == self.size() ? emptyString : self.mid(start);
}

void trimFeeds(QString& self) {
    editing::trimFeeds(StringEditor(self));
}

QString stringByTrimmingFeeds(const QString& self) {
    return newCopy(QStringView(self).left(trailingFeedsStart(self)));
}

void removeFeeds(QString& self) {
    editing::removeRuns(StringEditor(self), isFeedCharacter);
}

QString stringByRemovingFeeds(const QString& self) {
    QString copy = newCopy(self);
    removeFeeds(copy);
    return copy;
}

qsizetype removeMultipleFeeds(QString& self) {
    // CR LF needs no special case here, as both units fall in the same run: "a\r\n\nb" becomes
    // "a\nb".
    collapseRuns(self, isFeedCharacter, LF);
    return self.size();
}

QString stringByRemovingMultipleFeeds(const QString& self) {
    QString copy = self;
    return collapseRuns(copy, isFeedCharacter, LF) ? copy : self;
}

// ---- spaces -----------------------------------------------------------------------

qsizetype removeMultipleSpacesAndFeeds(QString& self, bool andFeeds) {
    collapseRuns(self, andFeeds ? isWhiteUnit : isSpaceUnit, u' ');
    return self.size();
}

qsizetype removeMultipleSpaces(QString& self) { return removeMultipleSpacesAndFeeds(self, false); }

QString stringByRemovingMultipleSpacesAndFeeds(const QString& self, bool andFeeds) {
    QString copy = self;
    return collapseRuns(copy, andFeeds ? isWhiteUnit : isSpaceUnit, u' ') ? copy : self;
}

Range trimSpacesInRange(QStringView self, Range range, bool andFeeds) {
    const CharacterSetRep set = setFor(andFeeds);
    // Positions past the end of the string count as set units, and so do positions
    // before its start: a range reaching out on either side is trimmed back to the string.
    const auto trimmed = [&](qsizetype i) {
        // The bounds tests must stay ahead of the set test, because they keep `self[i]` from being
        // read outside the string.
        return i < 0 || i >= self.size() || isInCharacterSetRep(set, self[i].unicode());
    };
    qsizetype start = range.location;
    qsizetype end = range.location + range.length;
    if (start < 0) {
        start = 0;
        // A range lying wholly before the string would otherwise keep a negative end and give a
        // negative length. With {-5, 2} the end is -3, is raised to 0, and the answer is {0, 0}.
        end = std::max<qsizetype>(end, 0);
    }
    while (start < end && trimmed(start)) ++start;
    if (start == end) return {end, 0};
    while (end > start && trimmed(end - 1)) --end;
    return {start, end - start};
}

Range trimWhiteSpacesInRange(QStringView self, Range range) { return trimSpacesInRange(self, range, true); }

QString stringByTrimmingSpacesInRange(const QString& self, Range range, bool andFeeds) {
    const Range trimmed = trimSpacesInRange(self, range, andFeeds);
    return trimmed.length == 0 ? emptyString : self.mid(trimmed.location, trimmed.length);
}

namespace {
QString trimmedSides(const QString& self, bool andFeeds, bool left, bool right) {
    const CharacterSetRep set = setFor(andFeeds);
    const QStringView s(self);
    qsizetype start = 0, end = s.size();
    if (left) {
        while (start < end && isInCharacterSetRep(set, s[start].unicode())) ++start;
    }
    if (right) {
        while (end > start && isInCharacterSetRep(set, s[end - 1].unicode())) --end;
    }
    if (start == 0 && end == s.size()) return self;
    return start == end ? emptyString : self.mid(start, end - start);
}
}  // namespace

QString stringByTrimmingSpacesAndFeeds(const QString& self, bool andFeeds) {
    return trimmedSides(self, andFeeds, true, true);
}
QString stringByTrimmingSpacesOfRightSideAndFeeds(const QString& self, bool andFeeds) {
    return trimmedSides(self, andFeeds, false, true);
}
QString stringByTrimmingSpacesOfLeftSideAndFeeds(const QString& self, bool andFeeds) {
    return trimmedSides(self, andFeeds, true, false);
}

// ---- tabs -------------------------------------------------------------------------

void decodeTabs(QString& self, qsizetype width) {
    editing::decodeTabs(StringEditor(self), width);
}

void encodeTabs(QString& self, qsizetype width) {
    editing::encodeTabs(StringEditor(self), width);
}

// ---- reformatting and configuration -------------------------------------------------------

QString reformattedMailing(const QString& self) {
    if (self.isEmpty()) return self;
    const QStringView s(self);
    const qsizetype n = s.size();
    const CharacterSetRep spaces = spaceCharacterSetRep();
    const CharacterSetRep white = whiteCharacterSetRep();
    QString out;
    // The result is never longer than the input, since each run of breaks or spaces shrinks or
    // keeps its length; one reservation is enough.
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        const unichar c = s[i].unicode();
        // Feeds are tested before spaces, so a unit belonging to both sets is treated as a break.
        if (isFeedCharacter(c)) {
            qsizetype breaks = 0;
            qsizetype j = i;
            while (j < n && isFeedCharacter(s[j].unicode())) {
                // Breaks are counted, not units: "\r\n" is one break and may join two lines,
                // whereas "\n\r" is two and separates paragraphs.
                j += breakLength(s, j);
                ++breaks;
            }
            if (breaks >= 2) {
                out.append(u"\n\n");
            } else if (j < n) {
                // Here `j < n` holds, so `s[j]` exists; a single break at the very end matches
                // neither branch and is dropped.
                const unichar next = s[j].unicode();
                if (next == u'/' || next == u' ' || next == u'-' || next == u'>' || next == u'}') {
                    out.append(LF);  // quoted, indented and listed lines keep their break
                } else if (!out.isEmpty() && !isInCharacterSetRep(white, out.back().unicode())) {
                    const unichar last = out.back().unicode();
                    out.append(last == u':' || last == u'>' ? LF : u' ');
                }
            }
            i = j;
        } else if (isInCharacterSetRep(spaces, c)) {
            while (i < n && isInCharacterSetRep(spaces, s[i].unicode())) ++i;
            out.append(u' ');
        } else {
            out.append(QChar(c));
            ++i;
        }
    }
    return out;
}

QString reformattedStringByRemovingCharactersOfString(const QString& self, QStringView characters) {
    const QStringList all = lines(self);
    QString result;
    // True while a paragraph is open, meaning the next text line needs a joining space and the
    // next blank line must end the paragraph.
    bool written = false;
    for (qsizetype k = 0; k < all.size(); ++k) {
        QString line = all[k];
        // Removal comes before the blank test, so a line made up only of the given units, such as
        // "---" when "-" is removed, ends the paragraph too.
        if (!characters.isNull()) removeCharactersOfString(line, characters);
        trimWhiteSpaces(line);
        if (!line.isEmpty()) {
            if (written) result.append(u' ');
            result.append(line);
            written = true;
        } else if (written) {
            // The terminator is read from the untouched `all[k]`, because trimming has taken it
            // off `line`. "a\nb\n\nc" becomes "a b\n\nc".
            const QString terminator = feedOfLine(all[k]);
            if (!terminator.isEmpty()) {
                result.append(terminator);
                if (k + 1 < all.size()) result.append(terminator);
            }
            // With the paragraph closed, further blank lines write nothing, so a run of them gives
            // a single paragraph break.
            written = false;
        }
    }
    // This collapses the gaps left by removed units as well as those in the text; using the space
    // set rather than the white set keeps the paragraph breaks.
    removeMultipleSpaces(result);
    return result;
}

QStringList configLines(const QString& self) {
    QStringList result;
    const QStringView s(self);
    const CharacterSetRep white = whiteCharacterSetRep();
    qsizetype start = 0;
    // The extra step at `i == s.size()` acts as a final terminator, so a last line without a feed
    // is handled too. CR LF yields an empty line between its two units, which is skipped below.
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i < s.size() && !isFeedCharacter(s[i].unicode())) continue;
        qsizetype from = start, to = i;
        // `start` moves on before any `continue`, or a skipped line would run into the next one.
        start = i + 1;
        while (from < to && isInCharacterSetRep(white, s[from].unicode())) ++from;
        // Leading white space is already passed, so an indented "#" marks a comment as well. A "#"
        // later in the line is kept as part of it.
        if (from == to || s[from] == u'#') continue;
        while (to > from && isInCharacterSetRep(white, s[to - 1].unicode())) --to;
        if (to - from >= 2) result.append(s.mid(from, to - from).toString());
    }
    return result;
}

QString configValueForKey(const QString& self, QStringView key) {
    // The line must be longer than the key, so that the separator read at `self[key.size()]`
    // exists.
    if (key.isEmpty() || self.size() <= key.size()) return {};
    if (!rangeIsEqualToNoCase(self, {0, key.size()}, key)) return {};
    // Requiring white space after the key stops it matching a longer word: "port" finds "80" in
    // "port 80" but nothing in "portable 1".
    if (!isInCharacterSetRep(whiteCharacterSetRep(), self[key.size()].unicode())) return {};
    QString value = self.mid(key.size());
    trimWhiteSpaces(value);
    return value.isEmpty() ? QString() : value;
}

}  // namespace orvel
