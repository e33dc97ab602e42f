// A file path shown as a row of its components (the root folder, then each folder down
// to the item), each a flat button. `ClickablePathControl` opens the component the user
// double-clicks, as the file browser would.
#pragma once

#include <QWidget>

class QToolButton;

namespace orvel {

class PathControl : public QWidget {
public:
    explicit PathControl(QWidget* parent = nullptr);
    ~PathControl() override;

    // The file path shown; null when none is set.
    QString path() const { return _path; }
    // Nothing for an absent or empty path; a leading tilde stands for the home folder.
    void setPath(const QString& path);
    // `path` with the home folder written as a tilde.
    QString pathByAbbreviatingWithTildeInPath() const;

    int componentCount() const { return int(_buttons.size()); }
    QToolButton* componentButton(int index) const;
    // The path down to the component; null for a bad index.
    QString pathOfComponent(int index) const;

protected:
    // A component's button was double-clicked.
    virtual void componentDoubleClicked(int index) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString _path;
    QList<QToolButton*> _buttons;
    QStringList _componentPaths;
};

class ClickablePathControl : public PathControl {
public:
    explicit ClickablePathControl(QWidget* parent = nullptr) : PathControl(parent) {}

    // Opens the clicked component's path, resolved through symbolic links, with the
    // desktop's application for it; nothing for an empty path.
    void doubleClickAction(int index);

protected:
    void componentDoubleClicked(int index) override { doubleClickAction(index); }
};

}  // namespace orvel
