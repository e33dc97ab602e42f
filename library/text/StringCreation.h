// Strings made from one unit, from bytes and from files in a text encoding, and
// written back to files; the library-wide default text encoding.
//
// Encodings are the string class's numbers (TextEncoding, 4 is UTF-8). Decoding
// stops at the first invalid byte sequence and answers a null string; encoding
// fails on a unit the encoding cannot hold. Read and write errors are not passed
// on: the result (a null string or false) tells.
#pragma once

#include "platform/Foundation.h"
#include "text/TextEncodings.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>

namespace orvel {

QString stringWithCharacter(unichar c);

// `length` bytes decoded (no terminating NUL needed); null when they are not valid
// in the encoding or no encoding is given.
QString stringWithCString(const char* bytes, qsizetype length, TextEncoding encoding);
// The bytes up to the first NUL decoded; null for a null pointer or invalid bytes.
QString stringWithNullTerminatedCString(const char* bytes, TextEncoding encoding);
QString stringWithData(const QByteArray& data, TextEncoding encoding);

// Files larger than this are not read into a string.
inline constexpr qint64 MaxTextFileSize = qint64(256) << 20;

// The bytes of a text file; null when it is no regular file (a pipe, a device, a
// folder), can't be read or is larger than MaxTextFileSize.
QByteArray textFileData(const QString& path);

// A text file. With an encoding given, the file is read in that encoding only
// (null when its bytes are not valid in it). With none given (0 or 0xFFFFFFF0 and
// above), the encoding is detected: a byte-order mark (UTF-32 before UTF-16, then
// UTF-8), else strict UTF-8; when that fails every byte is read as Latin-1 and the
// used encoding is TextEncodings::Invalid. `usedEncoding`, when given, receives the
// encoding passed, then the one detected.
QString stringWithContentsOfFile(const QString& path, TextEncoding encoding, TextEncoding* usedEncoding = nullptr);

TextEncoding defaultEncoding();
void setDefaultEncoding(TextEncoding encoding);

// Write the receiver to a file in an encoding; true when the file was written.
// An atomic write goes to a temporary file that replaces the old one only when it
// is complete, so a failed write leaves the old file whole; other writes write in place.
// Either goes only to a regular file, through a link to one (writeDataToFile).
bool writeToFile(const QString& self, const QString& path, bool atomically, TextEncoding encoding);
// The same in the default, the fastest or the smallest encoding of the receiver;
// `usedEncoding` receives the encoding before the write, whether it succeeds or not.
bool writeToFileUsingDefaultEncoding(const QString& self, const QString& path, bool atomically,
                                     TextEncoding* usedEncoding);
bool writeToFileUsingFastestEncoding(const QString& self, const QString& path, bool atomically,
                                     TextEncoding* usedEncoding);
bool writeToFileUsingSmallestEncoding(const QString& self, const QString& path, bool atomically,
                                      TextEncoding* usedEncoding);

// The string's fastest encoding: UTF-16 (its storage). Its smallest: ASCII, else
// Latin-1, else the smaller of UTF-8 and UTF-16.
TextEncoding fastestEncoding(QStringView self);
TextEncoding smallestEncoding(QStringView self);

// The strings joined with "." up to the first null one ("a", "b", "c" give
// "a.b.c"); null when the first is null or the list is empty.
QString stringWithComponents(std::initializer_list<QString> components);

// Whether every byte is below 0x80; true for empty data.
bool isAsciiString(const QByteArray& data);

}  // namespace orvel
