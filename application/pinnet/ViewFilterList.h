// A picture view's filter list: its entries, their replay on an unfiltered picture, and
// the operations the filter commands call. The view owns it; bodies in
// pinnet/ImageViewFilters.cpp.
//
// Its lock, the filter lock, is the first of the view's locks. The operations that change
// the list run on the main thread, its only writer; they take the filter lock, then the
// view's picture lock (`ImageView::imageLock()`). The update thread replays under the
// filter lock alone.
#pragma once

#include "images/Colors.h"
#include "images/Image.h"

#include <QSizeF>
#include <QVariantList>

#include <array>
#include <functional>
#include <mutex>
#include <optional>

namespace glimmerdeck {

class ImageView;

class ViewFilterList {
public:
    explicit ViewFilterList(ImageView& view) : _view(view) {}
    ViewFilterList(const ViewFilterList&) = delete;
    ViewFilterList& operator=(const ViewFilterList&) = delete;

    std::mutex& lock() { return _lock; }
    // A copy of the list, under the filter lock (any thread).
    QVariantList filters();
    // Main thread, without a lock.
    bool hasFilters() const { return !_filters.isEmpty(); }
    // The kind of the last entry; -1 for an empty list.
    qint64 lastFilter() const;
    // The list a new view opens with (from a state file or a favorite), held to its bound,
    // a bare kind taken as an entry of that kind; before the view is shared, so unlocked.
    void takeOpeningList(const QVariantList& filters);
    // Replaces the list (none empties it) and replays it on the unfiltered picture,
    // redisplaying when canDraw is set. Without unfiltered picture the list waits for
    // the next one.
    void setFilters(const std::optional<QVariantList>& filters, bool canDraw);
    // Appends an entry and applies it alone to the picture shown. Nothing while the
    // picture cannot be filtered or for a kind that is not positive; a null colour is
    // none.
    void addFilter(qint64 kind, const orvel::Color& color, double threshhold);
    // Appends a custom matrix (coefficients row by row); a divisor of 0 is 1, and an
    // identity of zeros adds nothing.
    void addMatrixFilter(const std::array<qint32, 9>& matrix, qint64 offset, double divisor);
    // A new threshold for a last entry of kind 13, 17, 18 or 19, then a replay; false
    // when it is the stored one, for other kinds, or without unfiltered picture.
    bool replaceThreshholdOfLastFilter(double threshhold);
    // Removes the last entry or all of them and replays.
    void removeFilters(bool lastOnly);
    // Replays the list on the picture, runs of one kind merged into one call (kinds
    // 19, 22, 23 and 26 never merge), each run with its first entry's parameters.
    // The caller holds the filter lock.
    orvel::ImagePtr applyFiltersOnImage(orvel::ImagePtr image);
    // One kind on the picture, nTimes being the run length; the picture itself,
    // changed in place, except for kind 23, which answers a new one and gives the view
    // its sizes.
    orvel::ImagePtr applyFilter(qint64 kind, orvel::ImagePtr image, qint64 nTimes, const orvel::Color& color,
                                double threshhold, QSizeF size, const qint32* matrix, qint64 offset,
                                double divisor);
    // Where each replayed run goes, before it is applied: tests record the calls.
    using FilterCallHook = std::function<void(qint64 kind, qint64 nTimes)>;
    void setFilterCallHook(FilterCallHook hook) { _filterCallHook = std::move(hook); }

private:
    // The unfiltered picture decoded again from the view's cached bytes; null when they
    // do not decode.
    orvel::ImagePtr copyOfCachedImage();

    ImageView& _view;
    std::mutex _lock;
    QVariantList _filters;
    FilterCallHook _filterCallHook;
};

}  // namespace glimmerdeck
