/*
 * Checks the filters that compute a pixel from the pixels around it, and the entropy measurement,
 * directly on raster views. Most tests use tiny pictures whose results can be worked out by hand:
 * a single dot, a vertical step, a slope or two flat rows. Others run random pictures through two
 * ways of getting the same result and compare them. The filters overwrite their input, so such a
 * test keeps a copy or builds a second raster from the same seed before it calls them. Pixels too
 * near the edge for a full window are expected to keep their values.
 */
#include "filters/NeighbourhoodFilters.h"

#include "FilterFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace orvel;
using fixtures::Buffer;
using fixtures::filled;
using fixtures::samplesAt;

using Samples = std::vector<int>;

namespace neighbourhood_filters_test {

// With divisor 1 and offset 0 the sum is the centre sample itself, so the picture must not change.
constexpr qint32 identity[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
// The weights sum to 28, the divisor used with this table, so flat areas keep their level.
constexpr qint32 blur1[9] = {1, 2, 1, 2, 16, 2, 1, 2, 1};

// A gray picture of one value with other values at chosen pixels.
QImage grayPicture(int width, int height, int value, std::initializer_list<std::pair<QPoint, int>> dots = {}) {
    QImage image = filled(width, height, QImage::Format_Grayscale8, {value});
    for (const auto& [at, level] : dots) image.scanLine(at.y())[at.x()] = uchar(level);
    return image;
}

// Gathers only the samples of real pixels. The bytes that pad QImage rows stay out of the
// comparison, as their content means nothing.
std::vector<Samples> rows(const QImage& image) {
    std::vector<Samples> out;
    for (int y = 0; y < image.height(); ++y) {
        Samples row;
        for (int x = 0; x < image.width(); ++x)
            for (int s : samplesAt(image, x, y)) row.push_back(s);
        out.push_back(row);
    }
    return out;
}

// The three parts can be told apart only while the centre is below 100 and the remainder is a
// single digit that is not negative.
qint32 recordCallback(qint32 value, qint32 centre, qint64 remainder) {
    // Packs what it got into the answer so the test can read it back.
    return value * 1000 + centre * 10 + qint32(remainder);
}

qint32 passValue(qint32 value, qint32, qint64) { return value; }

TEST(NeighbourhoodFilters, ConvolutionSumsTheWindowAndDividesTowardsZero) {
    QImage dot = grayPicture(5, 5, 0, {{{2, 2}, 255}});
    applyMatrixFilter(bitmapView(dot), blur1, 28, 0);
    // 255 x 1 / 28 = 9.1, 255 x 2 / 28 = 18.2 and 255 x 16 / 28 = 145.7, all cut down to whole
    // numbers. The sums must use the original samples: counting neighbours that were already
    // written would push the centre above 145.
    EXPECT_EQ(rows(dot), (std::vector<Samples>{{0, 0, 0, 0, 0},
                                               {0, 9, 18, 9, 0},
                                               {0, 18, 145, 18, 0},
                                               {0, 9, 18, 9, 0},
                                               {0, 0, 0, 0, 0}}));

    // -5 / 2 truncates to -2 before the offset: 126, not 125.
    const qint32 minusFive[9] = {0, 0, 0, 0, -5, 0, 0, 0, 0};
    QImage ones = grayPicture(3, 3, 1);
    applyMatrixFilter(bitmapView(ones), minusFive, 2, 128);
    EXPECT_EQ(samplesAt(ones, 1, 1), Samples{126});

    // Weights whose sums pass 32 bits: 9 x 255 x (2^31 - 1) / (2^31 - 1) = 2295.
    const qint32 big = std::numeric_limits<qint32>::max();
    const qint32 heavy[9] = {big, big, big, big, big, big, big, big, big};
    QImage white = grayPicture(3, 3, 255);
    // The offset -2200 brings 2295 back to 95. Without it the result would be limited to 255, and
    // a wrong large sum would look the same.
    applyMatrixFilter(bitmapView(white), heavy, big, -2200);
    EXPECT_EQ(samplesAt(white, 1, 1), Samples{95});
}

TEST(NeighbourhoodFilters, ConvolutionLeavesBordersNarrowPicturesAndZeroDivisorsAlone) {
    const QImage start = fixtures::randomPicture(6, 5, QImage::Format_RGB888, 7);
    struct Case {
        const char* name;
        QImage picture;
        const qint32* matrix;
        qint32 divisor;
    } cases[] = {
        {"identity", start, identity, 1},
        {"divisor 0", start, blur1, 0},
        {"2 pixels wide", fixtures::randomPicture(2, 6, QImage::Format_RGB888, 8), blur1, 28},
        {"2 rows", fixtures::randomPicture(6, 2, QImage::Format_RGB888, 9), blur1, 28},
    };
    for (Case& c : cases) {
        // A deep copy, so writes into the picture's bytes cannot reach the expected values.
        const QImage before = c.picture.copy();
        applyMatrixFilter(bitmapView(c.picture), c.matrix, c.divisor, 0);
        EXPECT_EQ(rows(c.picture), rows(before)) << c.name;
    }
    // Borders keep their values under a table that changes the interior.
    QImage blurred = start.copy();
    applyMatrixFilter(bitmapView(blurred), blur1, 28, 0);
    // Makes sure the interior did change; otherwise the border checks below would also pass for a
    // filter that does nothing.
    EXPECT_NE(rows(blurred), rows(start));
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(samplesAt(blurred, x, 0), samplesAt(start, x, 0));
        EXPECT_EQ(samplesAt(blurred, x, 4), samplesAt(start, x, 4));
    }
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(samplesAt(blurred, 0, y), samplesAt(start, 0, y));
        EXPECT_EQ(samplesAt(blurred, 5, y), samplesAt(start, 5, y));
    }
}

TEST(NeighbourhoodFilters, ConvolutionCallbackGetsValueCentreAndRemainder) {
    // 7 x 3 (centre 3, others 0) = 21; 21 / 4 = 5 remainder 1; value 5 + 10 = 15.
    const qint32 centreThree[9] = {0, 0, 0, 0, 3, 0, 0, 0, 0};
    // A 3 x 3 raster has one interior pixel, so `got` holds the values of that single window.
    Buffer buffer(3, 3, 1, false);
    buffer.fill({7});
    qint32 got = 0;
    // The lambda captures nothing, so it reaches the result through a static pointer, which has to
    // be set before the filter runs.
    static qint32* seen;
    seen = &got;
    applyMatrixFilter(buffer.view, centreThree, 4, 10, [](qint32 value, qint32 centre, qint64 remainder) -> qint32 {
        *seen = recordCallback(value, centre, remainder);
        return 300;  // limited to 255
    });
    EXPECT_EQ(got, 15 * 1000 + 7 * 10 + 1);
    EXPECT_EQ(buffer.pixel(1, 1), Samples{255});
}

TEST(NeighbourhoodFilters, ConvolutionOnAlphaKeepsAlphaAndLimitsColoursToIt) {
    // Sharpening a translucent dot on an opaque ground: the dot's colour would leave
    // its alpha behind.
    Buffer four(3, 3, 5, true);
    four.fill({100, 100, 100, 100, 255});
    four.set(1, 1, {120, 120, 120, 120, 130});
    // Alpha stays out of the convolution: filtered like a colour it would be 5 x 130 - 4 x 255 =
    // -370 and end at 0, which would then force the colours to 0 as well.
    sharpenStrong(four.view);
    EXPECT_EQ(four.pixel(1, 1), (Samples{130, 130, 130, 130, 130}));  // 5 x 120 - 400 = 200, limited
    EXPECT_EQ(four.pixel(0, 0), (Samples{100, 100, 100, 100, 255}));

    QImage rgba = filled(3, 3, QImage::Format_RGBA8888_Premultiplied, {10, 20, 30, 255});
    // The offset 5 is added to the three colours and not to alpha; passValue hands the sum back
    // unchanged, so this takes the route with a callback.
    applyMatrixFilter(bitmapView(rgba), identity, 1, 5, passValue);
    EXPECT_EQ(samplesAt(rgba, 1, 1), (Samples{15, 25, 35, 255}));
}

TEST(NeighbourhoodFilters, WindowOperationsOfSizeThreeMatchTheirThreeByThreeForms) {
    // The n x n convolution and median on random pictures of every layout, against
    // the 3 x 3 convolution and a median found by sorting.
    struct Layout {
        qint64 bytesPerPixel;
        bool alpha;
    } layouts[] = {{1, false}, {2, true}, {3, false}, {4, true}, {5, true}};
    // Tables of every weight class the 3 x 3 form tells apart, against the n x n form's
    // plain 64-bit sums: sums within 16 bits, within 24 bits, and beyond.
    struct Table {
        // The absolute weights times 255 bound the sums: 99 x 255 = 25245 for the third table,
        // 42025 x 255 = 10716375 for the fourth and 2000046 x 255 = 510011730 for the last. The
        // negative divisors check that both forms cut fractions off in the same direction.
        qint32 m[9];
        qint32 divisor, offset;
    } tables[] = {
        {{-2, -1, 0, -1, 0, 1, 0, 1, 2}, 1, 128},
        {{1, 2, 1, 2, 16, 2, 1, 2, 1}, 28, 0},
        {{-3, 5, -7, 11, 1, -13, 17, -19, 23}, -3, 40},
        {{9000, -7001, 3, -5000, 12000, 17, 3, -9000, 1}, 7919, -20},
        {{2000000, -7, 3, -5, 1, 17, 3, -9, 1}, -65537, 100},
    };
    for (const Layout& l : layouts) {
        for (const Table& t : tables) {
            Buffer a(31, 17, l.bytesPerPixel, l.alpha), b(31, 17, l.bytesPerPixel, l.alpha);
            fixtures::randomize(a.view, 11);
            fixtures::randomize(b.view, 11);
            applyMatrixFilter(a.view, t.m, t.divisor, t.offset);
            applyMatrixesFilter(b.view, t.m, 1, 3, t.divisor, t.offset);
            // Compares the whole storage, so a stray write into the row padding by one of the two
            // forms shows up too.
            EXPECT_EQ(a.bytes, b.bytes) << l.bytesPerPixel << " " << t.divisor;
        }

        // Narrow rows, and rows long enough for many samples at a time and some left over.
        for (qint64 width : {7, 37}) {
            Buffer median(width, 6, l.bytesPerPixel, l.alpha), source(width, 6, l.bytesPerPixel, l.alpha);
            fixtures::randomize(median.view, 12);
            // The same seed gives the same picture, and this one stays unfiltered, so the expected
            // windows are read from original samples.
            fixtures::randomize(source.view, 12);
            medianFilter(median.view, 3);
            const qint64 C = source.view.colorSamples();
            for (qint64 y = 1; y < 5; ++y) {
                for (qint64 x = 1; x < width - 1; ++x) {
                    // Without alpha the limit is 255 and changes nothing.
                    const int alpha = l.alpha ? source.at(x, y)[C] : 255;
                    for (qint64 c = 0; c < C; ++c) {
                        std::vector<int> window;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) window.push_back(source.at(x + dx, y + dy)[c]);
                        std::sort(window.begin(), window.end());
                        // The fifth of nine sorted values is the median. Neighbours may be
                        // brighter than this pixel's alpha allows: a median of 200 at alpha 50 is
                        // stored as 50.
                        EXPECT_EQ(median.at(x, y)[c], std::min(window[4], alpha)) << l.bytesPerPixel << " " << x;
                    }
                    if (l.alpha) {
                        EXPECT_EQ(median.at(x, y)[C], alpha);
                    }
                }
            }
        }
    }
}

TEST(NeighbourhoodFilters, LargerWindowsUseTheLastTableAndKeepTheirBorderBand) {
    // A 5 x 5 box on a dot: the interior pixels of the 7 x 7 picture within reach.
    std::vector<qint32> tables(2 * 25, 1);
    std::fill(tables.begin(), tables.begin() + 25, 0);  // the first table is overwritten
    QImage dot = grayPicture(7, 7, 0, {{{3, 3}, 250}});
    applyMatrixesFilter(bitmapView(dot), tables.data(), 2, 5, 25, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            // Half of 5 is 2, so a band of 2 pixels stays on each side. The interior, 2 to 4 both
            // ways, lies within reach of the dot at 3, 3.
            const bool band = x < 2 || y < 2 || x > 4 || y > 4;
            EXPECT_EQ(samplesAt(dot, x, y)[0], band ? (x == 3 && y == 3 ? 250 : 0) : 10) << x << "," << y;
        }

    // Sizes that name no window, or a window larger than the picture, change nothing.
    const QImage start = fixtures::randomPicture(5, 5, QImage::Format_RGB888, 3);
    // 0, 2 and 4 are not odd, 1 has no neighbours, and 7 and 257 do not fit in 5 x 5.
    for (quint64 n : {0, 1, 2, 4, 7, 257}) {
        QImage picture = start.copy();
        // The table has all n x n weights, up to 257 x 257 = 66049. They are ones with divisor 1,
        // so a window that did run would brighten the picture visibly.
        std::vector<qint32> table(n * n <= 66049 ? n * n : 1, 1);
        applyMatrixesFilter(bitmapView(picture), table.data(), 1, n, 1, 0);
        medianFilter(bitmapView(picture), n);
        EXPECT_EQ(rows(picture), rows(start)) << n;
    }
}

TEST(NeighbourhoodFilters, MedianRemovesADotOnlyWithAnOddWindow) {
    struct Case {
        quint64 size;
        int centre;
    } cases[] = {{3, 0}, {5, 0}, {2, 255}, {4, 255}};
    // In a 5 x 5 picture the size 5 has one place, exactly on the dot. One bright value among 9 or
    // 25 sorts to the end, so the median is 0; with an even size the dot stays.
    for (const Case& c : cases) {
        QImage dot = grayPicture(5, 5, 0, {{{2, 2}, 255}});
        medianFilter(bitmapView(dot), c.size);
        EXPECT_EQ(samplesAt(dot, 2, 2)[0], c.centre) << c.size;
    }
}

TEST(NeighbourhoodFilters, EdgesOfAVerticalStep) {
    // Columns 0 to 2 black, 3 to 5 white.
    auto step = [] {
        QImage image = filled(6, 4, QImage::Format_RGB888, {0, 0, 0});
        for (int y = 0; y < 4; ++y)
            for (int x = 3; x < 6; ++x) std::fill_n(image.scanLine(y) + 3 * x, 3, uchar(255));
        return image;
    };
    // Two separate rasters, because the first call overwrites its picture with the edges.
    QImage edges = step(), added = step();
    edgeDetect(bitmapView(edges), false);
    edgeDetect(bitmapView(added), true);
    for (int y = 1; y < 3; ++y) {
        for (int x = 1; x < 5; ++x) {
            // Columns 2 and 3 have black on one side and white on the other: 3 rows x 255, divided
            // by 3, is 255. The windows of columns 1 and 4 are all black or all white and give 0.
            const int edge = (x == 2 || x == 3) ? 255 : 0;
            EXPECT_EQ(samplesAt(edges, x, y)[1], edge) << x;
            // Adding the picture keeps column 4 at 0 + 255 and limits column 3, where 255 + 255
            // would overflow a byte.
            EXPECT_EQ(samplesAt(added, x, y)[1], x >= 2 ? 255 : 0) << x;
        }
    }
    EXPECT_EQ(samplesAt(edges, 0, 1)[0], 0);    // borders stay
    EXPECT_EQ(samplesAt(edges, 4, 0)[0], 255);

    // A gentle slope: |gx| = 3 x 30, divided by 3.
    QImage slope(4, 3, QImage::Format_Grayscale8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) slope.scanLine(y)[x] = uchar(15 * x);
    // Pixel 1 compares pixels 0 and 2, which differ by 30 in each of the 3 rows: 90 / 3 = 30.
    edgeDetect(bitmapView(slope), false);
    EXPECT_EQ(samplesAt(slope, 1, 1)[0], 30);
}

TEST(NeighbourhoodFilters, InterlaceDarkensEverySecondRowFromTheBottom) {
    struct Case {
        int height;
        quint64 depth;
        Samples column;  // from the top row in memory
    } cases[] = {
        {4, 1, {100, 200, 100, 200}},
        {4, 8, {0, 200, 0, 200}},
        {3, 2, {200, 50, 200}},
        {1, 1, {200}},
    };
    // The bottom row is never darkened, so with 4 rows it is rows 0 and 2 from the top and with 3
    // rows only row 1. Each step of depth halves the level: 200 becomes 100 at depth 1, 50 at 2
    // and 0 at 8. Alpha stays 255 throughout.
    for (const Case& c : cases) {
        QImage picture = filled(3, c.height, QImage::Format_RGBA8888_Premultiplied, {200, 200, 200, 255});
        applyInterlaceFilter(bitmapView(picture), c.depth);
        Samples column;
        for (int y = 0; y < c.height; ++y) {
            column.push_back(samplesAt(picture, 1, y)[0]);
            EXPECT_EQ(samplesAt(picture, 1, y)[3], 255);
        }
        EXPECT_EQ(column, c.column) << c.height << " " << c.depth;
    }
}

TEST(NeighbourhoodFilters, EntropyMeasuresTheRectangleOnThePicture) {
    struct Result {
        // The value -1 marks a field that was not written; 0 would not do, since a flat picture
        // has entropy 0.
        float entropy = -1, entropySquare = -1, brightness = -1;
    };
    auto measure = [](const BitmapView& view, const QRectF& rect, Result& r) {
        return entropy(view, &r.entropy, &r.entropySquare, &r.brightness, rect);
    };

    QImage gray = filled(4, 3, QImage::Format_RGB888, {128, 128, 128});
    Result r;
    ASSERT_TRUE(measure(bitmapView(gray), QRectF(0, 0, 4, 3), r));
    EXPECT_FLOAT_EQ(r.brightness, 128.0f / 255.0f);
    EXPECT_EQ(r.entropy, 0.0f);
    EXPECT_EQ(r.entropySquare, 0.0f);

    // Two rows, 0 and 100: mean 50, every pixel 50 away.
    QImage bands = filled(2, 2, QImage::Format_Grayscale8, {0});
    std::fill_n(bands.scanLine(1), 2, uchar(100));
    ASSERT_TRUE(measure(bitmapView(bands), QRectF(0, 0, 2, 2), r));
    EXPECT_FLOAT_EQ(r.brightness, 50.0f / 255.0f);
    EXPECT_FLOAT_EQ(r.entropy, 50.0f / 255.0f);
    // A root mean square would also be 50 here. The expected 35.36 shows that this measure differs
    // from the plain one even when every pixel is equally far from the mean.
    EXPECT_FLOAT_EQ(r.entropySquare, float(std::sqrt(5000.0) / 2) / 255.0f);

    // A rectangle reaching past the picture measures what lies on it; one beside it
    // answers false and writes nothing. Only the pointers given are written.
    Result clipped;
    // Only row 1 lies inside the rectangle, so the brightness is that of the row of 100s.
    ASSERT_TRUE(measure(bitmapView(bands), QRectF(-3.7, 1, 10, 10), clipped));
    EXPECT_FLOAT_EQ(clipped.brightness, 100.0f / 255.0f);
    // In turn: starting at the right edge, ending at the left edge, too narrow for a whole pixel,
    // negative in size, and at a coordinate that no 64-bit integer can hold.
    for (const QRectF& outside : {QRectF(2, 0, 5, 5), QRectF(-5, -5, 5, 9), QRectF(0, 0, 0.9, 2),
                                  QRectF(0, 0, -2, -2), QRectF(1e300, 0, 1, 1)}) {
        Result untouched;
        EXPECT_FALSE(measure(bitmapView(bands), outside, untouched));
        EXPECT_EQ(untouched.brightness, -1.0f);
        EXPECT_EQ(untouched.entropy, -1.0f);
    }
    float only = -1;
    // The two measures that are not wanted are passed as null.
    EXPECT_TRUE(entropy(bitmapView(bands), nullptr, nullptr, &only, QRectF(0, 1, 2, 1)));
    EXPECT_FLOAT_EQ(only, 100.0f / 255.0f);

    // Four colours: their mean. Formats the filters do not take: false.
    Buffer four(2, 1, 5, true);
    four.fill({10, 20, 30, 40, 255});
    ASSERT_TRUE(measure(four.view, QRectF(0, 0, 2, 1), r));
    // (10 + 20 + 30 + 40) / 4 = 25. Counting alpha as a fifth sample would give 71.
    EXPECT_FLOAT_EQ(r.brightness, 25.0f / 255.0f);
    QImage argb(2, 2, QImage::Format_ARGB32);
    EXPECT_FALSE(measure(bitmapView(argb), QRectF(0, 0, 2, 2), r));
}

}  // namespace neighbourhood_filters_test
