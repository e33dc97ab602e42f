// What the tests of the picture decoder share: pictures that go to it, a bound on a step
// that must not hang, and the processes it runs for this one.
#pragma once

#include "images/DecoderProcess.h"
#include "images/ImageLoading.h"

#include "support/ChildProcesses.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace decodertest {

inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A small TIFF, which only the decoder process reads.
inline QByteArray smallTiff(QRgb colour = qRgb(30, 160, 90)) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, "tiff");
}

// The processes at work on a picture for this process (its decoders' spares aside).
inline int decodingProcesses() { return testsupport::decodingProcessesOf(::getpid()); }

// Whether the condition held within the bound, asked every 10 ms.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Ends the test program with a message when it is not disarmed (destroyed) within the
// bound: a step that waits for ever fails its test rather than hanging the program.
class HangBound {
public:
    HangBound(std::string what, std::chrono::seconds bound) : _what(std::move(what)) {
        _watch = std::thread([this, bound] {
            std::unique_lock guard(_lock);
            if (!_done.wait_for(guard, bound, [this] { return _disarmed; })) {
                std::fprintf(stderr, "FAILED: %s did not end within %lld s\n", _what.c_str(),
                             static_cast<long long>(bound.count()));
                std::fflush(stderr);
                ::_exit(1);
            }
        });
    }
    ~HangBound() {
        {
            std::lock_guard guard(_lock);
            _disarmed = true;
        }
        _done.notify_one();
        _watch.join();
    }
    HangBound(const HangBound&) = delete;
    HangBound& operator=(const HangBound&) = delete;

private:
    std::string _what;
    std::mutex _lock;
    std::condition_variable _done;
    bool _disarmed = false;
    std::thread _watch;
};

// The decoder found as the application finds it, set again when a test is done with
// another.
class DecoderPathRestored {
public:
    DecoderPathRestored() : _found(orvel::detail::decoderPath()) {}
    ~DecoderPathRestored() { orvel::setImageDecoderPath(_found); }
    const QString& found() const { return _found; }

private:
    QString _found;
};

inline QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A line of /proc/PID/status ("NoNewPrivs", "Seccomp", "PPid", "State"), its value.
inline QByteArray statusField(qint64 pid, const char* name) {
    for (const QByteArray& line : fileText(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith(QByteArray(name) + ':')) return line.mid(qsizetype(std::strlen(name)) + 1).trimmed();
    }
    return {};
}

}  // namespace decodertest
