// The URL, preferences and processes panels as the commands open them, the tick's
// thread counts for the processes panel, and the tool tips made again when their
// switch changes. Main thread only.
#pragma once

#include "opening/PictureLoaders.h"
#include "opening/WindowRegistry.h"
#include "panels/PreferencesPanel.h"
#include "panels/ProcessesPanel.h"
#include "panels/URLPanel.h"

#include <QObject>
#include <QString>

#include <functional>

namespace glimmerdeck {

class PanelCommands {
public:
    // What the commands ask of the application, set once by the owner.
    struct Hooks {
        // The next tick activates the application.
        std::function<void()> activate;
        // Menu-extra mode.
        std::function<bool()> isMenuExtra;
        // Takes (and clears) a worker's request to show the processes panel.
        std::function<bool()> takeShowProcesses;
        // What the URL panel opens, and what the preferences panel asks of the
        // application: both panels may outlive the owner, so these must not hold it.
        URLPanel::Opener openURL;
        PreferencesPanel::Hooks preferences;
    };
    PanelCommands(WindowRegistry& registry, PictureLoaders& loaders, ProcessesPanel& processes)
        : _registry(registry), _loaders(loaders), _processes(processes) {}
    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }

    // The actions, declared to the owner of the interface file with its `action`.
    template <class Declare>
    void declareActions(Declare&& action) {
        action(QStringLiteral("orderFrontURLPanel:"), [this](QObject* sender) { orderFrontURLPanel(sender); });
        action(QStringLiteral("orderFrontPrefsPanel:"), [this](QObject* sender) { orderFrontPrefsPanel(sender); });
        action(QStringLiteral("orderFrontProcessesPanel:"),
               [this](QObject* sender) { orderFrontProcessesPanel(sender); });
    }

    // The URL panel: made the first time, shown again later.
    void orderFrontURLPanel(QObject* sender = nullptr);
    // The preferences panel: loaded the first time, brought forward later.
    void orderFrontPrefsPanel(QObject* sender = nullptr);
    // The tick's steps that hand the processes panel the thread counts: read with the
    // registry lock held, handed over once it is let go (the panel may open, and its
    // first opening makes the inspector's controls).
    ProcessCounts processCounts();
    void setProcessesDialog(const ProcessCounts& counts);
    // The user's command: hides a visible panel, else opens it to stay.
    void orderFrontProcessesPanel(QObject* sender = nullptr);
    // Every pinnet's view makes its tool tip again (the tool-tip switch changed); takes
    // the registry lock.
    void updateTooltips();

private:
    void activate() const {
        if (_hooks.activate) _hooks.activate();
    }
    bool isMenuExtra() const { return _hooks.isMenuExtra && _hooks.isMenuExtra(); }

    WindowRegistry& _registry;
    PictureLoaders& _loaders;
    ProcessesPanel& _processes;
    Hooks _hooks;
};

}  // namespace glimmerdeck
