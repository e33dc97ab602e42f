// What a picture loader thread reads of a folder it opens as a slide show: its files
// within bounds, and the random pick of the first.
#pragma once

#include "pinnet/PointSizeText.h"

#include <QString>
#include <QStringList>

namespace glimmerdeck {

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
