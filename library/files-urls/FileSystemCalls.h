// The few system-call helpers the file operations of this folder share: paths in
// the form the system takes them, and the stat of a path or of what it leads to.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace orvel {

inline QByteArray fileSystemPath(const QString& path) { return QFile::encodeName(path); }

// The status of the path's entry, or of what a final link leads to; NO for an empty
// path or one the system cannot reach.
inline bool statPath(const QString& path, struct stat& st, bool traverseLink) {
    if (path.isEmpty()) return false;
    const QByteArray p = fileSystemPath(path);
    return (traverseLink ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st)) == 0;
}

}  // namespace orvel
