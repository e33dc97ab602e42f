// Menu validation over the real menus of the main interface file and real pinnets,
// without input: what each item shows (enabled, check mark, title) for the state the
// application is in.
#include "CommandSupport.h"

#include "interface/MenuItems.h"
#include "interface/Menus.h"
#include "pinnet/MenuTags.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace glimmerdeck;
using desktop::Kind;
using desktop::Pinnets;
using desktop::RunningApplication;

namespace menu_validation_test {

// A delegate that can offer the commands later parts of the application declare.
struct OfferingDelegate : PinnetDelegate {
    // Registers an empty handler under the selector, so an offered command is there to be
    // validated but does nothing if it is triggered.
    void offer(const QString& selector) { action(selector, [](QObject*) {}); }
};

// Runs an application around an OfferingDelegate while keeping the pointer in its derived type, so
// that a test can still call offer() on it.
struct Offering {
    // Must stay declared before app: members are initialized in declaration order, and app's
    // initializer reads this pointer. Ownership passes to the unique_ptr given to app, so nothing
    // here may delete it.
    OfferingDelegate* delegate = new OfferingDelegate;
    RunningApplication app;
    explicit Offering(bool menuExtra = false) : app(menuExtra, std::unique_ptr<PinnetDelegate>(delegate)) {}
};

// The item of the menu tree with the action and tag; null when none.
QAction* findItem(const QWidget* menu, const QString& action, qint64 tag = -1, int depth = 0) {
    // The null test ends the recursion at items without a submenu, since their menu() is null. The
    // depth test lets menus at depths 0 to 6 be searched and stops below that.
    if (!menu || depth > 6) return nullptr;
    for (QAction* item : menu->actions()) {
        // A negative tag matches whatever tag the item has, while 0 is a real tag to look for, as
        // with "close:". The item is tested before its own submenu, and the first match in menu
        // order wins, so an action used by several items needs the tag to tell them apart.
        if (orvel::actionName(item) == action && (tag < 0 || orvel::tag(item) == tag)) return item;
        if (QAction* found = findItem(item->menu(), action, tag, depth + 1)) return found;
    }
    return nullptr;
}

// What an item shows once validated: "+" enabled or "-" disabled, then "on", "mixed" or "".
QString shown(PinnetDelegate& delegate, QAction* item) {
    // A lookup that found nothing becomes a readable mismatch in the caller's comparison instead
    // of a null dereference.
    if (!item) return QStringLiteral("missing");
    // Validation comes before the state is read, because the mark wanted is the one the item has
    // once validated.
    const bool enabled = delegate.validateMenuItem(item);
    const int state = orvel::state(item);
    // Enabled and marked are reported independently: "+on" can be chosen and is checked, "-on" is
    // checked but cannot be chosen, and a plain "+" is enabled with no mark.
    return QString(enabled ? u'+' : u'-') +
           (state == orvel::OnState ? QStringLiteral("on") : state == orvel::MixedState ? QStringLiteral("mixed") : QString());
}

// The interval items of a menu as "seconds:shown", after the menu validated itself.
QString intervals(PinnetDelegate& delegate, QMenu* menu) {
    QStringList out;
    // Brings the items up to date first; the loop below just reads what this left on them.
    orvel::updateMenu(menu);
    for (QAction* item : menu->actions()) {
        // Tags below IntervalBase belong to other items of the menu. From there up, the tag less
        // the base is the number of seconds.
        if (orvel::tag(item) < MenuTag::IntervalBase) continue;
        const int state = orvel::state(item);
        // Disabled is tested first, so a disabled item reads "10:-" whatever its mark. An enabled
        // item without a mark is left out, which keeps the expected strings down to the items that
        // stand out.
        if (!item->isEnabled())
            out.append(QString::number(orvel::tag(item) - MenuTag::IntervalBase) + QStringLiteral(":-"));
        else if (state != orvel::OffState)
            out.append(QString::number(orvel::tag(item) - MenuTag::IntervalBase) +
                       (state == orvel::OnState ? u":on"_qs : u":mixed"_qs));
    }
    (void)delegate;
    // Entries keep the order of the menu, so the expected strings have to list them in that order
    // too.
    return out.join(u' ');
}

// The set interval is marked "on" if it has an item. While waiting, the interval in effect is the
// set one times the back-off: an item that matches it is "mixed", otherwise the nearest items on
// either side are, as far as the menu has them.
TEST(MenuValidation, IntervalItemsMarkTheSetIntervalAndEncloseAGrownWaitingInterval) {
    RunningApplication app(false);
    Pinnets pinnets(*app);
    PinnetWindow* cam = pinnets.open(Kind::Webcam);
    ASSERT_TRUE(cam);
    auto* view = dynamic_cast<ImageView*>(cam->pinnetView());

    // A menu of 10, 30, 60 and 300 seconds, and the Interval menu of the menu bar.
    QMenu small;
    for (qint64 seconds : {10, 30, 60, 300}) {
        QAction* a = small.addAction(QString::number(seconds));
        orvel::setActionName(a, QStringLiteral("changeInterval:"));
        // The seconds travel in the tag, offset by IntervalBase, which intervals() takes off
        // again: the 30-second item reads back as 30.
        orvel::setTag(a, MenuTag::IntervalBase + seconds);
        orvel::setTarget(a, &*app);
    }
    QAction* pinnetInterval =
        findItem(app->menuBar().outlets().mainMenu, QStringLiteral("changeInterval:"), MenuTag::IntervalBase + 10);
    ASSERT_TRUE(pinnetInterval);
    // The 10-second item leads to the menu that holds it, so the test depends on neither the title
    // nor the position of that menu.
    QMenu* barMenu = qobject_cast<QMenu*>(orvel::menuOfItem(pinnetInterval));
    ASSERT_TRUE(barMenu);

    struct Case {
        double set;
        qint64 factor;  // the waiting mode's back-off; 0: running
        const char* small;
        const char* bar;
    };
    // In the last case 2 s times 2 is 4 s. The small menu starts at 10, so 10 alone is mixed. The
    // bar's menu has 2 and 5 around it: 2 is already "on" as the set interval, and 5 becomes
    // mixed.
    const Case cases[] = {
        {30, 0, "30:on", "30:on"},
        {30, 2, "30:on 60:mixed", "30:on 60:mixed"},          // waiting at 60
        {10, 4, "10:on 30:mixed 60:mixed", "10:on 30:mixed 60:mixed"},  // at 40
        {15, 3, "30:mixed 60:mixed", "30:mixed 60:mixed"},    // at 45, no item for 15
        {100, 5, "300:mixed", "300:mixed 600:mixed"},         // at 500: past the end of the small menu
        {2, 2, "10:mixed", "2:on 5:mixed"},                   // at 4: before the start of the small menu
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set << " x " << c.factor);
        // The same view serves all the cases, so each one sets both interval and mode again rather
        // than relying on what the case before left.
        view->refresher().setInterval(c.set);
        view->setRunMode(c.factor ? RunModeWaiting : RunModeRunning, true);
        // The factor is put in directly, so the test need not wait for the back-off to grow.
        // Running cases have factor 0 and skip this.
        if (c.factor) ImageViewTestAccess::setWaitFactor(*view, c.factor);
        EXPECT_EQ(intervals(*app, &small), QString::fromLatin1(c.small));
        EXPECT_EQ(intervals(*app, barMenu), QString::fromLatin1(c.bar));
    }

    // A slide show has no back-off; a still picture no interval at all.
    PinnetWindow* slides = pinnets.open(Kind::Slideshow, QPoint(400, 200), 60);
    ASSERT_TRUE(slides);
    // The menu now answers for the slide show just opened, whose interval of 60 was passed to
    // open().
    EXPECT_EQ(intervals(*app, &small), u"60:on"_qs);
    PinnetWindow* still = pinnets.open(Kind::Still, QPoint(600, 200));
    ASSERT_TRUE(still);
    EXPECT_EQ(intervals(*app, &small), u"10:- 30:- 60:- 300:-"_qs);
}

TEST(MenuValidation, TheTableByTagForRunModesRecordingTilingLevelsAndTheRest) {
    Offering offering;
    RunningApplication& app = offering.app;
    offering.delegate->offer(QStringLiteral("record:"));
    Pinnets pinnets(*app);
    QWidget* bar = app->menuBar().outlets().mainMenu;
    // Looks in the menu bar by action and tag together. An item that is not found comes back null,
    // which shown() turns into "missing".
    const auto at = [&](const char* action, qint64 tag) { return findItem(bar, QString::fromLatin1(action), tag); };

    // Without a pinnet every item that needs one is disabled.
    EXPECT_EQ(shown(*app, at("runMode:", MenuTag::RunModeBase + RunModeRunning)), u"-"_qs);
    EXPECT_EQ(shown(*app, at("closeAll:", MenuTag::CloseAll)), u"-"_qs);
    EXPECT_EQ(shown(*app, at("close:", 0)), u"-"_qs);
    EXPECT_EQ(shown(*app, at("setWindowLevel:", MenuTag::NormalLevel)), u"-"_qs);
    EXPECT_EQ(shown(*app, at("zoomIn:", MenuTag::NeedsPinnet)), u"-"_qs);

    PinnetWindow* slides = pinnets.open(Kind::Slideshow, QPoint(100, 100));
    ASSERT_TRUE(slides);
    // Fixes the starting point of the table below: the one open pinnet is running, so there is
    // something to stop and nothing left to start.
    slides->pinnetView()->setRunMode(RunModeRunning, true);
    struct Case {
        const char* action;
        qint64 tag;
        // In the notation of shown().
        const char* expected;
    };
    const Case onSlides[] = {
        {"runMode:", MenuTag::RunModeBase + RunModeStopped, "+"},
        {"runMode:", MenuTag::RunModeBase + RunModeWaiting, "-"},
        {"runMode:", MenuTag::RunModeBase + RunModeRunning, "+on"},
        {"stopAll:", MenuTag::StopAll, "+"}, {"waitForAll:", MenuTag::WaitForAll, "-"},
        {"startAll:", MenuTag::StartAll, "-"}, {"record:", MenuTag::RecordingBase + RecordingOff, "-on"},
        {"reload:", MenuTag::Reload, "-"}, {"reloadAll:", MenuTag::ReloadAll, "-"},
        {"tileHoriz:", MenuTag::NeedsPinnet, "+"}, {"tileVert:", MenuTag::NeedsPinnet, "-"},
        {"zoomIn:", MenuTag::NeedsPinnet, "+"}, {"copy:", MenuTag::NeedsPinnet, "+"},
        {"minimizeAll:", MenuTag::MinimizeAll, "+"}, {"closeAll:", MenuTag::CloseAll, "+"}, {"close:", 0, "+"},
        {"minimize:", 0, "+"}, {"nextFrame:", MenuTag::NextFrame, "+"}, {"previousFrame:", MenuTag::PreviousFrame, "+"},
        {"sendAllToTopLevel:", MenuTag::AllToTopLevel, "+"},
    };
    for (const Case& c : onSlides) {
        SCOPED_TRACE(testing::Message() << c.action << ' ' << c.tag);
        EXPECT_EQ(shown(*app, at(c.action, c.tag)), QString::fromLatin1(c.expected));
    }
    // Stopping the only pinnet moves the mark to the stopped item and gives "startAll:" something
    // to start, so it goes from "-" to "+".
    slides->pinnetView()->setRunMode(RunModeStopped, true);
    EXPECT_EQ(shown(*app, at("runMode:", MenuTag::RunModeBase + RunModeStopped)), u"+on"_qs);
    EXPECT_EQ(shown(*app, at("startAll:", MenuTag::StartAll)), u"+"_qs);
    // Tiling horizontally shows its check mark; the vertical item stays disabled.
    dynamic_cast<ImageView*>(slides->pinnetView())->tilePinnet(true);
    dynamic_cast<ImageView*>(slides->pinnetView())->tilePinnet(false);
    EXPECT_EQ(shown(*app, at("tileHoriz:", MenuTag::NeedsPinnet)), u"+on"_qs);
    EXPECT_EQ(shown(*app, at("tileVert:", MenuTag::NeedsPinnet)), u"-"_qs);

    PinnetWindow* cam = pinnets.open(Kind::Webcam, QPoint(300, 100));
    ASSERT_TRUE(cam);
    // The slide show is still open beside the webcam. "waitForAll:" and "reloadAll:" were disabled
    // with the slide show alone and become enabled now that one pinnet can wait and reload.
    const Case onCam[] = {
        {"record:", MenuTag::RecordingBase + RecordingOff, "+on"},
        {"record:", MenuTag::RecordingBase + RecordingRaw, "+"},
        {"record:", MenuTag::RecordingBase + RecordingPicture, "-"},  // no filters
        {"runMode:", MenuTag::RunModeBase + RunModeWaiting, "+"}, {"waitForAll:", MenuTag::WaitForAll, "+"},
        {"reload:", MenuTag::Reload, "+"}, {"reloadAll:", MenuTag::ReloadAll, "+"},
    };
    for (const Case& c : onCam) {
        SCOPED_TRACE(testing::Message() << c.action << ' ' << c.tag);
        EXPECT_EQ(shown(*app, at(c.action, c.tag)), QString::fromLatin1(c.expected));
    }

    // Level check marks follow the bands.
    struct Level {
        qint64 base;
        const char* marks;  // front, normal, back
    };
    // The same webcam window is moved through the three bands, and one item of the three carries
    // the mark each time. The last level is one above DesktopWindowLevel, so the back mark has to
    // cover more than that exact value.
    for (const Level& l : {Level{OverlayWindowLevel, "+on + +"}, Level{NormalWindowLevel, "+ +on +"},
                           Level{DesktopWindowLevel + 1, "+ + +on"}}) {
        app->registry().lock();
        // Levels below normal go in through the back, and normal itself and those above through
        // the front.
        if (l.base < NormalWindowLevel)
            app->registry().sendWindowToBack(cam, l.base);
        else
            app->registry().sendWindowToFront(cam, l.base);
        // Released before the items are validated.
        app->registry().unlock();
        const QString marks = shown(*app, at("setWindowLevel:", MenuTag::FrontLevel)) + u' ' +
                              shown(*app, at("setWindowLevel:", MenuTag::NormalLevel)) + u' ' +
                              shown(*app, at("setWindowLevel:", MenuTag::BackLevel));
        EXPECT_EQ(marks, QString::fromLatin1(l.marks));
    }

    // Tags the table does not know are disabled, whatever their action.
    QAction stray;
    // Action and target are ones that validate with the proper tag while a pinnet is open, which
    // leaves the tag as the reason for a refusal.
    orvel::setActionName(&stray, QStringLiteral("zoomIn:"));
    orvel::setTarget(&stray, &*app);
    for (qint64 tag : {5, 6, 7, 8, 12, 27, 28, 29, 97, 100, 104, 1000, 1007, 9999}) {
        orvel::setTag(&stray, tag);
        EXPECT_FALSE(app->validateMenuItem(&stray)) << tag;
    }
}

TEST(MenuValidation, RecordingAndTVItemsFollowTheWebcamAndReplayItsRecordings) {
    Offering offering;
    RunningApplication& app = offering.app;
    Pinnets pinnets(*app);
    ASSERT_TRUE(pinnets.open(Kind::Webcam));
    QAction* record =
        findItem(app->menuBar().outlets().mainMenu, QStringLiteral("record:"), MenuTag::RecordingBase + RecordingRaw);
    QAction* replay = findItem(app->menuBar().outlets().contextMenu, QStringLiteral("replay:"), MenuTag::Replay);
    // No tag is given here or for the next item, so the first item with the action is taken.
    QAction* tv = findItem(app->menuBar().outlets().mainMenu, QStringLiteral("TV:"));
    QAction* paste = findItem(app->menuBar().outlets().mainMenu, QStringLiteral("pasteFilters:"));
    // These items go straight to validateMenuItem() without the null check in shown(), so the test
    // has to stop here if one is absent.
    ASSERT_TRUE(record && replay && tv && paste);
    EXPECT_TRUE(app->validateMenuItem(record));
    EXPECT_TRUE(app->validateMenuItem(tv));
    // Nothing recorded yet, nothing copied yet.
    EXPECT_FALSE(app->validateMenuItem(replay));
    EXPECT_FALSE(app->validateMenuItem(paste));
}

TEST(MenuValidation, PanelTitlesClipboardItemAndMenuBarSwitch) {
    Offering offering;
    RunningApplication& app = offering.app;
    offering.delegate->offer(QStringLiteral("orderFrontInspectorPanel:"));
    offering.delegate->offer(QStringLiteral("orderFrontProcessesPanel:"));
    // This item and the next share one action and differ by tag: the first is the switch whose
    // title changes, the second opens a tab and keeps its title.
    QAction* inspector = findItem(app->menuBar().outlets().mainMenu, QStringLiteral("orderFrontInspectorPanel:"),
                                  MenuTag::ToggleInspector);
    QAction* tab = findItem(app->menuBar().outlets().contextMenu, QStringLiteral("orderFrontInspectorPanel:"),
                            MenuTag::InspectorTabBase);
    QAction* processes = findItem(app->menuBar().outlets().mainMenu, QStringLiteral("orderFrontProcessesPanel:"));
    ASSERT_TRUE(inspector && tab && processes && app->inspector().controls().inspectorDlg && app->processes().outlets().processesDlg);
    // Kept from before any validation, to compare once the inspector is visible.
    const QString tabTitle = tab->text();
    EXPECT_TRUE(app->validateMenuItem(inspector));
    EXPECT_EQ(inspector->text(), u"Show Inspector..."_qs);
    // The dialogs are shown directly, because the handlers offered above are empty and triggering
    // the items would open nothing.
    app->inspector().controls().inspectorDlg->show();
    app->processes().outlets().processesDlg->show();
    // The titles are rewritten during validation, so these calls have to come before the text is
    // compared.
    EXPECT_TRUE(app->validateMenuItem(inspector));
    EXPECT_TRUE(app->validateMenuItem(tab));
    EXPECT_TRUE(app->validateMenuItem(processes));
    EXPECT_EQ(inspector->text(), u"Hide Inspector..."_qs);
    EXPECT_EQ(tab->text(), tabTitle);
    EXPECT_EQ(processes->text(), u"Hide Processes..."_qs);
    app->inspector().controls().inspectorDlg->hide();
    app->processes().outlets().processesDlg->hide();

    // The clipboard's picture, tested as opening it tests it.
    QAction* paste =
        findItem(app->menuBar().outlets().mainMenu, QStringLiteral("openPasteboard:"), MenuTag::OpenPasteboard);
    ASSERT_TRUE(paste);
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QGuiApplication::clipboard()->setImage(picture);
    EXPECT_TRUE(app->validateMenuItem(paste));
    // Setting text replaces the whole clipboard content, so the picture is gone and the item has
    // nothing to open.
    QGuiApplication::clipboard()->setText(QStringLiteral("words only"));
    EXPECT_FALSE(app->validateMenuItem(paste));

    // The menu-bar switch says which way it goes; the two key-bound items go with Control.
    QAction* toggle = findItem(app->menuBar().outlets().contextMenu, QStringLiteral("toggleInterface:"));
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(app->validateMenuItem(toggle));
    EXPECT_EQ(toggle->text(), u"Hide Menu Bar"_qs);
    app->toggleInterface();
    // The title follows at the next validation, hence the call before the text is read again.
    EXPECT_TRUE(app->validateMenuItem(toggle));
    EXPECT_EQ(toggle->text(), u"Show Menu Bar"_qs);
    // The second toggle undoes the first, so the test ends with the menu bar as it began.
    app->toggleInterface();
}

TEST(MenuValidation, InMenuExtraModeTheMenuBarSwitchIsDisabled) {
    RunningApplication app(true);
    // Both items come from the menu-extra menu. The switch has the same action as the one in the
    // context menu, which is enabled in Dock mode.
    QAction* toggle = findItem(app->menuBar().outlets().extraMenu, QStringLiteral("toggleInterface:"));
    QAction* activate = findItem(app->menuBar().outlets().extraMenu, QStringLiteral("activate:"));
    ASSERT_TRUE(toggle && activate);
    EXPECT_FALSE(app->validateMenuItem(toggle));
    // An enabled neighbour shows that the switch is refused by itself and not along with the whole
    // menu.
    EXPECT_TRUE(app->validateMenuItem(activate));
}

}  // namespace menu_validation_test
