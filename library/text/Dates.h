// Dates as text and time measured: descriptions in calendar-format strings
// ("%Y-%m-%d %H:%M:%S %z" and the like), the shared formatters' texts, elapsed
// time, and one process-wide stopwatch for timings in the log.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace orvel {

// Seconds from the date to now: positive for a date in the past.
double ellapsedTime(const QDateTime& self);

// The date in the local time zone as the calendar format says. Directives:
// %% %a %A %b %B %c %d %e %F %H %I %j %m %M %p %S %w %x %X %y %Y %Z %z; any other
// "%" stays as written. Without a locale the names are English and %x, %X are
// "%m/%d/%y" and "%H:%M:%S"; with one, the locale's names and short date format.
// Null for an invalid date or a null format.
QString descriptionWithCalendarFormat(const QDateTime& self, QStringView format);
QString descriptionWithCalendarFormat(const QDateTime& self, QStringView format, const QLocale& locale);
// "%Y-%m-%d %H:%M:%S %z" with the locale's names.
QString descriptionWithLocale(const QDateTime& self, const QLocale& locale);
// The calendar format with the user's locale (QLocale()); the natural-language flag
// concerns reading dates only.
QString localizedDescriptionWithCalendarFormat(const QDateTime& self, QStringView format,
                                               bool allowNaturalLanguage = false);

// The texts of the shared date formatters of the same names.
QString localizedTimeDescription(const QDateTime& self);
QString localizedShortDateDescription(const QDateTime& self);
QString localizedDateDescription(const QDateTime& self);
QString localizedLongDateDescription(const QDateTime& self);
QString localizedShortDateTimeDescription(const QDateTime& self);
QString localizedDateTimeDescription(const QDateTime& self);
QString localizedLongDateTimeDescription(const QDateTime& self);

// Seconds since the date, also logged as "%fs" (or "%@: %fs" with a label).
double measureTimer(const QDateTime& self);
double measureTimer(const QDateTime& self, const QString& label);

// The stopwatch: one start time for the process (0 while stopped), meant for one
// thread at a time. Measuring while stopped answers 0.0 and logs nothing.
void startTimer();
void stopTimer();
double measureTimer();                             // logs "%fs"
double measureTimer(const QString& label);         // logs "%@: %fs"
double measureAndStopTimer(const QString& label);  // then stops
double measureAndRestartTimer(const QString& label);  // then starts again, also when stopped

// Where the stopwatch reads the time: seconds since 2001-01-01 UTC by default;
// tests give their own clock, nullptr restores the default.
using StopwatchClock = double (*)();
void setStopwatchClock(StopwatchClock clock);

}  // namespace orvel
