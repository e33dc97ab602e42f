// Renders the system's printf-style message formats ("%@", "%d", "%08x" ...) with
// arguments of any type, so that messages keep their exact text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace orvel {

// Conversions: %@ (an object: its text), %d %i %ld %lld %u %lu %llu (integers),
// %x %X (hex), %o, %f %e %g (reals), %s (a C string: bytes as UTF-8), %c %C (one
// character), %p, and %%. Flags "-", "0", "+", " ", a width and a precision, each
// possibly "*". Positional "%1$@" forms are accepted. A conversion without an
// argument renders as nothing; surplus arguments are ignored.
QString formatWithArguments(QStringView format, const QVariantList& arguments);

namespace detail {
inline QVariant formatArgument(const QVariant& v) { return v; }
inline QVariant formatArgument(const QString& v) { return v; }
inline QVariant formatArgument(QStringView v) { return v.toString(); }
// A UTF-16 literal is text, not a pointer to print.
inline QVariant formatArgument(const char16_t* v) { return v ? QString::fromUtf16(v) : QString(); }
inline QVariant formatArgument(const char* v) { return QVariant::fromValue(QByteArray(v)); }
inline QVariant formatArgument(const QByteArray& v) { return v; }
inline QVariant formatArgument(char16_t v) { return QVariant::fromValue(QChar(v)); }
inline QVariant formatArgument(QChar v) { return QVariant::fromValue(v); }
inline QVariant formatArgument(bool v) { return v; }
template <typename T>
    requires std::is_integral_v<T> || std::is_floating_point_v<T> || std::is_enum_v<T>
inline QVariant formatArgument(T v) {
    if constexpr (std::is_enum_v<T>) {
        return QVariant::fromValue(static_cast<qint64>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return QVariant::fromValue(static_cast<double>(v));
    } else if constexpr (std::is_signed_v<T>) {
        return QVariant::fromValue(static_cast<qint64>(v));
    } else {
        return QVariant::fromValue(static_cast<quint64>(v));
    }
}
inline QVariant formatArgument(const void* v) { return QVariant::fromValue(reinterpret_cast<quintptr>(v)); }
}  // namespace detail

// format("Failed: %@", url) and the like.
template <typename... Args>
QString format(QStringView fmt, const Args&... args) {
    return formatWithArguments(fmt, QVariantList{detail::formatArgument(args)...});
}

// The text "%@" gives an object: strings as they are, numbers as their shortest
// decimal form, booleans as 1/0, lists and maps in the platform's description form.
QString describe(const QVariant& value);

}  // namespace orvel
