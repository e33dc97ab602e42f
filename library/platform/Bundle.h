// The application's bundle: its resources folder (interface files, images, strings
// tables) and its information file, "Info.plist" in that folder. The installed
// information file is never written: what the user changes (the menu-extra switch)
// goes to a per-user copy in the configuration folder, which is read in its place.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace orvel {

class Bundle {
public:
    // resourcePath: the folder holding the resources and the installed "Info.plist";
    // userInfoPath: the per-user copy of the information file.
    Bundle(QString resourcePath, QString userInfoPath);

    // The application's bundle. Its resources folder is the one given to
    // setMainBundleResourcePath, else "resources" beside the executable.
    static Bundle& mainBundle();
    static void setMainBundleResourcePath(const QString& path);
    // "Info.plist" in the folder of the user defaults ($XDG_CONFIG_HOME/Glimmerdeck).
    static QString defaultUserInfoPath();

    const QString& resourcePath() const { return _resourcePath; }
    // The resource "name.type" (or "name" when type is empty); null when it does not exist.
    QString pathForResource(const QString& name, const QString& type) const;

    // The installed information file and the per-user copy.
    QString infoPlistPath() const;
    const QString& userInfoPlistPath() const { return _userInfoPath; }

    // The information dictionary, read once: the per-user copy when it holds a
    // dictionary, else the installed file; empty when neither can be read.
    QVariantMap infoDictionary() const;
    QVariant objectForInfoDictionaryKey(const QString& key) const;

    // Sets one entry in the per-user copy (made from the dictionary read now) and
    // writes it atomically, user-only. The dictionary read at start stays as it was:
    // the change takes effect at the next launch. False when it cannot be written.
    bool writeInfoDictionaryValue(const QString& key, const QVariant& value);

private:
    QVariantMap readInfoDictionary() const;

    QString _resourcePath;
    QString _userInfoPath;
    mutable std::once_flag _infoOnce;
    mutable QVariantMap _info;
};

}  // namespace orvel
