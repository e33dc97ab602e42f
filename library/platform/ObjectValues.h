// How stored values answer for a number or a truth value: the platform's readings of
// strings (a leading integer or real, the truth rule) and the same questions asked
// of any property-list value held in a QVariant.
#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <locale.h>

namespace orvel {

// The C locale, made once, so a user's decimal comma never changes how reals are read
// or written.
locale_t cLocale();

// Leading white space skipped, an optional sign, then the decimal digits that follow;
// 0 when there are none. Values beyond the type saturate at its limits.
qint64 integerValue(QStringView s);
int intValue(QStringView s);
// The same for a decimal real with an optional fraction and exponent.
double doubleValue(QStringView s);
float floatValue(QStringView s);
// True when the integer value is not 0; otherwise true only for the whole string
// "yes", "true" or "on" in any case.
bool boolValue(QStringView s);

// QString converts to both QStringView and QVariant; these pick the string reading.
inline qint64 integerValue(const QString& s) { return integerValue(QStringView(s)); }
inline int intValue(const QString& s) { return intValue(QStringView(s)); }
inline double doubleValue(const QString& s) { return doubleValue(QStringView(s)); }
inline float floatValue(const QString& s) { return floatValue(QStringView(s)); }
inline bool boolValue(const QString& s) { return boolValue(QStringView(s)); }

// A number object: a boolean, an integer of any width or a real.
bool isNumberValue(const QVariant& v);
// An integer of any width (not a boolean), by QMetaType id.
bool isIntegerType(int typeId);
bool isStringValue(const QVariant& v);

// Strings answer by the readings above, numbers by conversion (reals truncate and
// saturate, unsigned forms wrap as a C cast of the 64-bit value would), anything
// else 0. A value that is neither string nor number answers false to boolValue and logs
// "-[%@ boolValue]: Unrecognized selector."; nothing (an invalid QVariant) is silent.
bool boolValue(const QVariant& v);
int intValue(const QVariant& v);
qint64 integerValue(const QVariant& v);
qint64 longLongValue(const QVariant& v);
quint32 unsignedIntValue(const QVariant& v);
quint64 unsignedIntegerValue(const QVariant& v);
quint64 unsignedLongValue(const QVariant& v);
quint64 unsignedLongLongValue(const QVariant& v);
float floatValue(const QVariant& v);
double doubleValue(const QVariant& v);

}  // namespace orvel
