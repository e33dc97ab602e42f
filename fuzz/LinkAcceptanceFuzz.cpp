// Feeds link resolution and acceptance, the search-engine test and the link-kind
// tests with arbitrary link text and page URLs, and checks what must hold on any
// input: an accepted link is a remote web URL.
#include "files-urls/LinkAcceptance.h"
#include "links/URLClassification.h"
#include "platform/Log.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

using namespace orvel;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        setLogSink([](const QString&) {});
        return true;
    }();
    (void)quiet;
    if (size < 2 || size > 4096) return 0;
    // Byte 0 is the follow mode, byte 1 splits the rest into the page URL and the link.
    const qint32 mode = static_cast<std::int8_t>(data[0]);
    const std::size_t rest = size - 2;
    const std::size_t split = rest ? data[1] % (rest + 1) : 0;
    const QString pageText = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(split));
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(data + 2 + split), qsizetype(rest - split));
    const Url page = Url::fromString(pageText);

    const Url accepted = acceptStringURL(link, page);
    if (accepted.isValid()) check(isRemoteWebKitURL(accepted));
    const Url resolved = resolveStringURL(link, page);
    if (resolved.isValid()) (void)shouldFollowLink(resolved, mode, data[1], page);
    (void)shouldFollowLink(mode, data[1]);
    (void)isSearchEngine(page);
    (void)stringURLIsAdvertisementIncludingCommonHosts(link, data[0] & 1);
    (void)stringURLIsBookmarklet(link);
    (void)stringURLIsCached(link);
    (void)stringURLIsForum(link);
    return 0;
}
