/*
 * Formats numbers and dates through ICU and hands the results back as Qt strings. NumberFormatter
 * splits its pattern into sections once, when constructed, and picks one for each value;
 * DateFormatter wraps a single ICU date format. Both hide their ICU objects behind a pointer and
 * answer a null string when that object could not be made. The shared formatters are thread-local
 * objects created on first use, and the stringFor functions build on them. The month and weekday
 * names skip the formatters and ask ICU's symbol tables on each call.
 */
#include "text/Formatters.h"

#include "platform/Foundation.h"
#include "platform/Format.h"
#include "platform/ObjectValues.h"

#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orvel {

namespace {

icu::Locale icuLocale(const QLocale& locale) {
    // Qt's C locale has no language and country name to pass on, so it is mapped to ICU's POSIX
    // locale by hand.
    if (locale.language() == QLocale::C) return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toLatin1().constData());
}

// Both libraries store UTF-16, so the characters are copied without conversion. The copy lets the
// result outlive the ICU string.
QString fromIcu(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

icu::UnicodeString toIcu(const QString& s) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

// ICU wants at least one mandatory integer digit ("#,##0") where the pattern
// language shows a lone 0 for values below one anyway.
QString icuPattern(QString section) {
    const qsizetype point = section.indexOf(u'.');
    // Only the part before the point is searched, so an optional fraction digit never becomes
    // mandatory. "#,###.##" turns into "#,##0.##", while "0" already has its digit and stays. The
    // view must not be used after section is written to, as that may move the characters.
    const QStringView integerPart = QStringView(section).left(point < 0 ? section.size() : point);
    if (!integerPart.contains(u'0')) {
        const qsizetype hash = integerPart.lastIndexOf(u'#');
        if (hash >= 0) section[hash] = u'0';
    }
    return section;
}

// Null when ICU rejects the locale's symbols or the pattern; callers must check for it.
std::unique_ptr<icu::DecimalFormat> decimalFormat(const QString& pattern, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto* symbols = new icu::DecimalFormatSymbols(locale, status);
    if (U_FAILURE(status)) {
        // No format has adopted the symbols yet, so they have to be freed here.
        delete symbols;
        return nullptr;
    }
    auto format = std::make_unique<icu::DecimalFormat>(toIcu(pattern), symbols, status);  // adopts the symbols
    if (U_FAILURE(status)) return nullptr;
    return format;
}

// A bool counts as an integer, so true is formatted as 1.
bool isIntegerNumber(const QVariant& v) { return v.typeId() == QMetaType::Bool || isIntegerType(v.typeId()); }

}  // namespace

struct NumberFormatter::Sections {
    std::unique_ptr<icu::DecimalFormat> numbers;  // positive and negative sections
    // Null when the format string has only one section or its zero pattern failed; zero then goes
    // through numbers.
    std::unique_ptr<icu::DecimalFormat> zero;
};

// ICU patterns know only a positive and a negative part, so the zero section in the middle gets a
// format of its own. "#,###;0;-#,###" becomes "#,##0;-#,##0" for numbers and "0" for zero.
NumberFormatter::NumberFormatter(const QString& format, const QLocale& locale)
    : format_(format), sections_(std::make_unique<Sections>()) {
    const QStringList sections = format.split(u';');
    const icu::Locale where = icuLocale(locale);
    QString pattern = icuPattern(sections.value(0));
    if (sections.size() > 2) pattern += u';' + icuPattern(sections[2]);
    sections_->numbers = decimalFormat(pattern, where);
    if (sections.size() > 1) sections_->zero = decimalFormat(icuPattern(sections[1]), where);
}

NumberFormatter::~NumberFormatter() = default;

// Accepts bool, the integer types, float and double. Text holding digits is not converted and
// gives null.
QString NumberFormatter::stringFromNumber(const QVariant& number) const {
    if (!sections_->numbers) return {};
    const bool integer = isIntegerNumber(number);
    if (!integer && number.typeId() != QMetaType::Double && number.typeId() != QMetaType::Float) return {};
    icu::UnicodeString text;
    const bool isZero = integer ? number.toULongLong() == 0 && number.toLongLong() == 0 : number.toDouble() == 0.0;
    // Only an exact zero takes the zero section; 0.001 goes through numbers and is rounded there.
    if (isZero && sections_->zero) {
        sections_->zero->format(int64_t(0), text);
    } else if (number.typeId() == QMetaType::ULongLong || number.typeId() == QMetaType::ULong) {
        UErrorCode status = U_ZERO_ERROR;
        // ICU's integer overload takes a signed 64-bit value, so unsigned ones are passed as
        // decimal digits. Values above 9223372036854775807 would otherwise turn negative.
        const QByteArray digits = QByteArray::number(number.toULongLong());
        sections_->numbers->format(icu::StringPiece(digits.constData(), int32_t(digits.size())), text, nullptr, status);
        if (U_FAILURE(status)) return {};
    } else if (integer) {
        sections_->numbers->format(int64_t(number.toLongLong()), text);
    } else {
        sections_->numbers->format(number.toDouble(), text);
    }
    return fromIcu(text);
}

QString stringForInt(const NumberFormatter& self, int value) {
    const QString text = self.stringFromNumber(value);
    // stringFromNumber reports failure as null; these wrappers replace that with emptyString so
    // callers need no check.
    return text.isNull() ? emptyString : text;
}

QString stringForInteger(const NumberFormatter& self, qint64 value) {
    const QString text = self.stringFromNumber(QVariant::fromValue(value));
    return text.isNull() ? emptyString : text;
}

QString stringForFloat(const NumberFormatter& self, float value) {
    // Keeps the value a float inside the variant, which is why stringFromNumber accepts Float next
    // to Double.
    const QString text = self.stringFromNumber(QVariant::fromValue(value));
    return text.isNull() ? emptyString : text;
}

NumberFormatter& intFormatter() {
    thread_local NumberFormatter formatter(QStringLiteral("#,###;0;-#,###"));
    return formatter;
}

// The same object as intFormatter, not a second one with an equal pattern.
NumberFormatter& integerFormatter() { return intFormatter(); }

NumberFormatter& floatFormatter() {
    thread_local NumberFormatter formatter(QStringLiteral("#,###.##;0;-#,###.##"));
    return formatter;
}

QString stringForInt(int value) { return stringForInt(intFormatter(), value); }
QString stringForInteger(qint64 value) { return stringForInteger(integerFormatter(), value); }
QString stringForFloat(float value) { return stringForFloat(floatFormatter(), value); }

// Picks the unit by powers of 1024 and scales by the matching power of two, so 1536 bytes become
// 1.5 KB. The unit is chosen before rounding: 1048575 bytes are still KB and show as 1,024 KB with
// English separators.
QString stringForSize(quint64 bytes) {
    thread_local NumberFormatter sizeFormatter(QStringLiteral("#,###.#;0;-#,###.#"));
    // Translations of these texts belong to the application's strings table; the
    // library shows them in English.
    if (bytes < 1024) return format(u"%d bytes", static_cast<qint32>(bytes));
    // Single precision, as the sizes have always been shown.
    const float n = static_cast<float>(bytes);
    if (bytes < 1048576) return format(u"%@ KB", stringForFloat(sizeFormatter, n * 0x1p-10f));
    if (bytes < 1073741824) return format(u"%@ MB", stringForFloat(sizeFormatter, n * 0x1p-20f));
    // The largest unit, so a size of 1024 GB or more simply gets a bigger number.
    return format(u"%@ GB", stringForFloat(sizeFormatter, n * 0x1p-30f));
}

struct DateFormatter::Format {
    // Stays null when both styles are None, and stringFromDate then answers null.
    std::unique_ptr<icu::DateFormat> format;
};

namespace {
icu::DateFormat::EStyle icuStyle(DateStyle style) {
    switch (style) {
    case DateStyle::Short:
        return icu::DateFormat::kShort;
    case DateStyle::Medium:
        return icu::DateFormat::kMedium;
    case DateStyle::Long:
        return icu::DateFormat::kLong;
    case DateStyle::Full:
        return icu::DateFormat::kFull;
    case DateStyle::None:
        break;
    }
    return icu::DateFormat::kNone;
}
}  // namespace

DateFormatter::DateFormatter(DateStyle dateStyle, DateStyle timeStyle, const QLocale& locale)
    : format_(std::make_unique<Format>()) {
    // With neither part wanted there is nothing to format, so ICU is not asked at all.
    if (dateStyle == DateStyle::None && timeStyle == DateStyle::None) return;
    format_->format.reset(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), icuLocale(locale)));
}

DateFormatter::~DateFormatter() = default;

QString DateFormatter::stringFromDate(const QDateTime& date) const {
    if (!format_->format || !date.isValid()) return {};
    icu::UnicodeString text;
    // ICU takes milliseconds since 1970 as a double. Only the instant is passed, so the zone
    // stored in the QDateTime does not affect the text.
    format_->format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

DateFormatter& timeFormatter() {
    thread_local DateFormatter formatter(DateStyle::None, DateStyle::Medium);
    return formatter;
}
DateFormatter& shortDateFormatter() {
    thread_local DateFormatter formatter(DateStyle::Short, DateStyle::None);
    return formatter;
}
DateFormatter& dateFormatter() {
    thread_local DateFormatter formatter(DateStyle::Medium, DateStyle::None);
    return formatter;
}
DateFormatter& longDateFormatter() {
    // Uses the Full style despite the name, as does longDateTimeFormatter.
    thread_local DateFormatter formatter(DateStyle::Full, DateStyle::None);
    return formatter;
}
DateFormatter& shortDateTimeFormatter() {
    thread_local DateFormatter formatter(DateStyle::Short, DateStyle::Medium);
    return formatter;
}
DateFormatter& dateTimeFormatter() {
    thread_local DateFormatter formatter(DateStyle::Medium, DateStyle::Medium);
    return formatter;
}
DateFormatter& longDateTimeFormatter() {
    thread_local DateFormatter formatter(DateStyle::Full, DateStyle::Medium);
    return formatter;
}

namespace {
enum class Symbols { Months, ShortMonths, Weekdays, ShortWeekdays };

// Built anew for each call, so a changed default locale shows at once, while the thread's existing
// formatters keep their old one. An ICU failure gives an empty list.
QStringList symbols(Symbols which) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icuLocale(QLocale()), status);
    if (U_FAILURE(status)) return {};
    int32_t count = 0;
    // Points into the symbols object, so the names are copied into the list before that object
    // goes away.
    const icu::UnicodeString* names = nullptr;
    switch (which) {
    case Symbols::Months:
        names = symbols.getMonths(count);
        break;
    case Symbols::ShortMonths:
        names = symbols.getShortMonths(count);
        break;
    case Symbols::Weekdays:
        names = symbols.getWeekdays(count);
        break;
    case Symbols::ShortWeekdays:
        names = symbols.getShortWeekdays(count);
        break;
    }
    QStringList list;
    for (int32_t i = 0; i < count; ++i) {
        // ICU's weekday arrays start with an empty entry so that Sunday is 1.
        if ((which == Symbols::Weekdays || which == Symbols::ShortWeekdays) && i == 0) continue;
        list.append(fromIcu(names[i]));
    }
    return list;
}
}  // namespace

QStringList monthSymbols() { return symbols(Symbols::Months); }
QStringList shortMonthSymbols() { return symbols(Symbols::ShortMonths); }
QStringList weekdaySymbols() { return symbols(Symbols::Weekdays); }
QStringList shortWeekdaySymbols() { return symbols(Symbols::ShortWeekdays); }

}  // namespace orvel
