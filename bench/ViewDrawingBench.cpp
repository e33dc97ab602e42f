// One 1920 x 1080 cross-fade frame as a pinnet window paints it: the picture view's
// whole draw (its lock, the fade fraction, the old picture centred at full strength,
// the new one scaled over it at half strength) beside a bare QPainter::drawImage of
// the same pictures in the same run. The main thread paints 25 such frames a second
// for every fading pinnet. Pictures are in the formats decoding leaves them; the bare
// draw of copies already in the painter's fast format is the peer to read the view
// against, since the view keeps such display copies and the plain draw converts the
// slow formats again on every frame.
//
// Before any timing the view's frame is compared with each bare draw's, sample for
// sample (at most 1 apart), or the program fails naming the row. Qt's painter and its
// format conversion may spread a big draw over Qt's worker threads, so every row is
// timed by the wall clock, and the output tells the run's CPU affinity.
#include "pinnet/ImageView.h"

#include "CameraPicture.h"
#include "CpuAffinity.h"
#include "FrameCompare.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>

using namespace glimmerdeck;

namespace {

constexpr int Width = 1920, Height = 1080;
constexpr double Fraction = 0.5;

orvel::ImagePtr pictureOf(const QImage& raster) {
    auto image = std::make_shared<orvel::Image>(QSizeF(raster.size()));
    image->addRepresentation(orvel::ImageRep::makeBitmap(raster));
    return image;
}

QImage decoded(bool alpha, std::uint32_t seed) {
    return bench::cameraPicture(Width, Height, alpha, seed)
        .convertToFormat(alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888);
}

// A view in the middle of a one-second fade, held there by its clock.
struct FadingView {
    std::shared_ptr<double> seconds = std::make_shared<double>(1000.0);
    std::shared_ptr<ImageView> view;
    QImage oldRaster, newRaster;
    QImage oldFast, newFast;

    explicit FadingView(bool alpha) : oldRaster(decoded(alpha, 1)), newRaster(decoded(alpha, 2)) {
        const QImage::Format fast = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        oldFast = oldRaster.convertToFormat(fast);
        newFast = newRaster.convertToFormat(fast);
        const orvel::Url file = orvel::Url::fileURLWithPath(QStringLiteral("/nonexistent/camera.jpg"));
        auto s = seconds;
        view = ImageView::initWithSize(QSizeF(Width, Height), pictureOf(oldRaster), {}, false, file, file, false,
                                       QString(), QString(), std::nullopt, true, 1.0, false, false, [s] { return *s; });
        std::lock_guard<std::mutex> held(view->imageLock());
        view->setOldImage(view->picture().image(), view->size());
        view->setImage(pictureOf(newRaster), false);
        *seconds += Fraction;
    }
};

FadingView& fading(bool alpha) {
    static FadingView opaque(false), transparent(true);
    return alpha ? transparent : opaque;
}

QImage& backingStore() {
    static QImage target(Width, Height, QImage::Format_ARGB32_Premultiplied);
    return target;
}

void viewFrame(QImage& target, FadingView& f) {
    QPainter painter(&target);
    f.view->paint(painter, QSizeF(Width, Height));
}

void bareFrame(QImage& target, const QImage& oldPicture, const QImage& newPicture) {
    QPainter painter(&target);
    painter.drawImage(QPointF(0, 0), oldPicture);
    painter.setOpacity(Fraction);
    painter.drawImage(QRectF(0, 0, Width, Height), newPicture);
}

void CrossFadeFrame_View(benchmark::State& state) {
    FadingView& f = fading(state.range(0));
    for (auto _ : state) viewFrame(backingStore(), f);
    state.SetItemsProcessed(state.iterations());
}

void bareCrossFade(benchmark::State& state, const QImage& oldPicture, const QImage& newPicture) {
    for (auto _ : state) bareFrame(backingStore(), oldPicture, newPicture);
    state.SetItemsProcessed(state.iterations());
}

void CrossFadeFrame_BareDrawImage(benchmark::State& state) {
    FadingView& f = fading(state.range(0));
    bareCrossFade(state, f.oldRaster, f.newRaster);
}

void CrossFadeFrame_BareDrawImageOfFastCopies(benchmark::State& state) {
    FadingView& f = fading(state.range(0));
    bareCrossFade(state, f.oldFast, f.newFast);
}

bool allFramesAgree() {
    for (bool alpha : {false, true}) {
        FadingView& f = fading(alpha);
        const auto view = [&f](QImage& target) { viewFrame(target, f); };
        if (!bench::framesAgree(alpha ? "CrossFadeFrame_BareDrawImage/1" : "CrossFadeFrame_BareDrawImage/0", Width,
                                Height, 1, view,
                                [&f](QImage& target) { bareFrame(target, f.oldRaster, f.newRaster); }) ||
            !bench::framesAgree(alpha ? "CrossFadeFrame_BareDrawImageOfFastCopies/1"
                                      : "CrossFadeFrame_BareDrawImageOfFastCopies/0",
                                Width, Height, 1, view,
                                [&f](QImage& target) { bareFrame(target, f.oldFast, f.newFast); }))
            return false;
    }
    return true;
}

}  // namespace

// Argument 0: opaque pictures, 1: pictures with transparency.
BENCHMARK(CrossFadeFrame_View)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CrossFadeFrame_BareDrawImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CrossFadeFrame_BareDrawImageOfFastCopies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!allFramesAgree()) return EXIT_FAILURE;
    bench::reportCpuAffinity();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
