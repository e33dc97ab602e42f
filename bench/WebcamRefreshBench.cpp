// Fifty webcam views refreshing every second against the loopback server, with
// pictures that change at every fetch and with pictures that never change, beside the
// peer: libcurl loops that fetch the same pictures, compare each with the last one and
// decode a changed one with QImageReader, as a bare viewer would; and beside the floor
// of bare libcurl loops that only fetch. Each workload runs in a child process, so its
// CPU time and resident memory are its own and not the server's; its CPU time counts
// from the end of its set-up (our views' first pictures, the loops' threads) to the
// end of its run, so each side is billed for refreshing alone. Before any timing,
// our decoding and the peer's must give the same pixels for the camera's pictures, and
// after each run both must have taken in as many changed pictures as the workload
// holds; the benchmark fails when they do not.
//
// WEBCAM_BENCH_SECONDS sets how long each workload runs (60 unless set).
#include "CameraPicture.h"

#include "images/ImageDrawing.h"
#include "images/ImageLoading.h"
#include "pinnet/ImageView.h"
#include "platform/Url.h"
#include "support/LoopbackHttpServer.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int cameraCount = 50;

double workloadSeconds() {
    const char* text = std::getenv("WEBCAM_BENCH_SECONDS");
    const double seconds = text ? std::atof(text) : 60.0;
    return seconds > 0 ? seconds : 60.0;
}

QByteArray jpeg(std::uint32_t seed) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bench::cameraPicture(640, 480, false, seed).save(&buffer, "jpeg", 80);
    return bytes;
}

struct ChildReport {
    double cpuSeconds = 0;
    long residentKB = 0;
    long peakKB = 0;
    long pictures = 0;  // changed pictures taken in (decoded and kept)
};

long residentKB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
    }
    std::fclose(status);
    return kb;
}

double cpuSecondsSoFar(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The child's CPU time when its set-up ended.
double setUpSeconds = 0;

// Called by a workload when its set-up is done: the CPU time before is not billed.
void setUpDone() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    setUpSeconds = cpuSecondsSoFar(usage);
}

ChildReport measureSelf() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    ChildReport report;
    report.cpuSeconds = cpuSecondsSoFar(usage) - setUpSeconds;
    report.residentKB = residentKB();
    report.peakKB = usage.ru_maxrss;
    return report;
}

// Runs the workload in a child process and answers what it measured: the workload
// calls setUpDone() once it is ready to run.
template <typename Workload>
ChildReport inChild(Workload workload) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        setUpSeconds = 0;
        const long pictures = workload();
        ChildReport report = measureSelf();
        report.pictures = pictures;
        [[maybe_unused]] const ssize_t written = write(channel[1], &report, sizeof report);
        _exit(0);
    }
    close(channel[1]);
    ChildReport report;
    if (read(channel[0], &report, sizeof report) != ssize_t(sizeof report)) report.cpuSeconds = -1;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return report;
}

// The server: each camera path answers the two pictures in turn, or always the first.
struct CameraServer {
    testsupport::LoopbackHttpServer server;
    QByteArray pictures[2] = {jpeg(1), jpeg(2)};
    std::mutex lock;
    std::map<std::string, unsigned> turns;
    bool changing = false;

    CameraServer() {
        server.setHandler([this](const testsupport::HttpRequestRecord& request) {
            unsigned turn = 0;
            {
                std::lock_guard guard(lock);
                turn = turns[request.path()]++;
            }
            const QByteArray& picture = pictures[changing ? turn % 2 : 0];
            return testsupport::HttpAnswer::ok(picture.toStdString(), "image/jpeg");
        });
    }
    std::vector<std::string> urls() const {
        std::vector<std::string> out;
        for (int i = 0; i < cameraCount; ++i) out.push_back(server.url("/cam" + std::to_string(i) + ".jpg"));
        return out;
    }
};

// Whether the run took in the changed pictures its workload holds: none when nothing
// changes; when every fetch brings a change, one per fetch but each camera's first (the
// picture it opened with) and, at most, one more per camera still under way at the end.
bool picturesAsExpected(const ChildReport& child, std::size_t refreshes, bool changing) {
    if (!changing) return child.pictures == 0;
    const long fetched = long(refreshes);
    return child.pictures <= fetched && child.pictures >= fetched - 2 * cameraCount;
}

// Answers false, and fails the benchmark, when the child's run did not do its work.
bool report(benchmark::State& state, const ChildReport& child, std::size_t refreshes, double seconds,
            bool changing) {
    if (child.cpuSeconds < 0) {
        state.SkipWithError("the workload's process did not report");
        return false;
    }
    if (!picturesAsExpected(child, refreshes, changing)) {
        std::fprintf(stderr, "%ld changed pictures taken in over %zu fetches\n", child.pictures, refreshes);
        state.SkipWithError("the changed pictures taken in do not match the fetches");
        return false;
    }
    state.counters["refreshes"] = double(refreshes);
    state.counters["pictures"] = double(child.pictures);
    state.counters["cpu_ms_per_refresh"] = refreshes ? child.cpuSeconds * 1000.0 / double(refreshes) : 0;
    state.counters["core_pct_per_10_cams"] = child.cpuSeconds / seconds * 100.0 / (cameraCount / 10.0);
    state.counters["rss_MB"] = double(child.residentKB) / 1024.0;
    state.counters["peak_rss_MB"] = double(child.peakKB) / 1024.0;
    return true;
}

// The peer's decoding: QImageReader on the bytes, as a bare viewer reads a download.
QImage readerDecoded(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

// Our decoding and the peer's give the same pixels for both camera pictures.
bool sameDecodedPixels(const CameraServer& cameras, std::string* why) {
    for (const QByteArray& bytes : cameras.pictures) {
        const orvel::ImagePtr ours = orvel::initWithDownloadedData(bytes, true);
        const orvel::ImageRepPtr rep = ours ? orvel::bestRepresentation(*ours) : nullptr;
        const QImage peer = readerDecoded(bytes);
        if (!rep || peer.isNull()) {
            *why = "a camera picture did not decode";
            return false;
        }
        const QImage a = rep->bitmap().convertToFormat(QImage::Format_RGB32);
        const QImage b = peer.convertToFormat(QImage::Format_RGB32);
        if (a.size() != b.size()) {
            *why = "the decoded sizes differ";
            return false;
        }
        for (int y = 0; y < a.height(); ++y) {
            if (std::memcmp(a.constScanLine(y), b.constScanLine(y), std::size_t(a.width()) * 4) != 0) {
                *why = "the decoded pixels differ at row " + std::to_string(y);
                return false;
            }
        }
    }
    return true;
}

void BM_PictureViews(benchmark::State& state) {
    const bool changing = state.range(0) != 0;
    const double seconds = workloadSeconds();
    CameraServer cameras;
    cameras.changing = changing;
    std::string why;
    if (!sameDecodedPixels(cameras, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const std::vector<std::string> urls = cameras.urls();
    const QByteArray first = cameras.pictures[0];
    for (auto _ : state) {
        cameras.server.clearRequests();
        const ChildReport child = inChild([&] {
            QTemporaryDir cache;
            ::setenv("XDG_CACHE_HOME", cache.path().toUtf8().constData(), 1);
            std::vector<std::shared_ptr<glimmerdeck::ImageView>> views;
            for (const std::string& text : urls) {
                const orvel::Url url = orvel::Url::fromString(QString::fromStdString(text));
                auto view = glimmerdeck::ImageView::initWithSize(
                    QSizeF(640, 480), orvel::initWithDownloadedData(first, true), first, false, url, url, false,
                    QString(), QString(), std::nullopt, false, 1.0, false, false);
                view->refresher().initThreadsWithInterval(1.0, std::nullopt, false, 0, false);
                view->refresher().startThreads();
                views.push_back(view);
            }
            setUpDone();
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            for (auto& view : views) view->stopThreads();
            glimmerdeck::waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000));
            // A view without a file list counts the changed pictures it received.
            long pictures = 0;
            for (auto& view : views) pictures += long(view->indexOfFrame());
            return pictures;
        });
        if (!report(state, child, cameras.server.requestCount(), seconds, changing)) return;
    }
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// One libcurl loop per camera, a fetch a second; with `decode`, each fetched picture
// that differs from the last one is decoded with QImageReader (the peer), else the
// bytes are dropped (the floor). Answers the changed pictures decoded.
long curlLoops(const std::vector<std::string>& urls, const QByteArray& first, bool decode, double seconds) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::atomic<bool> stop{false}, go{false};
    std::atomic<long> pictures{0};
    std::atomic<std::size_t> ready{0};
    std::vector<std::thread> loops;
    for (const std::string& url : urls) {
        loops.emplace_back([&stop, &go, &ready, &pictures, url, first, decode] {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            QByteArray body, last = first;
            if (decode) {
                curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
                curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            } else {
                curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
            }
            // The first fetch waits for the end of the set-up, as a view's does.
            ++ready;
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            while (!stop) {
                body.clear();
                const bool fetched = curl_easy_perform(easy) == CURLE_OK;
                if (decode && fetched && !body.isEmpty() && body != last) {
                    if (!readerDecoded(body).isNull()) {
                        ++pictures;
                        last = body;
                    }
                }
                for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            curl_easy_cleanup(easy);
        });
    }
    while (ready < urls.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    setUpDone();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& loop : loops) loop.join();
    return pictures;
}

// The peer: libcurl fetches, QImageReader decodes what changed.
void BM_CurlQImageReaderLoops(benchmark::State& state) {
    const bool changing = state.range(0) != 0;
    const double seconds = workloadSeconds();
    CameraServer cameras;
    cameras.changing = changing;
    const std::vector<std::string> urls = cameras.urls();
    for (auto _ : state) {
        cameras.server.clearRequests();
        const ChildReport child = inChild([&] { return curlLoops(urls, cameras.pictures[0], true, seconds); });
        if (!report(state, child, cameras.server.requestCount(), seconds, changing)) return;
    }
}

// The floor: bare libcurl loops, the bytes dropped.
void BM_BareCurlLoops(benchmark::State& state) {
    const double seconds = workloadSeconds();
    CameraServer cameras;
    cameras.changing = state.range(0) != 0;
    const std::vector<std::string> urls = cameras.urls();
    for (auto _ : state) {
        cameras.server.clearRequests();
        const ChildReport child = inChild([&] { return curlLoops(urls, cameras.pictures[0], false, seconds); });
        if (!report(state, child, cameras.server.requestCount(), seconds, false)) return;
    }
}

}  // namespace

// Ours and the peer in turn for each workload, so that both meet the same load.
BENCHMARK(BM_PictureViews)->Arg(1)->ArgName("changing")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CurlQImageReaderLoops)->Arg(1)->ArgName("changing")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PictureViews)->Arg(0)->ArgName("changing")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CurlQImageReaderLoops)->Arg(0)->ArgName("changing")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BareCurlLoops)->Arg(0)->Arg(1)->ArgName("changing")->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
