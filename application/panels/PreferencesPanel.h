// The preferences panel: every control writes its setting into the preferences at once
// and the settings into the user defaults, which write them to disk shortly; the whole
// preferences are saved when the panel closes (and at quit). Menu-extra mode is no
// preference but an entry of the per-user information file, read at the next launch.
// At most one panel exists.
#pragma once

#include "platform/widgets/InterfaceLoader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>

#include <functional>

namespace glimmerdeck {

class Preferences;
class WindowRegistry;

class PreferencesPanel : public QObject, public orvel::InterfaceOwner {
public:
    // The open panel, or null.
    static PreferencesPanel* sharedPreferencesPanel();
    // What the panel asks of the application; each may be left empty.
    struct Hooks {
        // The window registry, while there is one: loaders mark favorites open under its
        // lock, so the preferences are stored under it.
        std::function<WindowRegistry*()> registry;
        // The tool-tip switch changed: every pinnet makes its tool tip again.
        std::function<void()> tooltipsChanged;
    };
    // Loads the panel from the interface file "Preferences"; it shows itself. Null when
    // the file cannot be loaded.
    static PreferencesPanel* loadPreferencesPanel(Hooks hooks = {});
    ~PreferencesPanel() override;

    void awakeFromNib() override;
    // Stores the preferences, forgets the shared panel and closes.
    void close();
    bool canBecomeMainWindow() const { return true; }
    void makeKeyAndOrderFront();
    QDialog* window() const { return panel; }

    // Selects the pop-up's item carrying the tag (none when no item does).
    static void selectItemWithTag(qint64 tag, QComboBox* popup);

    // Actions, each sent by its control.
    void changeAnimation(QObject* sender);
    void changeShadow(QObject* sender);
    void changeRevertState(QObject* sender);
    void changeShowInspector(QObject* sender);
    void changeRecordFolder(QObject* sender);
    void changeNoTransparencyUnderMouse(QObject* sender);
    void changeRequestAttention(QObject* sender);
    void changeWebcamFading(QObject* sender);
    void changeReplayFading(QObject* sender);
    void changeSlideFading(QObject* sender);
    // Written to the user defaults at once; every pinnet's tool tip is made again.
    void changeShowTooltips(QObject* sender);
    // A number field's value goes through the clamping setter; the field then shows the
    // stored value and its stepper takes it. Text that is not a finite number changes
    // nothing (the field shows the stored value again).
    void changeWebcamFadingInterval(QObject* sender);
    void changeReplayFadingInterval(QObject* sender);
    void changeReplayInterval(QObject* sender);
    void changeSlideFadingInterval(QObject* sender);
    void changeSlideInterval(QObject* sender);
    // From the grid field or its stepper; a negative value is refused.
    void changeDraggingGrid(QObject* sender);
    void changeInitialSizeOfWebcams(QObject* sender);
    void changeInitialSizeOfImages(QObject* sender);
    void changeWebcamSizing(QObject* sender);
    void changeSlideSizing(QObject* sender);
    void changeDefaultLevel(QObject* sender);
    void changeSlideOrder(QObject* sender);
    // Writes "NSUIElement" ("1" on, "0" off) into the per-user information file. The
    // inspector switch is enabled only off; on, it shows off, the preference kept.
    void changeMenuExtra(QObject* sender);

    // Outlets.
    QPointer<QDialog> panel;
    QPointer<QCheckBox> windowAnimation, windowShadow, showInspector, revertState;
    QPointer<QLineEdit> gridSize;
    QPointer<QSpinBox> gridStepper;
    QPointer<QCheckBox> menuExtra;
    QPointer<QLabel> menuExtraDescr;
    QPointer<QCheckBox> webcamFading;
    QPointer<QLineEdit> webcamFadingInterval;
    QPointer<QDoubleSpinBox> webcamFadingStepper;
    QPointer<QCheckBox> requestAttention;
    QPointer<QComboBox> initialSizeOfWebcams, webcamSizing;
    QPointer<QCheckBox> replayFading;
    QPointer<QLineEdit> replayFadingInterval;
    QPointer<QDoubleSpinBox> replayFadingStepper;
    QPointer<QLineEdit> replayInterval;
    QPointer<QDoubleSpinBox> replayStepper;
    QPointer<QCheckBox> recordFolder, slideFading;
    QPointer<QLineEdit> slideFadingInterval;
    QPointer<QDoubleSpinBox> slideFadingStepper;
    QPointer<QLineEdit> slideInterval;
    QPointer<QDoubleSpinBox> slideStepper;
    QPointer<QGroupBox> slideOrder;
    QPointer<QComboBox> initialSizeOfImages, slideSizing, defaultLevel;
    QPointer<QCheckBox> noTransparencyUnderMouse, showTooltips;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PreferencesPanel(Hooks hooks);
    // A number field with its stepper and the preference it edits.
    struct NumberField {
        QLineEdit* field;
        QDoubleSpinBox* stepper;
        double (Preferences::*get)() const;
        void (Preferences::*set)(double);
    };
    void declareActions();
    void takeNumber(const NumberField& number);
    void showNumber(const NumberField& number);
    void showGrid();
    void showInspectorSwitch(bool menuExtra);
    // The number fields, in the order of their actions above.
    QList<NumberField> numberFields() const;

    Hooks _hooks;
};

}  // namespace glimmerdeck
