// Operations on tab views (QTabWidget) and a tab view without border whose pages take
// the whole width. Main thread only.
#pragma once

#include <QRect>
#include <QTabWidget>

namespace orvel {

// Makes the view the page of the tab at the index (nothing for an index outside the
// tabs). It leaves its current parent first; a group box becomes a plain container
// without title or frame.
void setView(QTabWidget* self, QWidget* view, int index);
// The selected tab's index; NotFound when none is selected.
qsizetype indexOfSelectedTabViewItem(const QTabWidget* self);
// Removes the first tab as many times as there were tabs; the pages are deleted.
void removeTabViewItems(QTabWidget* self);

// The tab view types of interface files: 0 tabs on top, 1 on the left, 2 at the
// bottom, 3 on the right, 4 to 6 no tabs (with a bezel, a line or nothing).
enum TabViewType { TopTabsBezelBorder = 0, LeftTabsBezelBorder, BottomTabsBezelBorder, RightTabsBezelBorder,
                   NoTabsBezelBorder, NoTabsLineBorder, NoTabsNoBorder };
// Shows the tabs as the type says (Qt's positions are numbered differently) and hides
// the tab bar for types 4 to 6. Other types keep what is set and log.
void setTabViewType(QTabWidget* self, int type);
int tabViewType(const QTabWidget* self);

// A tab view without frame; interface files create it by class name. Its property
// "tabViewType" takes the types above.
class BorderlessTabView : public QTabWidget {
    Q_OBJECT
    Q_PROPERTY(int tabViewType READ tabViewType WRITE setTabViewType)
public:
    explicit BorderlessTabView(QWidget* parent = nullptr);
    // Lets interface files create the class by its name; once is enough.
    static void registerClass();
    int tabViewType() const { return orvel::tabViewType(this); }
    void setTabViewType(int type) { orvel::setTabViewType(this, type); }
    // The page rectangle in the view's coordinates (y down): under the tabs at the
    // full width for tabs on top, above them for tabs at the bottom, the whole view
    // without tabs. Tabs on the left or right are not supported: logged, and the
    // whole view.
    QRect contentRect() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void tabInserted(int index) override;
    void showEvent(QShowEvent* event) override;

private:
    void placePages();
};

}  // namespace orvel
