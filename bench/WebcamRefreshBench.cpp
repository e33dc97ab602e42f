// Fifty webcam views refreshing every second against the loopback server, with
// pictures that change at every fetch and with pictures that never change, beside the
// floor of the same fetches made by bare libcurl loops. Each workload runs in a child
// process, so its CPU time and resident memory are its own and not the server's.
//
// WEBCAM_BENCH_SECONDS sets how long each workload runs (60 unless set).
#include "CameraPicture.h"

#include "ImageView.h"
#include "interface/ImageLoading.h"
#include "platform/Url.h"
#include "support/LoopbackHttpServer.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

ChildReport measureSelf() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    ChildReport report;
    report.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    report.residentKB = residentKB();
    report.peakKB = usage.ru_maxrss;
    return report;
}

// Runs the workload in a child process and answers what it measured.
template <typename Workload>
ChildReport inChild(Workload workload) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        workload();
        const ChildReport report = measureSelf();
        [[maybe_unused]] const ssize_t written = write(channel[1], &report, sizeof report);
        _exit(0);
    }
    close(channel[1]);
    ChildReport report;
    [[maybe_unused]] const ssize_t got = read(channel[0], &report, sizeof report);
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

void report(benchmark::State& state, const ChildReport& child, std::size_t refreshes, double seconds) {
    state.counters["refreshes"] = double(refreshes);
    state.counters["cpu_ms_per_refresh"] = refreshes ? child.cpuSeconds * 1000.0 / double(refreshes) : 0;
    state.counters["core_pct_per_10_cams"] = child.cpuSeconds / seconds * 100.0 / (cameraCount / 10.0);
    state.counters["rss_MB"] = double(child.residentKB) / 1024.0;
    state.counters["peak_rss_MB"] = double(child.peakKB) / 1024.0;
}

void BM_PictureViews(benchmark::State& state) {
    const bool changing = state.range(0) != 0;
    const double seconds = workloadSeconds();
    CameraServer cameras;
    cameras.changing = changing;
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
                view->initThreadsWithInterval(1.0, std::nullopt, false, 0, false);
                view->startThreads();
                views.push_back(view);
            }
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            for (auto& view : views) view->stopThreads();
            glimmerdeck::waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000));
        });
        report(state, child, cameras.server.requestCount(), seconds);
    }
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The floor: one bare libcurl loop per camera, a fetch a second, the bytes dropped.
void BM_BareCurlLoops(benchmark::State& state) {
    const double seconds = workloadSeconds();
    CameraServer cameras;
    cameras.changing = state.range(0) != 0;
    const std::vector<std::string> urls = cameras.urls();
    for (auto _ : state) {
        cameras.server.clearRequests();
        const ChildReport child = inChild([&] {
            curl_global_init(CURL_GLOBAL_DEFAULT);
            std::atomic<bool> stop{false};
            std::vector<std::thread> loops;
            for (const std::string& url : urls) {
                loops.emplace_back([&stop, url] {
                    CURL* easy = curl_easy_init();
                    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
                    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
                    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
                    while (!stop) {
                        curl_easy_perform(easy);
                        for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                    curl_easy_cleanup(easy);
                });
            }
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            stop = true;
            for (auto& loop : loops) loop.join();
        });
        report(state, child, cameras.server.requestCount(), seconds);
    }
}

}  // namespace

BENCHMARK(BM_PictureViews)->Arg(0)->Arg(1)->ArgName("changing")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BareCurlLoops)->Arg(0)->Arg(1)->ArgName("changing")->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
