// Stopping decodes: every decode of the process when the application quits, and the
// decodes of one thread when what it decodes for goes away (a pinnet closed, Close All).
// The decoders ask as they go; the decoder process is killed at once.
#pragma once

#include <functional>

namespace orvel {

// While set, every decode stops at its next step and fails, and new ones fail at their
// first: quitting never waits for a large or crafted picture. Set when the application
// quits.
void setImageDecodingCancelled(bool cancelled);
bool imageDecodingCancelled();

// While it lives, the decodes of the thread that made it also stop when `stop` answers
// true (a pinnet's refresh thread stops its decode when the pinnet closes, a loader when
// Close All stops it).
class ScopedDecodingStop {
public:
    explicit ScopedDecodingStop(std::function<bool()> stop);
    ~ScopedDecodingStop();
    ScopedDecodingStop(const ScopedDecodingStop&) = delete;
    ScopedDecodingStop& operator=(const ScopedDecodingStop&) = delete;

private:
    std::function<bool()> _previous;
};

namespace detail {
// Whether the calling thread's decode should stop now: decoding is cancelled, or the
// thread's stop answers.
bool decodingStopped();
}  // namespace detail

}  // namespace orvel
