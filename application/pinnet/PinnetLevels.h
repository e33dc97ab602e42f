// Window levels as the model, the state files and the saved favorites keep them, and the
// three bands a pinnet lies in: in front of every window, among the normal windows, or
// on the desktop behind them. The desktop band gives every pinnet a level of its own,
// consecutive from back to front; the other two bands share one level each.
#pragma once

#include "interface/WindowLevels.h"

#include <QList>
#include <QtGlobal>

namespace glimmerdeck {

class PinnetWindow;

// The level numbers state files carry: D, I, N and O.
using orvel::DesktopWindowLevel;
using orvel::DesktopIconWindowLevel;
using orvel::NormalWindowLevel;
using orvel::FloatingWindowLevel;
using orvel::OverlayWindowLevel;
// A base level that changes no level: the pinnet is only reordered.
inline constexpr qint64 KeepLevelMarker = 2147483647;

using PinnetLevelBand = orvel::LevelBand;
using orvel::levelBand;

// The window manager's layer a level shows in. Levels from the floating level up lie
// above the normal windows (TV mode lifts a pinnet there, below the front band's
// level), levels below the normal level on the desktop below them; the bands above
// keep their own thresholds.
enum class WindowLayer { Below, Normal, Above };
WindowLayer windowLayer(qint64 level);

// The base level of the preference DefaultLevel: 0 the back band, 2 the front band,
// anything else the normal band.
qint64 baseLevelForDefaultLevel(quint64 defaultLevel);

// Hands out the levels of a renumbering pass: front and normal levels are normalised to
// O and N, back levels get D + 1, D + 2, ... in call order, the surplus sharing I - 1.
class LevelNumbering {
public:
    qint64 levelFor(qint64 level);

private:
    qint64 _next = DesktopWindowLevel + 1;
};

// The pinnets' levels after moving the one at `moved` to the front or the back of the
// band of `base`. `levels` holds every pinnet's level in the registry's order; the
// answer holds the new levels in the same positions. A base of KeepLevelMarker changes
// nothing.
QList<qint64> levelsAfterMove(const QList<qint64>& levels, qsizetype moved, qint64 base, bool toFront);
// The same with the order after the move, as orderAfterMove answers it, known already.
QList<qint64> levelsAfterMove(const QList<qint64>& levels, const QList<qsizetype>& order, qsizetype moved, qint64 base,
                              bool toFront);

// The registry's order after that move, as positions in `levels`: the moved pinnet
// taken out and put last (to the front) or first (to the back), then all sorted by
// ascending level as they were before the move, equal levels keeping that order. A base
// of KeepLevelMarker sorts nothing.
QList<qsizetype> orderAfterMove(const QList<qint64>& levels, qsizetype moved, qint64 base, bool toFront);

// The levels of "send all to the back": in the order of their levels, D + 1 upwards,
// capped at I - 1; the answer keeps the positions of `levels`.
QList<qint64> levelsForAllToBack(const QList<qint64>& levels);

// The same model over pinnet windows: their levels in the list's order; each given the
// level at its position (only those that change are touched); the order of two by
// ascending level (negative, 0 or positive; the context is not used).
QList<qint64> levelsOf(const QList<PinnetWindow*>& windows);
void applyLevels(const QList<PinnetWindow*>& windows, const QList<qint64>& levels);
qint64 sortWindowsByLevel(const PinnetWindow* a, const PinnetWindow* b, void* context = nullptr);

}  // namespace glimmerdeck
