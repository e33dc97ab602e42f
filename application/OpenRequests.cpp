// The ways of opening a picture: documents given to the application and the requests
// of the named server all end in loadFile.
#include "PinnetDelegate.h"

#include "text/PathComponents.h"

namespace glimmerdeck {

void PinnetDelegate::loadFile(const QString& url, const QString& referrer, bool isLocal, double interval,
                              const QString& title, bool replay) {
    const OpenRequest request{url, referrer, isLocal, interval, title, replay};
    // Hand-off point: here the request becomes a pinnet state and a picture loader thread
    // starts on it, once the loader exists; until then the handler set receives it.
    if (_openHandler) _openHandler(request);
}

bool PinnetDelegate::openLocalFile(const QString& path) {
    // A saved state (the extension compared exactly): reopened by the states code, which
    // takes it over here; it is never opened as a picture.
    if (orvel::pathExtension(path) == QLatin1String("plist")) return true;
    // Hand-off point: internet-location files are resolved to the URL they hold here,
    // once they can be read. Anything else is a picture or a folder of pictures.
    loadFile(path, QString(), true, 0, QString(), false);
    return true;
}

}  // namespace glimmerdeck
