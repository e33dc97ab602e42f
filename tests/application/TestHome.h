// A private home for the whole test program: the standard folders and the user
// defaults are looked up once per process. The pictures folder is the one the XDG
// user-folder file names ("Bilder"), so the recordings show where they are looked
// for. A cache folder another test already chose is kept.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

inline const QString& home() {
    static QTemporaryDir dir;
    static const QString path = [] {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        if (!qEnvironmentVariable("XDG_CACHE_HOME").startsWith(QDir::tempPath()))
            qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        QDir().mkpath(dir.path() + "/config");
        QFile folders(dir.path() + "/config/user-dirs.dirs");
        if (folders.open(QIODevice::WriteOnly)) folders.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
        return dir.path();
    }();
    return path;
}
