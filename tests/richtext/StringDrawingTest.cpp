/*
 * Checks text measuring, centring, truncation and drawing, and the attributes that the string
 * builders set. Drawing is judged by its pixels: render() paints into a transparent image with y
 * pointing up, inkOf() finds the bounds of what was painted, and the tests compare those bounds
 * with the rectangle asked for. Expected widths and heights come from the font at run time, not
 * from fixed numbers, so the tests allow a small tolerance. The fixture sets up the application
 * before each test, since Qt needs one for fonts.
 */
#include "images/ImageDrawing.h"
#include "richtext/StringDrawing.h"
#include "support/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

namespace orvel {
namespace {

class StringDrawingTest : public ::testing::Test {
protected:
    void SetUp() override { fixtures::ensureOffscreenApplication(); }
    // The size is given in pixels, so it doesn't depend on the resolution of the screen.
    static QFont font() {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(12);
        return f;
    }
};

// Rows and columns (y up, from the bottom left) that hold drawn pixels.
struct Ink {
    // The start values are an empty box: the first pixel found replaces all four, and right stays
    // at -1 if there is none, which is what any() tests. Check any() before using the other
    // bounds.
    int left = INT_MAX, right = -1, bottom = INT_MAX, top = -1;
    bool any() const { return right >= 0; }
};

Ink inkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) {
                // Image rows count from the top, Ink from the bottom: in an image 30 high, row 29
                // becomes 0 and row 0 becomes 29. A pixel counts as soon as it isn't fully
                // transparent, so faint smoothed edges widen the box too.
                const int up = image.height() - 1 - y;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::min(ink.bottom, up);
                ink.top = std::max(ink.top, up);
            }
    return ink;
}

template <typename Draw>
QImage render(QSize size, Draw draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents; without the fill, leftover memory would count as ink.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    useYUpCoordinates(painter, size.height());
    draw(painter);
    // Painting has to be finished before the image is handed on to be read or compared.
    painter.end();
    return image;
}

TEST_F(StringDrawingTest, SizeWithFontIsZeroWithoutTextOrFont) {
    // A null text, an empty text and a missing font each give a zero size, not an invalid one.
    EXPECT_EQ(sizeWithFont(QString(), font()), QSizeF(0, 0));
    EXPECT_EQ(sizeWithFont(QStringLiteral(""), font()), QSizeF(0, 0));
    EXPECT_EQ(sizeWithFont(QStringLiteral("Title"), std::nullopt), QSizeF(0, 0));
    const QSizeF size = sizeWithFont(QStringLiteral("Title"), font());
    EXPECT_NEAR(size.width(), QFontMetricsF(font()).horizontalAdvance(QStringLiteral("Title")), 0.5);
    EXPECT_NEAR(size.height(), QFontMetricsF(font()).height(), 1.0);
    EXPECT_EQ(boundingRectWithSize(QStringLiteral("Title"), QSizeF(100, 100), std::nullopt), QRectF());
}

TEST_F(StringDrawingTest, CentringRoundsHalvesToEven) {
    struct Case {
        double height, width;
        bool horizontal, vertical;
        QRectF expected;
    } cases[] = {
        {20, 100, false, true, {0, 3, 100, 14}},   // slack 6
        {29, 100, false, true, {0, 8, 100, 14}},   // slack 15: rint(7.5) = 8
        {27, 100, false, true, {0, 6, 100, 14}},   // slack 13: rint(6.5) = 6
        {20, 65, true, false, {8, 0, 50, 20}},     // slack 15 across
        {20, 63, true, true, {6, 3, 50, 14}},
    };
    // Slack is the container's extent less the text's, halved and rounded with ties to the even
    // number. Halves of both kinds are needed: 7.5 goes up to 8 and 6.5 down to 6, which plain
    // rounding up would make 7. A direction that isn't centred keeps the container's full extent,
    // as in the width of 100. Note that the table gives height before width.
    for (const Case& c : cases)
        EXPECT_EQ(centeredTextRect({0, 0, c.width, c.height}, {50, 14}, c.horizontal, c.vertical), c.expected)
            << c.height << " x " << c.width;
}

TEST_F(StringDrawingTest, CentredTextIsDrawnInsideItsBand) {
    const QString text = QStringLiteral("Hxg");
    const QSizeF size = sizeWithFont(text, font());
    // Leaves a slack of at least 6 and less than 7, so half of it rounds to 3 whatever the font's
    // height. A text 14.1 high gets 21, a slack of 6.9 and an offset of 3.
    const int height = int(std::ceil(size.height())) + 6;
    const QImage image = render({200, height}, [&](QPainter& p) {
        drawInRect(text, p, QRectF(0, 0, 200, height), true, font(), blackColor(), false);
    });
    const Ink ink = inkOf(image);
    ASSERT_TRUE(ink.any());
    EXPECT_GE(ink.bottom, 3);
    EXPECT_LT(ink.top, 3 + int(std::ceil(size.height())));
    EXPECT_LT(ink.left, 3);  // the single flag centres vertically only

    // A rect without width draws nothing.
    EXPECT_FALSE(inkOf(render({200, height}, [&](QPainter& p) {
                     drawInRect(text, p, QRectF(0, 0, 0, height), true, true, font(), blackColor(), false);
                 })).any());
}

TEST_F(StringDrawingTest, TruncatedTextFillsTheWholeWidthAndAnswersItsFullWidth) {
    const QString text = QStringLiteral("A rather long caption for a window");
    const double full = sizeWithFont(text, font()).width();
    // Makes the text about 1.2 times as wide as its space, so that it has to be cut: a text of 240
    // gets 200.
    const double width = std::floor(full * 100 / 120);
    for (bool centred : {false, true}) {
        double answer = 0;
        // The image is wider than the whole text, so any ink past the given width would show up
        // instead of being clipped by the image's edge.
        const QImage image = render({int(full) + 40, 30}, [&](QPainter& p) {
            answer = drawTruncated(text, p, LineBreakByTruncatingTail, QRectF(0, 0, width, 30), centred, true, font(),
                                   blackColor(), false);
        });
        // The answer is the width the text would need uncut, not the width drawn.
        EXPECT_DOUBLE_EQ(answer, full);
        const Ink ink = inkOf(image);
        ASSERT_TRUE(ink.any());
        // Cut text starts at the left edge and ends within 20 pixels of the right one, whether or
        // not centring was asked for.
        EXPECT_LT(ink.left, 3) << centred;
        EXPECT_LT(ink.right, int(width)) << centred;
        EXPECT_GT(ink.right, int(width) - 20) << centred;
    }
    // A text that fits is centred across when asked.
    const double shortWidth = sizeWithFont(QStringLiteral("Hi"), font()).width();
    const Ink centredInk = inkOf(render({200, 30}, [&](QPainter& p) {
        drawTruncated(QStringLiteral("Hi"), p, LineBreakByTruncatingTail, QRectF(0, 0, 200, 30), true, false, font(),
                      blackColor(), false);
    }));
    // A text 14 wide would leave 186, so its ink may not start before 93 less one pixel of
    // tolerance.
    EXPECT_GE(centredInk.left, int((200 - shortWidth) / 2) - 1);

    // Starts at -1 so that the 0 expected below must come from the call.
    double answer = -1;
    const QImage none = render({200, 30}, [&](QPainter& p) {
        answer = drawTruncated(text, p, LineBreakByTruncatingTail, QRectF(0, 0, 0, 30), true, true, font(),
                               blackColor(), false);
    });
    EXPECT_EQ(answer, 0.0);
    EXPECT_FALSE(inkOf(none).any());
}

TEST_F(StringDrawingTest, AttributeListsEndAtTheFirstAbsentValue) {
    const QVariant f = QVariant::fromValue(font());
    const QVariant red = QVariant::fromValue(Color::deviceRGB(1, 0, 0));
    const QVariant style = QVariant::fromValue(defaultParagraphStyleWithLineBreakMode(LineBreakByTruncatingMiddle));
    const QVariant underline(UnderlineStyleSingle);
    struct Case {
        const char* name;
        AttributedString::Attributes actual, expected;
    } cases[] = {
        {"storage, nil colour", initDrawingString(QStringLiteral("ab"), font(), Color(), true)->attributedString().attributesAt(0), {}},
        {"storage", initDrawingString(QStringLiteral("ab"), font(), Color::deviceRGB(1, 0, 0), true)->attributedString().attributesAt(0),
         {{FontAttributeName, f}, {ForegroundColorAttributeName, red}, {UnderlineStyleAttributeName, underline}}},
        {"truncated storage, nil colour",
         initDrawingTruncatedString(QStringLiteral("ab"), LineBreakByTruncatingMiddle, font(), Color(), true)->attributedString().attributesAt(0),
         {{ParagraphStyleAttributeName, style}, {FontAttributeName, f}}},
        {"with font, nil font", asAttributedStringWithFont(QStringLiteral("ab"), std::nullopt, Color::deviceRGB(1, 0, 0), true).attributesAt(0), {}},
        {"with font, not underlined", asAttributedStringWithFont(QStringLiteral("ab"), font(), Color::deviceRGB(1, 0, 0), false).attributesAt(0),
         {{FontAttributeName, f}, {ForegroundColorAttributeName, red}}},
        {"truncated, nil font", asAttributedStringTruncatedBy(QStringLiteral("ab"), LineBreakByTruncatingMiddle, std::nullopt, Color(), false).attributesAt(0),
         {{ParagraphStyleAttributeName, style}}},
    };
    // An absent value also drops whatever would follow it. In the plain storage a missing colour
    // leaves out even the font that was given, while the truncated storage has set its paragraph
    // style and font before it gets to the colour.
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
    // A null text still gives a storage, with nothing in it.
    EXPECT_TRUE(initDrawingAttributedString(nullptr)->attributedString().isEmpty());
}

TEST_F(StringDrawingTest, LinkTextLinksItsOwnText) {
    const Color yellow = Color::deviceRGB(1, 1, 0);
    const AttributedString link = asAttributedLinkWithBackgroundColor(QStringLiteral("https://example.org/"), yellow);
    EXPECT_EQ(link.string(), QStringLiteral("https://example.org/"));
    const AttributedString::Attributes expected{
        {FontAttributeName, QVariant::fromValue(smallSystemFont())},
        {ForegroundColorAttributeName, QVariant::fromValue(linkColor())},
        {UnderlineStyleAttributeName, QVariant(UnderlineStyleSingle)},
        {LinkAttributeName, QVariant(QStringLiteral("https://example.org/"))},
        {BackgroundColorAttributeName, QVariant::fromValue(yellow)},
    };
    // Receives the extent of the run at 0; that it covers the whole text shows the link to be a
    // single run.
    Range whole;
    EXPECT_EQ(link.attributesAt(0, &whole), expected);
    EXPECT_EQ(whole, (Range{0, link.length()}));
    // Without a link the list ends before the background colour.
    EXPECT_EQ(asAttributedLink(QStringLiteral("x"), QVariant(), yellow).attributesAt(0).size(), 3);
    EXPECT_FALSE(smallSystemFont().family().isEmpty());
    EXPECT_FALSE(systemFont().family().isEmpty());
    EXPECT_TRUE(boldSystemFont().bold());
}

TEST_F(StringDrawingTest, DrawingInARectResizesTheContainerOnlyWhenItDiffers) {
    auto storage = initDrawingString(QStringLiteral("Glyphs"), font(), blackColor(), false);
    // Refers to the container inside the storage, so the storage must outlive it. The change count
    // and size are read through it again after drawing.
    const TextContainer& container = *storage->layoutManagers().first()->textContainers().first();
    EXPECT_EQ(container.lineFragmentPadding(), 0.0);
    const int before = container.sizeChanges();
    QImage first, second;
    for (QImage* image : {&first, &second})
        *image = render({120, 30}, [&](QPainter& p) { drawGlyphsInRect(*storage, p, QRectF(10, 5, 100, 20)); });
    // Two draws into the same 100 by 20 rectangle add one size change, made by the first; the
    // second finds the size already right and must paint the same pixels.
    EXPECT_EQ(container.sizeChanges(), before + 1);
    EXPECT_EQ(container.containerSize(), QSizeF(100, 20));
    EXPECT_EQ(first, second);
    const Ink ink = inkOf(first);
    ASSERT_TRUE(ink.any());
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.bottom, 5);
    EXPECT_LE(ink.top, 25);
}

TEST_F(StringDrawingTest, PackedGlyphsAndLineHeights) {
    auto storage = initDrawingString(QStringLiteral("abc"), font(), blackColor(), false);
    const std::vector<uint16_t> glyphs = packedGlyphs(*storage);
    // Stops the test here on a wrong count, because the next check indexes into the list.
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_NE(glyphs[0], glyphs[1]);
    EXPECT_TRUE(packedGlyphs(*initDrawingString(QString(), font(), blackColor(), false)).empty());
    // A storage built directly from a text, not through initDrawingString, gives no glyphs
    // although it has characters.
    TextStorage bare(AttributedString(QStringLiteral("abc")));
    EXPECT_TRUE(packedGlyphs(bare).empty());

    setMinimumLineHeight(*storage, 18);
    setMaximumLineHeight(*storage, 30);
    // Read at the last character after both calls: the maximum must not have undone the minimum,
    // and the change must reach the end of the text.
    const auto style = valueOf<ParagraphStyle>(storage->attributedString().attributeAt(ParagraphStyleAttributeName, 2));
    ASSERT_TRUE(style);
    EXPECT_EQ(style->minimumLineHeight, 18);
    EXPECT_EQ(style->maximumLineHeight, 30);
    // With no characters to carry a style, setting a line height must not create a run.
    auto empty = initDrawingString(QString(), font(), blackColor(), false);
    setMinimumLineHeight(*empty, 18);
    EXPECT_TRUE(empty->attributedString().runs().isEmpty());
}

}  // namespace
}  // namespace orvel
