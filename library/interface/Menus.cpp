/*
 * Builds, searches, prunes, copies and pops up QMenu trees, and makes items for applications from
 * their desktop entries. New items are children of their menu, and discardItem is the common way
 * out: it removes an item and deletes it later if the menu owned it. Searches and copies walk
 * submenus down to a fixed depth. Contextual and action menus are pruned copies, so the source
 * menu keeps its items, and choosing a copied item triggers the original. A pop-up that is handed
 * over is deleted only after the chosen action has returned.
 */
#include "interface/Menus.h"

#include "interface/HotKeys.h"
#include "interface/MenuItems.h"
#include "interface/ScreenCoordinates.h"
#include "platform/Localization.h"
#include "platform/RegularFiles.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QThread>

#include <algorithm>

namespace orvel {

namespace {
// A QPointer, so mainMenu answers null once the bar is destroyed. The bar stays with its owner.
QPointer<QMenuBar> theMainMenu;

// Menus nest only so deep; deeper chains (or a cycle) end the walk.
constexpr int maximumMenuDepth = 64;

QWidget* holderOf(const QAction* item, const QWidget* except) {
    for (QObject* holder : item->associatedObjects()) {
        // Lets supermenu leave out the menu whose own action is being looked up, so a menu is not
        // reported as its own supermenu.
        if (holder == except) continue;
        if (qobject_cast<QMenu*>(holder) || qobject_cast<QMenuBar*>(holder)) return static_cast<QWidget*>(holder);
    }
    return nullptr;
}

// Takes the item out of the menu; an item (or submenu) the menu owns and no other
// widget shows goes too, once control is back in the event loop.
void discardItem(QWidget* menu, QAction* item) {
    // Removal comes first, so that associatedObjects below lists only the other widgets that still
    // show the item.
    menu->removeAction(item);
    QObject* owned = nullptr;
    // A submenu's item is the submenu's own menuAction, so the submenu is what must be deleted;
    // its action goes with it.
    if (QMenu* submenu = item->menu(); submenu && submenu->parent() == menu)
        owned = submenu;
    else if (item->parent() == menu)
        owned = item;
    // Deferred deletion keeps the pointer valid for callers up the stack, and for an item that is
    // just being triggered.
    if (owned && item->associatedObjects().isEmpty()) owned->deleteLater();
}

QAction* searchTree(const QWidget* menu, const std::function<bool(const QAction*)>& matches, int depth = 0) {
    if (!menu || depth > maximumMenuDepth) return nullptr;
    const QList<QAction*> items = menu->actions();
    // Goes from last to first and looks into an item's submenu before moving to the item above.
    // With several matches, the one nearest the end wins, and an item is tested before what its
    // submenu holds.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        QAction* item = items[i];
        if (matches(item)) return item;
        if (QMenu* submenu = item->menu()) {
            if (QAction* found = searchTree(submenu, matches, depth + 1)) return found;
        }
    }
    return nullptr;
}

QAction* newItem(QMenu* self, const QString& title, const QString& action, ActionTarget* receiver, qint64 tag,
                 const QString& key) {
    // The menu becomes the parent here, but the item is not shown until the caller adds or inserts
    // it.
    auto* item = new QAction(title, self);
    // The key is combined with Command: "s" gives Ctrl+S, and "S" gives Ctrl+Shift+S. An empty key
    // gives no shortcut.
    setKeyEquivalent(item, key, CommandKeyMask);
    setActionName(item, action);
    if (receiver) setTarget(item, receiver);
    if (tag != 0) setTag(item, tag);
    // Comes last, once action name, target and tag are stored on the item.
    connectToTarget(item);
    return item;
}

QAction* newSeparator(QObject* owner) {
    auto* separator = new QAction(owner);
    separator->setSeparator(true);
    return separator;
}

int compareLocalizedIgnoringCase(const QString& a, const QString& b) {
    // Made once and reused, so it keeps the locale that was in force at the first call.
    static QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int order = collator.compare(a, b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The copy of one item for a copied menu, made inside `parent`.
QAction* copyItem(QAction* original, QMenu* parent, int depth);

std::unique_ptr<QMenu> copyMenuInto(const QMenu* self, QWidget* parent, int depth) {
    auto copy = std::make_unique<QMenu>(self->title(), parent);
    copy->setIcon(self->icon());
    // The font is copied only where one was set explicitly; otherwise the copy goes on following
    // the application's font.
    if (self->testAttribute(Qt::WA_SetFont)) copy->setFont(self->font());
    copy->setSeparatorsCollapsible(self->separatorsCollapsible());
    copy->setToolTipsVisible(self->toolTipsVisible());
    // Past the depth limit the copy has title and settings but no items, which ends the recursion
    // for a menu that contains itself.
    if (depth > maximumMenuDepth) return copy;
    // The copied items are children of the copy, so deleting the copy frees the whole tree.
    for (QAction* item : self->actions()) copy->addAction(copyItem(item, copy.get(), depth));
    return copy;
}

QAction* copyItem(QAction* original, QMenu* parent, int depth) {
    if (original->isSeparator()) return newSeparator(parent);
    QAction* copy = nullptr;
    // release gives the submenu up to its Qt parent, the menu being built. What goes into that
    // menu is the submenu's menuAction.
    if (QMenu* submenu = original->menu())
        copy = copyMenuInto(submenu, parent, depth + 1).release()->menuAction();
    else
        copy = new QAction(parent);
    copy->setText(original->text());
    copy->setIcon(original->icon());
    copy->setIconVisibleInMenu(original->isIconVisibleInMenu());
    copy->setToolTip(original->toolTip());
    copy->setFont(original->font());
    // Must come before setChecked, as only a checkable action can be checked.
    copy->setCheckable(original->isCheckable());
    copy->setChecked(original->isChecked());
    copy->setEnabled(original->isEnabled());
    copy->setVisible(original->isVisible());
    copy->setShortcuts(original->shortcuts());
    copy->setData(original->data());
    // Tag, action, represented object, target and state are dynamic properties.
    for (const QByteArray& name : original->dynamicPropertyNames()) {
        // Properties with this prefix stay with the original. The copy is not connected to the
        // target here; its trigger is passed on to the original below.
        if (name.startsWith("_orvelSends")) continue;
        copy->setProperty(name.constData(), original->property(name.constData()));
    }
    if (!original->menu()) {
        QPointer<QAction> source(original);
        // The original is the context object, so Qt drops this connection when the original is
        // destroyed.
        QObject::connect(copy, &QAction::triggered, original, [source](bool checked) {
            if (!source) return;
            // Qt has already toggled the copy, and checked is its new value. The original is set
            // to that value and its signal is emitted directly, because calling trigger() would
            // toggle it once more. If both were checked, a click gives false, and both end
            // unchecked.
            if (source->isCheckable()) source->setChecked(checked);
            emit source->triggered(checked);
        });
    }
    return copy;
}

std::unique_ptr<QMenu> prunedCopy(const QMenu* self, bool update, bool keepDisabled, bool clearKeys) {
    if (!self) return nullptr;
    // Pruning works on a copy, so the items of the source menu stay in place. The copies carry the
    // target and action properties, which lets updateMenu validate them.
    std::unique_ptr<QMenu> copy = copyMenu(self);
    if (!copy) return nullptr;
    removeUnnecessaryMenuItems(copy.get(), update, keepDisabled, clearKeys);
    // An empty result is given as null, so callers must test for it before showing the menu.
    if (copy->actions().isEmpty()) return nullptr;
    return copy;
}

void pruneMenu(QMenu* menu, bool update, bool keepDisabled, bool clearKeys, int depth) {
    // Validation sets the enabled flags that decide below which items are dropped, so it has to
    // run first.
    if (update) updateMenu(menu);
    bool previousIsSeparator = false;
    qsizetype i = 0;
    // The list is read afresh in each round because discardItem shortens it. After a removal i
    // stays put, since the next item has moved into that place.
    while (i < menu->actions().size()) {
        QAction* item = menu->actions().at(i);
        if (!item) {
            ++i;
            continue;
        }
        if (clearKeys) item->setShortcuts({});
        if (item->isSeparator()) {
            // Drops a separator at the top or right after another one. Dropping an item leaves
            // previousIsSeparator as it was, so separators that close up around it merge: A,
            // separator, disabled X, separator, B becomes A, separator, B.
            if (i == 0 || previousIsSeparator) {
                discardItem(menu, item);
                continue;
            }
            previousIsSeparator = true;
            ++i;
            continue;
        }
        if (!keepDisabled && !item->isEnabled()) {
            discardItem(menu, item);
            continue;
        }
        // Only a submenu that loses its last item through pruning is dropped. One that was empty
        // from the start is kept, for instance because it is filled when it opens.
        if (QMenu* submenu = item->menu(); submenu && !submenu->actions().isEmpty() && depth < maximumMenuDepth) {
            pruneMenu(submenu, update, keepDisabled, clearKeys, depth + 1);
            if (submenu->actions().isEmpty()) {
                discardItem(menu, item);
                continue;
            }
        }
        previousIsSeparator = false;
        ++i;
    }
    // Doubled separators are gone by now, so at most one can be left at the end.
    if (QAction* last = lastItem(menu); last && last->isSeparator()) discardItem(menu, last);
}

void clearKeyEquivalents(QMenu* menu, int depth) {
    for (QAction* item : menu->actions()) {
        // An empty list also removes alternative shortcuts, which setShortcut with one key would
        // not express as plainly.
        item->setShortcuts({});
        if (QMenu* submenu = item->menu(); submenu && depth < maximumMenuDepth) clearKeyEquivalents(submenu, depth + 1);
    }
}
}  // namespace

// ---- new menus --------------------------------------------------------------------------------------------------

QMenu* menu(QWidget* parent) { return new QMenu(parent); }

QMenu* menuWithDelegate(MenuDelegate* delegate, QWidget* parent) {
    auto* m = new QMenu(parent);
    // The delegate is captured as a plain pointer and asked each time the menu is about to show,
    // so it must live as long as the menu can open. The menu is the context object, so the
    // connection ends with it.
    if (delegate) QObject::connect(m, &QMenu::aboutToShow, m, [delegate, m] { delegate->menuNeedsUpdate(m); });
    return m;
}

DelegatingMenu::DelegatingMenu(QWidget* parent) : QMenu(parent) {
    // The menu acts as its own delegate and refreshes itself each time just before it shows.
    connect(this, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(this); });
}

QMenu* menuWithDelegate(QWidget* parent) { return new DelegatingMenu(parent); }

// ---- the tree -----------------------------------------------------------------------------------------------------

QWidget* mainMenu() { return theMainMenu.data(); }

void setMainMenu(QMenuBar* menuBar) { theMainMenu = menuBar; }

// A submenu hangs in its supermenu by its menuAction, so the supermenu is the menu or bar that
// holds that action.
QWidget* supermenu(const QMenu* self) { return self ? holderOf(self->menuAction(), self) : nullptr; }

// Every QMenu has a menuAction, even one that is in no other menu. It counts as a super item only
// when a supermenu holds it.
QAction* superItem(const QMenu* self) { return supermenu(self) ? self->menuAction() : nullptr; }

QAction* lastItem(const QWidget* self) {
    if (!self || self->actions().isEmpty()) return nullptr;
    return self->actions().constLast();
}

bool isSubmenuOfMenu(const QMenu* self, const QWidget* menu) {
    if (!menu) return false;
    // Starts with the menu itself, so a menu counts as a submenu of itself. The walk goes up
    // through the supermenus; a menu bar is still compared and then ends it.
    const QWidget* current = self;
    for (int depth = 0; current && depth <= maximumMenuDepth; ++depth) {
        if (current == menu) return true;
        const auto* asMenu = qobject_cast<const QMenu*>(current);
        current = asMenu ? supermenu(asMenu) : nullptr;
    }
    return false;
}

bool isSubmenuOfMainMenu(const QMenu* self) { return isSubmenuOfMenu(self, mainMenu()); }

qsizetype indexOfItemWithAction(const QWidget* self, const QString& action) {
    if (!self) return NotFound;
    const QList<QAction*> items = self->actions();
    // Searches from the end, like searchTree, so among several items with the same action the last
    // index is returned. Submenus are not searched.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (actionName(items[i]) == action) return i;
    }
    return NotFound;
}

QAction* subItemWithAction(const QWidget* self, const QString& action) {
    const qsizetype index = indexOfItemWithAction(self, action);
    return index == NotFound ? nullptr : self->actions().at(index);
}

QAction* itemWithAction(const QWidget* self, const QString& action) {
    return searchTree(self, [&](const QAction* item) { return actionName(item) == action; });
}

QAction* itemWithTarget(const QWidget* self, const ActionTarget* receiver, const QString& action) {
    return searchTree(self,
                      [&](const QAction* item) { return target(item) == receiver && actionName(item) == action; });
}

QAction* itemWithRepresentedObject(const QWidget* self, const QVariant& object) {
    return searchTree(self,
                      [&](const QAction* item) { return isSameRepresentedValue(representedValue(item), object); });
}

// ---- removing -----------------------------------------------------------------------------------------------------

void removeAllItems(QMenu* self) {
    if (!self) return;
    const qsizetype count = self->actions().size();
    // The count taken beforehand limits the rounds, so items added to the menu meanwhile cannot
    // keep the loop going.
    for (qsizetype i = 0; i < count && !self->actions().isEmpty(); ++i) discardItem(self, self->actions().constFirst());
}

void removeLastItem(QMenu* self) {
    if (QAction* last = lastItem(self)) discardItem(self, last);
}

void removeItemWithTag(QMenu* self, qint64 value) {
    if (!self) return;
    // Removes the first item with the tag and stops; the overload for item lists removes every
    // match.
    for (QAction* item : self->actions()) {
        if (tag(item) == value) {
            discardItem(self, item);
            return;
        }
    }
}

void removeItemWithAction(QMenu* self, const QString& action) {
    // Takes out the last matching item of this menu itself and does not look into submenus.
    if (QAction* item = subItemWithAction(self, action)) discardItem(self, item);
}

void removeKeyEquivalents(QMenu* self) {
    if (self) clearKeyEquivalents(self, 0);
}

// ---- adding -------------------------------------------------------------------------------------------------------

QAction* insertItemWithTitle(QMenu* self, const QString& title, const QString& action, ActionTarget* receiver,
                             qint64 tag, const QString& keyEquivalent, qsizetype index) {
    // Checked before the item is made, so a bad index creates nothing. The number of items is a
    // valid index and means the end.
    if (!self || index < 0 || index > self->actions().size()) return nullptr;
    QAction* item = newItem(self, title, action, receiver, tag, keyEquivalent);
    // At the end, value() gives null, and insertAction with a null position appends.
    self->insertAction(self->actions().value(index, nullptr), item);
    return item;
}

QAction* insertItemWithTitle(QMenu* self, const QString& title, const QString& action, ActionTarget* receiver,
                             const QString& keyEquivalent, qsizetype index) {
    return insertItemWithTitle(self, title, action, receiver, 0, keyEquivalent, index);
}

QAction* addItemWithTitle(QMenu* self, const QString& title, const QString& action, ActionTarget* receiver, qint64 tag,
                          const QString& keyEquivalent) {
    if (!self) return nullptr;
    QAction* item = newItem(self, title, action, receiver, tag, keyEquivalent);
    self->addAction(item);
    return item;
}

QAction* addItemWithTitle(QMenu* self, const QString& title, const QString& action, ActionTarget* receiver,
                          const QString& keyEquivalent) {
    return addItemWithTitle(self, title, action, receiver, 0, keyEquivalent);
}

QAction* addSortedItemWithTitle(QMenu* self, const QString& title, qsizetype startAt, const QString& action,
                                ActionTarget* receiver, qint64 tag, const QString& keyEquivalent) {
    if (!self) return nullptr;
    const QList<QAction*> items = self->actions();
    const qsizetype n = items.size();
    // A negative start counts as 0. A start past the end skips the search, and min below turns it
    // into an append.
    qsizetype i = std::max<qsizetype>(startAt, 0);
    if (i < n) {
        while (i < n && compareLocalizedIgnoringCase(items[i]->text(), title) <= 0) ++i;
    }
    return insertItemWithTitle(self, title, action, receiver, tag, keyEquivalent.isNull() ? emptyString : keyEquivalent,
                               std::min(i, n));
}

QAction* addSortedItemWithTitle(QMenu* self, const QString& title, qsizetype startAt, const QString& action,
                                ActionTarget* receiver, const QString& keyEquivalent) {
    return addSortedItemWithTitle(self, title, startAt, action, receiver, 0, keyEquivalent);
}

QAction* addSortedItemWithTitle(QMenu* self, const QString& title, qsizetype startAt, const QString& action,
                                const QString& keyEquivalent) {
    return addSortedItemWithTitle(self, title, startAt, action, nullptr, 0, keyEquivalent);
}

QAction* addSortedItemWithTitle(QMenu* self, const QString& title, const QString& action,
                                const QString& keyEquivalent) {
    return addSortedItemWithTitle(self, title, 0, action, nullptr, 0, keyEquivalent);
}

// ---- separators ---------------------------------------------------------------------------------------------------

QAction* addSeparatorItem(QMenu* self) { return self ? self->addSeparator() : nullptr; }

void addSeparatorItemIfNecessary(QMenu* self) {
    // A separator is added only after a real item, so repeated calls do not pile separators up.
    if (!self || self->actions().isEmpty() || self->actions().constLast()->isSeparator()) return;
    self->addSeparator();
}

QAction* insertSeparatorItemAtIndex(QMenu* self, qsizetype index) {
    if (!self || index < 0 || index > self->actions().size()) return nullptr;
    QAction* separator = newSeparator(self);
    self->insertAction(self->actions().value(index, nullptr), separator);
    return separator;
}

void removeSeparatorItemIfNecessary(QMenu* self) {
    // Loops because several separators may stand at the end; discardItem removes at once, so the
    // next round sees the item before.
    while (QAction* last = lastItem(self)) {
        if (!last->isSeparator()) break;
        discardItem(self, last);
    }
}

QAction* addSeparatorItemWithTitle(QMenu* self, const QString& title) {
    if (!self) return nullptr;
    auto* heading = new QAction(title, self);
    // The heading is an ordinary disabled item. Pruning that drops disabled items, as
    // contextualMenu does, therefore drops headings too.
    heading->setEnabled(false);
    self->addAction(heading);
    return heading;
}

// Disabled items are kept and nothing is validated, so what goes is surplus separators and
// submenus left empty by that.
void removeSeparatorItemsIfNecessary(QMenu* self) { removeUnnecessaryMenuItems(self, false, true, false); }

// ---- pruning and copies -------------------------------------------------------------------------------------------

void updateMenu(QMenu* self) {
    if (!self) return;
    for (QAction* item : self->actions()) {
        if (item->isSeparator()) continue;
        // Items without a target keep the enabled flag they have. Submenus are not entered here;
        // pruneMenu calls this again for each level it visits.
        if (ActionTarget* receiver = target(item)) item->setEnabled(receiver->validateMenuItem(item));
    }
}

void removeUnnecessaryMenuItems(QMenu* self, bool update, bool keepDisabled, bool clearKeys) {
    if (self) pruneMenu(self, update, keepDisabled, clearKeys, 0);
}

std::unique_ptr<QMenu> copyMenu(const QMenu* self) {
    if (!self) return nullptr;
    // The copy has no parent, so the returned pointer is its sole owner.
    return copyMenuInto(self, nullptr, 0);
}

// Validates the copied items and drops the disabled ones, while the shortcuts stay visible.
std::unique_ptr<QMenu> contextualMenu(const QMenu* self) { return prunedCopy(self, true, false, false); }

// Skips validation and keeps disabled items, but clears the shortcuts from the whole copy.
std::unique_ptr<QMenu> actionMenu(const QMenu* self) { return prunedCopy(self, false, true, true); }

int caseInsensitiveCompareItems(const QAction* a, const QAction* b, void*) {
    if (!a || !b) return 0;
    // Compares by character code with case folded, not by the rules of the locale as
    // addSortedItemWithTitle does.
    const int order = QString::compare(a->text(), b->text(), Qt::CaseInsensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// ---- pop-up -------------------------------------------------------------------------------------------------------

namespace {
// Deletes a closed menu once the event loop it closed in takes up its work again. The
// item chosen in a menu is served after the menu has closed, inside the click that chose
// it, and its action may run a modal loop (a panel): a plain deferred delete, made that
// deep in the click, would be served by that loop while Qt is still inside the menu.
// Back in the outer loop, the action has returned.
class DiscardWhenServed : public QObject {
public:
    explicit DiscardWhenServed(QObject* menu)
        : QObject(menu),
          _level(menu->thread()->loopLevel()),
          _dispatcher(QAbstractEventDispatcher::instance(menu->thread())) {
        // Without a dispatcher there are no turns to watch, so the plain deferred delete has to
        // do.
        if (!_dispatcher) {
            menu->deleteLater();
            return;
        }
        // Each turn of an event loop announces itself with one of the two.
        connect(_dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &DiscardWhenServed::loopTurned);
        connect(_dispatcher, &QAbstractEventDispatcher::awake, this, &DiscardWhenServed::loopTurned);
    }

private:
    void loopTurned() {
        if (thread()->loopLevel() > _level) return;  // a loop inside the chosen action
        // Disconnected first, so later turns before the deletion do not come back here.
        QObject::disconnect(_dispatcher, nullptr, this, nullptr);
        // Still deferred, for an action that turns the loop by hand without a loop of its own.
        parent()->deleteLater();
    }

    const int _level;
    QAbstractEventDispatcher* const _dispatcher;
};
}  // namespace

QPoint popUpScreenPoint(const QWidget* eventWindow, QPointF location) {
    QPointF origin;
    // The location is measured from the window's frame in y-up coordinates, where the corner with
    // the smallest x and y, the rectangle's topLeft, is the lower left one. Without an event
    // window the location is taken as a screen point.
    if (eventWindow) origin = modelRectFromQt(QRectF(eventWindow->window()->frameGeometry())).topLeft();
    return qtTopLeftFromModel(origin + location, 0).toPoint();
}

void popUpMenu(QMenu* menu, const QWidget* eventWindow, QPointF location, const QWidget* view, const QFont* font) {
    if (!menu) return;
    if (font) menu->setFont(*font);
    // popup returns at once while the menu is still open, so the menu must outlive this call.
    menu->popup(popUpScreenPoint(eventWindow, location));
}

void popUpMenu(QMenu* menu, const QWidget* eventWindow, const QWidget* view, const QFont* font) {
    if (!view) return;
    // The view's frame origin in its superview, y up.
    QPointF origin;
    if (!view->isWindow() && view->parentWidget()) {
        const QRect frame = view->geometry();
        // Turns the top-down position into the distance from the parent's lower edge. In a parent
        // 100 high, a view at y 10 with height 20 gives 100 - 30 = 70. A view that is itself a
        // window keeps the origin 0, 0.
        origin = QPointF(frame.x(), view->parentWidget()->height() - (frame.y() + frame.height()));
    }
    popUpMenu(menu, eventWindow, origin, view, font);
}

void popUpMenu(std::unique_ptr<QMenu> menu, const QWidget* eventWindow, QPointF location, const QWidget* view,
               const QFont* font) {
    if (!menu) return;
    // Ownership is given up here because the menu stays open after this function returns. From now
    // on the hide handler sees to its deletion.
    QMenu* shown = menu.release();
    QObject::connect(
        shown, &QMenu::aboutToHide, shown, [shown] { new DiscardWhenServed(shown); }, Qt::SingleShotConnection);
    popUpMenu(shown, eventWindow, location, view, font);
}

namespace {
// Turns down the close Qt sends an open menu while another window shows.
class RefuseClose : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        // ignore tells the sender that the close was refused, and returning true keeps the event
        // from the menu itself.
        event->ignore();
        return true;
    }
};
}  // namespace

void showKeepingMenusOpen(QWidget* window) {
    if (!window) return;
    QWidget* const menu = QApplication::activePopupWidget();
    if (!menu) {
        window->show();
        return;
    }
    // Only the front-most menu is asked: while it stays, so do the menus it opened from.
    RefuseClose refuse;
    // The filter is in place just for the show call, so the menu can be closed as usual
    // afterwards. It lives on the stack and is taken off before it goes out of scope.
    menu->installEventFilter(&refuse);
    window->show();
    menu->removeEventFilter(&refuse);
}

// ---- applications -------------------------------------------------------------------------------------------------

DesktopEntry desktopEntryFromData(const QByteArray& contents) {
    constexpr qsizetype limit = 64 * 1024;
    // Parsing stops after 64 KiB, which bounds the work for oversized input. A line cut off there
    // is read as it stands.
    const QByteArray text = contents.left(limit);
    DesktopEntry entry;
    bool inMainGroup = false;
    bool haveName = false, haveIcon = false;
    for (QByteArray line : text.split('\n')) {
        // Trimming also removes the carriage return of files with Windows line ends.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            // Other groups, such as those for extra actions, may have a Name and Icon of their
            // own; leaving the main group makes their lines be skipped.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype equals = line.indexOf('=');
        // Skips lines without an equals sign and those with nothing before it.
        if (equals <= 0) continue;
        const QByteArray key = line.first(equals).trimmed();
        const bool isName = key == "Name", isIcon = key == "Icon";
        // Goes on only for a Name or Icon not yet seen, so the first of each wins. Translated keys
        // such as "Name[de]" are not equal to "Name" and are passed over.
        if ((!isName || haveName) && (!isIcon || haveIcon)) continue;
        // Values escape \s, \n, \t, \r and \\.
        QString value;
        const QString raw = QString::fromUtf8(line.sliced(equals + 1).trimmed());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // "Foo\sBar" becomes "Foo Bar". An unknown escape gives the character after the
            // backslash, which also covers the doubled backslash; a single one at the very end is
            // kept.
            if (raw[i] == u'\\' && i + 1 < raw.size()) {
                const QChar next = raw[++i];
                value += next == u's'   ? QChar(u' ')
                         : next == u'n' ? QChar(u'\n')
                         : next == u't' ? QChar(u'\t')
                         : next == u'r' ? QChar(u'\r')
                                        : next;
            } else {
                value += raw[i];
            }
        }
        if (isName) {
            entry.name = value;
            haveName = true;
        } else {
            entry.icon = value;
            haveIcon = true;
        }
    }
    return entry;
}

namespace {
bool isDesktopEntryPath(const QString& path) { return path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive); }

DesktopEntry readDesktopEntry(const QString& path) {
    const QByteArray data = readRegularFile(path, 64 * 1024);
    // A null result counts as an empty entry; name and icon then take their fallbacks.
    if (data.isNull()) return {};
    return desktopEntryFromData(data);
}

// The name and icon of an application from its desktop entry (empty for other paths).
QString displayNameOf(const QString& path, const DesktopEntry& entry) {
    const QFileInfo info(path);
    // An entry without a name falls back to the file name without its last suffix, so
    // "a.b.desktop" gives "a.b".
    if (isDesktopEntryPath(path)) return entry.name.isEmpty() ? info.completeBaseName() : entry.name;
    QString name = info.fileName();
    // "Editor.app" is shown as "Editor"; other names are shown whole, suffix included.
    if (name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive)) name.chop(4);
    return name;
}

QIcon iconOf(const QString& path, const DesktopEntry& entry) {
    if (!isDesktopEntryPath(path)) return QIcon::fromTheme(QStringLiteral("application-x-executable"));
    // An absolute path is used only if the file exists; other icon names are looked up in the icon
    // theme. Without a usable icon the item gets a null one.
    if (entry.icon.isEmpty()) return QIcon();
    if (QFileInfo(entry.icon).isAbsolute()) return QFileInfo(entry.icon).isFile() ? QIcon(entry.icon) : QIcon();
    return QIcon::fromTheme(entry.icon);
}

DesktopEntry desktopEntryOf(const QString& path) {
    return isDesktopEntryPath(path) ? readDesktopEntry(path) : DesktopEntry();
}

// An application's item: its entry file is read once for both name and icon.
QAction* newApplicationItem(QMenu* self, const QString& path, const QString& titleSuffix, const QString& action,
                            ActionTarget* receiver, qint64 tag) {
    const DesktopEntry entry = desktopEntryOf(path);
    QAction* item = newItem(self, displayNameOf(path, entry) + titleSuffix, action, receiver, tag, emptyString);
    // The path is kept as the represented object, so the receiver can tell which application was
    // chosen.
    setRepresentedValue(item, path);
    item->setIcon(iconOf(path, entry));
    return item;
}
}  // namespace

QString applicationDisplayName(const QString& path) { return displayNameOf(path, desktopEntryOf(path)); }

QIcon applicationIcon(const QString& path) { return iconOf(path, desktopEntryOf(path)); }

// Puts the default application first with tag 0, then a separator and the others sorted by title
// with tag 1. With default B and the list C, B, A the menu gets "B (default)", separator, A, C.
void addItemsForDefaultApplication(QMenu* self, const QString& defaultApplication, const QStringList& applications,
                                   const QString& action, ActionTarget* receiver) {
    if (!self) return;
    const bool hasDefault = !defaultApplication.isEmpty();
    if (hasDefault) {
        self->addAction(newApplicationItem(self, defaultApplication,
                                           u' ' + localizedString(QStringLiteral("(default)")), action, receiver, 0));
    }
    QList<QAction*> collected;
    for (const QString& path : applications) {
        // The default is already at the top, so its second mention in the list is left out.
        if (hasDefault && path == defaultApplication) continue;
        collected.append(newApplicationItem(self, path, QString(), action, receiver, 1));
    }
    if (!collected.isEmpty()) {
        if (hasDefault) addSeparatorItem(self);
        // Sorting waits until the items exist, because the titles come from the desktop entries.
        // The stable sort keeps the given order for titles that differ only in case.
        std::stable_sort(collected.begin(), collected.end(),
                         [](const QAction* a, const QAction* b) { return caseInsensitiveCompareItems(a, b) < 0; });
        self->addActions(collected);
    } else if (!hasDefault) {
        auto* none = new QAction(localizedString(QStringLiteral("<None>")), self);
        none->setEnabled(false);
        self->addAction(none);
    }
}

// ---- item arrays --------------------------------------------------------------------------------------------------

QAction* addSeparatorItem(QList<QAction*>& self, QObject* owner) {
    // The list merely holds pointers; the separator belongs to the owner passed in.
    QAction* separator = newSeparator(owner);
    self.append(separator);
    return separator;
}

void addSeparatorItemIfNecessary(QList<QAction*>& self, QObject* owner) {
    if (!self.isEmpty() && !self.constLast()->isSeparator()) addSeparatorItem(self, owner);
}

void insertSeparatorItemAtBeginningIfNecessary(QList<QAction*>& self, QObject* owner) {
    if (!self.isEmpty() && !self.constFirst()->isSeparator()) self.prepend(newSeparator(owner));
}

QAction* insertSeparatorItemAtIndex(QList<QAction*>& self, qsizetype index, QObject* owner) {
    if (index < 0 || index > self.size()) return nullptr;
    QAction* separator = newSeparator(owner);
    self.insert(index, separator);
    return separator;
}

void removeItemWithTag(QList<QAction*>& self, qint64 value) {
    // Runs backwards so that removing an entry does not shift those still to be checked. The
    // actions are taken off the list but not deleted.
    for (qsizetype i = self.size() - 1; i >= 0; --i) {
        if (tag(self[i]) == value) self.removeAt(i);
    }
}

void removeSeparatorItemsIfNecessary(QList<QAction*>& self) {
    qsizetype i = 0;
    while (i < self.size()) {
        // After a removal i stays, so the next entry is compared with the last one kept.
        // Separator, A, separator, separator, B, separator ends as A, separator, B, with the last
        // one removed below.
        if (self[i]->isSeparator() && (i == 0 || self[i - 1]->isSeparator()))
            self.removeAt(i);
        else
            ++i;
    }
    if (!self.isEmpty() && self.constLast()->isSeparator()) self.removeLast();
}

// ---- controls -----------------------------------------------------------------------------------------------------

void selectItemWithRepresentedObject(QComboBox* self, const QVariant& object) {
    if (!self) return;
    // -1 clears the selection, both for an invalid object and for one that no entry holds.
    int index = -1;
    if (object.isValid()) {
        for (int i = 0; i < self->count(); ++i) {
            if (isSameRepresentedValue(self->itemData(i), object)) {
                index = i;
                break;
            }
        }
    }
    self->setCurrentIndex(index);
}

MenuItemDisabler* MenuItemDisabler::shared() {
    static MenuItemDisabler* disabler = new MenuItemDisabler;  // lives as long as the process
    return disabler;
}

NoContextualMenuItemsView::NoContextualMenuItemsView(QWidget* parent) : QWidget(parent) {
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

NoContextualMenuItemsView* NoContextualMenuItemsView::sharedInstance() {
    // A QPointer, so a view that was destroyed elsewhere is made anew on the next call.
    static QPointer<NoContextualMenuItemsView> shared;
    if (!shared) {
        shared = new NoContextualMenuItemsView;
        shared->setGeometry(0, 0, 0, 0);
    }
    return shared;
}

void NoContextualMenuItemsView::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted in every case, so no widget around it adds a menu of its own.
    event->accept();
    // Without a menu nothing opens, though the event has still been used up.
    if (_menu) _menu->popup(event->globalPos());
}

namespace {

class AltKeepsMenuOpen : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        // True swallows both press and release of Alt, so the menu's own handling of that key does
        // not run. Other keys pass through unchanged.
        return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt;
    }
};

}  // namespace

void keepOpenOnAlt(QMenu* self) {
    if (!self) return;
    // One filter serves every menu, as it keeps no state. Installing it again on the same menu
    // does not double it, since Qt holds a filter object once per watched object.
    static AltKeepsMenuOpen filter;
    self->installEventFilter(&filter);
}

}  // namespace orvel
