// The store of responses by request that loads may write to and callers may read:
// a memory cache bounded by bytes that lets the least recently used entries go first,
// one process-wide shared instance (replaceable), and NoURLCache, which keeps nothing.
// Every operation may be called from any thread.
//
// Entries are kept by the request's URL text. The disk capacity is remembered and
// reported, but nothing is written to disk.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include <list>
#include <memory>
#include <mutex>

#include "files-urls/URLRequest.h"
#include "files-urls/URLResponse.h"

namespace orvel {

enum class URLCacheStoragePolicy : int {
    Allowed = 0,
    AllowedInMemoryOnly = 1,
    NotAllowed = 2,
};

// A response with its bytes, as the cache holds it.
struct CachedURLResponse {
    std::shared_ptr<const URLResponse> response;
    QByteArray data;
    QVariantMap userInfo;
    URLCacheStoragePolicy storagePolicy = URLCacheStoragePolicy::Allowed;
};

class URLCache {
public:
    URLCache(qint64 memoryCapacity, qint64 diskCapacity, const QString& diskPath);
    virtual ~URLCache();
    URLCache(const URLCache&) = delete;
    URLCache& operator=(const URLCache&) = delete;

    // The cache that loads offer their responses to; at first a memory cache of 4 MiB.
    static std::shared_ptr<URLCache> sharedURLCache();
    // Replaces the shared cache (a null handle is ignored).
    static void setSharedURLCache(std::shared_ptr<URLCache> cache);

    virtual std::shared_ptr<const CachedURLResponse> cachedResponseForRequest(const URLRequest& request);
    // Stores the entry under the request, replacing what it held; an entry that is not
    // allowed in memory, or larger than the memory capacity, is not kept.
    virtual void storeCachedResponse(std::shared_ptr<const CachedURLResponse> cachedResponse, const URLRequest& request);
    virtual void removeCachedResponseForRequest(const URLRequest& request);
    virtual void removeAllCachedResponses();

    virtual qint64 currentDiskUsage() const;
    virtual qint64 currentMemoryUsage() const;
    virtual qint64 diskCapacity() const;
    virtual qint64 memoryCapacity() const;
    virtual void setDiskCapacity(qint64 bytes);
    // Lowering the capacity lets the least recently used entries go at once.
    virtual void setMemoryCapacity(qint64 bytes);

private:
    struct Entry {
        QString key;
        std::shared_ptr<const CachedURLResponse> cached;
        qint64 cost = 0;
    };
    void trimToCapacityLocked();

    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
    QHash<QString, std::list<Entry>::iterator> index_;
    qint64 memoryUsage_ = 0;
    qint64 memoryCapacity_ = 0;
    qint64 diskCapacity_ = 0;
    QString diskPath_;
};

// A URL cache that keeps nothing: every capacity and usage is 0, every look-up finds
// nothing, whatever was stored.
class NoURLCache : public URLCache {
public:
    // The arguments are ignored.
    NoURLCache(qint64 memoryCapacity = 0, qint64 diskCapacity = 0, const QString& diskPath = QString());

    qint64 currentDiskUsage() const override { return 0; }
    qint64 currentMemoryUsage() const override { return 0; }
    void setDiskCapacity(qint64) override {}
    void setMemoryCapacity(qint64) override {}
    qint64 diskCapacity() const override { return 0; }
    qint64 memoryCapacity() const override { return 0; }
    void removeAllCachedResponses() override {}
    void removeCachedResponseForRequest(const URLRequest&) override {}
    void storeCachedResponse(std::shared_ptr<const CachedURLResponse>, const URLRequest&) override {}
    std::shared_ptr<const CachedURLResponse> cachedResponseForRequest(const URLRequest&) override { return nullptr; }

    // The one shared instance, made on first use.
    static std::shared_ptr<NoURLCache> noURLCache();
};

// Whether a stored entry may answer a request without the network, as an HTTP
// client's own cache decides. The request: a GET without body, its Cache-Control (or
// Pragma) without "no-cache" or "no-store", and an entry no older than a "max-age" it
// gives. The entry: a 200 answer over HTTP without "no-cache" or "no-store", varying
// on nothing but Accept-Encoding, and still fresh: younger (by its Date and Age) than
// its max-age, else than its Expires, else than a tenth of the time from its
// Last-Modified to its Date. An entry without a Date, or from another scheme, never
// answers.
bool cachedResponseAnswersRequest(const CachedURLResponse& cached, const URLRequest& request, const QDateTime& now);

// ---- conveniences ---------------------------------------------------------------------------------
// The cached bytes of a URL in the shared cache (null URL: null data).
QByteArray cachedDataForURL(const Url& url, const QString& referrer);
// The cached bytes of a URL: looked up without referrer, then, when nothing was found
// and a referrer is given, once more with the referrer set by the referrer rule.
QByteArray cachedDataForURL(URLCache& self, const Url& url, const QString& referrer);
// The bytes of the shared cache's entry for a request.
QByteArray cachedDataForRequest(const URLRequest& request);
QByteArray cachedDataForRequest(URLCache& self, const URLRequest& request);
// Stores the bytes as the response to the request (MIME type and text encoding name
// may be null). False for a null request or URL, empty data, or data that is the very
// buffer the cache already holds for the request (equal bytes in another buffer are
// stored again).
bool storeData(URLCache& self, const QByteArray& data, const URLRequest& request, const QString& MIMEType,
               const QString& textEncodingName);

}  // namespace orvel
