// Operations on windows (top-level widgets): frames saved under an autosave name in the
// user defaults, default frames for windows without one, keeping a frame inside
// bounds, small moves and resizes, sheets, ending text editing, keyboard cycling through
// a list of views, the picture of a minimized window, numbering windows of a class,
// help anchors and the undo actions. Main thread only.
//
// Frames are in the model's y-up screen coordinates, the window manager's frame
// included (windowFrame of FrameAutosave.h).
#pragma once

#include "images/Image.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QIcon;
class QKeyEvent;
class QWidget;

namespace orvel {

// ---- saved frames ---------------------------------------------------------------------------------------------------

// The first four numbers of the string under "NSWindow Frame <name>" in the standard
// user defaults (x, y, width, height); the zero rectangle for an empty name, no record,
// or a width or height not above 0.
QRectF savedFrameWithName(const QString& name);
// Whether the name is not empty and a string is stored for it; its numbers are not examined.
bool existsSavedFrameWithName(const QString& name);
// The same for the window's autosave name (FrameAutosave.h); false and the zero rectangle without one.
bool existsSavedFrame(const QWidget* window);
QRectF savedFrame(const QWidget* window);
// Gives the window the frame saved under its name, when there is one.
void setSavedFrame(QWidget* window);
// Nothing for a null name; else the record of the name goes, the window takes the name
// and its current frame is saved under it.
void updateFrameAutosaveName(QWidget* window, const QString& name);
// A window without a saved frame first takes the default frame of the size (halves up
// for the fractions of the visible screen); then the name becomes its autosave name.
void setFrameAutosaveName(QWidget* window, const QString& name, const QSizeF& defaultSize);
void setFrameAutosaveNameRelativeScreenDefaultSize(QWidget* window, const QString& name, const QSizeF& fractions,
                                                   const QSizeF& minimum = QSizeF(0, 0));

// ---- frames ---------------------------------------------------------------------------------------------------------

// The frame moved into the bounds, its size unchanged; a frame larger than the bounds
// ends up at their left or bottom edge.
QRectF limitFrame(const QRectF& frame, const QRectF& bounds);
// The window's frame limited so; the window does not move.
QRectF limitFrameToFrame(const QWidget* window, const QRectF& bounds);

// The frame a default size gives: at least the minimum, the top edge kept unless the
// window would then reach below y 0.
QRectF defaultFrame(const QRectF& current, const QSizeF& minimum, const QSizeF& requested);
// Fractions of the visible screen's sides, each rounded to a whole number (halves up,
// or halves to even) and at least the minimum's side.
QSizeF relativeScreenSize(const QSizeF& fractions, const QSizeF& visible, bool halvesToEven,
                          const QSizeF& minimum = QSizeF(0, 0));
// The visible frame of the window's screen (without panels), y up; empty without a screen.
QRectF visibleFrameOfScreen(const QWidget* window);
// Applies the default frame; false, with no change, when the window has a saved frame.
bool setFrameDefaultSize(QWidget* window, const QSizeF& size);
bool setFrameRelativeScreenDefaultSize(QWidget* window, const QSizeF& fractions, const QSizeF& minimum = QSizeF(0, 0));

// Moves and the plain resize of windows are those of views (ViewExtensions.h), which
// take windows in screen coordinates. This one grows the frame with its origin (the
// bottom left) kept and repaints when asked; nothing when both deltas are 0.
void resizeDeltaX(QWidget* window, double dx, double dy, bool display);
// The pointer's position now, in the view's coordinates.
QPointF mouseLocationOutsideOfEventStreamInView(const QWidget* window, const QWidget* view);

// ---- sheets and editing ---------------------------------------------------------------------------------------------
// A sheet is a dialog shown modal for its window.

bool hasSheet(const QWidget* window);
void closeSheet(QWidget* window);
// Ends the editing in the control (its text is committed as on leaving it); nothing for
// null or a control that is not being edited.
void endEditingForControl(QWidget* window, QWidget* control);

// ---- cycling --------------------------------------------------------------------------------------------------------

// Control (0x40000) for Control-Tab, Shift (0x20000) for Shift-Tab, 0x60000 for
// Control-Shift-Tab, otherwise 0; Shift asks for a step backwards.
quint64 isCycleEvent(const QKeyEvent& event);
// The next view of the list after the one holding the focus (wrapping); when the focus
// is in none of them, the first (forward) or the last (backwards). Null for an empty list.
QWidget* cycleThroughViews(const QWidget* window, const QList<QWidget*>& views, quint64 flags);
QWidget* cycleThroughViews(const QWidget* window, const QList<QWidget*>& views, bool forward);
// One step from the view the responder is in; null when it is in none of them.
QWidget* responderCycleThroughViews(const QWidget* responder, const QList<QWidget*>& views, bool forward);
// Whether the responder is the view or inside it.
bool responderIsView(const QWidget* responder, const QWidget* view);

// ---- the application's icon ------------------------------------------------------------------------------------------
// Qt's application-wide window icon would go to every window it creates, each pinnet and
// popup included, as all its sizes of _NET_WM_ICON (hundreds of kilobytes, twice). Only a
// framed window shows an icon, so the framed ones alone are given it.

// Keeps the icon and gives it to the framed windows shown before, which had none; from
// then on each framed window takes it as it is first shown, unless it has its own.
void setApplicationWindowIcon(const QIcon& icon);
// Null until set.
QIcon applicationWindowIcon();
// Whether the window manager shows the window's icon: a framed top-level window, not a
// menu, tool tip or splash screen.
bool showsWindowIcon(const QWidget* window);

// ---- the picture of a minimized window --------------------------------------------------------------------------------
// There is no Dock: the picture becomes the window's icon.

inline constexpr int MiniwindowSide = 128;
// The picture centred in 128 x 128 points with the application's icon as a badge at
// (80, 0, 48, 48), y up; the picture's own raster when it fills the square and there is
// no application icon. Null for a null picture.
QImage centeredMiniwindowImage(const Image* picture, const QImage& applicationIcon);
// The application's icon as a 48-point image; null without one.
QImage applicationIconImage();
// Sets the window's icon to the centred picture; a null picture gives the application's
// icon back to a window that shows one, and no icon to the others.
void setCenteredMiniwindowImage(QWidget* window, const ImagePtr& picture);
// The window's content (or the view's snapshot) as its minimized picture.
void updateMiniwindowImage(QWidget* window);
void updateMiniwindowImageWithView(QWidget* window, QWidget* view);

// ---- numbering, help and undo ---------------------------------------------------------------------------------------

// What windows numbered by indexForWindow answer.
class WindowIndexing {
public:
    virtual ~WindowIndexing() = default;
    virtual qint64 windowIndex() const = 0;
};
// The smallest index that no other window of the window's class (or a subclass) answers.
qint64 indexForWindow(const QWidget* window);

// Opens the anchor in the help book the bundle's "CFBundleHelpBookName" names (a folder
// of the resources); beeps and answers false without one.
bool openHelpAnchor(QWidget* window, const QString& anchor);
bool openHelpAnchor(QWidget* window, const QString& anchor, const QString& book);
// "undo:" and "redo:".
bool isUndoAction(const QString& action);

}  // namespace orvel
