// A picture view's tool tips: the text that describes the pinnet, and the numbering
// that keeps a text built late on another thread from replacing a newer one.
#pragma once

#include <QSizeF>
#include <QString>

#include <atomic>
#include <utility>

namespace glimmerdeck {

struct ViewToolTips {
    // The window's title and comment, as a text describes them.
    using Description = std::pair<QString, QString>;
    std::atomic<quint64> serial{0};  // tool-tip texts built
    quint64 shown = 0;               // the number of the text shown; main thread
};

// The tool-tip text: the title, the picture's pixel size, the modification text and the
// location, then the comment after a blank line when there is one.
QString toolTipFromParts(const QString& title, QSizeF pixels, const QString& modified, const QString& location,
                         const QString& comment);

}  // namespace glimmerdeck
