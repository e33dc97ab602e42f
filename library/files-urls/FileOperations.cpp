#include "files-urls/FileOperations.h"

#include "files-urls/DirectoryListings.h"
#include "files-urls/FileAttributes.h"
#include "files-urls/FilePaths.h"
#include "files-urls/FileSystemCalls.h"
#include "platform/Log.h"
#include "platform/ObjectValues.h"
#include "platform/PropertyList.h"
#include "text/PathComponents.h"
#include "text/StandardFolders.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

namespace orvel {

namespace {

const QString UserNameKey = QStringLiteral("userName");
const QString ProcessNumberKey = QStringLiteral("processNumber");
constexpr OSType BusyTypeCode = fourCharCode("brok");
constexpr quint16 CustomIconFlag = 0x400;

// The login name of the effective user, from the password database: the terminal's
// login record is missing where no terminal is.
QString currentUserName() { return accountName(::geteuid()); }

}  // namespace

int createFileExclusively(const QString& path, const QByteArray& data) {
    if (path.isEmpty()) return ENOENT;
    const QString parent = stringByDeletingLastPathComponent(path);
    const int folder =
        ::open(parent.isEmpty() ? "." : fileSystemPath(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno;
    const int error = createFileExclusively(folder, lastPathComponent(path), data);
    ::close(folder);
    return error;
}

int createFileExclusively(int folder, const QString& name, const QByteArray& data) {
    if (name.isEmpty() || name.contains(u'/')) return EINVAL;
    const QByteArray finalName = fileSystemPath(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temporary =
            fileSystemPath(u'.' + name + QStringLiteral(".%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                                                    QLatin1Char('0')));
        const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        int error = writeAll(fd, data) ? 0 : errno;
        if (::close(fd) != 0 && !error) error = errno;
        if (!error && ::linkat(folder, temporary.constData(), folder, finalName.constData(), 0) != 0) {
            error = errno;
            // A file system without hard links: the name is claimed by an empty file
            // made exclusively, and the whole file then takes its place.
            if (error != EEXIST && error != ENOENT && error != ENOTDIR && error != EACCES) {
                const int claim =
                    ::openat(folder, finalName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
                if (claim < 0) {
                    error = errno;
                } else {
                    ::close(claim);
                    error = ::renameat(folder, temporary.constData(), folder, finalName.constData()) == 0 ? 0 : errno;
                    if (!error) return 0;
                    ::unlinkat(folder, finalName.constData(), 0);
                }
            }
        }
        ::unlinkat(folder, temporary.constData(), 0);
        return error;
    }
    return EEXIST;
}

namespace {

// Moves an item where nothing is. The file system's own no-replace rename first;
// where it refuses the flag, a file is linked and then unlinked, and a folder takes
// the place of an empty folder made for it (making it fails while the name is
// taken). Across file systems the item is copied and the original removed.
bool moveWithoutReplacing(const QString& from, const QString& to) {
    if (from.isEmpty() || to.isEmpty()) return false;
    const QByteArray source = fileSystemPath(from), target = fileSystemPath(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
    const int error = errno;
    struct stat st {};
    if (::lstat(source.constData(), &st) != 0) return false;
    if (error == EINVAL || error == ENOSYS) {
        if (S_ISDIR(st.st_mode)) {
            if (::mkdir(target.constData(), 0700) != 0) return false;
            if (::rename(source.constData(), target.constData()) == 0) return true;
            ::rmdir(target.constData());
            return false;
        }
        if (::link(source.constData(), target.constData()) == 0) return ::unlink(source.constData()) == 0;
        if (errno != EXDEV) return false;
    } else if (error != EXDEV) {
        return false;
    }
    if (fileExistsAtPath(to, false)) return false;
    if (!copyPath(from, to)) {
        removePath(to);
        return false;
    }
    return removePath(from);
}

QString backupPath(const QString& path, int number) { return path + QStringLiteral(".%1").arg(number); }

// Changes the inode flags under `mask` to those of `flags`. Only files and folders
// are opened: on a device the same request would go to its driver.
bool changeInodeFlags(const QString& path, int flags, int mask, int* current = nullptr) {
    struct stat st {};
    if (!statPath(path, st, true) || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return false;
    const int fd = ::open(fileSystemPath(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    int value = 0;
    bool ok = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) &&
              ::ioctl(fd, FS_IOC_GETFLAGS, &value) == 0;
    if (ok && current) *current = value;
    const int changed = (value & ~mask) | (flags & mask);
    if (ok && mask && changed != value) ok = ::ioctl(fd, FS_IOC_SETFLAGS, &changed) == 0;
    ::close(fd);
    return ok;
}

// A descriptor, closed with its holder.
struct FileHandle {
    int fd;
    explicit FileHandle(int descriptor) : fd(descriptor) {}
    FileHandle(FileHandle&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    FileHandle& operator=(FileHandle&&) = delete;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

bool hasDotComponent(const QString& path) {
    for (QStringView component : QStringView(path).split(u'/'))
        if (component == u"." || component == u"..") return true;
    return false;
}

}  // namespace

// ---- lock files --------------------------------------------------------------------------

QString lockFileAtPath(const QString& path, bool override) {
    if (path.isEmpty()) return QString();
    const QString lockPath = path + QStringLiteral(".lock");
    // Lock files lie beside documents in shared folders, where anyone may have put a
    // link in their place: a link there is neither read nor written through, and the
    // lock is not taken.
    struct stat st {};
    if (statPath(lockPath, st, false) && S_ISLNK(st.st_mode)) {
        logFormat(u"Lock not taken: %@ is a symbolic link, which is not followed here", loggableText(lockPath));
        return QString();
    }
    auto isHeld = [&] { return propertyListFromFile(lockPath).typeId() == QMetaType::QVariantMap; };
    const QByteArray lock = xmlDataFromPropertyList(
        QVariantMap{{UserNameKey, currentUserName()}, {ProcessNumberKey, qint64(::getpid())}});
    createPathToFile(lockPath);
    auto replace = [&] {
        return writeDataToFile(lock, lockPath, true, false, LinkFollowing::Never) ? lockPath : QString();
    };
    if (override) return replace();
    if (isHeld()) return QString();
    // A free lock goes to one taker only; what is found in its place is read again,
    // since another taker may have just made it.
    const int error = createFileExclusively(lockPath, lock);
    if (!error) return lockPath;
    if (error != EEXIST || isHeld()) return QString();
    return replace();
}

bool unlockFileAtPath(const QString& lockPath) {
    if (lockPath.isEmpty()) return false;
    const QVariant lock = propertyListFromFile(lockPath);
    if (lock.typeId() != QMetaType::QVariantMap) return false;
    const QVariant user = lock.toMap().value(UserNameKey);
    const QVariant process = lock.toMap().value(ProcessNumberKey);
    if (!isStringValue(user) || user.toString() != currentUserName() || !isNumberValue(process)) return false;
    if (qint32(integerValue(process)) != qint32(::getpid())) return false;
    return unlinkFileAtPath(lockPath);
}

// ---- numbered backups ----------------------------------------------------------------------

bool archivePath(const QString& path, int numberOfArchives) {
    if (numberOfArchives <= 0 || !fileExistsAtPath(path, false)) return true;
    // No backup 0 yet: nothing to shift.
    if (moveWithoutReplacing(path, backupPath(path, 0))) return true;
    for (int k = numberOfArchives - 1; fileExistsAtPath(backupPath(path, k), false); ++k) removePath(backupPath(path, k));
    for (int k = numberOfArchives - 1; k >= 1; --k) moveWithoutReplacing(backupPath(path, k - 1), backupPath(path, k));
    return moveWithoutReplacing(path, backupPath(path, 0));
}

QStringList archivedPaths(const QString& path) {
    if (path.isEmpty() || !fileExistsAtPath(path, false)) return {};
    QStringList paths{path};
    for (int k = 0; fileExistsAtPath(backupPath(path, k), false); ++k) paths.append(backupPath(path, k));
    return paths;
}

// ---- removal ---------------------------------------------------------------------------------

bool removePath(const QString& path) {
    if (path.isEmpty()) return false;
    std::error_code error;
    // Removes a link itself, never what it leads to.
    std::filesystem::remove_all(std::filesystem::path(fileSystemPath(path).toStdString()), error);
    if (!error && !fileExistsAtPath(path, false)) return true;
    struct stat st {};
    if (!statPath(path, st, true)) return true;
    if (unlinkFileAtPath(path)) return true;
    logFormat(u"Couldn't remove path %@", path);
    return false;
}

bool unlinkFileAtPath(const QString& path) {
    if (path.isEmpty()) return false;
    return ::unlink(fileSystemPath(path).constData()) == 0;
}

bool _rmdir(const QString& path) {
    if (path.isEmpty()) return false;
    return ::rmdir(fileSystemPath(path).constData()) == 0;
}

bool removeEmptyDirectoryAtPath(const QString& path) {
    struct stat st {};
    if (!statPath(path, st, false) || !S_ISDIR(st.st_mode)) return false;
    unlinkFileAtPath(stringByAppendingPathComponent(path, u".DS_Store"));
    return _rmdir(path);
}

bool removeEmptyDirectoriesInside(const QString& root, const QString& startingAtPath) {
    if (root.isEmpty() || startingAtPath.isNull()) return false;
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    QString folder = startingAtPath;
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    if (!folder.startsWith(prefix) || hasDotComponent(folder)) return false;
    const QStringList names = folder.mid(prefix.size()).split(u'/', Qt::SkipEmptyParts);
    if (names.isEmpty()) return false;
    // Every folder from the root down is opened without following a link and kept
    // open, and the removals name entries of those very folders: a link on the way,
    // also one put there meanwhile, never leads a removal out of the root.
    std::vector<FileHandle> folders;
    folders.reserve(size_t(names.size()) + 1);
    folders.emplace_back(::open(fileSystemPath(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const QString& name : names) {
        if (folders.back().fd < 0) return false;
        folders.emplace_back(::openat(folders.back().fd, fileSystemPath(name).constData(),
                                      O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (folders.back().fd < 0) return false;
    for (qsizetype k = names.size(); k >= 1; --k) {
        ::unlinkat(folders[size_t(k)].fd, ".DS_Store", 0);
        if (::unlinkat(folders[size_t(k - 1)].fd, fileSystemPath(names[k - 1]).constData(), AT_REMOVEDIR) != 0) break;
    }
    return true;
}

void directory(const QString& path, const QStringList& removeFiles) {
    if (path.isNull()) return;
    for (const QString& name : removeFiles) {
        const QString entry = stringByAppendingPathComponent(path, name);
        if (fileExistsAtPath(entry, false) && removePath(entry)) didRemoveFile(entry);
    }
}

void didRemoveFile(const QString& path) { logFormat(u"Removed: %@", path); }

// ---- flags ---------------------------------------------------------------------------------------

bool isFileLockedAtPath(const QString& path) {
    if (!fileExistsAtPath(path, false)) return false;
    return isFileImmutableAtPath(path) || (filePosixPermissions(path) & 0600) < 0600;
}

bool setFileLocked(bool flag, const QString& path) {
    const quint64 permissions = filePosixPermissions(path);
    if (flag) {
        if (!changeFileAttributes({{NSFilePosixPermissions, permissions & ~quint64(0200)}}, path)) return false;
        // Where this process may not set the flag, the permission alone locks.
        setFileImmutable(true, path);
        return true;
    }
    if (isFileImmutableAtPath(path) && !setFileImmutable(false, path)) return false;
    return changeFileAttributes({{NSFilePosixPermissions, permissions | 0600}}, path);
}

bool isFileImmutableAtPath(const QString& path) {
    int flags = 0;
    return changeInodeFlags(path, 0, 0, &flags) && (flags & FS_IMMUTABLE_FL);
}

bool setFileImmutable(bool flag, const QString& path) {
    return changeInodeFlags(path, flag ? FS_IMMUTABLE_FL : 0, FS_IMMUTABLE_FL);
}

bool isFileBusyAtPath(const QString& path) { return fileHFSTypeCode(path) == BusyTypeCode; }

bool setFileBusy(bool flag, const QString& path) { return setFileHFSTypeCode(flag ? BusyTypeCode : 0, path); }

// ---- other ------------------------------------------------------------------------------------------

bool existsCustomIconForPath(const QString& path) {
    struct stat st {};
    if (!statPath(path, st, true)) return false;
    return existsCustomIconForPath(path, S_ISDIR(st.st_mode));
}

bool existsCustomIconForPath(const QString& path, bool isDirectory) {
    if (path.isEmpty()) return false;
    if (!isDirectory) return (finderFlags(path) & CustomIconFlag) != 0;
    if (fileExistsAtPath(stringByAppendingPathComponent(path, u"Icon\r"), false)) return true;
    const QString parent = stringByDeletingLastPathComponent(path);
    return parent == u"/" || parent == homeDirectory();
}

bool isVolumeMountedAtPath(const QString& path) {
    if (path.isNull()) return true;
    // The folders volumes are mounted in, and the component that names the volume.
    static const struct {
        const char16_t* prefix;
        qsizetype volumeComponent;
    } mountFolders[] = {{u"/Volumes/", 2}, {u"/media/", 3}, {u"/run/media/", 4}};
    for (const auto& folder : mountFolders) {
        if (!path.startsWith(QStringView(folder.prefix))) continue;
        QStringList components = pathComponents(path);
        if (components.size() > 1 && components.last() == u"/") components.removeLast();
        if (components.size() <= folder.volumeComponent) return true;
        QString volume;
        for (qsizetype i = 0; i <= folder.volumeComponent; ++i)
            volume = stringByAppendingPathComponent(volume, components.at(i));
        return fileExistsAtPath(volume, true);
    }
    return true;
}

bool renamePath(const QString& path, const QString& to) {
    if (path.isEmpty() || to.isEmpty() || to.contains(u'/') || to == u"." || to == u"..") return false;
    return moveWithoutReplacing(path, stringByAppendingPathComponent(stringByDeletingLastPathComponent(path), to));
}

bool createLinkWithPath(const QString& path, const QString& atPath) {
    if (path.isEmpty() || atPath.isEmpty()) return false;
    const QByteArray target = fileSystemPath(path), link = fileSystemPath(atPath);
    return ::link(target.constData(), link.constData()) == 0 || ::symlink(target.constData(), link.constData()) == 0;
}

}  // namespace orvel
