/*
 * Runs the single dialog that takes a URL and a refresh interval and hands both to a callback.
 * Loading builds an owner, and awakeFromNib fills the fields from the user defaults, lists the
 * history and only then publishes the owner as the shared panel. The combo box and its completer
 * draw on one string list model, which is refilled from the history. Closing by any route ends in
 * close, which saves the fields before it gives up the shared pointer and the dialog.
 */
#include "panels/URLPanel.h"

#include "settings/History.h"

#include "interface/ComboBoxHistory.h"
#include "interface/Controls.h"
#include "interface/InterfaceLocalization.h"
#include "platform/Foundation.h"
#include "platform/UserDefaults.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QLocale>

#include <cmath>

namespace glimmerdeck {

namespace {

// Also tells whether a panel is still open: close does nothing for an owner that is not this one.
URLPanel* urlPanel = nullptr;

const QString LastURLKey = QStringLiteral("LastURL");
const QString LastIntervalKey = QStringLiteral("LastInterval");

}  // namespace

URLPanel* URLPanel::sharedURLPanel() { return urlPanel; }

URLPanel* URLPanel::loadURLPanel(History& history, Opener opener) {
    // The owner has no parent. After a successful load it deletes itself through close; a failed
    // load deletes it here.
    auto* owner = new URLPanel(history, std::move(opener));
    if (!orvel::loadInterfaceFile(QStringLiteral("URL"), owner) || !owner->panel) {
        delete owner;
        return nullptr;
    }
    return owner;
}

// The history is held by reference, so it must outlive the panel.
URLPanel::URLPanel(History& history, Opener opener) : _history(history), _open(std::move(opener)) {
    outlet(QStringLiteral("URLPanel"), &panel);
    outlet(QStringLiteral("url"), &url);
    outlet(QStringLiteral("interval"), &interval);
    outlet(QStringLiteral("stepper"), &stepper);
    action(QStringLiteral("open:"), [this](QObject* sender) { open(sender); });
    action(QStringLiteral("changeHistory:"), [this](QObject* sender) { changeHistory(sender); });
    action(QStringLiteral("clearHistory:"), [this](QObject* sender) { clearHistory(sender); });
}

URLPanel::~URLPanel() {
    // close defers deletion, so a newer panel may already be the shared one when this runs; its
    // pointer must survive.
    if (urlPanel == this) urlPanel = nullptr;
}

void URLPanel::awakeFromNib() {
    if (!panel || !url || !interval || !stepper) return;
    // The interface file holds English texts: each is its own key into the table.
    orvel::localizeUsingTable(panel, QStringLiteral("URL"));
    // Numbers as typed anywhere: a point for the decimals, whatever the locale. The
    // bounds are applied when opening, so any number may be typed.
    formatter = new QDoubleValidator(-1e9, 1e9, 6, panel);
    formatter->setLocale(QLocale::c());
    interval->setValidator(formatter);

    const orvel::UserDefaults& defaults = orvel::UserDefaults::standardUserDefaults();
    // The list is the history's, sorted; typing completes case-insensitively.
    url->setModel(&_model);
    auto* completer = new QCompleter(&_model, url);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    url->setCompleter(completer);
    url->setEditText(defaults.stringForKey(LastURLKey, QStringLiteral("http://")));
    setIntervalValue(defaults.floatForKey(LastIntervalKey, 30.0f));
    orvel::keepInStep(interval, stepper);
    QObject::connect(url->lineEdit(), &QLineEdit::editingFinished, panel, [this] { completeURL(); });
    orvel::ComboBoxDelegate::sharedComboBoxDelegate()->watch(url);
    reloadHistory();
    panel->installEventFilter(this);
    // Escape dismisses the dialog without a close event.
    QObject::connect(panel, &QDialog::rejected, this, [this] { close(); });
    urlPanel = this;
    makeKeyAndOrderFront();
}

double URLPanel::intervalValue() const {
    if (!interval) return std::nan("");
    bool ok = false;
    const double value = QLocale::c().toDouble(interval->text().trimmed(), &ok);
    return ok ? value : std::nan("");
}

void URLPanel::setIntervalValue(double value) {
    if (!interval || !stepper) return;
    interval->setText(QString::number(value));
    // Blocked so that the stepper, which rounds and clamps to its own range, cannot send its
    // version back over the field's text.
    const QSignalBlocker quiet(stepper);
    stepper->setValue(value);
}

void URLPanel::completeURL() {
    if (!url) return;
    const qsizetype at = _history.comboBoxIndexOfItemWithStringValue(url, url->currentText());
    if (at == orvel::NotFound) return;
    const QString listed = _history.comboBoxObjectValueForItemAtIndex(url, at);
    if (!listed.isNull() && listed != url->currentText()) url->setEditText(listed);
}

void URLPanel::open(QObject*) {
    if (!url) return;
    // Done again here so that the listed spelling is what opens, even if editing has not finished.
    completeURL();
    double seconds = intervalValue();
    // NaN needs its own test because it fails every comparison. An empty field or -5 gives 0, and
    // 12000 gives 9999.
    if (std::isnan(seconds) || seconds < 0) seconds = 0;
    if (seconds > 9999) seconds = 9999;
    if (_open) _open(url->currentText(), seconds);
}

void URLPanel::changeHistory(QObject*) {
    if (!url) return;
    const double remembered = _history.intervalOfURL(url->currentText());
    // Zero is a valid remembered interval; a negative result leaves the field alone.
    if (remembered >= 0 && remembered < 9999) setIntervalValue(remembered);
}

void URLPanel::clearHistory(QObject*) {
    _history.removeAll();
    _model.setStringList(QStringList());
    if (url) {
        url->setMaxVisibleItems(0);
        url->setEditText(QStringLiteral("http://"));
    }
    setIntervalValue(30.0);
}

bool URLPanel::reloadHistory() {
    if (!url) return true;
    // Replacing the model's strings would disturb the list while the user is choosing from it.
    if (orvel::ComboBoxDelegate::sharedComboBoxDelegate()->isComboBoxVisible(url)) return false;
    const qsizetype count = _history.numberOfItemsInComboBox(url);
    // Limits only the visible rows: with 40 URLs, 25 show and all 40 are in the model.
    const int rows = int(std::min<qsizetype>(count, maxVisibleRows));
    if (url->maxVisibleItems() != rows) url->setMaxVisibleItems(rows);
    QStringList items;
    items.reserve(count);
    for (qsizetype i = 0; i < count; ++i) items.append(_history.comboBoxObjectValueForItemAtIndex(url, i));
    // The typed text is the user's: a new list leaves it as it was.
    const QString text = url->currentText();
    _model.setStringList(items);
    url->setEditText(text);
    return true;
}

void URLPanel::saveConfig() {
    if (!url) return;
    orvel::UserDefaults& defaults = orvel::UserDefaults::standardUserDefaults();
    const double seconds = intervalValue();
    // Stored without the limits open applies: 12000 is saved as 12000 and shown again next time.
    // No number is saved as 0.
    defaults.setFloat(float(std::isnan(seconds) ? 0.0 : seconds), LastIntervalKey);
    defaults.setObject(url->currentText(), LastURLKey);
    defaults.synchronize();
}

void URLPanel::makeKeyAndOrderFront(QObject*) {
    if (!panel) return;
    if (url) url->setFocus(Qt::OtherFocusReason);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void URLPanel::close() {
    if (urlPanel != this) return;
    saveConfig();
    // Cleared before the dialog closes, because closing it emits rejected, which calls close
    // again; that second call then stops at the first test.
    urlPanel = nullptr;
    if (panel) {
        panel->removeEventFilter(this);
        panel->close();
        // Deferred because close can run inside the dialog's own event or signal, which still
        // needs both objects when it returns.
        panel->deleteLater();
    }
    deleteLater();
}

bool URLPanel::eventFilter(QObject* watched, QEvent* event) {
    // The window manager's close button and Escape end the panel as close does.
    if (watched == panel && event->type() == QEvent::Close) {
        close();
        // False lets the dialog handle the close event itself.
        return false;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace glimmerdeck
