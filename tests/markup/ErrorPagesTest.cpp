/*
 * Checks the error page detection with two tables of literal inputs, each walked by one loop that
 * calls the function under test and compares its bool result. The first table feeds address, title
 * and text to isErrorPage; the second feeds page text to exceededPageLoadFrequency. Many rows come
 * in near-identical pairs with opposite results, so a changed rule shows up as a specific failing
 * row. The expectations don't stop the loop, so one run reports each mismatch.
 */
#include "markup/ErrorPages.h"

#include "MarkupTestText.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace {

// One row of the isErrorPage table, filled by position. The first three fields share a type, so
// swapping two of them still compiles and silently tests something else. They are raw pointers so
// that a row can hold nullptr as well as an empty literal.
struct ErrorPageCase {
    const char16_t* address;
    const char16_t* title;
    const char16_t* text;
    bool expected;
    // Streamed into the expectation, so it is printed only when the row fails. It is what
    // identifies the row, as the loop gives no index.
    const char* why;
};

TEST(ErrorPages, IsErrorPageAppliesItsRulesInOrder) {
    const ErrorPageCase cases[] = {
        // Title and text both match an error title, loosely or by ending.
        {u"http://h/x", u"404 - Not Found", u"404 Not Found: the requested URL /x was not found", true, "loose title"},
        {u"http://h/x", u"Forbidden: 403 Forbidden", u"403 forbidden", true, "title ending, loose text"},
        {u"http://h/x", u"My Site - Page Not Found", u"Sorry, we could not find it", false, "text matches nothing"},
        {u"http://h/x", u"my site - page not found", u"Error 404", true, "endings ignore case"},
        {u"http://h/x", u"Page Not Found", u"", true, "an empty text counts as matching"},
        {u"http://h/x", u"Page Not Found", nullptr, true, "an absent text too"},
        {u"http://h/x", u"Welcome", u"", false, "title matches nothing"},
        {u"http://h/x", u"Error 404", u"Oops. 404 (page not found), sorry", true, "text holds the phrase"},
        {u"http://h/x", u"Error 404", u"We got a 404 not found from upstream", true, "phrase ignores case"},
        {u"http://h/x", u"News", u"404 Not Found", false, "the phrase needs a matching title"},
        {u"http://h/x", u"Blog - 404 page - home", u"Sorry, this page doesn't exist on this server.", true,
         "404 page title"},
        {u"http://h/x", u"Blog - 404 page", u"Sorry, this page doesn't exist on this server.", false,
         "needs the trailing dash"},
        {u"http://h/403.PHP", u"Site: 403 access denied now", u"Go away", true, "403 address"},
        {u"http://h/403.php", u"Denied", u"Go away", false, "403 address needs the title"},
        {u"http://h/error.php", u"La pagina solicitada no existe", u"Nada", true, "Spanish error address"},
        {u"http://h/ERROR.php", u"La pagina solicitada no existe", u"Nada", false, "error.php is case-sensitive"},
        // Rule 3: "/404" in the address and one of the endings.
        {u"http://h/errors/404.html", u"", u"Die Seite wurde nicht gefunden", true, "German phrase"},
        {u"http://h/errors/404.HTML", u"", u"Die Seite wurde nicht gefunden", true, "endings ignore case"},
        {u"http://h/404/index.html", u"", u"Die Seite wurde nicht gefunden", false, "no listed ending"},
        {u"http://h/404-index.html", u"", u"That file doesn't exist", true, "longest ending"},
        {u"http://h/errors/404.shtml", u"", u"Die Datei ist NICHT VORHANDEN", true, "phrase ignores case"},
        {u"http://h/errors/404.html", u"", u"Welcome to our site", false, "no phrase"},
        {u"http://h/ERRORS/X404.php", u"", u"not found", false, "no /404 in the address"},
        {u"http://h/errors/404.html", u"", u"", false, "an empty text ends the rules"},
        {u"http://h/errors/404.html", nullptr, nullptr, false, "absent title and text"},
        // Rule 4.
        {u"http://h/x", u"", u"SORRY, SERVER IS TOO BUSY. PLEASE TRY AGAIN LATER!", true, "busy server"},
        {u"http://h/x", u"Shop", u"Sorry server is too busy please try again later", true, "busy, with a title"},
        {u"http://h/x", u"", u"Sorry server is too busy please try again later today", false, "busy needs equality"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isErrorPage(q(c.address), q(c.title), q(c.text)), c.expected) << c.why;
    }
}

TEST(ErrorPages, ExceededPageLoadFrequencyComparesLettersOnly) {
    // Wording after the core sentence matters: "Please reload the page in 30 seconds." is
    // accepted, while the same ending with "15 minutes" is not. The hyphen in "page-load" and the
    // doubled exclamation marks must not affect the match.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"You have exceeded the allowed page load frequency.", true},
        {u"You have exceeded the allowed page load frequency. Please reload the page in 30 seconds.", true},
        {u"  you have EXCEEDED the allowed page-load frequency!!  ", true},
        {u"Woah, slow down! You have exceeded the allowed page load frequency.", true},
        {u"Due to spam, we limit the number of times a page can be loaded. You have exceeded the allowed page load "
         u"frequency.",
         true},
        {u"You have exceeded the allowed page load frequency. Please reload the page in 15 minutes.", false},
        {u"You have exceeded the allowed page load frequency. Read on.", false},
        {u"", false},
        {nullptr, false},
    };
    for (const auto& [text, expected] : cases) {
        // The input text itself labels a failure here, converted because gtest can't stream a
        // QString as readable text.
        EXPECT_EQ(exceededPageLoadFrequency(q(u"ignored"), q(text)), expected) << q(text).toStdString();
    }
    // The first argument is never looked at.
    EXPECT_TRUE(exceededPageLoadFrequency(QString(), q(u"You have exceeded the allowed page load frequency.")));
}

}  // namespace
