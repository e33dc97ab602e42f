// The judgements a crawler makes about each link it finds in a page: whether to
// follow it at the current depth, what a search engine's redirect or click-tracking
// link really points to, whether the link is worth keeping at all, and whether it is
// an advertisement, a cached copy, a machine translation, a CAPTCHA page, a forum,
// a bookmarking button or a search engine's own page. The judgements are heuristics
// over the fixed fragment lists of LinkAcceptanceTables.h; nothing here keeps state.
#pragma once

#include <QString>

#include "platform/Url.h"

namespace orvel {

// ---- following -----------------------------------------------------------------------------------
// Follow modes: 0 nothing, 1 same host, 2 same host and folder, 3 same host and a
// folder at or below the base's, 4 any link; 5 and above any link while the level is
// at most the mode minus 4. The mode is compared unsigned, so a negative mode is a
// very large one.
bool shouldFollowLink(qint32 mode, quint64 level);  // no base: modes 1 to 4 follow
bool shouldFollowLink(const Url& self, qint32 mode, quint64 level, const Url& baseURL);

// Whether the URL's host is a search engine, a web archive or a web-mail host.
bool isSearchEngine(const Url& self);

// ---- resolution and acceptance (receiver: a link as found on the page `pageURL`) ----------
// The URL the link points to, a search engine's redirect followed; null when there is none.
Url resolveStringURL(const QString& self, const Url& pageURL);
// The same for an absolute web link worth crawling: null for relative links, cached
// copies, translations, CAPTCHA pages, links that are not remote web URLs and links
// to search engines.
Url acceptStringURL(const QString& self, const Url& pageURL);
Url _resolveStringURL(const QString& self, const Url& pageURL, bool accept);

// ---- kinds of link text (each answers false below its own minimum length) ------------------
bool stringURLIsAdvertisement(const QString& self);  // common hosts included
bool stringURLIsAdvertisementIncludingCommonHosts(const QString& self, bool commonHosts);
bool stringURLIsAdSense(const QString& self);
bool stringURLIsImageAd(const QString& self);
bool stringURLIsCached(const QString& self);
bool stringURLIsForum(const QString& self);
bool stringURLIsTopicOrThread(const QString& self);
bool stringURLIsTranslation(const QString& self);
bool stringURLIsRecaptcha(const QString& self);
bool stringURLIsBookmarklet(const QString& self);

}  // namespace orvel
