/*
 * Shows the stored preferences in a dialog and writes each change back at once.
 * loadPreferencesPanel builds the owner, whose constructor registers outlets and actions before
 * the interface file is loaded; awakeFromNib then fills the controls from Preferences and shows
 * the dialog. From there each action sets one value, after which the settings are stored. Closing
 * by any route ends in close, which saves the preferences under the registry lock and schedules
 * both the dialog and its owner for deletion. One file-wide pointer names the panel in use and
 * also tells close whether it has already run.
 */
#include "panels/PreferencesPanel.h"

#include "opening/WindowRegistry.h"
#include "panels/ControlValues.h"
#include "pinnet/MenuTags.h"
#include "settings/Preferences.h"

#include "interface/Controls.h"
#include "interface/InterfaceLocalization.h"
#include "platform/Bundle.h"
#include "platform/ObjectValues.h"

#include <QEvent>
#include <QLocale>
#include <QRadioButton>
#include <QSignalBlocker>

#include <climits>
#include <cmath>

namespace glimmerdeck {

namespace {

// Set at the end of awakeFromNib and cleared by close or the destructor; null means no panel is
// open.
PreferencesPanel* preferencesPanel = nullptr;

// Read in awakeFromNib and written in changeMenuExtra, in the application's information file and
// not in Preferences.
const QString MenuExtraKey = QStringLiteral("NSUIElement");

// A checkbox counts as on only when checked (a mixed state is off).
bool isOn(const QObject* sender) {
    if (const auto* box = qobject_cast<const QCheckBox*>(sender)) return box->checkState() == Qt::Checked;
    return senderIsOn(sender);
}

void setOn(QCheckBox* box, bool on) {
    // Null is accepted, so a control missing from the interface file is passed over.
    if (box) box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// A field's number as typed anywhere (a point for the decimals); NaN when it holds none.
double fieldValue(const QLineEdit* field) {
    // The field must not be null. Empty text or letters give NaN, while a typed "inf" can come
    // through as infinity, which is why callers test with isfinite.
    bool ok = false;
    const double value = QLocale::c().toDouble(field->text().trimmed(), &ok);
    return ok ? value : std::nan("");
}

QString fieldNumberText(double value) { return QLocale::c().toString(value, 'g', 6); }

// Pop-up items carry their values as tags: the "itemTags" property of the interface
// file lists them in item order.
void tagItems(QComboBox* popup) {
    if (!popup) return;
    // With "0 2 5" on a three-item pop-up, the items get the tags 0, 2 and 5 in turn. Surplus tags
    // are ignored, surplus items stay without one, and a part that is not a number becomes 0.
    const QStringList tags = popup->property("itemTags").toString().split(u' ', Qt::SkipEmptyParts);
    for (int i = 0; i < popup->count() && i < tags.size(); ++i) popup->setItemData(i, tags[i].toLongLong());
}

Preferences& preferences() { return Preferences::sharedPreferences(); }

}  // namespace

PreferencesPanel* PreferencesPanel::sharedPreferencesPanel() { return preferencesPanel; }

// Returns null when the file fails to load or holds no panel. Otherwise the object returned
// deletes itself after close, so the caller must not delete it or keep the pointer beyond that.
PreferencesPanel* PreferencesPanel::loadPreferencesPanel(Hooks hooks) {
    auto* owner = new PreferencesPanel(std::move(hooks));
    if (!orvel::loadInterfaceFile(QStringLiteral("Preferences"), owner) || !owner->panel) {
        delete owner;
        return nullptr;
    }
    return owner;
}

// Each name ties a widget of the interface file to a member pointer, so the two spellings must
// agree. This has to happen in the constructor because the file is loaded right after it.
PreferencesPanel::PreferencesPanel(Hooks hooks) : _hooks(std::move(hooks)) {
    outlet(QStringLiteral("PreferencesPanel"), &panel);
    outlet(QStringLiteral("windowAnimation"), &windowAnimation);
    outlet(QStringLiteral("windowShadow"), &windowShadow);
    outlet(QStringLiteral("showInspector"), &showInspector);
    outlet(QStringLiteral("revertState"), &revertState);
    outlet(QStringLiteral("gridSize"), &gridSize);
    outlet(QStringLiteral("gridStepper"), &gridStepper);
    outlet(QStringLiteral("menuExtra"), &menuExtra);
    outlet(QStringLiteral("menuExtraDescr"), &menuExtraDescr);
    outlet(QStringLiteral("webcamFading"), &webcamFading);
    outlet(QStringLiteral("webcamFadingInterval"), &webcamFadingInterval);
    outlet(QStringLiteral("webcamFadingStepper"), &webcamFadingStepper);
    outlet(QStringLiteral("requestAttention"), &requestAttention);
    outlet(QStringLiteral("initialSizeOfWebcams"), &initialSizeOfWebcams);
    outlet(QStringLiteral("webcamSizing"), &webcamSizing);
    outlet(QStringLiteral("replayFading"), &replayFading);
    outlet(QStringLiteral("replayFadingInterval"), &replayFadingInterval);
    outlet(QStringLiteral("replayFadingStepper"), &replayFadingStepper);
    outlet(QStringLiteral("replayInterval"), &replayInterval);
    outlet(QStringLiteral("replayStepper"), &replayStepper);
    outlet(QStringLiteral("recordFolder"), &recordFolder);
    outlet(QStringLiteral("slideFading"), &slideFading);
    outlet(QStringLiteral("slideFadingInterval"), &slideFadingInterval);
    outlet(QStringLiteral("slideFadingStepper"), &slideFadingStepper);
    outlet(QStringLiteral("slideInterval"), &slideInterval);
    outlet(QStringLiteral("slideStepper"), &slideStepper);
    outlet(QStringLiteral("slideOrder"), &slideOrder);
    outlet(QStringLiteral("initialSizeOfImages"), &initialSizeOfImages);
    outlet(QStringLiteral("slideSizing"), &slideSizing);
    outlet(QStringLiteral("defaultLevel"), &defaultLevel);
    outlet(QStringLiteral("noTransparencyUnderMouse"), &noTransparencyUnderMouse);
    outlet(QStringLiteral("showTooltips"), &showTooltips);
    declareActions();
}

void PreferencesPanel::declareActions() {
    // Each change goes to the user defaults too, whose writer puts it on disk shortly:
    // a crash with the panel open does not lose it.
    const auto add = [this](const char* selector, void (PreferencesPanel::*perform)(QObject*)) {
        // The change is made first and the settings are stored after it, so what is stored
        // includes it. An action registered without this helper would miss the storing step.
        action(QLatin1String(selector), [this, perform](QObject* sender) {
            (this->*perform)(sender);
            preferences().storeSettings();
        });
    };
    add("changeAnimation:", &PreferencesPanel::changeAnimation);
    add("changeShadow:", &PreferencesPanel::changeShadow);
    add("changeRevertState:", &PreferencesPanel::changeRevertState);
    add("changeShowInspector:", &PreferencesPanel::changeShowInspector);
    add("changeRecordFolder:", &PreferencesPanel::changeRecordFolder);
    add("changeNoTransparencyUnderMouse:", &PreferencesPanel::changeNoTransparencyUnderMouse);
    add("changeRequestAttention:", &PreferencesPanel::changeRequestAttention);
    add("changeWebcamFading:", &PreferencesPanel::changeWebcamFading);
    add("changeReplayFading:", &PreferencesPanel::changeReplayFading);
    add("changeSlideFading:", &PreferencesPanel::changeSlideFading);
    add("changeShowTooltips:", &PreferencesPanel::changeShowTooltips);
    add("changeWebcamFadingInterval:", &PreferencesPanel::changeWebcamFadingInterval);
    add("changeReplayFadingInterval:", &PreferencesPanel::changeReplayFadingInterval);
    add("changeReplayInterval:", &PreferencesPanel::changeReplayInterval);
    add("changeSlideFadingInterval:", &PreferencesPanel::changeSlideFadingInterval);
    add("changeSlideInterval:", &PreferencesPanel::changeSlideInterval);
    add("changeDraggingGrid:", &PreferencesPanel::changeDraggingGrid);
    add("changeInitialSizeOfWebcams:", &PreferencesPanel::changeInitialSizeOfWebcams);
    add("changeInitialSizeOfImages:", &PreferencesPanel::changeInitialSizeOfImages);
    add("changeWebcamSizing:", &PreferencesPanel::changeWebcamSizing);
    add("changeSlideSizing:", &PreferencesPanel::changeSlideSizing);
    add("changeDefaultLevel:", &PreferencesPanel::changeDefaultLevel);
    add("changeSlideOrder:", &PreferencesPanel::changeSlideOrder);
    add("changeMenuExtra:", &PreferencesPanel::changeMenuExtra);
}

PreferencesPanel::~PreferencesPanel() {
    // The comparison matters because deletion is deferred: close has cleared the pointer by then,
    // and a newer panel may have taken it.
    if (preferencesPanel == this) preferencesPanel = nullptr;
}

// The order is fixed: the change methods below pick their entry by index, 0 for the webcam fading
// interval up to 4 for the slide interval. Insert or move an entry and those indexes must follow.
QList<PreferencesPanel::NumberField> PreferencesPanel::numberFields() const {
    return {
        {webcamFadingInterval, webcamFadingStepper, &Preferences::webcamFadingInterval,
         &Preferences::setWebcamFadingInterval},
        {replayFadingInterval, replayFadingStepper, &Preferences::replayFadingInterval,
         &Preferences::setReplayFadingInterval},
        {replayInterval, replayStepper, &Preferences::replayInterval, &Preferences::setReplayInterval},
        {slideFadingInterval, slideFadingStepper, &Preferences::slideFadingInterval,
         &Preferences::setSlideFadingInterval},
        {slideInterval, slideStepper, &Preferences::slideInterval, &Preferences::setSlideInterval},
    };
}

void PreferencesPanel::awakeFromNib() {
    if (!panel) return;
    orvel::localizeUsingTable(panel, QStringLiteral("Preferences"));
    // The tags must be in place before the selectItemWithTag calls further down, which look items
    // up by them.
    for (QComboBox* popup : {initialSizeOfWebcams.data(), webcamSizing.data(), initialSizeOfImages.data(),
                             slideSizing.data(), defaultLevel.data()})
        tagItems(popup);
    Preferences& p = preferences();

    setOn(windowAnimation, p.windowAnimation());
    setOn(windowShadow, p.windowShadow());
    showGrid();
    setOn(revertState, p.shouldRevertToSavedState());
    setOn(recordFolder, p.recordToSubFolder());
    if (slideOrder) {
        // 0 is random, any other value sequential.
        const qint64 order = p.slideOrder() == 0 ? MenuTag::RandomOrder : MenuTag::SortedOrder;
        // The cells are matched by tag, not by position, so their order in the interface file does
        // not matter.
        for (QRadioButton* cell : slideOrder->findChildren<QRadioButton*>()) {
            if (orvel::tag(cell) == order) cell->setChecked(true);
        }
    }

    // Menu-extra mode as the information file holds it now: a change made earlier in
    // this run shows.
    const QVariantMap info = orvel::Bundle::mainBundle().readInfoDictionary();
    // A missing key counts as off, as does a value that converts to 0.
    const bool extra = info.contains(MenuExtraKey) && orvel::integerValue(info.value(MenuExtraKey)) != 0;
    setOn(menuExtra, extra);
    // This switch depends on the mode as well as on its preference, so it is not set with the
    // other checkboxes.
    showInspectorSwitch(extra);

    // The preferences hold unsigned numbers while the item tags are signed 64-bit, hence the
    // casts: findData compares with what tagItems stored.
    selectItemWithTag(qint64(p.sizingOfSlideshows()), slideSizing);
    selectItemWithTag(qint64(p.sizingOfWebcams()), webcamSizing);
    selectItemWithTag(qint64(p.initialSizeOfImages()), initialSizeOfImages);
    selectItemWithTag(qint64(p.initialSizeOfWebcams()), initialSizeOfWebcams);
    selectItemWithTag(qint64(p.defaultLevel()), defaultLevel);

    setOn(webcamFading, p.webcamFading());
    setOn(replayFading, p.replayFading());
    setOn(slideFading, p.slideFading());
    for (const NumberField& number : numberFields()) {
        // The stored value is shown before field and stepper are joined, so the pair starts out
        // equal.
        showNumber(number);
        // The stepper edits its field: a step is a value typed into it.
        orvel::keepInStep(number.field, number.stepper);
    }
    setOn(requestAttention, p.requestAttention());
    setOn(noTransparencyUnderMouse, p.noTransparencyUnderMouse());
    // The qualified name is needed: inside the class, showTooltips alone means the checkbox outlet
    // and hides the function.
    setOn(showTooltips, glimmerdeck::showTooltips());

    // A close request from the window manager arrives as an event on the dialog, which eventFilter
    // watches for from here on.
    panel->installEventFilter(this);
    // Escape dismisses the dialog without a close event.
    QObject::connect(panel, &QDialog::rejected, this, [this] { close(); });
    // Until this is set, close returns at once, since it acts only for the panel named here.
    preferencesPanel = this;
    makeKeyAndOrderFront();
}

void PreferencesPanel::selectItemWithTag(qint64 tag, QComboBox* popup) {
    // A tag that no item carries gives index -1, which clears the selection: the pop-up shows
    // nothing chosen rather than a wrong choice. Null is accepted.
    if (popup) popup->setCurrentIndex(popup->findData(tag));
}

void PreferencesPanel::makeKeyAndOrderFront() {
    if (!panel) return;
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void PreferencesPanel::close() {
    // Several routes lead here: a direct call, the Close event and the dialog's rejected signal,
    // and one closing can set off more than one. The first call clears the pointer below, and
    // later ones stop at this line.
    if (preferencesPanel != this) return;
    // Loaders mark favorites open under the registry lock: the batch reads them under it.
    WindowRegistry* registry = _hooks.registry ? _hooks.registry() : nullptr;
    // The lock is held only around the save. When the hook is empty or returns null, the save runs
    // without it.
    if (registry) registry->lock();
    preferences().save();
    if (registry) registry->unlock();
    // Cleared before the dialog is closed, because closing it can emit rejected and call this
    // method again.
    preferencesPanel = nullptr;
    if (panel) {
        // Removed first, so that the Close event sent by the next line does not come back through
        // eventFilter.
        panel->removeEventFilter(this);
        panel->close();
        // Deferred because this may be running inside the dialog's own event or signal, where
        // deleting it at once would pull it from under its caller. The same holds for the owner
        // below.
        panel->deleteLater();
    }
    deleteLater();
}

bool PreferencesPanel::eventFilter(QObject* watched, QEvent* event) {
    // The window manager's close button ends the panel as close does.
    if (watched == panel && event->type() == QEvent::Close) {
        close();
        // False lets the event go on to the dialog, which closes as usual; the deletions requested
        // by close wait for the event loop.
        return false;
    }
    return QObject::eventFilter(watched, event);
}

// ---- checkboxes ----

void PreferencesPanel::changeAnimation(QObject* sender) { preferences().setWindowAnimation(isOn(sender)); }
void PreferencesPanel::changeShadow(QObject* sender) { preferences().setWindowShadow(isOn(sender)); }
void PreferencesPanel::changeRevertState(QObject* sender) { preferences().setShouldRevertToSavedState(isOn(sender)); }
// The switch is disabled in menu-extra mode, so the user cannot overwrite the Dock-mode choice
// from there.
void PreferencesPanel::changeShowInspector(QObject* sender) { preferences().setShouldShowInspector(isOn(sender)); }
void PreferencesPanel::changeRecordFolder(QObject* sender) { preferences().setRecordToSubFolder(isOn(sender)); }
void PreferencesPanel::changeNoTransparencyUnderMouse(QObject* sender) {
    preferences().setNoTransparencyUnderMouse(isOn(sender));
}
void PreferencesPanel::changeRequestAttention(QObject* sender) { preferences().setRequestAttention(isOn(sender)); }
void PreferencesPanel::changeWebcamFading(QObject* sender) { preferences().setWebcamFading(isOn(sender)); }
void PreferencesPanel::changeReplayFading(QObject* sender) { preferences().setReplayFading(isOn(sender)); }
void PreferencesPanel::changeSlideFading(QObject* sender) { preferences().setSlideFading(isOn(sender)); }

void PreferencesPanel::changeShowTooltips(QObject* sender) {
    // This setting goes through a function of its own and not through Preferences. It is changed
    // before the hook runs, so whoever the hook tells reads the new value.
    setShowTooltips(isOn(sender));
    if (_hooks.tooltipsChanged) _hooks.tooltipsChanged();
}

// ---- number fields ----

void PreferencesPanel::showNumber(const NumberField& number) {
    // The getter is a pointer to a member function, so this one method serves all the entries of
    // numberFields.
    const double stored = (preferences().*number.get)();
    if (number.field) number.field->setText(fieldNumberText(stored));
    if (number.stepper) {
        // Unblocked, setValue would count as a step and be typed into the field through the link
        // made in awakeFromNib.
        const QSignalBlocker quiet(number.stepper);
        number.stepper->setValue(stored);
    }
}

// The field is rewritten from the preference in either case. Typing "abc" gives NaN, the setter is
// skipped and the earlier number returns; typing 2.5 calls the setter and then shows whatever the
// preference now holds.
void PreferencesPanel::takeNumber(const NumberField& number) {
    if (!number.field) return;
    const double value = fieldValue(number.field);
    if (std::isfinite(value)) (preferences().*number.set)(value);
    showNumber(number);
}

// The index must match the entry's place in numberFields, here and in the four methods below.
void PreferencesPanel::changeWebcamFadingInterval(QObject*) { takeNumber(numberFields()[0]); }
void PreferencesPanel::changeReplayFadingInterval(QObject*) { takeNumber(numberFields()[1]); }
void PreferencesPanel::changeReplayInterval(QObject*) { takeNumber(numberFields()[2]); }
void PreferencesPanel::changeSlideFadingInterval(QObject*) { takeNumber(numberFields()[3]); }
void PreferencesPanel::changeSlideInterval(QObject*) { takeNumber(numberFields()[4]); }

void PreferencesPanel::showGrid() {
    const quint64 grid = preferences().draggingGrid();
    if (gridSize) gridSize->setText(QString::number(grid));
    if (gridStepper) {
        const QSignalBlocker quiet(gridStepper);
        // Limited before the cast: a stored 4294967296 would otherwise shrink to 0 as a 32-bit
        // int, and instead gives 2147483647. The text field shows the stored number in full.
        gridStepper->setValue(int(std::min<quint64>(grid, INT_MAX)));
    }
}

void PreferencesPanel::changeDraggingGrid(QObject* sender) {
    // Starts as NaN, so a sender that is neither stepper nor field changes nothing and the stored
    // grid is simply shown again.
    double value = std::nan("");
    if (const auto* stepper = qobject_cast<const QSpinBox*>(sender))
        value = stepper->value();
    else if (const auto* field = qobject_cast<const QLineEdit*>(sender))
        value = fieldValue(field);
    // A grid is a count of points: a negative or non-finite value is refused, and one
    // beyond the stepper's range takes its end.
    if (std::isfinite(value) && value >= 0)
        preferences().setDraggingGrid(quint64(std::min(std::trunc(value), double(INT_MAX))));
    // Run after refusals too, so field and stepper agree again with what is stored. A typed 7.9 is
    // passed on as 7, 5000000000 as 2147483647, and -3 is not passed on at all.
    showGrid();
}

// ---- pop-ups and cells ----

void PreferencesPanel::changeInitialSizeOfWebcams(QObject* sender) {
    // Raised to 0 before the cast, since -1 as an unsigned 64-bit number would become
    // 18446744073709551615. The other pop-up methods do the same.
    preferences().setInitialSizeOfWebcams(quint64(std::max<qint64>(senderTag(sender), 0)));
}
void PreferencesPanel::changeInitialSizeOfImages(QObject* sender) {
    preferences().setInitialSizeOfImages(quint64(std::max<qint64>(senderTag(sender), 0)));
}
void PreferencesPanel::changeWebcamSizing(QObject* sender) {
    preferences().setSizingOfWebcams(quint64(std::max<qint64>(senderTag(sender), 0)));
}
void PreferencesPanel::changeSlideSizing(QObject* sender) {
    preferences().setSizingOfSlideshows(quint64(std::max<qint64>(senderTag(sender), 0)));
}
void PreferencesPanel::changeDefaultLevel(QObject* sender) {
    preferences().setDefaultLevel(quint64(std::max<qint64>(senderTag(sender), 0)));
}

void PreferencesPanel::changeSlideOrder(QObject* sender) {
    // The sender's tag is only the fallback: when the group has a checked cell, that cell's tag
    // replaces it, whichever object sent the action.
    qint64 order = orvel::tag(sender);
    if (slideOrder) {
        for (const QRadioButton* cell : slideOrder->findChildren<QRadioButton*>()) {
            if (cell->isChecked()) order = orvel::tag(cell);
        }
    }
    // The tag is stored as it stands, negatives raised to 0. awakeFromNib reads 0 as random and
    // anything else as sequential.
    preferences().setSlideOrder(quint64(std::max<qint64>(order, 0)));
}

// ---- menu-extra mode ----

void PreferencesPanel::changeMenuExtra(QObject* sender) {
    // Written to the information file as the text "1" or "0", which awakeFromNib turns back into a
    // number the next time the panel is loaded.
    const bool on = isOn(sender);
    // A file that cannot be written leaves the mode as it was on disk; the switch still
    // shows the user's choice for this run.
    orvel::Bundle::mainBundle().writeInfoDictionaryValue(MenuExtraKey, on ? QStringLiteral("1") : QStringLiteral("0"));
    // The inspector switch follows at once, since its state and whether it can be used depend on
    // this mode.
    showInspectorSwitch(on);
}

void PreferencesPanel::showInspectorSwitch(bool menuExtra) {
    // Menu-extra mode shows no inspector at launch: the switch shows off and is disabled
    // there, while the preference keeps what the user chose for Dock mode, which comes
    // back as it was when the mode is switched off.
    setOn(showInspector, !menuExtra && preferences().shouldShowInspector());
    // Tied to the mode alone, so a preference of off in Dock mode still leaves the switch usable.
    // The parameter hides the checkbox outlet of the same name.
    if (showInspector) showInspector->setEnabled(!menuExtra);
}

}  // namespace glimmerdeck
