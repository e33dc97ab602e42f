/*
 * Connects the inspector's widgets to the current pinnet in both directions. On the way out,
 * refresh gathers the pinnet's values and writes them through a short-lived InspectorWidgets
 * adapter, mostly with signals blocked so that a written value does not come back as an edit. On
 * the way in, the edit methods find the current window under the registry lock and pass the new
 * title, comment, location or order to the window, its view or its favorite. The controls must be
 * loaded before any of this has an effect, and refresh expects its caller to hold the registry
 * lock already.
 */
#include "panels/InspectorPanel.h"

#include "panels/ControlValues.h"
#include "pinnet/ImageView.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "files-urls/URLConstruction.h"
#include "interface/Controls.h"
#include "interface/ScreenCoordinates.h"

#include <QAction>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTextCursor>

#include <cmath>
#include <mutex>

namespace glimmerdeck {

// ---- the panel's widgets ---------------------------------------------------------------------------

namespace {

// QComboBox has no switch for a single item, so this goes through the standard item model behind
// it. With another kind of model, or a position beyond the last row, nothing happens.
void setCellEnabled(QComboBox* matrix, int position, bool enabled) {
    if (!matrix) return;
    if (auto* model = qobject_cast<QStandardItemModel*>(matrix->model())) {
        if (QStandardItem* cell = model->item(position)) cell->setEnabled(enabled);
    }
}

// findData returns -1 for a tag that no item carries, and the earlier selection then stays as it
// was.
void selectCell(QComboBox* matrix, qint64 tag) {
    if (!matrix) return;
    const int index = matrix->findData(tag);
    if (index < 0) return;
    const QSignalBlocker quiet(matrix);
    matrix->setCurrentIndex(index);
}

// Besides changing the text, setText drops the selection and the undo history and moves the cursor
// to the end, so a write to a field the user is typing in disturbs the typing.
void setFieldText(QLineEdit* field, const QString& text) {
    if (!field) return;
    const QSignalBlocker quiet(field);
    field->setText(text);
}

// Six significant digits with a decimal point whatever the locale: 12.5 gives "12.5", 1234567
// gives "1.23457e+06".
QString numberText(double value) { return QString::number(value); }

// The refresh's view of the panel's outlets. Writing a control never sends its action:
// only the user's changes do.
class InspectorWidgets final : public InspectorControls {
public:
    explicit InspectorWidgets(const InspectorOutlets& d) : d(d) {}

    // The dialog is used without a null check, here and in setPanelTitle: refresh returns before
    // it builds this adapter when there is no dialog.
    QString panelTitle() const override { return d.inspectorDlg->windowTitle(); }
    void setPanelTitle(const QString& title) override { d.inspectorDlg->setWindowTitle(title); }
    int selectedTab() const override { return d.inspectorTabView ? d.inspectorTabView->currentIndex() : 0; }
    void setPinnetControlsEnabled(bool enabled) override {
        // The general and visual pages edit the pinnet. The filter page's settings stand
        // without one, and its buttons follow the pinnet's filters.
        if (!d.inspectorTabView) return;
        // Pages are found by object name, so renaming one in the interface file leaves it
        // untouched here. Disabling a page disables the controls inside it too.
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
        // The slider holds whole numbers: 62.5 percent is shown as 63.
        d.visualAlpha->setValue(int(std::lround(percent)));
    }
    void setShadow(bool on) override {
        // There is no blocker here: setChecked emits toggled but not clicked, so only a listener
        // on toggled hears this write.
        if (d.visualShadow) d.visualShadow->setChecked(on);
    }
    void setFadingEnabled(bool enabled) override {
        // The casts give the list one element type, which the loop needs to deduce it; a missing
        // widget becomes a null pointer and is skipped.
        for (QWidget* w : {static_cast<QWidget*>(d.visualFadingDuration), static_cast<QWidget*>(d.visualFadingStepper),
                           static_cast<QWidget*>(d.visualFading)}) {
            if (w) w->setEnabled(enabled);
        }
    }
    void setFading(bool on) override {
        if (d.visualFading) d.visualFading->setChecked(on);
    }
    void setFadingDuration(double seconds) override {
        // Field and stepper are joined in awake, but with both silenced neither can update the
        // other, so each is written here.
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
    // The position is the item's row, not its tag as in selectRecording.
    void setRecordingCellEnabled(int position, bool enabled) override {
        setCellEnabled(d.generalRecording, position, enabled);
    }
    void setRunModeCellEnabled(int position, bool enabled) override { setCellEnabled(d.generalRunMode, position, enabled); }
    void setFrameField(FrameField field, double value) override {
        // FrameField indexes this array directly without a check, so the order here has to match
        // the order of its enumerators.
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
            // The dial turns against the angle: 90 degrees puts it at 270. Without the remainder,
            // 0 would ask for 360, past the end of the range. The field below still shows the
            // angle as given.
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
        // Unblocked, setPlainText would emit textChanged and run textDidChange in the middle of a
        // refresh. That method tries for the registry lock the refresh already runs under, and
        // would write the shown text back as if the user had typed it.
        const QSignalBlocker quiet(d.infoComment.data());
        d.infoComment->setPlainText(boundedText(text, MaxStateCommentLength));
    }
    QString infoLocation() const override { return d.infoLocation ? d.infoLocation->text() : QString(); }
    void setInfoLocation(const QString& text) override { setFieldText(d.infoLocation, text); }
    void setLocationEditable(bool editable) override {
        if (d.infoLocation) d.infoLocation->setReadOnly(!editable);
    }

private:
    // Held by reference, so the adapter must not outlive the panel's outlets; refresh keeps it on
    // the stack.
    const InspectorOutlets& d;
};

}  // namespace

// ---- the panel ------------------------------------------------------------------------------------

void InspectorPanel::awake() {
    // The comment is a text view: it sends no action, it notifies each change. It breaks
    // its lines anywhere: one long word laid out to find a break held the interface for
    // minutes.
    if (QPlainTextEdit* comment = _outlets.infoComment) {
        comment->setWordWrapMode(QTextOption::WrapAnywhere);
        connect(comment, &QPlainTextEdit::textChanged, this, [this] { textDidChange(_outlets.infoComment); });
    }
    // A line edit enforces its own length limit. The comment's text view has none, so
    // textDidChange trims it by hand.
    if (_outlets.infoTitle) _outlets.infoTitle->setMaxLength(int(MaxStateTitleLength));
    orvel::keepInStep(_outlets.visualFadingDuration, _outlets.visualFadingStepper);
}

// The tests run from cheap to costly: visibility, then the change counts, then the values
// themselves, and only then the widgets. A forced call makes sameView false, so it passes all of
// them.
void InspectorPanel::refresh(bool force) {
    QDialog* const panel = _outlets.inspectorDlg;
    if (!panel) return;
    if (!force && (!panel->isVisible() || QGuiApplication::applicationState() != Qt::ApplicationActive)) return;
    InspectorWidgets controls(_outlets);
    // The current pinnet's title, comment and location wait for the first tab; they are
    // read only when written.
    const bool windowChanged = _registry.windowChanged();
    const int tab = controls.selectedTab();
    PinnetWindow* const window = _registry.currentWindow();
    const bool sameView =
        !force && !windowChanged && _refreshed && _refreshed->window == window && _refreshed->tab == tab;
    // Every writer of a value shown adds to the pinnet's count of changes after its
    // write, and so does each move or resize of its window, so a tick that finds the
    // count as it was has nothing to read. The place shown also hangs on the primary
    // screen's frame.
    const quint64 changes = window ? window->shownChanges() : 0;
    // Both counts are read before the values. If a write lands in between, the stored count is
    // already behind, say 7 against 8, and the next tick reads again instead of missing it.
    // Without the hook the count stays 0 and never differs.
    const quint64 screenChanges = _hooks.screenChanges ? _hooks.screenChanges() : 0;
    if (sameView && _refreshed->changes == changes && _refreshed->screenChanges == screenChanges) return;
    InspectorValues values = inspectorValues(window, &_titles, windowChanged);
    // Equal values in the same view skip the write altogether. The registry's window-changed mark
    // is cleared only when refreshInspector returns true; otherwise it stays set, keeps sameView
    // false, and the next refresh tries again.
    if (!(sameView && _refreshed->values == values) && refreshInspector(controls, _shown, values, windowChanged))
        _registry.clearWindowChanged();
    // Stored even when nothing was written, so that the new counts are remembered. The values are
    // moved away here, so nothing may use them after this.
    _refreshed = Refreshed{window, tab, changes, screenChanges, std::move(values)};
}

void InspectorPanel::orderFront(QObject* sender) {
    loadControls();
    QDialog* const panel = _outlets.inspectorDlg;
    if (!panel) return;
    const qint64 tag = orvel::tag(sender);
    // Only the toggle tag closes a visible panel. Any other sender leaves it open and brings it
    // forward, perhaps on another tab.
    if (panel->isVisible() && tag == MenuTag::ToggleInspector) {
        panel->close();
        return;
    }
    // When the registry is busy the panel still opens, with its earlier contents, and a later
    // refresh catches up. The refresh is forced because a panel not yet visible would be passed
    // over.
    if (_registry.tryLock()) {
        refresh(true);
        _registry.unlock();
    }
    if (!_placed) {
        _placed = true;
        // Sized first, since the position below is computed from the panel's width.
        panel->adjustSize();
        // At the top right of the main screen's visible frame, 3 points in.
        const QRectF visible = _hooks.mainScreen ? _hooks.mainScreen().visibleFrame : QRectF();
        // Here y grows upward, so the top edge is y + height - 1. A visible frame at 0, 0 of 1440
        // by 900 and a panel 300 wide give x = 1440 - 300 - 3 = 1137 and y = 900 - 1 - 3 = 896,
        // which is then converted to Qt's downward coordinates.
        const QPointF topLeft(visible.x() + visible.width() - panel->frameGeometry().width() - 3,
                              visible.y() + visible.height() - 1 - 3);
        panel->move(orvel::qtTopLeftFromModel(topLeft, 0).toPoint());
    }
    // The tab changes after the refresh above, so the next tick finds a different tab from the one
    // it remembered and does not take the early return.
    if (tag >= MenuTag::InspectorTabBase && _outlets.inspectorTabView)
        _outlets.inspectorTabView->setCurrentIndex(int(tag - MenuTag::InspectorTabBase));
    panel->show();
    panel->raise();
    panel->activateWindow();
    if (_hooks.activate) _hooks.activate();
}

void InspectorPanel::changeTitle(QObject*) {
    // The field is checked before the lock is tried, so no path returns with the lock held. A busy
    // registry drops the edit rather than stalling the interface.
    if (!_outlets.infoTitle || !_registry.tryLock()) return;
    // adopt_lock takes over the mutex that tryLock has already locked, and releases it on each
    // return below.
    std::lock_guard guard(_registry.mutex(), std::adopt_lock);
    PinnetWindow* window = _registry.windowForItem(nullptr);
    if (!window) return;
    const QString title = _outlets.infoTitle->text();
    window->setWindowTitle(title);
    // A pinnet saved as a favorite keeps its own copy of the title, which is updated and stored
    // with it.
    if (const Favorite& favorite = window->favorite()) {
        (*favorite)[StateKey::Title] = title;
        Preferences::sharedPreferences().storeFavorites();
        if (_hooks.favoritesChanged) _hooks.favoritesChanged();
    }
    if (ImageView* view = viewOf(window)) view->setToolTip();
    if (auto* entry = window->findChild<QAction*>(QStringLiteral("windowsMenuEntry"), Qt::FindDirectChildrenOnly))
        entry->setText(title);
}

void InspectorPanel::textDidChange(QObject*) {
    QPlainTextEdit* const field = _outlets.infoComment;
    if (!field) return;
    QString comment = field->toPlainText();
    if (comment.size() > MaxStateCommentLength) {
        // What is pasted beyond the bound leaves the field, as it never reaches the comment.
        comment = boundedText(comment, MaxStateCommentLength);
        // Removing the excess emits textChanged again; the blocker keeps this method from calling
        // itself.
        const QSignalBlocker quiet(field);
        QTextCursor beyond(field->document());
        // setPosition moves anchor and cursor together to the end of the kept text. Moving to the
        // end with the anchor kept then selects just the excess.
        beyond.setPosition(int(comment.size()));
        beyond.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        beyond.removeSelectedText();
    }
    // The trimming above is done before the lock, so the field stays within its bound even when
    // the registry is busy and the comment is not taken.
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

void InspectorPanel::changeLocation(QObject*) {
    if (!_outlets.infoLocation || !_registry.tryLock()) return;
    std::lock_guard guard(_registry.mutex(), std::adopt_lock);
    ImageView* view = viewOf(_registry.windowForItem(nullptr));
    if (!view || !view->isCam()) return;
    // A webcam fetches from the network: a local path would read the user's files.
    const orvel::Url url = orvel::URLWithStringOrPath(_outlets.infoLocation->text());
    if (url.isNull() || url.isFileURL()) return;
    view->setURL(url);
    view->setToolTip();
}

void InspectorPanel::changeOrdering(QObject* sender) {
    // Unlike the title, comment and location edits, this one waits for the registry, so the choice
    // is not dropped when it is busy.
    std::lock_guard guard(_registry.mutex());
    ImageView* view = viewOf(_registry.windowForItem(nullptr));
    if (view && view->isSlideshow()) view->refresher().setRandomized(senderTag(sender) == MenuTag::RandomOrder);
}

// Only the centre cell and the divisor become 1, the rest 0: each point then counts itself once,
// divided by 1, with nothing added from its neighbours. Only the fields change here; no filter is
// run.
void InspectorPanel::reset(QObject*) {
    const InspectorOutlets& o = _outlets;
    for (QLineEdit* field : {o.matrix11.data(), o.matrix12.data(), o.matrix13.data(), o.matrix21.data(),
                             o.matrix23.data(), o.matrix31.data(), o.matrix32.data(), o.matrix33.data(),
                             o.matrixOffset.data()}) {
        if (field) field->setText(QStringLiteral("0"));
    }
    for (QLineEdit* field : {o.matrix22.data(), o.matrixDivisor.data()}) {
        if (field) field->setText(QStringLiteral("1"));
    }
}

}  // namespace glimmerdeck
