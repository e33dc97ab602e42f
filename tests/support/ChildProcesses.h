// The processes a process started, read from /proc: the tests of the picture decoder
// check that none it forked is left behind.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace testsupport {

// The processes `pid` started that are still there (running or not yet reaped), with the
// name each runs under.
struct ChildProcess {
    qint64 pid;
    QByteArray name;
};

inline QList<ChildProcess> childProcessesOf(qint64 pid) {
    QList<ChildProcess> found;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks + u'/' + task + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& child : children.readAll().simplified().split(' ')) {
            if (child.isEmpty()) continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child)));
            found.append({child.toLongLong(), comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray()});
        }
    }
    return found;
}

}  // namespace testsupport
