/*
 * Paints a widget's window band by band through one QBackingStore the size of a single band,
 * flushing each band to its place before the next is painted. prepare and paintInBands both go
 * through useWindow and sizeFor, which remake the buffer when the window or the band size changes.
 * _toucher may still be zeroing a new buffer, so that thread is joined before the buffer is
 * painted, flushed, resized or dropped. _painted decides what moved asks for again, while _held
 * and _heldBand decide whether flushHeld may send the buffer unpainted.
 */
#include "interface/WindowBands.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace orvel {

WindowBands::WindowBands() = default;
WindowBands::~WindowBands() { settle(); }

void WindowBands::settle() {
    if (_toucher.joinable()) _toucher.join();
}

void WindowBands::useWindow(QWindow* window) {
    if (_store && _window == window) return;
    settle();
    _store = std::make_unique<QBackingStore>(window);
    _window = window;
    _painted = QRegion();
}

bool WindowBands::sizeFor(const QRect& bounds) {
    // A width of 8192 gives 512 rows, cut to the height of the bounds when that is less. The
    // bounds must not be empty, since std::clamp needs an upper limit of at least 1; both callers
    // return early on empty bounds.
    const int rows = int(std::clamp<qint64>(BandPixels / std::max(1, bounds.width()), 1, bounds.height()));
    const QSize bandSize(bounds.width(), rows);
    if (_store->size() == bandSize) return true;
    // The thread writes through a raw pointer into memory that the resize replaces, so it has to
    // end first.
    settle();
    _store->resize(bandSize);
    _held = QRegion();
    return false;
}

void WindowBands::prepare(QWidget& widget) {
    QWindow* window = widget.windowHandle();
    if (!window) return;
    // These are the bounds paintInBands finds for a full repaint, so sizeFor then keeps this
    // buffer.
    const QRect bounds = onScreens(widget).boundingRect() & widget.rect();
    if (bounds.isEmpty()) return;
    useWindow(window);
    if (sizeFor(bounds)) return;
    QPaintDevice* device = _store->paintDevice();
    if (!device || device->devType() != QInternal::Image) return;
    QImage* image = static_cast<QImage*>(device);
    uchar* const bits = image->bits();
    const qsizetype bytes = image->sizeInBytes();
    // A small window's memory is written by its paint at no cost worth a thread.
    if (!bits || bytes < PreparedBytes) return;
    try {
        // sizeFor has just joined any earlier thread; assigning to a std::thread that is still
        // joinable would end the program.
        _toucher = std::thread([bits, bytes] { std::memset(bits, 0, std::size_t(bytes)); });
    } catch (const std::system_error&) {
        // No thread to spare: the first paint writes the memory itself.
    }
}

QRegion WindowBands::onScreens(const QWidget& widget) {
    // For a widget 300 wide at global x -100 and one screen starting at 0, the screen's left edge
    // maps to 100, so columns 0 to 99 drop out.
    QRegion screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        screens += QRect(widget.mapFromGlobal(area.topLeft()), area.size());
    }
    return screens & widget.rect();
}

bool WindowBands::paintInBands(QWidget& widget, const QRegion& asked, const std::function<void(QPainter&)>& paint) {
    QWindow* window = widget.windowHandle();
    if (!window) return false;
    useWindow(window);
    settle();
    // What is asked off the screens no longer holds the present pixels.
    const QRegion region = asked & onScreens(widget);
    // All that was asked leaves the record and only its part on the screens comes back, so moved
    // finds the rest missing later.
    _painted = (_painted - asked) + region;
    const QRect bounds = region.boundingRect() & widget.rect();
    if (bounds.isEmpty()) return true;
    sizeFor(bounds);
    const int rows = _store->size().height();
    for (int top = bounds.top(); top <= bounds.bottom(); top += rows) {
        const QRect band(bounds.left(), top, bounds.width(), std::min(rows, bounds.bottom() + 1 - top));
        const QRegion part = region & band;
        if (part.isEmpty()) continue;
        const QRegion inStore = part.translated(-band.topLeft());
        if (band != _heldBand) {
            _heldBand = band;
            _held = QRegion();
        }
        _store->beginPaint(inStore);
        {
            QPainter painter(_store->paintDevice());
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRect(QPoint(0, 0), band.size()), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.translate(-band.topLeft());
            // A band of 1000 x 600 is under the limit and takes ten strips, the last of 24 rows.
            // The callback therefore runs several times for one event and must draw the same
            // picture each time, leaving the cutting to the clip.
            const int strip = qint64(band.width()) * band.height() <= StripBandPixels ? StripRows : band.height();
            for (int stripTop = band.top(); stripTop <= band.bottom(); stripTop += strip) {
                const QRegion stripPart = part & QRect(band.left(), stripTop, band.width(), strip);
                if (stripPart.isEmpty()) continue;
                painter.save();
                painter.setClipRegion(stripPart);
                paint(painter);
                painter.restore();
            }
        }
        _store->endPaint();
        _held += part;
        // The region is in the window's coordinates; the offset places the band's buffer in it.
        _store->flush(part, window, -band.topLeft());
    }
    return true;
}

bool WindowBands::flushHeld(QWidget& widget) {
    QWindow* window = widget.windowHandle();
    if (!_store || !window || _window != window) return false;
    settle();
    const QRegion shown = onScreens(widget);
    if (shown.isEmpty() || !(shown - _held).isEmpty()) return false;
    _store->flush(shown, window, -_heldBand.topLeft());
    return true;
}

void WindowBands::moved(QWidget& widget) {
    if (!_store || _window != widget.windowHandle() || !widget.isVisible()) return;
    const QRegion missing = onScreens(widget) - _painted;
    if (!missing.isEmpty()) widget.update(missing);
}

void WindowBands::release() {
    settle();
    _store.reset();
    _window = nullptr;
    _painted = QRegion();
    _heldBand = QRect();
    _held = QRegion();
}

}  // namespace orvel
