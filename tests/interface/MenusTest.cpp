/*
 * Builds small Qt menus by hand, passes them to the menu functions and compares the outcome as one
 * line of text from menuTitles, where a separator reads as "-" and a submenu's items stand in
 * brackets after its title. The calls copy and prune menus, validate items through their targets,
 * insert, search and remove items, walk up the menu tree and fill a list of applications. Where an
 * action has to arrive somewhere, a Recorder is the target and keeps what it was sent. The main
 * menu and the shared view are state that outlasts a single call, so the tests that use them put
 * them back at the end.
 */
#include "interface/Menus.h"

#include "interface/HotKeys.h"
#include "interface/MenuItems.h"
#include "platform/widgets/InterfaceLoader.h"
#include "support/MenuTitles.h"
#include "support/OffscreenApplication.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace orvel;
using fixtures::menuTitles;

namespace menus_test {

// Qt aborts when a widget is built without a QApplication, so tests that make menus must use this
// fixture and not a plain TEST.
class MenusTest : public ::testing::Test {
protected:
    // Runs before each test, but the application is made once: later calls find the existing
    // instance and return.
    void SetUp() override { fixtures::ensureOffscreenApplication(); }
};

// A target that records what it is sent and validates by a rule of the test's.
class Recorder : public ActionTarget {
public:
    // Accepts names in the form "open:"; a name without the final colon, the empty one included,
    // is refused.
    bool respondsToAction(const QString& selector) const override { return selector.endsWith(u':'); }
    bool sendAction(const QString& selector, QObject* sender) override {
        sent.append({selector, sender});
        return true;
    }
    // With no rule set, an item counts as valid, so a test that is not about validation need not
    // set one.
    bool validateMenuItem(QAction* item) override { return validate ? validate(item) : true; }

    // Pairs of action name and sender in order of arrival. The sender tells whether an original
    // item or its copy sent the action; it is a plain pointer and must be compared while the item
    // lives.
    QList<QPair<QString, QObject*>> sent;
    std::function<bool(QAction*)> validate;
};

// The menu becomes the parent of the new action, so the returned pointer is good only as long as
// the menu or the action itself lives.
QAction* add(QMenu& menu, const QString& title, bool enabled = true) {
    QAction* item = menu.addAction(title);
    item->setEnabled(enabled);
    return item;
}

// deleteLater only posts an event, and no event loop runs in these tests. Sending the
// DeferredDelete events by hand, with a null receiver for all objects, makes the deletions happen
// at a known point.
void processDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Pruning has to work from the inside out. D is disabled and goes, which empties C, so C goes too,
// as does B. That leaves "- A - - -", and the separators at the ends and in the runs go last,
// giving "A". Tidying separators before dropping items would leave new stray ones behind.
TEST_F(MenusTest, ContextualMenuLeavesOutDisabledItemsEmptiedSubmenusAndStraySeparators) {
    QMenu menu;
    menu.addSeparator();
    add(menu, QStringLiteral("A"));
    menu.addSeparator();
    menu.addSeparator();
    add(menu, QStringLiteral("B"), false);
    QMenu* c = menu.addMenu(QStringLiteral("C"));
    add(*c, QStringLiteral("D"), false);
    menu.addSeparator();

    const std::unique_ptr<QMenu> copy = contextualMenu(&menu);
    ASSERT_TRUE(copy);
    EXPECT_EQ(menuTitles(copy.get()), QStringLiteral("A"));
    // The original is as it was.
    EXPECT_EQ(menuTitles(&menu), QStringLiteral("- A - - B C[D] -"));
}

// A submenu that pruning has emptied is dropped, but one that held nothing to begin with is kept,
// so the two cases must be told apart before the items are removed. A submenu filled only when it
// opens would look like this one.
TEST_F(MenusTest, ASubmenuEmptyFromTheStartStaysInEveryPruning) {
    const auto build = [](QMenu& menu) {
        add(menu, QStringLiteral("A"));
        menu.addMenu(QStringLiteral("Empty"));
    };
    QMenu original;
    build(original);
    EXPECT_EQ(menuTitles(contextualMenu(&original).get()), QStringLiteral("A Empty[]"));
    EXPECT_EQ(menuTitles(actionMenu(&original).get()), QStringLiteral("A Empty[]"));
    // Works on the menu itself and returns no copy, which is why the original is read afterwards.
    removeSeparatorItemsIfNecessary(&original);
    EXPECT_EQ(menuTitles(&original), QStringLiteral("A Empty[]"));
}

// The shortcuts sit at two depths, on Save and on Deep inside More, so clearing only the top level
// of the copy would fail here. The originals are read last to show that the copy shares no actions
// with them.
TEST_F(MenusTest, ActionMenuKeepsDisabledItemsAndClearsOnlyTheCopysKeys) {
    QMenu menu;
    QAction* save = add(menu, QStringLiteral("Save"));
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    add(menu, QStringLiteral("Disabled"), false);
    QMenu* more = menu.addMenu(QStringLiteral("More"));
    QAction* deep = add(*more, QStringLiteral("Deep"));
    deep->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));

    const std::unique_ptr<QMenu> copy = actionMenu(&menu);
    ASSERT_TRUE(copy);
    EXPECT_EQ(menuTitles(copy.get()), QStringLiteral("Save Disabled More[Deep]"));
    EXPECT_TRUE(copy->actions()[0]->shortcut().isEmpty());
    // Index 2 is More, since the disabled item before it is kept in this kind of copy.
    EXPECT_TRUE(copy->actions()[2]->menu()->actions()[0]->shortcut().isEmpty());
    EXPECT_EQ(save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(deep->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
}

TEST_F(MenusTest, ACopiedItemMirrorsItsOriginalAndTriggersIt) {
    Recorder target;
    // The target and the carried object are declared before the menu and so are destroyed after
    // it; the items hold plain references to them.
    QObject carried;
    QMenu menu;
    QAction* item = add(menu, QStringLiteral("Shadow"));
    item->setCheckable(true);
    item->setChecked(true);
    item->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+W")));
    // The pixels are left unset, because only the presence of an icon is checked.
    item->setIcon(QIcon(QPixmap::fromImage(QImage(8, 8, QImage::Format_ARGB32))));
    setTag(item, 7);
    setAction(item, QStringLiteral("toggleShadow:"), &target);
    setRepresentedObject(item, &carried);
    QMenu* level = menu.addMenu(QStringLiteral("Level"));
    QAction* back = add(*level, QStringLiteral("Back"));

    const std::unique_ptr<QMenu> copy = copyMenu(&menu);
    ASSERT_TRUE(copy);
    QAction* twin = copy->actions()[0];
    EXPECT_NE(twin, item);
    EXPECT_EQ(twin->text(), item->text());
    EXPECT_FALSE(twin->icon().isNull());
    EXPECT_TRUE(twin->isCheckable() && twin->isChecked());
    EXPECT_EQ(twin->shortcut(), item->shortcut());
    EXPECT_EQ(tag(twin), 7);
    EXPECT_EQ(actionName(twin), QStringLiteral("toggleShadow:"));
    // The local variable named target hides the function of that name, so the call needs its
    // namespace.
    EXPECT_EQ(orvel::target(twin), &target);
    EXPECT_EQ(representedObject(twin), &carried);
    ASSERT_TRUE(copy->actions()[1]->menu());
    // The submenu is copied as well. Sharing it would let a change to the copy's submenu reach the
    // original.
    EXPECT_NE(copy->actions()[1]->menu(), level);

    // The copy's choice reaches the original, which sends its action once.
    int triggered = 0;
    QObject::connect(item, &QAction::triggered, [&] { ++triggered; });
    // Triggering a checkable action also toggles it. The original starts checked and must end
    // unchecked after exactly one toggle; a copy that both set the state and triggered the
    // original would toggle it twice and leave it checked.
    twin->trigger();
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(item->isChecked());
    ASSERT_EQ(target.sent.size(), 1);
    EXPECT_EQ(target.sent[0].first, QStringLiteral("toggleShadow:"));
    // The sender is the original item and not the twin, so a target that looks at its sender sees
    // the item it knows.
    EXPECT_EQ(target.sent[0].second, item);

    int backTriggered = 0;
    QObject::connect(back, &QAction::triggered, [&] { ++backTriggered; });
    // The same forwarding has to hold for an item inside a copied submenu.
    copy->actions()[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(backTriggered, 1);
}

// A null result means there is nothing to show, so callers have to test the pointer before using
// the menu. The disabled item separates the two kinds of copy: the contextual one drops it and
// gives null, the action one keeps it and gives a menu.
TEST_F(MenusTest, MenusThatPruneToNothingGiveNoCopy) {
    QMenu separators;
    separators.addSeparator();
    separators.addSeparator();
    QMenu disabled;
    add(disabled, QStringLiteral("Off"), false);
    QMenu empty;
    EXPECT_FALSE(contextualMenu(&separators));
    EXPECT_FALSE(actionMenu(&separators));
    EXPECT_FALSE(contextualMenu(&disabled));
    EXPECT_TRUE(actionMenu(&disabled));
    EXPECT_FALSE(contextualMenu(&empty));
    EXPECT_FALSE(actionMenu(&empty));
    EXPECT_FALSE(contextualMenu(nullptr));
}

TEST_F(MenusTest, UpdatingAsksEachItemsTargetAndTheDisablerSaysNo) {
    Recorder target;
    // The rule goes by the item's text, so it gives the same answer for an original and for its
    // copy.
    target.validate = [](QAction* item) { return item->text() != QLatin1String("Refused"); };
    QMenu menu;
    QAction* refused =
        addItemWithTitle(&menu, QStringLiteral("Refused"), QStringLiteral("refuse:"), &target, QString());
    QAction* kept = addItemWithTitle(&menu, QStringLiteral("Kept"), QStringLiteral("keep:"), &target, QString());
    // The shared disabler is a target that refuses its items. It makes an item stay disabled
    // through validation, where a plain setEnabled(false) on an item with a willing target could
    // be overruled by the next update.
    QAction* disabled = addItemWithTitle(&menu, QStringLiteral("Disabled"), QStringLiteral("keep:"),
                                         MenuItemDisabler::shared(), QString());
    // With no target there is nobody to ask, so this item's own enabled state decides.
    QAction* untargeted = add(menu, QStringLiteral("Untargeted"), false);

    // The contextual copy is validated and pruned; the original keeps its states.
    const std::unique_ptr<QMenu> copy = contextualMenu(&menu);
    ASSERT_TRUE(copy);
    EXPECT_EQ(menuTitles(copy.get()), QStringLiteral("Kept"));
    EXPECT_TRUE(refused->isEnabled());

    // Unlike the contextual copy, this changes the enabled state of the given menu's own items.
    updateMenu(&menu);
    EXPECT_FALSE(refused->isEnabled());
    EXPECT_TRUE(kept->isEnabled());
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_FALSE(untargeted->isEnabled());

    // An item built with an action and target sends the action when chosen.
    kept->trigger();
    ASSERT_EQ(target.sent.size(), 1);
    EXPECT_EQ(target.sent[0].first, QStringLiteral("keep:"));
}

// The new title is "beta". From index 0 it passes Alpha, passes Beta because an equal title
// ignoring case goes first, and stops before Gamma. From index 3 no items are left to compare, so
// it lands at the end. A negative start acts like 0.
TEST_F(MenusTest, SortedInsertionFollowsTheTitlesIgnoringCase) {
    struct Case {
        qsizetype startAt;
        const char* expected;
    } cases[] = {
        {0, "Alpha Beta beta Gamma"},
        {3, "Alpha Beta Gamma beta"},  // from a later start only later items are compared
        {9, "Alpha Beta Gamma beta"},  // beyond the end: appended
        {-1, "Alpha Beta beta Gamma"},
    };
    // A fresh menu for each case keeps an earlier insertion from shifting the indexes of the next.
    for (const Case& c : cases) {
        QMenu menu;
        for (const char* title : {"Alpha", "Beta", "Gamma"}) add(menu, QString::fromLatin1(title));
        QAction* item = addSortedItemWithTitle(&menu, QStringLiteral("beta"), c.startAt, QStringLiteral("choose:"),
                                               nullptr, 4, QString());
        ASSERT_TRUE(item) << c.startAt;
        EXPECT_EQ(menuTitles(&menu), QString::fromLatin1(c.expected)) << c.startAt;
        EXPECT_EQ(tag(item), 4);
        EXPECT_TRUE(item->shortcut().isEmpty());
    }
    QMenu menu;
    // The menu is empty, so index 1 lies past the end and nothing is inserted. Index 0 equals the
    // item count and is still valid, as the next call shows: it appends.
    EXPECT_FALSE(insertItemWithTitle(&menu, QStringLiteral("X"), QString(), nullptr, QString(), 1));
    QAction* item = insertItemWithTitle(&menu, QStringLiteral("X"), QString(), nullptr, QStringLiteral("x"), 0);
    ASSERT_TRUE(item);
    // A key given as the single letter "x" turns into a shortcut with Ctrl added.
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
}

// Two items share "open:", one before and one after the submenu, so the results show which one a
// search prefers. The order of the items here is what the expected values depend on.
TEST_F(MenusTest, SearchesFindTheLaterItem) {
    Recorder one, two;
    QMenu menu;
    QAction* first = addItemWithTitle(&menu, QStringLiteral("First"), QStringLiteral("open:"), &one, QString());
    QMenu* sub = menu.addMenu(QStringLiteral("Sub"));
    QAction* inSub = addItemWithTitle(sub, QStringLiteral("In sub"), QStringLiteral("close:"), &two, QString());
    setRepresentedValue(inSub, QStringLiteral("/path"));
    QAction* second = addItemWithTitle(&menu, QStringLiteral("Second"), QStringLiteral("open:"), &two, QString());

    // The index counts the top level, separators and submenus included: First is 0, Sub is 1,
    // Second is 2. The action "close:" exists only inside Sub, so the index search reports
    // NotFound, while itemWithAction goes down into submenus and finds it.
    EXPECT_EQ(indexOfItemWithAction(&menu, QStringLiteral("open:")), 2);
    EXPECT_EQ(indexOfItemWithAction(&menu, QStringLiteral("close:")), NotFound);
    EXPECT_EQ(subItemWithAction(&menu, QStringLiteral("open:")), second);
    EXPECT_EQ(itemWithAction(&menu, QStringLiteral("open:")), second);
    EXPECT_EQ(itemWithAction(&menu, QStringLiteral("close:")), inSub);
    // Target and action must both match. That picks First although Second is the later "open:",
    // and finds nothing for "close:", which belongs to the other target.
    EXPECT_EQ(itemWithTarget(&menu, &one, QStringLiteral("open:")), first);
    EXPECT_EQ(itemWithTarget(&menu, &one, QStringLiteral("close:")), nullptr);
    EXPECT_EQ(itemWithRepresentedObject(&menu, QStringLiteral("/path")), inSub);
    EXPECT_EQ(itemWithRepresentedObject(&menu, QStringLiteral("/other")), nullptr);
    EXPECT_EQ(lastItem(&menu), second);

    // Removal follows the same preference as the search: Second goes and First, with the same
    // action, stays.
    removeItemWithAction(&menu, QStringLiteral("open:"));
    EXPECT_EQ(menuTitles(&menu), QStringLiteral("First Sub[In sub]"));
}

// Four cases of ownership. The menu is the parent of Owned, Shared and the submenu, but Shared is
// also shown in another menu, and Outside has no parent. Only what the menu owns and nobody else
// shows may be deleted.
TEST_F(MenusTest, RemovingItemsDeletesWhatTheMenuOwnsAndNothingShownElsewhere) {
    QMenu menu, other;
    // A QPointer turns null when its object is destroyed, so it can be tested after the deletion
    // where a plain pointer would dangle.
    QPointer<QAction> owned = menu.addAction(QStringLiteral("Owned"));
    QPointer<QAction> shared = menu.addAction(QStringLiteral("Shared"));
    other.addAction(shared);
    QPointer<QMenu> submenu = menu.addMenu(QStringLiteral("Sub"));
    // This action lives on the stack, so deleting it through the menu would be undefined
    // behaviour.
    QAction outside(QStringLiteral("Outside"));
    menu.addAction(&outside);
    setTag(shared, 3);

    removeItemWithTag(&menu, 3);
    EXPECT_EQ(menuTitles(&menu), QStringLiteral("Owned Sub[] Outside"));
    removeAllItems(&menu);
    EXPECT_TRUE(menu.actions().isEmpty());
    // Must come before the checks for null, since an object handed to deleteLater is still alive
    // until its event is delivered.
    processDeferredDeletes();
    EXPECT_FALSE(owned);
    EXPECT_FALSE(submenu);
    EXPECT_TRUE(shared);
    EXPECT_EQ(other.actions().size(), 1);
    EXPECT_EQ(outside.text(), QStringLiteral("Outside"));
}

TEST_F(MenusTest, SeparatorHousekeeping) {
    QMenu menu;
    // An empty menu gets no separator, as it would stand first. Further down, the second of two
    // calls in a row adds nothing, because the menu already ends in one.
    addSeparatorItemIfNecessary(&menu);
    EXPECT_TRUE(menu.actions().isEmpty());
    add(menu, QStringLiteral("A"));
    addSeparatorItemIfNecessary(&menu);
    addSeparatorItemIfNecessary(&menu);
    EXPECT_EQ(menuTitles(&menu), QStringLiteral("A -"));
    ASSERT_TRUE(insertSeparatorItemAtIndex(&menu, 0));
    // The menu holds three items at this point, so index 9 is out of range and the result is null.
    EXPECT_FALSE(insertSeparatorItemAtIndex(&menu, 9));
    // The heading is listed by its title and not as "-". It is disabled and has no action, so it
    // cannot be chosen.
    QAction* heading = addSeparatorItemWithTitle(&menu, QStringLiteral("Heading"));
    EXPECT_FALSE(heading->isEnabled());
    EXPECT_TRUE(actionName(heading).isEmpty());
    // These calls add without looking at what comes before, which gives the double separator at
    // the end.
    addSeparatorItem(&menu);
    addSeparatorItem(&menu);
    EXPECT_EQ(menuTitles(&menu), QStringLiteral("- A - Heading - -"));
    // Trims the end only, and both separators there: "- A - Heading - -" becomes "- A - Heading".
    // The leading one waits for the next call, which tidies the whole menu.
    removeSeparatorItemIfNecessary(&menu);
    EXPECT_EQ(menuTitles(&menu), QStringLiteral("- A - Heading"));
    removeSeparatorItemsIfNecessary(&menu);
    EXPECT_EQ(menuTitles(&menu), QStringLiteral("A - Heading"));
    // Takes away Heading and does no tidying, so the separator before it is left at the end.
    removeLastItem(&menu);
    removeKeyEquivalents(&menu);
    EXPECT_EQ(menuTitles(&menu), QStringLiteral("A -"));
}

TEST_F(MenusTest, ItemArraysKeepTheirSeparatorsTidy) {
    QObject owner;
    // The owner is the parent of the actions, so they are cleaned up with it whatever the list
    // does.
    const auto item = [&](const QString& title, qint64 value) {
        auto* a = new QAction(title, &owner);
        setTag(a, value);
        return a;
    };
    QList<QAction*> items{item(QStringLiteral("A"), 1), item(QStringLiteral("B"), 2), item(QStringLiteral("C"), 1)};
    // Removes all matches and not just the first: A and C both carry 1, and B is left.
    removeItemWithTag(items, 1);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("B"));

    // The first call gives "- B"; the second finds a separator in front and changes nothing. The
    // next two lines work the same way at the end and give "- B -".
    insertSeparatorItemAtBeginningIfNecessary(items, &owner);
    insertSeparatorItemAtBeginningIfNecessary(items, &owner);
    addSeparatorItem(items, &owner);
    addSeparatorItemIfNecessary(items, &owner);
    items.append(item(QStringLiteral("D"), 0));
    // Index 2 is the separator after B, so the new one makes a pair: "- B - - D".
    ASSERT_TRUE(insertSeparatorItemAtIndex(items, 2, &owner));
    addSeparatorItem(items, &owner);
    ASSERT_EQ(items.size(), 6);  // - B - - D -
    // Drops the first and last separators and one of the pair. The array is changed in place.
    removeSeparatorItemsIfNecessary(items);
    QStringList titles;
    for (const QAction* a : items) titles.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(titles.join(u' '), QStringLiteral("B - D"));
    // Three entries are left, so index 7 is out of range and the list stays as it is.
    EXPECT_FALSE(insertSeparatorItemAtIndex(items, 7, &owner));
}

// The chain is bar, File, Recent, Picture, with a second menu that hangs from nothing. The
// questions are asked from the bottom up, and a loose menu answers with null or false.
TEST_F(MenusTest, TheTreeAboveAMenu) {
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    QMenu* recent = file->addMenu(QStringLiteral("Recent"));
    QAction* item = recent->addAction(QStringLiteral("Picture"));
    QMenu loose;
    QAction* looseItem = loose.addAction(QStringLiteral("Loose"));

    EXPECT_EQ(supermenu(recent), file);
    EXPECT_EQ(superItem(recent), recent->menuAction());
    EXPECT_EQ(superItem(&loose), nullptr);
    // A menu counts as a submenu of itself, so a caller that needs a real descendant must compare
    // the two first.
    EXPECT_TRUE(isSubmenuOfMenu(recent, recent));
    EXPECT_TRUE(isSubmenuOfMenu(recent, file));
    EXPECT_TRUE(isSubmenuOfMenu(recent, &bar));
    EXPECT_FALSE(isSubmenuOfMenu(recent, &loose));
    EXPECT_FALSE(isSubmenuOfMenu(recent, nullptr));

    // No main menu has been set yet, so the same question is false here and true after the next
    // line.
    EXPECT_FALSE(isSubmenuOfMainMenu(recent));
    setMainMenu(&bar);
    EXPECT_TRUE(isSubmenuOfMainMenu(recent));
    EXPECT_TRUE(isSubmenuItemOfMainMenu(item));
    EXPECT_FALSE(isSubmenuItemOfMainMenu(looseItem));
    EXPECT_EQ(superItem(item), recent->menuAction());
    EXPECT_EQ(superItem(looseItem), nullptr);
    EXPECT_EQ(menuOfItem(item), recent);

    // Takes the item out of its menu without deleting it at once: the checks below still use it,
    // and the test deletes it itself.
    removeFromMenu(item);
    EXPECT_TRUE(recent->actions().isEmpty());
    EXPECT_EQ(menuOfItem(item), nullptr);
    EXPECT_FALSE(isSubmenuItemOfMenu(item, recent));
    delete item;
    // The main menu is remembered beyond this test, and the bar is a local variable about to be
    // destroyed, so it has to be cleared here.
    setMainMenu(nullptr);
}

// The cases fix the parsing rules. Only keys inside the [Desktop Entry] group count, so names
// before it or in other groups are ignored. Name[de] is a different key from Name, the first of
// two equal keys wins, spaces around "=" are dropped and the escape \s becomes a space.
TEST_F(MenusTest, DesktopEntriesGiveTheirNameAndIcon) {
    struct Case {
        const char* text;
        const char* name;
        const char* icon;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Picture Viewer\nName[de]=Bildbetrachter\nIcon=viewer\n",
         "Picture Viewer", "viewer"},
        {"# comment\n[Other]\nName=Wrong\n[Desktop Entry]\nName = Spaced\\sOut\n", "Spaced Out", ""},
        {"[Desktop Entry]\nName=First\nName=Second\n[Desktop Action new]\nIcon=wrong\n", "First", ""},
        {"Name=Outside any group\n", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const DesktopEntry entry = desktopEntryFromData(QByteArray(c.text));
        // QString treats null and empty as equal, so a missing key may give either.
        EXPECT_EQ(entry.name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(entry.icon, QString::fromUtf8(c.icon)) << c.text;
    }
}

TEST_F(MenusTest, TheApplicationListShowsTheDefaultOnceThenTheOthersSorted) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The icon is named by its full path in the entry, so it loads without an icon theme.
    const QString icon = folder.filePath(QStringLiteral("viewer.png"));
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(icon));
    // Writes one file and gives back its path. The QFile is closed when the lambda returns, so the
    // text is on disk before the menu code reads it.
    const auto entry = [&](const QString& file, const QString& text) {
        QFile out(folder.filePath(file));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        return out.fileName();
    };
    const QString viewer = entry(QStringLiteral("viewer.desktop"),
                                 QStringLiteral("[Desktop Entry]\nName=Picture Viewer\nIcon=%1\n").arg(icon));
    const QString editor =
        entry(QStringLiteral("editor.desktop"), QStringLiteral("[Desktop Entry]\nName=alpha Editor\n"));
    // Without a Name the file's base name is shown, here "nameless".
    const QString nameless = entry(QStringLiteral("nameless.desktop"), QStringLiteral("[Desktop Entry]\n"));
    // A plain program and not a desktop file: the title comes from the last part of the path.
    const QString tool = QStringLiteral("/usr/local/bin/zeta-tool");

    Recorder target;
    QMenu menu;
    // The viewer is passed both as the default and in the list, yet it appears once, at the top.
    // The others follow a separator in title order and not in the order given.
    addItemsForDefaultApplication(&menu, viewer, {tool, viewer, editor, nameless}, QStringLiteral("openWith:"),
                                  &target);
    EXPECT_EQ(menuTitles(&menu), QStringLiteral("Picture Viewer (default) - alpha Editor nameless zeta-tool"));
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 5);
    // The full path travels with the item, so the target learns which application was chosen
    // without parsing the title. The tag is 0 for the default and 1 for the other one checked.
    EXPECT_EQ(representedValue(items[0]).toString(), viewer);
    EXPECT_EQ(tag(items[0]), 0);
    EXPECT_FALSE(items[0]->icon().isNull());
    EXPECT_EQ(representedValue(items[4]).toString(), tool);
    EXPECT_EQ(tag(items[4]), 1);
    items[2]->trigger();
    ASSERT_EQ(target.sent.size(), 1);
    EXPECT_EQ(target.sent[0].first, QStringLiteral("openWith:"));
    EXPECT_EQ(itemWithRepresentedObject(&menu, editor), items[2]);

    QMenu none;
    // With no default and nothing else to offer, a single disabled item stands in, so the menu is
    // not empty.
    addItemsForDefaultApplication(&none, QString(), {}, QStringLiteral("openWith:"), &target);
    ASSERT_EQ(none.actions().size(), 1);
    EXPECT_EQ(none.actions()[0]->text(), QStringLiteral("<None>"));
    EXPECT_FALSE(none.actions()[0]->isEnabled());

    QMenu onlyDefault;
    // The only other application is the default itself, so nothing follows it and no separator is
    // added.
    addItemsForDefaultApplication(&onlyDefault, editor, {editor}, QStringLiteral("openWith:"), &target);
    EXPECT_EQ(menuTitles(&onlyDefault), QStringLiteral("alpha Editor (default)"));
}

// Objects are matched by pointer and strings by value, in the same list. A value that no entry
// carries clears the selection and does not leave the old one.
TEST_F(MenusTest, APopUpSelectsByRepresentedObject) {
    QComboBox popup;
    QObject first, second;
    popup.addItem(QStringLiteral("First"), QVariant::fromValue(&first));
    popup.addItem(QStringLiteral("Second"), QVariant::fromValue(&second));
    popup.addItem(QStringLiteral("Path"), QStringLiteral("/tmp"));
    selectItemWithRepresentedObject(&popup, QVariant::fromValue(&second));
    EXPECT_EQ(popup.currentIndex(), 1);
    selectItemWithRepresentedObject(&popup, QStringLiteral("/tmp"));
    EXPECT_EQ(popup.currentIndex(), 2);
    QObject stranger;
    selectItemWithRepresentedObject(&popup, QVariant::fromValue(&stranger));
    EXPECT_EQ(popup.currentIndex(), -1);
    // Selects a real entry again, so that the -1 below comes from the null value and not from the
    // step before.
    selectItemWithRepresentedObject(&popup, QVariant::fromValue(&first));
    selectItemWithRepresentedObject(&popup, QVariant());
    EXPECT_EQ(popup.currentIndex(), -1);
}

TEST_F(MenusTest, TheSharedNoContextualMenuItemsViewIsMadeOnceAndForgottenWhenGone) {
    NoContextualMenuItemsView* view = NoContextualMenuItemsView::sharedInstance();
    ASSERT_TRUE(view);
    EXPECT_EQ(NoContextualMenuItemsView::sharedInstance(), view);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 0, 0));
    // Whoever deletes the view makes the shared pointer forget it. Otherwise the next call would
    // return a dead object, and the delete at the end would free it twice.
    delete view;
    NoContextualMenuItemsView* again = NoContextualMenuItemsView::sharedInstance();
    // Only checked for being there; comparing it with the old pointer would prove nothing, since
    // the allocator may reuse the address.
    EXPECT_TRUE(again);
    delete again;
}

}  // namespace menus_test
