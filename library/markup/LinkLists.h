// The link vocabulary for web pages: cleaning a link taken raw from an attribute,
// validating a page's base link, recognising its shortcut icon, and the two
// handlers that collect a page's links: one lists the links of A and AREA tags in
// document order (optionally filtered, optionally only those whose link text passes
// a test), the other gathers links and frames with the page's base URL, icon,
// title, refresh and robots values and whether the document is a feed.
//
// Links are cleaned but never resolved against the base: callers resolve them.
#pragma once

#include "markup/MarkupTokenizer.h"
#include "platform/Foundation.h"
#include "platform/Url.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvel {

// ---- link cleaning ---------------------------------------------------------------------
// The receiver (a raw attribute value) cleaned as a link: control and layout units
// dropped, escaped-quote layers and backslashes mended, numeric and markup character
// references decoded, trailing escaped junk ("%20", "%22" ...) cut, with `unescape`
// every percent escape decoded, white trimmed and one layer of double quotes taken
// off. Null when nothing usable remains.
QString normalizedStringURL(const QString& self, bool unescape);
QString normalizedStringURL(const QString& self);  // unescape false
// The normalized link with "/" put in front unless it begins with "." or "/" or
// contains "://".
QString normalizedRelLink(const QString& self);

// The URL a BASE tag's HREF sets when it is a usable remote web URL; a null URL
// otherwise ("Invalid base: %@" is logged, except for an anchor-only link).
Url baseURL(const QString& link);
// The icon link of one LINK tag whose REL holds "shortcut icon", as the tag handler
// receives the tag; null for anything else.
QString getFavIcon(const unichar* characters, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
                   qsizetype tagLength);

// ---- link lists ------------------------------------------------------------------------
// Decides whether a link is kept, given its raw HREF and the raw text inside its A element.
using LinkTextHandler = bool (*)(const QString& link, const QString& linkText, void* context);
// A LinkTextHandler whose context is a const QString* (the needle): the link text
// holds it (literal, case-sensitive).
bool ContainingHandler(const QString& link, const QString& linkText, void* context);

struct RetrieveLinksContext {
    bool filterLinks = false;                // skip links filterLink rejects
    bool useRelNoFollow = false;             // skip links whose REL says "nofollow"
    std::optional<QString> linkText;         // text of the open A element, with a text handler only
    LinkTextHandler textHandler = nullptr;
    void* textHandlerContext = nullptr;
    QString pendingLink;                     // raw HREF of the open A element
    QStringList links;                       // distinct normalized links, in document order
    QSet<QString>* seenLinks = nullptr;
    Url base;                                // from the last BASE tag with an HREF
};
bool RetrieveLinksHandler(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                          qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind,
                          void* context);

// The links of A and AREA tags; `baseURL`, when given, receives the page's base.
QStringList htmlLinksBaseURL(const QString& self, Url* baseURL);
// Only links whose text `handler` accepts (no test when `context` is null).
QStringList htmlLinksBaseURL(const QString& self, Url* baseURL, LinkTextHandler handler, void* context);
// Only links whose text holds `text` (every link when `text` is null or empty).
QStringList htmlLinksContaining(const QString& self, const QString& text, bool useRelNoFollow, Url* baseURL);
// The same, without links filterLink rejects.
QStringList filteredHtmlLinksBaseURL(const QString& self, Url* baseURL);
QStringList filteredHtmlLinksBaseURL(const QString& self, Url* baseURL, LinkTextHandler handler, void* context);
QStringList filteredHtmlLinksContaining(const QString& self, const QString& text, bool useRelNoFollow,
                                        Url* baseURL);

// ---- links and frames ------------------------------------------------------------------
struct RetrieveLinksAndFramesContext {
    bool collectLinks = false;   // take A and AREA links besides the frames
    bool setFlag = false;        // handed to the caller's `set`; no rule sets it
    bool isFeed = false;         // a feed's root tag came before any HTML, HEAD or BODY tag
    bool inDocument = false;     // an HTML, HEAD or BODY tag has been seen
    QSet<QString> resources;
    QString* title = nullptr;
    QString* refresh = nullptr;
    QString* revisit = nullptr;
    QString* favIcon = nullptr;
    QString* robots = nullptr;   // collects robots values joined by ","
    Url base;
};
bool RetrieveLinksAndFramesHandler(const QString& string, unichar* characters, qsizetype nameLocation,
                                   qsizetype nameLength, qsizetype tagLocation, qsizetype tagLength,
                                   qsizetype textLocation, XmlTokenKind kind, void* context);

// Links of A and AREA tags and frame sources, in no defined order. Every pointer may
// be null; values come back raw (not decoded, not trimmed).
QStringList htmlLinksAndFramesBaseURL(const QString& self, Url* baseURL);
QStringList htmlLinksAndFramesSet(const QString& self, bool* set, Url* baseURL);
QStringList htmlLinksAndFramesSet(const QString& self, bool* set, Url* baseURL, QString* favIcon, QString* title,
                                  QString* refresh, QString* robots, QString* revisit, bool* isFeed);
// Frame sources only.
QStringList htmlFramesBaseURL(const QString& self, Url* baseURL);
QStringList htmlFramesSet(const QString& self, bool* set, Url* baseURL);
QStringList htmlFramesSet(const QString& self, bool* set, Url* baseURL, QString* favIcon, QString* title,
                          QString* refresh, QString* robots, QString* revisit, bool* isFeed);

}  // namespace orvel
