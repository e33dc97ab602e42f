// Where the application's dialogs lie among its windows. Its dialogs are its top-level
// windows of the dialog type (file panels, alerts, name editors, its other panels unless
// exempted), modal or not, and any other modal window. While the application is active
// they lie in the window manager's above layer, over every other window of the
// application whatever its layer, a menu bar and windows kept in front included: what
// the user is asked is never hidden. While another program is active they lie among its
// windows. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace orvel {

class DialogLayer : public QObject {
public:
    // Watches the current application's windows as long as it lives.
    DialogLayer();

    // A panel of the dialog type that stays open beside the application's other windows
    // (an inspector): it keeps the layer its own code gives it.
    void exempt(QWidget* panel);
    bool isDialog(const QWidget* window) const;

    // Puts the shown dialogs back over the application's other windows when a restacking
    // put one of those over them, keeping the dialogs' own order. It asks the X server
    // only when something was restacked since it last looked; called often (every tick).
    void keepInFront();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Every shown dialog goes into the above layer or out of it as the application is
    // active or not.
    void placeForActivation();

    QList<QPointer<QWidget>> _exempt;
    QList<QPointer<QWidget>> _shown;
    // The window events' stacking count when the dialogs' place was last checked.
    quint64 _stacking = ~quint64(0);
};

}  // namespace orvel
