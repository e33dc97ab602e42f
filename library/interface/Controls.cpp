/*
 * Sets values, actions and enabled states on controls, and reads button states back as a mask. An
 * application-wide event filter stores each line edit's text in a property at focus, and
 * abortEditingIfCurrentEditor restores it from there. The formatted setters all end in
 * setStringValue, which picks the setter by the control's class, and setMask goes through
 * setBoolValue. keepInStep joins a field and a stepper by three connections that block signals
 * where one change would otherwise set off another.
 */
#include "interface/Controls.h"

#include "interface/EventState.h"
#include "platform/widgets/InterfaceLoader.h"
#include "text/Formatters.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {
constexpr const char* textAtFocusProperty = "_orvelTextWhenEditingBegan";

// Remembers a line edit's text when it gets the focus, for abandoning the edit.
class EditingMemory final : public QObject {
public:
    using QObject::QObject;
    // The filter sees an event before the field does, so the text is stored before the field
    // handles its focus. Returning false lets every event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            if (auto* field = qobject_cast<QLineEdit*>(watched)) field->setProperty(textAtFocusProperty, field->text());
        }
        return false;
    }
};

void watchEditing() {
    // The application is the filter's parent and deletes it.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(new EditingMemory(app));
}
}  // namespace

// Every line edit must be watched from its first focus on, so the watch starts with
// the application.
Q_COREAPP_STARTUP_FUNCTION(watchEditing)

namespace orvel {

void setAction(QObject* control, const QString& selector, ActionTarget* receiver) {
    if (!control) return;
    setActionName(control, selector);
    setTarget(control, receiver);
    connectToTarget(control);
}

void setActionAndTargetFrom(QObject* control, const QObject* other) {
    if (!control || !other) return;
    setAction(control, actionName(other), target(other));
}

void keepInStep(QLineEdit* field, QDoubleSpinBox* stepper) {
    if (!field || !stepper) return;
    // Up to six significant digits without trailing zeros, so 2.50 is written "2.5".
    const auto text = [](double value) { return QLocale::c().toString(value, 'g', 6); };
    // Typed into the stepper, a number counts once it is complete, as in the field.
    stepper->setKeyboardTracking(false);
    QObject::connect(stepper, &QDoubleSpinBox::valueChanged, field, [field, stepper, text](double value) {
        // setText does not emit textEdited, so this does not come back through the handler for
        // typed text.
        field->setText(text(value));
        if (actionName(stepper).isEmpty()) sendActionToTarget(field);
    });
    // The stepper shows the number being typed, held to its range, rather than the one
    // before; the field keeps the keys as typed until the editing ends.
    QObject::connect(field, &QLineEdit::textEdited, stepper, [stepper](const QString& typed) {
        bool ok = false;
        const double value = QLocale::c().toDouble(typed.trimmed(), &ok);
        // Unfinished input such as "-" or an empty field leaves the stepper alone. The finite test
        // is needed because "inf" and "nan" parse as numbers.
        if (!ok || !std::isfinite(value)) return;
        // Without the blocker valueChanged would rewrite the field during typing and could send
        // its action: with a maximum of 100, typing "250" would turn into "100" at the last digit.
        const QSignalBlocker quiet(stepper);
        stepper->setValue(std::clamp(value, stepper->minimum(), stepper->maximum()));
    });
    QObject::connect(field, &QLineEdit::editingFinished, stepper, [field, stepper, text] {
        bool ok = false;
        const double typed = QLocale::c().toDouble(field->text().trimmed(), &ok);
        if (!ok || !std::isfinite(typed)) {
            // The stepper still has the last number it took, so that number replaces the
            // unreadable text.
            field->setText(text(stepper->value()));
            return;
        }
        const double held = std::clamp(typed, stepper->minimum(), stepper->maximum());
        // The text is rewritten only when the range changed the number: with a range of 0 to 10,
        // "12" becomes "10", while "1.50" stays as typed.
        if (held != typed) field->setText(text(held));
        const QSignalBlocker quiet(stepper);
        stepper->setValue(held);
    });
}

bool abortEditingIfCurrentEditor(QLineEdit* control, const QObject* editor) {
    if (!control || !editor || editor != control || !control->hasFocus()) return false;
    const QVariant before = control->property(textAtFocusProperty);
    // With no stored text the property is invalid, and the field keeps what it shows instead of
    // being emptied.
    if (before.isValid()) control->setText(before.toString());
    control->setFocus(Qt::OtherFocusReason);
    return true;
}

namespace {
// Tries the classes in turn; a combo box that is not editable, an object of another class or null
// is left unchanged.
void setStringValue(QObject* control, const QString& text) {
    if (auto* field = qobject_cast<QLineEdit*>(control)) {
        field->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->isEditable()) {
        combo->setEditText(text);
    }
}
}  // namespace

void setFormattedIntValue(QObject* control, int value) { setStringValue(control, stringForInt(value)); }

void setFormattedIntegerValue(QObject* control, qint64 value) { setStringValue(control, stringForInteger(value)); }

void setFormattedFloatValue(QObject* control, float value) {
    // Cuts toward zero, so -2.75 is formatted from -2, not -3.
    setStringValue(control, stringForFloat(std::trunc(value)));
}

void setInfoEnabled(QWidget* field, bool enabled) {
    if (!field) return;
    field->setEnabled(enabled);
    const QPalette::ColorRole role = qobject_cast<QLineEdit*>(field) ? QPalette::Text : QPalette::WindowText;
    // Read from the application's palette, not the field's own: an earlier call wrote one colour
    // into all groups of the field's palette, so the enabled and disabled colours can no longer be
    // told apart there.
    const QColor colour = QApplication::palette(field).color(enabled ? QPalette::Active : QPalette::Disabled, role);
    QPalette palette = field->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, colour);
    field->setPalette(palette);
}

void setRegularSizeAndRoundRectBezelStyle(QAbstractButton* button) {
    if (!button) return;
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setFlat(false);
    if (auto* tool = qobject_cast<QToolButton*>(button)) tool->setAutoRaise(false);
    QFont font = button->font();
    // Only the size is taken from the application's font for this kind of button; family and
    // weight stay the button's own.
    font.setPointSizeF(QApplication::font(button).pointSizeF());
    button->setFont(font);
}

void setBoolValue(QAbstractButton* button, bool flag) {
    if (!button) return;
    if (auto* box = qobject_cast<QCheckBox*>(button)) {
        box->setCheckState(flag ? Qt::Checked : Qt::Unchecked);
    } else {
        // Qt ignores setChecked on a button that is not checkable, so this has to come first.
        button->setCheckable(true);
        button->setChecked(flag);
    }
}

bool handleReturnEvent(QAbstractButton* button, const QKeyEvent& event, const QWidget* textView,
                       const QLineEdit* tokenField) {
    if (!button) return false;
    const unichar key = pressedKey(event);
    // The codes pressedKey gives for Return (13) and Enter (3).
    if (key != 13 && key != 3) return false;
    // Only one of these modifiers held alone refuses the key; Shift and Control together let it
    // through.
    if (selectionOrMenuModifiersPressed(event)) return false;
    if (!button->isEnabled()) return false;
    const QWidget* focus = button->window() ? button->window()->focusWidget() : nullptr;
    // The Return belongs to a multi-line text view being typed into.
    if (focus && textView && !textView->isHidden() && focus == textView) return false;
    // A line edit is its own field editor, so a focused token field is being edited: the
    // Return is its own while a completion is being typed (its list is up).
    if (focus && tokenField && focus == tokenField && tokenField->completer() && tokenField->completer()->popup() &&
        tokenField->completer()->popup()->isVisible())
        return false;
    button->click();
    return true;
}

void setEnabled(bool flag, std::initializer_list<QObject*> buttons) {
    // Null pointers and objects that are not widgets are passed over.
    for (QObject* object : buttons) {
        if (auto* control = qobject_cast<QWidget*>(object)) control->setEnabled(flag);
    }
}

namespace {
// A partly checked box counts as off here, although its isChecked() is true.
bool isOn(const QAbstractButton* button) {
    if (const auto* box = qobject_cast<const QCheckBox*>(button)) return box->checkState() == Qt::Checked;
    return button->isChecked();
}
}  // namespace

void setMask(qint64 mask, std::initializer_list<QObject*> buttons) {
    // Keeps the low 32 bits, so a negative mask from maskForButtons comes back with the same bits.
    const quint32 bits = quint32(mask);
    int position = 0;
    for (QObject* object : buttons) {
        // Mask 5 (binary 101) on three buttons turns the first and third on and the second off. An
        // object that is no button still uses up its position, and position 32 shares bit 0 with
        // position 0.
        if (auto* button = qobject_cast<QAbstractButton*>(object)) setBoolValue(button, bits & (1u << (position % 32)));
        ++position;
    }
}

qint64 maskForButtons(std::initializer_list<QObject*> buttons) {
    quint32 bits = 0;
    int position = 0;
    for (QObject* object : buttons) {
        if (auto* button = qobject_cast<QAbstractButton*>(object); button && isOn(button)) bits |= 1u << (position % 32);
        ++position;
    }
    // Going through qint32 carries the sign into the upper half: a lone button at position 31
    // gives -2147483648.
    return qint64(qint32(bits));
}

}  // namespace orvel
