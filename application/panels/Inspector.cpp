// The inspector panel: its refresh from the current pinnet, its opening, and the edits
// of the pinnet's title, comment, location and slide-show order made in it.
#include "panels/Inspector.h"

#include "pinnet/ImageView.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PinnetWindow.h"
#include "PinnetDelegate.h"

#include "files-urls/URLConstruction.h"
#include "interface/Controls.h"
#include "interface/ScreenCoordinates.h"
#include "platform/Format.h"
#include "platform/Localization.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QStandardItemModel>

#include <cmath>

namespace glimmerdeck {

// ---- what is shown -------------------------------------------------------------------------------

namespace {
// Texts made by the code come from the default table; the panel's labels from its interface file's.
QString localized(const QString& key) { return orvel::localizedString(key); }
}  // namespace

namespace {
enum TitleKind { PlainTitle, WebcamTitle, SlideShowTitle };

TitleKind titleKindOf(ImageView* view) {
    if (view && view->isCam()) return WebcamTitle;
    if (view && view->isSlideshow()) return SlideShowTitle;
    return PlainTitle;
}

QString makeInspectorTitle(const PinnetWindow* window, TitleKind kind, qint64 frame, qint64 frames) {
    if (!window) return localized(QStringLiteral("Inspector"));
    QString title = window->windowTitle();
    if (kind == WebcamTitle) {
        title += QStringLiteral(" (") + orvel::format(localized(QStringLiteral("#%d")), frame + 1) + QStringLiteral(")");
    } else if (kind == SlideShowTitle) {
        title += QStringLiteral(" (") + orvel::format(localized(QStringLiteral("%d of %d")), frame + 1, frames) +
                 QStringLiteral(")");
    }
    return title;
}
}  // namespace

QString inspectorTitle(const PinnetWindow* window) { return InspectorTitleCache().titleOf(window); }

const QString& InspectorTitleCache::titleOf(const PinnetWindow* w) {
    ImageView* view = viewOf(w);
    const int k = titleKindOf(view);
    const qint64 f = view ? view->indexOfFrame() : 0;
    const qint64 n = k == SlideShowTitle ? qint64(view->numberOfFrames()) : 0;
    // Comparing with the window's title shares its text: no copy is made.
    const QString current = w ? w->windowTitle() : QString();
    if (kind >= 0 && w == window && k == kind && f == frame && n == frames && current == windowTitle) return title;
    window = w;
    kind = k;
    frame = f;
    frames = n;
    windowTitle = current;
    title = makeInspectorTitle(w, TitleKind(k), f, n);
    return title;
}

InspectorValues inspectorValues(PinnetWindow* window, InspectorTitleCache* titles, bool withInfo) {
    InspectorValues values;
    values.panelTitle = titles ? titles->titleOf(window) : inspectorTitle(window);
    ImageView* view = viewOf(window);
    if (window) {
        values.opacity = window->opacity();
        values.shadow = window->hasShadow();
        values.origin = window->frame().topLeft();
        if (withInfo) {
            values.title = window->windowTitle();
            values.comment = window->comment();
        }
    }
    if (!view) return values;
    // Read on every tick while the panel shows: each of the view's answers is asked once.
    values.fadingDuration = view->fadingInterval();
    values.fading = view->fading();
    values.slideshow = view->isSlideshow();
    values.webcam = view->isCam();
    values.randomized = values.slideshow && view->randomized();
    values.crossFadeEnabled = values.slideshow || view->isReplay() || values.webcam;
    values.hasFilters = view->filterList().hasFilters();
    values.canFilter = view->canFilter();

    values.hasView = true;
    values.modified = view->modified();
    values.size = view->size();
    values.recording = view->recorder().recording();
    values.runMode = qint64(view->runMode());
    values.interval = view->refresher().interval(false);
    values.waitingInterval = values.runMode == RunModeWaiting ? view->refresher().interval(true) : 0.0;
    values.intervalEditable = values.interval > 0;
    values.rotation = view->rotation();
    values.webcamWithFilters = values.webcam && values.hasFilters;
    values.startStop = values.webcam || values.slideshow;
    if (withInfo) {
        const orvel::Url url = view->originalURL();
        values.location = url.isNull() ? QString() : url.isFileURL() ? url.path() : url.absoluteString();
    }
    return values;
}

// ---- the refresh ---------------------------------------------------------------------------------

namespace {
// Writes when the value differs from the one last shown, and notes it.
template <typename T, typename Write>
void whenChanged(T& shown, const T& value, Write write) {
    if (shown == value) return;
    shown = value;
    write();
}
}  // namespace

bool refreshInspector(InspectorControls& controls, InspectorShown& shown, const InspectorValues& values,
                      bool windowChanged) {
    if (controls.panelTitle() != values.panelTitle) controls.setPanelTitle(values.panelTitle);
    whenChanged(shown.hasView, values.hasView, [&] { controls.setPinnetControlsEnabled(values.hasView); });

    if (controls.selectedTab() > 0) {
        whenChanged(shown.slideshow, values.slideshow, [&] { controls.setOrderingEnabled(values.slideshow); });
        whenChanged(shown.randomized, values.randomized,
                    [&] { controls.selectOrdering(values.randomized ? MenuTag::RandomOrder : MenuTag::SortedOrder); });
        whenChanged(shown.opacity, values.opacity, [&] { controls.setAlphaPercent(values.opacity * 100); });
        whenChanged(shown.shadow, values.shadow, [&] { controls.setShadow(values.shadow); });
        whenChanged(shown.crossFadeEnabled, values.crossFadeEnabled,
                    [&] { controls.setFadingEnabled(values.crossFadeEnabled); });
        whenChanged(shown.fading, values.fading, [&] { controls.setFading(values.fading); });
        whenChanged(shown.fadingDuration, values.fadingDuration,
                    [&] { controls.setFadingDuration(values.fadingDuration); });
        controls.setFilterButtonsEnabled(values.hasFilters, values.canFilter);
        return false;
    }

    if (values.hasView) {
        whenChanged(shown.recording, values.recording,
                    [&] { controls.selectRecording(values.recording + MenuTag::RecordingBase); });
        whenChanged(shown.runMode, values.runMode,
                    [&] { controls.selectRunMode(values.runMode + MenuTag::RunModeBase); });
    }
    whenChanged(shown.webcam, values.webcam, [&] {
        controls.setRecordingCellEnabled(0, values.webcam);
        controls.setRecordingCellEnabled(1, values.webcam);
        controls.setRunModeCellEnabled(1, values.webcam);
    });
    whenChanged(shown.webcamWithFilters, values.webcamWithFilters,
                [&] { controls.setRecordingCellEnabled(2, values.webcamWithFilters); });
    whenChanged(shown.startStop, values.startStop, [&] {
        controls.setRunModeCellEnabled(0, values.startStop);
        controls.setRunModeCellEnabled(2, values.startStop);
    });

    if (values.origin.x() != shown.origin.x()) controls.setFrameField(InspectorControls::FieldX, values.origin.x());
    if (values.origin.y() != shown.origin.y()) controls.setFrameField(InspectorControls::FieldY, values.origin.y());
    if (values.size.width() != shown.size.width())
        controls.setFrameField(InspectorControls::FieldW, values.size.width());
    if (values.size.height() != shown.size.height())
        controls.setFrameField(InspectorControls::FieldH, values.size.height());
    shown.origin = values.origin;
    shown.size = values.size;

    whenChanged(shown.waitingInterval, values.waitingInterval, [&] {
        controls.setRealInterval(values.waitingInterval > 0
                                     ? orvel::format(localized(QStringLiteral("(Waiting %.2f seconds)")),
                                                     values.waitingInterval)
                                     : QString());
    });
    whenChanged(shown.interval, values.interval, [&] { controls.setInterval(values.interval); });
    whenChanged(shown.rotation, values.rotation, [&] { controls.setRotation(values.rotation); });
    if (controls.intervalEditable() != values.intervalEditable) controls.setIntervalEditable(values.intervalEditable);
    if (controls.modified() != values.modified) controls.setModified(values.modified);

    if (windowChanged) {
        if (controls.infoTitle() != values.title) controls.setInfoTitle(values.title);
        if (controls.infoComment() != values.comment) controls.setInfoComment(values.comment);
        if (controls.infoLocation() != values.location) controls.setInfoLocation(values.location);
        controls.setLocationEditable(values.webcam);
    }
    return true;
}

// ---- the panel's widgets ---------------------------------------------------------------------------

namespace {

void setCellEnabled(QComboBox* matrix, int position, bool enabled) {
    if (!matrix) return;
    if (auto* model = qobject_cast<QStandardItemModel*>(matrix->model())) {
        if (QStandardItem* cell = model->item(position)) cell->setEnabled(enabled);
    }
}

void selectCell(QComboBox* matrix, qint64 tag) {
    if (!matrix) return;
    const int index = matrix->findData(tag);
    if (index < 0) return;
    const QSignalBlocker quiet(matrix);
    matrix->setCurrentIndex(index);
}

void setFieldText(QLineEdit* field, const QString& text) {
    if (!field) return;
    const QSignalBlocker quiet(field);
    field->setText(text);
}

QString numberText(double value) { return QString::number(value); }

// The refresh's view of the delegate's outlets. Writing a control never sends its
// action: only the user's changes do.
class InspectorWidgets final : public InspectorControls {
public:
    explicit InspectorWidgets(PinnetDelegate& d) : d(d) {}

    QString panelTitle() const override { return d.inspectorDlg->windowTitle(); }
    void setPanelTitle(const QString& title) override { d.inspectorDlg->setWindowTitle(title); }
    int selectedTab() const override { return d.inspectorTabView ? d.inspectorTabView->currentIndex() : 0; }
    void setPinnetControlsEnabled(bool enabled) override {
        // The general and visual pages edit the pinnet. The filter page's settings stand
        // without one, and its buttons follow the pinnet's filters.
        if (!d.inspectorTabView) return;
        for (const QString& page : {QStringLiteral("generalTab"), QStringLiteral("visualTab")}) {
            if (auto* w = d.inspectorTabView->findChild<QWidget*>(page)) w->setEnabled(enabled);
        }
    }

    void setOrderingEnabled(bool enabled) override {
        if (d.visualOrdering) d.visualOrdering->setEnabled(enabled);
    }
    void selectOrdering(qint64 tag) override { selectCell(d.visualOrdering, tag); }
    void setAlphaPercent(double percent) override {
        if (!d.visualAlpha) return;
        const QSignalBlocker quiet(d.visualAlpha.data());
        d.visualAlpha->setValue(int(std::lround(percent)));
    }
    void setShadow(bool on) override {
        if (d.visualShadow) d.visualShadow->setChecked(on);
    }
    void setFadingEnabled(bool enabled) override {
        for (QWidget* w : {static_cast<QWidget*>(d.visualFadingDuration), static_cast<QWidget*>(d.visualFadingStepper),
                           static_cast<QWidget*>(d.visualFading)}) {
            if (w) w->setEnabled(enabled);
        }
    }
    void setFading(bool on) override {
        if (d.visualFading) d.visualFading->setChecked(on);
    }
    void setFadingDuration(double seconds) override {
        setFieldText(d.visualFadingDuration, numberText(seconds));
        if (!d.visualFadingStepper) return;
        const QSignalBlocker quiet(d.visualFadingStepper.data());
        d.visualFadingStepper->setValue(seconds);
    }
    void setFilterButtonsEnabled(bool hasFilters, bool canFilter) override {
        if (d.undoBtn) d.undoBtn->setEnabled(hasFilters);
        if (d.offBtn) d.offBtn->setEnabled(hasFilters);
        if (d.againBtn) d.againBtn->setEnabled(canFilter);
        if (d.applyBtn) d.applyBtn->setEnabled(canFilter);
    }

    void selectRecording(qint64 tag) override { selectCell(d.generalRecording, tag); }
    void selectRunMode(qint64 tag) override { selectCell(d.generalRunMode, tag); }
    void setRecordingCellEnabled(int position, bool enabled) override {
        setCellEnabled(d.generalRecording, position, enabled);
    }
    void setRunModeCellEnabled(int position, bool enabled) override { setCellEnabled(d.generalRunMode, position, enabled); }
    void setFrameField(FrameField field, double value) override {
        QLineEdit* const fields[] = {d.generalX, d.generalY, d.generalW, d.generalH};
        setFieldText(fields[field], numberText(value));
    }
    void setRealInterval(const QString& text) override {
        if (d.generalRealInterval) d.generalRealInterval->setText(text);
    }
    void setInterval(double seconds) override { setFieldText(d.generalInterval, numberText(seconds)); }
    void setRotation(double degrees) override {
        if (d.circularSlider) {
            // The dial's range ends before 360, which is where 0 lies.
            const QSignalBlocker quiet(d.circularSlider.data());
            d.circularSlider->setValue(int(std::lround(std::fmod(360 - degrees, 360.0))));
        }
        setFieldText(d.generalAngle, numberText(degrees));
    }
    bool intervalEditable() const override { return d.generalInterval && !d.generalInterval->isReadOnly(); }
    void setIntervalEditable(bool editable) override {
        if (d.generalInterval) d.generalInterval->setReadOnly(!editable);
    }
    QString modified() const override { return d.generalModified ? d.generalModified->text() : QString(); }
    void setModified(const QString& text) override {
        if (d.generalModified) d.generalModified->setText(text);
    }

    QString infoTitle() const override { return d.infoTitle ? d.infoTitle->text() : QString(); }
    void setInfoTitle(const QString& text) override { setFieldText(d.infoTitle, text); }
    QString infoComment() const override { return d.infoComment ? d.infoComment->toPlainText() : QString(); }
    void setInfoComment(const QString& text) override {
        if (!d.infoComment) return;
        const QSignalBlocker quiet(d.infoComment.data());
        d.infoComment->setPlainText(boundedText(text, MaxStateCommentLength));
    }
    QString infoLocation() const override { return d.infoLocation ? d.infoLocation->text() : QString(); }
    void setInfoLocation(const QString& text) override { setFieldText(d.infoLocation, text); }
    void setLocationEditable(bool editable) override {
        if (d.infoLocation) d.infoLocation->setReadOnly(!editable);
    }

private:
    PinnetDelegate& d;
};

}  // namespace

// ---- the delegate's side ----------------------------------------------------------------------

void PinnetDelegate::declareInspectorActions() {
    InfoTabView::registerClass();
    action(QStringLiteral("orderFrontInspectorPanel:"), [this](QObject* sender) { orderFrontInspectorPanel(sender); });
    action(QStringLiteral("changeTitle:"), [this](QObject* sender) { changeTitle(sender); });
    action(QStringLiteral("changeLocation:"), [this](QObject* sender) { changeLocation(sender); });
    action(QStringLiteral("changeOrdering:"), [this](QObject* sender) { changeOrdering(sender); });
    action(QStringLiteral("reset:"), [this](QObject* sender) { reset(sender); });
}

void PinnetDelegate::awakeInspector() {
    // The comment is a text view: it sends no action, it notifies each change. It breaks
    // its lines anywhere: one long word laid out to find a break held the interface for
    // minutes.
    if (infoComment) {
        infoComment->setWordWrapMode(QTextOption::WrapAnywhere);
        connect(infoComment, &QPlainTextEdit::textChanged, this, [this] { textDidChange(infoComment); });
    }
    if (infoTitle) infoTitle->setMaxLength(int(MaxStateTitleLength));
    orvel::keepInStep(visualFadingDuration, visualFadingStepper);
}

void PinnetDelegate::setInspectorDialog(bool force) {
    if (!inspectorDlg) return;
    if (!force && (!inspectorDlg->isVisible() || QGuiApplication::applicationState() != Qt::ApplicationActive))
        return;
    InspectorWidgets controls(*this);
    // The current pinnet's title, comment and location wait for the first tab; they are
    // read only when written.
    const bool windowChanged = _registry.windowChanged();
    const int tab = controls.selectedTab();
    PinnetWindow* const window = _registry.currentWindow();
    const bool sameView = !force && !windowChanged && _inspectorRefreshed && _inspectorRefreshed->window == window &&
                          _inspectorRefreshed->tab == tab;
    // Every writer of a value shown adds to the pinnet's count of changes after its
    // write, and so does each move or resize of its window, so a tick that finds the
    // count as it was has nothing to read. The place shown also hangs on the primary
    // screen's frame.
    const quint64 changes = window ? window->shownChanges() : 0;
    if (sameView && _inspectorRefreshed->changes == changes && _inspectorRefreshed->screenChanges == _mainScreen.changes())
        return;
    InspectorValues values = inspectorValues(window, &_inspectorTitles, windowChanged);
    if (!(sameView && _inspectorRefreshed->values == values) &&
        refreshInspector(controls, _inspectorShown, values, windowChanged))
        _registry.clearWindowChanged();
    _inspectorRefreshed = InspectorRefreshed{window, tab, changes, _mainScreen.changes(), std::move(values)};
}

void PinnetDelegate::orderFrontInspectorPanel(QObject* sender) {
    if (!inspectorDlg) return;
    const qint64 tag = orvel::tag(sender);
    if (inspectorDlg->isVisible() && tag == MenuTag::ToggleInspector) {
        inspectorDlg->close();
        return;
    }
    if (_registry.tryLock()) {
        setInspectorDialog(true);
        _registry.unlock();
    }
    if (!_inspectorPlaced) {
        _inspectorPlaced = true;
        inspectorDlg->adjustSize();
        // At the top right of the main screen's visible frame, 3 points in.
        const QRectF visible = mainScreen().visibleFrame;
        const QPointF topLeft(visible.x() + visible.width() - inspectorDlg->frameGeometry().width() - 3,
                              visible.y() + visible.height() - 1 - 3);
        inspectorDlg->move(orvel::qtTopLeftFromModel(topLeft, 0).toPoint());
    }
    if (tag >= MenuTag::InspectorTabBase && inspectorTabView)
        inspectorTabView->setCurrentIndex(int(tag - MenuTag::InspectorTabBase));
    inspectorDlg->show();
    inspectorDlg->raise();
    inspectorDlg->activateWindow();
    activate();
}

void PinnetDelegate::changeTitle(QObject*) {
    if (!infoTitle || !_registry.tryLock()) return;
    std::lock_guard guard(_registry.mutex(), std::adopt_lock);
    PinnetWindow* window = _registry.windowForItem(nullptr);
    if (!window) return;
    const QString title = infoTitle->text();
    window->setWindowTitle(title);
    if (const Favorite& favorite = window->favorite()) {
        (*favorite)[StateKey::Title] = title;
        Preferences::sharedPreferences().storeFavorites();
        initMenuWithFavorites();
    }
    if (ImageView* view = viewOf(window)) view->setToolTip();
    if (auto* entry = window->findChild<QAction*>(QStringLiteral("windowsMenuEntry"), Qt::FindDirectChildrenOnly))
        entry->setText(title);
}

void PinnetDelegate::textDidChange(QObject*) {
    if (!infoComment) return;
    QString comment = infoComment->toPlainText();
    if (comment.size() > MaxStateCommentLength) {
        // What is pasted beyond the bound leaves the field, as it never reaches the comment.
        comment = boundedText(comment, MaxStateCommentLength);
        const QSignalBlocker quiet(infoComment.data());
        QTextCursor beyond(infoComment->document());
        beyond.setPosition(int(comment.size()));
        beyond.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        beyond.removeSelectedText();
    }
    if (!_registry.tryLock()) return;
    std::lock_guard guard(_registry.mutex(), std::adopt_lock);
    PinnetWindow* window = _registry.windowForItem(nullptr);
    if (!window) return;
    window->setComment(comment);
    if (const Favorite& favorite = window->favorite()) {
        (*favorite)[StateKey::Comment] = comment;
        Preferences::sharedPreferences().storeFavorites();
    }
    if (ImageView* view = viewOf(window)) view->setToolTip();
}

void PinnetDelegate::changeLocation(QObject*) {
    if (!infoLocation || !_registry.tryLock()) return;
    std::lock_guard guard(_registry.mutex(), std::adopt_lock);
    ImageView* view = viewOf(_registry.windowForItem(nullptr));
    if (!view || !view->isCam()) return;
    // A webcam fetches from the network: a local path would read the user's files.
    const orvel::Url url = orvel::URLWithStringOrPath(infoLocation->text());
    if (url.isNull() || url.isFileURL()) return;
    view->setURL(url);
    view->setToolTip();
}

void PinnetDelegate::changeOrdering(QObject* sender) {
    std::lock_guard guard(_registry.mutex());
    ImageView* view = viewOf(_registry.windowForItem(nullptr));
    if (view && view->isSlideshow()) view->refresher().setRandomized(senderTag(sender) == MenuTag::RandomOrder);
}

void PinnetDelegate::reset(QObject*) {
    for (QLineEdit* field : {matrix11.data(), matrix12.data(), matrix13.data(), matrix21.data(), matrix23.data(),
                             matrix31.data(), matrix32.data(), matrix33.data(), matrixOffset.data()}) {
        if (field) field->setText(QStringLiteral("0"));
    }
    for (QLineEdit* field : {matrix22.data(), matrixDivisor.data()}) {
        if (field) field->setText(QStringLiteral("1"));
    }
}

// ---- InfoTabView ----------------------------------------------------------------------------------

void InfoTabView::registerClass() {
    if (orvel::isInterfaceClassRegistered(QStringLiteral("InfoTabView"))) return;
    orvel::registerInterfaceClass(QStringLiteral("InfoTabView"), [](QWidget* parent) { return new InfoTabView(parent); });
}

void InfoTabView::paintEvent(QPaintEvent*) {
    // No pane frame and no background: the panel shows through around the pages; the
    // tab bar and the pages draw themselves.
}

}  // namespace glimmerdeck
