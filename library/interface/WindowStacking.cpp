#include "interface/WindowStacking.h"

#include "interface/X11Connection.h"

#include <QByteArray>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvel {

namespace {

// The children of the window, bottom-most first; parent set to the window's parent.
std::vector<xcb_window_t> queryTree(xcb_connection_t* c, xcb_window_t window, xcb_window_t* parent) {
    std::vector<xcb_window_t> children;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!reply) return children;
    if (parent) *parent = reply->parent;
    const xcb_window_t* list = xcb_query_tree_children(reply);
    children.assign(list, list + xcb_query_tree_children_length(reply));
    std::free(reply);
    return children;
}

// The child of the root that holds the window: the window manager's frame, or the
// window itself when it is not reparented.
xcb_window_t topLevelAncestor(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    for (int depth = 0; depth < 16 && window; ++depth) {
        xcb_window_t parent = 0;
        queryTree(c, window, &parent);
        if (!parent || parent == root) return window;
        window = parent;
    }
    return 0;
}

}  // namespace

QWindow* topMostWindowAt(const QList<QWindow*>& windows, QPoint globalPosition) {
    QList<QWindow*> hits;
    for (QWindow* w : windows) {
        if (w && w->isVisible() && w->windowState() != Qt::WindowMinimized && w->frameGeometry().contains(globalPosition))
            hits.append(w);
    }
    if (hits.size() <= 1) return hits.isEmpty() ? nullptr : hits.first();

    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = x11RootWindow();
    if (!c || !root) return hits.last();
    const std::vector<xcb_window_t> stacking = queryTree(c, root, nullptr);
    QWindow* best = nullptr;
    qsizetype bestIndex = -1;
    for (QWindow* w : hits) {
        const xcb_window_t frame = topLevelAncestor(c, root, static_cast<xcb_window_t>(w->winId()));
        for (qsizetype i = 0; i < qsizetype(stacking.size()); ++i) {
            if (stacking[size_t(i)] == frame && i > bestIndex) {
                best = w;
                bestIndex = i;
            }
        }
    }
    return best ? best : hits.last();
}

std::uint32_t windowManagerFrame(const QWindow* window) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = x11RootWindow();
    if (!c || !root || !window || !window->handle()) return 0;
    return topLevelAncestor(c, root, static_cast<xcb_window_t>(window->winId()));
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

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

bool setSkipTaskbarAndPager(const QWindow* window) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = x11RootWindow();
    if (!c || !root || !window || !window->handle()) return false;
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t wanted[2] = {internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"), internAtom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || wanted[0] == XCB_ATOM_NONE || wanted[1] == XCB_ATOM_NONE) return false;

    if (!window->isVisible()) {
        // The property as it stands, with what is missing added.
        std::vector<xcb_atom_t> atoms;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr);
        if (reply) {
            if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
                const auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
                atoms.assign(list, list + xcb_get_property_value_length(reply) / 4);
            }
            std::free(reply);
        }
        for (xcb_atom_t atom : wanted) {
            if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, std::uint32_t(atoms.size()),
                            atoms.data());
    } else {
        // _NET_WM_STATE_ADD for both, from a normal application.
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        message.data.data32[0] = 1;
        message.data.data32[1] = wanted[0];
        message.data.data32[2] = wanted[1];
        message.data.data32[3] = 1;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(c);
    return true;
}

bool hasCompositingManager() {
    Display* display = x11Display();
    return display && hasCompositingManager(x11Connection(), DefaultScreen(display));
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
