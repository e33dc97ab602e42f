/*
 * Finds resource files, looks up translations and merges the information dictionary for one
 * resources folder. The list from localizations() drives both pathForResource and
 * translationForKey, which walk it in order and stop at the first hit. The language list and the
 * strings tables are filled on demand under _localizationLock, while the information dictionary is
 * read once through a once_flag. Writes go to the per-user file alone and leave the dictionary
 * already read untouched, so readInfoDictionary is the way to see them in the same run.
 */
#include "platform/Bundle.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace orvel {

namespace {
std::mutex mainBundleLock;
std::unique_ptr<Bundle> mainBundleInstance;
QString mainResourcePath;
}  // namespace

Bundle::Bundle(QString resourcePath, QString userInfoPath)
    : _resourcePath(std::move(resourcePath)), _userInfoPath(std::move(userInfoPath)) {}

// Destroys the current bundle so that the next mainBundle() builds one on the new path. References
// handed out earlier end with it, so the path must be set before anyone holds one.
void Bundle::setMainBundleResourcePath(const QString& path) {
    std::lock_guard guard(mainBundleLock);
    mainResourcePath = path;
    mainBundleInstance.reset();
}

QString Bundle::defaultUserInfoPath() {
    // Beside the user defaults, in the application's configuration folder.
    return QFileInfo(UserDefaults::standardPath()).absolutePath() + QStringLiteral("/Info.plist");
}

Bundle& Bundle::mainBundle() {
    std::lock_guard guard(mainBundleLock);
    if (!mainBundleInstance) {
        QString resources = mainResourcePath;
        // applicationDirPath needs an application object. Without one, and without a path set, the
        // bundle is built on an empty folder path and kept, and its resource and translation
        // lookups then answer null.
        if (resources.isEmpty() && QCoreApplication::instance())
            resources = QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
        mainBundleInstance = std::make_unique<Bundle>(resources, defaultUserInfoPath());
    }
    return *mainBundleInstance;
}

QString Bundle::pathForResource(const QString& name, const QString& type) const {
    if (_resourcePath.isEmpty() || name.isEmpty() || name.contains(u'/') || type.contains(u'/')) return QString();
    const QString file = type.isEmpty() ? name : name + u'.' + type;
    for (const QString& folder : localizations()) {
        const QString path = _resourcePath + u'/' + folder + QStringLiteral(".lproj/") + file;
        if (QFileInfo(path).isFile()) return path;
    }
    const QString path = _resourcePath + u'/' + file;
    return QFileInfo(path).isFile() ? path : QString();
}

QStringList Bundle::localizationsForLanguages(const QStringList& uiLanguages) {
    QStringList folders;
    const auto add = [&folders](const QString& name) {
        // A folder name is one path component.
        if (!name.isEmpty() && !name.contains(u'/') && name != u"." && name != u".." && !folders.contains(name))
            folders.append(name);
    };
    for (const QString& language : uiLanguages) {
        const QLocale locale(language);
        // QLocale falls back to the C locale for a name it does not know, so such an entry adds no
        // folder.
        if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) continue;
        // Qt adds script forms ("de-Latn-DE"); folders are named by language and region.
        const QStringList parts = QString(language).replace(u'-', u'_').split(u'_', Qt::SkipEmptyParts);
        if (parts.isEmpty()) continue;
        // A last part of four letters is taken as a script, not a region: "zh-Hant" gives only
        // "zh" and "Chinese", while "de-Latn-DE" gives "de_DE", "de" and "German".
        if (parts.size() > 1 && parts.last().size() != 4) add(parts.first() + u'_' + parts.last());
        add(parts.first());
        add(QLocale::languageToString(locale.language()));
    }
    add(QStringLiteral("English"));
    return folders;
}

QStringList Bundle::localizations() const {
    std::lock_guard guard(_localizationLock);
    // An empty list means it was not made yet; a made one holds at least "English", so the system
    // is asked only once.
    if (_localizations.isEmpty()) _localizations = localizationsForLanguages(QLocale::system().uiLanguages());
    return _localizations;
}

void Bundle::setPreferredLanguages(const QStringList& uiLanguages) {
    std::lock_guard guard(_localizationLock);
    _localizations = localizationsForLanguages(uiLanguages);
}

QString Bundle::translationForKey(const QString& key, const QString& table) const {
    if (_resourcePath.isEmpty()) return QString();
    const QString name = table.isEmpty() ? QStringLiteral("Localizable") : table;
    if (name.contains(u'/')) return QString();
    // Must come before the guard below: localizations() locks the same non-recursive mutex, and
    // calling it with the lock held would deadlock.
    const QStringList folders = localizations();
    std::lock_guard guard(_localizationLock);
    for (const QString& folder : folders) {
        const QString cacheKey = folder + u'/' + name;
        auto it = _tables.constFind(cacheKey);
        // The table is stored whatever the file yielded, so a folder that lacks it is not read
        // again at the next lookup.
        if (it == _tables.cend())
            it = _tables.insert(cacheKey, stringsTableFromFile(_resourcePath + u'/' + folder + QStringLiteral(".lproj/") +
                                                               name + QStringLiteral(".strings")));
        const auto found = it->constFind(key);
        if (found != it->cend()) return *found;
    }
    return QString();
}

QString Bundle::localizedStringForKey(const QString& key, const QString& value, const QString& table) const {
    QString translated = translationForKey(key, table);
    // The test is for null, not for empty: a key translated to an empty, non-null string is
    // answered with that empty string, and only a missing translation falls back to the value,
    // then the key.
    if (!translated.isNull()) return translated;
    return value.isEmpty() ? key : value;
}

QString Bundle::infoPlistPath() const { return _resourcePath + QStringLiteral("/Info.plist"); }

const QStringList& Bundle::userInfoKeys() {
    static const QStringList keys{QStringLiteral("NSUIElement"), QStringLiteral("GlimmerdeckUpdateListURL")};
    return keys;
}

QVariantMap Bundle::readUserInfo() const {
    if (_userInfoPath.isEmpty() || !QFileInfo(_userInfoPath).isFile()) return {};
    const QVariant user = propertyListFromFile(_userInfoPath);
    if (user.typeId() != QMetaType::QVariantMap) return {};
    // A copy an earlier version wrote whole holds the installed file's version, name
    // and document types as they were then: only what the user may set is taken.
    const QVariantMap all = user.toMap();
    QVariantMap info;
    for (const QString& key : userInfoKeys()) {
        if (all.contains(key)) info.insert(key, all.value(key));
    }
    return info;
}

QVariantMap Bundle::readInfoDictionary() const {
    // The user's values over the installed file's, key by key.
    const QVariant installed = propertyListFromFile(infoPlistPath());
    QVariantMap info = installed.typeId() == QMetaType::QVariantMap ? installed.toMap() : QVariantMap();
    const QVariantMap user = readUserInfo();
    for (auto it = user.cbegin(); it != user.cend(); ++it) info.insert(it.key(), it.value());
    return info;
}

QVariantMap Bundle::infoDictionary() const {
    // Concurrent first callers wait here until the one read is done. _info is not written again
    // afterwards, so it can be copied without a lock.
    std::call_once(_infoOnce, [this] { _info = readInfoDictionary(); });
    return _info;
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const { return infoDictionary().value(key); }

bool Bundle::writeInfoDictionaryValue(const QString& key, const QVariant& value) {
    if (_userInfoPath.isEmpty() || !userInfoKeys().contains(key)) return false;
    // The copy holds what the user changed, nothing of the installed file (the keys of
    // a copy written whole by an earlier version are dropped now).
    QVariantMap info = readUserInfo();
    // Starting from readUserInfo() keeps the other user keys set earlier; only this entry is added
    // or replaced.
    info.insert(key, value);
    if (QDir().mkpath(QFileInfo(_userInfoPath).absolutePath()) && writePropertyListToFile(info, _userInfoPath, true, true))
        return true;
    logFormat(u"Not written: %@ keeps the value of %@ it had", loggableText(_userInfoPath), key);
    return false;
}

}  // namespace orvel
