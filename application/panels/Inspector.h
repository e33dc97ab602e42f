// The inspector panel: what it shows of the current pinnet, and the refresh that writes
// only the controls whose value changed since they were last shown. The refresh talks
// to the panel through InspectorControls, so that it runs against any set of controls.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTabWidget>

namespace glimmerdeck {

class ImageView;
class PinnetWindow;

// What the inspector shows of a pinnet, read once per refresh (registry lock held).
struct InspectorValues {
    QString panelTitle;
    // The other tabs.
    double opacity = 1.0;
    double fadingDuration = 0.0;
    bool shadow = false;
    bool fading = false;
    bool slideshow = false;
    bool randomized = false;
    bool crossFadeEnabled = false;
    bool hasFilters = false;
    bool canFilter = false;
    // The first tab.
    bool hasView = false;
    QString modified;
    QPointF origin{0, 0};
    QSizeF size{0, 0};  // not Qt's invalid (-1, -1): no pinnet shows a frame of zeros
    qint64 recording = 0;
    qint64 runMode = 0;
    double interval = 0.0;
    double waitingInterval = 0.0;
    bool intervalEditable = false;
    double rotation = 0.0;
    bool webcam = false;
    bool webcamWithFilters = false;
    bool startStop = false;
    // The info fields, written when the current pinnet changed.
    QString title;
    QString comment;
    QString location;
    friend bool operator==(const InspectorValues&, const InspectorValues&) = default;
};

// The panel's title: the pinnet's title with the frame of a webcam ("#%d") or of a
// slide show ("%d of %d") in parentheses; "Inspector" without a pinnet.
QString inspectorTitle(const PinnetWindow* window);

// The last panel title and what it was made of: the refresh runs on every tick, and
// makes the text again only when one of these changed.
struct InspectorTitleCache {
    const PinnetWindow* window = nullptr;
    QString windowTitle;
    int kind = -1;
    qint64 frame = 0;
    qint64 frames = 0;
    QString title;
    const QString& titleOf(const PinnetWindow* window);
};

// Reads a pinnet (null: none) as the inspector shows it. With a cache the panel title
// comes from it; withInfo false leaves the info fields (title, comment, location) empty,
// for a refresh that does not write them.
InspectorValues inspectorValues(PinnetWindow* window, InspectorTitleCache* titles = nullptr, bool withInfo = true);

// The values last written, so that a refresh writes only what changed. The start
// values make the first refresh write everything a pinnet differs in.
struct InspectorShown {
    bool hasView = true;
    bool slideshow = true;
    bool randomized = true;
    double opacity = 1.0;
    bool shadow = false;
    bool crossFadeEnabled = true;
    bool fading = true;
    double fadingDuration = 2.0;
    qint64 recording = -1;
    qint64 runMode = -1;
    bool webcam = true;
    bool webcamWithFilters = true;
    bool startStop = true;
    QPointF origin{0, 0};
    QSizeF size{0, 0};
    double waitingInterval = 0.0;
    double interval = 0.0;
    double rotation = -1.0;
};

// The controls of the panel as the refresh sees them. Cells are addressed by their
// position in their row, as the enabling rules name them.
class InspectorControls {
public:
    enum FrameField { FieldX, FieldY, FieldW, FieldH };
    virtual ~InspectorControls() = default;

    virtual QString panelTitle() const = 0;
    virtual void setPanelTitle(const QString& title) = 0;
    virtual int selectedTab() const = 0;
    // The controls that edit a pinnet: off while there is none.
    virtual void setPinnetControlsEnabled(bool enabled) = 0;

    virtual void setOrderingEnabled(bool enabled) = 0;
    virtual void selectOrdering(qint64 tag) = 0;
    virtual void setAlphaPercent(double percent) = 0;
    virtual void setShadow(bool on) = 0;
    virtual void setFadingEnabled(bool enabled) = 0;
    virtual void setFading(bool on) = 0;
    virtual void setFadingDuration(double seconds) = 0;
    virtual void setFilterButtonsEnabled(bool hasFilters, bool canFilter) = 0;

    virtual void selectRecording(qint64 tag) = 0;
    virtual void selectRunMode(qint64 tag) = 0;
    virtual void setRecordingCellEnabled(int position, bool enabled) = 0;
    virtual void setRunModeCellEnabled(int position, bool enabled) = 0;
    virtual void setFrameField(FrameField field, double value) = 0;
    virtual void setRealInterval(const QString& text) = 0;
    virtual void setInterval(double seconds) = 0;
    virtual void setRotation(double degrees) = 0;
    virtual bool intervalEditable() const = 0;
    virtual void setIntervalEditable(bool editable) = 0;
    virtual QString modified() const = 0;
    virtual void setModified(const QString& text) = 0;

    virtual QString infoTitle() const = 0;
    virtual void setInfoTitle(const QString& text) = 0;
    virtual QString infoComment() const = 0;
    virtual void setInfoComment(const QString& text) = 0;
    virtual QString infoLocation() const = 0;
    virtual void setInfoLocation(const QString& text) = 0;
    virtual void setLocationEditable(bool editable) = 0;
};

// Writes what changed into the controls and notes it in `shown`. With windowChanged
// the title, comment and location are written too. True when the first tab was
// refreshed (only then was a changed pinnet's information shown).
bool refreshInspector(InspectorControls& controls, InspectorShown& shown, const InspectorValues& values,
                      bool windowChanged);

// The inspector's tab view: it draws no background of its own behind the pages.
class InfoTabView : public QTabWidget {
    Q_OBJECT
public:
    explicit InfoTabView(QWidget* parent = nullptr) : QTabWidget(parent) {}
    bool drawsBackground() const { return false; }
    // Lets interface files create the class by its name; once is enough.
    static void registerClass();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace glimmerdeck
