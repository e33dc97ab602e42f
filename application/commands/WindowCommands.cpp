// The commands that menus, the contextual menu and the inspector's controls send to act
// on one pinnet or on all of them: run control, frames, rotation, flipping, tiling,
// opacity, shadow, cross-fade, interval, click-through and dragging, copying and saving
// the picture, minimizing and closing.
#include "commands/WindowCommands.h"

#include "opening/PictureLoaders.h"
#include "opening/WindowRegistry.h"
#include "panels/ControlValues.h"
#include "panels/InspectorPanel.h"
#include "pinnet/ImageView.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetWindow.h"
#include "settings/History.h"
#include "settings/Preferences.h"

#include "platform/widgets/InterfaceLoader.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace glimmerdeck {

namespace {

// Webcams, replays and slide shows change their picture; only they fade and have an interval.
bool refreshes(ImageView* view) { return view && (view->isCam() || view->isSlideshow()); }

// Opacity moves in single-precision steps, as the stored values are.
double steppedOpacity(double opacity, float step) {
    // The sum is clamped in float before it widens to double: 0.98 stepped by 0.05 ends at 1, and
    // 0.03 stepped by -0.05 ends at 0, so repeated steps stop at the ends.
    return double(std::clamp(float(opacity) + step, 0.0f, 1.0f));
}

}  // namespace

// The table is built anew on each call, and its closures hold this object by pointer, so it must
// outlive whatever the actions are declared to.
std::vector<std::pair<QString, std::function<void(QObject*)>>> WindowCommands::actions() {
    std::vector<std::pair<QString, std::function<void(QObject*)>>> actions;
    const auto action = [&actions](const QString& selector, std::function<void(QObject*)> perform) {
        actions.emplace_back(selector, std::move(perform));
    };
    // A discrete command on the item's pinnet, else the current one, under the registry lock.
    const auto onTarget = [this](std::function<void(PinnetWindow*, ImageView*, QObject*)> command) {
        // The command is moved into the returned closure because it runs long after onTarget has
        // returned. The guard spans the whole command, so the commands wrapped here must not take
        // the registry lock again themselves.
        return [this, command = std::move(command)](QObject* sender) {
            std::lock_guard guard(_registry.mutex());
            PinnetWindow* window = _registry.windowForItem(sender);
            if (ImageView* view = viewOf(window)) command(window, view, sender);
        };
    };
    action(QStringLiteral("runMode:"), onTarget([](PinnetWindow*, ImageView* view, QObject* sender) {
               const qint64 mode = senderTag(sender) - MenuTag::RunModeBase;
               // The range is checked before the cast, so a tag below the base or above the
               // running mode is ignored instead of becoming a run mode that does not exist.
               if (mode >= 0 && mode <= qint64(RunModeRunning)) view->setRunMode(PinnetRunMode(mode), true);
           }));
    action(QStringLiteral("previousFrame:"), onTarget([](PinnetWindow*, ImageView* view, QObject*) { view->refresher().previous(); }));
    action(QStringLiteral("nextFrame:"), onTarget([](PinnetWindow*, ImageView* view, QObject*) { view->refresher().next(); }));
    action(QStringLiteral("reload:"), onTarget([](PinnetWindow*, ImageView* view, QObject*) { view->refresher().reload(); }));
    action(QStringLiteral("rotateLeft:"), onTarget([](PinnetWindow*, ImageView* view, QObject*) {
               // The sum is handed on without wrapping: from 355 a step to the left passes 365 to
               // setRotation.
               view->setRotation(view->rotation() + 10);
           }));
    action(QStringLiteral("rotateRight:"), onTarget([](PinnetWindow*, ImageView* view, QObject*) {
               view->setRotation(view->rotation() - 10);
           }));
    action(QStringLiteral("flipHoriz:"), onTarget([](PinnetWindow*, ImageView* view, QObject*) { view->flipPinnet(true); }));
    action(QStringLiteral("flipVert:"), onTarget([](PinnetWindow*, ImageView* view, QObject*) { view->flipPinnet(false); }));
    action(QStringLiteral("tileHoriz:"), onTarget([](PinnetWindow*, ImageView* view, QObject*) { view->tilePinnet(true); }));
    action(QStringLiteral("tileVert:"), onTarget([](PinnetWindow*, ImageView* view, QObject*) { view->tilePinnet(false); }));

    // These do their own locking instead of going through onTarget, since some of them give up
    // when the registry is busy where onTarget would wait.
    action(QStringLiteral("setTransparency:"), [this](QObject* sender) { setTransparency(sender); });
    action(QStringLiteral("setShadow:"), [this](QObject* sender) { setShadow(sender); });
    action(QStringLiteral("changeFading:"), [this](QObject* sender) { changeFading(sender); });
    action(QStringLiteral("changeFadingDuration:"), [this](QObject* sender) { changeFadingDuration(sender); });
    action(QStringLiteral("changeRotation:"), [this](QObject* sender) { changeRotation(sender); });
    action(QStringLiteral("changeInterval:"), [this](QObject* sender) { changeInterval(sender); });

    action(QStringLiteral("opacityUp:"), [this](QObject* sender) { changeOpacity(sender, 0.05f); });
    action(QStringLiteral("opacityDown:"), [this](QObject* sender) { changeOpacity(sender, -0.05f); });
    action(QStringLiteral("reloadAll:"), [this](QObject* sender) { reloadAll(sender); });
    action(QStringLiteral("stopAll:"), [this](QObject* sender) { setRunModeOfAll(sender, RunModeStopped); });
    action(QStringLiteral("waitForAll:"), [this](QObject* sender) { setRunModeOfAll(sender, RunModeWaiting); });
    action(QStringLiteral("startAll:"), [this](QObject* sender) { setRunModeOfAll(sender, RunModeRunning); });
    action(QStringLiteral("minimizeAll:"), [this](QObject* sender) { minimizeAll(sender); });
    action(QStringLiteral("switchClicks:"), [this](QObject* sender) { switchClicks(sender); });
    action(QStringLiteral("switchDragging:"), [this](QObject* sender) { switchDragging(sender); });

    // The picture's own commands run without the registry lock: the save panel is modal,
    // and the view's threads take the lock meanwhile.
    const auto onPicture = [this](void (PinnetWindow::*command)(QObject*)) {
        return [this, command](QObject* sender) {
            // The inner block ends the guard before the command is called. A QPointer turns null
            // when its window is destroyed, so the test after the block never lets a dangling
            // pointer through.
            QPointer<PinnetWindow> window;
            {
                std::lock_guard guard(_registry.mutex());
                window = _registry.windowForItem(sender);
            }
            if (window) (window.data()->*command)(sender);
        };
    };
    action(QStringLiteral("copy:"), onPicture(&PinnetWindow::copy));
    action(QStringLiteral("saveAs:"), onPicture(&PinnetWindow::saveAs));

    // These go without onTarget because their target may be a main window that is no pinnet, or
    // every pinnet at once.
    action(QStringLiteral("close:"), [this](QObject* sender) { close(sender); });
    action(QStringLiteral("minimize:"), [this](QObject* sender) { minimize(sender); });
    action(QStringLiteral("closeAll:"), [this](QObject* sender) { closeAll(sender); });
    return actions;
}

// ---- the target pinnet ----

void WindowCommands::setTransparency(QObject* sender) {
    const double value = senderValue(sender);
    if (!std::isfinite(value)) return;
    std::lock_guard guard(_registry.mutex());
    // The control counts in percent, so 75 becomes an opacity of 0.75. The lookup gets null
    // instead of the sender, which here only supplies the value; the current pinnet is the target.
    if (PinnetWindow* window = _registry.windowForItem(nullptr)) window->setOpacity(value / 100);
}

void WindowCommands::setShadow(QObject* sender) {
    std::lock_guard guard(_registry.mutex());
    if (ImageView* view = viewOf(_registry.windowForItem(nullptr))) view->setShadow(senderIsOn(sender));
}

void WindowCommands::changeFading(QObject* sender) {
    std::lock_guard guard(_registry.mutex());
    ImageView* view = viewOf(_registry.windowForItem(nullptr));
    // refreshes() is false for a null view, so it serves as the null check too.
    if (refreshes(view)) view->setFading(senderIsOn(sender));
}

void WindowCommands::changeFadingDuration(QObject* sender) {
    const double value = senderValue(sender);
    if (!std::isfinite(value)) return;
    // Loaded before the lock is tried, so the field and the stepper can be filled in below and the
    // loading does not happen while the registry is held.
    _inspector.loadControls();
    if (!_registry.tryLock()) return;
    // tryLock has already taken the mutex; adopt_lock makes the guard only release it, on every
    // return below. When the registry is busy, the change is dropped, not queued.
    std::lock_guard guard(_registry.mutex(), std::adopt_lock);
    ImageView* view = viewOf(_registry.windowForItem(nullptr));
    if (!refreshes(view)) return;
    // The lower bound is 0.1 in single precision, a hair above the double 0.1, so a typed 0.1 is
    // raised to it; 150 comes down to 99. The field and the stepper then show the clamped
    // duration, not the one entered.
    const double duration = std::clamp(value, double(0.1f), 99.0);
    view->setFadingDuration(duration);
    const InspectorOutlets& inspector = _inspector.outlets();
    if (inspector.visualFadingDuration) inspector.visualFadingDuration->setText(QString::number(duration));
    if (inspector.visualFadingStepper) {
        // Without the blocker, setting the stepper could send its change signal and start this
        // command again while the registry lock is still held.
        const QSignalBlocker quiet(inspector.visualFadingStepper.data());
        inspector.visualFadingStepper->setValue(duration);
    }
}

void WindowCommands::changeRotation(QObject* sender) {
    double angle = senderValue(sender);
    // The order of the tests matters: with tryLock first, a value that is not finite would return
    // with the lock held and no guard to release it.
    if (!std::isfinite(angle) || !_registry.tryLock()) return;
    std::lock_guard guard(_registry.mutex(), std::adopt_lock);
    ImageView* view = viewOf(_registry.windowForItem(nullptr));
    if (!view) return;
    // The circular slider runs against the direction of the view's angle, so its value is
    // mirrored: 90 on the slider is a rotation of 270. Other senders give the angle as it is.
    if (sender && sender == _inspector.outlets().circularSlider.data()) angle = 360 - angle;
    if (angle != view->rotation()) view->setRotation(angle);
}

void WindowCommands::changeInterval(QObject* sender) {
    // Only a menu action's tag can carry an interval. Other senders count as tag 0, which is below
    // the base, and are read by their value instead. An action tagged 10030 means 30 seconds.
    const qint64 itemTag = qobject_cast<QAction*>(sender) ? orvel::tag(sender) : 0;
    const double value =
        itemTag >= MenuTag::IntervalBase ? double(itemTag - MenuTag::IntervalBase) : senderValue(sender);
    if (!std::isfinite(value) || !_registry.tryLock()) return;
    std::lock_guard guard(_registry.mutex(), std::adopt_lock);
    // The sender is passed on here, unlike in the fading and rotation commands, because it may be
    // a menu item that belongs to a particular pinnet.
    ImageView* view = viewOf(_registry.windowForItem(sender));
    if (!refreshes(view)) return;
    // An item tagged with the bare base gives 0, which is raised to about 0.01 so that the
    // interval never reaches zero.
    const double interval = std::clamp(value, double(0.01f), 9999.0);
    view->refresher().setInterval(interval);
    // The history gets the clamped interval, filed under the picture's original URL, so it matches
    // what the refresher was given.
    Preferences::sharedPreferences().history().setInterval(interval, view->originalURL().absoluteString());
}

// ---- several pinnets ----

void WindowCommands::changeOpacity(QObject* sender, float step) {
    std::lock_guard guard(_registry.mutex());
    if (orvel::tag(sender) != MenuTag::OpacityOfOne) {
        // Each pinnet steps from its own opacity, so differences last until one reaches a limit:
        // 0.5 and 0.98 go up to 0.55 and 1, and the next step down gives 0.5 and 0.95.
        for (PinnetWindow* window : _registry.windows()) window->setOpacity(steppedOpacity(window->opacity(), step));
    } else if (PinnetWindow* window = _registry.windowForItem(sender)) {
        window->setOpacity(steppedOpacity(window->opacity(), step));
    }
}

void WindowCommands::reloadAll(QObject*) {
    std::lock_guard guard(_registry.mutex());
    for (PinnetWindow* window : _registry.windows()) {
        if (ImageView* view = viewOf(window)) view->refresher().reload();
    }
}

void WindowCommands::setRunModeOfAll(QObject*, PinnetRunMode mode) {
    std::lock_guard guard(_registry.mutex());
    for (PinnetWindow* window : _registry.windows()) {
        // This asks for the general pinnet view, not the image view that reloadAll needs, since
        // any pinnet view has a run mode.
        if (PinnetView* view = window->pinnetView()) view->setRunMode(mode, true);
    }
}

void WindowCommands::minimizeAll(QObject*) {
    std::lock_guard guard(_registry.mutex());
    // A copy is sorted, so the registry keeps its own order.
    QList<PinnetWindow*> sorted = _registry.windows();
    // sortWindowsByLevel gives a three-way result, and testing it for below zero makes the strict
    // order the sort requires. Being stable, the sort leaves pinnets that compare equal in the
    // registry's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const PinnetWindow* a, const PinnetWindow* b) { return sortWindowsByLevel(a, b) < 0; });
    for (PinnetWindow* window : sorted) window->miniaturize();
}

void WindowCommands::switchClicks(QObject* sender) {
    Preferences& preferences = Preferences::sharedPreferences();
    if (sender) {
        preferences.setWindowClicks(!preferences.windowClicks());
        // To the disk shortly, as every change of the preferences goes: a crash keeps it.
        preferences.storeSettings();
    }
    // Runs after the toggle so that the pinnets are brought in line with the new preference; a
    // call without a sender does only this and leaves the preference alone.
    PinnetWindow::applyClickThroughToAll();
}

// The sender is not looked at, so every call flips the preference, even one without a sender,
// unlike switchClicks.
void WindowCommands::switchDragging(QObject*) {
    Preferences& preferences = Preferences::sharedPreferences();
    preferences.setWindowDragging(!preferences.windowDragging());
    preferences.storeSettings();
}

// ---- minimizing and closing ----

void WindowCommands::minimize(QObject* sender) {
    QWidget* window = _registry.mainWindowForSender(sender);
    // A pinnet is minimized by its own miniaturize, any other main window by Qt. The cast of a
    // null window gives null, so when none is found nothing happens.
    if (auto* pinnet = qobject_cast<PinnetWindow*>(window))
        pinnet->miniaturize();
    else if (window)
        window->showMinimized();
}

// The lookup is the one minimize uses, so both commands pick the same window for a sender.
void WindowCommands::close(QObject* sender) { _registry.closeWindow(_registry.mainWindowForSender(sender)); }

void WindowCommands::closeAll(QObject* sender) {
    _loaders.closeAllPinnets();
    // The hook may be unset, and calling an empty std::function would throw. Without a sender the
    // pinnets still close, but the last used state is kept.
    if (sender && _hooks.forgetCurrentState) _hooks.forgetCurrentState();
}

}  // namespace glimmerdeck
