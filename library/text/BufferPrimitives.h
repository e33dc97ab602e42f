// Compare, find and count primitives over raw UTF-16 and byte buffers, and the thin
// string operations that run a string's units through them. The hot paths of the
// library (tag names, URL and link heuristics, path and word handling) use these
// instead of creating strings.
//
// Byte buffers hold ASCII text; each byte widens to a unit as a signed 8-bit value,
// so 0x80..0xFF stand for the units 0xFF80..0xFFFF. Compare results are signed and
// only their sign carries meaning.
#pragma once

#include "text/CharacterTables.h"

#include <QString>
#include <QStringView>

namespace orvel {

// A byte widened to a unit as a signed 8-bit value.
inline unichar widenChar(char c) { return static_cast<unichar>(static_cast<std::int16_t>(static_cast<std::int8_t>(c))); }

inline bool isAsciiDigit(unichar u) { return u >= u'0' && u <= u'9'; }

// `length` units from `location` as a string.
inline QString unitsAt(const unichar* s, qsizetype location, qsizetype length) {
    return QString(reinterpret_cast<const QChar*>(s + location), length);
}

// ---- buffer compares ----------------------------------------------------------
qint64 fastCompareChars(const char* a, qsizetype aLen, const char* b, qsizetype bLen);
qint64 fastCompareUnichars(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen);
qint64 fastCompareUnicharsWithChars(const unichar* a, qsizetype aLen, const char* b, qsizetype bLen);
qint64 fastCompareUnicharsUsingConversionTable(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen,
                                               ConversionTable table);
qint64 fastCaseInsensitiveCompareChars(const char* a, qsizetype aLen, const char* b, qsizetype bLen);
qint64 fastCaseInsensitiveCompareUnicharsWithChars(const unichar* a, qsizetype aLen, const char* b, qsizetype bLen);
qint64 fastCaseInsensitiveCompareUnichars(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen);

// The string class's compare operations.
inline qint64 compareCharacters(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen) {
    return fastCompareUnichars(a, aLen, b, bLen);
}
inline qint64 compareCharacters(const unichar* a, qsizetype aLen, const char* b, qsizetype bLen) {
    return fastCompareUnicharsWithChars(a, aLen, b, bLen);
}
inline qint64 caseInsensitiveCompareCharacters(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen) {
    return fastCaseInsensitiveCompareUnichars(a, aLen, b, bLen);
}
inline qint64 caseInsensitiveCompareCharacters(const unichar* a, qsizetype aLen, const char* b, qsizetype bLen) {
    return fastCaseInsensitiveCompareUnicharsWithChars(a, aLen, b, bLen);
}

// ---- buffer finds: a pointer to the first match in the haystack, or nullptr ----
const unichar* fastContainsUnichars(const unichar* hay, qsizetype hayLen, const unichar* needle, qsizetype needleLen);
const unichar* fastUnicharsContainChars(const unichar* hay, qsizetype hayLen, const char* needle, qsizetype needleLen);
const unichar* fastCaseInsensitiveUnicharsContainChars(const unichar* hay, qsizetype hayLen, const char* needle,
                                                       qsizetype needleLen);
// Both sides mapped through the upper-case table.
const unichar* fastCaseInsensitiveContainsUnichars(const unichar* hay, qsizetype hayLen, const unichar* needle,
                                                   qsizetype needleLen);
const unichar* positionOfCharacters(const char* needle, qsizetype needleLen, const unichar* hay, qsizetype hayLen,
                                    bool caseSensitive);

// ---- membership in a CharacterSetRep --------------------------------------------
bool characterPartOfSet(QStringView string, CharacterSetRep rep);                     // any unit a member
bool charactersPartOfSet(QStringView string, CharacterSetRep rep, bool emptyResult);  // every unit a member

bool containsDigitCharacter(QStringView self);
bool containsWhiteCharacter(QStringView self);
bool containsAlphaCharacter(QStringView self);
bool containsAlphaNumCharacter(QStringView self);
bool containsCharacterPartOfCharacterSetRep(QStringView self, CharacterSetRep rep);
bool isAlphaNumString(QStringView self);
bool isAlphaString(QStringView self);
bool isDigitString(QStringView self);
bool isWhiteString(QStringView self);
bool isSpaceString(QStringView self);

// ---- compares that see only the members of a set ----------------------------------
bool equalCharsOfCharacterSetRep(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen,
                                 CharacterSetRep rep);
bool equalCharsNoCaseOfCharacterSetRep(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen,
                                       CharacterSetRep rep);
bool hasPrefixCharsOfCharacterSetRep(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen,
                                     CharacterSetRep rep);
bool hasPrefixCharsNoCaseOfCharacterSetRep(const unichar* a, qsizetype aLen, const unichar* b, qsizetype bLen,
                                           CharacterSetRep rep);
// Null strings count as empty.
bool _equalStringsUsingCharacterSetRep(QStringView a, QStringView b, CharacterSetRep rep, bool noCase, bool prefix);
bool equalStringsUsingCharacterSetRep(QStringView a, QStringView b, CharacterSetRep rep);
bool equalStringsNoCaseUsingCharacterSetRep(QStringView a, QStringView b, CharacterSetRep rep);
bool hasPrefixUsingCharacterSetRep(QStringView a, QStringView b, CharacterSetRep rep);
bool hasPrefixNoCaseUsingCharacterSetRep(QStringView a, QStringView b, CharacterSetRep rep);

// ---- strings and conversion tables ------------------------------------------------
bool equalStringsUsingConversionTable(QStringView a, QStringView b, ConversionTable table);
// The receiver itself for a null table or an empty receiver.
QString stringByApplyingConversionTable(const QString& self, ConversionTable table);

// ---- any of a list of C strings ------------------------------------------------------
// `list` ends with a nullptr entry. Units are mapped through `table` (unless null)
// before they meet the C strings, which are compared as they stand.
bool fastContainsSubCStrings(QStringView string, qsizetype length, const char* const* list, ConversionTable table);
// Case-insensitive searches lower the string, so the C strings are written in lower case.
bool containsSubCStrings(QStringView self, const char* const* list, bool caseSensitive = true);

// Substring containment through the platform's compare; an empty argument is never found.
bool containsSubstring(QStringView self, QStringView other, bool caseSensitive);

// ---- one unit: find, find last, count, replace ----------------------------------------
// Case-insensitive matching applies only when `c` has distinct upper and lower forms;
// a unit x then matches when upper[x] == upper[c].
// The start comes before the flag: a bool in its place, or a number given to the
// CaseInsensitive forms, does not compile (see ExactlyBool).
qsizetype findCharacter(QStringView string, unichar c, qsizetype start = 0, bool caseInsensitive = false);
qsizetype findCharacterCaseInsensitive(QStringView self, unichar c, bool caseInsensitive);
bool containsCharacter(QStringView self, unichar c, qsizetype start = 0, bool caseInsensitive = false);
bool containsCharacterCaseInsensitive(QStringView self, unichar c, bool caseInsensitive);
quint64 countCharacter(QStringView string, unichar c, qsizetype start = 0, bool caseInsensitive = false);
quint64 countCharacterCaseInsensitive(QStringView self, unichar c, bool caseInsensitive);
qsizetype findLastCharacter(QStringView self, unichar c, qsizetype start = 0, bool caseInsensitive = false);
qsizetype findLastCharacterCaseInsensitive(QStringView self, unichar c, bool caseInsensitive);

template <ExactlyBool B, typename... Rest>
qsizetype findCharacter(QStringView, unichar, B, Rest&&...) = delete;
template <ExactlyBool B, typename... Rest>
bool containsCharacter(QStringView, unichar, B, Rest&&...) = delete;
template <ExactlyBool B, typename... Rest>
quint64 countCharacter(QStringView, unichar, B, Rest&&...) = delete;
template <ExactlyBool B, typename... Rest>
qsizetype findLastCharacter(QStringView, unichar, B, Rest&&...) = delete;
template <NumberNotBool N>
qsizetype findCharacterCaseInsensitive(QStringView, unichar, N) = delete;
template <NumberNotBool N>
bool containsCharacterCaseInsensitive(QStringView, unichar, N) = delete;
template <NumberNotBool N>
quint64 countCharacterCaseInsensitive(QStringView, unichar, N) = delete;
template <NumberNotBool N>
qsizetype findLastCharacterCaseInsensitive(QStringView, unichar, N) = delete;

// Every matching unit replaced; the string itself when nothing changes, null for null.
QString stringByReplacingCharacter(const QString& string, unichar c, unichar replacement, bool caseInsensitive);
QString stringByReplacingCharacter(const QString& self, unichar c, unichar replacement);
QString stringByReplacingCharacterWithCharacterCaseSensitive(const QString& self, unichar c, unichar replacement,
                                                             bool caseSensitive);

// ---- any of a set of units -----------------------------------------------------------------
qsizetype findOneOf(QStringView string, QStringView set, qsizetype start = 0, bool caseInsensitive = false);
qsizetype findOneOfCaseInsensitive(QStringView self, QStringView set, bool caseInsensitive);
template <ExactlyBool B, typename... Rest>
qsizetype findOneOf(QStringView, QStringView, B, Rest&&...) = delete;
template <NumberNotBool N>
qsizetype findOneOfCaseInsensitive(QStringView, QStringView, N) = delete;

}  // namespace orvel
