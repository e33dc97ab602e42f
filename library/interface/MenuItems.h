// Menu items: where an item sits in a menu tree, its action and target, its three-valued
// state, colour swatches as its image, two sort orders; and key equivalents, the written
// key combinations ("Cmd-Shift-S") that become menu shortcuts.
//
// Key equivalents meet Qt's shortcuts the Linux way: Command is Ctrl, Control is Meta,
// Option is Alt, Shift is Shift; the function keys F1 to F35 (units U+F704 onwards) are
// Qt's F1 onwards. This holds for menu items only: the hot keys and the event state keep
// their own mapping (EventState.h).
#pragma once

#include "images/Colors.h"
#include "platform/Foundation.h"

#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QString>

class QAction;
class QWidget;

namespace orvel {

class ActionTarget;

// ---- position in the tree -------------------------------------------------------------------------------------------

// The menu (or menu bar) the item is in; null when it is in none.
QWidget* menuOfItem(const QAction* self);
// The item of the next higher menu whose submenu holds this item; null when the item is
// in no menu or its menu has no supermenu.
QAction* superItem(const QAction* self);
// isSubmenuOfMenu of the item's menu; false when the item is in no menu.
bool isSubmenuItemOfMenu(const QAction* self, const QWidget* menu);
bool isSubmenuItemOfMainMenu(const QAction* self);
// Takes the item out of its menu; the item itself is left to its owner.
void removeFromMenu(QAction* self);

// ---- action and target ----------------------------------------------------------------------------------------------

// Sets both; the item sends its action to its target when chosen.
void setAction(QAction* self, const QString& action, ActionTarget* target);
// The other item's action, then its target.
void setActionAndTargetFrom(QAction* self, const QAction* item);

// ---- state ----------------------------------------------------------------------------------------------------------
// Kept on the item. Qt's items know only checked or not: on is checked, and the mixed
// state shows a dash as the item's image (the image it had comes back when it leaves
// the mixed state).

inline constexpr int OffState = 0;
inline constexpr int OnState = 1;
inline constexpr int MixedState = -1;

int state(const QAction* self);
void setState(QAction* self, int state);
// The dash of the mixed state.
QIcon mixedStateIcon();
// Whether the state is on; false for off and mixed.
bool boolValue(const QAction* self);
void setBoolValue(QAction* self, bool flag);

// ---- image ----------------------------------------------------------------------------------------------------------

// A colour swatch: rounded, 24 x 12 filled with the colour and outlined in gray; else
// 20 x 10 filled and framed in dark gray. The window background's colour when the colour
// is absent.
QImage colorSwatchImage(const Color& color, bool rounded);
// Gives the item the swatch as its image.
void setColorImage(QAction* self, const Color& color, bool rounded);

// ---- sort orders (-1 ascending, 0 same, 1 descending) --------------------------------------------------------------

// Items with a submenu before those without; then titles ignoring case, numbers by value.
int sortByTitle(const QAction* self, const QAction* item);
// The submenu rule; then the represented objects as text, when both have one; then the titles.
int sortByObject(const QAction* self, const QAction* item);

// ---- key equivalents ------------------------------------------------------------------------------------------------

// Modifier masks of the words "shift"/"shft", "command"/"cmd", "control"/"ctrl" and
// "alt"/"opt" found anywhere in the text (ignoring case), written to the mask when given;
// answers the key: the alphanumeric run that ends the text (the whole text when only its
// first character is not alphanumeric) in lower case, or the function key's unit for
// "F1" to "F35"; empty when there is none.
QString keyEquivalentAndModifierMask(const QString& self, quint64* mask);
QString keyEquivalent(const QString& self);

// The shortcut of a key with a modifier mask; none for an empty key or a key of several
// characters ("delete"). A letter in upper case counts as held with Shift.
QKeySequence keySequenceForKeyEquivalent(const QString& key, quint64 modifierMask);
// The key (letters in lower case) and mask of a shortcut's first key; empty for none.
QString keyEquivalentForKeySequence(const QKeySequence& sequence, quint64* modifierMask);

// An item's key equivalent, read from and written to its shortcut.
QString keyEquivalent(const QAction* self, quint64* modifierMask = nullptr);
void setKeyEquivalent(QAction* self, const QString& key, quint64 modifierMask);

}  // namespace orvel
