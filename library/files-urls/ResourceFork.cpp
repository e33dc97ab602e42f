/*
 * Keeps typed, numbered resources for a file as one binary image in an extended attribute.
 * ResourceForkImage turns that image into a list of resources and back, checking every offset and
 * length on the way in. ResourceFork holds only a path, a write flag and a number, so each
 * operation loads the image afresh and a change is written back before the call returns. An image
 * that is present but malformed makes reads answer null and changes fail, so it is never
 * overwritten. Opening for writing comes first for a file without a fork, as it stores the empty
 * image that opening for reading needs.
 */
#include "files-urls/ResourceFork.h"

#include "files-urls/ExtendedAttributes.h"
#include "files-urls/FileSystemCalls.h"

#include <QtEndian>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace orvel {

namespace {

// The classic layout: a 16-byte header, the rest of the first 256 bytes reserved,
// the data (each resource a 32-bit length and its bytes), then the map.
constexpr qint64 HeaderSize = 16;
// Used when writing only; reading takes the data's position from the header.
constexpr qint64 DataStart = 256;
// Map: a copy of the header, next-map handle, file reference, attributes, then the
// offsets of the type list and the name list from the map's start.
constexpr qint64 MapHeaderSize = 28;
// Four bytes of type, two of the resource count minus one, two of the reference list's offset from
// the start of the type list.
constexpr qint64 TypeEntrySize = 8;
// Two bytes of id, two of name offset, one of attributes, three of data offset and four of handle.
constexpr qint64 ReferenceSize = 12;
constexpr quint16 NoName = 0xFFFF;

// Bounds-checked big-endian reads; every read reports whether it stayed inside.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : _bytes(bytes) {}
    // Comparing the length with the space that is left, rather than adding offset and length,
    // keeps the test free of overflow.
    bool inside(qint64 offset, qint64 length) const {
        return offset >= 0 && length >= 0 && offset <= _bytes.size() && length <= _bytes.size() - offset;
    }
    bool u8(qint64 offset, quint8& out) const {
        if (!inside(offset, 1)) return false;
        out = quint8(_bytes[offset]);
        return true;
    }
    bool u16(qint64 offset, quint16& out) const {
        if (!inside(offset, 2)) return false;
        out = qFromBigEndian<quint16>(_bytes.constData() + offset);
        return true;
    }
    bool u32(qint64 offset, quint32& out) const {
        if (!inside(offset, 4)) return false;
        out = qFromBigEndian<quint32>(_bytes.constData() + offset);
        return true;
    }
    // Does no check of its own; the caller must have tested the range first.
    QByteArray bytes(qint64 offset, qint64 length) const { return QByteArray(_bytes.constData() + offset, length); }

private:
    // A reference, so the byte array has to outlive the reader.
    const QByteArray& _bytes;
};

void putU8(QByteArray& out, quint8 v) { out.append(char(v)); }
void putU16(QByteArray& out, quint16 v) {
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}
void putU32(QByteArray& out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// One lock for every fork operation: each reads the image, changes it and writes
// it back, and two of them on one file must not interleave.
std::mutex& forkLock() {
    // The mutex is not recursive: a method that holds it must not call another one that takes it.
    static std::mutex lock;
    return lock;
}

// Starts at 1, because the methods take a number of 0 or less for a closed fork.
std::atomic<int> nextRefNum{1};

struct LoadedImage {
    bool present = false;  // the file holds a fork
    std::optional<ResourceForkImage> image;  // set when present and sound
};

// Call with forkLock held. The result has three cases: not present, present without an image
// (malformed), and present with one; writers must tell the first two apart.
LoadedImage loadImage(const QString& path) {
    LoadedImage loaded;
    std::optional<QByteArray> bytes = extendedAttributeData(path, ResourceForkAttribute);
    if (!bytes) return loaded;
    loaded.present = true;
    loaded.image = ResourceForkImage::fromData(*bytes);
    return loaded;
}

}  // namespace

// ---- image ---------------------------------------------------------------------------

std::optional<ResourceForkImage> ResourceForkImage::fromData(const QByteArray& image) {
    if (image.size() > MaxExtendedAttributeSize) return std::nullopt;
    const Reader in(image);
    // The header stores the two offsets first and then the two lengths, data before map each time.
    quint32 dataOffset = 0, mapOffset = 0, dataLength = 0, mapLength = 0;
    if (!in.u32(0, dataOffset) || !in.u32(4, mapOffset) || !in.u32(8, dataLength) || !in.u32(12, mapLength))
        return std::nullopt;
    if (!in.inside(dataOffset, dataLength) || !in.inside(mapOffset, mapLength) || mapLength < MapHeaderSize)
        return std::nullopt;
    // Every map read stays inside the map, every data read inside the data.
    const qint64 mapEnd = qint64(mapOffset) + mapLength;
    auto inMap = [&](qint64 offset, qint64 length) {
        return offset >= mapOffset && length >= 0 && offset <= mapEnd && length <= mapEnd - offset;
    };
    quint16 typeListOffset = 0, nameListOffset = 0;
    // The results of these reads can be ignored, since the map was shown to hold at least 28
    // bytes.
    in.u16(mapOffset + 24, typeListOffset);
    in.u16(mapOffset + 26, nameListOffset);
    const qint64 typeList = qint64(mapOffset) + typeListOffset;
    const qint64 nameList = qint64(mapOffset) + nameListOffset;
    quint16 typeCountMinusOne = 0;
    if (!inMap(typeList, 2) || !in.u16(typeList, typeCountMinusOne)) return std::nullopt;
    const qint64 typeCount = (qint64(typeCountMinusOne) + 1) & 0xFFFF;  // 0xFFFF means none

    // In a sound image every resource has a reference and data of its own, so the
    // totals bound what an image may claim (lists and data must not be shared).
    const qint64 maxReferences = (qint64(mapLength) - MapHeaderSize) / ReferenceSize;
    // Running totals over all types. A map of 50 bytes, for instance, has room for (50 - 28) / 12
    // = 1 reference, so a second one is refused before its list is read.
    qint64 referencesSeen = 0;
    qint64 dataSeen = 0;
    ResourceForkImage result;
    for (qint64 t = 0; t < typeCount; ++t) {
        const qint64 entry = typeList + 2 + t * TypeEntrySize;
        quint32 type = 0;
        quint16 countMinusOne = 0, referenceListOffset = 0;
        if (!inMap(entry, TypeEntrySize)) return std::nullopt;
        in.u32(entry, type);
        in.u16(entry + 4, countMinusOne);
        in.u16(entry + 6, referenceListOffset);
        // Unlike the type count this does not wrap to zero: a listed type has at least one
        // resource, and 0xFFFF means 65536.
        const qint64 count = qint64(countMinusOne) + 1;
        const qint64 references = typeList + referenceListOffset;
        referencesSeen += count;
        if (referencesSeen > maxReferences || !inMap(references, count * ReferenceSize)) return std::nullopt;
        // A type is listed once; a second entry for it is not a sound map.
        for (qint64 earlier = 0; earlier < t; ++earlier) {
            // Earlier entries passed the range check in their own round, so this read cannot fail.
            quint32 other = 0;
            in.u32(typeList + 2 + earlier * TypeEntrySize, other);
            if (other == type) return std::nullopt;
        }
        for (qint64 r = 0; r < count; ++r) {
            const qint64 ref = references + r * ReferenceSize;
            quint16 id = 0, nameOffset = 0;
            quint32 attributesAndOffset = 0;
            in.u16(ref, id);
            in.u16(ref + 2, nameOffset);
            in.u32(ref + 4, attributesAndOffset);
            Resource resource;
            resource.type = type;
            resource.id = qint16(id);
            // The top byte holds the attributes and the lower 24 bits the data offset: 0x20000100
            // gives attributes 0x20 and offset 256.
            resource.attributes = quint8(attributesAndOffset >> 24);
            const qint64 dataAt = attributesAndOffset & 0xFFFFFF;
            quint32 length = 0;
            // The subtraction is signed, so a data area shorter than 4 bytes gives a negative
            // limit and is refused. With 10 bytes of data and offset 0, a length of up to 6 passes
            // the next check.
            if (dataAt > qint64(dataLength) - 4 || !in.u32(qint64(dataOffset) + dataAt, length)) return std::nullopt;
            if (qint64(length) > qint64(dataLength) - dataAt - 4) return std::nullopt;
            dataSeen += 4 + qint64(length);
            if (dataSeen > qint64(dataLength)) return std::nullopt;
            resource.data = in.bytes(qint64(dataOffset) + dataAt + 4, length);
            // A resource without a name keeps its name null, which data() turns back into NoName.
            if (nameOffset != NoName) {
                quint8 nameLength = 0;
                const qint64 nameAt = nameList + nameOffset;
                if (!inMap(nameAt, 1) || !in.u8(nameAt, nameLength) || !inMap(nameAt + 1, nameLength))
                    return std::nullopt;
                resource.name = in.bytes(nameAt + 1, nameLength);
            }
            result._resources.append(resource);
        }
    }
    return result;
}

// Builds the data and the names first, since the map needs their offsets and sizes. Resources are
// grouped by type because a type entry can point to just one unbroken run of references.
QByteArray ResourceForkImage::data() const {
    // The types in order of first appearance, each with its resources in order.
    QList<OSType> types;
    for (const Resource& r : _resources)
        if (!types.contains(r.type)) types.append(r.type);
    QList<const Resource*> ordered;
    for (OSType type : types)
        for (const Resource& r : _resources)
            if (r.type == type) ordered.append(&r);

    QByteArray data;
    QList<quint32> dataOffsets;
    QByteArray names;
    QList<quint16> nameOffsets;
    for (const Resource* r : ordered) {
        // Taken before the length is written, so it points at the length field: resources of 3 and
        // 5 bytes get offsets 0 and 7.
        dataOffsets.append(quint32(data.size()));
        putU32(data, quint32(r->data.size()));
        data.append(r->data);
        if (r->name.isNull()) {
            nameOffsets.append(NoName);
        } else {
            nameOffsets.append(quint16(names.size()));
            // The length is stored in one byte, so a longer name is cut to 255 bytes.
            const QByteArray name = r->name.left(255);
            putU8(names, quint8(name.size()));
            names.append(name);
        }
    }

    // The count, the type entries and the reference lists together: 2 types with 3 resources take
    // 2 + 16 + 36 = 54 bytes.
    const qint64 typeListSize = 2 + TypeEntrySize * types.size() + ReferenceSize * ordered.size();
    const quint32 mapOffset = quint32(DataStart + data.size());
    const quint32 mapLength = quint32(MapHeaderSize + typeListSize + names.size());
    QByteArray header;
    putU32(header, quint32(DataStart));
    putU32(header, mapOffset);
    putU32(header, quint32(data.size()));
    putU32(header, mapLength);

    // From here on the fields must be appended in exactly this order, because the offsets written
    // below assume it.
    QByteArray map = header;
    putU32(map, 0);  // next map
    putU16(map, 0);  // file reference
    putU16(map, 0);  // attributes
    putU16(map, quint16(MapHeaderSize));
    putU16(map, quint16(MapHeaderSize + typeListSize));
    // An empty image stores -1 as 0xFFFF, which fromData reads as no types.
    putU16(map, quint16(types.size() - 1));
    qint64 referencesBefore = 0;
    for (OSType type : types) {
        qint64 count = 0;
        for (const Resource* r : ordered) count += r->type == type;
        putU32(map, type);
        putU16(map, quint16(count - 1));
        // Counted from the start of the type list. With 2 types, the first holding 2 resources,
        // the lists start at 2 + 16 = 18 and 18 + 24 = 42.
        putU16(map, quint16(2 + TypeEntrySize * types.size() + ReferenceSize * referencesBefore));
        referencesBefore += count;
    }
    // Walks the same order as the loop that filled dataOffsets and nameOffsets, so index i means
    // the same resource in all three lists.
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        putU16(map, quint16(ordered[i]->id));
        putU16(map, nameOffsets[i]);
        putU32(map, (quint32(ordered[i]->attributes) << 24) | (dataOffsets[i] & 0xFFFFFF));
        putU32(map, 0);  // handle
    }
    map.append(names);

    QByteArray image = header;
    image.append(QByteArray(DataStart - HeaderSize, '\0'));
    image.append(data);
    image.append(map);
    return image;
}

// The pointer leads into this image's own list and is valid only until the list changes or the
// image is destroyed.
const Resource* ResourceForkImage::find(OSType type, qint16 id) const {
    for (const Resource& r : _resources)
        if (r.type == type && r.id == id) return &r;
    return nullptr;
}

const Resource* ResourceForkImage::firstOfType(OSType type) const {
    for (const Resource& r : _resources)
        if (r.type == type) return &r;
    return nullptr;
}

// Inserts behind the last resource of the same type, or at the end for a new type. Duplicates are
// not checked, so a caller that wants unique ids removes the old resource first.
void ResourceForkImage::add(OSType type, qint16 id, const QByteArray& data) {
    Resource resource;
    resource.type = type;
    resource.id = id;
    resource.data = data;
    qsizetype at = _resources.size();
    for (qsizetype i = 0; i < _resources.size(); ++i)
        if (_resources[i].type == type) at = i + 1;
    _resources.insert(at, resource);
}

bool ResourceForkImage::remove(OSType type, qint16 id) {
    return _resources.removeIf([&](const Resource& r) { return r.type == type && r.id == id; }) > 0;
}

// ---- fork ------------------------------------------------------------------------------

ResourceFork::ResourceFork(const QString& path, bool writable)
    : _path(path), _writable(writable), _refNum(nextRefNum.fetch_add(1)) {}

ResourceFork::~ResourceFork() { _refNum = 0; }

// Succeeds only if a sound image exists now. The image loaded for this test is dropped, so later
// reads see what the file holds at that time.
std::unique_ptr<ResourceFork> ResourceFork::resourceForkForReadingAtPath(const QString& path) {
    if (path.isEmpty()) return nullptr;
    std::lock_guard guard(forkLock());
    if (!loadImage(path).image) return nullptr;
    return std::unique_ptr<ResourceFork>(new ResourceFork(path, false));
}

std::unique_ptr<ResourceFork> ResourceFork::resourceForkForWritingAtPath(const QString& path) {
    if (path.isEmpty() || path.endsWith(u'/')) return nullptr;
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // The UTF-8 size is what decides: 200 letters of two bytes each are refused. The first test
    // merely spares the conversion, as UTF-8 never takes fewer bytes than there are UTF-16 units.
    if (name.size() >= 256 || name.toUtf8().size() > 255) return nullptr;
    const QByteArray fsPath = fileSystemPath(path);
    std::lock_guard guard(forkLock());
    // A missing file is created; an existing entry (even a link that leads nowhere)
    // is never replaced.
    int fd = ::open(fsPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        // Failures other than an existing entry end here; an existing entry goes on to the checks
        // below.
        return nullptr;
    }
    struct stat st {};
    if (!statPath(path, st, true) || S_ISDIR(st.st_mode)) return nullptr;
    LoadedImage loaded = loadImage(path);
    if (loaded.present && !loaded.image) return nullptr;
    // Stores an image without resources, so that the fork exists even if nothing is ever added.
    if (!loaded.present && !setExtendedAttributeData(path, ResourceForkAttribute, ResourceForkImage().data()))
        return nullptr;
    return std::unique_ptr<ResourceFork>(new ResourceFork(path, true));
}

bool ResourceFork::addData(const QByteArray& data, OSType type, qint16 id) {
    // Null data is refused, while empty data that is not null makes a resource of zero bytes.
    if (data.isNull() || !_writable || _refNum <= 0) return false;
    std::lock_guard guard(forkLock());
    LoadedImage loaded = loadImage(_path);
    if (loaded.present && !loaded.image) return false;
    ResourceForkImage image = loaded.image.value_or(ResourceForkImage());
    // Replacing is removing and adding, so the new resource moves behind the others of its type
    // and does not take over the old one's name or attributes.
    image.remove(type, id);
    image.add(type, id, data);
    return setExtendedAttributeData(_path, ResourceForkAttribute, image.data());
}

// Stores a length byte followed by one byte for each UTF-16 unit, hence the limit of 255. Units
// outside ASCII become "?", so "Hé" is stored as 02 48 3F. The lock is left to addData.
bool ResourceFork::addString(const QString& string, OSType type, qint16 id) {
    if (string.size() > 255) return false;
    QByteArray bytes;
    bytes.reserve(string.size() + 1);
    bytes.append(char(quint8(string.size())));
    for (QChar c : string) bytes.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
    return addData(bytes, type, id);
}

QByteArray ResourceFork::dataForType(OSType type, qint16 id) const {
    if (_refNum <= 0) return QByteArray();
    std::lock_guard guard(forkLock());
    LoadedImage loaded = loadImage(_path);
    if (!loaded.image) return QByteArray();
    const Resource* resource = loaded.image->find(type, id);
    // A resource of zero bytes comes back empty but not null; null means that nothing was found.
    return resource ? QByteArray(resource->data.constData(), resource->data.size()) : QByteArray();
}

QByteArray ResourceFork::firstDataForType(OSType type) const {
    if (_refNum <= 0) return QByteArray();
    std::lock_guard guard(forkLock());
    LoadedImage loaded = loadImage(_path);
    if (!loaded.image) return QByteArray();
    const Resource* resource = loaded.image->firstOfType(type);
    return resource ? QByteArray(resource->data.constData(), resource->data.size()) : QByteArray();
}

// Removes the resource with this type and id, not the whole type. A resource that is already
// absent counts as success, even on a fork opened for reading, so the write flag is tested only
// once there is something to remove.
bool ResourceFork::removeType(OSType type, qint16 id) {
    if (_refNum <= 0) return false;
    std::lock_guard guard(forkLock());
    LoadedImage loaded = loadImage(_path);
    if (!loaded.present) return true;
    if (!loaded.image) return false;
    if (!loaded.image->find(type, id)) return true;
    if (!_writable) return false;
    loaded.image->remove(type, id);
    // Removing the last resource leaves an empty image in place, so the file still has a fork.
    return setExtendedAttributeData(_path, ResourceForkAttribute, loaded.image->data());
}

}  // namespace orvel
