// Menus used as a user does: the menu bar opened and its items chosen with the pointer
// (xdotool), through submenus by their titles, and contextual menus by right clicks.
#pragma once

#include "DesktopSupport.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

namespace desktop {

// How long the pointer rests on a point before it clicks there (seconds).
inline double& pointerRest() {
    static double seconds = 0.15;
    return seconds;
}

// A click of a button at a point of the screen (Qt's global coordinates), the pointer
// coming to rest there first; with Control held when asked.
inline bool clickWith(QPoint at, int button, bool control = false) {
    QStringList arguments{QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                          QStringLiteral("sleep"), QString::number(pointerRest())};
    if (control) arguments << QStringLiteral("keydown") << QStringLiteral("ctrl");
    arguments << QStringLiteral("click") << QString::number(button);
    if (control) arguments << QStringLiteral("keyup") << QStringLiteral("ctrl");
    return run(QStringLiteral("xdotool"), arguments);
}

// A menu opened with the pointer grabs the keyboard, and the X server tells of the keys
// leaving the window under the menu and coming to the menu in two events. Should the
// second come a tenth of a second after the first (a starved X server), Qt takes the
// first alone for the application going inactive and closes every menu: the click meant
// for an item then falls on nothing. A menu is used once its keys have come to it.
inline bool hasTheKeys(const QMenu* menu) {
    return waitUntil([&] { return menu->windowHandle() && QGuiApplication::focusWindow() == menu->windowHandle(); }, 2500);
}

inline QMenu* openPopup() {
    QMenu* menu = nullptr;
    waitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    });
    if (menu) hasTheKeys(menu);
    return menu;
}

inline bool noPopup() {
    return waitUntil([] { return QApplication::activePopupWidget() == nullptr; });
}

// The screen as it is now, into the build folder.
inline void photograph(const QString& name) {
    QTest::qWait(150);
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../menus-") + name + QStringLiteral(".png");
    EXPECT_TRUE(run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path})) << qPrintable(path);
}

// Opens a menu of the menu bar by its title with the pointer.
inline QMenu* openBarMenu(QMenuBar* bar, const QString& title) {
    for (QAction* top : bar->actions()) {
        if (top->text() != title || !top->menu()) continue;
        const QRect at = bar->actionGeometry(top);
        if (at.isEmpty() || !clickWith(bar->mapToGlobal(at.center()), 1)) return nullptr;
        if (waitUntil([&] { return top->menu()->isVisible(); })) {
            hasTheKeys(top->menu());
            return top->menu();
        }
        const QWidget* active = QApplication::activeWindow();
        const QWidget* popup = QApplication::activePopupWidget();
        ADD_FAILURE() << "menu " << qPrintable(title) << " not opened by a click at " << bar->mapToGlobal(at.center()).x()
                      << ',' << bar->mapToGlobal(at.center()).y() << "; the active window "
                      << (active ? qPrintable(active->windowTitle() + u'/' + QString::fromLatin1(active->metaObject()->className()))
                                 : "none")
                      << ", the popup " << (popup ? qPrintable(QString::fromLatin1(popup->metaObject()->className())) : "none");
        return nullptr;
    }
    ADD_FAILURE() << "no menu " << qPrintable(title);
    return nullptr;
}

inline QAction* itemTitled(const QMenu* menu, const QString& title) {
    for (QAction* item : menu->actions()) {
        if (item->text() == title) return item;
    }
    return nullptr;
}

// What the application went through meanwhile, for a report: presses and releases, keys,
// menus and windows shown and hidden, activations of windows and of the application, each
// with its time.
class EventLog : public QObject {
public:
    EventLog() {
        _clock.start();
        qApp->installEventFilter(this);
    }
    ~EventLog() override { qApp->removeEventFilter(this); }
    QString text() const { return _lines.join(QStringLiteral("; ")); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationStateChange) {
            const auto state = static_cast<QApplicationStateChangeEvent*>(event)->applicationState();
            _lines.append(QStringLiteral("%1 ms the application %2")
                              .arg(_clock.elapsed())
                              .arg(state == Qt::ApplicationActive ? "active" : "inactive"));
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        const auto name = [](const QWidget* w) {
            const auto* menu = qobject_cast<const QMenu*>(w);
            return QString::fromLatin1(w->metaObject()->className()) + u' ' +
                   (menu ? menu->title() : w->objectName().isEmpty() ? w->windowTitle() : w->objectName());
        };
        QString line;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            line = QStringLiteral("%1 at %2,%3 to %4")
                       .arg(event->type() == QEvent::MouseButtonPress ? "press" : "release")
                       .arg(at.x())
                       .arg(at.y())
                       .arg(name(widget));
            break;
        }
        case QEvent::KeyPress:
            line = QStringLiteral("key %1 to %2")
                       .arg(QKeySequence(static_cast<QKeyEvent*>(event)->key()).toString(), name(widget));
            break;
        case QEvent::Show:
        case QEvent::Hide:
            if (!widget->isWindow()) return false;
            line = (event->type() == QEvent::Show ? QStringLiteral("shown ") : QStringLiteral("hidden ")) + name(widget);
            break;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            line = (event->type() == QEvent::WindowActivate ? QStringLiteral("activated ") : QStringLiteral("deactivated ")) +
                   name(widget);
            break;
        default:
            return false;
        }
        _lines.append(QStringLiteral("%1 ms ").arg(_clock.elapsed()) + line);
        return false;
    }

private:
    QElapsedTimer _clock;
    QStringList _lines;
};

// Opens the submenus of an open menu by their titles with the pointer; the innermost.
inline QMenu* openSubmenus(QMenu* menu, const QStringList& path) {
    for (qsizetype i = 0; menu && i < path.size(); ++i) {
        // A contextual menu is deleted once it closes, its items with it: one closed under
        // the pointer is noticed through these rather than read after it went.
        const QPointer<QMenu> holder = menu;
        const QPointer<QAction> item = itemTitled(menu, path[i]);
        if (!item || !item->menu()) {
            ADD_FAILURE() << "no submenu " << qPrintable(path[i]);
            return nullptr;
        }
        // A loaded machine can let the hover's own opening and the click cross; once more then.
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(item).center());
        const auto shown = [&] { return waitUntil([&] { return item && item->menu()->isVisible(); }, 2500); };
        // Whether its menu was still open before each click tells a menu closed under the
        // pointer from a click that closed it.
        const bool openBefore = menu->isVisible();
        bool openBeforeSecond = false;
        const EventLog events;
        bool opened = clickWith(at, 1) && shown();
        if (!opened && holder) {
            openBeforeSecond = holder->isVisible();
            opened = clickWith(at, 1) && shown();
        }
        if (!opened) {
            const QWidget* popup = QApplication::activePopupWidget();
            const QAction* active = holder ? holder->activeAction() : nullptr;
            ADD_FAILURE() << "submenu " << qPrintable(path[i]) << " not opened: its menu "
                          << (openBefore ? "open" : "closed") << " before the first click, "
                          << (openBeforeSecond ? "open" : "closed") << " before the second, "
                          << (!holder ? "deleted" : holder->isVisible() ? "shown" : "hidden") << " now, clicked at "
                          << at.x() << ',' << at.y() << ", pointer at " << QCursor::pos().x() << ',' << QCursor::pos().y()
                          << ", the popup "
                          << (popup ? qPrintable(popup->objectName() + u' ' + popup->windowTitle()) : "none")
                          << (popup && popup == holder ? " (its menu)" : "") << ", active action "
                          << (active ? qPrintable(active->text()) : "none")
                          << "; since the first click: " << qPrintable(events.text());
            photograph(QStringLiteral("submenu-missed"));
            return nullptr;
        }
        menu = item->menu();
    }
    return menu;
}

// The last item of the path, its submenus opened by their titles (menu becomes the one
// that holds it); none, and a failure, when it is missing.
inline QAction* openToItem(QMenu*& menu, const QStringList& path) {
    if (path.isEmpty()) return nullptr;
    menu = openSubmenus(menu, path.first(path.size() - 1));
    QAction* item = menu ? itemTitled(menu, path.last()) : nullptr;
    if (!item) {
        QStringList held;
        if (menu) {
            for (const QAction* each : menu->actions()) held.append(each->text());
        }
        ADD_FAILURE() << "no item " << qPrintable(path.last()) << " among " << qPrintable(held.join(u'|'));
    }
    return item;
}

// Chooses an item of an open menu, going through submenus by their titles.
inline bool choose(QMenu* menu, const QStringList& path) {
    QAction* item = openToItem(menu, path);
    if (!item) return false;
    if (item->menu()) return openSubmenus(menu, {path.last()}) != nullptr;
    return clickWith(menu->mapToGlobal(menu->actionGeometry(item).center()), 1) && noPopup();
}

// Chooses an item with a modifier key held as a person holds it: the submenus opened
// first, then the key pressed over the item, the click, and the key let go only after
// the application took the click.
inline bool chooseHolding(QMenu* menu, const QStringList& path, const QString& key) {
    QAction* item = openToItem(menu, path);
    if (!item) return false;
    const QPoint at = menu->mapToGlobal(menu->actionGeometry(item).center());
    const bool chosen = run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                        QString::number(at.y()), QStringLiteral("sleep"), QStringLiteral("0.15"),
                                                        QStringLiteral("keydown"), key, QStringLiteral("sleep"),
                                                        QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1")}) &&
                        noPopup();
    QTest::qWait(100);
    return run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), key}) && chosen;
}

inline bool chooseFromBar(glimmerdeck::PinnetDelegate& app, const QString& title, const QStringList& path) {
    QMenu* menu = openBarMenu(app.menuBar().outlets().mainMenu, title);
    return menu && choose(menu, path);
}

// Escape, once for each open level.
inline bool closeMenus() {
    for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i) {
        if (!run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")})) return false;
        QTest::qWait(100);
    }
    return noPopup();
}

}  // namespace desktop
