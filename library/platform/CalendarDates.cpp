/*
 * Turns text into a QDateTime, either by walking a format string or by trying a fixed sequence of
 * free forms. Both entry points put a Scanner over the text, and the helper readers move its one
 * cursor forward while they fill a Fields. Some readers put the cursor back when they fail and
 * others leave it where they stopped, so code that tries an alternative must save the position
 * first. Ranges are mostly left unchecked while reading: makeDate judges the finished Fields, and
 * a failure at either stage gives a null QDateTime.
 */
#include "platform/CalendarDates.h"

#include <QDate>
#include <QTime>

#include <array>
#include <optional>
#include <string_view>

namespace orvel {

namespace {

// The index plus one is the month number. Names must be lower case, since equalsNoCase lowers only
// the text, and their first three letters must stay distinct because Scanner::name accepts them as
// abbreviations.
constexpr std::array<std::u16string_view, 12> monthNames = {
    u"january", u"february", u"march",     u"april",   u"may",      u"june",
    u"july",    u"august",   u"september", u"october", u"november", u"december"};
// Scanner::name numbers these from Monday as 1, but its callers here only ask whether a name was
// found.
constexpr std::array<std::u16string_view, 7> weekdayNames = {u"monday", u"tuesday",  u"wednesday", u"thursday",
                                                             u"friday", u"saturday", u"sunday"};

// A zone name in lower case and its distance from UTC in minutes, negative to the west: est is
// -300.
struct NamedOffset {
    std::u16string_view name;
    int minutes;
};
// The zero entries longer than one letter may be followed by an offset in Scanner::zone; the
// others stand alone.
constexpr std::array<NamedOffset, 12> zoneNames = {{{u"gmt", 0},
                                                    {u"utc", 0},
                                                    {u"ut", 0},
                                                    {u"z", 0},
                                                    {u"est", -5 * 60},
                                                    {u"edt", -4 * 60},
                                                    {u"cst", -6 * 60},
                                                    {u"cdt", -5 * 60},
                                                    {u"mst", -7 * 60},
                                                    {u"mdt", -6 * 60},
                                                    {u"pst", -8 * 60},
                                                    {u"pdt", -7 * 60}}};

// Limits the total of hours and minutes, so +14:00 (840) passes and +14:30 (870) does not.
constexpr int maxOffsetMinutes = 14 * 60;

constexpr char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
constexpr bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
constexpr bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The second argument must already be lower case. Lengths are compared first, so an empty word
// matches none of the names in the tables and a longer word does not pass on its prefix.
bool equalsNoCase(QStringView text, std::u16string_view lower) {
    if (static_cast<size_t>(text.size()) != lower.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (lowerAscii(text[i].unicode()) != lower[static_cast<size_t>(i)]) return false;
    }
    return true;
}

// Two-digit years: 69-99 belong to the 1900s, 00-68 to the 2000s.
int withCentury(int year, int digits) {
    // The count of digits decides, not the value: "0099" stays the year 99, while "99" becomes
    // 1999.
    if (digits > 2) return year;
    return year < 69 ? 2000 + year : 1900 + year;
}

// An empty offsetMinutes means that no zone was read, which is different from 0, a zone equal to
// UTC.
struct Fields {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, msec = 0;
    std::optional<int> offsetMinutes;
};

QDateTime makeDate(const Fields& f, Qt::TimeSpec zoneless = Qt::LocalTime) {
    const QDate date(f.year, f.month, f.day);
    const QTime time(f.hour, f.minute, f.second, f.msec);
    // This is where 31 February, month 13 or hour 24 is refused; the readers pass such numbers on.
    if (!date.isValid() || !time.isValid()) return {};
    QDateTime result;
    if (!f.offsetMinutes) {
        // Any value other than Qt::UTC counts as local time, since the other specs would need an
        // offset or a zone that Fields does not have at this point.
        result = QDateTime(date, time, zoneless == Qt::UTC ? Qt::UTC : Qt::LocalTime);
    } else if (*f.offsetMinutes == 0) {
        result = QDateTime(date, time, Qt::UTC);
    } else {
        // Qt takes the offset in seconds: -300 minutes becomes -18000.
        result = QDateTime(date, time, Qt::OffsetFromUTC, *f.offsetMinutes * 60);
    }
    return result.isValid() ? result : QDateTime();
}

// A cursor over the text with the small readers both parsers share.
class Scanner {
public:
    // Blanks at the end are cut by lowering end_, not by shortening the view, so atEnd() is true
    // right after the last visible character.
    explicit Scanner(QStringView text) : s_(text) {
        while (end_ > 0 && s_[end_ - 1].isSpace()) --end_;
        skipBlanks();
    }

    bool atEnd() const { return pos_ >= end_; }
    qsizetype pos() const { return pos_; }
    void reset(qsizetype pos) { pos_ = pos; }
    // Past the end this gives NUL, which equals no digit, letter or separator, so callers can look
    // ahead without testing the bounds.
    char16_t peek(qsizetype ahead = 0) const { return pos_ + ahead < end_ ? s_[pos_ + ahead].unicode() : u'\0'; }
    // Does not test the end; callers peek at what they step over first.
    void advance(qsizetype count = 1) { pos_ += count; }

    qsizetype skipBlanks() {
        const qsizetype start = pos_;
        while (pos_ < end_ && s_[pos_].isSpace()) ++pos_;
        return pos_ - start;
    }

    bool take(char16_t c) {
        // A NUL inside the text looks the same as the end to peek(), so the end is tested too.
        if (peek() != c || atEnd()) return false;
        ++pos_;
        return true;
    }

    // Digits, at least `min` and at most `max` of them; a further digit fails unless
    // `runOn` (fields written back to back, "%Y%m%d").
    std::optional<int> digits(int min, int max, int* count = nullptr, bool runOn = false) {
        // Callers ask for four digits at most, so the value cannot overflow.
        int value = 0, n = 0;
        while (n < max && isDigit(peek())) {
            value = value * 10 + (peek() - u'0');
            ++pos_;
            ++n;
        }
        // Digits already read stay consumed on failure. With max 2, "123" fails here, while runOn
        // gives 12 and leaves the 3 for the next field.
        if (n < min || (!runOn && isDigit(peek()))) return std::nullopt;
        if (count) *count = n;
        return value;
    }

    // Returns a view into the scanned text, empty when the cursor is not on an ASCII letter.
    QStringView letters() {
        const qsizetype start = pos_;
        while (pos_ < end_ && isAsciiLetter(s_[pos_].unicode())) ++pos_;
        return s_.sliced(start, pos_ - start);
    }

    // A month (1-12) or weekday (1-7) name: the full name or its first three letters,
    // "Sept" too.
    template <size_t N>
    std::optional<int> name(const std::array<std::u16string_view, N>& names) {
        const qsizetype start = pos_;
        // The whole run of letters has to match, so "janu" or "mond" is no name and the cursor
        // goes back to the start of the word.
        const QStringView word = letters();
        for (size_t i = 0; i < N; ++i) {
            if (equalsNoCase(word, names[i]) || equalsNoCase(word, names[i].substr(0, 3)) ||
                (N == 12 && i == 8 && equalsNoCase(word, u"sept"))) {
                return static_cast<int>(i) + 1;
            }
        }
        pos_ = start;
        return std::nullopt;
    }

    // +hh, +hhmm or +hh:mm (and the same with "-").
    std::optional<int> offset() {
        const qsizetype start = pos_;
        const char16_t sign = peek();
        if (sign != u'+' && sign != u'-') return std::nullopt;
        ++pos_;
        // runOn lets "0530" be split into 05 and 30.
        const auto hours = digits(2, 2, nullptr, true);
        int minutes = 0;
        bool ok = hours.has_value();
        // A colon is taken only with a digit behind it; otherwise it stays for the caller. Once
        // minutes begin there must be exactly two digits, below 60.
        if (ok && (isDigit(peek()) || (peek() == u':' && isDigit(peek(1))))) {
            take(u':');
            const auto m = digits(2, 2);
            ok = m && *m < 60;
            minutes = m.value_or(0);
        }
        // "+05:30" gives 5 * 60 + 30 = 330. A malformed offset gets a total just over the limit,
        // so that the one test below restores the cursor for both kinds of failure.
        const int total = ok ? *hours * 60 + minutes : maxOffsetMinutes + 1;
        if (total > maxOffsetMinutes) {
            pos_ = start;
            return std::nullopt;
        }
        return sign == u'-' ? -total : total;
    }

    // Tries a bare offset first, then a name. Like name() and offset(), it restores the cursor
    // when it fails, so the caller can go on as if no zone had been tried.
    std::optional<int> zone() {
        const qsizetype start = pos_;
        if (peek() == u'+' || peek() == u'-') return offset();
        const QStringView word = letters();
        for (const NamedOffset& z : zoneNames) {
            if (!equalsNoCase(word, z.name)) continue;
            // "GMT+01:00" and the like.
            if (z.minutes == 0 && word.size() > 1 && (peek() == u'+' || peek() == u'-')) {
                // "GMT+01:00" gives 60. If the offset is bad, as in "GMT+99", the name is not
                // accepted alone: the loop ends and the cursor goes back before "GMT".
                if (const auto more = offset()) return *more;
                break;
            }
            return z.minutes;
        }
        pos_ = start;
        return std::nullopt;
    }

private:
    QStringView s_;
    qsizetype pos_ = 0;
    // Initialised from s_, so it must stay declared after it.
    qsizetype end_ = s_.size();
};

// H:MM[:SS[.fraction]] [AM|PM]
bool readTime(Scanner& in, Fields& f) {
    const auto hour = in.digits(1, 2);
    if (!hour || !in.take(u':')) return false;
    const auto minute = in.digits(2, 2);
    if (!minute) return false;
    // Fields are written as the reading goes on, so after a false return they can hold part of a
    // time; dateWithNaturalLanguageString clears them.
    f.hour = *hour;
    f.minute = *minute;
    f.second = f.msec = 0;
    if (in.peek() == u':' && isDigit(in.peek(1))) {
        in.advance();
        const auto second = in.digits(2, 2);
        if (!second) return false;
        f.second = *second;
        if ((in.peek() == u'.' || in.peek() == u',') && isDigit(in.peek(1))) {
            in.advance();
            // Weights run 100, 10, 1 and then 0, so digits past the third are consumed but add
            // nothing: ".1239" gives 123 ms, cut and not rounded.
            int scale = 100;
            while (isDigit(in.peek())) {
                f.msec += (in.peek() - u'0') * scale;
                scale /= 10;
                in.advance();
            }
        }
    }
    // The next word may be a zone, as in "10:00 GMT"; the cursor then returns to just after the
    // time, before the blanks.
    const qsizetype beforeMeridiem = in.pos();
    in.skipBlanks();
    const QStringView meridiem = in.letters();
    const bool am = equalsNoCase(meridiem, u"am"), pm = equalsNoCase(meridiem, u"pm");
    if (am || pm) {
        if (f.hour < 1 || f.hour > 12) return false;
        // The remainder turns 12 into 0 before the half day is added: 12 AM is 0, 12 PM is 12, 1
        // PM is 13.
        f.hour = f.hour % 12 + (pm ? 12 : 0);
    } else {
        in.reset(beforeMeridiem);
    }
    return true;
}

// A year of one, two or four digits.
bool readYear(Scanner& in, Fields& f) {
    // The count is needed twice: to refuse three digits, and to let withCentury tell "08" from
    // "0008".
    int count = 0;
    const auto year = in.digits(1, 4, &count);
    if (!year || count == 3) return false;
    f.year = withCentury(*year, count);
    return true;
}

// Passes blanks, at most one comma, and blanks again, and tells whether there was anything to
// pass. Callers for whom a separator is optional ignore the answer.
bool skipSeparators(Scanner& in) {
    bool any = in.skipBlanks() > 0;
    if (in.take(u',')) {
        in.skipBlanks();
        any = true;
    }
    return any;
}

// The first character picks the branch: a letter starts the month-first form, while after a number
// the separator and what follows decide. On failure the cursor and f may be partly changed, and
// the caller gives up.
bool readNaturalDate(Scanner& in, Fields& f) {
    if (isAsciiLetter(in.peek())) {
        // Month name, day, year.
        const auto month = in.name(monthNames);
        if (!month) return false;
        in.take(u'.');
        if (!in.skipBlanks()) return false;
        const auto day = in.digits(1, 2);
        if (!day) return false;
        // No separator is demanded because digits() has already refused a third digit, so day and
        // year cannot run together.
        skipSeparators(in);
        f.month = *month;
        f.day = *day;
        return readYear(in, f);
    }
    int firstCount = 0;
    const auto first = in.digits(1, 4, &firstCount);
    if (!first || firstCount == 3) return false;
    const char16_t sep = in.peek();
    // Remembered because the same character has to come back later: "15-Jan/08" and "2008/01-15"
    // are refused.
    const bool hadSep = sep == u'/' || sep == u'-' || sep == u'.';
    if (hadSep) in.advance();
    const bool blanks = in.skipBlanks() > 0;
    if (isAsciiLetter(in.peek())) {
        // Day, month name, year: "15 Jan 2008", "15. Jan. 2008", "15-Jan-08".
        if ((!hadSep && !blanks) || firstCount > 2) return false;
        const auto month = in.name(monthNames);
        if (!month) return false;
        // "15-Jan-08" needs its own separator again; "15 Jan 2008" and "15. Jan. 2008" allow a dot
        // after the name and then need a blank or comma.
        if (hadSep && !blanks) {
            if (!in.take(sep)) return false;
        } else {
            in.take(u'.');
            if (!skipSeparators(in)) return false;
        }
        f.day = *first;
        f.month = *month;
        return readYear(in, f);
    }
    // An all-number date needs its separator, with no blank after it.
    if (!hadSep || blanks) return false;
    const auto second = in.digits(1, 2);
    if (!second || !in.take(sep)) return false;
    if (firstCount == 4) {
        const auto day = in.digits(1, 2);
        if (!day) return false;
        f.year = *first;
        f.month = *second;
        f.day = *day;
        return true;
    }
    if (!readYear(in, f)) return false;
    // Day first, as the numeric forms around here are written, unless only the
    // month-first reading names a month.
    if (*second > 12 && *first <= 12) {
        // "01/15/2008" comes here, as 15 can be no month.
        f.month = *first;
        f.day = *second;
    } else {
        // "03/04/2008" is 3 April. With both numbers over 12 the month stays invalid and makeDate
        // refuses it.
        f.day = *first;
        f.month = *second;
    }
    return true;
}

}  // namespace

QDateTime dateWithCalendarFormat(QStringView text, QStringView format, Qt::TimeSpec zoneless) {
    Scanner in(text);
    Fields f;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const char16_t c = format[i].unicode();
        if (c == u' ') {
            if (!in.skipBlanks()) return {};
            continue;
        }
        // A "%" that ends the format has no letter after it and is matched as itself.
        if (c != u'%' || i + 1 == format.size()) {
            if (in.atEnd() || lowerAscii(in.peek()) != lowerAscii(c)) return {};
            in.advance();
            continue;
        }
        // Empty means that the conversion did not match. The zeros put in f by value_or() are then
        // not used, as the check after the switch returns first.
        std::optional<int> value;
        switch (format[++i].unicode()) {
        case u'a':
        case u'A': value = in.name(weekdayNames); break;
        case u'b': value = in.name(monthNames); f.month = value.value_or(0); break;
        // runOn is what lets "%Y%m%d" split "20080115" into 2008, 01 and 15.
        case u'd': value = in.digits(1, 2, nullptr, true); f.day = value.value_or(0); break;
        case u'm': value = in.digits(1, 2, nullptr, true); f.month = value.value_or(0); break;
        case u'Y': value = in.digits(4, 4, nullptr, true); f.year = value.value_or(0); break;
        // readYear stores the year itself; value only reports success.
        case u'y': value = readYear(in, f) ? std::optional<int>(f.year) : std::nullopt; break;
        case u'H': value = in.digits(1, 2, nullptr, true); f.hour = value.value_or(0); break;
        case u'M': value = in.digits(1, 2, nullptr, true); f.minute = value.value_or(0); break;
        case u'S': value = in.digits(1, 2, nullptr, true); f.second = value.value_or(0); break;
        case u'Z': value = in.zone(); f.offsetMinutes = value; break;
        // Zero here only says that the sign was matched; it goes into no field.
        case u'%': value = in.take(u'%') ? 0 : std::optional<int>(); break;
        default: return {};
        }
        if (!value) return {};
    }
    if (!in.atEnd()) return {};
    return makeDate(f, zoneless);
}

// After the date each part is optional, and a part that cannot be read is put back so that the
// next one starts from the same place. Text that no part takes ends in a null date.
QDateTime dateWithNaturalLanguageString(QStringView text) {
    Scanner in(text);
    Fields f;
    if (isAsciiLetter(in.peek())) {
        const qsizetype start = in.pos();
        // A month name fails here with the cursor unmoved, and readNaturalDate reads it.
        if (in.name(weekdayNames)) {
            in.take(u'.');
            skipSeparators(in);
        } else {
            in.reset(start);
        }
    }
    if (!readNaturalDate(in, f)) return {};

    // The time, after "T" or blanks (or a comma).
    const qsizetype afterDate = in.pos();
    if ((in.peek() == u'T' || in.peek() == u't') && isDigit(in.peek(1))) {
        in.advance();
    } else {
        skipSeparators(in);
    }
    if (!isDigit(in.peek()) || !readTime(in, f)) {
        // In "15 Jan 2008 1 1" the first 1 looks like an hour but no colon follows, so digit and
        // blanks are given back for the filler.
        in.reset(afterDate);
        f.hour = f.minute = f.second = f.msec = 0;
    }

    const qsizetype afterTime = in.pos();
    in.skipBlanks();
    f.offsetMinutes = in.zone();
    // The blanks are given back too, since the filler is recognised only with blanks before it.
    if (!f.offsetMinutes) in.reset(afterTime);

    // The filler appended to texts that end in a letter.
    const qsizetype beforeFiller = in.pos();
    // The last 1 must end the text; anything else falls through to the plain end test.
    if (in.skipBlanks() && in.take(u'1') && in.skipBlanks() == 1 && in.take(u'1') && in.atEnd()) return makeDate(f);
    in.reset(beforeFiller);
    in.skipBlanks();
    if (!in.atEnd()) return {};
    return makeDate(f);
}

}  // namespace orvel
