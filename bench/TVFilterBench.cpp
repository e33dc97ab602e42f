// The work of every new frame of a TV webcam: the TV chain replayed on a 640 x 480
// camera frame at a 1600 x 1200 TV size (blur, resampling to 800 x 600, blur,
// resampling to 1600 x 1200, light blur, auto levels per channel, interlace of depth
// 6, edges added), beside OpenCV doing the same steps on the same pixels in the same
// run. Our resampling draws with Qt's painter, which spreads a large draw over Qt's
// global thread pool; OpenCV spreads its steps over its own threads. Each side runs
// on one thread (Qt's pool held to one thread, OpenCV sequential) and on as many as
// the run's processors (threads:N, both pools at that count), timed by the wall clock
// beside the CPU of all the process's threads:
//   the 3 x 3 blurs                    beside cv::filter2D
//   the resampling                     beside cv::resize (bilinear)
//   auto levels                        beside cv::calcHist per channel and cv::LUT,
//                                      with the same table (CorrectCallback)
//   the interlace                      beside cv::LUT on every second row
//   edges added (Prewitt)              beside two cv::filter2D, cv::max, a scaling and
//                                      cv::add
// OpenCV's forms round where ours truncate and extend the borders where ours leave
// them, so the pictures differ slightly; the steps and their sizes are the same.
// Before any timing the two final pictures are compared, or the program fails: the
// same size and layout, and samples at most 2 apart on average (they measure 0.7).
//
// Our replay works in place on each new frame: every iteration starts from a fresh
// copy of the frame, made outside the timing, as the decoder hands the update step a
// new picture.
//
// The processors a run may use decide the rows of N threads: pin it (taskset) to
// compare at a given count; the output's cpu_affinity says what it had.
#include "pinnet/ImageView.h"
#include "pinnet/PinnetFilters.h"

#include "filters/BitmapFilters.h"
#include "images/ImageLoading.h"

#include "CameraPicture.h"
#include "CpuAffinity.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace glimmerdeck;

namespace {

constexpr int FrameWidth = 640, FrameHeight = 480;
const QRectF TVScreen(0, 0, 1600, 1200);

const QImage& frame() {
    static const QImage picture =
        bench::cameraPicture(FrameWidth, FrameHeight, false, 7).convertToFormat(QImage::Format_RGB888);
    return picture;
}

orvel::ImagePtr framePicture() {
    auto image = std::make_shared<orvel::Image>(QSizeF(FrameWidth, FrameHeight));
    image->addRepresentation(orvel::ImageRep::makeBitmap(frame().copy()));
    return image;
}

// Our replay of the chain on a fresh frame, through a picture view set up as the
// application sets one up for the TV screen.
struct OurChain {
    QTemporaryDir cache;
    std::shared_ptr<ImageView> view;

    OurChain() {
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        const std::optional<TVFrame> tv = tvFrameForScreen(TVScreen, QSizeF(FrameWidth, FrameHeight));
        view = ImageView::initWithSize(QSizeF(FrameWidth, FrameHeight), framePicture(), QByteArray(), true,
                                       orvel::Url(), orvel::Url(), false, QString(), QString(), tv->filters, false, 0,
                                       false, false);
    }
    orvel::ImagePtr run(orvel::ImagePtr picture) {
        std::lock_guard<std::mutex> held(view->filterList().lock());
        return view->filterList().applyFiltersOnImage(std::move(picture));
    }
};

OurChain& ourChain() {
    static OurChain chain;
    return chain;
}

// The threads a row gives each side: 1, or the processors the run may use.
int rowThreads(const benchmark::State& state) { return int(state.range(0)); }
int allThreads() { return std::max(1, QThread::idealThreadCount()); }

void TVChain_Ours(benchmark::State& state) {
    OurChain& chain = ourChain();
    QThreadPool::globalInstance()->setMaxThreadCount(rowThreads(state));
    for (auto _ : state) {
        state.PauseTiming();
        orvel::ImagePtr picture = framePicture();
        state.ResumeTiming();
        picture = chain.run(std::move(picture));
        benchmark::DoNotOptimize(picture);
    }
    state.SetItemsProcessed(state.iterations());
}

void autoLevels(cv::Mat& picture) {
    std::vector<cv::Mat> channels;
    cv::split(picture, channels);
    orvel::BitmapView size;
    size.width = picture.cols;
    size.height = picture.rows;
    for (cv::Mat& channel : channels) {
        cv::Mat histogram;
        const int bins = 256;
        const float range[] = {0, 256};
        const float* ranges[] = {range};
        cv::calcHist(&channel, 1, nullptr, cv::Mat(), histogram, 1, &bins, ranges);
        qint32 counts[256];
        for (int v = 0; v < 256; ++v) counts[v] = qint32(histogram.at<float>(v));
        cv::Mat table(1, 256, CV_8U);
        if (CorrectCallback(size, 0, counts, table.ptr<uchar>())) cv::LUT(channel, table, channel);
    }
    cv::merge(channels, picture);
}

// OpenCV's chain on the frame; `run` leaves the result in `a`.
struct OpenCVChain {
    cv::Mat dim = cv::Mat(1, 256, CV_8U);
    cv::Mat source, a, b, gx, gy, larger, edges;

    OpenCVChain() {
        for (int v = 0; v < 256; ++v) dim.at<uchar>(v) = uchar(v >> 6);
        source = cv::Mat(FrameHeight, FrameWidth, CV_8UC3, const_cast<uchar*>(frame().constBits()),
                         size_t(frame().bytesPerLine()))
                     .clone();
    }
    void run() {
        static const cv::Mat blur1 = cv::Mat((cv::Mat_<float>(3, 3) << 1, 2, 1, 2, 16, 2, 1, 2, 1)) / 28.0f;
        static const cv::Mat blur2 = cv::Mat((cv::Mat_<float>(3, 3) << 1, 1, 1, 1, 6, 1, 1, 1, 1)) / 14.0f;
        static const cv::Mat blur3 = cv::Mat((cv::Mat_<float>(3, 3) << 1, 1, 1, 1, 2, 1, 1, 1, 1)) / 10.0f;
        static const cv::Mat kx = (cv::Mat_<float>(3, 3) << -1, 0, 1, -1, 0, 1, -1, 0, 1);
        static const cv::Mat ky = (cv::Mat_<float>(3, 3) << -1, -1, -1, 0, 0, 0, 1, 1, 1);
        cv::filter2D(source, a, -1, blur1, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        cv::resize(a, b, cv::Size(800, 600), 0, 0, cv::INTER_LINEAR);
        cv::filter2D(b, a, -1, blur2, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        cv::resize(a, b, cv::Size(1600, 1200), 0, 0, cv::INTER_LINEAR);
        cv::filter2D(b, a, -1, blur3, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        autoLevels(a);
        for (int row = a.rows - 2; row >= 0; row -= 2) {
            cv::Mat line = a.row(row);
            cv::LUT(line, dim, line);
        }
        cv::filter2D(a, gx, CV_16S, kx, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        cv::filter2D(a, gy, CV_16S, ky, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        gx = cv::abs(gx);
        gy = cv::abs(gy);
        cv::max(gx, gy, larger);
        larger.convertTo(edges, CV_8U, 1.0 / 3.0);
        cv::add(a, edges, a);
    }
};

void TVChain_OpenCV(benchmark::State& state) {
    // Zero runs every function sequentially on the calling thread.
    cv::setNumThreads(rowThreads(state) > 1 ? rowThreads(state) : 0);
    OpenCVChain chain;
    // OpenCV sets itself up on the first call of a function.
    chain.run();
    for (auto _ : state) {
        chain.run();
        benchmark::DoNotOptimize(chain.a.data);
    }
    state.SetItemsProcessed(state.iterations());
}

// The two chains' pictures: the same size and layout, and samples that differ by little
// on average (the resamplers differ, and rounding and borders with them).
constexpr double AverageDifference = 2.0;

bool chainsAgree() {
    const orvel::ImagePtr ours = ourChain().run(framePicture());
    OpenCVChain theirs;
    theirs.run();
    const QImage& picture = ours->representations().front()->bitmap();
    if (picture.format() != QImage::Format_RGB888 || picture.width() != theirs.a.cols ||
        picture.height() != theirs.a.rows || theirs.a.type() != CV_8UC3) {
        std::fprintf(stderr, "the chains' pictures differ in size or layout\n");
        return false;
    }
    double total = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* o = picture.constScanLine(y);
        const uchar* t = theirs.a.ptr<uchar>(y);
        for (int i = 0; i < picture.width() * 3; ++i) total += std::abs(o[i] - t[i]);
    }
    const double average = total / (3.0 * picture.width() * picture.height());
    if (average <= AverageDifference) return true;
    std::fprintf(stderr, "the chains' samples differ by %.2f on average\n", average);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (!chainsAgree()) return EXIT_FAILURE;
    for (benchmark::internal::Benchmark* row :
         {benchmark::RegisterBenchmark("TVChain_Ours", TVChain_Ours),
          benchmark::RegisterBenchmark("TVChain_OpenCV", TVChain_OpenCV)})
        row->ArgName("threads")->Arg(1)->Arg(allThreads())->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    bench::reportCpuAffinity();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
