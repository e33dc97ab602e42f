/*
 * Checks how pictures are painted through a QPainter: centred, tiled, stretched, flipped, faded or
 * with a shadow, and how a representation keeps or skips a converted copy for display. Most tests
 * paint small rasters with marked edges or halves on a white canvas and read pixels back; several
 * draw the same thing in two ways and compare. Painter coordinates count y upwards while canvas
 * and raster rows count downwards, so expected rows are mirrored. In the display copy tests, equal
 * cache keys mean that two images are the same pixel data, with no conversion in between.
 */
#include "images/ImageDrawing.h"

#include <QBuffer>
#include <QPainterPath>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

using namespace orvel;

namespace image_drawing_test {

const QRgb White = qRgb(255, 255, 255);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Green = qRgb(0, 160, 0);
const QRgb Blue = qRgb(0, 0, 255);

ImagePtr pictureOf(const QImage& raster) {
    auto image = std::make_shared<Image>(QSizeF(raster.size()));
    image->addRepresentation(ImageRep::makeBitmap(raster));
    return image;
}

ImagePtr solid(int w, int h, QRgb color) {
    QImage raster(w, h, QImage::Format_RGB888);
    raster.fill(color);
    return pictureOf(raster);
}

// Green, with its left column red and its first raster row (its top) blue, so
// each tile's left and top edges can be found on the canvas.
ImagePtr markedTile(int w, int h) {
    QImage raster(w, h, QImage::Format_RGB888);
    raster.fill(Green);
    for (int y = 0; y < h; ++y) raster.setPixel(0, y, Red);
    // Blue is written after red, so the shared corner pixel is blue. A row that probes for red
    // columns must therefore keep clear of a tile's top row.
    for (int x = 0; x < w; ++x) raster.setPixel(x, 0, Blue);
    return pictureOf(raster);
}

// The top half red, the bottom half blue or transparent.
ImagePtr redOverBottom(int w, int h, bool alpha) {
    QImage raster(w, h, alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888);
    // The fill decides what the lower half is: in the version with alpha the canvas shows through
    // there.
    raster.fill(alpha ? QColor(Qt::transparent) : QColor(Blue));
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x) raster.setPixel(x, y, Red);
    return pictureOf(raster);
}

// The image is declared before the painter, so the painter is destroyed first. A QPainter must not
// outlive the device it paints on.
struct Canvas {
    QImage image;
    QPainter painter;
    Canvas(int w, int h) : image(w, h, QImage::Format_ARGB32_Premultiplied) {
        image.fill(White);
        painter.begin(&image);
        // From here on y = 0 is the bottom edge of the canvas, whereas at() still counts rows from
        // the top.
        useYUpCoordinates(painter, h);
    }
    QRgb at(int x, int y) {
        // Reading ends the painting, so a test must finish drawing on a canvas before its first
        // call to at().
        if (painter.isActive()) painter.end();
        // Alpha is forced to 255 so that only colours are compared. A test interested in
        // transparency has to read the image itself.
        return image.pixel(x, y) | 0xFF000000u;
    }
};

TEST(ImageDrawing, CenteredKeepsFractionalOriginsAndOverflowsEqually) {
    struct Case {
        QSize picture;
        QSize canvas;
        QRectF rect;
        QRect expected;  // on the canvas, rows counted from the top
    } cases[] = {
        {{100, 50}, {300, 300}, {0, 0, 300, 300}, {100, 125, 100, 50}},
        {{400, 400}, {300, 300}, {0, 0, 300, 300}, {0, 0, 300, 300}},
        {{20, 10}, {100, 100}, {10, 60, 40, 20}, {20, 25, 20, 10}},  // y-up: 65..75 from the bottom
    };
    for (const Case& c : cases) {
        Canvas canvas(c.canvas.width(), c.canvas.height());
        // The first case leaves (300 - 100) / 2 = 100 at the sides and (300 - 50) / 2 = 125 above
        // and below. In the second the picture is 100 larger than the canvas and sticks out by 50
        // on each side, so it covers everything.
        drawCenteredInRect(*solid(c.picture.width(), c.picture.height(), Red), canvas.painter, c.rect, QRectF(),
                           CompositeSourceOver, 1.0);
        for (int y = 0; y < c.canvas.height(); y += 1)
            for (int x = 0; x < c.canvas.width(); x += 1)
                ASSERT_EQ(canvas.at(x, y) == Red, c.expected.contains(x, y))
                    << c.picture.width() << "x" << c.picture.height() << " at " << x << "," << y;
    }

    // Half a point in from each side: at two pixels per point that is one pixel.
    QImage doubled(202, 100, QImage::Format_ARGB32_Premultiplied);
    doubled.fill(White);
    QPainter painter(&doubled);
    // The scale is set first, so the y-up flip is measured in points: 50 points are the 100 pixels
    // of the image's height.
    painter.scale(2, 2);
    useYUpCoordinates(painter, 50);
    drawCenteredInRect(*solid(100, 50, qRgb(0, 0, 0)), painter, QRectF(0, 0, 101, 50), QRectF(), CompositeSourceOver,
                       1.0);
    painter.end();
    // The picture of 100 points sits in 101, which leaves 0.5 points or one pixel on each side.
    // Pixels 0 and 201 stay white, 1 and 200 are black; rounding the origin to a whole point would
    // move the picture by a pixel.
    for (int x : {0, 1, 200, 201}) {
        const bool inside = x == 1 || x == 200;
        EXPECT_EQ(doubled.pixel(x, 50) | 0xFF000000u, inside ? qRgb(0, 0, 0) : White) << x;
    }
}

TEST(ImageDrawing, TilesStartWhereTheTableSays) {
    struct Case {
        const char* name;
        QSize picture;
        QSize canvas;
        bool horizontal, vertical, centered;
        std::set<int> redColumns;  // tile left edges on the probe row
        std::set<int> blueRows;    // tile top edges on the probe column, from the canvas top
        // The probes avoid the other marker: the row crosses no tile's blue top, the column no
        // tile's red left edge.
        int probeRow, probeColumn;
    } cases[] = {
        // Centred both ways, 250 by 250: x0 = y0 = -25, so tiles at -25, 75 and 175.
        {"centred both", {100, 100}, {250, 250}, true, true, true, {75, 175}, {75, 175}, 120, 120},
        // Centred horizontally into 200 by 100: n = 3, x0 = -50.
        {"centred horizontal", {100, 100}, {200, 100}, true, false, true, {50, 150}, {0}, 50, 120},
        // Not centred: 0, 100 and 200, the last overhanging.
        {"plain horizontal", {100, 100}, {250, 100}, true, false, false, {0, 100, 200}, {0}, 50, 120},
        // Vertical only: each tile is 300 wide (stretched three times) and 40 high at y 0, 40, 80.
        {"vertical stretches", {100, 40}, {300, 100}, false, true, false, {0, 1, 2}, {20, 60}, 70, 150},
    };
    for (const Case& c : cases) {
        Canvas canvas(c.canvas.width(), c.canvas.height());
        drawInRect(*markedTile(c.picture.width(), c.picture.height()), canvas.painter,
                   QRectF(QPointF(0, 0), QSizeF(c.canvas)), QRectF(), CompositeSourceOver, 1.0, c.horizontal,
                   c.vertical, c.centered);
        // Tiles starting left of the canvas add no edge here: of -25, 75 and 175 only the last two
        // are expected. In the stretched case the red column is three pixels wide, hence 0, 1 and
        // 2.
        for (int x = 0; x < c.canvas.width(); ++x)
            EXPECT_EQ(canvas.at(x, c.probeRow) == Red, c.redColumns.count(x) == 1) << c.name << " column " << x;
        // Top edges are converted to canvas rows. In the vertical case the tiles end at 40, 80 and
        // 120 points, which are rows 60, 20 and, off the canvas, -20.
        for (int y = 0; y < c.canvas.height(); ++y)
            EXPECT_EQ(canvas.at(c.probeColumn, y) == Blue, c.blueRows.count(y) == 1) << c.name << " row " << y;
    }
}

TEST(ImageDrawing, NoTilingDrawsOnceStretchedAndEmptyTilesDrawNothing) {
    Canvas canvas(200, 100);
    // A picture of 10 x 10 fills 200 x 100 with a single drawing, so it is stretched 20 times
    // across and 10 times up.
    drawInRect(*markedTile(10, 10), canvas.painter, QRectF(0, 0, 200, 100), QRectF(), CompositeSourceOver, 1.0,
               false, false, true);
    EXPECT_EQ(canvas.at(5, 50), Red);     // the left column, 20 wide
    EXPECT_EQ(canvas.at(25, 50), Green);
    EXPECT_EQ(canvas.at(100, 5), Blue);   // the top row, 10 high
    EXPECT_EQ(canvas.at(100, 15), Green);

    // A default QRectF stands for the whole picture, but a source with just one side of zero is a
    // real, empty tile. Stepping by its width or height would never advance, so nothing may be
    // drawn.
    for (QRectF source : {QRectF(0, 0, 0, 10), QRectF(0, 0, 10, 0)}) {
        Canvas empty(50, 50);
        drawInRect(*markedTile(10, 10), empty.painter, QRectF(0, 0, 50, 50), source, CompositeSourceOver, 1.0,
                   true, true, true);
        EXPECT_EQ(empty.at(25, 25), White);
    }
}

namespace {
// Red, Blue / Green, Black: raster row 0 on top.
ImagePtr checker2x2() {
    QImage raster(2, 2, QImage::Format_RGB888);
    raster.setPixel(0, 0, Red);
    raster.setPixel(1, 0, Blue);
    raster.setPixel(0, 1, Green);
    raster.setPixel(1, 1, qRgb(0, 0, 0));
    return pictureOf(raster);
}
}  // namespace

TEST(ImageDrawing, ManySmallTilesFillTheScreenAsOnePattern) {
    // The expectation lambdas capture this by reference, so it has to live as long as the table of
    // cases.
    const QImage checker = checker2x2()->representations().front()->bitmap();
    // Canvas rows count from the top; the painter's y axis points up, 1080 high.
    struct Case {
        const char* name;
        ImagePtr picture;
        bool centered;
        double fraction;
        // Gives the colour due at a canvas column and row. Centred, 961 tiles of 2 points span
        // 1922 and start at (1920 - 1922) / 2 = -1, so canvas column 0 shows tile column 1, hence
        // the + 1.
        std::function<QRgb(int column, int row)> expected;
    } cases[] = {
        {"1x1", solid(1, 1, Red), false, 1.0, [](int, int) { return Red; }},
        {"1x1 at half strength", solid(1, 1, Red), false, 0.5, [](int, int) { return qRgb(255, 128, 128); }},
        // 1080 is even, so each tile's top row lands on an even canvas row.
        {"2x2", checker2x2(), false, 1.0, [&](int c, int r) { return checker.pixel(c % 2, r % 2); }},
        // 961 tiles each way put one in the middle: they start one point before the edges.
        {"2x2 centred", checker2x2(), true, 1.0,
         [&](int c, int r) { return checker.pixel((c + 1) % 2, (r + 1) % 2); }},
        {"2x2 flipped", [] { auto p = checker2x2(); p->setFlipped(true); return p; }(), false, 1.0,
         [&](int c, int r) { return checker.pixel(c % 2, (r + 1) % 2); }},
    };
    for (const Case& c : cases) {
        Canvas canvas(1920, 1080);
        // With the 1 x 1 picture this is over two million tiles, far too many to draw singly
        // within reasonable time.
        drawInRect(*c.picture, canvas.painter, QRectF(0, 0, 1920, 1080), QRectF(), CompositeSourceOver, c.fraction,
                   true, true, c.centered);
        canvas.painter.end();
        int wrong = 0;
        QString first;
        for (int r = 0; r < 1080; ++r) {
            // The canvas has 32 bits per pixel, so a row can be read as QRgb values directly,
            // which is much quicker than two million calls to pixel().
            const QRgb* line = reinterpret_cast<const QRgb*>(canvas.image.constScanLine(r));
            for (int col = 0; col < 1920; ++col) {
                const QRgb got = line[col] | 0xFF000000u, want = c.expected(col, r) | 0xFF000000u;
                // One level of difference per channel is allowed for rounding in the blending, as
                // at half strength, where 127.5 may go either way.
                const bool close = std::abs(qRed(got) - qRed(want)) <= 1 && std::abs(qGreen(got) - qGreen(want)) <= 1 &&
                                   std::abs(qBlue(got) - qBlue(want)) <= 1;
                // Counts the wrong pixels but keeps only the first one for the message, instead of
                // reporting each on its own.
                if (!close && wrong++ == 0) first = QStringLiteral("%1,%2: %3").arg(col).arg(r).arg(got, 8, 16);
            }
        }
        EXPECT_EQ(wrong, 0) << c.name << ", first at " << first.toStdString();
    }
}

TEST(ImageDrawing, OneColourTilesPaintWhatTheirPatternPaints) {
    // Tiles of one colour over a translucent canvas, sample for sample as a fill with
    // the picture as its pattern, wherever a pixel is partly covered or blended.
    const QColor reddish(200, 40, 40), seeThrough(200, 40, 40, 120);
    struct Case {
        const char* name;
        QColor colour;
        QSize pictureSize;
        QRectF rect;  // whole tiles, so the tiles cover it exactly
        bool antialias;
        double fraction;
        std::function<void(QPainter&)> setUp;
    } cases[] = {
        {"whole pixels", reddish, {1, 1}, {10, 5, 150, 90}, true, 1.0, {}},
        {"fractional edges", reddish, {1, 1}, {10.3, 5.7, 150, 90}, true, 1.0, {}},
        {"fractional edges, aliased", reddish, {1, 1}, {10.3, 5.7, 150, 90}, false, 1.0, {}},
        {"3x2 of one colour, scaled", reddish, {3, 2}, {10, 6, 150, 90}, true, 1.0,
         [](QPainter& p) { p.scale(1.25, 1.1); }},
        {"rotated", reddish, {1, 1}, {30, 20, 120, 60}, true, 1.0, [](QPainter& p) { p.rotate(12); }},
        {"clipped by an ellipse around the tiles", reddish, {1, 1}, {10, 5, 150, 90}, true, 1.0,
         [](QPainter& p) {
             QPainterPath ellipse;
             ellipse.addEllipse(QRectF(0, 0, 170, 100));
             p.setClipPath(ellipse);
         }},
        {"half strength", reddish, {1, 1}, {10, 5, 150, 90}, true, 0.5, {}},
        {"translucent", seeThrough, {1, 1}, {10.3, 5.7, 150, 90}, true, 1.0, {}},
    };
    for (const Case& c : cases) {
        QImage raster(c.pictureSize, c.colour.alpha() == 255 ? QImage::Format_RGB888
                                                             : QImage::Format_RGBA8888_Premultiplied);
        raster.fill(c.colour);
        const ImagePtr picture = pictureOf(raster);
        // The pattern is the display copy, not the stored raster, so both routes start from pixels
        // in the same format.
        const QImage pattern = picture->representations().front()->displayBitmap();
        QImage tiled(200, 120, QImage::Format_ARGB32_Premultiplied);
        // A translucent ground makes errors in the resulting alpha visible, not just errors in
        // colour.
        tiled.fill(QColor(30, 160, 90, 100));
        // The images share their pixels until one of them is painted on, so both start from the
        // same ground.
        QImage filled = tiled;
        for (QImage* target : {&tiled, &filled}) {
            QPainter painter(target);
            painter.setRenderHint(QPainter::Antialiasing, c.antialias);
            useYUpCoordinates(painter, target->height());
            // Runs after the y-up setup, so the scale, rotation or clip applies in the same
            // coordinates as the rectangle. Cases without a setup hold an empty function, which
            // must not be called.
            if (c.setUp) c.setUp(painter);
            if (target == &tiled) {
                drawInRect(*picture, painter, c.rect, QRectF(), CompositeSourceOver, c.fraction, true, true, false);
            } else {
                painter.setOpacity(c.fraction);
                // The brush's pattern starts at the origin and not at the rectangle's corner. With
                // a single colour that offset cannot show, which makes this a fair reference.
                painter.fillRect(c.rect, QBrush(pattern));
            }
        }
        // Exact equality, so covering the tiles by some shortcut must not change even the partly
        // covered edge pixels.
        EXPECT_TRUE(tiled == filled) << c.name;
    }
}

TEST(ImageDrawing, APatternOfTilesLooksLikeTheTilesDrawnOneByOne) {
    // 25 by 25 tiles of 10 points, centred in 240: they start at -5.
    for (double fraction : {1.0, 0.6}) {
        const ImagePtr tile = markedTile(10, 10);
        Canvas tiled(240, 240), oneByOne(240, 240);
        drawInRect(*tile, tiled.painter, QRectF(0, 0, 240, 240), QRectF(), CompositeSourceOver, fraction, true, true,
                   true);
        // The loops run from -5 to 235 in steps of 10, 25 positions each way or 625 single tiles.
        // They touch without overlapping, so at fraction 0.6 no pixel is blended twice.
        for (int x = -5; x < 240; x += 10)
            for (int y = -5; y < 240; y += 10)
                drawInRect(*tile, oneByOne.painter, QRectF(x, y, 10, 10), QRectF(), CompositeSourceOver, fraction);
        tiled.painter.end();
        oneByOne.painter.end();
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x) {
                const QRgb a = tiled.image.pixel(x, y), b = oneByOne.image.pixel(x, y);
                // Differences of one level are accepted, since the two routes may round their
                // blending differently.
                if (std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1 ||
                    std::abs(qBlue(a) - qBlue(b)) > 1)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "fraction " << fraction;
    }
}

TEST(ImageDrawing, TilesFarSmallerThanTheirCoordinatesEnd) {
    // Near 1e16 neighbouring doubles are 2 apart, so adding 0.001 or even 0.5 to x gives x again.
    // A loop bounded only by x reaching the far edge would not end.
    struct Case {
        const char* name;
        double tile;
        QRectF rect;
        bool fillsCanvas;
    } cases[] = {
        // Each of these would loop for ever if the step were trusted to move x.
        {"1e-3 at 1e16, wide", 1e-3, {1e16, 0, 1920, 1080}, false},
        {"1e-3 at 1e16, narrow", 1e-3, {1e16, 0, 4, 1}, false},
        {"0.5 at 1e16, a few tiles", 0.5, {1e16, 0, 2, 1}, false},
        // Tiles across the whole canvas from far away, anchored near it: the picture's colour.
        {"1e-3 from -1e16", 1e-3, {-1e16, -1e16, 2e16, 2e16}, true},
        {"1e-3 over the canvas", 1e-3, {0, 0, 64, 32}, true},
    };
    for (const Case& c : cases) {
        const ImagePtr picture = solid(2, 2, Red);
        // Two pixels shrink to a fraction of a point. Over the 64 x 32 canvas tiles of 0.001 would
        // need 64000 x 32000, about two billion single drawings, so the area has to be filled in
        // another way.
        picture->setSize(QSizeF(c.tile, c.tile));
        Canvas canvas(64, 32);
        drawInRect(*picture, canvas.painter, c.rect, QRectF(), CompositeSourceOver, 1.0, true, true, false);
        // Rectangles that start at 1e16 lie far right of the canvas and must leave it white. The
        // one from -1e16 reaches over the canvas and has to colour it.
        EXPECT_EQ(canvas.at(32, 16), c.fillsCanvas ? Red : White) << c.name;
    }
}

TEST(ImageDrawing, FlippedPicturesDrawUpsideDownWithOrWithoutTransparency) {
    // The picture's own flag and the argument cancel each other: one of them turns the picture
    // over, both together leave it upright.
    struct Case {
        bool alpha;
        bool flippedFlag;
        bool flipArgument;
        bool redAtBottom;
    } cases[] = {
        {false, false, false, false}, {false, true, false, true}, {true, false, false, false},
        {true, true, false, true},    {false, false, true, true}, {true, false, true, true},
        {true, true, true, false},
    };
    for (const Case& c : cases) {
        const ImagePtr picture = redOverBottom(40, 40, c.alpha);
        picture->setFlipped(c.flippedFlag);
        std::string name = std::string(c.alpha ? "alpha" : "opaque") + (c.flippedFlag ? " flipped" : "") +
                           (c.flipArgument ? " flip" : "");
        Canvas tiled(40, 40), scaled(40, 40);
        // The same flip is reached by two routes, a separate function here and an argument of the
        // scaled drawing below, and both are held to the same result.
        if (!c.flipArgument)
            drawInRect(*picture, tiled.painter, QRectF(0, 0, 40, 40), QRectF(), CompositeSourceOver, 1.0, false,
                       false, true);
        else
            drawFlippedInRect(*picture, tiled.painter, QRectF(0, 0, 40, 40), CompositeSourceOver);
        drawScaledInRect(*picture, scaled.painter, QRectF(0, 0, 40, 40), c.flipArgument, CompositeSourceOver);
        for (Canvas* canvas : {&tiled, &scaled}) {
            // Rows 10 and 30 lie in the middle of the two halves, away from the edge where colours
            // might blend.
            EXPECT_EQ(canvas->at(20, c.redAtBottom ? 30 : 10), Red) << name;
            EXPECT_EQ(canvas->at(20, c.redAtBottom ? 10 : 30), c.alpha ? White : Blue) << name;
        }
    }
}

TEST(ImageDrawing, SourceRectIsInPicturePointsWithYUp) {
    // The picture is twice as many pixels as points; the upper half in points is red.
    QImage raster(40, 40, QImage::Format_RGB888);
    raster.fill(Blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) raster.setPixel(x, y, Red);
    const ImagePtr picture = pictureOf(raster);
    // Two pixels per point: the source rectangle from y = 10 to 20 covers raster rows 0 to 19, the
    // red half. Taken as pixels or counted from the top it would bring in blue.
    picture->setSize(QSizeF(20, 20));
    Canvas canvas(30, 30);
    drawInRect(*picture, canvas.painter, QRectF(0, 0, 30, 30), QRectF(0, 10, 20, 10), CompositeSourceOver, 1.0);
    for (int y : {1, 15, 28}) EXPECT_EQ(canvas.at(15, y), Red) << y;
}

TEST(ImageDrawing, CrossFadeShowsTheFractionOfTheNewPicture) {
    Canvas canvas(64, 48);
    drawCenteredInRect(*solid(64, 48, Red), canvas.painter, QRectF(0, 0, 64, 48), QRectF(), CompositeSourceOver, 1.0);
    drawInRect(*solid(32, 24, Blue), canvas.painter, QRectF(0, 0, 64, 48), QRectF(), CompositeSourceOver, 0.25, false,
               false, true);
    const QRgb pixel = canvas.at(30, 20);
    // A quarter of blue over red leaves 255 * 0.75 = 191 of red and adds 255 * 0.25 = 64 of blue.
    EXPECT_NEAR(qRed(pixel), 191, 2);
    EXPECT_NEAR(qBlue(pixel), 64, 2);
    EXPECT_EQ(qGreen(pixel), 0);
}

TEST(ImageDrawing, OperationsAndBestRepresentation) {
    Canvas canvas(20, 20);
    drawScaledInRect(*solid(4, 4, Red), canvas.painter, QRectF(0, 0, 20, 20), false, CompositeClear);
    canvas.painter.end();
    // Read from the image directly because at() would hide the cleared alpha. The picture's red
    // plays no part: clearing removes whatever it covers.
    EXPECT_EQ(qAlpha(canvas.image.pixel(10, 10)), 0);

    // The representation with the most pixels is drawn, upright whatever the flipped flag says.
    const ImagePtr picture = solid(2, 2, Blue);
    QImage larger(8, 8, QImage::Format_RGB888);
    larger.fill(Red);
    // Marks the last raster row, so the test can tell an upright drawing from a flipped one.
    for (int x = 0; x < 8; ++x) larger.setPixel(x, 7, Green);
    picture->addRepresentation(ImageRep::makeBitmap(larger));
    picture->setFlipped(true);
    Canvas best(8, 8);
    // The 8 x 8 raster is chosen over the 2 x 2 one, so red shows and not blue. Row 7 is green at
    // the bottom although the flag is set: this function ignores it.
    EXPECT_TRUE(drawBestRepresentationInRect(*picture, best.painter, QRectF(0, 0, 8, 8)));
    EXPECT_EQ(best.at(4, 0), Red);
    EXPECT_EQ(best.at(4, 7), Green);

    Image empty(QSizeF(10, 10));
    Canvas none(8, 8);
    // Without representations this reports false, and the scaled drawing below simply leaves the
    // canvas as it was.
    EXPECT_FALSE(drawBestRepresentationInRect(empty, none.painter, QRectF(0, 0, 8, 8)));
    drawScaledInRect(empty, none.painter, QRectF(0, 0, 8, 8), false, CompositeSourceOver);
    EXPECT_EQ(none.at(4, 4), White);
}

TEST(ImageDrawing, DisplayCopyIsMadeOncePerChange) {
    const ImagePtr picture = solid(4, 4, Red);
    ImageRep& rep = *picture->representations().front();
    const qint64 first = rep.displayBitmap().cacheKey();
    // The packed raster is converted to a 32-bit format for painting, and the cache key shows that
    // a second request returns the same copy.
    EXPECT_EQ(rep.displayBitmap().format(), QImage::Format_RGB32);
    EXPECT_EQ(rep.displayBitmap().cacheKey(), first);
    rep.bitmap().setPixel(1, 1, Blue);  // a filter writing in place
    // The write went to the stored raster, not to the copy. Unless the copy were made anew, the
    // screen would go on showing the old pixels.
    EXPECT_NE(rep.displayBitmap().cacheKey(), first);
    EXPECT_EQ(rep.displayBitmap().pixel(1, 1), Blue);

    QImage alpha(4, 4, QImage::Format_RGBA8888_Premultiplied);
    alpha.fill(Qt::transparent);
    EXPECT_EQ(ImageRep::makeBitmap(alpha)->displayBitmap().format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(ImageDrawing, APreparedDisplayCopyIsReducedForALargePictureAndDrawnWithoutConversion) {
    // 40 x 24: left half red, right half blue, so a reduced copy keeps the edge.
    QImage raster(40, 24, QImage::Format_RGB888);
    raster.fill(Blue);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 20; ++x) raster.setPixel(x, y, Red);
    struct Case {
        const char* what;
        QSizeF target;
        QSize prepared;
    };
    const Case cases[] = {
        {"four times the target along the tighter axis", {10, 6}, {10, 6}},
        {"a factor of 2.5 reduces by 2", {16, 9}, {20, 12}},
        {"less than twice the target keeps every pixel", {30, 20}, {40, 24}},
        {"a larger target keeps every pixel", {80, 48}, {40, 24}},
        {"no target keeps every pixel", {}, {40, 24}},
    };
    for (const Case& c : cases) {
        const ImagePtr picture = pictureOf(raster);
        const ImageRep& rep = *picture->representations().front();
        // An empty size means that nothing has been prepared yet.
        EXPECT_TRUE(rep.preparedDisplaySize().isEmpty()) << c.what;
        rep.prepareDisplayBitmap(c.target);
        // The reduction is a whole factor, the smaller ratio rounded down, so the copy does not
        // fall below the target. For 16 x 9 the ratios are 2.5 and 2.67, which gives 2 and 20 x
        // 12; for 30 x 20 they are 1.33 and 1.2, so nothing is reduced.
        EXPECT_EQ(rep.preparedDisplaySize(), c.prepared) << c.what;
        const QImage& display = rep.displayBitmap();
        EXPECT_EQ(display.size(), c.prepared) << c.what;
        EXPECT_EQ(display.format(), QImage::Format_RGB32) << c.what;
        EXPECT_EQ(display.pixel(0, 0), Red) << c.what;
        EXPECT_EQ(display.pixel(display.width() - 1, display.height() - 1), Blue) << c.what;
        // Drawn at the picture's own size, the reduced copy fills the same rect.
        Canvas canvas(40, 24);
        drawInRect(*picture, canvas.painter, QRectF(0, 0, 40, 24), QRectF(), CompositeSourceOver, 1.0);
        EXPECT_EQ(canvas.at(2, 12), Red) << c.what;
        EXPECT_EQ(canvas.at(37, 12), Blue) << c.what;
        EXPECT_EQ(rep.displayBitmap().cacheKey(), display.cacheKey()) << c.what;  // nothing converted again
    }

    // Blocks are averaged, transparency with them.
    QImage halves(4, 2, QImage::Format_RGBA8888_Premultiplied);
    halves.fill(Qt::transparent);
    // Only the top two pixels of the left 2 x 2 block are red, the other two stay clear.
    for (int x = 0; x < 2; ++x) halves.setPixelColor(x, 0, QColor(255, 0, 0));
    // The factor is 2 both ways. The left block sums to 2 * 255 = 510 in red and in alpha; divided
    // by 4 that is 127.5, stored as 127. The right block is clear and stays at 0.
    const QImage averaged = ImageRep::makeDisplayBitmap(halves, QSizeF(2, 1));
    ASSERT_EQ(averaged.size(), QSize(2, 1));
    EXPECT_EQ(averaged.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(averaged.pixel(0, 0), qRgba(127, 0, 0, 127));  // red over half the block, premultiplied
    EXPECT_EQ(qAlpha(averaged.pixel(1, 0)), 0);

    // A raster changed in place after the preparation is converted again, whole.
    const ImagePtr picture = pictureOf(raster);
    ImageRep& rep = *picture->representations().front();
    rep.prepareDisplayBitmap(QSizeF(10, 6));
    rep.bitmap().setPixel(39, 0, Green);
    // Asking for the writable raster drops the prepared copy together with its target, so the next
    // display copy has the full 40 x 24 pixels.
    EXPECT_TRUE(rep.preparedDisplaySize().isEmpty());
    EXPECT_EQ(rep.displayBitmap().size(), QSize(40, 24));
    EXPECT_EQ(rep.displayBitmap().pixel(39, 0), Green);
}

TEST(ImageDrawing, ALeanDisplayKeepsNoSecondCopyOfARasterDrawnAtAboutItsOwnSize) {
    // 40 x 24: left half red, right half blue.
    QImage raster(40, 24, QImage::Format_RGB888);
    raster.fill(Blue);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 20; ++x) raster.setPixel(x, y, Red);
    struct Case {
        const char* what;
        QSizeF target;
        QSize prepared;
        bool itself;  // the raster is drawn as it is, no copy kept
    };
    const Case cases[] = {
        {"four times the target is reduced", {10, 6}, {10, 6}, false},
        {"less than twice the target is drawn as it is", {30, 20}, {40, 24}, true},
        {"a larger target draws it as it is", {80, 48}, {40, 24}, true},
        {"no target draws it as it is", {}, {40, 24}, true},
    };
    for (const Case& c : cases) {
        const ImagePtr picture = pictureOf(raster);
        ImageRep& rep = *picture->representations().front();
        // Unlike prepareDisplayBitmap, this accepts painting straight from the packed raster when
        // no reduction is due, and so saves the memory of a second copy.
        rep.prepareLeanDisplay(c.target);
        EXPECT_EQ(rep.preparedDisplaySize(), c.prepared) << c.what;
        // Compared before the write below, which changes the raster's key.
        EXPECT_EQ(rep.displayBitmap().cacheKey() == rep.bitmap().cacheKey(), c.itself) << c.what;
        Canvas canvas(40, 24);
        drawInRect(*picture, canvas.painter, QRectF(0, 0, 40, 24), QRectF(), CompositeSourceOver, 1.0);
        EXPECT_EQ(canvas.at(2, 12), Red) << c.what;
        EXPECT_EQ(canvas.at(37, 12), Blue) << c.what;
        // A write to the raster ends it: the next drawing converts the new pixels.
        rep.bitmap().setPixel(39, 0, Green);
        // The write ends the lean state as well, so the case has to count as unprepared until a
        // new preparation.
        EXPECT_TRUE(rep.preparedDisplaySize().isEmpty()) << c.what;
        EXPECT_EQ(rep.displayBitmap().pixel(39, 0), Green) << c.what;
    }

    // A large raster keeps no copy of its size whatever happens: drawn at its own size,
    // drawn with nothing prepared (a filter changed it), drawn many times in a row (a
    // cross-fade). A small one drawn many times in a row is converted once for all of them.
    QImage large(4096, 1025, QImage::Format_RGB888);
    // 4096 * 1025 is 4198400 pixels. If the constant were raised beyond that, the raster would
    // count as small and the checks below would no longer test the large case. The product is
    // widened to 64 bits before multiplying.
    ASSERT_GT(qint64(large.width()) * large.height(), ImageRep::MaxPixelsDrawnAsTheyAre);
    large.fill(Red);
    const ImagePtr big = pictureOf(large);
    const ImageRep& rep = *big->representations().front();
    rep.prepareLeanDisplay(QSizeF(4096, 1025));
    EXPECT_EQ(rep.preparedDisplaySize(), QSize(4096, 1025));
    EXPECT_EQ(rep.displayBitmap().cacheKey(), rep.bitmap().cacheKey());
    // Repeated drawing would be a reason to convert once and reuse the result, but for a large
    // raster avoiding the second copy takes precedence.
    rep.setDrawnRepeatedly(true);
    EXPECT_EQ(rep.displayBitmap().cacheKey(), rep.bitmap().cacheKey());
    rep.setDrawnRepeatedly(false);
    // The object itself is not const, only this reference to it, so writing through the cast is
    // allowed. It takes the writable route, which discards the preparation.
    const_cast<ImageRep&>(rep).bitmap().setPixel(0, 0, Green);
    // Even with nothing prepared a large raster is used directly, where a small one would be
    // converted.
    EXPECT_EQ(rep.displayBitmap().cacheKey(), rep.bitmap().cacheKey());
    Canvas canvas(64, 16);
    drawInRect(*big, canvas.painter, QRectF(0, 0, 64, 16), QRectF(), CompositeSourceOver, 1.0);
    EXPECT_EQ(canvas.at(32, 8), Red);

    const ImagePtr small = pictureOf(raster);
    const ImageRep& few = *small->representations().front();
    few.prepareLeanDisplay(QSizeF(40, 24));
    // By its size this raster would be drawn as it is, like the unreduced cases above. Announcing
    // repeated drawing makes the conversion worthwhile, so the display copy is 32-bit.
    few.setDrawnRepeatedly(true);
    EXPECT_EQ(few.displayBitmap().format(), QImage::Format_RGB32);
}

TEST(ImageDrawing, ShadowIsDrawnBelowOnScreenOnly) {
    Canvas canvas(60, 60);
    // The result tells whether a shadow was really drawn, not whether the picture was: the plain
    // call further down returns false as well.
    EXPECT_TRUE(drawScaledInRectWithShadow(*solid(20, 20, Red), canvas.painter, QRectF(20, 20, 20, 20), false,
                                           CompositeSourceOver, true));
    EXPECT_EQ(canvas.at(30, 30), Red);
    // Offset two points down: darker just below the picture than just above it.
    const int below = qRed(canvas.at(30, 41)), above = qRed(canvas.at(30, 18));
    EXPECT_LT(below, 200);
    EXPECT_LT(below, above);
    // Far from the picture the canvas is untouched, so the blur has to end within that distance.
    EXPECT_EQ(canvas.at(30, 2), White);
    EXPECT_EQ(canvas.at(2, 30), White);

    Canvas plain(60, 60);
    EXPECT_FALSE(drawScaledInRectWithShadow(*solid(20, 20, Red), plain.painter, QRectF(20, 20, 20, 20), false,
                                            CompositeSourceOver, false));
    EXPECT_EQ(plain.at(30, 41), White);

    // Printing (here into a PDF) never gets the shadow.
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter printer(&writer);
    EXPECT_FALSE(isDrawingToScreen(printer));
    // A shadow is passed in explicitly here, so the false result comes from the painter's device
    // and not from a missing shadow.
    EXPECT_FALSE(drawScaledInRect(*solid(20, 20, Red), printer, QRectF(20, 20, 20, 20), false, CompositeSourceOver,
                                  1.0, imageShadow()));
    printer.end();
}

}  // namespace image_drawing_test
