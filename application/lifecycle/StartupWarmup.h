// Work the first interface load would otherwise do on the main thread, done beside it
// while the process starts: fontconfig's configuration (read before the first text is
// laid out), Qt's image format plugins (the menu bar's first icon would load them all)
// and the application icon's pictures, unless a picture is coming: the icon is set only
// once that picture is on the screen, and on two processors reading it beside the
// launch would hold the picture back.
#pragma once

#include <QImage>
#include <QList>

#include <thread>

namespace glimmerdeck {

class StartupWarmup {
public:
    // Starts building fontconfig's configuration, which needs neither the application
    // object nor the display.
    StartupWarmup();
    // Starts the rest of the work; the application object and the main bundle exist.
    void applicationCreated(bool pictureComing);
    // Waits for the work to end.
    ~StartupWarmup();
    // Waits until fontconfig's configuration is built, then starts filling Qt's font
    // database beside the caller. Called before the first text is laid out: the font
    // database would otherwise read the same files again beside it.
    void waitForFonts();
    // Waits until the font database is filled. Called before the application object goes.
    void waitForText();
    StartupWarmup(const StartupWarmup&) = delete;
    StartupWarmup& operator=(const StartupWarmup&) = delete;

private:
    std::thread _fonts;
    std::thread _text;
    std::thread _thread;
};

// The application icon's pictures, smallest first, read once (by the warm-up when it came
// first); any thread.
const QList<QImage>& applicationIconPictures();

}  // namespace glimmerdeck
