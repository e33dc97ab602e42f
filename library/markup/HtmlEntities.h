// Character references: the one decoder (named, decimal and hexadecimal references,
// in place in a buffer of units so tag handlers can decode a text run inside the
// tokenizer's copy), its string forms, the encoders to named, numeric and standard
// references, and JSON string escaping.
#pragma once

#include "platform/Foundation.h"

#include <QString>
#include <cstdint>

namespace orvel {

// The named references of HTML 4.01 but amp, lt, gt and quot (the decoder reads those
// itself) and cedil and fnof: 246 names (ASCII, case-sensitive, at most 8 letters) and
// their values, one unit each, in two parallel lists ended by nullptr and 0.
inline constexpr qsizetype EntityCount = 246;
extern const char* const _entityStrings[EntityCount + 1];
extern const unichar _entityCharacters[EntityCount + 1];

// The reverse table: for each unit from _minUmlChar to _maxUmlChar, the index of its
// entry in the entity table or -1. Null, with the bounds 0xFFFF and 0, until built
// by initConversionTables or the first encoder; never freed.
extern const std::int16_t* _umlTable;
extern unichar _minUmlChar;
extern unichar _maxUmlChar;

// A reference is looked for within this many units after its "&", its ";" included:
// every table name ("thetasym;") and every code point ("#1114111;", "#x10FFFF;") fits.
inline constexpr qsizetype EntityLookAhead = 9;

// Decodes source[start, start + length) into destination and answers the number of
// units written, never more than `length`. The destination may be source + start
// (decoding in place): no write overtakes the read.
//  - "nbsp" and "apos", and with `standard` "quot", "amp", "lt" and "gt", decode right
//    after the "&" without a ";" and without the other flags (a ";" after them is taken).
//  - "&#233;", "&#xE9;": a reference to 0, to a surrogate or above U+10FFFF gives
//    U+FFFD; above U+FFFF a surrogate pair. Without `standard` a reference to one of
//    the four markup characters stays as text.
//  - Named references (unless `onlyNumeric`) must match a table name exactly.
//  - A ";" ending a reference is taken; any other unit after it stays; a reference
//    that runs to the end of the text is read whole. Malformed ones stay as text.
//  - `nonUmlauted` folds every unit written, but the fast forms, through the
//    accent-folding table.
qsizetype convertEntities2Characters(const unichar* source, unichar* destination, qsizetype start, qsizetype length,
                                     bool standard, bool onlyNumeric, bool nonUmlauted);

// Decodes in place the one reference each "&" of units[start, start + length) can
// stand for, chosen by where a ";" stands: "&quot;", "&amp;", "&lt;" or "&gt;", so
// "&lt;a;" keeps its "&". Answers the new length.
qsizetype simpleDecode(unichar* units, qsizetype start, qsizetype length);

// `string` with the four markup characters (high false) or every unit above 127 (high
// true, as decimal references; a surrogate pair as one) replaced; `string` itself when
// nothing is replaced.
QString stringByConvertingCharactersToEntities(const QString& string, bool high);

// ---- operations on a string -----------------------------------------------------------
// These answer the receiver itself (the same shared string) when they change nothing;
// the decoders leave receivers of 3 units or fewer as they are.
QString stringByConvertingEntitiesToCharacters(const QString& self, bool standard, bool onlyNumericEntities,
                                               bool nonUmlauted);
QString stringByConvertingEntitiesToCharacters(const QString& self);  // standard, named, not folded
QString stringByConvertingEntitiesToCharactersNonUmlauted(const QString& self, bool nonUmlauted);
// Exactly "&quot;", "&amp;", "&lt;" and "&gt;", nothing else.
QString stringByConvertingStandardEntitiesToCharacters(const QString& self);

// Always a new ASCII string: named references where the table has a name, decimal ones
// for the other units above 127 (a surrogate pair as one reference of its code point).
QString stringByConvertingCharactersToEntities(const QString& self);
QString stringByConvertingCharactersToStandardEntities(const QString& self);  // high false
QString stringByConvertingHighCharactersToEntities(const QString& self);      // high true

// The text as the inside of a JSON string: backslash escapes for the double quote,
// slash, backslash, backspace, tab, line feed, form feed and carriage return, "\u00XX"
// for the other controls below U+0020, and "\ufeff" for the byte-order mark.
QString stringByConvertingCharactersToJSON(const QString& self);

// Builds the alphanumeric set and the reverse table now rather than on first use.
void initConversionTables();

}  // namespace orvel
