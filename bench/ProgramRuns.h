// What the benchmarks that start whole programs give them and read of them: the files
// they open, a line of the process's status (its peak resident memory, VmHWM) and the
// titles of its visible windows.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace bench {

// The bytes written to a file; false when they could not be written whole.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

// A value in kB of /proc/<pid>/status ("VmHWM:", "VmRSS:"); -1 once the process is gone.
inline long statusKB(qint64 pid, const char* key) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The names of the process's visible windows.
inline QSet<QString> windowNames(qint64 pid) {
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                                             QStringLiteral(".")});
    search.waitForFinished(10000);
    QSet<QString> names;
    for (const QString& id : QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        QProcess name;
        name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id});
        name.waitForFinished(10000);
        names.insert(QString::fromUtf8(name.readAllStandardOutput()).trimmed());
    }
    return names;
}

// Whether a window shows the file (or URL) of that name: titled with it, or, as feh titles
// its windows, "feh - " and the path.
inline bool showsFile(const QSet<QString>& names, const QString& name) {
    return names.contains(name) || std::any_of(names.begin(), names.end(), [&name](const QString& title) {
               return title.startsWith(QStringLiteral("feh - ")) && title.endsWith(u'/' + name);
           });
}

}  // namespace bench
