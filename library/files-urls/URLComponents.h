// Pieces of a URL and texts made from it: the paths with parameters and query, the
// host-and-path text that names cache files and is shown for a URL, path extension
// and last component, host labels, the folder a page lies in, comparisons of hosts
// and URL texts, the text without credentials, path-component copies, file-system
// paths, and the two standardizations of URL text (slashes collapsed, anchor cut).
//
// A null Url stands for "no URL"; a null QString for "no text".
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "files-urls/FilePaths.h"
#include "platform/Url.h"

namespace orvel {

// ---- host and paths -------------------------------------------------------------------------------
// The host as written in the URL text, for building URL text from it: escapes kept,
// an IPv6 address in its brackets; empty when the URL has none.
QString hostAsWritten(const Url& self);
// A file URL's path (empty when it has none); else the path as written, escapes kept
// (empty when absent).
QString fullPath(const Url& self);
// File URL: its path; else fullPath, then ";" and the parameters and "?" and the
// query, each when non-empty.
QString pathWithParamsAndQuery(const Url& self);
// The same, then "#" and the fragment when non-empty.
QString pathWithParamsAndQueryAndFragment(const Url& self);

// ---- standardization of URL text -------------------------------------------------------------
// Runs of "/" collapsed to one (the "//" after the scheme's ":" kept) and trailing "."
// and ".." segments removed, up to the first "?" or ";", after which nothing changes:
// "http://h//a/./.." gives "http://h/a", "file:///p" gives "file://p". The receiver
// when empty.
QString standardizedStringURL(const QString& self);
// A file URL: its standardized path; else the standardized absolute string.
QString standardizedStringURL(const Url& self);
// The text before the first "#", unless "#!/" follows (a page of a one-page site):
// then the whole text. Null for null.
QString stringURLWithoutAnchor(const QString& self);
QString stringURLWithoutAnchor(const Url& self);

// ---- texts from a URL (file URLs answer from their path) ----------------------------------------
QString absoluteStringOrPath(const Url& self);
// The resource specifier without leading "/" and, after "//", without user and
// password: "http://u:p@h:8080/a/b?x" gives "h:8080/a/b?x", "mailto:a@b.c" gives
// "a@b.c".
QString absoluteStringWithHostAndPath(const Url& self);
// The same with "/" trimmed at both ends ("http://h/a/" gives "h/a").
QString displayString(const Url& self);
// File URL: its last path component; else as displayString.
QString proposedName(const Url& self);
// The last path component, or the host when there is none; a URL whose resource
// specifier does not start with "/" (mail and the like): absoluteStringWithHostAndPath.
QString title(const Url& self);
// The extension of the path (escapes kept unless a file URL); empty when none.
QString pathExtension(const Url& self);
// The last component of the path; null when the URL has no path.
QString lastPathComponent(const Url& self);
// The host's labels; no list for a URL without host.
std::optional<QStringList> hostComponents(const Url& self);
// The absolute string without user and password (and then without port either).
QString absoluteStringWithoutUserAndPassword(const Url& self);

// ---- folders -------------------------------------------------------------------------------------
// The folder a page lies in: "http://h/d/p.html" and "http://h/d/" give "/d"; a last
// segment without extension, query or parameters is a folder itself ("http://h/d"
// gives "/d"); "/" when there is nothing else.
QString baseDirectory(const Url& self);
// The same with the folder standardized ("." and ".." resolved).
QString standardizedBaseDirectory(const Url& self);
// Whether the URL names a folder: no path, a path ending in "/" or without extension,
// and no query or parameters. False for file URLs.
bool isBaseDirectory(const Url& self);

// ---- comparisons -----------------------------------------------------------------------------------
// Two file URLs are on the same host, a file URL and another never; else the hosts
// are compared ignoring case. False for a null other.
bool isHostEqualTo(const Url& self, const Url& other);
// Equal ignoring case once both are cut before their anchors, standardized and
// stripped of trailing "/"; false when either is null.
bool isEqualToStringURL(const QString& self, const QString& other);

// ---- copies ---------------------------------------------------------------------------------------
// The URL with `component` (escaped) and "/" appended to its path; parameters, query
// and fragment stay. The URL itself for a null or empty component; no URL for one
// without a hierarchical path ("mailto:").
Url URLByAppendingPathComponent(const Url& self, const QString& component);
// The URL with its last path segment removed (its path then ends with "/"); the root
// stays. No URL for one without a hierarchical path.
Url URLByDeletingLastPathComponent(const Url& self);

// ---- file-system paths ----------------------------------------------------------------------------------
// The path with its escapes decoded; null for a URL without path.
QString fileSystemPathPOSIXStyle(const Url& self);
// The colon-separated form with the volume name ("Root:a:b" for "/a/b").
QString fileSystemPathHFSStyle(const Url& self);
// Fills the reference of the file a file URL names; false for any other URL, a missing
// file or no reference.
bool getFSRef(const Url& self, FSRef* ref);
// The file URL of a reference that still names its file; no URL otherwise.
Url URLWithFSRef(const FSRef* ref);

// ---- texts from URL text ------------------------------------------------------------------------------
// The text split at "."; no list for null or empty text.
std::optional<QStringList> hostComponents(const QString& self);
// The extension of the path part of URL text, cut before any "?", "&", ";", "=" or
// "#": "http://h/dl.php?f=a.zip" gives "zip". Null when there is none.
QString stringURLPathExtension(const QString& self);
// Whether the list holds stringURLPathExtension, ignoring case.
bool stringURLMatchingExtensions(const QString& self, const QStringList& extensions);
// "file://localhost/a" and "file:///a" give "/a" (exact case); other text as it is.
QString stringByAbbreviatingFileURL(const QString& self);

}  // namespace orvel
