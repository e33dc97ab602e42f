/*
 * Checks how bundle information is read, how plug-ins are listed and how the check for a newer
 * version behaves. Bundles are folders with an Info.plist that writeInfo makes. The update tests
 * install one as the main bundle, with the address of a list on a loopback server;
 * checkForNewVersion fetches that list, compares versions and reports through two hooks. The hooks
 * are plain functions here, so they record into globals that each update test starts by clearing.
 * The private home has to be in place before any standard folder is looked up, which is why the
 * fixture sets it first.
 */
#include "files-urls/BundleExtensions.h"

#include "FileTestSupport.h"
#include "platform/PropertyList.h"
#include "platform/Workspace.h"
#include "support/LoopbackHttpServer.h"
#include "text/StandardFolders.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
#include <string>
#include <thread>

using namespace orvel;
using testsupport::HttpAnswer;
using testsupport::LoopbackHttpServer;

namespace {

// A private home for the whole program: the standard folders are looked up once per
// process, and the main bundle's per-user information file lives in its config folder.
const QString& privateHome() {
    // Static, so the folder outlives every test and is removed when the process ends.
    static QTemporaryDir dir;
    // The initialiser runs on the first call alone, so the environment is set once and later calls
    // just return the path.
    static const QString home = [] {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        return dir.path();
    }();
    return home;
}

// Returns the folder, so a call can stand directly where a bundle's path is wanted. A failure is
// reported with EXPECT because ASSERT cannot be used in a function that returns a value.
QString writeInfo(const QString& folder, const QVariantMap& info) {
    QDir().mkpath(folder);
    EXPECT_TRUE(writePropertyListToFile(info, folder + "/Info.plist"));
    return folder;
}

class BundleExtensionsTest : public testsupport::FileTest {
protected:
    void SetUp() override {
        // Comes before the base set-up, so that nothing there can look up a standard folder under
        // the real home.
        privateHome();
        FileTest::SetUp();
    }
};

// Each read takes its value from the information file only when the type fits; otherwise it gives
// a null string or 0.
TEST_F(BundleExtensionsTest, InfoDictionaryReads) {
    const Bundle full(writeInfo(path("full"), {{"CFBundleName", "Fixture"},
                                               {"CFBundleIdentifier", "org.example.fixture"},
                                               {"NSMainNibFile", "MainMenu"},
                                               {"CFBundleGetInfoString", "Fixture 2.1, all rights kept"},
                                               {"CFBundleShortVersionString", "2.1"},
                                               {"CFBundleSignature", "GlDk"}}),
                      QString());
    EXPECT_EQ(bundleName(full), "Fixture");
    EXPECT_EQ(localizedBundleName(full), "Fixture");
    EXPECT_EQ(mainNibFile(full), "MainMenu");
    EXPECT_EQ(getInfoString(full), "Fixture 2.1, all rights kept");
    EXPECT_EQ(getShortVersionString(full), "2.1");
    EXPECT_EQ(bundleSignature(full), fourCharCode("GlDk"));
    EXPECT_EQ(logFile(full), libraryDirectory() + "/Logs/org.example.fixture.log");
    // Asking for the log file works out its path and creates nothing.
    EXPECT_FALSE(QFileInfo::exists(logFile(full)));

    // A number as the name and a signature of three characters instead of four: neither is
    // converted or padded. With no identifier there is no log file name to build either.
    const Bundle odd(writeInfo(path("odd"), {{"CFBundleName", 7}, {"CFBundleSignature", "abc"}}), QString());
    EXPECT_TRUE(bundleName(odd).isNull());
    EXPECT_TRUE(mainNibFile(odd).isNull());
    EXPECT_EQ(bundleSignature(odd), 0u);
    EXPECT_TRUE(logFile(odd).isNull());
}

TEST_F(BundleExtensionsTest, TheTemporaryFolderIsMadeInTheCaches) {
    const Bundle bundle(writeInfo(path("bundle"), {{"CFBundleName", "Fixture"}}), QString());
    const QString expected = privateHome() + "/cache/TemporaryItems/Fixture";
    // Stops the test before anything is created if the caches folder is not the private one.
    ASSERT_EQ(cachesDirectory(), privateHome() + "/cache");
    EXPECT_EQ(temporaryDirectory(bundle), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());

    // The main bundle is shared by the whole process, so it is replaced for these checks and reset
    // at the end.
    Bundle::setMainBundleResourcePath(writeInfo(path("main"), {{"CFBundleName", "MainFixture"}}));
    EXPECT_EQ(mainBundleTemporaryDirectory(), privateHome() + "/cache/TemporaryItems/MainFixture");
    // The form without a bundle gives the system's folder, even while a main bundle is set.
    EXPECT_EQ(temporaryDirectory(), "/tmp");
    Bundle::setMainBundleResourcePath(QString());
}

// Two layouts count as bundles: an information file directly in the folder, or one inside its
// Contents. A plain folder and a loose file are passed over, and a link is listed under its own
// path with the name of the bundle it leads to.
TEST_F(BundleExtensionsTest, PlugInsAreListedAndNeverLoaded) {
    writeInfo(path("PlugIns/Top.bundle"), {{"CFBundleName", "Top"}});
    writeInfo(path("PlugIns/Packaged.plugin/Contents"), {{"CFBundleName", "Packaged"}});
    folder("PlugIns/Plain");
    write("PlugIns/Plain/readme.txt");
    write("PlugIns/file.plist");
    link(path("PlugIns/Top.bundle"), "PlugIns/Alias.bundle");

    QStringList found;
    // Cutting off the root and its slash leaves short paths such as PlugIns/Top.bundle, which do
    // not depend on where the test folder lies.
    for (const auto& bundle : loadPluginsAtPath(path("PlugIns")))
        found.append(bundle->resourcePath().mid(root().size() + 1) + "=" + bundleName(*bundle));
    // Sorted, so the test does not depend on the order in which the folder is read.
    EXPECT_EQ(sorted(found), QStringList({"PlugIns/Alias.bundle=Top", "PlugIns/Packaged.plugin/Contents=Packaged",
                                          "PlugIns/Top.bundle=Top"}));
    EXPECT_TRUE(loadPluginsAtPath(path("missing")).isEmpty());

    // No class is found, not even the base class of all Qt objects, because listing a bundle
    // brings none of its code into the process.
    EXPECT_TRUE(loadPluginsOfClass(&QObject::staticMetaObject, path("PlugIns")).isEmpty());
    EXPECT_TRUE(loadPluginsOfClassName("QObject", path("PlugIns")).isEmpty());
    EXPECT_FALSE(loadBundleIfAvailable(path("PlugIns/Top.bundle")));
    EXPECT_FALSE(loadSystemFrameworkIfAvailable("WebKit.framework"));
    EXPECT_FALSE(loadPrivateSystemFrameworkIfAvailable("Anything.framework"));
}

TEST_F(BundleExtensionsTest, TheLibrarysBundlesAreTheMainBundle) {
    // Addresses are compared, so these must be the very same object and not an equal copy.
    EXPECT_EQ(&applicationBundle(), &Bundle::mainBundle());
    EXPECT_EQ(OrvelFoundationBundle(), &Bundle::mainBundle());
    EXPECT_EQ(OrvelAppKitBundle(), &Bundle::mainBundle());
    EXPECT_EQ(OrvelStringsBundle(), &Bundle::mainBundle());
    EXPECT_EQ(OrvelPDFKitBundle(), nullptr);
    EXPECT_EQ(OrvelWebKitBundle(), nullptr);
}

// ---- the update check ----------------------------------------------------------------------------------

struct Alert {
    QString title, message;
    QStringList buttons;
};
// The hooks are plain functions with no place for a test object, so what they record and what they
// answer is kept in globals.
QList<Alert> alerts;
QStringList openedURLs;
// The answer a panel gives: 0 for its first button, 1 for the second, -1 for a panel closed
// without a choice.
int chosenButton = 0;

// Stands in for the panel: it notes what would have been shown and answers at once, so no test
// waits for a user.
int recordAlert(const QString& title, const QString& message, const QStringList& buttons, AlertStyle) {
    alerts.append({title, message, buttons});
    return chosenButton;
}

bool recordOpen(const QString& url) {
    openedURLs.append(url);
    return true;
}

std::string plist(const QString& xmlBody) {
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + xmlBody + "\n</plist>\n")
        .toStdString();
}

std::string updateList(const QString& version, const QString& download = QString()) {
    // The entry of another application comes first, with a version of its own, so a lookup that
    // took the first entry would give the wrong one.
    QString body = "<dict><key>OtherApp</key><string>9.9</string><key>Glimmerdeck</key><string>" + version +
                   "</string>";
    // A null download leaves the key out, while an empty one writes the key with empty text; the
    // tests use both. Escaping keeps a page address containing an ampersand valid XML.
    if (!download.isNull()) body += "<key>Download</key><string>" + download.toHtmlEscaped() + "</string>";
    return plist(body + "</dict>");
}

// Changes nothing but the status, so a perfectly readable list can be sent as an error.
HttpAnswer withStatus(int status, std::string body, std::string contentType = "application/xml") {
    HttpAnswer answer = HttpAnswer::ok(std::move(body), std::move(contentType));
    answer.status = status;
    return answer;
}

const QString NewTitle = "A New Version is Available";
const QString UpToDateTitle = "Your software is up-to-date";
const QString UpToDateMessage = "You are running Glimmerdeck 1.2b. No newer version was found.";
const QString DownloadPage = "https://downloads.glimmerdeck.invalid/Glimmerdeck-2.0.tar.xz";

class UpdateCheckTest : public BundleExtensionsTest {
protected:
    void SetUp() override {
        // The base goes first, because useListURL writes a bundle into the folder it prepares.
        BundleExtensionsTest::SetUp();
        useListURL(QString::fromStdString(server.url("/Updates.plist")));
        alerts.clear();
        openedURLs.clear();
        chosenButton = 0;
        setAlertRunner(recordAlert);
        setURLOpener(recordOpen);
    }

    void TearDown() override {
        // Hooks, limits, the cancelled flag and the main bundle all outlast a test. A flag left
        // set, for one, would end every later check without a panel.
        setAlertRunner(nullptr);
        setURLOpener(nullptr);
        setUpdateCheckLimits({});
        setUpdateCheckCancelled(false);
        Bundle::setMainBundleResourcePath(QString());
        BundleExtensionsTest::TearDown();
    }

    // A main bundle named "Glimmerdeck", running version "1.2b", whose list is at `url`
    // (none when null), with a short version string when one is given.
    void useListURL(const QString& url, const QString& shortVersion = QString()) {
        QVariantMap info{{"CFBundleName", "Glimmerdeck"}, {"CFBundleVersion", "1.2b"}};
        if (!url.isNull()) info.insert(UpdateListURLKey, url);
        if (!shortVersion.isNull()) info.insert("CFBundleShortVersionString", shortVersion);
        // Each call writes to a new folder, so a test that changes the list's address gets a
        // bundle of its own and not a rewritten file at a path already in use.
        static int made = 0;
        Bundle::setMainBundleResourcePath(writeInfo(path(QStringLiteral("app%1").arg(++made)), info));
    }

    void expectUpToDate(const char* what) {
        SCOPED_TRACE(what);
        // Only the alerts are cleared here. A caller that has let a page open must clear
        // openedURLs itself, or the last check below fails.
        alerts.clear();
        EXPECT_FALSE(checkForNewVersion());
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].title, UpToDateTitle);
        EXPECT_EQ(alerts[0].message, UpToDateMessage);
        EXPECT_EQ(alerts[0].buttons, QStringList("OK"));
        EXPECT_TRUE(openedURLs.isEmpty());
    }

    LoopbackHttpServer server;
};

TEST_F(UpdateCheckTest, ANewerVersionIsOfferedAndDownloadOpensItsPage) {
    server.answer("/Updates.plist", HttpAnswer::ok(updateList("2.0", DownloadPage), "application/xml"));
    // The second column is the button pressed. Only the first button opens the page, but the check
    // returns true in all three cases: it reports that there is a newer version, not what the user
    // chose.
    const struct {
        const char* what;
        int chosen;
        QStringList opened;
    } cases[] = {{"Download", 0, {DownloadPage}}, {"Cancel", 1, {}}, {"the panel closed", -1, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        openedURLs.clear();
        chosenButton = c.chosen;
        EXPECT_TRUE(checkForNewVersion());
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].title, NewTitle);
        EXPECT_EQ(alerts[0].message, "A new version of Glimmerdeck is available (2.0). Would you like to download "
                                     "the new version now?");
        EXPECT_EQ(alerts[0].buttons, QStringList({"Download", "Cancel"}));
        EXPECT_EQ(openedURLs, c.opened);
    }
    ASSERT_FALSE(server.requestsFor("/Updates.plist").empty());
    EXPECT_EQ(server.requestsFor("/Updates.plist").back().method, "GET");
}

TEST_F(UpdateCheckTest, AnyOtherVersionCountsAsNew) {
    // 1.0 is lower than the running 1.2b and is offered all the same: versions are compared for
    // being equal, not for their order.
    server.answer("/Updates.plist", HttpAnswer::ok(updateList("1.0", DownloadPage)));
    EXPECT_TRUE(checkForNewVersion());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].title, NewTitle);
    EXPECT_TRUE(alerts[0].message.contains("(1.0)"));

    // The listed version is text in the message, never part of its format.
    alerts.clear();
    // Each of these would be replaced or consumed if the version were put into the format itself;
    // here they must come through unchanged.
    server.answer("/Updates.plist", HttpAnswer::ok(updateList("%@ %d %n", DownloadPage)));
    EXPECT_TRUE(checkForNewVersion());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].message.contains("(%@ %d %n)"));
}

TEST_F(UpdateCheckTest, AListWithAVersionOrPageLongerThanAnyRealOneIsUnreadable) {
    const QString longestVersion(MaxListedVersionLength, u'7');
    // The question mark and the padding fill up exactly what DownloadPage leaves, so the whole
    // address is MaxDownloadURLLength units long.
    const QString longestPage = DownloadPage + "?" + QString(MaxDownloadURLLength - DownloadPage.size() - 1, u'p');
    // Each limit is tried at its last accepted length and one unit beyond it. The first case is
    // long but within the size allowed for a whole list, so only the limit on the version can
    // refuse it.
    const struct {
        const char* what;
        QString version, download;
        bool offered;
    } cases[] = {
        {"a version of almost a megabyte, within the list's size", QString(1000000, u'9'), DownloadPage, false},
        {"the longest version", longestVersion, DownloadPage, true},
        {"one unit longer", longestVersion + u'7', DownloadPage, false},
        {"the longest page", "2.0", longestPage, true},
        {"one unit longer", "2.0", longestPage + u'p', false},
    };
    for (const auto& c : cases) {
        server.answer("/Updates.plist", HttpAnswer::ok(updateList(c.version, c.download), "application/xml"));
        // An accepted case opens its page, and the refused case after it expects that none was
        // opened.
        openedURLs.clear();
        chosenButton = 0;
        if (!c.offered) {
            expectUpToDate(c.what);
            continue;
        }
        SCOPED_TRACE(c.what);
        alerts.clear();
        EXPECT_TRUE(checkForNewVersion());
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].title, NewTitle);
        EXPECT_TRUE(alerts[0].message.contains("(" + c.version + ")"));
        EXPECT_EQ(openedURLs, QStringList{c.download});
    }
}

TEST_F(UpdateCheckTest, TheSameVersionInAnotherCaseIsUpToDate) {
    // The running version is 1.2b, so only the case of the last letter differs.
    server.answer("/Updates.plist", HttpAnswer::ok(updateList("1.2B", DownloadPage)));
    expectUpToDate("1.2B");
}

// The panel names the build version it compared, whatever the short version string says.
TEST_F(UpdateCheckTest, TheUpToDatePanelNamesTheBuildVersionItCompared) {
    // The two versions differ on purpose: a listed 1.2 equals the short version but not the build
    // version 1.2b, and so must be offered as new.
    useListURL(QString::fromStdString(server.url("/Updates.plist")), "1.2");
    const struct {
        const char* listed;
        bool newer;
    } cases[] = {{"1.2b", false}, {"1.2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        server.answer("/Updates.plist", HttpAnswer::ok(updateList(c.listed, DownloadPage)));
        alerts.clear();
        chosenButton = 1;
        EXPECT_EQ(checkForNewVersion(), c.newer);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].title, c.newer ? NewTitle : UpToDateTitle);
        if (!c.newer) {
            EXPECT_EQ(alerts[0].message, UpToDateMessage);
        }
    }
}

TEST_F(UpdateCheckTest, AListThatCannotBeReadCountsAsEmpty) {
    const std::string newer = updateList("2.0", DownloadPage);
    // Several of these would offer 2.0 if they were accepted, such as the list sent with status
    // 500 or the one over the size bound. The up-to-date panel therefore shows that they were
    // refused and not merely that they held nothing new.
    const struct {
        const char* what;
        HttpAnswer answer;
    } cases[] = {
        {"no entry for the application", HttpAnswer::ok(plist("<dict><key>OtherApp</key><string>2.0</string></dict>"))},
        {"an HTML error page", withStatus(404, "<html><body>Not here</body></html>", "text/html")},
        {"an error status with a list", withStatus(500, newer)},
        {"a list over the size bound", HttpAnswer::ok(plist("<dict><key>Glimmerdeck</key><string>2.0</string>"
                                                            "<key>Download</key><string>" +
                                                            QString(2 * 1024 * 1024, 'x') + "</string></dict>"))},
        {"a list with a document type of its own",
         HttpAnswer::ok("<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY v \"2.0\">]>\n<plist version=\"1.0\">"
                        "<dict><key>Glimmerdeck</key><string>&v;</string></dict></plist>")},
        {"a list that is no dictionary", HttpAnswer::ok(plist("<array><string>Glimmerdeck</string></array>"))},
        {"a version that is no text", HttpAnswer::ok(plist("<dict><key>Glimmerdeck</key><integer>2</integer></dict>"))},
        {"a short body", [&] {
             HttpAnswer a = HttpAnswer::ok(newer);
             // The list itself is whole and readable; only the promise of 100 more bytes marks the
             // answer as cut short.
             a.declaredLength = newer.size() + 100;
             return a;
         }()},
    };
    for (const auto& c : cases) {
        server.answer("/Updates.plist", c.answer);
        expectUpToDate(c.what);
    }
}

TEST_F(UpdateCheckTest, AnUnreachableOrMissingListCountsAsEmpty) {
    std::string refused;
    {
        // The server ends with this block, which leaves an address that was valid a moment ago and
        // where nothing listens now.
        LoopbackHttpServer gone;
        refused = gone.url("/Updates.plist");
    }
    useListURL(QString::fromStdString(refused));
    expectUpToDate("a refused port");

    // A null address leaves the setting out of the information file, while the empty one further
    // down writes it with no text.
    useListURL(QString());
    expectUpToDate("no list configured");
    useListURL("");
    expectUpToDate("an empty setting");
}

TEST_F(UpdateCheckTest, AListThatTakesTooLongCountsAsEmpty) {
    HttpAnswer slow = HttpAnswer::ok(updateList("2.0", DownloadPage));
    // Each piece keeps the connection from going silent, but the whole takes seconds.
    slow.trickleSize = 1;
    // At one byte every 0.05 s, a list of more than 200 bytes would take over ten seconds.
    slow.trickleDelay = 0.05;
    server.answer("/Updates.plist", slow);
    // The last number bounds the whole fetch at 0.3 s, time for about six pieces. The 15 s of
    // allowed silence never run out, since every piece breaks the silence.
    setUpdateCheckLimits({1024 * 1024, 15, 0.3});
    expectUpToDate("a list trickling in");
}

// Quitting cancels a check that waits for a stalling server: it ends at its next pass,
// without a panel, and so does a check begun after; a later application checks again.
TEST_F(UpdateCheckTest, ACancelledCheckEndsAtOnceWithoutAPanel) {
    HttpAnswer stalling = HttpAnswer::ok(updateList("2.0", DownloadPage));
    stalling.stallAfter = 0;
    stalling.stallSeconds = 30;
    server.answer("/Updates.plist", stalling);
    // Waits until the server has the request, so the cancelling meets a check already under way
    // and not one that has yet to start.
    std::thread quitting([this] {
        while (server.requestsFor("/Updates.plist").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        setUpdateCheckCancelled(true);
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(checkForNewVersion());
    quitting.join();
    // Far below the fetch's own bounds (15 s of silence, 30 s in all).
    EXPECT_LT(clock.elapsed(), 10000);
    // The flag stays set until it is cleared, so this check ends without a panel as well.
    EXPECT_FALSE(checkForNewVersion());
    // Both checks returned false, as an up-to-date one does; the missing panel is what tells a
    // cancelled check apart.
    EXPECT_TRUE(alerts.isEmpty());

    setUpdateCheckCancelled(false);
    server.answer("/Updates.plist", HttpAnswer::ok(updateList("1.2b", DownloadPage)));
    expectUpToDate("not cancelled");
}

// The list names the page to download from, so it is taken over https only, or from
// the loopback address, which no network carries. A plain-http list from elsewhere
// (served here through a proxy, as a network in the middle would serve it) is never
// asked for, nor one a redirect leads to, nor one at a name for the loopback address.
TEST_F(UpdateCheckTest, AListIsTakenOverHttpsOnly) {
    const std::string remote = "http://updates.glimmerdeck.invalid/Updates.plist";
    const std::string newer = updateList("2.0", DownloadPage);
    // A client using a proxy asks for the full address, so the answer is registered under that and
    // not under a path alone.
    server.answer(remote, HttpAnswer::ok(newer));
    server.answer("/Updates.plist", HttpAnswer::ok(newer));
    server.answer("/Moved.plist", HttpAnswer::redirect(302, remote));
    const QByteArray proxy = qgetenv("http_proxy");
    // With the test server as the proxy, a request for the remote list would arrive here and be
    // answered with a newer version. Finding no such request shows that it was never sent.
    qputenv("http_proxy", server.url("/").c_str());
    const struct {
        const char* what;
        QString url;
    } cases[] = {
        {"a list elsewhere", QString::fromStdString(remote)},
        {"a redirect to a list elsewhere", QString::fromStdString(server.url("/Moved.plist"))},
        {"a name for the loopback address", QStringLiteral("http://localhost:%1/Updates.plist").arg(server.port())},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the two checks below count only what this address caused.
        server.clearRequests();
        useListURL(c.url);
        expectUpToDate(c.what);
        EXPECT_TRUE(server.requestsFor(remote).empty());
        EXPECT_TRUE(server.requestsFor("/Updates.plist").empty());
    }
    // A null value means the variable was not set at all, which is different from being set to
    // nothing, so it is removed and not written back empty.
    if (proxy.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", proxy);
}

TEST_F(UpdateCheckTest, ANewVersionWithoutDownloadPageShowsNothing) {
    // The list has a newer version but no Download key. The check still returns true, but with
    // nothing to offer it shows no panel.
    server.answer("/Updates.plist", HttpAnswer::ok(updateList("2.0")));
    EXPECT_TRUE(checkForNewVersion());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(openedURLs.isEmpty());
}

TEST_F(UpdateCheckTest, OnlyWebPagesAreOpened) {
    // A page opens only if its scheme is http or https, in either case of letters, and it names a
    // host; "http:no-host" has the scheme alone.
    const struct {
        QString download;
        bool opened;
    } cases[] = {
        {"file:///etc/passwd", false},
        {"FILE:///etc/passwd", false},
        {"javascript:alert(document.cookie)", false},
        {"glimmerdeck-helper://install?now=1", false},
        {"http:no-host", false},
        {"", false},
        {"HTTPS://downloads.glimmerdeck.invalid/get", true},
        {"http://downloads.glimmerdeck.invalid/get", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.download.toStdString());
        // chosenButton is still 0 from the set-up, so a panel would be answered with Download each
        // time and only the address decides whether a page opens.
        server.answer("/Updates.plist", HttpAnswer::ok(updateList("2.0", c.download)));
        openedURLs.clear();
        EXPECT_TRUE(checkForNewVersion());
        EXPECT_EQ(openedURLs, c.opened ? QStringList(c.download) : QStringList());
    }
}

// With both hooks removed the check must still run to its end and return the right result, true
// for 2.0 and false for the running 1.2b.
TEST_F(UpdateCheckTest, WithoutHooksNothingShowsOrOpens) {
    setAlertRunner(nullptr);
    setURLOpener(nullptr);
    server.answer("/Updates.plist", HttpAnswer::ok(updateList("2.0", DownloadPage)));
    EXPECT_TRUE(checkForNewVersion());
    server.answer("/Updates.plist", HttpAnswer::ok(updateList("1.2b", DownloadPage)));
    EXPECT_FALSE(checkForNewVersion());
}

}  // namespace
