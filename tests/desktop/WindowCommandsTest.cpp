// The window commands on real pinnets of the running application, sent as their menu
// items and inspector controls send them.
#include "CommandSupport.h"

#include "settings/History.h"
#include "pinnet/MenuTags.h"

#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>

using namespace glimmerdeck;
using desktop::item;
using desktop::Kind;
using desktop::Pinnets;
using desktop::RunningApplication;
using desktop::waitUntil;

TEST(WindowCommands, OpacityStepsInSinglePrecisionForTheTargetOrForEveryPinnet) {
    RunningApplication app(false);
    Pinnets pinnets(*app);
    PinnetWindow* first = pinnets.open(Kind::Still, QPoint(100, 100));
    PinnetWindow* second = pinnets.open(Kind::Still, QPoint(300, 100));
    ASSERT_TRUE(first && second);
    // The pinnet opened last is the target, so these two items act on second and must leave first
    // alone.
    auto one = item(*app, QStringLiteral("opacityDown:"), MenuTag::OpacityOfOne);
    auto oneUp = item(*app, QStringLiteral("opacityUp:"), MenuTag::OpacityOfOne);
    auto all = item(*app, QStringLiteral("opacityDown:"), MenuTag::OpacityOfAll);

    // Tag 0: the target only. Below 0 it stops at 0 and the window leaves the screen.
    second->setOpacity(0.03);
    one->trigger();
    EXPECT_EQ(second->opacity(), 0.0);
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(first->opacity(), 1.0);
    oneUp->trigger();
    // A full step from 0 shows that the bounded value was stored: from -0.02 this step would have
    // reached only 0.03.
    EXPECT_EQ(second->opacity(), double(0.05f));
    EXPECT_TRUE(second->isVisible());
    oneUp->trigger();
    EXPECT_EQ(second->opacity(), double(0.05f + 0.05f));
    second->setOpacity(1.0);
    // Already at the top, where one more step must not go beyond 1.
    oneUp->trigger();
    EXPECT_EQ(second->opacity(), 1.0);

    // Another tag: every pinnet.
    all->trigger();
    // Both pinnets stand at 1.0 here, so one step down takes both to the same value.
    EXPECT_EQ(first->opacity(), double(1.0f - 0.05f));
    EXPECT_EQ(second->opacity(), double(1.0f - 0.05f));
}

// Fading is decided by the kind of pinnet as well as by the check box: with the box checked, a
// still picture refuses it and a webcam takes it. The duration is kept from 0.1 to 99, and the
// field and the stepper both follow the value that was accepted.
TEST(WindowCommands, CrossFadeOnlyForChangingPicturesAndItsDurationClampedInBothControls) {
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    Pinnets pinnets(*app);
    ASSERT_TRUE(ui.visualFadingDuration && ui.visualFadingStepper && ui.visualFading);
    PinnetWindow* still = pinnets.open(Kind::Still, QPoint(100, 100));
    ASSERT_TRUE(still);
    ui.visualFading->setChecked(true);
    app->windowCommands().changeFading(ui.visualFading);
    EXPECT_FALSE(still->pinnetView()->fading());

    PinnetWindow* cam = pinnets.open(Kind::Webcam, QPoint(300, 100));
    ASSERT_TRUE(cam);
    auto* view = dynamic_cast<ImageView*>(cam->pinnetView());
    // The same checked box is sent again; only the target has changed, to the webcam just opened.
    app->windowCommands().changeFading(ui.visualFading);
    EXPECT_TRUE(view->fading());

    struct Case {
        const char* typed;
        double duration;  // NaN: unchanged
        const char* shown;
    };
    // The order matters: "nan" and "inf" are refused and must leave the 2.5 of the case before
    // them, both in the view and in the text shown.
    const Case cases[] = {
        {"0", double(0.1f), "0.1"}, {"150", 99.0, "99"}, {"2.5", 2.5, "2.5"}, {"nan", NAN, "2.5"}, {"inf", NAN, "2.5"},
    };
    // A field of the test's own sends the command, so the inspector's field can show the new value
    // only because the command wrote it there.
    QLineEdit field;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const double before = view->fadingInterval();
        field.setText(QString::fromLatin1(c.typed));
        app->windowCommands().changeFadingDuration(&field);
        // NaN equals nothing, itself included, so an unchanged case is recognised with isnan and
        // compared with the value read before the command.
        EXPECT_EQ(view->fadingInterval(), std::isnan(c.duration) ? before : c.duration);
        EXPECT_EQ(ui.visualFadingDuration->text(), QString::fromLatin1(c.shown));
        // The stepper has to match the text shown and not the stored float: 0.1f is off from 0.1
        // by about 1.5e-9, more than the tolerance.
        EXPECT_NEAR(ui.visualFadingStepper->value(), QString::fromLatin1(c.shown).toDouble(), 1e-9);
    }

    // Busy registry: the continuous control gives way.
    field.setText(QStringLiteral("7"));
    // The lock is given back only after the command returns, so a command that waited for it would
    // never come back. The 7 is dropped and 2.5 stays.
    app->registry().lock();
    app->windowCommands().changeFadingDuration(&field);
    app->registry().unlock();
    EXPECT_EQ(view->fadingInterval(), 2.5);
}

TEST(WindowCommands, RotationFromTheCircularSliderIsItsComplementAndFromTheFieldAsTyped) {
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    Pinnets pinnets(*app);
    PinnetWindow* w = pinnets.open(Kind::Still);
    ASSERT_TRUE(w && ui.circularSlider && ui.generalAngle);
    // 90 on the slider becomes 360 - 90 = 270, while 90 typed in the field below stays 90.
    ui.circularSlider->setValue(90);
    app->windowCommands().changeRotation(ui.circularSlider);
    EXPECT_EQ(w->pinnetView()->rotation(), 270);
    ui.generalAngle->setText(QStringLiteral("90"));
    app->windowCommands().changeRotation(ui.generalAngle);
    EXPECT_EQ(w->pinnetView()->rotation(), 90);
    // Text that gives no finite number leaves the rotation as it was.
    ui.generalAngle->setText(QStringLiteral("nan"));
    app->windowCommands().changeRotation(ui.generalAngle);
    EXPECT_EQ(w->pinnetView()->rotation(), 90);

    // The menu's steps of 10 degrees, brought into [0, 360).
    auto right = item(*app, QStringLiteral("rotateRight:")), left = item(*app, QStringLiteral("rotateLeft:"));
    // Right subtracts: 90 becomes 80, and from 0 the step to -10 is brought round to 350. Left
    // adds, so two steps from 350 pass through 0 and end at 10.
    right->trigger();
    EXPECT_EQ(w->pinnetView()->rotation(), 80);
    ui.generalAngle->setText(QStringLiteral("0"));
    app->windowCommands().changeRotation(ui.generalAngle);
    right->trigger();
    EXPECT_EQ(w->pinnetView()->rotation(), 350);
    left->trigger();
    left->trigger();
    EXPECT_EQ(w->pinnetView()->rotation(), 10);
}

// The mode is the sender's tag less RunModeBase. An item carries the tag itself; a combo box
// carries one in the data of each entry, and the current entry counts.
TEST(WindowCommands, RunModeByTagFromAnItemOrFromThePopUpStandingForTheCells) {
    RunningApplication app(false);
    Pinnets pinnets(*app);
    PinnetWindow* cam = pinnets.open(Kind::Webcam);
    ASSERT_TRUE(cam);
    PinnetView* view = cam->pinnetView();
    // Stopped first, so that the item's change to running can be seen.
    view->setRunMode(RunModeStopped, true);
    item(*app, QStringLiteral("runMode:"), MenuTag::RunModeBase + RunModeRunning)->trigger();
    EXPECT_EQ(view->runMode(), RunModeRunning);
    item(*app, QStringLiteral("runMode:"), 99)->trigger();  // no such mode
    EXPECT_EQ(view->runMode(), RunModeRunning);

    QComboBox cells;
    cells.addItem(QStringLiteral("Stopped"), MenuTag::RunModeBase + RunModeStopped);
    cells.addItem(QStringLiteral("Waiting"), MenuTag::RunModeBase + RunModeWaiting);
    cells.setCurrentIndex(1);
    // The box gets an action name and a target as a menu item would, and sending the action makes
    // the current entry, Waiting, the new mode.
    orvel::setActionName(&cells, QStringLiteral("runMode:"));
    orvel::setTarget(&cells, &*app);
    orvel::sendActionToTarget(&cells);
    EXPECT_EQ(view->runMode(), RunModeWaiting);

    // The all-pinnet forms.
    item(*app, QStringLiteral("stopAll:"), MenuTag::StopAll)->trigger();
    EXPECT_EQ(view->runMode(), RunModeStopped);
    item(*app, QStringLiteral("startAll:"), MenuTag::StartAll)->trigger();
    EXPECT_EQ(view->runMode(), RunModeRunning);
}

// The pinnets are opened in the order normal, top, back, which differs from their order by level,
// so the expected result cannot come from the order of opening.
TEST(WindowCommands, MinimizeAllGoesByAscendingLevel) {
    RunningApplication app(false);
    Pinnets pinnets(*app);
    PinnetWindow* normal = pinnets.open(Kind::Still, QPoint(100, 100));
    PinnetWindow* top = pinnets.open(Kind::Still, QPoint(250, 100));
    PinnetWindow* back = pinnets.open(Kind::Still, QPoint(400, 100));
    ASSERT_TRUE(normal && top && back);
    // top goes to the overlay level and back to just above the desktop, while normal keeps the
    // level it was opened with. Moving windows between levels is done under the registry lock.
    app->registry().lock();
    app->registry().sendWindowToFront(top, OverlayWindowLevel);
    app->registry().sendWindowToBack(back, DesktopWindowLevel + 1);
    app->registry().unlock();

    // Each window's minimizing is seen as it happens.
    struct Order : QObject {
        QList<QObject*> seen;
        bool eventFilter(QObject* watched, QEvent* event) override {
            // This event also reports other changes of state, so only a window that is now
            // minimized is noted. The cast holds because the filter is installed on pinnet windows
            // alone.
            if (event->type() == QEvent::WindowStateChange && static_cast<QWidget*>(watched)->isMinimized())
                seen.append(watched);
            return false;
        }
    } order;
    for (PinnetWindow* w : {normal, top, back}) w->installEventFilter(&order);
    item(*app, QStringLiteral("minimizeAll:"), MenuTag::MinimizeAll)->trigger();
    EXPECT_EQ(order.seen, (QList<QObject*>{back, normal, top}));
    for (PinnetWindow* w : {normal, top, back}) w->removeEventFilter(&order);
}

// A desktop pinnet brought to the front of its band stays behind the normal and front
// pinnets in the registry, which is sorted by level after every move.
TEST(WindowCommands, TheRegistryIsInLevelOrderAfterAMove) {
    RunningApplication app(false);
    Pinnets pinnets(*app);
    PinnetWindow* normal = pinnets.open(Kind::Still, QPoint(100, 100));
    PinnetWindow* top = pinnets.open(Kind::Still, QPoint(250, 100));
    PinnetWindow* back = pinnets.open(Kind::Still, QPoint(400, 100));
    ASSERT_TRUE(normal && top && back);
    app->registry().lock();
    app->registry().sendWindowToFront(top, OverlayWindowLevel);
    app->registry().sendWindowToBack(back, DesktopWindowLevel + 1);
    app->registry().sendWindowToFront(back, DesktopWindowLevel + 1);
    // The list is copied while the lock is held and compared after it is given back.
    const QList<PinnetWindow*> registry = app->registry().windows();
    app->registry().unlock();
    EXPECT_EQ(registry, (QList<PinnetWindow*>{back, normal, top}));
    EXPECT_EQ(back->level(), DesktopWindowLevel + 1);
}

// The rule under test: a pinnet ignores the mouse only while the application is inactive and
// clicks are switched off.
TEST(WindowCommands, SwitchClicksTogglesThePreferenceWithAnItemAndAppliesTheRule) {
    RunningApplication app(false);
    desktop::PreferencesGuard guard;
    Pinnets pinnets(*app);
    PinnetWindow* w = pinnets.open(Kind::Still);
    ASSERT_TRUE(w);
    Preferences& preferences = Preferences::sharedPreferences();
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    for (bool clicks : {false, true}) {
        // The item flips the preference, so it starts from the opposite of the value expected
        // afterwards. The last round leaves clicks on, which the call without a sender must not
        // change.
        preferences.setWindowClicks(!clicks);
        item(*app, QStringLiteral("switchClicks:"), MenuTag::SwitchClicks)->trigger();
        EXPECT_EQ(preferences.windowClicks(), clicks);
        EXPECT_EQ(w->ignoresMouseEvents(), !active && !clicks);
    }
    // Without a sender (the application turning active or inactive) only the rule.
    app->windowCommands().switchClicks(nullptr);
    EXPECT_TRUE(preferences.windowClicks());

    const bool dragging = preferences.windowDragging();
    item(*app, QStringLiteral("switchDragging:"), MenuTag::SwitchDragging)->trigger();
    EXPECT_EQ(preferences.windowDragging(), !dragging);
}

// An item gives the interval as its tag less IntervalBase, the field as typed text. The value is
// kept from 0.01 to 9999, and it is recorded only for a URL the history already lists.
TEST(WindowCommands, IntervalFromAnItemOrTheFieldIsClampedAndRecordedInTheHistory) {
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    Pinnets pinnets(*app);
    const QString url = QStringLiteral("http://127.0.0.1:9/interval.jpg");
    PinnetWindow* cam = pinnets.open(Kind::Webcam, QPoint(200, 200), 5, url);
    ASSERT_TRUE(cam && ui.generalInterval);
    auto* view = dynamic_cast<ImageView*>(cam->pinnetView());
    History& history = Preferences::sharedPreferences().history();
    // Listed first, because the command updates an entry but does not add one.
    history.addURL(url, 5);
    // URLs and intervals are parallel lists: the position of the URL in one finds its interval in
    // the other.
    const auto recorded = [&] { return history.intervals().value(history.URLs().indexOf(url)).toDouble(); };

    item(*app, QStringLiteral("changeInterval:"), MenuTag::IntervalBase + 30)->trigger();
    EXPECT_EQ(view->refresher().interval(false), 30);
    EXPECT_EQ(recorded(), 30);

    struct Case {
        const char* typed;
        double interval;
    };
    // As with the durations, the refused entries come last: "nan" and empty text must both leave
    // the 12.5 before them.
    for (const Case& c : {Case{"0", double(0.01f)}, Case{"100000", 9999}, Case{"12.5", 12.5}, Case{"nan", 12.5},
                          Case{"", 12.5}}) {
        SCOPED_TRACE(c.typed);
        ui.generalInterval->setText(QString::fromLatin1(c.typed));
        app->windowCommands().changeInterval(ui.generalInterval);
        EXPECT_EQ(view->refresher().interval(false), c.interval);
        // The history keeps single precision, so the expected value takes the same round trip
        // through float.
        EXPECT_EQ(recorded(), double(float(c.interval)));
    }

    // A still picture has no interval; an unlisted URL leaves the history as it is.
    PinnetWindow* still = pinnets.open(Kind::Still, QPoint(400, 200));
    ASSERT_TRUE(still);
    item(*app, QStringLiteral("changeInterval:"), MenuTag::IntervalBase + 60)->trigger();
    EXPECT_EQ(still->pinnetView()->isCam(), false);
    const QStringList before = history.URLs();
    PinnetWindow* unlisted = pinnets.open(Kind::Webcam, QPoint(600, 200), 5, QStringLiteral("http://127.0.0.1:9/other.jpg"));
    ASSERT_TRUE(unlisted);
    item(*app, QStringLiteral("changeInterval:"), MenuTag::IntervalBase + 60)->trigger();
    // The view takes the new interval even though its URL is not listed; only the recording is
    // left out.
    EXPECT_EQ(dynamic_cast<ImageView*>(unlisted->pinnetView())->refresher().interval(false), 60);
    EXPECT_EQ(history.URLs(), before);
}

TEST(WindowCommands, CloseEndsThePinnetOfTheItemAndCloseAllForgetsTheState) {
    RunningApplication app(false);
    Pinnets pinnets(*app);
    PinnetWindow* a = pinnets.open(Kind::Still, QPoint(100, 100));
    PinnetWindow* b = pinnets.open(Kind::Still, QPoint(300, 100));
    ASSERT_TRUE(a && b);

    // The item's pinnet, not the current one; off the screen at once.
    auto close = item(*app, QStringLiteral("close:"));
    // b was opened last and is current, so naming a as the item's object shows which of the two
    // decides.
    orvel::setRepresentedObject(close.get(), a);
    close->trigger();
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(app->registry().windows(), QList<PinnetWindow*>{b});
    EXPECT_EQ(app->registry().currentWindow(), b);
    // Sent again for a pinnet already closed: nothing (it waits for its threads).
    close->trigger();
    // The closed window is still on the list to be released, and the second command must not put
    // it there twice.
    EXPECT_EQ(app->registry().windowsToRelease().count(a), 1);

    // The window manager's close is the same command on that pinnet.
    const QPointer<PinnetWindow> closing(b);  // the tick frees it once it is closed
    desktop::sendDeleteWindow(b->winId());
    // The request reaches the window through the event loop, so its effect has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return app->registry().windows().isEmpty(); }));
    // The QPointer turns null when the window is deleted, so both outcomes pass: already freed, or
    // still there but hidden.
    EXPECT_TRUE(!closing || !closing->isVisible());

    PinnetWindow* c = pinnets.open(Kind::Still, QPoint(100, 300));
    ASSERT_TRUE(c);
    // A remembered state is put in place to tell the two forms of closing apart: without a sender
    // it survives, from the menu item it is forgotten.
    orvel::UserDefaults::standardUserDefaults().setObject(QStringLiteral("Evening"), QStringLiteral("LastUsedState"));
    app->windowCommands().closeAll(nullptr);  // reopening a state: the state stays
    EXPECT_EQ(orvel::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("LastUsedState")),
              QStringLiteral("Evening"));
    EXPECT_FALSE(c->isVisible());
    // The call above closed everything, so the item needs a new pinnet to close.
    pinnets.open(Kind::Still, QPoint(100, 300));
    item(*app, QStringLiteral("closeAll:"), MenuTag::CloseAll)->trigger();
    EXPECT_TRUE(app->registry().windows().isEmpty());
    EXPECT_EQ(orvel::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("LastUsedState")), QStringLiteral(""));
    EXPECT_FALSE(app->states().hasState());
}
