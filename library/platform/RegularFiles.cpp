#include "platform/FileNames.h"
#include "platform/RegularFiles.h"

#include "platform/Log.h"

#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

namespace orvel {

namespace {

// The file a write to `path` goes to, as the system names it; null when the write is
// refused (and logged) or the path cannot be reached. `existing` tells whether a file
// is there, and `st` holds its status then.
QByteArray writeTarget(const QString& path, LinkFollowing links, struct stat& st, bool& existing) {
    existing = false;
    if (path.isEmpty()) return {};
    QByteArray target = orvel::encodeFileName(path);
    if (::lstat(target.constData(), &st) != 0) return errno == ENOENT ? target : QByteArray();
    if (S_ISLNK(st.st_mode)) {
        if (links == LinkFollowing::Never) {
            logFormat(u"Not written: %@ is a symbolic link, which is not followed here", loggableText(path));
            return {};
        }
        // The link's final target, through every link on the way: the new file is
        // made beside it and takes its place, so the link itself stays.
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.constData(), nullptr), &std::free);
        if (!real || ::lstat(real.get(), &st) != 0) {
            logFormat(u"Not written: %@ is a symbolic link that leads to no file", loggableText(path));
            return {};
        }
        target = real.get();
    }
    if (!S_ISREG(st.st_mode)) {
        logFormat(u"Not written: %@ is no regular file", loggableText(path));
        return {};
    }
    existing = true;
    return target;
}

}  // namespace

bool openRegularFile(const QString& path, QFile& file) {
    const int fd = openRegularFileForReading(path);
    if (fd < 0) return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

namespace {

constexpr int temporaryDigits = 16;

// The random part of a temporary's name: always sixteen lower-case hexadecimal digits,
// so that a sweep knows the name for one of ours.
QByteArray temporaryNamePart(quint64 random) { return QByteArray::number(random, 16).rightJustified(temporaryDigits, '0'); }

// A new file is held (an exclusive lock of the open file, which the system lets go when
// its writer ends, however it ends) for as long as it is written: a sweep of temporaries
// left by writers that were killed passes it by, also once a file made without a name
// has one.
void hold(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return;  // a file system without locks: written unheld
    }
}

// One try at a new name: something was made under it, the name is taken, or the making
// failed for another reason (errno tells).
enum class NameTry { Made, Taken, Failed };

// Tries the names `nextName` gives until `tryName` makes something under one (true) or
// fails for another reason than a taken name (false, errno set).
template <typename NextName, typename TryName>
bool underNewName(NextName nextName, TryName tryName) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        switch (tryName(nextName())) {
        case NameTry::Made: return true;
        case NameTry::Taken: continue;
        case NameTry::Failed: return false;
        }
    }
    errno = EEXIST;
    return false;
}

// A new regular file at the path, made there exclusively (a link at the path is not
// followed) and held: its descriptor in `fd` when made.
NameTry createHeld(const QByteArray& path, mode_t mode, int& fd) {
    fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno == EEXIST ? NameTry::Taken : NameTry::Failed;
    hold(fd);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return NameTry::Made;
    // A sweep took it between its making and the hold: another name.
    ::close(fd);
    fd = -1;
    return NameTry::Taken;
}

std::atomic<bool> unnamedTemporaries{true};

bool isHexDigits(QByteArrayView part) {
    if (part.size() != temporaryDigits) return false;
    for (const char c : part) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A new temporary's path beside the target: a hidden name of the target's own followed
// by a random part; a name too long for that gets the random part alone.
QByteArray temporaryBeside(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray random = temporaryNamePart(QRandomGenerator::system()->generate64());
    QByteArray name = '.' + target.mid(slash + 1) + '.' + random;
    if (name.size() > NAME_MAX) name = '.' + random + ".tmp";
    return target.left(slash + 1) + name;
}

// The folder a target lies in, as open() takes it.
QByteArray folderOf(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
}

// The target's name when `name` is the name of one of our temporaries: "." + the
// target's name + "." + the random part; an empty (not null) name for the form of a
// target's name too long for that, "." + the random part + ".tmp"; null otherwise.
QByteArray targetOfTemporary(QByteArrayView name) {
    if (name.size() < 2 + temporaryDigits || name.front() != '.') return {};
    if (name.endsWith(".tmp") && name.size() == 1 + temporaryDigits + 4 && isHexDigits(name.sliced(1, temporaryDigits)))
        return QByteArray("");
    const qsizetype dot = name.size() - temporaryDigits - 1;
    if (dot < 2 || name[dot] != '.' || !isHexDigits(name.sliced(dot + 1))) return {};
    return name.sliced(1, dot - 1).toByteArray();
}

// Whether the regular file open at `fd` is held through another open of it, this
// process's or another's.
bool isHeldElsewhere(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

// Removes the entry of the folder when it is a regular file (a link is not followed)
// that no writer holds; true when it was removed.
bool removeWhenLeft(int folder, const char* name) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held {}, named {};
    bool removed = false;
    // Held by a writer that still runs: being written now.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        removed = ::unlinkat(folder, name, 0) == 0;
    ::close(fd);
    return removed;
}

// Removes the entries of the folder whose names `accepts` and that removeWhenLeft
// takes, each logged with `reason`; how many.
template <typename Accepts>
qsizetype sweepUnheld(const QString& folderPath, Accepts accepts, const char16_t* reason) {
    if (folderPath.isEmpty()) return 0;
    const QByteArray encoded = orvel::encodeFileName(folderPath);
    const int folder = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return 0;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return 0;
    }
    QList<QByteArray> found;
    while (const dirent* entry = ::readdir(listing)) {
        if (accepts(QByteArrayView(entry->d_name))) found.append(entry->d_name);
    }
    qsizetype removed = 0;
    for (const QByteArray& name : found) {
        if (!removeWhenLeft(folder, name.constData())) continue;
        ++removed;
        logFormat(reason, loggableText(folderPath + u'/' + orvel::decodeFileName(name)));
    }
    ::closedir(listing);
    return removed;
}

// Removes the temporaries in the folder whose target's name `accepts`; how many.
template <typename Accepts>
qsizetype sweepTemporaries(const QString& folderPath, Accepts accepts) {
    return sweepUnheld(
        folderPath,
        [&accepts](QByteArrayView name) {
            const QByteArray target = targetOfTemporary(name);
            return !target.isNull() && accepts(target);
        },
        u"Removed %@, left by a write that did not end");
}

}  // namespace

AtomicFile::AtomicFile(const QString& path, LinkFollowing links, bool ownerOnly)
    : _path(path), _links(links), _ownerOnly(ownerOnly) {}

AtomicFile::~AtomicFile() { cancel(); }

bool AtomicFile::open() {
    cancel();
    _failed = false;
    struct stat st {};
    bool existing = false;
    _target = writeTarget(_path, _links, st, existing);
    if (_target.isNull()) return false;
    // A replaced file's permissions are copied below; until then only the owner may open
    // the new one.
    const mode_t mode = _ownerOnly || existing ? 0600 : 0666;
    // Where the folder's file system offers it, the new file has no name until it is
    // complete: a writer killed before then leaves nothing beside the target. /proc names
    // the open file when it is given one (through the descriptor alone that needs a
    // privilege).
    if (unnamedTemporaries.load() && ::access("/proc/self/fd", X_OK) == 0) {
        _fd = ::open(folderOf(_target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (_fd >= 0) hold(_fd);
    }
    if (_fd < 0 && !underNewName([this] { return temporaryBeside(_target); },
                                 [this, mode](const QByteArray& path) {
                                     const NameTry made = createHeld(path, mode, _fd);
                                     if (made == NameTry::Made) _temporary = path;
                                     return made;
                                 }))
        return false;
    if (_ownerOnly) {
        // Exactly these, whatever the process's mask.
        if (::fchmod(_fd, S_IRUSR | S_IWUSR) == 0) return true;
        cancel();
        return false;
    }
    if (existing) ::fchmod(_fd, st.st_mode & 0777);
    return true;
}

bool AtomicFile::write(const QByteArray& data) {
    if (_fd < 0 || _failed) return false;
    if (!writeAll(_fd, data)) _failed = true;
    return !_failed;
}

bool AtomicFile::commit() {
    if (_fd < 0) return false;
    // As durable as the file system makes it before it replaces the old one.
    ::fdatasync(_fd);
    // A file without a name gets one beside the target now that it is complete, and is
    // renamed over the target as a named one is: a new link cannot replace a file.
    if (_temporary.isEmpty() && !_failed) {
        const QByteArray open = "/proc/self/fd/" + QByteArray::number(_fd);
        if (!underNewName([this] { return temporaryBeside(_target); },
                          [this, &open](const QByteArray& path) {
                              if (::linkat(AT_FDCWD, open.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) != 0)
                                  return errno == EEXIST ? NameTry::Taken : NameTry::Failed;
                              _temporary = path;
                              return NameTry::Made;
                          }))
            _failed = true;
    }
    // The hold on the new file lasts through the rename, or a sweep could take it as left.
    const int held = ::dup(_fd);
    const bool closed = ::close(_fd) == 0;
    _fd = -1;
    // The rename replaces the entry at the target: a link put there meanwhile is
    // replaced itself, never followed.
    const bool renamed = !_failed && closed && ::rename(_temporary.constData(), _target.constData()) == 0;
    if (!renamed && !_temporary.isEmpty()) ::unlink(_temporary.constData());
    if (held >= 0) ::close(held);
    _temporary.clear();
    return renamed;
}

void AtomicFile::cancel() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    if (!_temporary.isEmpty()) ::unlink(_temporary.constData());
    _temporary.clear();
}

void setUnnamedTemporaries(bool used) { unnamedTemporaries.store(used); }

bool writeDataToFile(const QByteArray& data, const QString& path, bool atomically, bool ownerOnly,
                     LinkFollowing links) {
    if (path.isEmpty()) return false;
    if (!atomically) return writeDataInPlace(data, path, InPlace::Truncate, ownerOnly, links);
    AtomicFile file(path, links, ownerOnly);
    return file.open() && file.write(data) && file.commit();
}

// ---- reading and writing in place ------------------------------------------------------------

int openRegularFileForReading(const QString& path, LinkFollowing links, struct stat* status) {
    if (path.isEmpty()) return -1;
    const QByteArray name = orvel::encodeFileName(path);
    const bool follow = links == LinkFollowing::ToRegularFile;
    struct stat st {};
    if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (status) *status = st;
    return fd;
}

QByteArray readRegularFile(const QString& path, qint64 maxSize, const std::function<bool()>& stop) {
    struct stat st {};
    const int fd = openRegularFileForReading(path, LinkFollowing::ToRegularFile, &st);
    if (fd < 0) return {};
    bool ok = maxSize >= 0 && st.st_size <= maxSize;
    QByteArray bytes;
    // Room for the whole file and one byte more, so that the read that meets the end
    // needs no more; a file that grows, or reports no size, is read on in pieces.
    if (ok) bytes.reserve(qsizetype(st.st_size) + 1);
    constexpr qsizetype Piece = 64 * 1024;
    // A reader that may be told to stop reads at most this much at a time.
    constexpr qsizetype StopPiece = 8 * 1024 * 1024;
    while (ok) {
        if (stop && stop()) {
            ok = false;
            break;
        }
        const qsizetype at = bytes.size();
        qsizetype room = bytes.capacity() - at;
        if (room <= 0) room = Piece;
        if (stop) room = std::min(room, StopPiece);
        // One byte past the bound tells a file that is too large.
        room = qsizetype(std::min<qint64>(room, maxSize + 1 - at));
        bytes.resize(at + room);
        const ssize_t n = ::read(fd, bytes.data() + at, size_t(room));
        bytes.resize(at + (n > 0 ? qsizetype(n) : 0));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || bytes.size() > maxSize) ok = false;
        if (n <= 0) break;
    }
    ::close(fd);
    if (!ok) return {};
    return bytes.isNull() ? QByteArray("") : bytes;
}

int openRegularFileForWriting(const QString& path, InPlace how, bool ownerOnly, LinkFollowing links) {
    struct stat st {};
    bool existing = false;
    const QByteArray target = writeTarget(path, links, st, existing);
    if (target.isNull()) return -1;
    // The target was looked at, but something else may be there by now: the open
    // follows no link, never waits for a pipe's reader, and nothing is cut or
    // appended to before the opened file shows itself a regular one.
    const int fd = ::open(target.constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                              (how == InPlace::Append ? O_APPEND : 0),
                          ownerOnly ? 0600 : 0666);
    if (fd < 0) return -1;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) logFormat(u"Not written: %@ is no regular file", loggableText(path));
    ok = ok && (!ownerOnly || ::fchmod(fd, S_IRUSR | S_IWUSR) == 0) &&
         (how == InPlace::Append || ::ftruncate(fd, 0) == 0);
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeDataInPlace(const QByteArray& data, const QString& path, InPlace how, bool ownerOnly, LinkFollowing links) {
    const int fd = openRegularFileForWriting(path, how, ownerOnly, links);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, data);
    return ::close(fd) == 0 && ok;
}

// ---- held files ------------------------------------------------------------------------------

FileHold::FileHold(FileHold&& other) noexcept : _fd(std::exchange(other._fd, -1)), _path(std::move(other._path)) {}

FileHold& FileHold::operator=(FileHold&& other) noexcept {
    if (this != &other) {
        release();
        _fd = std::exchange(other._fd, -1);
        _path = std::move(other._path);
    }
    return *this;
}

FileHold FileHold::create(const QString& folder, const QString& prefix) {
    static constexpr char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    FileHold made;
    if (folder.isEmpty()) return made;
    const auto nextName = [&] {
        QString name = prefix;
        for (int i = 0; i < 6; ++i) name += QLatin1Char(characters[QRandomGenerator::system()->bounded(62)]);
        return orvel::encodeFileName(folder + u'/' + name);
    };
    underNewName(nextName, [&made](const QByteArray& path) {
        const NameTry tried = createHeld(path, S_IRUSR | S_IWUSR, made._fd);
        if (tried == NameTry::Made) made._path = orvel::decodeFileName(path);
        return tried;
    });
    return made;
}

bool FileHold::holds(const QString& path) const {
    struct stat held {}, named {};
    return _fd >= 0 && ::fstat(_fd, &held) == 0 && ::lstat(orvel::encodeFileName(path).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void FileHold::release() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    _path.clear();
}

bool isHeldFile(const QString& path) {
    const int fd = openRegularFileForReading(path, LinkFollowing::Never);
    if (fd < 0) return false;
    const bool held = isHeldElsewhere(fd);
    ::close(fd);
    return held;
}

qsizetype removeUnheldFiles(const QString& folder, const std::function<bool(QByteArrayView name)>& accepts) {
    if (!accepts) return 0;
    return sweepUnheld(folder, accepts, u"Removed %@, left by a process that ended");
}

qsizetype removeLeftTemporaries(const QString& folder) {
    return sweepTemporaries(folder, [](const QByteArray&) { return true; });
}

qsizetype removeLeftTemporariesOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || slash == path.size() - 1) return 0;
    const QByteArray name = orvel::encodeFileName(path.mid(slash + 1));
    return sweepTemporaries(slash == 0 ? QStringLiteral("/") : path.left(slash),
                            [&name](const QByteArray& target) { return target == name; });
}

}  // namespace orvel
