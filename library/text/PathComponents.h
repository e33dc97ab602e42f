// The string class's basic path operations, as the rest of the library relies on
// them: components split at "/", the last component and its extension, joining,
// tilde expansion and abbreviation, and the lexical standardization of a path.
// Nothing here touches the file system.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace orvel {

// "/a//b/" gives "/", "a", "b", "/": a leading slash gives a first component "/", a
// trailing slash a last component "/", consecutive slashes no empty component.
// The empty string gives no component.
QStringList pathComponents(QStringView self);

// The last component without trailing slashes: "/a/b.txt" gives "b.txt", "/a/"
// gives "a", "/" gives "/"; "" gives "".
QString lastPathComponent(const QString& self);

// The text after the last "." of the last component, or the empty string.
QString pathExtension(const QString& self);

// The folder part: "/a/b" and "/a/b/" give "/a", "/a" gives "/", "/" stays "/",
// a name without slash gives "".
QString stringByDeletingLastPathComponent(const QString& self);

// The path without the extension of its last component (and without a trailing slash).
QString stringByDeletingPathExtension(const QString& self);

// The path with "." and the extension appended to its last component ("/a/" and
// "x" give "/a.x"); the receiver itself when it or the extension is empty.
QString stringByAppendingPathExtension(const QString& self, QStringView extension);

// The receiver, one "/" and the component, with no doubled or trailing slash; the
// component alone (tidied the same way) when the receiver is empty.
QString stringByAppendingPathComponent(const QString& self, QStringView component);

// A leading "~" or "~/" replaced by the home folder, "~name" by that user's home
// folder; the receiver itself when there is no tilde or the home is unknown.
QString stringByExpandingTildeInPath(const QString& self);

// The home folder at the start of a path abbreviated to "~"; otherwise the receiver.
QString stringByAbbreviatingWithTildeInPath(const QString& self);

// The tilde expanded, doubled and trailing slashes removed, "." components
// dropped, and in an absolute path each ".." removed with the component before
// it (never above the root). Relative paths keep their "..". Symbolic links are
// not resolved.
QString stringByStandardizingPath(const QString& self);

}  // namespace orvel
