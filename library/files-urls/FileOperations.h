// Advisory lock files next to a document, numbered backups, removal of files, links
// and empty folders, the locked, immutable and busy flags, custom-icon and volume
// tests, renaming and linking.
//
// No move made here ever replaces what is at its target: a move that finds its
// target taken fails.
#pragma once

#include <QString>
#include <QStringList>

namespace orvel {

// ---- lock files --------------------------------------------------------------------------
// The lock file of P is "P.lock", a property list with "userName" (the login name of
// the user who took it) and "processNumber".
//
// The path of the lock file when the lock was taken, null otherwise. Without
// `override` a lock file that reads as a dictionary means the document is locked by
// someone else, whichever process or machine wrote it; a free lock is taken
// atomically, so of several takers exactly one gets it. With `override`, or over a
// lock file that is no dictionary, the lock file is replaced. A symbolic link at the
// lock file's path is never followed: the lock is not taken, with or without
// `override`.
QString lockFileAtPath(const QString& path, bool override);
// Removes the lock file (the path lockFileAtPath answered) when it names this user
// and this process; false in every other case.
bool unlockFileAtPath(const QString& lockPath);

// ---- numbered backups ----------------------------------------------------------------------
// Moves P to "P.0", shifting the older backups up and dropping those beyond
// `numberOfArchives`. True when there is nothing to do (P missing, a count of 0);
// otherwise whether P was moved.
bool archivePath(const QString& path, int numberOfArchives);
// P, then P.0, P.1 ... as long as they follow without a gap; empty for a missing P.
QStringList archivedPaths(const QString& path);

// ---- removal ---------------------------------------------------------------------------------
// Removes the item and, for a folder, everything in it; a symbolic link is removed
// itself, never followed. True when it is gone or nothing was there; otherwise logs
// "Couldn't remove path %@".
bool removePath(const QString& path);
bool unlinkFileAtPath(const QString& path);
// Removes an empty folder.
bool _rmdir(const QString& path);
// Removes the folder's ".DS_Store", then the folder when it is now empty. False for a
// symbolic link, even to a folder: nothing is removed through it.
bool removeEmptyDirectoryAtPath(const QString& path);
// Removes `start` and then its parents for as long as each is empty, stopping below
// `root`, which is never removed. False unless `start` is an existing folder inside
// `root` (a plain prefix test on the text; a path holding "." or ".." components is
// refused, as it could lead out of the root). No symbolic link below the root is
// ever followed: a path through one is refused, and nothing is removed.
bool removeEmptyDirectoriesInside(const QString& root, const QString& startingAtPath);
// Removes each name that exists in the folder (a final link not followed), telling
// didRemoveFile about each removal.
void directory(const QString& path, const QStringList& removeFiles);
// Logs "Removed: %@".
void didRemoveFile(const QString& path);

// ---- flags ---------------------------------------------------------------------------------------
// Immutable, or without the owner's read or write permission; false for a missing file.
bool isFileLockedAtPath(const QString& path);
// Locking clears the owner's write permission, then sets the immutable flag where
// the process may; its answer is the permission change's. Unlocking clears the
// immutable flag (false when that is refused) and gives the owner read and write.
bool setFileLocked(bool flag, const QString& path);
// The inode's immutable flag. Setting it needs the privilege to; file systems
// without such flags refuse it, and the answer is false.
bool isFileImmutableAtPath(const QString& path);
bool setFileImmutable(bool flag, const QString& path);
// Busy: the type code 'brok'; cleared: the type code 0.
bool isFileBusyAtPath(const QString& path);
bool setFileBusy(bool flag, const QString& path);

// ---- other ------------------------------------------------------------------------------------------
// False for a missing path; otherwise the test below for the path's kind.
bool existsCustomIconForPath(const QString& path);
// A folder has one when it holds "Icon\r" or lies directly in the home folder or
// "/"; a file when its Finder flags carry the custom-icon bit (hexadecimal 400).
bool existsCustomIconForPath(const QString& path, bool isDirectory);
// Whether the volume a path lies on is there: for a path under "/Volumes/<volume>/",
// "/media/<user>/<volume>/" or "/run/media/<user>/<volume>/" whether that volume
// folder exists; true for any other path.
bool isVolumeMountedAtPath(const QString& path);
// Moves the item to a new name in its folder. False for a name that is empty, "." or
// "..", or holds "/", and when the name is taken.
bool renamePath(const QString& path, const QString& to);
// A hard link at `atPath` to `path`, else a symbolic link holding `path`.
bool createLinkWithPath(const QString& path, const QString& atPath);
// Writes the data to a new file beside `path` (a hidden name), then links it there:
// the link fails while anything is at the path, so nothing there is replaced, and a
// file that appears there is complete. Answers 0, or the error number (EEXIST when
// the path was taken). The file system must have hard links.
int createFileExclusively(const QString& path, const QByteArray& data);
// The same in the open folder `folder` (a descriptor), under the name `name` (no
// "/"): the file goes into that very folder, whatever its path leads to by now.
int createFileExclusively(int folder, const QString& name, const QByteArray& data);

}  // namespace orvel
