// Saved states and favorites: the commands, the states loader and the two menus.
#include "PinnetDelegate.h"

#include "collections/StateFiles.h"
#include "pinnet/ImageView.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "files-urls/URLConstruction.h"
#include "interface/EventState.h"
#include "interface/NameEditor.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/InterfaceLoader.h"
#include "text/PathComponents.h"

#include <QDir>
#include <QFile>

#include <thread>

namespace glimmerdeck {

namespace {

const QString LastUsedStateKey = QStringLiteral("LastUsedState");

QString fileNameOfState(const QString& name) { return name + QLatin1Char('.') + StateFileExtension; }

// Removes the items a rebuild replaces: those after the interface file's first three.
void removeItemsFromIndexThree(QMenu* menu) {
    while (menu->actions().size() > 3) {
        QAction* item = menu->actions().at(3);
        menu->removeAction(item);
        if (item->parent() == menu) item->deleteLater();
    }
}

void removeItemsOf(QMenu* menu, const std::function<bool(QAction*)>& match) {
    if (!menu) return;
    for (QAction* item : menu->actions()) {
        if (!match(item)) continue;
        menu->removeAction(item);
        // Later: the item may be the one whose choice is being handled.
        if (item->parent() == menu) item->deleteLater();
    }
}

}  // namespace

void PinnetDelegate::declareStateActions() {
    action(QStringLiteral("newState:"), [this](QObject* sender) { newState(sender); });
    action(QStringLiteral("saveState:"), [this](QObject* sender) { saveState(sender); });
    action(QStringLiteral("removeState:"), [this](QObject* sender) { removeState(sender); });
    action(QStringLiteral("revertState:"), [this](QObject* sender) { revertState(sender); });
    action(QStringLiteral("addFavorite:"), [this](QObject* sender) { addFavorite(sender); });
    action(QStringLiteral("setFavorite:"), [this](QObject* sender) { setFavorite(sender); });
    action(QStringLiteral("removeFavorite:"), [this](QObject* sender) { removeFavorite(sender); });
    action(QStringLiteral("loadFavorite:"), [this](QObject* sender) { loadFavorite(sender); });
}

// ---- states ----

QString PinnetDelegate::stateFilePath(const QString& fileName) const {
    return _statesPath + QLatin1Char('/') + fileName;
}

QList<PinnetStateRef> PinnetDelegate::currentState() {
    QList<PinnetStateRef> records;
    std::lock_guard guard(_registry.mutex());
    for (PinnetWindow* window : _registry.windows()) {
        if (PinnetStateRef record = makeStateForWindow(*window, false)) records.append(std::move(record));
    }
    return records;
}

void PinnetDelegate::setLastUsedState(const QString& name) {
    orvel::UserDefaults::standardUserDefaults().setObject(name.isNull() ? QStringLiteral("") : name, LastUsedStateKey);
}

void PinnetDelegate::saveState(QObject*) {
    if (_currentState.isEmpty() || _statesPath.isEmpty()) return;
    QDir().mkpath(_statesPath);
    // Write failures are not reported; the old file stays whole when one happens.
    writeStateFile(currentState(), stateFilePath(_currentState));
}

void PinnetDelegate::newState(QObject*) {
    const QString proposal = proposedStateName(orvel::localizedString(QStringLiteral("Set %d")), _stateFiles);
    activate();
    const std::optional<QString> name = askName(orvel::localizedString(QStringLiteral("Name:")), proposal,
                                                orvel::localizedString(QStringLiteral("New State")));
    if (!name) return;
    if (!newStateNamed(*name)) requestBeep();
}

bool PinnetDelegate::newStateNamed(const QString& name) {
    // The name becomes a file name in the states folder: nothing that leads elsewhere.
    if (!isPlainStateName(name) || _statesPath.isEmpty()) return false;
    const QString fileName = fileNameOfState(name);
    if (!_stateFiles.contains(fileName)) {
        _stateFiles.append(fileName);
        initMenuWithStates();
    }
    _currentState = fileName;
    setLastUsedState(_currentState);
    saveState(nullptr);
    return true;
}

void PinnetDelegate::deleteStateFile(const QString& fileName) {
    if (isPlainStateFileName(fileName)) QFile::remove(stateFilePath(fileName));
    _stateFiles.removeAll(fileName);
    if (_currentState == fileName) _currentState = QString();
}

void PinnetDelegate::removeState(QObject*) {
    if (_currentState.isEmpty() || !_stateFiles.contains(_currentState)) return;
    setLastUsedState(QString());
    deleteStateFile(_currentState);
    _currentState = QString();
    initMenuWithStates();
}

void PinnetDelegate::revertState(QObject* sender) {
    // The keys held at the item's click: a quick hand lets them go before a busy main
    // thread handles it, and merging or deleting must not turn into replacing.
    const quint64 modifiers = orvel::eventModifierFlags();
    if (!sender) {
        // At launch: only a plain name of the states folder is taken from the defaults.
        const QString last = orvel::UserDefaults::standardUserDefaults().stringForKey(LastUsedStateKey);
        if (!isPlainStateFileName(last)) return;
        if (const auto records = readStateFile(stateFilePath(last))) mergeOrReplaceState(*records, last, false);
        return;
    }
    const QString name = orvel::representedValue(sender).toString();
    // Items carry names of the folder's own listing; anything else is not ours.
    if (!_stateFiles.contains(name) || !isPlainStateFileName(name)) return;
    if (modifiers & orvel::AlternateKeyMask) {
        deleteStateFile(name);
        removeItemsOf(statesSubmenu(), [&](QAction* item) {
            return orvel::actionName(item) == QLatin1String("revertState:") &&
                   orvel::representedValue(item).toString() == name;
        });
        return;
    }
    const auto records = readStateFile(stateFilePath(name));
    if (!records) return;
    mergeOrReplaceState(*records, name, (modifiers & orvel::ShiftKeyMask) != 0);
}

void PinnetDelegate::revertStatePath(const QString& path) {
    if (path.isEmpty()) return;
    const QString full = QDir::isAbsolutePath(path) ? path : stateFilePath(path);
    const auto records = readStateFile(full);
    if (!records) return;
    mergeOrReplaceState(*records, orvel::lastPathComponent(full), false);
}

void PinnetDelegate::mergeOrReplaceState(QList<PinnetStateRef> records, const QString& fileName, bool merge) {
    if (merge) {
        for (qsizetype i = records.size() - 1; i >= 0; --i) {
            if (_registry.existsWindowWithStringURL(records[i]->value(StateKey::URL).toString())) records.removeAt(i);
        }
    } else {
        _currentState = QString();
        _loaders.closeAllPinnets();
        // A name that could not be saved back into the states folder is not made current.
        if (isPlainStateFileName(fileName)) _currentState = fileName;
    }
    setLastUsedState(_currentState);
    if (!records.isEmpty()) startStateLoader(std::move(records));
}

void PinnetDelegate::startStateLoader(QList<PinnetStateRef> records) {
    // A worker, so quitting stops and waits for it as for every other.
    detachWorker([this, records = std::move(records)]() mutable { loadStateHandler(std::move(records)); });
}

void PinnetDelegate::loadStateHandler(QList<PinnetStateRef> records) {
    const quint64 startCount = _loaders.stopCount();
    _loaders.threadCounters().addStatesLoading(1);
    MemoryAdmission memory(_loaders.memoryUse());
    bool refused = false;
    for (const PinnetStateRef& record : records) {
        // A stale count only moves the next start by one step.
        while (_loaders.threadCounters().nThreadsInit() >= PictureLoaders::maxLoadersInitializing &&
               !_loaders.stoppedSince(startCount))
            std::this_thread::sleep_for(stateStartStep);
        // A close-all (or quitting) since this state began to load stops the remaining starts.
        if (_loaders.stoppedSince(startCount)) break;
        // The record is this loader's alone until it is handed on.
        const PinnetStateValues saved = readPinnetState(*record, false);
        if (!memory.admits(pinnetBytes(QSizeF(saved.width, saved.height)))) {
            if (!refused) {
                const MemoryUse& figures = memory.figures();
                constexpr qint64 MB = 1024 * 1024;
                orvel::logFormat(u"Memory runs short (%lld MB mapped, %lld MB resident, %lld MB for the pictures "
                                 u"still to open): the pictures of the state that do not fit are not opened",
                                 figures.addressSpace / MB, figures.resident / MB, memory.unseenBytes() / MB);
                refused = true;
            }
            const QString url = record->value(StateKey::URL).toString();
            _loaders.reportFailedLoad(url.isEmpty() ? orvel::Url() : orvel::URLWithStringOrPath(url));
            continue;
        }
        _loaders.loadState(record);
        std::this_thread::sleep_for(stateStartStep);
    }
    _loaders.threadCounters().addStatesLoading(-1);
}

QMenu* PinnetDelegate::statesSubmenu() const { return _isMenuExtra ? statesExtraMenu.data() : statesMenu.data(); }

void PinnetDelegate::initMenuWithStates() {
    QMenu* menu = statesSubmenu();
    if (!menu) return;
    removeItemsFromIndexThree(menu);
    initMenuWithStates(menu);
}

void PinnetDelegate::initMenuWithStates(QMenu* menu) {
    if (!menu || _stateFiles.isEmpty()) return;
    if (!menu->actions().isEmpty()) menu->addSeparator();
    for (const QString& name : sortedStates(_stateFiles)) {
        QAction* item = menu->addAction(orvel::stringByDeletingPathExtension(name));
        orvel::setActionName(item, QStringLiteral("revertState:"));
        orvel::setRepresentedValue(item, name);
        orvel::setTarget(item, this);
        orvel::connectToTarget(item);
    }
}

std::optional<QString> PinnetDelegate::askName(const QString& description, const QString& proposal,
                                               const QString& title) {
    // Null after Cancel or the close button.
    const QString name = orvel::NameEditor::runModalWithDescription(description, proposal, title);
    if (name.isNull()) return std::nullopt;
    return name;
}

// ---- favorites ----

Favorite PinnetDelegate::favoriteOfItem(const QObject* item) {
    const QVariant value = orvel::representedValue(item);
    return value.canConvert<Favorite>() ? value.value<Favorite>() : Favorite();
}

QMenu* PinnetDelegate::favoritesSubmenu() const {
    return _isMenuExtra ? favoritesExtraMenu.data() : favoritesMenu.data();
}

void PinnetDelegate::addFavorite(QObject* sender) {
    std::lock_guard guard(_registry.mutex());
    PinnetWindow* window = _registry.windowForItem(sender);
    if (!window || window->favorite()) return;
    PinnetStateRef record = makeStateForWindow(*window, true);
    if (!record) return;  // a pasted picture
    Preferences::sharedPreferences().addFavorite(record);
    (*record)[StateKey::Open] = true;
    window->setFavorite(record);
    initMenuWithFavorites();
    _registry.markWindowChanged();
}

void PinnetDelegate::setFavorite(QObject* sender) {
    std::lock_guard guard(_registry.mutex());
    PinnetWindow* window = _registry.windowForItem(sender);
    if (!window || !window->favorite()) return;
    const PinnetStateRef fresh = makeStateForWindow(*window, true);
    if (!fresh) return;
    Preferences::sharedPreferences().setFavorite(window->favorite(), *fresh);
    (*window->favorite())[StateKey::Open] = true;
}

void PinnetDelegate::removeFavorite(QObject* sender) {
    std::lock_guard guard(_registry.mutex());
    PinnetWindow* window = _registry.windowForItem(sender);
    if (!window || !window->favorite()) return;
    Preferences::sharedPreferences().removeFavorite(*window->favorite());
    window->setFavorite(nullptr);
    initMenuWithFavorites();
    _registry.markWindowChanged();
}

void PinnetDelegate::loadFavorite(QObject* sender) {
    const Favorite favorite = favoriteOfItem(sender);
    if (!favorite) return;
    // The keys held at the item's click, as for the states.
    if (!(orvel::eventModifierFlags() & orvel::AlternateKeyMask)) {
        _loaders.loadState(favorite);
        return;
    }
    {
        std::lock_guard guard(_registry.mutex());
        Preferences::sharedPreferences().removeFavorite(*favorite);
    }
    // A window showing it keeps its link to the dictionary.
    removeItemsOf(favoritesSubmenu(), [&](QAction* item) { return favoriteOfItem(item) == favorite; });
}

void PinnetDelegate::initMenuWithFavorites() {
    QMenu* menu = favoritesSubmenu();
    if (!menu) return;
    const QList<Favorite> favorites = Preferences::sharedPreferences().favorites();
    removeItemsFromIndexThree(menu);
    initMenuWithFavorites(menu, favorites, true, true);
    initMenuWithFavorites(menu, favorites, false, true);
}

void PinnetDelegate::initMenuWithFavorites(QMenu* menu, const QList<Favorite>& favorites, bool fileURL, bool separator) {
    if (!menu) return;
    bool first = true;
    for (const Favorite& favorite : sortedFavorites(favorites)) {
        if (!favorite) continue;
        const orvel::Url url = orvel::URLWithStringOrPath(favorite->value(StateKey::URL).toString());
        // A text that forms no URL counts as remote.
        if ((!url.isNull() && url.isFileURL()) != fileURL) continue;
        if (first && separator) menu->addSeparator();
        first = false;
        QAction* item = menu->addAction(boundedText(favorite->value(StateKey::Title).toString(), MaxStateTitleLength));
        orvel::setActionName(item, QStringLiteral("loadFavorite:"));
        orvel::setRepresentedValue(item, QVariant::fromValue(favorite));
        orvel::setTag(item, MenuTag::FavoriteItem);
        orvel::setTarget(item, this);
        orvel::connectToTarget(item);
    }
}

QMenu* PinnetDelegate::applicationDockMenu() {
    if (favoritesDockMenu) {
        favoritesDockMenu->clear();
        const QList<Favorite> favorites = Preferences::sharedPreferences().favorites();
        initMenuWithFavorites(favoritesDockMenu, favorites, true, false);
        initMenuWithFavorites(favoritesDockMenu, favorites, false, !favoritesDockMenu->actions().isEmpty());
    }
    if (statesDockMenu) {
        statesDockMenu->clear();
        initMenuWithStates(statesDockMenu);
    }
    return dockMenu;
}

}  // namespace glimmerdeck
