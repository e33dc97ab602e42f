// Owning handles for the archive library's objects, and an entry's name as stored,
// shared by the code that reads and writes zip archives.
#pragma once

#include "platform/LibraryOnFirstUse.h"

#include <QByteArray>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace orvel {

// The archive library and the libraries it needs are loaded when an archive is first read
// or written: a launch that opens none does not wait for them.
struct ArchiveLibrary : LibraryOnFirstUse {
    ArchiveLibrary() : LibraryOnFirstUse("libarchive.so.13") {}
#define ARCHIVE_FUNCTION(name) decltype(&::archive_##name) name = entry<decltype(&::archive_##name)>("archive_" #name)
    ARCHIVE_FUNCTION(entry_copy_pathname);
    ARCHIVE_FUNCTION(entry_copy_stat);
    ARCHIVE_FUNCTION(entry_filetype);
    ARCHIVE_FUNCTION(entry_free);
    ARCHIVE_FUNCTION(entry_hardlink);
    ARCHIVE_FUNCTION(entry_new);
    ARCHIVE_FUNCTION(entry_pathname);
    ARCHIVE_FUNCTION(entry_pathname_utf8);
    ARCHIVE_FUNCTION(entry_set_filetype);
    ARCHIVE_FUNCTION(entry_set_perm);
    ARCHIVE_FUNCTION(entry_set_size);
    ARCHIVE_FUNCTION(entry_size);
    ARCHIVE_FUNCTION(entry_size_is_set);
    ARCHIVE_FUNCTION(entry_update_pathname_utf8);
    ARCHIVE_FUNCTION(entry_update_symlink_utf8);
    ARCHIVE_FUNCTION(read_data);
    ARCHIVE_FUNCTION(read_data_block);
    ARCHIVE_FUNCTION(read_free);
    ARCHIVE_FUNCTION(read_new);
    ARCHIVE_FUNCTION(read_next_header);
    ARCHIVE_FUNCTION(read_open_fd);
    ARCHIVE_FUNCTION(read_open_memory);
    ARCHIVE_FUNCTION(read_support_format_zip);
    ARCHIVE_FUNCTION(write_close);
    ARCHIVE_FUNCTION(write_data);
    ARCHIVE_FUNCTION(write_data_block);
    ARCHIVE_FUNCTION(write_disk_new);
    ARCHIVE_FUNCTION(write_disk_set_options);
    ARCHIVE_FUNCTION(write_finish_entry);
    ARCHIVE_FUNCTION(write_free);
    ARCHIVE_FUNCTION(write_header);
    ARCHIVE_FUNCTION(write_new);
    ARCHIVE_FUNCTION(write_open2);
    ARCHIVE_FUNCTION(write_open_fd);
    ARCHIVE_FUNCTION(write_set_bytes_in_last_block);
    ARCHIVE_FUNCTION(write_set_format_zip);
    ARCHIVE_FUNCTION(write_set_options);
#undef ARCHIVE_FUNCTION
};

const ArchiveLibrary& archiveLibrary();

struct ArchiveReaderFree {
    void operator()(struct archive* a) const { archiveLibrary().read_free(a); }
};
struct ArchiveWriterFree {
    void operator()(struct archive* a) const { archiveLibrary().write_free(a); }
};
struct ArchiveEntryFree {
    void operator()(struct archive_entry* e) const { archiveLibrary().entry_free(e); }
};
using ReadArchive = std::unique_ptr<struct archive, ArchiveReaderFree>;
using WriteArchive = std::unique_ptr<struct archive, ArchiveWriterFree>;
using ArchiveEntry = std::unique_ptr<struct archive_entry, ArchiveEntryFree>;

// The entry's name in UTF-8 where the archive gives one, else as stored; empty for none.
inline QByteArray archiveEntryName(struct archive_entry* entry) {
    const char* utf8 = archiveLibrary().entry_pathname_utf8(entry);
    if (!utf8) utf8 = archiveLibrary().entry_pathname(entry);
    return QByteArray(utf8 ? utf8 : "");
}

}  // namespace orvel
