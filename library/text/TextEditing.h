// The in-place editing algorithms, written once for every text they edit: a plain
// QString (through StringEditor) or the live mutable-string view of rich text, where
// each replacement also decides which attributes the new units take.
//
// A text gives its length, a view of its units from a position to its end, and
// replaces a range by other units. The algorithms scan forward and make every change
// as one replacement that starts at or behind the end of the one before, so a text
// that streams such edits does a whole pass in time linear in its length. A view from
// `unitsFrom` is read before the next replacement only.
#pragma once

#include "platform/Foundation.h"
#include "text/CharacterTables.h"
#include "text/SubstringFinder.h"
#include "text/TextLines.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>

namespace orvel {

// (An algorithm takes its text by forwarding reference, so a view or an editor made
// for the one call may be passed as a temporary.)
template <typename T>
concept EditableText = requires(std::remove_reference_t<T>& text, qsizetype index, QStringView units) {
    { text.length() } -> std::convertible_to<qsizetype>;
    { text.unitsFrom(index) } -> std::convertible_to<QStringView>;
    text.replace(index, index, units);
};

// A QString edited by forward replacements, in one pass that copies each unit once.
// While no replacement is longer than what it replaces and the string's buffer is its
// own, the edit happens in that buffer: the edited text grows from the front behind
// the units still to be read, and a same-length replacement moves nothing else.
// Otherwise the text in front of the last edit is built in a new buffer and the rest
// is read from the old one. A replacement in front of the last edit settles the text
// first. The string is written back by finish() or the destructor, and stays
// untouched (not even detached) when nothing was replaced.
class StringEditor {
public:
    explicit StringEditor(QString& target) : target_(target) {}
    ~StringEditor() { finish(); }
    StringEditor(const StringEditor&) = delete;
    StringEditor& operator=(const StringEditor&) = delete;

    qsizetype length() const;
    QStringView unitsFrom(qsizetype position);
    void replace(qsizetype location, qsizetype length, QStringView units);
    void finish();

    // Every member unit goes, in one pass over the units.
    template <typename Member>
    void removeMembers(Member member);

private:
    enum class Mode { Idle, InPlace, Copying };
    void copyFromHere(qsizetype growth);
    unichar* buffer() { return reinterpret_cast<unichar*>(target_.data()); }

    QString& target_;
    Mode mode_ = Mode::Idle;
    // In place: the edited text is [0, written_), the rest [read_, size) of target_.
    // Copying: the edited text is done_, the rest [read_, size) of source_.
    qsizetype written_ = 0;
    qsizetype read_ = 0;
    QString source_;
    QString done_;
};

template <typename Member>
void StringEditor::removeMembers(Member member) {
    finish();
    const qsizetype n = target_.size();
    const unichar* s = unitsOf(target_);
    qsizetype first = 0;
    while (first < n && !member(s[first])) ++first;
    if (first == n) return;
    // Kept units are written behind the reading position, without a branch per unit.
    const bool own = target_.isDetached();
    unichar* out;
    QString copy;
    if (own) {
        out = buffer();
        s = out;
    } else {
        copy.resize(n);
        out = reinterpret_cast<unichar*>(copy.data());
        std::copy(s, s + first, out);
    }
    qsizetype w = first;
    for (qsizetype i = first + 1; i < n; ++i) {
        const unichar u = s[i];
        out[w] = u;
        w += !member(u);
    }
    if (!own) target_ = std::move(copy);
    target_.truncate(w);
}

namespace editing {

// Membership in the units of a string: a scan of a few units, a bitmap for more.
// Both are copies, so the string may be a view into the text being edited.
class UnitsOf {
public:
    explicit UnitsOf(QStringView units);
    bool operator()(unichar u) const {
        if (bits_) return ((*bits_)[u >> 3] >> (u & 7)) & 1;
        for (qsizetype i = 0; i < count_; ++i) {
            if (few_[size_t(i)] == u) return true;
        }
        return false;
    }

private:
    std::array<unichar, 8> few_{};
    qsizetype count_ = 0;
    std::shared_ptr<std::array<std::uint8_t, CharacterSetRepSize>> bits_;
};

inline auto inSet(CharacterSetRep rep) {
    if (!rep) rep = emptyCharacterSetRep();
    return [rep](unichar u) { return isInCharacterSetRep(rep, u); };
}

// The first index at or after `from` whose unit is (not) a member, or the size.
template <typename Member>
qsizetype firstMember(QStringView s, qsizetype from, Member member) {
    const unichar* u = unitsOf(s);
    while (from < s.size() && !member(u[from])) ++from;
    return from;
}
template <typename Member>
qsizetype firstNonMember(QStringView s, qsizetype from, Member member) {
    const unichar* u = unitsOf(s);
    while (from < s.size() && member(u[from])) ++from;
    return from;
}

// Every run of member units goes, each run by one replacement (or all at once where
// the text can do that).
template <EditableText T, typename Member>
void removeRuns(T&& text, Member member) {
    if constexpr (requires { text.removeMembers(member); }) {
        text.removeMembers(member);
        return;
    }
    for (qsizetype p = 0;;) {
        const QStringView rest = text.unitsFrom(p);
        const qsizetype start = firstMember(rest, 0, member);
        if (start == rest.size()) return;
        const qsizetype end = firstNonMember(rest, start + 1, member);
        text.replace(p + start, end - start, QStringView());
        p += start;
    }
}

// Every run of member units becomes one `replacement` unit (a lone unit that already
// is the replacement stays as it is). Answers the new length.
template <EditableText T, typename Member>
qsizetype collapseRuns(T&& text, Member member, unichar replacement) {
    for (qsizetype p = 0;;) {
        const QStringView rest = text.unitsFrom(p);
        const qsizetype start = firstMember(rest, 0, member);
        if (start == rest.size()) break;
        const qsizetype end = firstNonMember(rest, start + 1, member);
        if (end - start > 1 || rest[start].unicode() != replacement)
            text.replace(p + start, end - start, QStringView(&replacement, 1));
        p += start + 1;
    }
    return text.length();
}

// The leading run of `lead` units and the trailing run of `trail` units go; the
// trailing scan never passes the end of the leading run.
template <EditableText T, typename Lead, typename Trail>
void trimRuns(T&& text, Lead lead, Trail trail) {
    const QStringView all = text.unitsFrom(0);
    const qsizetype n = all.size();
    const qsizetype start = firstNonMember(all, 0, lead);
    qsizetype end = n;
    while (end > start && trail(all[end - 1].unicode())) --end;
    if (start > 0) text.replace(0, start, QStringView());
    if (end < n) text.replace(end - start, n - end, QStringView());
}

inline bool noUnit(unichar) { return false; }

// ---- the operations ----------------------------------------------------------------------

template <EditableText T>
void removeCharacters(T&& text, unichar c) {
    removeRuns(text, [c](unichar u) { return u == c; });
}

template <EditableText T>
void removeCharactersOfString(T&& text, QStringView characters) {
    if (characters.isEmpty() || text.length() == 0) return;
    removeRuns(text, UnitsOf(characters));
}

template <EditableText T>
void removeCharacterAtIndex(T&& text, qsizetype index) {
    if (index >= 0 && index < text.length()) text.replace(index, 1, QStringView());
}

template <EditableText T>
void trimCharacter(T&& text, unichar c) {
    const auto is = [c](unichar u) { return u == c; };
    trimRuns(text, is, is);
}
template <EditableText T>
void trimPrefixCharacter(T&& text, unichar c) {
    trimRuns(text, [c](unichar u) { return u == c; }, noUnit);
}
template <EditableText T>
void trimSuffixCharacter(T&& text, unichar c) {
    trimRuns(text, noUnit, [c](unichar u) { return u == c; });
}
// The trailing run of feed units.
template <EditableText T>
void trimFeeds(T&& text) {
    trimRuns(text, noUnit, isFeedCharacter);
}

// Each matching unit is replaced by one replacement of its own; answers the count.
// Case-insensitively, a unit matches when Qt's case folding makes it equal to `c`.
template <EditableText T>
quint64 replaceCharacter(T&& text, unichar c, unichar replacement, bool caseSensitive) {
    const char32_t folded = QChar::toCaseFolded(char32_t(c));
    const auto matches = [&](unichar u) { return caseSensitive ? u == c : QChar::toCaseFolded(char32_t(u)) == folded; };
    quint64 count = 0;
    for (qsizetype p = 0;;) {
        const QStringView rest = text.unitsFrom(p);
        const qsizetype hit = caseSensitive ? rest.indexOf(QChar(c)) : firstMember(rest, 0, matches);
        if (hit < 0 || hit == rest.size()) return count;
        if (rest[hit].unicode() != replacement) text.replace(p + hit, 1, QStringView(&replacement, 1));
        ++count;
        p += hit + 1;
    }
}

// The non-overlapping matches of `target` from left to right, each handed to
// `replace(location, length)`, which answers how many units it put in its place;
// the search resumes behind them. Answers the number of matches.
template <EditableText T, typename Replace>
quint64 replaceMatches(T&& text, QStringView target, bool caseSensitive, Replace replace) {
    if (target.isEmpty() || target.size() > text.length()) return 0;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The first search reads the text before any change; a text without a match costs no copy.
    const qsizetype first = detail::SubstringFinder(target, cs).indexIn(text.unitsFrom(0), 0);
    if (first < 0) return 0;
    const QString needle = target.toString();  // the text may hold what `target` views
    const detail::SubstringFinder finder(needle, cs);
    quint64 count = 0;
    for (qsizetype p = 0, hit = first;;) {
        p += hit + replace(p + hit, needle.size());
        ++count;
        hit = finder.indexIn(text.unitsFrom(p), 0);
        if (hit < 0) return count;
    }
}

// A null replacement counts as empty.
template <EditableText T>
quint64 replaceString(T&& text, QStringView target, QStringView replacement, bool caseSensitive) {
    QString with;  // copied at the first match: the text may hold what `replacement` views
    return replaceMatches(text, target, caseSensitive, [&](qsizetype location, qsizetype length) {
        if (with.isNull() && !replacement.isEmpty()) with = replacement.toString();
        text.replace(location, length, with);
        return with.size();
    });
}

template <EditableText T>
quint64 deleteString(T&& text, QStringView string) {
    return replaceString(text, string, QStringView(), true);
}

template <EditableText T>
void appendUnichars(T&& text, const unichar* characters, qsizetype length) {
    if (characters && length > 0) text.replace(text.length(), 0, QStringView(characters, length));
}

template <EditableText T>
void appendUnichar(T&& text, unichar c) {
    text.replace(text.length(), 0, QStringView(&c, 1));
}

// Nothing for an empty range or one that does not lie inside `string`.
template <EditableText T>
void appendSubstring(T&& text, QStringView string, Range range) {
    if (range.length <= 0 || range.location < 0 || range.location > string.size() ||
        range.length > string.size() - range.location)
        return;
    text.replace(text.length(), 0, string.sliced(range.location, range.length).toString());
}

// After trimming Unicode white space; nothing for null.
template <EditableText T>
void appendTrimmedString(T&& text, QStringView string) {
    if (!string.isNull()) text.replace(text.length(), 0, string.trimmed().toString());
}

// 0..length; nothing outside.
template <EditableText T>
void insertCharacter(T&& text, unichar c, qsizetype index) {
    if (index >= 0 && index <= text.length()) text.replace(index, 0, QStringView(&c, 1));
}

// Each tab becomes the spaces that reach the next tab stop (columns count from the
// last feed unit). A width below 1 changes nothing.
template <EditableText T>
void decodeTabs(T&& text, qsizetype width) {
    if (width < 1) return;
    qsizetype column = 0;
    for (qsizetype p = 0;;) {
        const QStringView rest = text.unitsFrom(p);
        qsizetype i = 0;
        for (; i < rest.size(); ++i) {
            const unichar c = rest[i].unicode();
            if (c == u'\t') break;
            column = isFeedCharacter(c) ? 0 : column + 1;
        }
        if (i == rest.size()) return;
        const qsizetype spaces = width - column % width;
        text.replace(p + i, 1, QString(spaces, u' '));
        column += spaces;
        p += i + spaces;
    }
}

// Each run of space-set units that ends exactly at a tab stop becomes one tab.
// A width below 1 changes nothing.
template <EditableText T>
void encodeTabs(T&& text, qsizetype width) {
    if (width < 1) return;
    const CharacterSetRep spaces = spaceCharacterSetRep();
    qsizetype column = 0;
    for (qsizetype p = 0;;) {
        const QStringView rest = text.unitsFrom(p);
        qsizetype run = -1;  // where the open run of space-set units starts
        qsizetype i = 0;
        for (; i < rest.size(); ++i) {
            const unichar c = rest[i].unicode();
            if (isFeedCharacter(c)) {
                run = -1;
                column = 0;
                continue;
            }
            if (isInCharacterSetRep(spaces, c)) {
                if (run < 0) run = i;
                column += c == u'\t' ? width - column % width : 1;
            } else {
                ++column;
                run = -1;
            }
            if (column > 0 && column % width == 0 && run >= 0) break;
        }
        if (i == rest.size()) return;
        if (i > run || rest[i].unicode() != u'\t') text.replace(p + run, i - run + 1, u"\t");
        p += run + 1;
    }
}

// Unicode normalization in the form given by number (see CaseForms.h); an unknown
// form leaves the text as it is. Only the segments that change are replaced, each
// from one normalization boundary to the next.
struct NormalizedSegment {
    qsizetype start = 0, end = 0;  // in the view given
    QString normalized;
};
// The first segment of `rest` that normalization changes; nullopt when there is none
// (or the form is unknown, or the text is too long for ICU).
std::optional<NormalizedSegment> nextNormalizedSegment(QStringView rest, int form);

template <EditableText T>
void normalize(T&& text, int form) {
    for (qsizetype p = 0;;) {
        const std::optional<NormalizedSegment> segment = nextNormalizedSegment(text.unitsFrom(p), form);
        if (!segment) return;
        text.replace(p + segment->start, segment->end - segment->start, segment->normalized);
        p += segment->start + segment->normalized.size();
    }
}

}  // namespace editing

}  // namespace orvel
