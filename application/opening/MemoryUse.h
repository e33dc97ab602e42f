// How much memory the process holds and how much it may still take: its address space
// against the address-space limit it was started under, its resident memory against
// what the system has to give. Requests from other programs are admitted only while
// what they would open fits, so that a flood of them is refused before an allocation
// fails somewhere no one can answer it.
#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace glimmerdeck {

struct MemoryUse {
    qint64 addressSpace = 0;               // bytes mapped
    std::optional<qint64> addressLimit;    // the limit on them, when there is one
    qint64 resident = 0;                   // bytes in memory
    std::optional<qint64> available;       // what the system can still give, when known
};

// The process's own figures, read from /proc and its resource limits.
MemoryUse currentMemoryUse();

// Whether `more` bytes fit: a quarter of the address-space limit, and a quarter of the
// memory the process holds and the system can give, stay free for what is open already.
bool fitsMemory(const MemoryUse& use, qint64 more);

// What is full when `more` bytes reckoned for `pictures` still to open do not fit, as a
// log line tells it: the memory the process itself holds, when that alone leaves no
// room ("Memory runs short"), or else the reckoning of the pictures waiting to open,
// with the room the bound that refuses them leaves.
QString memoryShortage(const MemoryUse& use, qint64 more, qint64 pictures);

// What one pinnet still to open is reckoned to take until it is open and counted: the
// stack of its refresh thread and a picture with its window's buffers.
qint64 pendingPinnetBytes();

// What a picture of `pixels` read from `encodedBytes` takes until its pinnet is open, as
// it is known before it is decoded: four bytes a pixel (the widest raster a decode makes;
// the window keeps no copy of its size), the bytes it was read from, the decoder's
// working memory beside the raster (`workingBytes`: the coefficients of a multi-scan
// JPEG at its full size), and what every pinnet costs besides (pendingPinnetBytes).
qint64 pictureBytes(QSize pixels, qint64 encodedBytes, qint64 workingBytes = 0);

// The one admission of pictures, whichever way they are opened: a picture is admitted
// from its declared size, before it is decoded, while it fits beside the pictures
// admitted before it whose pinnets are not open yet. Once decoded, its raster shows in
// the process's figures and its reservation keeps only what its pinnet will add
// (`settle`), so that no picture is counted twice. Any thread.
class PictureAdmission {
    struct Shared {
        std::mutex lock;  // a leaf; also held while the figures are read
        qint64 reserved = 0;
        qint64 count = 0;
        std::function<MemoryUse()> figures;
        MemoryUse last;
    };

public:
    explicit PictureAdmission(std::function<MemoryUse()> figures = currentMemoryUse);

    // What an admitted picture holds until its pinnet is open or its load ends otherwise;
    // dropping it gives the bytes back.
    class Reservation {
    public:
        Reservation(std::shared_ptr<Shared> shared, qint64 bytes) : _shared(std::move(shared)), _bytes(bytes) {}
        ~Reservation();
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        qint64 bytes() const;
        // The picture is decoded: its raster is in the figures from now on, its working
        // memory given back; the reservation keeps `bytes` (what its pinnet will add).
        void settle(qint64 bytes);

    private:
        std::shared_ptr<Shared> _shared;
        qint64 _bytes;  // guarded by the shared lock
    };
    using ReservationPtr = std::shared_ptr<Reservation>;

    // A reservation of the bytes when they fit beside those reserved; null when not. The
    // figures are read under the same lock as the reservations, so that none dropped
    // meanwhile is missed; those of the answer are kept for the caller's message.
    ReservationPtr admit(qint64 bytes);
    // The bytes reserved now, and by how many pictures.
    qint64 reservedBytes() const;
    qint64 reservedPictures() const;
    // The figures of the last answer.
    MemoryUse lastFigures() const;

    void setFigures(std::function<MemoryUse()> figures);

private:
    std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
};

// How many arenas malloc may keep: two, or what MALLOC_ARENA_MAX (`fromEnvironment`, may
// be null) asks for, and under an address-space limit no more than an eighth of it holds
// (each arena holds 64 MB of address space).
int mallocArenaBound(std::optional<qint64> addressLimit, const char* fromEnvironment);

// Holds malloc to mallocArenaBound for this process; called once, before any thread.
void boundMallocArenas();

}  // namespace glimmerdeck
