#include "files-urls/DateParser.h"

#include "platform/CalendarDates.h"
#include "platform/Log.h"
#include "text/BufferPrimitives.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"
#include "text/UnitScan.h"

namespace orvel {

namespace {

QDateTime read(const QString& text, QStringView format) { return dateWithCalendarFormat(text, format); }

// The asctime form carries no zone; HTTP defines it as GMT.
constexpr QStringView asctimeFormat = u"%a %b %d %H:%M:%S %Y";
QDateTime readAsctime(const QString& text) { return dateWithCalendarFormat(text, asctimeFormat, Qt::UTC); }

// The separators the shape of a date text is judged by, counted in one pass.
struct Separators {
    quint64 dots = 0, colons = 0, hyphens = 0, slashes = 0;
    explicit Separators(QStringView text) {
        for (const QChar c : text) {
            switch (c.unicode()) {
            case u'.': ++dots; break;
            case u':': ++colons; break;
            case u'-': ++hyphens; break;
            case u'/': ++slashes; break;
            default: break;
            }
        }
    }
};

// German month abbreviations that differ from the English ones. Texts without any
// (nearly all) are left as they are without a search for each.
void replaceGermanMonths(QString& text) {
    const qsizetype n = text.size();
    const unichar* s = unitsOf(text);
    bool any = false;
    for (qsizetype i = scanUnits(s, 0, n, u'M', u'O', u'D', u'D'); i + 2 < n && !any;
         i = scanUnits(s, i + 1, n, u'M', u'O', u'D', u'D')) {
        const QStringView word(s + i, 3);
        any = word == u"Mrz" || word == u"Mai" || word == u"Okt" || word == u"Dez";
    }
    if (!any) return;
    text = stringByReplacingString(text, u"Mrz", u"Mar");
    text = stringByReplacingString(text, u"Mai", u"May");
    text = stringByReplacingString(text, u"Okt", u"Oct");
    text = stringByReplacingString(text, u"Dez", u"Dec");
}

// The format the separators and the length choose for `text`: a date, or a null date
// with `fallback` telling whether the lenient reading may still try (a failed format
// that is the only candidate for its shape ends everything).
QDateTime readByShape(QString& text, const Separators& counts, bool& fallback) {
    const qsizetype length = text.size();
    const quint64 dots = counts.dots, colons = counts.colons, hyphens = counts.hyphens, slashes = counts.slashes;
    bool twoDotsOtherLength = false;
    fallback = false;

    if (length == 8 && dots == 0 && colons == 0 && hyphens == 0 && slashes == 0 && isDigitString(text)) {
        if (text[0] == u'2') return read(text, u"%Y%m%d");
        if (text[4] == u'2') return read(text, u"%d%m%Y");
    }
    if (dots == 2) {
        if (length == 8) return read(text, u"%d.%m.%y");
        if (length == 10) return read(text, text[4] == u'.' ? u"%Y.%m.%d" : u"%d.%m.%Y");
        if (length == 19 && colons == 2) return read(text, u"%d.%m.%Y %H:%M:%S");
        twoDotsOtherLength = true;
    }

    fallback = true;
    QDateTime result;
    if (colons == 2) {
        replaceGermanMonths(text);
        result = read(text, u"%a, %d %b %Y %H:%M:%S %Z");
        if (result.isValid()) return result;
        if (hyphens == 2) {
            result = read(text, containsAlphaCharacter(text) ? u"%A, %d-%b-%y %H:%M:%S %Z" : u"%d-%m-%Y %H:%M:%S");
        } else if (slashes == 2) {
            result = read(text, u"%d/%m/%Y %H:%M:%S %Z");
            if (!result.isValid()) result = read(text, u"%d/%m/%Y %H:%M:%S");
        } else {
            result = readAsctime(text);
        }
    } else if (hyphens == 2) {
        const bool yearFirst = findCharacter(text, u'-') == 4;
        if (dots <= 1 && colons >= 3 && length >= 12) {
            result = read(text, yearFirst ? u"%Y-%m-%dT%H:%M:%S" : u"%d-%m-%YT%H:%M:%S");
        } else if (colons == 1 && !containsAlphaCharacter(text)) {
            result = read(text, u"%d-%m-%Y %H:%M");
        } else if (colons == 0 && dots == 0 && length >= 8 && length <= 10) {
            result = read(text, yearFirst ? u"%Y-%m-%d" : u"%d-%m-%Y");
        }
    } else if (dots == 0 && colons == 0 && hyphens == 0 && length >= 8 && length <= 10 && slashes == 2) {
        result = read(text, findCharacter(text, u'/') == 4 ? u"%Y/%m/%d" : u"%d/%m/%Y");
    } else if (twoDotsOtherLength && colons == 1 && hyphens == 0 && slashes == 0 && !containsAlphaCharacter(text)) {
        result = read(text, u"%d.%m.%Y %H:%M");
    }
    return result;
}

QDateTime readLeniently(QString text, bool hyphensToSlashes) {
    if (hyphensToSlashes) text = stringByReplacingCharacter(text, u'-', u'/');
    const unichar last = lastCharacter(text);
    if (last < u'0' || last > u'9') text.append(u" 1 1");
    return dateWithNaturalLanguageString(text);
}

}  // namespace

QDateTime date(const QString& self) {
    if (self.isEmpty()) return {};
    // Cut and trimmed as a view: a new string only when something went.
    QStringView view(self);
    const qsizetype cut = findOneOf(view, u";[]{}()");
    if (cut != NotFound) view.truncate(cut);
    view = view.trimmed();  // the white space stringByTrimmingWhiteSpaces takes
    if (view.isEmpty()) return {};
    QString text = view.size() == self.size() ? self : view.toString();

    QDateTime result;
    try {
        // The shape is judged once, before the month names or hyphens are rewritten.
        const Separators counts(text);
        bool fallback = false;
        result = readByShape(text, counts, fallback);
        if (!result.isValid() && fallback) result = readLeniently(text, counts.hyphens == 2);
    } catch (...) {
        result = QDateTime();
    }
    if (!result.isValid()) logFormat(u"Unknown date: %@", loggableText(self));
    return result;
}

QDateTime dateFromHTTPHeaderValue(const QString& self) {
    if (self.isEmpty()) return {};
    for (const QStringView format : {QStringView(u"%a, %d %b %Y %H:%M:%S %Z"), QStringView(u"%A, %d-%b-%y %H:%M:%S %Z")}) {
        const QDateTime result = dateWithCalendarFormat(self, format);
        if (result.isValid()) return result;
    }
    return readAsctime(self);
}

}  // namespace orvel
