// The three floating tool tips, each an alert window of which at most one instance
// lives at a time (made by its open or show operation, forgotten by its close):
// - the screen-corner tip: white text on the dark panel near a screen's top-left
//   corner, hidden again after a delay;
// - the image tip: a balloon with a picture and a label pointing at a rect of the
//   screen, hidden when the pointer leaves the rect or the application is deactivated;
// - the expansion tip: the expanded form of a cell beside a rect, faded in and out.
// All three float at the overlay level, above every window. Rects and points are y-up
// screen points. Main thread only.
#pragma once

#include "interface/AlertWindow.h"

#include <QTimer>

class QScreen;

namespace orvel {

// A screen's frame and visible frame (without panels and docks) in y-up points.
QRectF frameOfScreen(const QScreen* screen);
QRectF visibleFrameOfScreen(const QScreen* screen);

// Whether a y-up point lies in a rect: the left and bottom edges belong to it, the
// right and top edges do not.
bool pointInRect(QPointF point, const QRectF& rect);

// The pointer in y-up screen points.
QPointF mouseLocation();

class ExposeToolTip : public AlertWindow {
public:
    ExposeToolTip();
    ~ExposeToolTip() override;

    static ExposeToolTip* sharedExposeToolTip();
    // Made on first use at opacity 0.75. Without a screen the primary screen's corner.
    static ExposeToolTip* openExposeToolTip(const QString& text, const QScreen* screen, double orderOutAfterDelay);
    static void closeExposeToolTip();

    // Shows the text in the screen's corner; a delay above 0 hides it after that many
    // seconds, cancelling the hide of an earlier request.
    void setToolTip(const QString& text, const QScreen* screen, double orderOutAfterDelay);
    bool hasPendingOrderOut() const { return _orderOut.isActive(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTimer _orderOut;
};

class ImageToolTip : public AlertWindow {
public:
    ImageToolTip();
    ~ImageToolTip() override;

    static ImageToolTip* sharedImageToolTip();
    static ImageToolTip* openImageToolTip(const ImagePtr& image, const QString& label, const QRectF& rect);
    static void closeImageToolTip();

    // Points the balloon at the rect: below it, or above it when below would leave the
    // visible frame of the screen. Without picture and label the tip is ordered out.
    void setImage(const ImagePtr& image, const QString& label, const QRectF& rect);
    const QRectF& toolTipRect() const { return _toolTipRect; }

    // How often the pointer is compared with the anchor while the tip shows: the
    // event loop offers no pass-by-pass update to hook.
    static constexpr int pointerCheckInterval = 50;  // ms

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void checkPointer();

    QRectF _toolTipRect;
    QTimer _pointerCheck;
    QMetaObject::Connection _resignActive;
};

class ExpansionToolTip : public AlertWindow {
public:
    ExpansionToolTip();
    ~ExpansionToolTip() override;

    static ExpansionToolTip* sharedExpansionToolTip();
    static ExpansionToolTip* showExpansionToolTip(const std::shared_ptr<const ExpansionCell>& cell, QPointF point,
                                                  quint64 edge, const QRectF& rect, const QScreen* screen);
    static void closeExpansionToolTip();
    static void hideExpansionToolTip();

    // Places the cell's expansion beside the rect on the edge (0 left, 1 below, 2 right,
    // 3 above), kept inside the screen when one is given, and fades it in. Without a
    // cell, or with an empty expansion, the tip fades out.
    void setExpansionCell(const std::shared_ptr<const ExpansionCell>& cell, QPointF point, quint64 edge,
                          const QRectF& rect, const QScreen* screen);
    const QRectF& toolTipRect() const { return _toolTipRect; }

    // Fades in over 0.2 seconds, then follows the pointer; fades out over 0.2 seconds.
    void fadeIn();
    void fadeOut();
    using WindowFading::fadeIn;
    using WindowFading::fadeOut;
    // While the tip follows the pointer: leaving the rect fades it out.
    bool followsPointer() const { return _pointerCheck.isActive(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void mouseMoved();

    QRectF _toolTipRect;
    QTimer _pointerCheck;
    QPointF _lastPointer;
};

}  // namespace orvel
