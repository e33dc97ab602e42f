#include "StartupWarmup.h"

#include "platform/Bundle.h"

#include <QFileInfo>
#include <QImageReader>

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace glimmerdeck {

const QList<QImage>& applicationIconPictures() {
    static const QList<QImage> pictures = [] {
        QList<QImage> read;
        const QString folder = orvel::Bundle::mainBundle().resourcePath() + QStringLiteral("/icons/");
        for (int size : {16, 22, 32, 48, 64, 128, 256}) {
            const QString file = folder + QStringLiteral("glimmerdeck-%1.png").arg(size);
            if (!QFileInfo::exists(file)) continue;
            QImage picture = QImageReader(file).read();
            if (!picture.isNull()) read.append(std::move(picture));
        }
        return read;
    }();
    return pictures;
}

StartupWarmup::StartupWarmup() {
    try {
        _fonts = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread: the font database builds the configuration when it comes to it.
    }
}

void StartupWarmup::applicationCreated() {
    try {
        _thread = std::thread([] {
            applicationIconPictures();
            QImageReader::supportedImageFormats();
        });
    } catch (const std::system_error&) {
        // No thread: the main thread does the work when it comes to it.
    }
}

void StartupWarmup::waitForFonts() {
    if (_fonts.joinable()) _fonts.join();
}

StartupWarmup::~StartupWarmup() {
    waitForFonts();
    if (_thread.joinable()) _thread.join();
}

}  // namespace glimmerdeck
