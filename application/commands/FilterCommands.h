// The filter commands of the menus and the inspector's filter tab, copying and pasting
// a filter list between pinnets, and TV mode, with the copied list and the colour
// well's colour they keep. Main thread only; each command takes the registry lock.
#pragma once

#include "opening/WindowRegistry.h"
#include "panels/InspectorPanel.h"

#include "images/Colors.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

class QAction;

namespace glimmerdeck {

class FilterCommands : public QObject {
public:
    // What the commands ask of the application, set once by the owner.
    struct Hooks {
        // Sounds the beep of a copy or paste that has nothing to act on.
        std::function<void()> beep;
    };
    FilterCommands(WindowRegistry& registry, InspectorPanel& inspector)
        : _registry(registry), _inspector(inspector) {}
    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }

    // The actions, declared to the owner of the interface file with its `action`.
    template <class Declare>
    void declareActions(Declare&& action) {
        action(QStringLiteral("filter:"), [this](QObject* sender) { filter(sender); });
        action(QStringLiteral("changeThreshhold:"), [this](QObject* sender) { changeThreshhold(sender); });
        action(QStringLiteral("copyFilters:"), [this](QObject* sender) { copyFilters(sender); });
        action(QStringLiteral("pasteFilters:"), [this](QObject* sender) { pasteFilters(sender); });
        action(QStringLiteral("TV:"), [this](QObject* sender) { TV(sender); });
    }
    // Once the interface file is loaded: fills the filter pop-up and makes the colour
    // button a colour well.
    void awakeFilterControls();

    // filter: acts on the current pinnet by the sender's tag: 98 removes every entry, 99
    // the last, 100 adds the pop-up's kind, 104 the inspector's custom matrix, any other
    // tag t the kind t - 30 (a pop-up sends its selected item's tag); kinds take the
    // colour well's colour and the slider's threshold (value / 2048).
    void filter(QObject* sender);
    // The slider's threshold for the current pinnet's last entry.
    void changeThreshhold(QObject* sender);
    // The current pinnet's list, kept in the process (never on the clipboard), and
    // given to the current pinnet; each beeps without a pinnet or anything copied.
    void copyFilters(QObject* sender);
    void pasteFilters(QObject* sender);
    const std::optional<QVariantList>& filtersPboard() const { return _filtersPboard; }
    // TV mode on or off for the item's pinnet, else the current one.
    void TV(QObject* sender);
    // The menu validation's filter rows, for the target of the item (its pinnet, else
    // the current one): each answers whether the item is enabled, or none when the row
    // is another's. By action: TV: (its state on in TV mode), copyFilters: (the target
    // has filters), pasteFilters: (a list was copied and there is a target). By tag:
    // 30 to 96, the filter kinds, enabled when the target's picture can be filtered.
    // The caller holds the registry lock.
    std::optional<bool> validateFilterAction(QAction* item) const;
    std::optional<bool> validateFilterTag(QAction* item) const;
    // The colour well's colour, device RGB; the well shows it.
    const orvel::Color& filterColorValue() const { return _filterColor; }
    void setFilterColorValue(const orvel::Color& color);

private:
    void beep() const {
        if (_hooks.beep) _hooks.beep();
    }

    WindowRegistry& _registry;
    // Its filter tab's controls are read, never written but for the pop-up's items and the well.
    InspectorPanel& _inspector;
    Hooks _hooks;
    std::optional<QVariantList> _filtersPboard;
    orvel::Color _filterColor = orvel::Color::deviceRGB(0, 0, 0, 1.0);
};

}  // namespace glimmerdeck
