#include "panels/ProcessesPanel.h"

#include "interface/Menus.h"
#include "interface/ScreenCoordinates.h"

#include <QGuiApplication>

namespace glimmerdeck {

namespace {
// A fifth of a second with nothing loading, after the launch or a load.
constexpr int IdleTicksBeforePreparing = 5;
}  // namespace

void ProcessesPanel::refresh(const ProcessCounts& counts, bool loadRequested, bool menuExtra) {
    QDialog* const dialog = _outlets.processesDlg;
    if (!dialog) return;
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    bool visible = dialog->isVisible();
    const bool picturesInitializing = counts.initializing > 0;
    const bool statesLoading = counts.statesLoading > 0;
    if (!_prepared) {
        _idleTicks = picturesInitializing || statesLoading || loadRequested || visible ? 0 : _idleTicks + 1;
        if (_idleTicks >= IdleTicksBeforePreparing) prepare();
    }
    if (!visible && active && !menuExtra && ((picturesInitializing && loadRequested) || statesLoading)) {
        _openedByUser = false;
        open();
        visible = true;
    } else if (!picturesInitializing && !statesLoading && !_openedByUser && visible) {
        dialog->hide();
        visible = false;
    }
    if (!active || !visible) return;
    const std::array<qint64, 5> shown{counts.initializing, counts.refreshing, counts.exiting, counts.sleeping,
                                      counts.recording};
    const std::array<QLabel*, 5> fields{_outlets.initializing, _outlets.refreshing, _outlets.exiting,
                                        _outlets.sleeping, _outlets.recording};
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == _shown[i] || !fields[i]) continue;
        fields[i]->setText(QString::number(shown[i]));
        _shown[i] = shown[i];
    }
}

void ProcessesPanel::open() {
    QDialog* const dialog = _outlets.processesDlg;
    if (!dialog) return;
    if (!_placed) {
        // Below where the inspector goes, 3 points in from the right of the main screen's
        // visible frame.
        _placed = true;
        dialog->adjustSize();
        const QSize size = dialog->frameGeometry().size();
        const Place place = _place();
        qreal inspectorHeight = 0;
        if (const QWidget* inspector = place.inspector)
            inspectorHeight = inspector->testAttribute(Qt::WA_WState_Created) ? inspector->frameGeometry().height()
                                                                              : inspector->sizeHint().height();
        const QRectF visible = place.visibleFrame;
        const QPointF topLeft(visible.x() + visible.width() - size.width() - 3,
                              visible.y() + visible.height() - inspectorHeight - 6);
        dialog->move(orvel::qtTopLeftFromModel(topLeft, 0).toPoint());
    }
    // It comes forward without taking the keys from the window the user works in, nor
    // closing the menu the user has open: a picture that starts loading meanwhile (from
    // the session bus, a second launch) opens it.
    dialog->setAttribute(Qt::WA_ShowWithoutActivating);
    orvel::showKeepingMenusOpen(dialog);
    dialog->raise();
}

void ProcessesPanel::prepare() {
    _prepared = true;
    QDialog* const dialog = _outlets.processesDlg;
    if (!dialog || dialog->testAttribute(Qt::WA_WState_Created)) return;
    // Its size and its native window (with the application's icon, which its parent
    // window passes on). Where it goes is still taken when it first opens, from the
    // screen and the inspector as they are then.
    dialog->setAttribute(Qt::WA_ShowWithoutActivating);
    dialog->adjustSize();
    dialog->winId();
}

bool ProcessesPanel::orderFront() {
    QDialog* const dialog = _outlets.processesDlg;
    if (!dialog) return false;
    if (dialog->isVisible()) {
        dialog->hide();
        return false;
    }
    _openedByUser = true;
    open();
    return true;
}

}  // namespace glimmerdeck
