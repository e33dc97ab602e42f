// The record that describes one pinnet: what it shows, where, how large, and how it
// looks and behaves. The same property-list dictionary is the order a loader thread
// receives, an element of a saved state, a favorite, and what the window opener
// reads. Records are shared by handle: an open favorite is one record held by the
// favorites list, its menu item and its window at once, so a change is seen by all.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>


namespace glimmerdeck {

class ImageView;
class PinnetWindow;

using PinnetState = QVariantMap;
using PinnetStateRef = std::shared_ptr<PinnetState>;

namespace StateKey {
inline const QString URL = QStringLiteral("URL");
inline const QString Title = QStringLiteral("Title");
inline const QString Comment = QStringLiteral("Comment");
inline const QString Referrer = QStringLiteral("Referrer");
inline const QString Interval = QStringLiteral("Interval");
inline const QString Randomized = QStringLiteral("Randomized");
inline const QString Replay = QStringLiteral("Replay");
inline const QString RunMode = QStringLiteral("RunMode");
inline const QString Recording = QStringLiteral("Recording");
inline const QString X = QStringLiteral("X");
inline const QString Y = QStringLiteral("Y");
inline const QString W = QStringLiteral("W");
inline const QString H = QStringLiteral("H");
inline const QString Level2 = QStringLiteral("Level2");
inline const QString Level = QStringLiteral("Level");
inline const QString Shadow = QStringLiteral("Shadow");
inline const QString Alpha = QStringLiteral("Alpha");
inline const QString Rotation = QStringLiteral("Rotation");
inline const QString Flipped = QStringLiteral("Flipped");
inline const QString Favorite = QStringLiteral("Favorite");
inline const QString Fading = QStringLiteral("Fading");
inline const QString FadingDuration = QStringLiteral("FadingDuration");
inline const QString TileHorizontal = QStringLiteral("TileHorizontal");
inline const QString TileVertical = QStringLiteral("TileVertical");
inline const QString FilterList = QStringLiteral("FilterList");
inline const QString Open = QStringLiteral("Open");
}  // namespace StateKey

// The "Level2" of a new picture: the level of the preference DefaultLevel applies.
inline constexpr qint64 DefaultLevelMarker = -2147483647;

// A whole number for a coordinate: the nearest one, a half going to the even neighbour.
qint64 roundHalfToEven(double value);

// What a new record holds, named as the callers give it; each field is one key of the
// record (runMode and recording as PinnetRunMode and recording mode numbers).
struct NewPinnetState {
    QString url{}, referrer{};
    double interval = 0;
    QString title{}, comment{};
    QPointF origin{};
    QSizeF size{};
    qint64 level = 0;
    bool shadow = false;
    double alpha = 1.0;
    double rotation = 0;
    bool flipped = false, randomized = false, replay = false;
    qint64 runMode = 0, recording = 0;
    std::optional<QVariantList> filters{};
    bool favorite = false, fading = false;
    double fadingDuration = 0;
    bool tileHorizontal = false, tileVertical = false;
};

// A new record with every key but "Level" and "Open"; null texts are stored as empty
// strings, the interval, alpha, rotation and fading duration as single-precision
// numbers, origin and size rounded to whole numbers, and "FilterList" only when
// filters are given.
PinnetStateRef makeStateForURL(const NewPinnetState& values);

// What an open pinnet's window adds to its view's description: the window's title,
// comment, frame origin, level and opacity, and the rotation of the view's frame. The
// shadow is the view's own.
struct PinnetWindowDescription {
    QString title, comment;
    QPointF frameOrigin;
    qint64 level = 0;
    double opacity = 1.0;
    double rotation = 0;
};

// The record of an open pinnet; null when its view has no original URL (a pasted
// picture), so that pasted pictures never enter states or favorites.
PinnetStateRef makeStateForWindow(const PinnetWindowDescription& window, ImageView& view, bool favorite);
// The same for a pinnet window and its view (main thread); null without a view.
PinnetStateRef makeStateForWindow(const PinnetWindow& window, bool favorite);

// A record read back with the value each reader takes for an absent key.
struct PinnetStateValues {
    QString url;  // null when absent: a pasted picture
    QString title, comment, referrer;
    double interval = 0;
    bool randomized = false, replay = false;
    qint64 runMode = 1;
    qint64 recording = 0;
    qint64 x = 0, y = 0, width = 0, height = 0;
    std::optional<qint64> level2;  // absent: the legacy "Level" gives the base level
    qint64 legacyLevel = 0;
    bool shadow = true;
    double alpha = 1.0;
    double rotation = 0;
    bool flipped = false, favorite = false;
    std::optional<bool> fading;             // absent: the preferences for the kind of pinnet
    std::optional<double> fadingDuration;   // likewise
    bool tileHorizontal = false, tileVertical = false;
    std::optional<QVariantList> filterList;
    bool open = false;

    // Both sizes 0 or less: no saved geometry, the picture opens in the cascade.
    bool hasSavedGeometry() const { return width > 0 || height > 0; }
};

// What a record read back may hold: a window's origin within what an X window can be,
// its picture's width and height within what the inspector lets a user type (a window
// much larger takes the X server gigabytes and the desktop with it), a refresh interval
// within what the server takes, a fading duration within the preferences' bounds.
inline constexpr double MaxWindowExtent = 32767;
inline constexpr double MaxPinnetSize = 9999;
inline constexpr double MaxStateInterval = 9999;
inline constexpr double MinStateFadingDuration = double(0.1f);
inline constexpr double MaxStateFadingDuration = 99;

// What a record's texts may hold: far more than a person types, far less than what makes
// a window title, a menu or the inspector's layout hold the interface for seconds.
inline constexpr qsizetype MaxStateTitleLength = 1024;
inline constexpr qsizetype MaxStateCommentLength = 16384;
// "URL" and "Referrer": a file path of PATH_MAX bytes, every one escaped, still fits.
inline constexpr qsizetype MaxStateURLLength = 16384;

// The text cut to at most `maxLength` units, never between the halves of a surrogate pair.
QString boundedText(const QString& text, qsizetype maxLength);

// A saved size of which neither side is beyond MaxPinnetSize: a larger one is scaled down
// by one factor on both sides, so the picture keeps its proportions. Sides of 0 or less
// stay as they are (no saved geometry).
QSizeF boundedPinnetSize(QSizeF size);

// Records are outside input: numbers that are not finite read as absent, origin, size,
// opacity, interval and fading duration are bounded (above), a "URL" that is no text
// reads as absent. Title and comment are cut to their bounds; a referrer beyond its bound
// reads as absent (the picture's URL is then sent). A "URL" beyond its bound is left to
// the loader, which fails its load. The run mode of an absent "RunMode" depends on
// whether the URL is a file URL.
PinnetStateValues readPinnetState(const PinnetState& state, bool fileURL);

}  // namespace glimmerdeck
