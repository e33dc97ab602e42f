/*
 * Accepts loopback connections on a pool of worker threads and answers HTTP requests from per-path
 * scripts or a fallback handler. A worker takes a connection in workerLoop() and stays with it in
 * serve(), which runs readRequest(), answerFor() and writeAnswer() in turn until one of them ends
 * the connection. The scripts, the request log, the counts and the set of open descriptors are
 * shared between test threads and workers under mutex_, which is not held during socket reads,
 * socket writes or handler calls. stop() has to reach workers blocked in four ways: in accept, in
 * poll, in send and in a timed pause. It uses socket shutdown, a wake pipe and a condition
 * variable for that, then joins them.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// Requests are small; anything bigger is a client gone wrong.
constexpr std::size_t maxHeaderBytes = 64 * 1024;
constexpr std::size_t maxBodyBytes = 16 * 1024 * 1024;
// Connections served at once: plenty for the tests' threads, bounded all the same.
constexpr std::size_t initialWorkers = 4;
// A worker belongs to one connection until that connection ends, so with 64 open a further client
// waits in the listen backlog until one closes.
constexpr std::size_t maxWorkers = 64;

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char may hold, hence the
               // casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string reasonFor(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // The status line still needs some text for a code outside the table: 418 goes out as "418
    // Status".
    default: return "Status";
    }
}

// The pointer leads into `headers`, so it holds only while that list is unchanged. Where a name
// occurs twice, the first wins.
const std::string* findHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equalNoCase(key, name)) return &value;
    }
    return nullptr;
}

}  // namespace

// ---- records and answers ------------------------------------------------------------

std::string HttpRequestRecord::header(std::string_view name) const {
    const std::string* value = findHeader(headers, name);
    return value ? *value : std::string();
}

bool HttpRequestRecord::hasHeader(std::string_view name) const { return findHeader(headers, name) != nullptr; }

// Without a '?' find gives npos and substr keeps the whole target; "/a?b=1" gives "/a".
std::string HttpRequestRecord::path() const { return target.substr(0, target.find('?')); }

HttpAnswer HttpAnswer::ok(std::string body, std::string contentType) {
    HttpAnswer a;
    a.body = std::move(body);
    if (!contentType.empty()) a.headers.emplace_back("Content-Type", std::move(contentType));
    return a;
}

HttpAnswer HttpAnswer::redirect(int status, std::string location) {
    HttpAnswer a;
    a.status = status;
    a.headers.emplace_back("Location", std::move(location));
    a.headers.emplace_back("Content-Type", "text/html");
    a.body = "<a>moved</a>";
    return a;
}

HttpAnswer HttpAnswer::notFound() {
    HttpAnswer a;
    a.status = 404;
    a.headers.emplace_back("Content-Type", "text/html");
    a.body = "<h1>Not Found</h1>";
    return a;
}

// Appends without replacing, so a name given twice is sent twice. writeAnswer() adds
// Content-Length and Connection lines of its own after these.
HttpAnswer& HttpAnswer::withHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// ---- the server --------------------------------------------------------------------------

LoopbackHttpServer::LoopbackHttpServer() {
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket");
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one it was,
    // and url() depends on it.
    address.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 128) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // startWorkerLocked() expects the lock, and the first workers may already be running while the
    // later ones are added.
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < initialWorkers; ++i) startWorkerLocked();
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Joins the workers first: they poll the wake pipe, so its ends may be closed only once they
    // are gone.
    stop();
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string LoopbackHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackHttpServer::answer(const std::string& path, HttpAnswer answer) {
    answerInTurn(path, {std::move(answer)});
}

// Replaces any earlier script and starts again at its first answer. An empty list leaves the path
// to the handler, as answerFor() skips it.
void LoopbackHttpServer::answerInTurn(const std::string& path, std::vector<HttpAnswer> answers) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answers);
    turns_[path] = 0;
}

void LoopbackHttpServer::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<HttpRequestRecord> LoopbackHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LoopbackHttpServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::vector<HttpRequestRecord> LoopbackHttpServer::requestsFor(std::string_view path) const {
    std::lock_guard lock(mutex_);
    std::vector<HttpRequestRecord> result;
    for (const auto& r : requests_) {
        if (r.path() == path) result.push_back(r);
    }
    return result;
}

std::size_t LoopbackHttpServer::answersBegunFor(std::string_view path) const {
    std::lock_guard lock(mutex_);
    const auto found = answersBegun_.find(path);
    return found == answersBegun_.end() ? 0 : found->second;
}

// A connection leaves the set when its worker returns from serve(), so the count may drop slightly
// after the client has closed.
std::size_t LoopbackHttpServer::openConnectionCount() const {
    std::lock_guard lock(mutex_);
    return clientFds_.size();
}

void LoopbackHttpServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void LoopbackHttpServer::stop() {
    std::list<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // A second call, such as the destructor's after an explicit stop(), has nothing left to
        // do.
        if (stopping_) return;
        stopping_ = true;
        // Only shut down here, which ends a blocked send or recv; the worker still owns the
        // descriptor and closes it itself.
        for (int fd : clientFds_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);  // no worker starts another once stopping
    }
    stopped_.notify_all();
    // This byte is never read, so the pipe stays readable and one byte wakes every worker in poll,
    // including one that gets there later.
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(wakePipe_[1], &byte, 1);
    ::shutdown(listenFd_, SHUT_RDWR);  // wakes the workers waiting in accept
    // Joined without the lock, since the workers need mutex_ to finish. The listening socket is
    // closed only afterwards, so that no worker can call accept on a reused descriptor number.
    for (auto& w : workers) w.join();
    ::close(listenFd_);
}

// The caller holds mutex_. The worker counts as idle from here on, before its thread reaches
// accept.
void LoopbackHttpServer::startWorkerLocked() {
    ++idleWorkers_;
    workers_.emplace_back([this] { workerLoop(); });
}

void LoopbackHttpServer::workerLoop() {
    for (;;) {
        // The kernel hands each connection to one waiting worker.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            std::lock_guard lock(mutex_);
            if (stopping_ || (errno != EINTR && errno != ECONNABORTED)) return;
            continue;
        }
        // The head and the body pieces are sent separately; without this, small ones could be held
        // back and joined, which would blur a trickle's timing.
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ++connections_;
        {
            std::lock_guard lock(mutex_);
            // stop() may have run between accept and this lock. It has then already gone through
            // clientFds_ and taken the worker list, so this connection would not be shut down and
            // a thread started now would not be joined.
            if (stopping_) {
                ::close(fd);
                return;
            }
            clientFds_.insert(fd);
            // Keeps one worker waiting in accept: with four workers, the fourth connection at once
            // brings the idle count to 0 and starts a fifth.
            if (--idleWorkers_ == 0 && workers_.size() < maxWorkers) startWorkerLocked();
        }
        serve(fd);
        {
            std::lock_guard lock(mutex_);
            // Taken out before the close: once closed, the number may be given to another worker's
            // new connection, whose entry this would then remove.
            clientFds_.erase(fd);
            ++idleWorkers_;
        }
        ::close(fd);
    }
}

// wait_for returns the predicate's value, hence the negation. mutex_ is released during the wait,
// so other workers carry on.
bool LoopbackHttpServer::pause(double seconds) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

void LoopbackHttpServer::serve(int fd) {
    // Outlives a single request, because a read may bring the start of the next one along.
    std::string buffer;
    for (;;) {
        HttpRequestRecord request;
        if (!readRequest(fd, buffer, request)) return;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the answer is made, so a client that has its answer can count on
            // finding its request in the log.
            requests_.push_back(request);
        }
        const HttpAnswer answer = answerFor(request);
        bool keepAlive = true;
        if (!writeAnswer(fd, request, answer, keepAlive) || !keepAlive) return;
    }
}

bool LoopbackHttpServer::receiveMore(int fd, std::string& buffer) {
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Looked at before the client's socket, so stopping wins over bytes that are waiting.
        if (fds[1].revents) return false;  // stopping
        if (!fds[0].revents) continue;
        char chunk[16384];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

bool LoopbackHttpServer::readRequest(int fd, std::string& buffer, HttpRequestRecord& request) {
    std::size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        // The size is checked before each read, so the buffer can pass the limit by up to one
        // chunk of 16 KiB.
        if (buffer.size() > maxHeaderBytes || !receiveMore(fd, buffer)) return false;
    }
    // `head` and the views cut from it point into `buffer`; what is kept must be copied out before
    // the erase below.
    const std::string_view head(buffer.data(), headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    // The first and the last space bound the target: in "GET /a HTTP/1.1" they are at 3 and 6,
    // giving two characters from 4. A line with fewer than two spaces ends the connection.
    const std::size_t sp1 = requestLine.find(' ');
    const std::size_t sp2 = requestLine.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return false;
    request.method = std::string(requestLine.substr(0, sp1));
    request.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
    request.version = std::string(requestLine.substr(sp2 + 1));
    while (lineEnd != std::string_view::npos && lineEnd < head.size()) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? head.size() - start
                                                                                           : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    // The 4 covers the blank line's "\r\n\r\n"; what remains starts with the body.
    buffer.erase(0, headerEnd + 4);

    std::size_t bodyLength = 0;
    if (const std::string* length = findHeader(request.headers, "Content-Length")) {
        // Without the header, or with one that has no leading number, the length is 0 and the body
        // is empty. Too large a length is refused before more of the body is awaited.
        bodyLength = std::strtoull(length->c_str(), nullptr, 10);
        if (bodyLength > maxBodyBytes) return false;
    }
    while (buffer.size() < bodyLength) {
        if (!receiveMore(fd, buffer)) return false;
    }
    request.body = buffer.substr(0, bodyLength);
    buffer.erase(0, bodyLength);
    return true;
}

HttpAnswer LoopbackHttpServer::answerFor(const HttpRequestRecord& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        const auto found = answers_.find(request.path());
        if (found != answers_.end() && !found->second.empty()) {
            std::size_t& turn = turns_[found->first];
            // With two answers the turns 0, 1, 2 pick 0, 1, 1. The returned copy is made before
            // the lock is released, so a script replaced meanwhile does not affect it.
            const HttpAnswer& a = found->second[std::min(turn, found->second.size() - 1)];
            ++turn;
            return a;
        }
        // Copied so that it runs without the lock: it may then call the server's own methods, and
        // a slow one does not hold up other connections. Several workers may be in it at once.
        handler = handler_;
    }
    return handler ? handler(request) : HttpAnswer::notFound();
}

bool LoopbackHttpServer::sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error here instead of a
        // SIGPIPE that would end the test program. A send may take only part of the bytes, hence
        // the loop.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool LoopbackHttpServer::writeAnswer(int fd, const HttpRequestRecord& request, const HttpAnswer& answer,
                                     bool& keepAlive) {
    if (answer.noAnswer) return false;
    const long long declared = answer.declaredLength.value_or(static_cast<long long>(answer.body.size()));
    // The connection can be kept only if the client can tell where the body ends. A 10-byte body
    // declared as 20 goes out as 10 bytes followed by a close, and so does one declared as -1,
    // with no length line. This is settled before the head is built, which has to announce the
    // close.
    keepAlive = !equalNoCase(request.header("Connection"), "close") && request.version == "HTTP/1.1" && declared >= 0 &&
                static_cast<std::size_t>(declared) == answer.body.size() && answer.stallAfter == std::string::npos;

    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                       (answer.reason.empty() ? reasonFor(answer.status) : answer.reason) + "\r\n";
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    if (declared >= 0) head += "Content-Length: " + std::to_string(declared) + "\r\n";
    if (!keepAlive) head += "Connection: close\r\n";
    head += "\r\n";
    if (!sendAll(fd, head)) return false;
    {
        // Counted once the head is sent and before the body, so a test can wait for this count to
        // know that a stall or trickle is under way.
        std::lock_guard lock(mutex_);
        ++answersBegun_[request.path()];
    }
    // A HEAD answer keeps the Content-Length of the body it leaves out.
    if (request.method == "HEAD") return true;

    std::string_view body = answer.body;
    if (answer.stallAfter != std::string::npos) {
        // A stall point beyond the end sends the whole body, then stalls.
        const std::size_t first = std::min(answer.stallAfter, body.size());
        if (!sendAll(fd, body.substr(0, first))) return false;
        pause(answer.stallSeconds);
        return false;
    }
    if (answer.trickleSize > 0) {
        while (!body.empty()) {
            const std::size_t n = std::min(answer.trickleSize, body.size());
            if (!sendAll(fd, body.substr(0, n))) return false;
            body.remove_prefix(n);
            // No pause follows the last piece: 10 bytes in pieces of 4 go out as 4, 4 and 2 with
            // two pauses. A stop during a pause drops the rest.
            if (!body.empty() && !pause(answer.trickleDelay)) return false;
        }
        return true;
    }
    return sendAll(fd, body);
}

}  // namespace testsupport
