// The shared per-unit data of the text layer: five 65,536-entry conversion tables
// (upper case, lower case, accent folding and the two combinations), the
// character-set bitmaps of the standard classes, and the converter wrappers that
// turn bytes of a named encoding into UTF-16.
//
// Tables and bitmaps are built once per process on first use, under a once-only
// guard, and published complete; afterwards they are read without locks.
#pragma once

#include "platform/Foundation.h"

#include <QByteArray>
#include <cstdint>
#include <initializer_list>

namespace orvel {

// 65,536 units, indexed by a unit; nullptr means "no mapping".
using ConversionTable = const unichar*;

// 8,192 bytes, one bit per unit: unit c is a member when bit (c & 7) of byte (c >> 3) is set.
using CharacterSetRep = const std::uint8_t*;

inline constexpr qsizetype CharacterSetRepSize = 8192;

inline bool isInCharacterSetRep(CharacterSetRep rep, unichar c) {
    return (rep[c >> 3] >> (c & 7)) & 1;
}

// The tables, each reached through a pointer that stays null until the table is
// built and never changes afterwards. Read them directly only after calling the
// matching builder (or a function that calls it).
extern ConversionTable _upperCharsTable;
extern ConversionTable _lowerCharsTable;
extern ConversionTable _umlautsCharsTable;
extern ConversionTable _upperUmlautsCharsTable;
extern ConversionTable _lowerUmlautsCharsTable;

ConversionTable initUpperCharsTable();
ConversionTable initLowerCharsTable();
ConversionTable initUmlautsCharsTable();
ConversionTable initUpperUmlautsCharsTable();
ConversionTable initLowerUmlautsCharsTable();

// The class operations of the string class: the same pointers.
inline ConversionTable upperCharsTable() { return initUpperCharsTable(); }
inline ConversionTable lowerCharsTable() { return initLowerCharsTable(); }
inline ConversionTable umlautsCharsTable() { return initUmlautsCharsTable(); }
inline ConversionTable upperUmlautsCharsTable() { return initUpperUmlautsCharsTable(); }
inline ConversionTable lowerUmlautsCharsTable() { return initLowerUmlautsCharsTable(); }

// Per-unit mappers; only the low 16 bits of the argument count.
unichar toUpper(std::uint32_t c);
unichar toLower(std::uint32_t c);
unichar umlautsToAscii(std::uint32_t c);
unichar umlautsToUpperAscii(std::uint32_t c);
unichar umlautsToLowerAscii(std::uint32_t c);
unichar toAscii(std::uint32_t c);       // accent-free; 0x20 when not ASCII
unichar toUpperAscii(std::uint32_t c);  // accent-free, ASCII upper case; 0x20 when not ASCII
unichar toLowerAscii(std::uint32_t c);  // accent-free, ASCII lower case; 0x20 when not ASCII

// The standard sets (general categories as named, plus the units listed).
CharacterSetRep digitCharacterSetRep();     // Nd
CharacterSetRep upperCharacterSetRep();     // Lu, Lt
CharacterSetRep lowerCharacterSetRep();     // Ll
CharacterSetRep alphaCharacterSetRep();     // L, M
CharacterSetRep alphaNumCharacterSetRep();  // L, M, N
CharacterSetRep spaceCharacterSetRep();     // Zs, TAB, NUL
CharacterSetRep whiteCharacterSetRep();     // Z, LF..CR, NEL, NUL, ETX, NBSP, LS, PS, BOM, U+FFFC
CharacterSetRep emptyCharacterSetRep();     // nothing

// The 8,192-byte bitmap of every unit whose general category is in `categoryMask`
// (ICU's U_GC_*_MASK bits), plus `added`. Other sets (separators, for example) are
// built from it.
QByteArray bitmapForCategories(std::uint32_t categoryMask, std::initializer_list<unichar> added = {});

// A process-lifetime copy of a bitmap, for sets built once under a guard.
CharacterSetRep makeCharacterSetRep(const QByteArray& bitmap);

// The smallest and the largest unit of the letter set; 0 when it holds none.
unichar firstAlphaCharacter();
unichar lastAlphaCharacter();

// What convertEncodingToUnicode answers: converted cleanly, stopped at an error
// (or a full buffer), or no converter exists for the encoding.
enum ConversionStatus : int {
    ConversionNoConverter = -1,
    ConversionStopped = 0,
    ConversionComplete = 1,
};

// Converts `count` bytes in `encoding` (a platform string-encoding number, see
// TextEncodings.h) into at most `capacity` units. The number of units written is
// stored in `*unitsWritten` in every case (0 when nothing was converted).
int convertEncodingToUnicode(const void* bytes, std::uint64_t count, std::uint32_t encoding, unichar* output,
                             std::uint64_t capacity, std::uint64_t* unitsWritten);

// Sets up the two Unicode encodings once per process; later calls return at once.
void initUnicodeConverters();

// UTF-16 <-> UTF-8. Answer 0 on success, else a non-zero status (invalid input or
// the output is too small). The optional last argument receives the number of
// bytes or units written.
int convertUnicodeToUTF8(const unichar* units, std::uint64_t count, char* output, std::uint64_t capacity,
                         std::uint64_t* bytesWritten = nullptr);
int convertUTF8ToUnicode(const char* bytes, std::uint64_t count, unichar* output, std::uint64_t capacity,
                         std::uint64_t* unitsWritten = nullptr);

}  // namespace orvel
