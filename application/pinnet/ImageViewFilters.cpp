// The picture view's filter list: the replay with its merged runs, the 28 kinds on a
// picture, the operations the filter commands call, the unfiltered picture decoded
// again from the cached bytes; and the view's TV mode.
#include "pinnet/ImageView.h"

#include "pinnet/PinnetFilters.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/PointSizeText.h"

#include "filters/ImageFilters.h"
#include "images/ImageCopies.h"
#include "images/ImageLoading.h"
#include "platform/ObjectValues.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace glimmerdeck {

namespace {

// The variant holds a float rather than a double, so a value written into an entry already has the
// precision that threshholdOf and componentOf reduce it to on reading.
QVariant single(double value) { return QVariant::fromValue(singlePrecision(value)); }

// The entry at the index; an element that is no dictionary reads as an empty one.
QVariantMap entryAt(const QVariantList& list, qsizetype index) {
    const QVariant& element = list.at(index);
    return element.typeId() == QMetaType::QVariantMap ? element.toMap() : QVariantMap();
}

// An entry without a kind gives 0, and so does an element that entryAt turned into an empty
// dictionary. addFilter refuses to store kinds of 0 or below.
qint64 kindOf(const QVariantMap& entry) {
    const auto it = entry.constFind(FilterKey::Filter);
    return it == entry.constEnd() ? 0 : orvel::integerValue(*it);
}

// Stored as a float; one that is not a finite number reads as the default, since the
// black-and-white level converts it to an integer.
double threshholdOf(const QVariantMap& entry) {
    const auto it = entry.constFind(FilterKey::Threshhold);
    if (it == entry.constEnd()) return DefaultThreshhold;
    // The check for a finite number comes after the narrowing on purpose: a finite double such as
    // 1e300 becomes infinity in single precision, and it must fall back to the default too.
    const float threshhold = singlePrecision(orvel::doubleValue(*it));
    return std::isfinite(threshhold) ? double(threshhold) : DefaultThreshhold;
}

// A colour component, limited to 0 to 1 (not a number reads as 0).
double componentOf(const QVariantMap& entry, const QString& key) {
    const double value = orvel::doubleValue(entry.value(key));
    return value > 0 ? double(singlePrecision(std::min(value, 1.0))) : 0.0;
}

orvel::Color colorOf(const QVariantMap& entry) {
    return orvel::Color::deviceRGB(componentOf(entry, FilterKey::Red), componentOf(entry, FilterKey::Green),
                                   componentOf(entry, FilterKey::Blue), 1.0);
}

// Kinds whose neighbouring entries may be joined into one run. The four excluded ones carry
// parameters that matter entry by entry: two tints of different colours or two resamplings to
// different sizes must each be carried out with their own values.
bool mergeable(qint64 kind) {
    return kind != FilterColorTransparent && kind != FilterTint && kind != FilterResample && kind != FilterCustomMatrix;
}

// The black-and-white level: the threshold times 2048, truncated. The conversion of
// a negative or huge value to an unsigned integer would be undefined: every level
// from 255 up makes the picture black alike.
quint64 blackAndWhiteLevel(double threshhold) {
    // A threshold of 0.05 gives 102.4 and so level 102; one of 0.5 gives 1024.
    const double level = threshhold * 256 * 8;
    // Written as a negated comparison so that a value that is not a number also ends up as 0,
    // since each comparison with it is false.
    if (!(level > 0)) return 0;
    return level >= 65536 ? 65536 : quint64(level);
}

// The factor of a run of n contrast or brightness steps: the single-precision 1.05
// raised to n in double, passed on in single precision.
float compoundFactor(qint64 n) {
    // Three steps give about 1.1576, that is 1.05 * 1.05 * 1.05. The loop starts at 1 because the
    // factor already holds the first step, so an n of 1 or less still gives one step.
    constexpr double step = 1.05f;
    double factor = step;
    for (qint64 k = 1; k < n; ++k) factor *= step;
    return float(factor);
}

// Counts four bytes for a pixel against a limit given in units of 1024 * 1024 bytes: with a limit
// of 256, a picture of 8192 by 8192 just fits. The product is formed in double, so huge sizes
// cannot overflow, and a side that is not a number fails the first comparisons.
bool withinDecodingLimit(double width, double height) {
    return width >= 1 && height >= 1 && width * height * 4 <= double(orvel::imageDecodingLimit()) * 1024 * 1024;
}

}  // namespace

// ---- plain functions ---------------------------------------------------------------------------

float singlePrecision(double value) {
    // Converting a double beyond the float range is undefined in C++, so such values become
    // infinity of the same sign first. Something that is not a number passes both comparisons and
    // stays so, which is why callers that need a finite value check the result.
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest) return std::numeric_limits<float>::infinity();
    if (value < -largest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Row 1 and column 2 give "Matrix12". Both must be single digits; the callers here get them from
// an index k of 0 to 8 as k / 3 and k % 3, so 5 becomes row 1, column 2. Writing and replaying an
// entry both build the key here and cannot drift apart.
QString FilterKey::matrix(int row, int column) {
    return QStringLiteral("Matrix") + QChar(u'0' + row) + QChar(u'0' + column);
}

// Builds the lookup table for the automatic levels. About 5 percent of the pixels are cut off at
// each end of the histogram, and the levels between are stretched over 0 to 255. The histogram is
// read at 256 positions and the table is filled at 256 positions; when the function returns false
// the table has not been written.
bool CorrectCallback(const orvel::BitmapView& rep, quint64, const qint32* histogram, unsigned char* table) {
    // The count is of pixels, whatever number of samples the histogram holds.
    constexpr double fraction = 0.05f;
    // A picture of 100 by 100 pixels gives a cut of 500. The sums below must exceed it, so a level
    // at which the sum is exactly 500 is still passed over.
    const qint64 cut = qint64(std::nearbyint(double(rep.width) * double(rep.height) * fraction));
    qint64 high = -1, low = -1, sum = 0;
    for (int v = 255; v >= 0; --v) {
        sum += histogram[v];
        if (sum > cut) {
            high = v;
            break;
        }
    }
    // The same walk from the dark end. The sum must start again at 0, or the pixels counted from
    // the bright end would make the first level pass at once.
    sum = 0;
    for (int v = 0; v <= 255; ++v) {
        sum += histogram[v];
        if (sum > cut) {
            low = v;
            break;
        }
    }
    // Both ends stay at -1 when the counts never exceed the cut, as with an empty histogram. A
    // picture of a single level gives equal ends, and stretching it would divide by zero.
    if (low < 0 || high <= low) return false;
    // With low 50 and high 200, level 125 becomes 75 * 255 / 150, which is 127 after the integer
    // division; levels up to 50 become 0 and those from 200 become 255.
    for (qint64 v = 0; v <= 255; ++v)
        table[v] = v <= low ? 0 : v >= high ? 255 : (unsigned char)((v - low) * 255 / (high - low));
    return true;
}

// Moves each colour sample one place forward and the first to the end: 10, 20, 30 becomes 20, 30,
// 10. Samples after the first colorSamples are left alone. The ranges overlap, which memmove
// allows and memcpy does not.
void RotateChannelsCallback(unsigned char* pixel, quint64 colorSamples, qint64, qint64) {
    if (colorSamples < 2) return;
    const unsigned char first = pixel[0];
    std::memmove(pixel, pixel + 1, colorSamples - 1);
    pixel[colorSamples - 1] = first;
}

// ---- the list ---------------------------------------------------------------------------------

QVariantList ViewFilterList::filters() {
    // The lock covers the making of the returned copy; later changes to the list do not reach a
    // caller that already holds one.
    std::lock_guard<std::mutex> held(_lock);
    return _filters;
}

// -1 stands for an empty list, which keeps it apart from the 0 of a last entry that has no kind.
qint64 ViewFilterList::lastFilter() const {
    return _filters.isEmpty() ? -1 : kindOf(entryAt(_filters, _filters.size() - 1));
}

void ViewFilterList::takeOpeningList(const QVariantList& filters) {
    // Lists come from state files and favorites: held to their bound.
    _filters = filters.first(std::min(filters.size(), MaxFilterListEntries));
    // A bare number is wrapped as a dictionary holding just the kind. Left as it is, entryAt would
    // read it as an empty dictionary and its kind would be lost.
    for (qsizetype i = _filters.size() - 1; i >= 0; --i) {
        if (orvel::isNumberValue(_filters[i])) _filters[i] = QVariantMap{{FilterKey::Filter, _filters[i]}};
    }
}

// Decodes the cached bytes anew on each call. Filters change pixels in place and cannot be undone,
// so taking a filter back means starting from here. The result may be null, and callers check it
// before they use it.
orvel::ImagePtr ViewFilterList::copyOfCachedImage() {
    const QByteArray data = _view.cachedData();
    if (data.isEmpty()) return nullptr;
    return ImageView::filterablePicture(orvel::initWithData(data, true));
}

orvel::ImagePtr ViewFilterList::applyFiltersOnImage(orvel::ImagePtr image) {
    // Replays the list on the given picture, run by run: blur, blur, tint, tint, blur becomes blur
    // twice, tint, tint, blur. The list is read without locking, because the callers already hold
    // _lock and a std::mutex must not be locked twice by one thread.
    const qsizetype count = _filters.size();
    qsizetype i = 0;
    while (i < count) {
        const QVariantMap entry = entryAt(_filters, i);
        const qint64 kind = kindOf(entry);
        qsizetype j = i + 1;
        if (mergeable(kind)) {
            while (j < count && kindOf(entryAt(_filters, j)) == kind) ++j;
        }
        // The run's other entries add passes, never parameters.
        const qint64 n = std::min<qint64>(j - i, MaxFilterRun);
        if (_filterCallHook) _filterCallHook(kind, n);
        if (kind == FilterCustomMatrix) {
            qint32 matrix[9];
            for (int k = 0; k < 9; ++k) matrix[k] = orvel::intValue(entry.value(FilterKey::matrix(k / 3, k % 3)));
            const double divisor = singlePrecision(orvel::doubleValue(entry.value(FilterKey::Divisor)));
            image = applyFilter(kind, std::move(image), n, orvel::Color(), 0, _view.currentSize(), matrix,
                                orvel::integerValue(entry.value(FilterKey::Offset)), divisor);
        } else {
            // Only resampling uses the size. An entry without one falls back to the view's current
            // size, so that must be set before the list is replayed.
            const auto size = entry.constFind(FilterKey::Size);
            image = applyFilter(kind, std::move(image), n, colorOf(entry), threshholdOf(entry),
                                size == entry.constEnd() ? _view.currentSize() : sizeFromString(size->toString()),
                                nullptr, 0, 0);
        }
        // Steps over the whole run, including entries beyond MaxFilterRun: these are dropped and
        // do not begin another run.
        i = j;
    }
    return image;
}

orvel::ImagePtr ViewFilterList::applyFilter(qint64 kind, orvel::ImagePtr image, qint64 nTimes,
                                            const orvel::Color& color, double threshhold, QSizeF size,
                                            const qint32* matrix, qint64 offset, double divisor) {
    // Filters work in place and hand back the same picture, except resampling, which returns a new
    // one; callers must therefore keep the returned pointer. A null picture or an unknown kind
    // comes back unchanged. Kinds such as gray, median and the edge filters ignore the number of
    // passes.
    if (!image || kind < FirstFilterKind || kind > LastFilterKind) return image;
    orvel::Image& picture = *image;
    const qint64 n = std::clamp<qint64>(nTimes, 1, MaxFilterRun);
    // Each pass works on the result of the one before. Contrast and brightness runs are folded
    // into a single call instead, through compoundFactor.
    auto convolve = [&](const qint32* table, qint32 d, qint32 o) {
        for (qint64 k = 0; k < n; ++k) orvel::applyMatrixFilter(picture, table, d, o);
    };
    double red = 0, green = 0, blue = 0, alpha = 0;
    const bool withColor = color.rgb(red, green, blue, alpha);

    switch (kind) {
    case FilterStrongBlur: convolve(filterTable::blur1, 28, 0); break;
    case FilterBlur: convolve(filterTable::blur2, 14, 0); break;
    case FilterLightBlur: convolve(filterTable::blur3, 10, 0); break;
    case FilterLightSharpen: convolve(filterTable::sharpen1, 4, 0); break;
    case FilterSharpen: convolve(filterTable::sharpen2, 2, 0); break;
    case FilterStrongSharpen: convolve(filterTable::sharpen3, 1, 0); break;
    case FilterMoreContrast: {
        // The offset keeps the middle level 128 in place: with a factor of 1.05, 128 becomes 134.4
        // and the offset of -6.4 brings it back. The opposite filter, further down, balances its
        // offset around 128 in the same way.
        const float f = compoundFactor(n);
        orvel::scaleWithDivisor(picture, 1.0f / f, (1.0f - f) * 128.0f);
        break;
    }
    case FilterDarker: orvel::scaleWithDivisor(picture, compoundFactor(n), 0.0f); break;
    case FilterBrighter: orvel::scaleWithDivisor(picture, 1.0f / compoundFactor(n), 0.0f); break;
    case FilterNegative:
        // Two inversions cancel out, so an even run leaves the picture alone and an odd one needs
        // a single pass.
        if (n % 2 != 0) orvel::scaleWithDivisor(picture, -1.0f, 255.0f);
        break;
    case FilterGray: orvel::grayScale(picture, false, 0); break;
    case FilterEmboss: convolve(filterTable::emboss, 1, 128); break;
    case FilterBlackAndWhite: orvel::grayScale(picture, true, blackAndWhiteLevel(threshhold)); break;
    case FilterLessContrast: {
        const float f = compoundFactor(n);
        orvel::scaleWithDivisor(picture, f, (-1.0f / f + 1.0f) * 128.0f);
        break;
    }
    case FilterAutoLevels: orvel::applyStatisticalFilter(picture, CorrectCallback, false); break;
    case FilterAutoLevelsMono: orvel::applyStatisticalFilter(picture, CorrectCallback, true); break;
    case FilterWhiteTransparent: orvel::makeTransparentGray(picture, 1.0f, singlePrecision(threshhold)); break;
    case FilterBlackTransparent: orvel::makeTransparentGray(picture, 0.0f, singlePrecision(threshhold)); break;
    case FilterColorTransparent:
        if (withColor)
            orvel::makeTransparentRed(picture, singlePrecision(red), singlePrecision(green), singlePrecision(blue),
                                      singlePrecision(threshhold));
        break;
    case FilterEdges: orvel::edgeDetect(picture, false); break;
    case FilterMedian: orvel::medianFilter(picture, 3); break;
    case FilterTint:
        if (withColor) orvel::tintRed(picture, singlePrecision(red), singlePrecision(green), singlePrecision(blue));
        break;
    case FilterResample: {
        // Pixels are whole: a width of 639.6 becomes 640. The rounded values are also the ones
        // checked against the limit and stored as the view's sizes.
        const double width = std::nearbyint(size.width()), height = std::nearbyint(size.height());
        // A "Size" from a saved list may ask for any number of pixels: beyond what a
        // decoded picture may hold, the entry does nothing.
        if (!withinDecodingLimit(width, height)) break;
        // The picture is resampled unflipped, and the new one then takes the view's flip. The old
        // flag is remembered because on failure this same picture goes on being used.
        const bool wasFlipped = picture.isFlipped();
        picture.setFlipped(false);
        picture.setScalesWhenResized(true);
        orvel::ImagePtr resampled = orvel::bitmapImageWithSize(picture, QSizeF(width, height), true,
                                                               orvel::ImageInterpolationDefault, true);
        if (!resampled) {
            picture.setFlipped(wasFlipped);
            break;
        }
        resampled->setScalesWhenResized(true);
        resampled->setFlipped(_view._isFlipped);
        {
            // The new pixel size becomes the view's original and actual size. _sizesLock is taken
            // inside the locks the callers here already hold, so code that holds it must not go on
            // to take those.
            std::lock_guard<std::mutex> sizes(_view._sizesLock);
            _view._originalSize = _view._actualSize = QSizeF(width, height);
        }
        return resampled;
    }
    case FilterAddEdges: orvel::edgeDetect(picture, true); break;
    case FilterAddEmboss: convolve(filterTable::addEmboss, 1, 0); break;
    case FilterCustomMatrix: {
        // The divisor is truncated to 32 bits: a value that is no number or lies
        // outside that range would make the conversion undefined, and leaves the
        // picture as a divisor of 0 does.
        if (!matrix || !(divisor > -2147483649.0 && divisor < 2147483648.0)) break;
        const auto d = qint32(divisor);
        // A divisor between -1 and 1 truncates to 0, so 0.5 has no effect, while 2.9 divides by 2.
        if (d == 0) break;
        const auto o = qint32(std::clamp<qint64>(offset, std::numeric_limits<qint32>::min(),
                                                 std::numeric_limits<qint32>::max()));
        convolve(matrix, d, o);
        break;
    }
    case FilterInterlace: orvel::applyInterlaceFilter(picture, quint64(n)); break;
    case FilterRotateColors:
        for (qint64 k = 0; k < n; ++k) orvel::applyPixelFilter(picture, RotateChannelsCallback);
        break;
    default: break;
    }
    return image;
}

void ViewFilterList::addFilter(qint64 kind, const orvel::Color& color, double threshhold) {
    {
        // The list's lock comes before the picture's lock in each operation here that takes both;
        // the opposite order elsewhere could deadlock. The entry and the picture change under the
        // same pair of locks, so nobody who holds them sees one without the other.
        std::lock_guard<std::mutex> filtersHeld(_lock);
        std::lock_guard<std::mutex> imageHeld(_view._imageLock);
        if (!_view._canFilter || kind <= 0) return;
        QVariantMap entry{{FilterKey::Filter, kind}};
        double red = 0, green = 0, blue = 0, alpha = 0;
        if ((kind == FilterColorTransparent || kind == FilterTint) && color.rgb(red, green, blue, alpha)) {
            entry.insert(FilterKey::Threshhold, single(threshhold));
            entry.insert(FilterKey::Red, single(red));
            entry.insert(FilterKey::Green, single(green));
            entry.insert(FilterKey::Blue, single(blue));
        } else if (kind == FilterBlackAndWhite || kind == FilterWhiteTransparent || kind == FilterBlackTransparent) {
            entry.insert(FilterKey::Threshhold, single(threshhold));
        } else if (kind == FilterResample) {
            // The size is written down now, so that a later replay resamples to the size the view
            // has at this moment and not to one it has got since.
            entry.insert(FilterKey::Size, stringFromSize(_view.currentSize()));
        }
        _filters.append(entry);
        // Only the new filter is applied, to the picture as already filtered; the earlier entries
        // are not replayed. The entry is kept even when there is no picture to change.
        _view.noteShownChange();
        if (orvel::ImagePtr shown = _view.picture().image())
            _view.picture().setImage(applyFilter(kind, std::move(shown), 1, color, threshhold, _view.currentSize(), nullptr, 0, 0));
    }
    // Outside the locks: drawing takes the picture lock.
    _view.updateAndFlush();
}

void ViewFilterList::addMatrixFilter(const std::array<qint32, 9>& matrix, qint64 offset, double divisor) {
    {
        std::lock_guard<std::mutex> filtersHeld(_lock);
        std::lock_guard<std::mutex> imageHeld(_view._imageLock);
        if (!_view._canFilter) return;
        // This comes before the test below, so that an all-zero matrix with offset 0 is refused
        // for a divisor of 0 as well as for 1. The corrected divisor is also the one stored for
        // replays.
        if (divisor == 0) divisor = 1.0;
        if (offset == 0 && divisor == 1.0 && std::all_of(matrix.begin(), matrix.end(), [](qint32 c) { return c == 0; }))
            return;
        QVariantMap entry{{FilterKey::Filter, qint64(FilterCustomMatrix)}};
        for (int k = 0; k < 9; ++k) entry.insert(FilterKey::matrix(k / 3, k % 3), matrix[size_t(k)]);
        entry.insert(FilterKey::Offset, offset);
        entry.insert(FilterKey::Divisor, single(divisor));
        _filters.append(entry);
        _view.noteShownChange();
        if (orvel::ImagePtr shown = _view.picture().image())
            _view.picture().setImage(applyFilter(FilterCustomMatrix, std::move(shown), 1, orvel::Color(), 0, _view.currentSize(),
                                       matrix.data(), offset, divisor));
    }
    _view.updateAndFlush();
}

bool ViewFilterList::replaceThreshholdOfLastFilter(double threshhold) {
    {
        std::lock_guard<std::mutex> filtersHeld(_lock);
        std::lock_guard<std::mutex> imageHeld(_view._imageLock);
        if (_filters.isEmpty()) return false;
        QVariantMap last = entryAt(_filters, _filters.size() - 1);
        const qint64 kind = kindOf(last);
        // Only kinds whose entries carry a threshold can be adjusted; for another kind the list
        // stays as it is and the caller gets false.
        if (kind != FilterBlackAndWhite && kind != FilterWhiteTransparent && kind != FilterBlackTransparent &&
            kind != FilterColorTransparent)
            return false;
        const double stored = last.contains(FilterKey::Threshhold)
                                  ? double(singlePrecision(orvel::doubleValue(last.value(FilterKey::Threshhold))))
                                  : 0.0;
        if (stored == threshhold) return false;
        // The decoding comes before the first change, so a failure leaves both the list and the
        // shown picture as they were.
        orvel::ImagePtr unfiltered = copyOfCachedImage();
        if (!unfiltered) return false;
        last.insert(FilterKey::Threshhold, single(threshhold));
        _filters.last() = last;
        _view.noteShownChange();
        _view.setImage(std::move(unfiltered), _view._isFlipped);
        _view.picture().setImage(applyFiltersOnImage(_view.picture().image()));
    }
    _view.updateAndFlush();
    return true;
}

// No list at all means removing the filters, and nothing is done if there are none; a list that is
// given but empty still has the picture decoded again. Unlike removeFilters, this keeps the new
// list even when there are no cached bytes to decode: the picture then stays and nothing is drawn.
void ViewFilterList::setFilters(const std::optional<QVariantList>& filters, bool canDraw) {
    bool replaced = false;
    {
        std::lock_guard<std::mutex> filtersHeld(_lock);
        std::lock_guard<std::mutex> imageHeld(_view._imageLock);
        if (filters) {
            _filters = *filters;
        } else {
            if (_filters.isEmpty()) return;
            _filters.clear();
        }
        _view.noteShownChange();
        if (orvel::ImagePtr unfiltered = copyOfCachedImage()) {
            _view.setImage(applyFiltersOnImage(std::move(unfiltered)), _view._isFlipped);
            replaced = true;
        }
    }
    if (replaced && canDraw) _view.updateAndFlush();
}

void ViewFilterList::removeFilters(bool lastOnly) {
    {
        std::lock_guard<std::mutex> filtersHeld(_lock);
        std::lock_guard<std::mutex> imageHeld(_view._imageLock);
        if (_filters.isEmpty()) return;
        // The last filter cannot be undone on the pixels. With blur, negative and tint in the
        // list, removing the last decodes the picture again and replays blur and negative. Without
        // a decoded picture the list is not shortened either.
        orvel::ImagePtr unfiltered = copyOfCachedImage();
        if (!unfiltered) return;
        if (lastOnly)
            _filters.removeLast();
        else
            _filters.clear();
        _view.noteShownChange();
        _view.setImage(std::move(unfiltered), _view._isFlipped);
        _view.picture().setImage(applyFiltersOnImage(_view.picture().image()));
    }
    _view.updateAndFlush();
}

// ---- TV mode ----------------------------------------------------------------------------------

void ImageView::restoreOrSetTVFrame(const QRectF& frame, const std::optional<QVariantList>& filters) {
    // Both directions, into TV mode and out of it, first stop a running animation and size
    // adaptation.
    _animateStart.reset();
    _adaptSize = false;
    PinnetWindow* w = window();

    // The saved filters double as the mode's flag: unset means enter, set means leave, and leaving
    // ignores both arguments. An empty filter list still sets the optional, so a pinnet without
    // filters is recognized too.
    if (!_savedFilters) {
        _savedSize = size();
        _savedCurrentSize = _currentSize;
        _savedFilters = _filterList.filters();
        _savedRect = w ? w->frame() : QRectF();
        _savedFrame = QRectF(_frameOrigin, _currentSize);
        _savedRotation = _rotation;
        _savedLevel = w ? w->level() : 0;
        _savedShadow = _hasShadow;

        setCurrentSize(frame.size());
        setViewSize(frame.size());
        // Above the normal windows (the window manager's above layer), unless the
        // pinnet is there already.
        if (w && w->level() < OverlayWindowLevel) w->setLevel(FloatingWindowLevel + 1);
        // Drawing is held back because the window gets its frame only further down. The current
        // size is already the new one, which resampling entries without a size of their own rely
        // on.
        _filterList.setFilters(filters, false);
        adaptSize(frame.size(), 0);
        if (w) {
            w->setFrame(frame, true);
            w->disableOpacity();
        }
        // The shadow's state was saved above, before this switches it off.
        if (_hasShadow) setShadow(false);
        return;
    }

    setViewSize(_savedSize);
    // The size is restored before the filters, whose replay may fall back on it.
    setCurrentSize(_savedCurrentSize);
    if (w && w->level() != _savedLevel) w->setLevel(_savedLevel);
    _filterList.setFilters(*_savedFilters, false);
    _frameOrigin = _savedFrame.topLeft();
    _rotation = _savedRotation;
    noteShownChange();
    if (_hasShadow != _savedShadow) setShadow(_savedShadow);
    if (w) {
        w->setFrame(_savedRect, true);
        w->enableOpacity();
    }
    // Must come last: the saved list is read above, and clearing it makes the next call enter TV
    // mode again.
    _savedFilters.reset();
}

}  // namespace glimmerdeck
