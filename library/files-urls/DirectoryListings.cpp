/*
 * Lists folders, walks trees, and copies or updates them, all on top of one reader that returns
 * the complete list of a folder's names. The recursive walks share a stack with the device and
 * inode of the folders between the root and the current place; they push before descending and pop
 * afterwards, so a link back to an ancestor is not entered, while a folder reached through two
 * branches is visited in both. Updating descends where both sides have a folder and hands missing
 * or outdated entries to the copier. The copier needs no such stack, because it recreates links
 * instead of following them.
 */
#include "files-urls/DirectoryListings.h"

#include "files-urls/FileAttributes.h"
#include "files-urls/FilePaths.h"
#include "files-urls/FileSystemCalls.h"
#include "platform/FileNames.h"
#include "platform/RegularFiles.h"
#include "text/PathComponents.h"
#include "text/StringPredicates.h"
#include "text/WildcardMatching.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace orvel {

namespace {

// The folders on the way from the root of a walk to where it is.
using WalkedFolders = std::vector<std::pair<dev_t, ino_t>>;

// Both numbers must match, since an inode number is unique only within its device.
bool onWalk(const WalkedFolders& walked, const struct stat& st) {
    for (const auto& [device, inode] : walked)
        if (device == st.st_dev && inode == st.st_ino) return true;
    return false;
}

// The names of a folder as listed, "." and ".." left out; a name that is not UTF-8
// keeps its bytes (FileNames.h).
QStringList entryNames(const QString& folder) {
    // The names are gathered and the folder closed before the caller sees them, so a deep
    // recursion holds no open descriptor per level and callers may change the folder while going
    // through the list.
    QStringList names;
    if (folder.isEmpty()) return names;
    DIR* dir = ::opendir(fileSystemPath(folder).constData());
    if (!dir) return names;
    while (struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        names.append(orvel::decodeFileName(name));
    }
    ::closedir(dir);
    return names;
}

QString join(const QString& folder, const QString& name) { return stringByAppendingPathComponent(folder, name); }

// Backs the one-level listings; `files` and `folders` choose which kinds are kept.
QStringList oneLevel(QString folder, bool fullPath, bool resolveLinks, bool files, bool folders) {
    if (resolveLinks) folder = resolveLink(folder);
    const QStringList names = entryNames(folder);
    QStringList result;
    // With both kinds wanted and nothing to resolve, no entry has to be looked up, so links
    // leading nowhere stay in the list. The loop further down drops them, because their lookup
    // fails.
    if (files && folders && !resolveLinks) {
        if (!fullPath) return names;
        for (const QString& name : names) result.append(join(folder, name));
        return result;
    }
    for (const QString& name : names) {
        QString path = join(folder, name);
        if (resolveLinks) path = resolveLink(path);
        struct stat st {};
        if (!statPath(path, st, true)) continue;
        const bool isFolder = S_ISDIR(st.st_mode);
        // A folder is skipped when folders are not wanted, and anything else when files are not
        // wanted.
        if (isFolder ? !folders : !files) continue;
        result.append(fullPath || resolveLinks ? path : name);
    }
    return result;
}

// Appends to `result` depth first, a folder before its contents. `walked` must already hold
// `folder` itself, and is left as it was found.
void deepWalk(QStringList& result, const QString& folder, bool resolveLinks, bool files, bool folders,
              WalkedFolders& walked) {
    for (const QString& name : entryNames(folder)) {
        QString path = join(folder, name);
        if (resolveLinks) path = resolveLink(path);
        struct stat st {};
        if (!statPath(path, st, true)) continue;
        if (!S_ISDIR(st.st_mode)) {
            if (files) result.append(path);
            continue;
        }
        if (folders) result.append(path);
        // The test comes after the append: with /a/loop leading back to /a, the path /a/loop is
        // listed once and its contents are not.
        if (onWalk(walked, st)) continue;
        walked.emplace_back(st.st_dev, st.st_ino);
        deepWalk(result, path, resolveLinks, files, folders, walked);
        walked.pop_back();
    }
}

QStringList deep(QString root, bool resolveLinks, bool files, bool folders) {
    QStringList result;
    if (resolveLinks) root = resolveLink(root);
    struct stat st {};
    if (!statPath(root, st, true) || !S_ISDIR(st.st_mode)) return result;
    // The root starts the stack, so that a link back to it is recognised; it is not itself part of
    // the result.
    WalkedFolders walked{{st.st_dev, st.st_ino}};
    deepWalk(result, root, resolveLinks, files, folders, walked);
    return result;
}

// ---- copying --------------------------------------------------------------------------------

bool copyUserAttributes(int from, int to) {
    // The first call, without a buffer, only asks for the size of the name list. Zero means there
    // are no attributes, which counts as success.
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0) return size == 0;
    QByteArray names(size, '\0');
    size = ::flistxattr(from, names.data(), size_t(size));
    if (size < 0) return false;
    bool ok = true;
    // The names lie one after another, each closed by a NUL. For "user.a" and "user.bc" the list
    // is 15 bytes long, and `start` goes from 0 to 7 to 15, where the loop ends.
    for (qsizetype start = 0; start < size;) {
        const char* name = names.constData() + start;
        start += qsizetype(std::strlen(name)) + 1;
        if (std::strncmp(name, "user.", 5) != 0) continue;
        ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0) {
            ok = false;
            continue;
        }
        QByteArray value(length, '\0');
        length = ::fgetxattr(from, name, value.data(), size_t(value.size()));
        // `ok` stands last so that an earlier failure does not keep this attribute from being
        // written. One that grew since its size was asked for fails the second read and is counted
        // as a failure.
        ok = length >= 0 && ::fsetxattr(to, name, value.constData(), size_t(length), 0) == 0 && ok;
    }
    return ok;
}

bool copyFileContents(const QString& source, const QByteArray& to, const struct stat& st) {
    // Still the regular file it was when looked at: a pipe put there meanwhile would
    // hold the copy for ever.
    int in = openRegularFileForReading(source, LinkFollowing::Never);
    if (in < 0) return false;
    // O_EXCL refuses a path that is already taken. It also means that the unlink at the end can
    // only concern a file created here.
    int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A write may take only part of the buffer: if 40000 of 65536 bytes go out, the next write
        // starts at offset 40000 with 25536 left. A write of zero bytes counts as a failure, which
        // keeps the loop from spinning.
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        if (!ok) break;
    }
    // Attributes the file system refuses do not fail the copy of the contents.
    copyUserAttributes(in, out);
    // The mode given to open is reduced by the process's umask, so it is set again in full. The
    // dates follow the last write, which would otherwise change the modification date.
    ok = ::fchmod(out, st.st_mode & 07777) == 0 && ok;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ::futimens(out, times) == 0 && ok;
    // Closing can report a write error that was held back until then, so its result counts too.
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) ::unlink(to.constData());
    return ok;
}

// Copies one item, and a folder with all it holds. True means that the item was copied or that the
// handler chose to go on after an error; false ends the whole copy, since each level passes it up
// at once.
bool copyItem(const QString& source, const QString& destination, FileOperationHandler* handler) {
    if (handler) handler->willProcessPath(source);
    const QByteArray from = fileSystemPath(source), to = fileSystemPath(destination);
    struct stat st {};
    // The item itself is examined, not what it leads to, so a link is copied as a link, even one
    // that leads nowhere.
    bool ok = ::lstat(from.constData(), &st) == 0;
    if (ok && S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        ssize_t length = ::readlink(from.constData(), target, sizeof target);
        // readlink adds no closing NUL and cuts a long target without saying so. A result that
        // fills the buffer is therefore refused, which also leaves room for the NUL.
        ok = length > 0 && size_t(length) < sizeof target;
        if (ok) {
            target[length] = '\0';
            ok = ::symlink(target, to.constData()) == 0;
        }
    } else if (ok && S_ISDIR(st.st_mode)) {
        // Writable by its owner while it fills; its own mode and dates are set last.
        ok = ::mkdir(to.constData(), (st.st_mode & 07777) | S_IRWXU) == 0;
        if (ok) {
            for (const QString& name : entryNames(source))
                if (!copyItem(join(source, name), join(destination, name), handler)) return false;
            int in = ::open(from.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int out = ::open(to.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // Attributes go first, while the folder is still writable: a mode such as 0555 could
            // make the system refuse them. Failures in these finishing steps do not change the
            // result.
            if (in >= 0 && out >= 0) copyUserAttributes(in, out);
            if (out >= 0) {
                ::fchmod(out, st.st_mode & 07777);
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                ::futimens(out, times);
                ::close(out);
            }
            if (in >= 0) ::close(in);
            return true;
        }
    } else if (ok && S_ISREG(st.st_mode)) {
        ok = copyFileContents(source, to, st);
    } else {
        ok = false;  // sockets, pipes and devices are not copied
    }
    if (ok) return true;
    if (!handler) return false;
    return handler->shouldProceedAfterError({{QStringLiteral("Path"), source},
                                             {QStringLiteral("ToPath"), destination},
                                             {QStringLiteral("Error"), QString::fromLocal8Bit(std::strerror(errno))}});
}

// Nanoseconds decide only when the seconds are equal: 101 s beats 100 s and 900 ns. Equal dates
// are not newer, so an entry with the same date on both sides is left in place.
bool newerThan(const struct stat& a, const struct stat& b) {
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// Goes by the names in the source, so entries found only in the destination are left untouched.
// `walked` holds source folders.
bool update(const QString& source, const QString& destination, bool overwrite, bool hide,
            FileOperationHandler* handler, WalkedFolders& walked) {
    bool result = true;
    for (const QString& name : entryNames(source)) {
        const QString s = join(source, name), d = join(destination, name);
        struct stat destinationStat {};
        // Where the destination has a folder and the source something else, the destination is
        // kept and the result is unaffected, even with `overwrite`.
        if (statPath(d, destinationStat, true) && S_ISDIR(destinationStat.st_mode)) {
            struct stat sourceStat {};
            if (statPath(s, sourceStat, true) && S_ISDIR(sourceStat.st_mode) && !onWalk(walked, sourceStat)) {
                walked.emplace_back(sourceStat.st_dev, sourceStat.st_ino);
                result = update(s, d, overwrite, hide, handler, walked) && result;
                walked.pop_back();
            }
        } else if (statPath(d, destinationStat, true)) {
            struct stat sourceOwn {}, destinationOwn {};
            // Here the dates are those of the entries themselves, links not followed. If either
            // cannot be read, the entry is replaced only when `overwrite` is set.
            const bool replace = overwrite || (statPath(s, sourceOwn, false) && statPath(d, destinationOwn, false) &&
                                               newerThan(sourceOwn, destinationOwn));
            if (replace) {
                ::unlink(fileSystemPath(d).constData());
                // The old entry had to go first because copyItem creates files, links and folders
                // only under a free name. The call stands before `&& result` so that it runs even
                // after an earlier entry has failed.
                result = copyItem(s, d, handler) && result;
            }
        } else {
            result = copyItem(s, d, handler) && result;
        }
        // Applies to entries that were already up to date as well, not just to those copied now.
        if (hide && !isDirectoryAtPath(d)) setFileExtensionHidden(true, d);
    }
    return result;
}

// Stops at the first entry that is not a folder; a tree of nothing but empty folders gives false.
bool containsFiles(const QString& folder, bool resolveLinks, bool onlyVisible, WalkedFolders& walked) {
    for (const QString& name : entryNames(folder)) {
        // A hidden folder is passed over with everything in it, so visible names below it do not
        // count.
        if (onlyVisible && (name.isEmpty() || name.startsWith(u'.'))) continue;
        QString path = join(folder, name);
        if (resolveLinks) path = resolveLink(path);
        struct stat st {};
        if (!statPath(path, st, true)) continue;
        if (!S_ISDIR(st.st_mode)) return true;
        if (onWalk(walked, st)) continue;
        walked.emplace_back(st.st_dev, st.st_ino);
        const bool found = containsFiles(path, resolveLinks, onlyVisible, walked);
        // The stack is restored before the early return, so it stays balanced whichever way the
        // search ends.
        walked.pop_back();
        if (found) return true;
    }
    return false;
}

// Folders add only what they hold, not their own size. A 300-byte file with a link to it whose
// target text is "a.txt" gives 300 + 5 = 305.
quint64 sizeOfTree(const QString& folder, WalkedFolders& walked) {
    quint64 total = 0;
    for (const QString& name : entryNames(folder)) {
        const QString path = join(folder, name);
        struct stat st {};
        if (statPath(path, st, true) && S_ISDIR(st.st_mode)) {
            if (onWalk(walked, st)) continue;
            walked.emplace_back(st.st_dev, st.st_ino);
            total += sizeOfTree(path, walked);
            walked.pop_back();
        } else if (statPath(path, st, false)) {
            // This second lookup does not follow links, so a link leading nowhere still adds its
            // own size.
            total += quint64(st.st_size);
        }
    }
    return total;
}

// Judges by name alone without looking the entry up, so folders and links leading nowhere can
// match too.
template <typename Predicate>
QStringList entriesMatching(const QString& folder, bool fullPath, Predicate matches) {
    QStringList result;
    for (const QString& name : entryNames(folder))
        if (matches(name)) result.append(fullPath ? join(folder, name) : name);
    return result;
}

// Gives an empty stack when `folder` is missing or not a folder; the walk then finds no names and
// ends at once.
WalkedFolders walkFrom(const QString& folder) {
    struct stat st {};
    if (statPath(folder, st, true) && S_ISDIR(st.st_mode)) return {{st.st_dev, st.st_ino}};
    return {};
}

}  // namespace

QStringList directoryContentsAtPath(const QString& path, bool fullPath, bool resolveLinks) {
    return oneLevel(path, fullPath, resolveLinks, true, true);
}

QStringList directoryFilesAtPath(const QString& path, bool fullPath, bool resolveLinks) {
    return oneLevel(path, fullPath, resolveLinks, true, false);
}

QStringList directoryFoldersAtPath(const QString& path, bool fullPath, bool resolveLinks) {
    return oneLevel(path, fullPath, resolveLinks, false, true);
}

QStringList directoryContentsAtPathMatchingExtension(const QString& path, const QString& extension, bool fullPath) {
    // Only a null extension is turned away here; an empty one is still compared with each name's
    // extension.
    if (extension.isNull()) return {};
    return entriesMatching(path, fullPath, [&](const QString& name) {
        return isEqualToStringNoCase(pathExtension(name), extension);
    });
}

QStringList directoryContentsAtPathMatchingWildcard(const QString& path, const QString& wildcard, bool fullPath) {
    if (wildcard.isNull()) return {};
    return entriesMatching(path, fullPath, [&](const QString& name) {
        return isCaseInsensitiveLikeWildcard(name, wildcard);
    });
}

QStringList deepDirectoryContentsAtPath(const QString& path, bool resolveLinks) {
    return deep(path, resolveLinks, true, true);
}

QStringList deepDirectoryFilesAtPath(const QString& path, bool resolveLinks) {
    return deep(path, resolveLinks, true, false);
}

QStringList deepDirectoryFoldersAtPath(const QString& path, bool resolveLinks) {
    return deep(path, resolveLinks, false, true);
}

bool copyPath(const QString& source, const QString& destination, FileOperationHandler* handler) {
    if (source.isEmpty() || destination.isEmpty()) return false;
    return copyItem(source, destination, handler);
}

bool updatePath(const QString& source, const QString& destination, bool overwrite, bool hideFileExtensions,
                FileOperationHandler* handler) {
    WalkedFolders walked = walkFrom(source);
    return update(source, destination, overwrite, hideFileExtensions, handler, walked);
}

bool directoryContainsFilesAtPath(const QString& path, bool resolveLinks, bool onlyVisible) {
    WalkedFolders walked = walkFrom(path);
    return containsFiles(path, resolveLinks, onlyVisible, walked);
}

quint64 directorySize(const QString& path) {
    WalkedFolders walked = walkFrom(path);
    return sizeOfTree(path, walked);
}

// Rebuilds the path from the left, so that each folder is listed under the real name already found
// for it.
QString pathFromQtFileName(const QString& path) {
    if (!path.contains(QChar::ReplacementCharacter) || fileExistsAtPath(path, false)) return path;
    const QStringList parts = path.split(u'/');
    // An absolute path starts with an empty part: "/a/b" splits into "", "a" and "b", and the
    // first step gives "/a". While `built` is still empty, the folder to list is "/".
    QString built = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = built + u'/' + part;
        // A name may really contain U+FFFD, so a component that exists as written is kept without
        // a search.
        if (part.contains(QChar::ReplacementCharacter) && !fileExistsAtPath(next, false)) {
            QString found;
            for (const QString& entry : entryNames(built.isEmpty() ? QStringLiteral("/") : built)) {
                if (fileNameAsShown(entry) != part) continue;
                // Two entries that differ only in their stray bytes can look the same when shown,
                // so a second match gives up and returns the path as it came.
                if (!found.isNull()) return path;  // no telling which
                found = entry;
            }
            if (found.isNull()) return path;
            next = built + u'/' + found;
        }
        built = next;
    }
    return built;
}

}  // namespace orvel
