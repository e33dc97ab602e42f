#include "PinnetApp.h"

#include "PinnetDelegate.h"
#include "PinnetWindow.h"
#include "Preferences.h"
#include "WorkspaceServices.h"

#include "interface/EventState.h"
#include "platform/Bundle.h"
#include "interface/HotKeys.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace glimmerdeck {

namespace {

QPointer<QWidget>& mainWindowSlot() {
    static QPointer<QWidget> window;
    return window;
}

bool isSingleLineTextField(const QWidget* w) {
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
    if (const auto* s = qobject_cast<const QAbstractSpinBox*>(w)) return !s->isReadOnly();
    if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->isEditable();
    return false;
}

bool isEditableText(const QWidget* w) {
    if (isSingleLineTextField(w)) return true;
    if (const auto* t = qobject_cast<const QTextEdit*>(w)) return !t->isReadOnly();
    if (const auto* t = qobject_cast<const QPlainTextEdit*>(w)) return !t->isReadOnly();
    return false;
}

}  // namespace

QIcon applicationIcon() {
    QIcon icon;
    const QString folder = orvel::Bundle::mainBundle().resourcePath() + QStringLiteral("/icons/");
    for (int size : {16, 22, 32, 48, 64, 128, 256}) {
        const QString file = folder + QStringLiteral("glimmerdeck-%1.png").arg(size);
        if (QFileInfo::exists(file)) icon.addFile(file, QSize(size, size));
    }
    return icon;
}

QWidget* mainWindow() { return mainWindowSlot().data(); }
void makeMainWindow(QWidget* window) { mainWindowSlot() = window; }

KeyDecision decideKey(const KeyContext& c, quint64 grid) {
    const quint64 modifiers = c.modifiers & orvel::DeviceIndependentModifierFlagsMask;
    if (!c.mainIsPinnet) return {};
    if (c.key == u' ') {
        if (modifiers == 0 && c.otherKeyWindow && c.typingInText) return {};
        return c.viewRefreshes ? KeyDecision{KeyAction::ToggleRunMode, {}} : KeyDecision{};
    }
    const double g = double(grid);
    QPointF offset;
    switch (c.key) {
        case orvel::UpArrowFunctionKey: offset = {0, g}; break;
        case orvel::DownArrowFunctionKey: offset = {0, -g}; break;
        case orvel::LeftArrowFunctionKey: offset = {-g, 0}; break;
        case orvel::RightArrowFunctionKey: offset = {g, 0}; break;
        default: return {};
    }
    if (modifiers != 0) return {};
    if (c.otherKeyWindow && c.fieldEditor) return {};
    return {KeyAction::Move, offset};
}

PinnetRunMode toggledRunMode(PinnetRunMode mode) { return mode == RunModeStopped ? RunModeRunning : RunModeStopped; }

PinnetApp::PinnetApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Glimmerdeck"));
    // Menu-extra mode may have no window at all; closing a panel must not quit.
    setQuitOnLastWindowClosed(false);
    installEventFilter(this);
    installWorkspaceServices();
}

PinnetApp::~PinnetApp() { removeEventFilter(this); }

void PinnetApp::hide() {
    const PinnetDelegate* delegate = PinnetDelegate::shared();
    if (delegate && delegate->isMenuExtra()) return;
    for (QWidget* w : topLevelWidgets()) {
        if (w->isVisible() && w->isWindow() && !(w->windowFlags() & Qt::Popup)) {
            _hiddenWindows.append(w);
            w->hide();
        }
    }
}

void PinnetApp::unhide() {
    const QList<QPointer<QWidget>> windows = std::exchange(_hiddenWindows, {});
    for (const QPointer<QWidget>& w : windows) {
        if (w) w->show();
    }
}

bool PinnetApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        if (handleKeyPress(static_cast<QKeyEvent*>(event))) return true;
    }
    return QApplication::eventFilter(watched, event);
}

bool PinnetApp::handleKeyPress(QKeyEvent* event) {
    auto* pinnet = qobject_cast<PinnetWindow*>(mainWindow());
    KeyContext context;
    context.key = orvel::pressedKey(*event);
    context.modifiers = orvel::modifierFlagsOf(event->modifiers());
    context.mainIsPinnet = pinnet != nullptr;
    if (!pinnet) return false;
    QWidget* keyWindow = activeWindow();
    context.otherKeyWindow = keyWindow && keyWindow != pinnet;
    if (context.otherKeyWindow) {
        const QWidget* focus = keyWindow->focusWidget();
        context.typingInText = focus && isEditableText(focus);
        context.fieldEditor = focus && isSingleLineTextField(focus);
    }
    PinnetView* view = pinnet->pinnetView();
    context.viewRefreshes = view && (view->isCam() || view->isSlideshow());

    const KeyDecision decision = decideKey(context, Preferences::sharedPreferences().draggingGrid());
    switch (decision.action) {
        case KeyAction::Dispatch: return false;
        case KeyAction::ToggleRunMode: view->setRunMode(toggledRunMode(view->runMode()), true); return true;
        case KeyAction::Move: {
            const QRectF frame = pinnet->frame();
            pinnet->setFrameOrigin(QPointF(frame.x(), frame.y()) + decision.offset);
            return true;
        }
    }
    return false;
}

}  // namespace glimmerdeck
