// How much memory the process holds and how much it may still take: its address space
// against the address-space limit it was started under, its resident memory against
// what the system has to give. Requests from other programs are admitted only while
// what they would open fits, so that a flood of them is refused before an allocation
// fails somewhere no one can answer it.
#pragma once

#include <QtGlobal>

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

// How many arenas malloc may keep: two, or what MALLOC_ARENA_MAX (`fromEnvironment`, may
// be null) asks for, and under an address-space limit no more than an eighth of it holds
// (each arena holds 64 MB of address space).
int mallocArenaBound(std::optional<qint64> addressLimit, const char* fromEnvironment);

// Holds malloc to mallocArenaBound for this process; called once, before any thread.
void boundMallocArenas();

}  // namespace glimmerdeck
