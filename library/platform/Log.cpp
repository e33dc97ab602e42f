#include "platform/Log.h"

#include <QCoreApplication>
#include <QDateTime>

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
