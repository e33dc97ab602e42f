// Extended attributes of files: text values (UTF-8 bytes with a closing NUL) by
// name, and the raw bytes of the attributes this library keeps for itself.
//
// Linux names every attribute in a namespace. The names callers use here are bare
// ("xdg.comment"); they live in the "user." namespace ("user.xdg.comment"), and the
// lists give the user attributes back without that prefix (attributes of other
// namespaces are not listed). A file system that refuses user attributes answers
// as if the attribute could not be read or written (null, false).
//
// The text operations follow symbolic links.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace orvel {

// The text of an attribute, read by its name as the system knows it ("user.x").
// Null when the attribute is missing or empty, cannot be read, or its bytes up to
// the first NUL are not UTF-8.
QString createStringWithExtendedAttribute(const char* path, const char* name);

// The text value of a named attribute; null for a null or empty name or path, a
// missing attribute or a value that is not UTF-8.
QString extendedAttributeNamed(const QString& name, const QString& path);

// Writes the value as its UTF-8 bytes and a NUL; a null or empty value removes the
// attribute (removing a missing one succeeds). False for a null or empty name or path,
// or when the system refuses.
bool setExtendedAttribute(const QString& value, const QString& name, const QString& path);

// The names of the file's user attributes in the order the system lists them;
// nullopt for a null or empty path, a path without attributes, or failure.
std::optional<QStringList> namesOfExtendedAttributesAtPath(const QString& path);

// Name to text value of every user attribute whose value reads as text; nullopt
// when there is none.
std::optional<QVariantMap> extendedAttributesAtPath(const QString& path);

// ---- the attributes the library keeps for itself --------------------------------------
// Type and creator codes with the Finder flags (a 32-byte Finder information record).
inline constexpr char FinderInfoAttribute[] = "user.orvel.finder-info";
// The resource-fork image.
inline constexpr char ResourceForkAttribute[] = "user.orvel.resource-fork";
// A creation date that was set (Linux keeps the birth time but cannot change it).
inline constexpr char CreationDateAttribute[] = "user.orvel.creation-date";
// The file's comment, as the desktop's file managers keep it.
inline constexpr char CommentAttribute[] = "user.xdg.comment";

// The largest value the system stores for one attribute.
inline constexpr qsizetype MaxExtendedAttributeSize = 65536;

// The raw bytes of an attribute by its system name, of the path's own entry when a
// final link is not traversed; nullopt when it is missing or cannot be read, and then
// `error` (when given) receives the system's reason (ENODATA: missing).
std::optional<QByteArray> extendedAttributeData(const QString& path, const char* name, bool traverseLink = true,
                                                int* error = nullptr);
// Writes (or, with nullopt, removes) the raw bytes, links followed; removing a missing
// attribute succeeds. False when the system refuses, e.g. the value does not fit.
bool setExtendedAttributeData(const QString& path, const char* name, const std::optional<QByteArray>& data);

}  // namespace orvel
