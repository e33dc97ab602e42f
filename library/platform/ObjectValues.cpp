#include "platform/ObjectValues.h"

#include "platform/Log.h"

#include <QByteArray>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace orvel {

namespace {

qsizetype skipSpaces(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace()) ++i;
    return i;
}

template <typename T>
T saturate(double d) {
    if (std::isnan(d)) return 0;
    if (d <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (d >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(d);
}

}  // namespace

locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

qint64 integerValue(QStringView s) {
    qsizetype i = skipSpaces(s);
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    // Accumulate as a negative number so the minimum needs no special case.
    qint64 value = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        const int digit = s[i].unicode() - u'0';
        if (overflow) continue;
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (overflow) return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    if (negative) return value;
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -value;
}

int intValue(QStringView s) {
    const qint64 v = integerValue(s);
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

double doubleValue(QStringView s) {
    qsizetype i = skipSpaces(s);
    // Only the plain decimal form: copy the sign, digits, point and exponent, nothing
    // more (no "inf", "nan" or hexadecimal forms).
    QByteArray text;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) text += char(s[i++].unicode());
    bool digits = false;
    for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i, digits = true) text += char(s[i].unicode());
    if (i < s.size() && s[i] == u'.') {
        text += '.';
        for (++i; i < s.size() && s[i].unicode() < 128 && s[i].isDigit(); ++i, digits = true)
            text += char(s[i].unicode());
    }
    if (!digits) return 0.0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype j = i + 1;
        QByteArray exponent = "e";
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) exponent += char(s[j++].unicode());
        bool expDigits = false;
        // A long run of exponent digits is cut; the value has over- or underflowed long before.
        for (; j < s.size() && s[j].unicode() < 128 && s[j].isDigit(); ++j, expDigits = true)
            if (exponent.size() < 8) exponent += char(s[j].unicode());
        if (expDigits) text += exponent;
    }
    return strtod_l(text.constData(), nullptr, cLocale());
}

float floatValue(QStringView s) { return static_cast<float>(doubleValue(s)); }

bool boolValue(QStringView s) {
    if (integerValue(s) != 0) return true;
    return s.compare(u"yes", Qt::CaseInsensitive) == 0 || s.compare(u"true", Qt::CaseInsensitive) == 0 ||
           s.compare(u"on", Qt::CaseInsensitive) == 0;
}

bool isIntegerType(int typeId) {
    switch (typeId) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isNumberValue(const QVariant& v) {
    const int type = v.typeId();
    return type == QMetaType::Bool || type == QMetaType::Float || type == QMetaType::Double || isIntegerType(type);
}

bool isStringValue(const QVariant& v) { return v.typeId() == QMetaType::QString; }

namespace {

bool isReal(const QVariant& v) { return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float; }
bool isUnsigned(const QVariant& v) {
    return v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong;
}

// The number or string as a signed 64-bit value (unsigned 64-bit numbers keep their bits).
qint64 asInt64(const QVariant& v) {
    if (isStringValue(v)) return integerValue(v.toString());
    if (!isNumberValue(v)) return 0;
    if (isReal(v)) return saturate<qint64>(v.toDouble());
    if (isUnsigned(v)) return static_cast<qint64>(v.toULongLong());
    return v.toLongLong();
}

}  // namespace

bool boolValue(const QVariant& v) {
    if (isStringValue(v)) return boolValue(v.toString());
    if (isReal(v)) return v.toDouble() != 0.0;
    if (isNumberValue(v)) return asInt64(v) != 0;
    if (v.isValid()) logFormat(u"-[%@ boolValue]: Unrecognized selector.", QString::fromLatin1(v.typeName()));
    return false;
}

int intValue(const QVariant& v) {
    if (isStringValue(v)) return intValue(v.toString());
    if (isReal(v)) return saturate<int>(v.toDouble());
    return static_cast<int>(asInt64(v));
}

qint64 integerValue(const QVariant& v) { return asInt64(v); }
qint64 longLongValue(const QVariant& v) { return asInt64(v); }
quint32 unsignedIntValue(const QVariant& v) { return static_cast<quint32>(asInt64(v)); }
quint64 unsignedIntegerValue(const QVariant& v) {
    if (isReal(v) && v.toDouble() > 0) return saturate<quint64>(v.toDouble());
    return static_cast<quint64>(asInt64(v));
}
quint64 unsignedLongValue(const QVariant& v) { return unsignedIntegerValue(v); }
quint64 unsignedLongLongValue(const QVariant& v) { return unsignedIntegerValue(v); }

double doubleValue(const QVariant& v) {
    if (isStringValue(v)) return doubleValue(v.toString());
    if (isReal(v)) return v.toDouble();
    if (isUnsigned(v)) return static_cast<double>(v.toULongLong());
    if (isNumberValue(v)) return static_cast<double>(v.toLongLong());
    return 0.0;
}

float floatValue(const QVariant& v) { return static_cast<float>(doubleValue(v)); }

}  // namespace orvel
