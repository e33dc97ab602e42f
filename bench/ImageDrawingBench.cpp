// One 1920 x 1080 cross-fade frame as the picture view paints it (the old picture
// centred at full strength, the new one scaled over it at half strength) through our
// drawing path, beside bare QPainter::drawImage calls in the same run. The pictures
// are in the formats decoding leaves them (RGB888 opaque, RGBA8888 premultiplied with
// transparency); our path draws from the display copy it keeps per raster. The peer
// is a bare draw of copies already in the painter's fast format, made once; a bare
// draw of the decoded rasters themselves, which the painter converts on every frame,
// is shown too and named so. The target is a window backing store's format.
//
// Then a 1 x 1 picture (a server's error GIF) tiled over the same 1920 x 1080 frame:
// our tiled draw beside QPainter::drawTiledPixmap of the same picture into the same rect.
//
// Before any timing each row's frame is compared with its peer's, or the program
// fails: the cross-fade and still frames sample for sample (at most 1 apart), the
// tiled frame exactly.
//
// Qt's painter and its format conversion may spread a big draw over Qt's worker
// threads, so every row is timed by the wall clock, and the output tells the run's CPU
// affinity.
#include "images/ImageDrawing.h"

#include "CameraPicture.h"
#include "CpuAffinity.h"
#include "FrameCompare.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

// The frames, each drawn by one function into the target.
void crossFadeOurs(QImage& target, const Pair& pair) {
    const QRectF bounds(0, 0, Width, Height);
    QPainter painter(&target);
    useYUpCoordinates(painter, Height);
    drawCenteredInRect(*pair.oldPicture, painter, bounds, QRectF(), CompositeSourceOver, 1.0);
    drawInRect(*pair.newPicture, painter, bounds, QRectF(), CompositeSourceOver, Fraction, false, false, true);
}

void crossFadeBare(QImage& target, const QImage& oldRaster, const QImage& newRaster) {
    QPainter painter(&target);
    painter.drawImage(QPointF(0, 0), oldRaster);
    painter.setOpacity(Fraction);
    painter.drawImage(QRectF(0, 0, Width, Height), newRaster);
}

void crossFadeConverting(QImage& target, const Pair& pair) {
    crossFadeBare(target, pair.oldPicture->representations().front()->bitmap(),
                  pair.newPicture->representations().front()->bitmap());
}

void crossFadeOfFastCopies(QImage& target, const Pair& pair) { crossFadeBare(target, pair.oldFast, pair.newFast); }

// The frame after the fade: the new picture alone at full strength.
void stillOurs(QImage& target, const Pair& pair) {
    QPainter painter(&target);
    useYUpCoordinates(painter, Height);
    drawInRect(*pair.newPicture, painter, QRectF(0, 0, Width, Height), QRectF(), CompositeSourceOver, 1.0, false,
               false, true);
}

void stillBare(QImage& target, const QImage& raster) {
    QPainter painter(&target);
    painter.drawImage(QRectF(0, 0, Width, Height), raster);
}

void stillConverting(QImage& target, const Pair& pair) {
    stillBare(target, pair.newPicture->representations().front()->bitmap());
}

void stillOfFastCopy(QImage& target, const Pair& pair) { stillBare(target, pair.newFast); }

const QImage& onePixel() {
    static const QImage raster = [] {
        QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
        image.fill(QColor(200, 40, 40, 255));
        return image;
    }();
    return raster;
}

void tiledOurs(QImage& target, const ImagePtr& picture) {
    QPainter painter(&target);
    useYUpCoordinates(painter, Height);
    drawInRect(*picture, painter, QRectF(0, 0, Width, Height), QRectF(), CompositeSourceOver, 1.0, true, true, true);
}

void tiledQt(QImage& target, const QPixmap& pixmap) {
    QPainter painter(&target);
    painter.drawTiledPixmap(QRectF(0, 0, Width, Height), pixmap);
}

template <typename Frame>
void runFrames(benchmark::State& state, Frame frame) {
    const Pair& pair = pictures(state.range(0));
    for (auto _ : state) frame(backingStore(), pair);
    state.SetItemsProcessed(state.iterations());
}

void CrossFadeFrame_Ours(benchmark::State& state) { runFrames(state, crossFadeOurs); }
void CrossFadeFrame_BareDrawImageOfFastCopies(benchmark::State& state) { runFrames(state, crossFadeOfFastCopies); }
void CrossFadeFrame_BareDrawImageConvertingEachFrame(benchmark::State& state) {
    runFrames(state, crossFadeConverting);
}
void StillFrame_Ours(benchmark::State& state) { runFrames(state, stillOurs); }
void StillFrame_BareDrawImageOfFastCopy(benchmark::State& state) { runFrames(state, stillOfFastCopy); }
void StillFrame_BareDrawImageConvertingEachFrame(benchmark::State& state) { runFrames(state, stillConverting); }

void TiledOnePixel_Ours(benchmark::State& state) {
    const ImagePtr picture = pictureOf(onePixel());
    for (auto _ : state) tiledOurs(backingStore(), picture);
    state.SetItemsProcessed(state.iterations());
}

void TiledOnePixel_QtDrawTiledPixmap(benchmark::State& state) {
    const QPixmap pixmap = QPixmap::fromImage(onePixel());
    for (auto _ : state) tiledQt(backingStore(), pixmap);
    state.SetItemsProcessed(state.iterations());
}

template <typename Ours, typename Theirs>
bool framesAgree(const char* name, int tolerance, Ours ours, Theirs theirs) {
    return bench::framesAgree(name, Width, Height, tolerance, ours, theirs);
}

bool allFramesAgree() {
    for (bool alpha : {false, true}) {
        const Pair& pair = pictures(alpha);
        const auto with = [&](void (*frame)(QImage&, const Pair&)) {
            return [&pair, frame](QImage& target) { frame(target, pair); };
        };
        if (!framesAgree("cross-fade", 1, with(crossFadeOurs), with(crossFadeOfFastCopies)) ||
            !framesAgree("cross-fade, converting", 1, with(crossFadeConverting), with(crossFadeOfFastCopies)) ||
            !framesAgree("still", 1, with(stillOurs), with(stillOfFastCopy)) ||
            !framesAgree("still, converting", 1, with(stillConverting), with(stillOfFastCopy)))
            return false;
    }
    const ImagePtr picture = pictureOf(onePixel());
    const QPixmap pixmap = QPixmap::fromImage(onePixel());
    return framesAgree("tiled", 0, [&](QImage& t) { tiledOurs(t, picture); }, [&](QImage& t) { tiledQt(t, pixmap); });
}

}  // namespace

// Argument 0: opaque pictures, 1: pictures with transparency.
BENCHMARK(CrossFadeFrame_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CrossFadeFrame_BareDrawImageOfFastCopies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CrossFadeFrame_BareDrawImageConvertingEachFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StillFrame_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StillFrame_BareDrawImageOfFastCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StillFrame_BareDrawImageConvertingEachFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(TiledOnePixel_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiledOnePixel_QtDrawTiledPixmap)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // A pixmap needs the GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!allFramesAgree()) return 1;
    bench::reportCpuAffinity();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
