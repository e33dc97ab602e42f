// The picture view of a pinnet as a model object: the old picture of a cross-fade,
// the picture's cache file, the slide-show files, its geometry and drawing. Its parts,
// each in a header of its own: the picture with its swap file, the refresh (run state
// and threads), the display form, the filter list, the recorder, the tool tips and the
// export. A loader thread creates it; it holds no widget (the widget that shows it is
// made on the main thread), so any thread that keeps a handle to it may use it under
// its locks.
//
// Locks, in the order they nest: the filter lock (the filter list's), the picture
// lock, the URL-and-run lock, the slide-show-files lock; each part says which of them
// it takes. The picture's `image()` and `setImage()` take no lock: their callers hold
// the picture lock.
#pragma once

#include "pinnet/CacheFiles.h"
#include "pinnet/PinnetView.h"
#include "pinnet/SlideShowFiles.h"
#include "pinnet/ViewDisplayForm.h"
#include "pinnet/ViewExport.h"
#include "pinnet/ViewFilterList.h"
#include "pinnet/ViewPicture.h"
#include "pinnet/ViewRecorder.h"
#include "pinnet/ViewRefresher.h"
#include "pinnet/ViewToolTips.h"

#include "images/Image.h"
#include "platform/Url.h"

#include <QByteArray>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QPainter;

namespace glimmerdeck {

class PinnetWindow;
struct ImageViewTestAccess;

// An angle in degrees brought into [0, 360); a non-finite one is 0.
double normalizedAngle(double angle);

// Waits until the refresh threads of views made outside a running application (model
// tests) have ended, or the bound has passed; true when none runs.
bool waitForViewThreadsOutsideApplication(std::chrono::milliseconds bound);

class ImageView : public PinnetView, public std::enable_shared_from_this<ImageView> {
public:
    // Seconds on a steady clock; tests give their own.
    using Clock = std::function<double()>;
    static double steadySeconds();

    // The designated initializer: runs on the loader thread that decoded the picture,
    // which the view takes over. Null when the picture is missing.
    static std::shared_ptr<ImageView> initWithSize(QSizeF size, orvel::ImagePtr image, const QByteArray& data,
                                                   bool cacheData, const orvel::Url& url,
                                                   const orvel::Url& originalURL, bool volatileURL,
                                                   const QString& referrer, const QString& lastModified,
                                                   const std::optional<QVariantList>& filters, bool fading,
                                                   double duration, bool tileHorizontal, bool tileVertical,
                                                   Clock clock = steadySeconds);
    ImageView(const ImageView&) = delete;
    ImageView& operator=(const ImageView&) = delete;
    // Deletes the swap file; the cache file stays unless the picture has no URL.
    ~ImageView() override;

    // Whether a slide show may show the file: not hidden, not a dot name, not a web page.
    static bool isValidFile(const QString& path);
    // A bitmap picture the filters cannot work on (one made elsewhere, the clipboard's)
    // decoded again from its TIFF form; the picture itself when it needs nothing or the
    // second decoding fails.
    static orvel::ImagePtr filterablePicture(orvel::ImagePtr picture);

    // ---- the locks, and the picture installed (callers hold imageLock()) ----
    std::mutex& imageLock() { return _imageLock; }
    std::mutex& lock() { return _lock; }
    std::mutex& filesLock() { return _filesLock; }

    // Installs a new picture with its flip, and takes its sizes and aspect ratio.
    void setImage(orvel::ImagePtr image, bool flipped);
    // Whether the installed picture can be filtered; read without a lock.
    bool canFilter() const { return _canFilter; }
    void setOldImage(const orvel::ImagePtr& image, QSizeF size);
    void releaseOldImage();
    orvel::ImagePtr oldImage() const { return _oldImage; }
    void swapOutIfNecessary() override { _picture.swapOutIfNecessary(); }
    void flipPinnet(bool rotate);

    // ---- cache and swap files ----
    // The cache file path (under the URL-and-run lock, which guards it); null once released.
    QString cacheFile() const;
    QByteArray cachedData();
    bool cachedDataIsEqualTo(const QByteArray& data);
    // Writes the bytes to the cache file (user-only: a URL's picture may be private);
    // empty data deletes it. A stopped view writes nothing: closing may just have
    // deleted the file, and the check shares the lock the release takes.
    void cacheData(const QByteArray& data);
    // Both take the lock that guards their path, so a closing pinnet's release never
    // crosses its loader or update threads.
    void releaseCacheFile(bool force) override;
    void releaseSwapFile() override { _picture.releaseSwapFile(); }

    // ---- URLs ----
    void setURL(const orvel::Url& url);
    orvel::Url currentURL();
    orvel::Url originalURL() const { return _originalURL; }
    QString referrer() const { return _referrer; }
    QString modified() const;

    // ---- sizes and accessors ----
    // Update threads change the sizes while the main thread reads them: each read and
    // write is one step under the sizes lock, a leaf.
    QSizeF size() const override;
    QSizeF actualSize() const override;
    QSizeF originalSize() const override;
    QSizeF previousOriginalSize() const override;
    double aspectRatio() const override;
    bool adaptSize() const override { return _adaptSize; }
    // Asked by the timer while update threads start fades under the picture lock.
    bool isAnimating() const override { return _fading.load() || _animateStart.has_value(); }
    quint64 numberOfFrames();
    qint64 indexOfFrame() const { return _slides.fileIndex; }
    void setShadow(bool shadow);
    void setHasShadow(bool shadow) {
        _hasShadow = shadow;
        noteShownChange();
    }
    bool hasShadow() const { return _hasShadow; }
    void setFadingDuration(double duration) {
        _fadeDuration.store(duration);
        noteShownChange();
    }
    void setFading(bool fading) {
        _fade.store(fading);
        noteShownChange();
    }
    double fadingInterval() const { return _fadeDuration.load(); }
    bool fading() const { return _fade.load() && hasThreads(); }
    bool hasThreads() const override { return _refresher.hasThreads(); }
    PinnetRunMode runMode() const override { return _refresher.runMode(); }
    void setRunMode(PinnetRunMode mode, bool byUser) override { _refresher.setRunMode(mode, byUser); }
    bool isReplay() const override { return hasThreads() && _slides.files.has_value() && _slides.replay; }
    bool isSlideshow() const override { return hasThreads() && _slides.files.has_value(); }
    bool isCam() const override;
    void stopThreads() override { _refresher.stop(); }

    // ---- geometry (main thread) ----
    // One step of the resize animation, or a plain redisplay when none runs.
    void animate() override;
    // The one geometry operation: the view takes the size and the angle (degrees,
    // brought into [0, 360)); the window becomes the rotated view's bounding box at
    // the given origin, or centred on its old frame along an axis not given. With the
    // animation preference on and the rotation unchanged, the size change animates.
    void setSize(QSizeF size, double angle, std::optional<double> x, std::optional<double> y);
    void setSize(QSizeF size) override;
    void setSize(QSizeF size, QPointF origin) override;
    void setRotation(double angle) override;
    // The view's rotation inside its window, in degrees.
    double rotation() const override { return _rotation; }
    // Places the view for a size and angle; answers the window size that holds it.
    QSizeF adaptSize(QSizeF size, double angle);
    // Where the view's unrotated origin lies in its window (y up).
    QPointF frameOrigin() const { return _frameOrigin; }
    // Scales the pinnet into the visible frame of its screen along the limiting axis.
    void zoomToFit() override;
    // Covers the whole screen with the picture's own shape, centred; tiling off.
    void fillScreen() override;

    // ---- the parts ----
    ViewPicture& picture() { return _picture; }
    ViewRefresher& refresher() { return _refresher; }
    const ViewRefresher& refresher() const { return _refresher; }
    ViewFilterList& filterList() { return _filterList; }
    const ViewFilterList& filterList() const { return _filterList; }
    ViewRecorder& recorder() { return _recorder; }
    const ViewRecorder& recorder() const { return _recorder; }
    ViewToolTips& toolTips() { return _toolTips; }
    ViewExport& exporter() { return _export; }
    void setToolTip() override { _toolTips.setToolTip(); }

    // ---- drawing (main thread) ----
    PinnetWindow* window() const;
    void setWindow(PinnetWindow* window);

    // Counts the changes of what the inspector shows of the view (its sizes, rotation,
    // run state, URLs, filters, fading, shadow, slide-show frame): every writer, on any
    // thread, adds one after its write, so a tick that finds the same count has nothing
    // to read again.
    quint64 shownChanges() const { return _shownChanges.load(std::memory_order_acquire); }
    // Draws the view into its window's painter; the window is windowSize large.
    void paint(QPainter& painter, QSizeF windowSize);
    // Redisplays now; a minimized window only gets its icon picture renewed.
    void updateAndFlush();
    // The 128 x 128 picture of the minimized pinnet, drawn upright.
    QImage miniImage();
    // Makes that picture the window's icon.
    void setMiniImage() override;
    bool randomized();

    // ---- display ----
    bool isTV() const { return _savedFilters.has_value(); }
    // Enters TV mode with the frame (model coordinates) and the list, saving what it
    // changes; in TV mode restores all of it, whatever the arguments. Main thread.
    void restoreOrSetTVFrame(const QRectF& frame, const std::optional<QVariantList>& filters);
    bool isTiledVert() const { return _tiledV; }
    bool isTiledHoriz() const { return _tiledH; }
    void tilePinnet(bool horizontal);
    bool isPinnetFlipped() const { return _isFlipped; }

private:
    friend struct ImageViewTestAccess;
    friend class ViewDisplayForm;
    friend class ViewExport;
    friend class ViewFilterList;
    friend class ViewPicture;
    friend class ViewRecorder;
    friend class ViewRefresher;
    friend class ViewToolTips;
    explicit ImageView(Clock clock) : _clock(std::move(clock)) {}
    double now() const { return _clock(); }
    void noteShownChange() { _shownChanges.fetch_add(1, std::memory_order_release); }
    void setViewSize(QSizeF size);
    // _currentSize, which the update thread's replay reads for a resampling without
    // size; the main thread writes it.
    QSizeF currentSize() const;
    void setCurrentSize(QSizeF size);
    // Runs a worker that quitting waits for; false when no thread could be made.
    static bool detachThread(std::function<void()> body);

    Clock _clock;
    QPointer<PinnetWindow> _window;
    // The window as the view's threads hand it to the registry: it is freed only once
    // they have ended, and they never touch it themselves.
    std::atomic<PinnetWindow*> _threadWindow{nullptr};
    double _rotation = 0;
    QPointF _frameOrigin;
    bool _miniImageShown = false;  // the window's icon is the minimized picture

    mutable std::mutex _lock;  // URL fields, reload, run-mode changes, recording mode and folder
    std::mutex _imageLock;  // the picture, the old picture and the swap state
    std::mutex _filesLock;  // the slide-show lists

    orvel::ImagePtr _oldImage;
    mutable std::mutex _sizesLock;  // _size, _currentSize, _actualSize, _originalSize, _oldOriginalSize, _ratio
    QSizeF _actualSize, _originalSize;
    double _ratio = 0;
    orvel::Url _url, _originalURL;
    // Times on the view's clock.
    std::optional<double> _fadeStart, _animateStart;
    std::atomic<bool> _fading{false};  // _fadeStart is set
    QString _lastModified;
    QSizeF _size, _currentSize, _oldSize, _oldOriginalSize, _savedSize, _savedCurrentSize;
    QRectF _animateStartRect, _animateEndRect, _savedRect, _savedFrame;
    std::optional<QVariantList> _savedFilters;
    bool _savedShadow = false;
    SlideShowFiles _slides;
    QString _referrer;
    QString _cacheFile;
    // The cache file's bytes as last written or found equal, while it is that file (_lock).
    std::optional<KnownCacheFile> _knownCache;
    double _fadeFraction = 1.0;
    // Set by the main thread, read by the update threads.
    std::atomic<double> _fadeDuration{0};
    double _animateFraction = 1.0;
    double _savedRotation = 0;
    // Written by the main thread and read by the view's threads without a lock.
    std::atomic<bool> _drawEnabled{true}, _adaptSize{false};
    bool _hasShadow = false;
    std::atomic<bool> _canFilter{false};
    std::atomic<bool> _fade{false};
    bool _tiledV = false, _tiledH = false;
    std::atomic<bool> _isFlipped{false};  // read by the replay, written under the picture lock
    bool _cacheData = false;
    std::atomic<quint64> _shownChanges{0};
    qint64 _savedLevel = 0;
    bool _volatileURL = false;
    bool _getURL = false;

    // The parts, last: they hold a reference to the view.
    ViewPicture _picture{*this};
    ViewDisplayForm _displayForm{*this};
    ViewRefresher _refresher{*this};
    ViewFilterList _filterList{*this};
    ViewRecorder _recorder{*this};
    ViewToolTips _toolTips{*this};
    ViewExport _export{*this};
};

}  // namespace glimmerdeck
