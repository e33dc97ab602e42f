// The picture loaders: one thread per picture being opened, at most 16 initializing at
// once (later requests wait in order, without a thread). A loader finds the picture's
// source (a file, a folder played as a slide show, a cached or downloaded remote
// picture, the clipboard's picture), decodes the first picture, places the new pinnet
// and queues its view in the window registry, whose tick opens the window. Here too: the
// stop of close-all that tells loaders to give up, the counts of the application's
// worker threads, and the worker threads themselves, which quitting stops and waits for.
//
// Lock order: the loaders' lock and the registry lock are never held together: each
// step releases one before it takes the other, and the view is built before the registry
// lock is taken. Under the loaders' lock a thread may take the stop-time lock or the
// thread counters' lock; both are leaves, as is the worker threads' lock.
#pragma once

#include "opening/MemoryUse.h"
#include "opening/Placement.h"
#include "opening/ThreadCounters.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PointSizeText.h"
#include "pinnet/WorkerThreads.h"

#include "images/ImageLoading.h"
#include "interface/PasteboardImages.h"
#include "platform/Url.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace glimmerdeck {

class WindowRegistry;
struct ViewToOpen;

// How deep and how large a folder tree a slide show walks: folders may come from other
// processes and reach far.
inline constexpr int MaxSlideShowDepth = 64;
inline constexpr qsizetype MaxSlideShowFiles = 100000;

// The files of the tree, links resolved, within the bounds above. With `onlyInside`
// (a replay) a link that leads out of the folder is not followed: a replay plays the
// frames of its own recordings and nothing else. Once `stopped` (asked between entries)
// answers true the walk ends with what it found: quitting or close-all never waits for
// a large tree on a slow disk. `beyondDepth`, when given, tells whether the tree holds
// folders deeper than the walk goes.
QStringList slideShowFilesAtPath(const QString& folder, bool onlyInside = false,
                                 const std::function<bool()>& stopped = {}, bool* beyondDepth = nullptr);

// The index of a random pick among `count` entries from a value of random(): below
// count for every value from 0 to 2^31 - 1.
qsizetype randomIndex(long value, qsizetype count);

class PictureLoaders {
public:
    // What the loaders ask of the application; set by their owner at construction, called
    // from any thread.
    struct Hooks {
        // Where a new pinnet goes and how large it opens; takes the registry lock.
        std::function<Placement(const PlacementRequest&)> place;
        // The next tick beeps (a failed load).
        std::function<void()> beep;
        // The next tick shows the processes panel (a load started).
        std::function<void()> showProcesses;
    };
    // The loaders' admission also admits every picture decoder process started in this
    // process (the size queries of pictures in particular), while they live.
    PictureLoaders(WindowRegistry& registry, Hooks hooks);
    ~PictureLoaders();
    PictureLoaders(const PictureLoaders&) = delete;
    PictureLoaders& operator=(const PictureLoaders&) = delete;

    // At most this many picture loaders initialize at once; later requests wait, in
    // order and without a thread, counted as initializing.
    static constexpr qint64 maxLoadersInitializing = 16;
    // A loader that has served every request waits this long for the next before its
    // thread ends: the requests of a burst (files dropped, batches over the session bus)
    // are served by a few threads rather than each by one made for it.
    static constexpr std::chrono::milliseconds loaderLinger{1000};
    // Hands the record to a picture loader (favorites and saved states hand theirs
    // here); a pasted picture comes with it, gathered from the clipboard on the main
    // thread and decoded by the loader. The record is marked open at once. False when no
    // thread could be made for it: the load then ended as a failed one ("Failed:" line,
    // beep, record not open).
    bool loadState(const PinnetStateRef& state, const orvel::PastedPicture& pasted = {});
    // Requests waiting for a loader.
    qsizetype loadsWaiting() const;
    // Pictures asked for whose windows are not open yet: loading, waiting for a loader or
    // prepared for the next ticks. Takes the registry lock, which the caller must not hold.
    qint64 pinnetsToOpen();
    // What every failed load reports: the "Failed:" line with the URL (none without
    // one) and the beep.
    void reportFailedLoad(const orvel::Url& url);

    // Where a picture loader is; tests hold a loader at one of these places. Requested
    // is loadState itself, on the caller's thread, before anything is counted; Opened is
    // the tick, once the pinnet's window is made and in front.
    enum class LoaderStage { Requested, Download, Decode, Placed, Failing, Opened };
    void setLoaderStageHook(std::function<void(LoaderStage)> hook) { _loaderStageHook = std::move(hook); }
    void atLoaderStage(LoaderStage stage) const {
        if (_loaderStageHook) _loaderStageHook(stage);
    }

    // The time of the last close-all; loaders that started before it give up.
    QDateTime stopTime() const;
    // Close-all's stop: waiting requests are dropped, running loaders count as exiting
    // (each once, until it ends) and give up, and no view they prepared opens.
    void recordStopTime();
    // How many close-alls there were; work that read it gives up once it changed (exact,
    // where two times may fall in one millisecond).
    quint64 stopCount() const { return _stopCount.load(); }
    bool stoppedSince(quint64 stopCount) const { return _stopCount.load() != stopCount; }
    // Close-all without its state part: the stop, then every pinnet ends keeping its
    // cache file.
    void closeAllPinnets();

    // Thread counters; a thread asking for a refresh may wait here for a free slot, and
    // is refused (false) once quitting has begun.
    bool setNumberOfThreadsInitializing(qint64 initializing, qint64 refreshing, qint64 sleeping, qint64 recording);
    ThreadCounters& threadCounters() { return _counters; }
    // Every worker thread starts here so that quitting can stop and wait for it; false
    // when no thread could be made.
    bool detachWorker(std::function<void()> body) { return _workers.start(std::move(body)); }
    // The worker threads at work: a loader waiting for a request is not.
    qint64 runningWorkers() const { return _workers.running() - idleLoaders(); }
    // Loaders waiting for a request, none handed to them yet; tests make them wait longer.
    qint64 idleLoaders() const;
    void setLoaderLinger(std::chrono::milliseconds linger) { _linger = linger; }
    // Loaders waiting for a request end now, and no loader waits for one any more (the
    // end of the application).
    void stopLingering();
    WorkerThreads& workers() { return _workers; }
    // Quitting: the stop of close-all, webcam downloads cancelled, threads waiting for a
    // refresh let go, then the workers waited for within the bound.
    void stopAll(std::chrono::milliseconds bound);
    // False when quitting gave up waiting for some worker: the process must end at once.
    bool workersStopped() const { return _workersStopped; }

    // The admission of every picture, from its declared size before it is decoded; tests
    // replace its memory figures.
    PictureAdmission& admission() { return _admission; }
    void setMemoryUse(std::function<MemoryUse()> figures) { _admission.setFigures(std::move(figures)); }

private:
    // A request for a picture loader, and one being served: the close-alls it has seen.
    struct LoadRequest {
        PinnetStateRef state;
        orvel::PastedPicture pasted;
    };
    struct RunningLoad {
        quint64 stopCount = 0;
        bool exiting = false;  // a close-all counted it in nThreadsExit
    };
    // The body of a loader thread: the request, then whatever waits, one after another.
    void runLoads(LoadRequest request, std::shared_ptr<RunningLoad> running);
    // Opens one picture; a close-all after `stopCount` was read tells it to give up.
    void loadHandler(const PinnetStateRef& state, const orvel::PastedPicture& pasted, quint64 stopCount);
    // How a load ended: its view queued (or dropped by a close-all), silently, or failed
    // (with the URL last tried).
    enum class LoadEnd { Queued, Silent, Failed };
    LoadEnd loadPicture(const PinnetStateRef& state, const orvel::PastedPicture& pasted, quint64 stopCount,
                        orvel::Url& currentURL);
    void endLoad(const PinnetStateRef& state);
    void failLoad(const PinnetStateRef& state, const orvel::Url& url);

    // The steps of loadPicture, in their order; a Load carries what they share.
    struct Load;
    // The record, copied under the registry lock.
    PinnetState copyRecord(const PinnetStateRef& state);
    // The URL (false when it is longer than the bound) and the record's values.
    bool readValues(Load& load);
    // A folder's files as a slide show, in their order. Ends the load without a word
    // when the file or folder is missing or the folder holds no file (or the walk was
    // stopped), and as a failed load when what is there cannot be reached (a loop of
    // links, a folder it may not enter) or the folder's files all lie deeper than the
    // walk goes.
    std::optional<LoadEnd> readSlideShowFiles(Load& load);
    // Reads and decodes the source until the picture is valid, trying a remote source
    // again; the load's end when it gives up or fails.
    std::optional<LoadEnd> fetchPicture(Load& load, const orvel::PastedPicture& pasted, quint64 stopCount,
                                        orvel::Url& currentURL);
    // One read of the source; true when what was read decodes as a local file does.
    bool readSource(Load& load, orvel::Url& currentURL);
    // A local file's picture: planned from the file for a format decoded in the decoder
    // process, its bytes read otherwise.
    void readLocalFile(Load& load, const QString& path);
    // Whether the read found something to decode.
    static bool hasRead(const Load& load);
    // True when the picture decoded is valid; a picture the memory has no room for is
    // not decoded (`refused` set).
    bool decodePicture(Load& load, const orvel::PastedPicture& pasted, bool decodeLocally);
    // Decodes what the read found (a file's plan, else the bytes read) as below.
    void decodeRead(Load& load, orvel::PictureSource source);
    // Sizes the bytes, admits them and decodes them as planned into the load's picture.
    void decodeAdmitted(Load& load, const QByteArray& data, orvel::PictureSource source);
    // Admits the picture of the declared size at what it is reckoned to take (`bytes`);
    // false, with the memory's state logged once while refusals last, when it does not fit.
    bool admitPicture(Load& load, QSize pixels, qint64 bytes);
    // Admits a decoder process of a picture not admitted yet (its size query) at `bytes`;
    // null, logged once while refusals last, when it does not fit. Static: a decoder may
    // be asked for on a thread that outlives the loaders, so it holds their admission
    // and its flag by handle.
    static std::shared_ptr<void> admitDecoder(PictureAdmission admission,
                                              const std::shared_ptr<std::atomic<bool>>& refusing, qint64 bytes);
    Placement placePicture(const Load& load, bool isLocal);
    ViewToOpen viewToOpen(const PinnetStateRef& state, Load& load, const Placement& placement, bool isLocal,
                          const orvel::Url& currentURL);
    // Queues the view, or drops it after a close-all since `stopCount` was read.
    void queueOrDrop(ViewToOpen toOpen, quint64 stopCount);

    WindowRegistry& _registry;
    Hooks _hooks;

    // Stop time of close-all, and how many there were.
    mutable std::mutex _stopLock;
    QDateTime _stop;
    std::atomic<quint64> _stopCount{0};

    mutable std::mutex _loadLock;
    std::condition_variable _requestWaiting;
    qint64 _idleLoaders = 0;
    bool _lingering = true;
    std::atomic<std::chrono::milliseconds> _linger{loaderLinger};
    std::deque<LoadRequest> _loadsWaiting;
    std::vector<std::shared_ptr<RunningLoad>> _loadsRunning;
    std::function<void(LoaderStage)> _loaderStageHook;
    PictureAdmission _admission;
    // Whether refusals are being logged; shared with the decoders' admission.
    std::shared_ptr<std::atomic<bool>> _refusingMemory = std::make_shared<std::atomic<bool>>(false);

    ThreadCounters _counters;
    WorkerThreads _workers;
    bool _workersStopped = true;
};

}  // namespace glimmerdeck
