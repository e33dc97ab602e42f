// System-wide hot keys and the two numberings of modifier keys.
//
// Callers name keys by the event manager's virtual key codes (53 is Escape) and
// modifiers by the framework's masks (Control 0x40000); on X11 a hot key is a passive
// key grab on the root window of the application's own X connection, taken for every
// combination of Caps Lock and Num Lock so the key works whatever lock is on.
#pragma once

#include "files-urls/ResourceFork.h"

#include <QtGlobal>

#include <functional>

namespace orvel {

// Modifier masks of the application framework.
inline constexpr quint64 ShiftKeyMask = 0x20000;
inline constexpr quint64 ControlKeyMask = 0x40000;
inline constexpr quint64 AlternateKeyMask = 0x80000;  // Option
inline constexpr quint64 CommandKeyMask = 0x100000;
inline constexpr quint64 DeviceIndependentModifierFlagsMask = 0x1E0000;  // the four above

// Modifier bits of the event manager.
inline constexpr quint32 EventCommandBit = 0x100;
inline constexpr quint32 EventShiftBit = 0x200;
inline constexpr quint32 EventCapsLockBit = 0x400;
inline constexpr quint32 EventOptionBit = 0x800;
inline constexpr quint32 EventControlBit = 0x1000;
inline constexpr quint32 EventRightShiftBit = 0x2000;
inline constexpr quint32 EventRightOptionBit = 0x4000;
inline constexpr quint32 EventRightControlBit = 0x8000;

// Virtual key codes the application names.
inline constexpr quint32 kVK_Escape = 53;

// The identity a caller gives its hot key: a four-character code and a number the
// library assigns (1, 2, 3 ... per process, never reused).
struct EventHotKeyID {
    quint32 signature = 0;
    quint32 id = 0;
    friend bool operator==(const EventHotKeyID&, const EventHotKeyID&) = default;
};

// The two kinds of hot-key events of the keyboard event class.
enum class HotKeyEventKind : quint32 { Pressed = 5, Released = 6 };

// Where hot-key events are dispatched: one per application, watching its X connection.
class HotKeyTarget;
// A registered hot key; null means none.
struct HotKeyRegistration;
using EventHotKeyRef = HotKeyRegistration*;
// An installed handler; null means none.
struct HotKeyHandlerEntry;
using EventHandlerRef = HotKeyHandlerEntry*;
using HotKeyHandler = std::function<void(EventHotKeyID, HotKeyEventKind)>;

// The application's dispatcher target; null when there is no application or it has no
// X11 connection (for example a Wayland session without XWayland).
HotKeyTarget* eventDispatcherTarget();

// Installs a handler for the pressed and released kinds on the target; null for a null
// target. Handlers run on the main thread, in the order they were installed.
EventHandlerRef installHotKeyHandler(HotKeyTarget* target, HotKeyHandler handler);
// Removes the handler the variable holds and clears the variable; nothing when empty.
void removeHotKeyHandler(EventHandlerRef* handler);

// Registers the key with the modifiers on the application's dispatcher target. Answers
// none for no target, key code 0, a key the keyboard does not have, or a combination
// another client holds. Every attempt that reaches the window system uses up an id.
EventHotKeyRef registerHotKey(quint32 keyCode, quint64 modifierFlags, quint32 signature);
EventHotKeyRef registerHotKey(quint32 keyCode, quint64 modifierFlags, quint32 signature, HotKeyTarget* target);
// Unregisters the hot key the variable holds and clears the variable; nothing when empty.
void unregisterHotKey(EventHotKeyRef* hotKey);
// The identity a registered hot key was given.
EventHotKeyID hotKeyIDOf(EventHotKeyRef hotKey);

quint64 carbonModifiers2ModifierFlags(quint32 carbonModifiers);
quint32 modifierFlags2CarbonModifiers(quint64 modifierFlags);

// The X keysym of a virtual key code; 0 for a code the table does not know.
quint32 keysymForKeyCode(quint32 keyCode);

}  // namespace orvel
