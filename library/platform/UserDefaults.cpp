#include "platform/UserDefaults.h"

#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/ObjectValues.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>

namespace orvel {

namespace {

// Serializes writers so that a later snapshot never lands before an earlier one.
// Taken before UserDefaults::lock_, never while holding it.
std::mutex& writeLock() {
    static std::mutex lock;
    return lock;
}

bool makeUserOnlyFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isDir()) return true;
    if (!QDir().mkpath(info.absolutePath())) return false;
    return QDir().mkdir(info.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(folder).isDir();
}

}  // namespace

UserDefaults::UserDefaults(const QString& path) : path_(path) {
    if (!QFileInfo::exists(path)) return;
    const QVariant stored = propertyListFromFile(path);
    if (stored.typeId() == QMetaType::QVariantMap) {
        values_ = stored.toMap();
    } else {
        // Starting empty; the next write replaces the unreadable file.
        logFormat(u"Could not read the user defaults from %@", path);
    }
}

UserDefaults::~UserDefaults() { synchronize(); }

UserDefaults& UserDefaults::standardUserDefaults() {
    // The write lock is made first so that it outlives the store, which writes on exit.
    writeLock();
    static UserDefaults defaults(standardPath());
    return defaults;
}

QString UserDefaults::standardPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base-directory rules ignore relative paths.
    if (config.isEmpty() || QDir::isRelativePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Glimmerdeck/Glimmerdeck.plist");
}

QVariant UserDefaults::objectForKey(const QString& key, const QVariant& defaultValue) const {
    std::lock_guard guard(lock_);
    const auto it = values_.constFind(key);
    return it == values_.cend() ? defaultValue : it.value();
}

void UserDefaults::setObject(const QVariant& value, const QString& key) {
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    if (!isPropertyList(value)) {
        logFormat(u"Not a property-list value for the user default %@", key);
        return;
    }
    std::lock_guard guard(lock_);
    values_.insert(key, value);
    dirty_ = true;
}

void UserDefaults::removeObjectForKey(const QString& key) {
    std::lock_guard guard(lock_);
    if (values_.remove(key)) dirty_ = true;
}

bool UserDefaults::boolForKey(const QString& key, bool defaultValue) const {
    const QVariant value = objectForKey(key);
    return value.isValid() ? boolValue(value) : defaultValue;
}

qint64 UserDefaults::integerForKey(const QString& key, qint64 defaultValue) const {
    const QVariant value = objectForKey(key);
    return value.isValid() ? integerValue(value) : defaultValue;
}

float UserDefaults::floatForKey(const QString& key, float defaultValue) const {
    const QVariant value = objectForKey(key);
    return value.isValid() ? floatValue(value) : defaultValue;
}

double UserDefaults::doubleForKey(const QString& key, double defaultValue) const {
    const QVariant value = objectForKey(key);
    return isNumberValue(value) || isStringValue(value) ? doubleValue(value) : defaultValue;
}

QString UserDefaults::stringForKey(const QString& key, const QString& defaultValue) const {
    const QVariant value = objectForKey(key);
    if (isStringValue(value)) return value.toString();
    if (isNumberValue(value)) return describe(value);
    return defaultValue;
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList ? value.toList()
                                                                                                  : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QStringList UserDefaults::stringArrayForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QStringList) return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList) return {};
    QStringList strings;
    for (const QVariant& element : value.toList()) {
        if (!isStringValue(element)) return {};
        strings.append(element.toString());
    }
    return strings;
}

void UserDefaults::setBool(bool value, const QString& key) { setObject(value, key); }
void UserDefaults::setInteger(qint64 value, const QString& key) { setObject(QVariant::fromValue(value), key); }
void UserDefaults::setFloat(float value, const QString& key) { setObject(QVariant::fromValue(value), key); }
void UserDefaults::setDouble(double value, const QString& key) { setObject(value, key); }
void UserDefaults::setString(const QString& value, const QString& key) { setObject(value, key); }

QVariantMap UserDefaults::dictionaryRepresentation() const {
    std::lock_guard guard(lock_);
    return values_;
}

bool UserDefaults::synchronize() {
    std::lock_guard writing(writeLock());
    QByteArray text;
    {
        // Serialized under the lock: the values share their data with the stored
        // ones, and every copy and release of that data stays under it.
        std::lock_guard guard(lock_);
        if (!dirty_) return true;
        text = xmlDataFromPropertyList(values_);
        dirty_ = false;
    }
    const bool written = !text.isNull() && makeUserOnlyFolder(QFileInfo(path_).absolutePath()) &&
                         writeDataToFile(text, path_, true, true);
    if (!written) {
        {
            std::lock_guard guard(lock_);
            dirty_ = true;
        }
        logFormat(u"Could not write the user defaults to %@", path_);
    }
    return written;
}

}  // namespace orvel
