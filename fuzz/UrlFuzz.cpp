// Feeds the URL parser, the resolver, the escape codings, the query scanner and the
// link classification with arbitrary text and checks what must hold on any input.
#include "files-urls/QueryParameters.h"
#include "files-urls/URLEscapes.h"
#include "links/LinkFilter.h"
#include "links/URLClassification.h"
#include "platform/Url.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace orvel;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Every accessor, and what each must answer of a valid URL.
void readAll(const Url& url) {
    if (url.isNull()) return;
    const QString text = url.absoluteString();
    check(!text.isEmpty() && isLegalURLText(text));
    const QString scheme = url.scheme(), spec = url.resourceSpecifier();
    check(scheme.isNull() ? spec == text : scheme + u':' + spec == text);
    (void)url.user();
    (void)url.password();
    (void)url.host();
    (void)url.netLocation();
    check(url.port() >= -1);
    const QString path = url.path();
    check(path.isNull() == url.escapedPath().isNull());
    (void)url.parameterString();
    (void)url.query();
    (void)url.fragment();
    const Url standard = url.standardized();
    check(standard.isValid());
    check(standard.standardized() == standard);
    (void)isRemoteWebKitURL(url);
    (void)isLoadableURL(url);
    (void)numberOfQueryParams(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    // The first byte splits the rest into a base and a link, both read as UTF-8.
    const std::size_t rest = size - 1;
    const std::size_t split = rest ? data[0] % (rest + 1) : 0;
    const QString baseText = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(split));
    const QString link =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1 + split), static_cast<qsizetype>(rest - split));

    const Url base = Url::fromString(baseText);
    readAll(base);
    if (base.isValid()) check(base.absoluteString() == baseText);
    const Url alone = Url::fromString(link);
    readAll(alone);
    const Url resolved = Url::fromString(link, base);
    readAll(resolved);
    if (resolved.isValid() && base.isValid()) {
        check(alone.isValid() || link.isEmpty());
        if (!base.scheme().isNull()) check(!resolved.scheme().isNull());
    }

    // The codings: the platform's escapes decode back to the text; the own decoder
    // never grows the text.
    const QString escaped = stringByAddingPercentEscapesToURL(link);
    if (!escaped.isNull()) {
        check(!Url::fromString(escaped).isNull() || link.isEmpty());
        check(stringByReplacingPercentEscapesOfURL(escaped) == link);
    }
    (void)stringByReplacingPercentEscapesOfURL(link);
    check(_stringByReplacingPercentEscapesOfURL(link, true).size() <= link.size());
    check(_stringByReplacingPercentEscapesOfURL(link, false).size() <= link.size());
    (void)stringByAddingPercentEscapesToURL(link, true);
    (void)stringByFormattingURL(link);
    (void)stringByFormattingQueryTerm(link, TextEncodings::ISOLatin1);

    // The scanner and the text tests.
    (void)queryParams(link);
    (void)queryParamNamed(link, baseText);
    (void)stringByReplacingQueryParamNamed(link, baseText, baseText);
    (void)numberOfQueryParams(link, static_cast<qsizetype>(split));
    (void)filterLink(link);
    (void)isMailStringURL(link);
    (void)isMarkupMIMEType(link);
    (void)isMultimediaType(link, true, true, true);
    return 0;
}
