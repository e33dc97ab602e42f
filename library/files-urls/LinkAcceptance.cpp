/*
 * Decides which links to follow, which hosts are search engines, and what a link found on a page
 * points to. resolveStringURL and acceptStringURL share _resolveStringURL: the page's host picks
 * at most one redirect rule, which rewrites the link text in place or gives the answer itself, and
 * what is left is unescaped and made into a Url. Resolving takes relative links against the page;
 * accepting wants absolute remote web URLs that are not search pages. The remaining tests look for
 * table fragments in the raw link text, without parsing it.
 */
#include "files-urls/LinkAcceptance.h"

#include "files-urls/LinkAcceptanceTables.h"
#include "files-urls/URLComponents.h"
#include "files-urls/URLConstruction.h"
#include "files-urls/URLEscapes.h"
#include "links/URLClassification.h"
#include "text/BufferPrimitives.h"
#include "text/CharacterTables.h"
#include "text/PathComponents.h"
#include "text/PathStrings.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"

#include <optional>

namespace orvel {

using namespace linktables;

namespace {

// A list test: the text is long enough and holds one of the entries, ignoring case.
bool matches(QStringView text, qsizetype minimumLength, const char* const* table) {
    // The minimum only saves a search in texts too short to match, so it must not exceed the
    // length of the table's shortest entry; a higher value would hide that entry.
    return text.size() >= minimumLength && fastContainsSubCStrings(text, text.size(), table, lowerCharsTable());
}

bool containsCased(QStringView text, QStringView fragment) { return containsSubstring(text, fragment, true); }
bool containsNoCase(QStringView text, QStringView fragment) { return containsSubstring(text, fragment, false); }

QString joined(QStringView a, QStringView b) { return a.toString().append(b); }

// ---- following ------------------------------------------------------------------------------------

// Modes above 4 limit the depth; the mode is read unsigned, so -1 is the deepest.
std::optional<bool> followByDepth(qint32 mode, quint64 level) {
    // Mode 6 follows levels 0 to 2, and -1 becomes 4294967295, a limit of 4294967291. Modes 1 to 3
    // get no answer here because they depend on the URLs: the overload with URLs compares them,
    // the one without says yes.
    const quint32 m = static_cast<quint32>(mode);
    if (m > 4) return static_cast<quint64>(m - 4) >= level;
    if (m == 0) return false;
    if (m == 4) return true;
    return std::nullopt;
}

// ---- search engines ----------------------------------------------------------------------------------

// The portal's hosts are search pages except its news agency, its content hosts and
// the article pages of its news, documentation, technology, business and redirect hosts.
bool portalIsSearchEngine(const QString& host, const QString& text) {
    if (hasPrefixNoCase(host, portalNewsAgencyPrefix)) return false;
    if (!hasSuffixNoCase(host, portalMainDomain)) return true;
    for (QStringView content : portalContentHosts) {
        if (isEqualToStringNoCase(host, content)) return false;
    }
    if (text.isNull()) return true;
    const auto hostThen = [&](QStringView hostName, QStringView path) {
        return containsNoCase(text, joined(hostName, path));
    };
    if (isEqualToStringNoCase(host, portalNewsHost)) {
        return !containsNoCase(text, u"news?tmpl=story") && !hostThen(portalNewsHost, u"/s/");
    }
    if (isEqualToStringNoCase(host, portalDocumentationHost)) return !hostThen(portalDocumentationHost, u"/docs/");
    if (isEqualToStringNoCase(host, portalTechnologyHost)) return !hostThen(portalTechnologyHost, u"/hw/");
    if (isEqualToStringNoCase(host, portalBusinessHost)) {
        for (QStringView path : {u"/bw/", u"/iw/", u"/fool/", u"/prnews/", u"/ap/", u"/rb/", u"/fastco/"}) {
            if (hostThen(portalBusinessHost, path)) return false;
        }
        return true;
    }
    if (isEqualToStringNoCase(host, portalRedirectHost)) {
        return !hostThen(portalRedirectHost, u"/finance/external/") &&
               !hostThen(portalRedirectHost, u"/finance/news/rss/story/");
    }
    return true;
}

bool engineDIsSearchEngine(const QString& host, const QString& text) {
    for (QStringView product : engineDProductHosts) {
        if (isEqualToStringNoCase(host, product)) return false;
    }
    // The photo host works the other way round from the next two: it counts as search only with
    // this fragment, they do unless theirs is found.
    if (isEqualToStringNoCase(host, engineDPhotoHost)) return containsNoCase(text, u"/lh/view?");
    if (isEqualToStringNoCase(host, engineDGroupsHost)) return !containsNoCase(text, joined(engineDGroupsHost, u"/group/"));
    if (isEqualToStringNoCase(host, engineDVideoHost)) {
        return !containsNoCase(text, joined(engineDVideoHost, u"/videoplay?"));
    }
    return true;
}

// ---- redirect rules -------------------------------------------------------------------------------------

// The text after the first `marker` (from its "http" when the marker ends in one) up
// to the first `delimiter` after the marker, or to the end; none without the marker.
std::optional<QString> targetAfter(const QString& s, QStringView marker, QStringView delimiter = {}) {
    // In "/r?a=1&furl=http:x&b=2" the marker "&furl=http" is found at 6 and ends at 16; stepping
    // back 4 gives the start 12, and the next "&", at 18, ends the target "http:x". The delimiter
    // is sought after the marker, so the marker's own "&" does not count.
    const qsizetype at = s.indexOf(marker);
    if (at < 0) return std::nullopt;
    const qsizetype after = at + marker.size();
    const qsizetype start = marker.endsWith(u"http") ? after - 4 : after;
    qsizetype end = delimiter.isEmpty() ? -1 : s.indexOf(delimiter, after);
    if (end < 0) end = s.size();
    return QString(s.constData() + start, end - start);
}

// A target taken as it stands: its URL when that is a remote web URL.
Url parsedTarget(const QString& target) {
    const Url url = Url::fromString(target);
    return isRemoteWebKitURL(url) ? url : Url();
}

// What a rule decides: go on with the link (replaced or not), or answer at once.
using Decision = std::optional<Url>;
// Returning goOn and returning Url() are opposites: an empty Decision lets the link be processed
// further, while one holding a null Url ends the work and gives the link no target.
constexpr std::nullopt_t goOn = std::nullopt;

// The wrapped target is the final answer and is not written to s, so it skips the unescaping and
// the search-engine test that follow the rules. A link without the marker goes on unchanged.
Decision engineARule(QString& s) {
    if (containsSubCStrings(s, engineARejected, false)) return Url();
    const auto target = targetAfter(s, u"&furl=http", u"&");
    if (!target) return goOn;
    if (target->isEmpty()) return Url();
    return parsedTarget(*target);
}

Decision answerEngineRule(QString& s) {
    if (s.startsWith(answerEngineRedirectPrefix)) {
        const auto target = targetAfter(s, u"bu=http", u"&qte=");
        if (!target) return Url();
        s = *target;
        return goOn;
    }
    for (QStringView prefix : answerEngineTrackingPrefixes) {
        if (!s.startsWith(prefix)) continue;
        const auto target = targetAfter(s, u"u=http");
        if (!target) return Url();
        s = *target;
        return goOn;
    }
    if (containsSubCStrings(s, answerEngineRejected, false)) return Url();
    return goOn;
}

Decision engineCRule(QString& s) {
    if (containsSubCStrings(s, engineCRejected, false)) return Url();
    if (containsNoCase(s, u"redirfree.htm?")) {
        const qsizetype from = s.lastIndexOf(u"http://");
        if (from < 0) return Url();
        qsizetype end = s.indexOf(u"&time=", from);
        if (end < 0) end = s.indexOf(u"&pg=", from);
        if (end < 0) return Url();
        s = s.mid(from, end - from);
        return goOn;
    }
    // A "&rawto=" target runs to the end of the link as it is; a click-handler target ends at "&"
    // and is itself escaped, so it is decoded here.
    if (auto target = targetAfter(s, u"&rawto=http")) {
        s = *target;
    } else if (auto clicked = targetAfter(s, u"ClickHandler.ashx?ru=", u"&")) {
        s = stringByReplacingPercentEscapesOfURL(*clicked);
    }
    return goOn;
}

// The portal writes the target's ":" and "#" escaped, and its scheme sometimes as
// "http%3a/" followed directly by the host.
Decision portalRule(QString& s) {
    if (containsSubCStrings(s, portalRejected, false)) return Url();
    QString target;
    const qsizetype http = s.indexOf(u"/http/");
    if (containsCased(s, portalEngineClickHost) && http >= 0) {
        target = QStringLiteral("http://").append(QStringView(s).sliced(http + 6));
    } else if (auto rurl = targetAfter(s, u"&rurl=http", u"&")) {
        target = *rurl;
    } else if (auto escaped = targetAfter(s, u"%26rurl=http", u"%26")) {
        target = stringByReplacingPercentEscapesOfURL(*escaped);
    } else if (auto u = targetAfter(s, u"?u=http", u"&")) {
        target = *u;
    } else {
        qsizetype at = -1;
        // Each marker has 3 characters before "http", which is why at + 3 is the start of the
        // target. They are tried in this order, not by position in the link. A link with none of
        // the portal's forms is dropped, not passed on.
        for (QStringView marker : {u"&r=http", u"/*-http", u"/**http"}) {
            at = s.indexOf(marker);
            if (at >= 0) break;
        }
        if (at < 0) return Url();
        target = s.mid(at + 3);
        if (target.size() >= 9 && target.startsWith(u"http%3a/") && target[8] != u'/') {
            target = QStringLiteral("http://").append(QStringView(target).sliced(8));
        }
    }
    target = stringByReplacingString(target, u"%3a", u":");
    s = stringByReplacingString(target, u"%23", u"#");
    return goOn;
}

Decision engineDRule(QString& s, const QString& pageHost, bool accept) {
    if (auto target = targetAfter(s, joined(engineDMainHost, u"/url?url="))) {
        s = *target;
        return goOn;
    }
    // A link relative to the page, so there is no host to look for: 7 is the length of "/url?q=",
    // and a length of -1 takes the rest when "&sa=" is missing.
    if (s.startsWith(u"/url?q=")) {
        const qsizetype end = s.indexOf(u"&sa=", 7);
        s = s.mid(7, end < 0 ? -1 : end - 7);
        return goOn;
    }
    if (auto target = targetAfter(s, joined(engineDMainHost, u"/url?q="), u"&sa=")) {
        s = *target;
        return goOn;
    }
    if (containsCased(pageHost, engineDScholarHost)) {
        if (auto target = targetAfter(s, u"url?q=http")) {
            s = *target;
            return goOn;
        }
    }
    if (containsCased(s, u"/imgres?imgurl=")) {
        if (auto target = targetAfter(s, u"imgrefurl=", u"&")) {
            if (target->isEmpty()) return Url();
            return parsedTarget(*target);
        }
    }
    if (containsCased(s, u"url?sa=")) {
        if (auto target = targetAfter(s, u"q=http", u"&")) {
            if (target->isEmpty()) return Url();
            s = *target;
            return goOn;
        }
    }
    // These links need both fragments and must be complete remote URLs, as the text is parsed
    // without the page; a relative one gives a null Url.
    if (containsCased(s, u"/codesearch")) {
        if (!containsCased(s, u"ct=rc") || !containsCased(s, u"cs_p=")) return Url();
        return parsedTarget(s);
    }
    if (accept && containsCased(s, u"//") && containsNoCase(s, engineDVideoSharingHost)) return Url();
    return goOn;
}

// Both literature and law search pages wrap their result links as "&url=http...".
Decision wrappedResultRule(QString& s, QStringView cutBefore) {
    const auto target = targetAfter(s, u"&url=http", cutBefore);
    if (!target) return Url();
    s = *target;
    return goOn;
}

// The first page host that fits chooses the rule and no second rule is tried, even when the chosen
// one changes nothing. The literature and law hosts must end the page's host, and their links of
// other forms go on unchanged.
Decision applyRedirectRule(QString& s, const QString& pageHost, bool accept) {
    if (containsCased(pageHost, engineAPageHost)) return engineARule(s);
    if (containsSubCStrings(pageHost, answerEnginePageHosts, true)) return answerEngineRule(s);
    if (containsCased(pageHost, engineCPageHost)) return engineCRule(s);
    if (containsSubCStrings(pageHost, portalPageHosts, true)) return portalRule(s);
    if (containsSubCStrings(pageHost, engineDPageHosts, true)) return engineDRule(s, pageHost, accept);
    if (pageHost.endsWith(medicalSearchHost) && containsCased(s, u"/cgi-bin/query-meta?")) {
        return wrappedResultRule(s, u"&rid=");
    }
    if (pageHost.endsWith(legalSearchHost) && containsCased(s, u"Refer.aspx?Type=WebResult")) {
        return wrappedResultRule(s, {});
    }
    return goOn;
}

// ---- advertisements ---------------------------------------------------------------------------------

// The first occurrence of `word` (exact case) is not the tail of a longer word such
// as loadserver, readserver, downloads. or threads.
bool standsAloneAtFirstOccurrence(const QString& s, QStringView word) {
    // Only this first hit is judged: "/ads.x" passes, while "downloads.x" fails on the "o" before
    // "ads.".
    const qsizetype at = s.indexOf(word);
    if (at < 0) return false;
    return at == 0 || !QStringView(u"eopEOP").contains(s[at - 1]);
}

}  // namespace

// ---- following ------------------------------------------------------------------------------------

bool shouldFollowLink(qint32 mode, quint64 level) { return followByDepth(mode, level).value_or(true); }

// Depth modes answer without looking at the URLs. Modes 1 to 3 ignore the level and need the same
// host: 1 takes the whole host, 2 the same folder, 3 that folder and those below it. A folder that
// cannot be determined means no.
bool shouldFollowLink(const Url& self, qint32 mode, quint64 level, const Url& baseURL) {
    if (const auto byDepth = followByDepth(mode, level)) return *byDepth;
    if (!isHostEqualTo(self, baseURL)) return false;
    if (mode == 1) return true;
    const QString directory = standardizedBaseDirectory(self);
    const QString baseDirectory = standardizedBaseDirectory(baseURL);
    if (directory.isNull() || baseDirectory.isNull()) return false;
    if (mode == 2) return directory == baseDirectory;
    // At or below the base's folder, whole components only: "/docs" is not below "/doc".
    return pathIsInDirectory(directory, baseDirectory);
}

// Order matters: blog hosts are ruled out before the table could match them, and hosts in the
// table are settled before the portal and engine D get their finer rules. The standards domain
// counts only for its "/index.php?" URLs.
bool isSearchEngine(const Url& self) {
    const QString host = self.host();
    if (host.isEmpty()) return false;
    if (host.size() > 15 && hasSuffixNoCase(host, blogNetworkDomain)) return false;
    if (isEqualToStringNoCase(host, answerEngineDomain) || isEqualToStringNoCase(host, engineCDomain)) return true;
    if (matches(host, 6, searchEngines)) return true;
    const QString& text = self.absoluteString();
    if (containsNoCase(host, portalName)) return portalIsSearchEngine(host, text);
    if (containsNoCase(host, engineDName)) return engineDIsSearchEngine(host, text);
    if (containsNoCase(host, standardsDomain)) return containsNoCase(text, joined(standardsDomain, u"/index.php?"));
    return false;
}

// ---- resolution and acceptance ---------------------------------------------------------------------

Url resolveStringURL(const QString& self, const Url& pageURL) { return _resolveStringURL(self, pageURL, false); }

Url acceptStringURL(const QString& self, const Url& pageURL) { return _resolveStringURL(self, pageURL, true); }

Url _resolveStringURL(const QString& self, const Url& pageURL, bool accept) {
    if (self.isEmpty()) return {};
    if (accept && (stringURLIsCached(self) || stringURLIsTranslation(self) || stringURLIsRecaptcha(self))) return {};

    QString s = self;
    const QString pageHost = pageURL.host();
    if (!pageHost.isEmpty()) {
        // The condition tests whether a rule answered, not whether its Url is usable: a null Url
        // returned here drops the link.
        if (const Decision decided = applyRedirectRule(s, pageHost, accept)) return *decided;
    }

    const QString t = stringByReplacingStandardPercentEscapesOfURL(s);
    if (t.isEmpty()) return {};
    // For "/a/b", resolving joins it to the page's URL, while accepting returns null because no
    // base is applied there. Both try the unescaped t first and fall back on s.
    if (!accept) {
        const Url resolved = URLRelativeTo(pageURL, t);
        return resolved.isValid() ? resolved : URLRelativeTo(pageURL, s);
    }
    if (t.startsWith(u'.') || t.startsWith(u'/') || !containsCased(t, u"://")) return {};
    Url url = Url::fromString(t);
    if (url.isNull()) url = Url::fromString(s);
    if (url.isNull() || !isRemoteWebKitURL(url) || isSearchEngine(url)) return {};
    return url;
}

// ---- kinds of link text -------------------------------------------------------------------------------

bool stringURLIsAdvertisement(const QString& self) { return stringURLIsAdvertisementIncludingCommonHosts(self, true); }

bool stringURLIsAdvertisementIncludingCommonHosts(const QString& self, bool commonHosts) {
    const qsizetype length = self.size();
    if (length < 4) return false;
    if (stringURLIsAdSense(self) || stringURLIsImageAd(self)) return true;
    if (matches(self, 5, ads)) return true;
    bool exempt = false;
    // The exemptions apply to the path table alone, so an exempt link may still be an
    // advertisement by another test.
    for (QStringView exemption : adPathExemptions) exempt = exempt || containsCased(self, exemption);
    if (!exempt && matches(self, 4, adPaths)) return true;
    if (standsAloneAtFirstOccurrence(self, u"adserver") || standsAloneAtFirstOccurrence(self, u"ads.")) return true;
    if (commonHosts && matches(self, 9, commonAdHosts)) return true;

    const QString last = lastPathComponent(self);
    if (last.size() < 8) return false;
    // "counter.htm" just reaches the 11 units asked for. "banner." has 7, so the limit of 8 above
    // demands something after the dot, as in "banner.gif".
    if (last.size() >= 11 && containsCased(last, u"counter") && containsNoCase(last, u"htm")) return true;
    return hasPrefixNoCase(last, u"banner.");
}

bool stringURLIsAdSense(const QString& self) { return matches(self, 12, adNetworks) || matches(self, 12, imageAds); }

bool stringURLIsImageAd(const QString& self) { return matches(self, 12, imageAds); }

bool stringURLIsCached(const QString& self) { return matches(self, 12, cachedPages); }

bool stringURLIsForum(const QString& self) { return matches(self, 4, forums); }

bool stringURLIsTopicOrThread(const QString& self) { return matches(self, 13, topicsAndThreads); }

bool stringURLIsTranslation(const QString& self) { return matches(self, 22, translations); }

bool stringURLIsRecaptcha(const QString& self) { return matches(self, 27, recaptchaPages); }

bool stringURLIsBookmarklet(const QString& self) {
    // Texts of 16 or 17 units can pass only through the query table; with a "?" but no match
    // there, the general table still gets its turn.
    if (self.size() >= 16 && findCharacter(self, u'?', 0) != NotFound && matches(self, 16, bookmarkletsWithQuery)) {
        return true;
    }
    return matches(self, 18, bookmarklets);
}

}  // namespace orvel
