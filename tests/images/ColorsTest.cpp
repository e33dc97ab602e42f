/*
 * Checks the values the colour and shadow helpers return, from HTML strings and inverses to
 * gradient patterns and shadows. Four of the six tests run a table of inputs through one helper,
 * so a new case is usually one more row. The HTML, inversion and gradient helpers answer with a
 * null string or null Color for input they cannot express. The link and auto-link colours are
 * shared state that outlasts a test, so the test that sets them also puts their defaults back.
 */
#include "images/Colors.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvel;

// Components are scaled to 255 and rounded half up: 0.5 gives 127.5, so 80 in hex, and 0.1 gives
// 25.5, so 1a. Those beyond 0 to 1 are clamped first, which turns 1.5 into ff and -0.5 into 00.
TEST(Colors, HtmlColorRoundsEachComponentAndDropsAlpha) {
    struct Case {
        Color color;
        const char* html;
    } cases[] = {
        {Color::deviceRGB(1.0, 0.5, 0.0), "#ff8000"},
        {Color::deviceRGB(0.0, 0.0, 0.0, 0.2), "#000000"},
        {Color::calibratedRGB(0.1, 0.2, 0.3), "#1a334d"},
        {Color::deviceWhite(1.0), "#ffffff"},
        {Color::deviceCMYK(0, 1, 1, 0), "#ff0000"},
        {Color::deviceRGB(1.5, -0.5, 0.5), "#ff0080"},
    };
    for (const Case& c : cases) EXPECT_EQ(htmlColor(c.color), QString::fromLatin1(c.html)) << c.html;
    EXPECT_TRUE(htmlColor(Color::pattern(QImage(2, 2, QImage::Format_RGB32))).isNull());
    EXPECT_TRUE(htmlColor(Color()).isNull());
}

// Black is chosen only for a grey value strictly above one half: 0.5 still gets white text and
// 0.51 gets black. A background with no grey value falls back to white.
TEST(Colors, TextColorContrastsWithTheBackground) {
    struct Case {
        Color background;
        bool black;
    } cases[] = {
        {Color::deviceRGB(1.0, 1.0, 0.8), true},       // light yellow
        {Color::deviceRGB(0.0, 0.0, 0.4), false},      // dark blue
        {Color::calibratedWhite(0.5), false},          // exactly half grey
        {Color::deviceWhite(0.51), true},
        {Color::deviceCMYK(0, 0, 0, 0.1), true},
        {Color::pattern(QImage(1, 1, QImage::Format_RGB32)), false},  // no grey form
    };
    for (const Case& c : cases)
        EXPECT_EQ(textColor(c.background), c.black ? blackColor() : whiteColor()) << htmlColor(c.background).toStdString();
}

// Each component c becomes 1 - c while alpha is kept, so CMYK 0, 0.25, 0.5, 1 turns into 1, 0.75,
// 0.5, 0. Pattern, named and null colours have no inverse and give a null Color. The table keeps
// to fractions exact in binary, so it can compare with plain equality.
TEST(Colors, InvertedColorStaysInItsSpace) {
    struct Case {
        Color color;
        Color inverse;
    } cases[] = {
        {Color::deviceWhite(0.25, 0.5), Color::deviceWhite(0.75, 0.5)},
        {Color::calibratedWhite(1.0, 1.0), Color::calibratedWhite(0.0, 1.0)},
        {Color::deviceRGB(1.0, 0.25, 0.0, 0.5), Color::deviceRGB(0.0, 0.75, 1.0, 0.5)},
        {Color::calibratedRGB(0.5, 0.5, 0.5), Color::calibratedRGB(0.5, 0.5, 0.5)},
        {Color::deviceCMYK(0.0, 0.25, 0.5, 1.0, 0.75), Color::deviceCMYK(1.0, 0.75, 0.5, 0.0, 0.75)},
        {Color::pattern(QImage(1, 1, QImage::Format_RGB32)), Color()},
        {Color::named(Qt::red), Color()},
        {Color(), Color()},
    };
    for (const Case& c : cases) EXPECT_EQ(invertedColor(c.color), c.inverse) << int(c.color.space());
    // Device white 0.2 (not exact in binary) comes back as 0.8 to within rounding.
    const Color inverse = invertedColor(Color::deviceWhite(0.2, 0.5));
    EXPECT_EQ(inverse.space(), Color::Space::DeviceWhite);
    EXPECT_DOUBLE_EQ(inverse.component(0), 0.8);
    EXPECT_DOUBLE_EQ(inverse.alpha(), 0.5);
}

TEST(Colors, NamedColoursAndSettableSlots) {
    // Widened to double, 0.4f is about 0.400000006 and not 0.4, so the expected value has to go
    // through float as well.
    EXPECT_EQ(infoTextColor(), Color::deviceWhite(double(0.4f)));
    EXPECT_EQ(infoLinkColor(), infoTextColor());
    // With a GUI application (another test may have made one first) the stripe is the
    // palette's alternate base.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        EXPECT_EQ(stripeColor(), Color::named(QGuiApplication::palette().color(QPalette::AlternateBase)));
    else
        EXPECT_EQ(stripeColor(), Color::calibratedRGB(double(0.929f), double(0.953f), double(0.996f)));
    EXPECT_EQ(viewBackgroundColor(), whiteColor());
    EXPECT_EQ(foregroundHighlightingColor(), blueColor());
    EXPECT_EQ(backgroundHighlightingColor(), Color::calibratedRGB(1.0, 0.75, 0.0));

    EXPECT_EQ(linkColor(), blueColor());
    setLinkColor(Color::deviceRGB(1, 0, 0));
    EXPECT_EQ(linkColor(), Color::deviceRGB(1, 0, 0));
    // A null Color clears the override and brings the default back; without this, later tests in
    // the same process would see red links.
    setLinkColor(Color());
    EXPECT_EQ(linkColor(), blueColor());

    EXPECT_EQ(autoLinkColor(), Color::deviceRGB(0, 0, double(0.333f)));
    setAutoLinkColor(Color::deviceWhite(0.5));
    EXPECT_EQ(autoLinkColor(), Color::deviceWhite(0.5));
    setAutoLinkColor(Color());
    EXPECT_EQ(autoLinkColor(), Color::deviceRGB(0, 0, double(0.333f)));
}

TEST(Colors, GradientPatternRowsRunFromBottomToTop) {
    const Color black = Color::deviceWhite(0.0), white = Color::deviceWhite(1.0);
    struct Case {
        double height;
        int pixelRows;
        // Height rounded down, where pixelRows is rounded up: 10.5 makes 11 rows, of which the
        // lowest 10 are painted and the top one stays transparent.
        int filledRows;
        // Share of white in the highest painted row. At height 10.5 that is row 9 of a 9.5 span,
        // about 0.947, so the gradient stops short of pure white.
        double lastFraction;
    } cases[] = {
        {11, 11, 11, 1.0},
        {10.5, 11, 10, 9 / 9.5},
        {1, 1, 1, 0.0},
    };
    for (const Case& c : cases) {
        // The rectangle's origin and width leave no mark on the image, which is one pixel wide
        // whatever they are.
        const Color pattern = colorWithPatternImageForRect(QRectF(5, 5, 40, c.height), black, white);
        ASSERT_EQ(pattern.space(), Color::Space::Pattern) << c.height;
        const QImage& image = pattern.patternImage();
        ASSERT_EQ(image.size(), QSize(1, c.pixelRows));
        for (int y = 0; y < c.pixelRows; ++y) {
            const QColor pixel = image.pixelColor(0, c.pixelRows - 1 - y);  // y counts from the bottom
            if (y >= c.filledRows) {
                EXPECT_EQ(pixel.alpha(), 0) << c.height << " row " << y;
                continue;
            }
            // A height of 1 would divide by zero here, so its single row is expected in the start
            // colour.
            const double fraction = c.height > 1 ? y / (c.height - 1) : 0.0;
            EXPECT_NEAR(pixel.redF(), fraction, 1.0 / 255) << c.height << " row " << y;
            EXPECT_EQ(pixel.alpha(), 255);
        }
        const QColor top = image.pixelColor(0, c.pixelRows - c.filledRows);
        EXPECT_NEAR(top.redF(), c.lastFraction, 1.0 / 255) << c.height;
    }
    EXPECT_TRUE(colorWithPatternImageForRect(QRectF(0, 0, 10, 0), black, white).isNull());
    EXPECT_TRUE(colorWithPatternImageForRect(QRectF(0, 0, 10, -3), black, white).isNull());
    EXPECT_TRUE(colorWithPatternImageForRect(QRectF(0, 0, 10, 5), Color(), white).isNull());
    // No image can have this many rows, so the height must be turned down rather than converted to
    // a pixel count.
    EXPECT_TRUE(colorWithPatternImageForRect(QRectF(0, 0, 10, 1e300), black, white).isNull());
}

TEST(Colors, Shadows) {
    const Shadow plain = shadowWithOffset({3, -4}, 2.5);
    EXPECT_EQ(plain.offset, QSizeF(3, -4));
    EXPECT_EQ(plain.blurRadius, 2.5);
    EXPECT_EQ(plain.color, Shadow().color);  // the default colour stays

    const Shadow coloured = shadowWithOffset({1, 1}, 0, Color::deviceRGB(1, 0, 0));
    EXPECT_EQ(coloured.color, Color::deviceRGB(1, 0, 0));

    const Shadow half = snapshotShadowWithFraction(0.5);
    EXPECT_EQ(half.offset, QSizeF(0, -1));
    EXPECT_EQ(half.blurRadius, 3);
    // The fraction scales the full alpha of 0.8f, giving 0.8 x 0.5 = 0.4; the tolerance absorbs
    // the float's error of about 6e-9.
    EXPECT_NEAR(half.color.alpha(), 0.4, 1e-7);
    EXPECT_EQ(snapshotShadow().color, Color::calibratedWhite(0.0, double(0.8f)));

    const Shadow image = imageShadow();
    EXPECT_EQ(image.offset, QSizeF(0, -2));
    EXPECT_EQ(image.blurRadius, 4);
    EXPECT_EQ(image.color, Color::calibratedWhite(0.0, double(0.8f)));
}
