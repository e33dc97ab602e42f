// Canonical forms of URLs. The first kind makes URL text comparable: it strips what
// makes equal pages look different (session identifiers, tracking and empty
// parameters, index-page names, anchors, a leading "www" label, the https scheme,
// letter case, trailing slashes). The second derives the relative file path under
// which a page is kept when a site is mirrored into a folder.
//
// The mirror paths are a stored format: the host turned around (top-level domain
// first), the path components, "index.html" for folder URLs, and every component
// kept to 250 units (with the room an appended extension needs) by cutting it and
// appending the CRC32 of the whole component as 8 lower-case hex digits. Names on
// disk are also kept to 255 UTF-8 bytes: a component over that is cut further, by
// whole characters, before its CRC. No mirror path leaves its folder; an operation
// answers null rather than a path outside it.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/Foundation.h"
#include "platform/Url.h"

namespace orvel {

// The file name of a folder URL's page: "index.html".
QString defaultPathComponent();

// ---- hosts turned around ------------------------------------------------------------------------------
// "W.H.A" gives "a.h.w"; empty labels stay ("a..b" gives "b..a"); null for empty text.
QString invertedHost(const QString& self);
// The host's labels in lower case, top-level domain first, empty ones dropped. With a
// maximum M (0 or NotFound: no limit) the labels from the M-th on are joined with "."
// into one last component: "w.d.c.b.a" with 2 gives "a" and "b.c.d.w".
QStringList invertedHostComponents(const QString& self, quint64 maxComponents = NotFound);
// The path with those components appended; the path itself when there is none, null
// for a null path.
QString stringByAppendingInvertedHostComponents(const QString& self, quint64 maxComponents, const QString& path);
QString stringByAppendingInvertedHostComponentsToPath(const QString& self, const QString& path);

QString invertedHost(const Url& self);                                          // null without host
QStringList invertedHostComponents(const Url& self, quint64 maxComponents = NotFound);  // empty without host

// ---- comparable URL text ---------------------------------------------------------------------------------
// The text after the scheme's ":" and the "/" that follow it ("mailto:x" gives "x");
// the receiver when a "/", ";" or "?" comes before any ":".
QString stringURLWithoutScheme(const QString& self);
// A last "/index.html" (".htm", ".shtml", ".php", ".asp" ...) cut off, ignoring case.
QString stringURLByRemovingIndexPages(const QString& self);
// Parameters without a value removed ("p?a=&b=1" gives "p?b=1"), then "?&" made "?".
QString stringURLByRemovingEmptyParams(const QString& self);
// The parameter `name` (with its "=") removed, ignoring case, while its first
// occurrence follows "&", ";" or "?". The delimiter in front stays unless the
// parameter was the last one.
QString stringURLByRemovingQueryParam(const QString& self, const QString& name);
// The "utm_" tracking parameters removed.
QString stringURLByRemovingAnalytics(const QString& self);
// Session identifiers and the page kind's noise parameters removed, one per pass,
// then the text cut after "/login", "/register" or ".html?widgetType=" pages' names.
QString stringURLByRemovingSessionIDs(const QString& self);
// Escapes of the restricted set decoded, the anchor cut (with `anchors`), slashes
// standardized, the chosen removals made, a leading "www." label and the https scheme
// dropped (to "http:"), trailing "/" trimmed and the whole text lower-cased.
QString simplifiedStringURLByRemovingSessionIDs(const QString& self, bool sessionIDs, bool analytics,
                                                bool indexPages, bool emptyParams, bool anchors);
QString simplifiedStringURL(const QString& self);

// The same on a URL's absolute string; a file URL answers its standardized path.
QString stringURLByRemovingSessionIDs(const Url& self);
QString stringURLByRemovingEmptyParams(const Url& self);
QString stringURLByRemovingAnalytics(const Url& self);
QString stringURLByRemovingIndexPages(const Url& self);
QString simplifiedStringURL(const Url& self);
QString simplifiedStringURLByRemovingSessionIDs(const Url& self, bool sessionIDs, bool analytics, bool indexPages,
                                                bool emptyParams, bool anchors);
QString stringURLByRemovingQueryParam(const Url& self, const QString& name);

// ---- mirror paths ---------------------------------------------------------------------------------------
// `folder` (may be empty: a relative path), the inverted host components (at most
// `maxHostComponents`), the path components (lower-cased with `caseInsensitive`) with
// parameters and query kept in the last one ("/" in them made "-"; with
// `removeSessionIDs` put through stringURLByRemovingSessionIDs, and "?page=main.php"
// dropped), "index.html" for a folder URL, all after the `maxPathComponents`-th
// component joined with "-", and `pathExtension` appended. A file URL gives its path's
// components. Null for an extension of 242 units or more (it leaves no room for a cut
// component), or when no component is left.
QString invertedPathRelativeToDirectory(const Url& self, const QString& folder, bool removeSessionIDs,
                                        const QString& pathExtension, quint64 maxHostComponents,
                                        quint64 maxPathComponents, bool caseInsensitive);
QString invertedPathRelativeToDirectory(const Url& self, const QString& folder);
QString invertedPathRelativeToDirectory(const Url& self, const QString& folder, const QString& pathExtension);

// `folder`, the host as one component ("/" in it made "-"; none for "", "." or ".."),
// then the standardized path with parameters and query ("/" in them made "-") and
// "index.html" for a folder URL (with `addDefaultPathComponent`) or an empty path.
// With `simplified` the path, parameters and query become a single file name. A file
// URL gives the folder and its standardized path. Null for a URL without host (other
// than a file URL), or for a result that would not lie inside the folder.
QString pathRelativeToDirectory(const Url& self, const QString& folder, bool simplified,
                                bool addDefaultPathComponent = true);

}  // namespace orvel
