// Where a new pinnet goes and how large it opens: back at its saved place, adapted to
// the new picture by the sizing modes, or at the next place of a cascade that runs down
// the main screen from its top-left corner at the initial size the preferences choose.
// Loader threads run it; they never ask Qt for screens, so the main screen comes from
// the snapshot the main thread keeps.
#pragma once

#include "pinnet/ScreenSnapshot.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <optional>

class QScreen;
class QWidget;

namespace glimmerdeck {

// The values of "InitialSizeOfImages" and "InitialSizeOfWebcams"; any other value acts
// as InitialSizePixels.
enum InitialSizeMode : quint64 {
    InitialSizePoints = 0,          // the picture's size in points
    InitialSizePixels = 1,          // its size in pixels
    InitialSizeScreen = 2,          // the screen's size, centred
    InitialSizeFitVisible = 3,      // scaled to touch the visible frame in one direction
    InitialSizeShrinkToVisible = 4, // as 3, but only ever smaller
    InitialSizeCoverScreen = 5,     // scaled to cover the whole screen, centred
};

// The cascade of new pinnets: every new one 20 points further right and down, starting
// again at the top with a base offset 20 points larger when the next would come near
// the bottom, or would pass the visible frame's bottom or right edge where at the top it
// would not. The first opens 40 points under the screen's top, or just under the
// visible frame's top when that lies deeper. Guarded by the window-registry lock.
struct Cascade {
    static constexpr qint64 step = 20;
    qint64 windowOffset = step;
    qint64 windowIndex = 0;
    void restart() {
        windowIndex = 0;
        windowOffset = step;
    }
};

// The sizing modes of a kind of pinnet applied to a wanted size (in and out) on a screen
// frame; true when the result is to be centred on that frame.
using SizingAdapter = std::function<bool(QSizeF& wanted, bool isLocal, double aspectRatio, QSizeF originalSize,
                                         QSizeF previousOriginalSize, const QRectF& screenFrame)>;

// What placement needs of the new picture and its record.
struct PlacementRequest {
    QSizeF size;       // the picture's size in points
    QSizeF pixelSize;  // its size in pixels
    double aspectRatio = 1.0;
    // The record's saved geometry; none when neither W nor H is above 0.
    qint64 x = 0, y = 0, w = 0, h = 0;
    bool isLocal = true;  // a local picture (sizes by the images' preferences), else a webcam or replay
};
// Reads "X", "Y", "W" and "H" of a pinnet state record (absent 0) into the request.
void readSavedGeometry(const QVariantMap& state, PlacementRequest& request);

struct Placement {
    QPointF origin;  // the window's bottom-left corner
    QSizeF size;     // the size the window is to have
    QSizeF viewSize; // the picture view's initial size
    friend bool operator==(const Placement&, const Placement&) = default;
};

// Places a new pinnet on the screen, moving the cascade when it is used; a pinnet of the
// cascade that fits in the visible frame lies wholly in it. `initialSizeMode` is the
// preference of the picture's kind. The caller holds the window-registry lock.
Placement placeNewPinnet(const PlacementRequest& request, const ScreenSnapshot& screen, Cascade& cascade,
                         quint64 initialSizeMode, const SizingAdapter& adaptSizing);

// The main screen (the key window's, else the primary) as the main thread last saw it,
// for loader threads, which never ask Qt for screens. Its lock is a leaf: nothing is
// taken while it is held.
class MainScreen : public QObject {
public:
    // The menu bar's frame while it is shown (the model's coordinates), else empty; the
    // snapshot's visible frame leaves it out.
    std::function<QRectF()> menuBarFrame;

    // The last snapshot; any thread.
    ScreenSnapshot snapshot() const;
    // Takes a new snapshot; main thread. `onTick`: only when the key window's screen is
    // another one or a screen signal came since the last snapshot (the menu bar's own
    // moves call it directly).
    void update(bool onTick = false);
    // Follows the screens coming, going and changing their frames.
    void watchScreens();
    // One more each time a screen comes, goes or changes its frame (main thread).
    quint64 changes() const { return _changes; }

private:
    void screensChanged() {
        _changed = true;
        ++_changes;
    }
    void watchActiveWindowScreen(const QWidget* active);

    mutable std::mutex _lock;
    ScreenSnapshot _snapshot;
    // What the snapshot was made from (main thread only); the model's coordinates also
    // hang on the primary screen's frame.
    struct Source {
        const QScreen* screen;
        QRect frame, visible, primary;
        QRectF menuBar;
    };
    std::optional<Source> _source;
    bool _changed = true;
    quint64 _changes = 0;
    // The active window the snapshot was made for, and what tells when its screen may change.
    const QWidget* _active = nullptr;
    QList<QMetaObject::Connection> _activeWatch;
};

}  // namespace glimmerdeck
