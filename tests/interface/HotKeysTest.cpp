/*
 * Checks the conversions behind global hot keys and event state: modifier masks between two
 * numberings, key codes to X11 keysyms, and Qt keys and modifiers to the framework's characters
 * and masks. Nearly everything is a table of inputs and expected results run in a loop, and the
 * tests share no state. The remaining checks cover what the functions answer without an
 * application or a window system: null, zero or false.
 */
#include "interface/EventState.h"
#include "interface/HotKeys.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

using namespace orvel;

TEST(HotKeys, ModifierConversionsBetweenTheTwoNumberings) {
    struct ToFlags {
        quint32 carbon;
        quint64 flags;
    };
    // Left and right bits fall together into one flag. Caps lock and the unknown bit 0x0001 add
    // nothing, so 0x1B00 with caps lock gives the same four flags as without it.
    const ToFlags toFlags[] = {
        {EventControlBit, ControlKeyMask},
        {EventRightControlBit, ControlKeyMask},
        {EventOptionBit, AlternateKeyMask},
        {EventRightOptionBit, AlternateKeyMask},
        {EventShiftBit | EventRightShiftBit, ShiftKeyMask},
        {EventCommandBit, CommandKeyMask},
        {EventCapsLockBit, 0},
        {0x1B00 | EventCapsLockBit, ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask},
        {0x0001, 0},
    };
    for (const ToFlags& c : toFlags) EXPECT_EQ(carbonModifiers2ModifierFlags(c.carbon), c.flags) << c.carbon;

    struct ToCarbon {
        quint64 flags;
        quint32 carbon;
    };
    // The way back yields the plain bits, so a right Control key turned into flags and back comes
    // out as EventControlBit.
    const ToCarbon toCarbon[] = {
        {ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask, 0x1B00},
        {ControlKeyMask, EventControlBit},
        {0x10000 /* caps lock */ | 0x200000 /* numeric pad */ | 0x800000 /* function key */, 0},
        {0, 0},
    };
    for (const ToCarbon& c : toCarbon) EXPECT_EQ(modifierFlags2CarbonModifiers(c.flags), c.carbon) << c.flags;
}

TEST(HotKeys, KeyCodesMapToKeysyms) {
    struct Case {
        quint32 keyCode;
        quint32 keysym;
    };
    // The letter key gives the lower-case keysym. Zero means that a key code has no keysym, as for
    // 0x34 and 0xFFFF.
    const Case cases[] = {{kVK_Escape, XK_Escape}, {0x00, XK_a}, {0x31, XK_space}, {0x7E, XK_Up},
                          {0x7A, XK_F1},       {0x24, XK_Return}, {0x34, 0}, {0xFFFF, 0}};
    for (const Case& c : cases) EXPECT_EQ(keysymForKeyCode(c.keyCode), c.keysym) << c.keyCode;
}

TEST(HotKeys, WithoutAnApplicationNothingIsRegistered) {
    EXPECT_EQ(eventDispatcherTarget(), nullptr);
    EXPECT_EQ(registerHotKey(kVK_Escape, ControlKeyMask, fourCharCode("GlDk")), nullptr);
    EventHotKeyRef none = nullptr;
    unregisterHotKey(&none);  // an empty variable: nothing happens
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(installHotKeyHandler(nullptr, [](EventHotKeyID, HotKeyEventKind) {}), nullptr);
    // The first character lands in the highest byte: G is 0x47, l 0x6C, D 0x44 and k 0x6B.
    EXPECT_EQ(fourCharCode("GlDk"), 0x476C446Bu);
}

TEST(EventState, SelectionOrMenuModifiers) {
    struct Case {
        quint64 flags;
        bool expected;
    };
    // Shift, Command or Control counts alone, but Shift and Command together do not. Caps lock
    // changes neither answer.
    const Case cases[] = {
        {ShiftKeyMask, true},
        {CommandKeyMask, true},
        {ControlKeyMask, true},
        {AlternateKeyMask, false},
        {ShiftKeyMask | CommandKeyMask, false},
        {0, false},
        {ShiftKeyMask | 0x10000 /* caps lock */, true},
        {0x10000, false},
    };
    for (const Case& c : cases) EXPECT_EQ(selectionOrMenuModifiersPressed(c.flags), c.expected) << c.flags;
}

TEST(EventState, PressedKeyIgnoresModifiersExceptShift) {
    struct Case {
        int qtKey;
        bool shift;
        unichar expected;
    };
    // Shift changes the letter's case and leaves the arrow's character as it is. A modifier key
    // pressed alone gives 0.
    const Case cases[] = {
        {Qt::Key_Space, false, u' '},
        {Qt::Key_A, false, u'a'},
        {Qt::Key_A, true, u'A'},
        {Qt::Key_Up, false, UpArrowFunctionKey},
        {Qt::Key_Down, true, DownArrowFunctionKey},
        {Qt::Key_Left, false, LeftArrowFunctionKey},
        {Qt::Key_Right, false, RightArrowFunctionKey},
        {Qt::Key_Escape, false, 0x1B},
        {Qt::Key_F1, false, 0xF704},
        {Qt::Key_Shift, false, 0},
        {Qt::Key_unknown, false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(pressedKey(c.qtKey, c.shift), c.expected) << c.qtKey;
}

TEST(EventState, QtModifiersAsFrameworkMasks) {
    EXPECT_EQ(modifierFlagsOf(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier),
              ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask);
    EXPECT_EQ(modifierFlagsOf(Qt::KeypadModifier), 0u);
    // Without a window system there is nothing held.
    EXPECT_EQ(modifierFlags(), 0u);
    EXPECT_FALSE(isMouseDown());
    EXPECT_FALSE(isTracking());
}
