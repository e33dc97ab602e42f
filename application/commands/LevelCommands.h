// The level commands: one pinnet to a band by the item's tag, or every pinnet to one
// band; and what coming forward asks of the pinnets and the inspector. Main thread.
// Lock order: the registry lock, then what a pinnet window takes.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace glimmerdeck {

class InspectorPanel;
class WindowCommands;
class WindowRegistry;

class LevelCommands {
public:
    LevelCommands(WindowRegistry& registry, InspectorPanel& inspector, WindowCommands& windowCommands)
        : _registry(registry), _inspector(inspector), _windowCommands(windowCommands) {}
    LevelCommands(const LevelCommands&) = delete;
    LevelCommands& operator=(const LevelCommands&) = delete;

    // The actions, declared to the owner of the interface file with its `action`.
    template <class Action>
    void declareActions(Action&& action) {
        for (auto& [selector, perform] : actions()) action(selector, std::move(perform));
    }
    // Clicks fall through pinnets only while another application is active; coming
    // forward, the inspector catches up. Followed while `context` lives.
    void followApplicationState(QObject* context);

    // They take the lock: one pinnet to a band by the item's tag (1003 back, 1001 front,
    // else normal), or every pinnet to one band.
    void setWindowLevel(QObject* sender);
    void sendAllToBackLevel(QObject* sender = nullptr);
    void sendAllToNormalLevel(QObject* sender = nullptr);
    void sendAllToTopLevel(QObject* sender = nullptr);

private:
    // Each selector and what it does, in the order declared.
    std::vector<std::pair<QString, std::function<void(QObject*)>>> actions();

    WindowRegistry& _registry;
    InspectorPanel& _inspector;
    WindowCommands& _windowCommands;
};

}  // namespace glimmerdeck
