/*
 * Reads date texts through date(), dateFromHTTPHeaderValue(), dateWithCalendarFormat() and
 * dateWithNaturalLanguageString() and compares the resulting instants with tables of expected UTC
 * strings. Many texts carry no offset and are taken as local time, so the table tests first fix
 * the process's time zone with a LocalZone. The rows of dateCases run twice, under UTC and under
 * Berlin time, with one expected column for each. Tests built on DateParserTest also catch log
 * output in the shared list logged, which must be empty before the text whose messages are checked
 * is read.
 */
#include "files-urls/DateParser.h"
#include "platform/CalendarDates.h"
#include "platform/Log.h"

#include "support/QtPrinters.h"

#include "support/LogCapture.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace orvel;

namespace {

using testsupport::captureLog;
using testsupport::logged;

// Runs a test body in a given local time zone, restoring the previous one after.
class LocalZone {
public:
    // Copies the old value into saved_ before setenv() runs, because the pointer from getenv() may
    // not survive a change to the environment. The comma puts both assignments under the if, so
    // hadZone_ stays false when there was no TZ. The variable belongs to the whole process:
    // objects of this class may nest, but must not overlap across threads.
    explicit LocalZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old, hadZone_ = true;
        setenv("TZ", zone, 1);
        // Makes the C library reread TZ; functions such as localtime_r() need not notice the
        // changed variable by themselves.
        tzset();
    }
    // Also runs when a test body returns early, so the zone does not leak into the next test.
    ~LocalZone() {
        if (hadZone_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            // Setting TZ to saved_ would not do here: a missing TZ leaves the system's default
            // zone in force, so the variable has to go again.
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string saved_;
    bool hadZone_ = false;
};

// Converting to UTC lets dates with different offsets compare by instant alone. The milliseconds
// are always written, so expected strings need their ".000", and an invalid date becomes "nil" so
// that failures fit in the same column.
QString utc(const QDateTime& d) { return d.isValid() ? d.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("nil"); }

// One text with its result in both zones. The columns differ when the text names no zone:
// "15.01.2008 10:20:30" is 09:20:30 UTC in Berlin, one hour ahead in winter, and "15.07.2008" is
// 22:00 of the day before, two hours ahead in summer. With an offset in the text they agree:
// 08:12:31 -0500 is 13:12:31 UTC in either zone.
struct DateCase {
    const char* text;
    const char* inUTC;     // the instant with TZ=UTC, "nil" for no date
    const char* inBerlin;  // the instant with TZ=Europe/Berlin
    // Not implied by "nil": blank texts and "(Monday) 15.01.2008" give no date and no message
    // either.
    bool logs;             // whether "Unknown date: ..." is written
};

// Instants as QDateTime::toString(Qt::ISODateWithMs) of the UTC date writes them.
const DateCase dateCases[] = {
    // Eight digits: year first or day first, nothing else tried.
    {"20081231", "2008-12-31T00:00:00.000Z", "2008-12-30T23:00:00.000Z", false},
    {"31122008", "2008-12-31T00:00:00.000Z", "2008-12-30T23:00:00.000Z", false},
    {"31132008", "nil", "nil", true},
    {"12345678", "nil", "nil", true},
    // Two dots.
    {"1.2.2008", "2008-02-01T00:00:00.000Z", "2008-01-31T23:00:00.000Z", false},
    {"1.2.08", "2008-02-01T00:00:00.000Z", "2008-01-31T23:00:00.000Z", false},
    {"2008.01.15", "2008-01-15T00:00:00.000Z", "2008-01-14T23:00:00.000Z", false},
    {"15.07.2008", "2008-07-15T00:00:00.000Z", "2008-07-14T22:00:00.000Z", false},
    {"15.01.2008 10:20:30", "2008-01-15T10:20:30.000Z", "2008-01-15T09:20:30.000Z", false},
    {"15.01.2008 10:20", "2008-01-15T10:20:00.000Z", "2008-01-15T09:20:00.000Z", false},
    // A failed final format ends it: the lenient reading would take this month first.
    {"12.13.2008", "nil", "nil", true},
    // HTTP forms, cut at ";" and with German month names.
    {"Tue, 15 Nov 1994 08:12:31 GMT; length=1234", "1994-11-15T08:12:31.000Z", "1994-11-15T08:12:31.000Z", false},
    {"Tue, 15 Nov 1994 08:12:31 +0100", "1994-11-15T07:12:31.000Z", "1994-11-15T07:12:31.000Z", false},
    {"Tue, 15 Nov 1994 08:12:31 -0500", "1994-11-15T13:12:31.000Z", "1994-11-15T13:12:31.000Z", false},
    {"Tue, 15 Nov 1994 08:12:31 PST", "1994-11-15T16:12:31.000Z", "1994-11-15T16:12:31.000Z", false},
    {"Sunday, 06-Nov-94 08:49:37 GMT", "1994-11-06T08:49:37.000Z", "1994-11-06T08:49:37.000Z", false},
    {"Sun Nov  6 08:49:37 1994", "1994-11-06T08:49:37.000Z", "1994-11-06T08:49:37.000Z", false},
    {"Mon, 03 Mrz 2008 10:00:00 GMT", "2008-03-03T10:00:00.000Z", "2008-03-03T10:00:00.000Z", false},
    {"Mon, 01 Dez 2008 10:00:00 GMT", "2008-12-01T10:00:00.000Z", "2008-12-01T10:00:00.000Z", false},
    {"Fri, 31 Okt 2008 10:00:00 GMT", "2008-10-31T10:00:00.000Z", "2008-10-31T10:00:00.000Z", false},
    {" \tMon, 05 Mai 2008 10:00:00 GMT\n", "2008-05-05T10:00:00.000Z", "2008-05-05T10:00:00.000Z", false},
    {"15/01/2008 10:20:30 GMT", "2008-01-15T10:20:30.000Z", "2008-01-15T10:20:30.000Z", false},
    {"15/01/2008 10:20:30", "2008-01-15T10:20:30.000Z", "2008-01-15T09:20:30.000Z", false},
    {"15-01-2008 10:20:30", "2008-01-15T10:20:30.000Z", "2008-01-15T09:20:30.000Z", false},
    // ISO 8601: two colons take the HTTP rule and reach the lenient reading.
    {"2008-01-15T10:20:30", "2008-01-15T10:20:30.000Z", "2008-01-15T09:20:30.000Z", false},
    {"2008-01-15T10:20:30Z", "2008-01-15T10:20:30.000Z", "2008-01-15T10:20:30.000Z", false},
    {"2008-01-15T10:20:30+01:00", "2008-01-15T09:20:30.000Z", "2008-01-15T09:20:30.000Z", false},
    {"2008-01-15T10:20:30.250-05:00", "2008-01-15T15:20:30.250Z", "2008-01-15T15:20:30.250Z", false},
    {"15-01-2008T10:20:30+01:00", "2008-01-15T09:20:30.000Z", "2008-01-15T09:20:30.000Z", false},
    {"15-01-2008 10:20", "2008-01-15T10:20:00.000Z", "2008-01-15T09:20:00.000Z", false},
    // Dates alone.
    {"2008-01-15", "2008-01-15T00:00:00.000Z", "2008-01-14T23:00:00.000Z", false},
    {"15-01-2008", "2008-01-15T00:00:00.000Z", "2008-01-14T23:00:00.000Z", false},
    {"15/01/2008", "2008-01-15T00:00:00.000Z", "2008-01-14T23:00:00.000Z", false},
    {"2008/01/15", "2008-01-15T00:00:00.000Z", "2008-01-14T23:00:00.000Z", false},
    {"01/15/2008", "2008-01-15T00:00:00.000Z", "2008-01-14T23:00:00.000Z", false},
    {"2008-02-30", "nil", "nil", true},
    // Free forms.
    {"Tue, 15 Nov 1994 08:12 GMT", "1994-11-15T08:12:00.000Z", "1994-11-15T08:12:00.000Z", false},
    {"January 15, 2008", "2008-01-15T00:00:00.000Z", "2008-01-14T23:00:00.000Z", false},
    {"15 Jan 2008 10:20 pm", "2008-01-15T22:20:00.000Z", "2008-01-15T21:20:00.000Z", false},
    {"15 January", "nil", "nil", true},
    {"garbage", "nil", "nil", true},
    {"2008-01-15T10:20:30 CET", "nil", "nil", true},
    // Nothing left after cutting and trimming: silently nil.
    {"(Monday) 15.01.2008", "nil", "nil", false},
    {" \t ", "nil", "nil", false},
    {"", "nil", "nil", false},
};

class DateParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list outlives a single test, so messages of an earlier one have to be dropped.
        logged.clear();
        setLogSink(captureLog);
    }
    // Takes captureLog out again, so that what later tests log does not end up in the list.
    void TearDown() override { setLogSink(nullptr); }

    // Runs the whole table in one zone. The flag picks the expected column and has to agree with
    // the zone name, as nothing here derives one from the other.
    void checkTable(const char* zone, bool berlin) {
        LocalZone local(zone);
        for (const DateCase& c : dateCases) {
            // Emptied for each row, or the message of a rejected text would count against the next
            // one.
            logged.clear();
            const QString text = QString::fromUtf8(c.text);
            EXPECT_EQ(utc(date(text)), QString::fromLatin1(berlin ? c.inBerlin : c.inUTC)) << c.text << " in " << zone;
            if (c.logs) {
                // Comparing the whole list demands exactly one message, ending in the text as it
                // was passed in.
                EXPECT_EQ(logged, QStringList{QStringLiteral("Unknown date: ") + text}) << c.text;
            } else {
                EXPECT_TRUE(logged.isEmpty()) << c.text;
            }
        }
    }
};

TEST_F(DateParserTest, TableInUTC) { checkTable("UTC", false); }

// Needs the system's zone data for Berlin. Local midnight falls on the previous UTC day here, so
// "20081231" becomes 2008-12-30T23:00.
TEST_F(DateParserTest, TableInBerlin) { checkTable("Europe/Berlin", true); }

// A null QString is a case of its own: the "" row of the table is converted to an empty string
// that is not null.
TEST_F(DateParserTest, NullTextGivesNilSilently) {
    EXPECT_FALSE(date(QString()).isValid());
    EXPECT_TRUE(logged.isEmpty());
}

// The strict reader takes three header forms and refuses trailing text, ISO 8601 and impossible
// days such as 31 November. Berlin time is chosen to show that the form without a zone is read as
// GMT: "Sun Nov  6 08:49:37 1994" stays at 08:49:37, where a local reading would give 07:49:37.
TEST_F(DateParserTest, HTTPHeaderForms) {
    LocalZone local("Europe/Berlin");
    const struct {
        const char* text;
        const char* instant;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06T08:49:37.000Z"},
        {"Sunday, 06-Nov-94 08:49:37 GMT", "1994-11-06T08:49:37.000Z"},
        {"Sun Nov  6 08:49:37 1994", "1994-11-06T08:49:37.000Z"},
        {"Thursday, 01-Jan-70 00:00:01 GMT", "1970-01-01T00:00:01.000Z"},
        {"Sun, 06 Nov 1994 08:49:37 GMT x", "nil"},
        {"1994-11-06T08:49:37Z", "nil"},
        {"Sun, 31 Nov 1994 08:49:37 GMT", "nil"},
        {"", "nil"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utc(dateFromHTTPHeaderValue(QString::fromUtf8(c.text))), QString::fromLatin1(c.instant)) << c.text;
    }
    EXPECT_FALSE(dateFromHTTPHeaderValue(QString()).isValid());
    // The list is not emptied between rows, so this one check covers all of them: the header
    // reader logs nothing even when it gives no date.
    EXPECT_TRUE(logged.isEmpty());
}

// Fields the format does not mention come from 1970-01-01 00:00, so "12:00:00 EDT" is 16:00 UTC on
// that day and "10%" is 10 January. Two-digit years turn at 69: 68 is 2068, 69 is 1969. An offset
// is subtracted, 12:00 at +02:30 giving 09:30. Blanks around the text are accepted, but other text
// left over after the format makes the result nil.
TEST(CalendarDates, FormatReading) {
    LocalZone local("UTC");
    const struct {
        const char* text;
        const char* format;
        const char* instant;
    } cases[] = {
        {"20081231", "%Y%m%d", "2008-12-31T00:00:00.000Z"},
        {"06-Nov-94", "%d-%b-%y", "1994-11-06T00:00:00.000Z"},
        {"06-Nov-68", "%d-%b-%y", "2068-11-06T00:00:00.000Z"},
        {"06-Nov-69", "%d-%b-%y", "1969-11-06T00:00:00.000Z"},
        {"6 november 2008", "%d %b %Y", "2008-11-06T00:00:00.000Z"},
        {"6 Sept 2008", "%d %b %Y", "2008-09-06T00:00:00.000Z"},
        {"  6 Nov 2008 ", "%d %b %Y", "2008-11-06T00:00:00.000Z"},
        {"12:00:00 EDT", "%H:%M:%S %Z", "1970-01-01T16:00:00.000Z"},
        {"12:00:00 ut", "%H:%M:%S %Z", "1970-01-01T12:00:00.000Z"},
        {"12:00:00 +01", "%H:%M:%S %Z", "1970-01-01T11:00:00.000Z"},
        {"12:00:00 GMT+02:30", "%H:%M:%S %Z", "1970-01-01T09:30:00.000Z"},
        {"10%", "%d%%", "1970-01-10T00:00:00.000Z"},
        // Rejected: surplus text, a dropped offset, bad ranges and names.
        {"12:00:00 +01:00 x", "%H:%M:%S %Z", "nil"},
        {"12:00:00+01:00", "%H:%M:%S", "nil"},
        {"12:00:00 +15:00", "%H:%M:%S %Z", "nil"},
        {"12:00:00 +01:60", "%H:%M:%S %Z", "nil"},
        {"12:00:00 CET", "%H:%M:%S %Z", "nil"},
        {"24:00:00", "%H:%M:%S", "nil"},
        {"29 Feb 2007", "%d %b %Y", "nil"},
        {"29 Feb 2008", "%d %b %Y", "2008-02-29T00:00:00.000Z"},
        {"6 Novx 2008", "%d %b %Y", "nil"},
        {"Mon 6 Nov 2008", "%a %d %b %Y", "2008-11-06T00:00:00.000Z"},
        {"Mo 6 Nov 2008", "%a %d %b %Y", "nil"},
        {"6 Nov 208", "%d %b %y", "nil"},
        {"6Nov 2008", "%d %b %Y", "nil"},
        {"", "%Y", "nil"},
    };
    for (const auto& c : cases) {
        // The message names text and format, since the same text can be right for one format and
        // wrong for another.
        EXPECT_EQ(utc(dateWithCalendarFormat(QString::fromUtf8(c.text), QString::fromUtf8(c.format))),
                  QString::fromLatin1(c.instant))
            << c.text << " by " << c.format;
    }
}

// Here no format is given and the parts are recognised by their look. A closing "1 1" is tolerated
// after a complete date, but does not stand in for a missing year, and a single "1" is refused. On
// the twelve-hour clock 12:05 AM is 00:05, while 13:00 PM is nil. A negative offset moves the
// instant later: 10:20:30.5 at -0130 is 11:50:30.500 UTC.
TEST(CalendarDates, LenientReading) {
    LocalZone local("UTC");
    const struct {
        const char* text;
        const char* instant;
    } cases[] = {
        {"2008/01/15T10:20:30Z 1 1", "2008-01-15T10:20:30.000Z"},
        {"2008/01/15T10:20:30+01:00", "2008-01-15T09:20:30.000Z"},
        {"2008-01-15 10:20:30.5 -0130", "2008-01-15T11:50:30.500Z"},
        {"Tuesday, 15. Jan. 2008 10:20", "2008-01-15T10:20:00.000Z"},
        {"15/Nov/94 08:49:37 GMT 1 1", "1994-11-15T08:49:37.000Z"},
        {"Nov 15 2008 12:05 AM", "2008-11-15T00:05:00.000Z"},
        {"15.01.2008, 10:20 UTC 1 1", "2008-01-15T10:20:00.000Z"},
        {"15 January 1 1", "nil"},
        {"15 January 2008 1", "nil"},
        {"15 January 2008 x 1 1", "nil"},
        {"2008/01/155", "nil"},
        {"15 Jan 2008 13:00 PM", "nil"},
        {"15Jan2008", "nil"},
        {"1 1", "nil"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utc(dateWithNaturalLanguageString(QString::fromUtf8(c.text))), QString::fromLatin1(c.instant))
            << c.text;
    }
}

}  // namespace
