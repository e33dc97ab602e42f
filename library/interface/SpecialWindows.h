// Window classes that interface files use: the under-construction bar, windows and
// panels whose height snaps to whole table rows, and white text editing in heads-up
// panels. Main thread only.
#pragma once

#include <QDialog>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QTableView;

namespace orvel {

// ---- the under-construction bar -------------------------------------------------------------------------------------

// Where the bar's two strips of tiles go: each `side` points wide, the left one from x
// 80, the right one from `right`; `tiles` whole pictures then `rest` points of one, all
// at `y`.
struct UnderConstructionStrips {
    int side = 0;
    int right = 0;
    int y = 0;
    int tiles = 0;
    int rest = 0;
};
// None when the title leaves no room or the picture is wider than a strip.
std::optional<UnderConstructionStrips> underConstructionStrips(double width, double height, double titleWidth,
                                                               const QSizeF& picture);

// A striped band drawn over what lies beneath it, to the sides of the window's title;
// a double click minimizes its window. Its picture is the bundle's "Under Construction (Bar)".
class UnderConstructionBar : public QWidget {
public:
    explicit UnderConstructionBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The title bar belongs to the window manager on this desktop: no bar can go there, so
// this answers false, as for a window without a title-bar container.
bool addUnderConstructionBar(QWidget* window);
// The window's bar (the first UnderConstructionBar inside it); null when none.
UnderConstructionBar* underConstructionBar(const QWidget* window);
void removeUnderConstructionBar(QWidget* window);
void setConstructionBarNeedsDisplay(QWidget* window, bool flag);

// ---- rastered windows -----------------------------------------------------------------------------------------------

// The frame (y up) a rastered window takes for a requested one: its table part a whole
// number of rows of the pitch, the top edge kept, and at least the minimum height. A
// request for the maximum size or for the visible frame (a zoom) is kept; so is every
// request when the pitch is not above 0.
QRectF rasteredFrame(const QRectF& requested, double pitch, double chrome, double minimumHeight,
                     const QSizeF& maximumSize, const QRectF& visibleFrame);

// The behaviour both rastered classes share. The rastered view is a table: its row
// pitch is the vertical header's default section size, its table part its viewport.
class Rastered {
public:
    virtual ~Rastered() = default;
    // The table the window snaps to; none in these classes.
    virtual QTableView* rasteredView() const { return nullptr; }

protected:
    // Sets the frame (y up). With display the frame is set as asked, since the window
    // manager already snaps the user's resizes through the increments; without, the
    // height snaps to whole rows. The same frame again does nothing.
    void setRasteredFrame(QWidget* self, const QRectF& frame, bool display);
    // Sets the current frame again (snapping it) and the resize increments (1, pitch).
    void rasteredAwake(QWidget* self);
};

class RasteredWindow : public QWidget, public Rastered {
public:
    explicit RasteredWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window) : QWidget(parent, flags) {}
    void setFrame(const QRectF& frame, bool display) { setRasteredFrame(this, frame, display); }
    void rasteredAwakeFromNib() { rasteredAwake(this); }
    virtual void awakeFromNib() { rasteredAwakeFromNib(); }
};

class RasteredPanel : public QDialog, public Rastered {
public:
    explicit RasteredPanel(QWidget* parent = nullptr) : QDialog(parent) {}
    void setFrame(const QRectF& frame, bool display) { setRasteredFrame(this, frame, display); }
    void rasteredAwakeFromNib() { rasteredAwake(this); }
    virtual void awakeFromNib() { rasteredAwakeFromNib(); }
};

// ---- heads-up panels ------------------------------------------------------------------------------------------------

// A panel is heads-up when its property "headsUpDisplay" (a dynamic property of its
// interface file) is true.
bool isHeadsUpPanel(const QWidget* panel);
// Makes the editor edit in white on the panel's background when the panel is heads-up;
// answers the editor. Line edits, text edits and plain-text edits count.
QWidget* fieldEditor(QWidget* panel, QWidget* editor);
// From now on every editor that takes the focus in a heads-up panel gets those colours.
void installHeadsUpFieldEditors();

}  // namespace orvel
