/*
 * Combines one process-wide flag with one callback per thread: a decoder's poll reads the flag
 * first and runs the thread's callback only while the flag is clear.
 */
#include "images/DecodingStop.h"

#include "images/DirectDecoding.h"

#include <atomic>

namespace orvel {

namespace {

std::atomic<bool> cancelledNow{false};
thread_local std::function<bool()> threadStop;

}  // namespace

void setImageDecodingCancelled(bool cancelled) { cancelledNow.store(cancelled); }

bool imageDecodingCancelled() { return cancelledNow.load(); }

bool detail::decodingCancelled() { return cancelledNow.load(std::memory_order_relaxed); }

bool detail::decodingStopped() { return decodingCancelled() || (threadStop && threadStop()); }

// Scopes nest on one thread: until the inner one ends and puts the outer callback back, only the
// inner callback is asked.
ScopedDecodingStop::ScopedDecodingStop(std::function<bool()> stop) : _previous(std::move(threadStop)) {
    threadStop = std::move(stop);
}

ScopedDecodingStop::~ScopedDecodingStop() { threadStop = std::move(_previous); }

}  // namespace orvel
