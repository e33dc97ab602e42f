// The picture loader threads, the stop of close-all, the thread counters and the
// workers: what every way of opening a picture hands its record to.
#include "opening/PictureLoaders.h"

#include "opening/EarlyPictures.h"
#include "opening/WindowRegistry.h"
#include "pinnet/ImageView.h"
#include "pinnet/WebcamDownload.h"
#include "settings/Preferences.h"

#include "files-urls/DirectoryListings.h"
#include "files-urls/FilePaths.h"
#include "files-urls/URLConnection.h"
#include "files-urls/URLConstruction.h"
#include "images/ImageDataChecks.h"
#include "images/ImageLoading.h"
#include "platform/FileNames.h"
#include "platform/Log.h"
#include "text/Dates.h"
#include "text/PathStrings.h"
#include "text/Sorting.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace glimmerdeck {

namespace {

// Folders already walked, by device and inode: links may lead back into the tree
// (two links to "." alone would double the walk at every level).
using WalkedFolders = std::set<std::pair<dev_t, ino_t>>;

struct FolderWalk {
    FolderWalk(QString inside, const std::function<bool()>& stopped) : inside(std::move(inside)), stopped(stopped) {}

    const QString inside;  // when not null, the resolved folder every entry must lie in
    const std::function<bool()>& stopped;
    QStringList files;
    WalkedFolders walked;
    bool ended = false;  // stopped, or at the bound of files
    bool beyondDepth = false;  // a folder lay deeper than the walk goes

    bool endsHere() {
        if (!ended) ended = files.size() >= MaxSlideShowFiles || (stopped && stopped());
        return ended;
    }
};

// The folder's files, then its folders' in turn. The folder is resolved already, so an
// entry needs resolving only when it is a link itself: a walk over a slow or network disk
// asks one status of each entry, and looks at the stop between entries.
void collectFiles(const QString& folder, int depth, FolderWalk& walk) {
    if (depth > MaxSlideShowDepth) {
        walk.beyondDepth = true;
        return;
    }
    struct stat st {};
    if (::stat(orvel::encodeFileName(folder).constData(), &st) != 0 || !walk.walked.insert({st.st_dev, st.st_ino}).second)
        return;
    QStringList folders;
    for (const QString& listed : orvel::directoryContentsAtPath(folder, true, false)) {
        if (walk.endsHere()) return;
        if (::lstat(orvel::encodeFileName(listed).constData(), &st) != 0) continue;
        QString path = listed;
        if (S_ISLNK(st.st_mode)) {
            path = orvel::resolveLink(listed);
            // A link that leads nowhere is no entry.
            if (::stat(orvel::encodeFileName(path).constData(), &st) != 0) continue;
        }
        if (!walk.inside.isNull() && !orvel::pathIsInDirectory(path, walk.inside)) continue;
        if (S_ISDIR(st.st_mode))
            folders.append(path);
        else
            walk.files.append(path);
    }
    for (const QString& sub : folders) {
        if (walk.endsHere()) return;
        collectFiles(sub, depth + 1, walk);
    }
}

}  // namespace

QStringList slideShowFilesAtPath(const QString& folder, bool onlyInside, const std::function<bool()>& stopped,
                                 bool* beyondDepth) {
    const QString root = orvel::resolveLink(folder);
    FolderWalk walk(onlyInside ? root : QString(), stopped);
    collectFiles(root, 0, walk);
    if (beyondDepth) *beyondDepth = walk.beyondDepth;
    return std::move(walk.files);
}

qsizetype randomIndex(long value, qsizetype count) {
    if (count <= 0) return 0;
    return qsizetype(value / (2147483647L / long(count) + 1));
}

namespace {

// A remote source is tried this often, or for this long, before the load fails.
constexpr int MaxRemoteAttempts = 3;
constexpr double MaxRemoteSeconds = 60.0;

}  // namespace

PictureLoaders::PictureLoaders(WindowRegistry& registry, Hooks hooks) : _registry(registry), _hooks(std::move(hooks)) {
    orvel::setImageDecoderAdmission([admission = _admission, refusing = _refusingMemory](qint64 bytes) {
        return admitDecoder(admission, refusing, bytes);
    });
}

PictureLoaders::~PictureLoaders() { orvel::setImageDecoderAdmission(nullptr); }

bool PictureLoaders::loadState(const PinnetStateRef& state, const orvel::PastedPicture& pasted) {
    if (!state) return false;
    atLoaderStage(LoaderStage::Requested);
    {
        std::lock_guard guard(_registry.mutex());
        (*state)[StateKey::Open] = true;
        // The first request onto an empty desktop starts the cascade again.
        if (_counters.nThreadsInit() == 0 && _registry.windows().isEmpty() && _registry.viewsToOpen().isEmpty())
            _registry.cascade().restart();
    }
    setNumberOfThreadsInitializing(1, 0, 0, 0);

    std::shared_ptr<RunningLoad> running;
    {
        std::lock_guard loading(_loadLock);
        // The requests waiting that idle loaders are about to take count as running.
        const qint64 handedOver = std::min(_idleLoaders, qint64(_loadsWaiting.size()));
        const bool idleLoader = _idleLoaders > qint64(_loadsWaiting.size());
        if (qint64(_loadsRunning.size()) + handedOver >= maxLoadersInitializing || idleLoader) {
            _loadsWaiting.push_back({state, pasted});
            if (idleLoader) _requestWaiting.notify_one();
            return true;
        }
        running = std::make_shared<RunningLoad>();
        running->stopCount = _stopCount.load();
        _loadsRunning.push_back(running);
    }
    if (detachWorker([this, request = LoadRequest{state, pasted}, running]() mutable {
            runLoads(std::move(request), std::move(running));
        }))
        return true;

    // No thread: the request ends as a failed load, answered to the caller.
    bool exiting;
    {
        std::lock_guard loading(_loadLock);
        std::erase(_loadsRunning, running);
        exiting = running->exiting;
    }
    if (exiting) _counters.addThreadsExiting(-1);
    const QString url = copyRecord(state).value(StateKey::URL).toString();
    failLoad(state, url.isEmpty() ? orvel::Url() : orvel::URLWithStringOrPath(url));
    return false;
}

qsizetype PictureLoaders::loadsWaiting() const {
    std::lock_guard loading(_loadLock);
    return qsizetype(_loadsWaiting.size());
}

qint64 PictureLoaders::pinnetsToOpen() {
    std::lock_guard guard(_registry.mutex());
    // Waiting requests count as initializing from the start.
    return _counters.nThreadsInit() + qint64(_registry.viewsToOpen().size());
}

qint64 PictureLoaders::idleLoaders() const {
    std::lock_guard loading(_loadLock);
    // A request handed to a loader that has not woken yet keeps it at work.
    return std::max<qint64>(0, _idleLoaders - qint64(_loadsWaiting.size()));
}

void PictureLoaders::stopLingering() {
    {
        std::lock_guard loading(_loadLock);
        _lingering = false;
    }
    _requestWaiting.notify_all();
}

void PictureLoaders::runLoads(LoadRequest request, std::shared_ptr<RunningLoad> running) {
    for (;;) {
        loadHandler(request.state, request.pasted, running->stopCount);
        // What the request holds (a pasted picture) is not kept while the thread waits.
        request = LoadRequest{};
        {
            std::unique_lock loading(_loadLock);
            std::erase(_loadsRunning, running);
            if (running->exiting) _counters.addThreadsExiting(-1);
            if (_loadsWaiting.empty() && _lingering) {
                // The next request of a burst comes to this thread rather than to a new one.
                ++_idleLoaders;
                _requestWaiting.wait_for(loading, _linger.load(), [this] { return !_loadsWaiting.empty() || !_lingering; });
                --_idleLoaders;
            }
            if (_loadsWaiting.empty()) return;
            // The next request is served on this thread: waiting ones never need a new one.
            request = std::move(_loadsWaiting.front());
            _loadsWaiting.pop_front();
            running = std::make_shared<RunningLoad>();
            running->stopCount = _stopCount.load();
            _loadsRunning.push_back(running);
        }
    }
}

void PictureLoaders::endLoad(const PinnetStateRef& state) {
    setNumberOfThreadsInitializing(-1, 0, 0, 0);
    std::lock_guard guard(_registry.mutex());
    (*state)[StateKey::Open] = false;
}

void PictureLoaders::failLoad(const PinnetStateRef& state, const orvel::Url& url) {
    endLoad(state);
    reportFailedLoad(url);
}

void PictureLoaders::reportFailedLoad(const orvel::Url& url) {
    if (!url.isNull()) orvel::logFormat(u"Failed: %@", orvel::loggableText(orvel::credentialFreeText(url)));
    if (_hooks.beep) _hooks.beep();
}

QDateTime PictureLoaders::stopTime() const {
    std::lock_guard guard(_stopLock);
    return _stop;
}

void PictureLoaders::recordStopTime() {
    std::deque<LoadRequest> dropped;
    {
        std::lock_guard loading(_loadLock);
        {
            std::lock_guard guard(_stopLock);
            _stop = QDateTime::currentDateTimeUtc();
            _stopCount.fetch_add(1);
        }
        // The loaders still opening pictures will give up; until they end they count as
        // exiting, each once however many close-alls they see.
        for (const std::shared_ptr<RunningLoad>& running : _loadsRunning) {
            if (running->exiting) continue;
            running->exiting = true;
            _counters.addThreadsExiting(1);
        }
        dropped.swap(_loadsWaiting);
    }
    for (const LoadRequest& request : dropped) endLoad(request.state);
    // Views their loaders prepared before now never open.
    std::lock_guard guard(_registry.mutex());
    _registry.dropQueuedViews();
}

void PictureLoaders::closeAllPinnets() {
    // First the stop: loaders still opening a picture give up, and what they queued never opens.
    recordStopTime();
    _registry.terminateAll();
}

bool PictureLoaders::setNumberOfThreadsInitializing(qint64 initializing, qint64 refreshing, qint64 sleeping,
                                                    qint64 recording) {
    const bool granted = _counters.setNumberOfThreadsInitializing(initializing, refreshing, sleeping, recording);
    if (initializing > 0 && _hooks.showProcesses) _hooks.showProcesses();
    return granted;
}

void PictureLoaders::stopAll(std::chrono::milliseconds bound) {
    recordStopTime();
    stopLingering();
    // A fetch on a server that stalls would hold its thread up to the download's own
    // bounds: the threads could not end within ours.
    setWebcamDownloadsCancelled(true);
    // Nor would a decode of a large or crafted picture.
    orvel::setImageDecodingCancelled(true);
    _counters.releaseWaiters();
    _workersStopped = _workers.waitForAll(bound);
    if (!_workersStopped)
        orvel::logFormat(u"%lld worker threads did not end within %lld ms", _workers.running(), qint64(bound.count()));
}

void PictureLoaders::loadHandler(const PinnetStateRef& state, const orvel::PastedPicture& pasted, quint64 stopCount) {
    // A picture too large for the memory left fails as an undecodable one does; the
    // application and the other loads go on.
    orvel::Url url;
    LoadEnd end;
    try {
        end = loadPicture(state, pasted, stopCount, url);
    } catch (const std::bad_alloc&) {
        end = stoppedSince(stopCount) ? LoadEnd::Silent : LoadEnd::Failed;
    }
    try {
        switch (end) {
        case LoadEnd::Queued: setNumberOfThreadsInitializing(-1, 0, 0, 0); break;
        case LoadEnd::Silent: endLoad(state); break;
        case LoadEnd::Failed: failLoad(state, url); break;
        }
    } catch (const std::bad_alloc&) {
        // Counted off already (the first step of each end); the line may be missing.
        if (_hooks.beep) _hooks.beep();
    }
}

// What one load works on: the copy of its record and the values read from it, the
// slide show's files, and what the last fetch brought.
struct PictureLoaders::Load {
    quint64 stopCount = 0;  // the close-alls seen at the start
    PinnetState record;
    orvel::Url originalURL;
    PinnetStateValues values;
    double interval = 0;
    bool randomized = false;
    qint64 runMode = 0;
    bool isFolder = false, existsLocally = false;
    QStringList files;
    qsizetype fileIndex = 0;
    double startSeconds = 0;
    bool scan = true;
    QString cacheFile;
    bool cacheTried = false;
    int failures = 0;
    QByteArray data;
    // A local file's picture of a format decoded in the decoder process, planned from the
    // file: `data` stays empty (see readLocalFile).
    std::optional<orvel::DecodingPlan> filePlan;
    bool fromCache = false;
    QString lastModified;
    orvel::ImagePtr image;
    PictureAdmission::ReservationPtr admitted;
    bool refused = false;  // no room in memory: trying again would not help
};

PictureLoaders::LoadEnd PictureLoaders::loadPicture(const PinnetStateRef& state, const orvel::PastedPicture& pasted,
                                                    quint64 stopCount, orvel::Url& currentURL) {
    // A close-all since the start stops the decode under way too (the decoder process is
    // killed at once).
    const orvel::ScopedDecodingStop stopWithCloseAll([this, stopCount] { return stoppedSince(stopCount); });
    Load load;
    load.stopCount = stopCount;
    load.startSeconds = ImageView::steadySeconds();
    load.record = copyRecord(state);
    if (!readValues(load)) return LoadEnd::Failed;
    currentURL = load.originalURL;
    if (const std::optional<LoadEnd> end = readSlideShowFiles(load)) return *end;
    if (const std::optional<LoadEnd> end = fetchPicture(load, pasted, stopCount, currentURL)) return *end;

    // Sizes and fading follow the kind of pinnet: local pictures (and pasted ones), or
    // remote pictures and replays.
    const bool isLocal = load.originalURL.isNull() || (load.existsLocally && !load.values.replay);
    const Placement placement = placePicture(load, isLocal);
    // A window less than a pixel wide or high never maps: a picture so thin that its other
    // side makes it that (1 x 65000 shrunk to the screen) fails as one that does not decode.
    if ((placement.size.width() < 1) != (placement.size.height() < 1)) return LoadEnd::Failed;
    queueOrDrop(viewToOpen(state, load, placement, isLocal, currentURL), stopCount);
    return LoadEnd::Queued;
}

PinnetState PictureLoaders::copyRecord(const PinnetStateRef& state) {
    // The record may be a favorite the main thread also reads: it is read under the
    // registry lock, and only the copy is used from then on.
    std::lock_guard guard(_registry.mutex());
    return *state;
}

bool PictureLoaders::readValues(Load& load) {
    const QString urlText = load.record.value(StateKey::URL).toString();
    // A location longer than any a person gives names no picture of theirs: the load
    // fails, its line cut as every logged text is.
    if (urlText.size() > MaxStateURLLength) {
        orvel::logFormat(u"Failed: %@", orvel::loggableText(urlText));
        return false;
    }
    load.originalURL = urlText.isEmpty() ? orvel::Url() : orvel::URLWithStringOrPath(urlText);
    load.values = readPinnetState(load.record, load.originalURL.isFileURL());
    // Intervals come from state files too; one that is no number means none.
    load.interval = std::isnan(load.values.interval) ? 0 : load.values.interval;
    load.randomized = load.values.randomized;
    load.runMode = load.values.runMode;
    return true;
}

std::optional<PictureLoaders::LoadEnd> PictureLoaders::readSlideShowFiles(Load& load) {
    if (!load.originalURL.isFileURL()) return std::nullopt;
    const QString path = load.originalURL.path();
    const QString resolved = orvel::resolveLink(path);
    struct stat st {};
    load.existsLocally = ::stat(orvel::encodeFileName(resolved).constData(), &st) == 0;
    if (!load.existsLocally) {
        // Nothing there says nothing; something there that cannot be reached fails.
        const bool missing = ::stat(orvel::encodeFileName(path).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
        return missing ? LoadEnd::Silent : LoadEnd::Failed;
    }
    load.isFolder = S_ISDIR(st.st_mode);
    if (!load.isFolder) return std::nullopt;
    const bool replay = load.values.replay;
    bool beyondDepth = false;
    load.files =
        slideShowFilesAtPath(resolved, replay, [&] { return stoppedSince(load.stopCount); }, &beyondDepth);
    // A walk that quitting or close-all cut short opens nothing, and an empty folder
    // nothing either; one whose files lie deeper than the walk goes fails.
    if (stoppedSince(load.stopCount)) return LoadEnd::Silent;
    if (load.files.isEmpty()) return beyondDepth ? LoadEnd::Failed : LoadEnd::Silent;
    const Preferences& preferences = Preferences::sharedPreferences();
    if (load.interval > 0) {
        // A saved slide show or replay keeps its order and run mode.
    } else if (replay) {
        load.interval = preferences.replayInterval();
        load.randomized = false;
    } else {
        load.interval = preferences.slideInterval();
        load.randomized = preferences.slideOrder() == 0;
        load.runMode = RunModeStopped;
    }
    if (!load.randomized) {
        std::sort(load.files.begin(), load.files.end(),
                  [](const QString& a, const QString& b) { return orvel::sortAscending(a, b) < 0; });
    }
    return std::nullopt;
}

std::optional<PictureLoaders::LoadEnd> PictureLoaders::fetchPicture(Load& load, const orvel::PastedPicture& pasted,
                                                                    quint64 stopCount, orvel::Url& currentURL) {
    load.cacheFile = cachedPath(load.originalURL);
    for (;;) {
        const bool decodeLocally = readSource(load, currentURL);

        // Close-all after this thread started: give up without a word. The exit count
        // is left by the loader's end, whichever way it ends.
        if (stoppedSince(stopCount)) return LoadEnd::Silent;
        atLoaderStage(LoaderStage::Decode);
        if (decodePicture(load, pasted, decodeLocally)) return std::nullopt;
        // A file of a slide show that does not decode leaves it: the show opens with the
        // first that does. One that memory has no room for ends the show's opening:
        // the next would only be read and sized to be refused as well.
        if (load.isFolder && hasRead(load) && !load.refused) {
            load.files.removeAt(load.fileIndex);
            continue;
        }

        const bool remote = !load.originalURL.isNull() && !load.existsLocally;
        if (remote && !load.refused && ++load.failures < MaxRemoteAttempts &&
            ImageView::steadySeconds() - load.startSeconds < MaxRemoteSeconds)
            continue;
        atLoaderStage(LoaderStage::Failing);
        // A loader told to give up says nothing, however it ends.
        if (stoppedSince(stopCount)) return LoadEnd::Silent;
        return LoadEnd::Failed;
    }
}

bool PictureLoaders::hasRead(const Load& load) { return !load.data.isEmpty() || load.filePlan.has_value(); }

void PictureLoaders::readLocalFile(Load& load, const QString& path) {
    const auto stop = [&] { return stoppedSince(load.stopCount); };
    // A picture of a format decoded in the decoder process goes there straight from its
    // file: the loader never holds its bytes beside the decoder's copy.
    load.filePlan = orvel::planDecodingFile(path, MaxPictureFileBytes, stop);
    if (!load.filePlan) load.data = readPictureFile(path, stop);
}

bool PictureLoaders::readSource(Load& load, orvel::Url& currentURL) {
    load.data.clear();
    load.filePlan.reset();
    load.fromCache = false;
    load.lastModified.clear();
    bool decodeLocally = true;
    if (load.isFolder) {
        // A file refused by its name, or that reads nothing (empty, a pipe, unreadable),
        // leaves the show; the next one is tried.
        while (!load.files.isEmpty() && !stoppedSince(load.stopCount)) {
            load.fileIndex = load.randomized ? randomIndex(::random(), load.files.size()) : 0;
            if (ImageView::isValidFile(load.files[load.fileIndex])) {
                readLocalFile(load, load.files[load.fileIndex]);
                if (hasRead(load)) break;
            }
            load.files.removeAt(load.fileIndex);
        }
    } else if (!load.originalURL.isNull()) {
        atLoaderStage(LoaderStage::Download);
        // A picture downloaded before opens from its cache file without the network;
        // a cache file that failed to decode is not tried again.
        if (!load.cacheFile.isEmpty() && !load.cacheTried && QFileInfo(load.cacheFile).size() > 0) {
            load.cacheTried = true;
            load.data = readPictureFile(load.cacheFile);
            load.fromCache = !load.data.isEmpty();
            // A cached download's bytes came from the network: they are read as a download's.
            if (load.fromCache) decodeLocally = false;
        }
        if (!load.fromCache) {
            if (currentURL.isFileURL()) {
                load.scan = false;
                // The command line's first picture may have been read while the
                // application was starting.
                if (std::optional<EarlyPictures::Picture> early = EarlyPictures::take(currentURL.path())) {
                    load.data = std::move(early->data);
                    load.image = std::move(early->image);
                } else {
                    readLocalFile(load, currentURL.path());
                }
            } else {
                const QString& referrer = load.values.referrer;
                const QString sentReferrer = referrer.isEmpty() ? currentURL.absoluteString() : referrer;
                // The picture a page names is kept apart from the URL fetched, whose
                // address is the referrer of that picture's request.
                orvel::Url found;
                load.data = resourceDataForURL(currentURL, &found, &load.scan, load.originalURL, sentReferrer,
                                               &load.lastModified);
                if (!found.isNull()) currentURL = found;
            }
            decodeLocally = currentURL.isFileURL();
        }
    }
    return decodeLocally;
}

bool PictureLoaders::admitPicture(Load& load, QSize pixels, qint64 bytes) {
    load.admitted.reset();
    load.admitted = _admission.admit(bytes);
    if (load.admitted) {
        _refusingMemory->store(false);
        return true;
    }
    load.refused = true;
    if (!_refusingMemory->exchange(true)) {
        orvel::logFormat(u"%@: a picture of %lld x %lld pixels, and those after it that do not fit, are not opened",
                         memoryShortage(_admission.lastFigures(), _admission.reservedBytes() + bytes,
                                        _admission.reservedPictures() + 1),
                         qint64(pixels.width()), qint64(pixels.height()));
    }
    return false;
}

std::shared_ptr<void> PictureLoaders::admitDecoder(PictureAdmission admission,
                                                   const std::shared_ptr<std::atomic<bool>>& refusing, qint64 bytes) {
    // An admitted query does not end the refusals: only a picture admitted does.
    if (PictureAdmission::ReservationPtr admitted = admission.admit(bytes)) return admitted;
    if (!refusing->exchange(true)) {
        orvel::logFormat(u"%@: a picture whose size is still to be read, and those after it that do not fit, are not "
                         u"opened",
                         memoryShortage(admission.lastFigures(), admission.reservedBytes() + bytes,
                                        admission.reservedPictures() + 1));
    }
    return nullptr;
}

void PictureLoaders::decodeRead(Load& load, orvel::PictureSource source) {
    if (load.filePlan) {
        // Planned from its file: admitted, then decoded from the copy handed over, which
        // goes with the decode.
        const orvel::DecodingPlan plan = *std::exchange(load.filePlan, std::nullopt);
        plan.endQueryAdmission();
        if (plan.isValid() && admitPicture(load, plan.size(), pictureBytes(plan.size(), 0, plan.workingBytes())))
            load.image = orvel::initWithPlan(plan, true);
    } else {
        decodeAdmitted(load, load.data, source);
    }
}

void PictureLoaders::decodeAdmitted(Load& load, const QByteArray& data, orvel::PictureSource source) {
    // Admitted from the size its header declares, with the decoder's working memory,
    // before a pixel is decoded. A download that is no whole bitmap reaches no decoder,
    // not even to be sized: it fails here.
    // Sized once: the plan carries what the size query found (and the copy of the bytes
    // a decoder process reads) to the decode.
    if (data.isEmpty()) return;
    const orvel::DecodingPlan plan = orvel::planDecoding(data, source);
    plan.endQueryAdmission();
    if (plan.isValid() && admitPicture(load, plan.size(), pictureBytes(plan.size(), data.size(), plan.workingBytes())))
        load.image = source == orvel::PictureSource::File ? orvel::initWithData(data, true, plan)
                                                          : orvel::initWithDownloadedData(data, true, plan);
}

bool PictureLoaders::decodePicture(Load& load, const orvel::PastedPicture& pasted, bool decodeLocally) {
    if (load.image) {
        // Read and decoded early: its raster is in the figures already, and only what
        // its pinnet adds is reserved.
        if (!load.admitted && !admitPicture(load, load.image->size().toSize(), pendingPinnetBytes())) load.image.reset();
    } else if (!load.originalURL.isNull()) {
        decodeRead(load, decodeLocally ? orvel::PictureSource::File : orvel::PictureSource::Download);
    } else {
        // The clipboard's picture, gathered on the main thread and decoded here as a local
        // file's is: its bytes, else its file's, else its raster (as
        // orvel::initWithPastedPicture tries them).
        decodeAdmitted(load, pasted.data, orvel::PictureSource::File);
        if (!load.image && !load.refused && !pasted.file.isEmpty()) {
            readLocalFile(load, pasted.file);
            decodeRead(load, orvel::PictureSource::File);
        }
        if (!load.image && !load.refused && !pasted.raster.isNull() &&
            admitPicture(load, pasted.raster.size(), pictureBytes(pasted.raster.size(), 0)))
            load.image = orvel::initWithBitmap(pasted.raster, true);
    }
    load.image = ImageView::filterablePicture(std::move(load.image));
    if (load.image && orvel::isReallyValid(*load.image)) {
        // Decoded, the raster shows in the process's figures: it is not counted twice.
        if (load.admitted) load.admitted->settle(pendingPinnetBytes());
        return true;
    }
    load.image.reset();
    return false;
}

Placement PictureLoaders::placePicture(const Load& load, bool isLocal) {
    PlacementRequest request;
    request.size = load.image->size();
    request.pixelSize = orvel::pixelSize(*load.image);
    request.aspectRatio = orvel::aspectRatio(*load.image);
    readSavedGeometry(load.record, request);
    request.isLocal = isLocal;
    const Placement placement = _hooks.place(request);
    atLoaderStage(LoaderStage::Placed);
    return placement;
}

ViewToOpen PictureLoaders::viewToOpen(const PinnetStateRef& state, Load& load, const Placement& placement,
                                      bool isLocal, const orvel::Url& currentURL) {
    ViewToOpen toOpen{
        .state = state,
        .runMode = PinnetRunMode(load.runMode),
        .randomized = load.randomized,
        .interval = float(load.interval),
        .origin = placement.origin,
        .size = placement.size,
        .fileIndex = load.fileIndex,
        .admitted = load.admitted,
    };
    if (load.isFolder) toOpen.files = load.files;

    if (load.values.flipped) load.image->setFlipped(true);

    // The view is built before the registry lock is taken, so the timer never waits for
    // the first filter pass; what it needs of the record was copied under the lock.
    const PinnetStateValues& values = load.values;
    const Preferences& preferences = Preferences::sharedPreferences();
    const bool fading = values.fading.value_or(preferences.fadingLocal(isLocal, values.replay));
    const double duration = values.fadingDuration.value_or(preferences.fadingIntervalLocal(isLocal, values.replay));
    const QString viewReferrer = !values.referrer.isEmpty() ? values.referrer : currentURL.absoluteString();
    toOpen.view = ImageView::initWithSize(
        placement.viewSize, load.image, load.originalURL.isNull() ? QByteArray() : load.data, load.fromCache,
        currentURL, load.originalURL, load.scan, viewReferrer, load.lastModified, values.filterList, fading, duration,
        values.tileHorizontal, values.tileVertical);
    return toOpen;
}

void PictureLoaders::queueOrDrop(ViewToOpen toOpen, quint64 stopCount) {
    // A close-all since the start: the view never opens. Checked under the registry
    // lock, where close-all drops the views already queued.
    std::lock_guard guard(_registry.mutex());
    if (stoppedSince(stopCount)) {
        (*toOpen.state)[StateKey::Open] = false;
    } else {
        _registry.queueViewToOpen(std::move(toOpen));
    }
}

}  // namespace glimmerdeck
