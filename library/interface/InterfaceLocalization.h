// Localization of interface objects from strings tables: each text a user reads in a
// menu, window or view is its own English key into a named table, and a translation
// found there replaces it in place. Key equivalents are looked up by their written form
// ("CMD_SHIFT_n"). The collectors walk the same objects in the same order to gather
// those texts into strings files, for one interface file or for every language of a
// bundle.
//
// Qt's classes stand in as follows: menus are QMenu and QMenuBar (their items the
// actions, a submenu QAction::menu(), whose title is the text of the item that opens
// it and so is looked up with the item, once); windows are top-level widgets; drawers
// QDockWidget; toolbars QToolBar; text fields QLineEdit, QLabel and an editable
// QComboBox; text views QTextEdit and QPlainTextEdit; buttons QAbstractButton (the
// alternate title a dynamic property "alternateTitle"); pop-up buttons a non-editable
// QComboBox; boxes QGroupBox; table views QTableWidget; tab views QTabWidget.
// Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QAbstractButton;
class QAction;
class QMenu;
class QToolBar;
class QWidget;

namespace orvel {

class Bundle;

// ---- localizing ---------------------------------------------------------------------------------------------------
// A menu (QMenu or QMenuBar), an item (QAction) or a widget, with everything below it.
// Without a bundle the texts go through the process's installed lookup
// (localizedString, platform/Localization.h), which the application points at its main
// bundle; without a table, the default table. A missing table or entry leaves the text.

void localize(QObject* self);
void localizeUsingTable(QObject* self, const QString& table);
void localizeUsingTable(QObject* self, const QString& table, const Bundle& bundle);
// The descent of a view: its contextual menu (the actions of a widget whose context
// menu shows its actions; none for text fields and text views), then its subviews.
void _localizeUsingTable(QWidget* self, const QString& table, const Bundle& bundle);

// The key equivalents of every item of a menu tree, and of one item: the shortcut
// Ctrl+Alt+W is looked up as "CMD_OPT_w"; a translation other than the key itself is
// read as a written key equivalent ("Cmd-Shift-k") and replaces the shortcut.
void localizeKeyEquivalents(QWidget* menu);
void localizeKeyEquivalentsUsingTable(QWidget* menu, const QString& table);
void localizeKeyEquivalentsUsingTable(QWidget* menu, const QString& table, const Bundle& bundle);
void localizeKeyEquivalent(QAction* item);
void localizeKeyEquivalentUsingTable(QAction* item, const QString& table);
void localizeKeyEquivalentUsingTable(QAction* item, const QString& table, const Bundle& bundle);

// The items of a toolbar that localization visits: its actions.
QList<QAction*> localizableItems(const QToolBar* self);

// A push button with a frame grows evenly about its centre to fit its title, and never
// shrinks; any other button is left alone.
void sizeToFitAndReposition(QAbstractButton* self);

// The menu the owner names as its services menu: never visited by the walks. None by default.
QMenu* servicesMenu();
void setServicesMenu(QMenu* menu);

// ---- the tree -----------------------------------------------------------------------------------------------------

// A widget's own content children, in order: never the parts Qt makes inside a widget
// (a tab widget's tab bar and stack, a spin box's line edit, a scroll area's viewport
// and scroll bars), nor windows and menus. A tab widget's are its current page; a
// scroll area's its widget; a dock widget's its widget.
QList<QWidget*> subviews(const QWidget* self);

// Of a view, its subviews and theirs, all the way down; of a window its content (a main
// window's central widget); of a drawer its widget's; of a menu its items plus the
// counts of their submenus. 0 for anything else.
qsizetype numberOfObjects(const QObject* self);

// The top-level objects of a loaded interface file: the root alone, unless the root is
// a main window with an empty centre that only holds others. Then they are, in file
// order, its menu bars, the menus no item opens, and its windows (such as the main
// interface file's menu bar, Dock, status-item and contextual menus and its panels).
QList<QObject*> topLevelObjects(QWidget* root);

// Orders top-level objects by class name, then object count, then title; objects equal
// in all three keep their order, which is their order in the file.
void sortTopLevelObjects(QList<QObject*>& objects);

// ---- collecting ---------------------------------------------------------------------------------------------------
// The texts the localizers above would look up, in the same order (a menu's own title
// aside): each present, holding a letter, and not exactly "Button". Menus, items and
// views collect; toolbars and other objects do not.

// False when the object has no collector.
bool addLocalizableStringsToArray(QObject* self, QStringList& array);
// None without a collector.
std::optional<QStringList> localizableStrings(QObject* self);
// Each collected text mapped to itself; none without a collector.
std::optional<QVariantMap> localizableDictionary(QObject* self);
// Writes localizableStrings without keys; false without a collector or when the file
// cannot be written.
bool writeLocalizableStringsToFile(QObject* self, const QString& path, bool atomically);

// Lets each object that has a collector (in the top-level order) collect into the list;
// how many did.
qsizetype addLocalizableStringsOfInstantiatedTopLevelObjects(const QList<QObject*>& objects, QStringList& array);
// Loads the interface file at the path without an owner and collects from its
// top-level objects; 0 when it cannot be loaded.
qsizetype instantiateAndAddLocalizableStringsToArray(const QString& interfacePath, QStringList& array);

// The strings file of the interface file `name` (".ui") for the bundle's most
// preferred language, written beside that language's interface file. An interface
// file's English copy is the one in the resources folder, its strings file is in
// "English.lproj"; another language's copy (optional) and strings file lie in its
// "<language>.lproj" folder.
bool writeLocalizableStringsOfNibNamed(const QString& name, const Bundle& bundle);
bool writeLocalizableStringsOfNibNamed(const QString& name);
// The same from objects already loaded; false when none of them collects.
bool writeLocalizableStringsOfInstantiatedTopLevelObjects(const QList<QObject*>& objects, const QString& name,
                                                          const Bundle& bundle);
bool writeLocalizableStringsOfInstantiatedTopLevelObjects(const QList<QObject*>& objects, const QString& name);
bool writeLocalizableStringsOfInstantiatedTopLevelObject(QObject* object, const QString& name, const Bundle& bundle);
bool writeLocalizableStringsOfInstantiatedTopLevelObject(QObject* object, const QString& name);

// Every language: English maps each text to itself; each "<language>.lproj" folder of
// the resources (in name order) that holds its own copy of the interface file maps
// the English texts to that copy's texts at the same places. A copy whose number of
// collecting top-level objects differs from the English file's stops the walk: it and
// every later language get no strings file.
void writeLocalizableStringsOfNibsNamed(const QString& name, const Bundle& bundle);
void writeLocalizableStringsOfNibsNamed(const QString& name);
// That walk for the bundle's main interface file ("NSMainNibFile").
void writeLocalizableStringsOfMainNibFileOfBundle(const Bundle& bundle);

}  // namespace orvel
