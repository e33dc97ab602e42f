#include "pinnet/MainWindow.h"

#include <QPointer>
#include <QWidget>

namespace glimmerdeck {

namespace {

QPointer<QWidget>& mainWindowSlot() {
    static QPointer<QWidget> window;
    return window;
}

}  // namespace

QWidget* mainWindow() { return mainWindowSlot().data(); }
void makeMainWindow(QWidget* window) { mainWindowSlot() = window; }

// The window type, not the flags: every popup flag set includes the plain window bit.
bool isPopupWindow(const QWidget* w) { return w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip; }

}  // namespace glimmerdeck
