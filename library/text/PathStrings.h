// Path strings: safe file names made from any text, names shortened to the file
// system's byte limit, path extensions, normalized paths and their relation to
// folders, the colon-separated volume form of a path, and natural compares of file
// names in which runs of digits compare by value.
#pragma once

#include "platform/Foundation.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace orvel {

// ---- file names ---------------------------------------------------------------------
// Normalized to form C, the invalid edge characters (".", "/", "~", ":") trimmed
// from both ends, then every "/", ":", "~" and NUL replaced by "-". The result may be
// empty ("..." gives ""): never join it to a folder as it stands.
void createFilename(QString& self);
QString stringByCreatingFilename(const QString& self);  // the receiver when empty

// The leading and trailing runs of ".", "/", "~" and ":" removed.
void trimInvalidFilenameCharacters(QString& self);
QString stringByTrimmingInvalidFilenameCharacters(const QString& self);  // the receiver when empty

// File names are UTF-8 bytes on disk. A name is cut at the end, one character at a
// time, until its UTF-8 form holds at most this many bytes.
inline constexpr qsizetype MaxFilenameBytes = 249;
// The longest extension the shortening operations append.
inline constexpr qsizetype MaxPathExtensionLength = 17;

// The bytes of the UTF-8 form (a lone surrogate counts the 3 bytes of U+FFFD).
qsizetype utf8Size(QStringView s);
// Cut after the last whole character that keeps the UTF-8 form within `maxBytes`;
// a surrogate pair is never split and lone surrogates become U+FFFD.
void shortenToBytes(QString& self, qsizetype maxBytes);

// Shortened to MaxFilenameBytes; lone surrogates become U+FFFD first, and a
// surrogate pair is never split.
void createFileSystemRepresentation(QString& self);
QString stringByCreatingFileSystemRepresentation(const QString& self);  // the receiver when null or empty
// Shortened so that "." and the extension still fit in MaxFilenameBytes, then given
// "." and the extension unless it already ends with exactly that. An empty or
// longer extension only shortens.
void createFileSystemRepresentationAndAppendExtension(QString& self, QStringView extension);
QString stringByCreatingFileSystemRepresentationByAppendingExtension(const QString& self, QStringView extension);

// ---- extensions -----------------------------------------------------------------------
// 1 to 17 units, every one a letter or a digit.
bool isValidPathExtension(QStringView self);
// The extension cut before the first of "?&;=#" when it is then valid, else the empty string.
QString validPathExtension(const QString& self);
// The extension appended unless the path already has it, ignoring case.
QString stringByAppendingPathExtensionIfNecessary(const QString& self, QStringView extension);
// The extension replaced, unless the path already has exactly that one.
QString stringByReplacingPathExtensionWith(const QString& self, QStringView extension);
// Whether the list holds the path's extension, ignoring case.
bool pathMatchingExtensions(const QString& self, const QStringList& extensions);
// Files have no type codes here: the same test as pathMatchingExtensions.
bool pathMatchingExtensionsOrTypes(const QString& self, const QStringList& extensionsOrTypes);

// ---- normalized paths and folders --------------------------------------------------------
// "." and empty components and trailing slashes removed, each ".." removed with the
// component before it. A relative path cannot climb above its start ("a/../../b"
// gives "b"); an absolute path keeps its root ("/" stays "/", "/../a" gives "/a").
// A leading "~" stays; symbolic links are not resolved.
QStringList standardizedPathComponents(const QString& self);
QString standardizedPath(const QString& self);

// The path relative to a folder: "/a/x/c" relative to "/a/b" is "../x/c", "/a/b/c"
// relative to "/a/b" is "./c".
QString relativePathToDirectory(const QString& self, const QString& folder);
// Whether the path's text lies in the folder's ("/a/bc" is not in "/a/b"). The test
// is on the text: standardize both first where ".." may occur.
bool pathIsInDirectory(QStringView self, QStringView folder);
// The folder part; a path ending in "/" names a folder and loses only that slash;
// "/" gives the empty string.
QString stringByDeletingFileComponent(const QString& self);

// ---- the colon-separated volume form ---------------------------------------------------------
// The root folder is the volume named RootVolumeName; "/Volumes/<name>" is the volume
// <name>. Colons in names and slashes in the volume form trade places.
inline constexpr QStringView RootVolumeName = u"Root";
// "/a/b" gives "Root:a:b"; a path without "/" is returned unchanged.
QString HFSPath(const QString& self);
// "Root:a:b" gives "/a/b"; a path starting with "~" or "/" is expanded; other text
// without ":" becomes "/" followed by it. Null for null.
QString POSIXPath(const QString& self);

// ---- natural compares of file names ------------------------------------------------------------
// Runs of ASCII digits compare by value (as unsigned 64-bit numbers, wrapping), other
// units by value after the mapping; at equal content the shorter name sorts first.
// Negative when the receiver sorts first; -1 for a null argument.
qint64 compareWithLastPathComponent(QStringView self, QStringView other);
qint64 caseInsensitiveCompareWithLastPathComponent(QStringView self, QStringView other);
qint64 nonUmlautedCaseInsensitiveCompareWithLastPathComponent(QStringView self, QStringView other);

}  // namespace orvel
