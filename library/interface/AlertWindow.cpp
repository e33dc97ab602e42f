/*
 * Shows a short notice in a frameless window: the window handles place, stacking and dragging, and
 * one child view stretched over it keeps the content and paints it. Setting content schedules a
 * repaint and leaves the size alone; sizeToFit then fits the window to the content and shows or
 * hides it. Measuring and painting take the same order: an expansion cell, then an image with its
 * message, then a message alone. Both cut the message through shownMessage, so the text measured
 * is the text painted.
 */
#include "interface/AlertWindow.h"

#include "images/ImageDrawing.h"
#include "interface/BezierPaths.h"
#include "interface/FrameAutosave.h"
#include "interface/ScreenCoordinates.h"
#include "interface/WindowStacking.h"
#include "platform/Log.h"
#include "richtext/AttributedStringEditing.h"
#include "richtext/TextSystem.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace orvel {

// ---- view ----

AlertView::AlertView(QWidget* parent) : QWidget(parent) {}

namespace {
AttributedString::Attributes alertAttributes() {
    ParagraphStyle centred;
    centred.alignment = ParagraphStyle::Alignment::Center;
    return {
        {FontAttributeName, QVariant::fromValue(boldSystemFont())},
        {ForegroundColorAttributeName, QVariant::fromValue(whiteColor())},
        {ParagraphStyleAttributeName, QVariant::fromValue(centred)},
    };
}
}  // namespace

const AttributedString::Attributes& AlertView::messageAttributes(int style) {
    // Each built once, on first use from any thread.
    static const AttributedString::Attributes panel = alertAttributes();
    static const AttributedString::Attributes outlined = alertAttributes();
    return style == 1 ? panel : outlined;
}

void AlertView::setStyle(int style) {
    if (style == _style) return;
    _style = style;
    update();
}

void AlertView::setRadius(double radius) {
    if (radius == _radius) return;
    _radius = radius;
    update();
}

void AlertView::setRounded(bool rounded) {
    if (rounded == _rounded) return;
    _rounded = rounded;
    update();
}

void AlertView::setExpansionCell(const std::shared_ptr<const ExpansionCell>& cell) {
    // lock() gives null once the caller's cell is destroyed, so a null argument would then pass
    // for the cell already held. Comparing the flags too lets null still clear the copy: after A
    // is given and destroyed, both pointers are null but the flags differ.
    if (cell == _cellGiven.lock() && bool(cell) == bool(_expansionCell)) return;
    _cellGiven = cell;
    _expansionCell = cell ? cell->copy() : nullptr;
    update();
}

void AlertView::setImage(const ImagePtr& image) {
    if (image == _image) return;
    _image = image;
    update();
}

void AlertView::setMessage(const QString& message) {
    // The old text object is let go, not edited, so rich text shared with a caller stays as it
    // was. An empty string that is not null still makes a message, which takes up its margins.
    _message.reset();
    if (!message.isNull()) _message = std::make_shared<AttributedString>(message, messageAttributes(_style));
    update();
}

void AlertView::appendMessage(const QString& message) {
    if (message.isNull()) return;
    if (!_message) return setMessage(message);
    // Edits the message in place, so a caller that shared its rich text through
    // setAttributedMessage sees the addition too.
    appendString(*_message, message);
    update();
}

void AlertView::setAttributedMessage(const std::shared_ptr<AttributedString>& message) {
    if (message == _message) return;
    _message = message;
    update();
}

void AlertView::appendAttributedMessage(const AttributedString* message) {
    if (!message) return;
    if (!_message) return setAttributedMessage(std::make_shared<AttributedString>(*message));
    _message->append(*message);
    update();
}

QString AlertView::message() const { return _message ? _message->string() : QString(); }

AttributedString AlertView::shownMessage(const AttributedString& message) {
    const QString& text = message.string();
    qsizetype cut = std::min(text.size(), MaxMessageLength);
    qsizetype lines = 1;
    // Lowering cut also ends the loop. The count starts at 1, so the 30th feed character brings it
    // to 31 and the text is cut just before that character, which leaves 30 lines.
    for (qsizetype i = 0; i < cut; ++i) {
        // Every feed character starts a line of the drawn text.
        if (isRichTextFeedCharacter(text[i].unicode()) && ++lines > MaxMessageLines) cut = i;
    }
    if (cut == text.size()) return message;
    // Keeps a surrogate pair from being split: with a pair in units 999 and 1000, cut goes from
    // 1000 to 999 and the whole pair is dropped.
    if (text[cut - 1].isHighSurrogate()) --cut;
    AttributedString shown = message.attributedSubstring({0, cut});
    appendString(shown, QStringLiteral("\u2026"));
    return shown;
}

QSizeF AlertView::shownMessageSize(const AttributedString& shown) {
    const QSizeF line = sizeOfAttributedString(shown);
    if (line.width() <= MaxMessageWidth) return line;
    // Laid out at the full width, so that the text drawn in it wraps as measured.
    const QRectF wrapped = boundingRectOfAttributedString(shown, {MaxMessageWidth, 0}, StringDrawingUsesLineFragmentOrigin);
    return {MaxMessageWidth, wrapped.height()};
}

QSizeF AlertView::preferredSize() const {
    if (_expansionCell) return _expansionCell->expansionFrameWithFrame(QRectF(QPointF(0, 0), QSizeF(size())), this).size();
    const QSizeF text = _message ? shownMessageSize(shownMessage(*_message)) : QSizeF(0, 0);
    // The 28 points are the arrow's 12, the 8 that imageOrigin leaves below the picture and 8
    // above it. A 32 by 32 picture with text of 100 by 14 wants max(48, 114) = 114 by 28 + 32 + 14
    // = 74.
    if (_image) {
        const QSizeF picture = _image->size();
        if (!_message) return {16 + picture.width(), 28 + picture.height()};
        return {std::max(16 + picture.width(), 14 + text.width()), 28 + picture.height() + text.height()};
    }
    if (_message) return {14 + text.width(), 6 + text.height()};
    return {0, 0};
}

QPointF AlertView::imageOrigin(const QRectF& innerRect, QSizeF imageSize) {
    return {innerRect.x() + std::floor(0.5 * (innerRect.width() - imageSize.width())), innerRect.y() + 8};
}

void AlertView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter);
}

void AlertView::draw(QPainter& painter) {
    const QRectF bounds(0, 0, width(), height());
    if (_expansionCell) {
        _expansionCell->drawWithExpansionFrame(painter, bounds, this);
        return;
    }
    // Cells have returned by now because they draw with y downwards. From here the minimum y edge
    // is the bottom one, which the arrow's edge and imageOrigin depend on.
    useYUpCoordinates(painter, height());
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<AttributedString> message =
        _message ? std::optional<AttributedString>(shownMessage(*_message)) : std::nullopt;
    if (_image) {
        QRectF inner;
        const BezierPath balloon = toolTipRect(bounds, _rounded, _radius, _style == 2 ? MinYEdge : MaxYEdge, &inner);
        const QPainterPath path = balloon.toPainterPath();
        painter.fillPath(path, _rounded ? Color::calibratedWhite(0.25, 0.5).qColor() : QColor(Qt::white));
        painter.strokePath(path, QPen(Qt::black, 1.0));
        const QRectF picture(imageOrigin(inner, _image->size()), _image->size());
        drawInRect(*_image, painter, picture, QRectF(), CompositeSourceOver, _rounded ? 0.9 : 1.0);
        if (message) drawAttributedString(*message, painter, inner.adjusted(7, 3, -7, -3), StringDrawingUsesLineFragmentOrigin);
        return;
    }
    // In Source mode the transparent fill replaces the old pixels; under SourceOver it would
    // change nothing. The mode is put back because the panel's fill and the letters have to blend.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(bounds, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (_style == 1) {
        painter.fillPath(roundedRect(bounds, _radius).toPainterPath(), Color::calibratedRGB(0.2, 0.2, 0.2, 0.85).qColor());
    } else if (message) {
        // Black copies around the white letters outline them.
        AttributedString outline = *message;
        outline.addAttribute(ForegroundColorAttributeName, QVariant::fromValue(blackColor()), {0, outline.length()});
        const QSizeF text = shownMessageSize(outline);
        // The copies start from the margins of 7 and 3 with the measured size, while the white
        // text fills the bounds less those margins. The two rectangles agree, but for the offset
        // and the rounding, once sizeToFit has sized the window.
        for (QPointF offset : {QPointF(-1.5, 0), QPointF(0, -1.5), QPointF(0.5, 0.5)}) {
            drawAttributedString(outline, painter, QRectF(QPointF(7, 3) + offset, text), StringDrawingUsesLineFragmentOrigin);
        }
    }
    if (message) drawAttributedString(*message, painter, bounds.adjusted(7, 3, -7, -3), StringDrawingUsesLineFragmentOrigin);
}

// ---- window ----

AlertWindow::AlertWindow(const QRectF& contentRect, qint64 level, double alpha, const AlertMessage& message,
                         const QString& name)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      WindowFading(this),
      _view(new AlertView(this)) {
    _translucent = translucencyAvailable(QStringLiteral("alert windows"));
    if (_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    else
        setAutoFillBackground(true);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrame(contentRect, false);
    // Qt holds back a hidden widget's resize event until it is shown, so the view is fitted here
    // for a preferredSize asked before that.
    _view->setGeometry(rect());
    if (const auto* plain = std::get_if<QString>(&message))
        _view->setMessage(*plain);
    else if (const auto* rich = std::get_if<std::shared_ptr<AttributedString>>(&message))
        _view->setAttributedMessage(*rich);
    setLevel(level);
    _movable = !name.isEmpty();
    setAlphaValue(alpha);
    if (_movable) setFrameAutosaveName(this, name);
}

AlertWindow::AlertWindow(const QRectF& contentRect) : AlertWindow(contentRect, DefaultAlertWindowLevel, 0.5) {}

void AlertWindow::setLevel(qint64 level) {
    _level = level;
    const LevelBand band = levelBand(level);
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, band == LevelBand::Front);
    flags.setFlag(Qt::WindowStaysOnBottomHint, band == LevelBand::Back);
    if (flags == windowFlags()) return;
    // Through the native window: QWidget::setWindowFlags would hide a shown window.
    overrideWindowFlags(flags);
    if (QWindow* handle = windowHandle()) handle->setFlags(flags);
}

QRectF AlertWindow::frame() const { return windowFrame(this); }

void AlertWindow::setFrame(const QRectF& frame, bool display) {
    setWindowFrame(this, frame);
    if (display && isVisible()) repaint();
}

void AlertWindow::sizeToFit() {
    const QSizeF wanted = _view->preferredSize();
    // Written as negations so that NaN counts as nothing to show, as zero does.
    if (!(wanted.width() > 0) || !(wanted.height() > 0)) {
        orderOut();
        return;
    }
    const QRectF current = frame();
    // With y upwards topLeft() is the lower left corner, so the window grows up and to the right.
    // Rounding up, as 114.2 to 115, keeps the text from getting less room than it measured.
    // Resizing comes before showing so that the old size does not flash up.
    setFrame(QRectF(current.topLeft(), QSizeF(std::ceil(wanted.width()), std::ceil(wanted.height()))), isVisible());
    orderFront();
}

void AlertWindow::orderFront() {
    if (!isVisible()) show();
    raise();
}

void AlertWindow::resizeEvent(QResizeEvent* event) {
    _view->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void AlertWindow::showEvent(QShowEvent* event) {
    // A notice is no window of the task bar or the pager; the window manager forgets
    // the states at every unmap.
    if (QWindow* handle = windowHandle(); handle && !handle->isVisible()) setSkipTaskbarAndPager(handle);
    QWidget::showEvent(event);
}

void AlertWindow::mousePressEvent(QMouseEvent* event) {
    if (!_movable || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _dragging = true;
    // Both points are in Qt's screen coordinates, y downwards. Pressed at (510, 310) on a window
    // at (500, 300) the offset is (10, 10), and a move to (530, 300) puts the window at (520,
    // 290).
    _grabOffset = event->globalPosition().toPoint() - pos();
    event->accept();
}

void AlertWindow::mouseMoveEvent(QMouseEvent* event) {
    // The held button is checked as well, so a release that never reached the window does not
    // leave it following the pointer.
    if (!_dragging || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    move(event->globalPosition().toPoint() - _grabOffset);
    event->accept();
}

void AlertWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) _dragging = false;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace orvel
