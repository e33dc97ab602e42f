// The picture view's refresh: the loader thread that waits, fetches, compares and
// decodes; the update step that installs a new picture; the run modes, slide-show
// order and stepping, and the adaptive back-off of waiting webcams.
#include "pinnet/ImageView.h"

#include "pinnet/PinnetHost.h"
#include "pinnet/WebcamDownload.h"
#include "pinnet/WorkerThreads.h"

#include "files-urls/URLConnection.h"
#include "images/ImageDrawing.h"
#include "images/ImageLoading.h"
#include "platform/Log.h"
#include "text/Dates.h"

#include <QDateTime>

#include <cstdlib>
#include <new>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace glimmerdeck {

namespace {

// A view outside a running application (a model test) still runs its threads, counted here.
WorkerThreads& threadsWithoutApplication() {
    static WorkerThreads workers;
    return workers;
}

// False when a refresh was asked for and the application, quitting, refused it.
bool countThreads(qint64 initializing, qint64 refreshing, qint64 sleeping, qint64 recording) {
    if (PinnetHost* host = PinnetHost::current())
        return host->countThreads(initializing, refreshing, sleeping, recording);
    return true;
}

// The most a waiting webcam's factor may grow: about a minute for intervals up to 5
// seconds, 5 minutes up to 30, 10 up to 60, 15 below 900, the interval itself beyond.
qint64 waitFactorCap(double interval) {
    double limit;
    if (interval <= 5.0)
        limit = 60.0;
    else if (interval <= 30.0)
        limit = 300.0;
    else if (interval <= 60.0)
        limit = 600.0;
    else if (interval < 900.0)
        limit = 900.0;
    else
        return 1;
    return qint64(limit / interval + 0.49999999);
}

constexpr double forgetRecordingFolderAfter = 900.0;

}  // namespace

bool ImageView::detachThread(std::function<void()> body) {
    if (PinnetHost* host = PinnetHost::current()) return host->detachWorker(std::move(body));
    return threadsWithoutApplication().start(std::move(body));
}

bool waitForViewThreadsOutsideApplication(std::chrono::milliseconds bound) {
    return threadsWithoutApplication().waitForAll(bound);
}

// ---- run state, main thread -------------------------------------------------------------------

bool ViewRefresher::initThreadsWithInterval(double interval, const std::optional<QStringList>& files, bool randomize,
                                        qint64 startAt, bool replay) {
    {
        std::lock_guard<std::mutex> held(_view._filesLock);
        _view._slides.files.reset();
        _view._slides.random.reset();
        // The opening loaded the first picture, so the first fetch comes one interval later.
        _lastReload = _view.now();
        _lastUpdate = _lastReload;
        if (files) {
            _view._slides.files = *files;
            _view._slides.replay = replay;
            _view._slides.fileIndex = startAt;
            if (randomize && !replay) {
                // The start file counts as shown in the first random pass.
                QStringList rest = *files;
                if (startAt >= 0 && startAt < rest.size()) rest.removeAt(startAt);
                _view._slides.random = rest;
            }
        }
    }
    _interval = interval;
    _started = false;
    countThread(true);
    if (ImageView::detachThread([self = _view.shared_from_this()] { self->refresher().loadHandler(); })) return true;
    countThread(false);
    orvel::logFormat(u"No thread to refresh %@: it stays as it is",
                     orvel::loggableText(orvel::credentialFreeText(_view.currentURL())));
    return false;
}

void ViewRefresher::startThreads() { _started = true; }

void ViewRefresher::countThread(bool starts) {
    if (starts)
        _threads.fetch_add(1);
    else
        _threads.fetch_sub(1);
    _view.noteShownChange();
}

void RefreshWaits::wakeLoader() {
    {
        std::lock_guard<std::mutex> held(lock);
        woken = true;
    }
    wake.notify_all();
}

bool RefreshWaits::waitStep(double seconds) {
    std::unique_lock<std::mutex> held(lock);
    const bool wasWoken = wake.wait_for(held, std::chrono::duration<double>(seconds), [this] { return woken; });
    woken = false;
    return !wasWoken;
}

void ViewRefresher::stop() {
    if (!hasThreads()) return;
    const bool wasRecording = _view._recorder.stop();
    _view.noteShownChange();
    if (wasRecording) countThreads(0, 0, 0, -1);
    _stopped = true;
    _view._drawEnabled = false;
    _waits.wakeLoader();
}

void ViewRefresher::setInterval(double interval) {
    _interval = interval;
    _waitFactor = -1;
    _view.noteShownChange();
    _waits.wakeLoader();
}

double ViewRefresher::interval(bool effective) const {
    const double plain = _interval.load();
    const qint64 factor = _waitFactor.load();
    if (effective && runMode() == RunModeWaiting && factor > 1) return plain * double(factor);
    return plain;
}

void ViewRefresher::setRunMode(PinnetRunMode mode, bool byUser) {
    if (mode == runMode() || !hasThreads()) return;
    if (mode == RunModeWaiting && _view.isSlideshow()) return;
    {
        std::lock_guard<std::mutex> held(_view._lock);
        _runMode = mode;
        if (byUser) _waitFactor = -1;
    }
    _view.noteShownChange();
    _waits.wakeLoader();
}

void ViewRefresher::reload() {
    {
        std::lock_guard<std::mutex> held(_view._lock);
        ++_reloadRequests;
        _reload = true;
    }
    _waits.wakeLoader();
}

void ViewRefresher::next() {
    if (canStepForward()) stepFiles(+1);
}

void ViewRefresher::previous() {
    if (canStepBackward()) stepFiles(-1);
}

void ViewRefresher::stepFiles(qint64 delta) {
    {
        std::lock_guard<std::mutex> held(_view._filesLock);
        const qint64 count = _view._slides.files->size();
        if (count == 0) return;
        // Past either end the show goes round.
        _view._slides.fileIndex = ((_view._slides.fileIndex + delta) % count + count) % count;
    }
    _view.noteShownChange();
    {
        std::lock_guard<std::mutex> held(_view._lock);
        ++_reloadRequests;
        _view._slides.dontChangeIndex = true;
        _reload = true;
    }
    _waits.wakeLoader();
}

bool ViewRefresher::canStepForward() const { return _view._slides.files.has_value() && runMode() != RunModeWaiting; }

bool ViewRefresher::canStepBackward() { return _view._slides.files.has_value() && !_view.randomized() && runMode() != RunModeWaiting; }

void ViewRefresher::setRandomized(bool randomize) {
    if (!_view.isSlideshow()) return;
    std::lock_guard<std::mutex> held(_view._filesLock);
    if (!randomize) {
        _view._slides.random.reset();
    } else if (!_view._slides.random) {
        QStringList rest = *_view._slides.files;
        const qint64 shown = _view._slides.fileIndex;
        if (shown >= 0 && shown < rest.size()) rest.removeAt(shown);
        _view._slides.random = rest;
    }
    _view.noteShownChange();
}

bool ViewRefresher::canRefresh() const {
    return _started && (_reload || runMode() != RunModeStopped) && !_stopped;
}

// ---- the loader thread ------------------------------------------------------------------------

QString ViewRefresher::chooseSlideShowFile() {
    std::lock_guard<std::mutex> held(_view._filesLock);
    QStringList& files = *_view._slides.files;
    bool advance = !_view._slides.dontChangeIndex;
    while (!files.isEmpty()) {
        qint64 index = _view._slides.fileIndex;
        if (_view._slides.random) {
            if (_view._slides.random->isEmpty()) *_view._slides.random = files;
            const qint64 n = _view._slides.random->size();
            const qint64 r = qint64(::random()) / (2147483647 / n + 1);
            const QString chosen = _view._slides.random->takeAt(r);
            index = files.indexOf(chosen);
            if (index < 0) continue;  // no longer in the list
        } else if (advance) {
            ++index;
        }
        if (index < 0 || index >= files.size()) index = 0;
        _view._slides.fileIndex = index;
        const QString path = files.at(index);
        if (ImageView::isValidFile(path)) return path;

        files.removeAt(index);
        if (files.size() <= 1) {
            _view._slides.fileIndex = 0;
            return files.isEmpty() || !ImageView::isValidFile(files.first()) ? QString() : files.first();
        }
        // In order, the file that moved into the removed place is next, without advancing.
        advance = false;
        if (index >= files.size()) index = 0;
        _view._slides.fileIndex = index;
    }
    return {};
}

void ViewRefresher::loadHandler() {
    const bool slideShow = _view._slides.files.has_value();
    // Webcams yield to the interface; slide shows keep the usual priority.
    if (!slideShow) ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 5);

    while (!_stopped) {
        quint64 servedRequests;
        if (!waitForNextFetch(slideShow, servedRequests)) break;
        finishRound(fetchOnce(slideShow), servedRequests);
    }
    countThread(false);
}

bool ViewRefresher::waitForNextFetch(bool slideShow, quint64& servedRequests) {
    const double stepDivisor = slideShow ? 20.0 : 1.0;
    // Waiting is polling in steps. A webcam sleeps until its next fetch is due in one
    // step that reload, stopping and changes of the mode or the interval cut short:
    // fifty cameras in half-second steps woke the process a hundred times a second.
    countThreads(0, 0, 1, 0);
    for (;;) {
        const double remaining = interval(true) - (_view.now() - _lastReload.value_or(_view.now()));
        double step;
        if (!_started)
            step = 1.0;
        else if (_reload)
            step = 0;
        else if (runMode() == RunModeStopped)
            step = 1.0;
        else if (remaining >= 0.5)
            step = slideShow ? 0.5 : remaining;
        else
            step = remaining > 0 ? remaining : 0;
        step /= stepDivisor;
        // A wait cut short did not sleep its step: the next round looks again. Until
        // started the loader keeps polling each second, as the window opening expects.
        double slept = step;
        if (step > 0) {
            if (_sleep)
                _sleep(step);
            else if (!_started)
                std::this_thread::sleep_for(std::chrono::duration<double>(step));
            else if (!_waits.waitStep(step))
                slept = 0;
        }

        if (_stopped) break;
        if (!_started) continue;
        if (_reload || (runMode() != RunModeStopped && slept >= remaining)) {
            _lastReload = _view.now();
            break;
        }
    }
    {
        std::lock_guard<std::mutex> held(_view._lock);
        servedRequests = _reloadRequests;
    }
    countThreads(0, 0, -1, 0);
    return !_stopped;
}

bool ViewRefresher::fetchOnce(bool slideShow) {
    const bool singleFileShow = slideShow && _view.numberOfFrames() <= 1;
    if (!canRefresh() || singleFileShow) return false;
    orvel::Url fetchURL, pageURL;
    bool scan = false;
    bool proceed = true;
    if (!slideShow) {
        std::lock_guard<std::mutex> held(_view._lock);
        fetchURL = _view._volatileURL ? _view._originalURL : _view._url;
        pageURL = _view._originalURL;
        scan = _view._volatileURL;
    } else {
        const QString path = chooseSlideShowFile();
        _view.noteShownChange();
        if (path.isNull())
            proceed = false;
        else
            fetchURL = orvel::Url::fileURLWithPath(path);
    }

    QByteArray data;
    QString lastModified;
    // A thread that waited for a refresh slot while the pinnet closed or the
    // application quit fetches nothing.
    if (proceed && countThreads(0, 1, 0, 0)) {
        orvel::Url found;
        if (!_stopped) {
            try {
                data = resourceDataForURL(fetchURL, &found, &scan, pageURL, _view._referrer, &lastModified);
            } catch (const std::bad_alloc&) {
                data.clear();  // no memory for the download: nothing new this time
            }
        }
        countThreads(0, -1, 0, 0);
        if (!slideShow) {
            std::lock_guard<std::mutex> held(_view._lock);
            _view._volatileURL = scan;
            if (_view._getURL && !found.isNull()) {
                _view._url = found;
                _view._getURL = false;
                _view.noteShownChange();
            }
        }
    }
    return takeNewPicture(slideShow, fetchURL, data, lastModified);
}

bool ViewRefresher::takeNewPicture(bool slideShow, const orvel::Url& fetchURL, const QByteArray& data,
                               const QString& lastModified) {
    bool changed = false;
    // A new picture that memory cannot hold is passed over: the pinnet keeps the one
    // it shows and tries again at the next refresh.
    try {
        if (canRefresh() && !data.isEmpty() && !_view.cachedDataIsEqualTo(data)) {
            // A pinnet that closes does not wait for its new picture's decode, nor keep it.
            const orvel::ScopedDecodingStop stopWithPinnet([this] { return _stopped.load(); });
            orvel::ImagePtr picture = ImageView::filterablePicture(
                fetchURL.isFileURL() ? orvel::initWithData(data, true) : orvel::initWithDownloadedData(data, true));
            if (picture && orvel::isReallyValid(*picture) && canRefresh()) {
                changed = true;
                _lastUpdate = _lastReload;
                {
                    std::lock_guard<std::mutex> held(_view._lock);
                    _view._lastModified = !lastModified.isEmpty()
                                        ? lastModified
                                        : orvel::descriptionWithCalendarFormat(QDateTime::currentDateTime(),
                                                                               u"%A, %d-%b-%y %H:%M:%S %Z");
                }
                _view.noteShownChange();
                if (slideShow) {
                    updateHandler(std::move(picture));
                } else {
                    detachUpdate(std::move(picture));
                    if (runMode() == RunModeWaiting && _waitFactor > 0 && interval(true) > 60.0) {
                        // The host leaves the request out in menu-extra mode.
                        if (PinnetHost* host = PinnetHost::current()) host->requestAttention();
                    }
                }
                // The first fetch after an opening from the cache file keeps the back-off.
                if (_view._cacheData)
                    _view._cacheData = false;
                else
                    _waitFactor = -1;
                _view.noteShownChange();
                _view.cacheData(data);
                // The picture mode's frame is the filtered picture the update step installs.
                _view._recorder.recordFrame(RecordingRaw, data, nullptr);
            }
        }
    } catch (const std::bad_alloc&) {
        changed = false;
    }
    return changed;
}

void ViewRefresher::finishRound(bool changed, quint64 servedRequests) {
    if (!changed) backOff();
    {
        // A reload or step asked for while this fetch ran is served by the next one.
        std::lock_guard<std::mutex> held(_view._lock);
        if (_reloadRequests == servedRequests) {
            _reload = false;
            _view._slides.dontChangeIndex = false;
        }
    }
}

void ViewRefresher::backOff() {
    if (_waitFactor > 2 && _lastUpdate && _view.now() - *_lastUpdate > forgetRecordingFolderAfter) {
        // A camera that slept this long starts a new recording folder with its next frame.
        std::lock_guard<std::mutex> held(_view._lock);
        _view._recorder.forgetFolder();
    }
    _waitFactor = std::min(_waitFactor.load() + 1, waitFactorCap(_interval));
    _view.noteShownChange();
}

void ViewRefresher::detachUpdate(orvel::ImagePtr image) {
    // Frames are installed in the order they arrived: one update thread at a time.
    while (_threads.load() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Counted before it starts, so the window is never freed under it. Without a
    // thread the picture is dropped, as an undecodable one would be.
    countThread(true);
    if (!ImageView::detachThread([self = _view.shared_from_this(), image = std::move(image)]() mutable {
            try {
                self->refresher().updateHandler(std::move(image));
            } catch (const std::bad_alloc&) {
                // No memory to prepare the new picture: the pinnet keeps the one it shows.
            }
            self->refresher().countThread(false);
        }))
        countThread(false);
}

// ---- the update step --------------------------------------------------------------------------

void ViewRefresher::updateHandler(orvel::ImagePtr image) {
    {
        std::lock_guard<std::mutex> held(_view._filterList.lock());
        image = _view._filterList.applyFiltersOnImage(std::move(image));
    }
    PinnetWindow* window = _view._threadWindow.load();
    // Before the picture lock: drawing waits for that lock, and preparing a large
    // picture takes a while.
    if (image) _view._displayForm.prepare(*image);
    orvel::ImagePtr frame;
    {
        std::lock_guard<std::mutex> held(_view._imageLock);
        // The window's visibility is the main thread's to ask; a view drawn in a window
        // cross-fades.
        if (_view._fade && window && _view._drawEnabled)
            _view.setOldImage(_view._picture.image(), _view.size());
        else
            _view.releaseOldImage();
        _view.setImage(std::move(image), _view._isFlipped);
        // Copied here, encoded outside the lock that painting takes.
        if (_view._recorder.recording() == RecordingPicture && _view._picture.inMemory())
            frame = _view._picture.inMemory()->copy();
        // Counted and marked for resizing under the picture lock, so that whoever sees
        // the new picture also sees them.
        if (!_view._slides.files) {
            std::lock_guard<std::mutex> files(_view._filesLock);
            _view._slides.fileIndex = _view._slides.fileIndex + 1;
        }
        _view.noteShownChange();
        _view._adaptSize = true;
    }
    if (frame) _view._recorder.recordFrame(RecordingPicture, QByteArray(), std::move(frame));
    if (window) {
        if (PinnetHost* host = PinnetHost::current()) host->markForUpdate(window, true);
    }
}

}  // namespace glimmerdeck
