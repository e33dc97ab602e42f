// The few system-call helpers the file operations of this folder share: paths in
// the form the system takes them, the stat of a path or of what it leads to, and
// account names (whole writes, writeAll, come from RegularFiles.h).
#pragma once

#include "platform/FileNames.h"
#include "platform/RegularFiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvel {

inline QByteArray fileSystemPath(const QString& path) { return orvel::encodeFileName(path); }

// The status of the path's entry, or of what a final link leads to; false for an empty
// path or one the system cannot reach.
inline bool statPath(const QString& path, struct stat& st, bool traverseLink) {
    if (path.isEmpty()) return false;
    const QByteArray p = fileSystemPath(path);
    return (traverseLink ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st)) == 0;
}

// The user's name in the password database; null when it has no entry.
QString accountName(uid_t uid);

}  // namespace orvel
