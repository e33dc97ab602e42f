// Folders and files created on demand, data written to files, existence tests,
// file-system references, symbolic links and free file names.
//
// Finder aliases do not exist here: no file is an alias, and resolving an alias gives
// the path itself. A file-system reference is the canonical path of an existing
// file with its device and inode, so that a reference to a file that was replaced
// or moved no longer gives a path.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace orvel {

// ---- creating folders and files (false for an empty path) ---------------------------------
// True when a folder is there already, false when something else is; otherwise creates
// the folder and its missing parents, each with the attributes given (may be empty).
bool createPath(const QString& path, const QVariantMap& attributes = {});
// createPath for the path's folder.
bool createPathToFile(const QString& path, const QVariantMap& attributes = {});
// Creates the path's missing folders and writes a property-list object there: a
// QByteArray as it is, a QString as UTF-8 text, a map or list as an XML property
// list. False for a null object or any other kind; otherwise the write's result.
bool createPathAndWriteObject(const QVariant& object, const QString& path, bool atomically);
// True when something is there; otherwise creates an empty file (not its folders).
// A link that leads nowhere is something: nothing is created through it.
bool createFile(const QString& path);
// As createFile, creating the missing folders first.
bool createPathAndFile(const QString& path);
// False when something is at the path; a previous path that is a folder is moved there
// (true when the move succeeded), else one new folder is made (parents not created).
bool createPath(const QString& path, const QString& previousPath);
// Removes whatever is at the path, creates it as a folder with its parents, and
// answers whether the folder is writable.
bool createWritableTemporaryPath(const QString& path);

// ---- writing ------------------------------------------------------------------------------
// Writes the data at the end of the file (append) or in place of its contents,
// creating the file when it is missing; false for null data, an empty path, or any failure.
// Only a regular file is written: a link is followed only to one (which is written,
// the link kept); a pipe, a device, a folder or a link to any of them is refused.
bool writeData(const QByteArray& data, const QString& path, bool append);
// The string in the library's default text encoding; false for an empty string or one
// the encoding cannot hold.
bool writeString(const QString& string, const QString& path, bool append);

// ---- tests ----------------------------------------------------------------------------------
bool fileExistsAtPath(const QString& path, bool traverseLink);
bool isSymbolicLinkAtPath(const QString& path);
// Exists and is a folder, links followed.
bool isDirectoryAtPath(const QString& path);

// ---- file-system references ----------------------------------------------------------------
struct FSRef {
    QString path;  // canonical: absolute, no links
    quint64 device = 0;
    quint64 inode = 0;
};
// The older file-system spec record has no counterpart on Linux.
struct FSSpec;

// Fills the reference of an existing path; false without a reference or for a path that
// does not exist.
bool getFSRef(FSRef* ref, const QString& path);
// Always false: Linux has no older file-system spec record.
bool getFSSpec(FSSpec* spec, const QString& path);
// The path of a reference while it still names the same file (at most 4,096 bytes);
// null otherwise or without a reference.
QString getPathFromFSRef(const FSRef* ref);

// ---- aliases and links ------------------------------------------------------------------------
// False: there are no alias files. `isDirectory` (when given) tells whether the path is a folder.
bool isAliasFileAtPath(const QString& path, bool* isDirectory = nullptr);
// The path itself; `isDirectory` (when given) tells whether it is a folder.
QString resolveAlias(const QString& path, bool noUI, bool* isDirectory = nullptr);
// The path with every symbolic link in it resolved, tilde expanded, "." and ".."
// removed; parts that do not exist are kept as they are. The path unchanged when the
// links loop or it is empty.
QString resolveLink(const QString& path);
QString stringByResolvingLinkOfPath(const QString& self);
// The links resolved, then rebuilt from the standardized components.
QString stringByResolvingLinksInPath(const QString& self);

// ---- free names ---------------------------------------------------------------------------------
// The path when nothing is there (not even a link); otherwise the first free
// "base-N.ext" (or "base-N") in the same folder for N = 1, 2, 3 ..., the base cut so
// that the name holds at most 250 units and 255 bytes.
QString nonExistingFilenameAtPath(const QString& path);

}  // namespace orvel
