/*
 * Keeps a combo box's items as a list with the newest value on top, and tracks which boxes have
 * their list open. The functions that alter items run their work through changeItems, which puts
 * the typed text back afterwards. For the tracking, watch installs the delegate as event filter on
 * a box's popup window. Show and hide events then pass through eventFilter to comboBoxWillPopUp
 * and comboBoxWillDismiss, which fill and empty _open, the list both visibility questions read.
 */
#include "interface/ComboBoxHistory.h"

#include "platform/UserDefaults.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QVariantList>

namespace orvel {

namespace {

// Changes the items of the box without touching the text the user typed into it.
template <class Change>
void changeItems(QComboBox& box, Change change) {
    // Clearing a box empties its edit text, and the first item inserted into an empty box becomes
    // current and fills it, so the text is taken before the change.
    const QString text = box.currentText();
    change();
    if (box.isEditable() && box.currentText() != text) box.setEditText(text);
}

void removeEqualItems(QComboBox& box, const QString& value) {
    // Goes from the end because removeItem moves later items up: with "a", "b", "b", a forward
    // walk removing index 1 would step past the second "b".
    for (int i = box.count() - 1; i >= 0; --i) {
        if (box.itemText(i) == value) box.removeItem(i);
    }
}

ComboBoxDelegate* shared = nullptr;

}  // namespace

void saveStringValuesForKey(const QComboBox& self, const QString& key) {
    if (key.isNull()) return;
    QVariantList values;
    for (int i = 0; i < self.count(); ++i) values.append(self.itemText(i));
    UserDefaults::standardUserDefaults().setObject(values, key);
}

void loadStringValuesForKey(QComboBox& self, const QString& key) {
    if (key.isNull()) return;
    changeItems(self, [&] {
        self.clear();
        for (const QVariant& value : UserDefaults::standardUserDefaults().arrayForKey(key))
            self.addItem(value.toString());
    });
}

void addItemWithStringValue(QComboBox& self, const QString& value, int maxItems) {
    if (value.isEmpty()) return;
    changeItems(self, [&] {
        // Removing first keeps the value from counting twice against the maximum: "a", "b", "c"
        // given "c" with a maximum of 2 becomes "c", "a", "b" and then "c", "a".
        removeEqualItems(self, value);
        self.insertItem(0, value);
        while (self.count() > std::max(0, maxItems)) self.removeItem(self.count() - 1);
    });
}

void addItemWithStringValue(QComboBox& self, const QString& value) {
    if (value.isEmpty()) return;
    changeItems(self, [&] {
        removeEqualItems(self, value);
        self.insertItem(0, value);
    });
}

void removeItemWithStringValue(QComboBox& self, const QString& value) {
    if (value.isEmpty()) return;
    changeItems(self, [&] { removeEqualItems(self, value); });
}

ComboBoxDelegate* ComboBoxDelegate::sharedComboBoxDelegate() {
    if (!shared) shared = new ComboBoxDelegate;
    return shared;
}

ComboBoxDelegate::ComboBoxDelegate() = default;

ComboBoxDelegate::~ComboBoxDelegate() {
    // Lets sharedComboBoxDelegate make a new object after this one is gone instead of returning a
    // dangling pointer.
    if (shared == this) shared = nullptr;
}

void ComboBoxDelegate::watch(QComboBox* box) {
    if (!box) return;
    // The list's window is made with the view; it is a popup of its own.
    QWidget* popup = box->view()->window();
    _popups.insert(popup, box);
    popup->installEventFilter(this);
}

void ComboBoxDelegate::comboBoxWillPopUp(QComboBox* box) {
    if (box) _open.append(box);
}

void ComboBoxDelegate::comboBoxWillDismiss(QComboBox* box) {
    _open.removeIf([box](const QPointer<QComboBox>& open) { return open.isNull() || open.data() == box; });
}

bool ComboBoxDelegate::isComboBoxVisible(const QComboBox* box) const {
    // A deleted box leaves a null entry in _open, which would equal a null argument, so null is
    // answered before the search.
    if (!box) return false;
    for (const QPointer<QComboBox>& open : _open) {
        if (open.data() == box) return true;
    }
    return false;
}

bool ComboBoxDelegate::anyComboBoxVisible() const {
    for (const QPointer<QComboBox>& open : _open) {
        if (!open.isNull()) return true;
    }
    return false;
}

bool ComboBoxDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        if (QComboBox* box = _popups.value(watched)) {
            if (event->type() == QEvent::Show)
                comboBoxWillPopUp(box);
            else
                comboBoxWillDismiss(box);
        }
    }
    return QObject::eventFilter(watched, event);
}

void setDelegate(QComboBox& self, ComboBoxDelegate* delegate) {
    if (delegate) delegate->watch(&self);
}

}  // namespace orvel
