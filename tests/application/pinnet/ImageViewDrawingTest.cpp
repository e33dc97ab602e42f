// The picture view drawn offscreen into a QImage: cross-fades, flipping, rotation, the
// replay frame number, disabled drawing and the minimized pinnet's picture; and the
// window size a rotated view needs.
#include "ImageViewTestAccess.h"
#include "pinnet/ImageView.h"

#include "support/OffscreenApplication.h"

#include <QGuiApplication>

#include "images/ImageDrawing.h"
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <tuple>

using namespace glimmerdeck;
using orvel::ImagePtr;

namespace image_view_drawing_test {

const QRgb Red = qRgb(200, 30, 60), Blue = qRgb(20, 120, 220), Green = qRgb(0, 255, 0);

// Fonts need a GUI application; the offscreen platform needs no display. Other tests
// of the program need widgets: one application for all.
void ensureGuiApplication() { fixtures::ensureOffscreenApplication(); }

ImagePtr pictureOf(const QImage& raster) {
    auto image = std::make_shared<orvel::Image>(QSizeF(raster.size()));
    image->addRepresentation(orvel::ImageRep::makeBitmap(raster));
    return image;
}

ImagePtr solid(int width, int height, QRgb colour) {
    QImage raster(width, height, QImage::Format_RGB888);
    raster.fill(colour);
    return pictureOf(raster);
}

// Top rows in the first colour, bottom rows in the second (rows counted from the top).
ImagePtr topAndBottom(int width, int height, QColor top, QColor bottom) {
    QImage raster(width, height, QImage::Format_RGBA8888_Premultiplied);
    raster.fill(bottom);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width; ++x) raster.setPixelColor(x, y, top);
    return pictureOf(raster);
}

struct Clock {
    std::shared_ptr<double> seconds = std::make_shared<double>(500.0);
    ImageView::Clock clock() const {
        auto s = seconds;
        return [s] { return *s; };
    }
};

std::shared_ptr<ImageView> viewOf(ImagePtr picture, QSizeF size, const Clock& clock, double fadeDuration = 1.0,
                                  bool tileH = false, bool tileV = false) {
    // A local picture: no cache or swap file.
    const orvel::Url file = orvel::Url::fileURLWithPath(QStringLiteral("/nonexistent/picture.png"));
    return ImageView::initWithSize(size, std::move(picture), {}, false, file, file, false, QString(),
                                   QString(), std::nullopt, true, fadeDuration, tileH, tileV, clock.clock());
}

// Runs the event loop until the condition holds or five seconds have passed.
template <class Condition>
bool desktopWait(Condition condition) {
    for (int i = 0; i < 500 && !condition(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

QImage render(ImageView& view, QSize size, QColor background = Qt::transparent) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(background);
    QPainter painter(&out);
    view.paint(painter, QSizeF(size));
    painter.end();
    return out;
}

// Starts a cross-fade to a new picture as an update does.
void fadeTo(ImageView& view, ImagePtr next) {
    std::lock_guard<std::mutex> held(view.imageLock());
    view.setOldImage(view.picture().image(), view.size());
    view.setImage(std::move(next), false);
}

void expectNear(QRgb actual, double r, double g, double b, int tolerance = 2) {
    EXPECT_NEAR(qRed(actual), r, tolerance);
    EXPECT_NEAR(qGreen(actual), g, tolerance);
    EXPECT_NEAR(qBlue(actual), b, tolerance);
}

TEST(ImageViewDrawing, CrossFadeShowsTheNewPictureAtTheFadeFraction) {
    struct Case {
        double duration, elapsed, weight;  // weight of the new picture
        bool finished;
    } cases[] = {
        {1.0, 0.25, 0.25, false},
        {1.0, 0.75, 0.75, false},
        {1.0, 1.0, 1.0, true},
        {2.0, 3.0, 1.0, true},
        {0.0, 0.0, 1.0, true},  // a fade of no duration ends at the first draw
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration * 100 + c.elapsed);
        Clock clock;
        auto view = viewOf(solid(40, 30, Red), QSizeF(40, 30), clock, c.duration);
        fadeTo(*view, solid(40, 30, Blue));
        EXPECT_TRUE(view->isAnimating());
        *clock.seconds += c.elapsed;
        const QImage out = render(*view, QSize(40, 30));
        const double w = c.weight, v = 1 - w;
        expectNear(out.pixel(20, 15), v * qRed(Red) + w * qRed(Blue), v * qGreen(Red) + w * qGreen(Blue),
                   v * qBlue(Red) + w * qBlue(Blue));
        EXPECT_EQ(view->isAnimating(), !c.finished);
        EXPECT_EQ(view->oldImage() == nullptr, c.finished);
    }
}

TEST(ImageViewDrawing, OldPictureKeepsItsSizeCentredAndTilesKeepTheirOwn) {
    // Untiled: the old picture is drawn at the view size it was shown at, centred.
    Clock clock;
    auto view = viewOf(solid(40, 30, Red), QSizeF(40, 30), clock);
    view->setSize(QSizeF(20, 10));
    fadeTo(*view, solid(80, 60, Blue));
    view->setSize(QSizeF(40, 30));
    *clock.seconds += 0.5;
    QImage out = render(*view, QSize(40, 30));
    expectNear(out.pixel(20, 15), 0.5 * (qRed(Red) + qRed(Blue)), 0.5 * (qGreen(Red) + qGreen(Blue)),
               0.5 * (qBlue(Red) + qBlue(Blue)));
    // Outside the old picture only the new one at half strength.
    EXPECT_NEAR(qAlpha(out.pixel(2, 2)), 128, 2);

    // Tiled horizontally: the old 20-pixel tiles and the new 10-pixel tiles each repeat
    // at their own width, so the fade alternates colours tile by tile.
    QImage oldRaster(20, 30, QImage::Format_RGB888), newRaster(10, 30, QImage::Format_RGB888);
    oldRaster.fill(Red);
    newRaster.fill(Blue);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 10; ++x) oldRaster.setPixel(x, y, Green);
        for (int x = 0; x < 5; ++x) newRaster.setPixel(x, y, Green);
    }
    Clock tiledClock;
    auto tiled = viewOf(pictureOf(oldRaster), QSizeF(40, 30), tiledClock, 1.0, true, false);
    fadeTo(*tiled, pictureOf(newRaster));
    *tiledClock.seconds += 0.5;
    out = render(*tiled, QSize(40, 30));
    // Centred tiles: an old one spans 10..30 (green, then red from 20), new ones span
    // 5..15 and 15..25 (green, then blue from their middle).
    const auto half = [](QRgb a, QRgb b, int x) {
        return std::tuple(x, 0.5 * (qRed(a) + qRed(b)), 0.5 * (qGreen(a) + qGreen(b)), 0.5 * (qBlue(a) + qBlue(b)));
    };
    for (const auto& [x, r, g, b] : {half(Green, Blue, 12), half(Green, Green, 17), half(Red, Blue, 22),
                                     half(Red, Green, 17 + 10)}) {
        SCOPED_TRACE(x);
        expectNear(out.pixel(x, 15), r, g, b);
    }
}

TEST(ImageViewDrawing, FlippedPictureWithTransparencyDrawsUpsideDown) {
    Clock clock;
    auto view = viewOf(topAndBottom(20, 20, QColor(Red), Qt::transparent), QSizeF(20, 20), clock);
    QImage out = render(*view, QSize(20, 20));
    EXPECT_EQ(out.pixel(10, 2), Red);
    EXPECT_EQ(qAlpha(out.pixel(10, 17)), 0);

    view->flipPinnet(false);
    EXPECT_TRUE(view->isPinnetFlipped());
    out = render(*view, QSize(20, 20));
    EXPECT_EQ(qAlpha(out.pixel(10, 2)), 0);
    EXPECT_EQ(out.pixel(10, 17), Red);

    // Flipping back with rotation: the upright picture turned half round.
    view->flipPinnet(true);
    EXPECT_EQ(view->rotation(), 180);
    out = render(*view, QSize(20, 20));
    EXPECT_EQ(out.pixel(10, 17), Red);
    view->flipPinnet(true);
    EXPECT_EQ(view->rotation(), 0);
}

TEST(ImageViewDrawing, RotatedViewFillsItsBoundingBox) {
    // Left half red, right half blue; turned 90 degrees counter-clockwise the left
    // half ends at the bottom.
    QImage raster(100, 50, QImage::Format_RGB888);
    raster.fill(Blue);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) raster.setPixel(x, y, Red);
    Clock clock;
    auto view = viewOf(pictureOf(raster), QSizeF(100, 50), clock);
    view->setRotation(90);
    EXPECT_EQ(view->rotation(), 90);
    const QImage out = render(*view, QSize(50, 100));
    EXPECT_EQ(out.pixel(25, 10), Blue);
    EXPECT_EQ(out.pixel(25, 90), Red);
    EXPECT_EQ(out.pixel(2, 50), out.pixel(47, 50));

    // At 45 degrees the corners of the bounding box stay clear.
    auto square = viewOf(solid(100, 100, Red), QSizeF(100, 100), clock);
    square->setRotation(45);
    const QImage turned = render(*square, QSize(142, 142));
    EXPECT_EQ(turned.pixel(71, 71), Red);
    EXPECT_EQ(qAlpha(turned.pixel(3, 3)), 0);
    EXPECT_EQ(turned.pixel(71, 3), Red);
}

TEST(ImageViewDrawing, ReplayFrameNumberSitsAtTheTopLeftCorner) {
    ensureGuiApplication();
    Clock clock;
    auto view = viewOf(solid(120, 80, Red), QSizeF(120, 80), clock);
    ImageViewTestAccess::showReplayFrame(*view, 0);
    const QImage out = render(*view, QSize(120, 80));
    // The white frame's left edge at x = 1 and its top edge at the top row; inside,
    // white text on black.
    EXPECT_EQ(out.pixel(1, 10), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(5, 1), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(5, 0), Red);
    int black = 0, white = 0;
    for (int y = 2; y < 12; ++y) {
        for (int x = 3; x < 8; ++x) {
            const QRgb p = out.pixel(x, y);
            black += p == qRgb(0, 0, 0);
            white += qRed(p) > 200 && qGreen(p) > 200;
        }
    }
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
    // The picture elsewhere, and no number without a replay.
    EXPECT_EQ(out.pixel(100, 60), Red);
    auto plain = viewOf(solid(120, 80, Red), QSizeF(120, 80), clock);
    EXPECT_EQ(render(*plain, QSize(120, 80)).pixel(1, 10), Red);
}

TEST(ImageViewDrawing, DisabledDrawingClearsTheWindow) {
    Clock clock;
    auto view = viewOf(solid(30, 30, Red), QSizeF(30, 30), clock);
    ImageViewTestAccess::setDrawEnabled(*view, false);
    const QImage out = render(*view, QSize(30, 30), QColor(Green));
    EXPECT_EQ(out.pixel(0, 0), 0u);
    EXPECT_EQ(out.pixel(15, 15), 0u);
    EXPECT_EQ(out.pixel(29, 29), 0u);
}

TEST(ImageViewDrawing, MinimizedPictureIsAnUprightThumbnail) {
    Clock clock;
    // 256 x 128 fits as 128 x 64, centred; drawn upright even when the pinnet is flipped.
    auto view = viewOf(topAndBottom(256, 128, QColor(Red), QColor(Blue)), QSizeF(256, 128), clock);
    view->flipPinnet(false);
    const QImage mini = view->miniImage();
    ASSERT_EQ(mini.size(), QSize(128, 128));
    EXPECT_EQ(qAlpha(mini.pixel(64, 20)), 0);
    EXPECT_EQ(mini.pixel(64, 40), Red);
    EXPECT_EQ(mini.pixel(64, 90), Blue);
    EXPECT_EQ(qAlpha(mini.pixel(64, 100)), 0);
    EXPECT_TRUE(view->isPinnetFlipped());

    // A small picture is not enlarged; a running fade shows in it too.
    auto small = viewOf(solid(32, 32, Red), QSizeF(32, 32), clock);
    fadeTo(*small, solid(32, 32, Blue));
    *clock.seconds += 0.5;
    const QImage fading = small->miniImage();
    EXPECT_EQ(qAlpha(fading.pixel(40, 40)), 0);
    expectNear(fading.pixel(64, 64), 0.5 * (qRed(Red) + qRed(Blue)), 0.5 * (qGreen(Red) + qGreen(Blue)),
               0.5 * (qBlue(Red) + qBlue(Blue)));
}

TEST(ImageViewDrawing, ABigPicturesDisplayFormIsPreparedBeforeItIsShownAndGrowsWithTheView) {
    ensureGuiApplication();
    Clock clock;
    // Left half red, right half blue; the view a quarter of its size.
    QImage raster(400, 300, QImage::Format_RGB888);
    raster.fill(Blue);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x) raster.setPixel(x, y, Red);
    const std::shared_ptr<ImageView> view = viewOf(pictureOf(raster), QSizeF(100, 75), clock);
    auto preparedSize = [&] {
        std::lock_guard<std::mutex> held(view->imageLock());
        return orvel::bestRepresentation(*view->picture().image())->preparedDisplaySize();
    };
    EXPECT_EQ(preparedSize(), QSize(100, 75));  // made by the thread that made the view

    // A new picture is prepared by the update step before it is installed.
    view->refresher().updateHandler(pictureOf(raster.copy()));
    EXPECT_EQ(preparedSize(), QSize(100, 75));

    // A view grown past the prepared form draws the smaller one at once and gets a
    // larger one from a worker.
    view->setSize(QSizeF(300, 225));
    QImage shown = render(*view, QSize(300, 225));
    EXPECT_EQ(shown.pixel(20, 100), Red);
    EXPECT_EQ(shown.pixel(280, 100), Blue);
    EXPECT_TRUE(desktopWait([&] { return preparedSize().width() >= 300; }));
    EXPECT_EQ(preparedSize(), QSize(400, 300));
    shown = render(*view, QSize(300, 225));
    EXPECT_EQ(shown.pixel(149, 100), Red);
    EXPECT_EQ(shown.pixel(151, 100), Blue);

    // A tiled view draws tiles at the picture's own size: every pixel is prepared.
    const std::shared_ptr<ImageView> tiled = viewOf(pictureOf(raster), QSizeF(100, 75), clock, 1.0, true, false);
    std::lock_guard<std::mutex> held(tiled->imageLock());
    EXPECT_EQ(orvel::bestRepresentation(*tiled->picture().image())->preparedDisplaySize(), QSize(400, 300));
}

TEST(ImageViewDrawing, APictureShownAtItsOwnSizeKeepsOneCopyOfItsPixels) {
    ensureGuiApplication();
    Clock clock;
    QImage raster(640, 480, QImage::Format_RGB888);
    raster.fill(Blue);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 320; ++x) raster.setPixel(x, y, Red);
    const std::shared_ptr<ImageView> view = viewOf(pictureOf(raster), QSizeF(640, 480), clock, 0.0);
    // Whether the picture shown is drawn from its own raster, with no copy kept beside it.
    auto drawnItself = [&] {
        std::lock_guard<std::mutex> held(view->imageLock());
        const orvel::ImageRepPtr rep = orvel::bestRepresentation(*view->picture().image());
        return rep->displayBitmap().cacheKey() == rep->bitmap().cacheKey();
    };
    EXPECT_TRUE(drawnItself());  // as made by the thread that made the view
    view->refresher().updateHandler(pictureOf(raster.copy()));
    EXPECT_TRUE(drawnItself());  // as the update step installed it
    const QImage shown = render(*view, QSize(640, 480));
    EXPECT_EQ(shown.pixel(310, 240), Red);
    EXPECT_EQ(shown.pixel(330, 240), Blue);
    EXPECT_TRUE(drawnItself());
}

TEST(ImageViewDrawing, ACrossFadeConvertsEachPictureOnceAndThePictureShownKeepsOneCopyAfter) {
    ensureGuiApplication();
    const struct {
        QImage::Format format, fast;
    } cases[] = {{QImage::Format_RGB888, QImage::Format_RGB32},
                 {QImage::Format_RGBA8888_Premultiplied, QImage::Format_ARGB32_Premultiplied}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        Clock clock;
        QImage red(640, 480, c.format), blue(640, 480, c.format);
        red.fill(QColor(Red));
        blue.fill(QColor(Blue));
        const std::shared_ptr<ImageView> view = viewOf(pictureOf(red), QSizeF(640, 480), clock);
        fadeTo(*view, pictureOf(blue));
        *clock.seconds += 0.5;
        auto display = [&](const ImagePtr& picture) {
            std::lock_guard<std::mutex> held(view->imageLock());
            const orvel::ImageRepPtr rep = orvel::bestRepresentation(*picture);
            return std::pair(rep->displayBitmap(), rep->bitmap().cacheKey());
        };
        QImage shown = render(*view, QSize(640, 480));
        expectNear(shown.pixel(320, 240), (qRed(Red) + qRed(Blue)) / 2.0, (qGreen(Red) + qGreen(Blue)) / 2.0,
                   (qBlue(Red) + qBlue(Blue)) / 2.0);
        // Both pictures are drawn on every frame: from copies in the painter's format,
        // made at the first frame and used by the next.
        const ImagePtr old = view->oldImage(), next = view->picture().image();
        const QImage oldDisplay = display(old).first, nextDisplay = display(next).first;
        EXPECT_EQ(oldDisplay.format(), c.fast);
        EXPECT_EQ(nextDisplay.format(), c.fast);
        render(*view, QSize(640, 480));
        EXPECT_EQ(display(old).first.cacheKey(), oldDisplay.cacheKey());
        EXPECT_EQ(display(next).first.cacheKey(), nextDisplay.cacheKey());

        // After the fade the picture shown is drawn from its own raster again.
        *clock.seconds += 1.0;
        shown = render(*view, QSize(640, 480));
        EXPECT_EQ(shown.pixel(320, 240), Blue);
        EXPECT_EQ(view->oldImage(), nullptr);
        const auto [after, rasterKey] = display(next);
        EXPECT_EQ(after.cacheKey(), rasterKey);
    }
}

TEST(ImageViewGeometry, WindowSizeForAngle) {
    struct Case {
        QSizeF size;
        double angle;
        QSizeF window;
    } cases[] = {
        {{100, 100}, 45, {141.4213562, 141.4213562}},
        {{200, 100}, 90, {100, 200}},
        {{200, 100}, 180, {200, 100}},
        {{200, 100}, 270, {100, 200}},
        {{200, 100}, 0, {200, 100}},
        {{100, 50}, 30, {100 * 0.8660254 + 50 * 0.5, 100 * 0.5 + 50 * 0.8660254}},
    };
    Clock clock;
    auto view = viewOf(solid(10, 10, Red), QSizeF(10, 10), clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const QSizeF window = view->adaptSize(c.size, c.angle);
        EXPECT_NEAR(window.width(), c.window.width(), 1e-6);
        EXPECT_NEAR(window.height(), c.window.height(), 1e-6);
        // The rotated view starts at the window's corner.
        EXPECT_GE(view->frameOrigin().x(), -1e-9);
        EXPECT_GE(view->frameOrigin().y(), -1e-9);
    }
}

TEST(ImageViewGeometry, AnyAngleComesIntoOneTurnInOneStep) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double angle;
        double expected;  // NaN: anywhere in [0, 360)
    } cases[] = {
        {720, 0},     {-90, 270},    {1e9, 280},    {1e12, 280},   {-1e-300, 0},
        {1e300, NAN}, {-1e19, NAN},  {2.5e18, NAN}, {NAN, 0},      {inf, 0},
        {-inf, 0},    {359.75, 359.75},
    };
    for (const Case& c : cases) {
        const double turned = normalizedAngle(c.angle);
        EXPECT_GE(turned, 0) << c.angle;
        EXPECT_LT(turned, 360) << c.angle;
        if (!std::isnan(c.expected)) {
            EXPECT_EQ(turned, c.expected) << c.angle;
        }
    }
    // Every geometry change passes through it: a state's huge angle is taken at once.
    Clock clock;
    auto view = viewOf(solid(10, 10, Red), QSizeF(40, 20), clock);
    view->setRotation(1e300);
    EXPECT_GE(view->rotation(), 0);
    EXPECT_LT(view->rotation(), 360);
}

TEST(ImageViewGeometry, AnglesComeIntoOneTurn) {
    const std::pair<double, double> cases[] = {{-90, 270}, {720, 0}, {360, 0}, {-450, 270}, {45, 45}, {359.5, 359.5}};
    Clock clock;
    auto view = viewOf(solid(10, 10, Red), QSizeF(40, 20), clock);
    for (const auto& [angle, expected] : cases) {
        view->setRotation(angle);
        EXPECT_EQ(view->rotation(), expected) << angle;
        // Rotating keeps the size.
        EXPECT_EQ(view->size(), QSizeF(40, 20));
    }
}

}  // namespace image_view_drawing_test
