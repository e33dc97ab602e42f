// Menu validation: before a menu shows, and before a key equivalent fires, every item
// is asked whether it is enabled; the answer also sets check marks, some titles and
// key-equivalent modifiers. Main thread only.
#pragma once

#include "commands/FilterCommands.h"
#include "opening/PictureLoaders.h"
#include "opening/WindowRegistry.h"
#include "panels/InspectorPanel.h"
#include "panels/ProcessesPanel.h"
#include "settings/Preferences.h"

#include <QMenu>
#include <QMenuBar>
#include <QString>

#include <functional>

class QAction;
class QObject;

namespace orvel {
class ActionTarget;
}

namespace glimmerdeck {

class PinnetWindow;

class MenuValidation {
public:
    // The menus of the main interface file whose items are validated; any may be null.
    struct Menus {
        QMenuBar* mainMenu = nullptr;
        QMenu* dockMenu = nullptr;
        QMenu* extraMenu = nullptr;
        QMenu* contextMenu = nullptr;
    };
    // How a record item shows for a pinnet.
    struct RecordItem {
        bool enabled = false;
        bool checked = false;
    };
    // What the validation reads of the rest of the application, set once by the owner.
    // Those that take a pinnet are called with the registry lock held.
    struct Hooks {
        std::function<Menus()> menus;
        // Whether the application answers an action, and whether an item's target is it.
        std::function<bool(const QString& action)> respondsToAction;
        std::function<bool(const orvel::ActionTarget* target)> isApplicationTarget;
        // The saved states: whether one is current, and its name.
        std::function<bool()> hasState;
        std::function<QString()> currentState;
        // Menu-extra mode, and whether the menu bar shows.
        std::function<bool()> isMenuExtra;
        std::function<bool()> isMenuBarVisible;
        // The recording items of a tag (15 to 17) and the Replay item for a pinnet.
        std::function<RecordItem(PinnetWindow* window, qint64 tag)> recordItemState;
        std::function<bool(PinnetWindow* window)> canReplayWindow;
        // The favorite an item carries; null when none.
        std::function<Favorite(const QObject* item)> favoriteOfItem;
    };
    MenuValidation(WindowRegistry& registry, PictureLoaders& loaders, InspectorPanel& inspector,
                   ProcessesPanel& processes, FilterCommands& filters)
        : _registry(registry), _loaders(loaders), _inspector(inspector), _processes(processes), _filters(filters) {}
    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }

    // Every menu of the main interface file validates its items when it is about to show.
    void validateMenusBeforeShowing();
    // Validates every item that has a key equivalent; before a key reaches the shortcuts.
    void validateKeyEquivalents();
    // Items are told apart by action, then by tag; the answer enables the item, and may
    // set its check mark, title or key-equivalent modifiers. Takes the registry lock
    // where a row reads pinnets; the caller must not hold it.
    bool validateMenuItem(QAction* item);

private:
    bool validateItemByAction(QAction* item, const QString& action, bool& result);
    bool validateItemByTag(QAction* item, qint64 tag);
    bool validateIntervalItem(QAction* item, qint64 tag);
    Menus menus() const { return _hooks.menus ? _hooks.menus() : Menus{}; }
    bool hasState() const { return _hooks.hasState && _hooks.hasState(); }
    bool isMenuExtra() const { return _hooks.isMenuExtra && _hooks.isMenuExtra(); }

    WindowRegistry& _registry;
    PictureLoaders& _loaders;
    InspectorPanel& _inspector;
    ProcessesPanel& _processes;
    FilterCommands& _filters;
    Hooks _hooks;
};

}  // namespace glimmerdeck
