// The user's standard folders and the temporary folder. The home folder is asked
// anew on every call ($HOME, else the password database); the others are looked up
// once (XDG folders) and then served from memory to every thread. A lookup that
// fails (no home at all) answers a null string and is tried again on the next call.
//
// Library and Application Support are $XDG_DATA_HOME (~/.local/share), Caches is
// $XDG_CACHE_HOME (~/.cache), Desktop and Pictures the XDG desktop and pictures
// folders (~/Desktop, ~/Pictures), and Preferences the Library folder joined with
// "Preferences".
#pragma once

#include <QString>
#include <QStringView>

namespace orvel {

QString homeDirectory();
QString libraryDirectory();
QString desktopDirectory();
QString picturesDirectory();
QString applicationSupportDirectory();
QString cachesDirectory();
QString preferencesDirectory();

// A folder joined with a relative path (one "/" between, no doubled or trailing
// slash). Null when the folder is unknown, and also when the relative path has a
// ".." component, so that no joined path leaves its folder.
QString pathInHomeDirectory(QStringView relativePath);
QString pathInLibraryDirectory(QStringView relativePath);
QString pathInApplicationSupportDirectory(QStringView relativePath);
QString pathInCachesDirectory(QStringView relativePath);
QString pathInPreferencesDirectory(QStringView relativePath);
QString pathInPicturesDirectory(QStringView relativePath);

// The fixed temporary folder, "/tmp".
QString temporaryDirectory();

// The per-user temporary folder: $TMPDIR when it is an absolute path, else "/tmp/";
// always with a final slash.
QString userTemporaryDirectory();

// Whether a path lies in a temporary place: below "/tmp" (the bare prefix counts),
// "/var/tmp/", the per-user temporary folder, or a mail attachment folder of the
// user. Null and empty paths are not temporary.
bool isTemporaryPath(const QString& path);

}  // namespace orvel
