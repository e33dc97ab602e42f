/*
 * Two parallel lists, matched by index, hold the URL texts and their intervals; one mutex guards
 * both, so no call sees an entry half moved.
 */
#include "History.h"

namespace glimmerdeck {

History::History(const QStringList& urls, const QVariantList& intervals) : _urls(urls), _intervals(intervals) {}

bool History::addURL(const QString& text, double interval) {
    std::lock_guard guard(_lock);
    const qsizetype at = _urls.indexOf(text);
    if (at >= 0) {
        _urls.removeAt(at);
        // The interval list may be shorter: with 3 URLs and 1 interval, re-adding the URL at index
        // 2 removes only its text.
        if (at < _intervals.size()) _intervals.removeAt(at);
    }
    _urls.prepend(text);
    _intervals.prepend(QVariant(float(interval)));
    return at < 0;
}

void History::setInterval(double interval, const QString& text) {
    std::lock_guard guard(_lock);
    const qsizetype at = _urls.indexOf(text);
    if (at < 0) return;
    // A stored list may hold fewer intervals than URLs: the missing ones are unknown (-1).
    while (_intervals.size() <= at) _intervals.append(QVariant(-1.0f));
    // The index exists by now: for 2 with one interval stored, two -1 entries were appended.
    _intervals[at] = QVariant(float(interval));
}

QStringList History::URLs() const {
    std::lock_guard guard(_lock);
    return _urls;
}

QVariantList History::intervals() const {
    std::lock_guard guard(_lock);
    return _intervals;
}

}  // namespace glimmerdeck
