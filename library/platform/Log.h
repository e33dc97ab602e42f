// The one place that writes diagnostics: standard error, one line per message,
// prefixed with the time and the process as desktop logs expect.
#pragma once

#include "platform/Format.h"

#include <QString>

namespace orvel {

void log(const QString& message);

template <typename... Args>
void logFormat(QStringView fmt, const Args&... args) {
    log(format(fmt, args...));
}

// Where messages go; tests capture them. Passing nullptr restores standard error.
using LogSink = void (*)(const QString& line);
void setLogSink(LogSink sink);

}  // namespace orvel
