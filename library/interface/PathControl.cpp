/*
 * Shows a path as a row of buttons and reports double-clicks on them. setPath normalises the path
 * and rebuilds two parallel lists, so one index names both a button and the path down to it. The
 * event filter turns a double-clicked button back into that index and passes it to
 * componentDoubleClicked, which the clickable subclass uses to open the path.
 */
#include "interface/PathControl.h"

#include "files-urls/FilePaths.h"
#include "text/PathComponents.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>
#include <QUrl>

namespace orvel {

PathControl::PathControl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The stretch stays last, since setPath inserts its buttons before it, and keeps them packed
    // at the row's start.
    layout->addStretch(1);
}

PathControl::~PathControl() = default;

void PathControl::setPath(const QString& path) {
    if (path.isEmpty()) return;
    // The path of a file URL: absolute, without "." and ".." or doubled slashes.
    _path = QUrl::fromLocalFile(QDir::cleanPath(QDir::current().absoluteFilePath(stringByExpandingTildeInPath(path))))
                .toLocalFile();
    // Deleting the buttons also takes them out of the layout, leaving only the stretch, so the
    // insert positions below start at 0 again.
    qDeleteAll(_buttons);
    _buttons.clear();
    _componentPaths.clear();
    QString sofar;
    // For "/usr/lib" the names are "usr" and "lib" and the paths "/", "/usr" and "/usr/lib"; the
    // root entry is why button i takes names[i - 1].
    const QStringList names = _path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    _componentPaths.append(QStringLiteral("/"));
    for (const QString& name : names) {
        sofar += QLatin1Char('/') + name;
        _componentPaths.append(sofar);
    }
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (qsizetype i = 0; i < _componentPaths.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setText(i == 0 ? QStringLiteral("/") : names[i - 1]);
        button->setToolTip(_componentPaths[i]);
        button->installEventFilter(this);
        row->insertWidget(int(i), button);
        _buttons.append(button);
    }
}

QString PathControl::pathByAbbreviatingWithTildeInPath() const { return stringByAbbreviatingWithTildeInPath(_path); }

QToolButton* PathControl::componentButton(int index) const {
    return index >= 0 && index < _buttons.size() ? _buttons[index] : nullptr;
}

QString PathControl::pathOfComponent(int index) const {
    return index >= 0 && index < _componentPaths.size() ? _componentPaths[index] : QString();
}

bool PathControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The cast pointer is only compared with the list, so another watched object gives -1 and
        // goes to the base class.
        const int index = int(_buttons.indexOf(static_cast<QToolButton*>(watched)));
        if (index >= 0) {
            componentDoubleClicked(index);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ClickablePathControl::doubleClickAction(int index) {
    const QString path = pathOfComponent(index);
    if (path.isEmpty()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(resolveLink(path)));
}

}  // namespace orvel
