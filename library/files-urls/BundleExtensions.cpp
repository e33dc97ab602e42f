#include "files-urls/BundleExtensions.h"

#include "files-urls/DirectoryListings.h"
#include "files-urls/FileAttributes.h"
#include "files-urls/FilePaths.h"
#include "files-urls/SynchronousDownload.h"
#include "platform/Format.h"
#include "platform/Localization.h"
#include "platform/ObjectValues.h"
#include "platform/PropertyList.h"
#include "platform/SteadyClock.h"
#include "platform/Url.h"
#include "platform/Workspace.h"
#include "text/PathComponents.h"
#include "text/StandardFolders.h"
#include "text/StringPredicates.h"

#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <mutex>

namespace orvel {

namespace {

std::mutex limitsLock;
UpdateCheckLimits currentLimits;
std::atomic<bool> updateCheckCancelled{false};

QString infoString(const Bundle& bundle, const QString& key) {
    const QVariant value = bundle.objectForInfoDictionaryKey(key);
    return isStringValue(value) ? value.toString() : QString();
}

bool isReadableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

// The folder of a bundle's "Info.plist": its top or "Contents/"; null for any other entry.
QString bundleInfoFolder(const QString& path) {
    if (!isDirectoryAtPath(path)) return QString();
    if (isReadableFile(stringByAppendingPathComponent(path, u"Info.plist"))) return path;
    const QString contents = stringByAppendingPathComponent(path, u"Contents");
    if (isReadableFile(stringByAppendingPathComponent(contents, u"Info.plist"))) return contents;
    return QString();
}

QString mainPlugInsFolder() { return stringByAppendingPathComponent(Bundle::mainBundle().resourcePath(), u"PlugIns"); }

// Whether the address is one of this machine's loopback addresses (written as an
// address: a host name goes through the resolver, which may send it anywhere).
bool isLoopbackAddress(const QString& host) {
    const QByteArray text = host.toLatin1();
    unsigned char address[sizeof(in6_addr)];
    if (::inet_pton(AF_INET, text.constData(), address) == 1) return address[0] == 127;
    in6_addr v6 {};
    return ::inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// The list names the page the user is sent to download from, so it is taken only
// over https, where nobody on the way can change it. Plain http is accepted from the
// loopback address alone, which no network carries.
bool isTrustedListURL(const Url& url) {
    const QString scheme = url.scheme();
    if (isEqualToStringNoCase(scheme, u"https")) return !url.host().isEmpty();
    return isEqualToStringNoCase(scheme, u"http") && isLoopbackAddress(url.host());
}

// Bounds the fetch of the list: it ends when it outlives its whole time (the
// download's own time-out only measures silence, and a server trickling bytes would
// keep it alive), and a redirect is followed only to a trusted place.
class UpdateListFetch final : public SynchronousDownloadDelegate {
public:
    explicit UpdateListFetch(double seconds) : _seconds(seconds), _start(steadySeconds()) {}

    bool connectionAcceptRedirectResponse(URLConnection&, const URLResponse&, const URLRequest& request, void*,
                                          Error* error) override {
        if (isTrustedListURL(request.URL())) return true;
        *error = Error{URLErrorDomain, URLError::SecureConnectionFailed, {}};
        return false;
    }

    bool shouldCancelConnection(URLConnection&, void*, Error* error) override {
        if (updateCheckCancelled.load(std::memory_order_relaxed)) {
            *error = Error{URLErrorDomain, URLError::Cancelled, {}};
            return true;
        }
        if (steadySeconds() - _start <= _seconds) return false;
        *error = Error{URLErrorDomain, URLError::TimedOut, {}};
        return true;
    }

private:
    double _seconds;
    double _start;
};

// The update list as a dictionary; empty when none is configured, it is not to be
// had over https, it cannot be fetched whole with a success status, or it is no
// dictionary.
QVariantMap fetchUpdateList(const Bundle& bundle) {
    const QString setting = infoString(bundle, UpdateListURLKey);
    if (setting.isEmpty()) return {};
    const Url url = Url::fromString(setting);
    if (url.isNull() || !isTrustedListURL(url)) return {};
    const UpdateCheckLimits limits = updateCheckLimits();
    URLRequest request(url);
    request.setCachePolicy(URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    request.setHTTPShouldHandleCookies(false);
    request.setTimeoutInterval(limits.idleSeconds);
    request.setMaximumBodySize(limits.maximumBytes);
    UpdateListFetch fetch(limits.totalSeconds);
    std::shared_ptr<const URLResponse> response;
    Error error;
    const QByteArray data = downloadSynchronousResponse(request, &response, nullptr, &error, &fetch, nullptr);
    if (!error.isNull() || !response || response->statusCode() < 200 || response->statusCode() > 299) return {};
    const QVariant list = propertyListFromData(data);
    if (list.typeId() != QMetaType::QVariantMap) return {};
    QVariantMap map = list.toMap();
    // The version is shown in a panel and the page handed to the browser: texts longer
    // than any real version or address make no list of ours (a version of a megabyte held
    // the interface while its panel was laid out).
    const auto tooLong = [&map](const QString& key, qsizetype maxLength) {
        const QVariant value = map.value(key);
        return isStringValue(value) && value.toString().size() > maxLength;
    };
    if (tooLong(bundleName(bundle), MaxListedVersionLength) || tooLong(QStringLiteral("Download"), MaxDownloadURLLength))
        return {};
    return map;
}

// Only a web page is handed to the browser: a file, script or custom-scheme URL from
// the network could read or start something on this machine.
void openDownloadPage(const QString& text) {
    const Url url = Url::fromString(text);
    if (url.isNull() || url.host().isEmpty()) return;
    const QString scheme = url.scheme();
    if (!isEqualToStringNoCase(scheme, u"http") && !isEqualToStringNoCase(scheme, u"https")) return;
    openURLWithDefaultHandler(url.absoluteString());
}

QString bundleText(const char16_t* english) { return localizedString(QString::fromUtf16(english), QStringLiteral("Bundle")); }

}  // namespace

// ---- the bundles -------------------------------------------------------------------------

Bundle& applicationBundle() { return Bundle::mainBundle(); }
Bundle* OrvelFoundationBundle() { return &Bundle::mainBundle(); }
Bundle* OrvelAppKitBundle() { return &Bundle::mainBundle(); }
Bundle* OrvelStringsBundle() { return OrvelAppKitBundle(); }
Bundle* OrvelPDFKitBundle() { return nullptr; }
Bundle* OrvelWebKitBundle() { return nullptr; }

// ---- loading ------------------------------------------------------------------------------------

bool loadBundleIfAvailable(const QString&) { return false; }
bool loadSystemFrameworkIfAvailable(const QString&) { return false; }
bool loadPrivateSystemFrameworkIfAvailable(const QString&) { return false; }

BundleList loadPluginsAtPath(const QString& path) {
    BundleList bundles;
    for (const QString& entry : directoryContentsAtPath(path, true, false)) {
        const QString folder = bundleInfoFolder(entry);
        if (!folder.isNull()) bundles.append(std::make_shared<Bundle>(folder, QString()));
    }
    return bundles;
}

BundleList loadPluginsOfClass(const QMetaObject*, const QString&) { return {}; }
BundleList loadPluginsOfClassName(const QString&, const QString&) { return {}; }
BundleList loadPlugins() { return loadPluginsAtPath(mainPlugInsFolder()); }
BundleList loadPluginsOfClass(const QMetaObject* principalClass) {
    return loadPluginsOfClass(principalClass, mainPlugInsFolder());
}
BundleList loadPluginsOfClassName(const QString& className) {
    return loadPluginsOfClassName(className, mainPlugInsFolder());
}

// ---- the Info dictionary ------------------------------------------------------------------------

QString bundleName(const Bundle& self) { return infoString(self, QStringLiteral("CFBundleName")); }
QString localizedBundleName(const Bundle& self) { return bundleName(self); }
QString mainNibFile(const Bundle& self) { return infoString(self, QStringLiteral("NSMainNibFile")); }
QString getInfoString(const Bundle& self) { return infoString(self, QStringLiteral("CFBundleGetInfoString")); }
QString getShortVersionString(const Bundle& self) {
    return infoString(self, QStringLiteral("CFBundleShortVersionString"));
}

OSType bundleSignature(const Bundle& self) {
    const QString signature = infoString(self, QStringLiteral("CFBundleSignature"));
    if (signature.isNull()) return 0;
    return HFSTypeCodeFromFileType(u'\'' + signature + u'\'');
}

// ---- folders and files -------------------------------------------------------------------------------

QString temporaryDirectory(const Bundle& self) {
    const QString folder = pathInCachesDirectory(u"TemporaryItems");
    if (folder.isNull()) return folder;
    const QString path = stringByAppendingPathComponent(folder, bundleName(self));
    createPath(path);
    return path;
}

QString mainBundleTemporaryDirectory() { return temporaryDirectory(Bundle::mainBundle()); }

QString logFile(const Bundle& self) {
    const QString identifier = infoString(self, QStringLiteral("CFBundleIdentifier"));
    if (identifier.isEmpty()) return QString();
    return pathInLibraryDirectory(format(u"Logs/%@.log", identifier));
}

// ---- the update check ----------------------------------------------------------------------------------

UpdateCheckLimits updateCheckLimits() {
    std::lock_guard guard(limitsLock);
    return currentLimits;
}

void setUpdateCheckLimits(const UpdateCheckLimits& limits) {
    std::lock_guard guard(limitsLock);
    currentLimits = limits;
}

void setUpdateCheckCancelled(bool cancelled) { updateCheckCancelled.store(cancelled); }

bool checkForNewVersion() {
    const Bundle& bundle = Bundle::mainBundle();
    const QString name = bundleName(bundle);
    const QString running = infoString(bundle, QStringLiteral("CFBundleVersion"));
    const QVariantMap list = fetchUpdateList(bundle);
    // Quitting: no panel would be seen, and one would hold the quit.
    if (updateCheckCancelled.load()) return false;
    const QVariant listed = name.isNull() ? QVariant() : list.value(name);
    if (isStringValue(listed) && !running.isNull() && !isEqualToStringNoCase(listed.toString(), running)) {
        const QVariant download = list.value(QStringLiteral("Download"));
        if (!isStringValue(download)) return true;
        const QString message =
            format(bundleText(u"A new version of %@ is available (%@). Would you like to download the new version now?"),
                   name, listed.toString());
        const int chosen =
            runAlert(bundleText(u"A New Version is Available"), message, {bundleText(u"Download"), bundleText(u"Cancel")});
        if (chosen == 0) openDownloadPage(download.toString());
        return true;
    }
    // The version named is the one the list was compared with.
    runAlert(bundleText(u"Your software is up-to-date"),
             format(bundleText(u"You are running %@ %@. No newer version was found."), name, running),
             {bundleText(u"OK")});
    return false;
}

}  // namespace orvel
