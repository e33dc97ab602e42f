// Changes of a whole string's form: Unicode normalization, full case mapping and
// capitalization (ICU, root locale, so the whole library uses one Unicode version),
// removal of the units the text handling cannot keep, and the accent-free and ASCII
// forms made through the conversion tables.
#pragma once

#include "text/CharacterTables.h"

#include <QString>

namespace orvel {

// Normalization forms by number.
enum NormalizationForm : int {
    NormalizationFormD = 0,
    NormalizationFormKD = 1,
    NormalizationFormC = 2,
    NormalizationFormKC = 3,
};

// ---- in place -------------------------------------------------------------------------------
// An unknown form number leaves the string as it is.
void normalizeString(QString& self, int form = NormalizationFormC);
void normalizeUppercaseString(QString& self);  // form C, then full upper case
void normalizeLowercaseString(QString& self);  // form C, then full lower case
void lowercase(QString& self);
void uppercase(QString& self);
void capitalize(QString& self);  // first letter of each word upper case, the rest lower case
// NUL, every surrogate (paired or not) and U+F400..U+F8FF become spaces; then form C.
void fixAndNormalizeString(QString& self);

// ---- copies: the receiver itself when it is null or empty -------------------------------------
QString normalizedString(const QString& self, int form = NormalizationFormC);
QString normalizedUppercaseString(const QString& self);
QString normalizedLowercaseString(const QString& self);
QString fixedAndNormalizedString(const QString& self);

// ---- mapped copies: always a new string of the input's length, unit for unit -----------------
// (null for null). The "Normalized" and ASCII forms are normalized to form C first.
QString nonUmlautedString(const QString& self);           // accent folding
QString uppercaseNonUmlautedString(const QString& self);  // accent folding and upper case
QString lowercaseNonUmlautedString(const QString& self);  // accent folding and lower case
QString nonUmlautedNormalizedString(const QString& self);
QString uppercaseNonUmlautedNormalizedString(const QString& self);
QString lowercaseNonUmlautedNormalizedString(const QString& self);
QString asciiString(const QString& self);           // toAscii: accent-free, a space above 0x7F
QString uppercaseAsciiString(const QString& self);  // toUpperAscii
QString lowercaseAsciiString(const QString& self);  // toLowerAscii

}  // namespace orvel
