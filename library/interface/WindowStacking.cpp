#include "interface/WindowStacking.h"

#include "interface/X11Connection.h"

#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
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

}  // namespace orvel
