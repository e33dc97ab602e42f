// Feeds link resolution, the URL constructors, the credential insertion, the texts
// derived from URLs and the date parser with arbitrary text, and checks what must
// hold on any input.
#include "files-urls/DateParser.h"
#include "files-urls/URLComponents.h"
#include "files-urls/URLConstruction.h"
#include "platform/CalendarDates.h"
#include "platform/Log.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

using namespace orvel;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkURL(const Url& url) {
    if (url.isNull()) return;
    check(isLegalURLText(url.absoluteString()));
    (void)absoluteStringWithHostAndPath(url);
    (void)displayString(url);
    (void)proposedName(url);
    (void)title(url);
    (void)pathExtension(url);
    (void)baseDirectory(url);
    (void)standardizedBaseDirectory(url);
    (void)isBaseDirectory(url);
    (void)absoluteStringWithoutUserAndPassword(url);
    (void)WebKitURL(url);
    (void)URLByDeletingLastPathComponent(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        setLogSink([](const QString&) {});
        return true;
    }();
    (void)quiet;
    if (size < 2 || size > 4096) return 0;
    // The first byte chooses the flags, the second splits the rest into a base and a link.
    const unsigned flags = data[0];
    const std::size_t rest = size - 2;
    const std::size_t split = rest ? data[1] % (rest + 1) : 0;
    const QString baseText = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(split));
    const QString link =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 2 + split), static_cast<qsizetype>(rest - split));

    Url base = (flags & 4) ? Url::fileURLWithPath(baseText) : Url::fromString(baseText);
    if (base.isNull()) base = Url::fromString(QStringLiteral("http://u:p@h/d/p.html"));
    const Url resolved = URLRelativeTo(base, link, flags & 1, (flags & 8) ? TextEncodings::ISOLatin1 : TextEncodings::UTF8,
                                       flags & 2);
    checkURL(resolved);
    checkURL(URL(Url(), link));
    checkURL(URLWithStringOrPath(link));
    checkURL(URLWithNormalizedStringURL(link));
    (void)possibleInternetLocation(link, flags & 16);
    (void)standardizedStringURL(link);
    (void)stringURLPathExtension(link);
    (void)isEqualToStringURL(link, baseText);
    (void)decodeHostName(link);
    (void)encodeHostName(link);

    // Credentials of any text come back as they went in.
    const Url withUser = URLForUser(base, link, baseText);
    checkURL(withUser);
    if (withUser.isValid() && !link.isEmpty() && !baseText.isEmpty() && withUser != base) {
        check(withUser.user() == link);
        check(withUser.password() == baseText);
    }
    checkURL(URLByAppendingPathComponent(base, link));

    // Dates: any answer is a valid date or none.
    const QDateTime parsed = date(link);
    check(parsed.isNull() || parsed.isValid());
    (void)dateFromHTTPHeaderValue(link);
    (void)dateWithNaturalLanguageString(link);
    (void)dateWithCalendarFormat(link, baseText);
    return 0;
}
