/*
 * Keeps responses in memory under their URL text and judges whether a kept response may still
 * answer a request. Entries sit in a list ordered by use, and a hash of list iterators finds them
 * by key, so each insertion or removal must update list, hash and byte count together under the
 * cache's mutex. A look-up returns what is held, stale or not; freshness is a separate test that
 * works from the headers and a given time. The conveniences go through the virtual look-up and
 * store calls, so they follow whatever a subclass does.
 */
#include "files-urls/URLCache.h"

#include "files-urls/DateParser.h"

#include <algorithm>
#include <optional>

namespace orvel {

namespace {

constexpr qint64 sharedMemoryCapacity = 4LL * 1024 * 1024;
constexpr qint64 sharedDiskCapacity = 20LL * 1024 * 1024;

// Only the URL text counts, so requests that differ in method, headers or body share one entry.
QString keyFor(const URLRequest& request) { return request.URL().absoluteString(); }

// Guards the shared handle only; the contents of a cache are guarded by its own mutex_.
std::mutex sharedMutex;

// Returns the slot itself, not a copy, so callers hold sharedMutex for as long as they use the
// reference.
std::shared_ptr<URLCache>& sharedSlot() {
    static std::shared_ptr<URLCache> cache =
        std::make_shared<URLCache>(sharedMemoryCapacity, sharedDiskCapacity, QString());
    return cache;
}

}  // namespace

URLCache::URLCache(qint64 memoryCapacity, qint64 diskCapacity, const QString& diskPath)
    : memoryCapacity_(std::max<qint64>(0, memoryCapacity)), diskCapacity_(std::max<qint64>(0, diskCapacity)),
      diskPath_(diskPath) {}

URLCache::~URLCache() = default;

std::shared_ptr<URLCache> URLCache::sharedURLCache() {
    std::lock_guard lock(sharedMutex);
    // The handle is copied under the lock, so a cache that is replaced later lives on until its
    // last user lets go.
    return sharedSlot();
}

void URLCache::setSharedURLCache(std::shared_ptr<URLCache> cache) {
    if (!cache) return;
    // Declared before the lock and therefore destroyed after it: if this was the last handle, the
    // old cache is torn down with sharedMutex already released.
    std::shared_ptr<URLCache> previous;
    std::lock_guard lock(sharedMutex);
    previous = std::exchange(sharedSlot(), std::move(cache));
}

std::shared_ptr<const CachedURLResponse> URLCache::cachedResponseForRequest(const URLRequest& request) {
    if (request.isNull()) return nullptr;
    std::lock_guard lock(mutex_);
    const auto found = index_.constFind(keyFor(request));
    if (found == index_.cend()) return nullptr;
    // splice moves the node without invalidating iterators, so the one in index_ stays good while
    // the entry becomes the last in line for eviction.
    entries_.splice(entries_.begin(), entries_, found.value());
    return entries_.front().cached;
}

void URLCache::storeCachedResponse(std::shared_ptr<const CachedURLResponse> cachedResponse, const URLRequest& request) {
    if (!cachedResponse || request.isNull()) return;
    const QString key = keyFor(request);
    // The body's bytes plus two for each UTF-16 unit of the key: 1000 bytes under a URL of 30
    // units cost 1060. Headers and userInfo are not counted.
    const qint64 cost = cachedResponse->data.size() + 2 * key.size();
    std::lock_guard lock(mutex_);
    // The old entry goes before the new one is judged, so offering a response that is not allowed
    // or too large still drops what the URL held.
    if (const auto found = index_.constFind(key); found != index_.cend()) {
        memoryUsage_ -= found.value()->cost;
        entries_.erase(found.value());
        index_.remove(key);
    }
    // An entry over the capacity is turned away before insertion; trimming would otherwise evict
    // all the others first and then this one too.
    if (cachedResponse->storagePolicy == URLCacheStoragePolicy::NotAllowed || cost > memoryCapacity_) return;
    entries_.push_front(Entry{key, std::move(cachedResponse), cost});
    index_.insert(key, entries_.begin());
    memoryUsage_ += cost;
    // The new entry is at the front and fits by itself, so trimming stops before reaching it.
    trimToCapacityLocked();
}

void URLCache::removeCachedResponseForRequest(const URLRequest& request) {
    if (request.isNull()) return;
    std::lock_guard lock(mutex_);
    const auto found = index_.constFind(keyFor(request));
    if (found == index_.cend()) return;
    // The cost must be read before erase destroys the node.
    memoryUsage_ -= found.value()->cost;
    entries_.erase(found.value());
    index_.erase(found);
}

void URLCache::removeAllCachedResponses() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
    memoryUsage_ = 0;
}

qint64 URLCache::currentDiskUsage() const { return 0; }

qint64 URLCache::currentMemoryUsage() const {
    std::lock_guard lock(mutex_);
    return memoryUsage_;
}

qint64 URLCache::diskCapacity() const {
    std::lock_guard lock(mutex_);
    return diskCapacity_;
}

qint64 URLCache::memoryCapacity() const {
    std::lock_guard lock(mutex_);
    return memoryCapacity_;
}

void URLCache::setDiskCapacity(qint64 bytes) {
    std::lock_guard lock(mutex_);
    diskCapacity_ = std::max<qint64>(0, bytes);
}

void URLCache::setMemoryCapacity(qint64 bytes) {
    std::lock_guard lock(mutex_);
    memoryCapacity_ = std::max<qint64>(0, bytes);
    trimToCapacityLocked();
}

void URLCache::trimToCapacityLocked() {
    while (memoryUsage_ > memoryCapacity_ && !entries_.empty()) {
        memoryUsage_ -= entries_.back().cost;
        // The key lives in the list node, so the hash entry is removed before the node is popped.
        index_.remove(entries_.back().key);
        entries_.pop_back();
    }
}

// ---- NoURLCache ------------------------------------------------------------------------------------

NoURLCache::NoURLCache(qint64, qint64, const QString&) : URLCache(0, 0, QString()) {}

std::shared_ptr<NoURLCache> NoURLCache::noURLCache() {
    // Being a URLCache, this instance can be given to setSharedURLCache to turn shared caching
    // off.
    static const std::shared_ptr<NoURLCache> shared = std::make_shared<NoURLCache>();
    return shared;
}

// ---- freshness -------------------------------------------------------------------------------------

namespace {

// Serves both sides: what a request asks for and what a response grants.
struct CacheDirectives {
    bool noCache = false;
    bool noStore = false;
    std::optional<qint64> maxAge;  // a malformed value counts as 0
};

CacheDirectives cacheDirectives(const QString& cacheControl) {
    CacheDirectives directives;
    for (const QString& item : cacheControl.split(u',', Qt::SkipEmptyParts)) {
        const QString directive = item.trimmed();
        const qsizetype equals = directive.indexOf(u'=');
        // Without "=" the index is -1, and left(-1) yields the whole text, so a bare "no-store" is
        // its own name.
        const QString name = directive.left(equals).trimmed().toLower();
        if (name == u"no-cache") directives.noCache = true;
        else if (name == u"no-store") directives.noStore = true;
        else if (name == u"max-age") {
            // The value may be quoted: both max-age=60 and max-age="60" give 60. When the
            // directive is repeated, the last one wins.
            QString value = equals < 0 ? QString() : directive.mid(equals + 1).trimmed();
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) value = value.mid(1, value.size() - 2);
            bool ok = false;
            const qint64 seconds = value.toLongLong(&ok);
            directives.maxAge = ok && seconds >= 0 ? seconds : 0;
        }
    }
    return directives;
}

// Delta-seconds; nullopt when absent or malformed.
std::optional<qint64> deltaSeconds(const QString& text) {
    bool ok = false;
    const qint64 seconds = text.trimmed().toLongLong(&ok);
    return ok && seconds >= 0 ? std::optional<qint64>(seconds) : std::nullopt;
}

}  // namespace

bool cachedResponseAnswersRequest(const CachedURLResponse& cached, const URLRequest& request, const QDateTime& now) {
    if (request.isNull() || request.HTTPMethod() != u"GET" || !request.HTTPBody().isEmpty()) return false;
    const QString requestControl = request.valueForHTTPHeaderField(u"Cache-Control");
    const CacheDirectives asked = cacheDirectives(requestControl);
    if (asked.noCache || asked.noStore) return false;
    if (requestControl.isNull() && request.valueForHTTPHeaderField(u"Pragma").contains(u"no-cache", Qt::CaseInsensitive))
        return false;

    const URLResponse* response = cached.response.get();
    if (!response || !response->isHTTP() || response->statusCode() != 200) return false;
    const CacheDirectives given = cacheDirectives(response->valueForHTTPHeaderField(u"Cache-Control"));
    if (given.noCache || given.noStore) return false;
    // The key ignores request headers, so an entry that varies on another field, or on "*", cannot
    // be matched to this request.
    for (const QString& field : response->valueForHTTPHeaderField(u"Vary").split(u',', Qt::SkipEmptyParts)) {
        if (field.trimmed().compare(u"Accept-Encoding", Qt::CaseInsensitive) != 0) return false;
    }

    const QDateTime date = createdDate(*response);
    if (!date.isValid() || !now.isValid()) return false;
    // The larger of the time since Date and the Age header. A Date ahead of now gives a negative
    // span, which the 0 replaces.
    const qint64 age =
        std::max({qint64(0), date.secsTo(now), deltaSeconds(response->valueForHTTPHeaderField(u"Age")).value_or(0)});
    qint64 lifetime = 0;
    // The first source present decides alone: a max-age of 0 is not rescued by a later Expires,
    // nor a bad Expires by Last-Modified.
    if (given.maxAge) {
        lifetime = *given.maxAge;
    } else if (const QString expiresText = expires(*response); !expiresText.isNull()) {
        const QDateTime expiry = dateFromHTTPHeaderValue(expiresText);  // an invalid date has expired
        lifetime = expiry.isValid() ? date.secsTo(expiry) : 0;
    } else if (const QDateTime modified = lastModifiedDate(*response); modified.isValid()) {
        // Last modified 10 days before its Date, a response stays fresh for one day. A
        // Last-Modified after the Date gives no positive lifetime.
        lifetime = modified.secsTo(date) / 10;
    }
    if (asked.maxAge && age > *asked.maxAge) return false;
    // The comparison is strict, so a lifetime of 0 is never fresh, even at age 0.
    return age < lifetime;
}

// ---- conveniences -------------------------------------------------------------------------------------

QByteArray cachedDataForURL(const Url& url, const QString& referrer) {
    if (url.isNull()) return QByteArray();
    // The temporary handle lives until the call returns, so the cache survives being replaced
    // meanwhile.
    return cachedDataForURL(*URLCache::sharedURLCache(), url, referrer);
}

QByteArray cachedDataForURL(URLCache& self, const Url& url, const QString& referrer) {
    if (url.isNull()) return QByteArray();
    URLRequest request(url);
    const QByteArray data = cachedDataForRequest(self, request);
    if (!data.isNull() || referrer.isNull()) return data;
    setReferrer(request, referrer);
    return cachedDataForRequest(self, request);
}

QByteArray cachedDataForRequest(const URLRequest& request) {
    if (request.isNull()) return QByteArray();
    return cachedDataForRequest(*URLCache::sharedURLCache(), request);
}

QByteArray cachedDataForRequest(URLCache& self, const URLRequest& request) {
    if (request.isNull()) return QByteArray();
    const std::shared_ptr<const CachedURLResponse> cached = self.cachedResponseForRequest(request);
    return cached ? cached->data : QByteArray();
}

bool storeData(URLCache& self, const QByteArray& data, const URLRequest& request, const QString& MIMEType,
               const QString& textEncodingName) {
    if (request.isNull() || request.URL().absoluteString().isEmpty() || data.isEmpty()) return false;
    // This look-up also counts as a use and moves the held entry to the front. Comparing buffers
    // rather than bytes keeps the test cheap for large data.
    if (const auto held = self.cachedResponseForRequest(request); held && held->data.isSharedWith(data)) return false;
    auto cached = std::make_shared<CachedURLResponse>();
    cached->response = std::make_shared<const URLResponse>(request.URL(), MIMEType, data.size(), textEncodingName);
    cached->data = data;
    cached->storagePolicy = URLCacheStoragePolicy::Allowed;
    self.storeCachedResponse(std::move(cached), request);
    return true;
}

}  // namespace orvel
