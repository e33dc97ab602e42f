// The first picture file of the command line, read and decoded on a thread of its own
// while the main thread sets the interface up: by the time the launch asks a loader for
// it, the picture is ready and the pinnet opens as soon as the main thread is free.
#pragma once

#include "images/Image.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace glimmerdeck {

class EarlyPictures {
public:
    // Starts on the first of the documents (paths) that is a picture file: not a folder
    // (a slide show), a saved state or an internet location. One object at a time.
    explicit EarlyPictures(const QStringList& paths);
    // Waits for the reading to end; a picture nobody took is dropped.
    ~EarlyPictures();
    EarlyPictures(const EarlyPictures&) = delete;
    EarlyPictures& operator=(const EarlyPictures&) = delete;

    struct Picture {
        QByteArray data;        // the file's bytes (none for a picture the decoder process read from its file)
        orvel::ImagePtr image;  // decoded and filterable, as a loader makes it
    };
    // The picture read early from the file at the path (as a loader names it), once,
    // waiting while it is being read; none when that file was not read early, did not
    // decode, or changed since. Any thread.
    static std::optional<Picture> take(const QString& path);
    // The path of the file being or having been read early; null when none.
    const QString& path() const { return _state->path; }

    // What the file was when it was read: a file replaced or rewritten since is read again.
    struct Identity {
        qint64 size = -1;
        qint64 modified = 0;
        quint64 inode = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };

private:
    // Shared with the reading thread and with loaders that wait for it.
    struct State {
        QString path;
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool taken = false;
        std::optional<Picture> picture;
        std::optional<Identity> identity;
    };
    static void read(State& state);
    std::shared_ptr<State> _state;
    std::thread _thread;
};

}  // namespace glimmerdeck
