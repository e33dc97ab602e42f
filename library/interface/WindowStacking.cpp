#include "interface/WindowStacking.h"

#include "interface/X11Connection.h"
#include "platform/Log.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace orvel {

namespace {

// The children of the window, bottom-most first, into children (emptied on failure);
// parent set to the window's parent.
void queryTree(xcb_connection_t* c, xcb_window_t window, xcb_window_t* parent, std::vector<xcb_window_t>& children) {
    children.clear();
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!reply) return;
    if (parent) *parent = reply->parent;
    const xcb_window_t* list = xcb_query_tree_children(reply);
    children.assign(list, list + xcb_query_tree_children_length(reply));
    std::free(reply);
}

// The child of the root that holds the window: the window manager's frame, or the
// window itself when it is not reparented.
xcb_window_t topLevelAncestor(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    std::vector<xcb_window_t> children;
    for (int depth = 0; depth < 16 && window; ++depth) {
        xcb_window_t parent = 0;
        queryTree(c, window, &parent, children);
        if (!parent || parent == root) return window;
        window = parent;
    }
    return 0;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Counts the events of the application's connection that can change which window
// lies on top under the pointer. It only counts: Qt handles every event as before, but
// for the notices that reach the application only through this watch.
class WindowEventWatch final : public QAbstractNativeEventFilter {
public:
    WindowEventCounts counts;

    // Starts watching the events of the current application's connection; false
    // without X11.
    bool watch(xcb_connection_t* c, xcb_window_t root) {
        _root = root;
        _clientList = internAtom(c, "_NET_CLIENT_LIST");
        _clientListStacking = internAtom(c, "_NET_CLIENT_LIST_STACKING");
        _stateChangeNotice = internAtom(c, "_KDE_WM_CHANGE_STATE");
        // The window manager restacks and moves the frames, the children of the root:
        // their configure events come with the root's substructure. Qt selects its own
        // events on the root; they are kept.
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        if (!attributes) return false;
        const std::uint32_t mask =
            attributes->your_event_mask | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(attributes);
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        // Whatever was read before the watch may be out of date.
        ++counts.stacking;
        ++counts.pointerOrWindows;
        return true;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CREATE_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
        case XCB_GRAVITY_NOTIFY:
            ++counts.stacking;
            ++counts.pointerOrWindows;
            // What the root's substructure tells of its children Qt never asked for: it
            // would take each frame's configure event for the root's own and read every
            // screen again (a dozen round trips), once for each window opened or moved.
            return isAboutChildOfRoot(event);
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->window == _root && property->atom != XCB_ATOM_NONE &&
                (property->atom == _clientListStacking || property->atom == _clientList)) {
                ++counts.stacking;
                ++counts.pointerOrWindows;
            }
            break;
        }
        case XCB_CLIENT_MESSAGE:
            // The root's substructure also brings what is sent to the root about our
            // windows, such as the window manager's notice of a window's new WM_STATE.
            // Qt follows WM_STATE itself and would warn of each notice it does not know.
            if (_stateChangeNotice != XCB_ATOM_NONE &&
                reinterpret_cast<const xcb_client_message_event_t*>(event)->type == _stateChangeNotice)
                return true;
            break;
        case XCB_MOTION_NOTIFY:
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_GE_GENERIC:  // Qt takes the pointer's motion, crossings and buttons from the input extension
            ++counts.pointerOrWindows;
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A notice of the root's substructure: sent to the root about another window. Each
    // of these events holds the window it was sent to, then the one it is about.
    bool isAboutChildOfRoot(const xcb_generic_event_t* event) const {
        const auto* notice = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        return notice->event == _root && notice->window != _root;
    }

    xcb_window_t _root = 0;
    xcb_atom_t _clientList = XCB_ATOM_NONE;
    xcb_atom_t _clientListStacking = XCB_ATOM_NONE;
    xcb_atom_t _stateChangeNotice = XCB_ATOM_NONE;
};

// The watch of the current application; null without X11. It lives as long as the
// process, serving each application object in turn (the tests make several).
WindowEventWatch* windowEventWatch() {
    static WindowEventWatch* watch = nullptr;
    static QPointer<QCoreApplication> watchedApplication;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return nullptr;
    if (watch && watchedApplication == application) return watch;
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = x11RootWindow();
    if (!c || !root) return nullptr;
    if (!watch) watch = new WindowEventWatch;
    if (!watch->watch(c, root)) return nullptr;
    application->installNativeEventFilter(watch);
    watchedApplication = application;
    return watch;
}

// The root's children as last read, and where each window's frame stands among them.
struct StackingCache {
    bool valid = false;
    quint64 stacking = 0;
    std::vector<xcb_window_t> rootChildren;  // bottom-most first
    std::vector<std::pair<xcb_window_t, qsizetype>> indexOfWindow;

    // The index of the window's frame among the root's children; -1 when not there.
    qsizetype indexOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
        for (const auto& [known, index] : indexOfWindow) {
            if (known == window) return index;
        }
        const xcb_window_t frame = topLevelAncestor(c, root, window);
        const auto at = std::find(rootChildren.begin(), rootChildren.end(), frame);
        const qsizetype index = frame && at != rootChildren.end() ? qsizetype(at - rootChildren.begin()) : -1;
        indexOfWindow.emplace_back(window, index);
        return index;
    }
};

// The stacking order as the X server last said, read again only when something was
// restacked since; null without X11.
StackingCache* currentStacking(xcb_connection_t* c, xcb_window_t root) {
    if (!c || !root) return nullptr;
    static StackingCache cache;
    const WindowEventWatch* watch = windowEventWatch();
    if (!watch || !cache.valid || cache.stacking != watch->counts.stacking) {
        queryTree(c, root, nullptr, cache.rootChildren);
        cache.indexOfWindow.clear();
        cache.valid = watch != nullptr;
        cache.stacking = watch ? watch->counts.stacking : 0;
    }
    return &cache;
}

bool isShown(const QWindow* w) { return w && w->isVisible() && w->windowState() != Qt::WindowMinimized; }

}  // namespace

WindowEventCounts windowEventCounts() {
    if (WindowEventWatch* watch = windowEventWatch()) return watch->counts;
    // Nothing is watched: every answer is new, so nothing is taken as unchanged.
    static quint64 unwatched = 0;
    ++unwatched;
    return {unwatched, unwatched};
}

QWindow* topMostWindowAt(const QList<QWindow*>& windows, QPoint globalPosition) {
    QWindow* first = nullptr;
    QWindow* last = nullptr;
    for (QWindow* w : windows) {
        if (isShown(w) && w->frameGeometry().contains(globalPosition)) {
            if (!first) first = w;
            last = w;
        }
    }
    if (first == last) return first;

    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = x11RootWindow();
    StackingCache* cache = currentStacking(c, root);
    if (!cache) return last;
    QWindow* best = nullptr;
    qsizetype bestIndex = -1;
    for (QWindow* w : windows) {
        if (!isShown(w) || !w->frameGeometry().contains(globalPosition)) continue;
        const qsizetype index = cache->indexOf(c, root, static_cast<xcb_window_t>(w->winId()));
        if (index > bestIndex) {
            best = w;
            bestIndex = index;
        }
    }
    return best ? best : last;
}

QList<QWindow*> stackingOrder(const QList<QWindow*>& windows) {
    QList<QWindow*> shown;
    for (QWindow* w : windows) {
        if (isShown(w)) shown.append(w);
    }
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = x11RootWindow();
    StackingCache* cache = currentStacking(c, root);
    if (!cache) return shown;
    QList<std::pair<qsizetype, QWindow*>> placed;
    for (QWindow* w : shown) {
        const qsizetype index = cache->indexOf(c, root, static_cast<xcb_window_t>(w->winId()));
        if (index >= 0) placed.append({index, w});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QWindow*> order;
    for (const auto& [index, w] : placed) order.append(w);
    return order;
}

std::uint32_t windowManagerFrame(const QWindow* window) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = x11RootWindow();
    if (!c || !root || !window || !window->handle()) return 0;
    return topLevelAncestor(c, root, static_cast<xcb_window_t>(window->winId()));
}

QMargins windowManagerFrameExtents(const QWindow* window) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = x11RootWindow();
    if (!c || !root || !window || !window->handle()) return {};
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE) return {};
    const auto read = [&]() -> std::optional<QMargins> {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        std::optional<QMargins> margins;
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_CARDINAL && xcb_get_property_value_length(reply) == 16) {
            // Left, right, top, bottom.
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            if (v[0] < 1000 && v[1] < 1000 && v[2] < 1000 && v[3] < 1000)
                margins = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
        }
        std::free(reply);
        return margins;
    };
    if (const std::optional<QMargins> known = read()) return *known;
    if (window->isExposed()) return {};  // shown, and the window manager says nothing
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE) return {};
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // To the window manager alone (it holds the root's redirection): Qt, which watches
    // the root's substructure, would only log the message it does not know.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    // The window manager answers at once, in well under a millisecond; one that does not
    // support the request never does. Asked often: the launch waits on the answer.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    do {
        if (const std::optional<QMargins> answered = read()) return *answered;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    } while (std::chrono::steady_clock::now() < giveUp);
    return {};
}

bool restackAboveItsLayer(const QWindow* window) {
    xcb_connection_t* c = x11Connection();
    if (!c || !window || !window->handle()) return false;
    const xcb_atom_t restack = internAtom(c, "_NET_RESTACK_WINDOW");
    if (restack == XCB_ATOM_NONE) return false;
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = std::uint32_t(window->winId());
    message.type = restack;
    message.data.data32[0] = 2;  // from a pager
    message.data.data32[1] = XCB_NONE;
    message.data.data32[2] = XCB_STACK_MODE_ABOVE;
    // To the window manager alone, as the frame-extents request goes.
    xcb_send_event(c, 0, x11RootWindow(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return true;
}

bool setFrameTransparentForInput(const QWindow* window, bool transparent) {
    Display* display = x11Display();
    const std::uint32_t frame = windowManagerFrame(window);
    if (!display || !frame) return false;
    int eventBase = 0, errorBase = 0;
    if (!XShapeQueryExtension(display, &eventBase, &errorBase)) return false;
    if (transparent)
        XShapeCombineRectangles(display, frame, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    else
        XShapeCombineMask(display, frame, ShapeInput, 0, 0, None, ShapeSet);  // the default shape again
    XFlush(display);
    return true;
}

namespace {

// The atoms a pinnet's window asks for and is told about: the states that keep it out of
// the task bar and the pager, and its frame's extents. Interned together once for the
// connection (one round trip, the first time, as the first window is shown: not later,
// among the notices of its map, when the X server is busy drawing it); null when the
// server has none of them.
struct WindowStateAtoms {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t skip[2] = {XCB_ATOM_NONE, XCB_ATOM_NONE};
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
};
const WindowStateAtoms* windowStateAtoms(xcb_connection_t* c) {
    // Main thread only, as every caller touches a window.
    static xcb_connection_t* internedFor = nullptr;
    static WindowStateAtoms atoms;
    if (!c) return nullptr;
    if (internedFor == c) return &atoms;
    constexpr int count = 4;
    const char* const names[count] = {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                      "_NET_FRAME_EXTENTS"};
    xcb_intern_atom_cookie_t cookies[count];
    for (int i = 0; i < count; ++i) cookies[i] = xcb_intern_atom(c, 0, quint16(std::strlen(names[i])), names[i]);
    xcb_atom_t found[count];
    for (int i = 0; i < count; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
        found[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    if (std::find(found, found + count, xcb_atom_t(XCB_ATOM_NONE)) != found + count) return nullptr;
    atoms = WindowStateAtoms{found[0], {found[1], found[2]}, found[3]};
    internedFor = c;
    return &atoms;
}

}  // namespace

bool setSkipTaskbarAndPager(const QWindow* window) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = x11RootWindow();
    if (!c || !root || !window || !window->handle()) return false;
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    const WindowStateAtoms* atoms = windowStateAtoms(c);
    if (!atoms) return false;

    if (!window->isVisible()) {
        // The window manager dropped the states when the window was withdrawn (or it was
        // never mapped): the property holds these two alone, and Qt adds its own states
        // to it as it maps the window. Nothing is read back.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atoms->state, XCB_ATOM_ATOM, 32, 2, atoms->skip);
    } else {
        // _NET_WM_STATE_ADD for both, from a normal application.
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = atoms->state;
        message.data.data32[0] = 1;
        message.data.data32[1] = atoms->skip[0];
        message.data.data32[2] = atoms->skip[1];
        message.data.data32[3] = 1;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(c);
    return true;
}

bool isWindowStatesNotice(const void* event) {
    const auto* notice = static_cast<const xcb_property_notify_event_t*>(event);
    if (!notice || (notice->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const WindowStateAtoms* atoms = windowStateAtoms(x11Connection());
    return atoms && notice->atom == atoms->state;
}

bool isFrameExtentsNotice(const void* event) {
    const auto* notice = static_cast<const xcb_property_notify_event_t*>(event);
    if (!notice || (notice->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const WindowStateAtoms* atoms = windowStateAtoms(x11Connection());
    return atoms && notice->atom == atoms->frameExtents;
}

bool setInAboveLayer(const QWindow* window, bool above) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = x11RootWindow();
    if (!c || !root || !window || !window->handle()) return false;
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t aboveState = internAtom(c, "_NET_WM_STATE_ABOVE");
    if (state == XCB_ATOM_NONE || aboveState == XCB_ATOM_NONE) return false;

    if (!window->isVisible()) {
        // The states already there (those that keep a pinnet out of the task bar) stay.
        std::vector<xcb_atom_t> atoms;
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        atoms.erase(std::remove(atoms.begin(), atoms.end(), aboveState), atoms.end());
        if (above) atoms.push_back(aboveState);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, std::uint32_t(atoms.size()),
                            atoms.data());
    } else {
        // _NET_WM_STATE_ADD or _REMOVE, from a normal application.
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        message.data.data32[0] = above ? 1 : 0;
        message.data.data32[1] = aboveState;
        message.data.data32[3] = 1;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(c);
    return true;
}

bool hasCompositingManager() {
    Display* display = x11Display();
    if (!display) return false;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return hasCompositingManager(x11Connection(), DefaultScreen(display));
    // Asked for each window made: the windows made within a second (a burst of pinnets,
    // which the window manager takes a few at a time, over many passes of the event loop)
    // share one answer, which costs two round trips to the X server.
    static std::optional<bool> answer;
    static QPointer<QCoreApplication> answeredIn;
    static std::chrono::steady_clock::time_point answeredAt;
    const auto now = std::chrono::steady_clock::now();
    if (!answer || answeredIn != application || now - answeredAt >= std::chrono::seconds(1)) {
        answer = hasCompositingManager(x11Connection(), DefaultScreen(display));
        answeredIn = application;
        answeredAt = now;
    }
    return *answer;
}

bool translucencyAvailable(const QString& windowKind) {
    // Without a compositor a transparent window shows black where it is clear.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || hasCompositingManager()) return true;
    static std::mutex mutex;
    static QSet<QString> said;
    bool first = false;
    {
        std::lock_guard guard(mutex);
        if (!said.contains(windowKind)) {
            said.insert(windowKind);
            first = true;
        }
    }
    if (first) log(QStringLiteral("No compositing manager: %1 are drawn opaquely").arg(windowKind));
    return false;
}

bool hasCompositingManager(xcb_connection_t* c, int screen) {
    if (!c) return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, quint16(name.size()), name.constData()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;  // never interned: nobody owns it
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    if (!owner) return false;
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

}  // namespace orvel
