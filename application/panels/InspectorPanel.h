// The inspector panel as the application shows it: its controls from their interface
// file, its opening and placing, the refresh the tick and the commands ask for, and the
// edits of the current pinnet's title, comment, location and slide-show order made in
// it. What it shows and how a refresh writes it are in panels/Inspector.h.
#pragma once

#include "opening/WindowRegistry.h"
#include "panels/Inspector.h"
#include "pinnet/ScreenSnapshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <functional>
#include <optional>

namespace glimmerdeck {

class PinnetWindow;

// The panel's controls, in an interface file of their own. The filter tab's controls
// are read by the filter commands too, the frame fields by the size command.
struct InspectorOutlets {
    QPointer<QDialog> inspectorDlg;
    QPointer<QTabWidget> inspectorTabView;
    QPointer<QLineEdit> generalX, generalY, generalW, generalH, generalAngle;
    QPointer<QDial> circularSlider;
    QPointer<QLineEdit> generalInterval;
    QPointer<QLabel> generalRealInterval;
    QPointer<QComboBox> generalRunMode, generalRecording;
    QPointer<QLabel> generalModified;
    QPointer<QLineEdit> infoTitle;
    QPointer<QPlainTextEdit> infoComment;
    QPointer<QLineEdit> infoLocation;
    QPointer<QSlider> visualAlpha;
    QPointer<QCheckBox> visualShadow;
    QPointer<QComboBox> visualOrdering;
    QPointer<QCheckBox> visualFading;
    QPointer<QLineEdit> visualFadingDuration;
    QPointer<QDoubleSpinBox> visualFadingStepper;
    QPointer<QPushButton> offBtn, againBtn, applyBtn, undoBtn;
    QPointer<QSlider> filterThreshhold;
    QPointer<QPushButton> filterColor;
    QPointer<QComboBox> filterPopup;
    QPointer<QLineEdit> matrix11, matrix12, matrix13, matrix21, matrix22, matrix23, matrix31, matrix32, matrix33;
    QPointer<QLineEdit> matrixOffset, matrixDivisor;
};

// Main thread only.
class InspectorPanel : public QObject {
    Q_OBJECT
public:
    // What the panel asks of the application, set once by its owner; each may be left empty.
    struct Hooks {
        // The main screen as last seen: the panel is first placed in its visible frame.
        std::function<ScreenSnapshot()> mainScreen;
        // How many times a screen came, went or changed its frame: the place shown hangs
        // on the primary screen's frame.
        std::function<quint64()> screenChanges;
        // The application comes forward with the panel.
        std::function<void()> activate;
        // A favorite's title changed: the menus that list favorites show it.
        std::function<void()> favoritesChanged;
        // Loads the interface file that holds the panel's controls. They are made when first
        // needed: a launch with a picture shows it before making them.
        std::function<void()> loadInterface;
    };
    explicit InspectorPanel(WindowRegistry& registry) : _registry(registry) {}
    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }

    // The outlets and the actions, declared to the owner of the interface file with its
    // `outlet` and `action`.
    template <class Declare>
    void declareOutlets(Declare&& outlet) {
        InspectorOutlets& o = _outlets;
        outlet(QStringLiteral("inspectorDlg"), &o.inspectorDlg);
        outlet(QStringLiteral("inspectorTabView"), &o.inspectorTabView);
        outlet(QStringLiteral("generalX"), &o.generalX);
        outlet(QStringLiteral("generalY"), &o.generalY);
        outlet(QStringLiteral("generalW"), &o.generalW);
        outlet(QStringLiteral("generalH"), &o.generalH);
        outlet(QStringLiteral("generalAngle"), &o.generalAngle);
        outlet(QStringLiteral("circularSlider"), &o.circularSlider);
        outlet(QStringLiteral("generalInterval"), &o.generalInterval);
        outlet(QStringLiteral("generalRealInterval"), &o.generalRealInterval);
        outlet(QStringLiteral("generalRunMode"), &o.generalRunMode);
        outlet(QStringLiteral("generalRecording"), &o.generalRecording);
        outlet(QStringLiteral("generalModified"), &o.generalModified);
        outlet(QStringLiteral("infoTitle"), &o.infoTitle);
        outlet(QStringLiteral("infoComment"), &o.infoComment);
        outlet(QStringLiteral("infoLocation"), &o.infoLocation);
        outlet(QStringLiteral("visualAlpha"), &o.visualAlpha);
        outlet(QStringLiteral("visualShadow"), &o.visualShadow);
        outlet(QStringLiteral("visualOrdering"), &o.visualOrdering);
        outlet(QStringLiteral("visualFading"), &o.visualFading);
        outlet(QStringLiteral("visualFadingDuration"), &o.visualFadingDuration);
        outlet(QStringLiteral("visualFadingStepper"), &o.visualFadingStepper);
        outlet(QStringLiteral("offBtn"), &o.offBtn);
        outlet(QStringLiteral("againBtn"), &o.againBtn);
        outlet(QStringLiteral("applyBtn"), &o.applyBtn);
        outlet(QStringLiteral("undoBtn"), &o.undoBtn);
        outlet(QStringLiteral("filterThreshhold"), &o.filterThreshhold);
        outlet(QStringLiteral("filterColor"), &o.filterColor);
        outlet(QStringLiteral("filterPopup"), &o.filterPopup);
        outlet(QStringLiteral("matrix11"), &o.matrix11);
        outlet(QStringLiteral("matrix12"), &o.matrix12);
        outlet(QStringLiteral("matrix13"), &o.matrix13);
        outlet(QStringLiteral("matrix21"), &o.matrix21);
        outlet(QStringLiteral("matrix22"), &o.matrix22);
        outlet(QStringLiteral("matrix23"), &o.matrix23);
        outlet(QStringLiteral("matrix31"), &o.matrix31);
        outlet(QStringLiteral("matrix32"), &o.matrix32);
        outlet(QStringLiteral("matrix33"), &o.matrix33);
        outlet(QStringLiteral("matrixOffset"), &o.matrixOffset);
        outlet(QStringLiteral("matrixDivisor"), &o.matrixDivisor);
    }
    template <class Declare>
    void declareActions(Declare&& action) {
        InfoTabView::registerClass();
        action(QStringLiteral("orderFrontInspectorPanel:"), [this](QObject* sender) { orderFront(sender); });
        action(QStringLiteral("changeTitle:"), [this](QObject* sender) { changeTitle(sender); });
        action(QStringLiteral("changeLocation:"), [this](QObject* sender) { changeLocation(sender); });
        action(QStringLiteral("changeOrdering:"), [this](QObject* sender) { changeOrdering(sender); });
        action(QStringLiteral("reset:"), [this](QObject* sender) { reset(sender); });
    }
    // Makes the controls from their interface file the first time it is called: a step
    // of its own, taken before the registry lock (the file's loading makes widgets and
    // wakes the parts that own them).
    void loadControls() {
        if (!_outlets.inspectorDlg && _hooks.loadInterface) _hooks.loadInterface();
    }
    // The controls as they are: all empty until loadControls.
    const InspectorOutlets& outlets() const { return _outlets; }
    // The controls, made first if they are not yet (never with the registry held).
    const InspectorOutlets& controls() {
        loadControls();
        return _outlets;
    }
    const Hooks& hooks() const { return _hooks; }
    // Once the interface file is loaded: the comment's and title's bounds, the fading
    // duration's field and stepper kept in step.
    void awake();

    // Writes what changed of the current pinnet; unforced only while the panel shows and
    // the application is active. The caller holds the registry lock.
    void refresh(bool force);
    // Shows the panel (a tag above 0 selects the tab tag - 1), or closes it for a sender
    // without tag; placed at the top right of the main screen the first time.
    void orderFront(QObject* sender = nullptr);
    // The edits of the current pinnet; each does nothing while the registry is busy. A
    // location is taken for webcams only, and never a local file.
    void changeTitle(QObject* sender = nullptr);
    void textDidChange(QObject* sender = nullptr);
    void changeLocation(QObject* sender = nullptr);
    void changeOrdering(QObject* sender = nullptr);
    // The custom matrix of the filter tab back to the identity.
    void reset(QObject* sender = nullptr);

private:
    WindowRegistry& _registry;
    Hooks _hooks;
    InspectorOutlets _outlets;
    // The values last shown, and the last panel title with what it was made of.
    InspectorShown _shown;
    InspectorTitleCache _titles;
    // What the last refresh showed: while the pinnet, its values and the page are the same,
    // the tick writes nothing and reads none of the panel's widgets.
    struct Refreshed {
        const PinnetWindow* window = nullptr;
        int tab = 0;
        quint64 changes = 0;  // the pinnet's count of shown changes when they were read
        quint64 screenChanges = 0;
        InspectorValues values;
    };
    std::optional<Refreshed> _refreshed;
    bool _placed = false;
};

}  // namespace glimmerdeck
