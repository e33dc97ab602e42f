// A small HTTP/1.1 server on 127.0.0.1 for the network tests and benchmarks: it
// listens on an ephemeral port, answers each request from a script (status, headers,
// body, stalls, short bodies, slow trickles, redirects, answers that change from one
// request to the next) and records every request it has read. A pool of threads
// serves the connections, one each, and grows while all of them are busy, so several
// clients may talk to it at once and a new connection needs no new thread; persistent
// connections are kept unless the client or the answer closes them.
//
// Nothing here listens on any other address, and everything it waits for is bounded
// by the answer's own delays or by the server being stopped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server read it.
struct HttpRequestRecord {
    std::string method;
    std::string target;  // path and query as sent
    std::string version;
    HeaderList headers;  // in the order received
    std::string body;

    // The first value of a header (name in any case); empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // The target without its query.
    std::string path() const;
};

// A scripted answer.
struct HttpAnswer {
    int status = 200;
    std::string reason;  // empty: the usual text for the status
    HeaderList headers;
    std::string body;

    // The Content-Length sent: the body's length when unset; -1 sends none and ends
    // the body by closing the connection. A value above the body's length gives a
    // short body: the bytes there are, then the connection closes.
    std::optional<long long> declaredLength;

    // After this many body bytes the server stops writing for stallSeconds, then
    // closes the connection without the rest.
    std::size_t stallAfter = std::string::npos;
    double stallSeconds = 0;

    // The body in pieces of this many bytes with a pause between them (0: at once).
    std::size_t trickleSize = 0;
    double trickleDelay = 0;

    // Close the connection without answering at all.
    bool noAnswer = false;

    static HttpAnswer ok(std::string body, std::string contentType = "application/octet-stream");
    static HttpAnswer redirect(int status, std::string location);
    static HttpAnswer notFound();

    HttpAnswer& withHeader(std::string name, std::string value);
};

class LoopbackHttpServer {
public:
    using Handler = std::function<HttpAnswer(const HttpRequestRecord&)>;

    // Starts listening at once; throws std::runtime_error when it cannot.
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path = "/") const;

    // The answer for a path (the target without its query).
    void answer(const std::string& path, HttpAnswer answer);
    // Successive answers for a path: the n-th request gets the n-th answer, and the
    // last one repeats (a picture that changes, a redirect taken once).
    void answerInTurn(const std::string& path, std::vector<HttpAnswer> answers);
    // Asked for paths without a scripted answer; without it they get 404.
    void setHandler(Handler handler);

    // Every request read so far, in the order they arrived.
    std::vector<HttpRequestRecord> requests() const;
    std::size_t requestCount() const;
    // The requests of one path.
    std::vector<HttpRequestRecord> requestsFor(std::string_view path) const;
    // The answers to one path whose status line and headers have gone out: from then on
    // the client waits on the body (a stall, a trickle).
    std::size_t answersBegunFor(std::string_view path) const;
    void clearRequests();
    // Connections accepted so far.
    std::size_t connectionCount() const { return connections_.load(); }
    // Connections open now: accepted, and not yet closed by the client or the server.
    std::size_t openConnectionCount() const;

    // Stops listening, breaks every stall and closes every connection; called by the
    // destructor.
    void stop();

private:
    // Accepts and serves connections until the server stops.
    void workerLoop();
    void startWorkerLocked();
    void serve(int fd);
    bool readRequest(int fd, std::string& buffer, HttpRequestRecord& request);
    // Waits for bytes from the client and appends them; false when it closed or the
    // server stops.
    bool receiveMore(int fd, std::string& buffer);
    bool writeAnswer(int fd, const HttpRequestRecord& request, const HttpAnswer& answer, bool& keepAlive);
    bool sendAll(int fd, std::string_view bytes);
    // Waits for the interval or until the server stops; false when it stopped.
    bool pause(double seconds);
    HttpAnswer answerFor(const HttpRequestRecord& request);

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<std::string, std::vector<HttpAnswer>> answers_;
    std::map<std::string, std::size_t> turns_;
    Handler handler_;
    std::vector<HttpRequestRecord> requests_;
    std::map<std::string, std::size_t, std::less<>> answersBegun_;
    std::set<int> clientFds_;
    std::list<std::thread> workers_;
    std::size_t idleWorkers_ = 0;
    std::atomic<std::size_t> connections_{0};
};

}  // namespace testsupport
