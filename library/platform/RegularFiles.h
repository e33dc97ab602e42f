// Reading and writing regular files only. A reader never opens a pipe (it would wait
// for ever) or a device (it could be endless); a writer never writes into one or
// replaces one, and follows a symbolic link only as far as the caller allows.
#pragma once

#include "platform/WholeWrites.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <functional>

namespace orvel {

// What a write does with a symbolic link at its path.
enum class LinkFollowing {
    // The user's own files (preferences, states, caches), which people keep in managed
    // folders: a link is followed to the regular file it leads to, and that file is
    // replaced while the link stays. A link that leads nowhere, or to anything but a
    // regular file, is refused.
    ToRegularFile,
    // Files made in shared places (lock files, archives), where someone else may have
    // put the link: a link at the path is refused, never followed.
    Never,
};

// Opens the file for reading when it is a regular file (links followed); anything
// else is refused before a byte is read.
bool openRegularFile(const QString& path, QFile& file);

// The descriptor of the regular file at the path, opened for reading (close on exec),
// or -1. What is there is looked at before it is opened, so that a pipe or a device
// is never opened at all (opening some devices does something); a pipe swapped in
// meanwhile does not block the open and is refused after it. `links` tells whether a
// link at the path is followed (to a regular file only). `st`, when given, receives
// the opened file's status.
int openRegularFileForReading(const QString& path, LinkFollowing links = LinkFollowing::ToRegularFile,
                              struct stat* st = nullptr);

// The whole of a regular file of at most `maxSize` bytes (links followed); null when
// the path is empty or no regular file, or the file cannot be read or holds more. An
// empty file gives empty, not null, bytes. Files of the kernel's that report no size
// are read as far as they go. `stop`, when given, is asked between pieces of a few
// megabytes: when it answers true the read ends and answers null.
QByteArray readRegularFile(const QString& path, qint64 maxSize, const std::function<bool()>& stop = {});

// Where a write in place puts the data.
enum class InPlace { Truncate, Append };

// Opens the file at the path for writing in place, made when missing (0666 less the
// mask, or the owner's read and write only with `ownerOnly`), with AtomicFile's rules
// for what may be there: a link only as `links` allows and only to a regular file
// (which is written, the link kept), never a pipe (which does not block the open), a
// device or a folder. The file is cut to nothing or set to append only once it is
// known to be a regular file. Answers the descriptor, or -1; a refusal is logged.
int openRegularFileForWriting(const QString& path, InPlace how, bool ownerOnly = false,
                              LinkFollowing links = LinkFollowing::ToRegularFile);

// Writes the data in place (as openRegularFileForWriting opens the file); false on any
// failure.
bool writeDataInPlace(const QByteArray& data, const QString& path, InPlace how, bool ownerOnly = false,
                      LinkFollowing links = LinkFollowing::ToRegularFile);

// A file written whole: into a new file beside the one it replaces (in the folder of
// the link's target when a link is followed), renamed over it once complete, so that
// readers see the old file or the new one and never a part. Where the file system
// offers it the new file has no name until it is complete, so that a writer killed
// before then leaves nothing in the folder; elsewhere it is a hidden file named after
// the target, which a killed writer leaves (removeLeftTemporaries). What is at the path
// must be nothing or a regular file (or, as `links` allows, a link to one); a refusal
// is logged. A replaced file's permissions are kept; `ownerOnly` makes them the owner's
// read and write only.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path, LinkFollowing links = LinkFollowing::ToRegularFile,
                        bool ownerOnly = false);
    // Removes the new file unless it was committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    // The new file's descriptor while open, else -1.
    int handle() const { return _fd; }
    bool write(const QByteArray& data);
    // Puts the new file in place; false (and nothing replaced) after any failure.
    bool commit();
    void cancel();

private:
    QString _path;
    LinkFollowing _links;
    bool _ownerOnly;
    QByteArray _target, _temporary;
    int _fd = -1;
    bool _failed = false;
};

// Whether AtomicFile may make its new file without a name where the file system offers
// it (the default); tests turn it off to write as where none is offered.
void setUnnamedTemporaries(bool used);

// Writes bytes to a file, atomically (as AtomicFile) or in place, with the same rules
// for what may be at the path.
bool writeDataToFile(const QByteArray& data, const QString& path, bool atomically, bool ownerOnly = false,
                     LinkFollowing links = LinkFollowing::ToRegularFile);

// A file made to stay after its maker has written it (a swap file), held as AtomicFile
// holds its new file, for as long as the maker keeps the hold: a sweep of what killed
// processes left (removeUnheldFiles) passes it by, and the hold ends with the process,
// however it ends. The hold follows the file through a rename. Moving the hold moves it;
// dropping it lets go of the file, which stays.
class FileHold {
public:
    FileHold() = default;
    ~FileHold() { release(); }
    FileHold(FileHold&& other) noexcept;
    FileHold& operator=(FileHold&& other) noexcept;
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    // A new, empty regular file in the folder, the owner's alone to read and write, named
    // `prefix` followed by six random letters and digits, and held; an empty hold when it
    // cannot be made.
    static FileHold create(const QString& folder, const QString& prefix);

    bool isValid() const { return _fd >= 0; }
    // The descriptor, open for writing; -1 for an empty hold.
    int handle() const { return _fd; }
    // The path the file was made at.
    QString path() const { return _path; }
    // Whether the path names the held file now (a link at the path is not followed).
    bool holds(const QString& path) const;
    void release();

private:
    int _fd = -1;
    QString _path;
};

// Whether a running process holds the regular file at the path (a link is not
// followed): one of AtomicFile's new files or a FileHold's.
bool isHeldFile(const QString& path);

// Removes the regular files of the folder (a link is not followed) whose names `accepts`
// and that no running process holds: the files a killed process left. Each removal is
// logged; the result is how many went.
qsizetype removeUnheldFiles(const QString& folder, const std::function<bool(QByteArrayView name)>& accepts);

// A writer killed before it committed leaves a named new file beside the target for good
// (where no unnamed one could be made, or in the moment an unnamed one has its name
// before it takes the target's). These remove such files: regular files (a link is not followed) of exactly the
// temporaries' naming that no running writer holds, so that one another process is
// writing now stays. Each removal is logged; the result is how many went.
// Every one in the folder: for the application's own folders, at launch.
qsizetype removeLeftTemporaries(const QString& folder);
// Those of the one file at `path`, in its folder.
qsizetype removeLeftTemporariesOf(const QString& path);

}  // namespace orvel
