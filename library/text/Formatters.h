// Number and date formatters over ICU, and the shared ones the library formats with.
//
// A formatter is not used by two threads at once: each thread gets its own copy of
// every shared formatter, built on first use with the user's locale of that moment
// (QLocale()) and kept for the thread's life.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace orvel {

class NumberFormatter {
public:
    // `format` is "positive;zero;negative" in the number-format pattern language
    // ("#,###.##": grouped thousands, up to two fraction digits); the zero and
    // negative sections are optional. Separators come from the locale.
    explicit NumberFormatter(const QString& format, const QLocale& locale = QLocale());
    ~NumberFormatter();
    NumberFormatter(const NumberFormatter&) = delete;
    NumberFormatter& operator=(const NumberFormatter&) = delete;

    // The text of a number (integers formatted exactly); null when the value is no
    // number or cannot be formatted.
    QString stringFromNumber(const QVariant& number) const;
    QString format() const { return format_; }

private:
    struct Sections;
    QString format_;
    std::unique_ptr<Sections> sections_;
};

// The receiver's text of the value; the empty string when nothing can be made.
QString stringForInt(const NumberFormatter& self, int value);
QString stringForInteger(const NumberFormatter& self, qint64 value);
QString stringForFloat(const NumberFormatter& self, float value);

// The shared formatters: "#,###;0;-#,###" (one formatter for both integer forms) and
// "#,###.##;0;-#,###.##".
NumberFormatter& intFormatter();
NumberFormatter& integerFormatter();
NumberFormatter& floatFormatter();

QString stringForInt(int value);
QString stringForInteger(qint64 value);
QString stringForFloat(float value);
// "1023 bytes", "1.5 KB", "1.5 MB", "1.5 GB" (one fraction digit, the locale's separators).
QString stringForSize(quint64 bytes);

enum class DateStyle { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

class DateFormatter {
public:
    // Dates in the local time zone with the locale's style for the date and the time part.
    DateFormatter(DateStyle dateStyle, DateStyle timeStyle, const QLocale& locale = QLocale());
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    // Null for an invalid date.
    QString stringFromDate(const QDateTime& date) const;

private:
    struct Format;
    std::unique_ptr<Format> format_;
};

// The shared date formatters.
DateFormatter& timeFormatter();           // no date, medium time
DateFormatter& shortDateFormatter();      // short date
DateFormatter& dateFormatter();           // medium date
DateFormatter& longDateFormatter();       // full date
DateFormatter& shortDateTimeFormatter();  // short date, medium time
DateFormatter& dateTimeFormatter();       // medium date, medium time
DateFormatter& longDateTimeFormatter();   // full date, medium time

// The user's locale's names; weekdays start with Sunday.
QStringList monthSymbols();
QStringList shortMonthSymbols();
QStringList weekdaySymbols();
QStringList shortWeekdaySymbols();

}  // namespace orvel
