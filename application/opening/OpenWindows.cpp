// Opening the windows of the views that loader threads prepared: once per tick, on the
// main thread, under the registry lock.
#include "PinnetDelegate.h"

#include "collections/RecentDocuments.h"
#include "opening/PictureLoader.h"
#include "panels/URLPanel.h"
#include "pinnet/ImageView.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "files-urls/URLComponents.h"
#include "files-urls/URLConnection.h"
#include "files-urls/URLConstruction.h"
#include "platform/Format.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/ObjectValues.h"

#include <QAction>
#include <QMenuBar>

#include <chrono>
#include <new>

namespace glimmerdeck {

namespace {

// The number of the next untitled pasted picture; numbers are never given twice.
qint64 pasteboardNumber = 1;

}  // namespace

void PinnetDelegate::queueViewToOpen(std::shared_ptr<PinnetView> view, const QVariantMap& viewToOpen) {
    const bool first = _viewsToOpen.isEmpty();
    // Both queues or neither, even when memory runs out between the two.
    _dictsOfViewsToOpen.append(viewToOpen);
    try {
        _viewsToOpen.append(std::move(view));
    } catch (...) {
        _dictsOfViewsToOpen.removeLast();
        throw;
    }
    // The first view of a batch opens as soon as the main thread is free, not a tick
    // later; the ticks open the rest.
    if (first) QMetaObject::invokeMethod(this, &PinnetDelegate::openQueuedViews, Qt::QueuedConnection);
}

void PinnetDelegate::openQueuedViews() {
    // Windows open only while the timer runs; when the registry is busy, the next tick
    // opens them.
    if (!_timer.isActive() || !tryLockWindows()) return;
    openWindows();
    unlockWindows();
}

void PinnetDelegate::addWindowsMenuEntry(PinnetWindow* window, const QString& title) {
    if (!mainMenu) return;
    if (!_windowsMenu) _windowsMenu = mainMenu->addMenu(orvel::localizedString(QStringLiteral("Window")));
    // The entry lives as long as the window; choosing it brings the pinnet forward.
    auto* entry = new QAction(title, window);
    entry->setObjectName(QStringLiteral("windowsMenuEntry"));
    // Without a Dock this entry is the way back for a minimized pinnet: it is restored,
    // and restoring makes it current.
    connect(entry, &QAction::triggered, window, [window] {
        if (window->isMinimized()) window->showNormal();
        window->orderFront();
    });
    _windowsMenu->addAction(entry);
}

void PinnetDelegate::openWindows() {
    // Showing a window waits on the X server: a burst of prepared views opens over several
    // ticks, at least one each, so that the interface keeps answering in between.
    const auto start = std::chrono::steady_clock::now();
    bool opened = false;
    while (!_viewsToOpen.isEmpty()) {
        if (opened && std::chrono::steady_clock::now() - start >= _openWindowsBudget) return;
        const std::shared_ptr<ImageView> view = std::dynamic_pointer_cast<ImageView>(_viewsToOpen.first());
        const QVariantMap viewToOpen = _dictsOfViewsToOpen.value(0);
        const PinnetStateRef state = stateOfViewToOpen(viewToOpen);
        _viewsToOpen.removeFirst();
        if (!_dictsOfViewsToOpen.isEmpty()) _dictsOfViewsToOpen.removeFirst();
        if (!view || !state) continue;
        opened = true;
        PinnetWindow* window = nullptr;
        try {
            openWindow(view, viewToOpen, window);
        } catch (const std::bad_alloc&) {
            failOpening(view, state, window);
        }
        setInspectorDialog(false);
    }
    // The URL panel's list follows the history once its pop-up is closed; until then
    // every tick tries again.
    if (updateHistory) {
        URLPanel* panel = URLPanel::sharedURLPanel();
        if (!panel || panel->reloadHistory()) updateHistory = false;
    }
}

void PinnetDelegate::openWindow(const std::shared_ptr<ImageView>& view, const QVariantMap& viewToOpen,
                                PinnetWindow*& window) {
    const PinnetStateRef stateRef = stateOfViewToOpen(viewToOpen);
    const PinnetState& state = *stateRef;
    Preferences& preferences = Preferences::sharedPreferences();
    const QString urlText = state.value(StateKey::URL).toString();
    const orvel::Url url = urlText.isEmpty() ? orvel::Url() : orvel::URLWithStringOrPath(urlText);
    const PinnetStateValues values = readPinnetState(state, url.isFileURL());
    const bool shadow = values.shadow;

    // A borderless window is as large as its view.
    const QPointF origin = pointFromString(viewToOpen.value(ViewToOpenKey::Origin).toString());
    const QRectF frame(origin, view->size());
    window = new PinnetWindow(view, frame, false);
    // Its first drawing finishes the launch.
    if (_launchToFinish) window->installEventFilter(this);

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
    const QSizeF size = sizeFromString(viewToOpen.value(ViewToOpenKey::Size).toString());
    if (size != frame.size() && !size.isEmpty()) {
        view->setSize(size);
        changed = true;
    }

    const double interval = orvel::doubleValue(viewToOpen.value(ViewToOpenKey::Interval));
    if (interval > 0 && !url.isNull()) {
        std::optional<QStringList> files;
        if (viewToOpen.contains(ViewToOpenKey::Files)) files = viewToOpen.value(ViewToOpenKey::Files).toStringList();
        view->initThreadsWithInterval(interval, files, orvel::boolValue(viewToOpen.value(ViewToOpenKey::Randomized)),
                                      orvel::integerValue(viewToOpen.value(ViewToOpenKey::FileIndex)),
                                      orvel::boolValue(state.value(StateKey::Replay)));
        view->setRunMode(PinnetRunMode(orvel::integerValue(viewToOpen.value(ViewToOpenKey::RunMode))), false);
        view->recorder().setRecording(orvel::integerValue(state.value(StateKey::Recording)), false);
    }

    QString title = values.title;
    if (title.isEmpty()) {
        if (!url.isNull())
            title = orvel::lastPathComponent(url);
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
    addWindowsMenuEntry(window, title);
    atLoaderStage(LoaderStage::Opened);
    view->startThreads();

    if (!url.isNull() && !favorite) {
        if (!url.isFileURL()) {
            if (preferences.history().addURL(url.absoluteString(), interval)) updateHistory = true;
        } else if (!_isMenuExtra && !view->isReplay()) {
            // Noted once the launch is finished, in order with those noted before.
            if (_launchToFinish)
                _recentDocumentsToNote.append(url.path());
            else
                noteRecentDocument(url.path());
        }
    }
}

void PinnetDelegate::failOpening(const std::shared_ptr<ImageView>& view, const PinnetStateRef& state,
                                 PinnetWindow* window) {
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
    requestBeep();
}

}  // namespace glimmerdeck
