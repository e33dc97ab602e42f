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
std::mutex lineWriteLock;

QString processName() {
    if (QCoreApplication::instance()) {
        const QString name = QCoreApplication::applicationName();
        if (!name.isEmpty()) return name;
    }
    return QStringLiteral("Glimmerdeck");
}
}  // namespace

namespace {

// The text with the user-info part of every "scheme://user:password@host" left out.
QString withoutUserInfo(QStringView text) {
    QString out;
    qsizetype copied = 0;
    for (qsizetype mark = text.indexOf(u"://"); mark >= 0; mark = text.indexOf(u"://", mark + 3)) {
        const qsizetype authority = mark + 3;
        qsizetype end = authority, at = -1;
        while (end < text.size()) {
            const char16_t c = text[end].unicode();
            if (c == u'/' || c == u'?' || c == u'#' || c <= u' ' || c == 0x7f) break;
            if (c == u'@') at = end;
            ++end;
        }
        if (at < 0) continue;
        out.append(text.mid(copied, authority - copied));
        copied = at + 1;
    }
    if (copied == 0) return text.toString();
    out.append(text.mid(copied));
    return out;
}

// Controls, line and paragraph separators, and the marks that turn the direction of the
// text after them: any of these would let outside text forge or hide a part of a line.
bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0x200e || c == 0x200f ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString escaped(char16_t c) {
    switch (c) {
    case u'\n': return QStringLiteral("\\n");
    case u'\r': return QStringLiteral("\\r");
    case u'\t': return QStringLiteral("\\t");
    default: return format(u"\\u%04x", unsigned(c));
    }
}

}  // namespace

QString loggableText(QStringView text, qsizetype maxLength) {
    if (text.isNull()) return QString();
    const QString clean = withoutUserInfo(text);
    QString out;
    out.reserve(std::min(clean.size(), maxLength) + 32);
    qsizetype i = 0;
    for (; i < clean.size(); ++i) {
        const char16_t c = clean[i].unicode();
        const QString piece = isControl(c) ? escaped(c) : QString(QChar(c));
        // A pair of surrogates is shown whole or not at all.
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < clean.size() && clean[i + 1].isLowSurrogate();
        const qsizetype need = pair ? 2 : piece.size();
        if (out.size() + need > maxLength) break;
        out.append(piece);
        if (pair) out.append(clean[++i]);
    }
    if (i < clean.size()) out.append(format(u"... (%lld more characters)", qint64(clean.size() - i)));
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
    std::lock_guard guard(lineWriteLock);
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
