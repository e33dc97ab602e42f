// Painting a window through a buffer of a few rows rather than one as large as the
// window. A top-level widget normally draws into a buffer of its own size, kept as long
// as the window lives: for a window far larger than the screen (a photo at its pixel
// size) that buffer costs as much memory as the picture it shows. A widget that paints
// in bands sets Qt::WA_PaintOnScreen, answers no paint engine, and hands each paint
// event's region to paintInBands, unless the event paints into something other than
// its window (a grab or a render: QWidget::redirected or sharedPainter answer it), which
// it paints as every widget does.
#pragma once

#include <QRect>
#include <QRegion>

#include <functional>
#include <memory>

class QBackingStore;
class QPainter;
class QWidget;
class QWindow;

namespace orvel {

class WindowBands {
public:
    WindowBands();
    ~WindowBands();
    WindowBands(const WindowBands&) = delete;
    WindowBands& operator=(const WindowBands&) = delete;

    // How many pixels one band holds at most: a band is the region's width and as many
    // rows as fit, at least one.
    static constexpr qint64 BandPixels = qint64(4) * 1024 * 1024;
    // A band of at most this many pixels is painted in strips of StripRows rows: Qt
    // spreads a draw of more rows over its thread pool (starting its threads on the
    // first), which for so few pixels costs more than it saves and, on two processors,
    // competes with the window system while the picture goes to the screen.
    static constexpr qint64 StripBandPixels = qint64(1024) * 1024;
    static constexpr int StripRows = 64;

    // Paints the part of the region that lies on the screens, one band after another:
    // `paint` gets a painter in the widget's coordinates, clipped to the band, over a
    // cleared (transparent) band; each band reaches the screen once painted. What lies
    // off the screens is left unpainted until the window moves it on (moved()): the
    // window system keeps no pixels for it then, and nothing is converted for it. False
    // when the widget has no window yet. Main thread.
    bool paintInBands(QWidget& widget, const QRegion& region, const std::function<void(QPainter&)>& paint);
    // The window moved: what it brought onto the screens unpainted is asked for.
    void moved(QWidget& widget);
    // An expose of a window whose pixels on the screens the buffer still holds, all of
    // them (a window of one band, painted since it was last shown): they go to the window
    // again, unpainted, as Qt's own backing store does. False, with nothing done, when
    // the buffer does not hold them all; the window is then painted.
    bool flushHeld(QWidget& widget);
    // Lets the buffer go (the window was hidden or made anew); all is to paint again.
    void release();

    // The widget's part on the screens, in its own coordinates.
    static QRegion onScreens(const QWidget& widget);

private:
    std::unique_ptr<QBackingStore> _store;
    QWindow* _window = nullptr;
    QRegion _painted;  // what holds the window's present pixels, in its coordinates
    QRect _heldBand;   // the band the buffer holds, and what of it was painted there
    QRegion _held;
};

}  // namespace orvel
