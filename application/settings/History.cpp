/*
 * Keeps two parallel lists, texts and intervals, newest first, where the same index in both
 * belongs to one entry, plus a separately sorted copy of the texts for the combo box. One lock
 * guards them all: a change edits both lists under it, then releases it before calling the
 * callback. That order matters because the callback may read the history again and the mutex is
 * not recursive.
 */
#include "settings/History.h"

#include "platform/Foundation.h"
#include "text/Sorting.h"
#include "text/StringPredicates.h"

#include <algorithm>

namespace glimmerdeck {

namespace {
QVariant unknownInterval() { return QVariant(-1.0f); }
}  // namespace

History::History(const QStringList& urls, const QVariantList& intervals, std::function<void()> changed)
    : _changed(std::move(changed)), _intervals(intervals) {
    _urls = urls;
    // Walking backwards keeps the lower indices valid after a removal: texts "a", "", "b" with
    // intervals 1, 2, 3 become "a", "b" with 1, 3.
    for (qsizetype i = _urls.size() - 1; i >= 0; --i) {
        if (!_urls[i].isEmpty() && _urls[i].size() <= maximumCharacters) continue;
        _urls.removeAt(i);
        if (i < _intervals.size()) _intervals.removeAt(i);
    }
    // Comes after the filter because it cuts at the first text that does not fit, so an oversized
    // first entry would empty the whole list.
    keepWithinBounds();
    if (!urls.isEmpty()) sortURLs();
    while (_intervals.size() < _urls.size()) _intervals.append(unknownInterval());
}

void History::keepWithinBounds() {
    qsizetype kept = 0, characters = 0;
    // Stops at the first misfit even if a later, shorter text would fit: sizes 600000, 400000,
    // 100000 keep two, since 1100000 exceeds 1048576.
    while (kept < _urls.size() && kept < maximumCount && characters + _urls[kept].size() <= maximumCharacters)
        characters += _urls[kept++].size();
    if (kept == _urls.size()) return;
    _urls.resize(kept);
    // A longer list of intervals keeps its extra entries only while no URL is dropped.
    if (_intervals.size() > kept) _intervals.resize(kept);
}

void History::sortURLs() {
    // A copy is sorted so that _urls stays in order of use; texts that compare equal keep that
    // order.
    QStringList sorted = _urls;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return orvel::sortCaseInsensitiveAscending(a, b) < 0;
    });
    _sortedUrls = std::move(sorted);
    ++_sortedBuilds;
}

bool History::addURL(const QString& text, double interval) {
    if (text.size() > maximumCharacters) return false;
    bool added;
    {
        std::lock_guard guard(_lock);
        const qsizetype at = _urls.indexOf(text);
        if (at >= 0) {
            _urls.removeAt(at);
            if (at < _intervals.size()) _intervals.removeAt(at);
        }
        _urls.prepend(text);
        _intervals.prepend(QVariant(float(interval)));
        added = at < 0;
        // Moving a listed text to the top leaves the set of texts and their total size unchanged,
        // so neither the bounds nor the sorted list needs work.
        if (added) {
            keepWithinBounds();
            sortURLs();
        }
    }
    notifyChanged();
    return added;
}

void History::removeAll() {
    {
        std::lock_guard guard(_lock);
        // An unset list reads as zero items in the combo box methods; the next accepted addURL()
        // builds it again.
        _sortedUrls.reset();
        _urls.clear();
        _intervals.clear();
    }
    notifyChanged();
}

void History::setInterval(double interval, const QString& text) {
    {
        std::lock_guard guard(_lock);
        const qsizetype at = _urls.indexOf(text);
        if (at < 0) return;
        while (_intervals.size() <= at) _intervals.append(unknownInterval());
        _intervals[at] = QVariant(float(interval));
    }
    notifyChanged();
}

double History::intervalOfURL(const QString& text) const {
    std::lock_guard guard(_lock);
    const qsizetype at = _urls.indexOf(text);
    if (at < 0 || at >= _intervals.size()) return -1;
    // A stored element that does not convert to a number reads as unknown.
    bool ok = false;
    const double interval = _intervals[at].toDouble(&ok);
    return ok ? interval : -1;
}

QStringList History::URLs() const {
    std::lock_guard guard(_lock);
    return _urls;
}

QVariantList History::intervals() const {
    std::lock_guard guard(_lock);
    return _intervals;
}

std::pair<QStringList, QVariantList> History::lists() const {
    std::lock_guard guard(_lock);
    return {_urls, _intervals};
}

qsizetype History::numberOfItemsInComboBox(const QComboBox*) const {
    std::lock_guard guard(_lock);
    return _sortedUrls ? _sortedUrls->size() : 0;
}

QString History::comboBoxObjectValueForItemAtIndex(const QComboBox*, qsizetype index) const {
    std::lock_guard guard(_lock);
    if (!_sortedUrls || index < 0 || index >= _sortedUrls->size()) return QString();
    return _sortedUrls->at(index);
}

qsizetype History::comboBoxIndexOfItemWithStringValue(const QComboBox*, const QString& text) const {
    std::lock_guard guard(_lock);
    if (!_sortedUrls) return orvel::NotFound;
    for (qsizetype i = 0; i < _sortedUrls->size(); ++i) {
        if (orvel::isEqualToStringNoCase(_sortedUrls->at(i), text)) return i;
    }
    return orvel::NotFound;
}

QStringList History::sortedURLs() const {
    std::lock_guard guard(_lock);
    return _sortedUrls.value_or(QStringList());
}

quint64 History::sortedBuilds() const {
    std::lock_guard guard(_lock);
    return _sortedBuilds;
}

}  // namespace glimmerdeck
