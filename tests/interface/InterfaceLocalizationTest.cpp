/*
 * Checks how the texts of widgets and menus are translated in place, and how the same texts are
 * collected into strings files. In the first half an installed lookup records the keys it is asked
 * for and answers from a table the test fills, so both the order of the walk and its effect on the
 * widgets can be compared. In the second half small interface files are written to a temporary
 * bundle and loaded again, and the strings files made from them are read back. The last test runs
 * the command line tool on a copy of the shipped interface files.
 */
#include "interface/InterfaceLocalization.h"

#include "interface/HotKeys.h"
#include "interface/MenuItems.h"
#include "platform/Bundle.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/StringsTable.h"
#include "platform/widgets/InterfaceLoader.h"
#include "support/OffscreenApplication.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace orvel;

namespace interface_localization_test {

// The installed lookup of these tests: it records every key asked for and answers the
// translations the test gives.
QStringList askedKeys;
// Kept outside the fixture because the lookup is a plain function with no object to hold them.
// SetUp empties both, and a test that runs several passes has to clear the recorded keys itself.
QHash<QString, QString> translations;

// A key without an entry gives a null string, which callers treat as "no translation" and leave
// the text as it is.
QString recordingLookup(const QString& key, const QString& table) {
    askedKeys.append(key);
    EXPECT_EQ(table, QStringLiteral("Test"));
    return translations.value(key);
}

// The lookup is installed for the whole process, so it is taken out again after each test.
class Localization : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::ensureOffscreenApplication();
        askedKeys.clear();
        translations.clear();
        setLocalizedStringLookup(recordingLookup);
    }
    void TearDown() override { setLocalizedStringLookup(nullptr); }
};

// Creates missing parent folders first, so a path such as "de.lproj/Panel.strings" works in an
// empty folder. A short write counts as failure.
bool writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The file name is fixed, so a second call with the same folder overwrites the first file; the
// widgets loaded before are not affected. The interface is loaded without an owner.
std::unique_ptr<QWidget> loadUi(const QTemporaryDir& dir, const QByteArray& ui) {
    const QString path = dir.filePath(QStringLiteral("fixture.ui"));
    if (!writeFile(path, ui)) return nullptr;
    return std::unique_ptr<QWidget>(loadInterfaceFileAtPath(path, nullptr));
}

// The text goes in without XML escaping, so callers must not pass "&" or "<".
QByteArray string(const char* text) { return QByteArray("<string>") + text + "</string>"; }

// A dialog with one control of every kind the walk knows, in this order.
const QByteArray dialogUi = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>Settings</class>
<widget class="QDialog" name="Settings">
 <property name="windowTitle"><string>Settings</string></property>
 <layout class="QVBoxLayout">
  <item><widget class="QLabel" name="label"><property name="text"><string>Name:</string></property></widget></item>
  <item><widget class="QLineEdit" name="field">
   <property name="text"><string>Name</string></property>
   <property name="placeholderText"><string>Your name</string></property></widget></item>
  <item><widget class="QTextEdit" name="marker"><property name="plainText"><string>stringValue</string></property></widget></item>
  <item><widget class="QPlainTextEdit" name="notes"><property name="plainText"><string>Notes</string></property></widget></item>
  <item><widget class="QPushButton" name="button">
   <property name="text"><string>Open</string></property>
   <property name="toolTip"><string>Opens it</string></property>
   <property name="alternateTitle" stdset="0"><string>Close</string></property></widget></item>
  <item><widget class="QComboBox" name="popup">
   <property name="toolTip"><string>Colour</string></property>
   <item><property name="text"><string>Red</string></property></item>
   <item><property name="text"><string>Green</string></property></item></widget></item>
  <item><widget class="QComboBox" name="editable">
   <property name="editable"><bool>true</bool></property>
   <item><property name="text"><string>Free</string></property></item></widget></item>
  <item><widget class="QSpinBox" name="spin"/></item>
  <item><widget class="QGroupBox" name="untitled">
   <property name="toolTip"><string>Group tip</string></property>
   <layout class="QVBoxLayout"><item><widget class="QGroupBox" name="titled">
    <property name="title"><string>Options</string></property>
    <layout class="QVBoxLayout"><item><widget class="QCheckBox" name="check">
     <property name="text"><string>Shadow</string></property></widget></item></layout></widget></item></layout></widget></item>
  <item><widget class="QTabWidget" name="tabs">
   <property name="currentIndex"><number>1</number></property>
   <widget class="QWidget" name="general"><attribute name="title"><string>General</string></attribute>
    <layout class="QVBoxLayout"><item><widget class="QLabel" name="inside"><property name="text"><string>Inside</string></property></widget></item></layout></widget>
   <widget class="QWidget" name="info"><attribute name="title"><string>Info</string></attribute>
    <layout class="QVBoxLayout"><item><widget class="QLabel" name="about"><property name="text"><string>About</string></property></widget></item></layout></widget></widget></item>
  <item><widget class="QTableWidget" name="table">
   <column><property name="text"><string>Title</string></property></column>
   <column><property name="text"><string>Size</string></property></column></widget></item>
 </layout>
</widget></ui>
)";

TEST_F(Localization, AWindowIsWalkedInOrderWithItsSkipsAndItsCurrentTabPageTwice) {
    QTemporaryDir dir;
    std::unique_ptr<QWidget> dialog = loadUi(dir, dialogUi);
    ASSERT_TRUE(dialog);
    // The table is still empty at this point, so the walk changes no text and the recorded keys
    // are the ones written in the file.
    localizeUsingTable(dialog.get(), QStringLiteral("Test"));
    // Not asked: the text view holding "stringValue", the pop-up's title, the editable
    // combo box's items, the untitled box's title, the spin box's own line edit.
    const QStringList expected = {
        QStringLiteral("Settings"),
        QStringLiteral("Name:"),
        QStringLiteral("Name"), QStringLiteral("Your name"),
        QStringLiteral("Notes"),
        QStringLiteral("Close"), QStringLiteral("Opens it"), QStringLiteral("Open"),
        QStringLiteral("Colour"), QStringLiteral("Red"), QStringLiteral("Green"),
        QStringLiteral("Free"),
        QStringLiteral("Group tip"), QStringLiteral("Options"), QStringLiteral("Shadow"),
        QStringLiteral("General"), QStringLiteral("Inside"), QStringLiteral("Info"), QStringLiteral("About"),
        QStringLiteral("About"),  // the current page once more, as a subview
        QStringLiteral("Title"), QStringLiteral("Size"),
    };
    // Comparing whole lists checks order and repeats together. A field asks for its text before
    // its placeholder, and a button for its alternate title, then its tool tip, then its title. A
    // tab page's title comes right before the page's content.
    EXPECT_EQ(askedKeys, expected);
}

TEST_F(Localization, TranslationsReplaceTextsAndTheThreeGuardedPropertiesAreSetOnlyWhenDifferent) {
    QTemporaryDir dir;
    std::unique_ptr<QWidget> dialog = loadUi(dir, dialogUi);
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("field"));
    auto* notes = dialog->findChild<QPlainTextEdit*>(QStringLiteral("notes"));
    auto* popup = dialog->findChild<QComboBox*>(QStringLiteral("popup"));
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("button"));
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("label"));
    auto* untitled = dialog->findChild<QGroupBox*>(QStringLiteral("untitled"));
    auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("tabs"));
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("table"));
    // A probe: setText() moves the cursor to the end, which is 4 for "Name", so a cursor still at
    // 2 afterwards proves that the text was not set.
    field->setCursorPosition(2);
    // The same kind of probe for the notes: setting the text sends textChanged even when the new
    // text equals the old one.
    int notesChanged = 0;
    QObject::connect(notes, &QPlainTextEdit::textChanged, [&] { ++notesChanged; });
    const QString popupTitle = popup->currentText();

    translations = {{QStringLiteral("Settings"), QStringLiteral("Einstellungen")},
                    {QStringLiteral("Name:"), QStringLiteral("<b>Name</b> & Co:")},
                    {QStringLiteral("Name"), QStringLiteral("Name")},  // identical: not set again
                    {QStringLiteral("Notes"), QStringLiteral("Notes")},
                    {QStringLiteral("Open"), QStringLiteral("Drag & Drop")},
                    {QStringLiteral("Close"), QStringLiteral("Schließen")},
                    {QStringLiteral("Red"), QStringLiteral("Rot")},
                    {QStringLiteral("Group tip"), QStringLiteral("Gruppe")},
                    {QStringLiteral("General"), QStringLiteral("Allgemein")},
                    {QStringLiteral("Size"), QStringLiteral("Größe")}};
    localizeUsingTable(dialog.get(), QStringLiteral("Test"));

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(field->cursorPosition(), 2);  // the same text was not set again
    EXPECT_EQ(notesChanged, 0);
    // With Qt's automatic text format the tags would be taken as markup and the word shown in
    // bold, which is why the format is checked next.
    EXPECT_EQ(label->text(), QStringLiteral("<b>Name</b> & Co:"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);  // shown as written
    EXPECT_EQ(button->text(), QStringLiteral("Drag && Drop"));  // shows one "&", no mnemonic
    EXPECT_EQ(button->property("alternateTitle").toString(), QStringLiteral("Schließen"));
    EXPECT_EQ(popup->itemText(0), QStringLiteral("Rot"));
    EXPECT_EQ(popup->currentText(), QStringLiteral("Rot"));  // the title follows the item, never set itself
    EXPECT_NE(popup->currentText(), popupTitle);
    EXPECT_EQ(untitled->toolTip(), QStringLiteral("Gruppe"));
    EXPECT_EQ(untitled->title(), QString());
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Allgemein"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Größe"));

    // A change of case alone is a change.
    translations = {{QStringLiteral("Name"), QStringLiteral("NAME")}, {QStringLiteral("Notes"), QStringLiteral("notes")}};
    // The second pass takes the texts now shown as its keys. The field and the notes still hold
    // "Name" and "Notes", since their first translations were identical, so both new entries are
    // found.
    localizeUsingTable(dialog.get(), QStringLiteral("Test"));
    EXPECT_EQ(field->text(), QStringLiteral("NAME"));
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("notes"));
    // The count covers both passes: none from the identical text, one from the change of case.
    EXPECT_EQ(notesChanged, 1);
}

TEST_F(Localization, MenusLookUpItemsThenTheirSubmenusThenTheirOwnTitle) {
    // The menus live on the stack because addMenu() does not take ownership of a menu passed to
    // it. The submenus are declared after their parent and are destroyed before it.
    QMenu edit(QStringLiteral("Edit"));
    QAction* copy = edit.addAction(QStringLiteral("Copy"));
    // A separator has no text to look up, but its tool tip is still asked for.
    QAction* separator = edit.addSeparator();
    separator->setToolTip(QStringLiteral("Between"));
    QAction* tipped = edit.addAction(QStringLiteral("Paste"));
    tipped->setToolTip(QStringLiteral("Pastes it"));
    // A submenu's title is its item's text, looked up once: a translation that is also a
    // key does not chain.
    QMenu file(QStringLiteral("File"));
    file.addAction(QStringLiteral("Open"));
    edit.addMenu(&file);
    // The character palette item is left alone (its title too), the submenu under it is not.
    QMenu palette(QStringLiteral("Special Characters..."));
    palette.addAction(QStringLiteral("Inner"));
    QAction* paletteItem = edit.addMenu(&palette);
    setActionName(paletteItem, QStringLiteral("orderFrontCharacterPalette:"));
    // The services menu is never visited.
    QMenu services(QStringLiteral("Services"));
    services.addAction(QStringLiteral("Service"));
    edit.addMenu(&services);
    // The services menu is known through a setting of the process, not by its title, so the
    // setting must be withdrawn before the local menu is destroyed. Its item in the parent menu is
    // still looked up.
    setServicesMenu(&services);

    // The entry for the character palette is there to show that it is not used: the title stays as
    // it was although a translation exists.
    translations = {{QStringLiteral("Copy"), QStringLiteral("Kopieren")},
                    {QStringLiteral("Edit"), QStringLiteral("Bearbeiten")},
                    {QStringLiteral("File"), QStringLiteral("Datei")},
                    {QStringLiteral("Datei"), QStringLiteral("X")},
                    {QStringLiteral("Special Characters..."), QStringLiteral("Sonderzeichen...")}};
    localizeUsingTable(&edit, QStringLiteral("Test"));
    setServicesMenu(nullptr);

    const QStringList expected = {QStringLiteral("Copy"),  QStringLiteral("Between"),  QStringLiteral("Paste"),
                                  QStringLiteral("Pastes it"), QStringLiteral("File"), QStringLiteral("Open"),
                                  QStringLiteral("Inner"), QStringLiteral("Services"), QStringLiteral("Edit")};
    // An item's text comes before its tool tip, the content of a submenu directly after its item,
    // and the title of the menu itself at the very end. "Inner" without its parent's title shows
    // the palette's exception.
    EXPECT_EQ(askedKeys, expected);
    EXPECT_EQ(copy->text(), QStringLiteral("Kopieren"));
    EXPECT_EQ(edit.title(), QStringLiteral("Bearbeiten"));
    EXPECT_EQ(file.title(), QStringLiteral("Datei"));
    EXPECT_EQ(palette.title(), QStringLiteral("Special Characters..."));
    // An item without a tool tip of its own still has none.
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Kopieren"));
}

TEST_F(Localization, KeyEquivalentsAreLookedUpByTheirWrittenForm) {
    // In the written form Qt's CTRL is CMD, ALT is OPT and META is CTRL, with the letter in lower
    // case. Ctrl+Alt+W is therefore asked for as "CMD_OPT_w", and the entry "Cmd-Shift-k" turns it
    // into Ctrl+Shift+K.
    struct Case {
        QKeySequence shortcut;
        QString key;    // the lookup key it makes
        QString value;  // the table's entry; empty for none
        QKeySequence after;
    };
    const Case cases[] = {
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W), QStringLiteral("CMD_OPT_w"), QStringLiteral("Cmd-Shift-k"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), QStringLiteral("CMD_SHIFT_n"), QStringLiteral("CMD_SHIFT_n"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},  // an entry equal to its key changes nothing
        {QKeySequence(Qt::Key_Q), QStringLiteral("q"), QString(), QKeySequence(Qt::Key_Q)},
        {QKeySequence(Qt::META | Qt::ALT | Qt::Key_X), QStringLiteral("CTRL_OPT_x"), QStringLiteral("Ctrl-y"),
         QKeySequence(Qt::META | Qt::Key_Y)},
    };
    for (const Case& c : cases) {
        askedKeys.clear();
        translations.clear();
        // An empty value stands for a missing entry, so nothing is inserted and the shortcut has
        // to stay unchanged.
        if (!c.value.isEmpty()) translations.insert(c.key, c.value);
        QAction item(QStringLiteral("Item"));
        item.setShortcut(c.shortcut);
        localizeKeyEquivalentUsingTable(&item, QStringLiteral("Test"));
        // The comparison with a one-element list also shows that the item is looked up exactly
        // once and that its text is not asked for.
        EXPECT_EQ(askedKeys, QStringList{c.key}) << qPrintable(c.key);
        EXPECT_EQ(item.shortcut(), c.after) << qPrintable(c.key);
    }

    // A menu tree: every item, submenus too; an item without a key makes no lookup.
    askedKeys.clear();
    translations = {{QStringLiteral("CMD_c"), QStringLiteral("Cmd-Opt-c")}};
    QMenu menu;
    menu.addAction(QStringLiteral("None"));
    QMenu* sub = menu.addMenu(QStringLiteral("Sub"));
    QAction* copy = sub->addAction(QStringLiteral("Copy"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // Of the three items just "Copy", inside the submenu, has a shortcut, so a single key is
    // expected.
    localizeKeyEquivalentsUsingTable(&menu, QStringLiteral("Test"));
    EXPECT_EQ(askedKeys, QStringList{QStringLiteral("CMD_c")});
    EXPECT_EQ(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
}

TEST_F(Localization, ARoundedButtonGrowsEvenlyAboutItsCentreAndNeverShrinks) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("A much longer title"), &window);
    // The fitting width depends on font and style, so it is taken from the button, and the other
    // numbers are worked out from it.
    const int fitted = button->sizeHint().width();
    button->setGeometry(100, 40, fitted - 30, 24);
    sizeToFitAndReposition(button);
    // The button lacks 30 pixels, and half of them go to each side: the left edge moves from 100
    // to 85 and the centre stays put. Top and height are kept.
    EXPECT_EQ(button->geometry(), QRect(85, 40, fitted, 24));

    button->setGeometry(100, 40, fitted + 40, 24);
    sizeToFitAndReposition(button);
    // The button is 40 pixels wider than its title needs and keeps that room.
    EXPECT_EQ(button->geometry(), QRect(100, 40, fitted + 40, 24));

    // Only a push button with a frame.
    auto* flat = new QPushButton(QStringLiteral("A much longer title"), &window);
    // A flat button draws no frame, so it keeps its 10 pixels although the title does not fit; the
    // check box below keeps them for being no push button.
    flat->setFlat(true);
    flat->setGeometry(100, 40, 10, 24);
    sizeToFitAndReposition(flat);
    EXPECT_EQ(flat->geometry(), QRect(100, 40, 10, 24));
    auto* check = new QCheckBox(QStringLiteral("A much longer title"), &window);
    check->setGeometry(100, 40, 10, 24);
    sizeToFitAndReposition(check);
    EXPECT_EQ(check->geometry(), QRect(100, 40, 10, 24));
}

TEST_F(Localization, TheBundleFormReadsTheStringsTableOfThePreferredLanguage) {
    QTemporaryDir resources;
    ASSERT_TRUE(writeFile(resources.filePath(QStringLiteral("de.lproj/Panel.strings")),
                          "\"Open\" = \"Öffnen\";\n\"File\" = \"Ablage\";\n"));
    // The table is found by language folder: with "de" preferred, "Panel" stands for
    // de.lproj/Panel.strings.
    Bundle bundle(resources.path(), QString());
    bundle.setPreferredLanguages({QStringLiteral("de")});
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    QAction* open = file->addAction(QStringLiteral("Open"));
    QAction* close = file->addAction(QStringLiteral("Close"));
    // Passing a bundle selects the form that reads the strings table itself. The table has no
    // entry for "Close", so that item keeps its text.
    localizeUsingTable(&bar, QStringLiteral("Panel"), bundle);
    EXPECT_EQ(file->title(), QStringLiteral("Ablage"));
    EXPECT_EQ(open->text(), QStringLiteral("Öffnen"));
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    EXPECT_TRUE(askedKeys.isEmpty());  // the installed lookup is not asked
}

TEST_F(Localization, SubviewsAreAWidgetsOwnContentOnly) {
    QWidget window;
    auto* spin = new QSpinBox(&window);
    auto* tabs = new QTabWidget(&window);
    auto* first = new QWidget;
    auto* second = new QWidget;
    tabs->addTab(first, QStringLiteral("One"));
    tabs->addTab(second, QStringLiteral("Two"));
    tabs->setCurrentIndex(1);
    auto* edit = new QTextEdit(&window);
    auto* panel = new QDialog(&window);  // a window of its own
    (void)panel;
    // The children come in the order of their creation. The dialog is a child object too, but as a
    // window it is no part of the content.
    EXPECT_EQ(subviews(&window), (QList<QWidget*>{spin, tabs, edit}));
    // A spin box has an inner line edit and a text edit has a viewport. These belong to Qt's
    // implementation and must not be offered for translation.
    EXPECT_TRUE(subviews(spin).isEmpty());
    EXPECT_TRUE(subviews(edit).isEmpty());
    // A tab widget counts as holding just its current page. This is why the walk of a whole window
    // meets that page a second time.
    EXPECT_EQ(subviews(tabs), QList<QWidget*>{second});
    EXPECT_EQ(numberOfObjects(&window), 4);  // three subviews and the current page
}

// ---- collecting -------------------------------------------------------------------------------------------------

namespace {

// Adds nothing to the fixture; it gives the collecting tests a suite name of their own, by which
// they can be run separately.
class StringsWriter : public Localization {};

// An interface file whose root only holds its menus and panels.
QByteArray holderUi(const QByteArray& held) {
    // The central widget is empty. Content there would make the root itself the single top-level
    // object, and the held menus and panels would no longer be listed one by one.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>Holder</class>
<widget class="QMainWindow" name="Holder">
 <property name="windowTitle"><string>Holder</string></property>
 <widget class="QWidget" name="centralWidget"/>
)" + held + "</widget></ui>\n";
}

// Goes through the items twice because the format wants references inside the menu and the
// definitions after it. Both passes must number alike: the menu "long" with two items refers to
// "long0" and "long1". The name is the prefix of these, so it has to be unique within a file.
QByteArray menuUi(const char* name, const char* title, std::initializer_list<const char*> items) {
    QByteArray ui = QByteArray("<widget class=\"QMenu\" name=\"") + name + "\"><property name=\"title\">" +
                    string(title) + "</property>";
    for (std::size_t n = 0; n < items.size(); ++n) ui += QByteArray("<addaction name=\"") + name + QByteArray::number(n) + "\"/>";
    ui += "</widget>";
    int n = 0;
    for (const char* item : items)
        ui += QByteArray("<action name=\"") + name + QByteArray::number(n++) + "\"><property name=\"text\">" +
              string(item) + "</property></action>";
    return ui;
}

// A missing file and an empty one both give an empty array. Tests that must tell them apart check
// for the file's existence as well.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST_F(StringsWriter, OnlyTextsWithALetterOtherThanButtonAreCollectedAndEqualTitlesGiveOneLine) {
    QWidget window;
    // "100%" and "..." contain no letter, and "Button" is the title left out by name. The check is
    // sensitive to case, so "button" stays.
    for (const char* title : {"OK", "button", "100%", "...", "Button", "OK"})
        new QPushButton(QString::fromUtf8(title), &window);
    // The list keeps the second "OK"; the file and the dictionary below hold it once.
    EXPECT_EQ(localizableStrings(&window), (QStringList{QStringLiteral("OK"), QStringLiteral("button"), QStringLiteral("OK")}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Window.strings"));
    ASSERT_TRUE(writeLocalizableStringsToFile(&window, path, true));
    EXPECT_EQ(readAll(path), QByteArray("\"OK\" = \"OK\";\n\"button\" = \"button\";\n"));
    EXPECT_EQ(localizableDictionary(&window)->size(), 2);
    QObject plain;
    // An object of a kind that cannot be collected gives no value, which is different from an
    // empty list.
    EXPECT_FALSE(localizableStrings(&plain));
}

TEST_F(StringsWriter, AMenusOwnTitleIsNotCollectedButASubmenusTitleIsAsItsItem) {
    QMenu edit(QStringLiteral("Edit"));
    edit.addAction(QStringLiteral("Copy"));
    QMenu* find = edit.addMenu(QStringLiteral("Find"));
    find->addAction(QStringLiteral("Find Next"));
    EXPECT_EQ(localizableStrings(&edit),
              (QStringList{QStringLiteral("Copy"), QStringLiteral("Find"), QStringLiteral("Find Next")}));
    // The three items are counted, and the menu itself is not. The submenu "Find" counts once, as
    // an item.
    EXPECT_EQ(numberOfObjects(&edit), 3);
}

TEST_F(StringsWriter, TopLevelObjectsAreOrderedByClassCountTitleThenPlaceInTheFile) {
    QTemporaryDir dir;
    const QByteArray held = R"(<widget class="QMenuBar" name="bar"/>
<widget class="QDialog" name="panel"><property name="windowTitle"><string>Panel</string></property></widget>
)" + menuUi("second", "Same", {"Second"}) + menuUi("first", "Same", {"First"}) +
                            menuUi("long", "Long", {"One", "Two"}) + menuUi("alpha", "Alpha", {"Third"});
    std::unique_ptr<QWidget> root = loadUi(dir, holderUi(held));
    ASSERT_TRUE(root);
    QList<QObject*> objects = topLevelObjects(root.get());
    ASSERT_EQ(objects.size(), 6);
    // By class name the dialog comes before the menus and the menu bar after them. Among the menus
    // the item count decides next, so "long" with two items follows the two titled "Same",
    // although its title sorts before theirs. "alpha" has one item like those two and goes ahead
    // of them by title.
    sortTopLevelObjects(objects);
    QStringList names;
    // The object names are compared because two of the titles are equal and would not show which
    // menu came first.
    for (const QObject* object : objects) names.append(object->objectName());
    // Equal in class, count and title: their order in the file, whatever their addresses.
    EXPECT_EQ(names, (QStringList{QStringLiteral("panel"), QStringLiteral("alpha"), QStringLiteral("second"),
                                  QStringLiteral("first"), QStringLiteral("long"), QStringLiteral("bar")}));
    QStringList texts;
    // The menu bar has no texts and the menus' titles are not collected. There are six objects and
    // also six texts here, so this number alone does not tell which of them is counted.
    EXPECT_EQ(addLocalizableStringsOfInstantiatedTopLevelObjects(objects, texts), 6);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Panel"), QStringLiteral("Third"), QStringLiteral("Second"),
                                  QStringLiteral("First"), QStringLiteral("One"), QStringLiteral("Two")}));

    // A root with content of its own is the one top-level object.
    std::unique_ptr<QWidget> dialog = loadUi(dir, dialogUi);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(topLevelObjects(dialog.get()), QList<QObject*>{dialog.get()});
}

TEST_F(StringsWriter, EveryLanguageIsWrittenUntilOneWhoseObjectsDoNotMatch) {
    QTemporaryDir resources;
    // An assertion returns from the lambda only, so a failed write is reported while the test goes
    // on.
    const auto ui = [&](const QString& relative, const QByteArray& held) {
        ASSERT_TRUE(writeFile(resources.filePath(relative), holderUi(held)));
    };
    // The file outside the language folders is the English original. Its texts become the keys,
    // and a translated file supplies the value found at the same place in the sorted objects.
    ui(QStringLiteral("Menus.ui"), menuUi("a", "A", {"Open", "Say \"hi\""}) + menuUi("b", "B", {"Quit"}));
    ui(QStringLiteral("de.lproj/Menus.ui"), menuUi("a", "A", {"Öffnen", "Sag \"hallo\""}) + menuUi("b", "B", {"Beenden"}));
    ui(QStringLiteral("fr.lproj/Menus.ui"), menuUi("a", "A", {"Ouvrir", "Dire"}));  // one menu short
    ui(QStringLiteral("it.lproj/Menus.ui"), menuUi("a", "A", {"Apri", "Dire"}) + menuUi("b", "B", {"Esci"}));
    QDir().mkpath(resources.filePath(QStringLiteral("es.lproj")));  // no interface file: skipped
    Bundle bundle(resources.path(), QString());
    // German matches with two menus and is written. French has one menu and ends the run, so
    // Italian gets no file either, although its two menus would match.
    writeLocalizableStringsOfNibsNamed(QStringLiteral("Menus"), bundle);

    EXPECT_EQ(readAll(resources.filePath(QStringLiteral("English.lproj/Menus.strings"))),
    // The menu with fewer items comes first.
              QByteArray("\"Quit\" = \"Quit\";\n\"Open\" = \"Open\";\n\"Say \\\"hi\\\"\" = \"Say \\\"hi\\\"\";\n"));
    // Read back through the parser, which also shows that the escaped quotes are understood again.
    // The English text is the key and the German text at the same position its value.
    const StringsTable german = stringsTableFromFile(resources.filePath(QStringLiteral("de.lproj/Menus.strings")));
    EXPECT_EQ(german.value(QStringLiteral("Say \"hi\"")), QStringLiteral("Sag \"hallo\""));
    EXPECT_EQ(german.value(QStringLiteral("Quit")), QStringLiteral("Beenden"));
    EXPECT_FALSE(QFileInfo::exists(resources.filePath(QStringLiteral("fr.lproj/Menus.strings"))));
    EXPECT_FALSE(QFileInfo::exists(resources.filePath(QStringLiteral("it.lproj/Menus.strings"))));
    EXPECT_FALSE(QFileInfo::exists(resources.filePath(QStringLiteral("es.lproj/Menus.strings"))));
}

TEST_F(StringsWriter, WithoutAnEnglishFileATranslationWithoutCollectingObjectsGetsAnEmptyFile) {
    QTemporaryDir resources;
    ASSERT_TRUE(writeFile(resources.filePath(QStringLiteral("de.lproj/Empty.ui")), holderUi("")));
    ASSERT_TRUE(writeFile(resources.filePath(QStringLiteral("de.lproj/Full.ui")), holderUi(menuUi("a", "A", {"Datei"}))));
    Bundle bundle(resources.path(), QString());
    // Without an English file there are no objects to compare with. "Empty" has none to offer
    // either, so the two agree and a file without entries is written; "Full" brings a menu that
    // has no counterpart and is refused.
    writeLocalizableStringsOfNibsNamed(QStringLiteral("Empty"), bundle);
    writeLocalizableStringsOfNibsNamed(QStringLiteral("Full"), bundle);
    const QString empty = resources.filePath(QStringLiteral("de.lproj/Empty.strings"));
    // Checked separately because reading a missing file would also give an empty array.
    EXPECT_TRUE(QFileInfo::exists(empty));
    EXPECT_EQ(readAll(empty), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(resources.filePath(QStringLiteral("de.lproj/Full.strings"))));
    EXPECT_FALSE(QFileInfo::exists(resources.filePath(QStringLiteral("English.lproj/Empty.strings"))));
}

TEST_F(StringsWriter, OneLanguageAndInstantiatedObjectsWriteThePreferredLanguagesFile) {
    QTemporaryDir resources;
    ASSERT_TRUE(writeFile(resources.filePath(QStringLiteral("Menus.ui")), holderUi(menuUi("a", "A", {"Open"}))));
    ASSERT_TRUE(writeFile(resources.filePath(QStringLiteral("de.lproj/Menus.ui")), holderUi(menuUi("a", "A", {"Öffnen"}))));
    Bundle bundle(resources.path(), QString());
    bundle.setPreferredLanguages({QStringLiteral("de")});
    // This form handles the one file found for the preferred language, without pairing it with the
    // English one, so the German text stands on both sides of the entry.
    ASSERT_TRUE(writeLocalizableStringsOfNibNamed(QStringLiteral("Menus"), bundle));
    EXPECT_EQ(readAll(resources.filePath(QStringLiteral("de.lproj/Menus.strings"))),
              QByteArray("\"Öffnen\" = \"Öffnen\";\n"));
    EXPECT_FALSE(writeLocalizableStringsOfNibNamed(QStringLiteral("Missing"), bundle));

    QMenu menu;
    menu.addAction(QStringLiteral("Neu"));
    // The object already exists, so no interface file is loaded: the name merely decides what the
    // strings file is called, and the preferred language decides its folder.
    ASSERT_TRUE(writeLocalizableStringsOfInstantiatedTopLevelObject(&menu, QStringLiteral("Other"), bundle));
    EXPECT_EQ(readAll(resources.filePath(QStringLiteral("de.lproj/Other.strings"))), QByteArray("\"Neu\" = \"Neu\";\n"));
    // Neither an object of a foreign kind nor a null pointer can be collected, and both are
    // reported as failure.
    QObject plain;
    EXPECT_FALSE(writeLocalizableStringsOfInstantiatedTopLevelObject(&plain, QStringLiteral("Plain"), bundle));
    EXPECT_FALSE(writeLocalizableStringsOfInstantiatedTopLevelObject(nullptr, QStringLiteral("Plain"), bundle));
}

TEST_F(StringsWriter, TheShippedEnglishTablesAreWhatTheToolWritesNow) {
    // The tool writes next to the interface files it reads, so it works on a copy and the source
    // folder stays unchanged.
    QTemporaryDir copy;
    // Both this folder and the tool's path are macros that must be defined as string literals when
    // the file is compiled.
    const QDir shipped(QStringLiteral(SOURCE_RESOURCES));
    const QStringList interfaces = shipped.entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name);
    // With no interface files the loops below would check nothing and the test would pass.
    ASSERT_FALSE(interfaces.isEmpty());
    for (const QString& file : interfaces) ASSERT_TRUE(QFile::copy(shipped.filePath(file), copy.filePath(file)));
    QProcess tool;
    tool.start(QStringLiteral(WRITE_STRINGS), {copy.path()});
    // Waits up to 60 seconds. The wait also fails when the tool could not be started, so the exit
    // code is read only after a real run.
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    for (const QString& file : interfaces) {
        // An interface file "Menus.ui" belongs to the table English.lproj/Menus.strings.
        const QString table = QStringLiteral("English.lproj/") + QFileInfo(file).completeBaseName() + QStringLiteral(".strings");
        const QByteArray written = readAll(copy.filePath(table));
        // Needed besides the comparison below, where two missing files would both read as empty
        // and count as equal.
        EXPECT_FALSE(written.isEmpty()) << qPrintable(table);
        EXPECT_EQ(readAll(shipped.filePath(table)), written)
            << qPrintable(table) << " is out of date: run write-strings on resources/ and commit what it writes";
    }
}

}  // namespace interface_localization_test
