// Decoding of single- and double-byte code pages, and of the two encodings that shift
// between ASCII and one double-byte set, through tables read from their own ICU
// converters. Converting byte by byte through ICU costs several times more than a
// table lookup; the tables give exactly what the converter gives, since they are made
// by asking it, byte sequence by byte sequence, and they hold only the sequences it
// decodes at once into one unit with nothing left pending. Any other sequence (an
// invalid one, a longer one, one that gives two units) ends the table decoding, and the
// converter decodes from there: a code page keeps no state between characters, so the
// converter reads that sequence as it would have within the whole; a shifting encoding
// is handed over behind its last ASCII character, where the converter's state is the
// one it starts in.
#pragma once

#include "platform/Foundation.h"

#include <QByteArrayView>

namespace orvel::detail {

class CodePageTables;

// The tables of the code page behind an ICU converter name, made on first use; null
// for converters that are not plain single-, double- or multi-byte code pages.
const CodePageTables* codePageTables(const char* icuName);

// Decodes `bytes` from their start for as long as the tables know each character,
// into `output` (room for one unit per byte). Answers the number of bytes decoded;
// `*written` receives the number of units.
qsizetype decodeWithTables(const CodePageTables& tables, QByteArrayView bytes, unichar* output, qsizetype* written);

class ShiftTables;

// The tables of an encoding that shifts between ASCII and one double-byte set by
// escapes (HZ, ISO-2022-JP), read from its ICU converter on first use; null for other
// converters. The tables hold what the converter gives for ASCII bytes, for the
// escapes in and out of the double-byte set and for each character of that set.
const ShiftTables* shiftTables(const char* icuName);

// Decodes `bytes` from their start, in ASCII to begin with, for as long as the tables
// know what comes, into `output` (room for one unit per byte). Answers the number of
// bytes decoded, all of them or up to an ASCII character the converter would read in
// the state it starts in; `*written` receives the number of units.
qsizetype decodeWithShiftTables(const ShiftTables& tables, QByteArrayView bytes, unichar* output, qsizetype* written);

}  // namespace orvel::detail
