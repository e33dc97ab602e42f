// How much memory the process holds and how much it may still take: its address space
// against the address-space limit it was started under, its resident memory against
// what the system has to give. Requests from other programs are admitted only while
// what they would open fits, so that a flood of them is refused before an allocation
// fails somewhere no one can answer it.
#pragma once

#include <QSizeF>
#include <QtGlobal>

#include <functional>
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

// What one pinnet still to open is reckoned to take until it is open and counted: the
// stack of its refresh thread and a picture with its window's buffers.
qint64 pendingPinnetBytes();

// What a pinnet of this saved size is reckoned to take: what one still to open takes,
// and its window's buffer of four bytes a point. Without a saved size the picture's own
// is not known before it is decoded, and only the first part counts.
qint64 pinnetBytes(QSizeF size);

// Admits pinnets one after the other against the memory figures: each is reckoned in
// with those admitted before it, less what the figures have grown by since the first
// answer (an admitted pinnet shows in them once its window is open).
class MemoryAdmission {
public:
    explicit MemoryAdmission(std::function<MemoryUse()> figures = currentMemoryUse) : _figures(std::move(figures)) {}
    // Whether `bytes` more fit; when they do, they are counted in.
    bool admits(qint64 bytes);
    // The figures of the last answer, and what the pinnets admitted before it were
    // reckoned to take beyond them.
    const MemoryUse& figures() const { return _last; }
    qint64 unseenBytes() const { return _unseen; }

private:
    std::function<MemoryUse()> _figures;
    std::optional<MemoryUse> _first;
    MemoryUse _last;
    qint64 _admitted = 0;
    qint64 _unseen = 0;
};

// How many arenas malloc may keep: two, or what MALLOC_ARENA_MAX (`fromEnvironment`, may
// be null) asks for, and under an address-space limit no more than an eighth of it holds
// (each arena holds 64 MB of address space).
int mallocArenaBound(std::optional<qint64> addressLimit, const char* fromEnvironment);

// Holds malloc to mallocArenaBound for this process; called once, before any thread.
void boundMallocArenas();

}  // namespace glimmerdeck
