/*
 * Gives the library one function that shows a modal message box and one that opens a URL through
 * the desktop. Either may be called from another thread: the work then runs on the GUI thread
 * while the caller blocks for its result. Without an application object they return -1 and false.
 */
#include "WorkspaceServices.h"

#include "platform/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QUrl>

namespace glimmerdeck {

namespace {

// Runs the work on the GUI thread, waiting for it when called from another one.
template <typename Work>
auto onGuiThread(Work work) -> decltype(work()) {
    // A blocking queued call to the caller's own thread would deadlock, so there the work runs
    // directly.
    if (!qApp || QThread::currentThread() == qApp->thread()) return work();
    decltype(work()) result{};
    // The captures by reference hold because this returns only after the work has run. The caller
    // must hold no lock that the GUI thread may be waiting for.
    QMetaObject::invokeMethod(qApp, [&] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
}

int runAlertPanel(const QString& title, const QString& message, const QStringList& buttons, orvel::AlertStyle style) {
    if (!qApp) return -1;
    return onGuiThread([&] {
        QMessageBox box;
        box.setIcon(style == orvel::AlertStyle::Warning ? QMessageBox::Warning : QMessageBox::Information);
        box.setWindowTitle(QCoreApplication::applicationName());
        // The texts may carry what a server sent: shown as text, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(title);
        box.setInformativeText(message);
        // Qt creates this label only when a non-empty informative text is set, hence the lookup
        // after it.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
        QList<QAbstractButton*> added;
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            const QMessageBox::ButtonRole role =
                i == 0 ? QMessageBox::AcceptRole : i == 1 ? QMessageBox::RejectRole : QMessageBox::ActionRole;
            added.append(box.addButton(buttons.at(i), role));
        }
        if (!added.isEmpty()) box.setDefaultButton(static_cast<QPushButton*>(added.first()));
        box.exec();
        // The position in `buttons`, or -1 when the clicked button is not among them, as with an
        // empty list, where Qt supplies its own OK button.
        return int(added.indexOf(box.clickedButton()));
    });
}

bool openInBrowser(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !qApp) return false;
    return onGuiThread([&] { return QDesktopServices::openUrl(url); });
}

}  // namespace

void installWorkspaceServices() {
    orvel::setAlertRunner(runAlertPanel);
    orvel::setURLOpener(openInBrowser);
}

}  // namespace glimmerdeck
