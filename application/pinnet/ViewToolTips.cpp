#include "pinnet/ViewToolTips.h"

#include "platform/Format.h"
#include "platform/Foundation.h"
#include "platform/Localization.h"

namespace glimmerdeck {

namespace {
// The formatter prints a null text as "(null)": missing texts show empty.
QString shown(const QString& text) { return text.isNull() ? orvel::emptyString : text; }
}  // namespace

QString toolTipFromParts(const QString& title, QSizeF pixels, const QString& modified, const QString& location,
                         const QString& comment) {
    const qint64 width = qint64(pixels.width()), height = qint64(pixels.height());
    if (!comment.isEmpty()) {
        return orvel::format(orvel::localizedString(QStringLiteral(
                                 "Title:\t\t%@\nSize:\t\t%d x %d\nModified:\t%@\nLocation:\t%@\n\n%@")),
                             shown(title), width, height, shown(modified), shown(location), comment);
    }
    return orvel::format(
        orvel::localizedString(QStringLiteral("Title:\t\t%@\nSize:\t\t%d x %d\nModified:\t%@\nLocation:\t%@")),
        shown(title), width, height, shown(modified), shown(location));
}

}  // namespace glimmerdeck
