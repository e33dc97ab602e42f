/*
 * Builds one dictionary of a path's metadata and applies changes given in the same form.
 * fileAttributesAtPath merges the statx result, names from the account databases and values kept
 * in extended attributes; the getters of dates and single attributes look up one key in it. The
 * setters, apart from setFinderFlags, wrap their values in a small dictionary for
 * changeFileAttributes, which works in a fixed order and carries on after a failure. The Finder
 * record is changed by reading it, altering its fields and writing it back whole.
 */
#include "files-urls/FileAttributes.h"

#include "files-urls/ExtendedAttributes.h"
#include "files-urls/FileSystemCalls.h"
#include "platform/FileNames.h"
#include "platform/Foundation.h"
#include "platform/ObjectValues.h"
#include "text/PathComponents.h"

#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace orvel {

namespace {

// `mask` names the fields wanted. The kernel reports in out.stx_mask which of them it filled in,
// so an optional one such as the birth time needs a check there.
bool statxPath(const QString& path, bool traverseLink, struct statx& out, unsigned mask = STATX_BASIC_STATS) {
    if (path.isEmpty()) return false;
    const QByteArray fsPath = orvel::encodeFileName(path);
    return ::statx(AT_FDCWD, fsPath.constData(), traverseLink ? 0 : AT_SYMLINK_NOFOLLOW, mask, &out) == 0;
}

// Links are followed, so a link whose target is gone counts as not existing.
bool exists(const QString& path) {
    struct statx st {};
    return statxPath(path, true, st);
}

QDateTime dateFromTimestamp(const struct statx_timestamp& t) {
    // tv_nsec counts forward from tv_sec even before 1970: -1 s and 999000000 ns give -1000 + 999
    // = -1 ms. Anything finer than a millisecond is dropped.
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

QString fileTypeOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return NSFileTypeDirectory;
    if (S_ISREG(mode)) return NSFileTypeRegular;
    if (S_ISLNK(mode)) return NSFileTypeSymbolicLink;
    if (S_ISSOCK(mode)) return NSFileTypeSocket;
    if (S_ISCHR(mode)) return NSFileTypeCharacterSpecial;
    if (S_ISBLK(mode)) return NSFileTypeBlockSpecial;
    // A FIFO has no type of its own here and ends up as unknown.
    return NSFileTypeUnknown;
}

// One entry of the password or group database, by a reentrant lookup; `pick` takes
// what is wanted from it while its buffer lives.
template <typename Entry, typename Key, typename Pick>
auto databaseEntry(int (*lookup)(Key, Entry*, char*, size_t, Entry**), Key key, int sizeHint, Pick pick)
    -> std::optional<decltype(pick(std::declval<const Entry&>()))> {
    // sysconf answers -1 when the system names no size; 16384 bytes are used then.
    const long hint = ::sysconf(sizeHint);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 16384);
    Entry entry{};
    Entry* found = nullptr;
    // The lookup also returns 0 when there is no such entry and reports that by leaving `found`
    // null, so both are tested.
    if (lookup(key, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    // The strings of the entry point into `buffer`, which is freed on return: `pick` has to hand
    // back a copy, not a pointer such as pw_name.
    return pick(*found);
}

// An ID without an entry gives a null string, which fileAttributesAtPath tests in order to leave
// the name out.
QString userName(uid_t uid) {
    return databaseEntry(::getpwuid_r, uid, _SC_GETPW_R_SIZE_MAX, [](const passwd& e) {
               return QString::fromUtf8(e.pw_name);
           }).value_or(QString());
}

QString groupName(gid_t gid) {
    return databaseEntry(::getgrgid_r, gid, _SC_GETGR_R_SIZE_MAX, [](const group& e) {
               return QString::fromUtf8(e.gr_name);
           }).value_or(QString());
}

std::optional<uid_t> userID(const QString& name) {
    // The lookup gets just a pointer to these bytes, so the array has to outlive it.
    const QByteArray key = name.toUtf8();
    return databaseEntry(::getpwnam_r, key.constData(), _SC_GETPW_R_SIZE_MAX, [](const passwd& e) { return e.pw_uid; });
}

std::optional<gid_t> groupID(const QString& name) {
    const QByteArray key = name.toUtf8();
    return databaseEntry(::getgrnam_r, key.constData(), _SC_GETGR_R_SIZE_MAX, [](const group& e) { return e.gr_gid; });
}

// The 32-byte Finder information record, big-endian: type code, creator code, the
// Finder flags, then fields kept as they were found.
constexpr qsizetype FinderInfoSize = 32;
constexpr quint16 ExtensionHiddenFlag = 0x0010;

// `record` is kept at 32 bytes, which writeFinderInfo relies on. The three numbers stand for its
// first ten bytes and overwrite them on writing, so changes belong in the numbers; bytes 10 to 31
// pass through as they were read.
struct FinderInfo {
    OSType type = 0;
    OSType creator = 0;
    quint16 flags = 0;
    QByteArray record = QByteArray(FinderInfoSize, '\0');
};

// What the file's record says; the empty record when it has none or it is short.
FinderInfo readFinderInfo(const QString& path, bool traverseLink, int* error = nullptr) {
    FinderInfo info;
    std::optional<QByteArray> bytes = extendedAttributeData(path, FinderInfoAttribute, traverseLink, error);
    // Type, creator and flags take 4 + 4 + 2 = 10 bytes, the least a record must have to be read.
    if (!bytes || bytes->size() < 10) return info;
    info.type = qFromBigEndian<quint32>(bytes->constData());
    info.creator = qFromBigEndian<quint32>(bytes->constData() + 4);
    info.flags = qFromBigEndian<quint16>(bytes->constData() + 8);
    info.record = bytes->left(FinderInfoSize);
    // Brings a short record to full length: one of 12 bytes gets 20 zeros. A longer one was
    // already cut by left().
    info.record.append(QByteArray(FinderInfoSize - info.record.size(), '\0'));
    return info;
}

bool writeFinderInfo(const QString& path, const FinderInfo& info) {
    QByteArray record = info.record;
    // The byte order is fixed, whatever the processor: the type 0x54455854 is stored as 54 45 58
    // 54.
    qToBigEndian<quint32>(info.type, record.data());
    qToBigEndian<quint32>(info.creator, record.data() + 4);
    qToBigEndian<quint16>(info.flags, record.data() + 8);
    return setExtendedAttributeData(path, FinderInfoAttribute, record);
}

// A set creation date is kept as milliseconds since 1970 in decimal.
std::optional<QDateTime> storedCreationDate(const QString& path, bool traverseLink) {
    std::optional<QByteArray> text = extendedAttributeData(path, CreationDateAttribute, traverseLink);
    // Twenty characters hold the longest 64-bit number, a sign and 19 digits.
    if (!text || text->isEmpty() || text->size() > 20) return std::nullopt;
    bool ok = false;
    qint64 ms = text->toLongLong(&ok);
    if (!ok) return std::nullopt;
    QDateTime date = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    if (!date.isValid()) return std::nullopt;
    return date;
}

bool storeCreationDate(const QString& path, const QDateTime& date) {
    if (!date.isValid()) return false;
    return setExtendedAttributeData(path, CreationDateAttribute, QByteArray::number(date.toMSecsSinceEpoch()));
}

bool setModificationDate(const QString& path, const QDateTime& date) {
    if (!date.isValid()) return false;
    const qint64 ms = date.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is; the seconds beside it are then ignored.
    times[0].tv_nsec = UTIME_OMIT;
    // Rounds down, because tv_nsec must not be negative. -1500 ms gives (-1500 - 999) / 1000 = -2
    // s, and the next line -1500 + 2000 = 500 ms, or 500000000 ns. Plain division would give -1 s
    // and leave -500 ms.
    times[1].tv_sec = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    times[1].tv_nsec = long(ms - qint64(times[1].tv_sec) * 1000) * 1000000;
    return ::utimensat(AT_FDCWD, orvel::encodeFileName(path).constData(), times, 0) == 0;
}

// Builds the whole dictionary to answer for one key, so code that wants several values does better
// to call fileAttributesAtPath once. A final link is not followed.
std::optional<QVariant> attribute(const QString& path, const QString& key) {
    std::optional<QVariantMap> attributes = fileAttributesAtPath(path, false);
    if (!attributes || !attributes->contains(key)) return std::nullopt;
    return attributes->value(key);
}

// 0 stands for a missing value as well as for a real zero, such as the size of an empty file.
quint64 numberAttribute(const QString& path, const QString& key) {
    std::optional<QVariant> value = attribute(path, key);
    return value ? unsignedIntegerValue(*value) : 0;
}

QString stringAttribute(const QString& path, const QString& key) {
    std::optional<QVariant> value = attribute(path, key);
    return value ? value->toString() : QString();
}

}  // namespace

QString accountName(uid_t uid) { return userName(uid); }

// ---- the attribute dictionary ----------------------------------------------------------

std::optional<QVariantMap> fileAttributesAtPath(const QString& path, bool traverseLink) {
    struct statx st {};
    // The birth time is not among the basic fields and has to be asked for separately.
    if (!statxPath(path, traverseLink, st, STATX_BASIC_STATS | STATX_BTIME)) return std::nullopt;
    QVariantMap attributes;
    attributes.insert(NSFileType, fileTypeOfMode(st.stx_mode));
    attributes.insert(NSFileSize, quint64(st.stx_size));
    attributes.insert(NSFileModificationDate, dateFromTimestamp(st.stx_mtime));
    // A date stored by storeCreationDate wins over the birth time. When the file system gives no
    // birth time, its bit is clear in stx_mask and the key is left out.
    if (std::optional<QDateTime> created = storedCreationDate(path, traverseLink))
        attributes.insert(NSFileCreationDate, *created);
    else if (st.stx_mask & STATX_BTIME)
        attributes.insert(NSFileCreationDate, dateFromTimestamp(st.stx_btime));
    // Keeps the permissions with the set-user-ID, set-group-ID and sticky bits and drops the file
    // type above them: 0100644 becomes 0644.
    attributes.insert(NSFilePosixPermissions, quint64(st.stx_mode & 07777));
    attributes.insert(NSFileOwnerAccountID, quint64(st.stx_uid));
    attributes.insert(NSFileGroupOwnerAccountID, quint64(st.stx_gid));
    // The numeric IDs are present in every result, the names just when the databases know the ID.
    QString owner = userName(st.stx_uid);
    if (!owner.isNull()) attributes.insert(NSFileOwnerAccountName, owner);
    QString group = groupName(st.stx_gid);
    if (!group.isNull()) attributes.insert(NSFileGroupOwnerAccountName, group);
    attributes.insert(NSFileSystemNumber, quint64(::makedev(st.stx_dev_major, st.stx_dev_minor)));
    attributes.insert(NSFileSystemFileNumber, quint64(st.stx_ino));
    // Without a record the fields are zero, so the three keys below are still present, as false, 0
    // and 0.
    const FinderInfo info = readFinderInfo(path, traverseLink);
    attributes.insert(NSFileExtensionHidden, bool(info.flags & ExtensionHiddenFlag));
    attributes.insert(NSFileHFSCreatorCode, info.creator);
    attributes.insert(NSFileHFSTypeCode, info.type);
    return attributes;
}

bool changeFileAttributes(const QVariantMap& attributes, const QString& path) {
    if (!exists(path)) return false;
    const QByteArray fsPath = orvel::encodeFileName(path);
    // Gathers the results. Each step makes its call first and combines it with `ok` afterwards, so
    // a failed change does not keep later ones from being tried; changes already made are not
    // undone.
    bool ok = true;

    if (attributes.contains(NSFileOwnerAccountID) || attributes.contains(NSFileOwnerAccountName) ||
        attributes.contains(NSFileGroupOwnerAccountID) || attributes.contains(NSFileGroupOwnerAccountName)) {
        // An ID of -1 tells chown to leave that one alone, so owner or group can be changed by
        // itself.
        uid_t uid = uid_t(-1);
        gid_t gid = gid_t(-1);
        bool known = true;
        // A numeric ID wins over a name when the dictionary has both.
        if (attributes.contains(NSFileOwnerAccountID)) {
            uid = uid_t(unsignedIntegerValue(attributes.value(NSFileOwnerAccountID)));
        } else if (attributes.contains(NSFileOwnerAccountName)) {
            std::optional<uid_t> id = userID(attributes.value(NSFileOwnerAccountName).toString());
            known = known && id;
            if (id) uid = *id;
        }
        if (attributes.contains(NSFileGroupOwnerAccountID)) {
            gid = gid_t(unsignedIntegerValue(attributes.value(NSFileGroupOwnerAccountID)));
        } else if (attributes.contains(NSFileGroupOwnerAccountName)) {
            std::optional<gid_t> id = groupID(attributes.value(NSFileGroupOwnerAccountName).toString());
            known = known && id;
            if (id) gid = *id;
        }
        // One unknown name keeps chown from running at all, even when the other half was found.
        // This comes before chmod because a change of owner can clear the set-user-ID and
        // set-group-ID bits, which chmod then sets as asked.
        ok = known && ::chown(fsPath.constData(), uid, gid) == 0 && ok;
    }
    if (attributes.contains(NSFilePosixPermissions)) {
        mode_t mode = mode_t(unsignedIntegerValue(attributes.value(NSFilePosixPermissions)) & 07777);
        ok = ::chmod(fsPath.constData(), mode) == 0 && ok;
    }
    if (attributes.contains(NSFileCreationDate))
        ok = storeCreationDate(path, attributes.value(NSFileCreationDate).toDateTime()) && ok;
    if (attributes.contains(NSFileExtensionHidden) || attributes.contains(NSFileHFSCreatorCode) ||
        attributes.contains(NSFileHFSTypeCode)) {
        // Starts from the stored record, so fields the dictionary does not name keep their values.
        FinderInfo info = readFinderInfo(path, true);
        if (attributes.contains(NSFileExtensionHidden)) {
            if (boolValue(attributes.value(NSFileExtensionHidden)))
                info.flags |= ExtensionHiddenFlag;
            else
                info.flags &= ~ExtensionHiddenFlag;
        }
        if (attributes.contains(NSFileHFSCreatorCode))
            info.creator = OSType(unsignedIntegerValue(attributes.value(NSFileHFSCreatorCode)));
        if (attributes.contains(NSFileHFSTypeCode))
            info.type = OSType(unsignedIntegerValue(attributes.value(NSFileHFSTypeCode)));
        ok = writeFinderInfo(path, info) && ok;
    }
    // Last, so that no other change (attribute writes included) moves it.
    if (attributes.contains(NSFileModificationDate))
        ok = setModificationDate(path, attributes.value(NSFileModificationDate).toDateTime()) && ok;
    return ok;
}

// ---- dates -----------------------------------------------------------------------------------

QDateTime fileCreationDate(const QString& path) {
    // The date is also invalid for an existing path that has neither a stored date nor a birth
    // time.
    std::optional<QVariant> value = attribute(path, NSFileCreationDate);
    return value ? value->toDateTime() : QDateTime();
}

QDateTime fileModificationDate(const QString& path) {
    std::optional<QVariant> value = attribute(path, NSFileModificationDate);
    return value ? value->toDateTime() : QDateTime();
}

bool setFileCreationDate(const QDateTime& date, const QString& path) {
    if (!date.isValid()) return false;
    return changeFileAttributes({{NSFileCreationDate, date}}, path);
}

bool setFileModificationDate(const QDateTime& date, const QString& path) {
    if (!date.isValid()) return false;
    return changeFileAttributes({{NSFileModificationDate, date}}, path);
}

bool setFileCreationDate(const QDateTime& creationDate, const QDateTime& modificationDate, const QString& path) {
    // Both are tested up front, since changeFileAttributes would still apply the valid date when
    // the other one fails.
    if (!creationDate.isValid() || !modificationDate.isValid()) return false;
    return changeFileAttributes({{NSFileCreationDate, creationDate}, {NSFileModificationDate, modificationDate}},
                                path);
}

// A missing file is not created: changeFileAttributes refuses a path that does not exist.
bool touchFile(const QString& path) { return setFileModificationDate(QDateTime::currentDateTimeUtc(), path); }

// ---- single attributes ---------------------------------------------------------------------

QString fileType(const QString& path) { return stringAttribute(path, NSFileType); }
quint64 fileSize(const QString& path) { return numberAttribute(path, NSFileSize); }
quint64 filePosixPermissions(const QString& path) { return numberAttribute(path, NSFilePosixPermissions); }
QString fileOwnerAccountName(const QString& path) { return stringAttribute(path, NSFileOwnerAccountName); }
QString fileGroupOwnerAccountName(const QString& path) { return stringAttribute(path, NSFileGroupOwnerAccountName); }
quint64 fileSystemNumber(const QString& path) { return numberAttribute(path, NSFileSystemNumber); }
quint64 fileSystemFileNumber(const QString& path) { return numberAttribute(path, NSFileSystemFileNumber); }
bool fileExtensionHidden(const QString& path) { return numberAttribute(path, NSFileExtensionHidden) != 0; }
OSType fileHFSCreatorCode(const QString& path) { return OSType(numberAttribute(path, NSFileHFSCreatorCode)); }
OSType fileHFSTypeCode(const QString& path) { return OSType(numberAttribute(path, NSFileHFSTypeCode)); }

bool setFileExtensionHidden(bool hidden, const QString& path) {
    return changeFileAttributes({{NSFileExtensionHidden, hidden}}, path);
}

bool setFileHFSCreatorCode(OSType creator, const QString& path) {
    return changeFileAttributes({{NSFileHFSCreatorCode, creator}}, path);
}

bool setFileHFSTypeCode(OSType type, const QString& path) {
    return changeFileAttributes({{NSFileHFSTypeCode, type}}, path);
}

// Both codes travel in one dictionary, so the record is read and written once.
bool setFileHFSCreatorCode(OSType creator, OSType type, const QString& path) {
    return changeFileAttributes({{NSFileHFSCreatorCode, creator}, {NSFileHFSTypeCode, type}}, path);
}

// Reads the path's own entry, links not followed. The out-values are left untouched when the
// answer is false.
bool getFileHFSCreatorCode(OSType* creator, OSType* type, const QString& path) {
    if (path.isEmpty() || (!creator && !type)) return false;
    std::optional<QVariantMap> attributes = fileAttributesAtPath(path, false);
    if (!attributes) return false;
    if (creator) *creator = OSType(unsignedIntegerValue(attributes->value(NSFileHFSCreatorCode)));
    if (type) *type = OSType(unsignedIntegerValue(attributes->value(NSFileHFSTypeCode)));
    return true;
}

// ---- type codes as text ------------------------------------------------------------------

QString fileTypeForHFSTypeCode(OSType code) {
    // Zero is handled apart, as the loop would put four NUL characters between the quotes.
    if (code == 0) return QStringLiteral("''");
    QString text(u'\'');
    // Takes the highest byte first and turns each into the character of the same number:
    // 0x54455854 gives T, E, X, T.
    for (int shift = 24; shift >= 0; shift -= 8) text.append(QChar(char16_t((code >> shift) & 0xFF)));
    text.append(u'\'');
    return text;
}

OSType HFSTypeCodeFromFileType(const QString& fileType) {
    // Two quotes and four characters make six units. The "''" that stands for 0 has two and so
    // gives 0 again.
    if (fileType.size() != 6 || fileType.front() != u'\'' || fileType.back() != u'\'') return 0;
    OSType code = 0;
    for (qsizetype i = 1; i <= 4; ++i) {
        const char16_t unit = fileType.at(i).unicode();
        // A larger unit would not fit its byte and would spill into the character before it.
        if (unit > 0xFF) return 0;
        // For 'TEXT' the code grows from 0x54 to 0x5445, 0x544558 and 0x54455854.
        code = (code << 8) | unit;
    }
    return code;
}

QString HFSTypeOfFile(const QString& path) {
    if (!exists(path)) return QString();
    const OSType code = readFinderInfo(path, true).type;
    // Zero is answered here because fileTypeForHFSTypeCode would turn it into "''" instead of
    // null.
    return code ? fileTypeForHFSTypeCode(code) : QString();
}

QString fileTypeForWorkspace(const QVariantMap& attributes) {
    if (attributes.value(NSFileType).toString() == NSFileTypeDirectory) return QStringLiteral("'fldr'");
    const QString type = fileTypeForHFSTypeCode(OSType(unsignedIntegerValue(attributes.value(NSFileHFSTypeCode))));
    // Four question marks (0x3F3F3F3F) count as no type, just as 0 does. The backslashes keep the
    // last two marks and the quote from being read as a trigraph.
    if (type.isEmpty() || type == u"'\?\?\?\?'" || type == u"''") return QString();
    return type;
}

// ---- the Finder flags ----------------------------------------------------------------------

quint16 finderFlags(const QString& path) { return exists(path) ? readFinderInfo(path, true).flags : 0; }

bool setFinderFlags(quint16 flags, quint16 mask, const QString& path) {
    if (!exists(path)) return false;
    FinderInfo info = readFinderInfo(path, true);
    // With 0x0412 stored, flags 0x000A and mask 0x000E, the kept part is 0x0410, the new part
    // 0x000A and the result 0x041A. Bits of `flags` outside the mask have no effect.
    info.flags = quint16((info.flags & ~mask) | (flags & mask));
    return writeFinderInfo(path, info);
}

// ---- permissions ------------------------------------------------------------------------

std::optional<QVariantMap> permissionsAtPath(const QString& path, bool executable, bool traverseLink) {
    if (path.isEmpty()) return std::nullopt;
    std::optional<QVariantMap> attributes = fileAttributesAtPath(path, traverseLink);
    if (!attributes) return std::nullopt;
    QVariantMap permissions;
    // A name the databases did not know is absent from the attributes and stays absent here.
    for (const QString& key : {NSFileOwnerAccountName, NSFileGroupOwnerAccountName, NSFileOwnerAccountID,
                               NSFileGroupOwnerAccountID, NSFilePosixPermissions})
        if (attributes->contains(key)) permissions.insert(key, attributes->value(key));
    // Clears the execute bits of owner, group and others in the copy, not on the file: 0755
    // becomes 0644. The insert replaces the value copied above.
    if (!executable && permissions.contains(NSFilePosixPermissions))
        permissions.insert(NSFilePosixPermissions,
                           unsignedIntegerValue(permissions.value(NSFilePosixPermissions)) & ~quint64(0111));
    return permissions;
}

std::optional<QVariantMap> permissionsAtPathByDeletingLastPathComponent(const QString& path, bool executable) {
    if (path.isEmpty()) return std::nullopt;
    // Links are followed, so when the parent is itself a link, the permissions are those of the
    // folder it leads to.
    return permissionsAtPath(stringByDeletingLastPathComponent(path), executable, true);
}

}  // namespace orvel
