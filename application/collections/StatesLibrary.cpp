// Saved states and favorites: the commands, the states loader and the two menus.
#include "collections/StatesLibrary.h"

#include "collections/StateFiles.h"
#include "opening/MemoryUse.h"
#include "pinnet/ImageView.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "files-urls/DirectoryListings.h"
#include "files-urls/URLConstruction.h"
#include "interface/EventState.h"
#include "interface/HotKeys.h"
#include "interface/Menus.h"
#include "interface/NameEditor.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/InterfaceLoader.h"
#include "text/PathComponents.h"
#include "text/StandardFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <thread>

namespace glimmerdeck {

namespace {

const QString LastUsedStateKey = QStringLiteral("LastUsedState");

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

StatesLibrary::StatesLibrary(WindowRegistry& registry, PictureLoaders& loaders, orvel::ActionTarget* target)
    : _registry(registry), _loaders(loaders), _target(target) {
    _statesPath = orvel::pathInApplicationSupportDirectory(u"Glimmerdeck");
    if (!_statesPath.isEmpty()) {
        for (const QString& name : orvel::directoryFilesAtPath(_statesPath, false, false)) {
            if (orvel::pathExtension(name) == QLatin1String("plist")) _stateFiles.append(name);
        }
    }
}

void StatesLibrary::awake(bool menuExtra) {
    _isMenuExtra = menuExtra;
    if (_isMenuExtra) {
        _outlets.favoritesMenu = nullptr;
        _outlets.statesMenu = nullptr;
    } else {
        _outlets.favoritesExtraMenu = nullptr;
        _outlets.statesExtraMenu = nullptr;
    }
    // Alt over a state deletes it and over a favorite removes it: the key must leave
    // those menus open.
    const StatesOutlets& o = _outlets;
    for (QMenu* menu : {o.statesMenu.data(), o.statesExtraMenu.data(), o.statesDockMenu.data(), o.favoritesMenu.data(),
                        o.favoritesExtraMenu.data(), o.favoritesDockMenu.data()})
        orvel::keepOpenOnAlt(menu);
}

// ---- states ----

QString StatesLibrary::stateFilePath(const QString& fileName) const {
    return _statesPath + QLatin1Char('/') + fileName;
}

QList<PinnetStateRef> StatesLibrary::currentState() {
    QList<PinnetStateRef> records;
    std::lock_guard guard(_registry.mutex());
    for (PinnetWindow* window : _registry.windows()) {
        if (PinnetStateRef record = makeStateForWindow(*window, false)) records.append(std::move(record));
    }
    return records;
}

void StatesLibrary::setLastUsedState(const QString& name) {
    orvel::UserDefaults::standardUserDefaults().setObject(name.isNull() ? QStringLiteral("") : name, LastUsedStateKey);
}

void StatesLibrary::saveState(QObject*) {
    if (_currentState.isEmpty() || _statesPath.isEmpty()) return;
    QDir().mkpath(_statesPath);
    // No alert, but a line: the old file stays whole when a write fails.
    const QString path = stateFilePath(_currentState);
    errno = 0;
    if (!writeStateFile(currentState(), path)) {
        const int error = errno;
        orvel::logFormat(u"Could not save the state %@ to %@: %@", orvel::loggableText(stateNameOfFileName(_currentState)),
                         orvel::loggableText(path),
                         error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("the file could not be written"));
    }
}

QString StatesLibrary::refusalOfName(const QString& name) const {
    if (_statesPath.isEmpty()) return orvel::localizedString(QStringLiteral("There is no folder to save states in."));
    return refusalOfStateName(name);
}

void StatesLibrary::newState(QObject*) {
    const QString proposal = proposedStateName(orvel::localizedString(QStringLiteral("Set %d")), _stateFiles);
    if (_hooks.activate) _hooks.activate();
    // A name that cannot be saved keeps the editor open, saying why.
    const QString name = orvel::NameEditor::runModalWithDescription(
        orvel::localizedString(QStringLiteral("Name:")), proposal, orvel::localizedString(QStringLiteral("New State")),
        [this](const QString& typed) { return refusalOfName(typed); });
    // Null after Cancel or the close button.
    if (!name.isNull()) newStateNamed(name);
}

bool StatesLibrary::newStateNamed(const QString& name) {
    if (!refusalOfName(name).isNull()) return false;
    const QString fileName = stateFileNameOfName(name);
    if (!_stateFiles.contains(fileName)) {
        _stateFiles.append(fileName);
        initMenuWithStates();
    }
    _currentState = fileName;
    setLastUsedState(_currentState);
    saveState(nullptr);
    return true;
}

void StatesLibrary::deleteStateFile(const QString& fileName) {
    if (isPlainStateFileName(fileName)) QFile::remove(stateFilePath(fileName));
    _stateFiles.removeAll(fileName);
    if (_currentState == fileName) _currentState = QString();
}

void StatesLibrary::forgetCurrentState() {
    setLastUsedState(QString());
    _currentState = QString();
}

void StatesLibrary::removeState(QObject*) {
    if (_currentState.isEmpty() || !_stateFiles.contains(_currentState)) return;
    setLastUsedState(QString());
    deleteStateFile(_currentState);
    _currentState = QString();
    initMenuWithStates();
}

void StatesLibrary::revertState(QObject* sender) {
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

void StatesLibrary::revertStatePath(const QString& path) {
    if (path.isEmpty()) return;
    const QString full = QDir::isAbsolutePath(path) ? path : stateFilePath(path);
    const auto records = readStateFile(full);
    if (!records) return;
    mergeOrReplaceState(*records, orvel::lastPathComponent(full), false);
}

void StatesLibrary::mergeOrReplaceState(QList<PinnetStateRef> records, const QString& fileName, bool merge) {
    if (merge) {
        // The open pinnets are looked at once for all the records.
        const QSet<QString> open = _registry.openURLs();
        records.removeIf([&](const PinnetStateRef& record) {
            const orvel::Url url = orvel::URLWithStringOrPath(record->value(StateKey::URL).toString());
            return !url.isNull() && open.contains(url.absoluteString());
        });
    } else {
        _currentState = QString();
        _loaders.closeAllPinnets();
        // A name that could not be saved back into the states folder is not made current.
        if (isPlainStateFileName(fileName)) _currentState = fileName;
    }
    setLastUsedState(_currentState);
    if (!records.isEmpty()) startStateLoader(std::move(records));
}

void StatesLibrary::startStateLoader(QList<PinnetStateRef> records) {
    // A worker, so quitting stops and waits for it as for every other.
    _loaders.detachWorker([this, records = std::move(records)]() mutable { loadStateHandler(std::move(records)); });
}

void StatesLibrary::loadStateHandler(QList<PinnetStateRef> records) {
    const quint64 startCount = _loaders.stopCount();
    _loaders.threadCounters().addStatesLoading(1);
    for (const PinnetStateRef& record : records) {
        // A stale count only moves the next start by one step.
        while (_loaders.threadCounters().nThreadsInit() >= PictureLoaders::maxLoadersInitializing &&
               !_loaders.stoppedSince(startCount))
            std::this_thread::sleep_for(stateStartStep);
        // A close-all (or quitting) since this state began to load stops the remaining starts.
        if (_loaders.stoppedSince(startCount)) break;
        // Each picture is admitted by its loader, from the size its file declares.
        _loaders.loadState(record);
        std::this_thread::sleep_for(stateStartStep);
    }
    _loaders.threadCounters().addStatesLoading(-1);
}

QMenu* StatesLibrary::statesSubmenu() const {
    return _isMenuExtra ? _outlets.statesExtraMenu.data() : _outlets.statesMenu.data();
}

void StatesLibrary::initMenuWithStates() {
    QMenu* menu = statesSubmenu();
    if (!menu) return;
    removeItemsFromIndexThree(menu);
    initMenuWithStates(menu);
}

void StatesLibrary::initMenuWithStates(QMenu* menu) {
    if (!menu || _stateFiles.isEmpty()) return;
    if (!menu->actions().isEmpty()) menu->addSeparator();
    for (const QString& name : sortedStates(_stateFiles)) {
        // The state's name as it was typed: a "&" is no mnemonic.
        QAction* item = menu->addAction(stateNameOfFileName(name).replace(u'&', QStringLiteral("&&")));
        orvel::setActionName(item, QStringLiteral("revertState:"));
        orvel::setRepresentedValue(item, name);
        orvel::setTarget(item, _target);
        orvel::connectToTarget(item);
    }
}

// ---- favorites ----

Favorite StatesLibrary::favoriteOfItem(const QObject* item) {
    const QVariant value = orvel::representedValue(item);
    return value.canConvert<Favorite>() ? value.value<Favorite>() : Favorite();
}

QMenu* StatesLibrary::favoritesSubmenu() const {
    return _isMenuExtra ? _outlets.favoritesExtraMenu.data() : _outlets.favoritesMenu.data();
}

void StatesLibrary::addFavorite(QObject* sender) {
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

void StatesLibrary::setFavorite(QObject* sender) {
    std::lock_guard guard(_registry.mutex());
    PinnetWindow* window = _registry.windowForItem(sender);
    if (!window || !window->favorite()) return;
    const PinnetStateRef fresh = makeStateForWindow(*window, true);
    if (!fresh) return;
    Preferences::sharedPreferences().setFavorite(window->favorite(), *fresh);
    (*window->favorite())[StateKey::Open] = true;
}

void StatesLibrary::removeFavorite(QObject* sender) {
    std::lock_guard guard(_registry.mutex());
    PinnetWindow* window = _registry.windowForItem(sender);
    if (!window || !window->favorite()) return;
    Preferences::sharedPreferences().removeFavorite(*window->favorite());
    window->setFavorite(nullptr);
    initMenuWithFavorites();
    _registry.markWindowChanged();
}

void StatesLibrary::loadFavorite(QObject* sender) {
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

void StatesLibrary::initMenuWithFavorites() {
    QMenu* menu = favoritesSubmenu();
    if (!menu) return;
    const QList<Favorite> favorites = Preferences::sharedPreferences().favorites();
    removeItemsFromIndexThree(menu);
    initMenuWithFavorites(menu, favorites, true, true);
    initMenuWithFavorites(menu, favorites, false, true);
}

void StatesLibrary::initMenuWithFavorites(QMenu* menu, const QList<Favorite>& favorites, bool fileURL, bool separator) {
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
        orvel::setTarget(item, _target);
        orvel::connectToTarget(item);
    }
}

void StatesLibrary::fillDockMenu() {
    if (QMenu* favorites = _outlets.favoritesDockMenu) {
        favorites->clear();
        const QList<Favorite> list = Preferences::sharedPreferences().favorites();
        initMenuWithFavorites(favorites, list, true, false);
        initMenuWithFavorites(favorites, list, false, !favorites->actions().isEmpty());
    }
    if (QMenu* states = _outlets.statesDockMenu) {
        states->clear();
        initMenuWithStates(states);
    }
}

}  // namespace glimmerdeck
