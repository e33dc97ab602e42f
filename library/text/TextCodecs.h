// Small whole-string conversions: base64 of text, letter rotation, ligature
// expansion, the truth value and integer value of a string, and two dumps of a
// string's units to the log for debugging.
#pragma once

#include "platform/ObjectValues.h"

#include "platform/Foundation.h"
#include "text/TextEncodings.h"

#include <QString>
#include <QStringView>

namespace orvel {

// The base64 text (standard alphabet, no padding, no line breaks) of the UTF-8 form
// up to its first NUL byte; the receiver when that form is empty.
QString encodebase64(const QString& self);

// The text whose bytes the receiver encodes, read in `encoding`. Each unit counts by
// its low 8 bits, anything outside the alphabet (padding and line breaks too) as
// zero bits, and the first zero byte ends the data. The receiver when it is empty;
// null when no byte results or the bytes are not valid in the encoding.
QString decodebase64UsingEncoding(const QString& self, TextEncoding encoding);
QString decodebase64(const QString& self);

// ROT13 of the ASCII letters; null for null, the receiver when empty.
QString stringByRotating13(const QString& self);
// Every ASCII letter moved n places forward within its case; the receiver when it
// is empty or n is a multiple of 26.
QString stringByRotating(const QString& self, quint64 n);

// The ligatures U+0132, U+0133 and U+FB00..U+FB06 replaced by their letters.
void convertLigaturesToCharacters(QString& self);

// The string class's integer and truth values (`integerValue`, `boolValue`) live with
// the other value readings in platform/ObjectValues.h.

// Log the units as a hex dump (12 per row) or as a C array literal; nothing for
// an empty string.
void dump(const QString& self);
void dumpAsArray(const QString& self);

}  // namespace orvel
