/*
 * Writes points and sizes as braced number pairs and reads both back through one shared parser,
 * twoNumbers.
 */
#include "pinnet/PointSizeText.h"

#include "platform/Format.h"

#include <QRegularExpression>

namespace glimmerdeck {

// Seventeen significant digits tell any two doubles apart, so 0.1 is written as
// 0.10000000000000001.
QString stringFromPoint(QPointF point) { return orvel::format(u"{%.17g, %.17g}", point.x(), point.y()); }

QString stringFromSize(QSizeF size) { return orvel::format(u"{%.17g, %.17g}", size.width(), size.height()); }

namespace {

// On false, a and b may already be overwritten, so callers must drop them.
bool twoNumbers(const QString& text, double& a, double& b) {
    static const QRegularExpression form(QStringLiteral(R"(^\{\s*([^,{}\s]+)\s*,\s*([^,{}\s]+)\s*\}$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return false;
    bool okA = false, okB = false;
    a = match.captured(1).toDouble(&okA);
    b = match.captured(2).toDouble(&okB);
    return okA && okB;
}

}  // namespace

QPointF pointFromString(const QString& text) {
    double x = 0, y = 0;
    return twoNumbers(text, x, y) ? QPointF(x, y) : QPointF();
}

QSizeF sizeFromString(const QString& text) {
    double w = 0, h = 0;
    // A default QSizeF is -1 by -1, so zero is spelled out.
    return twoNumbers(text, w, h) ? QSizeF(w, h) : QSizeF(0, 0);
}

}  // namespace glimmerdeck
