/*
 * Answers which modifiers and mouse buttons are held, and turns Qt key events into the platform's
 * characters and masks. The live questions ask the X server first through queryPointerState and
 * fall back to Qt's own state when there is no reply. Modifiers from X pass through
 * eventModifiersOfX and those from Qt through modifierFlagsOf, so callers compare one set of
 * masks. The Qt fallbacks check for an application object of the needed class before calling its
 * static functions.
 */
#include "interface/EventState.h"

#include "interface/HotKeys.h"
#include "interface/X11Connection.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace orvel {

namespace {

// The pointer's modifier and button state from the X server; false without X11.
bool queryPointerState(quint16* mask) {
    xcb_connection_t* connection = x11Connection();
    const xcb_window_t root = x11RootWindow();
    if (!connection || !root) return false;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    // A failed request gives no reply; mask is then left unwritten, so callers use it only after
    // true.
    if (!reply) return false;
    *mask = reply->mask;
    // xcb hands the reply over as malloc'd memory that the caller must free.
    std::free(reply);
    return true;
}

// X modifier bits as the event manager's, so one conversion serves both sources.
quint32 eventModifiersOfX(quint16 mask) {
    // Mod1 and Mod4 are taken as Alt and Super, the usual X layout, which agrees with
    // modifierFlagsOf for Qt's Alt and Meta.
    quint32 carbon = 0;
    if (mask & XCB_MOD_MASK_SHIFT) carbon |= EventShiftBit;
    if (mask & XCB_MOD_MASK_LOCK) carbon |= EventCapsLockBit;
    if (mask & XCB_MOD_MASK_CONTROL) carbon |= EventControlBit;
    if (mask & XCB_MOD_MASK_1) carbon |= EventOptionBit;
    if (mask & XCB_MOD_MASK_4) carbon |= EventCommandBit;
    return carbon;
}

}  // namespace

quint64 modifierFlagsOf(Qt::KeyboardModifiers modifiers) {
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= ShiftKeyMask;
    if (modifiers & Qt::ControlModifier) flags |= ControlKeyMask;
    if (modifiers & Qt::AltModifier) flags |= AlternateKeyMask;
    if (modifiers & Qt::MetaModifier) flags |= CommandKeyMask;
    return flags;
}

quint64 modifierFlags() {
    quint16 mask = 0;
    if (queryPointerState(&mask)) return carbonModifiers2ModifierFlags(eventModifiersOfX(mask));
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    return modifierFlagsOf(QGuiApplication::queryKeyboardModifiers());
}

quint64 eventModifierFlags() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return modifierFlags();
    return modifierFlagsOf(QGuiApplication::keyboardModifiers());
}

bool isMouseDown() {
    quint16 mask = 0;
    constexpr quint16 buttons =
        XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3 | XCB_KEY_BUT_MASK_BUTTON_4 |
        XCB_KEY_BUT_MASK_BUTTON_5;
    // The X mask holds modifiers and buttons together, so a held Shift alone must not count as a
    // button.
    if (queryPointerState(&mask)) return (mask & buttons) != 0;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::mouseButtons() != Qt::NoButton;
}

bool isTrackingEvent() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activePopupWidget() != nullptr;
}

bool isTracking() { return isMouseDown() || isTrackingEvent(); }

unichar pressedKey(int qtKey, bool shift) {
    // Named keys come first because their Qt codes lie above 0xFFFF and would otherwise end as 0.
    switch (qtKey) {
        case Qt::Key_Up: return UpArrowFunctionKey;
        case Qt::Key_Down: return DownArrowFunctionKey;
        case Qt::Key_Left: return LeftArrowFunctionKey;
        case Qt::Key_Right: return RightArrowFunctionKey;
        case Qt::Key_Escape: return 0x1B;
        case Qt::Key_Tab: return 0x09;
        case Qt::Key_Backtab: return 0x19;
        case Qt::Key_Backspace: return 0x7F;
        case Qt::Key_Return: return 0x0D;
        case Qt::Key_Enter: return 0x03;
        case Qt::Key_Delete: return 0xF728;
        case Qt::Key_Home: return 0xF729;
        case Qt::Key_End: return 0xF72B;
        case Qt::Key_PageUp: return 0xF72C;
        case Qt::Key_PageDown: return 0xF72D;
        default: break;
    }
    // The units run on in Qt's order: F1 gives 0xF704, F2 0xF705 and F35 0xF726.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) return unichar(0xF704 + (qtKey - Qt::Key_F1));
    // Qt names text keys by their upper-case character whatever the modifiers.
    if (qtKey > 0 && qtKey <= 0xFFFF && !(qtKey >= 0xD800 && qtKey <= 0xDFFF)) {
        const QChar c{char16_t(qtKey)};
        // Key_A (65) gives "a" without Shift and "A" with it.
        return shift ? c.unicode() : c.toLower().unicode();
    }
    return 0;
}

unichar pressedKey(const QKeyEvent& event) {
    return pressedKey(event.key(), event.modifiers().testFlag(Qt::ShiftModifier));
}

bool selectionOrMenuModifiersPressed(quint64 flags) {
    const quint64 m = flags & DeviceIndependentModifierFlagsMask;
    // Compared for equality, not bit by bit, so Shift with Control, or Shift with Option, gives
    // false.
    return m == ShiftKeyMask || m == ControlKeyMask || m == CommandKeyMask;
}

bool selectionOrMenuModifiersPressed(const QKeyEvent& event) {
    return selectionOrMenuModifiersPressed(modifierFlagsOf(event.modifiers()));
}

QPointF locationInView(const QMouseEvent& event, const QWidget* view) {
    if (!view) return event.scenePosition();
    // mapFrom needs an ancestor of the view, or the view itself; its window is one or the other.
    return view->mapFrom(view->window(), event.scenePosition());
}

}  // namespace orvel
