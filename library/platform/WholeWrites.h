// Writing a whole buffer to a descriptor.
#pragma once

#include <QByteArrayView>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace orvel {

// Writes all of the bytes to the descriptor, going on after interruptions and short
// writes; false on any failure.
inline bool writeAll(int fd, QByteArrayView bytes) {
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= n;
    }
    return true;
}

}  // namespace orvel
