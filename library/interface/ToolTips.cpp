/*
 * Shows three kinds of floating tips, each in one shared window that is created on first use and
 * filled again by later calls. The contents go to the alert view first, since its preferred size
 * feeds the placement functions; then the window is framed and brought up. Timers take the tips
 * away: an optional delay for the screen-corner tip, pointer polling for the other two. Closing
 * forgets the shared pointer at once and deletes the window later, so a pointer from an open or
 * show call must not be kept beyond that.
 */
#include "interface/ToolTips.h"

#include "interface/ScreenCoordinates.h"
#include "interface/ToolTipPlacement.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace orvel {

QRectF frameOfScreen(const QScreen* screen) { return screen ? modelRectFromQt(QRectF(screen->geometry())) : QRectF(); }

QRectF visibleFrameOfScreen(const QScreen* screen) {
    return screen ? modelRectFromQt(QRectF(screen->availableGeometry())) : QRectF();
}

// The left and lower edges count as inside, the right and upper ones do not: with x 10 and width
// 5, 10 is in and 15 is out. An empty rectangle holds no point.
bool pointInRect(QPointF point, const QRectF& rect) {
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y() &&
           point.y() < rect.y() + rect.height();
}

QPointF mouseLocation() { return modelPointFromQt(QPointF(QCursor::pos())); }

namespace {
// The one instance of each kind.
ExposeToolTip* exposeInstance = nullptr;
ImageToolTip* imageInstance = nullptr;
ExpansionToolTip* expansionInstance = nullptr;

template <class Tip>
void closeShared(Tip*& instance) {
    Tip* tip = instance;
    if (!tip) return;
    // Cleared before close, so code that runs during closing finds no shared tip and the next open
    // call makes a new one.
    instance = nullptr;
    tip->close();
    // Later: a tip may be closed from one of its own timers.
    tip->deleteLater();
}
}  // namespace

// ---- screen corner ----

ExposeToolTip::ExposeToolTip() : AlertWindow(QRectF(), OverlayWindowLevel, 1.0) {
    _orderOut.setSingleShot(true);
    // The delay as asked: a coarse timer may fire 5 % early.
    _orderOut.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_orderOut, &QTimer::timeout, this, [this] { orderOut(); });
}

ExposeToolTip::~ExposeToolTip() {
    // Deletion is deferred, so a newer tip may already be shared when this one is destroyed; its
    // pointer must survive.
    if (exposeInstance == this) exposeInstance = nullptr;
}

ExposeToolTip* ExposeToolTip::sharedExposeToolTip() { return exposeInstance; }

ExposeToolTip* ExposeToolTip::openExposeToolTip(const QString& text, const QScreen* screen, double orderOutAfterDelay) {
    if (!exposeInstance) {
        exposeInstance = new ExposeToolTip();
        exposeInstance->setAlphaValue(0.75);
    }
    exposeInstance->setToolTip(text, screen, orderOutAfterDelay);
    return exposeInstance;
}

void ExposeToolTip::closeExposeToolTip() { closeShared(exposeInstance); }

void ExposeToolTip::setToolTip(const QString& text, const QScreen* screen, double orderOutAfterDelay) {
    // A delay left over from the previous text would otherwise hide the new one too early.
    _orderOut.stop();
    alertView()->setMessage(text);
    const QSizeF wanted = alertView()->preferredSize();
    if (!(wanted.width() > 0) || !(wanted.height() > 0)) {
        orderOut();
        return;
    }
    if (!screen) screen = QGuiApplication::primaryScreen();
    setFrame(screenCornerToolTipFrame(frameOfScreen(screen), wanted), isVisible());
    orderFront();
    // With a delay of zero or less the timer stays off and the tip remains until something else
    // hides it; 2.5 becomes 2500 milliseconds.
    if (orderOutAfterDelay > 0) {
        // Past a day is as good as never; it keeps the milliseconds in range.
        _orderOut.start(int(std::lround(std::min(orderOutAfterDelay, 86400.0) * 1000)));
    }
}

void ExposeToolTip::closeEvent(QCloseEvent* event) {
    _orderOut.stop();
    AlertWindow::closeEvent(event);
}

// ---- image balloon ----

ImageToolTip::ImageToolTip() : AlertWindow(QRectF(), OverlayWindowLevel, 1.0) {
    // Deactivation stands for the platform's did-resign-active notification.
    _resignActive = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                     [this](Qt::ApplicationState state) {
                                         if (state != Qt::ApplicationActive) orderOut();
                                     });
    alertView()->setStyle(2);
    _pointerCheck.setInterval(pointerCheckInterval);
    QObject::connect(&_pointerCheck, &QTimer::timeout, this, [this] { checkPointer(); });
}

ImageToolTip::~ImageToolTip() {
    if (imageInstance == this) imageInstance = nullptr;
}

ImageToolTip* ImageToolTip::sharedImageToolTip() { return imageInstance; }

ImageToolTip* ImageToolTip::openImageToolTip(const ImagePtr& image, const QString& label, const QRectF& rect) {
    if (!imageInstance) imageInstance = new ImageToolTip();
    imageInstance->setImage(image, label, rect);
    return imageInstance;
}

void ImageToolTip::closeImageToolTip() { closeShared(imageInstance); }

void ImageToolTip::setImage(const ImagePtr& image, const QString& label, const QRectF& rect) {
    if (!image && label.isEmpty()) {
        orderOut();
        return;
    }
    const QScreen* screen = this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    alertView()->setImage(image);
    alertView()->setMessage(label);
    const BalloonPlacement placement =
        imageToolTipPlacement(rect, visibleFrameOfScreen(screen), alertView()->preferredSize());
    alertView()->setStyle(placement.style);
    alertView()->setRounded(true);
    setFrame(placement.frame, isVisible());
    orderFront();
    // The anchor is also the area the pointer must stay in. The timer fires only from the event
    // loop, so storing the rectangle after orderFront is early enough.
    _toolTipRect = rect;
    _pointerCheck.start();
}

void ImageToolTip::checkPointer() {
    // A pointer that rests outside the rectangle hides the balloon too, without having moved,
    // unlike in ExpansionToolTip::mouseMoved.
    if (isVisible() && !pointInRect(mouseLocation(), _toolTipRect)) orderOut();
}

void ImageToolTip::hideEvent(QHideEvent* event) {
    // Ends the polling however the balloon came to be hidden; the next setImage starts it again.
    _pointerCheck.stop();
    AlertWindow::hideEvent(event);
}

void ImageToolTip::closeEvent(QCloseEvent* event) {
    // The closed object lives on until its deferred deletion, and a change of the application's
    // state would still reach it in between.
    QObject::disconnect(_resignActive);
    _pointerCheck.stop();
    AlertWindow::closeEvent(event);
}

// ---- cell expansion ----

ExpansionToolTip::ExpansionToolTip() : AlertWindow(QRectF(), OverlayWindowLevel, 1.0) {
    // Invisible until the first fade-in.
    setAlphaValue(0);
    _pointerCheck.setInterval(ImageToolTip::pointerCheckInterval);
    QObject::connect(&_pointerCheck, &QTimer::timeout, this, [this] { mouseMoved(); });
}

ExpansionToolTip::~ExpansionToolTip() {
    if (expansionInstance == this) expansionInstance = nullptr;
}

ExpansionToolTip* ExpansionToolTip::sharedExpansionToolTip() { return expansionInstance; }

ExpansionToolTip* ExpansionToolTip::showExpansionToolTip(const std::shared_ptr<const ExpansionCell>& cell, QPointF point,
                                                         quint64 edge, const QRectF& rect, const QScreen* screen) {
    if (!expansionInstance) expansionInstance = new ExpansionToolTip();
    expansionInstance->setExpansionCell(cell, point, edge, rect, screen);
    return expansionInstance;
}

void ExpansionToolTip::closeExpansionToolTip() { closeShared(expansionInstance); }

void ExpansionToolTip::hideExpansionToolTip() {
    // Only fades: the shared instance stays for the next show call, whereas closeExpansionToolTip
    // gives it up.
    if (expansionInstance) expansionInstance->fadeOut();
}

void ExpansionToolTip::setExpansionCell(const std::shared_ptr<const ExpansionCell>& cell, QPointF point, quint64 edge,
                                        const QRectF& rect, const QScreen* screen) {
    alertView()->setExpansionCell(cell);
    if (!cell) return fadeOut();
    const QSizeF wanted = alertView()->preferredSize();
    if (!(wanted.width() > 0) || !(wanted.height() > 0)) return fadeOut();
    std::optional<QRectF> screenFrame;
    // A null screen is not replaced by the primary one here; the origin is then merely kept at 0
    // or above.
    if (screen) screenFrame = frameOfScreen(screen);
    // The range is tested on the 64-bit value, because 4294967296 cast to int would become 0 and
    // pass for the left edge. Any edge above 3 becomes -1, which selects the origin.
    const QPointF origin = expansionToolTipOrigin(point, edge <= 3 ? int(edge) : -1, rect, wanted, screenFrame);
    setFrame(QRectF(origin, wanted), isVisible());
    fadeIn();
    _toolTipRect = rect;
}

void ExpansionToolTip::fadeIn() {
    timedFadeIn(0.2);
    // mouseMoved compares with this position, so a tip shown while the pointer rests outside its
    // rectangle stays until the pointer moves.
    _lastPointer = mouseLocation();
    _pointerCheck.start();
}

void ExpansionToolTip::fadeOut() {
    // Without this, further pointer moves could start the fade-out again while it runs.
    _pointerCheck.stop();
    timedFadeOut(0.2);
}

void ExpansionToolTip::mouseMoved() {
    const QPointF pointer = mouseLocation();
    if (pointer == _lastPointer) return;
    _lastPointer = pointer;
    if (isVisible() && !pointInRect(pointer, _toolTipRect)) fadeOut();
}

void ExpansionToolTip::closeEvent(QCloseEvent* event) {
    _pointerCheck.stop();
    // A fade may still be under way when the tip closes, so it is cancelled first.
    cancelTimedFading();
    AlertWindow::closeEvent(event);
}

}  // namespace orvel
