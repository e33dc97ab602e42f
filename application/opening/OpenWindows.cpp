// Opening the windows of the views that loader threads prepared: once per tick, on the
// main thread, under the registry lock.
#include "opening/WindowRegistry.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "files-urls/URLComponents.h"
#include "files-urls/URLConnection.h"
#include "files-urls/URLConstruction.h"
#include "interface/X11Connection.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/ObjectValues.h"

#include <chrono>
#include <new>

namespace glimmerdeck {

namespace {

// The number of the next untitled pasted picture; numbers are never given twice.
qint64 pasteboardNumber = 1;

}  // namespace

void WindowRegistry::queueViewToOpen(ViewToOpen view) {
    const bool first = _viewsToOpen.isEmpty();
    _viewsToOpen.append(std::move(view));
    // The first view of a batch opens as soon as the main thread is free, not a tick
    // later; the ticks open the rest.
    if (first && _hooks.firstQueued) _hooks.firstQueued();
}

void WindowRegistry::dropQueuedViews() {
    for (const ViewToOpen& toOpen : _viewsToOpen) {
        if (toOpen.state) (*toOpen.state)[StateKey::Open] = false;
    }
    _viewsToOpen.clear();
}

void WindowRegistry::openWindows() {
    // Showing a window waits on the X server: a burst of prepared views opens over several
    // ticks, at least one each, so that the interface keeps answering in between. Nor are
    // more shown while the window manager has yet to map a few shown before: the next
    // open as it maps those.
    const auto start = std::chrono::steady_clock::now();
    bool opened = false;
    while (!_viewsToOpen.isEmpty()) {
        if (opened && std::chrono::steady_clock::now() - start >= _openWindowsBudget) return;
        if (awaitingMap() >= MaxAwaitingMap) return;
        const ViewToOpen toOpen = _viewsToOpen.takeFirst();
        if (!toOpen.view || !toOpen.state) continue;
        opened = true;
        PinnetWindow* window = nullptr;
        try {
            openWindow(toOpen, window);
            if (window->isVisible() && !window->testAttribute(Qt::WA_Mapped) && orvel::x11Connection())
                _awaitingMap.append({window, std::chrono::steady_clock::now()});
        } catch (const std::bad_alloc&) {
            failOpening(toOpen, window);
        }
        if (_hooks.afterEachOpen) _hooks.afterEachOpen();
    }
}

void WindowRegistry::windowMapped(PinnetWindow* window) {
    const qsizetype before = _awaitingMap.size();
    _awaitingMap.removeIf([window](const AwaitedMap& awaited) { return awaited.window == window; });
    // Once half are mapped: the next few open in one pass.
    if (_awaitingMap.size() < before && _awaitingMap.size() <= MaxAwaitingMap / 2 && _hooks.openSoon) _hooks.openSoon();
}

qsizetype WindowRegistry::awaitingMap() {
    const auto bound = std::chrono::steady_clock::now() - AwaitMapBound;
    _awaitingMap.removeIf([bound](const AwaitedMap& awaited) { return !awaited.window || awaited.shown < bound; });
    return _awaitingMap.size();
}

void WindowRegistry::openWindow(const ViewToOpen& toOpen, PinnetWindow*& window) {
    const std::shared_ptr<ImageView>& view = toOpen.view;
    const PinnetStateRef& stateRef = toOpen.state;
    const PinnetState& state = *stateRef;
    Preferences& preferences = Preferences::sharedPreferences();
    const QString urlText = state.value(StateKey::URL).toString();
    const orvel::Url url = urlText.isEmpty() ? orvel::Url() : orvel::URLWithStringOrPath(urlText);
    const PinnetStateValues values = readPinnetState(state, url.isFileURL());
    const bool shadow = values.shadow;

    // A borderless window is as large as its view.
    const QRectF frame(toOpen.origin, view->size());
    window = new PinnetWindow(view, frame, false);
    if (_hooks.windowMade) _hooks.windowMade(window);

    qint64 baseLevel;
    if (values.level2 && *values.level2 != DefaultLevelMarker) {
        window->setLevel(*values.level2);
        baseLevel = KeepLevelMarker;
    } else if (values.level2) {
        baseLevel = baseLevelForDefaultLevel(preferences.defaultLevel());
    } else {
        baseLevel = values.legacyLevel;
    }

    if (values.alpha < 1.0) window->setOpacity(values.alpha);

    view->setHasShadow(shadow);

    bool changed = false;
    const double rotation = values.rotation;
    if (rotation != 0) {
        view->setSize(frame.size(), rotation, frame.x(), frame.y());
        changed = true;
    }
    const QSizeF size = toOpen.size;
    if (size != frame.size() && !size.isEmpty()) {
        view->setSize(size);
        changed = true;
    }

    const double interval = toOpen.interval;
    if (interval > 0 && !url.isNull()) {
        view->refresher().initThreadsWithInterval(interval, toOpen.files, toOpen.randomized, toOpen.fileIndex,
                                      orvel::boolValue(state.value(StateKey::Replay)));
        view->setRunMode(toOpen.runMode, false);
        view->recorder().setRecording(orvel::integerValue(state.value(StateKey::Recording)), false);
    }

    QString title = values.title;
    if (title.isEmpty()) {
        if (!url.isNull())
            title = orvel::fileNameAsShown(orvel::lastPathComponent(url));
        else
            title = orvel::format(orvel::localizedString(QStringLiteral("Pasteboard-%d")), pasteboardNumber++);
    }
    window->setWindowTitle(title);
    window->setComment(values.comment);
    view->setToolTip();
    const bool favorite = orvel::boolValue(state.value(StateKey::Favorite));
    if (favorite) window->setFavorite(stateRef);
    if (changed) window->update();

    sendWindowToFront(window, baseLevel);
    activateWindow(window);
    if (_hooks.windowOpened) _hooks.windowOpened(window, title);
    view->refresher().startThreads();

    if (!url.isNull() && !favorite) {
        if (!url.isFileURL()) {
            if (preferences.history().addURL(url.absoluteString(), interval)) _historyChanged = true;
        } else if (!view->isReplay() && _hooks.fileOpened) {
            _hooks.fileOpened(url.path());
        }
    }
}

void WindowRegistry::failOpening(const ViewToOpen& toOpen, PinnetWindow* window) {
    const std::shared_ptr<ImageView>& view = toOpen.view;
    const PinnetStateRef& state = toOpen.state;
    // Out of memory for this window: it ends as a failed load does, and the rest open.
    // A window already made goes the way of a closed one, freed once its view's threads
    // have ended.
    try {
        if (window)
            window->terminate(false, false);
        else
            view->stopThreads();
        if (state) (*state)[StateKey::Open] = false;
        orvel::logFormat(u"Failed: %@", orvel::loggableText(orvel::credentialFreeText(view->currentURL())));
    } catch (const std::bad_alloc&) {
        // Not even the line could be written; the beep still tells.
    }
    if (_hooks.openingFailed) _hooks.openingFailed();
}

}  // namespace glimmerdeck
