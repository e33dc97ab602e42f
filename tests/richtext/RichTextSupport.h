// Rich text built from pieces, and readable failure messages for it.
#pragma once

#include "files-urls/FileTestSupport.h"
#include "richtext/AttributedString.h"
#include "support/OffscreenApplication.h"

#include <QFont>

#include <initializer_list>
#include <ostream>
#include <utility>

namespace orvel {

// Tries the known value types in turn and answers with the first that fits. Anything else goes
// through QVariant::toString, which gives an empty text for a type it can't convert, so a new
// attribute type needs its own branch to be readable in a failure.
inline std::string describeValue(const QVariant& v) {
    if (const auto f = valueOf<QFont>(v)) return f->toString().toStdString();
    if (const auto c = valueOf<Color>(v)) {
        double r = 0, g = 0, b = 0, a = 0;
        c->rgb(r, g, b, a);
        // The number after the slash is the colour space, so that equal components in different
        // spaces still print differently.
        return QStringLiteral("rgb(%1,%2,%3,%4)/%5").arg(r).arg(g).arg(b).arg(a).arg(int(c->space())).toStdString();
    }
    if (const auto p = valueOf<ParagraphStyle>(v))
        return QStringLiteral("para(%1,%2,%3,%4,%5)")
            .arg(int(p->alignment))
            .arg(p->paragraphSpacingBefore)
            .arg(p->paragraphSpacing)
            .arg(p->minimumLineHeight)
            .arg(p->maximumLineHeight)
            .toStdString();
    if (const auto u = valueOf<Url>(v)) return u->absoluteString().toStdString();
    if (const auto a = valueOf<TextAttachment>(v)) return "file " + a->fileName().toStdString();
    return v.toString().toStdString();
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AttributedString. The text "ab" marked A prints as "ab" runs @0{Mark=A }.
inline void PrintTo(const AttributedString& s, std::ostream* os) {
    *os << '"' << s.string().toStdString() << "\" runs";
    for (const AttributedString::Run& run : s.runs()) {
        *os << " @" << run.start << '{';
        for (auto it = run.attributes.cbegin(); it != run.attributes.cend(); ++it)
            *os << it.key().toStdString() << '=' << describeValue(it.value()) << ' ';
        *os << '}';
    }
}

}  // namespace orvel

namespace richtext {

using Attributes = orvel::AttributedString::Attributes;

// Pieces of text, each with its attributes.
inline orvel::AttributedString rich(std::initializer_list<std::pair<QString, Attributes>> pieces) {
    orvel::AttributedString s;
    // Pieces are appended in the order given, so a later piece's attributes start where the text
    // before it ends.
    for (const auto& [text, attributes] : pieces) s.append(orvel::AttributedString(text, attributes));
    return s;
}

inline QFont font(const QString& family, double points, bool bold = false, bool italic = false) {
    QFont f(family);
    f.setPointSizeF(points);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setItalic(italic);
    return f;
}

inline Attributes fontAttributes(const QString& family, double points, bool bold = false) {
    return {{orvel::FontAttributeName, QVariant::fromValue(font(family, points, bold))}};
}

// A one-name marker attribute, for telling runs apart.
inline Attributes mark(const char* name) { return {{QStringLiteral("Mark"), QString::fromLatin1(name)}}; }

// The marker of each unit, as a string of marker letters ('-' where there is none).
inline QString marks(const orvel::AttributedString& s) {
    // Positions in the result match positions in the text only while marker names are one letter
    // long. An empty name can't be told from a missing marker: both give '-'.
    QString out;
    for (qsizetype i = 0; i < s.length(); ++i) {
        const QString m = s.attributesAt(i).value(QStringLiteral("Mark")).toString();
        out += m.isEmpty() ? QStringLiteral("-") : m;
    }
    return out;
}

}  // namespace richtext
