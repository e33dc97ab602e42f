/*
 * Opens the Help menu's web pages and help book pages, and reads the system version and user
 * details that fill in the feedback page. Each page function builds an address and passes it
 * through launchHelpURL to launchStringURL, which parses it and hands it to the default handler.
 * An empty or null address means the page is unavailable: launching then answers false, and
 * installHelpActions disables the matching item by the same kind of test. The two base URLs are
 * the shared state, read and replaced under one mutex.
 */
#include "interface/HelpActions.h"

#include "files-urls/BundleExtensions.h"
#include "files-urls/URLEscapes.h"
#include "platform/Bundle.h"
#include "platform/Format.h"
#include "platform/Url.h"
#include "platform/Workspace.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#ifndef GLIMMERDECK_WEBSITE_URL
#define GLIMMERDECK_WEBSITE_URL ""
#endif
#ifndef GLIMMERDECK_FORUM_URL
#define GLIMMERDECK_FORUM_URL ""
#endif

namespace orvel {

namespace {
// Bounds both the read from disk and the part of the contents that osReleaseValue parses.
constexpr qsizetype osReleaseLimit = 64 * 1024;

std::mutex sitesMutex;
QString websiteBase = QStringLiteral(GLIMMERDECK_WEBSITE_URL);
QString forumBase = QStringLiteral(GLIMMERDECK_FORUM_URL);

QByteArray readOsRelease() {
    // The first file that opens is the one used, even if it lacks the wanted key; the two are not
    // merged.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) return file.read(osReleaseLimit);
    }
    return QByteArray();
}

// A value written into a query: every character that would end it or change its
// meaning ("&", "#", "+", "=", "%" ...) is escaped, in UTF-8.
QString escapedQueryValue(const QString& value) {
    if (value.isEmpty()) return emptyString;
    const QString escaped =
        stringByAddingPercentEscapesToURL(value, TextEncodings::UTF8, QString(), QStringLiteral("!#$%&'()*+,/:;=?@[]"));
    return escaped.isNull() ? emptyString : escaped;
}

// The address with its "%@" places filled in order; nothing else in it is read as a
// conversion, so a base URL holding escapes stays as it is.
QString fillPlaces(const QString& address, const QStringList& values) {
    QString filled;
    qsizetype from = 0;
    for (const QString& value : values) {
        // The search runs over the address and never over the text already filled in, so a "%@"
        // inside a value is not taken for a place. "a=%@&b=%@" with "x" and "y" gives "a=x&b=y";
        // places beyond the last value stay as they are, and spare values are dropped.
        const qsizetype at = address.indexOf(QLatin1String("%@"), from);
        if (at < 0) break;
        filled += QStringView(address).sliced(from, at - from);
        filled += value;
        from = at + 2;
    }
    filled += QStringView(address).sliced(from);
    return filled;
}

// A page under a base URL; null without a base.
QString pageAddress(const QString& base, const QString& path) { return base.isEmpty() ? QString() : base + path; }

// The web site's base for the feedback page, whose query carries the user's name and
// address: over https, never plain http; null without a base.
QString feedbackBase() {
    QString base = websiteURL();
    if (base.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) base = QStringLiteral("https://") + base.mid(7);
    return base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ? base : QString();
}

// The path of a page of a help book (a folder of the resources); null when the book or
// the page is missing, or the names would leave the resources (the per-user information
// file can name anything).
QString helpBookPagePath(const QString& book, const QString& page) {
    const bool plainName =
        !book.isEmpty() && !book.contains(u'/') && book != QLatin1String(".") && book != QLatin1String("..");
    const QString path = Bundle::mainBundle().resourcePath() + u'/' + book + u'/' + page;
    // A page named ".." needs no test of its own, as it is a folder and fails isFile().
    return plainName && !page.contains(u'/') && QFileInfo(path).isFile() ? path : QString();
}

QString helpBookName() {
    return Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("CFBundleHelpBookName")).toString();
}

const QString releaseNotesPage = QStringLiteral("readme-whatsnew.html");
}  // namespace

// ---- the system version ---------------------------------------------------------------------------------------------

std::optional<SystemVersion> systemVersionFromBinaryCoded(quint32 value, const std::optional<SystemVersion>& numbers) {
    // 0x103F is the highest value below 0x1040, where the single minor digit stops being enough.
    if (value > 0x103F) return numbers;
    // The major number is two decimal digits, one in each of the upper groups of four bits: 0x1039
    // gives 10 * 1 + 0 = 10, then 3 and 9.
    return SystemVersion{10 * ((value >> 12) & 0xF) + ((value >> 8) & 0xF), (value >> 4) & 0xF, value & 0xF};
}

QString osReleaseValue(const QByteArray& contents, const QString& key) {
    const QByteArray wanted = key.toUtf8();
    for (const QByteArray& raw : contents.left(osReleaseLimit).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const qsizetype equals = line.indexOf('=');
        // The whole key has to match, so "NAME" does not find "PRETTY_NAME"; a line with no "=" or
        // nothing before it is skipped. The first matching line wins.
        if (equals <= 0 || line.first(equals) != wanted) continue;
        const QByteArray text = line.sliced(equals + 1);
        if (text.isEmpty() || (text.front() != '"' && text.front() != '\'')) return QString::fromUtf8(text);
        // Quoted: up to the closing quote; in double quotes a backslash keeps the next character.
        const char quote = text.front();
        QByteArray value;
        // Inside double quotes \" yields a plain quote instead of ending the value; inside single
        // quotes a backslash is ordinary text. Without a closing quote the value runs to the end
        // of the line.
        for (qsizetype i = 1; i < text.size() && text[i] != quote; ++i) {
            if (quote == '"' && text[i] == '\\' && i + 1 < text.size()) ++i;
            value += text[i];
        }
        return QString::fromUtf8(value);
    }
    return QString();
}

std::optional<SystemVersion> systemVersionFromOsRelease(const QByteArray& contents) {
    const QString id = osReleaseValue(contents, QStringLiteral("VERSION_ID"));
    quint64 parts[3] = {0, 0, 0};
    qsizetype i = 0;
    for (int part = 0; part < 3; ++part) {
        int digits = 0;
        // isDigit() also accepts digits of other scripts, for which subtracting '0' would give a
        // wrong number; the bound keeps to ASCII.
        while (i < id.size() && id[i].isDigit() && id[i].unicode() < 0x80) {
            // Nine digits at most also keep the sum far from overflowing.
            if (++digits > 9) return std::nullopt;  // no version number is that long
            parts[part] = parts[part] * 10 + (id[i].unicode() - u'0');
            ++i;
        }
        if (part == 0 && digits == 0) return std::nullopt;
        // Parsing stops at the first thing that is not a dot, leaving the remaining parts 0:
        // "22.04" gives 22, 4, 0, and "12rc1" gives 12, 0, 0.
        if (digits == 0 || i >= id.size() || id[i] != u'.') break;
        ++i;
    }
    return SystemVersion{parts[0], parts[1], parts[2]};
}

bool getSystemVersionMajor(quint64* major, quint64* minor, quint64* bugFix) {
    const std::optional<SystemVersion> version = systemVersionFromOsRelease(readOsRelease());
    if (!version) return false;
    // Callers may pass null for parts they don't need. Nothing is written before the version is
    // known to be readable.
    if (major) *major = version->major;
    if (minor) *minor = version->minor;
    if (bugFix) *bugFix = version->bugFix;
    return true;
}

QString systemVersion() {
    quint64 major = 0, minor = 0, bugFix = 0;
    if (!getSystemVersionMajor(&major, &minor, &bugFix)) return QString();
    return format(u"%llu.%llu.%llu", major, minor, bugFix);
}

QString systemName() {
    const QString name = osReleaseValue(readOsRelease(), QStringLiteral("NAME"));
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

// ---- the user -------------------------------------------------------------------------------------------------------

UserCard myCard() {
    UserCard card;
    struct passwd entry = {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16 * 1024);
    // The call returns 0 with a null result when the user has no entry, so both are checked. The
    // entry's strings point into the buffer and are copied into a QString while it still exists.
    // On failure, a too small buffer included, the name stays empty.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_gecos) {
        const QString gecos = QString::fromLocal8Bit(found->pw_gecos);
        card.name = gecos.section(u',', 0, 0).trimmed();
    }
    card.email = qEnvironmentVariable("EMAIL").trimmed();
    return card;
}

// ---- the maker's sites ----------------------------------------------------------------------------------------------

QString websiteURL() {
    std::lock_guard lock(sitesMutex);
    return websiteBase;
}

QString forumURL() {
    std::lock_guard lock(sitesMutex);
    return forumBase;
}

void setMakerSiteURLs(const QString& website, const QString& forum) {
    std::lock_guard lock(sitesMutex);
    websiteBase = website;
    forumBase = forum;
}

// ---- opening --------------------------------------------------------------------------------------------------------

bool launchStringURL(const QString& text) {
    if (text.isEmpty()) return false;
    const Url url = Url::fromString(text);
    if (!url.isValid()) return false;
    return openURLWithDefaultHandler(url.absoluteString());
}

bool launchHelpURL(const QString& text) { return launchStringURL(text); }

bool website(QObject*) { return launchHelpURL(pageAddress(websiteURL(), QString())); }

// The path is joined on as it is, so the base has to end in a slash.
bool support(QObject*) { return launchHelpURL(pageAddress(websiteURL(), QStringLiteral("support/"))); }

bool forum(QObject*) { return launchHelpURL(pageAddress(forumURL(), QString())); }

bool downloads(QObject*) { return launchHelpURL(pageAddress(websiteURL(), QStringLiteral("download/"))); }

bool feedback(QObject*) {
    // Read once into a local, so the address tested is the one used even if setMakerSiteURLs runs
    // meanwhile.
    const QString base = feedbackBase();
    if (base.isNull()) return false;
    const Bundle& bundle = Bundle::mainBundle();
    QString subject = localizedBundleName(bundle);
    if (subject.isEmpty()) subject = bundleName(bundle);
    // The places are left in the address for launchFeedbackURL, which escapes the subject itself;
    // it must be passed unescaped.
    return launchFeedbackURL(base + QStringLiteral("redirect.php?id=contact&subject=%@&name=%@&email=%@"), subject);
}

bool launchFeedbackURL(const QString& address, const QString& subject) {
    const UserCard card = myCard();
    const QString bundleVersion =
        Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString();
    const QString version = systemVersion();
    QString fullSubject = subject;
    // With every part known, "App" grows to something like "App 5, Linux 12.0.0 (x86_64)"; an
    // unknown part is left out together with its punctuation.
    if (!bundleVersion.isEmpty()) fullSubject += format(u" %@", bundleVersion);
    if (!version.isNull())
        fullSubject += format(u", %@ %@ (%@)", systemName(), version, QSysInfo::currentCpuArchitecture());
    // The values go in by position, so their order has to match the address: subject, name,
    // e-mail.
    return launchHelpURL(fillPlaces(
        address, {escapedQueryValue(fullSubject), escapedQueryValue(card.name), escapedQueryValue(card.email)}));
}

bool openHelpBookPage(const QString& book, const QString& page, const QString& fragment) {
    const QString path = helpBookPagePath(book, page);
    if (path.isNull()) {
        QApplication::beep();
        return false;
    }
    QString url = Url::fileURLWithPath(path).absoluteString();
    // Added after the path has become a URL, so that this "#" stays a separator; one within the
    // fragment is percent-encoded.
    if (!fragment.isEmpty()) url += u'#' + QString::fromLatin1(QUrl::toPercentEncoding(fragment));
    return launchHelpURL(url);
}

bool releaseNotes(QObject*) { return openHelpBookPage(helpBookName(), releaseNotesPage); }

void installHelpActions() {
    ApplicationActions& actions = ApplicationActions::shared();
    // An item whose page the build gives no address for is disabled rather than opening nothing.
    const auto hasWebsite = [] { return !websiteURL().isEmpty(); };
    actions.add(QStringLiteral("website:"), [](QObject* sender) { website(sender); }, hasWebsite);
    actions.add(QStringLiteral("support:"), [](QObject* sender) { support(sender); }, hasWebsite);
    actions.add(QStringLiteral("forum:"), [](QObject* sender) { forum(sender); }, [] { return !forumURL().isEmpty(); });
    actions.add(QStringLiteral("downloads:"), [](QObject* sender) { downloads(sender); }, hasWebsite);
    // Stricter than hasWebsite: a base that is neither http nor https leaves the other pages
    // enabled but not this one.
    actions.add(QStringLiteral("feedback:"), [](QObject* sender) { feedback(sender); },
                [] { return !feedbackBase().isNull(); });
    // Makes the same file check as openHelpBookPage, so the item's state agrees with whether the
    // page would be found.
    actions.add(QStringLiteral("releaseNotes:"), [](QObject* sender) { releaseNotes(sender); },
                [] { return !helpBookPagePath(helpBookName(), releaseNotesPage).isNull(); });
}

}  // namespace orvel
