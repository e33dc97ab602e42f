// The window of one pinnet: borderless and transparent, holding one picture view. It
// never takes the keyboard focus but becomes the main window, the target of commands.
#pragma once

#include "PinnetView.h"
#include "Preferences.h"

#include <QRectF>
#include <QWidget>

#include <memory>

namespace glimmerdeck {

class PinnetWindow : public QWidget {
    Q_OBJECT
public:
    explicit PinnetWindow(std::shared_ptr<PinnetView> view);

    PinnetView* pinnetView() const { return _pinnetView.get(); }
    // The view as threads hold it: a closed window is freed only once they are done.
    const std::shared_ptr<PinnetView>& sharedPinnetView() const { return _pinnetView; }

    // The favorite this pinnet was opened from; null when it is none.
    const Favorite& favorite() const { return _favorite; }
    void setFavorite(Favorite favorite) { _favorite = std::move(favorite); }

    // Opacity: the wanted opacity is shown while no reason to show the window fully
    // opaque (the mouse resting on it) is in force.
    double opacity() const { return _opacity; }
    void setOpacity(double opacity);
    bool isOpacityEnabled() const { return _disabledOpacity == 0; }
    void disableOpacity();
    void enableOpacity();
    quint64 disabledOpacityCount() const { return _disabledOpacity; }

    // The frame in the model's screen coordinates (origin bottom left, y up).
    QRectF frame() const;
    void setFrameOrigin(QPointF origin);
    // Moves and resizes the window to a frame in the model's coordinates; display
    // repaints at once.
    void setFrame(const QRectF& frame, bool display);
    // Every animated frame change takes this long, in seconds.
    double animationResizeTime() const { return 0.5; }

    // Ends the pinnet: a favorite is marked not open; unless the application quits the
    // window leaves the registry (the caller holds its lock) and the view's threads
    // stop; then the view lets go of its cache file (deleting it when asked) and swap file.
    void terminate(bool deleteCacheFile, bool applicationQuits);

protected:
    // The picture view draws the whole window.
    void paintEvent(QPaintEvent* event) override;

private:
    void setAlphaValue(double alpha);

    std::shared_ptr<PinnetView> _pinnetView;
    Favorite _favorite;
    double _opacity = 1.0;
    quint64 _disabledOpacity = 0;
};

}  // namespace glimmerdeck
