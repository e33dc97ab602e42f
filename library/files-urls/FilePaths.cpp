/*
 * Makes missing folders and files, writes data into them, resolves symbolic links component by
 * component and finds unused names. createPathToFile strips the last component and hands the rest
 * to createPath, which makes folders from the top down through makeFolder;
 * createPathAndWriteObject and createPathAndFile call it before touching the file. Folder tests
 * follow a final link, while tests for a taken name do not, so a dangling link still occupies its
 * name. Nothing is kept between calls except what getFSRef stores in the caller's FSRef, which
 * getPathFromFSRef checks later.
 */
#include "files-urls/FilePaths.h"

#include "files-urls/FileAttributes.h"
#include "files-urls/FileSystemCalls.h"
#include "platform/FileNames.h"
#include "platform/Foundation.h"
#include "platform/ObjectValues.h"
#include "platform/PropertyList.h"
#include "platform/RegularFiles.h"
#include "text/PathComponents.h"
#include "text/PathStrings.h"
#include "text/StringCreation.h"
#include "text/TextEncodings.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace orvel {

namespace {

bool makeFolder(const QString& path, const QVariantMap& attributes) {
    mode_t mode = 0777;
    if (attributes.contains(NSFilePosixPermissions))
        mode = mode_t(unsignedIntegerValue(attributes.value(NSFilePosixPermissions)) & 07777);
    if (::mkdir(fileSystemPath(path).constData(), mode) != 0) {
        // Another thread or process may have made it in the meantime.
        return errno == EEXIST && isDirectoryAtPath(path);
    }
    // mkdir reduces its mode by the umask, so given attributes are applied once more here. A
    // folder that someone else made first has already returned above and keeps its own.
    return attributes.isEmpty() || changeFileAttributes(attributes, path);
}

// Moves a folder, copying it whole when it lies on another file system.
bool moveFolder(const QString& from, const QString& to) {
    if (::rename(fileSystemPath(from).constData(), fileSystemPath(to).constData()) == 0) return true;
    // Only a move across file systems goes on to the copy; after any other error both places are
    // left as they were.
    if (errno != EXDEV) return false;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path source(fileSystemPath(from).toStdString()), target(fileSystemPath(to).toStdString());
    // Links are copied as links, so the copy does not pull in what they lead to.
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        fs::remove_all(target, error);
        return false;
    }
    // The copy is whole by now, so the answer is true even if parts of the source cannot be
    // removed.
    fs::remove_all(source, error);
    return true;
}

// Cuts the text to at most `units` units, never inside a surrogate pair.
void cutToUnits(QString& text, qsizetype units) {
    if (text.size() <= units) return;
    units = std::max<qsizetype>(units, 0);
    // A cut right after a high surrogate moves back by one: "ab" plus an emoji is 4 units, and
    // cutting to 3 leaves "ab".
    if (units > 0 && text.at(units - 1).isHighSurrogate()) --units;
    text.truncate(units);
}

// Drops whole characters from the end until the UTF-8 form fits.
void cutToBytes(QString& text, qsizetype bytes) {
    // An empty text ends the loop, so a zero or negative limit is harmless.
    while (!text.isEmpty() && text.toUtf8().size() > bytes) {
        qsizetype cut = text.size() - 1;
        if (cut > 0 && text.at(cut).isLowSurrogate() && text.at(cut - 1).isHighSurrogate()) --cut;
        text.truncate(cut);
    }
}

// Limits for the whole name, with number and extension, not for the base alone.
constexpr qsizetype MaxFreeNameUnits = 250;
constexpr qsizetype MaxNameBytes = 255;
constexpr int MaxLinkHops = 40;

}  // namespace

// ---- creating folders and files --------------------------------------------------------

bool createPath(const QString& path, const QVariantMap& attributes) {
    if (path.isEmpty()) return false;
    struct stat st {};
    if (statPath(path, st, true)) return S_ISDIR(st.st_mode);
    // Each prefix that ends before a slash, then the whole path: the missing ones are made.
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != u'/') continue;
        // Skips repeated slashes: "/a//b" gives the prefixes "/a" and "/a//b", and the root itself
        // is never made.
        if (path.at(i - 1) == u'/') continue;
        const QString prefix = path.left(i);
        if (statPath(prefix, st, true)) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        if (!makeFolder(prefix, attributes)) return false;
    }
    return isDirectoryAtPath(path);
}

bool createPathToFile(const QString& path, const QVariantMap& attributes) {
    if (path.isEmpty()) return false;
    return createPath(stringByDeletingLastPathComponent(path), attributes);
}

bool createPathAndWriteObject(const QVariant& object, const QString& path, bool atomically) {
    if (!object.isValid() || path.isEmpty()) return false;
    // The answer is not checked, since the write below fails by itself when the folder is missing.
    createPathToFile(path);
    switch (object.typeId()) {
    case QMetaType::QByteArray:
        return writeDataToFile(object.toByteArray(), path, atomically);
    case QMetaType::QString:
        return writeToFile(object.toString(), path, atomically, TextEncodings::UTF8);
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return writePropertyListToFile(object, path, atomically);
    default:
        return false;
    }
}

bool createFile(const QString& path) {
    if (path.isEmpty()) return false;
    // O_EXCL leaves an existing file untouched, and the EEXIST it then gives counts as success
    // below.
    int fd = ::open(fileSystemPath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return ::close(fd) == 0;
    return errno == EEXIST;
}

bool createPathAndFile(const QString& path) {
    if (path.isEmpty()) return false;
    if (fileExistsAtPath(path, false)) return true;
    createPathToFile(path);
    return createFile(path);
}

// Unlike the other createPath, this fails when anything is at the path, and makes only the last
// folder, so the parent must exist. When previousPath is a folder, that folder is moved here
// instead.
bool createPath(const QString& path, const QString& previousPath) {
    if (path.isEmpty() || fileExistsAtPath(path, false)) return false;
    if (isDirectoryAtPath(previousPath)) return moveFolder(previousPath, path);
    return ::mkdir(fileSystemPath(path).constData(), 0777) == 0;
}

// Destroys whatever is at the path, contents included, before making the folder anew.
bool createWritableTemporaryPath(const QString& path) {
    if (path.isEmpty()) return false;
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(fileSystemPath(path).toStdString()), error);
    if (!createPath(path)) return false;
    return ::access(fileSystemPath(path).constData(), W_OK) == 0;
}

// ---- writing ----------------------------------------------------------------------------------

bool writeData(const QByteArray& data, const QString& path, bool append) {
    // Null data is refused, but an empty array that is not null passes.
    if (data.isNull() || path.isEmpty()) return false;
    return writeDataInPlace(data, path, append ? InPlace::Append : InPlace::Truncate);
}

bool writeString(const QString& string, const QString& path, bool append) {
    if (string.isEmpty()) return false;
    std::optional<QByteArray> bytes = encodeText(string, encodingForTextEncoding(defaultEncoding()));
    // Text that cannot be encoded stops here, before the file is opened, so the old contents stay.
    if (!bytes) return false;
    return writeData(*bytes, path, append);
}

// ---- tests ----------------------------------------------------------------------------------

bool fileExistsAtPath(const QString& path, bool traverseLink) {
    struct stat st {};
    return statPath(path, st, traverseLink);
}

bool isSymbolicLinkAtPath(const QString& path) {
    struct stat st {};
    return statPath(path, st, false) && S_ISLNK(st.st_mode);
}

bool isDirectoryAtPath(const QString& path) {
    struct stat st {};
    return statPath(path, st, true) && S_ISDIR(st.st_mode);
}

// ---- file-system references ----------------------------------------------------------------

bool getFSRef(FSRef* ref, const QString& path) {
    if (!ref || path.isEmpty()) return false;
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(fileSystemPath(path).constData(), nullptr), &std::free);
    if (!real) return false;
    struct stat st {};
    if (::stat(real.get(), &st) != 0) return false;
    ref->path = orvel::decodeFileName(real.get());
    ref->device = st.st_dev;
    ref->inode = st.st_ino;
    return true;
}

bool getFSSpec(FSSpec*, const QString&) { return false; }

QString getPathFromFSRef(const FSRef* ref) {
    if (!ref || ref->path.isEmpty() || fileSystemPath(ref->path).size() > 4096) return QString();
    struct stat st {};
    // The path must still lead to the same device and inode: a file since replaced by another at
    // that path gives null. A moved item is not searched for.
    if (!statPath(ref->path, st, true) || st.st_dev != ref->device || st.st_ino != ref->inode) return QString();
    return ref->path;
}

// ---- aliases and links ------------------------------------------------------------------------

bool isAliasFileAtPath(const QString& path, bool* isDirectory) {
    if (isDirectory) *isDirectory = isDirectoryAtPath(path);
    return false;
}

// No file counts as an alias here, so the path comes back unchanged; only isDirectory is filled
// in, following links.
QString resolveAlias(const QString& path, bool, bool* isDirectory) {
    if (isDirectory) *isDirectory = isDirectoryAtPath(path);
    return path;
}

// Walks the components from pending to done, putting a link's target back into pending. With
// "/a/l" linking to "../b", "/a/l/x" drops l, then ".." drops a, and the result is "/b/x". Missing
// components are kept as text.
QString resolveLink(const QString& path) {
    if (path.isEmpty()) return path;
    const QString expanded = stringByExpandingTildeInPath(path);
    bool absolute = expanded.startsWith(u'/');
    // Components still to walk, the next one last.
    QStringList pending;
    const QStringList parts = expanded.split(u'/', Qt::SkipEmptyParts);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.append(*it);
    QStringList done;
    auto joined = [&](const QStringList& components) {
        return (absolute ? QStringLiteral("/") : QString()) + components.join(u'/');
    };
    int hops = 0;
    while (!pending.isEmpty()) {
        const QString component = pending.takeLast();
        if (component == u".") continue;
        if (component == u"..") {
            // Links in done are already replaced, so dropping the last component gives the real
            // parent. Above the root ".." vanishes; a relative path keeps it, as in "../x".
            if (!done.isEmpty() && done.last() != u"..") done.removeLast();
            else if (!absolute) done.append(component);
            continue;
        }
        done.append(component);
        const QString partial = joined(done);
        struct stat st {};
        if (!statPath(partial, st, false) || !S_ISLNK(st.st_mode)) continue;
        // Links that form a cycle would never empty pending; past 40 hops the original path is
        // returned, tilde unexpanded.
        if (++hops > MaxLinkHops) return path;
        char target[PATH_MAX];
        ssize_t length = ::readlink(fileSystemPath(partial).constData(), target, sizeof target);
        // readlink cuts a long target without an error and adds no terminator, so a filled buffer
        // counts as a failure.
        if (length <= 0 || size_t(length) >= sizeof target) return path;
        const QString link = orvel::decodeFileName(QByteArray(target, length));
        done.removeLast();
        if (link.startsWith(u'/')) {
            // An absolute target restarts from the root, even when the path began as a relative
            // one.
            done.clear();
            absolute = true;
        }
        const QStringList linkParts = link.split(u'/', Qt::SkipEmptyParts);
        for (auto it = linkParts.rbegin(); it != linkParts.rend(); ++it) pending.append(*it);
    }
    if (done.isEmpty()) return absolute ? QStringLiteral("/") : QStringLiteral(".");
    return joined(done);
}

QString stringByResolvingLinkOfPath(const QString& self) { return resolveLink(self); }

QString stringByResolvingLinksInPath(const QString& self) {
    // No file is an alias here, so the rebuilt path is the resolved one, standardized.
    QString rebuilt = emptyString;
    for (const QString& component : standardizedPathComponents(resolveLink(self)))
        rebuilt = stringByAppendingPathComponent(rebuilt, component);
    return rebuilt;
}

// ---- free names ---------------------------------------------------------------------------------

QString nonExistingFilenameAtPath(const QString& path) {
    // The name is only found free, not reserved; a link counts as taken even if its target is
    // missing.
    if (path.isEmpty() || !fileExistsAtPath(path, false)) return path;
    const QString folder = stringByDeletingLastPathComponent(path);
    const QString name = lastPathComponent(path);
    const QString extension = pathExtension(name);
    QString base = stringByDeletingPathExtension(name);
    // The added 1 is the dot before the extension.
    const qsizetype extensionUnits = extension.isEmpty() ? 0 : extension.size() + 1;
    const qsizetype extensionBytes = extension.isEmpty() ? 0 : extension.toUtf8().size() + 1;
    for (qint64 n = 1;; ++n) {
        const QString suffix = QStringLiteral("-%1").arg(n);
        // The base stays cut for the following numbers.
        cutToUnits(base, MaxFreeNameUnits - suffix.size() - extensionUnits);
        // The suffix is ASCII, so its units equal its bytes. For 300 "é" with ".txt" and "-1", the
        // unit limit leaves 244 letters, or 488 bytes; the byte limit of 249 then leaves 124.
        cutToBytes(base, MaxNameBytes - suffix.size() - extensionBytes);
        // The number goes before the extension: "report.txt" becomes "report-1.txt".
        QString candidateName = base + suffix;
        if (!extension.isEmpty()) candidateName += u'.' + extension;
        const QString candidate = stringByAppendingPathComponent(folder, candidateName);
        if (!fileExistsAtPath(candidate, false)) return candidate;
    }
}

}  // namespace orvel
