// Zip archives of files and folders, made and unpacked in this process. Entries keep
// names, folders, symbolic links (as links), permissions and modification dates;
// extended attributes and resource forks are left out. Names starting with "-" are
// plain names here: no tool reads them.
//
// Unpacking never writes outside the destination: an entry named with "..", an
// absolute name, or a path through a symbolic link is refused and the rest is
// unpacked; the answer is then false.
#pragma once

#include <QString>
#include <QStringList>

namespace orvel {

// A zip of the file or folder at `path`, written (in place of the file that was there)
// at `toPath`; a symbolic link at `toPath` is refused, never followed. With `keepParent` the entry names start with the item's own name; without
// it a folder's entries are named relative to the folder itself. False for empty paths
// or a missing item.
bool compressFileAtPath(const QString& path, const QString& toPath, bool keepParent = false);

// Unpacks the zip at `path` into the folder `toPath`, made when missing.
bool decompressFileAtPath(const QString& path, const QString& toPath);

// A zip of the named items of `inDirectory` (folders with everything in them), the
// entries named relative to that folder. Without `append` the archive is made anew;
// with it the items are added to the archive at `toPath`, replacing entries of the
// same name (a symbolic link there is refused). The archive is written whole beside
// its path and then put in its place.
// False for an empty list, empty paths, a missing folder, a name that would leave the
// folder, or when none of the names exists.
bool compressFiles(const QStringList& names, const QString& inDirectory, const QString& toPath, bool append = false);

}  // namespace orvel
