// Window ordering in the registry: moving one pinnet to the front or the back of its
// band, which renumbers the desktop band, and the desktop band's stacking.
#include "opening/WindowRegistry.h"

#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetWindow.h"

#include <algorithm>

namespace glimmerdeck {

void WindowRegistry::restackBackBand() {
    // The window manager keeps one below layer: its order follows the levels there.
    QList<PinnetWindow*> back;
    for (PinnetWindow* w : _windows) {
        if (levelBand(w->level()) == PinnetLevelBand::Back && w->isVisible()) back.append(w);
    }
    std::stable_sort(back.begin(), back.end(), [](const PinnetWindow* a, const PinnetWindow* b) { return a->level() < b->level(); });
    for (PinnetWindow* w : back) w->raise();
}

void WindowRegistry::moveInRegistry(PinnetWindow* window, qint64 baseLevel, bool toFront) {
    const qsizetype at = _windows.indexOf(window);
    if (at < 0) {
        // Not registered (yet): it only takes its place at the end or the start.
        if (toFront)
            _windows.append(window);
        else
            _windows.prepend(window);
    }
    const QList<PinnetWindow*> before = _windows;
    const qsizetype moved = at < 0 ? (toFront ? before.size() - 1 : 0) : at;
    const QList<qint64> levels = levelsOf(before);
    // Unless the levels are kept (the pinnet then only goes to the end or the start), the
    // list is sorted by the levels the pinnets had before the move (stably: the moved
    // pinnet last among its equals when sent to the front, first when sent to the back),
    // and the new levels are numbered in that order. The list can lag them: a desktop
    // pinnet sent to the front keeps its old place, so [A, B] ends with A at the desktop
    // level + 2 and B at + 1, and B, the last, is the one a close makes current.
    const QList<qsizetype> order = orderAfterMove(levels, moved, baseLevel, toFront);
    // Mostly the list as it is (a new pinnet in front of those of its band).
    qsizetype first = 0;
    while (first < order.size() && order[first] == first) ++first;
    if (first < order.size()) {
        QList<PinnetWindow*> ordered;
        ordered.reserve(before.size());
        for (qsizetype i : order) ordered.append(before[i]);
        _windows = ordered;
    }
    if (baseLevel == KeepLevelMarker) return;
    // Only the pinnets whose level changes are touched, known by the levels read above.
    const QList<qint64> after = levelsAfterMove(levels, order, moved, baseLevel, toFront);
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (after[i] != levels[i]) before[i]->setLevel(after[i]);
    }
    // A new pinnet sent to the front of the desktop band lies above the others there once
    // raised, as sending it to the front raises it: the band's order stands. Restacking
    // the band for each of many pinnets opened there would restack every one of them
    // each time.
    const bool newInFront = at < 0 && toFront;
    if (!newInFront && levelBand(window->level()) == PinnetLevelBand::Back) restackBackBand();
}

void WindowRegistry::sendWindowToFront(PinnetWindow* window, qint64 baseLevel) {
    if (!window) return;
    moveInRegistry(window, baseLevel, true);
    window->bringToFront();
}

void WindowRegistry::sendWindowToBack(PinnetWindow* window, qint64 baseLevel) {
    if (!window) return;
    moveInRegistry(window, baseLevel, false);
    window->sendToBack();
}

}  // namespace glimmerdeck
