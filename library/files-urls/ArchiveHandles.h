// Owning handles for the archive library's objects, and an entry's name as stored,
// shared by the code that reads and writes zip archives.
#pragma once

#include <QByteArray>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace orvel {

struct ArchiveReaderFree {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
struct ArchiveWriterFree {
    void operator()(struct archive* a) const { archive_write_free(a); }
};
struct ArchiveEntryFree {
    void operator()(struct archive_entry* e) const { archive_entry_free(e); }
};
using ReadArchive = std::unique_ptr<struct archive, ArchiveReaderFree>;
using WriteArchive = std::unique_ptr<struct archive, ArchiveWriterFree>;
using ArchiveEntry = std::unique_ptr<struct archive_entry, ArchiveEntryFree>;

// The entry's name in UTF-8 where the archive gives one, else as stored; empty for none.
inline QByteArray archiveEntryName(struct archive_entry* entry) {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    if (!utf8) utf8 = archive_entry_pathname(entry);
    return QByteArray(utf8 ? utf8 : "");
}

}  // namespace orvel
