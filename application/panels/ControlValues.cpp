/*
 * Reads a control by trying one Qt class after another with qobject_cast, so the sender's real
 * type picks how its value is fetched. A null or unlisted sender matches no cast and gets the
 * fallback: NaN as a number, false as a state, or whatever orvel::tag answers.
 */
#include "panels/ControlValues.h"

#include "platform/widgets/InterfaceLoader.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

#include <limits>

namespace glimmerdeck {

double senderValue(const QObject* sender) {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(sender)) return slider->value();
    if (const auto* spin = qobject_cast<const QDoubleSpinBox*>(sender)) return spin->value();
    if (const auto* spin = qobject_cast<const QSpinBox*>(sender)) return spin->value();
    if (const auto* field = qobject_cast<const QLineEdit*>(sender)) {
        bool ok = false;
        const double value = field->text().trimmed().toDouble(&ok);
        return ok ? value : none;
    }
    return none;
}

bool senderIsOn(const QObject* sender) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(sender)) return button->isChecked();
    if (const auto* item = qobject_cast<const QAction*>(sender)) return item->isChecked();
    return false;
}

qint64 senderTag(const QObject* sender) {
    // A pop-up standing in for a matrix of cells: the chosen entry's tag is its item data.
    if (const auto* popup = qobject_cast<const QComboBox*>(sender)) {
        bool ok = false;
        const qint64 cell = popup->currentData().toLongLong(&ok);
        // An entry without numeric data, or no chosen entry, falls through to the pop-up's own
        // tag.
        if (ok) return cell;
    }
    return orvel::tag(sender);
}

}  // namespace glimmerdeck
