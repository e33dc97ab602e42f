/*
 * Holds the process's single table of archive functions.
 */
#include "files-urls/ArchiveHandles.h"

namespace orvel {

const ArchiveLibrary& archiveLibrary() {
    // Concurrent first callers wait for one construction.
    static const ArchiveLibrary library;
    return library;
}

}  // namespace orvel
