#include "PinnetApp.h"

#include "pinnet/PinnetWindow.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"
#include "lifecycle/StartupWarmup.h"
#include "WorkspaceServices.h"

#include "interface/EventState.h"
#include "interface/HelpActions.h"
#include "interface/HotKeys.h"
#include "platform/Bundle.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

namespace glimmerdeck {

namespace {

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

// Controls that move their own selection or value with the arrow keys.
bool usesArrows(const QWidget* w) {
    return qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

// ... and those that act on space.
bool usesSpace(const QWidget* w) { return usesArrows(w) || qobject_cast<const QAbstractButton*>(w); }

}  // namespace

QIcon applicationIcon() {
    QIcon icon;
    for (const QImage& picture : applicationIconPictures()) icon.addPixmap(QPixmap::fromImage(picture));
    return icon;
}

KeyDecision decideKey(const KeyContext& c, quint64 grid) {
    const quint64 modifiers = c.modifiers & orvel::DeviceIndependentModifierFlagsMask;
    // An open menu tracks the keys itself, as it would in its own loop.
    if (!c.mainIsPinnet || c.menuOpen) return {};
    if (c.key == u' ') {
        if (modifiers == 0 && c.otherKeyWindow && (c.typingInText || c.focusUsesSpace)) return {};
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
    if (c.otherKeyWindow && (c.fieldEditor || c.focusUsesArrows)) return {};
    return {KeyAction::Move, offset};
}

PinnetRunMode toggledRunMode(PinnetRunMode mode) { return mode == RunModeStopped ? RunModeRunning : RunModeStopped; }

PinnetApp::PinnetApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Glimmerdeck"));
    // Menu-extra mode may have no window at all; closing a panel must not quit.
    setQuitOnLastWindowClosed(false);
    // A panel of the menu-bar window whose native window is made ahead would otherwise
    // make the bar's menus and their siblings native windows too.
    setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    installEventFilter(this);
    installWorkspaceServices();
    // The Help menu's actions answer from every interface file.
    orvel::installHelpActions();
}

PinnetApp::~PinnetApp() { removeEventFilter(this); }

void PinnetApp::hide() {
    const PinnetDelegate* delegate = PinnetDelegate::shared();
    if (delegate && delegate->isMenuExtra()) return;
    _hidden = true;
    for (QWidget* w : topLevelWidgets()) {
        if (w->isVisible() && w->isWindow() && !isPopupWindow(w)) {
            _hiddenWindows.append(w);
            w->hide();
        }
    }
}

void PinnetApp::orderWhileHidden(QWidget* window, bool in) {
    if (!window || !_hidden) return;
    if (!in)
        _hiddenWindows.removeAll(window);
    else if (!_hiddenWindows.contains(window))
        _hiddenWindows.append(window);
}

bool PinnetApp::unhide() {
    _hidden = false;
    const QList<QPointer<QWidget>> windows = std::exchange(_hiddenWindows, {});
    bool shown = false;
    for (const QPointer<QWidget>& w : windows) {
        if (!w) continue;
        // Where it was, not where the window manager places a new window.
        if (QWindow* handle = w->windowHandle()) handle->setPosition(w->geometry().topLeft());
        w->show();
        shown = true;
    }
    return shown;
}

bool PinnetApp::eventFilter(QObject* watched, QEvent* event) {
    // Sent before a key is matched against the shortcuts, whatever window has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        activateWindowOfKeys(watched);
        if (PinnetDelegate* delegate = PinnetDelegate::shared()) {
            delegate->menuValidation().carryKeyEquivalents(watched);
            delegate->menuValidation().validateKeyEquivalents();
        }
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        if (handleKeyPress(static_cast<QKeyEvent*>(event))) return true;
    }
    return QApplication::eventFilter(watched, event);
}

void PinnetApp::activateWindowOfKeys(QObject* receiver) {
    // The X server gives the keys to the window with its input focus. When Qt lost track
    // of it (a focus hand-over it saw only in part), it has no active window and would
    // drop the key equivalents: the window the keys came to is the active one.
    if (activeWindow() || activePopupWidget()) return;
    QWidget* window = nullptr;
    if (auto* widget = qobject_cast<QWidget*>(receiver)) {
        window = widget->window();
    } else if (auto* handle = qobject_cast<QWindow*>(receiver)) {
        for (QWidget* w : topLevelWidgets()) {
            if (w->windowHandle() == handle) window = w;
        }
    }
    if (!window || !window->isVisible() || isPopupWindow(window)) return;
    if (const QWidget* modal = activeModalWidget(); modal && modal != window) return;
    setActiveWindow(window);
}

bool PinnetApp::handleKeyPress(QKeyEvent* event) {
    auto* pinnet = qobject_cast<PinnetWindow*>(mainWindow());
    KeyContext context;
    context.key = orvel::pressedKey(*event);
    context.modifiers = orvel::modifierFlagsOf(event->modifiers());
    context.mainIsPinnet = pinnet != nullptr;
    if (!pinnet) return false;
    context.menuOpen = activePopupWidget() != nullptr;
    // A pinnet holds the focus only so that keys reach the application: it never counts
    // as a key window of its own.
    QWidget* keyWindow = activeWindow();
    context.otherKeyWindow = keyWindow && !qobject_cast<PinnetWindow*>(keyWindow);
    if (context.otherKeyWindow) {
        const QWidget* focus = keyWindow->focusWidget();
        context.typingInText = focus && isEditableText(focus);
        context.fieldEditor = focus && isSingleLineTextField(focus);
        context.focusUsesArrows = focus && usesArrows(focus);
        context.focusUsesSpace = focus && usesSpace(focus);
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
