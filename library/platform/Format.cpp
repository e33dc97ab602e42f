/*
 * Renders values as text and expands printf-like formats with them. formatWithArguments parses
 * each conversion into a Spec, fetches its argument from the list, and sends it one of two ways:
 * text goes through describe and pad, numbers through cFormat, which rebuilds a C conversion and
 * calls snprintf. describe walks nested lists and maps recursively, one indent step per level.
 * Number formatting that depends on the locale runs inside a CLocaleScope.
 */
#include "platform/Format.h"

#include "platform/ObjectValues.h"

#include <QDateTime>
#include <QVariantMap>

#include <charconv>
#include <cstdio>
#include <string>

#include <locale.h>

namespace orvel {

namespace {

// Messages and file names keep the point as the decimal separator whatever the
// user's locale (the application sets it from the environment at start).
class CLocaleScope {
public:
    // uselocale() changes the calling thread alone, so other threads keep their locale. The
    // destructor puts the old one back on every way out of the scope.
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    // A copy would restore the old locale a second time.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

// Declared ahead because describeElement and describeIndented call each other for nested
// collections.
QString describeIndented(const QVariant& value, int depth);

QString indent(int depth) { return QString(depth * 4, u' '); }

// Strings in a collection's description are quoted only when they need it.
QString describeElement(const QVariant& value, int depth) {
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString();
        // An empty string is not plain, so it shows as "" and not as nothing.
        bool plain = !s.isEmpty();
        for (QChar c : s) {
            if (!(c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'/' || c == u'$' || c == u':')) {
                plain = false;
                break;
            }
        }
        if (plain) return s;
        QString quoted = s;
        // Backslashes go first; in the other order the ones added before quotes would be doubled.
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        return u'"' + quoted + u'"';
    }
    return describeIndented(value, depth);
}

QString describeIndented(const QVariant& value, int depth) {
    if (!value.isValid()) return QStringLiteral("(null)");
    if (value.typeId() == QMetaType::QString && value.toString().isNull()) return QStringLiteral("(null)");
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Float: {
        // A single-precision number reads as its own shortest text (0.04, not 0.0399999991).
        char buf[32];
        // to_chars ignores the locale and writes no terminator, so the length comes from the
        // returned pointer.
        const auto end = std::to_chars(buf, buf + sizeof buf, value.toFloat()).ptr;
        return QString::fromLatin1(buf, end - buf);
    }
    case QMetaType::Double: {
        // Covers snprintf and strtod alike: the comparison below holds only if both use the same
        // decimal separator.
        const CLocaleScope cLocale;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", value.toDouble());
        // The shortest text that reads back as the same number.
        for (int precision = 1; precision <= 17; ++precision) {
            char probe[64];
            std::snprintf(probe, sizeof probe, "%.*g", precision, value.toDouble());
            if (std::strtod(probe, nullptr) == value.toDouble()) return QString::fromLatin1(probe);
        }
        // Reached by NaN, which compares unequal even to itself.
        return QString::fromLatin1(buf);
    }
    case QMetaType::QByteArray: {
        const QByteArray hex = value.toByteArray().toHex();
        QString out = QStringLiteral("<");
        // Eight hex digits are four bytes, so the bytes 01 02 03 04 05 read <01020304 05>.
        for (qsizetype i = 0; i < hex.size(); i += 8) {
            if (i) out += u' ';
            out += QString::fromLatin1(hex.mid(i, 8));
        }
        return out + u'>';
    }
    case QMetaType::QDateTime:
        // Converted to UTC first, which is what makes the fixed +0000 true.
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        QString out = QStringLiteral("(");
        for (qsizetype i = 0; i < list.size(); ++i) {
            out += u'\n' + indent(depth + 1) + describeElement(list[i], depth + 1);
            // Commas go between items, none after the last, while a map ends each entry with a
            // semicolon.
            if (i + 1 < list.size()) out += u',';
        }
        return out + u'\n' + indent(depth) + u')';
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QString out = QStringLiteral("{");
        // QMap iterates in key order, so the text does not depend on the order of insertion.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out += u'\n' + indent(depth + 1) + describeElement(it.key(), depth + 1) + QStringLiteral(" = ") +
                   describeElement(it.value(), depth + 1) + u';';
        }
        return out + u'\n' + indent(depth) + u'}';
    }
    case QMetaType::QChar:
        return QString(value.value<QChar>());
    default:
        if (value.canConvert<QString>()) return value.toString();
        return QString::fromLatin1(value.typeName() ? value.typeName() : "(null)");
    }
}

// The flags, width and precision of one conversion. -1 means not given, which for precision
// differs from 0: "%.0f" prints no decimals, "%f" six.
struct Spec {
    bool left = false, zero = false, plus = false, space = false, alt = false;
    int width = -1;
    int precision = -1;
};

// Used for text conversions, where "-" is the one flag that counts. Width is in UTF-16 units, and
// an unset width of -1 pads nothing.
QString pad(QString text, const Spec& spec) {
    if (spec.width > text.size()) {
        const QString fill(spec.width - text.size(), u' ');
        text = spec.left ? text + fill : fill + text;
    }
    return text;
}

// Rebuilds a C conversion from the parsed parts: zero, width 8 and precision 2 with "f" give
// "%08.2f".
std::string cSpec(const Spec& spec, const char* conversion) {
    std::string out = "%";
    if (spec.left) out += '-';
    if (spec.zero) out += '0';
    if (spec.plus) out += '+';
    if (spec.space) out += ' ';
    if (spec.alt) out += '#';
    if (spec.width >= 0) out += std::to_string(spec.width);
    // A negative precision is left out, which C treats the same as none.
    if (spec.precision >= 0) out += '.' + std::to_string(spec.precision);
    out += conversion;
    return out;
}

// T must be the type the conversion names, long long for "lld" for instance, because the format is
// built at run time and the compiler cannot check it.
template <typename T>
QString cFormat(const Spec& spec, const char* conversion, T value) {
    const std::string f = cSpec(spec, conversion);
    const CLocaleScope cLocale;
    char small[128];
    const int n = std::snprintf(small, sizeof small, f.c_str(), value);
    if (n < 0) return QString();
    // snprintf returns the full length without the terminator, so 127 characters fit and 128 need
    // the larger buffer. Wide fields and large numbers with "%f" get there.
    if (n < static_cast<int>(sizeof small)) return QString::fromLatin1(small, n);
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    return QString::fromLatin1(big.data(), n);
}

qint64 asSigned(const QVariant& v) {
    if (v.typeId() == QMetaType::QChar) return v.value<QChar>().unicode();
    // The cast drops the fraction, so 3.9 gives 3, where QVariant's own conversion would round.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return static_cast<qint64>(v.toDouble());
    return v.toLongLong();
}

// Separate from asSigned so that integers from 2^63 up keep their value.
quint64 asUnsigned(const QVariant& v) {
    if (v.typeId() == QMetaType::QChar) return v.value<QChar>().unicode();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return static_cast<quint64>(v.toDouble());
    return v.toULongLong();
}

}  // namespace

QString describe(const QVariant& value) { return describeIndented(value, 0); }

QString formatWithArguments(QStringView format, const QVariantList& arguments) {
    QString out;
    out.reserve(format.size() + 16 * arguments.size());
    qsizetype next = 0;  // the next sequential argument
    // Positions count from 1, and 0 means the next in sequence. A positional use does not move
    // next: in "%2$@ %@" the second conversion takes the first argument.
    auto takeArgument = [&](int position) -> QVariant {
        const qsizetype index = position > 0 ? position - 1 : next++;
        return index < arguments.size() ? arguments[index] : QVariant();
    };
    // Looks without moving next, unlike takeArgument.
    auto hasArgument = [&](int position) {
        const qsizetype index = position > 0 ? position - 1 : next;
        return index < arguments.size();
    };

    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        // Kept so that text that turns out to be no conversion can be copied from its "%".
        const qsizetype start = i++;
        if (i < n && format[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        Spec spec;
        int position = 0;
        // "%1$@": a positional argument.
        {
            // Digits here may be a position or a width, so j reads ahead and i moves only when "$"
            // follows. In "%12d" the 12 is read again as the width.
            qsizetype j = i;
            int number = 0;
            while (j < n && format[j].isDigit()) number = number * 10 + format[j++].digitValue();
            if (j > i && j < n && format[j] == u'$') {
                position = number;
                i = j + 1;
            }
        }
        for (; i < n; ++i) {
            const QChar f = format[i];
            if (f == u'-') spec.left = true;
            else if (f == u'0') spec.zero = true;
            else if (f == u'+') spec.plus = true;
            else if (f == u' ') spec.space = true;
            else if (f == u'#') spec.alt = true;
            else if (f == u'\'') {}
            else break;
        }
        if (i < n && format[i] == u'*') {
            // The width comes from the sequence before the value does: "%*d" with 6 and 42 prints
            // 42 in six columns.
            spec.width = static_cast<int>(asSigned(takeArgument(0)));
            if (spec.width < 0) {
                // As in C, a negative width means left-aligned: -8 becomes left and 8.
                spec.left = true;
                spec.width = -spec.width;
            }
            ++i;
        } else {
            while (i < n && format[i].isDigit()) spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + format[i++].digitValue();
        }
        if (i < n && format[i] == u'.') {
            ++i;
            // A point with no digits after it means precision 0.
            spec.precision = 0;
            if (i < n && format[i] == u'*') {
                spec.precision = static_cast<int>(asSigned(takeArgument(0)));
                ++i;
            } else {
                while (i < n && format[i].isDigit()) spec.precision = spec.precision * 10 + format[i++].digitValue();
            }
        }
        // Caps how much padding or how many decimals a format can ask for; -1, for not given,
        // passes through unchanged.
        spec.width = std::min(spec.width, 4096);
        spec.precision = std::min(spec.precision, 4096);
        while (i < n && QStringView(u"hlqLzjt").contains(format[i])) ++i;
        // The format ended inside a conversion, so its text is kept as it stands.
        if (i >= n) {
            out += format.mid(start);
            break;
        }
        const char16_t conv = format[i++].unicode();
        if (conv != u'@' && conv != u's' && conv != u'S' && !QStringView(u"diouxXeEfFgGaAcCp").contains(QChar(conv))) {
            out += format.mid(start, i - start);  // not a conversion: keep the text
            continue;
        }
        // With no argument left the conversion writes nothing, not even padding.
        if (!hasArgument(position)) {
            if (position == 0) ++next;
            continue;
        }
        const QVariant arg = takeArgument(position);
        switch (conv) {
        case u'@': {
            QString text = describe(arg);
            // Precision cuts the description by UTF-16 units, before padding.
            if (spec.precision >= 0) text.truncate(spec.precision);
            out += pad(text, spec);
            break;
        }
        case u's':
        case u'S': {
            // Bytes are read as UTF-8 text here; describe() would give their hex form.
            QString text = arg.typeId() == QMetaType::QByteArray ? QString::fromUtf8(arg.toByteArray()) : describe(arg);
            if (!arg.isValid()) text = QStringLiteral("(null)");
            if (spec.precision >= 0) text.truncate(spec.precision);
            out += pad(text, spec);
            break;
        }
        case u'c':
        case u'C':
            out += pad(QString(QChar(static_cast<char16_t>(asUnsigned(arg)))), spec);
            break;
        case u'd':
        case u'i':
            // asSigned has already widened the value to 64 bits, so the length modifiers in the
            // format were skipped and "ll" is given here instead.
            out += cFormat(spec, "lld", static_cast<long long>(asSigned(arg)));
            break;
        case u'u':
            out += cFormat(spec, "llu", static_cast<unsigned long long>(asUnsigned(arg)));
            break;
        case u'o':
            out += cFormat(spec, "llo", static_cast<unsigned long long>(asUnsigned(arg)));
            break;
        case u'x':
            out += cFormat(spec, "llx", static_cast<unsigned long long>(asUnsigned(arg)));
            break;
        case u'X':
            out += cFormat(spec, "llX", static_cast<unsigned long long>(asUnsigned(arg)));
            break;
        case u'p':
            out += cFormat(spec, "llx", static_cast<unsigned long long>(asUnsigned(arg))).prepend(QStringLiteral("0x"));
            break;
        default: {
            // The remaining letters are the floating-point ones, e, f, g and a in either case, and
            // go to C as they are with a double.
            const char conversion[2] = {static_cast<char>(conv), 0};
            out += cFormat(spec, conversion, arg.toDouble());
            break;
        }
        }
    }
    return out;
}

}  // namespace orvel
