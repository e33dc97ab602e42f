// The bitmap filters on one 1920 x 1080 camera picture, RGBA (premultiplied) and RGB,
// beside OpenCV's nearest operations on the same pixels in the same run, both on one
// thread:
//   levels (scaleWithDivisor)           beside cv::LUT
//   3 x 3 blur (blur1, divisor 28)      beside cv::filter2D
//   3 x 3 median                        beside cv::medianBlur
//   edges (Prewitt, larger of |gx|, |gy|, / 3)
//                                       beside cv::filter2D with each of the two Prewitt
//                                       kernels into 16 bits, cv::convertScaleAbs of each
//                                       by 1/3, then cv::max of the two; and the same
//                                       through cv::sepFilter2D
// Before any timing each pair must agree, or the program fails: OpenCV's forms round
// where ours truncate (so a sample may differ by 1, the median's not at all), extend
// the borders where ours leave them (so only the interior is compared, where ours
// change it), and filter alpha where ours keep it and limit the colours to it (so
// OpenCV's colours are limited to the unfiltered alpha before comparing).
//
// Our filters work in place: each of our iterations first restores the picture,
// outside the timing. OpenCV writes into a destination it keeps between iterations.
#include "filters/BitmapFilters.h"
#include "filters/NeighbourhoodFilters.h"

#include "CameraPicture.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QImage>

#include <algorithm>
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

void levelsOurs(const BitmapView& v) { scaleWithDivisor(v, LevelsDivisor, LevelsOffset); }
void levelsOpenCV(const cv::Mat& source, cv::Mat& destination) {
    cv::Mat table(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) table.at<uchar>(v) = cv::saturate_cast<uchar>(v / LevelsDivisor + LevelsOffset);
    cv::LUT(source, table, destination);
}

void blurOurs(const BitmapView& v) { applyMatrixFilter(v, blur1, 28, 0); }
void blurOpenCV(const cv::Mat& source, cv::Mat& destination) {
    static const cv::Mat kernel = cv::Mat((cv::Mat_<float>(3, 3) << 1, 2, 1, 2, 16, 2, 1, 2, 1)) / 28.0f;
    cv::filter2D(source, destination, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
}

void medianOurs(const BitmapView& v) { medianFilter(v, 3); }
void medianOpenCV(const cv::Mat& source, cv::Mat& destination) { cv::medianBlur(source, destination, 3); }

void edgesOurs(const BitmapView& v) { edgeDetect(v, false); }
// The larger magnitude of the two directions, scaled by 1/3. Scaling each direction to
// bytes first gives the same bytes as scaling the larger (rounding keeps the order) in
// about half the passes over the picture.
void largerThird(const cv::Mat& gx, const cv::Mat& gy, cv::Mat& destination) {
    thread_local cv::Mat ax, ay;
    cv::convertScaleAbs(gx, ax, 1.0 / 3.0);
    cv::convertScaleAbs(gy, ay, 1.0 / 3.0);
    cv::max(ax, ay, destination);
}
void edgesOpenCV(const cv::Mat& source, cv::Mat& destination) {
    static const cv::Mat kx = (cv::Mat_<float>(3, 3) << -1, 0, 1, -1, 0, 1, -1, 0, 1);
    static const cv::Mat ky = (cv::Mat_<float>(3, 3) << -1, -1, -1, 0, 0, 0, 1, 1, 1);
    thread_local cv::Mat gx, gy;
    cv::filter2D(source, gx, CV_16S, kx, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::filter2D(source, gy, CV_16S, ky, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    largerThird(gx, gy, destination);
}
// The same through the separable form of the Prewitt kernels ([-1 0 1] across, [1 1 1]
// down and the other way round), OpenCV's faster road to the same numbers.
void edgesOpenCVSeparable(const cv::Mat& source, cv::Mat& destination) {
    static const cv::Mat difference = (cv::Mat_<float>(1, 3) << -1, 0, 1);
    static const cv::Mat sum = (cv::Mat_<float>(1, 3) << 1, 1, 1);
    thread_local cv::Mat gx, gy;
    cv::sepFilter2D(source, gx, CV_16S, difference, sum, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::sepFilter2D(source, gy, CV_16S, sum, difference, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    largerThird(gx, gy, destination);
}

void Levels_Ours(benchmark::State& state) { runOurs(state, levelsOurs); }
void Levels_OpenCV_LUT(benchmark::State& state) { runOpenCV(state, levelsOpenCV); }
void Blur_Ours(benchmark::State& state) { runOurs(state, blurOurs); }
void Blur_OpenCV_filter2D(benchmark::State& state) { runOpenCV(state, blurOpenCV); }
void Median_Ours(benchmark::State& state) { runOurs(state, medianOurs); }
void Median_OpenCV_medianBlur(benchmark::State& state) { runOpenCV(state, medianOpenCV); }
void Edges_Ours(benchmark::State& state) { runOurs(state, edgesOurs); }
void Edges_OpenCV_Prewitt(benchmark::State& state) { runOpenCV(state, edgesOpenCV); }
void Edges_OpenCV_PrewittSeparable(benchmark::State& state) { runOpenCV(state, edgesOpenCVSeparable); }

// Ours against OpenCV's answer on the same picture, by the rules above: every sample
// within `tolerance`, over the interior when `interior`.
template <typename Ours, typename Theirs>
bool agree(const char* name, bool alpha, bool interior, int tolerance, Ours ours, Theirs theirs) {
    const QImage& original = picture(alpha);
    QImage mine = original.copy();
    ours(bitmapView(mine));
    cv::Mat destination;
    theirs(matrixOf(original), destination);
    const int B = alpha ? 4 : 3, margin = interior ? 1 : 0;
    for (int y = margin; y < Height - margin; ++y) {
        const uchar* o = mine.constScanLine(y);
        const uchar* t = destination.ptr<uchar>(y);
        const uchar* s = original.constScanLine(y);
        for (int x = margin; x < Width - margin; ++x) {
            for (int c = 0; c < B; ++c) {
                const int i = x * B + c;
                const int expected = !alpha ? t[i] : c == 3 ? s[i] : std::min(t[i], s[x * B + 3]);
                if (std::abs(o[i] - expected) > tolerance) {
                    std::fprintf(stderr, "%s (%s) differs at %d,%d sample %d: %d, OpenCV %d\n", name,
                                 alpha ? "RGBA" : "RGB", x, y, c, o[i], expected);
                    return false;
                }
            }
        }
    }
    return true;
}

bool allAgree() {
    for (bool alpha : {false, true}) {
        if (!agree("levels", alpha, false, 1, levelsOurs, levelsOpenCV) ||
            !agree("blur", alpha, true, 1, blurOurs, blurOpenCV) ||
            !agree("median", alpha, true, 0, medianOurs, medianOpenCV) ||
            !agree("edges", alpha, true, 1, edgesOurs, edgesOpenCV) ||
            !agree("edges (separable)", alpha, true, 1, edgesOurs, edgesOpenCVSeparable))
            return false;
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
    if (!allAgree()) return EXIT_FAILURE;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
