// The state of keyboard and mouse outside the event stream, and questions about one
// key or mouse event.
#pragma once

#include "platform/Foundation.h"

#include <QPointF>
#include <Qt>

class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace orvel {

// The framework masks (Shift, Control, Option, Command) of the modifier keys held now,
// read from the window system, so it also works during launch, in menu actions and in
// timers. Caps Lock and every other modifier never appear.
quint64 modifierFlags();
// The same as the input event being handled had them: Qt keeps the modifiers of each
// key and mouse event it delivers, so a menu item's action sees the keys held at its
// click even when they were let go before the click was handled. The live state
// without a GUI application.
quint64 eventModifierFlags();
// True when any mouse button is held now.
bool isMouseDown();
// True while a mouse button is held or a menu is being tracked.
bool isTracking();
// True while the application tracks a menu (a pop-up is open).
bool isTrackingEvent();

// The framework masks of Qt's keyboard modifiers (Alt is Option, Meta is Command).
quint64 modifierFlagsOf(Qt::KeyboardModifiers modifiers);

// The key of the event ignoring modifiers, as the first unit of its characters: the
// character for text keys, the platform's function-key units for arrows and the like;
// 0 when the key has none.
unichar pressedKey(const QKeyEvent& event);
// The same from a Qt key code and whether Shift is held.
unichar pressedKey(int qtKey, bool shift);

// The platform's units of the function keys the application tests.
inline constexpr unichar UpArrowFunctionKey = 0xF700;
inline constexpr unichar DownArrowFunctionKey = 0xF701;
inline constexpr unichar LeftArrowFunctionKey = 0xF702;
inline constexpr unichar RightArrowFunctionKey = 0xF703;

// True when the modifiers, restricted to the four, are exactly Shift, exactly Control or
// exactly Command.
bool selectionOrMenuModifiersPressed(quint64 modifierFlags);
bool selectionOrMenuModifiersPressed(const QKeyEvent& event);

// The event's location in its window, converted into the view's coordinates.
QPointF locationInView(const QMouseEvent& event, const QWidget* view);

}  // namespace orvel
