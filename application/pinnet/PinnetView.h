// The picture view of a pinnet as its window and the application delegate see it:
// the operations of the view that they call. The picture view implements it.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <QtGlobal>

namespace glimmerdeck {

// How a refreshing pinnet fetches: 0 stopped, 1 waiting (webcams back off while the
// picture does not change), 2 running.
enum PinnetRunMode : quint64 { RunModeStopped = 0, RunModeWaiting = 1, RunModeRunning = 2 };

// What a recording webcam writes for each changed picture: nothing, the downloaded
// bytes as they came, or the picture as shown (filtered, flipped) as TIFF.
enum PinnetRecordingMode : qint64 { RecordingOff = 0, RecordingRaw = 1, RecordingPicture = 2 };

class PinnetView {
public:
    virtual ~PinnetView() = default;

    virtual PinnetRunMode runMode() const = 0;
    virtual void setRunMode(PinnetRunMode mode, bool byUser) = 0;
    virtual bool isReplay() const = 0;
    virtual bool isSlideshow() const = 0;
    virtual bool isCam() const = 0;
    virtual bool hasThreads() const = 0;
    virtual void stopThreads() = 0;

    // A new picture arrived and the sizing mode should be applied.
    virtual bool adaptSize() const = 0;
    virtual bool isAnimating() const = 0;
    virtual void animate() = 0;
    virtual void setSize(QSizeF size) = 0;
    virtual void setSize(QSizeF size, QPointF origin) = 0;
    virtual QSizeF size() const = 0;
    virtual QSizeF actualSize() const = 0;
    virtual QSizeF originalSize() const = 0;
    virtual QSizeF previousOriginalSize() const = 0;
    virtual double aspectRatio() const = 0;
    // Rotation of the view in its window, degrees; setting it keeps the size.
    virtual void setRotation(double angle) = 0;
    virtual double rotation() const = 0;
    virtual void zoomToFit() = 0;
    virtual void fillScreen() = 0;
    // Renders the picture of the minimized window.
    virtual void setMiniImage() = 0;

    virtual void setToolTip() = 0;
    virtual void swapOutIfNecessary() = 0;
    virtual void releaseSwapFile() = 0;
    virtual void releaseCacheFile(bool force) = 0;
};

}  // namespace glimmerdeck
