// Marking rich text: the places that match query terms or wildcard patterns get
// highlight attributes, known page names and CamelCase ("mashed") words become links.
// Each engine either changes the text's own attributes or, given a layout manager,
// lays display-only attributes over that manager's text and leaves the text alone.
#pragma once

#include "richtext/AttributedString.h"
#include "richtext/TextSystem.h"

#include <QStringList>

#include <optional>

namespace orvel {

// Answers false to veto a match: the text, the string searched (its folded copy when
// folding), the match and the caller's context.
using HighlightHandler = bool (*)(AttributedString& self, const QString& searched, qsizetype location,
                                  qsizetype length, void* context);

using OptionalAttributes = std::optional<AttributedString::Attributes>;

// {foreground, background}; an absent colour takes the highlighting colour.
AttributedString::Attributes highlightAttributesWithColors(const Color& foreground, const Color& background);

// ---- query terms: the first highlighted range, NotFoundRange when none ----
Range highlightStrings(AttributedString& self, const QStringList& terms, const Color& foreground,
                       const Color& background, bool caseSensitive, bool nonUmlauted, bool anchored, bool exactPhrase);
Range highlightStrings(AttributedString& self, const QStringList& terms, const OptionalAttributes& attributes,
                       bool caseSensitive, bool nonUmlauted, bool anchored, bool exactPhrase, HighlightHandler handler,
                       void* context, LayoutManager* layoutManager = nullptr);

// ---- wildcard patterns ----
Range highlightWildcards(AttributedString& self, const QStringList& patterns, const Color& foreground,
                         const Color& background, int comparison, unsigned minCharacters);
Range highlightWildcards(AttributedString& self, const QStringList& patterns, const OptionalAttributes& attributes,
                         int comparison, unsigned minCharacters, HighlightHandler handler, void* context,
                         LayoutManager* layoutManager = nullptr);

// The next match of a query term in `range` of the units, or NotFoundRange. Without
// `exactPhrase` each term stands for its space-separated words, and the list is
// rewritten into those words. `anchored` matches only where a word starts (by the
// default word separators). The earliest match wins, the longest of those.
Range findNextQueryTerm(const QString& self, QStringList& terms, bool isMutable, const unichar* characters, Range range,
                        bool caseSensitive, bool anchored, bool exactPhrase);
// The next word in `range` (by the default word separators) of at least
// `minCharacters` units that a pattern matches whole ("*" and "?"), compared through
// unicharTableForWildcardComparison(comparison); NotFoundRange when none.
Range rangeOfNextWildcard(const QStringList& patterns, const unichar* characters, Range range, int comparison,
                          unsigned minCharacters);

// ---- automatic links ----
// The auto-link attributes: link "Talvesk", underline, auto-link colour as foreground
// and underline colour (ending at an absent colour).
AttributedString::Attributes autoLinkAttributes();
void highlightLinks(AttributedString& self, const QStringList* linkNames, bool mashedWords);
void highlightMashedWordsInRange(AttributedString& self, Range range);
void highlightLinks(AttributedString& self, const QStringList* linkNames, bool mashedWords, Range range,
                    const OptionalAttributes& attributes, LayoutManager* layoutManager);
void highlightMashedWordsInRange(AttributedString& self, Range range, const OptionalAttributes& attributes,
                                 LayoutManager* layoutManager);
// Whether the units form a mashed word: upper, lower, lower..., then an upper case
// unit followed by a lower case one.
bool isMashedWord(const unichar* units, qsizetype length);

// ---- link text ----
void appendStringAsLink(AttributedString& self, const QString& string, const Color& backgroundColor = {});
void insertStringAsLink(AttributedString& self, const QString& string, qsizetype index);

}  // namespace orvel
