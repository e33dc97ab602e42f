// Listings of one folder or of a whole tree (files, folders or both; by extension or
// wildcard), bringing a tree up to date from another, and what a tree holds.
//
// Lists are in the order the system lists a folder (no order at all on most file
// systems) and include names starting with a dot. A file is any entry that exists
// and is not a folder; existence and the folder test follow symbolic links, so a link
// that leads nowhere is neither. A missing or unreadable folder lists as empty.
//
// Tree walks end even when links lead back to a folder being walked: such a link is
// listed like any folder but not entered again.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace orvel {

// ---- one level ----------------------------------------------------------------------------
// Names, or the folder joined with each name when `fullPath` is set. With
// `resolveLinks` the folder and each entry are resolved (resolveLink) and the
// resolved full paths are given whatever `fullPath` says. Only the listing of both
// kinds without resolving gives the entries as listed, links leading nowhere included.
QStringList directoryContentsAtPath(const QString& path, bool fullPath, bool resolveLinks);
QStringList directoryFilesAtPath(const QString& path, bool fullPath, bool resolveLinks);
QStringList directoryFoldersAtPath(const QString& path, bool fullPath, bool resolveLinks);

// Every entry whose extension equals the given one ignoring case, or whose name
// matches the wildcard ignoring case; empty for a null extension or wildcard.
QStringList directoryContentsAtPathMatchingExtension(const QString& path, const QString& extension,
                                                     bool fullPath = false);
QStringList directoryContentsAtPathMatchingWildcard(const QString& path, const QString& wildcard,
                                                    bool fullPath = false);

// The path a widget of Qt's (the file panels) answers for a file whose name is not UTF-8:
// Qt lists and answers such a name with U+FFFD in place of its stray bytes, which names
// no file. Each component that names nothing is matched with the entries of its folder,
// listed with their bytes kept (FileNames.h), as Qt would show them; the path unchanged
// when it exists, or when a component matches no entry or several.
QString pathFromQtFileName(const QString& path);

// ---- whole trees (full paths, a folder before its contents) ---------------------------------
QStringList deepDirectoryContentsAtPath(const QString& path, bool resolveLinks);
QStringList deepDirectoryFilesAtPath(const QString& path, bool resolveLinks);
QStringList deepDirectoryFoldersAtPath(const QString& path, bool resolveLinks);

// ---- tree operations ---------------------------------------------------------------------------
// Told about each item a copy handles and asked whether to go on after an error
// ("Path", "Error" and, for a copy, "ToPath"). Without a handler a copy stops at the
// first error.
class FileOperationHandler {
public:
    virtual ~FileOperationHandler() = default;
    virtual void willProcessPath(const QString& path) {}
    virtual bool shouldProceedAfterError(const QVariantMap& errorInfo) { return false; }
};

// Copies a file, link or whole folder to a path where nothing is; modification
// dates, permissions and the user attributes go with it.
bool copyPath(const QString& source, const QString& destination, FileOperationHandler* handler = nullptr);

// Brings the destination tree up to date from the source: missing entries are copied,
// folders met on both sides updated in turn, files replaced when `overwrite` is set or
// the source entry is newer (links not followed for the dates). With
// `hideFileExtensions` every destination entry that is not a folder gets a hidden
// extension. True when every copy and every nested update succeeded.
bool updatePath(const QString& source, const QString& destination, bool overwrite = false,
                bool hideFileExtensions = false, FileOperationHandler* handler = nullptr);

// Whether the tree holds at least one file; with `onlyVisible` entries whose name is
// empty or starts with "." are passed over.
bool directoryContainsFilesAtPath(const QString& path, bool resolveLinks, bool onlyVisible);

// The sum of the sizes of the tree's files in bytes; a link counts its own size.
quint64 directorySize(const QString& path);

}  // namespace orvel
