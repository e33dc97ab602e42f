// The application's bundle: its resources folder (interface files, images, strings
// tables) and its information file, "Info.plist" in that folder. The installed
// information file is never written: what the user changes (the menu-extra switch)
// goes to a per-user copy in the configuration folder, whose values for the keys a user
// may set are read over the installed file's.
#pragma once

#include "platform/StringsTable.h"

#include <QHash>
#include <QString>
#include <QStringList>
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
    // The resource "name.type" (or "name" when type is empty) in the first folder of
    // localizations() that holds it, else in the resources folder; null when it does
    // not exist.
    QString pathForResource(const QString& name, const QString& type) const;

    // The language folder names ("<name>.lproj" in the resources folder) tried in
    // order for the user's languages (as QLocale::uiLanguages answers them, most
    // preferred first): for "de-DE", "de_DE", then "de", then the language's English
    // name "German"; "English" closes the list.
    static QStringList localizationsForLanguages(const QStringList& uiLanguages);
    // That list for this bundle, made once from the system's languages unless
    // setPreferredLanguages gave others first.
    QStringList localizations() const;
    void setPreferredLanguages(const QStringList& uiLanguages);

    // The translation of `key` in the strings table `table` (null or empty:
    // "Localizable") of the first language folder that has one; else `value` when it
    // is not empty, else the key. Each table is read once per language; lookups may
    // come from any thread.
    QString localizedStringForKey(const QString& key, const QString& value, const QString& table) const;
    // The translation alone: null when no language folder has one.
    QString translationForKey(const QString& key, const QString& table) const;

    // The installed information file and the per-user copy.
    QString infoPlistPath() const;
    const QString& userInfoPlistPath() const { return _userInfoPath; }

    // The keys the per-user copy may set: "NSUIElement" (the menu-extra switch, which
    // the preferences write) and "GlimmerdeckUpdateListURL" (the list the update check
    // asks, which the installed file leaves empty). Any other key of the copy, such as
    // a version an earlier version wrote there whole, is not read.
    static const QStringList& userInfoKeys();

    // The information dictionary, read once: the installed file's entries with the
    // per-user copy's values of userInfoKeys over them (a copy that holds no dictionary
    // adds nothing); empty when neither can be read.
    QVariantMap infoDictionary() const;
    QVariant objectForInfoDictionaryKey(const QString& key) const;
    // The information dictionary as the files hold it now, read as infoDictionary is,
    // for what must see a change made during this run.
    QVariantMap readInfoDictionary() const;

    // Sets one entry in the per-user copy, which holds only what was set so, and
    // writes it atomically, user-only. The dictionary read at start stays as it was:
    // the change takes effect at the next launch. False for a key not among
    // userInfoKeys, or when the copy cannot be written.
    bool writeInfoDictionaryValue(const QString& key, const QVariant& value);

private:
    // The per-user copy's values of userInfoKeys; empty when there is none or it holds
    // no dictionary.
    QVariantMap readUserInfo() const;

    QString _resourcePath;
    QString _userInfoPath;
    mutable std::once_flag _infoOnce;
    mutable QVariantMap _info;

    // Guards the language list and the tables read so far, keyed "<folder>/<table>".
    mutable std::mutex _localizationLock;
    mutable QStringList _localizations;
    mutable QHash<QString, StringsTable> _tables;
};

}  // namespace orvel
