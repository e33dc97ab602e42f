// The picture loader thread: one per picture being opened. It finds the picture's
// source (a file, a folder played as a slide show, a cached or downloaded remote
// picture, the clipboard's picture), decodes the first picture, places the new pinnet
// and queues its view for the timer, which opens the window.
#include "opening/PictureLoaders.h"

#include "opening/EarlyPictures.h"
#include "pinnet/ImageView.h"
#include "pinnet/WebcamDownload.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "files-urls/DirectoryListings.h"
#include "files-urls/FilePaths.h"
#include "files-urls/URLConnection.h"
#include "files-urls/URLConstruction.h"
#include "images/ImageLoading.h"
#include "platform/Log.h"
#include "text/Dates.h"
#include "text/PathStrings.h"
#include "text/Sorting.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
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

// `inside`, when not null, is the resolved folder every entry must lie in.
void collectFiles(const QString& folder, int depth, const QString& inside, QStringList& files,
                  WalkedFolders& walked) {
    if (depth > MaxSlideShowDepth) return;
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !walked.insert({st.st_dev, st.st_ino}).second)
        return;
    const auto allowed = [&inside](const QString& path) {
        return inside.isNull() || orvel::pathIsInDirectory(path, inside);
    };
    for (const QString& file : orvel::directoryFilesAtPath(folder, true, true)) {
        if (files.size() >= MaxSlideShowFiles) return;
        if (allowed(file)) files.append(file);
    }
    for (const QString& sub : orvel::directoryFoldersAtPath(folder, true, true)) {
        if (files.size() >= MaxSlideShowFiles) return;
        if (allowed(sub)) collectFiles(sub, depth + 1, inside, files, walked);
    }
}

}  // namespace

QStringList slideShowFilesAtPath(const QString& folder, bool onlyInside) {
    QStringList files;
    WalkedFolders walked;
    const QString root = orvel::resolveLink(folder);
    collectFiles(root, 0, onlyInside ? root : QString(), files, walked);
    return files;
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

bool PinnetDelegate::loadState(const PinnetStateRef& state, const QImage& pasted) {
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
        if (qint64(_loadsRunning.size()) >= maxLoadersInitializing) {
            _loadsWaiting.push_back({state, pasted});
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
    PinnetState record;
    {
        std::lock_guard guard(_registry.mutex());
        record = *state;
    }
    const QString url = record.value(StateKey::URL).toString();
    failLoad(state, url.isEmpty() ? orvel::Url() : orvel::URLWithStringOrPath(url));
    return false;
}

qsizetype PinnetDelegate::loadsWaiting() const {
    std::lock_guard loading(_loadLock);
    return qsizetype(_loadsWaiting.size());
}

qint64 PinnetDelegate::pinnetsToOpen() {
    std::lock_guard guard(_registry.mutex());
    // Waiting requests count as initializing from the start.
    return _counters.nThreadsInit() + qint64(_registry.viewsToOpen().size());
}

void PinnetDelegate::runLoads(LoadRequest request, std::shared_ptr<RunningLoad> running) {
    for (;;) {
        loadHandler(request.state, request.pasted, running->stopCount);
        bool exiting;
        {
            std::lock_guard loading(_loadLock);
            std::erase(_loadsRunning, running);
            exiting = running->exiting;
            if (exiting) _counters.addThreadsExiting(-1);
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

void PinnetDelegate::endLoad(const PinnetStateRef& state) {
    setNumberOfThreadsInitializing(-1, 0, 0, 0);
    std::lock_guard guard(_registry.mutex());
    (*state)[StateKey::Open] = false;
}

void PinnetDelegate::failLoad(const PinnetStateRef& state, const orvel::Url& url) {
    endLoad(state);
    reportFailedLoad(url);
}

void PinnetDelegate::reportFailedLoad(const orvel::Url& url) {
    if (!url.isNull()) orvel::logFormat(u"Failed: %@", orvel::loggableText(orvel::credentialFreeText(url)));
    requestBeep();
}

void PinnetDelegate::loadHandler(const PinnetStateRef& state, const QImage& pasted, quint64 stopCount) {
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
        requestBeep();
    }
}

PinnetDelegate::LoadEnd PinnetDelegate::loadPicture(const PinnetStateRef& state, const QImage& pasted,
                                                    quint64 stopCount, orvel::Url& currentURL) {
    const double startSeconds = ImageView::steadySeconds();

    // The record may be a favorite the main thread also reads: it is read under the
    // registry lock, and only the copy is used from then on.
    PinnetState record;
    {
        std::lock_guard guard(_registry.mutex());
        record = *state;
    }

    const QString urlText = record.value(StateKey::URL).toString();
    // A location longer than any a person gives names no picture of theirs: the load
    // fails, its line cut as every logged text is.
    if (urlText.size() > MaxStateURLLength) {
        orvel::logFormat(u"Failed: %@", orvel::loggableText(urlText));
        return LoadEnd::Failed;
    }
    const orvel::Url originalURL = urlText.isEmpty() ? orvel::Url() : orvel::URLWithStringOrPath(urlText);
    const PinnetStateValues values = readPinnetState(record, originalURL.isFileURL());
    const Preferences& preferences = Preferences::sharedPreferences();

    currentURL = originalURL;
    bool scan = true;
    // Intervals come from state files too; one that is no number means none.
    double interval = std::isnan(values.interval) ? 0 : values.interval;
    bool randomized = values.randomized;
    bool replay = values.replay;
    qint64 runMode = values.runMode;

    bool isFolder = false, existsLocally = false;
    QStringList files;
    if (originalURL.isFileURL()) {
        const QFileInfo info(orvel::resolveLink(originalURL.path()));
        existsLocally = info.exists();
        if (!existsLocally) return LoadEnd::Silent;
        isFolder = info.isDir();
        if (isFolder) {
            files = slideShowFilesAtPath(info.filePath(), replay);
            if (files.isEmpty()) return LoadEnd::Silent;
            if (interval > 0) {
                // A saved slide show or replay keeps its order and run mode.
            } else if (replay) {
                interval = preferences.replayInterval();
                randomized = false;
            } else {
                interval = preferences.slideInterval();
                randomized = preferences.slideOrder() == 0;
                runMode = RunModeStopped;
            }
            if (!randomized) {
                std::sort(files.begin(), files.end(),
                          [](const QString& a, const QString& b) { return orvel::sortAscending(a, b) < 0; });
            }
        }
    }

    const QString& referrer = values.referrer;
    const QString cacheFile = cachedPath(originalURL);
    bool cacheTried = false;
    int failures = 0;
    qsizetype fileIndex = 0;
    QByteArray data;
    bool fromCache = false;
    QString lastModified;
    orvel::ImagePtr image;

    for (;;) {
        data.clear();
        fromCache = false;
        lastModified.clear();
        bool decodeLocally = true;
        if (isFolder) {
            while (!files.isEmpty()) {
                fileIndex = randomized ? randomIndex(::random(), files.size()) : 0;
                if (ImageView::isValidFile(files[fileIndex])) {
                    data = readPictureFile(files[fileIndex]);
                    break;
                }
                files.removeAt(fileIndex);
            }
        } else if (!originalURL.isNull()) {
            atLoaderStage(LoaderStage::Download);
            // A picture downloaded before opens from its cache file without the network;
            // a cache file that failed to decode is not tried again.
            if (!cacheFile.isEmpty() && !cacheTried && QFileInfo(cacheFile).size() > 0) {
                cacheTried = true;
                data = readPictureFile(cacheFile);
                fromCache = !data.isEmpty();
            }
            if (!fromCache) {
                if (currentURL.isFileURL()) {
                    scan = false;
                    // The command line's first picture may have been read while the
                    // application was starting.
                    if (std::optional<EarlyPictures::Picture> early = EarlyPictures::take(currentURL.path())) {
                        data = std::move(early->data);
                        image = std::move(early->image);
                    } else {
                        data = readPictureFile(currentURL.path());
                    }
                } else {
                    const QString sentReferrer = referrer.isEmpty() ? currentURL.absoluteString() : referrer;
                    // The picture a page names is kept apart from the URL fetched, whose
                    // address is the referrer of that picture's request.
                    orvel::Url found;
                    data = resourceDataForURL(currentURL, &found, &scan, originalURL, sentReferrer, &lastModified);
                    if (!found.isNull()) currentURL = found;
                }
                decodeLocally = currentURL.isFileURL();
            }
        }

        // Close-all after this thread started: give up without a word. The exit count
        // is left by the loader's end, whichever way it ends.
        if (stoppedSince(stopCount)) return LoadEnd::Silent;
        atLoaderStage(LoaderStage::Decode);

        if (image) {
            // Read and decoded early: nothing to decode.
        } else if (!originalURL.isNull() && !data.isEmpty()) {
            image = decodeLocally ? orvel::initWithData(data, true) : orvel::initWithDownloadedData(data, true);
        } else if (originalURL.isNull()) {
            image = orvel::initWithBitmap(pasted, true);
        }
        image = ImageView::filterablePicture(std::move(image));
        if (image && orvel::isReallyValid(*image)) break;
        image.reset();

        const bool remote = !originalURL.isNull() && !existsLocally;
        if (remote && ++failures < MaxRemoteAttempts && ImageView::steadySeconds() - startSeconds < MaxRemoteSeconds)
            continue;
        atLoaderStage(LoaderStage::Failing);
        // A loader told to give up says nothing, however it ends.
        if (stoppedSince(stopCount)) return LoadEnd::Silent;
        return LoadEnd::Failed;
    }

    // Sizes and fading follow the kind of pinnet: local pictures (and pasted ones), or
    // remote pictures and replays.
    const bool isLocal = originalURL.isNull() || (existsLocally && !values.replay);
    PlacementRequest request;
    request.size = image->size();
    request.pixelSize = orvel::pixelSize(*image);
    request.aspectRatio = orvel::aspectRatio(*image);
    readSavedGeometry(record, request);
    request.isLocal = isLocal;
    const Placement placement = placeNewPinnet(request);
    atLoaderStage(LoaderStage::Placed);

    ViewToOpen toOpen{
        .state = state,
        .runMode = PinnetRunMode(runMode),
        .randomized = randomized,
        .interval = float(interval),
        .origin = placement.origin,
        .size = placement.size,
        .fileIndex = qsizetype(fileIndex),
    };
    if (isFolder) toOpen.files = files;

    if (values.flipped) image->setFlipped(true);

    // The view is built before the registry lock is taken, so the timer never waits for
    // the first filter pass; what it needs of the record was copied under the lock.
    const bool fading = values.fading.value_or(preferences.fadingLocal(isLocal, replay));
    const double duration = values.fadingDuration.value_or(preferences.fadingIntervalLocal(isLocal, replay));
    const QString viewReferrer = !referrer.isEmpty() ? referrer : currentURL.absoluteString();
    toOpen.view = ImageView::initWithSize(
        placement.viewSize, image, originalURL.isNull() ? QByteArray() : data, fromCache, currentURL, originalURL,
        scan, viewReferrer, lastModified, values.filterList, fading, duration, values.tileHorizontal,
        values.tileVertical);
    {
        // A close-all since the start: the view never opens. Checked under the registry
        // lock, where close-all drops the views already queued.
        std::lock_guard guard(_registry.mutex());
        if (stoppedSince(stopCount)) {
            (*state)[StateKey::Open] = false;
        } else {
            _registry.queueViewToOpen(std::move(toOpen));
        }
    }
    return LoadEnd::Queued;
}

}  // namespace glimmerdeck
