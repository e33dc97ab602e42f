// Typed resources of a file, kept in the classic resource-file layout (a 256-byte
// header area, the resource data, then the resource map, all numbers big-endian).
// Files here have no second fork, so the image lives in one extended attribute of the
// file (ResourceForkAttribute); a file system that refuses user attributes has no
// forks, and a fork too large for its attribute space cannot be written.
//
// The image may come from outside (a file copied from elsewhere), so the reader
// checks every offset and length against the image and refuses it whole on any
// inconsistency.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace orvel {

// A four-character code as a 32-bit number, first character in the high byte.
using OSType = quint32;
constexpr OSType fourCharCode(const char (&code)[5]) {
    return (OSType(quint8(code[0])) << 24) | (OSType(quint8(code[1])) << 16) | (OSType(quint8(code[2])) << 8) |
           OSType(quint8(code[3]));
}

struct Resource {
    OSType type = 0;
    qint16 id = 0;
    quint8 attributes = 0;
    QByteArray name;  // null when the resource has no name
    QByteArray data;
    friend bool operator==(const Resource&, const Resource&) = default;
};

// The resources of one fork in map order: grouped by type, the types in the order in
// which they first appear, each type's resources in their index order.
class ResourceForkImage {
public:
    // The empty fork.
    ResourceForkImage() = default;
    // The resources held by an image; nullopt when the bytes are not a sound image.
    static std::optional<ResourceForkImage> fromData(const QByteArray& image);
    // The image bytes; an empty fork is a header and an empty map.
    QByteArray data() const;

    const QList<Resource>& resources() const { return _resources; }
    const Resource* find(OSType type, qint16 id) const;
    // The first resource of the type by index, whatever its ID.
    const Resource* firstOfType(OSType type) const;
    // Adds a resource without name after the others of its type.
    void add(OSType type, qint16 id, const QByteArray& data);
    // Whether a resource was there to remove.
    bool remove(OSType type, qint16 id);

private:
    QList<Resource> _resources;
};

// An open resource fork of one file. Every operation reads the fork from the file
// and writes it back before it returns, under one process-wide lock, so forks of the
// same file opened in several places see each other's changes.
class ResourceFork {
public:
    // The fork of an existing file, opened read-only; null when the file has none or
    // its image is not sound.
    static std::unique_ptr<ResourceFork> resourceForkForReadingAtPath(const QString& path);
    // The fork of a file, opened for writing: a missing file is created (its folder
    // must exist, its name must be shorter than 256 units and fit in 255 bytes) and a
    // missing fork is created empty. Null when that fails or the file holds an image
    // that is not sound.
    static std::unique_ptr<ResourceFork> resourceForkForWritingAtPath(const QString& path);

    ~ResourceFork();
    ResourceFork(const ResourceFork&) = delete;
    ResourceFork& operator=(const ResourceFork&) = delete;

    // Replaces the resource of that type and ID by a copy of the data and writes the
    // fork. False for null data, a read-only fork, or when the fork cannot be written.
    bool addData(const QByteArray& data, OSType type, qint16 id);
    // A string of at most 255 units as one length byte and its ASCII form (other
    // units become "?"); false for a longer string.
    bool addString(const QString& string, OSType type, qint16 id);
    // A copy of the resource's bytes; null when there is none.
    QByteArray dataForType(OSType type, qint16 id) const;
    // A copy of the bytes of the first resource of the type by index, whatever its ID.
    QByteArray firstDataForType(OSType type) const;
    // True when the resource was removed or was not there.
    bool removeType(OSType type, qint16 id);

    // Above 0 while the fork is open.
    int refNum() const { return _refNum; }

private:
    ResourceFork(const QString& path, bool writable);

    QString _path;
    bool _writable = false;
    int _refNum = 0;
};

}  // namespace orvel
