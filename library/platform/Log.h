// The one place that writes diagnostics: standard error, one line per message,
// prefixed with the time and the process as desktop logs expect.
#pragma once

#include "platform/Format.h"

#include <QString>

#include <exception>

namespace orvel {

void log(const QString& message);

template <typename... Args>
void logFormat(QStringView fmt, const Args&... args) {
    log(format(fmt, args...));
}

// Outside text (a URL, a page's text, a file name) as a log line may carry it: the
// user and password of every URL in it left out, control characters escaped (a line
// stays one line), and at most `maxLength` characters, the rest replaced by a marker
// that says how many were left out. Every line that logs outside text passes it here.
inline constexpr qsizetype maxLoggedTextLength = 1024;
QString loggableText(QStringView text, qsizetype maxLength = maxLoggedTextLength);

// An exception caught at one of the few entry points that catch them, logged as
// "%@ (%@):\n%@\n%@": the operation, the class it belongs to, the exception's type
// and its reason.
QString exceptionName(const std::exception& e);
void logCaughtException(const QString& operation, const QString& className, const std::exception& e);

// Where messages go; tests capture them. Passing nullptr restores standard error.
using LogSink = void (*)(const QString& line);
void setLogSink(LogSink sink);

}  // namespace orvel
