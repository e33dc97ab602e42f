// Other X clients and modal panels driven by real input while this process keeps its
// event loop running: the clipboard read by xclip, xdotool runs queued one after the
// other, and a modal file panel handed to the test once it is up and answered.
#pragma once

#include "DesktopSupport.h"

#include <QApplication>
#include <QByteArray>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace desktop {

// Runs a tool to its end while the event loop goes on (our process may have to serve
// the clipboard to it meanwhile); its standard output, or nothing when it failed.
inline std::optional<QByteArray> outputOf(const QString& program, const QStringList& arguments,
                                                const QByteArray& input = QByteArray()) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) return std::nullopt;
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    return process.readAllStandardOutput();
}

inline std::optional<QByteArray> clipboardAs(const char* target) {
    return outputOf(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                     QString::fromLatin1(target), QStringLiteral("-o")});
}

// xdotool runs, one after the other, started without waiting, so that a modal
// panel's event loop keeps running.
inline void xdotoolLater(const QList<QStringList>& runs) {
    if (runs.isEmpty()) return;
    auto* process = new QProcess;
    QObject::connect(process, &QProcess::finished, process, [process, rest = runs.mid(1)] {
        process->deleteLater();
        xdotoolLater(rest);
    });
    process->start(QStringLiteral("xdotool"), runs.first());
}

inline void xdotoolLater(const QStringList& arguments) { xdotoolLater(QList<QStringList>{arguments}); }

inline QStringList clickSteps(QPoint global) {
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
            QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1")};
}

// Once the modal panel is up and active, hands it to `drive` (once).
inline void whenPanelIsActive(std::function<void(QFileDialog&)> drive) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, drive] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || !panel->isActiveWindow()) return;
        poll->stop();
        poll->deleteLater();
        drive(*panel);
    });
    poll->start(50);
}

// Answers a file panel as a person does: the path typed over the proposed name, then
// Return once the name is in and no completion list is up: a list that is up takes
// Return for itself and closes, as it does for a person, who presses it again. So does
// this, when a list came up late, or stays up (the name of a file that is there, which
// the list completes) half a second after the name is in.
inline void typeIntoFilePanel(QFileDialog& panel, const QString& typed) {
    xdotoolLater({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), QStringLiteral("--delay"),
                  QStringLiteral("5"), typed});
    auto* poll = new QTimer(&panel);
    auto quiet = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, quiet, &panel, typed] {
        if (!panel.isVisible()) return poll->stop();
        auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        *quiet = name && name->text() == typed ? *quiet + 1 : 0;
        if (*quiet < (QApplication::activePopupWidget() ? 10 : 3)) return;
        *quiet = -20;  // a second Return only a second later
        xdotoolLater({QStringLiteral("key"), QStringLiteral("Return")});
    });
    poll->start(50);
}

}  // namespace desktop
