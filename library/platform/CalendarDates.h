// Reading dates from text: by a calendar format ("%d.%m.%Y %H:%M") and by a lenient
// reader of the free forms met in headers, feeds and pages. Both answer a null
// QDateTime when the text is no date; both are pure functions and may run on any thread.
//
// A date read with a zone (GMT, "+01:00", ...) carries that zone's offset; a date read
// without one is in local time.
#pragma once

#include <QDateTime>
#include <QStringView>

namespace orvel {

// Reads the whole of `text` (white space at its ends aside) by `format`. In the
// format, every character stands for itself (letters ignoring ASCII case) except:
//   " "       one or more blanks
//   %a %A     an English weekday name, abbreviated or full (not checked against the date)
//   %b        an English month name, abbreviated or full
//   %d %m     day and month number, one or two digits
//   %Y        year, four digits
//   %y        year of one or two digits (00-68 is 2000-2068, 69-99 is 1969-1999), or four digits
//   %H %M %S  hour (0-23), minute and second (0-59), one or two digits
//   %Z        a zone: GMT, UTC, UT, Z, EST, EDT, CST, CDT, MST, MDT, PST, PDT (any case),
//             an offset +hh[:mm] or -hh[:mm] (at most 14 hours), or GMT, UTC or UT and an offset
//   %%        a "%"
// Fields the format lacks default to 1970-01-01 00:00:00; a date read without %Z is
// in local time, or in UTC when `zoneless` says so. Surplus text, an unknown name,
// or a day, month or time outside its range gives a null date.
QDateTime dateWithCalendarFormat(QStringView text, QStringView format, Qt::TimeSpec zoneless = Qt::LocalTime);

// The lenient reading. It accepts, in this order and separated by blanks or commas:
//   - an optional weekday name;
//   - a date: year, month and day as numbers joined by "/", "-" or "." (a four-digit
//     first number is the year: "2008/01/15"; otherwise the day comes first,
//     "15.01.2008", unless only month-first makes sense, "01/15/2008"); or day, month
//     name and year ("15 Jan 2008", "15-Jan-08"); or month name, day and year
//     ("January 15, 2008"); names are English, in any case;
//   - optionally "T" or blanks and a time H:MM[:SS[.fraction]], with "AM"/"PM";
//   - optionally a zone as %Z reads it;
//   - optionally the filler " 1 1" that date parsing appends to texts ending in a
//     letter; it is skipped.
// A year of one or two digits takes the century as %y does. Anything else (a missing
// year, an unknown word, surplus text) gives a null date.
QDateTime dateWithNaturalLanguageString(QStringView text);

}  // namespace orvel
