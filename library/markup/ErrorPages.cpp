/*
 * Compares a page's address, title and text with fixed tables that each end in a null pointer,
 * where the loops stop. isErrorPage tries its rules from title evidence down to text alone and
 * returns at the first that holds. exceededPageLoadFrequency looks at the text only and wants a
 * whole notice, not a mention of one.
 */
#include "markup/ErrorPages.h"

#include "text/BufferPrimitives.h"
#include "text/CharacterTables.h"
#include "text/StringPredicates.h"

namespace orvel {

namespace {

constexpr const char16_t* errorTitles[] = {
    u"403 Forbidden",      u"403 Access Denied",        u"404 Not Found",           u"404 Page Not Found",
    u"404 File Not Found", u"404 Error File Not Found", u"Error 404 Page Not found", u"Page Not Found",
    u"Sorry Page Not Found", u"Error 404", nullptr};

// Matched as endings of the address, so no address fits two entries: one ending in "/404.html"
// does not end in "/404.htm".
constexpr const char16_t* errorPageEndings[] = {u"/404.php", u"/404.htm", u"/404.html", u"/404.shtml",
                                                u"/404-index.html", nullptr};

// Lower case: the search lowers the text.
constexpr const char* notFoundPhrases[] = {"not found", "does not exist", "doesn't exist", "nicht gefunden",
                                           "nicht vorhanden", nullptr};

constexpr const char16_t* rateLimitNotices[] = {
    u"You have exceeded the allowed page load frequency.",
    u"Sorry. You have exceeded the allowed page load frequency. Come back later...",
    u"You have exceeded the allowed page load frequency. Please try again in a minute.",
    u"You have exceeded the allowed page load frequency. Please reload the page in 15 seconds.",
    u"You have exceeded the allowed page load frequency. Wait a few seconds, then you can refresh and continue.",
    u"You have exceeded the allowed page load frequency. Please wait a few seconds before reloading the page.",
    u"Due to spam, we limit the number of times a page can be loaded. You have exceeded the allowed page load "
    u"frequency.",
    u"You have exceeded the allowed page load frequency. Please wait a moment then try again. Thank you.",
    u"Woah, slow down! You have exceeded the allowed page load frequency.",
    nullptr};

bool containsNoCase(const QString& s, QStringView phrase) { return s.contains(phrase, Qt::CaseInsensitive); }

}  // namespace

bool isErrorPage(const QString& address, const QString& title, const QString& text) {
    const CharacterSetRep alphaNum = alphaNumCharacterSetRep();
    if (!title.isEmpty()) {
        bool titleMatches = false;
        // An empty text counts as a match, so a page with no text is judged by its title alone.
        bool textMatches = text.isEmpty();
        // The two flags are gathered separately, so title and text may match different entries: a
        // title "Page Not Found" over a text starting "Error 404" is an error page.
        for (const char16_t* const* t = errorTitles; *t; ++t) {
            const QStringView entry(*t);
            titleMatches = titleMatches || hasPrefixNoCaseUsingCharacterSetRep(title, entry, alphaNum) ||
                           hasSuffixNoCase(title, entry);
            textMatches = textMatches || hasPrefixNoCaseUsingCharacterSetRep(text, entry, alphaNum);
        }
        if (titleMatches && textMatches) return true;
        if (titleMatches && (containsNoCase(text, u"404 Not Found") || containsNoCase(text, u"404 (Page not found)")))
            return true;
        if (containsNoCase(title, u"- 404 page -") && containsNoCase(text, u"page doesn't exist on this server"))
            return true;
        // These two rules need the address and the title to agree; the title alone could belong to
        // a real page. The first holds even when the text is empty.
        if (hasSuffixNoCase(address, u"/403.php") && containsNoCase(title, u"403 Access Denied")) return true;
        if (address.endsWith(u"/error.php") && containsNoCase(title, u"solicitada no existe")) return true;
    }
    // The rules from here on read the text, so an empty one ends the search.
    if (text.isEmpty()) return false;
    if (address.contains(u"/404")) {
        for (const char16_t* const* e = errorPageEndings; *e; ++e) {
            if (hasSuffixNoCase(address, QStringView(*e))) {
                if (containsSubCStrings(text, notFoundPhrases, false)) return true;
                // No other ending can fit this address, so the loop stops, and the busy notice
                // below is still tried.
                break;
            }
        }
    }
    return equalStringsNoCaseUsingCharacterSetRep(text, u"Sorry server is too busy please try again later", alphaNum);
}

bool exceededPageLoadFrequency(const QString&, const QString& text) {
    if (text.isEmpty()) return false;
    // Letters only, so the number of seconds a notice names does not matter.
    const CharacterSetRep alpha = alphaCharacterSetRep();
    for (const char16_t* const* n = rateLimitNotices; *n; ++n) {
        // The whole text must equal a notice, letter for letter: "in 15 seconds" also covers "in
        // 30 seconds", but an article quoting the notice does not match.
        if (equalStringsNoCaseUsingCharacterSetRep(text, QStringView(*n), alpha)) return true;
    }
    return false;
}

}  // namespace orvel
