// Actions of an application's Help menu: pages of the maker's web site and forum, a
// feedback page prefilled with the application's name and version, the system and the
// user's name and e-mail address, and the release notes in the application's help book;
// with the system version as numbers and as text.
//
// The actions are the application's: interface files reach them by action name
// ("website:", "feedback:" ...) once installHelpActions has run. Pages open in the
// user's browser through the library's URL opener (platform/Workspace.h); a mail
// address opens as a "mailto:" URL. Main thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QObject;

namespace orvel {

// ---- the system version ---------------------------------------------------------------------------------------------

struct SystemVersion {
    quint64 major = 0;
    quint64 minor = 0;
    quint64 bugFix = 0;
    friend bool operator==(const SystemVersion&, const SystemVersion&) = default;
};

// A version from its binary-coded form (0x1039 is 10.3.9). The form has one digit for
// the minor number and one for the bug fix, so from 0x1040 (10.4) on it stands for the
// three plain numbers instead, when they could be read.
std::optional<SystemVersion> systemVersionFromBinaryCoded(quint32 value, const std::optional<SystemVersion>& numbers);

// A value of an os-release file (KEY=VALUE lines, values optionally quoted); null when
// the key is missing. At most 64 KiB are read.
QString osReleaseValue(const QByteArray& contents, const QString& key);
// The distribution's version from its VERSION_ID ("12" is 12.0.0, "22.04" is 22.4.0);
// none when it is missing or does not start with a number.
std::optional<SystemVersion> systemVersionFromOsRelease(const QByteArray& contents);

// The running system's version: the distribution's, from /etc/os-release (or
// /usr/lib/os-release). False, with nothing stored, when it cannot be read.
bool getSystemVersionMajor(quint64* major, quint64* minor, quint64* bugFix);
// "%u.%u.%u" of it; null when it cannot be read.
QString systemVersion();
// The distribution's name (NAME of os-release; "Linux" when it gives none).
QString systemName();

// ---- the user -------------------------------------------------------------------------------------------------------

// The user's own name (the full-name field of the password database, up to its first
// comma) and e-mail address (the EMAIL environment variable); each empty when unknown.
struct UserCard {
    QString name;
    QString email;
};
UserCard myCard();

// ---- the maker's sites ----------------------------------------------------------------------------------------------

// The base URLs of the web site and the forum: build settings (empty by default); the
// setter replaces them, for a build that learns them later and for tests.
QString websiteURL();
QString forumURL();
void setMakerSiteURLs(const QString& website, const QString& forum);

// ---- opening --------------------------------------------------------------------------------------------------------

// Opens the URL the text makes; false for empty or illegal text, or when it did not open.
bool launchStringURL(const QString& text);
bool launchHelpURL(const QString& text);

// The pages; each answers false, opening nothing, without a base URL.
bool website(QObject* sender = nullptr);
bool support(QObject* sender = nullptr);
bool forum(QObject* sender = nullptr);
bool downloads(QObject* sender = nullptr);
// The feedback page, always over https, with the subject made of the application's
// (localized) name, its version and the system.
bool feedback(QObject* sender = nullptr);
// Fills the format's three "%@" with the subject (the bundle version and the system
// appended when known), the user's name and e-mail address, each escaped for a query
// value, and opens it.
bool launchFeedbackURL(const QString& format, const QString& subject);
// Opens "readme-whatsnew.html" of the help book the bundle's "CFBundleHelpBookName"
// names (a folder of the resources); beeps without one.
bool releaseNotes(QObject* sender = nullptr);
// Opens a page of the help book (a folder of the resources), at the fragment when one is
// given; beeps and answers false when the book or the page is missing, or the name
// would leave the resources.
bool openHelpBookPage(const QString& book, const QString& page, const QString& fragment = QString());

// Makes the actions reachable from every interface file; an item that sends one is
// enabled only while its page has an address or is in the help book. Once is enough.
void installHelpActions();

}  // namespace orvel
