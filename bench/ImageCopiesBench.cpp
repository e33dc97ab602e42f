// Resampling a 1920 x 1080 camera picture (RGB888, as decoding leaves an opaque one)
// to 640 x 360 and to 3840 x 2160 through bitmapImageWithSize, as the resampling
// filter does, beside a bare QImage::scaled with smooth transformation of the same
// raster in the same run. A third row paints the same copy with a bare QPainter into
// an ARGB32 premultiplied canvas: ours minus that row is the cost of our
// normalisation (the opacity scan and the conversion to RGB888).
#include "interface/ImageCopies.h"

#include "CameraPicture.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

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

}  // namespace

BENCHMARK(BM_OursBitmapImageWithSize)->Args({640, 360})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerQImageScaledSmooth)->Args({640, 360})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePainterDrawOnly)->Args({640, 360})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
