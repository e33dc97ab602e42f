/*
 * Checks number, size and date formatting, and the stopwatch that logs elapsed time. The shared
 * formatters belong to a thread and take on the locale in force when they are built, so
 * locale-dependent checks run through a helper that sets the default locale and starts a new
 * thread. The stopwatch test swaps in a clock it advances by hand and a log sink that collects
 * lines, and removes both afterwards. Default locale, clock and sink are process-wide, so these
 * tests cannot overlap one another.
 */
#include "platform/Log.h"
#include "text/Dates.h"
#include "text/Formatters.h"

#include "support/LogCapture.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <thread>

using namespace orvel;

namespace {

using testsupport::captureLog;
using testsupport::logged;

// Runs `body` on a new thread while the user's locale is `locale`: the shared
// formatters of that thread are built for it.
template <typename Body>
void inLocale(const QLocale& locale, Body body) {
    // The order matters: the default is set before the thread starts, and the join ends before it
    // is restored. Without the join the body could build its formatters for the wrong locale.
    const QLocale saved;
    QLocale::setDefault(locale);
    std::thread(body).join();
    QLocale::setDefault(saved);
}

const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

}  // namespace

TEST(NumberFormatters, SharedFormattersInEnglish) {
    inLocale(english, [] {
        // The table stands inside the body because its strings are formatted while the array is
        // initialized, which must happen on the English thread. The largest qint64 and 16777217
        // (2^24 + 1) would lose digits if they passed through a double or a float. Sizes divide by
        // 1024: 1536 gives 1.5 KB, and 5000 GB stays in GB with grouping. The integer formatter
        // turns 2.5 into 2, not 3.
        const struct {
            QString actual;
            const char* expected;
        } cases[] = {
            {stringForInteger(1234567), "1,234,567"},
            {stringForInteger(0), "0"},
            {stringForInteger(-5), "-5"},
            {stringForInteger(-1234), "-1,234"},
            {stringForInteger(std::numeric_limits<qint64>::max()), "9,223,372,036,854,775,807"},
            {stringForInt(16777217), "16,777,217"},
            {stringForFloat(3.14159f), "3.14"},
            {stringForFloat(-1234.5f), "-1,234.5"},
            {stringForFloat(0.0f), "0"},
            {stringForFloat(0.5f), "0.5"},
            {stringForSize(0), "0 bytes"},
            {stringForSize(1023), "1023 bytes"},
            {stringForSize(1536), "1.5 KB"},
            {stringForSize(1572864), "1.5 MB"},
            {stringForSize(1610612736), "1.5 GB"},
            {stringForSize(5000ULL * 1073741824ULL), "5,000 GB"},
            {stringForFloat(intFormatter(), 2.5f), "2"},
        };
        for (const auto& c : cases) EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
        // Equal addresses: both names return one shared object within a thread.
        EXPECT_EQ(&intFormatter(), &integerFormatter());
    });
}

TEST(NumberFormatters, GroupingFollowsTheLocale) {
    inLocale(german, [] {
        EXPECT_EQ(stringForInteger(1234567), QStringLiteral("1.234.567"));
        EXPECT_EQ(stringForFloat(1234.5f), QStringLiteral("1.234,5"));
        EXPECT_EQ(stringForSize(1536), QStringLiteral("1,5 KB"));
    });
    // Formatters of other locales stand beside the shared ones.
    const NumberFormatter us(QStringLiteral("#,###;0;-#,###"), english);
    // The same pattern as above gives dots here, since the comma in a pattern marks where groups
    // split and the locale supplies the character.
    const NumberFormatter de(QStringLiteral("#,###;0;-#,###"), german);
    EXPECT_EQ(stringForInteger(us, 1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(stringForInteger(de, 1234567), QStringLiteral("1.234.567"));
    // A string of digits is not converted; it yields a null string.
    EXPECT_TRUE(us.stringFromNumber(QStringLiteral("12")).isNull());  // not a number
}

TEST(NumberFormattersThreads, EachThreadFormatsWithItsOwn) {
    inLocale(english, [] {
        // These threads are started and joined inside the body, so the English default is still in
        // force when each one builds its formatters.
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                // The repetition keeps the four threads formatting at the same time. t is a single
                // digit, so thread 2 expects "1,000,002" each time, and a mix-up between threads
                // would show in the last digit.
                for (int i = 0; i < 200; ++i) {
                    EXPECT_EQ(stringForInteger(1000000 + t), QStringLiteral("1,000,00%1").arg(t));
                    EXPECT_EQ(stringForFloat(0.25f), QStringLiteral("0.25"));
                }
            });
        for (auto& th : threads) th.join();
    });
}

TEST(DateFormatters, StylesAndSymbols) {
    // Built in the system's zone, so the expected hour 5 holds wherever the test runs.
    const QDateTime date(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::systemTimeZone());
    inLocale(english, [date] {
        EXPECT_EQ(localizedShortDateDescription(date), QStringLiteral("3/4/21"));
        EXPECT_EQ(localizedDateDescription(date), QStringLiteral("Mar 4, 2021"));
        EXPECT_EQ(localizedLongDateDescription(date), QStringLiteral("Thursday, March 4, 2021"));
        // Only the start is compared, which leaves open what the style puts after the seconds.
        EXPECT_TRUE(localizedTimeDescription(date).startsWith(QStringLiteral("5:06:07")));
        EXPECT_TRUE(localizedDateTimeDescription(date).startsWith(QStringLiteral("Mar 4, 2021")));
        EXPECT_TRUE(localizedLongDateTimeDescription(date).contains(QStringLiteral("5:06:07")));
        EXPECT_TRUE(localizedShortDateTimeDescription(date).startsWith(QStringLiteral("3/4/21")));
        // value() returns a null string for an index out of range, so a short list fails the check
        // instead of stopping the run.
        EXPECT_EQ(monthSymbols().value(0), QStringLiteral("January"));
        EXPECT_EQ(shortMonthSymbols().value(11), QStringLiteral("Dec"));
        EXPECT_EQ(weekdaySymbols().value(0), QStringLiteral("Sunday"));
        EXPECT_EQ(shortWeekdaySymbols().size(), 7);
    });
    inLocale(german, [date] {
        EXPECT_EQ(localizedLongDateDescription(date), QStringLiteral("Donnerstag, 4. März 2021"));
        // Weekdays start at Sunday in German as well, hence Monday at index 1.
        EXPECT_EQ(weekdaySymbols().value(1), QStringLiteral("Montag"));
    });
    // An invalid date gives a null string.
    EXPECT_TRUE(DateFormatter(DateStyle::Short, DateStyle::None).stringFromDate(QDateTime()).isNull());
}

TEST(Dates, CalendarFormats) {
    // 2009-06-07 (a Sunday) 08:09:10.011 local time, day 158 of the year.
    const QDateTime date(QDate(2009, 6, 7), QTime(8, 9, 10, 11), QTimeZone::systemTimeZone());
    // Offset in minutes, with the sign written separately. For example -12600 seconds gives -210
    // minutes, then '-', 210 / 60 = 3 and 210 % 60 = 30, so "-0330".
    const int offset = date.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(std::abs(offset) / 60, 2, 10, QChar(u'0'))
                             .arg(std::abs(offset) % 60, 2, 10, QChar(u'0'));
    // %e is not padded while %d is, %w counts from Sunday as 0, and %F gives the milliseconds in
    // three digits. The day number is 151 days up to the end of May plus 7. An unknown %q and a
    // lone % at the end are copied unchanged.
    const struct {
        const char16_t* format;
        QString expected;
    } cases[] = {
        {u"%Y-%m-%d %H:%M:%S", QStringLiteral("2009-06-07 08:09:10")},
        {u"%a %A %b %B", QStringLiteral("Sun Sunday Jun June")},
        {u"%e|%j|%w|%y|%F|%I %p", QStringLiteral("7|158|0|09|011|08 AM")},
        {u"%x %X", QStringLiteral("06/07/09 08:09:10")},
        {u"%c", QStringLiteral("08:09:10 06/07/09")},
        {u"%z", zone},
        {u"%Z", date.timeZoneAbbreviation()},
        {u"100%% %q %", QStringLiteral("100% %q %")},
        {u"%A, %d-%b-%y %H:%M:%S %Z",
         QStringLiteral("Sunday, 07-Jun-09 08:09:10 ") + date.timeZoneAbbreviation()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(descriptionWithCalendarFormat(date, c.format), c.expected) << QString::fromUtf16(c.format).toStdString();
    // The same instant given in another zone is described in local time.
    EXPECT_EQ(descriptionWithCalendarFormat(date.toUTC(), u"%H:%M"), QStringLiteral("08:09"));
    EXPECT_EQ(descriptionWithCalendarFormat(date, u"%A %B", german), QStringLiteral("Sonntag Juni"));
    EXPECT_EQ(descriptionWithLocale(date, english), QStringLiteral("2009-06-07 08:09:10 ") + zone);
    EXPECT_TRUE(descriptionWithCalendarFormat(QDateTime(), u"%Y").isNull());
    // Here no locale is passed; the month name follows the user's locale.
    inLocale(german, [date] {
        EXPECT_EQ(localizedDescriptionWithCalendarFormat(date, u"%B"), QStringLiteral("Juni"));
    });
}

namespace {
// Seconds, moved forward by the test. The steps 1.5 and 0.25 are exact in binary, so the
// differences are exact too.
double fakeNow = 1000.0;
double fakeClock() { return fakeNow; }
}  // namespace

TEST(Dates, StopwatchAndElapsedTime) {
    setStopwatchClock(fakeClock);
    setLogSink(captureLog);
    logged.clear();
    // Puts the stopwatch into a known state. While stopped it measures 0 and logs nothing, even
    // with a label.
    stopTimer();
    EXPECT_EQ(measureTimer(), 0.0);
    EXPECT_EQ(measureTimer(QStringLiteral("idle")), 0.0);
    EXPECT_TRUE(logged.isEmpty());

    EXPECT_EQ(measureAndRestartTimer(QStringLiteral("first")), 0.0);  // stopped: starts it
    fakeNow += 1.5;
    EXPECT_DOUBLE_EQ(measureTimer(), 1.5);
    // Logs the lap and restarts at 1001.5, so the next reading is 0.25 and not 1.75.
    EXPECT_DOUBLE_EQ(measureAndRestartTimer(QStringLiteral("lap")), 1.5);
    fakeNow += 0.25;
    EXPECT_DOUBLE_EQ(measureAndStopTimer(QStringLiteral("done")), 0.25);
    EXPECT_EQ(measureTimer(), 0.0);
    // Sink and clock are reset before the comparison, so later tests get the defaults even if it
    // fails.
    setLogSink(nullptr);
    setStopwatchClock(nullptr);
    // "first" is missing because that call merely started the stopwatch. The unlabelled reading
    // logs the bare time.
    EXPECT_EQ(logged, (QStringList{QStringLiteral("1.500000s"), QStringLiteral("lap: 1.500000s"),
                                   QStringLiteral("done: 0.250000s")}));

    // Real time passes between these calls, so the checks use bounds instead of exact values. A
    // moment in the future gives a negative result.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-60);
    EXPECT_GE(ellapsedTime(past), 60.0);
    EXPECT_LT(ellapsedTime(QDateTime::currentDateTimeUtc().addSecs(3600)), 0.0);
    setLogSink(captureLog);
    logged.clear();
    EXPECT_GE(measureTimer(past, QStringLiteral("since")), 60.0);
    setLogSink(nullptr);
    // Stops the test here on a wrong count, since the next line indexes the first entry.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("since: 6")));
}
