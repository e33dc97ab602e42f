// The delegate's side of the URL, preferences and processes panels, and the tool tips
// made again when their switch changes.
#include "PinnetDelegate.h"

#include "panels/PreferencesPanel.h"
#include "panels/URLPanel.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

namespace glimmerdeck {

void PinnetDelegate::declarePanelActions() {
    action(QStringLiteral("orderFrontURLPanel:"), [this](QObject* sender) { orderFrontURLPanel(sender); });
    action(QStringLiteral("orderFrontPrefsPanel:"), [this](QObject* sender) { orderFrontPrefsPanel(sender); });
    action(QStringLiteral("orderFrontProcessesPanel:"), [this](QObject* sender) { orderFrontProcessesPanel(sender); });
}

void PinnetDelegate::orderFrontURLPanel(QObject*) {
    activate();
    if (URLPanel* panel = URLPanel::sharedURLPanel())
        panel->makeKeyAndOrderFront();
    else
        // The delegate of the moment: the panel may outlive the one that opened it.
        URLPanel::loadURLPanel(Preferences::sharedPreferences().history(), [](const QString& url, double interval) {
            if (PinnetDelegate* delegate = PinnetDelegate::shared())
                delegate->loadFile(url, QString(), false, interval, QString(), false);
        });
}

void PinnetDelegate::orderFrontPrefsPanel(QObject*) {
    activate();
    if (PreferencesPanel* panel = PreferencesPanel::sharedPreferencesPanel())
        panel->makeKeyAndOrderFront();
    else
        // The delegate of the moment: the panel may outlive the one that opened it.
        PreferencesPanel::loadPreferencesPanel({
            .registry = [] {
                PinnetDelegate* delegate = PinnetDelegate::shared();
                return delegate ? &delegate->registry() : nullptr;
            },
            .tooltipsChanged =
                [] {
                    if (PinnetDelegate* delegate = PinnetDelegate::shared()) delegate->updateTooltips();
                },
        });
}

void PinnetDelegate::setProcessesDialog() {
    const ProcessCounts counts{.initializing = _loaders.threadCounters().nThreadsInit(),
                               .refreshing = _loaders.threadCounters().nThreadsRefresh(),
                               .exiting = _loaders.threadCounters().nThreadsExit() + qint64(_registry.windowsToRelease().size()),
                               .sleeping = _loaders.threadCounters().nThreadsSleep(),
                               .recording = _loaders.threadCounters().nThreadsRecord(),
                               .statesLoading = _loaders.threadCounters().nStatesLoading()};
    _processes.refresh(counts, takeShowProcesses(), _isMenuExtra);
}

void PinnetDelegate::orderFrontProcessesPanel(QObject*) {
    if (_processes.orderFront() && _isMenuExtra) activate();
}

void PinnetDelegate::updateTooltips() {
    std::lock_guard guard(_registry.mutex());
    for (PinnetWindow* window : _registry.windows()) {
        if (PinnetView* view = window->pinnetView()) view->setToolTip();
    }
}

}  // namespace glimmerdeck
