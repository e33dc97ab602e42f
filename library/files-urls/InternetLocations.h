// Internet-location files: small files that hold one URL. The form written by
// createInternetLocation is an XML property list {"URL": text} with the URL also in
// the resource fork ('TEXT' and 'url ' 256, and a 'drag' index 128) and a type code
// telling its kind; createURL writes the Windows shortcut text. resolveInternetLocation
// reads both, and a property list alone is enough (a fork may not fit, or the file
// may come from a system without forks).
//
// These files come from outside: reads are capped at MaxInternetLocationFileSize and
// the fork image is checked before use.
#pragma once

#include "files-urls/ResourceFork.h"
#include "platform/Url.h"

#include <QString>
#include <QStringList>

namespace orvel {

inline constexpr qint64 MaxInternetLocationFileSize = qint64(1) << 20;

// Writes an internet-location file for the URL (or URL text). False for a null URL, an
// empty path or URL text, or when the property list or the fork cannot be written;
// otherwise whether the type code was set.
bool createInternetLocation(const Url& url, const QString& path);
bool createInternetLocation(const QString& url, const QString& path);
// Writes "[InternetShortCut]\nURL=<text>\n" in UTF-8, atomically.
bool createURL(const Url& url, const QString& path);
bool createURL(const QString& url, const QString& path);

// Whether the quoted type ("'ilht'") is an internet-location type code or the
// extension (ignoring case) an internet-location extension; either may be null.
bool isInternetLocationExtension(const QString& extension, const QString& type);
bool isInternetLocationFile(const QString& path);
// The URL text the file holds; null when it is not an internet-location file or
// holds none.
QString resolveInternetLocation(const QString& path);
// "fileloc", "webloc", "ftploc", "mailloc", "newsloc", "vncloc" or "inetloc"; null
// for a null URL or empty text.
QString pathExtensionForInternetLocation(const Url& url);
QString pathExtensionForInternetLocation(const QString& url);
// The file types an open panel offers for internet-location files, 20 in all.
QStringList InternetLocationTypes();

}  // namespace orvel
