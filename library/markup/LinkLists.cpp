/*
 * Collects links, frame sources and page metadata from HTML text through two tag callbacks. The
 * public list functions go through runLinkList or runLinksAndFrames, which fill a context on the
 * stack, pass it to GetTagsOfString with the matching callback, then copy the results out. Each
 * address kept goes through normalizedStringURL first, so duplicates are judged on the cleaned
 * form. A BASE address is only reported to the caller; the listed links are not resolved against
 * it.
 */
#include "markup/LinkLists.h"

#include "files-urls/URLConstruction.h"
#include "files-urls/URLEscapes.h"
#include "links/LinkFilter.h"
#include "links/URLClassification.h"
#include "markup/HandlerTagTests.h"
#include "markup/HtmlEntities.h"
#include "markup/TagAttributes.h"
#include "platform/Log.h"
#include "text/CharacterTables.h"

#include <cstdlib>
#include <memory>

namespace orvel {

using namespace handler_tags;

namespace {

// Units removed wherever they stand in a link, not just at its ends, so an address broken over
// several lines is joined again. The ordinary space is not among them; it is trimmed at the ends
// later.
bool isDroppedUnit(unichar u) {
    switch (u) {
    case 0x0009: case 0x000A: case 0x000C: case 0x000D: case 0x0003:
    case 0x2028: case 0x2029: case 0xFEFF: case 0xFFFC:
        return true;
    default:
        return false;
    }
}

// An escape a link picks up at its end from careless pages: line ends, tabs,
// spaces, quotes, ">", backslash and "]".
bool isTrailingJunkEscape(const unichar* p) {
    // Reads three units from p, so the caller must make sure that many remain.
    if (p[0] != u'%') return false;
    const int hi = hexDigitValue(p[1]), lo = hexDigitValue(p[2]);
    if (hi < 0 || lo < 0) return false;
    // "%5D" gives 5 * 16 + 13 = 93, which is 0x5D, the closing bracket.
    switch (hi * 16 + lo) {
    case 0x0A: case 0x0D: case 0x09: case 0x20: case 0x22: case 0x27: case 0x3E: case 0x5C: case 0x5D:
        return true;
    default:
        return false;
    }
}

// The buffer comes from malloc, so the default deleter of unique_ptr, which uses delete, must not
// release it.
struct FreeBuffer {
    void operator()(unichar* p) const { std::free(p); }
};

// REL asks not to follow: exactly "nofollow", or a longer value holding it.
bool isNoFollow(const QString& rel) { return holdsWord(rel, QLatin1StringView("nofollow")); }

// The set answers whether a link is known while the list keeps the order of first appearance. Both
// hold the normalized form, so two spellings that clean up to the same text are listed once.
void addLink(RetrieveLinksContext& c, const QString& raw) {
    if (raw.isNull()) return;
    const QString link = normalizedStringURL(raw);
    if (link.isNull() || c.seenLinks->contains(link)) return;
    c.seenLinks->insert(link);
    c.links.append(link);
}

// An opening A (or AREA) tag in a list without a text handler.
void takeLinkOfTag(RetrieveLinksContext& c, const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    // REL is tested first, so a nofollow tag is dropped before its HREF is read. The filter below
    // sees the HREF as written, before normalization.
    if (c.useRelNoFollow && isNoFollow(attribute(s, tagLocation, tagLength, "REL"))) return;
    const QString href = attribute(s, tagLocation, tagLength, "HREF");
    if (href.isNull() || (c.filterLinks && filterLink(href))) return;
    addLink(c, href);
}

// The context points at the local set, so it must not be used after this call. The caller's base
// is overwritten even when the page names none.
QStringList runLinkList(const QString& self, Url* baseURL, LinkTextHandler handler, void* handlerContext,
                        bool useRelNoFollow, bool filterLinks) {
    QSet<QString> seen;
    RetrieveLinksContext c;
    c.filterLinks = filterLinks;
    c.useRelNoFollow = useRelNoFollow;
    c.textHandler = handler;
    c.textHandlerContext = handlerContext;
    c.seenLinks = &seen;
    // The handler only reads; the private copy is asked for when outside code runs during the scan.
    GetTagsOfString(self, RetrieveLinksHandler, &c, handler != nullptr);
    if (baseURL) *baseURL = c.base;
    return c.links;
}

QStringList runContaining(const QString& self, const QString& text, bool useRelNoFollow, Url* baseURL,
                          bool filterLinks) {
    // With an empty search text no handler is installed, so every A and AREA link counts.
    // Otherwise the address of the text itself travels as the handler's context; the const_cast
    // only fits it to void*, and ContainingHandler reads it back as const.
    const bool test = !text.isEmpty();
    return runLinkList(self, baseURL, test ? ContainingHandler : nullptr, test ? const_cast<QString*>(&text) : nullptr,
                       useRelNoFollow, filterLinks);
}

QStringList runLinksAndFrames(const QString& self, bool collectLinks, bool* set, Url* baseURL, QString* favIcon,
                              QString* title, QString* refresh, QString* robots, QString* revisit, bool* isFeed) {
    RetrieveLinksAndFramesContext c;
    c.collectLinks = collectLinks;
    // The robots values build up in this local string and are copied out after the scan. A null
    // c.robots tells the callback that nobody wants them.
    QString robotsValues = emptyString;
    // Clears the caller's strings first, so an old value cannot pass for one found on this page. A
    // null pointer means that the value is not wanted, and the callback skips its tag.
    for (QString* p : {favIcon, title, refresh, revisit}) {
        if (p) *p = QString();
    }
    c.favIcon = favIcon;
    c.title = title;
    c.refresh = refresh;
    c.revisit = revisit;
    c.robots = robots ? &robotsValues : nullptr;
    GetTagsOfString(self, RetrieveLinksAndFramesHandler, &c, false);
    if (robots) *robots = robotsValues;
    if (set) *set = c.setFlag;
    if (isFeed) *isFeed = c.isFeed;
    if (baseURL) *baseURL = c.base;
    return QStringList(c.resources.cbegin(), c.resources.cend());
}

}  // namespace

// Cleans a link as found on a page and answers a null string when nothing is left, never an empty
// one that is not null; normalizedRelLink relies on this when it reads the first unit. The steps
// depend on their order: decoding can uncover escapes and white space that the later trimming
// removes.
QString normalizedStringURL(const QString& self, bool unescape) {
    const qsizetype length = self.size();
    if (length == 0) return {};
    unichar stackBuffer[256];
    std::unique_ptr<unichar, FreeBuffer> heap;
    unichar* b = stackBuffer;
    // Up to 256 units fit on the stack. The copy drops units and never adds any, so a heap buffer
    // of the source length is enough for longer links.
    if (length > 256) {
        heap.reset(static_cast<unichar*>(std::malloc(static_cast<std::size_t>(length) * sizeof(unichar))));
        if (!heap) return {};
        b = heap.get();
    }

    const CharacterSetRep white = whiteCharacterSetRep();
    const unichar* source = unitsOf(self);
    qsizetype n = 0;
    bool backslash = false, question = false, visible = false;
    for (qsizetype i = 0; i < length; ++i) {
        const unichar u = source[i];
        if (isDroppedUnit(u)) continue;
        backslash |= u == u'\\';
        question |= u == u'?';
        visible |= !isInCharacterSetRep(white, u);
        b[n++] = u;
    }
    // Text made only of white space and dropped units counts as no link.
    if (!visible) return {};

    qsizetype start = 0;
    // In this block n is an end index, not a length; it becomes a length again once start is
    // subtracted. For \"x\" (5 units) one round moves start to 2 and n to 3, leaving x.
    if (backslash) {
        // Layers of \"...\" that came from escaped markup in scripts.
        while (n - start >= 4 && b[start] == u'\\' && b[start + 1] == u'"' && b[n - 2] == u'\\' && b[n - 1] == u'"') {
            start += 2;
            n -= 2;
        }
        if (!question) {
            for (qsizetype i = start; i < n; ++i) {
                if (b[i] == u'\\') b[i] = u'/';
            }
        }
    }
    unichar* p = b + start;
    n -= start;

    // Named references stay as text, apart from the few the decoder always reads, so a query part
    // such as "&copy=1" is not turned into a sign. Decoding comes before the trimming of escapes:
    // "a&#37;20" becomes "a%20" and then "a".
    if (n > 3) n = convertEntities2Characters(p, p, 0, n, true, true, false);
    while (n >= 3 && isTrailingJunkEscape(p + n - 3)) n -= 3;
    if (n == 0) return {};
    // Runs after the junk escapes are gone, and may bring out white space at the ends, which the
    // loops below remove.
    if (unescape) {
        n = convertPercentEscapesOfURL(p, n, false);
        if (n == 0) return {};
    }
    while (n > 0 && isInCharacterSetRep(white, p[n - 1])) --n;
    while (n > 0 && isInCharacterSetRep(white, p[0])) {
        ++p;
        --n;
    }
    // Removes matching outer quotes pair by pair. The test n > 1 keeps a lone quote from being
    // counted as both ends.
    while (n > 1 && p[0] == u'"' && p[n - 1] == u'"') {
        ++p;
        n -= 2;
    }
    if (n == 0) return {};
    // This constructor copies the units, which is needed because the buffer ends with the
    // function.
    return QString(reinterpret_cast<const QChar*>(p), n);
}

QString normalizedStringURL(const QString& self) { return normalizedStringURL(self, false); }

// Ties a bare name to the root of the site: "favicon.ico" becomes "/favicon.ico". Links that begin
// with a dot or slash, or hold "://", stay as they are.
QString normalizedRelLink(const QString& self) {
    const QString link = normalizedStringURL(self);
    if (link.isNull()) return link;
    if (link.at(0) == u'.' || link.at(0) == u'/' || link.contains(QLatin1StringView("://"))) return link;
    return u'/' + link;
}

// Answers a null Url unless the address is a remote one. An empty link or a bare fragment is
// refused silently, any other failure is logged.
Url baseURL(const QString& link) {
    if (link.isNull()) return {};
    const QString normalized = normalizedStringURL(link);
    if (normalized.isNull() || normalized.startsWith(u'#')) return {};
    Url url = URLWithNormalizedStringURL(normalized);
    if (!url.isNull() && isRemoteWebKitURL(url)) return url;
    logFormat(u"Invalid base: %@", loggableText(normalized));
    return {};
}

QString getFavIcon(const unichar* characters, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
                   qsizetype tagLength) {
    if (!isNamed(characters, nameLocation, nameLength, "LINK", 4) || !isOpening(characters, tagLocation, tagLength))
        return {};
    const QString rel = attribute(characters, tagLocation, tagLength, "REL");
    const QLatin1StringView word("shortcut icon");
    // "shortcut icon" has 13 units, so a shorter REL, a missing one included, cannot match. At
    // exactly 13 the whole value is compared; a longer one need only contain the words.
    if (rel.size() < 13) return {};
    if (rel.size() == 13 ? rel.compare(word, Qt::CaseInsensitive) != 0 : !rel.contains(word, Qt::CaseInsensitive))
        return {};
    const QString href = attribute(characters, tagLocation, tagLength, "HREF");
    return href.isNull() ? QString() : normalizedRelLink(href);
}

// The context must point at a QString. The match is case-sensitive, and link text shorter than the
// needle is refused without a search.
bool ContainingHandler(const QString&, const QString& linkText, void* context) {
    const auto* needle = static_cast<const QString*>(context);
    if (linkText.isEmpty() || !needle || needle->isNull()) return false;
    if (linkText.size() > needle->size()) return linkText.contains(*needle);
    if (linkText.size() == needle->size()) return linkText == *needle;
    return false;
}

// An engaged linkText means the scan is inside an A element whose HREF was found; pendingLink
// holds that HREF as written until the closing tag.
bool RetrieveLinksHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                          qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind,
                          void* context) {
    auto& c = *static_cast<RetrieveLinksContext*>(context);
    // Runs for every tag, before the tag itself is looked at, so text split by inner tags is
    // joined. With "Read " before a B tag and "more" inside it, the closing A tag sees "Read
    // more".
    if (c.linkText && tagLocation > textLocation) c.linkText->append(reinterpret_cast<const QChar*>(s + textLocation),
                                                                     tagLocation - textLocation);
    if (isNamed(s, nameLocation, nameLength, "A", 1)) {
        const bool opening = isOpening(s, tagLocation, tagLength);
        if (c.textHandler) {
            if (opening) {
                // An A element left open loses its text without a call.
                c.linkText.reset();
                c.pendingLink = QString();
                // Leaving here with linkText reset and pendingLink null makes the matching closing
                // tag do nothing.
                if (c.useRelNoFollow && isNoFollow(attribute(s, tagLocation, tagLength, "REL"))) return false;
                c.pendingLink = attribute(s, tagLocation, tagLength, "HREF");
                if (c.pendingLink.isNull()) return false;
                c.linkText.emplace();
                c.linkText->reserve(128);
            } else {
                // The handler is asked before the filter, so it also sees links that the filter
                // then refuses. An empty HREF never reaches it.
                if (c.linkText && !c.pendingLink.isEmpty() &&
                    c.textHandler(c.pendingLink, *c.linkText, c.textHandlerContext) &&
                    !(c.filterLinks && filterLink(c.pendingLink)))
                    addLink(c, c.pendingLink);
                c.linkText.reset();
                c.pendingLink = QString();
            }
        } else if (opening) {
            takeLinkOfTag(c, s, tagLocation, tagLength);
        }
        return false;
    }
    if (nameLength == 4 && isOpening(s, tagLocation, tagLength)) {
        // AREA has no link text to test, so it counts only when there is no text handler.
        if (!c.textHandler && isNamed(s, nameLocation, nameLength, "AREA", 4)) {
            takeLinkOfTag(c, s, tagLocation, tagLength);
        } else if (isNamed(s, nameLocation, nameLength, "BASE", 4)) {
            const QString href = attribute(s, tagLocation, tagLength, "HREF");
            // Each BASE with an HREF replaces the one before, even when baseURL refuses the new
            // address and answers null.
            if (!href.isNull()) c.base = baseURL(href);
        }
    }
    return false;
}

// Serves both the metadata and the link lists: each null pointer in the context switches off the
// work for its tag. The answer is false on every path.
bool RetrieveLinksAndFramesHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                                   qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind,
                                   void* context) {
    auto& c = *static_cast<RetrieveLinksAndFramesContext*>(context);
    if (nameLength == 0) return false;
    const bool opening = isOpening(s, tagLocation, tagLength);
    auto addSource = [&](const char* name) {
        // A missing attribute needs no test of its own, because a null string normalizes to null.
        const QString link = normalizedStringURL(attribute(s, tagLocation, tagLength, name));
        if (!link.isNull()) c.resources.insert(link);
    };
    auto named = [&](const char* name, qsizetype length) { return isNamed(s, nameLocation, nameLength, name, length); };

    if (named("HTML", 4) || named("HEAD", 4) || named("BODY", 4)) {
        c.inDocument = true;
        return false;
    }
    // Feed tags count only before any HTML, HEAD or BODY tag, so an RSS element inside a page does
    // not mark it as a feed.
    if (!c.inDocument && (named("FEED", 4) || named("RSS", 3) || named("RDF:RDF", 7))) {
        c.isFeed = true;
        return false;
    }
    if (named("A", 1) || named("AREA", 4)) {
        // With collectLinks false, A and AREA are still recognized here but add nothing, which
        // leaves only frame sources in the list.
        if (c.collectLinks && opening) addSource("HREF");
    } else if (named("FRAME", 5) || named("IFRAME", 6)) {
        if (opening) addSource("SRC");
    } else if (named("BASE", 4)) {
        if (!opening) return false;
        const QString href = attribute(s, tagLocation, tagLength, "HREF");
        if (!href.isNull()) c.base = baseURL(href);
    } else if (named("LINK", 4)) {
        if (!c.favIcon) return false;
        const QString icon = getFavIcon(s, nameLocation, nameLength, tagLocation, tagLength);
        // The last matching icon wins; a LINK of another kind leaves the earlier one in place.
        if (!icon.isNull()) *c.favIcon = icon;
    } else if (named("TITLE", 5)) {
        // The title is the text run just before the closing tag, so nothing is stored at the
        // opening one. A later TITLE replaces an earlier one.
        if (c.title && tagLength >= 4 &&
            (isClosing(s, tagLocation, tagLength) || isSelfClosed(s, tagLocation, tagLength)))
            *c.title = rawRun(s, textLocation, tagLocation);
    } else if (named("META", 4)) {
        // A refresh tag is finished here, so its NAME is not examined.
        if (c.refresh && equalsNoCase(attribute(s, tagLocation, tagLength, "HTTP-EQUIV"), QLatin1StringView("refresh"))) {
            *c.refresh = metaContent(s, tagLocation, tagLength);
            return false;
        }
        if (!c.robots && !c.revisit) return false;
        const QString name = attribute(s, tagLocation, tagLength, "NAME");
        if (name.isNull()) return false;
        if (c.robots && equalsNoCase(name, QLatin1StringView("robots"))) {
            const QString value = metaContent(s, tagLocation, tagLength);
            if (value.isEmpty()) return false;
            QString& robots = *c.robots;
            // A repeat is dropped only while it equals everything collected so far, ignoring case.
            // "noindex" then "NOINDEX" stays "noindex", while "noindex" then "nofollow" gives
            // "noindex,nofollow".
            if (!robots.isEmpty() && robots.size() == value.size() && robots.compare(value, Qt::CaseInsensitive) == 0)
                return false;
            if (robots.isEmpty()) {
                robots = value;
            } else {
                robots += u',';
                robots += value;
            }
            return false;
        }
        if (c.revisit && equalsNoCase(name, QLatin1StringView("revisit-after")))
            *c.revisit = metaContent(s, tagLocation, tagLength);
    }
    return false;
}

QStringList htmlLinksBaseURL(const QString& self, Url* baseURL) {
    return runLinkList(self, baseURL, nullptr, nullptr, false, false);
}

QStringList htmlLinksBaseURL(const QString& self, Url* baseURL, LinkTextHandler handler, void* context) {
    // A handler passed without a context is ignored, and the result is then the full list of
    // links.
    return runLinkList(self, baseURL, context ? handler : nullptr, context, false, false);
}

QStringList htmlLinksContaining(const QString& self, const QString& text, bool useRelNoFollow, Url* baseURL) {
    return runContaining(self, text, useRelNoFollow, baseURL, false);
}

QStringList filteredHtmlLinksBaseURL(const QString& self, Url* baseURL) {
    return runLinkList(self, baseURL, nullptr, nullptr, false, true);
}

QStringList filteredHtmlLinksBaseURL(const QString& self, Url* baseURL, LinkTextHandler handler, void* context) {
    return runLinkList(self, baseURL, context ? handler : nullptr, context, false, true);
}

QStringList filteredHtmlLinksContaining(const QString& self, const QString& text, bool useRelNoFollow,
                                        Url* baseURL) {
    // The filter applies on top of the text match: a link must pass both to be listed.
    return runContaining(self, text, useRelNoFollow, baseURL, true);
}

QStringList htmlLinksAndFramesBaseURL(const QString& self, Url* baseURL) {
    return runLinksAndFrames(self, true, nullptr, baseURL, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

QStringList htmlLinksAndFramesSet(const QString& self, bool* set, Url* baseURL) {
    return runLinksAndFrames(self, true, set, baseURL, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

QStringList htmlLinksAndFramesSet(const QString& self, bool* set, Url* baseURL, QString* favIcon, QString* title,
                                  QString* refresh, QString* robots, QString* revisit, bool* isFeed) {
    return runLinksAndFrames(self, true, set, baseURL, favIcon, title, refresh, robots, revisit, isFeed);
}

QStringList htmlFramesBaseURL(const QString& self, Url* baseURL) {
    // Lists FRAME and IFRAME sources only; BASE is still read for the caller.
    return runLinksAndFrames(self, false, nullptr, baseURL, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

QStringList htmlFramesSet(const QString& self, bool* set, Url* baseURL) {
    return runLinksAndFrames(self, false, set, baseURL, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

QStringList htmlFramesSet(const QString& self, bool* set, Url* baseURL, QString* favIcon, QString* title,
                          QString* refresh, QString* robots, QString* revisit, bool* isFeed) {
    return runLinksAndFrames(self, false, set, baseURL, favIcon, title, refresh, robots, revisit, isFeed);
}

}  // namespace orvel
