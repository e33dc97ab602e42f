/*
 * Asks the user for one line of text or a number in a small dialog, either blocking until it is
 * answered or as a sheet that reports to a callback. The static functions load an interface,
 * during which awakeFromNib wires the controls and records the editor in lastLoaded, and then fill
 * in the texts and run it. Both buttons, Escape and the close button end in done(), with code 1
 * for a confirmed text and 0 for a cancel. A finished run schedules the editor's deletion, so an
 * editor serves for one run and its pointer must not be kept afterwards.
 */
#include "interface/NameEditor.h"

#include "interface/Controls.h"
#include "interface/WindowExtensions.h"
#include "platform/Localization.h"
#include "text/BufferPrimitives.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>

namespace orvel {

namespace {
// Carries the editor from awakeFromNib back to loadEditorNamed, since the loader returns only the
// root widget. The QPointer turns null by itself when that editor is deleted.
QPointer<NameEditor>& lastLoaded() {
    static QPointer<NameEditor> editor;  // main thread only
    return editor;
}

constexpr int iconSide = 64;
}  // namespace

NameEditor::NameEditor(QWidget* parent) : QDialog(parent) {
    outlet(QStringLiteral("cancelBtn"), &cancelBtn);
    outlet(QStringLiteral("okBtn"), &okBtn);
    outlet(QStringLiteral("nameField"), &nameField);
    outlet(QStringLiteral("nameDescription"), &nameDescription);
    outlet(QStringLiteral("icon"), &icon);
    action(QStringLiteral("confirmAction:"), [this](QObject* sender) { confirmAction(sender); });
    action(QStringLiteral("cancelAction:"), [this](QObject* sender) { cancelAction(sender); });
}

NameEditor::~NameEditor() {
    // Freed while shown (its window went with the sheet up), the dialog hides only once
    // this part is gone; the field losing the focus then would call into it.
    if (nameField) nameField->disconnect(this);
    // Drops the finished connection a sheet makes to itself, so a late signal cannot reach
    // sheetDidEnd on a half-destroyed object.
    disconnect(this, nullptr, this, nullptr);
}

NumberEditor::NumberEditor(QWidget* parent) : NameEditor(parent) {}

void NameEditor::registerClasses() {
    if (isInterfaceClassRegistered(QStringLiteral("NameEditor"))) return;
    registerInterfaceClass(QStringLiteral("NameEditor"), [](QWidget* parent) { return new NameEditor(parent); });
    registerInterfaceClass(QStringLiteral("NumberEditor"), [](QWidget* parent) { return new NumberEditor(parent); });
}

NameEditor* NameEditor::loaded() { return lastLoaded().data(); }

// Clearing lastLoaded first keeps an editor from an earlier load from being taken for this one. If
// the interface held no editor, whatever was loaded is deleted and the result is null. Otherwise
// the caller owns the editor until a run disposes of it.
NameEditor* NameEditor::loadEditorNamed(const QString& name, const QString& description, const QString& string) {
    lastLoaded() = nullptr;
    if (name.isEmpty()) return nullptr;
    registerClasses();
    QWidget* root = loadInterfaceFile(name, nullptr);
    NameEditor* editor = lastLoaded().data();
    if (!editor) {
        delete root;
        return nullptr;
    }
    editor->setDescription(description);
    editor->setString(string);
    return editor;
}

// False means that nothing was shown and the callback will not be called: the interface gave no
// editor, or the window already has a sheet. In the second case the editor never ran, so it is
// deleted here.
bool NameEditor::runModalForWindow(QWidget* window, Callback callback, const QString& description,
                                   const QString& string) {
    NameEditor* editor = loadEditorNamed(QStringLiteral("NameEditor"), description, string);
    if (!editor) return false;
    if (editor->runModalForWindow(window, std::move(callback))) return true;
    delete editor;
    return false;
}

QString NameEditor::runModalWithDescription(const QString& description, const QString& string, const QString& title,
                                            Refusal refusal) {
    NameEditor* editor = loadEditorNamed(QStringLiteral("NameEditorModal"), description, string);
    if (!editor) return QString();
    editor->setWindowTitle(title.isNull() ? QString(QLatin1String("")) : title);
    editor->setRefusal(std::move(refusal));
    return editor->runModal();
}

void NameEditor::awakeFromNib() {
    _callback = nullptr;
    if (okBtn) {
        okBtn->setText(localizedString(QStringLiteral("OK")));
        setAction(okBtn, QStringLiteral("confirmAction:"), this);
    }
    if (cancelBtn) {
        setAction(cancelBtn, QStringLiteral("cancelAction:"), this);
        cancelBtn->setText(localizedString(QStringLiteral("Cancel")));
    }
    if (nameField) {
        connect(nameField, &QLineEdit::textChanged, this, [this] {
            // A reason shown is about the text refused, not the one being typed.
            if (!_shownRefusal.isNull()) showRefusal(QString());
            controlTextDidChange();
        });
        connect(nameField, &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(); });
    }
    if (icon) {
        icon->setFrameStyle(QFrame::NoFrame);
        icon->setScaledContents(false);
        icon->setPixmap(applicationWindowIcon().pixmap(iconSide, iconSide));
    }
    // The close button and Escape come through reject(), which cancels.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On a 1920 by 1080 area at the origin the centre is (959, 539), so a 400 by 200 dialog
        // goes to (759, 439).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    lastLoaded() = this;
}

void NameEditor::setDescription(const QString& text) {
    _description = text.isNull() ? QString(QLatin1String("")) : text;
    _shownRefusal = QString();
    if (nameDescription) nameDescription->setText(_description);
}

QString NameEditor::description() const { return nameDescription ? _description : QString(); }

// Puts the reason on a line above the description; a null reason brings back the description
// alone. _description itself is left untouched, which is what makes that possible.
void NameEditor::showRefusal(const QString& reason) {
    _shownRefusal = reason;
    if (!nameDescription) return;
    nameDescription->setText(reason.isNull() ? _description : reason + u'\n' + _description);
    // Grown to show the reason whole, and no smaller than the user made it.
    if (layout()) layout()->activate();
    // Each dimension only grows: 400 by 150 with a hint of 380 by 190 becomes 400 by 190.
    resize(size().expandedTo(sizeHint()));
}

void NameEditor::setString(const QString& text) {
    if (nameField) nameField->setText(text.isNull() ? QString(QLatin1String("")) : text);
}

QString NameEditor::string() const { return nameField ? nameField->text() : QString(); }

void NameEditor::controlTextDidChange() {
    if (okBtn) okBtn->setEnabled(nameField && !nameField->text().isEmpty());
}

void NameEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!nameField) return;
    nameField->setFocus(Qt::OtherFocusReason);
    nameField->selectAll();
}

// A null reason accepts the text. An empty but non-null one still refuses it, and the dialog stays
// open.
void NameEditor::confirmAction(QObject*) {
    if (_refusal) {
        const QString reason = _refusal(string());
        if (!reason.isNull()) {
            showRefusal(reason);
            // The text stays as typed, to be mended rather than typed again.
            if (nameField) nameField->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    done(1);
}

void NameEditor::cancelAction(QObject*) { done(0); }

void NameEditor::reject() { cancelAction(nullptr); }

// The OK button is brought up to date first because setString emits no textChanged when the text
// is unchanged, as with an empty one. A cancel returns a null string.
QString NameEditor::runModal() {
    controlTextDidChange();
    const int code = exec();
    QString copy;
    if (code == 1) copy = string();
    hide();
    deleteLater();
    return copy;
}

// With a window this returns at once and the callback comes later. Without one it blocks, and the
// callback has already run when it returns.
bool NameEditor::runModalForWindow(QWidget* window, Callback callback) {
    if (window) {
        window = window->window();
        if (attachedSheet(window)) return false;
        _callback = std::move(callback);
        controlTextDidChange();
        // A child dialog is transient for its window, so the window manager keeps it
        // over that window; placed anew over it rather than at the screen's centre.
        setParent(window, windowFlags());
        // The move() in awakeFromNib set this attribute, and QDialog positions itself only while
        // it is clear.
        setAttribute(Qt::WA_Moved, false);
        connect(this, &QDialog::finished, this, [this](int code) { sheetDidEnd(code); });
        open();
        return true;
    }
    _callback = std::move(callback);
    controlTextDidChange();
    sheetDidEnd(exec());
    return true;
}

// _ended keeps a second finish, such as done() called from the callback, from reporting twice. The
// callback runs before the deletion is scheduled, so it can still read string(), but it must not
// delete the editor itself.
void NameEditor::sheetDidEnd(int returnCode) {
    if (_ended) return;
    _ended = true;
    if (Callback callback = std::exchange(_callback, nullptr)) callback(this, returnCode);
    hide();
    deleteLater();
}

// An interface whose editor is a plain NameEditor gives null, and that editor is deleted.
NumberEditor* NumberEditor::loadEditorNamed(const QString& name, const QString& description, const QString& number) {
    NameEditor* editor = NameEditor::loadEditorNamed(name, description, number);
    auto* numberEditor = dynamic_cast<NumberEditor*>(editor);
    if (!numberEditor) delete editor;
    return numberEditor;
}

bool NumberEditor::runModalForWindow(QWidget* window, Callback callback, const QString& description,
                                     const QString& number) {
    NameEditor* editor = NameEditor::loadEditorNamed(QStringLiteral("NumberEditor"), description, number);
    if (!editor) return false;
    if (editor->runModalForWindow(window, std::move(callback))) return true;
    delete editor;
    return false;
}

QString NumberEditor::runModalWithDescription(const QString& description, const QString& number,
                                              const QString& title) {
    NameEditor* editor = NameEditor::loadEditorNamed(QStringLiteral("NumberEditor"), description, number);
    if (!editor) return QString();
    editor->setWindowTitle(title.isNull() ? QString(QLatin1String("")) : title);
    return editor->runModal();
}

// Null stands for no number. Other text is returned as typed, without being parsed.
QString NumberEditor::number() const {
    const QString text = string();
    return text.isEmpty() || isWhiteString(text) ? QString() : text;
}

// A blank answer comes back null, just like a cancel.
QString NumberEditor::runModal() {
    const QString answer = NameEditor::runModal();
    return !answer.isNull() && isWhiteString(answer) ? QString() : answer;
}

// Asks number() rather than the raw text, so blanks alone leave OK disabled.
void NumberEditor::controlTextDidChange() {
    if (okBtn) okBtn->setEnabled(!number().isNull());
}

// Finds what runModalForWindow sets up: setParent makes the dialog a direct child of the window,
// and open() makes it window-modal. Hidden dialogs, such as one awaiting deletion, do not count.
QDialog* attachedSheet(const QWidget* window) {
    if (!window) return nullptr;
    for (QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) return dialog;
    }
    return nullptr;
}

}  // namespace orvel
