/*
 * Gives plain Qt actions what a menu item needs beyond them: a place in a menu tree, an action
 * name with a target, a third state, and key equivalents written as text. The added data is kept
 * on the action itself, so these are free functions that take the action and treat a null one as
 * nothing to do. State changes go through setState, which keeps the stored value, the check mark
 * and the icon in step. Key text is split into key and mask, and these become a Qt shortcut; the
 * way back starts from the shortcut.
 */
#include "interface/MenuItems.h"

#include "interface/BezierPaths.h"
#include "interface/EventState.h"
#include "interface/HotKeys.h"
#include "interface/Menus.h"
#include "platform/widgets/InterfaceLoader.h"
#include "text/CharacterTables.h"
#include "text/PathStrings.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace orvel {

namespace {
constexpr const char* stateProperty = "state";
constexpr const char* iconBeforeMixedProperty = "_orvelIconBeforeMixed";

constexpr unichar firstFunctionKey = 0xF704;  // F1
// The units run without gaps, so F35 is 0xF704 + 34 = 0xF726.
constexpr int functionKeyCount = 35;

int sign(qint64 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Qt keys the event state gives units of, beyond letters and function keys.
constexpr Qt::Key namedKeys[] = {Qt::Key_Up,     Qt::Key_Down,    Qt::Key_Left,      Qt::Key_Right,  Qt::Key_Escape,
                                 Qt::Key_Tab,    Qt::Key_Backtab, Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Enter,
                                 Qt::Key_Delete, Qt::Key_Home,    Qt::Key_End,       Qt::Key_PageUp, Qt::Key_PageDown};
}  // namespace

// ---- position in the tree -------------------------------------------------------------------------------------------

QWidget* menuOfItem(const QAction* self) {
    if (!self) return nullptr;
    // An action can sit in several widgets at once. The first menu or menu bar in Qt's list is the
    // answer, and other holders such as tool bars are passed over.
    for (QObject* holder : self->associatedObjects()) {
        if (qobject_cast<QMenu*>(holder) || qobject_cast<QMenuBar*>(holder)) return static_cast<QWidget*>(holder);
    }
    return nullptr;
}

QAction* superItem(const QAction* self) {
    // A menu bar fails this cast, so its items have no super item.
    const auto* menu = qobject_cast<const QMenu*>(menuOfItem(self));
    return menu ? superItem(menu) : nullptr;
}

bool isSubmenuItemOfMenu(const QAction* self, const QWidget* menu) {
    QWidget* holder = menuOfItem(self);
    if (!holder) return false;
    if (const auto* m = qobject_cast<const QMenu*>(holder)) return isSubmenuOfMenu(m, menu);
    return menu && holder == menu;  // a menu bar has no supermenu
}

bool isSubmenuItemOfMainMenu(const QAction* self) { return isSubmenuItemOfMenu(self, mainMenu()); }

void removeFromMenu(QAction* self) {
    // Removes the item from the one menu that menuOfItem finds. QWidget::removeAction does not
    // delete the action.
    if (QWidget* menu = menuOfItem(self)) menu->removeAction(self);
}

// ---- action and target ----------------------------------------------------------------------------------------------

void setAction(QAction* self, const QString& action, ActionTarget* receiver) {
    if (!self) return;
    // Name and target are stored before connectToTarget runs, so both are in place when the item
    // is connected.
    setActionName(self, action);
    setTarget(self, receiver);
    connectToTarget(self);
}

void setActionAndTargetFrom(QAction* self, const QAction* item) {
    if (!self || !item) return;
    setActionName(self, actionName(item));
    setTarget(self, target(item));
    connectToTarget(self);
}

// ---- state ----------------------------------------------------------------------------------------------------------

int state(const QAction* self) {
    if (!self) return OffState;
    // A stored state wins over the check mark, since the check mark cannot tell mixed from off.
    // Items that never went through setState fall back to Qt's own flag.
    const QVariant kept = self->property(stateProperty);
    if (kept.isValid()) return kept.toInt();
    return self->isChecked() ? OnState : OffState;
}

void setState(QAction* self, int value) {
    if (!self) return;
    // Read before the property is overwritten below; the icon swap depends on the old state.
    const int before = state(self);
    // Any value other than on and mixed counts as off, so 5 is stored as 0.
    if (value != OnState && value != MixedState) value = OffState;
    self->setProperty(stateProperty, value);
    // Only a checkable action can be checked, so this comes before setChecked. The item stays
    // checkable when it later goes to off or mixed.
    if (value == OnState) self->setCheckable(true);
    self->setChecked(value == OnState);
    // The icon is saved only on entering the mixed state. Saving again on a second call with
    // MixedState would store the dash as the item's own icon and lose the real one.
    if (value == MixedState && before != MixedState) {
        self->setProperty(iconBeforeMixedProperty, QVariant::fromValue(self->icon()));
        self->setIcon(mixedStateIcon());
    } else if (value != MixedState && before == MixedState) {
        self->setIcon(self->property(iconBeforeMixedProperty).value<QIcon>());
        // Setting an invalid QVariant removes the dynamic property, so no old icon stays behind.
        self->setProperty(iconBeforeMixedProperty, QVariant());
    }
}

QIcon mixedStateIcon() {
    // Drawn on the first call and shared afterwards, so the ink is the palette colour of that
    // moment.
    static const QIcon dash = [] {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QColor ink = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                               ? QGuiApplication::palette().color(QPalette::WindowText)
                               : QColor(Qt::black);
        // Centred in the 16 x 16 image: 3 columns stay free left and right, 7 rows above and
        // below.
        painter.fillRect(QRectF(3, 7, 10, 2), ink);
        painter.end();
        return QIcon(QPixmap::fromImage(image));
    }();
    return dash;
}

bool boolValue(const QAction* self) { return state(self) == OnState; }

void setBoolValue(QAction* self, bool flag) { setState(self, flag ? OnState : OffState); }

// ---- image ----------------------------------------------------------------------------------------------------------

QImage colorSwatchImage(const Color& color, bool rounded) {
    QColor fill = color.qColor();
    // An absent colour and one Qt cannot express both take the fallback. The palette needs a
    // QGuiApplication, so without one a fixed light gray is used.
    if (color.isNull() || !fill.isValid()) {
        fill = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                   ? QGuiApplication::palette().color(QPalette::Window)
                   : QColor(Qt::lightGray);
    }
    const QSize size = rounded ? QSize(24, 12) : QSize(20, 10);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its memory could not be had; setColorImage then leaves the item's icon
    // as it was.
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (rounded) {
        painter.setRenderHint(QPainter::Antialiasing);
        // The swatch is symmetric, so the path's y-up coordinates need no flip.
        const QPainterPath path = roundedRect(QRectF(0, 0, 24, 12), 7).toPainterPath();
        painter.fillPath(path, fill);
        painter.strokePath(path, QPen(QColor::fromRgbF(0.5, 0.5, 0.5), 1.0));
    } else {
        // The fill covers the whole rectangle first and the frame is painted over it: rows 0 and
        // 9, columns 0 and 19. That leaves 18 x 8 pixels of colour.
        painter.fillRect(QRect(QPoint(0, 0), size), fill);
        const QColor darkGray = QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);
        // A one-point frame inside the rectangle.
        painter.fillRect(QRect(0, 0, size.width(), 1), darkGray);
        painter.fillRect(QRect(0, size.height() - 1, size.width(), 1), darkGray);
        painter.fillRect(QRect(0, 0, 1, size.height()), darkGray);
        painter.fillRect(QRect(size.width() - 1, 0, 1, size.height()), darkGray);
    }
    return image;
}

void setColorImage(QAction* self, const Color& color, bool rounded) {
    if (!self) return;
    const QImage swatch = colorSwatchImage(color, rounded);
    if (swatch.isNull()) return;
    self->setIcon(QIcon(QPixmap::fromImage(swatch)));
}

// ---- sort orders ----------------------------------------------------------------------------------------------------

namespace {
// -2 when neither or both items have a submenu.
int submenuOrder(const QAction* self, const QAction* item) {
    const bool a = self->menu() != nullptr, b = item->menu() != nullptr;
    // -2 lies outside the results -1, 0 and 1, so callers can tell "no decision" from an order and
    // go on to their next rule.
    if (a == b) return -2;
    return a ? -1 : 1;
}

int compareTitles(const QAction* self, const QAction* item) {
    return sign(caseInsensitiveCompareWithLastPathComponent(self->text(), item->text()));
}

QString representedText(const QAction* item) {
    const QVariant value = representedValue(item);
    if (!value.isValid()) return QString();
    // An object held as the value is compared by its objectName; other values by their string
    // form.
    if (QObject* object = value.value<QObject*>()) return object->objectName();
    return value.toString();
}
}  // namespace

int sortByTitle(const QAction* self, const QAction* item) {
    if (!self || !item) return 0;
    if (const int order = submenuOrder(self, item); order != -2) return order;
    return compareTitles(self, item);
}

int sortByObject(const QAction* self, const QAction* item) {
    if (!self || !item) return 0;
    if (const int order = submenuOrder(self, item); order != -2) return order;
    // Both items need a represented value for this step. Objects that compare equal do not end the
    // sort here; the titles then decide.
    if (representedValue(self).isValid() && representedValue(item).isValid()) {
        const int order =
            sign(caseInsensitiveCompareWithLastPathComponent(representedText(self), representedText(item)));
        if (order != 0) return order;
    }
    return compareTitles(self, item);
}

// ---- key equivalents ------------------------------------------------------------------------------------------------

QString keyEquivalentAndModifierMask(const QString& self, quint64* mask) {
    // Each row holds two spellings of one modifier. They are searched as plain substrings, so a
    // word counts wherever it stands in the text, even inside a longer word.
    static const struct {
        QLatin1StringView words[2];
        quint64 mask;
    } modifiers[] = {
        {{QLatin1StringView("shft"), QLatin1StringView("shift")}, ShiftKeyMask},
        {{QLatin1StringView("cmd"), QLatin1StringView("command")}, CommandKeyMask},
        {{QLatin1StringView("ctrl"), QLatin1StringView("control")}, ControlKeyMask},
        {{QLatin1StringView("opt"), QLatin1StringView("alt")}, AlternateKeyMask},
    };
    quint64 found = 0;
    for (const auto& row : modifiers) {
        if (self.contains(row.words[0], Qt::CaseInsensitive) || self.contains(row.words[1], Qt::CaseInsensitive))
            found |= row.mask;
    }
    // Written before the early returns below, so the caller gets the mask even when no key is
    // found.
    if (mask) *mask = found;
    if (self.isEmpty()) return emptyString;

    // The alphanumeric run that ends the text; the first character is never looked at.
    const CharacterSetRep alphaNum = alphaNumCharacterSetRep();
    qsizetype start = 0;
    // Walks back from the end to the last character outside the set. In "Cmd-Shift-S" that is the
    // hyphen at index 9, so start is 10 and the key is "S", returned as "s". If the loop finds
    // none, start stays 0 and the whole text is the key.
    for (qsizetype i = self.size() - 1; i > 0; --i) {
        if (!isInCharacterSetRep(alphaNum, self.at(i).unicode())) {
            start = i + 1;
            break;
        }
    }
    const QStringView part = QStringView(self).mid(start);
    if (part.size() > 1 && (part.front() == u'F' || part.front() == u'f')) {
        qint64 number = 0;
        // Stops at the first non-digit, and as soon as the number passes 35, so a long row of
        // digits cannot overflow. "F12" gives 12 and the unit 0xF704 + 11 = 0xF70F; "F36" gives
        // the empty answer.
        for (qsizetype i = 1; i < part.size() && part[i] >= u'0' && part[i] <= u'9' && number <= functionKeyCount; ++i)
            number = number * 10 + (part[i].unicode() - u'0');
        if (number < 1 || number > functionKeyCount) return emptyString;
        return QString(QChar(char16_t(firstFunctionKey + number - 1)));
    }
    // Reached when the text ends in a separator, as in "Cmd-", where start equals the length.
    if (part.isEmpty()) return emptyString;
    return part.toString().toLower();
}

QString keyEquivalent(const QString& self) { return keyEquivalentAndModifierMask(self, nullptr); }

QKeySequence keySequenceForKeyEquivalent(const QString& key, quint64 modifierMask) {
    if (key.size() != 1) return QKeySequence();
    const unichar unit = key.at(0).unicode();
    Qt::KeyboardModifiers modifiers;
    // Qt's ControlModifier stands for Command and MetaModifier for Control.
    // keyEquivalentForKeySequence has the same pairs the other way round, so the two must change
    // together.
    if (modifierMask & CommandKeyMask) modifiers |= Qt::ControlModifier;
    if (modifierMask & ControlKeyMask) modifiers |= Qt::MetaModifier;
    if (modifierMask & AlternateKeyMask) modifiers |= Qt::AltModifier;
    if (modifierMask & ShiftKeyMask) modifiers |= Qt::ShiftModifier;

    int qtKey = 0;
    if (unit >= firstFunctionKey && unit < firstFunctionKey + functionKeyCount) {
        qtKey = Qt::Key_F1 + (unit - firstFunctionKey);
    } else {
        // Looks the unit up by asking pressedKey for each named key, the same function the reverse
        // direction uses. The first match in the table wins.
        for (const Qt::Key named : namedKeys) {
            if (pressedKey(named, false) == unit) {
                qtKey = named;
                break;
            }
        }
    }
    if (qtKey == 0) {
        const QChar c(unit);
        // Control characters, the private-use units of other keys and halves of pairs name no key.
        if (unit < 0x20 || unit == 0x7F || c.isSurrogate() || (unit >= 0xF700 && unit <= 0xF8FF)) return QKeySequence();
        if (c.isUpper()) modifiers |= Qt::ShiftModifier;
        // Qt's letter keys have the codes of the capital letters, so "s" and "S" both give Key_S.
        // With the Command mask, "s" becomes Ctrl+S and "S" becomes Ctrl+Shift+S.
        qtKey = c.toUpper().unicode();
    }
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(qtKey)));
}

QString keyEquivalentForKeySequence(const QKeySequence& sequence, quint64* modifierMask) {
    // Cleared first, so the early returns leave a mask of 0 with the empty key.
    if (modifierMask) *modifierMask = 0;
    if (sequence.isEmpty()) return emptyString;
    // Only the first combination counts; later ones of a multi-step shortcut are ignored.
    const QKeyCombination combination = sequence[0];
    const unichar unit = pressedKey(combination.key(), false);
    if (unit == 0) return emptyString;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    quint64 mask = 0;
    if (modifiers & Qt::ControlModifier) mask |= CommandKeyMask;
    if (modifiers & Qt::MetaModifier) mask |= ControlKeyMask;
    if (modifiers & Qt::AltModifier) mask |= AlternateKeyMask;
    if (modifiers & Qt::ShiftModifier) mask |= ShiftKeyMask;
    if (modifierMask) *modifierMask = mask;
    return QString(QChar(unit));
}

QString keyEquivalent(const QAction* self, quint64* modifierMask) {
    if (!self) {
        if (modifierMask) *modifierMask = 0;
        return emptyString;
    }
    return keyEquivalentForKeySequence(self->shortcut(), modifierMask);
}

void setKeyEquivalent(QAction* self, const QString& key, quint64 modifierMask) {
    // A key that names no shortcut yields an empty sequence, which takes away the shortcut the
    // item had.
    if (self) self->setShortcut(keySequenceForKeyEquivalent(key, modifierMask));
}

}  // namespace orvel
