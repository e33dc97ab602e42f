// The inspector's refresh against a set of controls that records every write: which
// writes a change of the pinnet causes, and which cells of the run-mode and recording
// rows are enabled for each kind of pinnet.
#include "panels/Inspector.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace glimmerdeck;

namespace inspector_test {

// Controls that keep what is written and note each write as "control=value".
class RecordingControls final : public InspectorControls {
public:
    // Holds the writes in call order across successive refreshes. Tests compare whole lists, so an
    // extra, missing or reordered write fails them; clearing the list between two refreshes leaves
    // just what the second one wrote.
    QStringList writes;
    // Index of the selected tab, where 0 is the first one. Tests set it directly before a refresh
    // to choose which group of values is looked at.
    int tab = 0;
    // These texts are stored as well as noted because the interface has getters for them: a
    // refresh can read back what a control holds now, including text that did not come from the
    // last refresh.
    QString title, modifiedText, infoTitleText, infoCommentText, infoLocationText;
    // Starts true, so showing a webcam whose interval may be edited is expected to cause no
    // intervalEditable write.
    bool editable = true;
    // Every cell starts enabled. A cell that must end up disabled therefore needs an actual write,
    // while one that stays enabled needs none. The index is the cell's position in its row, 0 to
    // 2, and the setters do not check it.
    std::array<bool, 3> recordingCells{true, true, true}, runModeCells{true, true, true};

    QString panelTitle() const override { return title; }
    void setPanelTitle(const QString& t) override { title = t, note("title", t); }
    int selectedTab() const override { return tab; }
    void setPinnetControlsEnabled(bool e) override { note("pinnetControls", e); }
    void setOrderingEnabled(bool e) override { note("orderingEnabled", e); }
    void selectOrdering(qint64 tag) override { note("ordering", tag); }
    void setAlphaPercent(double p) override { note("alpha", p); }
    void setShadow(bool on) override { note("shadow", on); }
    void setFadingEnabled(bool e) override { note("fadingEnabled", e); }
    void setFading(bool on) override { note("fading", on); }
    void setFadingDuration(double s) override { note("fadingDuration", s); }
    // Notes both flags as two digits, filters present first and filtering possible second: "01" is
    // a picture that can be filtered but has no filters yet, "11" one that has some.
    void setFilterButtonsEnabled(bool has, bool can) override {
        note("filterButtons", QString::number(has) + QString::number(can));
    }
    void selectRecording(qint64 tag) override { note("recording", tag); }
    void selectRunMode(qint64 tag) override { note("runMode", tag); }
    // Keeps the state and also puts the position into the noted name, so disabling the third cell
    // reads "recordingCell2=0". The kept state lets a test check the end result without caring
    // which writes led to it.
    void setRecordingCellEnabled(int position, bool e) override {
        recordingCells[position] = e;
        note(QStringLiteral("recordingCell%1").arg(position), e);
    }
    void setRunModeCellEnabled(int position, bool e) override {
        runModeCells[position] = e;
        note(QStringLiteral("runModeCell%1").arg(position), e);
    }
    // The field's numeric value picks the letter, so the enumerators must run from 0 to 3 in the
    // order x, y, width, height. Reordering them would swap letters in the expected lists.
    void setFrameField(FrameField field, double v) override { note(QString(QChar(u"XYWH"[field])), v); }
    void setRealInterval(const QString& text) override { note("realInterval", text); }
    void setInterval(double s) override { note("interval", s); }
    void setRotation(double d) override { note("rotation", d); }
    bool intervalEditable() const override { return editable; }
    void setIntervalEditable(bool e) override { editable = e, note("intervalEditable", e); }
    QString modified() const override { return modifiedText; }
    void setModified(const QString& t) override { modifiedText = t, note("modified", t); }
    QString infoTitle() const override { return infoTitleText; }
    void setInfoTitle(const QString& t) override { infoTitleText = t, note("infoTitle", t); }
    QString infoComment() const override { return infoCommentText; }
    void setInfoComment(const QString& t) override { infoCommentText = t, note("infoComment", t); }
    QString infoLocation() const override { return infoLocationText; }
    void setInfoLocation(const QString& t) override { infoLocationText = t, note("infoLocation", t); }
    void setLocationEditable(bool e) override { note("locationEditable", e); }

private:
    // Turns any value into text for the list. Booleans are written as 1 or 0, since QVariant would
    // give "true" or "false"; doubles take QVariant's short form, so 100.0 reads "100" and 12.5
    // stays "12.5".
    void note(const QString& what, const QVariant& value) {
        writes << what + QLatin1Char('=') +
                      (value.typeId() == QMetaType::Bool ? QString::number(value.toBool()) : value.toString());
    }
};

// A running webcam of 320 x 240 at (100, 200), 30 s apart, as read from its pinnet.
InspectorValues webcam() {
    InspectorValues v;
    v.panelTitle = QStringLiteral("cam.jpg (#4)");
    v.hasView = true;
    v.opacity = 0.8;
    v.fadingDuration = 1.5;
    v.fading = true;
    v.crossFadeEnabled = true;
    // With hasFilters left at its default this gives "filterButtons=01", the entry that most cases
    // on the other tabs expect.
    v.canFilter = true;
    v.modified = QStringLiteral("Tue, 15 Dec 2026 09:00:00 GMT");
    v.origin = QPointF(100, 200);
    v.size = QSizeF(320, 240);
    // The expected tags are 21 plus this value: 0 gives "runMode=21" for stopped, 1 gives 22 for
    // waiting and 2 gives 23 for running. Recording works likewise from 15, so 1 becomes
    // "recording=16".
    v.runMode = 2;
    v.interval = 30;
    v.intervalEditable = true;
    v.rotation = 0;
    // webcamWithFilters stays unset, which is why the first showing turns off the third recording
    // cell.
    v.webcam = true;
    v.startStop = true;
    v.title = QStringLiteral("cam.jpg");
    v.location = QStringLiteral("http://127.0.0.1:8080/cam.jpg");
    return v;
}

// The controls and last shown values after the webcam was shown once.
struct Shown {
    RecordingControls controls;
    InspectorShown shown;
    // Passing true uses up the change of pinnet here, so the info fields are already filled.
    // Clearing the list afterwards means a test sees just the writes of its own refreshes.
    Shown() {
        refreshInspector(controls, shown, webcam(), true);
        controls.tab = 0;
        controls.writes.clear();
    }
};

TEST(InspectorRefresh, FirstShowingWritesWhatDiffersFromTheStartValues) {
    RecordingControls controls;
    InspectorShown shown;
    // The result is true when the first tab is selected; the tests that select another tab expect
    // false even though they pass true as well.
    EXPECT_TRUE(refreshInspector(controls, shown, webcam(), true));
    // The webcam, start-stop and slide-show flags start set, so a webcam's cells stay
    // as they are except the one that needs filters.
    EXPECT_EQ(controls.writes,
              QStringList({"title=cam.jpg (#4)", "recording=15", "runMode=23", "recordingCell2=0", "X=100", "Y=200",
                           "W=320", "H=240", "interval=30", "rotation=0", "modified=Tue, 15 Dec 2026 09:00:00 GMT",
                           "infoTitle=cam.jpg", "infoLocation=http://127.0.0.1:8080/cam.jpg", "locationEditable=1"}));
}

TEST(InspectorRefresh, EachChangeWritesOnlyItsControls) {
    struct Case {
        const char* name;
        std::function<void(InspectorValues&)> change;
        // Passed to the first refresh of a case. The repeat passes false, as the change of pinnet
        // has been shown by then.
        bool windowChanged;
        QStringList writes;
    };
    const Case cases[] = {
        {"nothing", [](InspectorValues&) {}, false, {}},
        {"frame index", [](InspectorValues& v) { v.panelTitle = QStringLiteral("cam.jpg (#5)"); }, false,
         {"title=cam.jpg (#5)"}},
        {"moved", [](InspectorValues& v) { v.origin.setX(140); }, false, {"X=140"}},
        {"resized", [](InspectorValues& v) { v.size = QSizeF(320, 480); }, false, {"H=480"}},
        {"waiting", [](InspectorValues& v) { v.runMode = 1, v.waitingInterval = 12.5; }, false,
         {"runMode=22", "realInterval=(Waiting 12.50 seconds)"}},
        {"stopped", [](InspectorValues& v) { v.runMode = 0; }, false, {"runMode=21"}},
        {"recording", [](InspectorValues& v) { v.recording = 1; }, false, {"recording=16"}},
        {"interval", [](InspectorValues& v) { v.interval = 0.5; }, false, {"interval=0.5"}},
        {"rotated", [](InspectorValues& v) { v.rotation = 90; }, false, {"rotation=90"}},
        {"no interval", [](InspectorValues& v) { v.interval = 0, v.intervalEditable = false; }, false,
         {"interval=0", "intervalEditable=0"}},
        {"modified", [](InspectorValues& v) { v.modified = QStringLiteral("later"); }, false, {"modified=later"}},
        // The info fields follow only a change of the current pinnet, so that what the
        // user is typing is left alone.
        {"title kept while typing", [](InspectorValues& v) { v.title = QStringLiteral("typed"); }, false, {}},
        {"another pinnet", [](InspectorValues& v) { v.title = QStringLiteral("other"), v.comment = QStringLiteral("c"); },
         true, {"infoTitle=other", "infoComment=c", "locationEditable=1"}},
        // The other tabs' values are not looked at on the first tab.
        {"opacity on the first tab", [](InspectorValues& v) { v.opacity = 0.2; }, false, {}},
    };
    for (const Case& c : cases) {
        // Fresh controls and shown values for each case, so one case's change cannot hide or cause
        // a write in the next.
        Shown s;
        InspectorValues values = webcam();
        c.change(values);
        refreshInspector(s.controls, s.shown, values, c.windowChanged);
        EXPECT_EQ(s.controls.writes, c.writes) << c.name;
        // Shown once, the same values write nothing more.
        s.controls.writes.clear();
        // Checks that the first refresh remembered what it wrote. In the typing case the title
        // still differs from the info field, yet without a change of pinnet it must stay unwritten
        // here too.
        refreshInspector(s.controls, s.shown, values, false);
        EXPECT_EQ(s.controls.writes, QStringList()) << c.name;
    }
}

TEST(InspectorRefresh, TheWaitingTextEmptiesWhenTheWebcamRunsAgain) {
    Shown s;
    InspectorValues values = webcam();
    values.runMode = 1, values.waitingInterval = 12.5;
    refreshInspector(s.controls, s.shown, values, false);
    s.controls.writes.clear();
    // Going back from waiting to running writes the new tag and an empty text, noted as
    // "realInterval=" with nothing after the sign. Without that second write the old waiting time
    // would stay visible.
    refreshInspector(s.controls, s.shown, webcam(), false);
    EXPECT_EQ(s.controls.writes, QStringList({"runMode=23", "realInterval="}));
}

TEST(InspectorRefresh, OtherTabsWriteTheirChangesAndAlwaysTheFilterButtons) {
    struct Case {
        const char* name;
        std::function<void(InspectorValues&)> change;
        QStringList writes;
    };
    const Case cases[] = {
        {"nothing", [](InspectorValues&) {}, {"filterButtons=01"}},
        {"opacity", [](InspectorValues& v) { v.opacity = 0.25; }, {"alpha=25", "filterButtons=01"}},
        {"shadow", [](InspectorValues& v) { v.shadow = true; }, {"shadow=1", "filterButtons=01"}},
        {"slide show in order",
         [](InspectorValues& v) { v.slideshow = true, v.randomized = false; },
         {"orderingEnabled=1", "filterButtons=01"}},
        {"random slide show", [](InspectorValues& v) { v.slideshow = true, v.randomized = true; },
         {"orderingEnabled=1", "ordering=0", "filterButtons=01"}},
        {"fading off", [](InspectorValues& v) { v.fading = false; }, {"fading=0", "filterButtons=01"}},
        {"duration", [](InspectorValues& v) { v.fadingDuration = 4; }, {"fadingDuration=4", "filterButtons=01"}},
        {"still picture", [](InspectorValues& v) { v.crossFadeEnabled = false, v.fading = false; },
         {"fadingEnabled=0", "fading=0", "filterButtons=01"}},
        {"filtered", [](InspectorValues& v) { v.hasFilters = true; }, {"filterButtons=11"}},
        // The first tab's fields wait until it is shown again.
        {"moved", [](InspectorValues& v) { v.origin = QPointF(1, 1); }, {"filterButtons=01"}},
    };
    for (const Case& c : cases) {
        RecordingControls controls;
        InspectorShown shown;
        controls.tab = 1;
        // Brings the second tab up to date first, so that the list checked below holds the case's
        // change alone. Shown is not used because it refreshes the first tab.
        refreshInspector(controls, shown, webcam(), false);
        controls.writes.clear();
        InspectorValues values = webcam();
        c.change(values);
        // A change of pinnet is reported here, but the expected lists contain no info field: on
        // this tab the refresh leaves them and returns false.
        EXPECT_FALSE(refreshInspector(controls, shown, values, true)) << c.name;
        EXPECT_EQ(controls.writes, c.writes) << c.name;
    }
}

TEST(InspectorRefresh, AChangedPinnetIsShownWhenTheFirstTabComesBack) {
    RecordingControls controls;
    InspectorShown shown;
    controls.tab = 2;
    InspectorValues values = webcam();
    EXPECT_FALSE(refreshInspector(controls, shown, values, true));
    EXPECT_EQ(controls.infoTitleText, QString());
    controls.tab = 0;
    // The change is passed as true again, because the refresh on the other tab returned false
    // without filling the info fields.
    EXPECT_TRUE(refreshInspector(controls, shown, values, true));
    EXPECT_EQ(controls.infoTitleText, QStringLiteral("cam.jpg"));
    // The list was not cleared between the two refreshes, so a single entry proves that the hidden
    // first tab's frame was not written early and then repeated.
    EXPECT_EQ(controls.writes.filter(QStringLiteral("X=")), QStringList({"X=100"}));
}

TEST(InspectorRefresh, WithoutAPinnetTheFrameIsZeroAndItsControlsAreOff) {
    const InspectorValues none = inspectorValues(nullptr);
    // Picks the writes matching a pattern and joins them with spaces in order. The result is a
    // std::string so that a failed comparison prints readable text.
    const auto writes = [](const RecordingControls& controls, const char* pattern) {
        return controls.writes.filter(QRegularExpression(QString::fromLatin1(pattern))).join(u' ').toStdString();
    };
    // The fields start at zero: nothing to write; after a pinnet, zeros. Either way the
    // controls go off, on whichever tab.
    RecordingControls controls;
    InspectorShown shown;
    refreshInspector(controls, shown, none, true);
    EXPECT_EQ(writes(controls, "^[XYWH]="), "");
    EXPECT_EQ(writes(controls, "^pinnetControls="), "pinnetControls=0");
    Shown s;
    refreshInspector(s.controls, s.shown, none, true);
    EXPECT_EQ(writes(s.controls, "^[XYWH]="), "X=0 Y=0 W=0 H=0");
    EXPECT_EQ(writes(s.controls, "^pinnetControls="), "pinnetControls=0");

    // A pinnet again turns them on; shown on another tab, once.
    Shown later;
    later.controls.tab = 1;
    refreshInspector(later.controls, later.shown, none, false);
    // The first of two identical refreshes turns the controls on; the second must add nothing, so
    // the joined text ends after one "pinnetControls=1".
    refreshInspector(later.controls, later.shown, webcam(), false);
    refreshInspector(later.controls, later.shown, webcam(), false);
    EXPECT_EQ(writes(later.controls, "^pinnetControls="), "pinnetControls=0 pinnetControls=1");
}

// Sets just the flags that decide the cells. Filters count only together with a webcam, and
// start-stop holds for a webcam or a slide show.
InspectorValues ofKind(bool webcam, bool filters, bool slideshow) {
    InspectorValues v;
    v.hasView = true;
    v.webcam = webcam;
    v.webcamWithFilters = webcam && filters;
    v.startStop = webcam || slideshow;
    return v;
}

TEST(InspectorRefresh, CellsAreEnabledByPositionForEachKindOfPinnet) {
    struct Case {
        const char* name;
        InspectorValues values;
        // Expected cells by position. Stopped and running follow startStop, waiting and the first
        // two recording cells follow webcam, and the third recording cell follows
        // webcamWithFilters. A slide show has startStop alone, hence true, false, true for the run
        // mode.
        std::array<bool, 3> recording, runMode;
    };
    // Recording: off, downloaded data, shown picture; run mode: stopped, waiting, running.
    const Case cases[] = {
        {"local picture", ofKind(false, false, false), {false, false, false}, {false, false, false}},
        {"slide show", ofKind(false, false, true), {false, false, false}, {true, false, true}},
        {"webcam", ofKind(true, false, false), {true, true, false}, {true, true, true}},
        {"webcam with filters", ofKind(true, true, false), {true, true, true}, {true, true, true}},
        {"no pinnet", InspectorValues(), {false, false, false}, {false, false, false}},
    };
    // From the start values, and after each other kind was shown.
    for (const Case& c : cases) {
        {
            RecordingControls controls;
            InspectorShown shown;
            refreshInspector(controls, shown, c.values, true);
            EXPECT_EQ(controls.recordingCells, c.recording) << c.name;
            EXPECT_EQ(controls.runModeCells, c.runMode) << c.name;
        }
        // Runs all 25 ordered pairs, a kind after itself included. A webcam after a slide show,
        // for example, must get its waiting cell turned on again, which a refresh from the start
        // values would not reveal.
        for (const Case& before : cases) {
            RecordingControls controls;
            InspectorShown shown;
            refreshInspector(controls, shown, before.values, true);
            refreshInspector(controls, shown, c.values, true);
            EXPECT_EQ(controls.recordingCells, c.recording) << c.name << " after " << before.name;
            EXPECT_EQ(controls.runModeCells, c.runMode) << c.name << " after " << before.name;
        }
    }
}

}  // namespace inspector_test
