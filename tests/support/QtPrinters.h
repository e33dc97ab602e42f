// How failing tests print Qt's strings: quoted, on one line (line breaks as escapes),
// a null string as (null). Every test program's files share these, so that each
// value prints one way.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    if (s.isNull()) {
        *os << "(null)";
        return;
    }
    *os << '"' << QString(s).replace(u'\n', u"\\n"_qs).replace(u'\r', u"\\r"_qs).toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '(' << list.join(QStringLiteral(", ")).toStdString() << ')';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }
