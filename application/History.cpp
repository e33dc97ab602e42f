#include "History.h"

namespace glimmerdeck {

History::History(const QStringList& urls, const QVariantList& intervals) : _urls(urls), _intervals(intervals) {}

QStringList History::URLs() const {
    std::lock_guard guard(_lock);
    return _urls;
}

QVariantList History::intervals() const {
    std::lock_guard guard(_lock);
    return _intervals;
}

}  // namespace glimmerdeck
