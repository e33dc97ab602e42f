// A picture view's refresh: the run state its threads read (started, stopped, reload
// requests, run mode, interval and the back-off factor of waiting webcams), the loader
// thread's rounds (wait, fetch, compare and decode, install), the update step that
// installs a new picture, and the slide show's order and stepping. The view owns it;
// bodies in pinnet/ImageViewThreads.cpp.
//
// The view's locks it takes: the URL-and-run lock (`ImageView::lock()`) for reload
// requests, run-mode changes, the URLs and date a fetch reads and writes, and the
// recording's folder and stop; the slide-show-files lock
// (`ImageView::filesLock()`) for the order and the index; in the update step the filter
// lock, then the picture lock with the files lock inside it. Its own wait lock
// (RefreshWaits) is a leaf. The flags, the mode, the interval and the factor are
// atomics read without a lock.
#pragma once

#include "pinnet/PinnetView.h"
#include "pinnet/RefreshThreads.h"

#include "images/Image.h"
#include "platform/Url.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace glimmerdeck {

class ImageView;
struct ImageViewTestAccess;

class ViewRefresher {
public:
    // How the loader waits a step of the given seconds; tests give one that moves their
    // clock. Without one the step is a wait that the view's own changes cut short.
    using Sleep = std::function<void(double)>;

    explicit ViewRefresher(ImageView& view) : _view(view) {}
    ViewRefresher(const ViewRefresher&) = delete;
    ViewRefresher& operator=(const ViewRefresher&) = delete;

    // Held by each of the view's threads while it runs: a closed window is freed only
    // once none is held.
    class ThreadCount {
    public:
        explicit ThreadCount(ViewRefresher& refresher) : _refresher(refresher) { _refresher.countThread(true); }
        ~ThreadCount() { _refresher.countThread(false); }
        ThreadCount(const ThreadCount&) = delete;
        ThreadCount& operator=(const ThreadCount&) = delete;

    private:
        ViewRefresher& _refresher;
    };
    bool hasThreads() const { return _threads.load() != 0; }
    PinnetRunMode runMode() const { return PinnetRunMode(_runMode.load()); }
    // Refuses waiting for slide shows; a change by the user resets the back-off.
    void setRunMode(PinnetRunMode mode, bool byUser);
    bool stopped() const { return _stopped.load(); }
    // Ends the threads at their next check; recording stops with them.
    void stop();

    // ---- main thread, except the two thread bodies ----
    // Prepares the loader (a slide show when files are given) and starts its thread,
    // which fetches nothing until startThreads. Call once, with the view held by a
    // shared handle; the thread keeps the view alive. False, logged, when no thread
    // could be made: the view then stays as it is, without refreshing.
    bool initThreadsWithInterval(double interval, const std::optional<QStringList>& files, bool randomize,
                                 qint64 startAt, bool replay);
    void startThreads();
    // Before initThreadsWithInterval: how the loader waits its steps.
    void setSleep(Sleep sleep) { _sleep = std::move(sleep); }
    void setInterval(double interval);
    // With effective, the interval the waiting mode stretches by its back-off factor.
    double interval(bool effective) const;
    void reload();
    void next();
    void previous();
    bool canStepForward() const;
    bool canStepBackward();
    void setRandomized(bool randomize);
    bool canRefresh() const;
    // The back-off factor of the waiting mode (-1 after a change).
    qint64 waitFactor() const { return _waitFactor.load(); }
    // The thread bodies.
    void loadHandler();
    void updateHandler(orvel::ImagePtr image);

private:
    friend struct ImageViewTestAccess;
    // Adds or removes one of the view's running threads: whether any runs is shown.
    void countThread(bool starts);
    // Starts an update thread for a new webcam picture, counted before it starts.
    void detachUpdate(orvel::ImagePtr image);
    void backOff();
    // The next slide-show file to show, chosen under the files lock; null for none.
    QString chooseSlideShowFile();
    // Moves the slide show's index by one either way, going round, and asks for a fetch.
    void stepFiles(qint64 delta);
    // The load thread's round: wait until a fetch is due (false when the view stopped,
    // else the reload requests it serves), fetch once, install what changed, and take
    // the served requests off.
    bool waitForNextFetch(bool slideShow, quint64& servedRequests);
    bool fetchOnce(bool slideShow);
    bool takeNewPicture(bool slideShow, const orvel::Url& fetchURL, const QByteArray& data,
                        const QString& lastModified);
    void finishRound(bool changed, quint64 servedRequests);

    ImageView& _view;
    Sleep _sleep;
    RefreshWaits _waits;
    // Times on the view's clock: the last fetch, and the last fetch that changed the picture.
    std::optional<double> _lastReload, _lastUpdate;
    std::atomic<double> _interval{0};
    // Written by the main thread and read by the view's threads without a lock.
    std::atomic<bool> _started{false}, _stopped{false}, _reload{false};
    quint64 _reloadRequests = 0;  // reloads and steps asked for, under the view's lock
    std::atomic<quint64> _runMode{RunModeRunning};
    std::atomic<quint64> _threads{0};
    std::atomic<qint64> _waitFactor{1};
};

}  // namespace glimmerdeck
