// One cache folder for the whole test program: the standard folders are looked up
// once per process, so every test file that writes cache files shares it.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// A cache folder the private home (TestHome.h) already chose is kept, whichever test
// comes first when the whole program runs.
inline const QString& cacheRoot() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString chosen = qEnvironmentVariable("XDG_CACHE_HOME");
        if (chosen.startsWith(QDir::tempPath())) return chosen;
        qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
        return dir.path();
    }();
    return path;
}
