#include "pinnet/ImageView.h"

#include "pinnet/CacheFiles.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/WebcamDownload.h"

#include "files-urls/DateParser.h"
#include "files-urls/FileAttributes.h"
#include "files-urls/FilePaths.h"
#include "files-urls/URLComponents.h"
#include "filters/ImageFilters.h"
#include "images/ImageCopies.h"
#include "images/ImageDrawing.h"
#include "images/ImageLoading.h"
#include "images/PlainTIFF.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/PropertyList.h"
#include "platform/SteadyClock.h"
#include "text/BufferPrimitives.h"
#include "text/CRC32.h"
#include "text/Dates.h"
#include "text/PathComponents.h"
#include "text/StandardFolders.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QVariantMap>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace glimmerdeck {

namespace {

constexpr double SwapIdleSeconds = 30.0;
constexpr quint16 InvisibleFinderFlag = 0x4000;

// Removes the path only when it is a regular file, so that a name gone wrong can
// never take a folder or what a link points to with it.
void removeRegularFile(const QString& path) {
    if (path.isEmpty()) return;
    std::error_code error;
    const std::filesystem::path p(path.toStdString());
    if (std::filesystem::symlink_status(p, error).type() == std::filesystem::file_type::regular)
        std::filesystem::remove(p, error);
}

// Removes a held file nobody is to keep, and only then lets go of it: a sweep never sees
// it unheld.
void dropSwapFile(orvel::FileHold file) {
    if (file.holds(file.path())) removeRegularFile(file.path());
}

// Cache and swap files hold a URL's picture, which may be private: readable by the
// user alone. Pinnets of one URL share the cache file, so it is written whole or not
// at all.
bool writeUserOnlyFile(const QByteArray& data, const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash > 0 && !QDir().mkpath(path.left(slash))) return false;
    return orvel::writeDataToFile(data, path, true, true);
}

// Writes the bytes to a new held file beside the swap file (a name of the longest kind
// has no room for a suffix); an empty hold when they could not be written.
orvel::FileHold writeSwapFileBeside(const QByteArray& data, const QString& swapFile) {
    orvel::FileHold file = newSwapFileBeside(swapFile);
    if (!file.isValid() || orvel::writeAll(file.handle(), data)) return file;
    dropSwapFile(std::move(file));
    return {};
}

// The swap files the views hold now.
std::atomic<int> heldSwapFiles{0};

}  // namespace

double ImageView::steadySeconds() { return orvel::steadySeconds(); }

std::shared_ptr<ImageView> ImageView::initWithSize(QSizeF size, orvel::ImagePtr image, const QByteArray& data,
                                                   bool cacheData, const orvel::Url& url,
                                                   const orvel::Url& originalURL, bool volatileURL,
                                                   const QString& referrer, const QString& lastModified,
                                                   const std::optional<QVariantList>& filters, bool fading,
                                                   double duration, bool tileHorizontal, bool tileVertical,
                                                   Clock clock) {
    if (!image) return nullptr;
    std::shared_ptr<ImageView> view(new ImageView(clock ? std::move(clock) : Clock(steadySeconds)));
    ImageView& v = *view;
    v._url = url;
    v._originalURL = originalURL;
    v._referrer = referrer;
    v._lastModified = lastModified;
    v._volatileURL = volatileURL;

    if (!url.isNull())
        v._cacheFile = cachedPath(originalURL.isNull() ? url : originalURL);
    else
        v._cacheFile = cachePathForPicture();
    if (!v._cacheFile.isEmpty()) v._picture.useSwapFile(takeSwapFile(v._cacheFile));
    v._cacheData = cacheData;

    if (lastModified.isEmpty() && !url.isNull() && !url.isFileURL()) {
        QDateTime date;
        if (!v._cacheFile.isEmpty() && v._cacheData) date = orvel::fileModificationDate(v._cacheFile);
        if (!date.isValid()) date = QDateTime::currentDateTime();
        v._lastModified = orvel::descriptionWithCalendarFormat(date, u"%A, %d-%b-%y %H:%M:%S %Z");
    }

    v._fade = fading;
    v._fadeDuration = duration;
    v._tiledH = tileHorizontal;
    v._tiledV = tileVertical;
    v._size = v._currentSize = size;
    v._displayForm.noteTarget();

    if (!v._cacheFile.isEmpty() && !v._cacheData) v.cacheData(data.isEmpty() ? image->TIFFRepresentation(true) : data);

    if (filters) v._filterList.takeOpeningList(*filters);

    const bool flipped = image->isFlipped();
    if (v._filterList.hasFilters()) {
        std::lock_guard<std::mutex> held(v._filterList.lock());
        image = v._filterList.applyFiltersOnImage(std::move(image));
    }
    v.setImage(std::move(image), flipped);
    v._displayForm.prepare(*v._picture.inMemory());
    return view;
}

ImageView::~ImageView() {
    releaseCacheFile(false);
    releaseSwapFile();
}

bool ImageView::isValidFile(const QString& path) {
    if (orvel::finderFlags(path) & InvisibleFinderFlag) return false;
    const QString name = orvel::lastPathComponent(path);
    if (name.isEmpty() || name.startsWith(u'.')) return false;
    const QString extension = orvel::pathExtension(path);
    return !orvel::isEqualToStringNoCase(extension, u"html") && !orvel::isEqualToStringNoCase(extension, u"htm");
}

orvel::ImagePtr ImageView::filterablePicture(orvel::ImagePtr picture) {
    if (!picture || !orvel::isBitmapImage(*picture) || orvel::canFilter(*picture)) return picture;
    orvel::ImagePtr again = orvel::bitmapImageCachedSeparately(*picture, true);
    return again ? again : picture;
}

void ViewPicture::setImage(orvel::ImagePtr image) {
    _image = std::move(image);
    _lastAccess = _view.now();
    _didSwapOut = false;
    ++_pictureUses;
}

orvel::ImagePtr ViewPicture::image() {
    if (!_image && !_swapFile.isEmpty() && _didSwapOut) {
        // Read here, with no decoder: the file is ours, in the one layout its reader takes.
        if (orvel::ImagePtr back = orvel::initWithPlainTIFFFile(_swapFile, true)) {
            back->setScalesWhenResized(true);
            back->setFlipped(_view._isFlipped);
            back->setSize(_view.size());
            _image = std::move(back);
        }
    }
    _lastAccess = _view.now();
    ++_pictureUses;
    return _image;
}

void ImageView::setImage(orvel::ImagePtr image, bool flipped) {
    _picture.setImage(image);
    _isFlipped = flipped;
    _canFilter = image && orvel::canFilter(*image);
    noteShownChange();
    if (!image) return;
    image->setScalesWhenResized(true);
    image->setFlipped(flipped);
    const double ratio = orvel::aspectRatio(*image);
    const QSizeF actual = image->size();
    const QSizeF pixels = orvel::pixelSize(*image);
    if (actual != pixels) image->setSize(pixels);
    std::lock_guard<std::mutex> sizes(_sizesLock);
    _ratio = ratio;
    _oldOriginalSize = _originalSize;
    _actualSize = actual;
    _originalSize = pixels;
}

QSizeF ImageView::size() const {
    std::lock_guard<std::mutex> sizes(_sizesLock);
    return _size;
}

QSizeF ImageView::actualSize() const {
    std::lock_guard<std::mutex> sizes(_sizesLock);
    return _actualSize;
}

QSizeF ImageView::originalSize() const {
    std::lock_guard<std::mutex> sizes(_sizesLock);
    return _originalSize;
}

QSizeF ImageView::previousOriginalSize() const {
    std::lock_guard<std::mutex> sizes(_sizesLock);
    return _oldOriginalSize;
}

double ImageView::aspectRatio() const {
    std::lock_guard<std::mutex> sizes(_sizesLock);
    return _ratio;
}

void ImageView::setViewSize(QSizeF size) {
    {
        std::lock_guard<std::mutex> sizes(_sizesLock);
        _size = size;
    }
    noteShownChange();
    _displayForm.noteTarget();
}

QSizeF ImageView::currentSize() const {
    std::lock_guard<std::mutex> sizes(_sizesLock);
    return _currentSize;
}

void ImageView::setCurrentSize(QSizeF size) {
    std::lock_guard<std::mutex> sizes(_sizesLock);
    _currentSize = size;
}

bool ImageView::isCam() const {
    if (!hasThreads() || _slides.files.has_value() || !(_refresher.interval(false) > 0)) return false;
    std::lock_guard<std::mutex> held(_lock);
    return !_url.isNull();
}

void ImageView::setOldImage(const orvel::ImagePtr& image, QSizeF size) {
    releaseOldImage();
    _oldImage = image ? image->copy() : nullptr;
    _oldSize = size;
    _fadeStart = now();
    _fading = true;
}

void ImageView::releaseOldImage() {
    _oldImage.reset();
    _fadeStart.reset();
    _fading = false;
    _fadeFraction = 1.0;
}

void ViewPicture::swapOutIfNecessary() {
    // Asked on every tick of every pinnet: one with no swap file, or whose picture is in
    // it already, is passed without taking the lock.
    if (!_hasSwapFile.load(std::memory_order_relaxed) || _didSwapOut.load(std::memory_order_relaxed)) return;
    // A picture whose lock another thread holds is being used, so not idle.
    std::unique_lock<std::mutex> held(_view._imageLock, std::try_to_lock);
    if (!held || _swapFile.isEmpty() || _swapping) return;
    if (_didSwapOut || !_image || _view._oldImage || !_lastAccess || _view.now() - *_lastAccess < SwapIdleSeconds) return;
    // A new hold beyond the bound: the picture stays, and is tried again after another
    // idle spell.
    if (!_swapHold.isValid() && heldSwapFiles.load() >= MaxHeldSwapFiles) {
        _lastAccess = _view.now();
        return;
    }
    // Encoding a large picture takes long enough to stall the tick: a worker encodes
    // a copy (its rasters shared, not copied) and writes it beside the swap file.
    _swapping = true;
    if (ImageView::detachThread([self = _view.weak_from_this(), picture = _image->copy(), path = _swapFile, uses = _pictureUses] {
            const QByteArray tiff = orvel::plainTIFFRepresentation(*picture);
            orvel::FileHold written = tiff.isEmpty() ? orvel::FileHold() : writeSwapFileBeside(tiff, path);
            if (const std::shared_ptr<ImageView> view = self.lock())
                view->picture().finishSwapOut(std::move(written), path, uses);
            else
                dropSwapFile(std::move(written));
        }))
        return;
    _swapping = false;
    _lastAccess = _view.now();
}

void ViewPicture::finishSwapOut(orvel::FileHold written, const QString& swapFile, quint64 uses) {
    std::lock_guard<std::mutex> held(_view._imageLock);
    _swapping = false;
    // Shown, replaced or released meanwhile: the file would be stale, or nobody's.
    const bool unchanged = uses == _pictureUses && swapFile == _swapFile && _image && !_view._oldImage && !_didSwapOut;
    // What is at the name may be replaced when it is this view's earlier swap file or no
    // running instance's (another instance may have taken the name meanwhile).
    const bool nameFree = _swapHold.holds(swapFile) || !orvel::isHeldFile(swapFile);
    if (unchanged && written.isValid() && nameFree &&
        std::rename(orvel::encodeFileName(written.path()).constData(), orvel::encodeFileName(swapFile).constData()) == 0) {
        keepSwapHold(std::move(written));
        _image.reset();
        _didSwapOut = true;
        return;
    }
    dropSwapFile(std::move(written));
    // Not written: kept in memory, tried again after another idle spell.
    if (unchanged) _lastAccess = _view.now();
}

void ImageView::flipPinnet(bool rotate) {
    {
        std::lock_guard<std::mutex> held(_imageLock);
        _isFlipped = !_isFlipped;
        if (orvel::ImagePtr picture = _picture.image()) {
            picture->setFlipped(_isFlipped);
            _picture.setImage(std::move(picture));
        }
    }
    // Outside the picture lock: the redisplay draws under it.
    if (rotate) setRotation(_rotation + 180);
    updateAndFlush();
}

QByteArray ImageView::cachedData() {
    QString path;
    {
        std::lock_guard<std::mutex> held(_lock);
        if (!_cacheFile.isEmpty()) {
            path = _cacheFile;
        } else if (_slides.files && hasThreads()) {
            std::lock_guard<std::mutex> files(_filesLock);
            if (_slides.fileIndex >= 0 && _slides.fileIndex < _slides.files->size()) path = _slides.files->at(_slides.fileIndex);
        } else if (_originalURL.isFileURL()) {
            path = _originalURL.path();
        }
    }
    return path.isEmpty() ? QByteArray() : readPictureFile(path);
}

QString ImageView::cacheFile() const {
    std::lock_guard<std::mutex> held(_lock);
    return _cacheFile;
}

bool ImageView::cachedDataIsEqualTo(const QByteArray& data) {
    const QString path = cacheFile();
    if (path.isEmpty()) return false;
    // An unchanged camera is compared at every fetch: while the cache file is the one
    // last written or read, the bytes kept from then stand for it and it is not read.
    const std::optional<CacheFileIdentity> identity = cacheFileIdentity(path);
    if (!identity) return false;
    {
        std::lock_guard<std::mutex> held(_lock);
        if (_knownCache && _knownCache->path == path && _knownCache->identity == *identity)
            return _knownCache->bytes == data;
    }
    if (!pictureFileEquals(path, data)) return false;
    // Kept only when the file was not replaced while it was read.
    if (cacheFileIdentity(path) == identity) {
        std::lock_guard<std::mutex> held(_lock);
        _knownCache = KnownCacheFile{path, *identity, data};
    }
    return true;
}

void ImageView::cacheData(const QByteArray& data) {
    std::lock_guard<std::mutex> held(_lock);
    if (_cacheFile.isEmpty() || _cacheData || _refresher.stopped()) return;
    if (data.isEmpty()) {
        removeRegularFile(_cacheFile);
        return;
    }
    _knownCache.reset();
    if (!writeUserOnlyFile(data, _cacheFile)) return;
    const QDateTime date = orvel::date(_lastModified);
    if (date.isValid()) orvel::setFileCreationDate(date, date, _cacheFile);
    if (const std::optional<CacheFileIdentity> identity = cacheFileIdentity(_cacheFile))
        _knownCache = KnownCacheFile{_cacheFile, *identity, data};
}

void ImageView::releaseCacheFile(bool force) {
    std::lock_guard<std::mutex> held(_lock);
    if (_cacheFile.isEmpty()) return;
    if (_url.isNull() || force) removeRegularFile(_cacheFile);
    _cacheFile = QString();
}

void ViewPicture::keepSwapHold(orvel::FileHold hold) {
    if (!_swapHold.isValid()) heldSwapFiles.fetch_add(1);
    _swapHold = std::move(hold);
}

void ViewPicture::releaseSwapFile() {
    std::lock_guard<std::mutex> held(_view._imageLock);
    if (_swapFile.isEmpty()) return;
    // Another running instance's file at the name stays.
    if (_swapHold.holds(_swapFile) || !orvel::isHeldFile(_swapFile)) removeRegularFile(_swapFile);
    if (_swapHold.isValid()) {
        _swapHold.release();
        heldSwapFiles.fetch_sub(1);
    }
    // Only once the file is gone may another view take the name.
    giveUpSwapFile(_swapFile);
    _swapFile = QString();
    _hasSwapFile = false;
}

void ImageView::setURL(const orvel::Url& url) {
    std::lock_guard<std::mutex> held(_lock);
    if (url == _url) return;
    _url = url;
    _originalURL = url;
    _recorder.forgetFolder();
    _volatileURL = true;
    _getURL = true;
    noteShownChange();
}

orvel::Url ImageView::currentURL() {
    std::lock_guard<std::mutex> held(_lock);
    return _url;
}

QString ImageView::modified() const {
    // The loader writes it when a new picture arrives.
    std::lock_guard<std::mutex> held(_lock);
    return _lastModified.isEmpty() ? orvel::emptyString : _lastModified;
}

quint64 ImageView::numberOfFrames() {
    std::lock_guard<std::mutex> held(_filesLock);
    return _slides.files ? quint64(_slides.files->size()) : 0;
}

bool ImageView::randomized() {
    std::lock_guard<std::mutex> held(_filesLock);
    return _slides.random.has_value();
}

void ImageView::setShadow(bool shadow) {
    if (shadow == _hasShadow) return;
    _hasShadow = shadow;
    noteShownChange();
    if (PinnetWindow* w = window()) w->setShowsShadow(shadow);
}

void ImageView::tilePinnet(bool horizontal) {
    if (horizontal)
        _tiledH = !_tiledH;
    else
        _tiledV = !_tiledV;
    _displayForm.noteTarget();
    updateAndFlush();
}

PinnetWindow* ImageView::window() const { return _window.data(); }

void ImageView::setWindow(PinnetWindow* window) {
    _window = window;
    _threadWindow = window;
}

}  // namespace glimmerdeck
