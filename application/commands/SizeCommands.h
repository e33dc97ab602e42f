// The size commands: zoom in and out, actual and original size, fit and fill the screen,
// full screen and a frame typed into the inspector. Main thread. Lock order: the registry
// lock, then a pinnet view's own.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace glimmerdeck {

class InspectorPanel;
class WindowRegistry;

class SizeCommands {
public:
    SizeCommands(WindowRegistry& registry, InspectorPanel& inspector) : _registry(registry), _inspector(inspector) {}
    SizeCommands(const SizeCommands&) = delete;
    SizeCommands& operator=(const SizeCommands&) = delete;

    // The actions, declared to the owner of the interface file with its `action`.
    template <class Action>
    void declareActions(Action&& action) {
        for (auto& [selector, perform] : actions()) action(selector, std::move(perform));
    }

    // On the command target, under the registry lock (changeSize only when it is free at
    // once): zoom by a ZoomMode, fit into or fill the screen, cover the screen frame, and
    // the frame typed into the inspector.
    void zoom(QObject* sender, int mode);
    void zoomToFit(QObject* sender);
    void fillScreen(QObject* sender);
    void fullScreen(QObject* sender);
    void changeSize(QObject* sender);

private:
    // Each selector and what it does, in the order declared.
    std::vector<std::pair<QString, std::function<void(QObject*)>>> actions();

    WindowRegistry& _registry;
    InspectorPanel& _inspector;
};

}  // namespace glimmerdeck
