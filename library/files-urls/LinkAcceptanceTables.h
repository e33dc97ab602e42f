// The URL fragments behind the link judgements: which links are cached copies,
// translations, CAPTCHA pages, bookmarking buttons or advertisements, which hosts
// are search engines, and the hosts and markers of the search engines whose result
// links are redirects. Every list is lower-case ASCII ending in nullptr and is
// searched in its order through the lower-case table, so letter case in a link
// does not matter; the single fragments say how each one is compared where it is
// used. The tests read the same names, so a service is written down only here.
#pragma once

#include <QStringView>
#include <iterator>

namespace orvel::linktables {

// ---- link kinds -------------------------------------------------------------------------------
inline constexpr const char* cachedPages[] = {
    "/cache?q=", "search/cache?", "/search/cache%3f", "/mac?q=cache:", "/linux?q=cache:", "/scholar?q=cache:",
    "/bsd?q=cache:", "/windows?q=cache:", "/custom?q=cache:", "/unclesam?q=cache:", "search?q=cache:",
    "&cached=http://",
    // the search engines' cache services
    "webcache.googleusercontent.com", "cc.bingj.com/cache.aspx", "hghltd.yandex.net", "cache.baiducontent.com",
    "cachedview.nl", nullptr};

inline constexpr const char* forums[] = {"comment", "forum", "board", "phpbb", "yabb", nullptr};

inline constexpr const char* topicsAndThreads[] = {"viewtopic.php", "viewthread.php", "showtopic.php", "showpost.php",
                                                   "showthread.php", nullptr};

inline constexpr const char* translations[] = {
    "/language/translation/translatedpage", "/wp-content/plugins/global-translator/translator.php?",
    "language/translatedpage", "/language/interstitial", "/translate_c?", "/translate?hl=",
    // online translation services
    "translate.googleusercontent.com/translate_c", "translate.google.com/translate?",
    "microsofttranslator.com/bv.aspx?", nullptr};

// A CAPTCHA service's page for browsers without scripts.
inline constexpr const char* recaptchaPages[] = {"google.com/recaptcha/api/noscript",
                                                 "recaptcha.net/recaptcha/api/noscript", nullptr};

// Bookmarking, link-sharing, feed-subscription, start-page and social services;
// only links that carry a query count.
inline constexpr const char* bookmarkletsWithQuery[] = {
    "del.icio.us/post?", "delicious.com/save?", "digg.com/submit?", "reddit.com/submit?", "stumbleupon.com/submit?",
    "facebook.com/sharer.php?", "facebook.com/share.php?", "twitter.com/home?status=", "twitter.com/share?",
    "twitter.com/intent/tweet?", "linkedin.com/sharearticle?", "furl.net/storeit.jsp?", "technorati.com/faves?",
    "newsvine.com/_tools/seed", "blinklist.com/index.php?action=blink", "myweb2.search.yahoo.com/myresults/bookmarklet?",
    "bookmarks.yahoo.com/toolbar/savebm?", "google.com/bookmarks/mark?", "google.com/reader/link?",
    "fusion.google.com/add?", "google.com/ig/add?", "simpy.com/simpy/linkadd.do?", "spurl.net/spurl.php?",
    "ma.gnolia.com/bookmarklet/add?", "blogmarks.net/my/new.php?", "connotea.org/addpopup?", "diigo.com/post?",
    "backflip.com/add_page_pop.ihtml?", "mister-wong.com/index.php?action=addurl",
    "mister-wong.de/index.php?action=addurl", "mixx.com/submit?", "fark.com/cgi/fark/submit.pl?",
    "slashdot.org/bookmark.pl?", "bloglines.com/sub?", "add.my.yahoo.com/content?", "netvibes.com/subscribe.php?",
    "pageflakes.com/subscribe.aspx?", "rojo.com/add-subscription?", "protopage.com/add-button-site?",
    "my.msn.com/addtomymsn.armx?", "myspace.com/modules/postto/pages/?", "friendfeed.com/share?",
    "tumblr.com/share?", "plurk.com/?status=", "buzz.yahoo.com/submit?", "identi.ca/notice/new?", "yigg.de/neu?",
    "webnews.de/einstellen?", "linkarena.com/bookmarks/addlink/?", "xing.com/app/user?op=share",
    "addthis.com/bookmark.php?", "sharethis.com/share?", "blogger.com/blog_this.pyra?",
    "wordpress.com/press-this.php?",
    // any host
    "/ngs/subscriber/subext.aspx?", "action/submitbookmark?url=", nullptr};

// Sharing and subscription services, with or without a query.
inline constexpr const char* bookmarklets[] = {"addthis.com/bookmark", "addtoany.com/share",
                                               "feedburner.google.com/fb/a/mailverify", "feeds.feedburner.com/~s/",
                                               "api.addthis.com/oexchange", nullptr};

// ---- advertisements ---------------------------------------------------------------------------
// Ad networks, ad servers and affiliate programmes.
inline constexpr const char* adNetworks[] = {
    "googlesyndication.com", "googleadservices.com", "doubleclick.net", "adbrite.com", "adbureau.net",
    "advertising.com", "atdmt.com", "fastclick.net", "valueclick.com", "tradedoubler.com", "zanox.com",
    "linksynergy.com", "shareasale.com", "clickbank.net", "anrdoezrs.net", "qksrv.net", "awin1.com",
    "rcm.amazon.com/e/cm?", "yieldmanager.com", "adtech.de", "adform.net", "chitika.net", "infolinks.com",
    "kontera.com", "casalemedia.com", "adnxs.com", "mediaplex.com",
    // any host
    ".com/google/box?", "external/overture/iframe/", "/overturead.", "/partner/overture/", nullptr};

// Servers of image advertisements.
inline constexpr const char* imageAds[] = {
    "pagead2.googlesyndication.com/pagead/imgad", "tpc.googlesyndication.com/pagead/imgad", "s0.2mdn.net",
    "ds.serving-sys.com", "spd.atdmt.com", "view.atdmt.com", "ad.yieldmanager.com/imp", "imageads.",
    "pointroll.com", "eyeblaster.com",
    // any host
    ".com/ads/per_site/", "/realmedia/ads/creatives/oasdefault/", "/realmedia/ads/creatives/qc/", nullptr};

// Ad servers, click trackers, affiliate networks and shopping-comparison sites,
// then the path and query fragments of advertising on any host.
inline constexpr const char* ads[] = {
    "adclick.", "clicktrack.", "clickserve.", "click.linksynergy.com", "track.adform.net", "bidvertiser.com",
    "intellitxt.com", "vibrantmedia.com", "falkag.net", "adsrvr.org", "adroll.com", "webgains.com", "affili.net",
    "webmasterplan.com", "belboon.", "tradetracker.net", "adition.com", "smartadserver.com", "openx.net",
    "pubmatic.com", "rubiconproject.com", "criteo.", "outbrain.com", "taboola.com", "pricegrabber.com",
    "shopping.com", "nextag.", "shopzilla.", "bizrate.com", "kelkoo.", "idealo.", "pricerunner.", "dealtime.com",
    "mysimon.com", "shopwiki.com", "smarter.com",
    // any host
    "-ads.", "/ads.", "&adid=", "adframe.", "adframe2.", "adframe3.", "_ads/iframe", "/iframepops", "iframepop.php",
    "adfetch?adid", "adsserver", "adclass=", "/images/circulation/", "popupwrapper", "slideshow.cgi",
    "maintiles.php", "/annonser", "/reklama", "/sponsor/frame", "textad.php", "textad2.php", "160x90.php",
    "_footerads_", "/adlog.php?", "iframead.cgi?ad=", "/sponsor_banners/", "displayadleader.asp?showbanner=",
    "displayadbanner_tile.asp?showbanner=", "smartserve/ad?placement=", "/st?ad_type=", "/www/delivery/afr.php?",
    "/iframe_ad_code.", nullptr};

inline constexpr const char* adPaths[] = {"/ad/",       "/ad_",      "/ads",        "/adv/",          "/adv.php",
                                          "/adverts/",  "/adclick.", "/adview.",    "/ad_detail.",    "/adref/",
                                          "/ad_refresh.", "_adbox.html", "/iframead/display.aspx", nullptr};

// Texts that exempt a link from the ad-path table (case-sensitive): a computer
// maker's domain, an advertising showcase, and a design-software maker's "/adsk/".
inline constexpr QStringView adPathExemptions[] = {u"lenovo.", u"adsoftheworld.com", u"/adsk/"};

// Commercial sites (mostly travel booking) and a portal's click-redirect host,
// whose links count as advertising when the caller asks for common hosts.
inline constexpr const char* commonAdHosts[] = {"expedia.",    "booking.com", "hotels.com", "tripadvisor.",
                                                "travelocity.", "orbitz.com", "kayak.",     "priceline.",
                                                "opodo.",      "rds.yahoo.com", nullptr};

// ---- search engines -----------------------------------------------------------------------------
// Web search engines, meta-search and directory services, answer sites, web
// archives and web-mail hosts, matched against a host. The portal and engine D
// (below) have rules of their own and are not listed here.
inline constexpr const char* searchEngines[] = {
    "altavista.", "alltheweb.", "lycos.", "excite.", "dogpile.", "metacrawler.", "webcrawler.", "hotbot.",
    "teoma.", "gigablast.", "mamma.com", "ixquick.", "startpage.", "duckduckgo.", "search.msn.", "bing.com",
    "ask.com", "ask.co.uk", "baidu.", "yandex.", "naver.", "daum.net", "sogou.", "soso.com", "seznam.cz",
    "exalead.", "wisenut.", "looksmart.", "dmoz.org", "answers.com", "chacha.com", "mahalo.com", "quora.com",
    "archive.org", "webcitation.org", "archive.today", "archive.is", "archive.ph", "cachedview.", "webmail.",
    "hotmail.", "outlook.live.com", "mail.live.com", "mail.aol.com", "gmx.net", "gmx.de", "search.aol.",
    "search.com", "infospace.", "webfetch.", "kartoo.", "clusty.", "vivisimo.", "yippy.com", "mojeek.", "qwant.",
    "ecosia.", "swisscows.", "entireweb.", "info.com", "wolframalpha.com", "technorati.com", "icerocket.com",
    "blogsearch.", "feedster.com", "scirus.com", "citeseerx.", "abacho.", "fireball.de", "metager.",
    "suchmaschine", nullptr};

// A blog network: its long hosts are never search engines.
inline constexpr QStringView blogNetworkDomain = u".blogspot.com";
// Bare domains that are search engines as they stand.
inline constexpr QStringView answerEngineDomain = u"ask.com";
inline constexpr QStringView engineCDomain = u"bing.com";

// The web portal: hosts holding its name and a dot, its main domain, the hosts on
// it that are content rather than search, and the hosts whose pages are search
// pages unless the URL shows an article.
inline constexpr QStringView portalName = u"yahoo.";
inline constexpr QStringView portalNewsAgencyPrefix = u"ap.";
inline constexpr QStringView portalMainDomain = u"yahoo.com";
inline constexpr QStringView portalContentHosts[] = {u"uk.news.yahoo.com", u"finance.yahoo.com",
                                                     u"podcasts.yahoo.com", u"widgets.yahoo.com",
                                                     u"games.yahoo.com",   u"blog.yahoo.com",
                                                     u"360.yahoo.com"};
inline constexpr QStringView portalNewsHost = u"news.yahoo.com";
inline constexpr QStringView portalDocumentationHost = u"developer.yahoo.com";
inline constexpr QStringView portalTechnologyHost = u"tech.yahoo.com";
inline constexpr QStringView portalBusinessHost = u"biz.yahoo.com";
inline constexpr QStringView portalRedirectHost = u"us.rd.yahoo.com";

// Engine D: hosts holding its name and a dot, and its product hosts.
inline constexpr QStringView engineDName = u"google.";
inline constexpr QStringView engineDProductHosts[] = {u"code.google.com", u"sketchup.google.com",
                                                      u"earth.google.com", u"desktop.google.com"};
inline constexpr QStringView engineDPhotoHost = u"picasaweb.google.com";
inline constexpr QStringView engineDGroupsHost = u"groups.google.com";
inline constexpr QStringView engineDVideoHost = u"video.google.com";

// A web-standards organisation: search engine only for its wiki's script pages.
inline constexpr QStringView standardsDomain = u"w3.org";

// ---- redirect rules of result pages ---------------------------------------------------------------
// Rule 1, engine A: page hosts holding this (case-sensitive); links to the same
// maker's portal, help and forwarding hosts are refused.
inline constexpr QStringView engineAPageHost = u".lycos.com";
inline constexpr const char* engineARejected[] = {"lycos.com", "lycos.co.uk", "lycos.de", "help.lycos.com",
                                                  "click.lycos.com/director.asp", nullptr};

// Rule 2, the answer engine and three partner engines.
inline constexpr const char* answerEnginePageHosts[] = {"ask.com", "teoma.com", "iwon.com", "mywebsearch.com",
                                                        nullptr};
inline constexpr QStringView answerEngineRedirectPrefix = u"http://www.ask.com/redir?";
inline constexpr QStringView answerEngineTrackingPrefixes[] = {u"http://tm.ask.com", u"http://rc.ask.com"};
// Refused when no prefix applies: the engine's own domain, a shopping and a directory host.
inline constexpr const char* answerEngineRejected[] = {"ask.com", "pricegrabber.com", "dmoz.org", nullptr};

// Rule 3, engine C.
inline constexpr QStringView engineCPageHost = u"bing.com";
// A ticket seller, a shopping host and a yellow-pages host.
inline constexpr const char* engineCRejected[] = {"redirpaid.htm?", "ticketmaster.com", "shopping.msn.com",
                                                  "yellowpages.com", nullptr};

// Rule 4, the portal and two engines it runs.
inline constexpr const char* portalPageHosts[] = {"yahoo.com", "alltheweb.com", "altavista.com", nullptr};
// A partner portal's click host: its links are refused.
inline constexpr const char* portalRejected[] = {"rdsig.yahoo.co.jp", nullptr};
// The click host of one of the portal's engines, whose links carry "/http/" and the target.
inline constexpr QStringView portalEngineClickHost = u"rd.altavista.com";

// Rule 5, engine D's country domains and hosts.
inline constexpr const char* engineDPageHosts[] = {"google.com", "google.de", "google.co.uk", nullptr};
inline constexpr QStringView engineDMainHost = u"www.google.com";
inline constexpr QStringView engineDScholarHost = u"scholar.google.com";
inline constexpr QStringView engineDVideoSharingHost = u"youtube.com";

// Rules 6 and 7: page hosts ending in a medical-literature or a legal search host.
inline constexpr QStringView medicalSearchHost = u"ncbi.nlm.nih.gov";
inline constexpr QStringView legalSearchHost = u"findlaw.com";

// The entries of each list, without its closing nullptr.
static_assert(std::size(cachedPages) - 1 == 17);
static_assert(std::size(forums) - 1 == 5);
static_assert(std::size(topicsAndThreads) - 1 == 5);
static_assert(std::size(translations) - 1 == 9);
static_assert(std::size(recaptchaPages) - 1 == 2);
static_assert(std::size(bookmarkletsWithQuery) - 1 == 56);
static_assert(std::size(bookmarklets) - 1 == 5);
static_assert(std::size(adNetworks) - 1 == 31);
static_assert(std::size(imageAds) - 1 == 13);
static_assert(std::size(ads) - 1 == 68);
static_assert(std::size(adPaths) - 1 == 13);
static_assert(std::size(commonAdHosts) - 1 == 10);
static_assert(std::size(searchEngines) - 1 == 71);
static_assert(answerEngineDomain.size() == 7 && engineCDomain.size() == 8);

}  // namespace orvel::linktables
