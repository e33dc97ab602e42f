#include "files-urls/ZipArchives.h"

#include "files-urls/ArchiveHandles.h"
#include "files-urls/DirectoryListings.h"
#include "files-urls/FileOperations.h"
#include "files-urls/FilePaths.h"
#include "files-urls/FileSystemCalls.h"
#include "platform/RegularFiles.h"
#include "text/PathComponents.h"

#include <QSet>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace orvel {

namespace {

constexpr size_t BlockSize = 64 * 1024;

// File names here are UTF-8 (as Qt writes them) and zip names are stored as UTF-8,
// but the archive library converts names through the locale's character set, which
// in a process that never chose a locale is ASCII. This thread works in UTF-8 while
// the guard lives; other threads keep their locale.
class Utf8Locale {
public:
    Utf8Locale() {
        static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (utf8) _previous = ::uselocale(utf8);
    }
    ~Utf8Locale() {
        if (_previous) ::uselocale(_previous);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t _previous = locale_t(nullptr);
};

// One item to be stored: where it is on disk and the entry name it gets (UTF-8; a
// folder's name ends with "/").
struct Item {
    QString path;
    QByteArray name;
    struct stat st {};
};

// The item and, for a folder, everything in it. Only the top item's link is followed:
// links inside are stored as links, so no walk leaves the tree or goes round in it.
// Sockets, pipes and devices have no place in a zip and are passed over.
bool collect(const QString& path, const QString& name, bool followLink, std::vector<Item>& items) {
    Item item;
    item.path = path;
    if (!statPath(path, item.st, followLink)) return false;
    const mode_t type = item.st.st_mode & S_IFMT;
    if (type != S_IFDIR && type != S_IFREG && type != S_IFLNK) return true;
    item.name = name.toUtf8();
    if (type == S_IFDIR) item.name += '/';
    items.push_back(item);
    if (type != S_IFDIR) return true;
    for (const QString& child : directoryContentsAtPath(path, false, false))
        if (!collect(stringByAppendingPathComponent(path, child), name + u'/' + child, false, items)) return false;
    return true;
}

// What a folder holds, named relative to the folder.
bool collectContents(const QString& folder, std::vector<Item>& items) {
    for (const QString& child : directoryContentsAtPath(folder, false, false))
        if (!collect(stringByAppendingPathComponent(folder, child), child, false, items)) return false;
    return true;
}

bool writeItem(struct archive* out, const Item& item) {
    ArchiveEntry entry(archiveLibrary().entry_new());
    archiveLibrary().entry_copy_stat(entry.get(), &item.st);
    archiveLibrary().entry_update_pathname_utf8(entry.get(), item.name.constData());
    const mode_t type = item.st.st_mode & S_IFMT;
    if (type != S_IFREG) archiveLibrary().entry_set_size(entry.get(), 0);
    if (type == S_IFLNK) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(fileSystemPath(item.path).constData(), target, sizeof target - 1);
        if (length <= 0) return false;
        target[length] = '\0';
        archiveLibrary().entry_update_symlink_utf8(entry.get(), target);
    }
    if (archiveLibrary().write_header(out, entry.get()) != ARCHIVE_OK) return false;
    if (type != S_IFREG) return true;
    // The very file collected: a link is followed only where collect() followed it (the
    // top item), since only then is the file it found the one a link leads to; and
    // whatever took its place since (a pipe, another file) is refused.
    struct stat opened {};
    const int fd = openRegularFileForReading(item.path, LinkFollowing::ToRegularFile, &opened);
    if (fd < 0) return false;
    if (opened.st_dev != item.st.st_dev || opened.st_ino != item.st.st_ino) {
        ::close(fd);
        return false;
    }
    std::vector<char> buffer(BlockSize);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (archiveLibrary().write_data(out, buffer.data(), size_t(n)) != n) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok && archiveLibrary().write_finish_entry(out) == ARCHIVE_OK;
}

// An entry's name without the final "/" of a folder, for telling entries apart.
QByteArray comparableName(QByteArray name) {
    while (name.endsWith('/')) name.chop(1);
    return name;
}

// Copies one entry of an archive being read, data included.
bool copyEntry(struct archive* in, struct archive_entry* entry, struct archive* out) {
    if (archiveLibrary().write_header(out, entry) != ARCHIVE_OK) return false;
    std::vector<char> buffer(BlockSize);
    for (;;) {
        const la_ssize_t n = archiveLibrary().read_data(in, buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) break;
        if (archiveLibrary().write_data(out, buffer.data(), size_t(n)) != n) return false;
    }
    return archiveLibrary().write_finish_entry(out) == ARCHIVE_OK;
}

// A zip being read from a regular file only: a pipe in its place would wait for
// ever. The archive reader does not close the descriptor it reads; this does, after it.
struct ZipReader {
    int fd = -1;
    ReadArchive archive;
    ZipReader() = default;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    ~ZipReader() {
        archive.reset();
        if (fd >= 0) ::close(fd);
    }
    struct archive* get() const { return archive.get(); }
};

bool openZip(const QString& path, ZipReader& in) {
    in.fd = openRegularFileForReading(path);
    if (in.fd < 0) return false;
    in.archive.reset(archiveLibrary().read_new());
    archiveLibrary().read_support_format_zip(in.get());
    return archiveLibrary().read_open_fd(in.get(), in.fd, BlockSize) == ARCHIVE_OK;
}

// Writes the items, after the entries of `previous` (an archive path, or null) that
// they do not replace, to a new zip that takes the place of `toPath` once complete.
// Archives are often made in shared folders: a link at `toPath` is refused.
bool writeZip(const QString& toPath, const std::vector<Item>& items, const QString& previous) {
    AtomicFile file(toPath, LinkFollowing::Never);
    if (!file.open()) return false;
    WriteArchive out(archiveLibrary().write_new());
    archiveLibrary().write_set_format_zip(out.get());
    // Names are UTF-8 whatever the locale, and marked so for other readers.
    archiveLibrary().write_set_options(out.get(), "hdrcharset=UTF-8");
    if (archiveLibrary().write_open_fd(out.get(), file.handle()) != ARCHIVE_OK) return false;
    if (!previous.isNull()) {
        QSet<QByteArray> replaced;
        for (const Item& item : items) replaced.insert(comparableName(item.name));
        ZipReader in;
        if (!openZip(previous, in)) return false;
        struct archive_entry* entry = nullptr;
        for (;;) {
            const int status = archiveLibrary().read_next_header(in.get(), &entry);
            if (status == ARCHIVE_EOF) break;
            if (status < ARCHIVE_WARN) return false;
            if (replaced.contains(comparableName(archiveEntryName(entry)))) continue;
            if (!copyEntry(in.get(), entry, out.get())) return false;
        }
    }
    for (const Item& item : items)
        if (!writeItem(out.get(), item)) return false;
    if (archiveLibrary().write_close(out.get()) != ARCHIVE_OK) return false;
    return file.commit();
}

// Whether an entry name stays inside the folder it is unpacked in: relative, and
// without ".." components.
bool staysInside(const QByteArray& name) {
    if (name.isEmpty() || name.startsWith('/')) return false;
    for (const QByteArray& component : name.split('/'))
        if (component == "..") return false;
    return true;
}

bool copyData(struct archive* in, struct archive* out) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archiveLibrary().read_data_block(in, &block, &size, &offset);
        if (status == ARCHIVE_EOF) return true;
        if (status < ARCHIVE_WARN) return false;
        if (archiveLibrary().write_data_block(out, block, size, offset) < ARCHIVE_WARN) return false;
    }
}

}  // namespace

bool compressFileAtPath(const QString& path, const QString& toPath, bool keepParent) {
    const Utf8Locale utf8;
    struct stat st {};
    if (path.isEmpty() || toPath.isEmpty() || !statPath(path, st, true)) return false;
    std::vector<Item> items;
    const bool collected = keepParent || !S_ISDIR(st.st_mode) ? collect(path, lastPathComponent(path), true, items)
                                                              : collectContents(path, items);
    return collected && writeZip(toPath, items, QString());
}

bool decompressFileAtPath(const QString& path, const QString& toPath) {
    const Utf8Locale utf8;
    if (path.isEmpty() || toPath.isEmpty() || !fileExistsAtPath(path, true)) return false;
    if (!createPath(toPath)) return false;
    // Entries are written below the destination's own path without links, so that the
    // check for links on the way only meets links the archive itself made.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(fileSystemPath(toPath).constData(), nullptr),
                                                      &std::free);
    if (!real) return false;
    const QByteArray destination = QByteArray(real.get()) + '/';

    ZipReader in;
    if (!openZip(path, in)) return false;
    WriteArchive out(archiveLibrary().write_disk_new());
    archiveLibrary().write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    bool ok = true;
    struct archive_entry* entry = nullptr;
    for (;;) {
        const int status = archiveLibrary().read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) {
            ok = false;
            break;
        }
        // Absolute names are refused here, before the destination is put in front.
        const QByteArray name = archiveEntryName(entry);
        const char* hardlink = archiveLibrary().entry_hardlink(entry);
        if (!staysInside(name) || hardlink) {
            ok = false;
            continue;
        }
        archiveLibrary().entry_copy_pathname(entry, (destination + name).constData());
        if (archiveLibrary().write_header(out.get(), entry) < ARCHIVE_WARN) {
            ok = false;
            continue;
        }
        if (!copyData(in.get(), out.get())) ok = false;
        if (archiveLibrary().write_finish_entry(out.get()) < ARCHIVE_WARN) ok = false;
    }
    // Closing sets the folders' own modes and dates, last.
    return archiveLibrary().write_close(out.get()) == ARCHIVE_OK && ok;
}

bool compressFiles(const QStringList& names, const QString& inDirectory, const QString& toPath, bool append) {
    const Utf8Locale utf8;
    if (names.isEmpty() || inDirectory.isEmpty() || toPath.isEmpty() || !isDirectoryAtPath(inDirectory)) return false;
    for (const QString& name : names)
        if (!staysInside(name.toUtf8())) return false;
    std::vector<Item> items;
    bool found = false;
    for (const QString& given : names) {
        // Stored as written, less "." components and doubled or final slashes.
        QStringList components;
        for (const QString& component : given.split(u'/', Qt::SkipEmptyParts))
            if (component != u".") components.append(component);
        if (components.isEmpty()) continue;
        const QString name = components.join(u'/');
        const QString path = stringByAppendingPathComponent(inDirectory, name);
        struct stat st {};
        // A missing name is passed over, as long as another one is there.
        if (!statPath(path, st, false)) continue;
        found = true;
        if (!collect(path, name, false, items)) return false;
    }
    if (!found) return false;
    if (!append && !removePath(toPath)) return false;
    const bool previous = append && fileExistsAtPath(toPath, false);
    return writeZip(toPath, items, previous ? toPath : QString());
}

}  // namespace orvel
