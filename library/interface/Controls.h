// Small operations on controls and menu items: action and target set together,
// abandoning an edit, numbers through the shared formatters, an information field,
// button conveniences and groups of buttons driven by a bit mask.
#pragma once

#include <QString>
#include <QtGlobal>

#include <initializer_list>

class QAbstractButton;
class QDoubleSpinBox;
class QKeyEvent;
class QLineEdit;
class QObject;
class QWidget;

namespace orvel {

class ActionTarget;

// Sets the control's or item's action and target together, and makes it send them
// when chosen (the loader's connection).
void setAction(QObject* control, const QString& selector, ActionTarget* target);
// Takes over another control's or item's action and then its target.
void setActionAndTargetFrom(QObject* control, const QObject* other);

// A line edit is its own editor: it remembers its text when it gets the focus, and
// aborting puts that text back and keeps the focus. False when `editor` is absent, is
// not the control or the control is not being edited.
bool abortEditingIfCurrentEditor(QLineEdit* control, const QObject* editor);

// The text of a line edit, label, button or editable combo box. An integer through the
// shared formatters; a float cut to its whole part first (2.75 shows as "2").
void setFormattedIntValue(QObject* control, int value);
void setFormattedIntegerValue(QObject* control, qint64 value);
void setFormattedFloatValue(QObject* control, float value);

// A number field and the stepper beside it, kept in step both ways. A step, or a number
// typed into the stepper once its editing ends, shows in the field, and the field's
// action goes as if typed there (unless the stepper sends one of its own). A number
// typed into the field shows in the stepper at once, held to its range; when the
// field's editing ends (Return, Tab, a click elsewhere) the field shows the held number
// too, and text that is no number gives way to the stepper's value. Numbers are written with a point for the
// decimals. Connected after the field's own action, this runs after it.
void keepInStep(QLineEdit* field, QDoubleSpinBox* stepper);

// Enables or disables a text field, its text in the enabled or the disabled text colour.
void setInfoEnabled(QWidget* field, bool enabled);

// A push button of the regular size with a raised, rounded face.
void setRegularSizeAndRoundRectBezelStyle(QAbstractButton* button);
// On (checked) for true, off for false.
void setBoolValue(QAbstractButton* button, bool flag);
// Whether a Return or Enter key event belongs to the default button: true when the button
// took it and was clicked. Not with Shift, Control or Command held alone, nor on a
// disabled button, nor while the multi-line text view has the focus, nor while the
// focused token field's completion list is up.
bool handleReturnEvent(QAbstractButton* button, const QKeyEvent& event, const QWidget* textView,
                       const QLineEdit* tokenField);

// Groups of buttons. Position i is the i-th object of the list of any kind, and bit
// (i mod 32) of a 32-bit mask stands for it; the mask is handed out widened to 64 bits
// with its sign, so a button at position 31 makes it negative.
void setEnabled(bool flag, std::initializer_list<QObject*> buttons);
void setMask(qint64 mask, std::initializer_list<QObject*> buttons);
qint64 maskForButtons(std::initializer_list<QObject*> buttons);

}  // namespace orvel
