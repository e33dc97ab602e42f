/*
 * Checks filterLink against a table of links and the verdict expected for each. A row is turned
 * from UTF-8 into a QString and passed in once; the rows share no state, so their order does not
 * matter and a new case is one more row.
 */
#include "links/LinkFilter.h"

#include <QString>
#include <gtest/gtest.h>

using namespace orvel;

TEST(LinkFilter, Table) {
    const struct {
        const char* link;
        bool rejected;
    } cases[] = {
        // Passed.
        {"", false},
        {"x", false},
        {"##", false},
        {"http://a/b", false},
        {"https://a", false},
        {"feed://a", false},
        {"feed:http://a", false},
        {"feed:", false},
        {"FEED:h/rss", false},
        {"page.html", false},
        {"/a:b", false},
        {"a-b", false},
        {"2http://a", false},
        {"ircx://h", false},
        {"sherlockx://", false},
        {"svn+ssh://h/x", false},
        {"ftp://h/", false},
        {"webcals://h", false},
        {"a b:/x", false},
        // Rejected: one unit, no "/" after the colon, listed schemes, the maker's own schemes.
        {"#", true},
        {"&", true},
        {"-", true},
        {":", true},
        {"a:", true},
        {"c:\\x", true},
        {"mailto:x", true},
        {"news:x", true},
        {"about:blank", true},
        {"javascript:void(0)", true},
        {"javascript://x", true},
        {"JavaScript://x", true},
        {"irc://h", true},
        {"IRC://h", true},
        {"icq://h", true},
        {"aim:/x", true},
        {"rdar://1", true},
        {"data:/x", true},
        {"ymsgr://x", true},
        {"sword://x", true},
        {"webcal://h", true},
        {"callto://x", true},
        {"sherlock://x", true},
        {"x-man-page://ls", true},
        {"applescript://x", true},
        {"ORVELADDRESS://x", true},
        {"x-orvel-foo:/x", true},
        {"X-Talvesk-bar://x", true},
        {"x-orvel:/x", true},
        {"tel:123", true},
        {"-:/x", false},
    };
    // EXPECT_EQ goes on after a mismatch, so one run reports all the wrong rows, and the streamed
    // link tells which ones they are.
    for (const auto& c : cases) EXPECT_EQ(filterLink(QString::fromUtf8(c.link)), c.rejected) << c.link;
    // A null string is checked apart from the empty one: the row with "" gives a QString that is
    // empty but not null.
    EXPECT_FALSE(filterLink(QString()));
}
