// A home of a benchmark's own, so that the application starts with a new user's
// preferences and no other instance answers on the bus: the XDG folders put inside it,
// for this process or for a program it starts.
#pragma once

#include <QLatin1String>
#include <QProcessEnvironment>
#include <QString>

#include <cstdlib>
#include <utility>

namespace bench {

inline constexpr std::pair<const char*, const char*> homeFolders[] = {
    {"HOME", ""}, {"XDG_CONFIG_HOME", "/config"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CACHE_HOME", "/cache"}};

// This process's home becomes `home`.
inline void useHome(const QString& home) {
    for (const auto& [name, folder] : homeFolders) ::setenv(name, qPrintable(home + QLatin1String(folder)), 1);
}

// The environment of a program started with `home` as its home.
inline QProcessEnvironment environmentWithHome(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, folder] : homeFolders) environment.insert(QLatin1String(name), home + QLatin1String(folder));
    return environment;
}

}  // namespace bench
