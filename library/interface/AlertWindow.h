// A borderless, transparent, shadowed floating window whose whole content is one alert
// view: a short message on a dark rounded panel or in outlined white letters, an image
// with a message in a speech balloon, or the expanded form of a cell whose text does
// not fit its control. The tool-tip windows are built on it.
//
// The window never takes the keyboard focus. Its level keeps the platform's numbers and
// shows as the band levelBand gives: the overlay level and above in front of every
// window, below the normal level behind them. Main thread only.
#pragma once

#include "images/Image.h"
#include "interface/WindowFading.h"
#include "interface/WindowLevels.h"
#include "richtext/AttributedString.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>
#include <variant>

namespace orvel {

// Content that knows how much room its expanded form takes and draws itself there, as
// cells expand when their text does not fit. Frames are in the view's points with y
// growing downwards.
class ExpansionCell {
public:
    virtual ~ExpansionCell() = default;
    // A copy for a view to keep.
    virtual std::shared_ptr<ExpansionCell> copy() const = 0;
    virtual QRectF expansionFrameWithFrame(const QRectF& cellFrame, const QWidget* view) const = 0;
    virtual void drawWithExpansionFrame(QPainter& painter, const QRectF& frame, const QWidget* view) const = 0;
};

// The level alert windows take unless told otherwise: just behind the desktop's.
inline constexpr qint64 DefaultAlertWindowLevel = DesktopWindowLevel - 1;

class AlertView : public QWidget {
public:
    explicit AlertView(QWidget* parent = nullptr);

    // Each setter does nothing when the value is unchanged; otherwise it marks the
    // whole view for redisplay.
    int style() const { return _style; }
    void setStyle(int style);
    double radius() const { return _radius; }
    void setRadius(double radius);
    bool rounded() const { return _rounded; }
    void setRounded(bool rounded);

    // While a cell is set the view shows nothing but its expansion. The view keeps its
    // own copy; handing it the same cell again changes nothing.
    const ExpansionCell* expansionCell() const { return _expansionCell.get(); }
    void setExpansionCell(const std::shared_ptr<const ExpansionCell>& cell);

    // The picture is shared with the caller.
    const ImagePtr& image() const { return _image; }
    void setImage(const ImagePtr& image);

    // A plain message takes the alert attributes of the current style; null clears the
    // message. Both always redisplay.
    void setMessage(const QString& message);
    // Appended with the attributes at the message's end; null does nothing.
    void appendMessage(const QString& message);
    // The rich text itself becomes the message, shared with the caller.
    void setAttributedMessage(const std::shared_ptr<AttributedString>& message);
    // Appended with its own attributes; null does nothing.
    void appendAttributedMessage(const AttributedString* message);
    // The message's text; null without one.
    QString message() const;
    const std::shared_ptr<AttributedString>& attributedMessage() const { return _message; }

    // The size the view wants to show what it has, in points; (0, 0) with nothing. A
    // message counts as laid out on one line up to MaxMessageWidth, wrapped at that
    // width beyond it.
    QSizeF preferredSize() const;
    // A notice is short: a message longer than MaxMessageLength units or
    // MaxMessageLines lines is shown cut there with an ellipsis (the message itself
    // stays whole). Unbounded, a long one made a window millions of points wide and a
    // paint of seconds.
    static constexpr double MaxMessageWidth = 600;
    static constexpr qsizetype MaxMessageLength = 1000;
    static constexpr qsizetype MaxMessageLines = 30;
    // The text shown for a message, and its laid-out size.
    static AttributedString shownMessage(const AttributedString& message);
    static QSizeF shownMessageSize(const AttributedString& shown);
    // Cells draw with y growing downwards, everything else with y growing upwards.
    bool isFlipped() const { return bool(_expansionCell); }

    // Where the picture goes in a balloon's inner rect (y up).
    static QPointF imageOrigin(const QRectF& innerRect, QSizeF imageSize);
    // The attributes of a plain message: the bold system font, white, centred. Style 1
    // takes one set, every other style the other; the two are alike.
    static const AttributedString::Attributes& messageAttributes(int style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void draw(QPainter& painter);

    std::shared_ptr<ExpansionCell> _expansionCell;
    std::weak_ptr<const ExpansionCell> _cellGiven;  // the object the copy was made of
    ImagePtr _image;
    std::shared_ptr<AttributedString> _message;
    int _style = 1;
    double _radius = 10.0;
    bool _rounded = false;
};

// What a window can be created with: nothing, a plain message or rich text.
using AlertMessage = std::variant<std::monostate, QString, std::shared_ptr<AttributedString>>;

class AlertWindow : public QWidget, public WindowFading {
public:
    // A window at the content rect (y-up screen points), level and opacity. A name
    // makes it movable by its background and keeps its frame under that name
    // (FrameAutosave.h).
    AlertWindow(const QRectF& contentRect, qint64 level, double alpha, const AlertMessage& message = {},
                const QString& name = QString());
    explicit AlertWindow(const QRectF& contentRect = QRectF());

    AlertView* alertView() const { return _view; }

    void setImage(const ImagePtr& image) { _view->setImage(image); }
    void setMessage(const QString& message) { _view->setMessage(message); }
    void appendMessage(const QString& message) { _view->appendMessage(message); }
    void setAttributedMessage(const std::shared_ptr<AttributedString>& message) { _view->setAttributedMessage(message); }
    void appendAttributedMessage(const AttributedString* message) { _view->appendAttributedMessage(message); }
    void setStyle(int style) { _view->setStyle(style); }
    void setRounded(bool rounded) { _view->setRounded(rounded); }

    // The view's preferred size rounded up, at the same origin; a view with nothing to
    // show orders the window out.
    void sizeToFit();

    qint64 level() const { return _level; }
    void setLevel(qint64 level);
    bool isMovableByWindowBackground() const { return _movable; }

    // The frame in y-up screen points; a new one is redrawn at once when asked.
    QRectF frame() const;
    void setFrame(const QRectF& frame, bool display);

    // Shown in front of the other windows of its band without taking the focus; hidden.
    void orderFront();
    void orderOut() { hide(); }

    // Whether the window draws with a transparent background (a compositor runs).
    bool isTranslucent() const { return _translucent; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AlertView* _view;
    qint64 _level = 0;
    bool _movable = false;
    bool _translucent = false;
    bool _dragging = false;
    QPoint _grabOffset;
};

}  // namespace orvel
