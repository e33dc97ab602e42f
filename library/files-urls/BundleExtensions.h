// What the library adds to bundles: the library's own bundles, plug-in listings,
// Info-dictionary conveniences, the application's temporary folder and log file, and
// the update check.
//
// The library is built into the application and its resources ship in the
// application's resources folder, so the library's bundles are the main bundle; there
// are no PDF or web frameworks here. No code is ever loaded: nothing here has
// plug-ins, so the loading operations answer false, and the plug-in listings name bundle
// folders without loading them (and none has a principal class).
#pragma once

#include "files-urls/ResourceFork.h"
#include "platform/Bundle.h"

#include <QList>
#include <QString>

#include <memory>

class QMetaObject;

namespace orvel {

// ---- the bundles -------------------------------------------------------------------------
Bundle& applicationBundle();
// The main bundle.
Bundle* OrvelFoundationBundle();
Bundle* OrvelAppKitBundle();
Bundle* OrvelStringsBundle();
// Null: there are no such frameworks.
Bundle* OrvelPDFKitBundle();
Bundle* OrvelWebKitBundle();

// ---- loading ------------------------------------------------------------------------------------
// False: no code is loaded.
bool loadBundleIfAvailable(const QString& path);
bool loadSystemFrameworkIfAvailable(const QString& name);
bool loadPrivateSystemFrameworkIfAvailable(const QString& name);

using BundleList = QList<std::shared_ptr<Bundle>>;

// The bundles among the folder's entries, in listing order: folders holding a
// readable "Info.plist" at their top or in "Contents/" (the bundle's resource path is
// the folder holding it). Nothing is loaded.
BundleList loadPluginsAtPath(const QString& path);
// Empty: a principal class or a class by name needs the bundle's code.
BundleList loadPluginsOfClass(const QMetaObject* principalClass, const QString& atPath);
BundleList loadPluginsOfClassName(const QString& className, const QString& atPath);
// The same for the main bundle's "PlugIns" folder.
BundleList loadPlugins();
BundleList loadPluginsOfClass(const QMetaObject* principalClass);
BundleList loadPluginsOfClassName(const QString& className);

// ---- the Info dictionary (null when the value is missing or no text) ------------------------------
QString bundleName(const Bundle& self);
// There are no localized Info strings here: the stored name.
QString localizedBundleName(const Bundle& self);
QString mainNibFile(const Bundle& self);
QString getInfoString(const Bundle& self);
QString getShortVersionString(const Bundle& self);
// "CFBundleSignature" as a big-endian four-character code; 0 when absent or not four
// characters.
OSType bundleSignature(const Bundle& self);

// ---- folders and files -------------------------------------------------------------------------------
// "TemporaryItems" in the Caches folder joined with the bundle's name, made with its
// parents when missing; the path is answered even when it could not be made.
QString temporaryDirectory(const Bundle& self);
// The main bundle's temporary folder (the fixed temporary folder is temporaryDirectory()).
QString mainBundleTemporaryDirectory();
// "Logs/<identifier>.log" in the Library folder, not created; null without an identifier.
QString logFile(const Bundle& self);

// ---- the update check ----------------------------------------------------------------------------------
// The Info-dictionary key of the update list's URL (an https URL whose path is
// "/Updates.plist"). Without it the list counts as empty, and so it does at any URL
// that is not https, or when a redirect leads away from https (plain http is taken
// from a loopback address only, such as 127.0.0.1, which no network carries).
inline const QString UpdateListURLKey = QStringLiteral("GlimmerdeckUpdateListURL");

// The bounds of fetching the list: its size, the network silence it may keep, and
// its whole time.
struct UpdateCheckLimits {
    qint64 maximumBytes = 1024 * 1024;
    double idleSeconds = 15;
    double totalSeconds = 30;
};
UpdateCheckLimits updateCheckLimits();
// The longest version and download-page address a list may give; a list with a longer
// one counts as unreadable.
inline constexpr qsizetype MaxListedVersionLength = 256;
inline constexpr qsizetype MaxDownloadURLLength = 4096;
void setUpdateCheckLimits(const UpdateCheckLimits& limits);
// While set, a fetch of the list ends at its next pass (within a few hundredths of a
// second) and new ones end at their first, and no panel shows: a quit that arrives while
// the check waits for a silent or slow server ends the check at once. The application
// sets it when it quits.
void setUpdateCheckCancelled(bool cancelled);

// Fetches the update list and compares the version it names for the application with
// the running one ("CFBundleVersion"). Any other version counts as new: the panel offers
// it, and "Download" opens the list's download page in the browser when it is an http
// or https URL (nothing is fetched or run). True then, also without a download page, when
// no panel shows. Otherwise the up-to-date panel shows, naming that running version,
// and the answer is false. A list that cannot be fetched or read counts as empty. Once
// the check is cancelled it answers false without a panel. Blocks while fetching and
// while a panel is up; call it on the main thread.
bool checkForNewVersion();

}  // namespace orvel
