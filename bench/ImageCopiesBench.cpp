// Resampling a 1920 x 1080 camera picture (RGB888, as decoding leaves an opaque one)
// to 640 x 360 and to 3840 x 2160 through bitmapImageWithSize, as the resampling
// filter does, beside a bare QImage::scaled with smooth transformation of the same
// raster in the same run. A third row paints the same copy with a bare QPainter into
// an ARGB32 premultiplied canvas, the painter's drawing our copies are made of.
//
// Qt's smooth scaling and the painter's smooth drawing are different resamplers (an
// area average and a bilinear filter), so before any timing the two copies are held
// to what they share: the size, the format (packed RGB) and a bound on how far any
// sample lies from the other's; the program fails otherwise. All rows may use Qt's
// worker threads as Qt decides, so every row is timed by the wall clock, and the output
// tells the run's CPU affinity.
#include "images/ImageCopies.h"

#include "CameraPicture.h"
#include "CpuAffinity.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace orvel;

namespace {

const QImage& camera() {
    static const QImage raster = bench::cameraPicture(1920, 1080, false, 7).convertToFormat(QImage::Format_RGB888);
    return raster;
}

const ImagePtr& picture() {
    static const ImagePtr image = [] {
        auto out = std::make_shared<Image>(QSizeF(camera().size()));
        out->addRepresentation(ImageRep::makeBitmap(camera()));
        return out;
    }();
    return image;
}

QSize targetSize(const benchmark::State& state) { return QSize(int(state.range(0)), int(state.range(1))); }

void BM_OursBitmapImageWithSize(benchmark::State& state) {
    const QSize size = targetSize(state);
    for (auto _ : state) {
        ImagePtr copy = bitmapImageWithSize(*picture(), QSizeF(size), true, ImageInterpolationDefault, true);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_PeerQImageScaledSmooth(benchmark::State& state) {
    const QSize size = targetSize(state);
    for (auto _ : state) {
        QImage copy = camera().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_BarePainterDrawOnly(benchmark::State& state) {
    const QSize size = targetSize(state);
    for (auto _ : state) {
        QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), camera());
        painter.end();
        benchmark::DoNotOptimize(canvas);
    }
}

// How far the two resamplers' samples may lie apart: at most, and on average (they
// measure 5 and 1.4 on the reduced copy, 2 and 0.1 on the enlarged one).
constexpr int LargestDifference = 8;
constexpr double AverageDifference = 2.0;

bool copiesAgree(const QSize& size) {
    const ImagePtr copy = bitmapImageWithSize(*picture(), QSizeF(size), true, ImageInterpolationDefault, true);
    const QImage peer = camera().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage& ours = copy ? copy->representations().front()->bitmap() : QImage();
    if (ours.size() != size || peer.size() != size || ours.format() != QImage::Format_RGB888 ||
        peer.format() != QImage::Format_RGB888) {
        std::fprintf(stderr, "copies to %dx%d differ in size or format\n", size.width(), size.height());
        return false;
    }
    int largest = 0;
    double total = 0;
    for (int y = 0; y < size.height(); ++y) {
        const uchar* a = ours.constScanLine(y);
        const uchar* b = peer.constScanLine(y);
        for (int i = 0; i < size.width() * 3; ++i) {
            largest = std::max(largest, std::abs(a[i] - b[i]));
            total += std::abs(a[i] - b[i]);
        }
    }
    const double average = total / (3.0 * size.width() * size.height());
    if (largest <= LargestDifference && average <= AverageDifference) return true;
    std::fprintf(stderr, "copies to %dx%d: samples differ by %.2f on average, %d at most\n", size.width(),
                 size.height(), average, largest);
    return false;
}

}  // namespace

BENCHMARK(BM_OursBitmapImageWithSize)->Args({640, 360})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerQImageScaledSmooth)->Args({640, 360})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BarePainterDrawOnly)->Args({640, 360})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!copiesAgree(QSize(640, 360)) || !copiesAgree(QSize(3840, 2160))) return EXIT_FAILURE;
    bench::reportCpuAffinity();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
