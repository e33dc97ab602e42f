#include "files-urls/URLConnection.h"

#include "files-urls/URLComponents.h"

#include "platform/FileNames.h"
#include "platform/LibraryOnFirstUse.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <exception>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace orvel {

namespace {

// libcurl, and the two dozen libraries it needs, are loaded at the first transfer: a
// launch that fetches nothing does not wait for them.
struct Curl : LibraryOnFirstUse {
    Curl() : LibraryOnFirstUse("libcurl.so.4") {}
#define CURL_FUNCTION(name) decltype(&::curl_##name) name = entry<decltype(&::curl_##name)>("curl_" #name)
    CURL_FUNCTION(easy_cleanup);
    CURL_FUNCTION(easy_getinfo);
    CURL_FUNCTION(easy_init);
    CURL_FUNCTION(easy_setopt);
    CURL_FUNCTION(easy_strerror);
    CURL_FUNCTION(global_init);
    CURL_FUNCTION(multi_add_handle);
    CURL_FUNCTION(multi_cleanup);
    CURL_FUNCTION(multi_info_read);
    CURL_FUNCTION(multi_init);
    CURL_FUNCTION(multi_perform);
    CURL_FUNCTION(multi_poll);
    CURL_FUNCTION(multi_remove_handle);
    CURL_FUNCTION(share_cleanup);
    CURL_FUNCTION(share_init);
    CURL_FUNCTION(share_setopt);
    CURL_FUNCTION(slist_append);
    CURL_FUNCTION(slist_free_all);
#undef CURL_FUNCTION
};

const Curl& curl() {
    static const Curl entries;
    return entries;
}

// Schemes handed to libcurl at all; redirects go to http and https only.
constexpr const char* loadableProtocols = "http,https,ftp,ftps,sftp,file";

void initializeCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl().global_init(CURL_GLOBAL_DEFAULT); });
}

// One cookie store for the process, as the platform keeps one: used only by requests
// that handle cookies.
CURLSH* cookieShare() {
    static std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    static CURLSH* share = [] {
        CURLSH* s = curl().share_init();
        curl().share_setopt(s, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void*) {
            locks[static_cast<std::size_t>(data)].lock();
        });
        curl().share_setopt(s, CURLSHOPT_UNLOCKFUNC,
                          +[](CURL*, curl_lock_data data, void*) { locks[static_cast<std::size_t>(data)].unlock(); });
        curl().share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        return s;
    }();
    return share;
}

// A thread's loads take turns on one multi handle: a new one costs a socket pair and its
// tables at every load. Connections and name lookups stay each load's own all the same,
// in a share of the load's (see borrowThreadMulti). A load made while the thread's
// handle is taken (from inside another load's callback or pass) gets one of its own.
struct ThreadMulti {
    CURLM* multi = nullptr;
    bool taken = false;
    ~ThreadMulti() {
        if (multi) curl().multi_cleanup(multi);
    }
};

thread_local ThreadMulti threadMulti;

// Loopback addresses never go through a proxy; the user's own exceptions still hold.
const QByteArray& noProxyList() {
    static const QByteArray list = [] {
        QByteArray value = qgetenv("no_proxy");
        if (value.isEmpty()) value = qgetenv("NO_PROXY");
        QByteArray result = "localhost,127.0.0.1,::1";
        if (!value.trimmed().isEmpty()) result += ',' + value.trimmed();
        return result;
    }();
    return list;
}

bool isHTTPScheme(const QString& scheme) {
    return scheme.compare(u"http", Qt::CaseInsensitive) == 0 || scheme.compare(u"https", Qt::CaseInsensitive) == 0;
}

bool isLoadableScheme(const QString& scheme) {
    for (QStringView s : {u"http", u"https", u"ftp", u"ftps", u"sftp", u"file"}) {
        if (scheme.compare(s, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString headerText(QByteArrayView bytes) {
    // Header text is ASCII nearly always, which both readings read alike.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    const QString utf8 = QString::fromUtf8(bytes);
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8;
}

Error urlError(qint64 code) { return Error{URLErrorDomain, code, {}}; }

// A time in the form of HTTP dates, "Sun, 06 Nov 1994 08:49:37 GMT": written here, as
// the locale's formatter costs a good part of a small load.
QString httpDate(const QDateTime& utc) {
    static constexpr const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = utc.date();
    const QTime time = utc.time();
    char text[] = "Ddd, 00 Mmm 0000 00:00:00 GMT";
    auto digits = [&text](int at, int count, int value) {
        for (int i = count - 1; i >= 0; --i, value /= 10) text[at + i] = char('0' + value % 10);
    };
    std::memcpy(text, days[date.dayOfWeek() - 1], 3);
    digits(5, 2, date.day());
    std::memcpy(text + 8, months[date.month() - 1], 3);
    digits(12, 4, date.year());
    digits(17, 2, time.hour());
    digits(20, 2, time.minute());
    digits(23, 2, time.second());
    return QString::fromLatin1(text, qsizetype(sizeof text - 1));
}

}  // namespace

struct URLConnection::Private {
    URLConnection* q = nullptr;
    URLConnectionDelegate* delegate = nullptr;
    URLRequest request;
    CURLM* multi = nullptr;
    bool ownMulti = false;  // else the thread's, given back at the end
    // The load's connections and name lookups: closed and forgotten when it ends.
    CURLSH* share = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    QByteArray urlBytes;
    bool started = false;
    bool attached = false;
    bool justAttached = false;  // a fresh transfer has work to do before any wait
    bool finished = false;
    bool cancelled = false;
    int redirects = 0;

    // The answer to the request being sent.
    bool http = false;
    int status = 0;
    bool statusSeen = false;
    URLResponse::HeaderFields fields;
    std::optional<URLRequest> pendingRedirect;
    std::shared_ptr<const URLResponse> response;
    qint64 received = 0;
    std::optional<Error> failure;
    // An exception out of a callback waits here until libcurl has returned.
    std::exception_ptr thrown;
    // Whether the answer may be offered to the URL cache when it has ended; its bytes
    // are the ones the delegate keeps, so none are copied here.
    bool cacheable = false;
    bool contentDecoded = false;
    qint64 cacheLimit = 0;

    bool stopped() const { return cancelled || finished; }

    void resetAnswer() {
        status = 0;
        statusSeen = false;
        fields.clear();
        response.reset();
        received = 0;
        cacheable = false;
        contentDecoded = false;
    }

    void fail(const Error& error) {
        finished = true;
        delegate->didFailWithError(*q, error);
    }

    void detach() {
        if (attached) curl().multi_remove_handle(multi, easy);
        attached = false;
    }

    // Lends the thread's multi handle to this load, with a share of the load's own for
    // its connections and name lookups; false when the handle is taken or not to be had.
    bool borrowThreadMulti();
    bool configure();
    void start();
    void sendNext(const URLRequest& next);
    bool answerFromCache();
    bool headersComplete();
    bool headerLine(QByteArrayView line);
    std::size_t body(const char* data, std::size_t size);
    void deliverPlainResponse();
    void transferDone(CURLcode result);
    void offerToCache();

    // Exceptions must not cross libcurl's frames: they are kept and thrown again by runPass.
    static std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* self) {
        auto* d = static_cast<Private*>(self);
        const std::size_t n = size * count;
        if (d->stopped() || d->failure || d->thrown) return 0;
        try {
            return d->headerLine(QByteArrayView(data, qsizetype(n))) ? n : 0;
        } catch (...) {
            d->thrown = std::current_exception();
            return 0;
        }
    }

    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* self) {
        auto* d = static_cast<Private*>(self);
        if (d->thrown) return 0;
        try {
            return d->body(data, size * count);
        } catch (...) {
            d->thrown = std::current_exception();
            return 0;
        }
    }
};

bool URLConnection::Private::configure() {
    const Url& url = request.URL();
    if (!isLoadableScheme(url.scheme())) {
        fail(urlError(URLError::UnsupportedURL));
        return false;
    }
    http = isHTTPScheme(url.scheme());
    urlBytes = url.absoluteString().toLatin1();  // URL text is ASCII
    curl().easy_setopt(easy, CURLOPT_URL, urlBytes.constData());

    curl().slist_free_all(headerList);
    headerList = nullptr;
    for (const auto& [name, value] : request.allHTTPHeaderFields()) {
        headerList = curl().slist_append(headerList, (name + QStringLiteral(": ") + value).toUtf8().constData());
    }
    // A POST waits for no "100 Continue".
    headerList = curl().slist_append(headerList, "Expect:");
    curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

    const QString& method = request.HTTPMethod();
    const QByteArray& body = request.HTTPBody();
    curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl().easy_setopt(easy, CURLOPT_NOBODY, 0L);
    if (method == u"GET") {
        curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == u"HEAD") {
        curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl().easy_setopt(easy, CURLOPT_POST, 1L);
        curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl().easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.constData());
        if (method != u"POST") curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.toLatin1().constData());
    }
    const qint64 limit = request.maximumBodySize();
    curl().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limit > 0 ? limit : 0));
    return true;
}

bool URLConnection::Private::borrowThreadMulti() {
    if (threadMulti.taken) return false;
    if (!threadMulti.multi) threadMulti.multi = curl().multi_init();
    if (!threadMulti.multi) return false;
    share = curl().share_init();
    if (!share || curl().share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK ||
        curl().share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl().easy_setopt(easy, CURLOPT_SHARE, share) != CURLE_OK) {
        if (share) curl().share_cleanup(std::exchange(share, nullptr));
        return false;
    }
    multi = threadMulti.multi;
    threadMulti.taken = true;
    return true;
}

void URLConnection::Private::start() {
    started = true;
    std::optional<URLRequest> first = delegate->willSendRequest(*q, request, nullptr);
    if (stopped()) return;
    if (!first || first->isNull()) {
        fail(urlError(URLError::Cancelled));
        return;
    }
    sendNext(*first);
}

void URLConnection::Private::sendNext(const URLRequest& next) {
    request = next;
    resetAnswer();
    if (answerFromCache()) return;
    if (!configure()) return;
    if (curl().multi_add_handle(multi, easy) != CURLM_OK) {
        fail(urlError(URLError::Unknown));
        return;
    }
    attached = true;
    justAttached = true;
}

// Under the protocol's cache rules a fresh stored answer to the same GET is delivered
// as if it had come over the network, and nothing is sent.
bool URLConnection::Private::answerFromCache() {
    if (request.cachePolicy() != URLRequestCachePolicy::UseProtocolCachePolicy || !isHTTPScheme(request.URL().scheme()))
        return false;
    const std::shared_ptr<const CachedURLResponse> cached = URLCache::sharedURLCache()->cachedResponseForRequest(request);
    if (!cached || cached->data.size() > request.maximumBodySize() ||
        !cachedResponseAnswersRequest(*cached, request, QDateTime::currentDateTimeUtc()))
        return false;
    http = true;
    response = cached->response;
    delegate->didReceiveResponse(*q, response);
    if (stopped()) return true;
    if (!cached->data.isEmpty()) {
        delegate->didReceiveData(*q, QByteArrayView(cached->data));
        if (stopped()) return true;
    }
    finished = true;
    delegate->didFinishLoading(*q);
    return true;
}

bool URLConnection::Private::headerLine(QByteArrayView line) {
    if (!http) return true;  // FTP server replies are no HTTP header fields
    if (line.startsWith("HTTP/")) {
        const qsizetype space = line.indexOf(' ');
        const QByteArrayView code = space < 0 ? QByteArrayView() : line.sliced(space + 1).first(std::min<qsizetype>(3, line.size() - space - 1));
        bool ok = false;
        status = code.size() == 3 ? code.toByteArray().toInt(&ok) : 0;
        if (!ok) status = 0;
        statusSeen = true;
        fields.clear();
        return true;
    }
    QByteArrayView text = line;
    while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
    if (text.isEmpty()) return statusSeen ? headersComplete() : true;
    if ((text.front() == ' ' || text.front() == '\t') && !fields.isEmpty()) {
        fields.last().second += u' ' + headerText(text.trimmed());
        return true;
    }
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0) return true;
    fields.append({headerText(text.first(colon).trimmed()), headerText(text.sliced(colon + 1).trimmed())});
    return true;
}

bool URLConnection::Private::headersComplete() {
    statusSeen = false;
    if (status >= 100 && status < 200) {  // an interim answer; the real one follows
        fields.clear();
        return true;
    }
    QString encoding;
    for (const auto& [name, value] : fields) {
        if (isSameHeaderName(name, u"Content-Encoding")) encoding = value.trimmed();
    }
    const bool decoded = !encoding.isEmpty() && encoding.compare(u"identity", Qt::CaseInsensitive) != 0;
    contentDecoded = decoded;
    std::shared_ptr<const URLResponse> answer = URLResponse::HTTPResponse(request.URL(), status, fields, decoded);

    if (isFollowedRedirect(status)) {
        const QString location = answer->valueForHTTPHeaderField(u"Location").trimmed();
        const Url target = location.isEmpty() ? Url() : Url::fromString(location, request.URL());
        if (!target.isNull() && isHTTPScheme(target.scheme())) {
            if (redirects >= MaximumURLRedirects) {
                failure = urlError(URLError::HTTPTooManyRedirects);
                return false;
            }
            ++redirects;
            URLRequest next = request;
            next.setURL(target);
            const QString& method = request.HTTPMethod();
            if ((status == 303 && method != u"HEAD") || ((status == 301 || status == 302) && method == u"POST")) {
                next.setHTTPMethod(QStringLiteral("GET"));
                next.setHTTPBody(QByteArray());
            }
            std::optional<URLRequest> sent = delegate->willSendRequest(*q, next, answer);
            if (stopped()) return false;
            if (sent && !sent->isNull()) {
                pendingRedirect = std::move(sent);
                return true;
            }
        }
    }

    const qint64 limit = request.maximumBodySize();
    if (answer->expectedContentLength() > limit) {
        failure = urlError(URLError::DataLengthExceedsMaximum);
        return false;
    }
    response = answer;
    delegate->didReceiveResponse(*q, answer);
    if (stopped()) return false;

    cacheLimit = URLCache::sharedURLCache()->memoryCapacity();
    cacheable = status == 200 && request.HTTPMethod() == u"GET" && cacheLimit > 0 &&
                !answer->valueForHTTPHeaderField(u"Cache-Control").contains(u"no-store", Qt::CaseInsensitive) &&
                !request.valueForHTTPHeaderField(u"Cache-Control").contains(u"no-store", Qt::CaseInsensitive);
    return true;
}

void URLConnection::Private::deliverPlainResponse() {
    curl_off_t length = -1;
    curl().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const QString path = request.URL().path();
    const QString name = path.isNull() ? QString() : path.mid(path.lastIndexOf(u'/') + 1);
    response = std::make_shared<const URLResponse>(request.URL(), MIMETypeForFileName(name), qint64(length), QString());
    delegate->didReceiveResponse(*q, response);
}

std::size_t URLConnection::Private::body(const char* data, std::size_t size) {
    if (stopped() || failure) return 0;
    if (pendingRedirect) return size;  // a redirect's own body is not wanted
    if (!response) {
        if (http) {
            failure = urlError(URLError::CannotParseResponse);
            return 0;
        }
        deliverPlainResponse();
        if (stopped()) return 0;
    }
    const qint64 limit = request.maximumBodySize();
    if (received + qint64(size) > limit) {
        failure = urlError(URLError::DataLengthExceedsMaximum);
        return 0;
    }
    received += qint64(size);
    if (received > cacheLimit) cacheable = false;
    delegate->didReceiveData(*q, QByteArrayView(data, qsizetype(size)));
    return stopped() ? 0 : size;
}

void URLConnection::Private::offerToCache() {
    if (!cacheable || !response) return;
    auto offered = std::make_shared<CachedURLResponse>();
    offered->response = response;
    if (http && response->valueForHTTPHeaderField(u"Date").isNull()) {
        // A stored answer needs the time it was made to tell its age: an answer without
        // one is stored dated now.
        URLResponse::HeaderFields dated = response->allHeaderFields();
        dated.append({QStringLiteral("Date"), httpDate(QDateTime::currentDateTimeUtc())});
        offered->response = URLResponse::HTTPResponse(request.URL(), response->statusCode(), dated, contentDecoded);
    }
    offered->data = delegate->receivedData(*q);
    std::shared_ptr<const CachedURLResponse> kept = delegate->willCacheResponse(*q, offered);
    if (kept) URLCache::sharedURLCache()->storeCachedResponse(std::move(kept), request);
}

void URLConnection::Private::transferDone(CURLcode result) {
    detach();
    if (stopped()) return;
    if (failure) {
        fail(*failure);
        return;
    }
    if (pendingRedirect) {
        URLRequest next = std::move(*pendingRedirect);
        pendingRedirect.reset();
        sendNext(next);
        return;
    }
    if (result != CURLE_OK) {
        fail(errorForCurlCode(result, request.URL()));
        return;
    }
    if (!response) {
        if (http) {
            fail(urlError(URLError::CannotParseResponse));
            return;
        }
        deliverPlainResponse();
        if (stopped()) return;
    }
    offerToCache();
    if (stopped()) return;
    finished = true;
    delegate->didFinishLoading(*q);
}

// ---- the connection ---------------------------------------------------------------------------------

URLConnection::URLConnection(const URLRequest& request, URLConnectionDelegate* delegate) : d(new Private) {
    initializeCurl();
    d->q = this;
    d->delegate = delegate;
    d->request = request;
    d->easy = curl().easy_init();
    CURL* easy = d->easy;
    curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, loadableProtocols);
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Private::headerCallback);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, d.get());
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Private::writeCallback);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, d.get());
    curl().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl().easy_setopt(easy, CURLOPT_NOPROXY, noProxyList().constData());
    curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // SFTP hosts are checked against the user's known hosts, never taken on trust.
    static const QByteArray knownHosts = orvel::encodeFileName(QDir::homePath() + QStringLiteral("/.ssh/known_hosts"));
    curl().easy_setopt(easy, CURLOPT_SSH_KNOWNHOSTS, knownHosts.constData());
    if (request.HTTPShouldHandleCookies()) {
        // The cookie store is the handle's one share, so the connections stay in a
        // multi handle of the load's own, which closes them at the end.
        curl().easy_setopt(easy, CURLOPT_SHARE, cookieShare());
        curl().easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    } else {
        d->borrowThreadMulti();
    }
    if (!d->multi) {
        d->multi = curl().multi_init();
        d->ownMulti = true;
    }
}

URLConnection::~URLConnection() {
    d->detach();
    curl().easy_cleanup(d->easy);
    // Closes the load's connections, as the cleanup of a multi handle of its own would.
    if (d->share) curl().share_cleanup(d->share);
    if (d->ownMulti)
        curl().multi_cleanup(d->multi);
    else
        threadMulti.taken = false;
    curl().slist_free_all(d->headerList);
}

void URLConnection::runPass(double seconds) {
    if (d->stopped()) return;
    if (!d->started) {
        d->start();
        if (d->stopped()) return;
    }
    const int milliseconds = seconds > 0 ? int(std::lround(std::min(seconds, 1e6) * 1000.0)) : 0;
    if (!std::exchange(d->justAttached, false)) curl().multi_poll(d->multi, nullptr, 0, milliseconds, nullptr);
    int running = 0;
    curl().multi_perform(d->multi, &running);
    if (d->thrown) {
        d->cancelled = true;
        d->detach();
        std::rethrow_exception(std::exchange(d->thrown, nullptr));
    }
    int queued = 0;
    while (CURLMsg* message = curl().multi_info_read(d->multi, &queued)) {
        if (message->msg != CURLMSG_DONE || message->easy_handle != d->easy) continue;
        d->transferDone(message->data.result);
        break;  // a redirect has put the handle back; its messages belong to the next pass
    }
    if (d->cancelled) d->detach();
}

void URLConnection::cancel() { d->cancelled = true; }

bool URLConnection::isFinished() const { return d->finished; }

const URLRequest& URLConnection::currentRequest() const { return d->request; }

QString credentialFreeText(const Url& url) {
    const QString& text = url.absoluteString();
    if (url.user().isNull() && url.password().isNull()) return text;
    // Only the user-info part goes: the rest, the port above all, still names the
    // server that was asked.
    const qsizetype location = text.size() - url.resourceSpecifier().size() + 2;  // behind "//"
    const qsizetype at = url.netLocation().lastIndexOf(u'@');
    if (at < 0 || QStringView(text).sliced(location - 2, 2) != u"//") return absoluteStringWithoutUserAndPassword(url);
    return text.left(location) + text.mid(location + at + 1);
}

Error URLConnection::errorForCurlCode(int curlCode, const Url& url) {
    qint64 code;
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK: return Error();
    case CURLE_UNSUPPORTED_PROTOCOL: code = URLError::UnsupportedURL; break;
    case CURLE_URL_MALFORMAT: code = URLError::BadURL; break;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: code = URLError::CannotFindHost; break;
    case CURLE_COULDNT_CONNECT: code = URLError::CannotConnectToHost; break;
    case CURLE_OPERATION_TIMEDOUT: code = URLError::TimedOut; break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: code = URLError::NetworkConnectionLost; break;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT: code = URLError::BadServerResponse; break;
    case CURLE_TOO_MANY_REDIRECTS: code = URLError::HTTPTooManyRedirects; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_SHUTDOWN_FAILED: code = URLError::SecureConnectionFailed; break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE: code = URLError::ServerCertificateUntrusted; break;
    case CURLE_FILE_COULDNT_READ_FILE:
    case CURLE_REMOTE_FILE_NOT_FOUND: code = URLError::FileDoesNotExist; break;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR: code = URLError::UserAuthenticationRequired; break;
    case CURLE_FILESIZE_EXCEEDED: code = URLError::DataLengthExceedsMaximum; break;
    case CURLE_BAD_CONTENT_ENCODING: code = URLError::CannotDecodeContentData; break;
    case CURLE_ABORTED_BY_CALLBACK: code = URLError::Cancelled; break;
    default: code = URLError::Unknown; break;
    }
    QVariantMap info;
    info.insert(QStringLiteral("NSLocalizedDescription"), QString::fromUtf8(curl().easy_strerror(CURLcode(curlCode))));
    if (!url.isNull()) info.insert(QStringLiteral("NSErrorFailingURLStringKey"), credentialFreeText(url));
    return Error{URLErrorDomain, code, info};
}

}  // namespace orvel
