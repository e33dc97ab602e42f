/*
 * Drives the hot key and the modifier state through the X server: xdotool sends the keys and
 * buttons, and the checks read what the application counted or what the server reports. Key events
 * arrive asynchronously, so the expected changes are waited for, and a fixed pause is used where
 * nothing further may happen. Keys and buttons pressed here are server-wide state that outlasts a
 * test, so each test also sends the matching release, or the second press of a lock key.
 */
#include "DesktopSupport.h"

#include "interface/EventState.h"
#include "interface/HotKeys.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <cstdlib>

using desktop::RunningApplication;
using desktop::run;
using desktop::waitUntil;

namespace hot_key_test {

const QString xdotool = QStringLiteral("xdotool");

// Whether Num Lock is on, as the X server's pointer state tells.
bool numLockOn() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    // The pointer reply carries the modifier mask too. Num Lock conventionally sits on Mod2, and a
    // missing reply counts as off.
    const bool on = reply && (reply->mask & XCB_MOD_MASK_2);
    std::free(reply);
    xcb_disconnect(c);
    return on;
}

TEST(HotKeyOnTheDesktop, ControlEscapeActivatesOnceOnReleaseAlsoWithNumLock) {
    RunningApplication app(true);
    ASSERT_NE(app->hotKey(), nullptr);
    int activations = 0;
    QObject::connect(app.delegate.get(), &glimmerdeck::PinnetDelegate::activated, [&] { ++activations; });
    QTest::qWait(200);

    ASSERT_TRUE(run(xdotool, {QStringLiteral("keydown"), QStringLiteral("ctrl+Escape")}));
    QTest::qWait(300);
    EXPECT_EQ(activations, 0);  // pressed, not yet released
    ASSERT_TRUE(run(xdotool, {QStringLiteral("keyup"), QStringLiteral("Escape")}));
    ASSERT_TRUE(run(xdotool, {QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }, 3000));
    // The wait above ends at the first activation. This pause gives a second one time to arrive,
    // so that the count proves once and not at least once.
    QTest::qWait(300);
    EXPECT_EQ(activations, 1);
    if (!app->statusItem()) {
        // No tray to hold the status item: the menu comes up at the pointer instead.
        EXPECT_TRUE(app->menuBar().outlets().extraMenu->isVisible());
        app->menuBar().outlets().extraMenu->hide();
        QTest::qWait(100);
    }

    const bool numLockWasOn = numLockOn();
    ASSERT_TRUE(run(xdotool, {QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    // The key toggles the lock, so the change is measured against the state found before,
    // whichever that was. The second press further down puts it back.
    ASSERT_TRUE(waitUntil([&] { return numLockOn() != numLockWasOn; }, 3000));
    // Control released before Escape: the release still belongs to the hot key.
    ASSERT_TRUE(run(xdotool, {QStringLiteral("keydown"), QStringLiteral("ctrl+Escape")}));
    ASSERT_TRUE(run(xdotool, {QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    ASSERT_TRUE(run(xdotool, {QStringLiteral("keyup"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([&] { return activations == 2; }, 3000));
    if (app->menuBar().outlets().extraMenu->isVisible()) app->menuBar().outlets().extraMenu->hide();
    ASSERT_TRUE(run(xdotool, {QStringLiteral("key"), QStringLiteral("Num_Lock")}));

    // Escape alone is not the hot key.
    QTest::qWait(100);
    ASSERT_TRUE(run(xdotool, {QStringLiteral("key"), QStringLiteral("Escape")}));
    QTest::qWait(300);
    EXPECT_EQ(activations, 2);
}

TEST(HotKeyOnTheDesktop, AKeyAnotherClientHoldsIsRefusedAndUsesUpItsId) {
    using namespace orvel;
    const quint32 signature = fourCharCode("Test");
    EventHotKeyRef first = registerHotKey(0x60 /* F5 */, ControlKeyMask, signature);
    ASSERT_NE(first, nullptr);
    // The base for the id arithmetic below: with a first id of 7, key code 0 takes none, the
    // refused grab takes 8 and the next success gets 9.
    const quint32 firstID = hotKeyIDOf(first).id;
    EXPECT_EQ(hotKeyIDOf(first).signature, signature);

    // Key code 0 is refused before anything is asked: no id is used.
    EXPECT_EQ(registerHotKey(0, ControlKeyMask, signature), nullptr);

    // Another client holds Control-Escape.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_Escape);
    ASSERT_TRUE(codes && codes[0]);
    // The checked request with xcb_request_check makes a round trip, so the grab is in force
    // before the application asks for the same key. An unchecked one could still be waiting in
    // this connection's buffer.
    xcb_generic_error_t* error = xcb_request_check(
        other, xcb_grab_key_checked(other, 0, root, XCB_MOD_MASK_CONTROL, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);
    std::free(codes);
    xcb_key_symbols_free(symbols);

    EXPECT_EQ(registerHotKey(kVK_Escape, ControlKeyMask, signature), nullptr);

    xcb_disconnect(other);  // its grabs go with it
    EventHotKeyRef second = registerHotKey(kVK_Escape, ControlKeyMask, signature);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(hotKeyIDOf(second).id, firstID + 2);  // the refused attempt took firstID + 1

    // The reference is passed by address and set to null, which is what lets the second call find
    // nothing to release.
    unregisterHotKey(&first);
    EXPECT_EQ(first, nullptr);
    unregisterHotKey(&first);  // twice: nothing more happens
    unregisterHotKey(&second);
    EXPECT_EQ(second, nullptr);
}

TEST(EventStateOnTheDesktop, ModifiersAndButtonsAreReadFromTheServer) {
    using namespace orvel;
    EXPECT_EQ(modifierFlags(), 0u);
    ASSERT_TRUE(run(xdotool, {QStringLiteral("keydown"), QStringLiteral("alt")}));
    EXPECT_TRUE(waitUntil([] { return modifierFlags() == AlternateKeyMask; }, 3000));
    // xdotool exits with the key still held down, so the release has to be sent separately, or Alt
    // would modify everything typed or clicked afterwards.
    ASSERT_TRUE(run(xdotool, {QStringLiteral("keyup"), QStringLiteral("alt")}));
    EXPECT_TRUE(waitUntil([] { return modifierFlags() == 0; }, 3000));
    // Caps Lock never shows.
    ASSERT_TRUE(run(xdotool, {QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
    QTest::qWait(100);
    EXPECT_EQ(modifierFlags(), 0u);
    ASSERT_TRUE(run(xdotool, {QStringLiteral("key"), QStringLiteral("Caps_Lock")}));

    EXPECT_FALSE(isMouseDown());
    ASSERT_TRUE(run(xdotool, {QStringLiteral("mousedown"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([] { return isMouseDown() && isTracking(); }, 3000));
    ASSERT_TRUE(run(xdotool, {QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([] { return !isMouseDown(); }, 3000));
}

}  // namespace hot_key_test
