/*
 * Stores a window's frame as text in the user defaults and puts it back later. Naming a window
 * through setFrameAutosaveName first restores or saves its frame, then attaches a child object
 * that filters the window's events and rewrites the record at each move or resize. One table,
 * shared by the whole process and not locked, records which window holds which name. Frames are
 * turned from Qt's y-down pixels to y-up points in windowFrame and back in setWindowFrame, so the
 * record code in between sees only y-up rectangles.
 */
#include "interface/FrameAutosave.h"

#include "interface/ScreenCoordinates.h"
#include "interface/WindowStacking.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QStringTokenizer>
#include <QWidget>

#include <cmath>

namespace orvel {

namespace {

// Kept with a named window: saves its frame whenever it moves or is resized.
class FrameSaver final : public QObject {
public:
    // The window is the saver's parent, so the saver goes when the window does. The defaults are
    // held by pointer and must outlive it.
    FrameSaver(QWidget* window, const QString& name, UserDefaults& defaults)
        : QObject(window), _window(window), _name(name), _defaults(&defaults) {
        setObjectName(QStringLiteral("_orvelFrameAutosave"));
        window->installEventFilter(this);
    }
    ~FrameSaver() override;

    const QString& name() const { return _name; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt delivers both events after the geometry has changed, so the frame read here is the
        // new one. Answering false lets the window handle the event as usual.
        if (watched == _window && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            saveFrameUsingName(_window, _name, *_defaults);
        return false;
    }

private:
    QWidget* _window;
    QString _name;
    UserDefaults* _defaults;
};

// The names in use and the window holding each.
QHash<QString, QPointer<QWidget>>& namesInUse() {
    static QHash<QString, QPointer<QWidget>> names;
    return names;
}

FrameSaver::~FrameSaver() {
    auto it = namesInUse().find(_name);
    // A null entry may be erased too: the window can already be past the point where its QPointer
    // is cleared when it deletes its children. A name since taken by another window stays.
    if (it != namesInUse().end() && (it.value().isNull() || it.value() == _window)) namesInUse().erase(it);
}

FrameSaver* saverOf(const QWidget* window) {
    // FrameSaver has no meta-object of its own, so the object name is what tells it from the
    // window's other children.
    return window ? window->findChild<FrameSaver*>(QStringLiteral("_orvelFrameAutosave"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

QString number(double value) { return QString::number(value, 'g', 15); }

bool decorated(const QWidget* window) {
    const Qt::WindowType type = window->windowType();
    return !window->windowFlags().testAnyFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint) &&
           type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

// The window manager's frame around the window. Qt knows it once the window is shown;
// before, and while hidden, the window manager says what it will be.
QMargins frameMargins(const QWidget* window) {
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    // QRect::right() is left + width - 1 for both rectangles, so the 1 cancels out: outer x 10,
    // width 104 and inner x 12, width 100 give 113 - 111 = 2.
    const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    if (!known.isNull() || !decorated(window)) return known;
    return windowManagerFrameExtents(window->windowHandle());
}

}  // namespace

QString frameAutosaveKey(const QString& name) { return QStringLiteral("NSWindow Frame ") + name; }

QString frameRecordString(const QRectF& frame, const QRectF& visibleScreenFrame) {
    QString record;
    // Each number is followed by a space, the last one included: "10 20 300 200 0 0 1920 1040 ".
    for (const QRectF& r : {frame, visibleScreenFrame}) {
        for (double value : {r.x(), r.y(), r.width(), r.height()}) record += number(value) + QLatin1Char(' ');
    }
    return record;
}

std::optional<QRectF> frameFromRecordString(const QString& record) {
    double values[4];
    int count = 0;
    for (QStringView token : QStringTokenizer(record, QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        values[count] = token.toDouble(&ok);
        // Far past any screen, or not a number at all: not a frame.
        if (!ok || !(std::abs(values[count]) < 1.0e7)) return std::nullopt;
        // Returning at the fourth number keeps the index inside the array and leaves the screen's
        // part of the record unread.
        if (++count == 4) return QRectF(values[0], values[1], values[2], values[3]);
    }
    return std::nullopt;
}

QRectF windowFrame(const QWidget* window) {
    if (!window) return {};
    return modelRectFromQt(QRectF(window->geometry().marginsAdded(frameMargins(window))));
}

void setWindowFrame(QWidget* window, const QRectF& frame) {
    if (!window) return;
    // A window never shown has its native window made now, so that the window manager
    // can say what frame it will put around it.
    if (decorated(window) && !window->isVisible()) window->winId();
    const QMargins margins = frameMargins(window);
    // In y-up points topLeft() is the rectangle's origin, its lower corner, so the height is
    // needed to find the top edge Qt wants.
    const QPointF topLeft = qtTopLeftFromModel(frame.topLeft(), frame.height());
    const QRectF content(topLeft.x() + margins.left(), topLeft.y() + margins.top(),
                         frame.width() - margins.left() - margins.right(), frame.height() - margins.top() - margins.bottom());
    // Rounded out to whole pixels: a frame cut short would wrap or clip what it shows.
    window->setGeometry(content.toAlignedRect());
}

bool setFrameAutosaveName(QWidget* window, const QString& name, UserDefaults& defaults) {
    if (!window) return false;
    if (!name.isEmpty()) {
        const QPointer<QWidget> holder = namesInUse().value(name);
        if (holder && holder != window) return false;
    }
    FrameSaver* saver = saverOf(window);
    if (saver && saver->name() == name) return true;
    // The old saver's destructor frees the old name, so it has to run before the new name is
    // entered.
    delete saver;
    if (name.isEmpty()) return true;
    namesInUse().insert(name, window);
    // The saver is attached only after this, so events sent while the stored frame is being
    // applied don't write the record.
    if (!setFrameUsingName(window, name, defaults)) saveFrameUsingName(window, name, defaults);
    new FrameSaver(window, name, defaults);
    return true;
}

QString frameAutosaveName(const QWidget* window) {
    const FrameSaver* saver = saverOf(window);
    return saver ? saver->name() : QString();
}

void saveFrameUsingName(const QWidget* window, const QString& name, UserDefaults& defaults) {
    if (!window || name.isEmpty()) return;
    const QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRectF visible = screen ? modelRectFromQt(QRectF(screen->availableGeometry())) : QRectF();
    defaults.setString(frameRecordString(windowFrame(window), visible), frameAutosaveKey(name));
}

bool setFrameUsingName(QWidget* window, const QString& name, UserDefaults& defaults) {
    if (!window || name.isEmpty()) return false;
    const std::optional<QRectF> frame = frameFromRecordString(defaults.stringForKey(frameAutosaveKey(name)));
    // Without a usable record the window is left untouched, and setFrameAutosaveName then saves
    // the current frame instead.
    if (!frame || !(frame->width() > 0) || !(frame->height() > 0)) return false;
    setWindowFrame(window, *frame);
    return true;
}

void removeFrameUsingName(const QString& name, UserDefaults& defaults) {
    if (!name.isEmpty()) defaults.removeObjectForKey(frameAutosaveKey(name));
}

}  // namespace orvel
