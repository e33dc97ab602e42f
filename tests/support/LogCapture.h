// The library's log lines caught for a test: `orvel::setLogSink(captureLog)` sends
// each line to `logged`. A line may come from any thread, so it is added under
// `logLock`; a test that reads while others may still log takes the lock too.
#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

namespace testsupport {

inline std::mutex logLock;
inline QStringList logged;

inline void captureLog(const QString& line) {
    std::lock_guard guard(logLock);
    logged.append(line);
}

}  // namespace testsupport
