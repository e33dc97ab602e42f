/*
 * Computes stacking orders and level numbers for pinnets on plain lists, apart from the windows
 * themselves. levelsOf reads the windows' levels, orderAfterMove and levelsAfterMove work out a
 * move, and applyLevels writes the result back. Positions tie these lists together, so the windows
 * must stand in the same order when read and when written.
 */
#include "pinnet/PinnetLevels.h"

#include "pinnet/PinnetWindow.h"

#include <algorithm>
#include <numeric>

namespace glimmerdeck {

// Tested from the highest threshold down. A level from the floating one up to below O shows Above
// here, yet LevelNumbering turns it into N.
WindowLayer windowLayer(qint64 level) {
    if (level >= FloatingWindowLevel) return WindowLayer::Above;
    if (level >= NormalWindowLevel) return WindowLayer::Normal;
    return WindowLayer::Below;
}

qint64 baseLevelForDefaultLevel(quint64 defaultLevel) {
    switch (defaultLevel) {
        case 0: return DesktopWindowLevel + 1;
        case 2: return OverlayWindowLevel;
        default: return NormalWindowLevel;
    }
}

qint64 LevelNumbering::levelFor(qint64 level) {
    if (level >= OverlayWindowLevel) return OverlayWindowLevel;
    if (level >= NormalWindowLevel) return NormalWindowLevel;
    if (DesktopIconWindowLevel > _next) return _next++;
    return DesktopIconWindowLevel - 1;
}

QList<qsizetype> orderAfterMove(const QList<qint64>& levels, qsizetype moved, qint64 base, bool toFront) {
    QList<qsizetype> order(levels.size());
    std::iota(order.begin(), order.end(), 0);
    if (moved < 0 || moved >= levels.size()) return order;
    order.removeAt(moved);
    if (toFront)
        order.append(moved);
    else
        order.prepend(moved);
    // Compares the levels from before the move, so the moved pinnet changes place only among its
    // equals: N, N, N with position 0 to the front gives the order 1, 2, 0.
    const auto byLevel = [&](qsizetype a, qsizetype b) { return levels[a] < levels[b]; };
    // Mostly in order already (a new pinnet in front of those of its band): one look.
    if (base != KeepLevelMarker && !std::is_sorted(order.begin(), order.end(), byLevel))
        std::stable_sort(order.begin(), order.end(), byLevel);
    return order;
}

QList<qint64> levelsAfterMove(const QList<qint64>& levels, qsizetype moved, qint64 base, bool toFront) {
    return levelsAfterMove(levels, orderAfterMove(levels, moved, base, toFront), moved, base, toFront);
}

QList<qint64> levelsAfterMove(const QList<qint64>& levels, const QList<qsizetype>& order, qsizetype moved, qint64 base,
                              bool toFront) {
    QList<qint64> result = levels;
    if (base == KeepLevelMarker || moved < 0 || moved >= levels.size()) return result;
    // Numbered in the registry's order after the move.
    LevelNumbering numbering;
    // Call order decides the desktop numbers: numbered first, the moved pinnet gets the lowest,
    // numbered last, the highest. D+1, D+2, D+3 with position 0 to the front become D+3, D+1, D+2,
    // while these stay below I.
    if (!toFront) result[moved] = numbering.levelFor(base);
    for (qsizetype i : order) {
        if (i != moved) result[i] = numbering.levelFor(levels[i]);
    }
    if (toFront) result[moved] = numbering.levelFor(base);
    return result;
}

QList<qint64> levelsForAllToBack(const QList<qint64>& levels) {
    QList<qsizetype> order(levels.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return levels[a] < levels[b]; });
    QList<qint64> result = levels;
    qint64 next = DesktopWindowLevel + 1;
    // Levels O, N become D+2, D+1: the former front pinnet stays in front.
    for (qsizetype i : order) result[i] = std::min(next++, DesktopIconWindowLevel - 1);
    return result;
}

QList<qint64> levelsOf(const QList<PinnetWindow*>& windows) {
    QList<qint64> levels;
    levels.reserve(windows.size());
    for (const PinnetWindow* w : windows) levels.append(w->level());
    return levels;
}

void applyLevels(const QList<PinnetWindow*>& windows, const QList<qint64>& levels) {
    for (qsizetype i = 0; i < windows.size(); ++i) {
        // setLevel also reapplies click-through and the window flags, which an unchanged level is
        // spared.
        if (windows[i]->level() != levels[i]) windows[i]->setLevel(levels[i]);
    }
}

qint64 sortWindowsByLevel(const PinnetWindow* a, const PinnetWindow* b, void*) { return a->level() - b->level(); }

}  // namespace glimmerdeck
