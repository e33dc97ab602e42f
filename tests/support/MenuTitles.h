// A menu's items as one line of text, for comparing menus in tests: titles, "-" for
// separators, a submenu's items in brackets after its title.
#pragma once

#include <QAction>
#include <QMenu>
#include <QStringList>

namespace fixtures {

inline QString menuTitles(const QMenu* menu) {
    QStringList parts;
    for (const QAction* item : menu->actions()) {
        if (item->isSeparator())
            parts.append(QStringLiteral("-"));
        else if (item->menu())
            parts.append(item->text() + u'[' + menuTitles(item->menu()) + u']');
        else
            parts.append(item->text());
    }
    return parts.join(u' ');
}

}  // namespace fixtures
