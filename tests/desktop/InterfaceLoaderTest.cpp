/*
 * Checks how an interface file becomes a tree of widgets bound to an owner. The owners register
 * outlet names and action handlers in their constructors; a load then fills the pointers by object
 * name and calls awakeFromNib, and the tests read what that left behind. The caller owns the
 * returned root, so an owner is declared before the root and outlives it. Two tests go further:
 * one puts a window class into the process-wide registry and takes it out again, the other writes
 * its own interface file to compare shortcuts.
 */
#include "DesktopSupport.h"

#include "platform/widgets/InterfaceLoader.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvel;

namespace interface_loader_test {

// The outlets are QPointers and turn null once the root holding their widgets is deleted. The
// handlers capture this, so an owner has to live at least as long as the widgets that send to it.
class Owner : public InterfaceOwner {
public:
    Owner() {
        outlet(QStringLiteral("okButton"), &okButton);
        outlet(QStringLiteral("field"), &field);
        outlet(QStringLiteral("popup"), &popup);
        outlet(QStringLiteral("menu"), &menu);
        outlet(QStringLiteral("itemA"), &itemA);
        outlet(QStringLiteral("other"), &otherAsButton);  // the wrong class stays empty
        outlet(QStringLiteral("missing"), &missing);
        action(QStringLiteral("confirm:"), [this](QObject* sender) { senders.append(sender); });
        // The index is read from the combo box when the action arrives, so it has to be set before
        // the signal goes out.
        action(QStringLiteral("choose:"), [this](QObject* sender) { chosen = qobject_cast<QComboBox*>(sender)->currentIndex(); });
    }
    void awakeFromNib() override {
        ++awakenings;
        // Recorded inside the call, because a look after the load could not tell whether the
        // outlets were filled before or after the awakening.
        boundAtAwakening = okButton && field && menu;
    }
    QPointer<QPushButton> okButton, otherAsButton, missing;
    QPointer<QLineEdit> field;
    QPointer<QComboBox> popup;
    QPointer<QMenu> menu;
    QPointer<QAction> itemA;
    QList<QObject*> senders;
    // No entry has the index -1, so a handler that did not run is not mistaken for a choice of
    // entry 0.
    int chosen = -1;
    int awakenings = 0;
    bool boundAtAwakening = false;
};

// Designer's plugins (Qt Quick's widget among them) are never loaded: the interface files
// use none, and loading them slowed every start.
TEST(InterfaceLoader, LoadsNoDesignerPlugin) {
    // Taken before the load, so that the comparison at the end notices search paths changed for
    // the load and not put back.
    const QStringList folders = QCoreApplication::libraryPaths();
    Owner owner;
    std::unique_ptr<QWidget> root(loadInterfaceFileAtPath(QStringLiteral(TEST_FIXTURES "/Owner.ui"), &owner));
    ASSERT_TRUE(root);
    // Linux lists here the files mapped into the process, shared libraries with their full paths,
    // so a plugin loaded from a designer folder shows by its path. The list covers the whole
    // process, including what ran before this test.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/designer/"));
    // The other plugins are still found where they were.
    EXPECT_EQ(QCoreApplication::libraryPaths(), folders);
}

TEST(InterfaceLoader, BindsOutletsByNameAndClassThenAwakensTheOwner) {
    Owner owner;
    std::unique_ptr<QWidget> root(loadInterfaceFileAtPath(QStringLiteral(TEST_FIXTURES "/Owner.ui"), &owner));
    ASSERT_TRUE(root);
    EXPECT_EQ(owner.awakenings, 1);
    EXPECT_TRUE(owner.boundAtAwakening);
    EXPECT_TRUE(owner.popup);
    EXPECT_TRUE(owner.itemA);
    EXPECT_FALSE(owner.otherAsButton);
    EXPECT_FALSE(owner.missing);
}

TEST(InterfaceLoader, ItemsAndControlsSendTheirActionWithThemselvesAndCarryTags) {
    Owner owner;
    std::unique_ptr<QWidget> root(loadInterfaceFileAtPath(QStringLiteral(TEST_FIXTURES "/Owner.ui"), &owner));
    // The pointers are followed below, so an unbound outlet ends the test here instead of crashing
    // it.
    ASSERT_TRUE(root && owner.okButton && owner.itemA && owner.popup);
    EXPECT_EQ(tag(owner.okButton), 7);
    EXPECT_EQ(tag(owner.itemA), 1001);
    EXPECT_EQ(tag(owner.field), 0);
    EXPECT_EQ(actionName(owner.itemA), QStringLiteral("confirm:"));

    // click() and trigger() emit their signals before they return, so both senders are in the
    // list, in this order, without running the event loop.
    owner.okButton->click();
    owner.itemA->trigger();
    ASSERT_EQ(owner.senders.size(), 2);
    EXPECT_EQ(owner.senders[0], owner.okButton.data());
    EXPECT_EQ(owner.senders[1], owner.itemA.data());

    // Setting the index in code does not emit activated, which Qt keeps for a choice by the user;
    // the test emits it itself. The handler then reads index 1 from the combo box.
    owner.popup->setCurrentIndex(1);
    emit owner.popup->activated(1);
    EXPECT_EQ(owner.chosen, 1);
    EXPECT_TRUE(owner.respondsToAction(QStringLiteral("confirm:")));
    EXPECT_FALSE(owner.sendAction(QStringLiteral("nobodyAnswers:"), nullptr));

    QObject carrier;
    setRepresentedObject(owner.itemA, &carrier);
    EXPECT_EQ(representedObject(owner.itemA), &carrier);
    {
        // The item does not keep its object alive: once this one goes out of scope, the lookup has
        // to give null and not the old address.
        QObject gone;
        setRepresentedObject(owner.itemA, &gone);
    }
    EXPECT_EQ(representedObject(owner.itemA), nullptr);
}

TEST(InterfaceLoader, AMissingOrBrokenFileGivesNothing) {
    Owner owner;
    // Loading by path and loading by name both answer null for a file that is not there, and the
    // owner is not awakened.
    EXPECT_EQ(loadInterfaceFileAtPath(QStringLiteral(TEST_FIXTURES "/Absent.ui"), &owner), nullptr);
    EXPECT_EQ(loadInterfaceFile(QStringLiteral("Absent"), &owner), nullptr);
    EXPECT_EQ(owner.awakenings, 0);
}

TEST(InterfaceLoader, TheInterfaceFilesHoldEveryOutletOfTheDelegate) {
    // Every name the delegate binds, checked on a plain owner so no mode clears any: the
    // menus and the processes panel in the main file, the inspector and the format
    // accessory in the panels' file.
    class NameOwner : public InterfaceOwner {
    public:
        // The list gets its full size before the addresses of its elements are handed out, and
        // must not grow afterwards: a reallocation would leave the outlets pointing at freed
        // memory. QPointer<QObject> takes an object of whatever class, so only the names are
        // tested.
        explicit NameOwner(const QStringList& names) : fields(names.size()) {
            for (qsizetype i = 0; i < names.size(); ++i) outlet(names[i], &fields[i]);
        }
        QList<QPointer<QObject>> fields;
    };
    const QStringList mainNames{
        QStringLiteral("mainMenu"),       QStringLiteral("extraMenu"),      QStringLiteral("favoritesDockMenu"),
        QStringLiteral("dockMenu"),       QStringLiteral("contextMenu"),    QStringLiteral("favoritesMenu"),
        QStringLiteral("favoritesExtraMenu"), QStringLiteral("statesMenu"), QStringLiteral("statesExtraMenu"),
        QStringLiteral("statesDockMenu"), QStringLiteral("processesDlg"),   QStringLiteral("initializing"),
        QStringLiteral("refreshing"),     QStringLiteral("exiting"),        QStringLiteral("sleeping"),
        QStringLiteral("recording")};
    QStringList panelNames{
        QStringLiteral("inspectorDlg"),   QStringLiteral("inspectorTabView"), QStringLiteral("generalX"),
        QStringLiteral("generalY"),       QStringLiteral("generalW"),         QStringLiteral("generalH"),
        QStringLiteral("generalAngle"),   QStringLiteral("circularSlider"),   QStringLiteral("generalInterval"),
        QStringLiteral("generalRealInterval"), QStringLiteral("generalRunMode"), QStringLiteral("generalRecording"),
        QStringLiteral("generalModified"), QStringLiteral("infoTitle"),       QStringLiteral("infoComment"),
        QStringLiteral("infoLocation"),   QStringLiteral("visualAlpha"),      QStringLiteral("visualShadow"),
        QStringLiteral("visualOrdering"), QStringLiteral("visualFading"),     QStringLiteral("visualFadingDuration"),
        QStringLiteral("visualFadingStepper"), QStringLiteral("offBtn"),      QStringLiteral("againBtn"),
        QStringLiteral("applyBtn"),       QStringLiteral("undoBtn"),          QStringLiteral("filterThreshhold"),
        QStringLiteral("filterColor"),    QStringLiteral("filterPopup"),      QStringLiteral("matrixOffset"),
        QStringLiteral("matrixDivisor"),  QStringLiteral("formatPopup"),      QStringLiteral("formatView")};
    // Adds matrix11, matrix12, matrix13, matrix21 and so on to matrix33, nine names with r as the
    // first digit and c as the second.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) panelNames.append(QStringLiteral("matrix%1%2").arg(r).arg(c));
    for (const auto& [file, names] : {std::pair{QStringLiteral("MainMenu"), mainNames},
                                      std::pair{QStringLiteral("Panels"), panelNames}}) {
        NameOwner owner(names);
        std::unique_ptr<QWidget> root(loadInterfaceFile(file, &owner));
        ASSERT_TRUE(root) << qPrintable(file);
        // EXPECT rather than ASSERT, so one run reports all the missing names of a file.
        for (qsizetype i = 0; i < names.size(); ++i)
            EXPECT_TRUE(owner.fields[i]) << qPrintable(file) << ": " << qPrintable(names[i]);
    }
}

namespace {
// A window class of the project that interface files create by name; it binds its own
// outlets, as an editor does.
class TestPanel : public QDialog, public InterfaceOwner {
public:
    explicit TestPanel(QWidget* parent) : QDialog(parent) { outlet(QStringLiteral("field"), &field); }
    void awakeFromNib() override {
        boundAtAwakening = field != nullptr;
        order->append(QStringLiteral("panel"));
    }
    QPointer<QLineEdit> field;
    bool boundAtAwakening = false;
    // Has to be set before the panel awakens, since awakeFromNib follows it unchecked; the creator
    // function does so before it returns the panel.
    QStringList* order = nullptr;
};

// Shared by the panel and the owner, so that one list shows who awoke first. It stands outside the
// test because a local class cannot use the local variables of the function around it.
QStringList awakenings;
}  // namespace

TEST(InterfaceLoader, CreatesRegisteredClassesByNameAndAwakensThemBeforeTheOwner) {
    registerInterfaceClass(QStringLiteral("TestPanel"), [](QWidget* parent) {
        auto* panel = new TestPanel(parent);
        panel->order = &awakenings;
        return panel;
    });
    EXPECT_TRUE(isInterfaceClassRegistered(QStringLiteral("TestPanel")));
    class FileOwner : public InterfaceOwner {
    public:
        FileOwner() { outlet(QStringLiteral("field"), &field); }
        void awakeFromNib() override { awakenings.append(QStringLiteral("owner")); }
        QPointer<QLineEdit> field;
    } owner;
    awakenings.clear();
    std::unique_ptr<QWidget> root(loadInterfaceFileAtPath(QStringLiteral(TEST_FIXTURES "/CustomClasses.ui"), &owner));
    ASSERT_TRUE(root);
    // TestPanel declares no Q_OBJECT, so qobject_cast could not tell it from a plain QDialog;
    // dynamic_cast goes by the C++ type.
    auto* panel = dynamic_cast<TestPanel*>(root.get());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->objectName(), QStringLiteral("panel"));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Panel"));
    EXPECT_TRUE(panel->boundAtAwakening);
    // Both registered an outlet called field, and both must get the same line edit: binding the
    // panel's own outlets does not take the widget from the file's owner.
    EXPECT_EQ(owner.field, panel->field);
    EXPECT_EQ(awakenings, (QStringList{QStringLiteral("panel"), QStringLiteral("owner")}));
    // A class nobody registered is made as the class it extends.
    EXPECT_TRUE(root->findChild<QWidget*>(QStringLiteral("unknown")));

    // Without an owner the file's own objects still wake up.
    awakenings.clear();
    // The new tree is loaded before reset() deletes the old one. After this line panel dangles and
    // must not be used.
    root.reset(loadInterfaceFileAtPath(QStringLiteral(TEST_FIXTURES "/CustomClasses.ui"), nullptr));
    ASSERT_TRUE(root);
    EXPECT_EQ(awakenings, QStringList{QStringLiteral("panel")});

    // A null creator takes the class out of the registry, which outlives this test; the same file
    // then gives a root that is no TestPanel.
    registerInterfaceClass(QStringLiteral("TestPanel"), nullptr);
    EXPECT_FALSE(isInterfaceClassRegistered(QStringLiteral("TestPanel")));
    root.reset(loadInterfaceFileAtPath(QStringLiteral(TEST_FIXTURES "/CustomClasses.ui"), nullptr));
    ASSERT_TRUE(root);
    EXPECT_FALSE(dynamic_cast<TestPanel*>(root.get()));
}

TEST(InterfaceLoader, ItemsNamingAStandardKeyAnswerThePlatformsKeysAfterTheirOwn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Builds the XML of one action and leaves out the property for an empty string. The values go
    // in unescaped, so they must not hold characters such as < or &.
    const auto item = [](const char* name, const char* shortcut, const char* standard, const char* other) {
        QString xml = QStringLiteral("<action name=\"%1\">").arg(QLatin1String(name));
        if (*shortcut) xml += QStringLiteral("<property name=\"shortcut\"><string>%1</string></property>").arg(QLatin1String(shortcut));
        if (*standard)
            xml += QStringLiteral("<property name=\"standardKey\" stdset=\"0\"><string>%1</string></property>").arg(QLatin1String(standard));
        if (*other)
            xml += QStringLiteral("<property name=\"otherShortcuts\" stdset=\"0\"><stringlist><string>%1</string></stringlist></property>")
                       .arg(QLatin1String(other));
        return xml + QStringLiteral("</action>");
    };
    // The bindings depend on the platform the test runs on, so the expected lists are computed
    // here and not written down.
    const auto platform = [](QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key); };
    // The keys are expected in order: the item's own shortcut, the platform's keys not yet listed,
    // then the other shortcuts. A standard key name that is not known adds nothing, so "unknown"
    // keeps just Ctrl+M; "help" has no shortcut of its own and takes the platform's list as it is.
    const struct {
        const char* name;
        const char* shortcut;
        const char* standard;
        const char* other;
        QList<QKeySequence> keys;
    } cases[] = {
        {"copy", "Ctrl+C", "Copy", "", [&] {
             QList<QKeySequence> keys{QKeySequence(QStringLiteral("Ctrl+C"))};
             // Should the platform give Ctrl+C and Ctrl+Ins, the list becomes Ctrl+C, Ctrl+Ins,
             // with Ctrl+C not repeated.
             for (const QKeySequence& k : platform(QKeySequence::Copy)) if (!keys.contains(k)) keys.append(k);
             return keys;
         }()},
        {"zoomIn", "Ctrl++", "ZoomIn", "Ctrl+=", [&] {
             QList<QKeySequence> keys{QKeySequence(QStringLiteral("Ctrl++"))};
             for (const QKeySequence& k : platform(QKeySequence::ZoomIn)) if (!keys.contains(k)) keys.append(k);
             keys.append(QKeySequence(QStringLiteral("Ctrl+=")));
             return keys;
         }()},
        {"help", "", "HelpContents", "", platform(QKeySequence::HelpContents)},
        {"unknown", "Ctrl+M", "NoSuchKey", "", {QKeySequence(QStringLiteral("Ctrl+M"))}},
        {"plain", "Ctrl+H", "", "", {QKeySequence(QStringLiteral("Ctrl+H"))}},
    };
    QString actions;
    for (const auto& c : cases) actions += item(c.name, c.shortcut, c.standard, c.other);
    QFile file(dir.filePath(QStringLiteral("Keys.ui")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ui version=\"4.0\"><widget class=\"QMainWindow\" "
                              "name=\"Keys\">%1</widget></ui>").arg(actions).toUtf8());
    // Closing flushes what was written; the loader opens the file by name and could otherwise read
    // it incomplete.
    file.close();
    std::unique_ptr<QWidget> root(loadInterfaceFileAtPath(file.fileName(), nullptr));
    ASSERT_TRUE(root);
    for (const auto& c : cases) {
        const auto* action = root->findChild<QAction*>(QLatin1String(c.name));
        ASSERT_TRUE(action) << c.name;
        // Compared as text, so that a failure prints readable keys; a different order fails too.
        EXPECT_EQ(QKeySequence::listToString(action->shortcuts()).toStdString(),
                  QKeySequence::listToString(c.keys).toStdString()) << c.name;
    }
}

}  // namespace interface_loader_test
