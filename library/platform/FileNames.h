// File names between the system's bytes and text. Linux takes any bytes in a name but
// "/" and NUL; Qt's own conversion (QFile::encodeName and decodeName) puts U+FFFD in
// place of bytes that are not UTF-8, and the text then names another file, or none. Here
// each such byte becomes a lone low surrogate, U+DC80 to U+DCFF (0xDC00 plus the byte),
// which no valid UTF-8 decodes to, so that the text converts back to the same bytes.
// Every path the application reads from the system (a command line, a folder's listing,
// a link) and every path it gives the system goes through these two. Qt's file classes
// convert as Qt does: a name that is not UTF-8 is reached only through these.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace orvel {

// The most bytes the file systems take in one name (one component of a path).
inline constexpr qsizetype MaxFileNameBytes = 255;

// The name as text: UTF-8, each byte outside a valid sequence kept as U+DC80 + (byte - 0x80).
QString decodeFileName(QByteArrayView bytes);
// The bytes the text stands for: UTF-8, each lone surrogate from U+DC80 to U+DCFF the
// byte it keeps; any other lone surrogate, which names no file, is converted as Qt does.
QByteArray encodeFileName(QStringView name);
// Whether the text holds a byte that is not UTF-8 (it cannot travel as UTF-8 text, on
// the session bus say, without losing it).
bool holdsUndecodedBytes(QStringView name);
// The name as Qt shows it, and as other programs do: each byte that is not UTF-8 as
// U+FFFD. What is shown (a window's title, a menu) is sent on as UTF-8, where a byte
// kept as a lone surrogate would become "?".
QString fileNameAsShown(QStringView name);

}  // namespace orvel
