// The bitmap filters on one 1920 x 1080 camera picture, RGBA (premultiplied) and RGB,
// beside OpenCV's nearest operations on the same pixels in the same run, both on one
// thread:
//   levels (scaleWithDivisor)           beside cv::LUT
//   3 x 3 blur (blur1, divisor 28)      beside cv::filter2D
//   3 x 3 median                        beside cv::medianBlur
//   edges (Prewitt, larger of |gx|, |gy|, / 3)
//                                       beside two cv::filter2D, cv::max and a scaling,
//                                       and the same with cv::sepFilter2D
// OpenCV's forms round where ours truncate, extend the borders where ours leave them,
// and filter alpha where ours keep it; so only the median's interior is compared
// (before any timing), with our rule for alpha applied to OpenCV's answer.
//
// Our filters work in place: each of our iterations first restores the picture,
// outside the timing. OpenCV writes into a destination it keeps between iterations.
#include "interface/BitmapFilters.h"
#include "interface/NeighbourhoodFilters.h"

#include "CameraPicture.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QImage>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace orvel;

namespace {

constexpr int Width = 1920, Height = 1080;
constexpr qint32 blur1[9] = {1, 2, 1, 2, 16, 2, 1, 2, 1};
constexpr float LevelsDivisor = 0.8f, LevelsOffset = -20.0f;

const QImage& picture(bool alpha) {
    static const std::array<QImage, 2> pictures = [] {
        std::array<QImage, 2> out;
        for (int a = 0; a < 2; ++a)
            out[a] = bench::cameraPicture(Width, Height, a == 1, 3)
                         .convertToFormat(a == 1 ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888);
        return out;
    }();
    return pictures[alpha ? 1 : 0];
}

// The same pixels as an OpenCV matrix (a deep copy, rows as QImage lays them out).
cv::Mat matrixOf(const QImage& image) {
    const int type = image.format() == QImage::Format_RGB888 ? CV_8UC3 : CV_8UC4;
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                   size_t(image.bytesPerLine()))
        .clone();
}

// Our side: a working copy restored before each iteration, outside the timing.
template <typename Filter>
void runOurs(benchmark::State& state, Filter filter) {
    const QImage& original = picture(state.range(0) == 1);
    QImage work = original.copy();
    filter(bitmapView(work));
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.bits(), original.constBits(), size_t(original.sizeInBytes()));
        state.ResumeTiming();
        filter(bitmapView(work));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * original.sizeInBytes());
}

template <typename Filter>
void runOpenCV(benchmark::State& state, Filter filter) {
    const cv::Mat source = matrixOf(picture(state.range(0) == 1));
    cv::Mat destination;
    // OpenCV sets itself up on the first call of a function, which takes far longer
    // than the call itself.
    filter(source, destination);
    for (auto _ : state) {
        filter(source, destination);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * qint64(source.total() * source.elemSize()));
}

void Levels_Ours(benchmark::State& state) {
    runOurs(state, [](const BitmapView& v) { scaleWithDivisor(v, LevelsDivisor, LevelsOffset); });
}
void Levels_OpenCV_LUT(benchmark::State& state) {
    runOpenCV(state, [](const cv::Mat& source, cv::Mat& destination) {
        cv::Mat table(1, 256, CV_8U);
        for (int v = 0; v < 256; ++v) table.at<uchar>(v) = cv::saturate_cast<uchar>(v / LevelsDivisor + LevelsOffset);
        cv::LUT(source, table, destination);
    });
}

void Blur_Ours(benchmark::State& state) {
    runOurs(state, [](const BitmapView& v) { applyMatrixFilter(v, blur1, 28, 0); });
}
void Blur_OpenCV_filter2D(benchmark::State& state) {
    static const cv::Mat kernel = cv::Mat((cv::Mat_<float>(3, 3) << 1, 2, 1, 2, 16, 2, 1, 2, 1)) / 28.0f;
    runOpenCV(state, [](const cv::Mat& source, cv::Mat& destination) {
        cv::filter2D(source, destination, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    });
}

void Median_Ours(benchmark::State& state) {
    runOurs(state, [](const BitmapView& v) { medianFilter(v, 3); });
}
void Median_OpenCV_medianBlur(benchmark::State& state) {
    runOpenCV(state, [](const cv::Mat& source, cv::Mat& destination) { cv::medianBlur(source, destination, 3); });
}

void Edges_Ours(benchmark::State& state) {
    runOurs(state, [](const BitmapView& v) { edgeDetect(v, false); });
}
void Edges_OpenCV_Prewitt(benchmark::State& state) {
    static const cv::Mat kx = (cv::Mat_<float>(3, 3) << -1, 0, 1, -1, 0, 1, -1, 0, 1);
    static const cv::Mat ky = (cv::Mat_<float>(3, 3) << -1, -1, -1, 0, 0, 0, 1, 1, 1);
    cv::Mat gx, gy, ax, ay, larger;
    runOpenCV(state, [&](const cv::Mat& source, cv::Mat& destination) {
        cv::filter2D(source, gx, CV_16S, kx, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        cv::filter2D(source, gy, CV_16S, ky, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        ax = cv::abs(gx);
        ay = cv::abs(gy);
        cv::max(ax, ay, larger);
        larger.convertTo(destination, CV_8U, 1.0 / 3.0);
    });
}

// The same edges through the separable form of the Prewitt kernels ([-1 0 1] across,
// [1 1 1] down and the other way round), OpenCV's faster road to the same numbers.
void Edges_OpenCV_PrewittSeparable(benchmark::State& state) {
    static const cv::Mat difference = (cv::Mat_<float>(1, 3) << -1, 0, 1);
    static const cv::Mat sum = (cv::Mat_<float>(1, 3) << 1, 1, 1);
    cv::Mat gx, gy, ax, ay, larger;
    runOpenCV(state, [&](const cv::Mat& source, cv::Mat& destination) {
        cv::sepFilter2D(source, gx, CV_16S, difference, sum, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        cv::sepFilter2D(source, gy, CV_16S, sum, difference, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        ax = cv::abs(gx);
        ay = cv::abs(gy);
        cv::max(ax, ay, larger);
        larger.convertTo(destination, CV_8U, 1.0 / 3.0);
    });
}

// Our 3 x 3 median against OpenCV's on the interior: equal per colour sample once
// OpenCV's colour is limited to the unfiltered alpha, which ours keeps.
bool mediansAgree(bool alpha) {
    const QImage& original = picture(alpha);
    QImage ours = original.copy();
    medianFilter(bitmapView(ours), 3);
    cv::Mat theirs;
    cv::medianBlur(matrixOf(original), theirs, 3);
    const int B = alpha ? 4 : 3;
    for (int y = 1; y < Height - 1; ++y) {
        const uchar* o = ours.constScanLine(y);
        const uchar* t = theirs.ptr<uchar>(y);
        const uchar* s = original.constScanLine(y);
        for (int x = 1; x < Width - 1; ++x) {
            for (int c = 0; c < B; ++c) {
                const int i = x * B + c;
                const int expected = !alpha ? t[i] : c == 3 ? s[i] : std::min(t[i], s[x * B + 3]);
                if (o[i] != expected) {
                    std::fprintf(stderr, "median differs at %d,%d sample %d: %d, OpenCV %d\n", x, y, c, o[i], expected);
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

BENCHMARK(Levels_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Levels_OpenCV_LUT)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Blur_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Blur_OpenCV_filter2D)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Median_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Median_OpenCV_medianBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Edges_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Edges_OpenCV_Prewitt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Edges_OpenCV_PrewittSeparable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    cv::setNumThreads(0);  // one thread, as ours
    if (!mediansAgree(false) || !mediansAgree(true)) return EXIT_FAILURE;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
