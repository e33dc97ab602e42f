// The commands' side of the URL, preferences and processes panels, and the tool tips
// made again when their switch changes.
#include "commands/PanelCommands.h"

#include "panels/PreferencesPanel.h"
#include "panels/URLPanel.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

namespace glimmerdeck {

void PanelCommands::orderFrontURLPanel(QObject*) {
    activate();
    if (URLPanel* panel = URLPanel::sharedURLPanel())
        panel->makeKeyAndOrderFront();
    else
        // A copy of the hook: the panel may outlive the commands.
        URLPanel::loadURLPanel(Preferences::sharedPreferences().history(), _hooks.openURL);
}

void PanelCommands::orderFrontPrefsPanel(QObject*) {
    activate();
    if (PreferencesPanel* panel = PreferencesPanel::sharedPreferencesPanel())
        panel->makeKeyAndOrderFront();
    else
        // A copy of the hooks: the panel may outlive the commands.
        PreferencesPanel::loadPreferencesPanel(_hooks.preferences);
}

ProcessCounts PanelCommands::processCounts() {
    return {.initializing = _loaders.threadCounters().nThreadsInit(),
            .refreshing = _loaders.threadCounters().nThreadsRefresh(),
            .exiting = _loaders.threadCounters().nThreadsExit() + qint64(_registry.windowsToRelease().size()),
            .sleeping = _loaders.threadCounters().nThreadsSleep(),
            .recording = _loaders.threadCounters().nThreadsRecord(),
            .statesLoading = _loaders.threadCounters().nStatesLoading()};
}

void PanelCommands::setProcessesDialog(const ProcessCounts& counts) {
    _processes.refresh(counts, _hooks.takeShowProcesses && _hooks.takeShowProcesses(), isMenuExtra());
}

void PanelCommands::orderFrontProcessesPanel(QObject*) {
    if (_processes.orderFront() && isMenuExtra()) activate();
}

void PanelCommands::updateTooltips() {
    std::lock_guard guard(_registry.mutex());
    for (PinnetWindow* window : _registry.windows()) {
        if (PinnetView* view = window->pinnetView()) view->setToolTip();
    }
}

}  // namespace glimmerdeck
