// Questions asked of a string: emptiness and end units, equality ignoring case or
// accents, prefix and suffix, character classes, digit runs, substring containment
// and counting, the find of a find panel (direction and wrap-around), the range of a
// word or token around an index, and lookups of a string in a list of strings.
//
// An operation below that names a null string tells it apart from an empty one;
// elsewhere a null string counts as empty. Whole-string case-insensitive compares are
// Qt's (Qt::CaseInsensitive); the unit-by-unit ones go through the conversion tables.
// "Digit" here means an ASCII digit '0'..'9' only.
#pragma once

#include "text/BufferPrimitives.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <initializer_list>
#include <span>

namespace orvel {

// ---- emptiness and end units ----------------------------------------------------
inline bool isStringEmpty(QStringView string) { return string.isEmpty(); }  // also for null
unichar firstCharacter(QStringView self);  // 0 for the empty string
unichar lastCharacter(QStringView self);   // 0 for the empty string

// ---- case-insensitive tests (Qt's compare) ------------------------------------------
// False when either is null, the prefix is empty or longer than the receiver.
bool hasPrefixNoCase(QStringView self, QStringView prefix);
bool hasSuffixNoCase(QStringView self, QStringView suffix);
// False when either is null or the lengths differ; true for two empty strings.
bool isEqualToStringNoCase(QStringView self, QStringView other);

// A range of the receiver against a whole string. The argument's length (0 for
// null) must equal the range's length; a length of 0 answers true. A range that does
// not lie inside the receiver answers false.
bool rangeIsEqualToNoCase(QStringView self, Range range, QStringView other);
bool rangeIsEqualTo(QStringView self, Range range, QStringView other);

// ---- accent- and case-insensitive tests, unit by unit ------------------------------------
// Equal lengths required; a null argument gives false; two empty strings are equal.
bool isNonUmlautedEqualToStringNoCase(QStringView self, QStringView other);  // upper-and-accent-folding table
bool rangeIsNonUmlautedEqualToNoCase(QStringView self, Range range, QStringView other);
bool isAsciiEqualToStringNoCase(QStringView self, QStringView other);  // toUpperAscii: non-ASCII becomes a space
bool rangeIsAsciiEqualToNoCase(QStringView self, Range range, QStringView other);

// ---- character classes -------------------------------------------------------------------
bool isAsciiString(QStringView self);      // every unit below 0x80; true when empty
bool isUmlautedString(QStringView self);   // some unit carries a diacritic; false when empty
bool isUpperCaseString(QStringView self);  // upper[u] == u for every unit; true when empty
bool isLowerCaseString(QStringView self);  // lower[u] == u for every unit; true when empty
bool onlyWhiteCharacters(const unichar* characters, qsizetype length);  // true for length 0

// The characters a containsCharacters mask asks for.
enum StringCharacterMask : unsigned {
    ContainsPeriod = 0x01,
    ContainsAt = 0x02,
    ContainsSlash = 0x04,
    ContainsQuestionMark = 0x08,
    ContainsSemicolon = 0x10,
    ContainsUnderscore = 0x20,
    ContainsAsterisk = 0x40,
    ContainsDollar = 0x80,
};
// True when the string holds a character of every bit set in `mask`; false for a mask of 0.
bool containsCharacters(QStringView self, unsigned mask);

// An upper-case letter, lower-case letters, then an upper-case letter followed by a
// lower-case one ("MacBook"); only the first hump is examined. False for null.
bool isMashedWordString(QStringView string);
inline bool isMashedWord(QStringView self) { return isMashedWordString(self); }

// ---- digit runs ----------------------------------------------------------------------------
bool containsNumberWithNDigits(QStringView self, qsizetype n);  // false when n is 0 or above the length
bool containsNumber(QStringView self, QStringView number);      // a whole number, not part of a longer one
quint64 countNumbers(QStringView self);                         // maximal runs of digits

// ---- substrings ------------------------------------------------------------------------------
// The literal form of containsSubstring(self, other, caseSensitive).
bool containsSubstring(QStringView self, QStringView other);
// True when one of the strings is contained by the rule of containsSubstring, tried
// in order; strings longer than the receiver are skipped, empty and null ones never
// match. False for an empty list or an empty receiver.
bool containsSubstrings(QStringView self, std::span<const QString> strings, bool caseSensitive = true);
bool containsSubstrings(QStringView self, std::initializer_list<QStringView> strings, bool caseSensitive = true);
// Non-overlapping occurrences, each search resuming after the previous match; 0 for
// a null or empty needle or an empty receiver.
quint64 countSubstring(QStringView self, QStringView needle, bool caseSensitive = true);

// The find of a find panel. `range` is the current selection, never searched itself.
// Forward: [end, length) from the left, then with wrap [0, location). Backward:
// [0, location) from the right, then with wrap [end, length) from the right.
Range findString(QStringView self, QStringView needle, Range inRange, bool caseSensitive, bool direction, bool wrap);

// ---- ranges around an index --------------------------------------------------------------
// The maximal run around `index` of units outside `separators`; NotFoundRange when
// the index lies outside the string or its unit is a separator.
Range getSubstringRangeAtIndex(QStringView self, qsizetype index, CharacterSetRep separators);
// The same with every unit outside alphaNumCharacterSetRep as separator.
Range getWordRangeAtIndex(QStringView self, qsizetype index);

// ---- other -------------------------------------------------------------------------------------
// Writes the low 8 bits of each unit into `buffer`, at most `capacity` bytes, no
// terminating NUL; answers the number of bytes written.
qsizetype getChars(QStringView self, char* buffer, qsizetype capacity);
// Counts '<' and '>' into the non-null pointers; true when there is at least one '<'
// and as many '>'.
bool countLT(QStringView self, qsizetype* lt, qsizetype* gt);

// ---- lookups in a list of strings ------------------------------------------------------------
// The first element of the same length that compares equal; NotFound for a null or
// empty argument or no match.
qsizetype indexOfStringEqualTo(const QStringList& self, QStringView string);
qsizetype indexOfStringEqualToNoCase(const QStringList& self, QStringView string);
bool containsStringNoCase(const QStringList& self, QStringView string);
// An element of the argument's length with equal units; false for a null or empty argument.
bool containsString(const QStringList& self, QStringView string);

// The position of the first key equal to the receiver ignoring case
// (isEqualToStringNoCase); NotFound when none is. A null key ends the list, so a
// null first key answers NotFound.
qsizetype typedValueForKeys(QStringView self, std::initializer_list<QStringView> keys);
inline bool isStringNotEmpty(QStringView string) { return !string.isEmpty(); }

}  // namespace orvel
