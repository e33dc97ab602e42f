/*
 * Turns a pinnet into its dictionary record and reads such a record back into typed values.
 * Writing goes from a window and its view through the two makeStateForWindow overloads into
 * makeStateForURL, which fills the keys. Reading goes through readPinnetState, whose small lambdas
 * replace missing or unusable values by defaults and hold numbers within bounds. Both directions
 * share the StateKey names, so a new field needs a line in each.
 */
#include "pinnet/PinnetState.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glimmerdeck {

qint64 roundHalfToEven(double value) {
    if (!std::isfinite(value)) return 0;
    // Casting a double beyond the range of qint64 is undefined, so values near the ends, about
    // 9.22e18, are answered before the cast.
    if (value >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18) return std::numeric_limits<qint64>::min();
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double rounded;
    if (fraction < 0.5) {
        rounded = floor;
    } else if (fraction > 0.5) {
        rounded = floor + 1;
    } else {
        // An exact half takes whichever neighbour is even: 2.5 gives 2, 3.5 gives 4, and -10.5,
        // whose floor is -11, gives -10. The remainder of an odd negative floor is -1, hence the
        // comparison with 0 rather than 1.
        rounded = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
    }
    return static_cast<qint64>(rounded);
}

namespace {

// A null text stored as it is would read back null, which for "URL" means a pasted picture.
QString textOrEmpty(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }
QVariant integer(qint64 value) { return QVariant::fromValue(value); }
QVariant single(double value) { return QVariant::fromValue(static_cast<float>(value)); }

}  // namespace

PinnetStateRef makeStateForURL(const NewPinnetState& v) {
    auto state = std::make_shared<PinnetState>();
    PinnetState& s = *state;
    s[StateKey::URL] = textOrEmpty(v.url);
    s[StateKey::Title] = textOrEmpty(v.title);
    s[StateKey::Comment] = textOrEmpty(v.comment);
    s[StateKey::Referrer] = textOrEmpty(v.referrer);
    s[StateKey::Interval] = single(v.interval);
    s[StateKey::Randomized] = v.randomized;
    s[StateKey::Replay] = v.replay;
    s[StateKey::RunMode] = integer(v.runMode);
    s[StateKey::Recording] = integer(v.recording);
    s[StateKey::X] = integer(roundHalfToEven(v.origin.x()));
    s[StateKey::Y] = integer(roundHalfToEven(v.origin.y()));
    s[StateKey::W] = integer(roundHalfToEven(v.size.width()));
    s[StateKey::H] = integer(roundHalfToEven(v.size.height()));
    s[StateKey::Level2] = integer(v.level);
    s[StateKey::Shadow] = v.shadow;
    s[StateKey::Alpha] = single(v.alpha);
    s[StateKey::Rotation] = single(v.rotation);
    s[StateKey::Flipped] = v.flipped;
    s[StateKey::Favorite] = v.favorite;
    s[StateKey::Fading] = v.fading;
    s[StateKey::FadingDuration] = single(v.fadingDuration);
    s[StateKey::TileHorizontal] = v.tileHorizontal;
    s[StateKey::TileVertical] = v.tileVertical;
    // Without the key the reader leaves filterList unset, which differs from an empty list.
    if (v.filters) s[StateKey::FilterList] = *v.filters;
    return state;
}

PinnetStateRef makeStateForWindow(const PinnetWindowDescription& window, ImageView& view, bool favorite) {
    const orvel::Url original = view.originalURL();
    if (original.isNull()) return nullptr;
    // Always handed on, even when empty, so the record of an open pinnet has a "FilterList".
    const QVariantList filters = view.filterList().filters();
    // Designated initialisers must follow the order in which NewPinnetState declares its fields,
    // so reordering that struct means reordering this list. The size is the view's, while the
    // origin is the window's.
    return makeStateForURL({.url = original.absoluteString(),
                            .referrer = view.referrer(),
                            .interval = view.refresher().interval(false),
                            .title = window.title,
                            .comment = window.comment,
                            .origin = window.frameOrigin,
                            .size = view.size(),
                            .level = window.level,
                            .shadow = view.hasShadow(),
                            .alpha = window.opacity,
                            .rotation = window.rotation,
                            .flipped = view.isPinnetFlipped(),
                            .randomized = view.randomized(),
                            .replay = view.isReplay(),
                            .runMode = qint64(view.runMode()),
                            .recording = view.recorder().recording(),
                            .filters = filters,
                            .favorite = favorite,
                            .fading = view.fading(),
                            .fadingDuration = view.fadingInterval(),
                            .tileHorizontal = view.isTiledHoriz(),
                            .tileVertical = view.isTiledVert()});
}

// Gathers the description from the window and leaves the rest to the overload above. The window's
// frame() answers the whole pinnet's frame even when only a part is shown on the screens, so the
// saved origin is not that of the part.
PinnetStateRef makeStateForWindow(const PinnetWindow& window, bool favorite) {
    ImageView* view = window.pinnetView();
    if (!view) return nullptr;
    const QRectF frame = window.frame();  // the model's: its x and y are the origin
    const PinnetWindowDescription description{window.windowTitle(), window.comment(), QPointF(frame.x(), frame.y()),
                                              window.level(), window.opacity(), view->rotation()};
    return makeStateForWindow(description, *view, favorite);
}

QString boundedText(const QString& text, qsizetype maxLength) {
    if (text.size() <= maxLength) return text;
    qsizetype cut = std::max<qsizetype>(maxLength, 0);
    // Reading at `cut` stays in range because the text is longer than maxLength here. With a limit
    // of 3 and two letters followed by a surrogate pair, the cut falls inside the pair and moves
    // back to 2, dropping the whole pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate()) --cut;
    return text.left(cut);
}

QSizeF boundedPinnetSize(QSizeF size) {
    const double larger = std::max(size.width(), size.height());
    if (!(larger > MaxPinnetSize)) return size;
    // The larger side decides for both: 19998 by 100 gives the factor 0.5 and 9999 by 50. For
    // 99990 by 3 the small side would come to 0.3 and round to 0, so it is held at 1.
    const double factor = MaxPinnetSize / larger;
    // Rounded as saved sizes are, and no side that was there goes to nothing.
    const auto side = [factor](double s) { return s > 0 ? std::max(1.0, std::round(s * factor)) : s; };
    return {side(size.width()), side(size.height())};
}

PinnetStateValues readPinnetState(const PinnetState& state, bool fileURL) {
    // Records come from state files and favorites, that is from outside: a number that
    // is none, or not finite, reads as absent, and geometry, opacity, interval and
    // fading are held to what a window and the server can take.
    PinnetStateValues v;
    // The base of every numeric read below: no value means that the key is missing, holds a text,
    // does not convert, or is infinite or not a number. The callers then choose their own default.
    auto finite = [&](const QString& key) -> std::optional<double> {
        const auto it = state.constFind(key);
        if (it == state.constEnd()) return std::nullopt;
        const QVariant& value = it.value();
        if (value.typeId() == QMetaType::QString) return std::nullopt;  // a text is no number here
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d)) return std::nullopt;
        return d;
    };
    auto bounded = [&](const QString& key, double absent, double low, double high) {
        const std::optional<double> d = finite(key);
        return d ? std::clamp(*d, low, high) : absent;
    };
    auto integer = [&](const QString& key, qint64 absent, double low, double high) {
        const std::optional<double> d = finite(key);
        // Clamped while still a double, since casting an out-of-range one to qint64 is undefined.
        // An absent key gives `absent` unclamped.
        return d ? qint64(std::clamp(std::round(*d), low, high)) : absent;
    };
    auto has = [&](const QString& key) { return state.contains(key); };
    auto text = [&](const QString& key) { return has(key) ? state.value(key).toString() : QStringLiteral(""); };
    auto boolean = [&](const QString& key, bool absent) { return has(key) ? state.value(key).toBool() : absent; };
    constexpr double int32Max = 2147483647.0;

    // The type is checked because toString would also turn a number into a text; url otherwise
    // stays null.
    if (const auto it = state.constFind(StateKey::URL); it != state.constEnd() && it.value().typeId() == QMetaType::QString)
        v.url = it.value().toString();
    v.title = boundedText(text(StateKey::Title), MaxStateTitleLength);
    v.comment = boundedText(text(StateKey::Comment), MaxStateCommentLength);
    v.referrer = text(StateKey::Referrer);
    // Dropped rather than cut like the title and comment: a shortened address would be a different
    // one.
    if (v.referrer.size() > MaxStateURLLength) v.referrer = QStringLiteral("");
    v.interval = bounded(StateKey::Interval, 0, 0, MaxStateInterval);
    v.randomized = boolean(StateKey::Randomized, false);
    v.replay = boolean(StateKey::Replay, false);
    // Without the key a file URL starts as RunModeRunning, anything else as RunModeWaiting.
    v.runMode = integer(StateKey::RunMode, fileURL ? 2 : 1, -int32Max, int32Max);
    v.recording = integer(StateKey::Recording, 0, -int32Max, int32Max);
    v.x = integer(StateKey::X, 0, -MaxWindowExtent, MaxWindowExtent);
    v.y = integer(StateKey::Y, 0, -MaxWindowExtent, MaxWindowExtent);
    // A size of 0 or less means no saved geometry and stays so; a larger one than a
    // pinnet may have comes back smaller in the same proportions.
    const auto extent = [&](const QString& key) {
        const std::optional<double> e = finite(key);
        // A negative side becomes 0 on its own, so the other side, if positive, still counts as
        // saved geometry.
        return e && *e > 0 ? std::min(*e, 1e300) : 0.0;
    };
    const QSizeF saved = boundedPinnetSize(QSizeF(extent(StateKey::W), extent(StateKey::H)));
    // boundedPinnetSize hands back sizes within the bound unrounded, so they are rounded here:
    // 640.4 becomes 640, and 0.4 becomes 0, which is no saved side.
    const auto whole = [](double side) { return side > 0 ? qint64(std::round(side)) : qint64(0); };
    v.width = whole(saved.width());
    v.height = whole(saved.height());
    // Left unset when absent, because 0 would be taken for a saved level. The lower limit equals
    // DefaultLevelMarker, so that marker passes through the clamp unchanged.
    if (const std::optional<double> level2 = finite(StateKey::Level2))
        v.level2 = qint64(std::clamp(std::round(*level2), -int32Max, int32Max));
    v.legacyLevel = integer(StateKey::Level, 0, -int32Max, int32Max);
    v.shadow = boolean(StateKey::Shadow, true);
    v.alpha = bounded(StateKey::Alpha, 1.0, 0.0, 1.0);
    // Any finite angle is kept as it is, neither clamped nor reduced to one turn.
    v.rotation = finite(StateKey::Rotation).value_or(0);
    v.flipped = boolean(StateKey::Flipped, false);
    v.favorite = boolean(StateKey::Favorite, false);
    // Set only when the key is there, so a saved false stays distinct from no answer, for which
    // the preferences decide.
    if (has(StateKey::Fading)) v.fading = state.value(StateKey::Fading).toBool();
    if (const std::optional<double> d = finite(StateKey::FadingDuration))
        v.fadingDuration = std::clamp(*d, MinStateFadingDuration, MaxStateFadingDuration);
    v.tileHorizontal = boolean(StateKey::TileHorizontal, false);
    v.tileVertical = boolean(StateKey::TileVertical, false);
    // A value that cannot be read as a list gives an empty list here, not an absent one.
    if (has(StateKey::FilterList)) v.filterList = state.value(StateKey::FilterList).toList();
    v.open = boolean(StateKey::Open, false);
    return v;
}

}  // namespace glimmerdeck
