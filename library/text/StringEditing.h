// The everyday edits: removing units, sets of units or substrings; trimming runs at
// the ends; replacing units and substrings; appending and inserting. In-place verbs
// take `QString&`; their copies take `const QString&`.
//
// Copies either always make a new string or answer the receiver itself when nothing
// changes, as each line says. A null receiver stays null. Every in-place removal and
// replace runs in time linear in the length of the string, whatever the number of
// runs or matches.
#pragma once

#include "platform/Format.h"
#include "text/BufferPrimitives.h"

#include <QString>
#include <QStringView>

namespace orvel {

// ---- removing, in place ----------------------------------------------------------------
void removeCharacters(QString& self, unichar c);
void removeCharactersOfString(QString& self, QStringView characters);  // every unit of `characters`
void removeTabs(QString& self);
void removeSpaces(QString& self);           // spaceCharacterSetRep
void removeWhiteCharacters(QString& self);  // whiteCharacterSetRep
void removeDigits(QString& self);           // digitCharacterSetRep (all scripts)
void removeCharacterAtIndex(QString& self, qsizetype index);  // nothing for an index outside the string
// Every exact occurrence; answers the count, 0 for an empty receiver or a null or empty needle.
quint64 deleteString(QString& self, QStringView string);

// ---- removing, copies --------------------------------------------------------------------
// Always a new string.
QString stringByRemovingCharacters(const QString& self, unichar c);
QString stringByRemovingCharactersOfString(const QString& self, QStringView characters);
QString stringByRemovingTabs(const QString& self);
QString stringByRemovingSpaces(const QString& self);
QString stringByRemovingWhiteCharacters(const QString& self);
// The receiver itself when it is empty or holds no digit.
QString stringByRemovingDigits(const QString& self);
// Without digits, every other unit mapped through the lower- (upper-) case table;
// the receiver itself when empty.
QString lowercaseStringByRemovingDigits(const QString& self);
QString uppercaseStringByRemovingDigits(const QString& self);
// Only the units of alphaNumCharacterSetRep, each mapped through `table` unless it
// is null; the receiver itself when empty.
QString stringByRemovingNonAlphaNumericCharactersAndApplyingConversionTable(const QString& self,
                                                                           ConversionTable table);

// ---- trimming ------------------------------------------------------------------------------
// In place: the leading and/or trailing run of the unit.
void trimPrefixCharacter(QString& self, unichar c);
void trimSuffixCharacter(QString& self, unichar c);
void trimCharacter(QString& self, unichar c);
// In place: Unicode white space and line breaks at both ends.
void trimWhiteSpaces(QString& self);

// Copies: the receiver itself when nothing is removed, the empty string when everything is.
QString stringByTrimmingCharacter(const QString& self, unichar c);
QString stringByTrimmingPrefixCharacter(const QString& self, unichar c);
QString stringByTrimmingSuffixCharacter(const QString& self, unichar c);
QString stringByTrimmingQuotes(const QString& self);    // any mix of ' and " at both ends
QString stringByTrimmingEllipsis(const QString& self);  // trailing "." and U+2026
QString stringByTrimmingDigits(const QString& self);    // digitCharacterSetRep at both ends
// Matching pairs of the unit at both ends: '**bold*' gives '*bold'.
QString stringByTrimmingEnclosingCharacter(const QString& self, unichar c);
// Always a new string.
QString stringByTrimmingWhiteSpaces(const QString& self);

// ---- replacing, in place; each answers the number of replacements -------------------------
// Case-insensitively, a unit matches when Qt's case folding makes it equal to `c`.
quint64 replaceCharacter(QString& self, unichar c, unichar replacement, bool caseSensitive = true);
// Non-overlapping, left to right. A null replacement counts as empty; a null or empty
// target replaces nothing.
quint64 replaceString(QString& self, QStringView target, QStringView replacement, bool caseSensitive = true);
// The replacement is `format` filled with `args` ("%@" for objects); 0 when the
// target or the format is null.
template <typename... Args>
quint64 replaceStringWithFormat(QString& self, QStringView target, QStringView format, const Args&... args) {
    if (target.isNull() || format.isNull()) return 0;
    return replaceString(self, target, orvel::format(format, args...));
}

// ---- replacing, copies -----------------------------------------------------------------------
// The receiver itself when the replacement is null or the target does not occur.
QString stringByReplacingString(const QString& self, QStringView target, QStringView replacement,
                                bool caseSensitive = true);

// ---- appending and inserting, in place -----------------------------------------------------------
void appendUnichars(QString& self, const unichar* characters, qsizetype length);  // nothing for null or 0
void appendUnichar(QString& self, unichar c);
// Nothing for an empty range or one that does not lie inside `string`.
void appendSubstring(QString& self, QStringView string, Range range);
void appendTrimmedString(QString& self, QStringView string);  // after trimming white space; nothing for null
void insertCharacter(QString& self, unichar c, qsizetype index);  // 0..length; nothing outside

// ---- rich-text compatibility: plain text has no attachments, links or attributes ------------
inline const QString& string(const QString& self) { return self; }
inline void removeAttachments(QString&) {}
inline void removeLinks(QString&) {}
inline void removeAttribute(QString&, QStringView) {}

}  // namespace orvel
