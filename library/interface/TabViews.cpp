/*
 * Edits the tabs of a QTabWidget and places the pages of a borderless tab view. The tab view type
 * lives in a dynamic property of the widget: setTabViewType stores it and applies it to Qt's tab
 * position and tab bar, tabViewType reads it back, and contentRect picks the page rectangle by it.
 * After Qt has handled a layout, style, resize, insertion or show event, placePages puts that
 * rectangle on Qt's inner page stack.
 */
#include "interface/TabViews.h"

#include "platform/Foundation.h"
#include "platform/Log.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QGroupBox>
#include <QStackedWidget>
#include <QTabBar>

namespace orvel {

namespace {
// Must differ from the declared property tabViewType: under that name setProperty would call the
// class's setter, which leads back to setTabViewType without end.
constexpr const char* typeProperty = "orvelTabViewType";
}

void setView(QTabWidget* self, QWidget* view, int index) {
    if (!self || !view || index < 0 || index >= self->count()) return;
    QWidget* old = self->widget(index);
    // Going on with the same view would end in deleting it as the old page.
    if (old == view) return;
    if (auto* box = qobject_cast<QGroupBox*>(view)) {
        // A plain container: no title, no frame.
        box->setTitle(QString());
        box->setFlat(true);
        box->setStyleSheet(QStringLiteral("QGroupBox { border: none; margin: 0; padding: 0; }"));
    }
    // Read before the removal, which discards the tab's text, icon and tool tip and, for the
    // current tab, makes Qt select another one.
    const bool wasCurrent = self->currentIndex() == index;
    const QString text = self->tabText(index);
    const QIcon icon = self->tabIcon(index);
    const QString toolTip = self->tabToolTip(index);
    // Leave the old parent without a repaint of it: the page is shown by the tab view.
    view->setParent(nullptr);
    self->removeTab(index);
    self->insertTab(index, view, icon, text);
    self->setTabToolTip(index, toolTip);
    if (wasCurrent) self->setCurrentIndex(index);
    // removeTab leaves the page widget alive, so the replaced page is deleted here, once control
    // is back in the event loop.
    if (old) old->deleteLater();
}

qsizetype indexOfSelectedTabViewItem(const QTabWidget* self) {
    if (!self || self->currentIndex() < 0) return NotFound;
    return self->currentIndex();
}

void removeTabViewItems(QTabWidget* self) {
    if (!self) return;
    // The remaining tabs move down after each removal, so index 0 is the next one every time.
    for (int n = self->count(); n > 0; --n) {
        QWidget* page = self->widget(0);
        self->removeTab(0);
        if (page) page->deleteLater();
    }
}

void setTabViewType(QTabWidget* self, int type) {
    if (!self) return;
    // Types 4 to 6 do not touch the tab position, so this property alone tells them apart later.
    self->setProperty(typeProperty, type);
    // Qt numbers North, South, West, East as 0 to 3.
    switch (type) {
        case TopTabsBezelBorder: self->setTabPosition(QTabWidget::North); break;
        case LeftTabsBezelBorder: self->setTabPosition(QTabWidget::West); break;
        case BottomTabsBezelBorder: self->setTabPosition(QTabWidget::South); break;
        case RightTabsBezelBorder: self->setTabPosition(QTabWidget::East); break;
        case NoTabsBezelBorder:
        case NoTabsLineBorder:
        case NoTabsNoBorder: break;
        default:
            logFormat(u"%@: unknown tab view type %@", QStringLiteral("setTabViewType"), QString::number(type));
            return;
    }
    // Relies on the order of the enum: types 0 to 3 come before NoTabsBezelBorder and show the
    // bar, 4 to 6 hide it. Unknown types have returned already.
    self->tabBar()->setVisible(type < NoTabsBezelBorder);
}

int tabViewType(const QTabWidget* self) {
    if (!self) return TopTabsBezelBorder;
    const QVariant type = self->property(typeProperty);
    if (type.isValid()) return type.toInt();
    // No type was ever stored, so it is derived from Qt's position; the types without tabs cannot
    // come out of this.
    switch (self->tabPosition()) {
        case QTabWidget::West: return LeftTabsBezelBorder;
        case QTabWidget::South: return BottomTabsBezelBorder;
        case QTabWidget::East: return RightTabsBezelBorder;
        default: return TopTabsBezelBorder;
    }
}

// ---- BorderlessTabView -----------------------------------------------------------------------------------------------

BorderlessTabView::BorderlessTabView(QWidget* parent) : QTabWidget(parent) {
    // Qt's document mode draws no frame around the pages.
    setDocumentMode(true);
}

void BorderlessTabView::registerClass() {
    if (isInterfaceClassRegistered(QStringLiteral("BorderlessTabView"))) return;
    registerInterfaceClass(QStringLiteral("BorderlessTabView"),
                           [](QWidget* parent) { return new BorderlessTabView(parent); });
}

QRect BorderlessTabView::contentRect() const {
    const QRect whole(0, 0, width(), height());
    const QRect bar = tabBar()->geometry();
    switch (orvel::tabViewType(this)) {
        // In a view 400 by 300 with a bar 30 high at y 0, the pages get (0, 30, 400, 270); with
        // the bar at the bottom, at y 270, they get (0, 0, 400, 270).
        case TopTabsBezelBorder: return QRect(0, bar.y() + bar.height(), width(), height() - (bar.y() + bar.height()));
        case BottomTabsBezelBorder: return QRect(0, 0, width(), bar.y());
        case NoTabsBezelBorder:
        case NoTabsLineBorder:
        case NoTabsNoBorder: return whole;
        default:
            // A mistake of the interface file; the pages take the whole view rather than
            // ending the session.
            logFormat(u"-[BorderlessTabView contentRect]: tab view type %@ is not supported",
                      QString::number(orvel::tabViewType(this)));
            return whole;
    }
}

void BorderlessTabView::placePages() {
    // Only direct children are searched, so a stacked widget inside a page is not mistaken for the
    // tab view's own.
    if (auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)) stack->setGeometry(contentRect());
}

// Qt lays the pages out again on several occasions; ours comes after each.
bool BorderlessTabView::event(QEvent* event) {
    const bool handled = QTabWidget::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::StyleChange) placePages();
    return handled;
}

void BorderlessTabView::resizeEvent(QResizeEvent* event) {
    QTabWidget::resizeEvent(event);
    placePages();
}

void BorderlessTabView::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    placePages();
}

void BorderlessTabView::showEvent(QShowEvent* event) {
    QTabWidget::showEvent(event);
    placePages();
}

}  // namespace orvel
