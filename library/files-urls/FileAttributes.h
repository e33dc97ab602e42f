// Per-file metadata: the attribute dictionary of a path and its changes, dates, type
// and creator codes, ownership and permissions.
//
// Attributes are read from the path's own entry (a final symbolic link is not
// followed unless asked) and changed on what the path leads to.
//
// What the file systems here do not keep is kept in extended attributes of the
// file: a creation date that was set (the birth time cannot be changed), the type
// and creator codes with the Finder flags (the label and the hidden extension are
// flags there), and the comment as the desktop's "user.xdg.comment". A file system
// that refuses user attributes answers false to their changes and reads them as absent.
#pragma once

#include "files-urls/ResourceFork.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace orvel {

// ---- the attribute dictionary ----------------------------------------------------------
inline const QString NSFileType = QStringLiteral("NSFileType");
inline const QString NSFileSize = QStringLiteral("NSFileSize");
inline const QString NSFileModificationDate = QStringLiteral("NSFileModificationDate");
inline const QString NSFileCreationDate = QStringLiteral("NSFileCreationDate");
inline const QString NSFilePosixPermissions = QStringLiteral("NSFilePosixPermissions");
inline const QString NSFileOwnerAccountName = QStringLiteral("NSFileOwnerAccountName");
inline const QString NSFileGroupOwnerAccountName = QStringLiteral("NSFileGroupOwnerAccountName");
inline const QString NSFileOwnerAccountID = QStringLiteral("NSFileOwnerAccountID");
inline const QString NSFileGroupOwnerAccountID = QStringLiteral("NSFileGroupOwnerAccountID");
inline const QString NSFileSystemNumber = QStringLiteral("NSFileSystemNumber");
inline const QString NSFileSystemFileNumber = QStringLiteral("NSFileSystemFileNumber");
inline const QString NSFileExtensionHidden = QStringLiteral("NSFileExtensionHidden");
inline const QString NSFileHFSCreatorCode = QStringLiteral("NSFileHFSCreatorCode");
inline const QString NSFileHFSTypeCode = QStringLiteral("NSFileHFSTypeCode");

// The values of NSFileType.
inline const QString NSFileTypeDirectory = QStringLiteral("NSFileTypeDirectory");
inline const QString NSFileTypeRegular = QStringLiteral("NSFileTypeRegular");
inline const QString NSFileTypeSymbolicLink = QStringLiteral("NSFileTypeSymbolicLink");
inline const QString NSFileTypeSocket = QStringLiteral("NSFileTypeSocket");
inline const QString NSFileTypeCharacterSpecial = QStringLiteral("NSFileTypeCharacterSpecial");
inline const QString NSFileTypeBlockSpecial = QStringLiteral("NSFileTypeBlockSpecial");
inline const QString NSFileTypeUnknown = QStringLiteral("NSFileTypeUnknown");

// The attributes of the path's entry, or of what a final link leads to when
// traversing; nullopt when there is none. Numbers are quint64 (the codes quint32),
// dates QDateTime; the creation date is missing when the file system keeps none.
std::optional<QVariantMap> fileAttributesAtPath(const QString& path, bool traverseLink);
// Makes every change the dictionary names (keys above; others are ignored) on what
// the path leads to; true when the path exists and every change succeeded.
bool changeFileAttributes(const QVariantMap& attributes, const QString& path);

// ---- dates --------------------------------------------------------------------------------
// Invalid for a path that does not exist.
QDateTime fileCreationDate(const QString& path);
QDateTime fileModificationDate(const QString& path);
// False for an invalid date.
bool setFileCreationDate(const QDateTime& date, const QString& path);
bool setFileModificationDate(const QDateTime& date, const QString& path);
// Both in one change; false, with nothing changed, unless both are valid.
bool setFileCreationDate(const QDateTime& creationDate, const QDateTime& modificationDate, const QString& path);
// The modification date set to now.
bool touchFile(const QString& path);

// ---- single attributes (null, 0 or false for a path that does not exist) -------------------
QString fileType(const QString& path);
quint64 fileSize(const QString& path);
quint64 filePosixPermissions(const QString& path);
QString fileOwnerAccountName(const QString& path);
QString fileGroupOwnerAccountName(const QString& path);
quint64 fileSystemNumber(const QString& path);
quint64 fileSystemFileNumber(const QString& path);
bool fileExtensionHidden(const QString& path);
OSType fileHFSCreatorCode(const QString& path);
OSType fileHFSTypeCode(const QString& path);

bool setFileExtensionHidden(bool hidden, const QString& path);
bool setFileHFSCreatorCode(OSType creator, const QString& path);
bool setFileHFSTypeCode(OSType type, const QString& path);
bool setFileHFSCreatorCode(OSType creator, OSType type, const QString& path);
// Fills the out-values given (at least one); false for an empty path, none given, or
// no attributes.
bool getFileHFSCreatorCode(OSType* creator, OSType* type, const QString& path);

// ---- type codes as text ----------------------------------------------------------------
// "'TEXT'" for 'TEXT'; "''" for 0.
QString fileTypeForHFSTypeCode(OSType code);
// The code of a quoted four-character type ("'ilht'"); 0 for any other text.
OSType HFSTypeCodeFromFileType(const QString& fileType);
// The quoted type code of the file (links followed); null when it has none.
QString HFSTypeOfFile(const QString& path);
// "'fldr'" for a folder's attributes, else the quoted type code; null when there is
// no type code.
QString fileTypeForWorkspace(const QVariantMap& attributes);

// ---- the Finder flags ------------------------------------------------------------------------
// The flags word of the file's Finder record (links followed); 0 when it has none.
quint16 finderFlags(const QString& path);
// Sets the bits under the mask to those of `flags`, keeping the rest of the record.
bool setFinderFlags(quint16 flags, quint16 mask, const QString& path);

// ---- permissions ------------------------------------------------------------------------------
// Owner and group (names and IDs) and the POSIX permissions, without the execute
// bits unless `executable`; nullopt for an empty path or one without attributes.
std::optional<QVariantMap> permissionsAtPath(const QString& path, bool executable, bool traverseLink);
std::optional<QVariantMap> permissionsAtPathByDeletingLastPathComponent(const QString& path, bool executable);

}  // namespace orvel
