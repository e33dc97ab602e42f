/*
 * Checks how URLCache keeps, finds, evicts and refuses responses, through its own methods and
 * through helpers such as storeData and cachedDataForURL, which take a cache or fall back on the
 * shared one. Data goes in as bytes with a request and comes back for an equal URL, with a null
 * QByteArray or null pointer for a miss. Look-ups matter in themselves: they change the eviction
 * order, and RecordingCache logs them. The test that replaces the process-wide shared cache has to
 * put it back. Freshness is judged apart from storage, by cachedResponseAnswersRequest at a given
 * time.
 */
#include "files-urls/URLCache.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <thread>

using namespace orvel;

namespace {

URLRequest requestFor(const char* text) { return URLRequest(Url::fromString(QString::fromUtf8(text))); }

QByteArray bytes(qsizetype n, char c = 'x') { return QByteArray(n, c); }

// Remembers the referrer header of every look-up.
struct RecordingCache : URLCache {
    RecordingCache() : URLCache(1 << 20, 0, QString()) {}
    // Logs first and then runs the real look-up, so misses are recorded as well as hits. A request
    // without a referrer adds a null or empty string, which compare equal in the expected lists.
    std::shared_ptr<const CachedURLResponse> cachedResponseForRequest(const URLRequest& request) override {
        lookups.append(referrer(request));
        return URLCache::cachedResponseForRequest(request);
    }
    QStringList lookups;
};

}  // namespace

TEST(URLCache, StoresAndFindsByURL) {
    URLCache cache(1 << 20, 1 << 22, QStringLiteral("/nowhere"));
    const URLRequest request = requestFor("http://example.com/a.jpg");
    // A miss is a null QByteArray, so isNull() is the test to use here, not isEmpty().
    EXPECT_TRUE(cachedDataForRequest(cache, request).isNull());
    ASSERT_TRUE(storeData(cache, "picture", request, QStringLiteral("image/jpeg"), QStringLiteral("utf-8")));

    // A second request built from the same text must find the entry: the URL's value counts, not
    // the request object.
    const auto cached = cache.cachedResponseForRequest(requestFor("http://example.com/a.jpg"));
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->data, "picture");
    EXPECT_EQ(cached->response->URL().absoluteString(), u"http://example.com/a.jpg");
    EXPECT_EQ(cached->response->MIMEType(), u"image/jpeg");
    EXPECT_EQ(cached->response->textEncodingName(), u"utf-8");
    // The length is that of the stored bytes: "picture" has 7.
    EXPECT_EQ(cached->response->expectedContentLength(), 7);
    EXPECT_EQ(cached->storagePolicy, URLCacheStoragePolicy::Allowed);
    EXPECT_TRUE(cached->userInfo.isEmpty());
    EXPECT_TRUE(cachedDataForRequest(cache, requestFor("http://example.com/b.jpg")).isNull());
    EXPECT_EQ(cache.diskCapacity(), 1 << 22);
    // The disk capacity is reported as it was given, yet storing the entry used no disk space.
    EXPECT_EQ(cache.currentDiskUsage(), 0);

    cache.removeCachedResponseForRequest(request);
    EXPECT_TRUE(cachedDataForRequest(cache, request).isNull());
    // Usage covers the key as well as the data, so 0 shows that both were given back.
    EXPECT_EQ(cache.currentMemoryUsage(), 0);
}

TEST(URLCache, StoringTheBufferAlreadyHeldIsRefused) {
    URLCache cache(1 << 20, 0, QString());
    const URLRequest request = requestFor("http://example.com/a");
    ASSERT_TRUE(storeData(cache, "abc", request, QString(), QString()));
    // QByteArray shares its buffer when copied, so held can point at the very bytes in the cache.
    // Storing it again under the same request is what must return false.
    const QByteArray held = cachedDataForRequest(cache, request);
    EXPECT_FALSE(storeData(cache, held, request, QString(), QString()));
    const QByteArray copy(held.constData(), held.size());  // equal bytes, another buffer
    EXPECT_TRUE(storeData(cache, copy, request, QString(), QString()));
    // The refusal is tied to the entry under the same key: the same buffer is accepted for another
    // URL.
    EXPECT_TRUE(storeData(cache, held, requestFor("http://example.com/other"), QString(), QString()));

    // Null data, empty data, a request without a URL and one with an empty URL are each refused
    // with false.
    const struct {
        QByteArray data;
        URLRequest request;
    } refused[] = {
        {QByteArray(), request},
        {QByteArray(""), request},
        {"abc", URLRequest()},
        {"abc", requestFor("")},
    };
    for (const auto& c : refused) EXPECT_FALSE(storeData(cache, c.data, c.request, QString(), QString()));
}

TEST(URLCache, LeastRecentlyUsedEntriesGoFirst) {
    // Each entry costs its bytes and its key (two bytes a unit).
    const URLRequest a = requestFor("http://h/a"), b = requestFor("http://h/b"), c = requestFor("http://h/c");
    const qint64 key = 2 * a.URL().absoluteString().size();
    URLCache cache(3 * (400 + key) - 1, 0, QString());
    storeData(cache, bytes(400, 'a'), a, QString(), QString());
    storeData(cache, bytes(400, 'b'), b, QString(), QString());
    EXPECT_EQ(cache.currentMemoryUsage(), 2 * (400 + key));
    // A look-up counts as a use. Without this line a would be the oldest entry, and storing c
    // would evict a instead of b.
    EXPECT_FALSE(cachedDataForRequest(cache, a).isNull());  // a is now the most recent
    storeData(cache, bytes(400, 'c'), c, QString(), QString());
    EXPECT_FALSE(cachedDataForRequest(cache, a).isNull());
    EXPECT_TRUE(cachedDataForRequest(cache, b).isNull());
    // These checks are look-ups too, so their order matters: c has to come after a to be the entry
    // that survives the smaller capacity below.
    EXPECT_FALSE(cachedDataForRequest(cache, c).isNull());

    // Lowering the capacity evicts at once, down to the 420 bytes that one entry needs.
    cache.setMemoryCapacity(400 + key);  // c was used last
    EXPECT_TRUE(cachedDataForRequest(cache, a).isNull());
    EXPECT_FALSE(cachedDataForRequest(cache, c).isNull());
    EXPECT_EQ(cache.currentMemoryUsage(), 400 + key);

    // An entry larger than the whole cache is not kept, and takes the old one along.
    EXPECT_TRUE(storeData(cache, bytes(5000), c, QString(), QString()));
    // The entry needs 5020 bytes against a capacity of 420. storeData still returns true, so its
    // result does not promise that the data can be found later.
    EXPECT_TRUE(cachedDataForRequest(cache, c).isNull());
    EXPECT_EQ(cache.currentMemoryUsage(), 0);

    // At 21 bytes this entry would fit, so the storage policy alone keeps it out.
    auto notAllowed = std::make_shared<CachedURLResponse>();
    notAllowed->data = "x";
    notAllowed->storagePolicy = URLCacheStoragePolicy::NotAllowed;
    cache.storeCachedResponse(notAllowed, a);
    EXPECT_EQ(cache.cachedResponseForRequest(a), nullptr);

    storeData(cache, "a", a, QString(), QString());
    cache.removeAllCachedResponses();
    EXPECT_TRUE(cachedDataForRequest(cache, a).isNull());
    EXPECT_EQ(cache.currentMemoryUsage(), 0);
}

// cachedDataForURL looks first without a referrer. After a miss, and if a referrer was given, it
// looks once more, and that request carries the Referer header when the page is on the URL's own
// host. For cam.jpg on example.com, a page on cam.local gives two look-ups without the header,
// while a page on example.com gives one without and one with it. A hit ends the search after the
// first look-up.
TEST(URLCache, SecondLookUpUnderTheReferrer) {
    const Url url = Url::fromString(QStringLiteral("http://example.com/cam.jpg"));
    const struct {
        const char* referrer;
        bool stored;
        QStringList lookups;  // the Referer header of each look-up
    } cases[] = {
        {nullptr, false, {QString()}},
        {"http://cam.local/page", false, {QString(), QString()}},
        {"http://example.com/page", false, {QString(), QStringLiteral("http://example.com/page")}},
        {"http://example.com/page", true, {QString()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.referrer ? c.referrer : "(none)");
        RecordingCache cache;
        if (c.stored) storeData(cache, "frame", URLRequest(url), QString(), QString());
        // Drops whatever storeData may have looked up, so that the list holds the look-ups of
        // cachedDataForURL alone.
        cache.lookups.clear();
        const QByteArray data = cachedDataForURL(cache, url, c.referrer ? QString::fromUtf8(c.referrer) : QString());
        EXPECT_EQ(data.isNull(), !c.stored);
        EXPECT_EQ(cache.lookups, c.lookups);
    }
    RecordingCache cache;
    EXPECT_TRUE(cachedDataForURL(cache, Url(), QStringLiteral("http://example.com/")).isNull());
    // A null URL is answered before the cache is asked at all.
    EXPECT_TRUE(cache.lookups.isEmpty());
}

TEST(URLCache, SharedCacheServesTheClassForms) {
    // Holding this pointer keeps the old shared cache alive while another one takes its place.
    const std::shared_ptr<URLCache> previous = URLCache::sharedURLCache();
    EXPECT_EQ(URLCache::sharedURLCache(), previous);
    EXPECT_GT(previous->memoryCapacity(), 0);

    auto mine = std::make_shared<URLCache>(1 << 16, 0, QString());
    URLCache::setSharedURLCache(mine);
    URLCache::setSharedURLCache(nullptr);  // ignored
    // Had the null pointer been taken, the forms without a cache argument would have nothing to
    // ask.
    EXPECT_EQ(URLCache::sharedURLCache(), mine);
    const Url url = Url::fromString(QStringLiteral("http://example.com/x"));
    storeData(*mine, "shared", URLRequest(url), QString(), QString());
    EXPECT_EQ(cachedDataForURL(url, QString()), "shared");
    EXPECT_EQ(cachedDataForRequest(URLRequest(url)), "shared");
    EXPECT_TRUE(cachedDataForURL(Url(), QString()).isNull());
    EXPECT_TRUE(cachedDataForRequest(URLRequest()).isNull());
    // The shared cache outlives this test, so it is put back for the others. The checks above are
    // EXPECT and not ASSERT, so a failed one does not skip this line.
    URLCache::setSharedURLCache(previous);
}

TEST(URLCache, NoURLCacheKeepsNothing) {
    const std::shared_ptr<NoURLCache> shared = NoURLCache::noURLCache();
    EXPECT_EQ(NoURLCache::noURLCache(), shared);
    // The capacities and the path given here must have no effect: both capacities read 0 below.
    NoURLCache own(1 << 20, 1 << 20, QStringLiteral("/tmp/x"));
    // Both objects are used through URLCache pointers, the way code that knows only the base class
    // would use them.
    for (URLCache* cache : {static_cast<URLCache*>(shared.get()), static_cast<URLCache*>(&own)}) {
        const URLRequest request = requestFor("http://example.com/a");
        EXPECT_TRUE(storeData(*cache, "abc", request, QString(), QString()));  // accepted and dropped
        auto cached = std::make_shared<CachedURLResponse>();
        cached->data = "abc";
        cache->storeCachedResponse(cached, request);
        // The setters come before the checks on purpose: the capacities must still read 0 after an
        // attempt to raise them.
        cache->setMemoryCapacity(1 << 20);
        cache->setDiskCapacity(1 << 20);
        EXPECT_EQ(cache->cachedResponseForRequest(request), nullptr);
        EXPECT_TRUE(cachedDataForRequest(*cache, request).isNull());
        EXPECT_EQ(cache->memoryCapacity(), 0);
        EXPECT_EQ(cache->diskCapacity(), 0);
        EXPECT_EQ(cache->currentMemoryUsage(), 0);
        EXPECT_EQ(cache->currentDiskUsage(), 0);
        // Nothing is stored, so these calls only have to return without harm.
        cache->removeAllCachedResponses();
        cache->removeCachedResponseForRequest(request);
    }
}

TEST(URLCacheThreads, StoresAndLookUpsFromManyThreads) {
    URLCache cache(20000, 0, QString());
    std::vector<std::thread> threads;
    // Atomic because the threads raise it together; it is compared once, after they have ended.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                const URLRequest request(Url::fromString(QStringLiteral("http://h/%1").arg(i % 40)));
                const QByteArray data(100 + i % 40, char('a' + i % 40 % 26));
                if (t % 2) {
                    storeData(cache, data, request, QString(), QString());
                } else {
                    const QByteArray found = cachedDataForRequest(cache, request);
                    if (!found.isNull() && found != data) ++wrong;
                }
            }
        });
    }
    // Every thread must have ended before the counts are read and before cache and wrong go out of
    // scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // The 40 entries cost 4780 bytes of data and 860 of keys, 5640 in all. Usage above 20000 would
    // mean that replaced entries were still being counted.
    EXPECT_LE(cache.currentMemoryUsage(), 20000);
    EXPECT_GT(cache.currentMemoryUsage(), 0);
}

TEST(URLCache, FreshnessDecidesWhetherAnEntryAnswers) {
    // The time is fixed and passed in, so ages come out to the second and do not depend on when
    // the test runs.
    const QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    // The C locale gives English day and month names on any machine. The literal GMT is right
    // because now is in UTC.
    auto httpDate = [&](qint64 secondsFromNow) {
        return QLocale::c().toString(now.addSecs(secondsFromNow), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'");
    };
    struct Case {
        const char* name;
        // Age is measured from Date and raised by an Age header: 10 s old by Date but with Age 70,
        // an answer is past max-age=60. The lifetime comes from max-age first, then Expires, then
        // a tenth of the time from Last-Modified to Date. For 1000 s that is 100 s, so age 50 is
        // fresh and age 150 is stale. An unreadable Expires counts as expired, and without Date
        // even max-age does not help.
        URLResponse::HeaderFields headers;
        int status;
        const char* method;
        // Field name first, then value; an empty name means that no extra header is set. A request
        // can demand more than the response grants: 30 s old is fresh under max-age=60, but not
        // for a request with max-age=10.
        QPair<QString, QString> requestHeader;
        bool answers;
    } cases[] = {
        {"max-age not reached", {{"Date", httpDate(-30)}, {"Cache-Control", "public, max-age=60"}}, 200, "GET", {}, true},
        {"max-age passed", {{"Date", httpDate(-90)}, {"Cache-Control", "max-age=60"}}, 200, "GET", {}, false},
        {"Age counts", {{"Date", httpDate(-10)}, {"Age", "70"}, {"Cache-Control", "max-age=60"}}, 200, "GET", {}, false},
        {"Expires ahead", {{"Date", httpDate(-10)}, {"Expires", httpDate(3600)}}, 200, "GET", {}, true},
        {"Expires malformed", {{"Date", httpDate(-10)}, {"Expires", "0"}}, 200, "GET", {}, false},
        {"max-age before Expires", {{"Date", httpDate(-10)}, {"Cache-Control", "max-age=0"}, {"Expires", httpDate(3600)}},
         200, "GET", {}, false},
        // A tenth of the 1000 s between Last-Modified and Date.
        {"heuristic fresh", {{"Date", httpDate(-50)}, {"Last-Modified", httpDate(-1050)}}, 200, "GET", {}, true},
        {"heuristic stale", {{"Date", httpDate(-150)}, {"Last-Modified", httpDate(-1150)}}, 200, "GET", {}, false},
        {"nothing to go by", {{"Date", httpDate(-1)}}, 200, "GET", {}, false},
        {"no Date", {{"Cache-Control", "max-age=60"}}, 200, "GET", {}, false},
        {"no-cache", {{"Date", httpDate(-1)}, {"Cache-Control", "no-cache, max-age=60"}}, 200, "GET", {}, false},
        {"Vary on encoding", {{"Date", httpDate(-1)}, {"Cache-Control", "max-age=60"}, {"Vary", "accept-encoding"}}, 200,
         "GET", {}, true},
        {"Vary on cookies", {{"Date", httpDate(-1)}, {"Cache-Control", "max-age=60"}, {"Vary", "Cookie"}}, 200, "GET",
         {}, false},
        {"not a 200", {{"Date", httpDate(-1)}, {"Cache-Control", "max-age=60"}}, 203, "GET", {}, false},
        {"a POST", {{"Date", httpDate(-1)}, {"Cache-Control", "max-age=60"}}, 200, "POST", {}, false},
        {"request no-cache", {{"Date", httpDate(-1)}, {"Cache-Control", "max-age=60"}}, 200, "GET",
         {"Cache-Control", "no-cache"}, false},
        {"request Pragma", {{"Date", httpDate(-1)}, {"Cache-Control", "max-age=60"}}, 200, "GET", {"Pragma", "no-cache"},
         false},
        {"request max-age", {{"Date", httpDate(-30)}, {"Cache-Control", "max-age=60"}}, 200, "GET",
         {"Cache-Control", "max-age=10"}, false},
    };
    const Url url = Url::fromString(QStringLiteral("http://example.com/cam.jpg"));
    for (const Case& c : cases) {
        CachedURLResponse cached;
        cached.response = URLResponse::HTTPResponse(url, c.status, c.headers);
        cached.data = "jpeg";
        URLRequest request(url);
        request.setHTTPMethod(QString::fromLatin1(c.method));
        // setValue takes the value before the field name, so the pair is passed in reverse.
        if (!c.requestHeader.first.isEmpty()) request.setValue(c.requestHeader.second, c.requestHeader.first);
        EXPECT_EQ(cachedResponseAnswersRequest(cached, request, now), c.answers) << c.name;
    }
    // What storeData keeps has no HTTP answer to go by.
    URLCache cache(1 << 20, 0, QString());
    ASSERT_TRUE(storeData(cache, "jpeg", URLRequest(url), QStringLiteral("image/jpeg"), QString()));
    // The temporary shared pointer lives until the call returns, so the reference taken from it
    // stays valid that long.
    EXPECT_FALSE(cachedResponseAnswersRequest(*cache.cachedResponseForRequest(URLRequest(url)), URLRequest(url), now));
}
