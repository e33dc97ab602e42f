/*
 * Checks adaptSizingMode, which rewrites the wanted size in place and returns a flag the table
 * calls centred. A table gives sizes for modes 0 to 8 against a fixed 1920 x 1200 screen, and two
 * further tests feed in zero sizes and unusable aspect ratios. The last test ties the two zoom
 * factors to each other.
 */
#include "pinnet/Sizing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace glimmerdeck;

namespace sizing_test {

const QRectF screen(0, 0, 1920, 1200);

TEST(SizingModes, AdaptTheWantedSizeToTheNewPicture) {
    struct Case {
        const char* name;
        quint64 mode;
        // An omitted previous size is a default QSizeF, which is invalid (-1 x -1). Mode 1 scales
        // by original over previous: 400 * 640 / 320 = 800 wide.
        QSizeF wanted, original, previous;
        QSizeF expected;
        bool centred;
    } cases[] = {
        {"keep", 0, {300, 200}, {640, 480}, {320, 240}, {300, 200}, false},
        {"scale by change", 1, {400, 300}, {640, 480}, {320, 240}, {800, 600}, false},
        {"first picture unchanged", 1, {400, 300}, {640, 480}, {0, 0}, {400, 300}, false},
        {"keep width", 2, {400, 400}, {640, 480}, {}, {400, 300}, false},
        {"keep height", 3, {400, 300}, {640, 480}, {}, {400, 300}, false},
        {"keep height, wider", 3, {100, 300}, {640, 480}, {}, {400, 300}, false},
        {"fit screen", 4, {10, 10}, {640, 480}, {}, {1600, 1200}, true},
        {"fit screen, shrinks", 4, {10, 10}, {3840, 1200}, {}, {1920, 600}, true},
        {"same shape kept", 5, {300, 226}, {640, 480}, {}, {300, 226}, false},
        {"new shape, fits", 5, {320, 180}, {640, 480}, {}, {640, 480}, true},
        {"new shape, shrunk", 5, {320, 180}, {3200, 2400}, {}, {1600, 1200}, true},
        {"screen", 6, {10, 10}, {640, 480}, {}, {1920, 1200}, true},
        {"cover screen", 7, {10, 10}, {640, 480}, {}, {1920, 1440}, true},
        {"above 7", 8, {300, 200}, {640, 480}, {}, {300, 200}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSizeF size = c.wanted;
        const double ratio = c.original.width() / c.original.height();
        // For 640 x 480, mode 4 takes the smaller of 1920 / 640 = 3 and 1200 / 480 = 2.5, giving
        // 1600 x 1200; mode 7 takes the larger, giving 1920 x 1440.
        EXPECT_EQ(adaptSizingMode(c.mode, size, ratio, c.original, c.previous, screen), c.centred);
        EXPECT_NEAR(size.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(size.height(), c.expected.height(), 1e-9);
    }
}

TEST(SizingModes, NoDivisionByZeroSizes) {
    // A picture or screen without area leaves the wanted size as it is.
    for (quint64 mode : {1, 2, 4, 5, 6, 7}) {
        QSizeF size(300, 200);
        // The returned flag is ignored; the check is that neither side turns infinite or NaN.
        adaptSizingMode(mode, size, 0, QSizeF(0, 0), QSizeF(0, 0), QRectF());
        EXPECT_TRUE(std::isfinite(size.width()) && std::isfinite(size.height())) << mode;
    }
}

TEST(SizingModes, ModesByAspectRatioKeepTheSizeWithoutOne) {
    // A picture without an aspect ratio (no area, or an unreadable one) leaves both
    // sides as they are, in the mode that keeps the width and in the one that keeps the height.
    for (quint64 mode : {2, 3}) {
        // NaN compares false with everything, so a lone "ratio <= 0" test would let it through.
        for (double ratio : {0.0, -1.0, std::nan("")}) {
            QSizeF size(300, 200);
            EXPECT_FALSE(adaptSizingMode(mode, size, ratio, QSizeF(640, 480), QSizeF(), screen));
            EXPECT_EQ(size, QSizeF(300, 200)) << mode << " " << ratio;
        }
    }
}

TEST(SizingModes, FourZoomStepsDoubleAndZoomOutUndoesZoomIn) {
    double side = 100;
    // Four equal steps make 2, so one step is about 1.189.
    for (int i = 0; i < 4; ++i) side *= ZoomInFactor;
    EXPECT_NEAR(side, 200, 1e-9);
    EXPECT_NEAR(100 * ZoomInFactor * ZoomOutFactor, 100, 1e-9);
}

}  // namespace sizing_test
