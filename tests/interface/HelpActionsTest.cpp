/*
 * Checks the help menu's actions and the version texts they use without opening anything on the
 * machine. The fixture builds a bundle in a temporary folder, sets the site addresses and routes
 * URL opening through the desktop service into a catcher, so a test runs an action and then looks
 * at the URLs that arrived. Site addresses, main bundle, opener and environment variables belong
 * to the whole process, so SetUp sets them and TearDown puts them back or clears them. The version
 * tests need none of this and run on plain values.
 */
#include "interface/HelpActions.h"
#include "interface/Menus.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/widgets/InterfaceLoader.h"
#include "platform/Workspace.h"
#include "support/OffscreenApplication.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace orvel;

namespace help_actions_test {

// What the desktop is asked to open, caught before any handler of the machine runs.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // The desktop service calls this by its name, "open", so it has to stay a slot of that name,
    // and the class needs its meta-object, which the moc include at the end of the file brings in.
    void open(const QUrl& url) { urls.append(url); }

public:
    QList<QUrl> urls;
};

// One list serves both registering and unregistering, so the two cannot drift apart. A test that
// opens a URL of another scheme must add it here, or the URL goes past the catcher.
const QStringList schemes{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"),
                          QStringLiteral("mailto")};

// As the application opens URLs: through the desktop's handler.
bool openThroughDesktop(const QString& text) { return QDesktopServices::openUrl(QUrl(text, QUrl::StrictMode)); }

// A test starts with a complete setup: both site addresses, and a bundle with a version and a help
// book. Tests of a missing part replace the bundle or clear the addresses themselves.
class HelpActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::ensureOffscreenApplication();
        ASSERT_TRUE(folder.isValid());
        // The bundle and its per-user information file live in the test's own folders.
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        // qgetenv returns an empty array both for an unset and for an empty variable, so a flag
        // records which it was and TearDown can restore or remove it.
        savedEmail = qgetenv("EMAIL");
        hadEmail = qEnvironmentVariableIsSet("EMAIL");
        qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
        makeBundle({{QStringLiteral("CFBundleName"), QStringLiteral("Glimmerdeck")},
                    {QStringLiteral("CFBundleVersion"), QStringLiteral("7")},
                    {QStringLiteral("CFBundleHelpBookName"), QStringLiteral("Help")}});
        for (const QString& scheme : schemes) QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        // Sends the application's own opening through QDesktopServices; without it the handlers
        // registered above might not see the URLs.
        setURLOpener(openThroughDesktop);
        setMakerSiteURLs(QStringLiteral("http://www.example.test/"), QStringLiteral("https://forum.example.test/"));
    }
    void TearDown() override {
        // The catcher is a member of the fixture and is destroyed after TearDown, so the handlers
        // pointing to it have to go first.
        for (const QString& scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
        setURLOpener(nullptr);
        setMakerSiteURLs(QString(), QString());
        qputenv("XDG_CONFIG_HOME", savedConfig);
        if (hadEmail)
            qputenv("EMAIL", savedEmail);
        else
            qunsetenv("EMAIL");
        Bundle::setMainBundleResourcePath(QString());
    }

    // Builds a resource folder with an information file and one help page, then makes it the main
    // bundle. The folders are numbered, resources1 from SetUp and resources2 from the first call
    // in a test, so a new bundle leaves the earlier folders in place. A failed assertion in here
    // ends this function, not the calling test.
    void makeBundle(const QVariantMap& info) {
        const QString resources = folder.filePath(QStringLiteral("resources%1").arg(++bundles));
        ASSERT_TRUE(QDir().mkpath(resources + QStringLiteral("/Help")));
        ASSERT_TRUE(writePropertyListToFile(info, resources + QStringLiteral("/Info.plist")));
        QFile page(resources + QStringLiteral("/Help/readme-whatsnew.html"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body>New</body></html>");
        Bundle::setMainBundleResourcePath(resources);
    }

    QTemporaryDir folder;
    UrlCatcher catcher;
    QByteArray savedConfig, savedEmail;
    bool hadEmail = false;
    int bundles = 0;
};

TEST(SystemVersion, TheBinaryCodedFormAndTheThreeNumbers) {
    const SystemVersion tenFourEleven{10, 4, 11}, tenSixEight{10, 6, 8};
    // The value holds the major version as two decimal digits and then one hexadecimal digit each
    // for minor and bug fix: 0x1039 is 10.3.9 and 0x103F is 10.3.15. From 0x1040 on a digit may be
    // too small for the real number, so the three separate numbers are used, and without them
    // there is no answer.
    struct Case {
        quint32 value;
        std::optional<SystemVersion> numbers;
        std::optional<SystemVersion> expected;
    } cases[] = {
        {0x1039, tenSixEight, SystemVersion{10, 3, 9}},  // the numbers are not asked
        {0x1028, std::nullopt, SystemVersion{10, 2, 8}},
        {0x103F, std::nullopt, SystemVersion{10, 3, 15}},
        {0x1040, tenFourEleven, tenFourEleven},
        {0x1068, tenSixEight, tenSixEight},
        {0x1040, std::nullopt, std::nullopt},
        {0x0910, std::nullopt, SystemVersion{9, 1, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(systemVersionFromBinaryCoded(c.value, c.numbers), c.expected) << c.value;
}

TEST(SystemVersion, TheDistributionsVersionFromItsReleaseFile) {
    struct Case {
        const char* file;
        std::optional<SystemVersion> expected;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         SystemVersion{12, 0, 0}},
        {"VERSION_ID=22.04\n", SystemVersion{22, 4, 0}},
        {"# comment\nVERSION_ID='3.19.1'\n", SystemVersion{3, 19, 1}},
        {"VERSION_ID=\"10.0.0.5\"\n", SystemVersion{10, 0, 0}},
        {"VERSION_ID=\"8.\"\n", SystemVersion{8, 0, 0}},
        {"VERSION_ID=rolling\n", std::nullopt},
        {"NAME=Arch\n", std::nullopt},
        {"VERSION_ID=12345678901234567890\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(systemVersionFromOsRelease(QByteArray(c.file)), c.expected) << c.file;

    EXPECT_EQ(osReleaseValue("NAME=\"Debian \\\"GNU\\\"/Linux\"\n", QStringLiteral("NAME")),
              QStringLiteral("Debian \"GNU\"/Linux"));
    // The key has to match the whole name before the equals sign; a search for "NAME=" anywhere in
    // the text would find x first.
    EXPECT_EQ(osReleaseValue("A_NAME=x\nNAME=plain\n", QStringLiteral("NAME")), QStringLiteral("plain"));
    EXPECT_TRUE(osReleaseValue("NAME=x\n", QStringLiteral("ID")).isNull());

    // The running system's, without leading zeros.
    const QString version = systemVersion();
    // The result depends on the machine running the test, so only agreement is checked: the three
    // numbers are available exactly when the version text is, and they spell the same version.
    quint64 major = 0, minor = 0, bugFix = 0;
    EXPECT_EQ(getSystemVersionMajor(&major, &minor, &bugFix), !version.isNull());
    if (!version.isNull()) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^(0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)$"))
                        .match(version)
                        .hasMatch())
            << qPrintable(version);
        EXPECT_EQ(version, QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(bugFix));
    }
    EXPECT_FALSE(systemName().isEmpty());
}

TEST_F(HelpActionsTest, FeedbackGoesOverHttpsWithEveryValueEscaped) {
    // An unescaped "&" would split the address into a further query item, and "+" is read as a
    // space by form decoding.
    qputenv("EMAIL", "a+b&c@example.test");
    ASSERT_TRUE(feedback());
    ASSERT_EQ(catcher.urls.size(), 1);
    const QUrl url = catcher.urls[0];
    // The base address set by the fixture is plain http, so the change to https comes from the
    // action.
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.host(), QStringLiteral("www.example.test"));
    EXPECT_EQ(url.path(), QStringLiteral("/redirect.php"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems().size(), 4);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("id")), QStringLiteral("contact"));
    // Full decoding is needed because the default form keeps characters such as "%26" encoded, and
    // the comparison would fail.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), QStringLiteral("a+b&c@example.test"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), myCard().name);
    // With a known system version the subject reads name, bundle version, a comma, then system
    // name, system version and processor in brackets. Otherwise the part from the comma on is left
    // out.
    QString subject = QStringLiteral("Glimmerdeck 7");
    if (!systemVersion().isNull())
        subject +=
            QStringLiteral(", %1 %2 (%3)").arg(systemName(), systemVersion(), QSysInfo::currentCpuArchitecture());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);

    // Without an address the query ends in "email=".
    qunsetenv("EMAIL");
    ASSERT_TRUE(feedback());
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_TRUE(catcher.urls[1].toEncoded().endsWith("&email="));

    // Without a base URL nothing opens.
    setMakerSiteURLs(QString(), QString());
    EXPECT_FALSE(feedback());
    EXPECT_EQ(catcher.urls.size(), 2);
}

TEST_F(HelpActionsTest, TheSubjectIsTheBareNameWithoutABundleVersion) {
    makeBundle({{QStringLiteral("CFBundleName"), QStringLiteral("Glimmer & deck")}});
    ASSERT_TRUE(feedback());
    ASSERT_EQ(catcher.urls.size(), 1);
    const QString subject = QUrlQuery(catcher.urls[0]).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
    EXPECT_TRUE(subject.startsWith(QStringLiteral("Glimmer & deck"))) << qPrintable(subject);
    // The name must be followed directly by the comma or by the end; a space here would mean an
    // empty version had been joined on.
    EXPECT_FALSE(subject.startsWith(QStringLiteral("Glimmer & deck "))) << qPrintable(subject);
}

TEST_F(HelpActionsTest, ThePagesOfTheSitesOpenOnlyWithABaseURL) {
    struct Case {
        bool (*action)(QObject*);
        const char* url;
    } cases[] = {
        {website, "http://www.example.test/"},
        {support, "http://www.example.test/support/"},
        {downloads, "http://www.example.test/download/"},
        {forum, "https://forum.example.test/"},
    };
    for (const Case& c : cases) {
        // Cleared in each round, so the count below belongs to this action alone.
        catcher.urls.clear();
        EXPECT_TRUE(c.action(nullptr)) << c.url;
        ASSERT_EQ(catcher.urls.size(), 1) << c.url;
        EXPECT_EQ(catcher.urls[0], QUrl(QString::fromLatin1(c.url))) << c.url;
    }
    setMakerSiteURLs(QString(), QString());
    catcher.urls.clear();
    for (const Case& c : cases) EXPECT_FALSE(c.action(nullptr)) << c.url;
    EXPECT_TRUE(catcher.urls.isEmpty());

    // A null text and one that is no URL are refused before the opener: the count of one further
    // down is the mailto address.
    EXPECT_FALSE(launchStringURL(QString()));
    EXPECT_FALSE(launchStringURL(QStringLiteral("not a url")));
    EXPECT_TRUE(launchStringURL(QStringLiteral("mailto:someone@example.test")));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].scheme(), QStringLiteral("mailto"));
}

TEST_F(HelpActionsTest, ReleaseNotesOpenFromTheHelpBookOnly) {
    ASSERT_TRUE(releaseNotes());
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_TRUE(catcher.urls[0].isLocalFile());
    EXPECT_EQ(catcher.urls[0].toLocalFile(),
              Bundle::mainBundle().resourcePath() + QStringLiteral("/Help/readme-whatsnew.html"));

    // No book, or a name that would leave the resources: a beep and nothing opened.
    for (const QString& book :
         {QString(), QStringLiteral("../resources1/Help"), QStringLiteral(".."), QStringLiteral("Missing")}) {
        // "../resources1/Help" names the folder made by SetUp, which exists and holds the page, so
        // it is refused for leaving the bundle's resources and not for being missing. "Missing"
        // covers the other reason.
        QVariantMap info{{QStringLiteral("CFBundleName"), QStringLiteral("Glimmerdeck")}};
        if (!book.isNull()) info.insert(QStringLiteral("CFBundleHelpBookName"), book);
        makeBundle(info);
        EXPECT_FALSE(releaseNotes()) << qPrintable(book);
    }
    EXPECT_EQ(catcher.urls.size(), 1);
}

// An item is enabled only while its action has something to open: the site's pages need
// the base URLs (the feedback page one it can reach over https), the release notes their
// page in the help book.
TEST_F(HelpActionsTest, ItemsAreEnabledOnlyWhileTheirPageHasAnAddress) {
    installHelpActions();
    const QStringList actions{"website:", "support:", "downloads:", "forum:", "feedback:", "releaseNotes:"};
    QMenu menu;
    for (const QString& action : actions) {
        QAction* item = menu.addAction(action);
        setActionName(item, action);
        setTarget(item, &ApplicationActions::shared());
    }
    // A null book leaves the key out of the information file. The ftp address shows the difference
    // between the pages: the site's three pages accept it as a base, but feedback stays disabled
    // because it cannot be turned into https.
    struct Case {
        const char* website;
        const char* forum;
        const char* book;
        QStringList enabled;
    } cases[] = {
        {"http://www.example.test/", "https://forum.example.test/", "Help", actions},
        {"", "", "Help", {"releaseNotes:"}},
        {"", "https://forum.example.test/", "Missing", {"forum:"}},
        {"ftp://www.example.test/", "", nullptr, {"website:", "support:", "downloads:"}},
    };
    for (const Case& c : cases) {
        setMakerSiteURLs(QString::fromLatin1(c.website), QString::fromLatin1(c.forum));
        QVariantMap info{{QStringLiteral("CFBundleName"), QStringLiteral("Glimmerdeck")}};
        if (c.book) info.insert(QStringLiteral("CFBundleHelpBookName"), QString::fromLatin1(c.book));
        makeBundle(info);
        // Enabling is worked out during this call, so it has to come after the addresses and the
        // bundle of the case are in place.
        updateMenu(&menu);
        QStringList enabled;
        // Collected in menu order, so the expected lists must follow the order of the actions
        // above.
        for (const QAction* item : menu.actions()) {
            if (item->isEnabled()) enabled.append(actionName(item));
        }
        EXPECT_EQ(enabled, c.enabled) << c.website << ' ' << c.forum << ' ' << (c.book ? c.book : "(no book)");
    }
    EXPECT_TRUE(catcher.urls.isEmpty());
}

TEST_F(HelpActionsTest, InterfaceFilesReachTheActionsTheirOwnerLacks) {
    installHelpActions();
    const QString ui = folder.filePath(QStringLiteral("Help.ui"));
    QFile file(ui);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><widget class="QWidget" name="Root"><widget class="QMenu" name="help">
<addaction name="forumItem"/><addaction name="supportItem"/></widget>
<action name="forumItem"><property name="action" stdset="0"><string>forum:</string></property></action>
<action name="supportItem"><property name="action" stdset="0"><string>support:</string></property></action>
</widget></ui>)");
    file.close();

    // Offers "support:" but not "forum:", so one item finds its action here and the other has to
    // fall back to the shared application actions, which installHelpActions() has filled.
    class Owner : public InterfaceOwner {
    public:
        Owner() {
            outlet(QStringLiteral("forumItem"), &forumItem);
            outlet(QStringLiteral("supportItem"), &supportItem);
            action(QStringLiteral("support:"), [this](QObject*) { ++supports; });
        }
        // QPointer turns null when the loaded actions are destroyed together with their root.
        QPointer<QAction> forumItem, supportItem;
        int supports = 0;
    } owner;
    // Declared after the owner and thus destroyed before it, while the target of the support item
    // still exists.
    std::unique_ptr<QWidget> root(loadInterfaceFileAtPath(ui, &owner));
    ASSERT_TRUE(root && owner.forumItem && owner.supportItem);
    EXPECT_EQ(target(owner.supportItem), &owner);
    EXPECT_EQ(target(owner.forumItem), &ApplicationActions::shared());

    // The owner's action comes before the shared one of the same name: its counter rises and no
    // URL is opened.
    owner.supportItem->trigger();
    EXPECT_EQ(owner.supports, 1);
    EXPECT_TRUE(catcher.urls.isEmpty());
    owner.forumItem->trigger();
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("https://forum.example.test/")));
}

}  // namespace help_actions_test

#include "HelpActionsTest.moc"
