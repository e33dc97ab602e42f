// Fetching 1,000 small pictures from the loopback server with our synchronous
// download beside plain libcurl easy calls doing the same work (a handle per
// picture, body collected, status and content type read), in the same run. The
// difference per request is our overhead: the request and response objects, the
// multi handle driven in passes, our own redirect and header handling. Before any
// timing each picture is fetched once by both, and both must hand back the server's
// bytes, status 200 and the content type, or the program fails naming the row.
#include "files-urls/SynchronousDownload.h"
#include "support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace orvel;
using testsupport::HttpAnswer;
using testsupport::LoopbackHttpServer;

namespace {

constexpr int PictureCount = 1000;

struct Pictures {
    LoopbackHttpServer server;
    std::vector<std::string> urls, bodies;
    std::vector<Url> parsed;

    Pictures() {
        std::mt19937 rng(7);
        for (int i = 0; i < PictureCount; ++i) {
            // Small pictures of 1 to 4 KiB, each with its own bytes.
            std::string bytes(1024 + rng() % 3072, '\0');
            for (char& c : bytes) c = char(rng());
            const std::string path = "/cam/frame" + std::to_string(i) + ".jpg";
            bodies.push_back(bytes);
            server.answer(path, HttpAnswer::ok(std::move(bytes), "image/jpeg")
                                    .withHeader("Last-Modified", "Tue, 15 Nov 1994 12:45:26 GMT"));
            urls.push_back(server.url(path));
            parsed.push_back(Url::fromString(QString::fromStdString(urls.back())));
        }
    }
};

Pictures& pictures() {
    static Pictures p;
    return p;
}

const QString userAgent = QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) Glimmerdeck");

// One fetch's answer, as each side reads it.
struct Answer {
    long status = 0;
    bool lengthMatches = false;
    std::string type, body;
    bool good() const { return status == 200 && lengthMatches && !type.empty(); }
};

Answer fetchOurs(const Url& url) {
    QString MIMEType, encodingName, lastModified;
    qint64 status = 0, length = 0;
    Url forward;
    Error error;
    const QByteArray data = downloadSynchronousUsingReferrer(url, QVariant(), userAgent, &MIMEType, &encodingName,
                                                             &lastModified, &status, &forward, &error, &length,
                                                             nullptr, nullptr);
    return {long(status), data.size() == length, MIMEType.toStdString(), data.toStdString()};
}

void BM_SynchronousDownload(benchmark::State& state) {
    Pictures& p = pictures();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const Url& url : p.parsed) {
            const Answer answer = fetchOurs(url);
            if (!answer.good()) state.SkipWithError("bad answer");
            bytes += answer.body.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * PictureCount);
    state.SetBytesProcessed(std::int64_t(bytes));
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

Answer fetchCurl(const std::string& url, const std::string& agent) {
    CURL* easy = curl_easy_init();
    Answer answer;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer.body);
    const CURLcode result = curl_easy_perform(easy);
    curl_off_t length = -1;
    const char* type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    if (result != CURLE_OK) answer.status = 0;
    answer.lengthMatches = curl_off_t(answer.body.size()) == length;
    if (type) answer.type = type;
    curl_easy_cleanup(easy);
    return answer;
}

void BM_CurlEasy(benchmark::State& state) {
    Pictures& p = pictures();
    const std::string agent = userAgent.toStdString();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& url : p.urls) {
            const Answer answer = fetchCurl(url, agent);
            if (!answer.good()) state.SkipWithError("bad answer");
            bytes += answer.body.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * PictureCount);
    state.SetBytesProcessed(std::int64_t(bytes));
}

// Every picture once through each side: the server's bytes, 200 and its content type.
bool allAgree() {
    Pictures& p = pictures();
    const std::string agent = userAgent.toStdString();
    for (std::size_t i = 0; i < p.urls.size(); ++i) {
        const std::pair<const char*, Answer> answers[] = {{"BM_SynchronousDownload", fetchOurs(p.parsed[i])},
                                                          {"BM_CurlEasy", fetchCurl(p.urls[i], agent)}};
        for (const auto& [row, answer] : answers) {
            if (!answer.good() || answer.type != "image/jpeg" || answer.body != p.bodies[i]) {
                std::fprintf(stderr, "%s: %s answered %ld, %s, %zu bytes (%s the server's %zu)\n", row,
                             p.urls[i].c_str(), answer.status, answer.type.c_str(), answer.body.size(),
                             answer.body == p.bodies[i] ? "the same as" : "not", p.bodies[i].size());
                return false;
            }
        }
    }
    return true;
}

// Six rounds of 1,000 new connections each, ours and the peer's in a random order
// (set in main), so that the machine's noise falls on both; twelve thousand
// connections, and the two thousand of the check before, keep the loopback ports from
// running out.
BENCHMARK(BM_SynchronousDownload)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(6)->UseRealTime();
BENCHMARK(BM_CurlEasy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(6)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Interleaved unless the command line says otherwise (a later flag wins).
    std::vector<char*> arguments(argv, argv + argc);
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaved);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (!allAgree()) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
