/*
 * Turns a path, a URL, a choice in a panel or the clipboard into a pinnet state and hands it to
 * the loaders. Documents are first sorted by kind: a saved state goes to a hook instead, an
 * Internet location is replaced by its target, and anything else is loaded as it is. Folders and
 * the clipboard skip that sorting and go straight to the common load step, which fills in the
 * window settings from the preferences.
 */
#include "opening/OpenRequests.h"

#include "opening/PictureLoaders.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PinnetView.h"
#include "settings/Preferences.h"

#include "files-urls/DirectoryListings.h"
#include "files-urls/InternetLocations.h"
#include "files-urls/URLConstruction.h"
#include "images/ImageCaches.h"
#include "images/ImageFileTypes.h"
#include "images/ImageLoading.h"
#include "interface/FilePanels.h"
#include "interface/PasteboardImages.h"
#include "links/URLClassification.h"
#include "platform/Localization.h"
#include "text/PathComponents.h"

#include <QGuiApplication>
#include <QThread>

namespace glimmerdeck {

namespace {

// What the clipboard offers as a picture, gathered here (the clipboard is the main
// thread's alone, so other threads get none) and decoded by the loader: a slow or
// hostile picture never holds this thread.
orvel::PastedPicture clipboardPicture() {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return {};
    return orvel::pastedPicture(orvel::Pasteboard::generalPasteboard());
}

}  // namespace

OpenRequests::OpenRequests(PictureLoaders& loaders, Hooks hooks) : _loaders(loaders), _hooks(std::move(hooks)) {}

// Shadow, alpha and fading are read from the preferences at each call, so a later change does not
// reach a state already made. `isLocal` picks the fading settings and also whether the state
// starts as running or waiting.
bool OpenRequests::loadFile(const QString& url, const QString& referrer, bool isLocal, double interval,
                              const QString& title, bool replay) {
    const Preferences& preferences = Preferences::sharedPreferences();
    const double duration = preferences.fadingIntervalLocal(isLocal, replay);
    const bool fading = preferences.fadingLocal(isLocal, replay);
    const PinnetStateRef state =
        makeStateForURL({.url = url,
                         .referrer = referrer,
                         .interval = interval,
                         .title = title,
                         .comment = QString(),
                         .origin = QPointF(0, 0),
                         .size = QSizeF(0, 0),
                         .level = DefaultLevelMarker,
                         .shadow = preferences.windowShadow(),
                         .alpha = preferences.windowAlpha(),
                         .rotation = 0,
                         .flipped = false,
                         .randomized = false,
                         .replay = replay,
                         .runMode = qint64(isLocal ? RunModeRunning : RunModeWaiting),
                         .recording = 0,
                         .filters = std::nullopt,
                         .favorite = false,
                         .fading = fading,
                         .fadingDuration = duration,
                         .tileHorizontal = false,
                         .tileVertical = false});
    // The test is for a null URL, not an empty one: an empty but non-null text does not read the
    // clipboard.
    return _loaders.loadState(state, url.isNull() ? clipboardPicture() : orvel::PastedPicture());
}

// Drops the answer of openDocument, so a caller that must know whether the loaders took the
// picture has to call that instead.
bool OpenRequests::openLocalFile(const QString& path) {
    openDocument(path);
    // Failures to open are the loader's to report.
    return true;
}

bool OpenRequests::isSavedState(const QString& path) { return orvel::pathExtension(path) == QLatin1String("plist"); }

// False comes from the loaders alone. A saved state answers true even with no hook set, and so
// does a location with no usable target, though nothing opens.
bool OpenRequests::openDocument(const QString& path) {
    if (isSavedState(path)) {
        if (_hooks.revertStatePath) _hooks.revertStatePath(path);
        return true;
    }
    if (orvel::isInternetLocationFile(path)) {
        const QString text = orvel::resolveInternetLocation(path);
        const orvel::Url url = text.isEmpty() ? orvel::Url() : orvel::Url::fromString(text);
        if (url.isNull()) return true;
        // The target goes to loadFile, not back through openDocument, so location files that name
        // each other cannot loop here, and a target ending in plist is not treated as a saved
        // state.
        if (url.isFileURL()) return loadFile(text, QString(), true, 0, QString(), false);
        if (orvel::isDownloadableURL(url)) return loadFile(text, QString(), false, 9999, QString(), false);
        return true;
    }
    return loadFile(path, QString(), true, 0, QString(), false);
}

// Absent types mean folders are chosen instead of files. An empty optional means the panel was not
// confirmed, so callers open nothing.
std::optional<QStringList> OpenRequests::runModalOpenPanelForTypes(const std::optional<QStringList>& types) {
    const auto panel =
        types ? orvel::openPanelForSelectingMultipleFiles() : orvel::openPanelForSelectingMultipleFolders();
    if (!types) panel->setWindowTitle(orvel::localizedString(QStringLiteral("Open Directory")));
    if (_hooks.activate) _hooks.activate();
    if (orvel::runModalForDirectory(*panel, QString(), QString(), types) != orvel::PanelOKButton) return std::nullopt;
    // Qt's panel names a file whose name is not UTF-8 by another name.
    QStringList chosen = panel->selectedFiles();
    for (QString& path : chosen) path = orvel::pathFromQtFileName(path);
    return chosen;
}

void OpenRequests::openFile() {
    // These types match the branches of openDocument: pictures, Internet locations and saved
    // states. A type added here needs a branch that can open it.
    QStringList types = orvel::ImageFileTypes();
    types += orvel::InternetLocationTypes();
    types.append(QStringLiteral("plist"));
    if (const std::optional<QStringList> paths = runModalOpenPanelForTypes(types)) {
        for (const QString& path : *paths) openLocalFile(path);
    }
}

void OpenRequests::openPath() {
    if (const std::optional<QStringList> folders = runModalOpenPanelForTypes(std::nullopt)) {
        // Skipping openDocument keeps a folder whose name ends in plist from being taken for a
        // saved state.
        for (const QString& folder : *folders) loadFile(folder, QString(), true, 0, QString(), false);
    }
}

// The null URL is what makes loadFile read the clipboard. Call this on the main thread, as
// elsewhere the picture handed on is empty.
void OpenRequests::openPasteboard() { loadFile(QString(), QString(), true, 0, QString(), false); }

}  // namespace glimmerdeck
