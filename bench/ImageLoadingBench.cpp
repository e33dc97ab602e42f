// Decoding camera-sized JPEGs and PNGs through our download path (format
// recognition, end check, decoding, normalisation to the filters' formats) beside
// the plain QImage::loadFromData, on the same bytes in the same run; the end check
// and the normalisation are also measured alone to show where the difference lies.
// Before any timing, every picture must come out of both with the same pixels (the
// peer's converted to the format ours keeps), or the program fails. Qt's format
// conversion may spread over its worker threads, so every row is timed by the wall
// clock, and the output tells the run's CPU affinity.
#include "images/ImageDataChecks.h"
#include "images/ImageLoading.h"

#include "CameraPicture.h"
#include "CpuAffinity.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace orvel;
using bench::cameraPicture;

namespace {

QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(85);
    writer.write(image);
    return bytes;
}

struct Set {
    std::vector<QByteArray> files;
    qint64 bytes = 0;
};

// Three sizes a webcam serves: VGA, 720p and 1080p.
const Set& pictures(bool png) {
    static const std::array<Set, 2> sets = [] {
        std::array<Set, 2> out;
        const QSize sizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
        std::uint32_t seed = 1;
        for (const QSize& size : sizes) {
            out[0].files.push_back(encode(cameraPicture(size.width(), size.height(), false, seed), "jpeg"));
            out[1].files.push_back(encode(cameraPicture(size.width(), size.height(), true, seed), "png"));
            ++seed;
        }
        for (Set& set : out)
            for (const QByteArray& f : set.files) set.bytes += f.size();
        return out;
    }();
    return sets[png ? 1 : 0];
}

void Decode_Ours(benchmark::State& state) {
    const Set& set = pictures(state.range(0));
    for (auto _ : state) {
        for (const QByteArray& file : set.files) benchmark::DoNotOptimize(initWithDownloadedData(file, true));
    }
    state.SetBytesProcessed(state.iterations() * set.bytes);
}

void Decode_QImageLoadFromData(benchmark::State& state) {
    const Set& set = pictures(state.range(0));
    const char* format = state.range(0) ? "png" : "jpeg";
    for (auto _ : state) {
        for (const QByteArray& file : set.files) {
            QImage image;
            benchmark::DoNotOptimize(image.loadFromData(file, format));
        }
    }
    state.SetBytesProcessed(state.iterations() * set.bytes);
}

void EndCheckAlone_Ours(benchmark::State& state) {
    const Set& set = pictures(state.range(0));
    for (auto _ : state) {
        for (const QByteArray& file : set.files)
            benchmark::DoNotOptimize(reachesFormatEnd(file, recognizeBitmapFormat(file)));
    }
    state.SetBytesProcessed(state.iterations() * set.bytes);
}

void NormalisationAlone_QImageConvert(benchmark::State& state) {
    const Set& set = pictures(state.range(0));
    std::vector<QImage> decoded;
    for (const QByteArray& file : set.files) decoded.push_back(QImage::fromData(file));
    const QImage::Format target = state.range(0) ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888;
    for (auto _ : state) {
        for (const QImage& image : decoded) benchmark::DoNotOptimize(image.convertToFormat(target));
    }
    state.SetBytesProcessed(state.iterations() * set.bytes);
}

bool samePixels() {
    for (bool png : {false, true}) {
        for (const QByteArray& file : pictures(png).files) {
            const ImagePtr image = initWithDownloadedData(file, true);
            QImage peer;
            if (!image || !peer.loadFromData(file, png ? "png" : "jpeg")) {
                std::fprintf(stderr, "a %s picture did not decode\n", png ? "PNG" : "JPEG");
                return false;
            }
            const QImage& ours = bitmapImageRep(*image)->bitmap();
            if (ours != peer.convertToFormat(ours.format())) {
                std::fprintf(stderr, "a %dx%d %s picture decodes to other pixels than the peer's\n", ours.width(),
                             ours.height(), png ? "PNG" : "JPEG");
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Argument 0: JPEG, 1: PNG with transparency.
BENCHMARK(Decode_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Decode_QImageLoadFromData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EndCheckAlone_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(NormalisationAlone_QImageConvert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!samePixels()) return EXIT_FAILURE;
    bench::reportCpuAffinity();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
