// Property lists: the XML form read and written, the binary form read, as QVariant
// values: QVariantMap (dict), QVariantList (array), QString (string), qint64 (integer;
// quint64 above the signed range), double (real), bool (true/false), QDateTime in UTC
// (date) and QByteArray (data).
//
// Property lists arrive from outside (downloaded update lists, files dropped on the
// application), so the reader is strict about what it accepts: no document type
// with an internal subset (hence no entity declarations), no entities beyond the five
// predefined ones and character references, nesting at most PropertyListMaxDepth
// deep, and in the binary form every object reference and length checked. Anything
// else gives a null QVariant.
#pragma once

#include "platform/RegularFiles.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace orvel {

enum class PropertyListFormat { XML, Binary };

inline constexpr int PropertyListMaxDepth = 512;
// A binary list may share objects; this bounds how many objects it holds and how
// many values they expand to.
inline constexpr qint64 PropertyListMaxValues = qint64(1) << 20;
// The largest file read as a property list.
inline constexpr qint64 PropertyListMaxFileSize = qint64(64) << 20;

// The value held by XML or binary property-list data; null when the data is not a
// well-formed property list. `format`, when given, tells which form was read.
QVariant propertyListFromData(const QByteArray& data, PropertyListFormat* format = nullptr);

// Whether the value is made only of property-list kinds (so it can be written).
bool isPropertyList(const QVariant& value);

// The XML text (UTF-8) of the value; a null QByteArray when a value inside is not of a
// property-list kind. Dates are written to the second. Characters that XML cannot
// carry (control characters other than tab, line feed and carriage return, lone
// surrogates, U+FFFE and U+FFFF) are written as U+FFFD.
QByteArray xmlDataFromPropertyList(const QVariant& value);

// The property list in the regular file at `path` (at most PropertyListMaxFileSize
// bytes); null when it cannot be read or is not a property list.
QVariant propertyListFromFile(const QString& path, PropertyListFormat* format = nullptr);

// Writes the value as an XML property list (writeDataToFile, RegularFiles.h).
// Atomically: to a temporary file in the same folder, then renamed over `path`, so the
// old file stays whole until the new one is complete. `ownerOnly` makes the file
// readable and writable by its owner only.
bool writePropertyListToFile(const QVariant& value, const QString& path, bool atomically = true,
                             bool ownerOnly = false, LinkFollowing links = LinkFollowing::ToRegularFile);

}  // namespace orvel
