// Feeds the URL cache's freshness rules with arbitrary response header fields, as a
// server sends them, and request cache directives, and checks what must hold on any
// input: an answer without a readable Date, or marked "no-store", never answers.
#include "files-urls/DateParser.h"
#include "files-urls/URLCache.h"
#include "platform/Log.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

using namespace orvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        setLogSink([](const QString&) {});
        return true;
    }();
    (void)quiet;
    if (size < 1 || size > 4096) return 0;
    // Byte 0 chooses the request's own directives; the rest is "Name: value" lines.
    static const QString requestControls[] = {QString(), u"max-age=30"_qs, u"no-cache"_qs, u"max-age=\"x\""_qs};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    URLResponse::HeaderFields fields;
    for (const QString& line : text.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0) fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    const Url url = Url::fromString(u"http://example.com/cam.jpg"_qs);
    CachedURLResponse cached;
    cached.response = URLResponse::HTTPResponse(url, 200, fields);
    cached.data = "jpeg";
    URLRequest request(url);
    if (const QString& control = requestControls[data[0] & 3]; !control.isNull())
        request.setValue(control, u"Cache-Control"_qs);

    static const QDateTime now = QDateTime::fromSecsSinceEpoch(1714564800, Qt::UTC);
    for (const QDateTime& when : {now, now.addYears(-40), now.addYears(400)}) {
        if (!cachedResponseAnswersRequest(cached, request, when)) continue;
        if (!dateFromHTTPHeaderValue(cached.response->valueForHTTPHeaderField(u"Date")).isValid()) std::abort();
        if (cached.response->valueForHTTPHeaderField(u"Cache-Control").contains(u"no-store", Qt::CaseInsensitive))
            std::abort();
    }
    return 0;
}
