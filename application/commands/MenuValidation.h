// Menu validation: before a menu shows, and before a key equivalent fires, every item
// is asked whether it is enabled; the answer also sets check marks, some titles and
// key-equivalent modifiers. Main thread only.
#pragma once

#include "collections/StatesLibrary.h"
#include "commands/FilterCommands.h"
#include "commands/MenuBar.h"
#include "commands/RecordingCommands.h"
#include "opening/PictureLoaders.h"
#include "opening/WindowRegistry.h"
#include "panels/InspectorPanel.h"
#include "panels/ProcessesPanel.h"
#include "settings/Preferences.h"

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
    // What the validation reads of the application itself, set once by the owner.
    struct Hooks {
        // Whether the application answers an action, and whether an item's target is it.
        std::function<bool(const QString& action)> respondsToAction;
        std::function<bool(const orvel::ActionTarget* target)> isApplicationTarget;
        // Menu-extra mode.
        std::function<bool()> isMenuExtra;
    };
    MenuValidation(WindowRegistry& registry, PictureLoaders& loaders, StatesLibrary& states, InspectorPanel& inspector,
                   ProcessesPanel& processes, MenuBar& menuBar, FilterCommands& filters, RecordingCommands& recording)
        : _registry(registry),
          _loaders(loaders),
          _states(states),
          _inspector(inspector),
          _processes(processes),
          _menuBar(menuBar),
          _filters(filters),
          _recording(recording) {}
    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }

    // Every menu of the main interface file validates its items when it is about to show.
    void validateMenusBeforeShowing();
    // Validates every item that has a key equivalent; before a key reaches the shortcuts.
    void validateKeyEquivalents();
    // Makes the key equivalents answer in the window a key came to (the receiver of the
    // key, a widget or a native window; under an open menu, the window under it).
    void carryKeyEquivalents(QObject* receiver);
    // Items are told apart by action, then by tag; the answer enables the item, and may
    // set its check mark, title or key-equivalent modifiers. Takes the registry lock
    // where a row reads pinnets; the caller must not hold it.
    bool validateMenuItem(QAction* item);

private:
    bool validateItemByAction(QAction* item, const QString& action, bool& result);
    bool validateItemByTag(QAction* item, qint64 tag);
    bool validateIntervalItem(QAction* item, qint64 tag);
    bool isMenuExtra() const { return _hooks.isMenuExtra && _hooks.isMenuExtra(); }

    WindowRegistry& _registry;
    PictureLoaders& _loaders;
    StatesLibrary& _states;
    InspectorPanel& _inspector;
    ProcessesPanel& _processes;
    MenuBar& _menuBar;
    FilterCommands& _filters;
    RecordingCommands& _recording;
    Hooks _hooks;
};

}  // namespace glimmerdeck
