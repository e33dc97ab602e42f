// Work the first interface load would otherwise do on the main thread, done beside it
// while the process starts: fontconfig's configuration (read before the first text is
// laid out), Qt's list of image format plugins and the application icon's pictures.
#pragma once

#include <QImage>
#include <QList>

#include <thread>

namespace glimmerdeck {

class StartupWarmup {
public:
    // Starts the work; the application object and the main bundle exist.
    StartupWarmup();
    // Waits for the work to end.
    ~StartupWarmup();
    StartupWarmup(const StartupWarmup&) = delete;
    StartupWarmup& operator=(const StartupWarmup&) = delete;

private:
    std::thread _thread;
};

// The application icon's pictures, smallest first, read once (by the warm-up when it came
// first); any thread.
const QList<QImage>& applicationIconPictures();

}  // namespace glimmerdeck
