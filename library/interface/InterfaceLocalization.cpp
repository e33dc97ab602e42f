/*
 * Walks widgets, menus and actions and either replaces their texts with translations or gathers
 * the texts into .strings files. walk() picks the route by the object's class and hands each text,
 * with a setter, to a TextVisitor: Localizer looks it up and sets the result, Collector appends it
 * to a list. Key equivalents have a walk of their own. For writing, an interface file is
 * instantiated, its top-level objects are sorted into a repeatable order, and their texts are
 * collected, because other languages are paired with English by place. The services menu is shared
 * state, passed over wherever it hangs as a submenu.
 */
#include "interface/InterfaceLocalization.h"

#include "files-urls/BundleExtensions.h"
#include "interface/HotKeys.h"
#include "interface/MenuItems.h"
#include "platform/Bundle.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/StringsTable.h"
#include "platform/widgets/InterfaceLoader.h"
#include "text/BufferPrimitives.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>

namespace orvel {

namespace {

// The pointer turns null when the menu is deleted, so skipsSubmenu never compares with a menu that
// is gone. The menu is not owned here.
QPointer<QMenu> theServicesMenu;

const QString characterPaletteAction = QStringLiteral("orderFrontCharacterPalette:");

// ---- texts as they show ---------------------------------------------------------------------------------------------
// Items, buttons and tabs read a single "&" as a mnemonic and "&&" as an ampersand: the
// key is the text shown, and a text set is escaped so that it shows as written.

QString shownText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    // Pairs are taken from left to right: "&File" gives "File", "R&&D" gives "R&D", and "&&&x"
    // gives "&x", since the first two make an ampersand and the third is a mnemonic. A lone "&" at
    // the end is dropped.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                shown += u'&';
                ++i;
            }
            continue;
        }
        shown += text[i];
    }
    return shown;
}

// The inverse of shownText for a text set: "R&D" becomes "R&&D", which shows as "R&D". Replacing
// happens on a copy because replace() changes its string.
QString escapedText(const QString& text) { return QString(text).replace(u'&', QStringLiteral("&&")); }

// What Qt answers as an item's tool tip when none was set: the title without "&" and "...".
QString strippedItemText(QString text) {
    // "Save &As..." becomes "Save As". Trimming comes last, because taking the dots from "Print
    // ..." leaves a space at the end.
    text.remove(QStringLiteral("..."));
    text.remove(u'&');
    return text.trimmed();
}

// Both titles are compared because Qt can derive the default tip from either. A tip set by hand
// that equals the stripped title counts as none, so it is neither looked up nor collected.
bool hasOwnToolTip(const QAction* item) {
    const QString tip = item->toolTip();
    return !tip.isEmpty() && tip != strippedItemText(item->text()) && tip != strippedItemText(item->iconText());
}

// ---- the walk ---------------------------------------------------------------------------------------------------------
// One walk serves both directions: localizing looks each text up and sets the result,
// collecting appends it.

class TextVisitor {
public:
    virtual ~TextVisitor() = default;
    // A text of the walk; `set` replaces it. `whenDifferent`: set only when the result
    // differs (compared exactly).
    virtual void text(const QString& current, const std::function<void(const QString&)>& set,
                      bool whenDifferent = false) = 0;
    // Whether a menu's own title counts.
    virtual bool visitsMenuTitles() const = 0;
};

class Localizer final : public TextVisitor {
public:
    explicit Localizer(std::function<QString(const QString&)> lookup) : _lookup(std::move(lookup)) {}
    void text(const QString& current, const std::function<void(const QString&)>& set, bool whenDifferent) override {
        // An empty text is no key; leaving it out also keeps unset tips and titles unset.
        if (current.isEmpty()) return;
        const QString result = _lookup(current);
        // Setting the contents of an editor again would reset its cursor and undo history even
        // with the same text, so an unchanged result is dropped here. The sizes are compared first
        // because that is cheap.
        if (whenDifferent && result.size() == current.size() && result == current) return;
        set(result);
    }
    bool visitsMenuTitles() const override { return true; }
    QString lookUp(const QString& key) const { return _lookup(key); }

private:
    std::function<QString(const QString&)> _lookup;
};

class Collector final : public TextVisitor {
public:
    // Only a reference is kept, so the list must outlive the collector.
    explicit Collector(QStringList& array) : _array(array) {}
    void text(const QString& current, const std::function<void(const QString&)>&, bool) override {
        // A text without letters, such as "42", has nothing to translate, and exactly "Button" is
        // passed over as well. Duplicates stay in the list: removing one would shift the places by
        // which another language's texts are paired with the English ones.
        if (!current.isEmpty() && containsAlphaCharacter(current) && current != u"Button") _array.append(current);
    }
    bool visitsMenuTitles() const override { return false; }

private:
    QStringList& _array;
};

std::function<QString(const QString&)> installedLookup(const QString& table) {
    return [table](const QString& key) { return localizedString(key, table); };
}

std::function<QString(const QString&)> bundleLookup(const QString& table, const Bundle& bundle) {
    // The table name is copied but the bundle is held by reference, so the lookup must not outlive
    // it. The callers here use it up before they return.
    return [table, &bundle](const QString& key) { return bundle.localizedStringForKey(key, QStringLiteral(""), table); };
}

bool isMenu(const QObject* object) { return qobject_cast<const QMenu*>(object) || qobject_cast<const QMenuBar*>(object); }

// An editable combo box counts as a text field. descend() uses this to leave out the context menu
// actions of such widgets.
bool isTextFieldOrView(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QLabel*>(widget)) return true;
    if (qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)) return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

// A null submenu counts as skipped, so callers can pass item->menu() unchecked. Without a services
// menu, null is the only case.
bool skipsSubmenu(const QMenu* submenu) { return !submenu || (theServicesMenu && submenu == theServicesMenu); }

void walkItem(QAction* item, TextVisitor& visitor) {
    // Read before the title changes: Qt answers the title as the tool tip of an item without one.
    const bool ownToolTip = hasOwnToolTip(item);
    const QString tip = ownToolTip ? item->toolTip() : QString();
    // Titles are unescaped for the key and escaped again when set. The tool tip below goes through
    // as it is, because tips have no mnemonics.
    visitor.text(shownText(item->text()), [item](const QString& title) { item->setText(escapedText(title)); });
    if (ownToolTip) visitor.text(tip, [item](const QString& text) { item->setToolTip(text); });
}

void walkMenu(QWidget* menu, TextVisitor& visitor, bool ownTitle = true);

// A menu's items in order, each followed by its submenu.
void walkItems(const QList<QAction*>& items, TextVisitor& visitor) {
    for (QAction* item : items) {
        // Only the item itself is exempt; a submenu hanging from it would still be walked.
        if (actionName(item) != characterPaletteAction) walkItem(item, visitor);
        QMenu* submenu = item->menu();
        // A submenu's title is the text of the item that opens it: the item had its turn
        // (or was left alone on purpose), so the title is not looked up a second time.
        if (!skipsSubmenu(submenu)) walkMenu(submenu, visitor, submenu->menuAction() != item);
    }
}

void walkMenu(QWidget* menu, TextVisitor& visitor, bool ownTitle) {
    if (!menu) return;
    walkItems(menu->actions(), visitor);
    // A menu bar fails the cast and has no title to visit. The title comes after the items, and
    // the collector declines it.
    if (auto* m = qobject_cast<QMenu*>(menu); m && ownTitle && visitor.visitsMenuTitles())
        visitor.text(shownText(m->title()), [m](const QString& title) { m->setTitle(escapedText(title)); });
}

void walkView(QWidget* view, TextVisitor& visitor);

void descend(QWidget* view, TextVisitor& visitor) {
    // A widget's actions form its context menu only under this policy; otherwise they may serve
    // other purposes, such as shortcuts, and are not walked.
    if (!isTextFieldOrView(view) && view->contextMenuPolicy() == Qt::ActionsContextMenu) walkItems(view->actions(), visitor);
    for (QWidget* subview : subviews(view)) walkView(subview, visitor);
}

// Tool tip, title, text contents, then the descent.
void generalRule(QWidget* view, TextVisitor& visitor) {
    visitor.text(view->toolTip(), [view](const QString& tip) { view->setToolTip(tip); });
    if (auto* button = qobject_cast<QAbstractButton*>(view))
        visitor.text(shownText(button->text()), [button](const QString& title) { button->setText(escapedText(title)); });
    QString contents;
    // Stays empty for widgets that are not text editors, which is how the test below tells them
    // apart.
    std::function<void(const QString&)> setContents;
    if (auto* edit = qobject_cast<QTextEdit*>(view)) {
        contents = edit->toPlainText();
        setContents = [edit](const QString& text) { edit->setPlainText(text); };
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(view)) {
        contents = plain->toPlainText();
        setContents = [plain](const QString& text) { plain->setPlainText(text); };
    }
    // The text "stringValue" is left alone in both directions. Other contents are set only when
    // they differ.
    if (setContents && contents != u"stringValue") visitor.text(contents, setContents, true);
    descend(view, visitor);
}

// Handles the texts peculiar to a class, then falls through to generalRule for the tool tip,
// button title, editor contents and children. Docks, toolbars, pop-up combo boxes and group boxes
// return early, so whatever they need from the general rule is done in their own branch. The order
// of the visits fixes the order of the collected strings.
void walkView(QWidget* view, TextVisitor& visitor) {
    if (!view) return;
    if (auto* dock = qobject_cast<QDockWidget*>(view)) {
        // A drawer has nothing of its own.
        if (QWidget* content = dock->widget()) walkView(content, visitor);
        return;
    }
    if (auto* toolbar = qobject_cast<QToolBar*>(view)) {
        if (visitor.visitsMenuTitles())  // only localizing: toolbars collect nothing
            for (QAction* item : localizableItems(toolbar)) walkItem(item, visitor);
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(view)) {
        visitor.text(line->text(), [line](const QString& text) { line->setText(text); }, true);
        visitor.text(line->placeholderText(), [line](const QString& text) { line->setPlaceholderText(text); });
    } else if (auto* label = qobject_cast<QLabel*>(view)) {
        visitor.text(label->text(), [label](const QString& text) {
            // A translation holding something like "<b>" must show as written rather than be taken
            // for rich text. A label whose text does not change keeps its format.
            label->setTextFormat(Qt::PlainText);
            label->setText(text);
        }, true);
    } else if (auto* combo = qobject_cast<QComboBox*>(view)) {
        // After this the general rule adds the tool tip. The line edit inside the combo box is not
        // visited again, because subviews() gives no children for a combo box.
        if (combo->isEditable()) {
            visitor.text(combo->currentText(), [combo](const QString& text) { combo->setEditText(text); }, true);
        } else {
            // A pop-up: its tool tip, then its items as its menu; not its title.
            visitor.text(combo->toolTip(), [combo](const QString& tip) { combo->setToolTip(tip); });
            for (int i = 0; i < combo->count(); ++i) {
                visitor.text(combo->itemText(i), [combo, i](const QString& text) { combo->setItemText(i, text); });
                // An item without a tip gives an empty string, which both visitors ignore, so no
                // empty tip is stored.
                visitor.text(combo->itemData(i, Qt::ToolTipRole).toString(),
                             [combo, i](const QString& tip) { combo->setItemData(i, tip, Qt::ToolTipRole); });
            }
            // No child widgets are found here; the call matters for a combo box that has a context
            // menu made of actions.
            descend(combo, visitor);
            return;
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(view)) {
        // An unset property reads as an empty string and is left unset. The ordinary title follows
        // in generalRule.
        visitor.text(button->property("alternateTitle").toString(),
                     [button](const QString& text) { button->setProperty("alternateTitle", text); });
    } else if (auto* box = qobject_cast<QGroupBox*>(view)) {
        // Done here because this branch returns before generalRule.
        visitor.text(box->toolTip(), [box](const QString& tip) { box->setToolTip(tip); });
        // An untitled box keeps its title.
        if (!box->title().isEmpty())
            visitor.text(shownText(box->title()), [box](const QString& title) { box->setTitle(escapedText(title)); });
        descend(box, visitor);
        return;
    } else if (auto* table = qobject_cast<QTableWidget*>(view)) {
        for (int column = 0; column < table->columnCount(); ++column) {
            // A column without a header item of its own answers null and is passed over. The cells
            // are not walked.
            if (QTableWidgetItem* header = table->horizontalHeaderItem(column))
                visitor.text(header->text(), [header](const QString& text) { header->setText(text); });
        }
    } else if (auto* tabs = qobject_cast<QTabWidget*>(view)) {
        for (int i = 0; i < tabs->count(); ++i) {
            visitor.text(shownText(tabs->tabText(i)), [tabs, i](const QString& label) { tabs->setTabText(i, escapedText(label)); });
            walkView(tabs->widget(i), visitor);
        }
    }
    generalRule(view, visitor);
}

void walkWindow(QWidget* window, TextVisitor& visitor) {
    visitor.text(window->windowTitle(), [window](const QString& title) { window->setWindowTitle(title); });
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        // A main window is entered through its central widget alone, so its menu bar, toolbars and
        // docks are passed by here. They are treated only when handed in as objects themselves, as
        // topLevelObjects does with menus.
        if (QWidget* central = main->centralWidget()) walkView(central, visitor);
        return;
    }
    walkView(window, visitor);
}

// False when the object is nothing the walk knows.
bool walk(QObject* self, TextVisitor& visitor) {
    if (!self) return false;
    if (auto* item = qobject_cast<QAction*>(self)) {
        walkItem(item, visitor);
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(self);
    if (!widget) return false;
    // Asked before the window test because a QMenu is itself a pop-up window and would otherwise
    // go to walkWindow, which does not visit its items.
    if (isMenu(widget)) {
        walkMenu(widget, visitor);
    } else if (widget->isWindow() && !qobject_cast<QDockWidget*>(widget)) {
        walkWindow(widget, visitor);
    } else {
        // A floating dock is a window too, but it lands here so that only its content is walked
        // and its own title is left alone.
        walkView(widget, visitor);
    }
    return true;
}

void localizeWith(QObject* self, std::function<QString(const QString&)> lookup) {
    Localizer localizer(std::move(lookup));
    // The answer of walk() is dropped: localizing an unknown or null object simply does nothing.
    walk(self, localizer);
}

// ---- key equivalents ---------------------------------------------------------------------------------------------

void localizeKeyEquivalentWith(QAction* item, const std::function<QString(const QString&)>& lookup) {
    if (!item) return;
    quint64 mask = 0;
    const QString key = keyEquivalent(item, &mask);
    if (key.isEmpty()) return;
    // The prefixes come in a fixed order, so one shortcut has one key: Command and Shift with "s"
    // looks up "CMD_SHIFT_s", never "SHIFT_CMD_s".
    QString lookupKey;
    if (mask & CommandKeyMask) lookupKey += QStringLiteral("CMD_");
    if (mask & ControlKeyMask) lookupKey += QStringLiteral("CTRL_");
    if (mask & AlternateKeyMask) lookupKey += QStringLiteral("OPT_");
    if (mask & ShiftKeyMask) lookupKey += QStringLiteral("SHIFT_");
    lookupKey += key;
    const QString result = lookup(lookupKey);
    // A lookup that answers the key itself counts as having no entry; reading "CMD_s" as a
    // shortcut would replace the one the item has.
    if (result == lookupKey) return;
    quint64 newMask = 0;
    const QString newKey = keyEquivalentAndModifierMask(result, &newMask);
    // The result is parsed before comparing, so another spelling of the same shortcut leaves the
    // item untouched.
    if (newKey == key && newMask == mask) return;
    setKeyEquivalent(item, newKey, newMask);
}

void localizeKeyEquivalentsWith(QWidget* menu, const std::function<QString(const QString&)>& lookup) {
    if (!menu) return;
    for (QAction* item : menu->actions()) {
        localizeKeyEquivalentWith(item, lookup);
        QMenu* submenu = item->menu();
        if (!skipsSubmenu(submenu)) localizeKeyEquivalentsWith(submenu, lookup);
    }
}

// ---- top-level objects ---------------------------------------------------------------------------------------------

QString titleOf(const QObject* object) {
    if (const auto* menu = qobject_cast<const QMenu*>(object)) return menu->title();
    if (const auto* widget = qobject_cast<const QWidget*>(object); widget && widget->isWindow())
        return widget->windowTitle();
    return QString();
}

bool hasTitle(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return qobject_cast<const QMenu*>(object) || (widget && widget->isWindow() && !isMenu(widget));
}

bool hasObjectCount(const QObject* object) { return qobject_cast<const QWidget*>(object) != nullptr; }

// Tells whether some widget other than the menu holds its action. Such a menu is reached through
// the item that opens it, so listing it as a top-level object too would collect its texts twice.
bool isOpenedByAnItem(const QMenu* menu) {
    for (const QObject* holder : menu->menuAction()->associatedObjects()) {
        if (holder != menu && qobject_cast<const QWidget*>(holder)) return true;
    }
    return false;
}

// A main window with no central widget, or with a childless one, is taken as a mere container for
// the objects of the file. With anything inside the central widget, the window is the object
// itself.
bool isHolder(const QWidget* root) {
    const auto* main = qobject_cast<const QMainWindow*>(root);
    if (!main) return false;
    const QWidget* central = main->centralWidget();
    return !central || central->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

// Lists menus, menu bars and windows below the parent. Menus and menu bars are searched further,
// even when a menu is not listed itself, because other menus can be their children. Windows are
// listed but not entered, and plain child widgets are ignored. Menus are asked for before
// isWindow(), which is true for them as well.
void addHeldObjects(QObject* parent, QList<QObject*>& objects) {
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            if (!isOpenedByAnItem(menu)) objects.append(menu);
            addHeldObjects(menu, objects);
        } else if (qobject_cast<QMenuBar*>(widget)) {
            objects.append(widget);
            addHeldObjects(widget, objects);
        } else if (widget->isWindow()) {
            objects.append(widget);
        }
    }
}

QString writtenStringsPath(const Bundle& bundle, const QString& folder, const QString& name) {
    // canonicalFilePath() is empty for a folder that does not exist, so nothing is created outside
    // an existing resources folder.
    const QString resources = QFileInfo(bundle.resourcePath()).canonicalFilePath();
    if (resources.isEmpty()) return QString();
    const QString lproj = resources + u'/' + folder;
    // Succeeds as well when the folder is already there.
    if (!QDir().mkpath(lproj)) return QString();
    return lproj + u'/' + name + QStringLiteral(".strings");
}

// The interface file of a language: English's in the resources folder, another's in its own folder.
QString interfacePath(const Bundle& bundle, const QString& folder, const QString& name) {
    const QString resources = QFileInfo(bundle.resourcePath()).canonicalFilePath();
    if (resources.isEmpty()) return QString();
    const QString file = name + QStringLiteral(".ui");
    // With the name "Main", French.lproj gives French.lproj/Main.ui under the resources, while
    // English.lproj gives Main.ui directly in the resources folder.
    const QString path = folder.compare(u"English.lproj", Qt::CaseInsensitive) == 0
                             ? resources + u'/' + file
                             : resources + u'/' + folder + u'/' + file;
    // Empty stands for no interface in that language, and the caller passes it over.
    return QFileInfo(path).isFile() ? path : QString();
}

// The name becomes part of a path, so a slash or a dot entry would lead out of the language
// folder.
bool isPlainName(const QString& name) { return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u".."; }

}  // namespace

// ---- localizing ---------------------------------------------------------------------------------------------------

void localize(QObject* self) { localizeWith(self, installedLookup(QString())); }

void localizeUsingTable(QObject* self, const QString& table) { localizeWith(self, installedLookup(table)); }

void localizeUsingTable(QObject* self, const QString& table, const Bundle& bundle) {
    localizeWith(self, bundleLookup(table, bundle));
}

// Starts below the widget: its children and context menu are localized, while its own tool tip,
// title and text stay as they are.
void _localizeUsingTable(QWidget* self, const QString& table, const Bundle& bundle) {
    if (!self) return;
    Localizer localizer(bundleLookup(table, bundle));
    descend(self, localizer);
}

void localizeKeyEquivalents(QWidget* menu) { localizeKeyEquivalentsWith(menu, installedLookup(QString())); }

void localizeKeyEquivalentsUsingTable(QWidget* menu, const QString& table) {
    localizeKeyEquivalentsWith(menu, installedLookup(table));
}

void localizeKeyEquivalentsUsingTable(QWidget* menu, const QString& table, const Bundle& bundle) {
    localizeKeyEquivalentsWith(menu, bundleLookup(table, bundle));
}

void localizeKeyEquivalent(QAction* item) { localizeKeyEquivalentWith(item, installedLookup(QString())); }

void localizeKeyEquivalentUsingTable(QAction* item, const QString& table) {
    localizeKeyEquivalentWith(item, installedLookup(table));
}

void localizeKeyEquivalentUsingTable(QAction* item, const QString& table, const Bundle& bundle) {
    localizeKeyEquivalentWith(item, bundleLookup(table, bundle));
}

QList<QAction*> localizableItems(const QToolBar* self) { return self ? self->actions() : QList<QAction*>(); }

// Widens a button to fit its title and keeps it centred; it never narrows one. With left 100,
// width 80 and a hint of 101, half the difference is 10.5, rounded up to 11, so left becomes 89
// and width 101. Call it after the title is set, since the hint follows the title. Flat buttons
// and other button classes are left alone.
void sizeToFitAndReposition(QAbstractButton* self) {
    auto* button = qobject_cast<QPushButton*>(self);
    if (!button || button->isFlat()) return;
    QRect frame = button->geometry();
    const int fitted = button->sizeHint().width();
    if (fitted > frame.width()) {
        // The shift needs the old width, so it comes before setWidth, which keeps the left edge.
        frame.moveLeft(frame.left() - static_cast<int>(std::ceil((fitted - frame.width()) * 0.5)));
        frame.setWidth(fitted);
    }
    button->setGeometry(frame);
}

QMenu* servicesMenu() { return theServicesMenu; }

// Takes no ownership; null clears the setting, after which no submenu is exempt.
void setServicesMenu(QMenu* menu) { theServicesMenu = menu; }

// ---- the tree -----------------------------------------------------------------------------------------------------

QList<QWidget*> subviews(const QWidget* self) {
    if (!self) return {};
    if (const auto* tabs = qobject_cast<const QTabWidget*>(self)) {
        if (QWidget* page = tabs->currentWidget()) return {page};
        return {};
    }
    // Must be asked before the general scroll area test below, which a QScrollArea also passes and
    // which would hide its content.
    if (const auto* scroll = qobject_cast<const QScrollArea*>(self)) {
        if (QWidget* content = scroll->widget()) return {content};
        return {};
    }
    if (const auto* dock = qobject_cast<const QDockWidget*>(self)) {
        if (QWidget* content = dock->widget()) return {content};
        return {};
    }
    // Widgets whose children are all Qt's own parts.
    if (qobject_cast<const QAbstractScrollArea*>(self) || qobject_cast<const QAbstractSpinBox*>(self) ||
        qobject_cast<const QComboBox*>(self) || qobject_cast<const QLineEdit*>(self) ||
        qobject_cast<const QMenuBar*>(self) || qobject_cast<const QMenu*>(self))
        return {};
    QList<QWidget*> views;
    for (QWidget* child : self->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Dialogs and other windows parented to the widget are not part of its surface.
        if (!child->isWindow()) views.append(child);
    }
    return views;
}

// Counts what is below the object, not the object itself. A menu of three items, one opening a
// submenu of two, gives 5; separators are items and count too. A panel holding a box with two
// buttons gives 3. The services menu's item counts but its contents do not, so the number does not
// depend on what was filled in there.
qsizetype numberOfObjects(const QObject* self) {
    const auto* widget = qobject_cast<const QWidget*>(self);
    if (!widget) return 0;
    if (isMenu(widget)) {
        qsizetype count = 0;
        for (QAction* item : widget->actions()) {
            ++count;
            QMenu* submenu = item->menu();
            if (!skipsSubmenu(submenu)) count += numberOfObjects(submenu);
        }
        return count;
    }
    if (const auto* main = qobject_cast<const QMainWindow*>(widget)) return numberOfObjects(main->centralWidget());
    if (const auto* dock = qobject_cast<const QDockWidget*>(widget)) return numberOfObjects(dock->widget());
    qsizetype count = 0;
    for (const QWidget* subview : subviews(widget)) count += 1 + numberOfObjects(subview);
    return count;
}

// The objects stay owned by the root, or are the root itself, so the list is good only while the
// root lives.
QList<QObject*> topLevelObjects(QWidget* root) {
    if (!root) return {};
    if (!isHolder(root)) return {root};
    QList<QObject*> objects;
    addHeldObjects(root, objects);
    return objects;
}

void sortTopLevelObjects(QList<QObject*>& objects) {
    // A stable sort: what compares equal keeps its place in the file, never its address.
    std::stable_sort(objects.begin(), objects.end(), [](const QObject* a, const QObject* b) {
        // The class name decides first, then the number of objects, then the title.
        const int byClass = QString::fromLatin1(a->metaObject()->className())
                                .compare(QString::fromLatin1(b->metaObject()->className()));
        if (byClass != 0) return byClass < 0;
        // The class names are equal by now, so asking about one of the two is enough.
        if (hasObjectCount(a)) {
            const qsizetype countA = numberOfObjects(a), countB = numberOfObjects(b);
            if (countA != countB) return countA < countB;
        }
        if (hasTitle(a)) {
            const int byTitle = titleOf(a).compare(titleOf(b));
            if (byTitle != 0) return byTitle < 0;
        }
        return false;
    });
}

// ---- collecting ---------------------------------------------------------------------------------------------------

bool addLocalizableStringsToArray(QObject* self, QStringList& array) {
    // Refused here so that a toolbar answers false; the walk would report success with nothing
    // collected.
    if (!self || qobject_cast<QToolBar*>(self)) return false;
    Collector collector(array);
    return walk(self, collector);
}

// nullopt means the object cannot be walked, while an empty list means it was walked and held no
// text.
std::optional<QStringList> localizableStrings(QObject* self) {
    QStringList strings;
    if (!addLocalizableStringsToArray(self, strings)) return std::nullopt;
    return strings;
}

std::optional<QVariantMap> localizableDictionary(QObject* self) {
    const std::optional<QStringList> strings = localizableStrings(self);
    if (!strings) return std::nullopt;
    QVariantMap dictionary;
    // Repeated texts fall together: "OK", "Cancel", "OK" leaves two entries. The list form keeps
    // all three.
    for (const QString& text : *strings) dictionary.insert(text, text);
    return dictionary;
}

bool writeLocalizableStringsToFile(QObject* self, const QString& path, bool atomically) {
    const std::optional<QStringList> strings = localizableStrings(self);
    return strings && writeLocalizableStrings(*strings, std::nullopt, path, atomically);
}

// Works on a sorted copy, so the caller's order stays. The result counts the objects walked, not
// the texts, so an object without texts counts too.
qsizetype addLocalizableStringsOfInstantiatedTopLevelObjects(const QList<QObject*>& objects, QStringList& array) {
    QList<QObject*> sorted = objects;
    // Must precede the sort, whose comparison reads both objects.
    sorted.removeAll(nullptr);
    sortTopLevelObjects(sorted);
    qsizetype collected = 0;
    for (QObject* object : sorted) {
        if (addLocalizableStringsToArray(object, array)) ++collected;
    }
    return collected;
}

qsizetype instantiateAndAddLocalizableStringsToArray(const QString& interfacePath, QStringList& array) {
    try {
        // Owns the loaded tree until the texts are collected; the strings are values and outlive
        // it. An exception thrown meanwhile is logged and reported as 0 objects.
        const std::unique_ptr<QWidget> root(loadInterfaceFileAtPath(interfacePath, nullptr));
        if (!root) return 0;
        return addLocalizableStringsOfInstantiatedTopLevelObjects(topLevelObjects(root.get()), array);
    } catch (const std::exception& e) {
        logCaughtException(QStringLiteral("instantiateAndAddLocalizableStringsToArray:"), QStringLiteral("NSNib"), e);
        return 0;
    }
}

bool writeLocalizableStringsOfNibNamed(const QString& name, const Bundle& bundle) {
    if (!isPlainName(name)) return false;
    const QStringList languages = bundle.localizations();
    if (languages.isEmpty()) return false;
    // The table goes into the folder of the first language the bundle lists.
    const QString folder = languages.first() + QStringLiteral(".lproj");
    const QString path = bundle.pathForResource(name, QStringLiteral("ui"));
    if (path.isEmpty()) return false;
    QStringList texts;
    try {
        const std::unique_ptr<QWidget> root(loadInterfaceFileAtPath(path, nullptr));
        if (!root) return false;
        addLocalizableStringsOfInstantiatedTopLevelObjects(topLevelObjects(root.get()), texts);
    } catch (const std::exception& e) {
        logCaughtException(QStringLiteral("writeLocalizableStringsOfNibNamed:bundle:"), QStringLiteral("NSNib"), e);
        return false;
    }
    // Asked for only after the interface was loaded, since this creates the language folder; a
    // failed load leaves the disk untouched.
    const QString target = writtenStringsPath(bundle, folder, name);
    return !target.isEmpty() && writeLocalizableStrings(texts, std::nullopt, target, true);
}

bool writeLocalizableStringsOfNibNamed(const QString& name) {
    return writeLocalizableStringsOfNibNamed(name, Bundle::mainBundle());
}

bool writeLocalizableStringsOfInstantiatedTopLevelObjects(const QList<QObject*>& objects, const QString& name,
                                                          const Bundle& bundle) {
    if (!isPlainName(name) || objects.isEmpty()) return false;
    const QStringList languages = bundle.localizations();
    if (languages.isEmpty()) return false;
    QStringList texts;
    // A list with no object the walk knows writes no file, but known objects without texts still
    // do.
    if (addLocalizableStringsOfInstantiatedTopLevelObjects(objects, texts) == 0) return false;
    const QString target = writtenStringsPath(bundle, languages.first() + QStringLiteral(".lproj"), name);
    return !target.isEmpty() && writeLocalizableStrings(texts, std::nullopt, target, true);
}

bool writeLocalizableStringsOfInstantiatedTopLevelObjects(const QList<QObject*>& objects, const QString& name) {
    return writeLocalizableStringsOfInstantiatedTopLevelObjects(objects, name, Bundle::mainBundle());
}

bool writeLocalizableStringsOfInstantiatedTopLevelObject(QObject* object, const QString& name, const Bundle& bundle) {
    // The null check keeps a list holding a single null from being built.
    return object && writeLocalizableStringsOfInstantiatedTopLevelObjects({object}, name, bundle);
}

bool writeLocalizableStringsOfInstantiatedTopLevelObject(QObject* object, const QString& name) {
    return writeLocalizableStringsOfInstantiatedTopLevelObject(object, name, Bundle::mainBundle());
}

void writeLocalizableStringsOfNibsNamed(const QString& name, const Bundle& bundle) {
    if (!isPlainName(name)) return;
    const QString english = QStringLiteral("English.lproj");
    // Remains unset without an English interface file, which differs from an English file with no
    // texts.
    std::optional<QStringList> englishTexts;
    qsizetype englishObjects = 0;
    if (const QString path = interfacePath(bundle, english, name); !path.isEmpty()) {
        QStringList texts;
        englishObjects = instantiateAndAddLocalizableStringsToArray(path, texts);
        englishTexts = texts;
        if (const QString target = writtenStringsPath(bundle, english, name); !target.isEmpty())
            writeLocalizableStrings(texts, std::nullopt, target, true);
    }
    const QDir resources(QFileInfo(bundle.resourcePath()).canonicalFilePath());
    // Sorted by name, so it is settled which languages come later when the loop stops early.
    const QStringList folders = resources.entryList({QStringLiteral("*.lproj")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        // English was handled above, from the resources folder itself; any case of the folder's
        // name is recognised.
        if (folder.compare(english, Qt::CaseInsensitive) == 0) continue;
        const QString path = interfacePath(bundle, folder, name);
        if (path.isEmpty()) continue;
        QStringList texts;
        const qsizetype objects = instantiateAndAddLocalizableStringsToArray(path, texts);
        // With 4 objects in English and 3 in French the loop ends here. Tables written for earlier
        // languages remain.
        if (objects != englishObjects) {
            // Texts paired by place would pair wrongly: this language and the later ones get none.
            logFormat(u"Consistency condition failed: objects==englObjects (%@: %@ top-level objects, English %@)",
                      loggableText(folder + u'/' + name), objects, englishObjects);
            return;
        }
        if (const QString target = writtenStringsPath(bundle, folder, name); !target.isEmpty())
            writeLocalizableStrings(texts, englishTexts, target, true);
    }
}

void writeLocalizableStringsOfNibsNamed(const QString& name) { writeLocalizableStringsOfNibsNamed(name, Bundle::mainBundle()); }

void writeLocalizableStringsOfMainNibFileOfBundle(const Bundle& bundle) {
    // An empty name is turned away by isPlainName, and nothing is written.
    writeLocalizableStringsOfNibsNamed(mainNibFile(bundle), bundle);
}

}  // namespace orvel
