/*
 * Tests the helpers that give Qt widgets target/action wiring, button masks, number display,
 * Return handling and edit cancelling, followed by the segmented and path controls. The helpers
 * are free functions taking plain widgets, so most tests build a few widgets, call a helper and
 * read the widgets' state back. Receiver stands at the far end of the action path: a click goes
 * through the stored action name to its handler, which notes the sender. Tests that depend on
 * keyboard focus show a window first and set the focus before they call the helper.
 */
#include "support/OffscreenApplication.h"

#include "interface/Controls.h"
#include "interface/PathControl.h"
#include "interface/SegmentedControl.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvel;

namespace controls_test {

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { fixtures::ensureOffscreenApplication(); }
};

// The parent owns the button, so the tests never delete one.
QPushButton* checkable(QWidget* parent, bool on) {
    auto* b = new QPushButton(parent);
    b->setCheckable(true);
    b->setChecked(on);
    return b;
}

// Registers one action, "go:", and keeps the senders in order of arrival. The list therefore shows
// both who sent an action and whether it came twice.
class Receiver : public InterfaceOwner {
public:
    Receiver() {
        action(QStringLiteral("go:"), [this](QObject* sender) { senders.append(sender); });
    }
    QList<QObject*> senders;
};

// Counts the tool-tip changes a widget is told of.
class ToolTipChanges final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt sends this event whenever a widget's tool-tip text is set, even to the same text, so
        // the count shows whether the control called the setter at all.
        if (event->type() == QEvent::ToolTipChange) ++count;
        return false;
    }
    int count = 0;
};

TEST_F(ControlsTest, ActionAndTargetAreSetTogetherAndTakenOver) {
    Receiver receiver;
    QPushButton first, second;
    setAction(&first, QStringLiteral("go:"), &receiver);
    // Takes over name and target together from the first button; the click on the second must then
    // reach the same receiver with the second as sender.
    setActionAndTargetFrom(&second, &first);
    EXPECT_EQ(actionName(&second), QStringLiteral("go:"));
    EXPECT_EQ(target(&second), &receiver);
    first.click();
    second.click();
    // Connected once, however often it is set.
    setAction(&first, QStringLiteral("go:"), &receiver);
    first.click();
    // Three clicks, three entries. A second connection from the repeated setAction() would add the
    // first button once more at the end.
    EXPECT_EQ(receiver.senders, (QList<QObject*>{&first, &second, &first}));
}

TEST_F(ControlsTest, ButtonMasksCountEveryObjectOfTheList) {
    QWidget parent;
    QLineEdit field(&parent);
    QPushButton* on1 = checkable(&parent, true);
    QPushButton* off = checkable(&parent, false);
    QPushButton* on2 = checkable(&parent, true);
    // Bits go by place in the list, not by count of buttons: on1 at 0 gives 1, on2 at 3 gives 8,
    // together 9. The text field uses up place 1 without setting a bit.
    EXPECT_EQ(maskForButtons({on1, &field, off, on2}), 9);
    // Mixed state is not on.
    QCheckBox mixed;
    mixed.setTristate(true);
    mixed.setCheckState(Qt::PartiallyChecked);
    // The mixed box holds place 0 but adds nothing, so just on1 at place 1 counts: 2.
    EXPECT_EQ(maskForButtons({&mixed, on1}), 2);

    // Position 31 is the sign bit; position 32 shares bit 0.
    QObject* f = &field;
    // Fills places 0 to 30 with the field, which never sets a bit, so that the two arguments land
    // on 31 and 32.
    auto thirtyThree = [&](QObject* at31, QObject* at32) {
        return maskForButtons({f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f,
                               at31, at32});
    };
    // The mask is built in 32 bits and then widened with its sign, so bit 31 gives -2147483648 and
    // not 2147483648.
    EXPECT_EQ(thirtyThree(on1, off), qint64(INT32_MIN));
    // Place 32 wraps round to bit 0, which makes -2147483647. More than 32 objects in a list can't
    // be told apart by their bits.
    EXPECT_EQ(thirtyThree(on1, on2), qint64(INT32_MIN) | 1);

    QPushButton* a = checkable(&parent, false);
    QPushButton* b = checkable(&parent, true);
    QPushButton* c = checkable(&parent, false);
    // 5 is binary 101: a and c go on, b goes off. The three start in the opposite state, so a call
    // that did nothing would fail.
    setMask(5, {a, b, c});
    EXPECT_TRUE(a->isChecked());
    EXPECT_FALSE(b->isChecked());
    EXPECT_TRUE(c->isChecked());
    // The field takes position 0 without a bit.
    setMask(4, {&field, a, b});
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());

    // A null entry in the list is passed over, so optional widgets can be listed without a check.
    setEnabled(false, {a, &field, nullptr});
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(field.isEnabled());
    EXPECT_TRUE(b->isEnabled());
}

TEST_F(ControlsTest, FormattedSettersShowNumbersThroughTheSharedFormatters) {
    QLineEdit field;
    QLabel label;
    // The fraction is cut off towards zero: rounding would give 3 and -3, and rounding down would
    // give -3 for the second value.
    setFormattedFloatValue(&field, 2.75f);
    EXPECT_EQ(field.text(), QStringLiteral("2"));
    setFormattedFloatValue(&field, -2.75f);
    EXPECT_EQ(field.text(), QStringLiteral("-2"));
    setFormattedIntValue(&label, 0);
    EXPECT_EQ(label.text(), QStringLiteral("0"));
    setFormattedIntegerValue(&label, 7);
    EXPECT_EQ(label.text(), QStringLiteral("7"));
}

TEST_F(ControlsTest, ReturnGoesToTheDefaultButtonUnlessTheFocusOwnsIt) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("OK"), &window);
    auto* text = new QPlainTextEdit(&window);
    auto* token = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    for (QWidget* w : std::initializer_list<QWidget*>{button, text, token, other}) layout->addWidget(w);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    window.activateWindow();

    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        QWidget* focus;
        bool enabled;
        bool taken;
    };
    // Return and Enter count alike, and the keypad and Option modifiers don't get in the way,
    // while Shift and Control do. The text view keeps Return whenever it is focused and visible;
    // the token field keeps it just while its completion list is open.
    const Case cases[] = {
        {"Return in a field", Qt::Key_Return, Qt::NoModifier, other, true, true},
        {"Enter in a field", Qt::Key_Enter, Qt::KeypadModifier, other, true, true},
        {"Option-Return", Qt::Key_Return, Qt::AltModifier, other, true, true},
        {"Shift-Return", Qt::Key_Return, Qt::ShiftModifier, other, true, false},
        {"Control-Return", Qt::Key_Return, Qt::ControlModifier, other, true, false},
        {"a letter", Qt::Key_A, Qt::NoModifier, other, true, false},
        {"a disabled button", Qt::Key_Return, Qt::NoModifier, other, false, false},
        {"the text view focused", Qt::Key_Return, Qt::NoModifier, text, true, false},
        {"the token field focused", Qt::Key_Return, Qt::NoModifier, token, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        button->setEnabled(c.enabled);
        c.focus->setFocus();
        // Asks the window for its focus widget, which works even if the window isn't active.
        // Without the focus in place the rows would test the wrong owner.
        ASSERT_EQ(window.focusWidget(), c.focus);
        const int before = clicks;
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.key == Qt::Key_A ? QStringLiteral("a") : QStringLiteral("\r"));
        EXPECT_EQ(handleReturnEvent(button, event, text, token), c.taken);
        // The click happens inside the call, so no events need processing before counting. An
        // event that isn't taken must not click either, or Return would act twice.
        EXPECT_EQ(clicks - before, c.taken ? 1 : 0);
    }

    // A hidden text view does not own the Return.
    button->setEnabled(true);
    text->setFocus();
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    text->hide();
    EXPECT_TRUE(handleReturnEvent(button, ret, text, token));
    text->show();

    // A completion being typed keeps the Return in the token field.
    auto* completer = new QCompleter(QStringList{QStringLiteral("alpha"), QStringLiteral("alps")}, token);
    token->setCompleter(completer);
    token->setFocus();
    // Opens the completion list by hand. The assertion after it guards the next check, which means
    // nothing with the list closed.
    completer->complete();
    ASSERT_TRUE(completer->popup()->isVisible());
    EXPECT_FALSE(handleReturnEvent(button, ret, text, token));
    completer->popup()->hide();
    EXPECT_TRUE(handleReturnEvent(button, ret, text, token));
}

TEST_F(ControlsTest, AbortingAnEditPutsBackTheTextTheFieldHadWhenFocused) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(QStringLiteral("before"), &window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    // hasFocus() is true just for a widget in the active window, so the window has to be activated
    // before the focus is set.
    QApplication::setActiveWindow(&window);
    other->setFocus();
    // The field is named as the editor but has no focus, so there is no edit to abort.
    EXPECT_FALSE(abortEditingIfCurrentEditor(field, field));  // not being edited
    // Gaining the focus is the moment when the text to return to is remembered, so "before" must
    // already be in the field.
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    field->setText(QStringLiteral("typed"));
    // Neither a missing editor nor another field's editor may undo this field's text; the check
    // below shows that "typed" is still there.
    EXPECT_FALSE(abortEditingIfCurrentEditor(field, nullptr));
    EXPECT_FALSE(abortEditingIfCurrentEditor(field, other));
    EXPECT_EQ(field->text(), QStringLiteral("typed"));
    EXPECT_TRUE(abortEditingIfCurrentEditor(field, field));
    EXPECT_EQ(field->text(), QStringLiteral("before"));
    // Aborting restores the text but leaves the focus, so the user can go on typing at once.
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(ControlsTest, InfoFieldsShowTheirStateInTheirTextColour) {
    QLabel label(QStringLiteral("info"));
    setInfoEnabled(&label, false);
    EXPECT_FALSE(label.isEnabled());
    const QPalette app = QApplication::palette(&label);
    // The label's active colour is set to the application's disabled one, so the text looks dimmed
    // whichever colour group it is drawn with. Enabling must put the active colour back, as
    // checked next.
    EXPECT_EQ(label.palette().color(QPalette::Active, QPalette::WindowText), app.color(QPalette::Disabled, QPalette::WindowText));
    setInfoEnabled(&label, true);
    EXPECT_TRUE(label.isEnabled());
    EXPECT_EQ(label.palette().color(QPalette::Active, QPalette::WindowText), app.color(QPalette::Active, QPalette::WindowText));

    QPushButton button;
    // A new QPushButton isn't checkable, and Qt ignores setChecked() on such a button, so the
    // helper has to make it checkable as well.
    setBoolValue(&button, true);
    EXPECT_TRUE(button.isChecked());
    setBoolValue(&button, false);
    EXPECT_FALSE(button.isChecked());
}

TEST_F(ControlsTest, SegmentsAreAddressedByTag) {
    SegmentedControl control;
    control.setSegmentCount(3);
    // Gives the tags 10, -1 and 12. The -1 in the middle is also what the control returns for
    // "none", which the checks below keep apart.
    for (int i = 0; i < 3; ++i) control.setTag(i == 1 ? -1 : 10 + i, i);

    // Nothing selected: -1, though a segment has the tag -1.
    EXPECT_EQ(control.selectedSegment(), -1);
    EXPECT_EQ(control.selectedTag(), -1);
    control.setSelectedForTag(true, -1);
    // Here -1 is looked up as a real tag and finds segment 1; it isn't taken to mean "nothing".
    EXPECT_EQ(control.selectedSegment(), 1);
    control.setSelectedForTag(true, 12);
    EXPECT_EQ(control.selectedTag(), 12);
    // Selecting tag 12 released the segment chosen before it: one selection at a time.
    EXPECT_FALSE(control.isSelected(1));
    control.setSelectedForTag(false, 12);
    EXPECT_EQ(control.selectedTag(), -1);

    // Unknown tags change nothing.
    control.setLabelForTag(QStringLiteral("One"), 10);
    control.setLabelForTag(QStringLiteral("None"), 99);
    control.setEnabledForTag(false, 99);
    control.setSelectedForTag(true, 99);
    control.setToolTipForTag(QStringLiteral("tip"), 99);
    EXPECT_EQ(control.label(0), QStringLiteral("One"));
    for (int i = 1; i < 3; ++i) EXPECT_TRUE(control.label(i).isEmpty());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(control.isEnabled(i));
    EXPECT_EQ(control.selectedSegment(), -1);
    EXPECT_TRUE(control.toolTipForTag(99).isNull());
    // This -1 is an index meaning "not found", unlike the tag -1. Using it as a tag would reach
    // segment 1, as the next call shows.
    EXPECT_EQ(control.segmentForTag(99), -1);
    control.setEnabledForTag(false, -1);
    EXPECT_FALSE(control.isEnabled(1));

    // The same tool tip is not set again; another text or none is.
    ToolTipChanges changes;
    // The filter sits on the segment's own button, since that is the widget whose tool tip
    // changes.
    control.segmentButton(0)->installEventFilter(&changes);
    control.setToolTipForTag(QStringLiteral("First"), 10);
    control.setToolTip(QStringLiteral("First"), 0);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(control.toolTipForTag(10), QStringLiteral("First"));
    control.setToolTip(QStringLiteral("first"), 0);
    control.setToolTip(QString(), 0);
    // One for "First", one for "first", as the comparison minds case, and one for clearing. The
    // repeated "First" added none, though it came by index and not by tag.
    EXPECT_EQ(changes.count, 3);

    // No name, no image; a name the cache lacks, none either.
    control.setCachedImageNamed(QString(), 0);
    EXPECT_FALSE(control.image(0));
    control.setCachedImageNamedForTag(QStringLiteral("NoSuchImage"), 10);
    EXPECT_FALSE(control.image(0));
}

TEST_F(ControlsTest, ChoosingASegmentSendsTheControlsAction) {
    Receiver receiver;
    SegmentedControl control;
    control.setSegmentCount(2);
    setAction(&control, QStringLiteral("go:"), &receiver);
    control.segmentButton(1)->click();
    // The inner button was clicked, but the receiver sees the control as sender, so handlers never
    // deal with the segment buttons.
    EXPECT_EQ(receiver.senders, QList<QObject*>{&control});
    EXPECT_EQ(control.selectedSegment(), 1);
}

TEST_F(ControlsTest, PathControlsExpandAndAbbreviateTheHomeFolder) {
    const QByteArray savedHome = qgetenv("HOME");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // On Unix, Qt takes the home folder from HOME, so a temporary folder gives known paths whoever
    // runs the test. The old value is put back at the end for the tests that follow.
    qputenv("HOME", home.path().toUtf8());
    PathControl control;
    control.setPath(QStringLiteral("~/x"));
    // The tilde is expanded when the path is set, so path() returns the full form and the short
    // one is made on request.
    EXPECT_EQ(control.path(), home.path() + QStringLiteral("/x"));
    EXPECT_EQ(control.pathByAbbreviatingWithTildeInPath(), QStringLiteral("~/x"));
    ASSERT_GE(control.componentCount(), 2);
    EXPECT_EQ(control.pathOfComponent(0), QStringLiteral("/"));
    // A component stands for the path from the root down to itself: the first is "/", the last the
    // whole path, while its button shows just the last name.
    EXPECT_EQ(control.pathOfComponent(control.componentCount() - 1), home.path() + QStringLiteral("/x"));
    EXPECT_EQ(control.componentButton(control.componentCount() - 1)->text(), QStringLiteral("x"));
    // An empty path changes nothing.
    control.setPath(QString());
    control.setPath(QStringLiteral(""));
    EXPECT_EQ(control.path(), home.path() + QStringLiteral("/x"));
    qputenv("HOME", savedHome);
}

}  // namespace controls_test
