#include "interface/DialogLayer.h"

#include "interface/WindowStacking.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace orvel {

namespace {

bool applicationIsActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void setAbove(QWidget* dialog, bool above) {
    if (QWindow* handle = dialog->windowHandle()) setInAboveLayer(handle, above);
}

// The windows the window manager stacks; menus, tool tips and the like lie over every
// window by themselves.
bool isManaged(const QWindow* window) {
    switch (window->type()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

}  // namespace

DialogLayer::DialogLayer() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { placeForActivation(); });
}

void DialogLayer::exempt(QWidget* panel) {
    if (panel && !_exempt.contains(panel)) _exempt.append(panel);
}

bool DialogLayer::isDialog(const QWidget* window) const {
    if (!window || !window->isWindow()) return false;
    for (const QPointer<QWidget>& panel : _exempt) {
        if (panel == window) return false;
    }
    switch (window->windowType()) {
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
        return true;
    case Qt::Window:
    case Qt::Tool:
        return window->isModal();
    default:
        return false;
    }
}

bool DialogLayer::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the application passes here: the type first.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && isDialog(window)) {
            _shown.removeAll(window);
            if (type == QEvent::Show) {
                // Sent before the native window is mapped: the window manager places it
                // in its layer at once, over the others there.
                setAbove(window, applicationIsActive());
                _shown.append(window);
            }
            _stacking = ~quint64(0);
        }
    }
    return QObject::eventFilter(watched, event);
}

void DialogLayer::placeForActivation() {
    const bool active = applicationIsActive();
    for (const QPointer<QWidget>& dialog : _shown) {
        if (dialog && dialog->isVisible()) setAbove(dialog, active);
    }
    _stacking = ~quint64(0);
    if (active) keepInFront();
}

void DialogLayer::keepInFront() {
    _shown.removeIf([](const QPointer<QWidget>& dialog) { return !dialog || !dialog->isVisible(); });
    if (_shown.isEmpty() || !applicationIsActive()) return;
    // Only a restacking can have put a window over a dialog; showing one counts as one.
    const quint64 stacking = windowEventCounts().stacking;
    if (stacking == _stacking) return;
    _stacking = stacking;

    QList<QWindow*> dialogs;
    for (const QPointer<QWidget>& dialog : _shown) {
        if (QWindow* handle = dialog->windowHandle()) dialogs.append(handle);
    }
    QList<QWindow*> windows;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible() && isManaged(w)) windows.append(w);
    }
    const QList<QWindow*> order = stackingOrder(windows);
    bool dialogBelow = false, covered = false;
    for (QWindow* w : order) {
        if (dialogs.contains(w))
            dialogBelow = true;
        else if (dialogBelow)
            covered = true;
    }
    if (!covered) return;
    for (QWindow* w : order) {
        if (dialogs.contains(w)) w->raise();
    }
}

}  // namespace orvel
