// The filter list of a picture view: the 28 kinds on small premultiplied RGBA
// pictures, the two callbacks, the replay's merged runs, the operations that change
// the list, and the bounds a list from outside is held to.
#include "application/TestCacheFolder.h"
#include "opening/PictureLoaders.h"
#include "pinnet/ImageView.h"
#include "pinnet/PinnetFilters.h"

#include "filters/ImageFilters.h"
#include "images/ImageLoading.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace glimmerdeck;
using orvel::ImagePtr;

namespace image_view_filters_test {

using Pixel = std::function<QRgb(int x, int y)>;

// A premultiplied RGBA picture (the filterable format pictures with alpha decode to).
ImagePtr rgba(int width, int height, const Pixel& pixel) {
    QImage raster(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) raster.setPixel(x, y, pixel(x, y));
    auto image = std::make_shared<orvel::Image>(QSizeF(width, height));
    image->addRepresentation(orvel::ImageRep::makeBitmap(raster));
    return image;
}

ImagePtr gray(int width, int height, int level) {
    return rgba(width, height, [level](int, int) { return qRgb(level, level, level); });
}

// A picture whose pixels all differ, for the neighbourhood kinds.
ImagePtr varied(int width = 7, int height = 6) {
    return rgba(width, height, [](int x, int y) { return qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y * 29) % 256); });
}

const QImage& raster(const ImagePtr& image) { return orvel::bitmapImageRep(*image)->bitmap(); }

// Red of the pixel, and the whole pixel as RGB.
int redAt(const ImagePtr& image, int x, int y) { return qRed(raster(image).pixel(x, y)); }
QRgb rgbAt(const ImagePtr& image, int x, int y) { return raster(image).pixel(x, y) | 0xff000000u; }

std::vector<QRgb> pixelsOf(const ImagePtr& image) {
    const QImage& r = raster(image);
    std::vector<QRgb> out;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) out.push_back(r.pixel(x, y) | 0xff000000u);
    return out;
}

// A pasted picture's view: its cache file holds the picture, so the unfiltered picture
// can always be decoded again. The view filters its picture in place: it gets a copy.
std::shared_ptr<ImageView> viewOf(const ImagePtr& image, QSizeF size = QSizeF(),
                                  std::optional<QVariantList> filters = std::nullopt) {
    cacheRoot();
    if (size.isEmpty()) size = orvel::pixelSize(*image);
    return ImageView::initWithSize(size, image->copy(), QByteArray(), false, orvel::Url(), orvel::Url(), false,
                                   QString(), QString(), filters, false, 0, false, false);
}

ImagePtr shown(ImageView& view) {
    std::lock_guard<std::mutex> held(view.imageLock());
    return view.picture().image();
}

QVariantMap entry(qint64 kind, QVariantMap more = {}) {
    more.insert(FilterKey::Filter, kind);
    return more;
}

// Calls the kind once on a copy of the picture, through a view of its own.
ImagePtr filtered(qint64 kind, const ImagePtr& picture, qint64 n = 1, double threshhold = DefaultThreshhold) {
    auto view = viewOf(picture);
    return view->filterList().applyFilter(kind, picture->copy(), n, orvel::Color(), threshhold, QSizeF(), nullptr, 0, 0);
}

struct Calls {
    std::vector<std::pair<qint64, qint64>> seen;
    ViewFilterList::FilterCallHook hook() {
        return [this](qint64 kind, qint64 n) { seen.emplace_back(kind, n); };
    }
};

// ---- the kinds ---------------------------------------------------------------------------------

// Point kinds on gray levels: each row maps a level through the kind run n times.
TEST(FilterKinds, PointKindsMapLevels) {
    struct Case {
        qint64 kind, n;
        std::vector<std::pair<int, int>> levels;  // before, after
    } cases[] = {
        {FilterMoreContrast, 1, {{0, 0}, {128, 128}, {255, 255}}},
        {FilterLessContrast, 1, {{0, 6}, {255, 249}}},
        {FilterBrighter, 3, {{200, 232}}},  // 1.05 cubed
        {FilterNegative, 2, {{77, 77}, {0, 0}}},
        {FilterNegative, 3, {{77, 178}, {0, 255}}},
        {FilterDarker, 1, {{210, 200}}},
        {0, 1, {{77, 77}}},
        {29, 1, {{77, 77}}},
        {-4, 1, {{77, 77}}},
    };
    for (const Case& c : cases) {
        for (const auto& [before, after] : c.levels) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " n " << c.n << " level " << before);
            const ImagePtr result = filtered(c.kind, gray(3, 3, before), c.n);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x) EXPECT_EQ(rgbAt(result, x, y), qRgb(after, after, after));
        }
    }
}

TEST(FilterKinds, BlackAndWhiteAtTheDefaultThreshold) {
    // Gray 129 lies above level 128 (0.0625 x 2048), 128 does not.
    const ImagePtr picture = rgba(4, 1, [](int x, int) {
        const int levels[] = {0, 128, 129, 255};
        return qRgb(levels[x], levels[x], levels[x]);
    });
    const ImagePtr result = filtered(FilterBlackAndWhite, picture);
    EXPECT_EQ(pixelsOf(result), (std::vector<QRgb>{qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 255, 255)}));
}

TEST(FilterKinds, InterlaceOfDepthSixDimsEverySecondRowFromTheBottom) {
    const ImagePtr result = filtered(FilterInterlace, gray(2, 4, 200), 6);
    // From the top: the bottom row stays, the one above it is divided by 64, and so on.
    EXPECT_EQ(redAt(result, 0, 0), 3);
    EXPECT_EQ(redAt(result, 0, 1), 200);
    EXPECT_EQ(redAt(result, 0, 2), 3);
    EXPECT_EQ(redAt(result, 0, 3), 200);
}

TEST(FilterKinds, ResampleToTheNearestEvenSizeSetsTheViewsPixelSize) {
    auto view = viewOf(varied(40, 30));
    const ImagePtr original = shown(*view);
    const ImagePtr result =
        view->filterList().applyFilter(FilterResample, original, 1, orvel::Color(), 0, QSizeF(100.5, 50.5), nullptr, 0, 0);
    ASSERT_TRUE(result);
    EXPECT_NE(result, original);
    EXPECT_EQ(orvel::pixelSize(*result), QSizeF(100, 50));
    EXPECT_TRUE(orvel::canFilter(*result));
    EXPECT_EQ(view->originalSize(), QSizeF(100, 50));
    EXPECT_EQ(view->actualSize(), QSizeF(100, 50));
}

TEST(FilterKinds, CustomMatrixOfTheLightBlurIsTheLightBlur) {
    const ImagePtr picture = varied();
    auto view = viewOf(picture);
    const ImagePtr matrix = view->filterList().applyFilter(FilterCustomMatrix, picture->copy(), 1, orvel::Color(), 0, QSizeF(),
                                              filterTable::blur3, 0, 10);
    EXPECT_EQ(pixelsOf(matrix), pixelsOf(filtered(FilterLightBlur, picture)));
    EXPECT_NE(pixelsOf(matrix), pixelsOf(picture));
}

TEST(FilterKinds, ColourKindsNeedAColour) {
    const ImagePtr picture = rgba(2, 1, [](int x, int) { return x == 0 ? qRgb(200, 10, 10) : qRgb(10, 10, 10); });
    auto view = viewOf(picture);
    const orvel::Color red = orvel::Color::deviceRGB(0.5, 0, 0);
    // Tint adds 128 to red, limited.
    const ImagePtr tinted =
        view->filterList().applyFilter(FilterTint, picture->copy(), 1, red, 0, QSizeF(), nullptr, 0, 0);
    EXPECT_EQ(rgbAt(tinted, 0, 0), qRgb(255, 10, 10));
    EXPECT_EQ(rgbAt(tinted, 1, 0), qRgb(138, 10, 10));
    for (qint64 kind : {FilterTint, FilterColorTransparent}) {
        const ImagePtr none = view->filterList().applyFilter(kind, picture->copy(), 1, orvel::Color(), 0.5, QSizeF(), nullptr, 0, 0);
        EXPECT_EQ(pixelsOf(none), pixelsOf(picture)) << kind;
    }
    // The key colour becomes fully transparent.
    const ImagePtr keyed = view->filterList().applyFilter(FilterColorTransparent, picture->copy(), 1,
                                             orvel::Color::deviceRGB(200 / 255.0, 10 / 255.0, 10 / 255.0),
                                             DefaultThreshhold, QSizeF(), nullptr, 0, 0);
    EXPECT_EQ(qAlpha(raster(keyed).pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(raster(keyed).pixel(1, 0)), 255);
}

TEST(FilterKinds, RotateColoursMovesTheFirstSampleLast) {
    const ImagePtr picture = rgba(1, 1, [](int, int) { return qRgb(10, 20, 30); });
    EXPECT_EQ(rgbAt(filtered(FilterRotateColors, picture), 0, 0), qRgb(20, 30, 10));
    EXPECT_EQ(rgbAt(filtered(FilterRotateColors, picture, 3), 0, 0), qRgb(10, 20, 30));
}

// ---- the callbacks ------------------------------------------------------------------------------

TEST(FilterCallbacks, CorrectCallbackCutsFivePercentEachWay) {
    orvel::BitmapView tenByTen;
    tenByTen.width = tenByTen.height = 10;  // a cut of 5 pixels
    qint32 histogram[256] = {};
    unsigned char table[256] = {};

    histogram[128] = 100;
    EXPECT_FALSE(CorrectCallback(tenByTen, 0, histogram, table));

    histogram[128] = 0;
    histogram[10] = 50;
    histogram[200] = 50;
    ASSERT_TRUE(CorrectCallback(tenByTen, 0, histogram, table));
    for (int v : {0, 5, 10}) EXPECT_EQ(table[v], 0) << v;
    for (int v : {200, 230, 255}) EXPECT_EQ(table[v], 255) << v;
    EXPECT_EQ(table[100], 120);

    // Nothing beyond the cut at all: no spread to stretch.
    qint32 sparse[256] = {};
    sparse[0] = 3;
    EXPECT_FALSE(CorrectCallback(tenByTen, 0, sparse, table));
}

TEST(FilterCallbacks, RotateChannelsCallback) {
    unsigned char pixel[4] = {10, 20, 30, 255};
    RotateChannelsCallback(pixel, 3, 0, 0);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{20, 30, 10, 255}));
    unsigned char single[2] = {10, 99};
    RotateChannelsCallback(single, 1, 0, 0);
    EXPECT_EQ(std::vector<int>(single, single + 2), (std::vector<int>{10, 99}));
}

// ---- the replay --------------------------------------------------------------------------------

TEST(FilterReplay, RunsOfOneKindMergeWithTheFirstEntrysParameters) {
    const QVariantMap tinted = entry(FilterTint, {{FilterKey::Red, 0.5f}});
    struct Case {
        const char* name;
        QVariantList list;
        std::vector<std::pair<qint64, qint64>> calls;
    } cases[] = {
        {"three brighter and one with a colour",
         {entry(FilterBrighter), entry(FilterBrighter), entry(FilterBrighter),
          entry(FilterBrighter, {{FilterKey::Red, 1.0f}})},
         {{FilterBrighter, 4}}},
        {"tints never merge", {entry(FilterStrongBlur), entry(FilterStrongBlur), tinted, tinted},
         {{FilterStrongBlur, 2}, {FilterTint, 1}, {FilterTint, 1}}},
        {"resampling and matrices never merge",
         {entry(FilterResample), entry(FilterResample), entry(FilterCustomMatrix), entry(FilterCustomMatrix)},
         {{FilterResample, 1}, {FilterResample, 1}, {FilterCustomMatrix, 1}, {FilterCustomMatrix, 1}}},
        {"a run is cut short by another kind", {entry(FilterNegative), entry(FilterGray), entry(FilterNegative)},
         {{FilterNegative, 1}, {FilterGray, 1}, {FilterNegative, 1}}},
        {"no dictionary", {QVariant(QStringLiteral("10")), QVariant(10)}, {{0, 2}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = viewOf(varied());
        Calls calls;
        view->filterList().setFilterCallHook(calls.hook());
        view->filterList().setFilters(c.list, false);
        EXPECT_EQ(calls.seen, c.calls);
    }
}

TEST(FilterReplay, TwoBlackAndWhiteEntriesReplayOnceWithTheFirstThreshold) {
    // Level 204 (0.1) turns 230 white; 1024 (0.5) would turn everything black.
    auto view = viewOf(gray(2, 2, 230));
    Calls calls;
    view->filterList().setFilterCallHook(calls.hook());
    view->filterList().setFilters(QVariantList{entry(FilterBlackAndWhite, {{FilterKey::Threshhold, 0.1f}}),
                                  entry(FilterBlackAndWhite, {{FilterKey::Threshhold, 0.5f}})},
                     false);
    EXPECT_EQ(calls.seen, (std::vector<std::pair<qint64, qint64>>{{FilterBlackAndWhite, 2}}));
    EXPECT_EQ(rgbAt(shown(*view), 0, 0), qRgb(255, 255, 255));
}

TEST(FilterReplay, TheInitializerReplaysTheListOnTheFirstPicture) {
    // Numbers become entries; the negative of 77 is 178.
    auto view = viewOf(gray(3, 3, 77), QSizeF(), QVariantList{QVariant(10), entry(FilterGray)});
    EXPECT_EQ(view->filterList().filters(), (QVariantList{entry(FilterNegative), entry(FilterGray)}));
    EXPECT_EQ(rgbAt(shown(*view), 1, 1), qRgb(178, 178, 178));
    EXPECT_EQ(view->filterList().lastFilter(), FilterGray);
}

// ---- changing the list --------------------------------------------------------------------------

TEST(FilterList, AnEmptyList) {
    auto view = viewOf(gray(2, 2, 50));
    EXPECT_EQ(view->filterList().lastFilter(), -1);
    EXPECT_FALSE(view->filterList().hasFilters());
    // Removing or clearing nothing leaves the picture as it is.
    const ImagePtr before = shown(*view);
    view->filterList().removeFilters(false);
    view->filterList().setFilters(std::nullopt, true);
    EXPECT_EQ(shown(*view), before);
}

TEST(FilterList, AddingWritesTheEntryAndAppliesItAlone) {
    const orvel::Color colour = orvel::Color::deviceRGB(0.25, 0.5, 1.0);
    struct Case {
        qint64 kind;
        orvel::Color color;
        std::optional<QVariantMap> stored;  // none: nothing added
    } cases[] = {
        {FilterNegative, colour, entry(FilterNegative)},
        {FilterTint, colour,
         entry(FilterTint, {{FilterKey::Threshhold, 0.125f}, {FilterKey::Red, 0.25f}, {FilterKey::Green, 0.5f},
                            {FilterKey::Blue, 1.0f}})},
        {FilterTint, orvel::Color(), entry(FilterTint)},
        {FilterColorTransparent, orvel::Color(), entry(FilterColorTransparent)},
        {FilterWhiteTransparent, colour, entry(FilterWhiteTransparent, {{FilterKey::Threshhold, 0.125f}})},
        {FilterResample, colour, entry(FilterResample, {{FilterKey::Size, QStringLiteral("{320, 240}")}})},
        {40, colour, entry(40)},  // stored, though no kind
        {0, colour, std::nullopt},
        {-3, colour, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto view = viewOf(gray(32, 24, 77), QSizeF(320, 240));
        view->filterList().addFilter(c.kind, c.color, 0.125);
        if (!c.stored) {
            EXPECT_FALSE(view->filterList().hasFilters());
            continue;
        }
        ASSERT_EQ(view->filterList().filters().size(), 1);
        const QVariantMap stored = view->filterList().filters().first().toMap();
        EXPECT_EQ(stored, *c.stored);
        // Single-precision numbers, as the saved lists hold them.
        for (const QString& key : {FilterKey::Threshhold, FilterKey::Red}) {
            if (stored.contains(key)) {
                EXPECT_EQ(stored.value(key).typeId(), QMetaType::Float) << qPrintable(key);
            }
        }
        EXPECT_EQ(view->filterList().lastFilter(), c.kind);
    }
    auto negative = viewOf(gray(3, 3, 77));
    negative->filterList().addFilter(FilterNegative, orvel::Color(), 0);
    EXPECT_EQ(rgbAt(shown(*negative), 1, 1), qRgb(178, 178, 178));
}

TEST(FilterList, APictureThatCannotBeFilteredTakesNoEntry) {
    auto pdf = std::make_shared<orvel::Image>(QSizeF(20, 10));
    pdf->addRepresentation(orvel::ImageRep::makeScalable(orvel::ImageRep::Kind::PDF, QRectF(0, 0, 20, 10)));
    auto view = viewOf(pdf, QSizeF(20, 10));
    ASSERT_FALSE(view->canFilter());
    view->filterList().addFilter(FilterNegative, orvel::Color(), 0);
    view->filterList().addMatrixFilter({0, 0, 0, 0, 1, 0, 0, 0, 0}, 0, 1);
    EXPECT_FALSE(view->filterList().hasFilters());
}

TEST(FilterList, CustomMatrixEntries) {
    struct Case {
        std::array<qint32, 9> matrix;
        qint64 offset;
        double divisor;
        std::optional<float> storedDivisor;  // none: nothing added
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, std::nullopt},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, std::nullopt},
        {{0, 0, 0, 0, 3, 0, 0, 0, 0}, 0, 0, 1.0f},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 5, 0, 1.0f},
        {{0, 1, 0, 1, 2, 1, 0, 1, 0}, -7, 6, 6.0f},
    };
    for (const Case& c : cases) {
        auto view = viewOf(varied());
        view->filterList().addMatrixFilter(c.matrix, c.offset, c.divisor);
        if (!c.storedDivisor) {
            EXPECT_FALSE(view->filterList().hasFilters());
            continue;
        }
        ASSERT_EQ(view->filterList().filters().size(), 1);
        const QVariantMap stored = view->filterList().filters().first().toMap();
        EXPECT_EQ(stored.value(FilterKey::Filter).toLongLong(), FilterCustomMatrix);
        EXPECT_EQ(stored.value(FilterKey::Divisor).toFloat(), *c.storedDivisor);
        EXPECT_EQ(stored.value(FilterKey::Divisor).typeId(), QMetaType::Float);
        EXPECT_EQ(stored.value(FilterKey::Offset).toLongLong(), c.offset);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(stored.value(FilterKey::matrix(k / 3, k % 3)).toInt(), c.matrix[k]) << k;
        EXPECT_EQ(stored.size(), 12);
    }
}

TEST(FilterList, ReplacingTheThresholdOfTheLastEntry) {
    auto view = viewOf(gray(2, 2, 230));
    view->filterList().addFilter(FilterBlackAndWhite, orvel::Color(), DefaultThreshhold);
    EXPECT_EQ(rgbAt(shown(*view), 0, 0), qRgb(255, 255, 255));

    // The stored value: no change, and the picture is not decoded again.
    const ImagePtr before = shown(*view);
    EXPECT_FALSE(view->filterList().replaceThreshholdOfLastFilter(DefaultThreshhold));
    EXPECT_EQ(shown(*view), before);

    // A new one is stored and replayed on the unfiltered picture: 230 lies below 1024.
    EXPECT_TRUE(view->filterList().replaceThreshholdOfLastFilter(0.5));
    EXPECT_EQ(view->filterList().filters().last().toMap().value(FilterKey::Threshhold).toFloat(), 0.5f);
    EXPECT_EQ(rgbAt(shown(*view), 0, 0), qRgb(0, 0, 0));

    // Kinds without a threshold answer false.
    view->filterList().addFilter(FilterTint, orvel::Color::deviceRGB(0.1, 0.1, 0.1), DefaultThreshhold);
    EXPECT_FALSE(view->filterList().replaceThreshholdOfLastFilter(0.25));
    EXPECT_EQ(view->filterList().filters().last().toMap().value(FilterKey::Threshhold).toFloat(), float(DefaultThreshhold));
}

TEST(FilterList, RemovingAndClearingShowTheUnfilteredPicture) {
    const ImagePtr picture = varied();
    const std::vector<QRgb> unfiltered = pixelsOf(picture);
    struct Case {
        const char* name;
        std::function<void(ImageView&)> change;
        qsizetype left;
    } cases[] = {
        {"remove the last of one", [](ImageView& v) { v.filterList().removeFilters(true); }, 0},
        {"remove all", [](ImageView& v) { v.filterList().removeFilters(false); }, 0},
        {"replace by none", [](ImageView& v) { v.filterList().setFilters(std::nullopt, true); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = viewOf(picture);
        view->filterList().addFilter(FilterEmboss, orvel::Color(), 0);
        ASSERT_NE(pixelsOf(shown(*view)), unfiltered);
        c.change(*view);
        EXPECT_EQ(view->filterList().filters().size(), c.left);
        EXPECT_EQ(pixelsOf(shown(*view)), unfiltered);
    }
    // Removing the last of two replays the first.
    auto view = viewOf(gray(3, 3, 77));
    view->filterList().addFilter(FilterNegative, orvel::Color(), 0);
    view->filterList().addFilter(FilterGray, orvel::Color(), 0);
    view->filterList().removeFilters(true);
    EXPECT_EQ(view->filterList().filters(), QVariantList{entry(FilterNegative)});
    EXPECT_EQ(rgbAt(shown(*view), 1, 1), qRgb(178, 178, 178));
}

TEST(FilterList, WithoutCachedBytesTheListWaitsForTheNextPicture) {
    auto view = viewOf(gray(3, 3, 77));
    view->filterList().addFilter(FilterBlackAndWhite, orvel::Color(), DefaultThreshhold);
    ASSERT_TRUE(QFile::remove(view->cacheFile()));
    const ImagePtr before = shown(*view);
    view->filterList().removeFilters(false);
    EXPECT_EQ(view->filterList().filters().size(), 1);
    EXPECT_FALSE(view->filterList().replaceThreshholdOfLastFilter(0.5));
    view->filterList().setFilters(QVariantList{entry(FilterGray)}, true);
    EXPECT_EQ(view->filterList().filters(), QVariantList{entry(FilterGray)});
    EXPECT_EQ(shown(*view), before);
}

// ---- lists from outside ----------------------------------------------------------------------

TEST(FilterBounds, ValuesThatAreNoNumbersOrTooLarge) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const ImagePtr picture = varied(40, 30);
    const std::vector<QRgb> unchanged = pixelsOf(picture);
    // The picture with each pixel changed as the function says (border pixels too
    // unless told).
    auto mapped = [&](std::function<QRgb(QRgb)> change, bool interiorOnly) {
        std::vector<QRgb> out = unchanged;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                if (!interiorOnly || (x > 0 && y > 0 && x < 39 && y < 29)) out[size_t(y * 40 + x)] = change(out[size_t(y * 40 + x)]);
        return out;
    };
    struct Case {
        const char* name;
        QVariantMap entry;
        std::vector<QRgb> expected;
    } cases[] = {
        {"40 GB resampling", entry(FilterResample, {{FilterKey::Size, QStringLiteral("{100000, 100000}")}}), unchanged},
        {"infinite size", entry(FilterResample, {{FilterKey::Size, QStringLiteral("{inf, 20}")}}), unchanged},
        {"no size text", entry(FilterResample, {{FilterKey::Size, QStringLiteral("large")}}), unchanged},
        {"NaN divisor", entry(FilterCustomMatrix, {{FilterKey::matrix(1, 1), 1}, {FilterKey::Divisor, nan}}), unchanged},
        {"infinite divisor", entry(FilterCustomMatrix, {{FilterKey::matrix(1, 1), 1}, {FilterKey::Divisor, inf}}),
         unchanged},
        {"divisor beyond 32 bits", entry(FilterCustomMatrix, {{FilterKey::matrix(1, 1), 1}, {FilterKey::Divisor, 1e12}}),
         unchanged},
        {"no divisor", entry(FilterCustomMatrix, {{FilterKey::matrix(1, 1), 1}}), unchanged},
        {"offset clamped to 32 bits",
         entry(FilterCustomMatrix, {{FilterKey::matrix(1, 1), 1}, {FilterKey::Divisor, 1}, {FilterKey::Offset, 1e30}}),
         mapped([](QRgb) { return qRgb(255, 255, 255); }, true)},
        {"NaN threshold reads as the default", entry(FilterBlackAndWhite, {{FilterKey::Threshhold, nan}}),
         pixelsOf(filtered(FilterBlackAndWhite, picture))},
        {"infinite threshold reads as the default", entry(FilterBlackAndWhite, {{FilterKey::Threshhold, -inf}}),
         pixelsOf(filtered(FilterBlackAndWhite, picture))},
        {"colours limited to 0 to 1",
         entry(FilterTint, {{FilterKey::Red, 1e9}, {FilterKey::Green, nan}, {FilterKey::Blue, -5}}),
         mapped([](QRgb p) { return qRgb(255, qGreen(p), qBlue(p)); }, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = viewOf(picture);
        view->filterList().setFilters(QVariantList{c.entry}, false);
        const ImagePtr result = shown(*view);
        EXPECT_EQ(orvel::pixelSize(*result), QSizeF(40, 30));
        EXPECT_EQ(pixelsOf(result), c.expected);
    }
}

TEST(FilterBounds, ListsFromRecordsKeepTheirFirstEntriesAndRunsAreCut) {
    QVariantList blurs;
    for (int i = 0; i < 10000; ++i) blurs.append(entry(FilterStrongBlur));
    auto view = viewOf(gray(4, 4, 90), QSizeF(), blurs);
    EXPECT_EQ(view->filterList().filters().size(), MaxFilterListEntries);

    // A longer list given otherwise replays its run as many passes as the bound.
    Calls calls;
    view->filterList().setFilterCallHook(calls.hook());
    view->filterList().setFilters(blurs, false);
    EXPECT_EQ(calls.seen, (std::vector<std::pair<qint64, qint64>>{{FilterStrongBlur, MaxFilterRun}}));
}

}  // namespace image_view_filters_test
