// Saved states and favorites: the states folder and its files, the current state, the
// commands that save, reopen and remove them, the states loader, and the menus that list
// states and favorites (the main menu's or the menu extra's, and the dock menu's part).
// Main thread only, but for the states loader's body.
//
// Locks: the registry's lock is taken for the records of the open pinnets and by the
// favorite commands, with the preferences' lock under it; the states loader goes through
// the loaders alone. The registry's and the loaders' locks are never held together.
#pragma once

#include "opening/PictureLoaders.h"
#include "opening/WindowRegistry.h"
#include "pinnet/PinnetState.h"
#include "settings/Preferences.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class QObject;

namespace orvel {
class ActionTarget;
}

namespace glimmerdeck {

// The menus of the main interface file that list states and favorites. In menu-extra
// mode the main menu's pair is dropped, else the menu extra's.
struct StatesOutlets {
    QPointer<QMenu> favoritesDockMenu, favoritesMenu, favoritesExtraMenu, statesMenu, statesExtraMenu, statesDockMenu;
};

class StatesLibrary {
public:
    // What the library asks of the application.
    struct Hooks {
        // The application comes forward with the name editor.
        std::function<void()> activate;
    };

    // Reads the states folder's list of state files. The items the menus get send their
    // actions to `target`.
    StatesLibrary(WindowRegistry& registry, PictureLoaders& loaders, orvel::ActionTarget* target);
    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }

    // The outlets and the actions, declared to the owner of the interface file with its
    // `outlet` and `action`.
    template <class Declare>
    void declareOutlets(Declare&& outlet) {
        outlet(QStringLiteral("favoritesDockMenu"), &_outlets.favoritesDockMenu);
        outlet(QStringLiteral("favoritesMenu"), &_outlets.favoritesMenu);
        outlet(QStringLiteral("favoritesExtraMenu"), &_outlets.favoritesExtraMenu);
        outlet(QStringLiteral("statesMenu"), &_outlets.statesMenu);
        outlet(QStringLiteral("statesExtraMenu"), &_outlets.statesExtraMenu);
        outlet(QStringLiteral("statesDockMenu"), &_outlets.statesDockMenu);
    }
    template <class Action>
    void declareActions(Action&& action) {
        action(QStringLiteral("newState:"), [this](QObject* sender) { newState(sender); });
        action(QStringLiteral("saveState:"), [this](QObject* sender) { saveState(sender); });
        action(QStringLiteral("removeState:"), [this](QObject* sender) { removeState(sender); });
        action(QStringLiteral("revertState:"), [this](QObject* sender) { revertState(sender); });
        action(QStringLiteral("addFavorite:"), [this](QObject* sender) { addFavorite(sender); });
        action(QStringLiteral("setFavorite:"), [this](QObject* sender) { setFavorite(sender); });
        action(QStringLiteral("removeFavorite:"), [this](QObject* sender) { removeFavorite(sender); });
        action(QStringLiteral("loadFavorite:"), [this](QObject* sender) { loadFavorite(sender); });
    }
    const StatesOutlets& outlets() const { return _outlets; }
    // The first interface load: keeps the menus of the mode chosen and lets Alt leave them
    // open.
    void awake(bool menuExtra);

    // States folder and its state files.
    const QString& statesPath() const { return _statesPath; }
    const QStringList& stateFiles() const { return _stateFiles; }
    // Whether a state is current.
    bool hasState() const { return !_currentState.isEmpty(); }
    const QString& currentStateName() const { return _currentState; }
    // Close-all by the user: the last used state is forgotten.
    void forgetCurrentState();

    // Saved states (main thread). The records of the open pinnets (pasted pictures add
    // none), under the registry lock, which the caller must not hold.
    QList<PinnetStateRef> currentState();
    // Asks for a name and saves the open pinnets as a new (or replaced) current state; the
    // editor stays open, saying why, over a name that cannot be saved.
    void newState(QObject* sender = nullptr);
    // The same with the name given, as the editor answers it; false when refused.
    bool newStateNamed(const QString& name);
    // Why a name cannot be saved as a state, in words; null when it can.
    QString refusalOfName(const QString& name) const;
    void saveState(QObject* sender = nullptr);
    void removeState(QObject* sender = nullptr);
    // Reopens the state the sender names: none, the last used state (launch); a states
    // menu item, its name (Alt deletes it, Shift merges it into the open pinnets). A
    // path goes through revertStatePath.
    void revertState(QObject* sender);
    // A state file handed over by the desktop or a second launch.
    void revertStatePath(const QString& path);
    // The states loader's body (a worker thread): starts one loader per record, waiting
    // while 16 initialize, 0.05 s apart, giving up after a close-all. Each loader admits
    // its picture against memory (MemoryUse.h) from the size its file declares; one that
    // does not fit fails as a failed load does, after a line that says why.
    void loadStateHandler(QList<PinnetStateRef> records);
    void initMenuWithStates();
    void initMenuWithStates(QMenu* menu);
    // The states folder's file of a file name; callers keep to plain ones (isPlainStateFileName).
    QString stateFilePath(const QString& fileName) const;
    // The pause between two starts of a state's loaders, and the step of waiting for a
    // free place among the initializing ones.
    static constexpr std::chrono::milliseconds stateStartStep{50};

    // Favorites (main thread).
    void addFavorite(QObject* sender);
    void setFavorite(QObject* sender);
    void removeFavorite(QObject* sender);
    // Opens the item's favorite; with Alt held removes it from the preferences and menus.
    void loadFavorite(QObject* sender);
    void initMenuWithFavorites();
    void initMenuWithFavorites(QMenu* menu, const QList<Favorite>& favorites, bool fileURL, bool separator);
    // The favorite an item carries; null when none.
    static Favorite favoriteOfItem(const QObject* item);

    // The dock menu's favorites and states, made again each time it opens.
    void fillDockMenu();

private:
    // Deletes the state file and its list entry; clears the current state of that name.
    void deleteStateFile(const QString& fileName);
    void setLastUsedState(const QString& name);
    void startStateLoader(QList<PinnetStateRef> records);
    void mergeOrReplaceState(QList<PinnetStateRef> records, const QString& fileName, bool merge);
    QMenu* statesSubmenu() const;
    QMenu* favoritesSubmenu() const;

    WindowRegistry& _registry;
    PictureLoaders& _loaders;
    orvel::ActionTarget* _target;
    Hooks _hooks;
    StatesOutlets _outlets;
    bool _isMenuExtra = false;

    QString _statesPath;
    QString _currentState;
    QStringList _stateFiles;
};

}  // namespace glimmerdeck
