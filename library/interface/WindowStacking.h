// Which of the application's windows lies on top, as the window system stacks them, and
// what a reparenting window manager's frame around a window needs to let clicks through.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <QMargins>
#include <QPoint>

#include <cstdint>

class QWindow;
struct xcb_connection_t;

namespace orvel {

// Of the visible, not minimized windows whose frame contains the point (global
// coordinates), the one the window system stacks highest; null when none does. The
// stacking order read from the X server is kept until windowEventCounts().stacking
// moves on, so asking again while nothing was restacked costs no request.
QWindow* topMostWindowAt(const QList<QWindow*>& windows, QPoint globalPosition);

// The visible, not minimized windows of the list in the order the window system stacks
// them, the bottom-most first; those it has not placed yet are left out. Without X11,
// the visible ones in the list's order. The stacking order is read as for
// topMostWindowAt.
QList<QWindow*> stackingOrder(const QList<QWindow*>& windows);

// Counts of the events on the application's X connection after which the answer of
// topMostWindowAt may differ. `stacking`: a window was configured (moved, resized,
// restacked), mapped, unmapped, reparented, created or destroyed, or the window
// manager rewrote the root's stacking list. `pointerOrWindows`: any of those, or the
// pointer moved, crossed a window border or pressed or released a button over one of
// the application's windows. A caller that remembers the counts knows, without asking
// the server, that nothing it looked at can have changed. Main thread only; the first
// call once the application exists starts the watch. Without X11 nothing is watched and
// every call answers new counts.
struct WindowEventCounts {
    quint64 stacking = 0;
    quint64 pointerOrWindows = 0;
    friend bool operator==(const WindowEventCounts&, const WindowEventCounts&) = default;
};
WindowEventCounts windowEventCounts();

// The window manager's frame around the window (the child of the root that holds it),
// or the window itself when it is not reparented; 0 without X11 or before it exists.
std::uint32_t windowManagerFrame(const QWindow* window);

// Asks the window manager to put the window at the top of its layer, as a pager or a
// taskbar would ask (_NET_RESTACK_WINDOW): the manager then need not weigh whether the
// program may raise its own window over the one in use. False without X11 or before the
// native window exists.
bool restackAboveItsLayer(const QWindow* window);

// The margins of the frame the window manager puts around the window
// (_NET_FRAME_EXTENTS). A window not shown yet, or hidden, has them asked for
// (_NET_REQUEST_FRAME_EXTENTS), and the answer is waited for a moment: what the frame
// will be once the window is shown. Null margins without X11, before the native window
// exists, or when the window manager does not say.
QMargins windowManagerFrameExtents(const QWindow* window);

// Makes the input shape of the window's frame empty (clicks fall through to what lies
// beneath) or gives it back its whole area. The frame is made anew at every map, so
// this is repeated after each. The window's own input shape is Qt's business
// (Qt::WindowTransparentForInput). False when there is no frame to shape.
bool setFrameTransparentForInput(const QWindow* window, bool transparent);

// Keeps the window out of the task bar, the pager and the window manager's window
// switcher (_NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER). On a window not
// yet mapped its _NET_WM_STATE is set to the two states, to which Qt adds its own when it
// maps the window; the window manager drops them when the window is withdrawn, so this
// is repeated before every map. On a mapped window the window manager is asked. Neither
// waits for the X server: the atoms are interned once, and nothing is read back. False
// without X11 or before the native window exists.
bool setSkipTaskbarAndPager(const QWindow* window);

// Whether the X event (an xcb_generic_event_t) tells that a window's _NET_WM_STATE
// changed. The atom is the one setSkipTaskbarAndPager interns once.
bool isWindowStatesNotice(const void* event);
// Whether it tells that a window's _NET_FRAME_EXTENTS changed (the atom interned with
// those).
bool isFrameExtentsNotice(const void* event);

// Puts the window into the window manager's above layer or takes it out of it
// (_NET_WM_STATE_ABOVE) without changing its Qt flags: changed, those make Qt create the
// native window anew at its next show, while the widget keeps the old id. On a window
// not yet mapped the state is added to its _NET_WM_STATE or taken from it, and Qt keeps
// it as it maps the window; on a mapped window the window manager is asked. False
// without X11 or before the native window exists.
bool setInAboveLayer(const QWindow* window, bool above);

// Whether a compositing manager runs on the display (it owns the _NET_WM_CM_S<n>
// selection of the default screen): without one, translucent windows show black.
bool hasCompositingManager();
// The same for a screen of another connection to an X server.
bool hasCompositingManager(xcb_connection_t* connection, int screen);
// Whether windows may draw with a transparent background: always off X11, on X11 only
// while a compositing manager runs. The first refusal for each kind of window (plural,
// "pinnets") logs "No compositing manager: <kind> are drawn opaquely".
bool translucencyAvailable(const QString& windowKind);

}  // namespace orvel
