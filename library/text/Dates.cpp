/*
 * Turns dates into text and measures elapsed time. The calendar-format functions differ only in
 * the locale they hand to describeDate, which walks the format and passes each directive to
 * appendDirective; the plain localized texts go to the shared ICU formatters instead. The
 * stopwatch functions share one atomic start time and one atomic clock pointer, and measure reads
 * both. The timer overloads that take a date leave that shared state alone.
 */
#include "text/Dates.h"

#include "platform/Log.h"
#include "text/Formatters.h"

#include <QTimeZone>

#include <atomic>
#include <chrono>

namespace orvel {

namespace {

// Indexed by the weekday with Sunday as 0, so the order must stay as it is.
const char16_t* const EnglishWeekdays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                           u"Thursday", u"Friday", u"Saturday"};
// Indexed by month minus one, since QDate counts months from 1.
const char16_t* const EnglishMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                         u"July",    u"August",   u"September", u"October", u"November", u"December"};

// Pads on the left to at least the width and never cuts: 7 with width 2 gives "07", 123 with width
// 2 stays "123".
QString number(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

// Appends the text of one directive to out. The date must already be in the local zone and valid,
// because the month and weekday index the English tables directly. A null locale selects the
// English texts; nesting is above 0 only when %c calls back into this function.
void appendDirective(QString& out, char16_t directive, const QDateTime& local, const QLocale* locale, int nesting) {
    const QDate date = local.date();
    const QTime time = local.time();
    // Qt counts Monday as 1 and Sunday as 7, so the remainder changes only Sunday. The locale's
    // dayName takes Qt's own number, which is why those calls use dayOfWeek() and not this value.
    const int weekday = date.dayOfWeek() % 7;  // Sunday 0
    switch (directive) {
    case u'%':
        out += u'%';
        return;
    case u'a':
        out += locale ? locale->dayName(date.dayOfWeek(), QLocale::ShortFormat)
                      : QString::fromUtf16(EnglishWeekdays[weekday]).left(3);
        return;
    case u'A':
        out += locale ? locale->dayName(date.dayOfWeek(), QLocale::LongFormat)
                      : QString::fromUtf16(EnglishWeekdays[weekday]);
        return;
    case u'b':
        out += locale ? locale->monthName(date.month(), QLocale::ShortFormat)
                      : QString::fromUtf16(EnglishMonths[date.month() - 1]).left(3);
        return;
    case u'B':
        out += locale ? locale->monthName(date.month(), QLocale::LongFormat)
                      : QString::fromUtf16(EnglishMonths[date.month() - 1]);
        return;
    case u'c':
        // %c is the time, a space and the date, built by the %X and %x cases. The nesting check
        // keeps the recursion to one level.
        if (nesting == 0) {
            appendDirective(out, u'X', local, locale, 1);
            out += u' ';
            appendDirective(out, u'x', local, locale, 1);
        }
        return;
    case u'd':
        out += number(date.day(), 2);
        return;
    case u'e':
        out += QString::number(date.day());
        return;
    case u'F':
        out += number(time.msec(), 3);
        return;
    case u'H':
        out += number(time.hour(), 2);
        return;
    case u'I':
        // Hours 0 and 12 both show as 12, and 13 shows as "01".
        out += number(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 2);
        return;
    case u'j':
        out += number(date.dayOfYear(), 3);
        return;
    case u'm':
        out += number(date.month(), 2);
        return;
    case u'M':
        out += number(time.minute(), 2);
        return;
    case u'p':
        out += time.hour() < 12 ? (locale ? locale->amText() : QStringLiteral("AM"))
                                : (locale ? locale->pmText() : QStringLiteral("PM"));
        return;
    case u'S':
        out += number(time.second(), 2);
        return;
    case u'w':
        out += QString::number(weekday);
        return;
    case u'x':
        if (locale) {
            out += locale->toString(date, QLocale::ShortFormat);
        } else {
            out += number(date.month(), 2) + u'/' + number(date.day(), 2) + u'/' + number(date.year() % 100, 2);
        }
        return;
    case u'X':
        out += number(time.hour(), 2) + u':' + number(time.minute(), 2) + u':' + number(time.second(), 2);
        return;
    case u'y':
        // The sign is dropped before the remainder, so the year -44 gives "44".
        out += number(std::abs(date.year()) % 100, 2);
        return;
    case u'Y':
        out += QString::number(date.year());
        return;
    case u'Z':
        out += local.timeZoneAbbreviation();
        return;
    case u'z': {
        const int offset = local.offsetFromUtc() / 60;
        // The sign is written apart from the digits, so both parts are padded as positive numbers:
        // -12600 seconds are -210 minutes and give "-0330".
        out += (offset < 0 ? u'-' : u'+') + number(std::abs(offset) / 60, 2) + number(std::abs(offset) % 60, 2);
        return;
    }
    default:
        // An unknown directive comes out as it was written, percent sign included.
        out += u'%';
        out += QChar(directive);
    }
}

// Shared by all calendar-format functions. A null locale pointer means the fixed English texts.
QString describeDate(const QDateTime& self, QStringView format, const QLocale* locale) {
    if (!self.isValid() || format.isNull()) return {};
    const QDateTime local = self.toLocalTime();
    QString out;
    out.reserve(format.size() + 16);
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A percent sign at the very end has no directive after it and is copied like ordinary
        // text.
        if (format[i] != u'%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        // Advancing i here consumes the directive character, so "%%d" gives "%d" and the d is not
        // read as a directive.
        appendDirective(out, format[++i].unicode(), local, locale, 0);
    }
    return out;
}

double systemClock() {
    using namespace std::chrono;
    const double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    // Moves the origin from 1970 to 2001: 11323 days of 86400 seconds lie between them.
    return unix - 978307200.0;
}

// Each load or store is atomic by itself, but measuring and then stopping or restarting are
// separate steps, so threads sharing the stopwatch can still interleave.
std::atomic<StopwatchClock> stopwatchClock{systemClock};
std::atomic<double> startTime{0.0};

double now() { return stopwatchClock.load()(); }

// The elapsed time, logged, or 0.0 while stopped.
double measure(const QString* label) {
    // Read once, so the check and the subtraction use the same start even if another thread stops
    // the stopwatch. Zero or less counts as stopped, so a custom clock must return a positive time
    // when the stopwatch starts.
    const double start = startTime.load();
    if (start <= 0) return 0.0;
    const double elapsed = now() - start;
    if (label) logFormat(u"%@: %fs", *label, elapsed);
    else logFormat(u"%fs", elapsed);
    return elapsed;
}

}  // namespace

double ellapsedTime(const QDateTime& self) {
    // Whole milliseconds divided by 1000, so 1500 gives 1.5; a date in the future gives a negative
    // result.
    return double(self.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

QString descriptionWithCalendarFormat(const QDateTime& self, QStringView format) {
    return describeDate(self, format, nullptr);
}

QString descriptionWithCalendarFormat(const QDateTime& self, QStringView format, const QLocale& locale) {
    return describeDate(self, format, &locale);
}

QString descriptionWithLocale(const QDateTime& self, const QLocale& locale) {
    return describeDate(self, u"%Y-%m-%d %H:%M:%S %z", &locale);
}

QString localizedDescriptionWithCalendarFormat(const QDateTime& self, QStringView format, bool) {
    // Reads the default locale on each call, unlike the shared formatters, which keep the one they
    // were built with.
    const QLocale user;
    return describeDate(self, format, &user);
}

QString localizedTimeDescription(const QDateTime& self) { return timeFormatter().stringFromDate(self); }
QString localizedShortDateDescription(const QDateTime& self) { return shortDateFormatter().stringFromDate(self); }
QString localizedDateDescription(const QDateTime& self) { return dateFormatter().stringFromDate(self); }
QString localizedLongDateDescription(const QDateTime& self) { return longDateFormatter().stringFromDate(self); }
QString localizedShortDateTimeDescription(const QDateTime& self) {
    return shortDateTimeFormatter().stringFromDate(self);
}
QString localizedDateTimeDescription(const QDateTime& self) { return dateTimeFormatter().stringFromDate(self); }
QString localizedLongDateTimeDescription(const QDateTime& self) {
    return longDateTimeFormatter().stringFromDate(self);
}

double measureTimer(const QDateTime& self) {
    const double elapsed = ellapsedTime(self);
    logFormat(u"%fs", elapsed);
    return elapsed;
}

double measureTimer(const QDateTime& self, const QString& label) {
    const double elapsed = ellapsedTime(self);
    logFormat(u"%@: %fs", label, elapsed);
    return elapsed;
}

void startTimer() { startTime.store(now()); }
void stopTimer() { startTime.store(0.0); }
double measureTimer() { return measure(nullptr); }
double measureTimer(const QString& label) { return measure(&label); }

double measureAndStopTimer(const QString& label) {
    // Measuring has to come first, because stopping clears the start time it needs.
    const double elapsed = measure(&label);
    stopTimer();
    return elapsed;
}

double measureAndRestartTimer(const QString& label) {
    // The clock is read again after the log line is written, so the time spent logging falls into
    // neither interval.
    const double elapsed = measure(&label);
    startTimer();
    return elapsed;
}

// The running start time is not converted. Set the clock before startTimer, or the next
// measurement subtracts readings of two different clocks.
void setStopwatchClock(StopwatchClock clock) { stopwatchClock.store(clock ? clock : systemClock); }

}  // namespace orvel
