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
#include <thread>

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
    // The buffer size from which its new memory is first written on a thread of its own.
    static constexpr qint64 PreparedBytes = qint64(1024) * 1024;
    static constexpr int StripRows = 64;

    // Paints the part of the region that lies on the screens, one band after another:
    // `paint` gets a painter in the widget's coordinates, clipped to the band, over a
    // cleared (transparent) band; each band reaches the screen once painted. What lies
    // off the screens is left unpainted until the window moves it on (moved()): the
    // window system keeps no pixels for it then, and nothing is converted for it. False
    // when the widget has no window yet. Main thread.
    bool paintInBands(QWidget& widget, const QRegion& region, const std::function<void(QPainter&)>& paint);
    // Before the window is mapped: the buffer for its first paint (its part on the
    // screens) is made now, while the window system is not yet busy drawing the window
    // (making a buffer shared with it waits for its answer), and its memory is first
    // written on a thread of its own (the first write to each page of new memory costs
    // far more than the paint's). The first paint then waits on neither. Main thread.
    void prepare(QWidget& widget);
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
    // The buffer for the window, made anew for another window.
    void useWindow(QWindow* window);
    // The buffer at the size of a band of the bounds: true when it was already, else it
    // is made anew and holds nothing.
    bool sizeFor(const QRect& bounds);
    // Waits for the thread writing the buffer's new memory, if any.
    void settle();

    std::unique_ptr<QBackingStore> _store;
    std::thread _toucher;  // writes the buffer's new memory; nothing else touches it meanwhile
    QWindow* _window = nullptr;
    QRegion _painted;  // what holds the window's present pixels, in its coordinates
    QRect _heldBand;   // the band the buffer holds, and what of it was painted there
    QRegion _held;
};

}  // namespace orvel
