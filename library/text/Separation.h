// Splitting text into words, components (sentence-like pieces that end in
// punctuation or line breaks) and lines; word, component and paragraph counts;
// shortening after a number of words, characters or lines.
//
// Membership in a separator set is one bit test per unit through a
// CharacterSetRep. The cores work on a unit buffer and a length, so that callers
// that already hold a buffer (markup and page-text code) build no strings.
//
// The separator test everywhere: a unit of the set is a separator, except a ","
// or "." standing between two ASCII digits, which stays inside its piece
// ("3.5" and "1,000" are one word).
#pragma once

#include "text/CharacterTables.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace orvel {

// ---- separator sets (built once per process, never freed) ---------------------------
// White space and line breaks, punctuation, symbols, control and unassigned units,
// surrogates, U+F400..U+F8FF and a list of further marks.
CharacterSetRep defaultWordSeparators();
// . , : ; ! ? and the line and paragraph breaks (LF, FF, CR, ETX, LS, PS, BOM, U+FFFC).
CharacterSetRep defaultComponentSeparators();
// The component separators without "," and ";".
CharacterSetRep defaultSentenceSeparators();
// CR, LF, FF, PS, LS, ETX and U+FFFC.
CharacterSetRep defaultLineSeparators();
// Builds the word, component and line separators ahead of use.
void initSeparators();

// In the ranges of wordsOfCharacters, a range that covers a run of separators
// carries this bit in its length.
inline constexpr qsizetype SeparatorRunFlag = 0x80000000;

// Called once per piece of a parse: the string being parsed, the units the
// location and length refer to, and the caller's context.
using SeparationHandler = void (*)(const QString& string, const unichar* units, qsizetype location,
                                   qsizetype length, void* context);

// ---- words ----------------------------------------------------------------------------
// Wherever separators are taken, nullptr stands for defaultWordSeparators()
// (defaultComponentSeparators() for components). A minimum word length below 1
// means 1; shorter words are left out, separator runs never are.
//
// With `wildcard`, a "[" that is no separator takes everything up to the next "]"
// into the word unseen, so that bracket expressions of patterns stay whole.

// The buffer core. Writes one range per piece into `ranges` when given (room for
// `length` ranges is always enough); with `withSeparators` each run of separators
// is a piece too, flagged with SeparatorRunFlag. Returns the number of pieces.
qsizetype wordsOfCharacters(const unichar* chars, qsizetype length, CharacterSetRep separators, bool withSeparators,
                            qsizetype minLen, bool wildcard, Range* ranges);

// The string core. An empty text gives std::nullopt (no list at all), a text that
// is one word a list holding the receiver itself. `hyphenated`, when given, is set
// to whether the text is one hyphenated or dotted term: more than one word, and
// every separator met is "-", or every separator is "." and every word one letter
// ("e-mail", "U.S.A.").
std::optional<QStringList> wordsUsingSeparators(const QString& self, CharacterSetRep separators,
                                                bool withSeparators = false, qsizetype minLen = 1,
                                                bool wildcard = false, bool* hyphenated = nullptr);
// A number in the place of withSeparators, or a flag in the place of minLen, does not compile.
template <NumberNotBool N, typename... Rest>
std::optional<QStringList> wordsUsingSeparators(const QString&, CharacterSetRep, N, Rest&&...) = delete;
template <typename W, ExactlyBool B, typename... Rest>
std::optional<QStringList> wordsUsingSeparators(const QString&, CharacterSetRep, W, B, Rest&&...) = delete;
std::optional<QStringList> wordsUsingDefaultSeparation(const QString& self, qsizetype minLen = 1);

qsizetype numberOfWordsOfCharacters(const unichar* chars, qsizetype length);
qsizetype numberOfWordsUsingSeparators(QStringView self, CharacterSetRep separators, qsizetype minLen, bool wildcard);
qsizetype numberOfWordsUsingDefaultSeparation(QStringView self, qsizetype minLen = 1);
// The range is clipped to the text; nothing left of it counts 0.
qsizetype numberOfWordsInRange(QStringView self, Range range, CharacterSetRep separators, qsizetype minLen);

// Calls `handler` for each word; returns the number of words. With `mutableCopy`
// the scan runs over a private copy of the units, so the handler may change the
// string it was given.
qsizetype parseWordsWithHandler(const QString& self, SeparationHandler handler, void* context, bool mutableCopy,
                                CharacterSetRep separators, qsizetype minLen, bool wildcard);

// ---- components -------------------------------------------------------------------------
// Each component is its text followed by the whole run of separators after it; a
// text that begins with separators has that run alone as its first component.
// Concatenated, the components give the text back.
qsizetype componentsOfCharacters(const unichar* chars, qsizetype length, CharacterSetRep separators, Range* ranges);

// With `withSeparators` false: the stretches between separator runs, without the
// separators, never empty. An empty text gives an empty list.
QStringList componentsUsingSeparators(const QString& self, CharacterSetRep separators, bool withSeparators = true);
QStringList componentsUsingDefaultSeparation(const QString& self);

qsizetype numberOfComponentsOfCharacters(const unichar* chars, qsizetype length, CharacterSetRep separators);
qsizetype numberOfComponentsUsingSeparators(QStringView self, CharacterSetRep separators);
qsizetype numberOfComponentsInRange(QStringView self, Range range, CharacterSetRep separators);
qsizetype parseComponentsWithHandler(const QString& self, SeparationHandler handler, void* context, bool mutableCopy,
                                     CharacterSetRep separators);

// Over the clipped range: the words (word separators, `minLen`) and the paragraphs
// (components split at runs of line breaks). Both are set to 0 first; either
// address may be null.
void numberOfParagraphs(QStringView self, qsizetype* paragraphs, qsizetype* words, Range range, qsizetype minLen);

// ---- shortening (each answers the receiver itself when nothing is cut) -----------------------
// The text up to the end of word `count`, then "...".
QString stringByEllipsizingAfterNWords(const QString& self, qsizetype count);
// The text up to the last whole word before unit `count`, then "...".
QString stringByEllipsizingAfterNCharacters(const QString& self, qsizetype count);
// The first `lines` non-empty lines, each shortened after `characters` units,
// joined with "\n"; the rest is dropped without a mark.
QString stringByEllipsizingNLines(const QString& self, qsizetype lines, qsizetype characters);

}  // namespace orvel
