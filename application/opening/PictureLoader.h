// What a picture loader thread hands to the main thread beside each prepared view: the
// record it was given and how the view's own threads are to start, with the window's
// place and size as point and size text ("{x, y}", "{w, h}").
#pragma once

#include "pinnet/PinnetState.h"
#include "pinnet/PointSizeText.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

namespace glimmerdeck {

namespace ViewToOpenKey {
inline const QString State = QStringLiteral("State");  // the record itself, a PinnetStateRef
inline const QString RunMode = QStringLiteral("RunMode");
inline const QString Randomized = QStringLiteral("Randomized");
inline const QString Interval = QStringLiteral("Interval");
inline const QString Origin = QStringLiteral("Origin");
inline const QString Size = QStringLiteral("Size");
inline const QString FileIndex = QStringLiteral("FileIndex");
inline const QString Files = QStringLiteral("Files");  // absent for a single picture
}  // namespace ViewToOpenKey

// The record a prepared view was loaded for; null when the dictionary holds none.
PinnetStateRef stateOfViewToOpen(const QVariantMap& viewToOpen);

// How deep and how large a folder tree a slide show walks: folders may come from other
// processes and reach far.
inline constexpr int MaxSlideShowDepth = 64;
inline constexpr qsizetype MaxSlideShowFiles = 100000;

// The files of the tree, links resolved, within the bounds above. With `onlyInside`
// (a replay) a link that leads out of the folder is not followed: a replay plays the
// frames of its own recordings and nothing else.
QStringList slideShowFilesAtPath(const QString& folder, bool onlyInside = false);

// The index of a random pick among `count` entries from a value of random(): below
// count for every value from 0 to 2^31 - 1.
qsizetype randomIndex(long value, qsizetype count);

}  // namespace glimmerdeck
