// What someone may have put at a path before a write: symbolic links leading out of
// the test's folder (to a file, nowhere, a pipe, a folder, an endless device) and a
// pipe or a folder in the file's own place. A snapshot of a folder then shows that nothing in it changed.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ostream>

namespace testsupport {

enum class Planted { LinkToFile, DanglingLink, LinkToPipe, LinkToFolder, LinkToDevice, Pipe, Folder };

inline const char* describe(Planted planted) {
    switch (planted) {
    case Planted::LinkToFile: return "a link to a file outside";
    case Planted::DanglingLink: return "a link that leads nowhere";
    case Planted::LinkToPipe: return "a link to a pipe outside";
    case Planted::LinkToFolder: return "a link to a folder outside";
    case Planted::LinkToDevice: return "a link to /dev/zero";
    case Planted::Pipe: return "a pipe";
    case Planted::Folder: return "a folder";
    }
    return "";
}

// The file a planted link to a file leads to, in `outside`; it holds "kept".
inline QString keptFile(const QString& outside) { return outside + QStringLiteral("/kept"); }

// Puts the thing at `path`; what a link leads to is made in the folder `outside`.
inline bool plant(Planted planted, const QString& path, const QString& outside) {
    auto symlinkTo = [&](const QString& target) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
    };
    switch (planted) {
    case Planted::LinkToFile: {
        QFile kept(keptFile(outside));
        return kept.open(QIODevice::WriteOnly) && kept.write("kept") == 4 && kept.flush() && symlinkTo(kept.fileName());
    }
    case Planted::DanglingLink: return symlinkTo(outside + QStringLiteral("/missing"));
    case Planted::LinkToPipe:
        return ::mkfifo(QFile::encodeName(outside + QStringLiteral("/pipe")).constData(), 0600) == 0 &&
               symlinkTo(outside + QStringLiteral("/pipe"));
    case Planted::LinkToFolder:
        return QDir().mkpath(outside + QStringLiteral("/folder")) && symlinkTo(outside + QStringLiteral("/folder"));
    case Planted::LinkToDevice: return symlinkTo(QStringLiteral("/dev/zero"));
    case Planted::Pipe: return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Planted::Folder: return QDir().mkpath(path);
    }
    return false;
}

// Every entry below the folder (links not followed), by its path inside the folder,
// with its kind, and a file's bytes or a link's target.
inline QMap<QString, QString> folderSnapshot(const QString& folder) {
    QMap<QString, QString> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray name = QFile::encodeName(path);
        struct stat st {};
        QString what = QStringLiteral("missing");
        if (::lstat(name.constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                char target[PATH_MAX];
                const ssize_t length = ::readlink(name.constData(), target, sizeof target);
                what = QStringLiteral("link to ") + QFile::decodeName(QByteArray(target, length < 0 ? 0 : length));
            } else if (S_ISREG(st.st_mode)) {
                QFile file(path);
                what = QStringLiteral("file: ") + QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
            } else {
                what = S_ISDIR(st.st_mode) ? QStringLiteral("folder") : S_ISFIFO(st.st_mode) ? QStringLiteral("pipe")
                                                                                             : QStringLiteral("other");
            }
        }
        entries.insert(path.mid(folder.size()), what);
    }
    return entries;
}

}  // namespace testsupport

// A snapshot prints as its entries, one "path: what" each.
inline void PrintTo(const QMap<QString, QString>& entries, std::ostream* os) {
    *os << '{';
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        *os << (it == entries.cbegin() ? "" : ", ") << it.key().toStdString() << ": " << it.value().toStdString();
    *os << '}';
}
