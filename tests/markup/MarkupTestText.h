// Small helpers the markup tests share: a QString printed on one line (null shown as
// such, line feeds as escapes) and a string from a literal that may be null.
#pragma once

#include <QString>
#include <QStringView>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    if (s.isNull()) {
        *os << "null";
        return;
    }
    *os << '"' << QString(s).replace(u'\n', u"\\n"_qs).toStdString() << '"';
}

// The literal as a string; a null pointer gives the null string.
inline QString q(const char16_t* s) { return s ? QStringView(s).toString() : QString(); }
