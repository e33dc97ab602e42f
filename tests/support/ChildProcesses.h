// The processes a process started, read from /proc: the tests of the picture decoder
// check that none it forked is left behind, and what the decoder's processes hold.
#pragma once

#include "images/DecoderProtocol.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>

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

// The decoder servers serving the process `pid` (each names the application it serves on
// its command line; it is no child of the application's).
inline QList<qint64> decoderServersOf(qint64 pid) {
    QList<qint64> servers;
    const QByteArray wanted = QByteArray("serve") + '\0' + QByteArray::number(pid) + '\0';
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        if (!number) continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(candidate));
        if (!command.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = command.readAll();
        if (line.contains("glimmerdeck-decoder") && line.endsWith(wanted)) servers.append(candidate);
    }
    return servers;
}

// The decoder processes serving `pid`: its servers and every process they forked (each
// server keeps a few waiting for the next pictures).
inline QList<qint64> decoderProcessesOf(qint64 pid) {
    QList<qint64> found;
    for (const qint64 server : decoderServersOf(pid)) {
        found.append(server);
        for (const ChildProcess& child : childProcessesOf(server)) found.append(child.pid);
    }
    return found;
}

// The processes at work on a picture for `pid`: those its servers forked, less the ones
// each keeps waiting.
inline int decodingProcessesOf(qint64 pid) {
    int count = 0;
    for (const qint64 server : decoderServersOf(pid))
        count += std::max(0, int(childProcessesOf(server).size()) - orvel::detail::DecoderSpareProcesses);
    return count;
}

}  // namespace testsupport
