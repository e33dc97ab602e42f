// Operations on views (widgets): a scale of their own, focus and clip views, small
// moves in y-up points, the frame on the screen, contextual menus, showing by attaching
// to a parent, PDF data and bitmap snapshots, searches of the subview tree, and two
// operations on scroll areas. Main thread only.
//
// A view's superview is its parent widget unless it is a window itself; a clip view is
// the viewport of a QAbstractScrollArea.
#pragma once

#include "images/Image.h"

#include <QByteArray>
#include <QMenu>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QWidget>

#include <memory>

class QAbstractScrollArea;
class QFont;

namespace orvel {

// ---- scaling -------------------------------------------------------------------------------------------------------
// Qt has no coordinate transform per widget: a view that draws through a scale of its
// own derives from ScalingView and paints through transform(). Every other widget
// answers the scale (1, 1) and ignores the setters.

class ScalingView : public QWidget {
public:
    explicit ScalingView(QWidget* parent = nullptr) : QWidget(parent) {}
    // From the view's own coordinates to the widget's.
    const QTransform& transform() const { return _transform; }
    void setTransform(const QTransform& transform) { _transform = transform; }

private:
    QTransform _transform;
};

void resetScaling(QWidget* self);
void setScale(QWidget* self, QSizeF scale);
QSizeF scale(const QWidget* self);
double scalePercent(const QWidget* self);
// setScale with (p / 100, p / 100), then the view repaints.
void setScalePercent(QWidget* self, double percent);

// ---- responder and scrolling ----------------------------------------------------------------------------------------

// The view a view sits in; null for a window or a view without parent.
QWidget* superview(const QWidget* self);
// Gives the view the keyboard focus when it takes focus and has not got it; false otherwise.
bool makeFirstResponderIfNeeded(QWidget* self);
// The nearest ancestor that is a scroll area's viewport; null when none.
QWidget* clipView(const QWidget* self);
// The clip view's scroll animation switch: no scroll area here has one, so the answer
// is false (logged as a missing selector) and the setter does nothing.
bool canAnimateScrolls(const QWidget* self);
void setCanAnimateScrolls(QWidget* self, bool flag);
// The outermost view above this one (itself when it has no superview).
QWidget* contentViewOfWindow(QWidget* self);

// ---- geometry -------------------------------------------------------------------------------------------------------
// Frames are in y-up points of the superview (origin at its bottom left); Qt's widgets
// are flipped, so vertical moves change sign on the way. The view's own coordinates
// are those of its ScalingView transform.

// Moves the view's coordinate origin to the centre of r (a ScalingView's; ignored by others).
void centerOriginInRect(QWidget* self, const QRectF& r);
void centerOriginInBounds(QWidget* self);
void centerOriginInFrame(QWidget* self);
// The view's bounds in its own coordinates.
QRectF bounds(const QWidget* self);
// The frame in y-up points of the superview; for a window, on the screen with the
// window manager's frame (windowFrame of FrameAutosave.h).
QRectF frame(const QWidget* self);
void setFrame(QWidget* self, const QRectF& frame);
// Nothing when both deltas are 0; otherwise the frame's origin (or size) changes by them.
void moveOriginDeltaX(QWidget* self, double dx, double dy);
void resizeDeltaX(QWidget* self, double dx, double dy);
// r's size centred on p.
QRectF centerRect(const QRectF& r, QPointF p);
// The view's rectangle on the screen, in y-up screen coordinates.
QRectF globalFrame(const QWidget* self);

// ---- menus ----------------------------------------------------------------------------------------------------------
// A view's menu is the one given to setViewMenu (held weakly). A view whose class has the
// invokable willPopUpContextMenu(QMenu*) is handed each contextual copy before it shows.

QMenu* viewMenu(const QWidget* self);
void setViewMenu(QWidget* self, QMenu* menu);
// The pruned contextual copy of the view's menu; null without a menu or when the copy is empty.
std::unique_ptr<QMenu> contextualMenu(QWidget* self);
// Shows the view's menu (or the given one) at a point of the event's window, y up from
// its bottom left, optionally in a font.
void popUpMenuWithEvent(QWidget* self, const QWidget* eventWindow, QPointF location, const QFont* font = nullptr);
void popUpMenu(QWidget* self, QMenu* menu, const QWidget* eventWindow, QPointF location, const QFont* font = nullptr);

// ---- showing --------------------------------------------------------------------------------------------------------

// With `flag` true, a view without superview becomes a (shown) child of the parent; with
// false, a view with a superview is taken out of it (hidden, owned by the caller from then
// on). True when something changed.
bool makeVisible(QWidget* self, bool flag, QWidget* parent);
// Whether the view has a superview.
bool isVisible(const QWidget* self);

// ---- images of the view ---------------------------------------------------------------------------------------------
// Rectangles are in the widget's own coordinates (Qt's, y down).

// A one-page PDF of the view at its frame size; empty on failure.
QByteArray dataWithPDF(QWidget* self);
// The view rendered into a bitmap of its size. Nothing here turns PDF back into pixels,
// so this draws the view rather than going through dataWithPDF. Null for an empty view.
ImagePtr fullSnapshot(QWidget* self);
ImagePtr fullSnapshotForThumbSize(QWidget* self, QSizeF size);
// Without draw, the view's pixels on the screen while it shows there; otherwise (or
// when that fails) the view with its children rendered into a bitmap of ceil(width) x
// ceil(height). With draw, only the view's own painting (no background, no children).
// Null for an empty rectangle.
ImagePtr snapshotFromRect(QWidget* self, const QRectF& r, bool draw = false);
ImagePtr snapshotFromRect(QWidget* self, const QRectF& r, QSizeF thumbSize, bool draw = false);
ImagePtr boundsSnapshot(QWidget* self);
ImagePtr visibleSnapshot(QWidget* self);

// ---- subview search -------------------------------------------------------------------------------------------------

// The first direct child view that inherits the class; null when none.
QWidget* subviewWithKindOfClass(const QWidget* self, const QMetaObject& cls);
// Depth first, each child before the children after it; the receiver is not tested.
// Tags and actions are the interface loader's properties.
QWidget* subviewWithTag(const QWidget* self, qint64 tag);
QWidget* subcontrolWithAction(const QWidget* self, const QString& action);

// ---- scroll areas ---------------------------------------------------------------------------------------------------

// Shows each scroll bar the area should have but hides (its policy becomes as needed).
void addScrollersIfNeeded(QAbstractScrollArea* self, bool horizontal, bool vertical);
// Qt's scroll areas have no rulers: the unit name is kept as the area's property
// "measurementUnits"; the same name again changes nothing.
void setMeasurementUnits(QAbstractScrollArea* self, const QString& unitName);
QString measurementUnits(const QAbstractScrollArea* self);

}  // namespace orvel
