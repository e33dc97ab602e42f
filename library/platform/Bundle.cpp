#include "platform/Bundle.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvel {

namespace {
std::mutex mainBundleLock;
std::unique_ptr<Bundle> mainBundleInstance;
QString mainResourcePath;
}  // namespace

Bundle::Bundle(QString resourcePath, QString userInfoPath)
    : _resourcePath(std::move(resourcePath)), _userInfoPath(std::move(userInfoPath)) {}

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
        if (resources.isEmpty() && QCoreApplication::instance())
            resources = QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
        mainBundleInstance = std::make_unique<Bundle>(resources, defaultUserInfoPath());
    }
    return *mainBundleInstance;
}

QString Bundle::pathForResource(const QString& name, const QString& type) const {
    if (_resourcePath.isEmpty() || name.isEmpty() || name.contains(u'/') || type.contains(u'/')) return QString();
    const QString file = type.isEmpty() ? name : name + u'.' + type;
    const QString path = _resourcePath + u'/' + file;
    return QFileInfo(path).isFile() ? path : QString();
}

QString Bundle::infoPlistPath() const { return _resourcePath + QStringLiteral("/Info.plist"); }

QVariantMap Bundle::readInfoDictionary() const {
    if (!_userInfoPath.isEmpty() && QFileInfo(_userInfoPath).isFile()) {
        const QVariant user = propertyListFromFile(_userInfoPath);
        if (user.typeId() == QMetaType::QVariantMap) return user.toMap();
    }
    const QVariant installed = propertyListFromFile(infoPlistPath());
    return installed.typeId() == QMetaType::QVariantMap ? installed.toMap() : QVariantMap();
}

QVariantMap Bundle::infoDictionary() const {
    std::call_once(_infoOnce, [this] { _info = readInfoDictionary(); });
    return _info;
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const { return infoDictionary().value(key); }

bool Bundle::writeInfoDictionaryValue(const QString& key, const QVariant& value) {
    if (_userInfoPath.isEmpty() || key.isEmpty()) return false;
    QVariantMap info = readInfoDictionary();
    info.insert(key, value);
    if (!QDir().mkpath(QFileInfo(_userInfoPath).absolutePath())) return false;
    return writePropertyListToFile(info, _userInfoPath, true, true);
}

}  // namespace orvel
