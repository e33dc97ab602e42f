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

// A text from outside (a page, a URL, a header) as it may stand in a message: control
// characters, line and paragraph separators and the bidirectional overrides written as
// "\xHH" or "\uHHHH" so a message stays one honest line, and at most `limit` units of
// the text kept, "..." marking a cut. Null stays null.
inline constexpr qsizetype LoggedTextLimit = 200;
QString loggableText(QStringView text, qsizetype limit = LoggedTextLimit);

// An exception caught at one of the few entry points that catch them, logged as
// "%@ (%@):\n%@\n%@": the operation, the class it belongs to, the exception's type
// and its reason.
QString exceptionName(const std::exception& e);
void logCaughtException(const QString& operation, const QString& className, const std::exception& e);

// Where messages go; tests capture them. Passing nullptr restores standard error.
using LogSink = void (*)(const QString& line);
void setLogSink(LogSink sink);

}  // namespace orvel
