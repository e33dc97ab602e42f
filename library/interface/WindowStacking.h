// Which of the application's windows lies on top, as the window system stacks them.
#pragma once

#include <QList>
#include <QPoint>

class QWindow;

namespace orvel {

// Of the visible, not minimized windows whose frame contains the point (global
// coordinates), the one the window system stacks highest; null when none does.
QWindow* topMostWindowAt(const QList<QWindow*>& windows, QPoint globalPosition);

}  // namespace orvel
