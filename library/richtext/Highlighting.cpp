/*
 * Finds ranges in a string's UTF-16 units and gives them attributes, either in the text itself or
 * as an overlay of a layout manager. The engines search a copy of the string and change attributes
 * only, so offsets found in the copy stay good while marking goes on. Query terms and wildcards
 * run through one shared loop that takes a finder and an optional veto handler. Automatic links
 * are marked through markLink, known names before mashed words, because in an overlay the earlier
 * marks decide whether later ones are made. The functions at the end add new link text instead of
 * marking what is there.
 */
#include "richtext/Highlighting.h"

#include "richtext/AttributedStringEditing.h"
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
    // An inactive batch keeps a null pointer, so the constructor and the destructor both do
    // nothing. The engines pass false when they mark an overlay, since the text is not edited
    // then.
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
    // Not owned; the text has to outlive the batch.
    AttributedString* text_;
};

// The one place where the shared loop chooses between overlay and text. Unlike markLink, it does
// not look at what is already marked.
void apply(AttributedString& self, const Attributes& attributes, Range range, LayoutManager* layoutManager) {
    if (layoutManager) layoutManager->overrideTemporaryAttributes(attributes, range);
    else overrideAttributes(self, attributes, range);
}

// The search loop the query-term and wildcard engines share.
template <typename FindNext>
Range highlightMatches(AttributedString& self, const QString& searched, const Attributes& attributes,
                       HighlightHandler handler, void* context, LayoutManager* layoutManager, FindNext findNext) {
    // The result is the first match that was really marked; vetoed ones do not count. The finder
    // has to return ranges counted from the start of the text, not from the start of the rest it
    // is given.
    Range first = NotFoundRange;
    const qsizetype length = searched.size();
    EditingBatch batch(self, !layoutManager);
    qsizetype p = 0;
    while (p < length) {
        const Range match = findNext(Range{p, length - p});
        // An empty match would leave p where it is and repeat the same search forever.
        if (!match.found() || match.length == 0) break;
        // Moving on before the handler is asked makes a veto skip the whole match: after a vetoed
        // {4, 3} the search resumes at 7.
        p = match.end();
        if (handler && !handler(self, searched, match.location, match.length, context)) continue;
        if (!first.found()) first = match;
        apply(self, attributes, match, layoutManager);
    }
    return first;
}

bool unitsEqual(const unichar* a, const unichar* b, qsizetype n, ConversionTable table) {
    // Without a table the units have to be identical. With one, both sides are mapped, so callers
    // need not convert their terms first.
    if (!table) return std::equal(a, a + n, b);
    for (qsizetype i = 0; i < n; ++i)
        if (table[a[i]] != table[b[i]]) return false;
    return true;
}

// Marks one auto-link match unless, with a layout manager, it lies inside a longer
// underlined stretch or starts on a link of the text.
void markLink(AttributedString& self, const Attributes& attributes, Range match, LayoutManager* layoutManager) {
    // In the text itself the attributes are simply overridden; the checks below concern overlays
    // only.
    if (!layoutManager) {
        overrideAttributes(self, attributes, match);
        return;
    }
    Range run;
    const Attributes temporary = layoutManager->temporaryAttributesAtCharacterIndex(match.location, &run);
    // With an underlined run {10, 12}, a match {14, 4} is left alone because the run starts
    // earlier. A run that covers just the match does not stop it, so marking the same place again
    // works. This keeps a mashed word inside an already marked longer name from being marked
    // separately.
    if (temporary.contains(UnderlineStyleAttributeName) && (run.location < match.location || run.length > match.length))
        return;
    // Only the first unit of the match is looked at, so a link that begins further inside does not
    // prevent the marking.
    if (self.attributeAt(LinkAttributeName, match.location).isValid()) return;
    layoutManager->overrideTemporaryAttributes(attributes, match);
}

// Marks the mashed words of the units, which start at `offset` in the text.
void markMashedWords(AttributedString& self, const unichar* units, qsizetype length, qsizetype offset,
                     const Attributes& attributes, LayoutManager* layoutManager) {
    const CharacterSetRep alphaNum = alphaNumCharacterSetRep();
    qsizetype i = 0;
    while (i < length) {
        if (!isInCharacterSetRep(alphaNum, units[i])) {
            ++i;
            continue;
        }
        // The whole alphanumeric run is tested and marked. With offset 100, the word in "see
        // WikiWord" starts at unit 4 and is marked as {104, 8}.
        qsizetype end = i;
        while (end < length && isInCharacterSetRep(alphaNum, units[end])) ++end;
        if (isMashedWord(units + i, end - i)) markLink(self, attributes, {offset + i, end - i}, layoutManager);
        // The unit at end is either not alphanumeric or past the range, so it can be skipped
        // untested.
        i = end + 1;
    }
}

// The name and place of a link name found in the text.
struct NameMatch {
    size_t name;  // index in the list of names
    size_t at;    // offset in the searched units
    size_t length;
};

// The first three units of a name or a token start, packed into one key.
uint64_t keyOf(const unichar* u) { return uint64_t(u[0]) << 32 | uint64_t(u[1]) << 16 | u[2]; }

// Finds the link names at the token starts of the units (a token is a word with the
// separators after it, or a leading run of separators) and marks them. One walk over
// the text looks each start's first three units up among the names', so only names
// that agree on those are compared. The matches are then marked name by name, each
// name's in the order of the text; without a layout manager, where every match gets
// the same attributes and the runs merge, the union of the matches is marked in the
// order of the text instead, the same result at a fraction of the cost. False when
// there is no memory for the work.
bool markLinkNames(AttributedString& self, const QStringList& linkNames, const unichar* units, size_t length,
                   qsizetype offset, const Attributes& marking, LayoutManager* layoutManager) {
    const CharacterSetRep separators = defaultWordSeparators();
    const auto isSeparator = [&](size_t i) { return isInCharacterSetRep(separators, units[i]); };
    struct Entry {
        uint64_t key;
        size_t name;
        // Ordering equal keys by name index lets the search with {key, 0} land on the first entry
        // of that key.
        bool operator<(const Entry& o) const { return key != o.key ? key < o.key : name < o.name; }
    };
    // A bit per hashed key passes over most starts without a search.
    constexpr unsigned FilterBits = 16;
    // Keeps the top 16 bits of the product, so a slot lies in 0 to 65535, the size of the filter.
    // Different keys can share a slot: a clear bit proves that no name has the key, a set bit only
    // calls for the search.
    const auto filterSlot = [](uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15u) >> (64 - FilterBits)); };
    std::vector<Entry> entries;
    std::vector<NameMatch> matches;
    std::vector<bool> filter;
    // All the growing of the vectors happens inside this block and all marking after it, so
    // running out of memory here leaves the text and the overlay as they were.
    try {
        filter.assign(size_t(1) << FilterBits, false);
        for (qsizetype i = 0; i < linkNames.size(); ++i) {
            const size_t n = size_t(linkNames[i].size());
            // keyOf reads three units, so shorter names cannot have a key. Names longer than 256
            // units or than the searched stretch are passed over too.
            if (n < 3 || n > std::min<size_t>(length, 256)) continue;
            const uint64_t key = keyOf(reinterpret_cast<const unichar*>(linkNames[i].utf16()));
            entries.push_back({key, size_t(i)});
            filter[filterSlot(key)] = true;
        }
        std::sort(entries.begin(), entries.end());
        // Stops where fewer than three units are left, which is both what keyOf may read and the
        // shortest name.
        for (size_t t = 0; t + 3 <= length;) {
            const uint64_t key = keyOf(units + t);
            if (filter[filterSlot(key)]) {
                // Walks the block of entries with this key. Several names can match at one start,
                // such as "New" and "New York", and each is recorded.
                for (auto it = std::lower_bound(entries.begin(), entries.end(), Entry{key, 0});
                     it != entries.end() && it->key == key; ++it) {
                    const QString& name = linkNames[qsizetype(it->name)];
                    const size_t n = size_t(name.size());
                    if (t + n > length) continue;
                    // The key has already proved the first three units equal. The comparison is
                    // exact, including case, and runs across separators, so names of several words
                    // are found from their first word.
                    if (!std::equal(units + t + 3, units + t + n, reinterpret_cast<const unichar*>(name.utf16()) + 3))
                        continue;
                    // The name has to end at a separator or at the end of the searched units:
                    // "Page" is not found in "Pages". The end of the range counts as a word end
                    // even if the text goes on.
                    if (t + n < length && !isSeparator(t + n)) continue;
                    matches.push_back({it->name, t, n});
                }
            }
            // Moves to the next token start. With comma and space as separators, "foo, bar" has
            // starts at 0 and 5. One of the loops takes at least the unit at t, so the walk always
            // advances.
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
        return false;
    }
    // The matches were collected in text order, and the stable sort keeps that order within each
    // name. If "New York" is listed before "York", its underlined overlay is there first and the
    // "York" inside it is skipped.
    if (layoutManager) {
        // Whether a match is marked depends on the overlays of those marked before it.
        std::stable_sort(matches.begin(), matches.end(),
                         [](const NameMatch& a, const NameMatch& b) { return a.name < b.name; });
        for (const NameMatch& m : matches)
            markLink(self, marking, {offset + qsizetype(m.at), qsizetype(m.length)}, layoutManager);
        return true;
    }
    // Matches that overlap or touch are marked as one stretch.
    size_t start = 0, end = 0;
    // The matches come in order of their start, so one open stretch is enough. {0, 8} followed by
    // {4, 4} stays {0, 8}, and one starting at 8 would extend it. An end of 0 means that no
    // stretch is open, as a real match ends at 3 or later.
    for (const NameMatch& m : matches) {
        if (end > 0 && m.at <= end) {
            end = std::max(end, m.at + m.length);
            continue;
        }
        if (end > 0) markLink(self, marking, {offset + qsizetype(start), qsizetype(end - start)}, nullptr);
        start = m.at;
        end = m.at + m.length;
    }
    // The loop marks a stretch only when the next one begins, so the last is still open here.
    if (end > 0) markLink(self, marking, {offset + qsizetype(start), qsizetype(end - start)}, nullptr);
    return true;
}

Attributes withPointingHand(const Attributes& attributes) {
    // Works on a copy, so the caller's attributes stay as they were passed. Both callers add the
    // cursor for overlays only.
    Attributes out = attributes;
    out.insert(CursorAttributeName, int(Qt::PointingHandCursor));
    return out;
}

bool rangeInside(Range range, qsizetype length) {
    // Subtracting instead of adding location and length avoids overflow with huge values. For a
    // text of 10 units {8, 2} and {10, 0} are inside, {8, 3} is not.
    return range.location >= 0 && range.length >= 0 && range.location <= length && range.length <= length - range.location;
}

}  // namespace

Attributes highlightAttributesWithColors(const Color& foreground, const Color& background) {
    return {{ForegroundColorAttributeName, QVariant::fromValue(foreground.isNull() ? foregroundHighlightingColor() : foreground)},
            {BackgroundColorAttributeName, QVariant::fromValue(background.isNull() ? backgroundHighlightingColor() : background)}};
}

// ---- query terms -----------------------------------------------------------------------------

Range findNextQueryTerm(const QString& self, QStringList& terms, bool isMutable, const unichar* characters, Range range,
                        bool caseSensitive, bool anchored, bool exactPhrase) {
    (void)self;
    QStringList words;
    if (!exactPhrase) {
        // The words are used for this search in either case; isMutable only decides whether the
        // caller's list is replaced by them.
        for (const QString& term : terms) words += term.split(u' ', Qt::SkipEmptyParts);
        // Split once: later calls of the same search find the words ready.
        if (isMutable && words != terms) terms = words;
    }
    // As an exact phrase a term keeps its spaces, so "red fox" has to occur in that form;
    // otherwise "red" and "fox" are each a match.
    const QStringList& searched = exactPhrase ? terms : words;
    const ConversionTable table = caseSensitive ? nullptr : upperCharsTable();
    const CharacterSetRep separators = defaultWordSeparators();
    const qsizetype end = range.end();
    for (qsizetype p = range.location; p < end; ++p) {
        // Looks at the unit before p, which can lie before the range. So characters has to point
        // to the start of the text, not to the start of the range.
        if (anchored && p > 0 && !isInCharacterSetRep(separators, characters[p - 1])) continue;
        qsizetype best = 0;
        for (const QString& term : searched) {
            const qsizetype n = term.size();
            // Skips empty terms, terms that would run past the range, and those no longer than the
            // best so far. At the start of "carpets", the terms "car" and "carpet" give a match of
            // 6 units.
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
    // An optional without attributes means there is nothing to mark with, so the search is not run
    // at all.
    if (terms.isEmpty() || !attributes || self.isEmpty()) return NotFoundRange;
    // Folding maps unit to unit, so positions in the folded copy are those of the text.
    const QString searched = nonUmlauted ? nonUmlautedString(self.string()) : self.string();
    // A copy, because findNextQueryTerm rewrites the list into words; the caller's terms stay as
    // they are. With folding, the terms have to be folded like the text or they could no longer
    // match it.
    QStringList working;
    if (nonUmlauted)
        for (const QString& term : terms) working.append(nonUmlautedString(term));
    else working = terms;
    // Points into searched, which has to stay alive and unchanged until the loop is done.
    const unichar* units = reinterpret_cast<const unichar*>(searched.utf16());
    return highlightMatches(self, searched, *attributes, handler, context, layoutManager, [&](Range rest) {
        return findNextQueryTerm(searched, working, true, units, rest, caseSensitive, anchored, exactPhrase);
    });
}

// ---- wildcards ---------------------------------------------------------------------------------

Range rangeOfNextWildcard(const QStringList& patterns, const unichar* characters, Range range, int comparison,
                          unsigned minCharacters) {
    const ConversionTable table = unicharTableForWildcardComparison(comparison);
    std::vector<QString> prepared;
    prepared.reserve(size_t(patterns.size()));
    for (const QString& pattern : patterns) {
        if (pattern.isEmpty()) continue;
        // The pattern is prepared in place. Calling data() on this copy detaches it, so the
        // caller's string is not written to.
        QString units = pattern;
        auto* data = reinterpret_cast<unichar*>(units.data());
        prepareWildcardUsingUnicharTable(data, data + units.size(), table);
        prepared.push_back(units);
    }
    const CharacterSetRep separators = defaultWordSeparators();
    const qsizetype end = range.end();
    qsizetype p = range.location;
    while (p < end) {
        if (isInCharacterSetRep(separators, characters[p])) {
            ++p;
            continue;
        }
        qsizetype wordEnd = p;
        while (wordEnd < end && !isInCharacterSetRep(separators, characters[wordEnd])) ++wordEnd;
        // Shorter words are passed over without trying a pattern; a minimum of 0 lets all words
        // through.
        if (size_t(wordEnd - p) >= minCharacters)
            for (const QString& pattern : prepared) {
                const auto* pat = reinterpret_cast<const unichar*>(pattern.utf16());
                // The pattern is matched against the whole word, and the first pattern that fits
                // ends the search with that word as the range.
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
    // Early exit that also covers the reads of the first two units. The shortest word that passes
    // in the end has four, such as "WiKi".
    if (length < 3) return false;
    const CharacterSetRep upper = upperCharacterSetRep(), lower = lowerCharacterSetRep();
    if (!isInCharacterSetRep(upper, units[0]) || !isInCharacterSetRep(lower, units[1])) return false;
    qsizetype k = 2;
    while (k < length && isInCharacterSetRep(lower, units[k])) ++k;
    // In "WikiWord" k stops at 4, and units 4 and 5 are W and o, so it passes. "WikiW" fails
    // because nothing follows the second capital. What comes after these two units is not looked
    // at, so "WikiWord42" passes too.
    return k + 1 < length && isInCharacterSetRep(upper, units[k]) && isInCharacterSetRep(lower, units[k + 1]);
}

Attributes autoLinkAttributes() {
    const Color color = autoLinkColor();
    const QVariant colorValue = color.isNull() ? QVariant() : QVariant::fromValue(color);
    // The colours come last because the list ends at the first absent value; without a colour,
    // link and underline are still set. The link value is the same for every match, not the
    // matched word.
    return attributesWithValuesAndNames({{QVariant::fromValue(Url::fromString(QStringLiteral("Talvesk"))), LinkAttributeName},
                                         {singleUnderlineStyle(), UnderlineStyleAttributeName},
                                         {colorValue, ForegroundColorAttributeName},
                                         {colorValue, UnderlineColorAttributeName}});
}

void highlightLinks(AttributedString& self, const QStringList* linkNames, bool mashedWords) {
    highlightLinks(self, linkNames, mashedWords, {0, self.length()}, autoLinkAttributes(), nullptr);
}

void highlightMashedWordsInRange(AttributedString& self, Range range) {
    highlightMashedWordsInRange(self, range, autoLinkAttributes(), nullptr);
}

void highlightMashedWordsInRange(AttributedString& self, Range range, const OptionalAttributes& attributes,
                                 LayoutManager* layoutManager) {
    // Four units are the least a mashed word can have, so ranges of up to three are not searched.
    if (!attributes || range.length <= 3 || self.isEmpty() || !rangeInside(range, self.length())) return;
    const QString text = self.string();
    const Attributes marking = layoutManager ? withPointingHand(*attributes) : *attributes;
    EditingBatch batch(self, !layoutManager);
    // The units start at the range, and the location is passed along to turn offsets back into
    // text positions. The edges of the range therefore act as word edges, even in the middle of a
    // word.
    markMashedWords(self, reinterpret_cast<const unichar*>(text.utf16()) + range.location, range.length, range.location,
                    marking, layoutManager);
}

void highlightLinks(AttributedString& self, const QStringList* linkNames, bool mashedWords, Range range,
                    const OptionalAttributes& attributes, LayoutManager* layoutManager) {
    // A negative length becomes 0, which the length test below turns away; converted directly it
    // would be a huge unsigned number.
    const size_t length = size_t(std::max<qsizetype>(range.length, 0));
    const size_t names = linkNames ? size_t(linkNames->size()) : 0;
    // The literal search does at most names x length steps.
    const bool namesUsable = names > 0 && names <= 1999999999u / std::max<size_t>(length, 1);
    // The limit above is checked by division so that the product cannot overflow: with 1000000
    // units, up to 1999 names are used. With more names they are left out, but mashed words are
    // still marked if asked for.
    if (!attributes || length <= 2 || (!namesUsable && !mashedWords) || !rangeInside(range, self.length())) return;

    const QString text = self.string();
    const unichar* units = reinterpret_cast<const unichar*>(text.utf16()) + range.location;
    const Attributes marking = layoutManager ? withPointingHand(*attributes) : *attributes;
    EditingBatch batch(self, !layoutManager);

    // Names go first so that, in an overlay, a mashed word inside a longer name finds the
    // underline and is skipped. If the names could not be searched for lack of memory, the mashed
    // words are left out as well, and the batch closes on return.
    if (namesUsable && !markLinkNames(self, *linkNames, units, length, range.location, marking, layoutManager)) return;
    if (mashedWords) markMashedWords(self, units, qsizetype(length), range.location, marking, layoutManager);
}

// ---- link text --------------------------------------------------------------------------------

void appendStringAsLink(AttributedString& self, const QString& string, const Color& backgroundColor) {
    // The string is both the visible text and the link value. The background stands last so that
    // an absent colour ends the list without losing the other attributes.
    self.append(AttributedString(
        string, attributesWithValuesAndNames(
                    {{QVariant::fromValue(linkColor()), ForegroundColorAttributeName},
                     {singleUnderlineStyle(), UnderlineStyleAttributeName},
                     {string, LinkAttributeName},
                     {backgroundColor.isNull() ? QVariant() : QVariant::fromValue(backgroundColor), BackgroundColorAttributeName}})));
}

void insertStringAsLink(AttributedString& self, const QString& string, qsizetype index) {
    self.insert(AttributedString(string, attributesWithValuesAndNames({{QVariant::fromValue(linkColor()), ForegroundColorAttributeName},
                                                                       {singleUnderlineStyle(), UnderlineStyleAttributeName},
                                                                       {string, LinkAttributeName}})),
                index);
}

}  // namespace orvel
