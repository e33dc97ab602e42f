// Operations on menus: searches through a menu tree, insertion (sorted, with target and
// tag), separator housekeeping, the pruned copies shown as contextual and action menus,
// the pop-up at a point of a window, and a menu of applications that can open something.
//
// A menu item is a QAction with the interface loader's properties (tag, action,
// represented object) and a target, the object that validates and receives it. An
// action is named by its selector text ("close:"). A menu is a QMenu; the application's
// main menu is its QMenuBar. Main thread only.
#pragma once

#include "platform/Foundation.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QFont>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QContextMenuEvent;
class QIcon;
class QMenuBar;

namespace orvel {

// ---- new menus --------------------------------------------------------------------------------------------------

// A menu's delegate brings it up to date each time before it shows.
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    virtual void menuNeedsUpdate(QMenu* menu) = 0;
};

// A new menu with an empty title.
QMenu* menu(QWidget* parent = nullptr);
// A new menu with an empty title whose delegate is the given one (it must outlive the menu).
QMenu* menuWithDelegate(MenuDelegate* delegate, QWidget* parent = nullptr);
// A menu that is its own delegate: a subclass overrides menuNeedsUpdate.
class DelegatingMenu : public QMenu, public MenuDelegate {
public:
    explicit DelegatingMenu(QWidget* parent = nullptr);
    void menuNeedsUpdate(QMenu*) override {}
};
QMenu* menuWithDelegate(QWidget* parent = nullptr);

// Keeps the menu open when Alt is pressed over it, for menus whose items take Alt as a
// modifier of their choice: Qt's styles close an open menu on Alt, for the menu bar's
// keyboard navigation.
void keepOpenOnAlt(QMenu* self);

// ---- the tree -----------------------------------------------------------------------------------------------------

// The application's main menu, which the application names once it is loaded; null until then.
QWidget* mainMenu();
void setMainMenu(QMenuBar* menuBar);

// The menu or menu bar that holds the item whose submenu this menu is; null without one.
QWidget* supermenu(const QMenu* self);
// The item of the supermenu whose submenu this menu is; null without a supermenu.
QAction* superItem(const QMenu* self);
// The last item; null for an empty menu.
QAction* lastItem(const QWidget* self);
// Whether the given menu is this menu or one of its supermenus, walking up; false for null.
bool isSubmenuOfMenu(const QMenu* self, const QWidget* menu);
bool isSubmenuOfMainMenu(const QMenu* self);

// The index of the last top-level item with the action; NotFound when none.
qsizetype indexOfItemWithAction(const QWidget* self, const QString& action);
// The last top-level item with the action; null when none.
QAction* subItemWithAction(const QWidget* self, const QString& action);
// Searches of the tree from the last item to the first, each item's submenu searched
// before the item before it: later items win. Null when nothing matches.
QAction* itemWithAction(const QWidget* self, const QString& action);
QAction* itemWithTarget(const QWidget* self, const ActionTarget* target, const QString& action);
// The identical object, or an equal value (a path).
QAction* itemWithRepresentedObject(const QWidget* self, const QVariant& object);

// ---- removing -----------------------------------------------------------------------------------------------------
// Removed items that the menu owns and no other widget shows are deleted (once control
// returns to the event loop, so an item may remove itself from its own action).

// Removes the first item as many times as the menu had items.
void removeAllItems(QMenu* self);
void removeLastItem(QMenu* self);
// The first top-level item with the tag, if any.
void removeItemWithTag(QMenu* self, qint64 tag);
// subItemWithAction, if any.
void removeItemWithAction(QMenu* self, const QString& action);
// Clears the key equivalent of every item, submenus included.
void removeKeyEquivalents(QMenu* self);

// ---- adding -------------------------------------------------------------------------------------------------------
// The key equivalent is a key as MenuItems.h writes it ("s", ",", a function key's
// unit; empty for none) held with Command, as new items are. The target is set when
// given and the tag when not 0. Each new item sends its action to its target when
// chosen. Null when the index lies outside the menu.

QAction* insertItemWithTitle(QMenu* self, const QString& title, const QString& action, ActionTarget* target, qint64 tag,
                             const QString& keyEquivalent, qsizetype index);
QAction* insertItemWithTitle(QMenu* self, const QString& title, const QString& action, ActionTarget* target,
                             const QString& keyEquivalent, qsizetype index);
QAction* addItemWithTitle(QMenu* self, const QString& title, const QString& action, ActionTarget* target, qint64 tag,
                          const QString& keyEquivalent);
QAction* addItemWithTitle(QMenu* self, const QString& title, const QString& action, ActionTarget* target,
                          const QString& keyEquivalent);

// Inserts the item before the first item at or after `startAt` whose title sorts after
// the new one (the locale's order, ignoring case); items with an equal title stay
// before it; a start beyond the end appends.
QAction* addSortedItemWithTitle(QMenu* self, const QString& title, qsizetype startAt, const QString& action,
                                ActionTarget* target, qint64 tag, const QString& keyEquivalent);
QAction* addSortedItemWithTitle(QMenu* self, const QString& title, qsizetype startAt, const QString& action,
                                ActionTarget* target, const QString& keyEquivalent);
QAction* addSortedItemWithTitle(QMenu* self, const QString& title, qsizetype startAt, const QString& action,
                                const QString& keyEquivalent);
QAction* addSortedItemWithTitle(QMenu* self, const QString& title, const QString& action, const QString& keyEquivalent);

// ---- separators ---------------------------------------------------------------------------------------------------

QAction* addSeparatorItem(QMenu* self);
// Appends a separator unless the menu is empty or already ends with one.
void addSeparatorItemIfNecessary(QMenu* self);
// Null when the index lies outside the menu.
QAction* insertSeparatorItemAtIndex(QMenu* self, qsizetype index);
// Removes separators from the end until the last item is not one.
void removeSeparatorItemIfNecessary(QMenu* self);
// A section heading: a disabled item with the title and no action.
QAction* addSeparatorItemWithTitle(QMenu* self, const QString& title);
// In place: leading and doubled separators go, then one trailing separator, in every submenu.
void removeSeparatorItemsIfNecessary(QMenu* self);

// ---- pruning and copies -------------------------------------------------------------------------------------------

// Asks each item's target whether the item may be chosen now (validateMenuItem) and
// enables or disables it accordingly; items without a target keep their state.
void updateMenu(QMenu* self);

// One pruning pass in place. update: the menu updates itself first; keepDisabled:
// disabled items stay; clearKeys: every key equivalent is cleared. Leading and doubled
// separators go, items whose submenu the pass emptied go (a submenu empty from the
// start stays), then one trailing separator; submenus get the same pass.
void removeUnnecessaryMenuItems(QMenu* self, bool update, bool keepDisabled, bool clearKeys);

// A copy of the menu for showing in its place: new menus of new items that mirror the
// originals (text, icon, check state, enabled state, shortcut, tag, action, represented
// object, target, submenu, font); choosing a copied item triggers its original.
std::unique_ptr<QMenu> copyMenu(const QMenu* self);
// The copy for a contextual menu: updated, disabled items and emptied submenus left
// out. Null when nothing is left.
std::unique_ptr<QMenu> contextualMenu(const QMenu* self);
// The copy for an action pop-up: disabled items kept, no key equivalents. Null when
// nothing is left.
std::unique_ptr<QMenu> actionMenu(const QMenu* self);

// The order of two items by title, ignoring case (-1, 0 or 1); the context is not used.
int caseInsensitiveCompareItems(const QAction* a, const QAction* b, void* context = nullptr);

// ---- pop-up -------------------------------------------------------------------------------------------------------
// The point is in the coordinates of the window the event happened in, y up from its
// frame's bottom left; the menu shows with its top-left corner at that point of the
// screen, no item placed under it. A font given becomes the menu's font. The view is
// not needed here. Nothing happens for a null menu.

void popUpMenu(QMenu* menu, const QWidget* eventWindow, QPointF location, const QWidget* view,
               const QFont* font = nullptr);
// At the view's frame origin; nothing when the view is null.
void popUpMenu(QMenu* menu, const QWidget* eventWindow, const QWidget* view, const QFont* font = nullptr);
// A copy handed over is deleted once it has closed and the action of the item chosen in
// it, if any, has returned.
void popUpMenu(std::unique_ptr<QMenu> menu, const QWidget* eventWindow, QPointF location, const QWidget* view,
               const QFont* font = nullptr);

// The screen point (Qt's global coordinates) where popUpMenu shows a menu for that window and point.
QPoint popUpScreenPoint(const QWidget* eventWindow, QPointF location);

// Shows the window as show() does, leaving the menus that are open as they are: a window
// ordered in while a menu is tracked does not end the tracking. (Qt closes every open
// menu whenever a window other than a menu, tool tip or tool window shows.)
void showKeepingMenusOpen(QWidget* window);

// ---- applications -------------------------------------------------------------------------------------------------

// What a desktop entry (".desktop" file) says of its application.
struct DesktopEntry {
    QString name;  // the Name entry of the [Desktop Entry] group; empty when none
    QString icon;  // the Icon entry: a theme icon name or an absolute path; empty when none
};
// Reads the [Desktop Entry] group of a desktop entry's text; at most 64 KiB are read.
DesktopEntry desktopEntryFromData(const QByteArray& contents);

// The name an application path shows: a desktop entry's Name (its file name when it has
// none), an executable's file name.
QString applicationDisplayName(const QString& path);
// The application's icon: a desktop entry's Icon through the icon theme (or the file it
// names); the theme's icon of executables for an executable.
QIcon applicationIcon(const QString& path);

// The applications that can open something: the default one first, its name followed
// by " (default)"; then, after a separator, the others sorted by title, each carrying
// its path; a disabled "<None>" when there is neither. Paths are of desktop entries or
// executables.
void addItemsForDefaultApplication(QMenu* self, const QString& defaultApplication, const QStringList& applications,
                                   const QString& action, ActionTarget* target);

// ---- item arrays --------------------------------------------------------------------------------------------------
// Lists of items handed around before they become a menu. New separators are owned by
// `owner`; removed items are only taken out of the list.

QAction* addSeparatorItem(QList<QAction*>& self, QObject* owner);
void addSeparatorItemIfNecessary(QList<QAction*>& self, QObject* owner);
void insertSeparatorItemAtBeginningIfNecessary(QList<QAction*>& self, QObject* owner);
QAction* insertSeparatorItemAtIndex(QList<QAction*>& self, qsizetype index, QObject* owner);
// Every element with the tag.
void removeItemWithTag(QList<QAction*>& self, qint64 tag);
// Leading separators and separators after a separator, then a trailing one.
void removeSeparatorItemsIfNecessary(QList<QAction*>& self);

// ---- controls -----------------------------------------------------------------------------------------------------

// Selects the item of a pop-up (a non-editable combo box) whose represented object
// (its item data) is the given one; nothing (index -1) when none matches.
void selectItemWithRepresentedObject(QComboBox* self, const QVariant& object);

// A target that disables every item it validates: an item whose target it is always
// shows disabled.
class MenuItemDisabler final : public ActionTarget {
public:
    static MenuItemDisabler* shared();
    bool respondsToAction(const QString&) const override { return false; }
    bool sendAction(const QString&, QObject*) override { return false; }
    bool validateMenuItem(QAction*) override { return false; }
};

// A view that shows the menu it is given on a context-menu request, and nothing of its
// own or of the widgets around it.
class NoContextualMenuItemsView : public QWidget {
public:
    explicit NoContextualMenuItemsView(QWidget* parent = nullptr);
    // The one shared view, made with a zero frame on first use.
    static NoContextualMenuItemsView* sharedInstance();
    void setContextualMenu(QMenu* menu) { _menu = menu; }
    QMenu* contextualMenu() const { return _menu; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<QMenu> _menu;
};

}  // namespace orvel
