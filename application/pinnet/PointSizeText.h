// Point and size text as state files and filter lists store them: the two numbers in
// braces, separated by a comma and a space ("{x, y}", "{w, h}").
#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

namespace glimmerdeck {

// Each number with as many digits as bring the same number back.
QString stringFromPoint(QPointF point);
QString stringFromSize(QSizeF size);
// The numbers of such text; zero for text of another form.
QPointF pointFromString(const QString& text);
QSizeF sizeFromString(const QString& text);

}  // namespace glimmerdeck
