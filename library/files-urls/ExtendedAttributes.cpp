/*
 * Reads, lists, writes and removes extended attributes through the Linux xattr calls. Functions
 * that take a bare name put "user." in front of it and hand the result to the functions that take
 * a system name, which do the actual reading or writing. Reads ask for the size first and fetch
 * the bytes second, so each has to cope with a value or list that changes between the two calls.
 * No state is kept from one call to the next.
 */
#include "files-urls/ExtendedAttributes.h"

#include "text/StringCreation.h"
#include "platform/FileNames.h"

#include <QFile>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orvel {

namespace {

constexpr char UserNamespace[] = "user.";
// The array's size counts its closing NUL, so one is taken off: 5 for "user.".
constexpr qsizetype UserNamespaceLength = sizeof(UserNamespace) - 1;

QByteArray systemName(const QString& name) { return UserNamespace + name.toUtf8(); }

bool usable(const QString& s) { return !s.isEmpty(); }

// The NUL-separated name list, read twice (size, then names); nullopt on failure or
// when there is none.
std::optional<QByteArray> nameList(const QByteArray& path) {
    ssize_t size = ::listxattr(path.constData(), nullptr, 0);
    if (size <= 0) return std::nullopt;
    QByteArray list(size, '\0');
    ssize_t read = ::listxattr(path.constData(), list.data(), size_t(size));
    // A list that outgrew the buffer since the first call fails here with ERANGE; one that shrank
    // is cut to what was read.
    if (read < 0) return std::nullopt;
    list.truncate(read);
    return list;
}

// The user names of a name list, prefix removed, those that are not UTF-8 skipped.
QStringList userNames(const QByteArray& list) {
    QStringList names;
    qsizetype start = 0;
    while (start < list.size()) {
        qsizetype end = list.indexOf('\0', start);
        if (end < 0) end = list.size();
        QByteArrayView name(list.constData() + start, end - start);
        // The length test drops an entry that is just the prefix, which would give an empty name.
        // Of the 16 bytes of "user.xdg.comment" the last 11 remain.
        if (name.startsWith(UserNamespace) && name.size() > UserNamespaceLength) {
            const QByteArrayView bare = name.sliced(UserNamespaceLength);
            QString text = stringWithCString(bare.data(), bare.size(), TextEncodings::UTF8);
            if (!text.isNull()) names.append(text);
        }
        start = end + 1;
    }
    return names;
}

}  // namespace

QString createStringWithExtendedAttribute(const char* path, const char* name) {
    if (!path || !name) return QString();
    ssize_t size = ::getxattr(path, name, nullptr, 0);
    if (size <= 0) return QString();
    // One byte more than announced, so that a value grown in between is noticed.
    const size_t capacity = size_t(size) + 1;
    // Values of up to 511 bytes fit here together with the extra byte; from 512 on, the capacity
    // is at least 513 and the heap buffer is used.
    char stackBuffer[512];
    std::vector<char> heapBuffer;
    char* buffer = stackBuffer;
    if (capacity > sizeof stackBuffer) {
        heapBuffer.resize(capacity);
        buffer = heapBuffer.data();
    }
    ssize_t read = ::getxattr(path, name, buffer, capacity);
    // A completely filled buffer means the value grew after its size was asked. Passing this test
    // also leaves room for the NUL written next.
    if (read < 0 || size_t(read) >= capacity) return QString();
    buffer[read] = '\0';
    return stringWithNullTerminatedCString(buffer, TextEncodings::UTF8);
}

QString extendedAttributeNamed(const QString& name, const QString& path) {
    if (!usable(name) || !usable(path)) return QString();
    // Both temporary byte arrays live until the call returns, so the pointers into them stay
    // valid.
    return createStringWithExtendedAttribute(orvel::encodeFileName(path).constData(), systemName(name).constData());
}

bool setExtendedAttribute(const QString& value, const QString& name, const QString& path) {
    if (!usable(name) || !usable(path)) return false;
    if (value.isEmpty()) return setExtendedAttributeData(path, systemName(name).constData(), std::nullopt);
    QByteArray bytes = value.toUtf8();
    // The NUL is part of the stored value: "ab" takes three bytes.
    bytes.append('\0');
    return setExtendedAttributeData(path, systemName(name).constData(), bytes);
}

std::optional<QStringList> namesOfExtendedAttributesAtPath(const QString& path) {
    if (!usable(path)) return std::nullopt;
    std::optional<QByteArray> list = nameList(orvel::encodeFileName(path));
    if (!list) return std::nullopt;
    return userNames(*list);
}

std::optional<QVariantMap> extendedAttributesAtPath(const QString& path) {
    if (!usable(path)) return std::nullopt;
    const QByteArray fsPath = orvel::encodeFileName(path);
    std::optional<QByteArray> list = nameList(fsPath);
    if (!list) return std::nullopt;
    QVariantMap values;
    for (const QString& name : userNames(*list)) {
        QString value = createStringWithExtendedAttribute(fsPath.constData(), systemName(name).constData());
        // Empty values and values that are not text come back null and are left out, so the map
        // can hold fewer names than namesOfExtendedAttributesAtPath gives.
        if (!value.isNull()) values.insert(name, value);
    }
    if (values.isEmpty()) return std::nullopt;
    return values;
}

std::optional<QByteArray> extendedAttributeData(const QString& path, const char* name, bool traverseLink,
                                                int* error) {
    int ignored = 0;
    int& reason = error ? *error : ignored;
    // Set beforehand for the argument checks, which fail before any system call could set errno.
    reason = EINVAL;
    if (!usable(path) || !name) return std::nullopt;
    const QByteArray fsPath = orvel::encodeFileName(path);
    auto get = traverseLink ? ::getxattr : ::lgetxattr;
    // A value may change between asking its size and reading it: ask again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ssize_t size = get(fsPath.constData(), name, nullptr, 0);
        if (size < 0) break;
        QByteArray data(size, '\0');
        ssize_t read = get(fsPath.constData(), name, data.data(), size_t(size));
        if (read >= 0) {
            data.truncate(read);
            reason = 0;
            return data;
        }
        // ERANGE says the value outgrew the buffer since its size was asked, the one case that
        // leads to another round; other errors end the loop at once.
        if (errno != ERANGE) break;
    }
    reason = errno;
    return std::nullopt;
}

bool setExtendedAttributeData(const QString& path, const char* name, const std::optional<QByteArray>& data) {
    if (!usable(path) || !name) return false;
    const QByteArray fsPath = orvel::encodeFileName(path);
    // ENODATA means the attribute was already absent, which is the state asked for.
    if (!data) return ::removexattr(fsPath.constData(), name) == 0 || errno == ENODATA;
    // Flags of 0 let the call either create the attribute or replace its value.
    return ::setxattr(fsPath.constData(), name, data->constData(), size_t(data->size()), 0) == 0;
}

}  // namespace orvel
