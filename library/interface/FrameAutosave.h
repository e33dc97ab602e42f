// Saving a top-level window's frame in the user defaults under a name, as the windows
// of the platform did: the record "NSWindow Frame <name>" holds the frame in y-up
// screen points (origin x, origin y, width, height), followed by the visible frame of
// the window's screen. A named window saves its frame at every move and resize.
//
// A name belongs to one window at a time. Main thread only.
#pragma once

#include "platform/UserDefaults.h"

#include <QRectF>
#include <QString>

#include <optional>

class QWidget;

namespace orvel {

// The user-defaults key of a name's record.
QString frameAutosaveKey(const QString& name);
// The record of a frame on a screen whose visible frame is given.
QString frameRecordString(const QRectF& frame, const QRectF& visibleScreenFrame);
// The frame of a record: its first four numbers; none when it has fewer.
std::optional<QRectF> frameFromRecordString(const QString& record);

// A top-level window's frame in y-up screen points, and moving and resizing the window
// to one (the window manager's frame around it included), rounded out to whole pixels.
// Before a decorated window is shown, and while it is hidden, its frame is the one the
// window manager says it will put around it.
QRectF windowFrame(const QWidget* window);
void setWindowFrame(QWidget* window, const QRectF& frame);

// Gives the window a name to keep its frame under; an empty or null name takes the
// name away. When a frame is saved under the name already, the window takes it; else
// the window's frame is saved. False, changing nothing, when another window has the
// name.
bool setFrameAutosaveName(QWidget* window, const QString& name,
                          UserDefaults& defaults = UserDefaults::standardUserDefaults());
// The window's name; null when it has none.
QString frameAutosaveName(const QWidget* window);

// Saves the window's frame under the name (nothing for an empty name).
void saveFrameUsingName(const QWidget* window, const QString& name,
                        UserDefaults& defaults = UserDefaults::standardUserDefaults());
// Gives the window the frame saved under the name; false when there is no record with
// a width and height above 0.
bool setFrameUsingName(QWidget* window, const QString& name,
                       UserDefaults& defaults = UserDefaults::standardUserDefaults());
// Removes the record of a name.
void removeFrameUsingName(const QString& name, UserDefaults& defaults = UserDefaults::standardUserDefaults());

}  // namespace orvel
