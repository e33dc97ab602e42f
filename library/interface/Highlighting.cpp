/*
 * Finds stretches of an attributed string and marks them with attributes: query terms, wildcard
 * words, known link names and mixed-case words. With a layout manager the marks go in as its
 * temporary attributes and the text's own attributes stay as they are; without one they are
 * written into the text inside a single editing batch. The query-term and wildcard searches share
 * one loop, which asks a finder for the next match, lets an optional handler decline it and
 * answers the first range marked. The automatic links take another path: a sorted index of word
 * starts finds the names, a scan over alphanumeric runs finds the mixed-case words, and both mark
 * through the same function. Working units are read from a copy of the string held for the whole
 * call, so positions stay valid while attributes change.
 */
#include "interface/Highlighting.h"

#include "interface/AttributedStringEditing.h"
#include "text/CaseForms.h"
#include "text/CharacterTables.h"
#include "text/Separation.h"
#include "text/WildcardMatching.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace orvel {

namespace {

using Attributes = AttributedString::Attributes;

// Runs of edits inside one batch, ended however the engine leaves.
class EditingBatch {
public:
    // An inactive batch stores null, so neither beginEditing nor endEditing is called. Callers
    // pass active only when there is no layout manager, because temporary attributes do not edit
    // the text.
    EditingBatch(AttributedString& text, bool active) : text_(active ? &text : nullptr) {
        if (text_) text_->beginEditing();
    }
    ~EditingBatch() {
        if (text_) text_->endEditing();
    }
    // A copy would call endEditing a second time for one beginEditing.
    EditingBatch(const EditingBatch&) = delete;
    EditingBatch& operator=(const EditingBatch&) = delete;

private:
    // Not owned; null means inactive. The text must outlive the batch.
    AttributedString* text_;
};

// The one place where the shared search loop chooses its destination: temporary attributes on the
// layout manager, or attributes of the text itself.
void apply(AttributedString& self, const Attributes& attributes, Range range, LayoutManager* layoutManager) {
    if (layoutManager) layoutManager->overrideTemporaryAttributes(attributes, range);
    else overrideAttributes(self, attributes, range);
}

// The search loop the query-term and wildcard engines share.
template <typename FindNext>
Range highlightMatches(AttributedString& self, const QString& searched, const Attributes& attributes,
                       HighlightHandler handler, void* context, LayoutManager* layoutManager, FindNext findNext) {
    // Stays NotFoundRange until a match is really marked, so matches the handler declines do not
    // count as the first.
    Range first = NotFoundRange;
    const qsizetype length = searched.size();
    EditingBatch batch(self, !layoutManager);
    qsizetype p = 0;
    while (p < length) {
        // The finder gets the rest of the text as a range but answers positions counted from the
        // start of the text, so the match needs no shifting.
        const Range match = findNext(Range{p, length - p});
        // An empty match would leave p where it is and the loop would never end.
        if (!match.found() || match.length == 0) break;
        // Step past the match before asking the handler, so a declined match is not found again.
        // Matches therefore never overlap: searching "aa" in "aaaa" gives 0-2 and 2-4, not 1-3.
        p = match.end();
        // The handler sees the searched string, which is the folded copy when the caller asked for
        // folding; false skips this match and the search goes on.
        if (handler && !handler(self, searched, match.location, match.length, context)) continue;
        if (!first.found()) first = match;
        apply(self, attributes, match, layoutManager);
    }
    return first;
}

bool unitsEqual(const unichar* a, const unichar* b, qsizetype n, ConversionTable table) {
    // No table means an exact comparison. With one, both sides go through it, so neither the text
    // nor the term has to be prepared beforehand. Both buffers must hold n units; the caller
    // checks that.
    if (!table) return std::equal(a, a + n, b);
    for (qsizetype i = 0; i < n; ++i)
        if (table[a[i]] != table[b[i]]) return false;
    return true;
}

// Marks one auto-link match unless, with a layout manager, it lies inside a longer
// underlined stretch or starts on a link of the text.
void markLink(AttributedString& self, const Attributes& attributes, Range match, LayoutManager* layoutManager) {
    // Without a layout manager the mark is written unconditionally, over any underline or link
    // already there.
    if (!layoutManager) {
        overrideAttributes(self, attributes, match);
        return;
    }
    Range run;
    // The call also fills run, the stretch around the match start that the next test measures.
    const Attributes temporary = layoutManager->temporaryAttributesAtCharacterIndex(match.location, &run);
    // Keeps a shorter name from breaking up a longer link. If 0-8 is already underlined and the
    // match is 4-8, run.location 0 is below 4 and the match is left alone. If only 0-3 is
    // underlined and the match is 0-8, neither condition holds and the longer mark goes in.
    if (temporary.contains(UnderlineStyleAttributeName) && (run.location < match.location || run.length > match.length))
        return;
    if (self.attributeAt(LinkAttributeName, match.location).isValid()) return;
    layoutManager->overrideTemporaryAttributes(attributes, match);
}

// Marks the mashed words of the units, which start at `offset` in the text.
void markMashedWords(AttributedString& self, const unichar* units, qsizetype length, qsizetype offset,
                     const Attributes& attributes, LayoutManager* layoutManager) {
    // Units are taken in whole alphanumeric runs, so a mashed word has to start at the start of
    // its run; one buried behind other letters or digits is not looked for.
    const CharacterSetRep alphaNum = alphaNumCharacterSetRep();
    qsizetype i = 0;
    while (i < length) {
        if (!isInCharacterSetRep(alphaNum, units[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < length && isInCharacterSetRep(alphaNum, units[end])) ++end;
        // Positions inside the run count from units, so offset turns them back into positions of
        // the text for markLink.
        if (isMashedWord(units + i, end - i)) markLink(self, attributes, {offset + i, end - i}, layoutManager);
        // units[end] has just been seen to lie outside the set, or end is the length, so it can be
        // skipped without another test.
        i = end + 1;
    }
}

Attributes withPointingHand(const Attributes& attributes) {
    // Works on a copy, so the caller's attributes do not gain the cursor.
    Attributes out = attributes;
    out.insert(CursorAttributeName, int(Qt::PointingHandCursor));
    return out;
}

bool rangeInside(Range range, qsizetype length) {
    // Subtracts instead of adding location and length, so a huge length cannot overflow: for
    // location 5 and text length 10, only lengths up to 5 pass. The earlier tests guarantee that
    // the difference is not negative. An empty range at the very end is accepted.
    return range.location >= 0 && range.length >= 0 && range.location <= length && range.length <= length - range.location;
}

}  // namespace

Attributes highlightAttributesWithColors(const Color& foreground, const Color& background) {
    // Each null colour falls back to its own default, so a caller can give just one of the two.
    return {{ForegroundColorAttributeName, QVariant::fromValue(foreground.isNull() ? foregroundHighlightingColor() : foreground)},
            {BackgroundColorAttributeName, QVariant::fromValue(background.isNull() ? backgroundHighlightingColor() : background)}};
}

// ---- query terms -----------------------------------------------------------------------------

Range findNextQueryTerm(const QString& self, QStringList& terms, bool isMutable, const unichar* characters, Range range,
                        bool caseSensitive, bool anchored, bool exactPhrase) {
    (void)self;
    // Unless the phrase is exact, every term falls apart at spaces and each word is searched on
    // its own: "red  car" becomes "red" and "car", the doubled space giving no empty word. With
    // exactPhrase the terms are compared whole, spaces included.
    QStringList words;
    if (!exactPhrase) {
        for (const QString& term : terms) words += term.split(u' ', Qt::SkipEmptyParts);
        // Split once: later calls of the same search find the words ready.
        if (isMutable && words != terms) terms = words;
    }
    const QStringList& searched = exactPhrase ? terms : words;
    const ConversionTable table = caseSensitive ? nullptr : upperCharsTable();
    const CharacterSetRep separators = defaultWordSeparators();
    const qsizetype end = range.end();
    // Tries each position from left to right, so the earliest match wins whatever the order of the
    // terms. A match has to end inside the range.
    for (qsizetype p = range.location; p < end; ++p) {
        // Anchored terms start only at the text's beginning or after a separator. The unit before
        // p is read even when p is the start of the range, so characters must point at the start
        // of the whole text, not of the range.
        if (anchored && p > 0 && !isInCharacterSetRep(separators, characters[p - 1])) continue;
        qsizetype best = 0;
        for (const QString& term : searched) {
            const qsizetype n = term.size();
            // Only a term longer than the best so far is worth comparing, so the longest wins at
            // one position: with "foo" and "foobar" on "foobar" the answer has length 6, in either
            // order. The test against end - p keeps the comparison within the range.
            if (n == 0 || n > end - p || n <= best) continue;
            if (unitsEqual(characters + p, reinterpret_cast<const unichar*>(term.utf16()), n, table)) best = n;
        }
        if (best > 0) return {p, best};
    }
    return NotFoundRange;
}

Range highlightStrings(AttributedString& self, const QStringList& terms, const Color& foreground,
                       const Color& background, bool caseSensitive, bool nonUmlauted, bool anchored, bool exactPhrase) {
    return highlightStrings(self, terms, highlightAttributesWithColors(foreground, background), caseSensitive, nonUmlauted,
                            anchored, exactPhrase, nullptr, nullptr);
}

Range highlightStrings(AttributedString& self, const QStringList& terms, const OptionalAttributes& attributes,
                       bool caseSensitive, bool nonUmlauted, bool anchored, bool exactPhrase, HighlightHandler handler,
                       void* context, LayoutManager* layoutManager) {
    // Absent attributes mean there is nothing to mark, and the answer is then the same as for no
    // match.
    if (terms.isEmpty() || !attributes || self.isEmpty()) return NotFoundRange;
    // Folding maps unit to unit, so positions in the folded copy are those of the text.
    const QString searched = nonUmlauted ? nonUmlautedString(self.string()) : self.string();
    // A copy of the terms that the finder may replace by their split words on its first call; the
    // caller's list stays as it was. Terms are folded like the text, since otherwise an umlaut in
    // a term could not meet its folded counterpart.
    QStringList working;
    if (nonUmlauted)
        for (const QString& term : terms) working.append(nonUmlautedString(term));
    else working = terms;
    // Points into searched, which has to live until the loop below is done.
    const unichar* units = reinterpret_cast<const unichar*>(searched.utf16());
    return highlightMatches(self, searched, *attributes, handler, context, layoutManager, [&](Range rest) {
        return findNextQueryTerm(searched, working, true, units, rest, caseSensitive, anchored, exactPhrase);
    });
}

// ---- wildcards ---------------------------------------------------------------------------------

Range rangeOfNextWildcard(const QStringList& patterns, const unichar* characters, Range range, int comparison,
                          unsigned minCharacters) {
    // The same table prepares the patterns and drives the matching; the two steps have to agree on
    // it.
    const ConversionTable table = unicharTableForWildcardComparison(comparison);
    std::vector<QString> prepared;
    prepared.reserve(size_t(patterns.size()));
    for (const QString& pattern : patterns) {
        if (pattern.isEmpty()) continue;
        // Calling data() on this copy detaches it, so the preparation in place does not reach the
        // caller's pattern.
        QString units = pattern;
        auto* data = reinterpret_cast<unichar*>(units.data());
        prepareWildcardUsingUnicharTable(data, data + units.size(), table);
        prepared.push_back(units);
    }
    const CharacterSetRep separators = defaultWordSeparators();
    const qsizetype end = range.end();
    qsizetype p = range.location;
    while (p < end) {
        // Separators are skipped and the text is taken word by word. A range that begins inside a
        // word treats the remainder as a word of its own.
        if (isInCharacterSetRep(separators, characters[p])) {
            ++p;
            continue;
        }
        qsizetype wordEnd = p;
        while (wordEnd < end && !isInCharacterSetRep(separators, characters[wordEnd])) ++wordEnd;
        // Words shorter than minCharacters are passed over without trying a pattern. The others
        // are offered to the patterns whole, and the first pattern that fits settles the answer,
        // which is always the full word.
        if (size_t(wordEnd - p) >= minCharacters)
            for (const QString& pattern : prepared) {
                const auto* pat = reinterpret_cast<const unichar*>(pattern.utf16());
                if (stringMatchesWildcardUsingUnicharTable(characters + p, characters + wordEnd, pat, pat + pattern.size(),
                                                           table))
                    return {p, wordEnd - p};
            }
        p = wordEnd;
    }
    return NotFoundRange;
}

Range highlightWildcards(AttributedString& self, const QStringList& patterns, const Color& foreground,
                         const Color& background, int comparison, unsigned minCharacters) {
    return highlightWildcards(self, patterns, highlightAttributesWithColors(foreground, background), comparison,
                              minCharacters, nullptr, nullptr);
}

Range highlightWildcards(AttributedString& self, const QStringList& patterns, const OptionalAttributes& attributes,
                         int comparison, unsigned minCharacters, HighlightHandler handler, void* context,
                         LayoutManager* layoutManager) {
    if (patterns.isEmpty() || !attributes || self.isEmpty()) return NotFoundRange;
    const QString searched = self.string();
    const unichar* units = reinterpret_cast<const unichar*>(searched.utf16());
    return highlightMatches(self, searched, *attributes, handler, context, layoutManager, [&](Range rest) {
        return rangeOfNextWildcard(patterns, units, rest, comparison, minCharacters);
    });
}

// ---- automatic links -----------------------------------------------------------------------

bool isMashedWord(const unichar* units, qsizetype length) {
    // Four units are the least that can pass, as in "AbCd"; this test ensures that units[0] and
    // units[1] exist.
    if (length < 3) return false;
    const CharacterSetRep upper = upperCharacterSetRep(), lower = lowerCharacterSetRep();
    if (!isInCharacterSetRep(upper, units[0]) || !isInCharacterSetRep(lower, units[1])) return false;
    // Runs over the lower-case units after the first capital. In "WikiWord" k stops at 4 on the
    // second capital.
    qsizetype k = 2;
    while (k < length && isInCharacterSetRep(lower, units[k])) ++k;
    // The second capital needs a lower-case unit after it: "WikiWord" passes with W at 4 and o at
    // 5, while "Wiki" ends with k at its length and "WikiW" has nothing after the capital. Units
    // beyond that pair are not looked at.
    return k + 1 < length && isInCharacterSetRep(upper, units[k]) && isInCharacterSetRep(lower, units[k + 1]);
}

Attributes autoLinkAttributes() {
    const Color color = autoLinkColor();
    // One colour serves both the text and its underline; a null colour is handed on as an invalid
    // QVariant for both.
    const QVariant colorValue = color.isNull() ? QVariant() : QVariant::fromValue(color);
    // Every automatic link carries this same link value, whatever text it covers.
    return attributesWithValuesAndNames({{QVariant::fromValue(Url::fromString(QStringLiteral("Talvesk"))), LinkAttributeName},
                                         {singleUnderlineStyle(), UnderlineStyleAttributeName},
                                         {colorValue, ForegroundColorAttributeName},
                                         {colorValue, UnderlineColorAttributeName}});
}

void highlightLinks(AttributedString& self, const QStringList* linkNames, bool mashedWords) {
    // Covers the whole text and writes into it directly, with no layout manager. A null linkNames
    // means no names, which leaves just the mashed words.
    highlightLinks(self, linkNames, mashedWords, {0, self.length()}, autoLinkAttributes(), nullptr);
}

void highlightMashedWordsInRange(AttributedString& self, Range range) {
    highlightMashedWordsInRange(self, range, autoLinkAttributes(), nullptr);
}

void highlightMashedWordsInRange(AttributedString& self, Range range, const OptionalAttributes& attributes,
                                 LayoutManager* layoutManager) {
    // A range of three units or fewer can be refused at once, since a mashed word has at least
    // four.
    if (!attributes || range.length <= 3 || self.isEmpty() || !rangeInside(range, self.length())) return;
    const QString text = self.string();
    // The pointing-hand cursor is added for temporary attributes only; attributes written into the
    // text go in as the caller gave them.
    const Attributes marking = layoutManager ? withPointingHand(*attributes) : *attributes;
    EditingBatch batch(self, !layoutManager);
    // The pointer is moved to the start of the range, and the same location goes along as the
    // offset so that marks land at positions of the whole text.
    markMashedWords(self, reinterpret_cast<const unichar*>(text.utf16()) + range.location, range.length, range.location,
                    marking, layoutManager);
}

void highlightLinks(AttributedString& self, const QStringList* linkNames, bool mashedWords, Range range,
                    const OptionalAttributes& attributes, LayoutManager* layoutManager) {
    // A negative length becomes 0 before the cast, which would otherwise turn it into a huge
    // number.
    const size_t length = size_t(std::max<qsizetype>(range.length, 0));
    const size_t names = linkNames ? size_t(linkNames->size()) : 0;
    // The literal search does at most names x length steps.
    const bool namesUsable = names > 0 && names <= 1999999999u / std::max<size_t>(length, 1);
    // Too many names for the length switch off the name search but not the mashed words: at
    // 1,000,000 units up to 1,999 names are searched, and 2,000 are not.
    if (!attributes || length <= 2 || (!namesUsable && !mashedWords) || !rangeInside(range, self.length())) return;

    const QString text = self.string();
    const unichar* units = reinterpret_cast<const unichar*>(text.utf16()) + range.location;
    const Attributes marking = layoutManager ? withPointingHand(*attributes) : *attributes;
    EditingBatch batch(self, !layoutManager);

    if (namesUsable) {
        // The token starts, sorted by their first three units packed into one key (then
        // by position): each name visits only the starts whose units agree with its own,
        // in the order of the text.
        struct Start {
            uint64_t key;
            size_t at;
            bool operator<(const Start& o) const { return key != o.key ? key < o.key : at < o.at; }
        };
        std::vector<Start> starts;
        // Only word starts are indexed, so a name is never found in the middle of a word. The
        // start of the range counts as one too, even if the text has a letter before it.
        const CharacterSetRep separators = defaultWordSeparators();
        const auto isSeparator = [&](size_t i) { return isInCharacterSetRep(separators, units[i]); };
        // Three 16-bit units fill 48 bits without overlapping, so equal keys mean equal units:
        // "Cat" gives 0x004300610074. The caller must ensure three units are there.
        const auto key = [](const unichar* u) { return uint64_t(u[0]) << 32 | uint64_t(u[1]) << 16 | u[2]; };
        try {
            // A token is a word with the separators after it, or a leading run of separators.
            for (size_t t = 0; t + 3 <= length;) {
                // In "Red cat" the starts are 0 and 4: the first token takes the space with it,
                // and at 7 fewer than three units remain, which ends the loop.
                starts.push_back({key(units + t), t});
                size_t end = t;
                if (isSeparator(t)) {
                    while (end < length && isSeparator(end)) ++end;
                } else {
                    while (end < length && !isSeparator(end)) ++end;
                    while (end < length && isSeparator(end)) ++end;
                }
                t = end;
            }
        } catch (const std::bad_alloc&) {
            return;
        }
        std::sort(starts.begin(), starts.end());
        for (const QString& name : *linkNames) {
            const size_t n = size_t(name.size());
            // A name below three units has no key. Names over 256 units or longer than the range
            // are left out.
            if (n < 3 || n > std::min<size_t>(length, 256)) continue;
            const auto* nameUnits = reinterpret_cast<const unichar*>(name.utf16());
            const uint64_t nameKey = key(nameUnits);
            for (auto it = std::lower_bound(starts.begin(), starts.end(), Start{nameKey, 0});
                 it != starts.end() && it->key == nameKey; ++it) {
                const size_t t = it->at;
                // Starts with one key are sorted by position, so once the name runs past the end
                // here it would do so at every later start as well.
                if (t + n > length) break;
                // The key has already settled the first three units. The comparison may run on
                // over several tokens, so a name of more than one word is found from its first
                // word.
                if (!std::equal(units + t + 3, units + t + n, nameUnits + 3)) continue;
                // A name has to end where a word ends: "cat" is not marked in "cats". The end of
                // the range counts as such an end.
                if (t + n < length && !isSeparator(t + n)) continue;
                markLink(self, marking, {range.location + qsizetype(t), qsizetype(n)}, layoutManager);
            }
        }
    }
    // Mashed words come after the names, so with a layout manager markLink can leave alone those
    // that fall inside a longer name already marked.
    if (mashedWords) markMashedWords(self, units, qsizetype(length), range.location, marking, layoutManager);
}

// ---- link text --------------------------------------------------------------------------------

void appendStringAsLink(AttributedString& self, const QString& string, const Color& backgroundColor) {
    // The string serves both as the visible text and as the link value. A null background is
    // passed as an invalid QVariant.
    self.append(AttributedString(
        string, attributesWithValuesAndNames(
                    {{QVariant::fromValue(linkColor()), ForegroundColorAttributeName},
                     {singleUnderlineStyle(), UnderlineStyleAttributeName},
                     {string, LinkAttributeName},
                     {backgroundColor.isNull() ? QVariant() : QVariant::fromValue(backgroundColor), BackgroundColorAttributeName}})));
}

void insertStringAsLink(AttributedString& self, const QString& string, qsizetype index) {
    // Builds the same kind of link as appendStringAsLink, but without any background entry.
    self.insert(AttributedString(string, attributesWithValuesAndNames({{QVariant::fromValue(linkColor()), ForegroundColorAttributeName},
                                                                       {singleUnderlineStyle(), UnderlineStyleAttributeName},
                                                                       {string, LinkAttributeName}})),
                index);
}

}  // namespace orvel
