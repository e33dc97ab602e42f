// Combo boxes as histories of typed values: most recent first, each value once,
// optionally bounded, saved under a caller's key in the user defaults. And
// ComboBoxDelegate, which knows which boxes have their list open, so that code
// refreshing a list can leave it alone while the user chooses from it.
//
// The items are the history; an editable box's text is the user's and stays as it
// is when the items change. GUI thread only, like every widget.
#pragma once

#include <QComboBox>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace orvel {

// Stores the item texts under the key in the standard user defaults; nothing for a
// null key.
void saveStringValuesForKey(const QComboBox& self, const QString& key);
// Replaces the items by the texts stored under the key (none when nothing is stored);
// nothing for a null key.
void loadStringValuesForKey(QComboBox& self, const QString& key);
// Puts the text at the top, removing other items equal to it; then drops items from
// the end while there are more than maxItems (so a maximum of 0 or less leaves none).
// Nothing for a null or empty text.
void addItemWithStringValue(QComboBox& self, const QString& value, int maxItems);
void addItemWithStringValue(QComboBox& self, const QString& value);
void removeItemWithStringValue(QComboBox& self, const QString& value);

class ComboBoxDelegate : public QObject {
public:
    // The process's delegate, made on first use.
    static ComboBoxDelegate* sharedComboBoxDelegate();

    ComboBoxDelegate();
    ~ComboBoxDelegate() override;

    // Watches the box's list: its window shown counts as popping up, hidden (by a
    // choice, Escape or a click outside) as dismissed.
    void watch(QComboBox* box);

    void comboBoxWillPopUp(QComboBox* box);
    // Removes every entry of that very box.
    void comboBoxWillDismiss(QComboBox* box);
    // Whether that very box (not one equal to it) has its list open.
    bool isComboBoxVisible(const QComboBox* box) const;
    bool anyComboBoxVisible() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Open boxes in the order they opened; a box opened twice stands twice. A deleted
    // box turns null and no longer counts.
    QList<QPointer<QComboBox>> _open;
    // The list window of each watched box.
    QHash<const QObject*, QPointer<QComboBox>> _popups;
};

// Makes the delegate watch the box (the platform's delegate of a combo box).
void setDelegate(QComboBox& self, ComboBoxDelegate* delegate);

}  // namespace orvel
