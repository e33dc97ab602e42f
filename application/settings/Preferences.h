// The application's settings: read once from the user defaults when first asked for,
// kept in memory, written back in one batch when the preferences panel closes and at
// quit. The favorites and the URL history are also stored into the user defaults at
// every change, and the preferences panel stores the settings at each of its changes,
// so that a crash does not lose them (the store reaches the disk shortly after). The
// setters bound intervals, fading durations and opacity; values read from the defaults
// are taken as stored.
#pragma once

#include "settings/History.h"

#include <QList>
#include <QMetaType>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

namespace orvel {
class UserDefaults;
}

namespace glimmerdeck {

// A favorite: one pinnet state, shared by the favorites list and the pinnet opened from
// it (closing the pinnet marks the very same dictionary not open).
using Favorite = std::shared_ptr<QVariantMap>;

}  // namespace glimmerdeck

// Menu items carry their favorite as a value.
Q_DECLARE_METATYPE(glimmerdeck::Favorite)

namespace glimmerdeck {

class Preferences {
public:
    // Bounds of the clamping setters; the lower ones are single-precision values.
    static constexpr double minimumInterval = double(0.01f);
    static constexpr double maximumInterval = 9999.0;
    static constexpr double minimumFadingDuration = double(0.1f);
    static constexpr double maximumFadingDuration = 99.0;
    static constexpr double minimumAlpha = double(0.01f);
    static constexpr double maximumAlpha = 1.0;

    // The process's preferences over the standard user defaults, read at the first call.
    static Preferences& sharedPreferences();
    // Preferences over the given store, read now.
    explicit Preferences(orvel::UserDefaults& defaults);
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Writes every key of the batch and synchronizes the store (an atomic file write).
    // The favorites' contents are read under the registry lock when one is given.
    bool save(std::mutex* registryLock = nullptr);
    // Stores the settings of the batch other than the favorites and the history into the
    // user defaults, which write them shortly; nothing is synchronized.
    void storeSettings();

    History& history() { return *_history; }

    // A snapshot of the favorites list (the dictionaries themselves are shared).
    QList<Favorite> favorites() const;
    // The changes below store the favorites into the user defaults; they read every
    // favorite's contents, so while pinnets may be loading, their callers hold the
    // registry lock (under which loaders mark favorites open).
    void addFavorite(Favorite favorite);
    // Replaces the favorite's contents in place.
    void setFavorite(const Favorite& favorite, const QVariantMap& contents);
    // Removes every favorite equal to the dictionary.
    void removeFavorite(const QVariantMap& favorite);
    // Stores the favorites after a favorite's dictionary was changed in place.
    void storeFavorites();

    // The fading setting and duration of a kind of pinnet: replay, else local, else webcam.
    bool fadingLocal(bool local, bool replay) const;
    double fadingIntervalLocal(bool local, bool replay) const;

    quint64 draggingGrid() const { return _grid.load(std::memory_order_relaxed); }
    void setDraggingGrid(quint64 v) { _grid.store(v, std::memory_order_relaxed); }
    bool windowAnimation() const { return _hasAnimation.load(std::memory_order_relaxed); }
    void setWindowAnimation(bool v) { _hasAnimation.store(v, std::memory_order_relaxed); }
    bool windowShadow() const { return _hasShadow.load(std::memory_order_relaxed); }
    void setWindowShadow(bool v) { _hasShadow.store(v, std::memory_order_relaxed); }
    double windowAlpha() const { return _alpha.load(std::memory_order_relaxed); }
    void setWindowAlpha(double v);
    bool windowClicks() const { return _clicks.load(std::memory_order_relaxed); }
    void setWindowClicks(bool v) { _clicks.store(v, std::memory_order_relaxed); }
    bool windowDragging() const { return _dragging.load(std::memory_order_relaxed); }
    void setWindowDragging(bool v) { _dragging.store(v, std::memory_order_relaxed); }
    bool shouldRevertToSavedState() const { return _revertState.load(std::memory_order_relaxed); }
    void setShouldRevertToSavedState(bool v) { _revertState.store(v, std::memory_order_relaxed); }
    bool shouldShowInspector() const { return _showInspector.load(std::memory_order_relaxed); }
    void setShouldShowInspector(bool v) { _showInspector.store(v, std::memory_order_relaxed); }
    bool noTransparencyUnderMouse() const { return _noTransparencyUnderMouse.load(std::memory_order_relaxed); }
    void setNoTransparencyUnderMouse(bool v) { _noTransparencyUnderMouse.store(v, std::memory_order_relaxed); }
    quint64 slideOrder() const { return _slideOrder.load(std::memory_order_relaxed); }
    void setSlideOrder(quint64 v) { _slideOrder.store(v, std::memory_order_relaxed); }
    bool recordToSubFolder() const { return _recordToFolder.load(std::memory_order_relaxed); }
    void setRecordToSubFolder(bool v) { _recordToFolder.store(v, std::memory_order_relaxed); }
    quint64 initialSizeOfImages() const { return _initialSizeOfImages.load(std::memory_order_relaxed); }
    void setInitialSizeOfImages(quint64 v) { _initialSizeOfImages.store(v, std::memory_order_relaxed); }
    quint64 initialSizeOfWebcams() const { return _initialSizeOfWebcams.load(std::memory_order_relaxed); }
    void setInitialSizeOfWebcams(quint64 v) { _initialSizeOfWebcams.store(v, std::memory_order_relaxed); }
    bool slideFading() const { return _slideFading.load(std::memory_order_relaxed); }
    void setSlideFading(bool v) { _slideFading.store(v, std::memory_order_relaxed); }
    double slideFadingInterval() const { return _slideFadingInterval.load(std::memory_order_relaxed); }
    void setSlideFadingInterval(double v);
    quint64 sizingOfSlideshows() const { return _slideSizing.load(std::memory_order_relaxed); }
    void setSizingOfSlideshows(quint64 v) { _slideSizing.store(v, std::memory_order_relaxed); }
    double slideInterval() const { return _slideInterval.load(std::memory_order_relaxed); }
    void setSlideInterval(double v);
    bool replayFading() const { return _replayFading.load(std::memory_order_relaxed); }
    void setReplayFading(bool v) { _replayFading.store(v, std::memory_order_relaxed); }
    double replayFadingInterval() const { return _replayFadingInterval.load(std::memory_order_relaxed); }
    void setReplayFadingInterval(double v);
    double replayInterval() const { return _replayInterval.load(std::memory_order_relaxed); }
    void setReplayInterval(double v);
    bool webcamFading() const { return _webcamFading.load(std::memory_order_relaxed); }
    void setWebcamFading(bool v) { _webcamFading.store(v, std::memory_order_relaxed); }
    double webcamFadingInterval() const { return _webcamFadingInterval.load(std::memory_order_relaxed); }
    void setWebcamFadingInterval(double v);
    quint64 sizingOfWebcams() const { return _webcamSizing.load(std::memory_order_relaxed); }
    void setSizingOfWebcams(quint64 v) { _webcamSizing.store(v, std::memory_order_relaxed); }
    bool requestAttention() const { return _requestAttention.load(std::memory_order_relaxed); }
    void setRequestAttention(bool v) { _requestAttention.store(v, std::memory_order_relaxed); }
    quint64 defaultLevel() const { return _defaultLevel.load(std::memory_order_relaxed); }
    void setDefaultLevel(quint64 v) { _defaultLevel.store(v, std::memory_order_relaxed); }

private:
    // The favorites' contents as stored; with _lock held.
    QVariantList favoritesContents() const;
    void storeFavoritesLocked();
    void storeHistory();
    void storeHistoryLocked();
    void storeSettingsLocked();

    // Worker threads read the settings while the main thread may change them: each is
    // one atomic word.
    orvel::UserDefaults& _defaults;
    std::unique_ptr<History> _history;
    // The favorites, the batch write and storing the history; taken after the registry
    // lock, before the history's and the user defaults' own.
    mutable std::mutex _lock;
    QList<Favorite> _favorites;
    std::atomic<double> _webcamFadingInterval{1.0};
    std::atomic<double> _replayInterval{0.1};
    std::atomic<double> _replayFadingInterval{0.1};
    std::atomic<double> _slideFadingInterval{1.0};
    std::atomic<double> _slideInterval{5.0};
    std::atomic<double> _alpha{1.0};
    std::atomic<bool> _webcamFading{true}, _replayFading{true}, _slideFading{true};
    std::atomic<bool> _hasAnimation{false}, _hasShadow{true};
    std::atomic<bool> _dragging{true}, _clicks{true};
    std::atomic<bool> _revertState{true}, _showInspector{true};
    std::atomic<bool> _recordToFolder{true}, _noTransparencyUnderMouse{true}, _requestAttention{true};
    std::atomic<quint64> _initialSizeOfImages{1}, _initialSizeOfWebcams{4};
    std::atomic<quint64> _webcamSizing{0}, _slideSizing{1};
    std::atomic<quint64> _slideOrder{0};
    std::atomic<quint64> _grid{5};
    std::atomic<quint64> _defaultLevel{1};
};

// The tool-tip switch ("ShowTooltips", on unless stored off) lives outside the batch:
// it is read from the user defaults each time and written to them at once.
bool showTooltips();
void setShowTooltips(bool show);

}  // namespace glimmerdeck
