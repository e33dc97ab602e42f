// Decoding of single- and double-byte code pages through tables read from their own
// ICU converters. Converting byte by byte through ICU costs several times more than a
// table lookup; the tables give exactly what the converter gives, since they are made
// by asking it, byte sequence by byte sequence, and they hold only the sequences it
// decodes at once into one unit with nothing left pending. Any other sequence (an
// invalid one, a longer one, one that gives two units) ends the table decoding, and the
// converter decodes the rest: these code pages keep no state between characters, so
// that rest decodes as it would have within the whole.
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

}  // namespace orvel::detail
