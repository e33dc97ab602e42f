// Text turned into URLs: links found in pages and feeds resolved against the page's
// URL, typed or stored locations, URLs built from a format, credentials put into a
// URL, host names in their international and ASCII forms, and the forms in which a
// URL is requested over the network or given to a web view as base.
//
// A null Url stands for "no URL"; nothing here keeps state or logs. Text encodings
// are the string class's numbers (TextEncodings::UTF8 is 4) and only decide the
// bytes that percent escapes stand for.
#pragma once

#include <QString>
#include <QStringList>

#include "files-urls/URLComponents.h"
#include "platform/Format.h"
#include "platform/Url.h"
#include "text/TextEncodings.h"

namespace orvel {

// ---- link resolution -------------------------------------------------------------------------------
// `link` resolved against the base `self`:
//  - the anchor is cut (trimAnchor, not with a file base) and white space trimmed;
//  - damaged starts are repaired: ":http://", "emailto:", "feed:http:", "feed:h/...",
//    "hhttp:", "http://http://", "http:// http://", "mailto://", "mailto:http://", "ttp://";
//  - aim:, icq:, irc:, mailto:, message: and ymsgr: links are made as they stand;
//  - links the link filter rejects give no URL;
//  - "//host/..." takes the base's scheme; "scheme://..." is absolute; anything else
//    is relative to the base (a file base resolves it as a path);
//  - text the URL parser refuses is tried once more with percent escapes in
//    `encoding` (escapes already present and the first "#" kept);
//  - the base's user and password pass to a link on the same host (and, for an
//    absolute link, with the same scheme);
//  - with `standardize`, runs of "/" and "." and ".." segments are cleaned.
// No URL for a null base, a null or blank link, or text that cannot be made a URL.
Url URLRelativeTo(const Url& self, const QString& link, bool trimAnchor, TextEncoding encoding, bool standardize);
Url URLRelativeTo(const Url& self, const QString& link);
Url URLRelativeTo(const Url& self, const QString& link, TextEncoding encoding);
Url URLRelativeToTrimAnchor(const Url& self, const QString& link, bool trimAnchor);
Url URLRelativeToStandardize(const Url& self, const QString& link, bool standardize);
// A flag in the encoding's place does not compile (see ExactlyBool).
template <ExactlyBool B>
Url URLRelativeTo(const Url&, const QString&, B) = delete;

// The same with a base that may be null: no URL for a null or empty link; with a
// null base, URLWithNormalizedStringURL of the link.
Url URL(const Url& base, const QString& link, bool trimAnchor = true, TextEncoding encoding = TextEncodings::UTF8,
        bool standardize = true);
// Nor does an encoding in trimAnchor's place, or a flag in the encoding's.
template <NumberNotBool N, typename... Rest>
Url URL(const Url&, const QString&, N, Rest&&...) = delete;
template <ExactlyBool B, ExactlyBool C, typename... Rest>
Url URL(const Url&, const QString&, B, C, Rest&&...) = delete;
Url URLRelativeToBaseStandardize(const Url& base, const QString& link, bool standardize);

// Each link resolved against `base` by URLRelativeTo; links that give no URL are left out.
QStringList absoluteStringsUsingBaseURL(const QStringList& self, const Url& base,
                                        TextEncoding encoding = TextEncodings::UTF8);

// ---- URLs from text ------------------------------------------------------------------------------------
// URL text, a path ("/..." or "~..." as a file URL, the tilde not expanded), a mail
// address ("mailto:"), or a bare "www." or "ftp." host with two dots ("http://",
// "ftp://"); no URL for anything else, for text starting with "." and for URL text
// with "://" that does not parse. Only "mailto:" and "message:" text is escaped.
Url URLWithStringOrPath(const QString& text);
// URLWithStringOrPath, tried once more with percent escapes in `encoding` (escapes
// already present and the first "#" kept).
Url URLWithNormalizedStringURL(const QString& text, TextEncoding encoding = TextEncodings::UTF8);
// A location typed by the user.
Url URLWithUserTypedString(const QString& text);

// The URL of `fmt` filled with `args` ("%@" for texts); no URL for an empty format
// or text the URL parser refuses.
template <typename... Args>
Url URLWithFormat(QStringView fmt, const Args&... args) {
    if (fmt.isEmpty()) return {};
    return Url::fromString(format(fmt, args...));
}

// The URL with `user` and `password` (both non-empty, else the URL itself) in its net
// location, every character they cannot hold as they are escaped, so that the URL's
// user() and password() give them back. Port, path, parameters, query and fragment stay.
Url URLForUser(const Url& self, const QString& user, const QString& password);

// The trimmed text (feeds and tabs removed with the flag) when it looks like an
// internet location: 3 to 1023 characters without white space, holding "://",
// starting with "mailto:", "www" or "ftp", or holding one "@" and a "."; else null.
QString possibleInternetLocation(const QString& self, bool removeFeedsAndTabs = false);

// ---- host names ------------------------------------------------------------------------------------------
// "xn--bcher-kva.example" gives "bücher.example" and back; the receiver when the
// name is not a valid international host name.
QString decodeHostName(const QString& self);
QString encodeHostName(const QString& self);

// ---- derived URLs --------------------------------------------------------------------------------------------
// Without the anchor; the URL itself when it has none or its "#" starts "#!/".
Url URLWithoutAnchor(const Url& self);
// With `anchor` in place of any anchor; the URL itself for an empty anchor.
Url URLWithAnchor(const Url& self, const QString& anchor);
// With another scheme; the URL itself for a file URL or an empty scheme.
Url URLWithScheme(const Url& self, const QString& scheme);

// ---- web-view forms --------------------------------------------------------------------------------------------
// The form requested over the network: "localhost" becomes 127.0.0.1 and feed URLs
// become http URLs; other URLs stay.
Url WebKitURL(const Url& self);
// The base given to a web view with a page: an existing file's URL, an http or https
// URL, or the http form of a feed URL; no URL otherwise.
Url baseURLForWebKit(const Url& self);
Url baseURLForWebKitUsingAnchor(const Url& self, const QString& anchor);
// "feed:" text with "http:" in its place; other text as it is.
QString WebKitStringURL(const QString& self);

}  // namespace orvel
