// The window of one pinnet: borderless and transparent, holding one picture view. It
// becomes the main window, the target of commands. A click gives it the keyboard focus,
// so that the application becomes active and its keys reach the application's rules,
// but it never counts as a key window: a new pinnet does not take the focus, and keys
// act on the main pinnet whichever pinnet holds the focus.
#pragma once

#include "pinnet/ImageView.h"
#include "pinnet/PinnetLevels.h"
#include "settings/Preferences.h"

#include "interface/WindowBands.h"
#include "interface/WindowFading.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QMenu;

namespace glimmerdeck {

class PinnetWindow : public QWidget, public orvel::WindowFading {
    Q_OBJECT
public:
    // The window of the view, at a frame in the model's coordinates, showing a window
    // shadow or not. The view learns its window.
    explicit PinnetWindow(std::shared_ptr<ImageView> view, const QRectF& frame = QRectF(), bool shadow = false);
    ~PinnetWindow() override;

    ImageView* pinnetView() const { return _pinnetView.get(); }
    // The view as threads hold it: a closed window is freed only once they are done.
    const std::shared_ptr<ImageView>& sharedPinnetView() const { return _pinnetView; }

    // The favorite this pinnet was opened from; null when it is none.
    const Favorite& favorite() const { return _favorite; }
    void setFavorite(Favorite favorite) { _favorite = std::move(favorite); }
    // The user's comment; null when none. Any thread, as is title(): the view's threads
    // build the tool tip from them.
    QString comment() const;
    void setComment(const QString& comment);
    // The window title as last set.
    QString title() const;
    // The commands on the picture: the view's.
    void copy(QObject* sender);
    void saveAs(QObject* sender);
    // Whether the pinnet has a shadow: the view's flag, the one source.
    bool hasShadow() const;
    // What the window asks of the desktop: a shadow or none. Qt's hint, which its X11
    // platform passes to no one: there the compositor decides.
    bool showsShadow() const;
    void setShowsShadow(bool shadow);

    // Opacity: the wanted opacity is shown while no reason to show the window fully
    // opaque (the mouse resting on it, TV mode) is in force. Alpha 0 orders it out.
    double opacity() const { return _opacity; }
    void setOpacity(double opacity);
    bool isOpacityEnabled() const { return _disabledOpacity == 0; }
    void disableOpacity();
    void enableOpacity();
    quint64 disabledOpacityCount() const { return _disabledOpacity; }
    // The window's alpha; above 0 it orders a hidden window front, at 0 or below it
    // orders a shown one out. The fades go through it.
    void setAlphaValue(double alpha) override;

    // Fading when shown and hidden: 1 second, none while the window is shown fully
    // opaque for a reason or is minimized. fadeIn fades up to alpha 1.0, ordering the
    // window front first; fadeOut fades down to the wanted opacity and orders the window
    // out when that is 0. Both may run on a view's thread: what they ask of the window
    // runs on the main thread, which they wait for.
    double fadeDuration() const;
    void fadeIn();
    void fadeOut();
    using orvel::WindowFading::fadeIn;
    using orvel::WindowFading::fadeOut;

    // The frame in the model's screen coordinates (origin bottom left, y up).
    QRectF frame() const;
    void setFrameOrigin(QPointF origin);
    // Moves and resizes the window to a frame in the model's coordinates; display
    // repaints at once.
    void setFrame(const QRectF& frame, bool display);
    // A frame that reaches past the screens (a photo at its pixel size) gets a window of
    // only its part on them: the window system keeps a picture of each window's size, and
    // nothing can show what lies beyond. The frame stays whole; the window shows the
    // frame's part from this offset (zero while the window is the whole frame).
    QPoint cutOffset() const;
    // Every animated frame change takes this long, in seconds.
    double animationResizeTime() const { return 0.5; }

    // Levels and ordering. Setting the level renews the click-through setting first;
    // the level shows as the window manager's above, normal or below layer (windowLayer).
    qint64 level() const { return _level; }
    void setLevel(qint64 level);
    // Orders the window to the front of its layer (unless it is invisible by its
    // opacity) and makes it the main window.
    void bringToFront();
    // Orders the window behind the other windows of its layer.
    void sendToBack();
    // Takes the keyboard focus, and with it the application's activation, without
    // changing the window's place in its layer.
    void takeFocus();
    // Shows and raises the window, then makes it current when the registry is free; a
    // sender that is the window itself only orders.
    void orderFront(QObject* sender = nullptr);

    // Clicks fall through the window (and the window manager's frame around it) to
    // what lies beneath.
    void setIgnoresMouseEvents(bool ignore);
    bool ignoresMouseEvents() const { return _ignoresMouseEvents; }
    // Clicks pass through exactly while the application is not active and the
    // preference "Clicks" is off.
    void applyClickThrough();
    // The rule for every pinnet of the application: when it becomes active or inactive.
    static void applyClickThroughToAll();

    // Minimizes with the wanted opacity.
    void miniaturize();

    // Pops up a copy of the pinnet contextual menu at the point (global Qt
    // coordinates), without disabled items and emptied submenus, its items carrying this
    // window; the copy goes once it has closed.
    void menuForEvent(QPoint globalPosition);
    // Stamps the window into every item of the menu and its submenus.
    static void initMenu(QMenu* menu, PinnetWindow* window);

    // Ends the pinnet: a favorite is marked not open; unless the application quits the
    // window leaves the registry (the caller holds its lock) and the view's threads
    // stop; then the view lets go of its cache file (deleting it when asked) and swap file.
    void terminate(bool deleteCacheFile, bool applicationQuits);

    // Whether the window draws with a transparent background (a compositor runs).
    bool isTranslucent() const { return _translucent; }

    // Counts the changes of what the inspector shows of the pinnet, but its frame: the
    // window's title, comment and opacity, and its view's values. A tick that finds the
    // same count reads none of them again.
    quint64 shownChanges() const {
        return _shownChanges.load(std::memory_order_acquire) + (_pinnetView ? _pinnetView->shownChanges() : 0);
    }

protected:
    // The window paints in bands (see WindowBands.h): no engine of its own.
    QPaintEngine* paintEngine() const override { return nullptr; }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    // The exposes of the window's window handle.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows or hides the window; while the application is hidden, only notes whether it
    // comes back with the others.
    void orderIn();
    void orderOut();
    void mouseDown(QMouseEvent* event, int clickCount);
    void setFlag(Qt::WindowType flag, bool on);
    void setFlags(Qt::WindowFlags flags);
    // Gives the window the frame (Qt's global coordinates), cut to the screens.
    void placeWindow(const QRect& whole);

    std::shared_ptr<ImageView> _pinnetView;
    Favorite _favorite;
    mutable std::mutex _descriptionLock;  // _title and _comment; a leaf
    QString _title;
    QString _comment;
    QPointF _initialLocation;
    double _opacity = 1.0;
    quint64 _disabledOpacity = 0;
    std::atomic<quint64> _shownChanges{0};  // title, comment, opacity and frame: one more after each write
    qint64 _level = NormalWindowLevel;
    bool _ignoresMouseEvents = false;
    bool _translucent = false;
    bool _dragging = false;
    bool _ending = false;  // terminated: it waits to be freed
    bool _mappedBefore = false;
    orvel::WindowBands _bands;
    QPointer<QWindow> _exposesWatched;
    // The whole frame (Qt's global coordinates) while the window shows a part of it, and
    // where the window was put for it, to tell the window manager's moves apart.
    std::optional<QRect> _whole;
    QPoint _cutPlacedAt;
};

// The picture view of a pinnet; null without a pinnet.
inline ImageView* viewOf(const PinnetWindow* window) { return window ? window->pinnetView() : nullptr; }

}  // namespace glimmerdeck
