#include "platform/Log.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <mutex>
#include <unistd.h>

namespace orvel {

namespace {
std::atomic<LogSink> sink{nullptr};
std::mutex writeLock;

QString processName() {
    if (QCoreApplication::instance()) {
        const QString name = QCoreApplication::applicationName();
        if (!name.isEmpty()) return name;
    }
    return QStringLiteral("Glimmerdeck");
}
}  // namespace

QString loggableText(QStringView text, qsizetype limit) {
    if (text.isNull()) return QString();
    static constexpr char hex[] = "0123456789ABCDEF";
    const qsizetype kept = std::min(text.size(), std::max<qsizetype>(limit, 0));
    QString out;
    out.reserve(kept + 8);
    for (qsizetype i = 0; i < kept; ++i) {
        const char16_t u = text[i].unicode();
        // A pair cut by the limit would leave half a character.
        if (i + 1 == kept && QChar::isHighSurrogate(u) && kept < text.size()) break;
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        const bool breaksOrTurns = u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E) ||
                                   (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F;
        if (control && u <= 0xFF) {
            out += QStringLiteral("\\x");
            out += QChar(hex[u >> 4]);
            out += QChar(hex[u & 15]);
        } else if (breaksOrTurns) {
            out += QStringLiteral("\\u");
            for (int shift = 12; shift >= 0; shift -= 4) out += QChar(hex[(u >> shift) & 15]);
        } else {
            out += QChar(u);
        }
    }
    if (kept < text.size()) out += QStringLiteral("...");
    return out;
}

void setLogSink(LogSink s) { sink.store(s); }

void log(const QString& message) {
    if (LogSink s = sink.load()) {
        s(message);
        return;
    }
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u' ' +
                         processName() + u'[' + QString::number(::getpid()) + QStringLiteral("] ") + message +
                         u'\n';
    const QByteArray bytes = line.toUtf8();
    std::lock_guard guard(writeLock);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

QString exceptionName(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && readable ? readable : mangled);
    std::free(readable);
    return name;
}

void logCaughtException(const QString& operation, const QString& className, const std::exception& e) {
    logFormat(u"%@ (%@):\n%@\n%@", operation, className, exceptionName(e), QString::fromUtf8(e.what()));
}

}  // namespace orvel
