/*
 * Turns key grabs on the X root window into pressed and released calls to installed handlers.
 * Registering translates the virtual key code to a keysym and then to the keyboard's key codes,
 * translates the modifiers, and grabs each combination with the lock keys. One target object per
 * application filters the native events, matches presses against the registrations in order, and
 * remembers which registration holds a pressed key so that the release goes to the same one.
 * Handlers and registrations are allocated here but freed through the caller's references; the
 * target keeps plain pointers to them, which have to leave its lists before the objects are
 * deleted.
 */
#include "interface/HotKeys.h"

#include "interface/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace orvel {

class HotKeyTarget;

struct HotKeyHandlerEntry {
    // Clears itself when the target is destroyed, so removeHotKeyHandler can tell whether there is
    // still a list to take the entry out of.
    QPointer<HotKeyTarget> target;
    HotKeyHandler handler;
};

struct HotKeyRegistration {
    QPointer<HotKeyTarget> target;
    EventHotKeyID identity;
    // Several physical keys can carry the same keysym, so one hot key may need a grab for each of
    // their codes.
    std::vector<xcb_keycode_t> keycodes;
    // Compared for equality with an event's modifiers once the locks are masked out, so an extra
    // Shift makes it a different combination.
    quint16 modifiers = 0;           // X modifier mask without the locks
    quint16 locks = XCB_MOD_MASK_LOCK;  // Caps Lock and this keyboard's Num Lock bit
    std::vector<quint16> grabbed;    // the lock variants actually grabbed
};

class HotKeyTarget : public QObject, public QAbstractNativeEventFilter {
public:
    // The filter sees events as soon as the target exists, so an application object must exist
    // first; eventDispatcherTarget checks that.
    explicit HotKeyTarget(QObject* parent) : QObject(parent) { QCoreApplication::instance()->installNativeEventFilter(this); }
    // Handlers and registrations belong to the caller's variables; their target pointers
    // clear themselves.
    ~HotKeyTarget() override {
        // The target is a child of the application and may be destroyed while the application
        // itself is going down, when instance() can already be null.
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;

    void dispatch(const HotKeyRegistration* r, HotKeyEventKind kind);

    // In order of installation, which is also the order of the calls. The pointers are not owned.
    std::vector<HotKeyHandlerEntry*> handlers;
    // In order of registration; the first one that matches a press takes it.
    std::vector<HotKeyRegistration*> registrations;
    // Hot keys pressed and not yet released, by key code: the release belongs to them
    // whatever modifiers are still down by then.
    std::vector<std::pair<xcb_keycode_t, const HotKeyRegistration*>> held;
};

namespace {

// Process-wide, advanced by every registration attempt that reaches the window system.
quint32 keyID = 1;

// Leaves out Caps Lock and the mouse button bits, which an event's state also carries. Num Lock's
// bit differs between keyboards, so each registration masks it separately.
constexpr quint16 relevantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 |
                                      XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

struct KeyCodeEntry {
    quint32 keyCode;
    quint32 keysym;
};

// The event manager's virtual key codes (positions on the ANSI keyboard) and the X
// keysyms of the same keys.
constexpr KeyCodeEntry keyCodeTable[] = {
    {0x00, XK_a},        {0x01, XK_s},           {0x02, XK_d},          {0x03, XK_f},          {0x04, XK_h},
    {0x05, XK_g},        {0x06, XK_z},           {0x07, XK_x},          {0x08, XK_c},          {0x09, XK_v},
    {0x0A, XK_section},  {0x0B, XK_b},           {0x0C, XK_q},          {0x0D, XK_w},          {0x0E, XK_e},
    {0x0F, XK_r},        {0x10, XK_y},           {0x11, XK_t},          {0x12, XK_1},          {0x13, XK_2},
    {0x14, XK_3},        {0x15, XK_4},           {0x16, XK_6},          {0x17, XK_5},          {0x18, XK_equal},
    {0x19, XK_9},        {0x1A, XK_7},           {0x1B, XK_minus},      {0x1C, XK_8},          {0x1D, XK_0},
    {0x1E, XK_bracketright}, {0x1F, XK_o},       {0x20, XK_u},          {0x21, XK_bracketleft}, {0x22, XK_i},
    {0x23, XK_p},        {0x24, XK_Return},      {0x25, XK_l},          {0x26, XK_j},          {0x27, XK_apostrophe},
    {0x28, XK_k},        {0x29, XK_semicolon},   {0x2A, XK_backslash},  {0x2B, XK_comma},      {0x2C, XK_slash},
    {0x2D, XK_n},        {0x2E, XK_m},           {0x2F, XK_period},     {0x30, XK_Tab},        {0x31, XK_space},
    {0x32, XK_grave},    {0x33, XK_BackSpace},   {0x35, XK_Escape},     {0x40, XK_F17},        {0x41, XK_KP_Decimal},
    {0x43, XK_KP_Multiply}, {0x45, XK_KP_Add},   {0x47, XK_Num_Lock},   {0x4B, XK_KP_Divide},  {0x4C, XK_KP_Enter},
    {0x4E, XK_KP_Subtract}, {0x4F, XK_F18},      {0x50, XK_F19},        {0x51, XK_KP_Equal},   {0x52, XK_KP_0},
    {0x53, XK_KP_1},     {0x54, XK_KP_2},        {0x55, XK_KP_3},       {0x56, XK_KP_4},       {0x57, XK_KP_5},
    {0x58, XK_KP_6},     {0x59, XK_KP_7},        {0x5A, XK_F20},        {0x5B, XK_KP_8},       {0x5C, XK_KP_9},
    {0x60, XK_F5},       {0x61, XK_F6},          {0x62, XK_F7},         {0x63, XK_F3},         {0x64, XK_F8},
    {0x65, XK_F9},       {0x67, XK_F11},         {0x69, XK_F13},        {0x6A, XK_F16},        {0x6B, XK_F14},
    {0x6D, XK_F10},      {0x6F, XK_F12},         {0x71, XK_F15},        {0x72, XK_Help},       {0x73, XK_Home},
    {0x74, XK_Page_Up},  {0x75, XK_Delete},      {0x76, XK_F4},         {0x77, XK_End},        {0x78, XK_F2},
    {0x79, XK_Page_Down}, {0x7A, XK_F1},         {0x7B, XK_Left},       {0x7C, XK_Right},      {0x7D, XK_Down},
    {0x7E, XK_Up},
};

// Event-manager bits to X modifiers: Option is Alt (Mod1), Command is Super (Mod4).
quint16 xModifiersForCarbon(quint32 carbon) {
    // Left and right variants fall together, as X has one bit for both. Command with Shift, 0x300,
    // becomes Mod4 | Shift, 0x41. Bits without a counterpart here, such as Caps Lock, are dropped.
    quint16 x = 0;
    if (carbon & (EventShiftBit | EventRightShiftBit)) x |= XCB_MOD_MASK_SHIFT;
    if (carbon & (EventControlBit | EventRightControlBit)) x |= XCB_MOD_MASK_CONTROL;
    if (carbon & (EventOptionBit | EventRightOptionBit)) x |= XCB_MOD_MASK_1;
    if (carbon & EventCommandBit) x |= XCB_MOD_MASK_4;
    return x;
}

std::vector<xcb_keycode_t> keycodesForKeysym(xcb_connection_t* connection, quint32 keysym) {
    std::vector<xcb_keycode_t> result;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (!symbols) return result;
    // The library answers a malloc'd list ended by XCB_NO_SYMBOL, or null when no key carries the
    // keysym; hence the free below and the empty result.
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
        for (xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c) {
            // Each code is kept once, so the same key is not grabbed twice for one combination.
            if (std::find(result.begin(), result.end(), *c) == result.end()) result.push_back(*c);
        }
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    return result;
}

// The modifier bit that Num Lock sets on this keyboard (usually Mod2); 0 when none.
quint16 numLockMask(xcb_connection_t* connection) {
    const std::vector<xcb_keycode_t> numLockCodes = keycodesForKeysym(connection, XK_Num_Lock);
    // A keyboard without a Num Lock key answers 0, as does a failed query below; registerHotKey
    // then grabs just the two Caps Lock variants.
    if (numLockCodes.empty()) return 0;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (!reply) return 0;
    quint16 mask = 0;
    // Points into the reply, which is therefore freed only after the search.
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // The mapping has eight rows, Shift, Lock, Control and Mod1 to Mod5, each with perModifier
    // codes. The row number is the bit number: a hit in row 4 gives 1 << 4 = 0x10, which is Mod2.
    // Finding a mask also ends the outer loop.
    for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            // Rows with fewer keys are filled up with code 0, which names no key.
            if (code && std::find(numLockCodes.begin(), numLockCodes.end(), code) != numLockCodes.end()) {
                mask = quint16(1u << modifier);
                break;
            }
        }
    }
    std::free(reply);
    return mask;
}

void ungrab(xcb_connection_t* connection, xcb_window_t root, const HotKeyRegistration& r) {
    for (xcb_keycode_t code : r.keycodes) {
        for (quint16 variant : r.grabbed) xcb_ungrab_key(connection, code, root, quint16(r.modifiers | variant));
    }
    // The ungrab requests wait in the output buffer and no reply is awaited, so without the flush
    // the keys could stay grabbed for a while.
    xcb_flush(connection);
}

}  // namespace

void HotKeyTarget::dispatch(const HotKeyRegistration* r, HotKeyEventKind kind) {
    // Copied first, because a handler may unregister this hot key, which deletes r before the
    // remaining handlers are called.
    const EventHotKeyID identity = r->identity;
    // A handler may remove itself or others; call a snapshot.
    const std::vector<HotKeyHandlerEntry*> snapshot = handlers;
    for (HotKeyHandlerEntry* h : snapshot) {
        // The live list is asked before h is dereferenced, since a handler removed by an earlier
        // one has been deleted. Handlers installed during the loop are not in the snapshot and
        // first hear the next event.
        if (std::find(handlers.begin(), handlers.end(), h) != handlers.end() && h->handler) h->handler(identity, kind);
    }
}

bool HotKeyTarget::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || registrations.empty()) return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client; without the mask those would not be
    // recognised by type.
    const quint8 type = generic->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    // Press and release events share one layout, so this pointer serves for both.
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);

    if (type == XCB_KEY_RELEASE) {
        const auto it = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == key->detail; });
        // A release with no recorded press is not a hot key's and goes on to the application.
        if (it == held.end()) return false;
        const HotKeyRegistration* r = it->second;
        // Taken out before the dispatch, because a handler may change held by unregistering and
        // would make the iterator invalid.
        held.erase(it);
        dispatch(r, HotKeyEventKind::Released);
        return true;
    }
    for (const HotKeyRegistration* r : registrations) {
        // Example: Control with Num Lock on Mod2 arrives as state 0x14. Masking out locks 0x12
        // leaves 0x04, which equals a registration for Control alone.
        if (r->modifiers != quint16(key->state & relevantModifiers & ~r->locks)) continue;
        if (std::find(r->keycodes.begin(), r->keycodes.end(), key->detail) == r->keycodes.end()) continue;
        // Auto-repeat sends further presses of a key that is held already.
        if (std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == key->detail; }) == held.end())
            held.emplace_back(key->detail, r);
        // The return right after the dispatch is needed: a handler may unregister hot keys, which
        // changes the list this loop walks and may delete r. It also means that one press reaches
        // one registration only, and true keeps the event from the application.
        dispatch(r, HotKeyEventKind::Pressed);
        return true;
    }
    return false;
}

HotKeyTarget* eventDispatcherTarget() {
    // The pointer clears itself when the application destroys its child, so a later application
    // object gets a new target.
    static QPointer<HotKeyTarget> target;
    if (target) return target;
    QCoreApplication* app = QCoreApplication::instance();
    // The failure is not remembered; a later call tries again once there is an application with a
    // connection.
    if (!app || !x11Connection()) return nullptr;
    target = new HotKeyTarget(app);
    return target;
}

EventHandlerRef installHotKeyHandler(HotKeyTarget* target, HotKeyHandler handler) {
    if (!target) return nullptr;
    auto* entry = new HotKeyHandlerEntry{target, std::move(handler)};
    target->handlers.push_back(entry);
    // The caller now holds the entry and gives it back through removeHotKeyHandler, which frees
    // it.
    return entry;
}

void removeHotKeyHandler(EventHandlerRef* handler) {
    if (!handler || !*handler) return;
    HotKeyHandlerEntry* entry = *handler;
    *handler = nullptr;
    // When the target is gone its list went with it, and only the entry is left to delete.
    if (HotKeyTarget* target = entry->target) {
        auto& list = target->handlers;
        list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    }
    delete entry;
}

EventHotKeyRef registerHotKey(quint32 keyCode, quint64 modifierFlags, quint32 signature) {
    return registerHotKey(keyCode, modifierFlags, signature, eventDispatcherTarget());
}

EventHotKeyRef registerHotKey(quint32 keyCode, quint64 modifierFlags, quint32 signature, HotKeyTarget* target) {
    // Key code 0 is refused here although the table has a key for it.
    if (!target || keyCode == 0) return nullptr;
    // The number is taken before the connection and the keysym are checked, so an attempt that
    // fails further down leaves a gap in the ids.
    const EventHotKeyID identity{signature, keyID++};
    const quint32 carbon = modifierFlags2CarbonModifiers(modifierFlags);

    xcb_connection_t* connection = x11Connection();
    const xcb_window_t root = x11RootWindow();
    const quint32 keysym = keysymForKeyCode(keyCode);
    if (!connection || !root || !keysym) return nullptr;

    auto* r = new HotKeyRegistration;
    r->target = target;
    r->identity = identity;
    r->modifiers = xModifiersForCarbon(carbon);
    r->keycodes = keycodesForKeysym(connection, keysym);
    if (r->keycodes.empty()) {
        delete r;
        return nullptr;
    }
    const quint16 numLock = numLockMask(connection);
    r->locks = quint16(XCB_MOD_MASK_LOCK | numLock);
    // X matches a grab's modifiers exactly, so every lock state needs its own grab. For Command
    // with Shift, 0x41, and Num Lock on 0x10, the masks are 0x41, 0x43, 0x51 and 0x53.
    std::vector<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (numLock) {
        variants.push_back(numLock);
        variants.push_back(quint16(numLock | XCB_MOD_MASK_LOCK));
    }
    bool refused = false;
    for (quint16 variant : variants) {
        bool variantGrabbed = true;
        for (xcb_keycode_t code : r->keycodes) {
            // Checked, so a key another client holds comes back as BadAccess here rather
            // than as a stray error in the application's event stream.
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 0, root, quint16(r->modifiers | variant),
                                                                  code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // Waits for the server's answer to this one request; null means the grab was accepted,
            // and an error belongs to the caller and must be freed.
            if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
                std::free(error);
                variantGrabbed = false;
                refused = true;
            }
        }
        if (variantGrabbed) r->grabbed.push_back(variant);
        // One refused combination fails the whole registration, since the hot key would otherwise
        // depend on which lock is on.
        if (refused) break;
    }
    if (refused) {
        ungrab(connection, root, *r);
        delete r;
        return nullptr;
    }
    // Only a completely grabbed hot key enters the list, so the event filter does not meet one
    // that is half set up.
    target->registrations.push_back(r);
    return r;
}

void unregisterHotKey(EventHotKeyRef* hotKey) {
    if (!hotKey || !*hotKey) return;
    HotKeyRegistration* r = *hotKey;
    *hotKey = nullptr;
    if (HotKeyTarget* target = r->target) {
        auto& list = target->registrations;
        list.erase(std::remove(list.begin(), list.end(), r), list.end());
        auto& held = target->held;
        // Entries in held point at r and must go before it is deleted. If the key is still down,
        // its later release finds no entry and no Released call is made.
        held.erase(std::remove_if(held.begin(), held.end(), [r](const auto& h) { return h.second == r; }), held.end());
        // Has to happen while r still exists, because its key codes and lock variants say which
        // grabs to give back.
        if (xcb_connection_t* connection = x11Connection()) ungrab(connection, x11RootWindow(), *r);
    }
    delete r;
}

// A null reference gives signature 0 and id 0. Assigned ids start at 1, so this does not look like
// a registered key.
EventHotKeyID hotKeyIDOf(EventHotKeyRef hotKey) { return hotKey ? hotKey->identity : EventHotKeyID{}; }

quint64 carbonModifiers2ModifierFlags(quint32 carbon) {
    // Left and right bits join in one mask, so a round trip loses the side: right Shift 0x2000
    // becomes 0x20000 and comes back as 0x200. Caps Lock has no counterpart here and is dropped.
    quint64 flags = 0;
    if (carbon & (EventOptionBit | EventRightOptionBit)) flags |= AlternateKeyMask;
    if (carbon & (EventShiftBit | EventRightShiftBit)) flags |= ShiftKeyMask;
    if (carbon & (EventControlBit | EventRightControlBit)) flags |= ControlKeyMask;
    if (carbon & EventCommandBit) flags |= CommandKeyMask;
    return flags;
}

quint32 modifierFlags2CarbonModifiers(quint64 flags) {
    // Gives only the bits without a side. Command with Shift, 0x120000, becomes 0x300; flags other
    // than the four tested are ignored.
    quint32 carbon = 0;
    if (flags & AlternateKeyMask) carbon |= EventOptionBit;
    if (flags & ShiftKeyMask) carbon |= EventShiftBit;
    if (flags & ControlKeyMask) carbon |= EventControlBit;
    if (flags & CommandKeyMask) carbon |= EventCommandBit;
    return carbon;
}

quint32 keysymForKeyCode(quint32 keyCode) {
    // A linear search through a small table, run once per registration. Code 53 is 0x35 and gives
    // XK_Escape; codes in the table's gaps, such as 0x34, fall through to 0, which makes
    // registerHotKey give up.
    for (const KeyCodeEntry& e : keyCodeTable) {
        if (e.keyCode == keyCode) return e.keysym;
    }
    return 0;
}

}  // namespace orvel
