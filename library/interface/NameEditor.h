// A small panel that asks for one line of text (a name) or a number typed as text: a
// description, the application's icon, a field, OK and Cancel. It runs modally and
// answers the text, or as a sheet on a window (a dialog modal for that window) and
// reports OK (1) or Cancel (0) to a callback. Interface files create the panels by
// class name ("NameEditor", "NumberEditor"); the files "NameEditor", "NameEditorModal"
// and "NumberEditor" hold them.
#pragma once

#include "platform/widgets/InterfaceLoader.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QShowEvent;

namespace orvel {

class NameEditor : public QDialog, public InterfaceOwner {
public:
    // Called when a run with a callback ends: the editor, 1 for OK, 0 for Cancel.
    // Whatever else the caller needs goes into the callable.
    using Callback = std::function<void(NameEditor* editor, int returnCode)>;
    // Why a text confirmed cannot be taken, in words; null when it can.
    using Refusal = std::function<QString(const QString& text)>;

    explicit NameEditor(QWidget* parent = nullptr);
    ~NameEditor() override;

    // Lets interface files create both editor classes by name; done by the loaders below.
    static void registerClasses();

    // Loads the interface file `name` and gives its editor the description and text;
    // null when the name is empty or the file holds no editor. The editor frees itself
    // once it has run.
    static NameEditor* loadEditorNamed(const QString& name, const QString& description, const QString& string);
    // "NameEditor" as a sheet on the window, or modally without one; false when nothing
    // was loaded or the window already shows a sheet.
    static bool runModalForWindow(QWidget* window, Callback callback, const QString& description,
                                  const QString& string);
    // "NameEditorModal" titled `title` (none: no title), run modally: a copy of the text
    // after OK, null after Cancel or the close button. A text the refusal refuses keeps
    // the editor open, with the reason over the description.
    static QString runModalWithDescription(const QString& description, const QString& string, const QString& title,
                                           Refusal refusal = {});

    void awakeFromNib() override;

    void setDescription(const QString& text);
    QString description() const;
    void setString(const QString& text);
    QString string() const;
    // Checked when OK is pressed (none: every text is taken).
    void setRefusal(Refusal refusal) { _refusal = std::move(refusal); }
    // Why the text last confirmed was refused, as shown; null when it was not, and again
    // once the text changes.
    const QString& shownRefusal() const { return _shownRefusal; }

    // OK is enabled exactly when the field holds at least one character.
    virtual void controlTextDidChange();
    void controlTextDidEndEditing() { controlTextDidChange(); }

    // End the sheet or the modal run with 1 (OK), unless the refusal refuses the text,
    // or 0 (Cancel).
    void confirmAction(QObject* sender);
    void cancelAction(QObject* sender);

    // Runs modally; a copy of the text after OK, else null. The editor frees itself.
    virtual QString runModal();
    // As a sheet on the window (true at once, the callback when the sheet ends), or
    // without a window modally (the callback when the run ends); false when the window
    // already shows a sheet. An empty callback means no callback.
    bool runModalForWindow(QWidget* window, Callback callback);
    // Calls the callback with the code, then closes the editor, which frees itself.
    void sheetDidEnd(int returnCode);

    // The interface file's objects.
    QPointer<QAbstractButton> cancelBtn;
    QPointer<QAbstractButton> okBtn;
    QPointer<QLineEdit> nameField;
    QPointer<QLabel> nameDescription;
    QPointer<QLabel> icon;

    // The editor that most recently finished loading; null before its file is loaded.
    static NameEditor* loaded();

    // The window's close button and Escape count as Cancel.
    void reject() override;

protected:
    // Shown, the field takes the keyboard with its text selected, as a text field does
    // when it becomes the first responder: typing replaces the proposal, Return keeps it.
    void showEvent(QShowEvent* event) override;

private:
    void showRefusal(const QString& reason);

    Callback _callback;
    Refusal _refusal;
    QString _description, _shownRefusal;
    bool _ended = false;
};

class NumberEditor : public NameEditor {
public:
    explicit NumberEditor(QWidget* parent = nullptr);
    using NameEditor::runModalForWindow;

    static NumberEditor* loadEditorNamed(const QString& name, const QString& description, const QString& number);
    // "NumberEditor" for both forms.
    static bool runModalForWindow(QWidget* window, Callback callback, const QString& description,
                                  const QString& number);
    static QString runModalWithDescription(const QString& description, const QString& number, const QString& title);

    void setNumber(const QString& text) { setString(text); }
    // The field's text; null when it is empty or only white characters.
    QString number() const;

    // Null also when the confirmed text is only white characters.
    QString runModal() override;
    // OK is enabled exactly when the field holds something other than white characters.
    void controlTextDidChange() override;
};

// The sheet the window shows: a visible dialog modal for that window; null when none.
QDialog* attachedSheet(const QWidget* window);

}  // namespace orvel
