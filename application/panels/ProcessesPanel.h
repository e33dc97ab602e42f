// The processes panel: how many worker threads initialize, refresh, exit, sleep and
// record. It opens by itself while pictures initialize or states load and closes when
// they are done, unless the user opened it; the tick hands it the counts it shows.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>

class QWidget;

namespace glimmerdeck {

// What the tick reads for the panel: the five counts it shows (exiting includes the
// closed pinnets waiting for their threads) and whether states are loading.
struct ProcessCounts {
    qint64 initializing = 0, refreshing = 0, exiting = 0, sleeping = 0, recording = 0;
    qint64 statesLoading = 0;
};

// The panel's controls in the main interface file.
struct ProcessesOutlets {
    QPointer<QDialog> processesDlg;
    QPointer<QLabel> initializing, refreshing, exiting, sleeping, recording;
};

class ProcessesPanel {
public:
    // Where the panel goes the first time it opens: below the inspector (shown or not),
    // at the right of the main screen's visible frame (the model's coordinates).
    struct Place {
        QRectF visibleFrame;
        const QWidget* inspector = nullptr;
    };
    explicit ProcessesPanel(std::function<Place()> place) : _place(std::move(place)) {}

    // The outlets, declared to the owner of the interface file with its `outlet`.
    template <class Declare>
    void declareOutlets(Declare&& outlet) {
        outlet(QStringLiteral("processesDlg"), &_outlets.processesDlg);
        outlet(QStringLiteral("initializing"), &_outlets.initializing);
        outlet(QStringLiteral("refreshing"), &_outlets.refreshing);
        outlet(QStringLiteral("exiting"), &_outlets.exiting);
        outlet(QStringLiteral("sleeping"), &_outlets.sleeping);
        outlet(QStringLiteral("recording"), &_outlets.recording);
    }
    const ProcessesOutlets& outlets() const { return _outlets; }
    bool isVisible() const { return _outlets.processesDlg && _outlets.processesDlg->isVisible(); }

    // Every tick: outside menu-extra mode and while the application is active, it opens
    // when pictures initialize and a load was asked for since the last tick, or states
    // load; it closes once neither happens unless the user opened it. While shown, it
    // writes the counts that changed. Idle, it prepares the panel once.
    void refresh(const ProcessCounts& counts, bool loadRequested, bool menuExtra);
    // Placed on first use below where the inspector goes, then ordered front.
    void open();
    // Makes the panel's window ahead, so that a load that opens it only shows it: made
    // then, it held up the load's first tick by tens of milliseconds (the X window, its
    // icon, the window system's answers). refresh calls it once the application has been
    // idle for a few ticks. Hidden, nothing of it shows.
    void prepare();
    // The user's command: hides a visible panel, else opens it to stay. True when it opened.
    bool orderFront();

private:
    std::function<Place()> _place;
    ProcessesOutlets _outlets;
    bool _openedByUser = false;
    bool _placed = false;
    bool _prepared = false;
    int _idleTicks = 0;  // ticks in a row with nothing loading, until prepared
    // The counts last written (initializing, refreshing, exiting, sleeping, recording),
    // so that only changes are written.
    std::array<qint64, 5> _shown{};
};

}  // namespace glimmerdeck
