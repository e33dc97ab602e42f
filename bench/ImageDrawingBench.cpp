// One 1920 x 1080 cross-fade frame as the picture view paints it (the old picture
// centred at full strength, the new one scaled over it at half strength) through our
// drawing path, beside a bare QPainter::drawImage of the same pictures in the same
// run. The pictures are in the formats decoding leaves them (RGB888 opaque,
// RGBA8888 premultiplied with transparency); our path draws from the display copy
// it keeps per raster. A bare draw of copies already in the fast format shows what
// is left of our overhead. The target is a window backing store's format.
//
// Then a 1 x 1 picture (a server's error GIF) tiled over the same 1920 x 1080 frame:
// our tiled draw beside QPainter::drawTiledPixmap of the same picture into the same rect.
#include "interface/ImageDrawing.h"

#include "CameraPicture.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

using namespace orvel;

namespace {

constexpr int Width = 1920, Height = 1080;

QImage decodedPicture(bool alpha, std::uint32_t seed) {
    return bench::cameraPicture(Width, Height, alpha, seed)
        .convertToFormat(alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888);
}

ImagePtr pictureOf(const QImage& raster) {
    auto image = std::make_shared<Image>(QSizeF(raster.size()));
    image->addRepresentation(ImageRep::makeBitmap(raster));
    return image;
}

struct Pair {
    ImagePtr oldPicture, newPicture;
    QImage oldFast, newFast;  // the bare peer's copies already in the fast format
};

const Pair& pictures(bool alpha) {
    static const std::array<Pair, 2> pairs = [] {
        std::array<Pair, 2> out;
        for (int a = 0; a < 2; ++a) {
            out[a].oldPicture = pictureOf(decodedPicture(a == 1, 1));
            out[a].newPicture = pictureOf(decodedPicture(a == 1, 2));
            const QImage::Format fast = a == 1 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
            out[a].oldFast = out[a].oldPicture->representations().front()->bitmap().convertToFormat(fast);
            out[a].newFast = out[a].newPicture->representations().front()->bitmap().convertToFormat(fast);
        }
        return out;
    }();
    return pairs[alpha ? 1 : 0];
}

QImage& backingStore() {
    static QImage target(Width, Height, QImage::Format_ARGB32_Premultiplied);
    return target;
}

constexpr double Fraction = 0.5;

void CrossFadeFrame_Ours(benchmark::State& state) {
    const Pair& pair = pictures(state.range(0));
    const QRectF bounds(0, 0, Width, Height);
    for (auto _ : state) {
        QPainter painter(&backingStore());
        useYUpCoordinates(painter, Height);
        drawCenteredInRect(*pair.oldPicture, painter, bounds, QRectF(), CompositeSourceOver, 1.0);
        drawInRect(*pair.newPicture, painter, bounds, QRectF(), CompositeSourceOver, Fraction, false, false, true);
    }
    state.SetItemsProcessed(state.iterations());
}

void CrossFadeFrame_BareDrawImage(benchmark::State& state) {
    const Pair& pair = pictures(state.range(0));
    const QImage& oldRaster = pair.oldPicture->representations().front()->bitmap();
    const QImage& newRaster = pair.newPicture->representations().front()->bitmap();
    for (auto _ : state) {
        QPainter painter(&backingStore());
        painter.drawImage(QPointF(0, 0), oldRaster);
        painter.setOpacity(Fraction);
        painter.drawImage(QRectF(0, 0, Width, Height), newRaster);
    }
    state.SetItemsProcessed(state.iterations());
}

void CrossFadeFrame_BareDrawImageOfFastCopies(benchmark::State& state) {
    const Pair& pair = pictures(state.range(0));
    for (auto _ : state) {
        QPainter painter(&backingStore());
        painter.drawImage(QPointF(0, 0), pair.oldFast);
        painter.setOpacity(Fraction);
        painter.drawImage(QRectF(0, 0, Width, Height), pair.newFast);
    }
    state.SetItemsProcessed(state.iterations());
}

// The frame after the fade: the new picture alone at full strength.
void StillFrame_Ours(benchmark::State& state) {
    const Pair& pair = pictures(state.range(0));
    for (auto _ : state) {
        QPainter painter(&backingStore());
        useYUpCoordinates(painter, Height);
        drawInRect(*pair.newPicture, painter, QRectF(0, 0, Width, Height), QRectF(), CompositeSourceOver, 1.0, false,
                   false, true);
    }
    state.SetItemsProcessed(state.iterations());
}

void StillFrame_BareDrawImage(benchmark::State& state) {
    const Pair& pair = pictures(state.range(0));
    const QImage& raster = pair.newPicture->representations().front()->bitmap();
    for (auto _ : state) {
        QPainter painter(&backingStore());
        painter.drawImage(QRectF(0, 0, Width, Height), raster);
    }
    state.SetItemsProcessed(state.iterations());
}

const QImage& onePixel() {
    static const QImage raster = [] {
        QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
        image.fill(QColor(200, 40, 40, 255));
        return image;
    }();
    return raster;
}

void TiledOnePixel_Ours(benchmark::State& state) {
    const ImagePtr picture = pictureOf(onePixel());
    for (auto _ : state) {
        QPainter painter(&backingStore());
        useYUpCoordinates(painter, Height);
        drawInRect(*picture, painter, QRectF(0, 0, Width, Height), QRectF(), CompositeSourceOver, 1.0, true, true,
                   true);
    }
    state.SetItemsProcessed(state.iterations());
}

void TiledOnePixel_QtDrawTiledPixmap(benchmark::State& state) {
    const QPixmap pixmap = QPixmap::fromImage(onePixel());
    for (auto _ : state) {
        QPainter painter(&backingStore());
        painter.drawTiledPixmap(QRectF(0, 0, Width, Height), pixmap);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Argument 0: opaque pictures, 1: pictures with transparency.
BENCHMARK(CrossFadeFrame_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CrossFadeFrame_BareDrawImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CrossFadeFrame_BareDrawImageOfFastCopies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StillFrame_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StillFrame_BareDrawImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK(TiledOnePixel_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(TiledOnePixel_QtDrawTiledPixmap)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // A pixmap needs the GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
