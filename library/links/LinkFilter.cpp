#include "links/LinkFilter.h"

#include "links/URLClassification.h"
#include "text/BufferPrimitives.h"

namespace orvel {

namespace {

bool isSchemeLetter(unichar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-'; }

// The first units of `link` against `prefix`, ignoring ASCII case; the units compared
// are scheme letters, so no other folding can apply.
bool startsWith(QStringView link, const char* prefix, qsizetype length) {
    return link.size() >= length &&
           fastCaseInsensitiveCompareUnicharsWithChars(unitsOf(link), length, prefix, length) == 0;
}

// Schemes (with their colon) rejected when ":/" follows them, by scheme length.
bool rejectedScheme(QStringView link, qsizetype n) {
    const auto any = [&](std::initializer_list<const char*> schemes) {
        for (const char* s : schemes) {
            if (startsWith(link, s, n + 1)) return true;
        }
        return false;
    };
    switch (n) {
    case 3: return any({"irc:", "icq:", "aim:"});
    case 4: return any({"rdar:", "data:"});
    case 5: return any({"about:", "ymsgr:", "sword:"});
    case 6: return any({"webcal:", "callto:"});
    case 8: return any({"sherlock:"});
    case 10: return isJavaScriptStringURL(link) || any({"x-man-page:"});
    case 11: return isAppleScriptStringURL(link);
    case 12: return any({"orveladdress:"});
    default: return false;
    }
}

}  // namespace

bool filterLink(QStringView link) {
    const qsizetype length = link.size();
    if (length == 0) return false;
    if (length == 1) {
        const unichar c = link[0].unicode();
        return c == u'#' || c == u'&' || c == u'-' || c == u':';
    }

    qsizetype n = 0;
    while (n < length && isSchemeLetter(link[n].unicode())) ++n;
    if (n == 0 || n == length || link[n] != u':') return false;

    // A scheme not followed by ":/" (mailto:, news:, "a:", "c:\") leads nowhere on the
    // web; "feed:" links are the exception.
    if (n + 1 == length || link[n + 1] != u'/') return !isFeedStringURL(link);

    if (rejectedScheme(link, n)) return true;
    if (n <= 6) return false;
    return startsWith(link, "x-orvel", 7) || startsWith(link, "x-talvesk", 9);
}

}  // namespace orvel
