/*
 * Checks pixel filters on tiny rasters against sample values worked out by hand. The input is
 * either a QImage wrapped by bitmapView or a Buffer, whose view can describe layouts QImage does
 * not offer, such as gray with alpha or four colours with alpha. A filter writes through the view
 * into the pixels, which the test then reads back from the raster or the Buffer, so the owner of
 * the pixels must outlive the view. The functions that make an alpha copy or a negative return a
 * new representation instead, or null for a format they do not take. Filter callbacks are plain
 * functions that report through namespace-level variables, which have to be cleared before a run.
 */
#include "filters/BitmapFilters.h"

#include "FilterFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace orvel;
using fixtures::Buffer;
using fixtures::filled;
using fixtures::samplesAt;

using Samples = std::vector<int>;

TEST(BitmapFilters, CanFilterOnlyTheFormatsWhoseFirstSampleIsRedOrGray) {
    const std::pair<QImage::Format, bool> formats[] = {
        {QImage::Format_RGBA8888_Premultiplied, true},
        {QImage::Format_RGB888, true},
        {QImage::Format_Grayscale8, true},
        // Alpha first in Qt's sense; in memory blue, green, red, alpha.
        {QImage::Format_ARGB32, false},
        {QImage::Format_ARGB32_Premultiplied, false},
        {QImage::Format_RGB32, false},
        {QImage::Format_RGBA8888, false},  // not premultiplied
        {QImage::Format_RGBX8888, false},
        {QImage::Format_RGBA64_Premultiplied, false},  // 16 bits per sample
        {QImage::Format_Grayscale16, false},
        {QImage::Format_BGR888, false},
        {QImage::Format_Indexed8, false},
        {QImage::Format_Mono, false},
    };
    for (const auto& [format, expected] : formats) {
        // The pointer is held in a named variable because rep and the view taken from it refer
        // into the representation. The pixels stay uninitialised; the expected answer depends on
        // the format alone.
        const ImageRepPtr held = ImageRep::makeBitmap(QImage(3, 2, format));
        ImageRep& rep = *held;
        EXPECT_EQ(canFilter(rep), expected) << format;
        // The answer for the representation and the one for its view must agree, so that a caller
        // may ask either.
        EXPECT_EQ(canFilter(bitmapView(rep)), expected) << format;
    }
    // Only bitmap representations: a cached raster and a PDF are not.
    EXPECT_FALSE(canFilter(*ImageRep::makeBitmap(QImage(3, 2, QImage::Format_RGB888), ImageRep::Kind::Cached)));
    EXPECT_FALSE(canFilter(*ImageRep::makeScalable(ImageRep::Kind::PDF, QRectF(0, 0, 10, 10))));
    // A null image has no pixels for a view to point at.
    EXPECT_FALSE(canFilter(*ImageRep::makeBitmap(QImage())));
    EXPECT_TRUE(canFilter(*ImageRep::makeBitmap(QImage(3, 2, QImage::Format_RGB888), ImageRep::Kind::IconRefBitmap)));
}

// One valid layout, gray with alpha in two bytes, is changed in one respect per case, so a wrong
// answer points at the property that caused it.
TEST(BitmapFilters, CanFilterViewsOfMeshedEightBitPixelsWithPremultipliedAlphaLast) {
    struct Case {
        const char* name;
        std::function<void(BitmapView&)> change;
        bool expected;
    } cases[] = {
        {"gray with alpha", [](BitmapView&) {}, true},
        {"planar", [](BitmapView& v) { v.planar = true; }, false},
        {"16 bits per sample", [](BitmapView& v) { v.bitsPerSample = 16; }, false},
        {"alpha not premultiplied", [](BitmapView& v) { v.premultiplied = false; }, false},
        {"no pixels behind it", [](BitmapView& v) { v.data = nullptr; }, false},
        {"rows shorter than their pixels", [](BitmapView& v) { v.bytesPerRow = 3; }, false},
        {"alpha without a colour", [](BitmapView& v) { v.bytesPerPixel = 1; }, false},
        {"five-byte pixels", [](BitmapView& v) { v.bytesPerPixel = 5; v.bytesPerRow = 20; }, true},
    };
    for (const Case& c : cases) {
        // Four pixels of two bytes need rows of at least 8 bytes, which is why a row length of 3
        // is refused. The five-byte case sets the row length to 20 (4 * 5) along with the pixel
        // size; otherwise it would fail for short rows instead. That view no longer matches the
        // buffer's size, so it may only be tested, not filtered.
        Buffer buffer(4, 2, 2, true);
        BitmapView view = buffer.view;
        c.change(view);
        EXPECT_EQ(canFilter(view), c.expected) << c.name;
    }
}

TEST(BitmapFilters, ViewOfARasterStepsByItsPaddedRowsAndDetachesASharedOne) {
    // QImage copies share their pixels until one is written. Keeping this one alive gives the
    // pixels a second owner, so the view has to detach before anything is written through it.
    QImage shared = filled(5, 3, QImage::Format_RGB888, {10, 20, 30});
    ImageRepPtr rep = ImageRep::makeBitmap(shared);
    const BitmapView view = bitmapView(*rep);
    ASSERT_TRUE(canFilter(view));
    EXPECT_EQ(view.bytesPerRow, rep->bitmap().bytesPerLine());
    EXPECT_GT(view.bytesPerRow, 5 * 3);  // 15 bytes of pixels, padded to 16
    clear(view, 99);
    // The last pixel of the last row shows a wrong row step. With rows taken as 15 bytes instead
    // of 16, the third would start at byte 30 and end at byte 44, while this pixel occupies bytes
    // 44 to 46 and would be only partly cleared.
    EXPECT_EQ(samplesAt(rep->bitmap(), 4, 2), (Samples{99, 99, 99}));
    EXPECT_EQ(samplesAt(shared, 4, 2), (Samples{10, 20, 30}));
}

// The result is level / divisor + offset, rounded and held within 0 to 255. With divisor 2 and
// offset -10, 21 gives 0.5 and so 1, and 255 gives 117.5 and so 118; with divisor 0.5, 200 gives
// 400 and ends at 255. A divisor of 0 leaves the level alone, even with an offset of 50.
TEST(BitmapFilters, ScaleWithDivisorMapsToTheNearestLevelWithinRange) {
    struct Case {
        float divisor, offset;
        std::vector<std::pair<int, int>> levels;
    } cases[] = {
        {-1, 255, {{0, 255}, {100, 155}, {255, 0}}},
        {0.5f, 0, {{0, 0}, {100, 200}, {200, 255}}},
        {1, 0, {{0, 0}, {100, 100}, {255, 255}}},     // does nothing
        {0, 50, {{0, 0}, {100, 100}, {255, 255}}},    // does nothing
        {2, -10, {{0, 0}, {20, 0}, {21, 1}, {255, 118}}},
    };
    for (const Case& c : cases) {
        for (const auto& [from, to] : c.levels) {
            // A new raster for each level, since the filter overwrites its input. Reading the last
            // of three pixels shows that the whole row was covered.
            QImage raster = filled(3, 1, QImage::Format_Grayscale8, {from});
            scaleWithDivisor(bitmapView(raster), c.divisor, c.offset);
            EXPECT_EQ(samplesAt(raster, 2, 0), Samples{to}) << c.divisor << " " << c.offset << " " << from;
        }
    }
}

// Three colours are weighted: with the usual luma weights 0.299, 0.587 and 0.114, {100, 200, 50}
// gives 153. {0, 36, 12} and {4, 40, 16} come to exactly 22.5 and 26.5, so the smallest rounding
// error in the arithmetic decides the level. In black and white, only a gray strictly above the
// level turns white: 77 does at level 76, but 255 does not at level 255.
TEST(BitmapFilters, GrayAndBlackAndWhite) {
    struct Case {
        QImage::Format format;
        Samples pixel;
        bool blackAndWhite;
        quint64 level;
        Samples expected;
    } cases[] = {
        {QImage::Format_RGB888, {255, 0, 0}, false, 0, {76, 76, 76}},
        // Single precision, unfused: 23 where double precision gives 22, 26 where a
        // fused multiply-add gives 27.
        {QImage::Format_RGB888, {0, 36, 12}, false, 0, {23, 23, 23}},
        {QImage::Format_RGB888, {4, 40, 16}, false, 0, {26, 26, 26}},
        {QImage::Format_RGB888, {100, 200, 50}, true, 128, {255, 255, 255}},  // gray 153
        {QImage::Format_RGB888, {50, 50, 50}, true, 128, {0, 0, 0}},
        {QImage::Format_RGB888, {255, 255, 255}, true, 255, {0, 0, 0}},  // level 255 blackens all
        {QImage::Format_RGBA8888_Premultiplied, {100, 200, 50, 255}, false, 0, {153, 153, 153, 255}},
        // Black and white limited to the alpha of a translucent pixel.
        {QImage::Format_RGBA8888_Premultiplied, {100, 100, 100, 128}, true, 50, {128, 128, 128, 128}},
        {QImage::Format_Grayscale8, {77}, true, 76, {255}},
    };
    for (const Case& c : cases) {
        QImage raster = filled(2, 2, c.format, c.pixel);
        grayScale(bitmapView(raster), c.blackAndWhite, c.level);
        EXPECT_EQ(samplesAt(raster, 1, 1), c.expected) << c.pixel[0] << " " << c.blackAndWhite;
    }
    // Other colour counts average: gray with alpha, and four colours with alpha.
    Buffer grayAlpha(2, 1, 2, true), fourColours(2, 1, 5, true);
    grayAlpha.fill({90, 200});
    // The plain average drops its fraction: (10 + 20 + 30 + 43) / 4 is 25.75 and becomes 25. Alpha
    // is neither counted nor changed.
    fourColours.fill({10, 20, 30, 43, 255});
    grayScale(grayAlpha.view, false, 0);
    grayScale(fourColours.view, false, 0);
    EXPECT_EQ(grayAlpha.pixel(1, 0), (Samples{90, 200}));
    EXPECT_EQ(fourColours.pixel(1, 0), (Samples{25, 25, 25, 25, 255}));
}

// The new alpha is a = d * d / D, where d is the distance from the key: 20 * 20 / 16 = 25, and 55
// * 55 / 16 = 189. The colours are then scaled to stay premultiplied: 235 * 25 / 255 = 23. Where a
// exceeds the alpha already there, the pixel stays, so the operation never makes a pixel more
// opaque.
TEST(BitmapFilters, TransparencyGrowsWithTheSquareOfTheDistanceFromTheKey) {
    // Gray 1.0, threshold 0.0625: D = 16.
    struct Case {
        Samples pixel, expected;
    } cases[] = {
        {{255, 255, 255, 255}, {0, 0, 0, 0}},
        {{235, 235, 235, 255}, {23, 23, 23, 25}},    // d 20, a 25
        {{200, 200, 200, 255}, {148, 148, 148, 189}},  // d 55, a 189
        {{0, 0, 0, 255}, {0, 0, 0, 255}},            // far: stays
        {{100, 100, 100, 100}, {100, 100, 100, 100}},  // a above the pixel's alpha: stays
    };
    for (const Case& c : cases) {
        QImage raster = filled(1, 1, QImage::Format_RGBA8888_Premultiplied, c.pixel);
        makeTransparentGray(bitmapView(raster), 1.0f, 0.0625f);
        EXPECT_EQ(samplesAt(raster, 0, 0), c.expected) << c.pixel[0];
    }
    // No alpha: nothing.
    QImage opaque = filled(1, 1, QImage::Format_RGB888, {255, 255, 255});
    makeTransparentGray(bitmapView(opaque), 1.0f, 0.0625f);
    EXPECT_EQ(samplesAt(opaque, 0, 0), (Samples{255, 255, 255}));

    // Gray with alpha keys on its one colour; four colours on all four; a 3-byte
    // pixel with alpha (two colours) is not a layout the operation takes.
    Buffer grayAlpha(1, 1, 2, true), fourColours(2, 1, 5, true), twoColours(1, 1, 3, true);
    grayAlpha.fill({235, 255});
    fourColours.set(0, 0, {255, 255, 255, 255, 255});
    // Only the fourth colour is off the key, by 20, and the new alpha is 25, the same as when
    // three colours are off by 20. The distance is therefore the largest single difference, not a
    // sum or an average.
    fourColours.set(1, 0, {255, 255, 255, 235, 255});
    twoColours.fill({255, 255, 255});
    makeTransparentGray(grayAlpha.view, 1.0f, 0.0625f);
    makeTransparentSample1(fourColours.view, 1, 1, 1, 1, 0.0625f);
    makeTransparentGray(twoColours.view, 1.0f, 0.0625f);
    EXPECT_EQ(grayAlpha.pixel(0, 0), (Samples{23, 25}));
    EXPECT_EQ(fourColours.pixel(0, 0), (Samples{0, 0, 0, 0, 0}));
    EXPECT_EQ(fourColours.pixel(1, 0), (Samples{25, 25, 25, 23, 25}));
    EXPECT_EQ(twoColours.pixel(0, 0), (Samples{255, 255, 255}));
}

TEST(BitmapFilters, TintAddsEachChannelsAmountWithinRange) {
    QImage rgb = filled(2, 1, QImage::Format_RGB888, {200, 10, 10});
    tintRed(bitmapView(rgb), 0.5f, 0, 0);
    EXPECT_EQ(samplesAt(rgb, 1, 0), (Samples{255, 10, 10}));

    QImage gray = filled(1, 1, QImage::Format_Grayscale8, {100});
    tintGray(bitmapView(gray), 0.1f);  // 26 levels
    EXPECT_EQ(samplesAt(gray, 0, 0), Samples{126});

    // A negative amount darkens, down to 0.
    QImage darker = filled(1, 1, QImage::Format_RGB888, {100, 10, 200});
    // The steps are not symmetric: -0.2 takes away 50 levels, while 0.2 adds 51 in the four-colour
    // case below. Adding a half to 255 times the amount and truncating toward zero gives both:
    // -50.5 becomes -50 and 51.5 becomes 51.
    tintRed(bitmapView(darker), -0.2f, -0.2f, 0);  // -50 levels
    EXPECT_EQ(samplesAt(darker, 0, 0), (Samples{50, 0, 200}));

    // Four colours take the fourth amount; alpha stays, colours end at most at it.
    Buffer four(1, 1, 5, true);
    four.fill({10, 20, 30, 40, 100});
    // Amounts of 0.1 and 0.2 add 26 and 51 levels, giving 46 and 81. The amount of 1 would take 40
    // far past the alpha of 100, where it is stopped, since a premultiplied colour may not exceed
    // its alpha.
    tintSample1(four.view, 0, 0.1f, 0.2f, 1);
    EXPECT_EQ(four.pixel(0, 0), (Samples{10, 46, 81, 100, 100}));
}

namespace bitmap_filters_test {

// The callback's parameters carry no context of the caller's, so the positions are gathered here.
std::vector<std::pair<qint64, qint64>> visited;
void recordPosition(unsigned char* pixel, quint64 colors, qint64 x, qint64 y) {
    visited.emplace_back(x, y);
    // The position is stored first, so the first pixel visited gets 10 and the fourth 40, which
    // records the order of visits in the raster itself.
    pixel[0] = (unsigned char)(visited.size() * 10);
    // The count of colours leaves alpha out: for RGBA it is 3, so this writes the blue sample. The
    // filter must then bring the 255 down to the alpha of 200.
    pixel[colors - 1] = 255;  // colour above a translucent alpha
}

TEST(BitmapFilters, PixelCallbackVisitsRowsFromTheTopWithPositionsCountedFromTheBottomRight) {
    visited.clear();
    QImage raster = filled(2, 2, QImage::Format_RGBA8888_Premultiplied, {0, 0, 0, 200});
    applyPixelFilter(bitmapView(raster), recordPosition);
    EXPECT_EQ(visited, (std::vector<std::pair<qint64, qint64>>{{1, 1}, {0, 1}, {1, 0}, {0, 0}}));
    // samplesAt counts from the top left, unlike the callback: its (0, 0) is the pixel the
    // callback saw as (1, 1).
    EXPECT_EQ(samplesAt(raster, 0, 0), (Samples{10, 0, 200, 200}));  // the top-left pixel came first
    EXPECT_EQ(samplesAt(raster, 1, 1), (Samples{40, 0, 200, 200}));

    visited.clear();
    applyPixelFilter(bitmapView(raster), nullptr);
    EXPECT_TRUE(visited.empty());
}

namespace {

std::vector<quint64> channels;
std::vector<qint64> histogramTotals;
bool answer = true;
// Fills the table whatever it is going to answer, so that a false answer shows that the return
// value decides whether the table is applied. The sum of the histogram tells how many samples were
// counted.
bool invertTable(const BitmapView&, quint64 channel, const qint32* histogram, unsigned char* table) {
    channels.push_back(channel);
    qint64 total = 0;
    for (int i = 0; i < 256; ++i) total += histogram[i];
    histogramTotals.push_back(total);
    for (int i = 0; i < 256; ++i) table[i] = (unsigned char)(255 - i);
    return answer;
}

}  // namespace

// The raster has 6 pixels. In mono mode one histogram covers the three colours together, 18
// samples without alpha, and the channel passed is 4, which is no index into an RGBA pixel (0 to
// 3). Otherwise there is one call per colour with 6 samples each, from the last channel down to 0.
TEST(BitmapFilters, StatisticalFilterPerChannelFromTheLastOrOnceInMonoMode) {
    struct Case {
        QImage::Format format;
        bool mono, answer;
        std::vector<quint64> channels;
        std::vector<qint64> totals;
        Samples expected;
    } cases[] = {
        {QImage::Format_RGBA8888_Premultiplied, true, true, {4}, {3 * 6}, {155, 235, 255, 255}},
        {QImage::Format_RGBA8888_Premultiplied, false, true, {2, 1, 0}, {6, 6, 6}, {155, 235, 255, 255}},
        {QImage::Format_RGBA8888_Premultiplied, false, false, {2, 1, 0}, {6, 6, 6}, {100, 20, 0, 255}},
        {QImage::Format_RGB888, false, true, {2, 1, 0}, {6, 6, 6}, {155, 235, 255}},
        {QImage::Format_RGB888, false, false, {2, 1, 0}, {6, 6, 6}, {100, 20, 0}},
        {QImage::Format_Grayscale8, false, true, {0}, {6}, {155}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        // Both records and the answer are namespace-level state, so they are set afresh before the
        // filter runs; leftovers of the previous case would add to the lists compared below.
        channels.clear();
        histogramTotals.clear();
        answer = c.answer;
        QImage raster = filled(3, 2, c.format, {100, 20, 0, 255});
        applyStatisticalFilter(bitmapView(raster), invertTable, c.mono);
        EXPECT_EQ(channels, c.channels) << c.mono;
        EXPECT_EQ(histogramTotals, c.totals) << c.mono;
        EXPECT_EQ(samplesAt(raster, 2, 1), c.expected) << c.mono;
    }
    answer = true;
}

namespace {

// Maps to two levels, split at the middle of the range. For a range of 30 to 180 the middle is
// 105, so 90 gives 0 and 120 gives 255.
unsigned char halfOfRange(qint64 value, qint64 minimum, qint64 maximum) {
    return (unsigned char)(value < (minimum + maximum) / 2 ? 0 : 255);
}
unsigned char invertSample(qint64 value) { return (unsigned char)(255 - value); }

}  // namespace

TEST(BitmapFilters, NormalizationStretchesTheRangeFound) {
    QImage raster(3, 1, QImage::Format_Grayscale8);
    raster.scanLine(0)[0] = 50, raster.scanLine(0)[1] = 100, raster.scanLine(0)[2] = 150;
    // Without a callback the range is stretched linearly to 0 to 255: (100 - 50) * 255 / 100 is
    // 127.5, which is cut to 127.
    applyNormalizeFilter(bitmapView(raster), nullptr, false);
    EXPECT_EQ((Samples{raster.scanLine(0)[0], raster.scanLine(0)[1], raster.scanLine(0)[2]}), (Samples{0, 127, 255}));

    // Mono: the range of the pixels' brightness; colours outside it end at 0 or 255.
    QImage colour(2, 1, QImage::Format_RGB888);
    const uchar start[] = {90, 60, 30, 150, 180, 120};  // brightness 60 and 150
    std::copy(std::begin(start), std::end(start), colour.scanLine(0));
    // Brightness here is the plain average, (90 + 60 + 30) / 3 = 60, not the weighted gray of
    // grayScale. Single samples can therefore lie outside the range 60 to 150: 90 gives 30 * 255 /
    // 90 = 85, while 30 falls below and ends at 0, and 180 lies above and ends at 255.
    applyNormalizeFilter(bitmapView(colour), nullptr, true);
    EXPECT_EQ(samplesAt(colour, 0, 0), (Samples{85, 0, 0}));
    EXPECT_EQ(samplesAt(colour, 1, 0), (Samples{255, 255, 170}));

    // A callback gets the range; one value throughout changes nothing.
    std::copy(std::begin(start), std::end(start), colour.scanLine(0));
    applyNormalizeFilter(bitmapView(colour), halfOfRange, false);
    EXPECT_EQ(samplesAt(colour, 0, 0), (Samples{0, 0, 0}));
    EXPECT_EQ(samplesAt(colour, 1, 0), (Samples{255, 255, 255}));
    // The lowest and highest values are equal, so the range has width 0 and there is no scale to
    // stretch it by.
    QImage flat = filled(2, 2, QImage::Format_RGB888, {70, 70, 70});
    applyNormalizeFilter(bitmapView(flat), nullptr, false);
    EXPECT_EQ(samplesAt(flat, 1, 1), (Samples{70, 70, 70}));
}

TEST(BitmapFilters, SampleFilterAndClearLeaveAlpha) {
    QImage raster = filled(2, 1, QImage::Format_RGBA8888_Premultiplied, {10, 20, 30, 255});
    applySampleFilter(bitmapView(raster), invertSample);
    EXPECT_EQ(samplesAt(raster, 1, 0), (Samples{245, 235, 225, 255}));
    applySampleFilter(bitmapView(raster), nullptr);
    EXPECT_EQ(samplesAt(raster, 1, 0), (Samples{245, 235, 225, 255}));

    Buffer four(2, 1, 5, true);
    four.fill({1, 2, 3, 4, 200});
    clear(four.view, 0x1FF);
    EXPECT_EQ(four.pixel(1, 0), (Samples{200, 200, 200, 200, 200}));  // 255, limited to alpha
    // Only the low byte of the level counts: 0x105 is 261, yet it gives 5, so the level is not
    // capped at 255. The limit to alpha comes after that.
    clear(four.view, 0x105);
    EXPECT_EQ(four.pixel(1, 0), (Samples{5, 5, 5, 5, 200}));
}

TEST(BitmapFilters, AlphaCopyAddsAnOpaqueAlphaOrKeepsTheOneThere) {
    struct Case {
        QImage::Format format;
        Samples pixel, expected;
    } cases[] = {
        {QImage::Format_RGB888, {10, 20, 30}, {10, 20, 30, 255}},
        {QImage::Format_Grayscale8, {77}, {77, 77, 77, 255}},
        {QImage::Format_RGBA8888_Premultiplied, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        // An odd width pads the receiver's rows, which the copy must step over.
        const ImageRepPtr rep = ImageRep::makeBitmap(
            filled(5, 3, c.format, c.pixel));
        const ImageRepPtr copy = bitmapImageRepWithAlpha(*rep);
        ASSERT_TRUE(copy) << c.format;
        EXPECT_EQ(copy->bitmap().format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(copy->bitmap().size(), QSize(5, 3));
        EXPECT_TRUE(copy->hasAlpha());
        // Compares the whole raster, because a wrong row step leaves the first row right and
        // shifts the later ones. RGB rows are 15 bytes padded to 16, gray rows 5 padded to 8.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(samplesAt(copy->bitmap(), x, y), c.expected) << c.format;
    }
    // A format that canFilter refuses gives no copy rather than a converted one.
    EXPECT_FALSE(bitmapImageRepWithAlpha(*ImageRep::makeBitmap(QImage(2, 2, QImage::Format_ARGB32))));
}

TEST(BitmapFilters, NegativeInvertsColoursAndKeepsAlpha) {
    struct Case {
        QImage::Format format;
        Samples pixel, expected;
    } cases[] = {
        {QImage::Format_Grayscale8, {77}, {178}},
        {QImage::Format_RGB888, {0, 100, 255}, {255, 155, 0}},
        {QImage::Format_RGBA8888_Premultiplied, {0, 100, 255, 255}, {255, 155, 0, 255}},
        // Translucent: the inverse of the premultiplied colour (40 of 200 becomes 160).
        {QImage::Format_RGBA8888_Premultiplied, {40, 0, 200, 200}, {160, 200, 0, 200}},
    };
    for (const Case& c : cases) {
        const ImageRepPtr rep = ImageRep::makeBitmap(
            filled(3, 2, c.format, c.pixel));
        const ImageRepPtr negative = negativeImageRep(*rep);
        ASSERT_TRUE(negative) << c.format;
        EXPECT_EQ(samplesAt(negative->bitmap(), 2, 1), c.expected) << c.format;
        // The negative must be made in pixels of its own, since the receiver may still be in use.
        EXPECT_EQ(samplesAt(rep->bitmap(), 2, 1), c.pixel) << "the receiver stays";
    }
    EXPECT_FALSE(negativeImageRep(*ImageRep::makeBitmap(QImage(2, 2, QImage::Format_RGB32))));

    // By samples per pixel: gray with alpha inverts its gray; five samples have no
    // invert operation and stay.
    Buffer grayAlpha(2, 1, 2, true), five(2, 1, 5, true);
    grayAlpha.fill({30, 255});
    five.fill({1, 2, 3, 4, 255});
    // The return value tells whether an invert operation exists for the pixel size, so a caller
    // can tell an untouched view from an inverted one.
    EXPECT_TRUE(invertSamples(grayAlpha.view));
    EXPECT_FALSE(invertSamples(five.view));
    EXPECT_EQ(grayAlpha.pixel(1, 0), (Samples{225, 255}));
    EXPECT_EQ(five.pixel(1, 0), (Samples{1, 2, 3, 4, 255}));
    // Each invert operation takes only its own pixel size and answers the receiver.
    EXPECT_EQ(&invertRGB(grayAlpha.view), &grayAlpha.view);
    // Still 225: a second inversion would have brought back the 30.
    EXPECT_EQ(grayAlpha.pixel(1, 0), (Samples{225, 255}));
}

}  // namespace bitmap_filters_test
