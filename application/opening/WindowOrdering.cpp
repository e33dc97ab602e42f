// Window levels and ordering: moving one pinnet to the front or the back of its band,
// which renumbers the desktop band, and the commands that move one or all pinnets to a
// band.
#include "PinnetDelegate.h"
#include "opening/WindowRegistry.h"

#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetWindow.h"

#include "platform/widgets/InterfaceLoader.h"

#include <QGuiApplication>

#include <algorithm>

namespace glimmerdeck {

namespace {

// Gives every pinnet the level at its position, touching only those that change.
void applyLevels(const QList<PinnetWindow*>& windows, const QList<qint64>& levels) {
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (windows[i]->level() != levels[i]) windows[i]->setLevel(levels[i]);
    }
}

QList<qint64> levelsOf(const QList<PinnetWindow*>& windows) {
    QList<qint64> levels;
    levels.reserve(windows.size());
    for (const PinnetWindow* w : windows) levels.append(w->level());
    return levels;
}

}  // namespace

qint64 sortWindowsByLevel(const PinnetWindow* a, const PinnetWindow* b, void*) { return a->level() - b->level(); }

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
    // The registry keeps the order the levels are numbered in (sorted by the levels the
    // pinnets had), so the pinnet that becomes current after a close is the one in front.
    QList<PinnetWindow*> ordered;
    ordered.reserve(before.size());
    for (qsizetype i : orderAfterMove(levels, moved, baseLevel, toFront)) ordered.append(before[i]);
    _windows = ordered;
    if (baseLevel == KeepLevelMarker) return;
    applyLevels(before, levelsAfterMove(levels, moved, baseLevel, toFront));
    if (levelBand(window->level()) == PinnetLevelBand::Back) restackBackBand();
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

void PinnetDelegate::setWindowLevel(QObject* sender) {
    _registry.lock();
    if (PinnetWindow* window = _registry.windowForItem(sender)) {
        switch (orvel::tag(sender)) {
            case 1003: _registry.sendWindowToBack(window, DesktopWindowLevel + 1); break;
            case 1001: _registry.sendWindowToFront(window, OverlayWindowLevel); break;
            default: _registry.sendWindowToFront(window, NormalWindowLevel); break;
        }
    }
    _registry.unlock();
}

void PinnetDelegate::sendAllToBackLevel(QObject*) {
    _registry.lock();
    applyLevels(_registry.windows(), levelsForAllToBack(levelsOf(_registry.windows())));
    _registry.restackBackBand();
    _registry.unlock();
}

void PinnetDelegate::sendAllToNormalLevel(QObject*) {
    _registry.lock();
    for (PinnetWindow* w : _registry.windows()) w->setLevel(NormalWindowLevel);
    _registry.unlock();
}

void PinnetDelegate::sendAllToTopLevel(QObject*) {
    _registry.lock();
    for (PinnetWindow* w : _registry.windows()) w->setLevel(OverlayWindowLevel);
    _registry.unlock();
}

void PinnetDelegate::declareLevelActions() {
    // Clicks fall through pinnets only while another application is active.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            switchClicks();
            // Coming forward, the inspector catches up at once, unless the registry is busy.
            if (state == Qt::ApplicationActive && _registry.tryLock()) {
                setInspectorDialog(true);
                _registry.unlock();
            }
        });
    action(QStringLiteral("setWindowLevel:"), [this](QObject* sender) { setWindowLevel(sender); });
    action(QStringLiteral("sendAllToBackLevel:"), [this](QObject* sender) { sendAllToBackLevel(sender); });
    action(QStringLiteral("sendAllToNormalLevel:"), [this](QObject* sender) { sendAllToNormalLevel(sender); });
    action(QStringLiteral("sendAllToTopLevel:"), [this](QObject* sender) { sendAllToTopLevel(sender); });
}

}  // namespace glimmerdeck
