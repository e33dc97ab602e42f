/*
 * Holds the settings in memory as atomics and moves them, with the favorites and the history,
 * between memory and the user defaults. The constructor reads the keys; afterwards favorites and
 * history are stored by the calls that change them, while the setters touch memory alone until
 * storeSettings() or save(). Methods ending in Locked expect _lock to be held, since that mutex is
 * not recursive. Locks are taken in one order: the registry's, then _lock, then the history's,
 * which is why the history must release its own before calling storeHistory().
 */
#include "settings/Preferences.h"

#include "platform/ObjectValues.h"
#include "platform/UserDefaults.h"

#include <QString>

namespace glimmerdeck {

namespace {

// Below the lower bound gives the lower bound, above the upper the upper; a value that
// is not a number compares false both ways and is kept.
double clamped(double value, double lower, double upper) {
    if (value < lower) return lower;
    if (value > upper) return upper;
    return value;
}

// The stored URL history's texts. An element that is no text stands as an empty one,
// which the history drops with the interval at its place: one bad element costs its own
// entry, not the whole history, and the pairs after it stay together.
QStringList historyURLs(const QVariantList& stored) {
    QStringList urls;
    urls.reserve(stored.size());
    for (const QVariant& element : stored) urls.append(orvel::isStringValue(element) ? element.toString() : QString());
    return urls;
}

}  // namespace

Preferences& Preferences::sharedPreferences() {
    // A function's static is initialized once even when threads race here. The object is never
    // deleted, so the returned reference stays valid while the process exits.
    static Preferences* preferences = new Preferences(orvel::UserDefaults::standardUserDefaults());
    return *preferences;
}

Preferences::Preferences(orvel::UserDefaults& defaults) : _defaults(defaults) {
    for (const QVariant& element : defaults.arrayForKey(QStringLiteral("Favorites"))) {
        if (element.typeId() != QMetaType::QVariantMap) continue;
        QVariantMap favorite = element.toMap();
        // Drops the open mark a stored favorite may carry, since no pinnet of this process has
        // been opened from it yet.
        favorite.remove(QStringLiteral("Open"));
        _favorites.append(std::make_shared<QVariantMap>(std::move(favorite)));
    }
    // Building the history does not invoke the callback, so storeHistory() cannot run while
    // _history is still unset. Later it runs on whichever thread changes the history and takes
    // _lock, so the history must not be changed with _lock held.
    _history = std::make_unique<History>(historyURLs(defaults.arrayForKey(QStringLiteral("URLHistory"))),
                                         defaults.arrayForKey(QStringLiteral("IntervalHistory")),
                                         [this] { storeHistory(); });
    _alpha = 1.0;  // the stored opacity is written, never read

    auto boolKey = [&](const char* key, bool fallback) { return defaults.boolForKey(QLatin1String(key), fallback); };
    // These settings are counts and choices: a negative stored value would become a
    // huge one ("Grid" -5 gives arrow steps of 1.8e19 points), so it reads as absent.
    auto integerKey = [&](const char* key, qint64 fallback) {
        const qint64 stored = defaults.integerForKey(QLatin1String(key), fallback);
        return static_cast<quint64>(stored < 0 ? fallback : stored);
    };
    auto floatKey = [&](const char* key, float fallback) {
        return double(defaults.floatForKey(QLatin1String(key), fallback));
    };
    _hasAnimation = boolKey("Animation", false);
    _hasShadow = boolKey("Shadow", true);
    _grid = integerKey("Grid", 5);
    _clicks = boolKey("Clicks", true);
    _dragging = boolKey("Dragging", true);
    _revertState = boolKey("RevertSavedState", true);
    _showInspector = boolKey("ShowInspector", true);
    _noTransparencyUnderMouse = boolKey("NoTransparencyUnderMouse", true);
    _slideOrder = integerKey("SlideshowOrder", 0);
    _recordToFolder = boolKey("RecordToSubFolder", true);
    _initialSizeOfImages = integerKey("InitialSizeOfImages", 1);
    _initialSizeOfWebcams = integerKey("InitialSizeOfWebcams", 4);
    _slideFading = boolKey("SlideFading", true);
    _slideFadingInterval = floatKey("SlideFadingDuration", 1.0f);
    _slideSizing = integerKey("SlideSizing", 1);
    _slideInterval = floatKey("SlideInterval", 5.0f);
    _replayFading = boolKey("ReplayFading", true);
    _replayFadingInterval = floatKey("ReplayFadingDuration", 0.1f);
    _replayInterval = floatKey("ReplayInterval", 0.1f);
    _webcamFading = boolKey("WebcamFading", true);
    _webcamFadingInterval = floatKey("WebcamFadingDuration", 1.0f);
    _webcamSizing = integerKey("WebcamSizing", 0);
    _requestAttention = boolKey("RequestAttention", true);
    _defaultLevel = integerKey("DefaultLevel", 1);
}

bool Preferences::save(std::mutex* registryLock) {
    // Loaders write "Open" into favorites under the registry lock: their contents are
    // copied under it, which comes before the preferences' own lock.
    std::unique_lock<std::mutex> registry;
    if (registryLock) registry = std::unique_lock<std::mutex>(*registryLock);
    std::lock_guard guard(_lock);
    const QVariantList favorites = favoritesContents();
    // The contents are copied by now, so loaders need not wait for the stores and the
    // synchronizing below.
    if (registry) registry.unlock();
    _defaults.setObject(favorites, QStringLiteral("Favorites"));
    storeHistoryLocked();
    storeSettingsLocked();
    return _defaults.synchronize();
}

void Preferences::storeSettings() {
    std::lock_guard guard(_lock);
    storeSettingsLocked();
}

void Preferences::storeSettingsLocked() {
    auto& d = _defaults;
    // Narrowing loses nothing at the setters' lower bounds, which are themselves single-precision
    // values: a clamped 0.01f is passed on as 0.01f.
    auto setFloat = [&](const char* key, double v) { d.setFloat(float(v), QLatin1String(key)); };
    auto setBool = [&](const char* key, bool v) { d.setBool(v, QLatin1String(key)); };
    auto setInteger = [&](const char* key, quint64 v) { d.setInteger(static_cast<qint64>(v), QLatin1String(key)); };
    setInteger("Grid", _grid);
    setBool("Animation", _hasAnimation);
    setBool("Shadow", _hasShadow);
    setFloat("Opacity", _alpha);
    setBool("Clicks", _clicks);
    setBool("RevertSavedState", _revertState);
    setBool("ShowInspector", _showInspector);
    setBool("RecordToSubFolder", _recordToFolder);
    setBool("NoTransparencyUnderMouse", _noTransparencyUnderMouse);
    setBool("Dragging", _dragging);
    setInteger("SlideshowOrder", _slideOrder);
    setInteger("InitialSizeOfImages", _initialSizeOfImages);
    setInteger("InitialSizeOfWebcams", _initialSizeOfWebcams);
    setBool("SlideFading", _slideFading);
    setFloat("SlideFadingDuration", _slideFadingInterval);
    setInteger("SlideSizing", _slideSizing);
    setFloat("SlideInterval", _slideInterval);
    setBool("ReplayFading", _replayFading);
    setFloat("ReplayFadingDuration", _replayFadingInterval);
    setFloat("ReplayInterval", _replayInterval);
    setBool("WebcamFading", _webcamFading);
    setFloat("WebcamFadingDuration", _webcamFadingInterval);
    setInteger("WebcamSizing", _webcamSizing);
    setBool("RequestAttention", _requestAttention);
    setInteger("DefaultLevel", _defaultLevel);
}

QVariantList Preferences::favoritesContents() const {
    QVariantList favorites;
    favorites.reserve(_favorites.size());
    // A null entry becomes an empty map, so the stored list keeps the count and order of the
    // favorites.
    for (const Favorite& f : _favorites) favorites.append(f ? *f : QVariantMap());
    return favorites;
}

void Preferences::storeFavoritesLocked() { _defaults.setObject(favoritesContents(), QStringLiteral("Favorites")); }

void Preferences::storeFavorites() {
    std::lock_guard guard(_lock);
    storeFavoritesLocked();
}

void Preferences::storeHistory() {
    // Under the lock, so that of two changes made at once the later lists are stored last.
    std::lock_guard guard(_lock);
    storeHistoryLocked();
}

void Preferences::storeHistoryLocked() {
    // Both lists come from one locking of the history; fetching them separately could let a change
    // fall between and pair URLs with other entries' intervals.
    const auto [urls, intervals] = _history->lists();
    _defaults.setObject(intervals, QStringLiteral("IntervalHistory"));
    _defaults.setObject(QVariant(urls).toList(), QStringLiteral("URLHistory"));
}

QList<Favorite> Preferences::favorites() const {
    std::lock_guard guard(_lock);
    // The copy protects the list, not the maps: reading a favorite's contents still needs the
    // registry lock while loaders may write "Open".
    return _favorites;
}

void Preferences::addFavorite(Favorite favorite) {
    if (!favorite) return;
    std::lock_guard guard(_lock);
    // The map stays shared with the caller, so an edit made to it later needs storeFavorites() to
    // reach the user defaults.
    _favorites.append(std::move(favorite));
    storeFavoritesLocked();
}

// Assigns into the shared map, so every holder of the pointer sees the new contents. Membership in
// the list is not checked: an unlisted favorite changes too, and the list is stored as it was.
void Preferences::setFavorite(const Favorite& favorite, const QVariantMap& contents) {
    if (!favorite) return;
    std::lock_guard guard(_lock);
    *favorite = contents;
    storeFavoritesLocked();
}

void Preferences::removeFavorite(const QVariantMap& favorite) {
    std::lock_guard guard(_lock);
    // Compares whole contents, not pointers, so equal copies all go, and a favorite marked "Open"
    // differs from the same map without that key. Nothing is stored when nothing matched.
    if (_favorites.removeIf([&](const Favorite& f) { return f && *f == favorite; }) > 0) storeFavoritesLocked();
}

// Replay takes precedence: with both flags true the replay setting is returned.
bool Preferences::fadingLocal(bool local, bool replay) const {
    if (replay) return replayFading();
    return local ? slideFading() : webcamFading();
}

// Must branch as fadingLocal() does, so that switch and duration belong to the same kind of
// pinnet.
double Preferences::fadingIntervalLocal(bool local, bool replay) const {
    if (replay) return replayFadingInterval();
    return local ? slideFadingInterval() : webcamFadingInterval();
}

// An opacity of 0 becomes about 0.01 and 1.5 becomes 1.
void Preferences::setWindowAlpha(double v) { _alpha = clamped(v, minimumAlpha, maximumAlpha); }
void Preferences::setSlideFadingInterval(double v) {
    _slideFadingInterval = clamped(v, minimumFadingDuration, maximumFadingDuration);
}
// Intervals may be shorter than fading durations: 0.05 passes here but would become about 0.1 as a
// duration.
void Preferences::setSlideInterval(double v) { _slideInterval = clamped(v, minimumInterval, maximumInterval); }
void Preferences::setReplayFadingInterval(double v) {
    _replayFadingInterval = clamped(v, minimumFadingDuration, maximumFadingDuration);
}
void Preferences::setReplayInterval(double v) { _replayInterval = clamped(v, minimumInterval, maximumInterval); }
void Preferences::setWebcamFadingInterval(double v) {
    _webcamFadingInterval = clamped(v, minimumFadingDuration, maximumFadingDuration);
}

namespace {
const QString ShowTooltipsKey = QStringLiteral("ShowTooltips");
}  // namespace

bool showTooltips() { return orvel::UserDefaults::standardUserDefaults().boolForKey(ShowTooltipsKey, true); }

void setShowTooltips(bool show) {
    orvel::UserDefaults& defaults = orvel::UserDefaults::standardUserDefaults();
    defaults.setBool(show, ShowTooltipsKey);
    // Preferences::save() does not write this key, so the change is pushed out here instead of
    // waiting for the batch.
    defaults.synchronize();
}

}  // namespace glimmerdeck
