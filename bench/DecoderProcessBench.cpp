// What a picture costs when it is decoded in the decoder process rather than in the
// application: a small GIF (the slide-show case; GIFs decode in the application, so the
// decoder-process row shows what moving them would cost: one process, its decode alone),
// a 640 x 480 TIFF and a small SVG with text (both decoded in the decoder process, sized
// and then decoded there as a loader asks: planDecoding, then initWithData with the
// plan), each beside the plain QImage::loadFromData of the same bytes, in the same run.
// Every picture must come out of ours at the peer's size before any timing, or the
// program fails. The decoder runs as separate processes, so every row is timed by the
// wall clock; pinned to two cores (taskset), the processes' own work (their fork, their
// end) shares those cores with the decode.
#include "images/DecoderProcess.h"
#include "images/ImageLoading.h"

#include "CpuAffinity.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

using namespace orvel;

namespace {

QByteArray gif;
QByteArray tiffs[2];
QByteArray svg;

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage noise(int width, int height, unsigned seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, (seed = seed * 1103515245u + 12345u) >> 8);
    return image;
}

void GIF_Ours_InProcess(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(initWithData(gif, true));
}

void GIF_Ours_DecoderProcess(benchmark::State& state) {
    const QSize size = decodedPixelSize(gif);
    const auto handed = detail::DecoderPicture::make(gif);
    for (auto _ : state) benchmark::DoNotOptimize(detail::decodeInDecoder(*handed, "gif", size, gif.size()));
}

void GIF_QImageLoadFromData(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(QImage::fromData(gif));
}

// As a loader opens a picture: sized, then decoded as planned.
ImagePtr openedAsPlanned(const QByteArray& bytes) {
    const DecodingPlan plan = planDecoding(bytes);
    return initWithData(bytes, true, plan);
}

// Two pictures in turn.
void TIFF_Ours_DecoderProcess(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(openedAsPlanned(tiffs[i++ & 1]));
}

void TIFF_QImageLoadFromData(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(QImage::fromData(tiffs[i++ & 1]));
}

void SVG_Ours_DecoderProcess(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(openedAsPlanned(svg));
}

void SVG_QImageLoadFromData(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(QImage::fromData(svg));
}

}  // namespace

BENCHMARK(GIF_Ours_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GIF_Ours_DecoderProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GIF_QImageLoadFromData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TIFF_Ours_DecoderProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TIFF_QImageLoadFromData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SVG_Ours_DecoderProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SVG_QImageLoadFromData)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);  // the peer's SVG reader needs one for its fonts
    QFile file(QStringLiteral(BENCH_GIF));
    if (!file.open(QIODevice::ReadOnly)) return EXIT_FAILURE;
    gif = file.readAll();
    tiffs[0] = encoded(noise(640, 480, 1), "tiff");
    tiffs[1] = encoded(noise(640, 480, 2), "tiff");
    svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"480\"><rect width=\"640\" height=\"480\" "
          "fill=\"#3366cc\"/><circle cx=\"320\" cy=\"240\" r=\"200\" fill=\"#ffcc00\"/><text x=\"40\" y=\"60\">Label</text></svg>";
    for (const QByteArray& bytes : {gif, tiffs[0], svg}) {
        const ImagePtr ours = openedAsPlanned(bytes);
        if (!ours || ours->size() != QSizeF(QImage::fromData(bytes).size())) {
            std::fprintf(stderr, "a picture did not decode as the peer decodes it\n");
            return EXIT_FAILURE;
        }
    }
    benchmark::Initialize(&argc, argv);
    bench::reportCpuAffinity();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
