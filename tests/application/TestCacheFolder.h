// One cache folder for the whole test program: the standard folders are looked up
// once per process, so every test file that writes cache files shares it.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

inline const QString& cacheRoot() {
    static QTemporaryDir dir;
    static const QString path = [] {
        qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
        return dir.path();
    }();
    return path;
}
