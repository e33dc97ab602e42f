// The commands that menus, the contextual menu and the inspector's controls send to act
// on one pinnet or on all of them: run control, frames, rotation, flipping, tiling,
// opacity, shadow, cross-fade, interval, click-through and dragging, copying and saving
// the picture, minimizing and closing. Main thread. Lock order: the registry lock, then
// a pinnet view's own or the URL history's; copy and save take the registry lock only
// to find their pinnet.
#pragma once

#include "pinnet/PinnetView.h"

#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace glimmerdeck {

class InspectorPanel;
class PictureLoaders;
class WindowRegistry;

class WindowCommands {
public:
    // What a close-all asks of the saved states: the user's command forgets the last used one.
    struct Hooks {
        std::function<void()> forgetCurrentState;
    };
    WindowCommands(WindowRegistry& registry, PictureLoaders& loaders, InspectorPanel& inspector)
        : _registry(registry), _loaders(loaders), _inspector(inspector) {}
    WindowCommands(const WindowCommands&) = delete;
    WindowCommands& operator=(const WindowCommands&) = delete;
    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }

    // The actions, declared to the owner of the interface file with its `action`.
    template <class Action>
    void declareActions(Action&& action) {
        for (auto& [selector, perform] : actions()) action(selector, std::move(perform));
    }

    // Discrete commands wait for the registry; those from continuous controls (fading
    // duration, rotation, interval) act only when it is free at once. A value that is not
    // a finite number changes nothing.
    void setTransparency(QObject* sender);
    void setShadow(QObject* sender);
    void changeFading(QObject* sender);
    void changeFadingDuration(QObject* sender);
    void changeRotation(QObject* sender);
    // From an item tagged 10000 + seconds, or the inspector's interval field.
    void changeInterval(QObject* sender);
    // By a single-precision step: every pinnet for a sender tagged other than 0, else the target.
    void changeOpacity(QObject* sender, float step);
    void reloadAll(QObject* sender = nullptr);
    void setRunModeOfAll(QObject* sender, PinnetRunMode mode);
    void minimizeAll(QObject* sender = nullptr);
    // With a sender the preference "Clicks" is toggled first; then every pinnet follows the rule.
    void switchClicks(QObject* sender = nullptr);
    void switchDragging(QObject* sender = nullptr);
    void minimize(QObject* sender);
    void close(QObject* sender);
    // Stops the loaders, ends every pinnet keeping its cache file; with a sender (the
    // user's command) the last used state is forgotten.
    void closeAll(QObject* sender);

private:
    // Each selector and what it does, in the order declared.
    std::vector<std::pair<QString, std::function<void(QObject*)>>> actions();

    WindowRegistry& _registry;
    PictureLoaders& _loaders;
    InspectorPanel& _inspector;
    Hooks _hooks;
};

}  // namespace glimmerdeck
