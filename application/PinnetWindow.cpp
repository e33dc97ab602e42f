/*
 * Turns a pinnet's opacity, frame and ending into widget calls. Opacity requests pass through a
 * count of holds before reaching the widget, where zero also hides it. Frames are flipped between
 * bottom-left and top-left origins on the way in and out.
 */
#include "PinnetWindow.h"

#include "ImageView.h"
#include "PinnetDelegate.h"
#include "ScreenCoordinates.h"

#include <QPainter>

namespace glimmerdeck {

PinnetWindow::PinnetWindow(std::shared_ptr<PinnetView> view)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      _pinnetView(std::move(view)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void PinnetWindow::setAlphaValue(double alpha) {
    setWindowOpacity(alpha);
    // Opacity alone maps and unmaps the window, so a hold on a pinnet at 0 shows it and the last
    // release hides it again.
    if (alpha > 0 && !isVisible()) {
        show();
    } else if (alpha <= 0 && isVisible()) {
        hide();
    }
}

void PinnetWindow::setOpacity(double opacity) {
    _opacity = opacity;
    // During a hold the value is only stored; enableOpacity applies it.
    if (_disabledOpacity == 0) setAlphaValue(opacity);
}

void PinnetWindow::disableOpacity() {
    if (++_disabledOpacity == 1) setAlphaValue(1.0);
}

void PinnetWindow::enableOpacity() {
    // An unmatched call must stop here, as the unsigned count would wrap and block later opacity
    // changes. With opacity 0.3 and two holds, the first release keeps 1.0 and the second restores
    // 0.3.
    if (_disabledOpacity == 0) return;
    if (--_disabledOpacity == 0) setAlphaValue(_opacity);
}

QRectF PinnetWindow::frame() const { return modelRectFromQt(QRectF(frameGeometry())); }

void PinnetWindow::setFrameOrigin(QPointF origin) {
    move(qtTopLeftFromModel(origin, frameGeometry().height()).toPoint());
}

void PinnetWindow::setFrame(const QRectF& frame, bool display) {
    // With y up, QRectF's topLeft, its smallest y, is the frame's bottom-left corner.
    setGeometry(QRectF(qtTopLeftFromModel(frame.topLeft(), frame.height()), frame.size()).toRect());
    if (display) repaint();
}

void PinnetWindow::paintEvent(QPaintEvent*) {
    auto* view = dynamic_cast<ImageView*>(_pinnetView.get());
    if (!view) return;
    QPainter painter(this);
    view->paint(painter, QSizeF(size()));
}

void PinnetWindow::terminate(bool deleteCacheFile, bool applicationQuits) {
    if (_favorite) _favorite->insert(QStringLiteral("Open"), false);
    if (!applicationQuits) {
        if (PinnetDelegate* delegate = PinnetDelegate::shared()) delegate->removeWindow(this);
        if (_pinnetView) _pinnetView->stopThreads();
    }
    if (_pinnetView) {
        _pinnetView->releaseCacheFile(deleteCacheFile);
        _pinnetView->releaseSwapFile();
    }
}

}  // namespace glimmerdeck
