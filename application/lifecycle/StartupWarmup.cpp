#include "lifecycle/StartupWarmup.h"

#include "platform/Bundle.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QTextLayout>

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
            // Read as the PNG it is: a reader left to find the format first asks every
            // image plugin about the file, loading those not loaded yet.
            QImageReader reader(file, "png");
            reader.setAutoDetectImageFormat(false);
            QImage picture = reader.read();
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

void StartupWarmup::applicationCreated(bool pictureComing) {
    try {
        _thread = std::thread([pictureComing] {
            // Loads every image plugin, which the interface's first icon would otherwise
            // do on the main thread.
            QImageReader::supportedImageFormats();
            if (!pictureComing) applicationIconPictures();
        });
    } catch (const std::system_error&) {
        // No thread: the main thread does the work when it comes to it.
    }
}

void StartupWarmup::waitForFonts() {
    if (!_fonts.joinable()) return;
    _fonts.join();
    if (!QGuiApplication::instance()) return;
    try {
        // The first line of text the interface lays out fills Qt's font database and its
        // fallback lists, which every thread shares; laid out here, the interface file
        // finds them ready. The font database's own lock orders this with the main thread.
        _text = std::thread([] {
            QTextLayout line(QStringLiteral("Glimmerdeck 0"), QGuiApplication::font());
            line.beginLayout();
            line.createLine();
            line.endLayout();
        });
    } catch (const std::system_error&) {
        // No thread: the interface fills them when it lays out its first text.
    }
}

void StartupWarmup::waitForText() {
    if (_text.joinable()) _text.join();
}

StartupWarmup::~StartupWarmup() {
    waitForFonts();
    waitForText();
    if (_thread.joinable()) _thread.join();
}

}  // namespace glimmerdeck
