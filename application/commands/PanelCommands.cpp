// The delegate's side of the preferences and processes panels, and the tool tips made
// again when their switch changes.
#include "PinnetDelegate.h"

#include "panels/PreferencesPanel.h"
#include "pinnet/PinnetWindow.h"

#include "interface/ScreenCoordinates.h"

#include <QGuiApplication>

namespace glimmerdeck {

void PinnetDelegate::declarePanelActions() {
    action(QStringLiteral("orderFrontPrefsPanel:"), [this](QObject* sender) { orderFrontPrefsPanel(sender); });
    action(QStringLiteral("orderFrontProcessesPanel:"), [this](QObject* sender) { orderFrontProcessesPanel(sender); });
}

void PinnetDelegate::orderFrontPrefsPanel(QObject*) {
    activate();
    if (PreferencesPanel* panel = PreferencesPanel::sharedPreferencesPanel())
        panel->makeKeyAndOrderFront();
    else
        PreferencesPanel::loadPreferencesPanel();
}

void PinnetDelegate::setProcessesDialog() {
    if (!processesDlg) return;
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    bool visible = processesDlg->isVisible();
    const ThreadCounters& counters = _loaders.threadCounters();
    const bool picturesInitializing = counters.nThreadsInit() > 0;
    const bool statesLoading = counters.nStatesLoading() > 0;
    const bool showProcesses = takeShowProcesses();
    if (!visible && active && !_isMenuExtra && ((picturesInitializing && showProcesses) || statesLoading)) {
        _processesDlgOpenedByUser = false;
        openProcessesDialog();
        visible = true;
    } else if (!picturesInitializing && !statesLoading && !_processesDlgOpenedByUser && visible) {
        processesDlg->hide();
        visible = false;
    }
    if (!active || !visible) return;
    const std::array<qint64, 5> counts{counters.nThreadsInit(), counters.nThreadsRefresh(),
                                       counters.nThreadsExit() + qint64(_registry.windowsToRelease().size()),
                                       counters.nThreadsSleep(), counters.nThreadsRecord()};
    const std::array<QLabel*, 5> fields{initializing, refreshing, exiting, sleeping, recording};
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == _shownProcesses[i] || !fields[i]) continue;
        fields[i]->setText(QString::number(counts[i]));
        _shownProcesses[i] = counts[i];
    }
}

void PinnetDelegate::openProcessesDialog(QObject*) {
    if (!processesDlg) return;
    if (!_processesDlgPlaced) {
        // Below where the inspector goes, 3 points in from the right of the main screen's
        // visible frame.
        _processesDlgPlaced = true;
        processesDlg->adjustSize();
        const QSize size = processesDlg->frameGeometry().size();
        qreal inspectorHeight = 0;
        if (inspectorDlg)
            inspectorHeight = inspectorDlg->testAttribute(Qt::WA_WState_Created) ? inspectorDlg->frameGeometry().height()
                                                                                 : inspectorDlg->sizeHint().height();
        const QRectF visible = mainScreen().visibleFrame;
        const QPointF topLeft(visible.x() + visible.width() - size.width() - 3,
                              visible.y() + visible.height() - inspectorHeight - 6);
        processesDlg->move(orvel::qtTopLeftFromModel(topLeft, 0).toPoint());
    }
    // It comes forward without taking the keys from the window the user works in.
    processesDlg->setAttribute(Qt::WA_ShowWithoutActivating);
    processesDlg->show();
    processesDlg->raise();
}

void PinnetDelegate::orderFrontProcessesPanel(QObject*) {
    if (!processesDlg) return;
    if (processesDlg->isVisible()) {
        processesDlg->hide();
        return;
    }
    _processesDlgOpenedByUser = true;
    openProcessesDialog();
    if (_isMenuExtra) activate();
}

void PinnetDelegate::updateTooltips() {
    std::lock_guard guard(_registry.mutex());
    for (PinnetWindow* window : _registry.windows()) {
        if (PinnetView* view = window->pinnetView()) view->setToolTip();
    }
}

}  // namespace glimmerdeck
