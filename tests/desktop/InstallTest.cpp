// The application as a user installs it: `cmake --install` into a fresh prefix, the
// installed executable run from there, a bus call that starts it through the installed
// service file, the Debian package, and the command line.
#include "DesktopSupport.h"

#include "platform/PropertyList.h"
#include "support/PictureBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <signal.h>

using desktop::environmentWithHome;
using desktop::waitUntil;

namespace install_test {

// The one identifier behind the desktop entry, the icon files, the service file and the bus name,
// so a change here has to be matched by all of them in the install.
const QString Id = QStringLiteral("org.glimmerdeck.Glimmerdeck");

// The exit code starts at -1, which runProgram also gives for a program that did not start, was
// killed at the bound or ended by a crash. After a crash the output is still filled in; in the
// other two cases it stays empty.
struct Finished {
    int exitCode = -1;
    QString out, err;
};

// Runs a program to its end (at most the bound) with the environment given.
Finished runProgram(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), int milliseconds = 60000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    Finished run;
    if (!p.waitForStarted(10000)) return run;
    // QProcess updates its state only while its events are handled, so this wait depends on
    // waitUntil running them between polls. Output collects inside QProcess meanwhile and is read
    // once the program has ended.
    if (!waitUntil([&] { return p.state() == QProcess::NotRunning; }, milliseconds)) {
        // The program is killed and reaped before p goes out of scope, and what it printed so far
        // is dropped. Callers see only -1 and two empty strings.
        p.kill();
        p.waitForFinished(5000);
        return run;
    }
    // After a crash exitCode() means nothing, so it is replaced by -1 and cannot pass for a 0.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// The visible windows named so, as the window manager sees them.
QStringList windowsNamed(const QString& name) {
    // xdotool reads the name as a regular expression. Escaping keeps the dot of
    // "installed-picture.png" literal, and the anchors keep out longer titles that merely contain
    // the name. It prints one window id per line, and skipping empty parts makes no output an
    // empty list; a search that could not run gives an empty list too.
    return runProgram(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                       u'^' + QRegularExpression::escape(name) + u'$'})
        .out.split(u'\n', Qt::SkipEmptyParts);
}

// Text that is not a number, including no output at all, becomes 0, so callers must check for a
// positive value before using it as a process id.
qint64 pidOfWindow(const QString& window) {
    return runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), window}).out.trimmed().toLongLong();
}

// The MIME types the document types of the bundle information declare, in order.
QStringList declaredMimeTypes() {
    QStringList types;
    const QVariantMap info =
        orvel::propertyListFromFile(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/Info.plist")).toMap();
    // The lists are joined as they stand: a type with two MIME types followed by one with a single
    // type gives three entries, with no sorting and no removal of duplicates. The comparison with
    // the desktop entry relies on that order.
    for (const QVariant& type : info.value(QStringLiteral("CFBundleDocumentTypes")).toList())
        types += type.toMap().value(QStringLiteral("CFBundleTypeMIMETypes")).toStringList();
    return types;
}

// GoogleTest builds a new fixture for each test, so each has its own installation and home and may
// alter them, as the decoder test does by renaming a file. Both folders are deleted with the
// fixture.
class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can take the
        // installation and the picture for granted.
        ASSERT_TRUE(prefix.isValid() && home.isValid());
        const Finished install = runProgram(QStringLiteral("cmake"), {QStringLiteral("--install"),
                                                                 QStringLiteral(GLIMMERDECK_BUILD_DIR),
                                                                 QStringLiteral("--prefix"), prefix.path()});
        ASSERT_EQ(install.exitCode, 0) << qPrintable(install.out + install.err);
        picture = home.filePath(QStringLiteral("installed-picture.png"));
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes reach the disk when file is destroyed at the end of SetUp, before a test hands
        // the path to another process.
        file.write(testsupport::encodedPicture(60, 40));
    }
    QString at(const QString& relative) const { return prefix.filePath(relative); }

    QTemporaryDir prefix, home;
    QString picture;
};

TEST_F(Installed, TheFilesTheDesktopNeedsAreInPlaceAndTheEntryIsValid) {
    const QStringList files = {
        QStringLiteral("bin/glimmerdeck"),
        QStringLiteral("libexec/glimmerdeck/glimmerdeck-decoder"),
        QStringLiteral("share/glimmerdeck/Info.plist"),
        QStringLiteral("share/glimmerdeck/MainMenu.ui"),
        QStringLiteral("share/glimmerdeck/Panels.ui"),
        QStringLiteral("share/glimmerdeck/Help/readme-whatsnew.html"),
        QStringLiteral("share/glimmerdeck/icons/glimmerdeck-32.png"),
        QStringLiteral("share/applications/") + Id + QStringLiteral(".desktop"),
        QStringLiteral("share/icons/hicolor/scalable/apps/") + Id + QStringLiteral(".svg"),
        QStringLiteral("share/icons/hicolor/16x16/apps/") + Id + QStringLiteral(".png"),
        QStringLiteral("share/icons/hicolor/48x48/apps/") + Id + QStringLiteral(".png"),
        QStringLiteral("share/icons/hicolor/256x256/apps/") + Id + QStringLiteral(".png"),
        QStringLiteral("share/dbus-1/services/") + Id + QStringLiteral(".service"),
    };
    // Expectations rather than assertions, so one run reports every absent file by name.
    for (const QString& file : files) EXPECT_TRUE(QFileInfo(at(file)).isFile()) << qPrintable(file);
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("bin/glimmerdeck"))).isExecutable());
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("libexec/glimmerdeck/glimmerdeck-decoder"))).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("share/glimmerdeck/desktop"))));  // templates stay behind

    const QString entry = at(QStringLiteral("share/applications/") + Id + QStringLiteral(".desktop"));
    const Finished validate = runProgram(QStringLiteral("desktop-file-validate"), {entry});
    // The validator can print warnings or hints and still exit with 0, so its output has to be
    // empty as well.
    EXPECT_EQ(validate.exitCode, 0);
    EXPECT_EQ(validate.out + validate.err, QString());

    QSettings desktop(entry, QSettings::IniFormat);
    desktop.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(desktop.value(QStringLiteral("Exec")).toString(), QStringLiteral("glimmerdeck %U"));
    EXPECT_EQ(desktop.value(QStringLiteral("Icon")).toString(), Id);
    // The MIME list is taken from the raw text because an unquoted semicolon ends a value in the
    // INI format of QSettings, which would cut the list after its first type.
    QFile raw(entry);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    QStringList mimeTypes;
    for (const QByteArray& line : raw.readAll().split('\n')) {
        // "MimeType=" is 9 characters long, so "MimeType=image/png;image/tiff;" leaves
        // "image/png;image/tiff;" and gives two types. The empty part after the closing semicolon
        // is skipped.
        if (line.startsWith("MimeType=")) mimeTypes = QString::fromUtf8(line.mid(9)).split(u';', Qt::SkipEmptyParts);
    }
    EXPECT_FALSE(mimeTypes.isEmpty());
    // Folders open when given, but the entry does not claim them from the file manager.
    QStringList declared = declaredMimeTypes();
    // removeAll returns how many entries it took out, so this also demands that the bundle
    // information declares folders in the first place. The rest must then equal the entry's list,
    // order included.
    EXPECT_TRUE(declared.removeAll(QStringLiteral("inode/directory")) > 0);
    EXPECT_EQ(mimeTypes, declared);

    QSettings service(at(QStringLiteral("share/dbus-1/services/") + Id + QStringLiteral(".service")),
                      QSettings::IniFormat);
    service.beginGroup(QStringLiteral("D-BUS Service"));
    EXPECT_EQ(service.value(QStringLiteral("Name")).toString(), Id);
    // The service file must hold the full path inside the prefix. That prefix is a temporary
    // folder named only when cmake --install runs, so a path settled at configure time would not
    // match.
    EXPECT_EQ(service.value(QStringLiteral("Exec")).toString(), at(QStringLiteral("bin/glimmerdeck")));
}

TEST_F(Installed, TheInstalledExecutableRunsFromItsPrefixAndOpensAPicture) {
    QProcess app;
    app.setProcessEnvironment(environmentWithHome(home.path()));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    // A TIFF is decoded by the installed decoder process.
    const QString tiff = home.filePath(QStringLiteral("installed-picture.tiff"));
    // Writing the TIFF needs an image plugin in the test's own Qt; without one the test stops
    // here, before the application is started.
    ASSERT_TRUE(QImage::fromData(testsupport::encodedPicture(60, 40)).save(tiff, "tiff"));
    app.start(at(QStringLiteral("bin/glimmerdeck")), {picture, tiff});
    ASSERT_TRUE(app.waitForStarted(10000));
    EXPECT_TRUE(waitUntil([&] { return !windowsNamed(QStringLiteral("installed-picture.png")).isEmpty(); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return !windowsNamed(QStringLiteral("installed-picture.tiff")).isEmpty(); }, 30000));
    // Checked after both windows have appeared, so an application that showed them and then died
    // is noticed before terminate() is sent.
    EXPECT_EQ(app.state(), QProcess::Running);
    // terminate() sends SIGTERM. A process that leaves the signal to its default action is
    // reported as a crash exit, so the checks below require the application to catch it and quit
    // in order with 0.
    app.terminate();
    EXPECT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // The desktop's recent documents name the installed executable.
    QFile recent(home.filePath(QStringLiteral("data/recently-used.xbel")));
    ASSERT_TRUE(recent.open(QIODevice::ReadOnly));
    // The text looked for is the command in single quotes, such as '/tmp/x/bin/glimmerdeck %u' for
    // a prefix of /tmp/x. The file is read only after the application has ended.
    EXPECT_TRUE(recent.readAll().contains((u'\'' + at(QStringLiteral("bin/glimmerdeck")) + QStringLiteral(" %u'")).toUtf8()));
}

// The decoder is looked for whenever its server is started: missing when the first
// picture of its formats comes, that picture fails and the log says why; put back, a
// later picture handed over by a second launch opens in the same application.
TEST_F(Installed, ADecoderMissingAtTheFirstPictureIsFoundOnceItIsBack) {
    const QString decoder = at(QStringLiteral("libexec/glimmerdeck/glimmerdeck-decoder"));
    const QString aside = decoder + QStringLiteral(".aside");
    // Renamed rather than deleted, so the very same file can be put back while the application is
    // running.
    ASSERT_TRUE(QFile::rename(decoder, aside));
    QStringList tiffs;
    for (const char* name : {"before.tiff", "after.tiff"}) {
        tiffs.append(home.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(QImage::fromData(testsupport::encodedPicture(60, 40)).save(tiffs.last(), "tiff"));
    }
    QProcess app;
    app.setProcessEnvironment(environmentWithHome(home.path()));
    app.start(at(QStringLiteral("bin/glimmerdeck")), {tiffs[0]});
    ASSERT_TRUE(app.waitForStarted(10000));
    QString log;
    EXPECT_TRUE(waitUntil([&] {
        // Each read empties the buffer, so the pieces are gathered in log. A message split between
        // two polls is still found, and the later checks can search the whole text.
        log += QString::fromUtf8(app.readAllStandardError());
        return log.contains(QStringLiteral("Failed: ")) && log.contains(QStringLiteral("before.tiff"));
    }, 30000)) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("could not be started"))) << qPrintable(log);
    EXPECT_TRUE(windowsNamed(QStringLiteral("before.tiff")).isEmpty());

    // The decoder returns before the second launch, while the first application is still running
    // and has already failed once.
    ASSERT_TRUE(QFile::rename(aside, decoder));
    const Finished second = runProgram(at(QStringLiteral("bin/glimmerdeck")), {tiffs[1]},
                                       environmentWithHome(home.path()), 30000);
    // The second launch must end by itself within 30 seconds. If it stayed open as an application
    // of its own, runProgram would kill it and the code would be -1.
    EXPECT_EQ(second.exitCode, 0) << qPrintable(second.err);
    EXPECT_TRUE(waitUntil([&] { return !windowsNamed(QStringLiteral("after.tiff")).isEmpty(); }, 30000))
        << qPrintable(log + QString::fromUtf8(app.readAllStandardError()));
    // The process that failed on before.tiff must be the one still alive; it has not been
    // restarted in between.
    EXPECT_EQ(app.state(), QProcess::Running);
    app.terminate();
    EXPECT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 15000));
}

TEST_F(Installed, ACallToTheBusNameStartsTheApplicationThroughTheServiceFile) {
    // A session bus of its own whose only service folder is the prefix's.
    const QString config = home.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first argument is the folder for the bus socket, the second the service folder. This
    // text replaces the usual session configuration, so it brings its own policy: the own rule
    // lets the application claim its name and the send rule lets gdbus call it.
    file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:tmpdir=%1</listen>"
                              "<auth>EXTERNAL</auth><servicedir>%2</servicedir><policy context=\"default\">"
                              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                              "<allow own=\"*\"/></policy></busconfig>")
                   .arg(home.path(), at(QStringLiteral("share/dbus-1/services")))
                   .toUtf8());
    // Closing writes out the buffered text, which the bus daemon is about to read from another
    // process.
    file.close();
    // Another test opens a picture of the same name, so a window left from it would be mistaken
    // for the one the bus call should produce.
    ASSERT_TRUE(windowsNamed(QStringLiteral("installed-picture.png")).isEmpty());

    // The first "--" ends the options of dbus-run-session, the second those of gdbus. The 30
    // second timeout of gdbus is shorter than the 60 seconds of runProgram, so a call without an
    // answer ends with an error message from gdbus instead of being killed silently.
    const Finished call = runProgram(
        QStringLiteral("dbus-run-session"),
        {QStringLiteral("--config-file=") + config, QStringLiteral("--"), QStringLiteral("gdbus"),
         QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"), QStringLiteral("30"),
         QStringLiteral("--dest"), Id, QStringLiteral("--object-path"), QStringLiteral("/org/glimmerdeck/Glimmerdeck"),
         QStringLiteral("--method"), Id + QStringLiteral(".openURL"), QStringLiteral("--"),
         QUrl::fromLocalFile(picture).toString(), QString(), QStringLiteral("0.0")},
        environmentWithHome(home.path()));
    EXPECT_EQ(call.exitCode, 0) << qPrintable(call.err);
    // gdbus prints a reply as a tuple, and this is how a single boolean true looks.
    EXPECT_EQ(call.out.trimmed(), QStringLiteral("(true,)"));

    // The started instance opened the picture; it outlives the bus, so it is ended here.
    QStringList windows;
    // The predicate stores the list it tests, so windows holds the ids from the successful poll
    // and no second search is needed.
    EXPECT_TRUE(waitUntil([&] { return !(windows = windowsNamed(QStringLiteral("installed-picture.png"))).isEmpty(); },
                          30000));
    for (const QString& window : windows) {
        // The bus started this process, so there is no QProcess to end it with. The check for a
        // positive id matters because kill with 0 would signal the test's own process group.
        if (const qint64 pid = pidOfWindow(window); pid > 0) ::kill(pid_t(pid), SIGTERM);
    }
    // Waiting for the window to go keeps it from being seen by a later test and lets the
    // application finish before its home folder is deleted.
    EXPECT_TRUE(waitUntil([&] { return windowsNamed(QStringLiteral("installed-picture.png")).isEmpty(); }, 15000));
}

TEST(DebianPackage, HoldsTheApplicationAndDependsOnRuntimePackagesOnly) {
    QTemporaryDir out;
    const Finished pack = runProgram(QStringLiteral("cpack"),
                                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                 QStringLiteral(GLIMMERDECK_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                                 out.path()},
                                QProcessEnvironment::systemEnvironment(), 180000);
    ASSERT_EQ(pack.exitCode, 0) << qPrintable(pack.out + pack.err);
    const QStringList packages = QDir(out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // The name is taken from the first entry below, so the test must stop here if there is none,
    // and two would leave it unclear which one is examined.
    ASSERT_EQ(packages.size(), 1);
    const QString deb = out.filePath(packages.first());

    const QString info = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), deb}).out;
    QString depends;
    for (const QString& line : info.split(u'\n')) {
        // dpkg-deb indents the control fields, hence the trimming. "Depends:" is 8 characters, so
        // " Depends: libc6" leaves " libc6"; a "Pre-Depends:" line does not match, as it starts
        // differently.
        if (line.trimmed().startsWith(QLatin1String("Depends:"))) depends = line.trimmed().mid(8);
    }
    // These are substring matches, so "libicu" accepts a package name with a version number after
    // it, and "-dev" below rejects development packages of whatever library. Without a Depends
    // line the text is empty and this loop fails, though the next one alone would pass.
    for (const char* runtime : {"libqt6widgets6", "libqt6dbus6", "libicu", "libcurl4", "libc6"})
        EXPECT_TRUE(depends.contains(QLatin1String(runtime))) << runtime << " in " << qPrintable(depends);
    for (const char* test : {"gtest", "gmock", "benchmark", "xvfb", "xdotool", "-dev"})
        EXPECT_FALSE(depends.contains(QLatin1String(test))) << test << " in " << qPrintable(depends);

    const QString contents = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}).out;
    // The listing shows paths relative to the package root, hence the leading "./".
    for (const char* file : {"./usr/bin/glimmerdeck", "./usr/libexec/glimmerdeck/glimmerdeck-decoder",
                             "./usr/share/applications/org.glimmerdeck.Glimmerdeck.desktop",
                             "./usr/share/doc/glimmerdeck/copyright", "./usr/share/doc/glimmerdeck/changelog.gz",
                             "./usr/share/man/man1/glimmerdeck.1.gz"})
        EXPECT_TRUE(contents.contains(QLatin1String(file))) << file;
    EXPECT_FALSE(contents.contains(QLatin1String("test_")));
    EXPECT_FALSE(contents.contains(QLatin1String("bench_")));
    EXPECT_FALSE(contents.contains(QLatin1String("/package/")));

    // The changelog names the version the package has.
    QTemporaryDir unpacked;
    // -x only extracts the files into the folder; nothing is installed on the machine running the
    // test.
    ASSERT_EQ(runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, unpacked.path()}).exitCode, 0);
    const QString changelog =
        runProgram(QStringLiteral("gzip"), {QStringLiteral("-dc"), unpacked.filePath(QStringLiteral("usr/share/doc/glimmerdeck/changelog.gz"))})
            .out;
    const QString version = orvel::propertyListFromFile(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/Info.plist"))
                                .toMap()
                                .value(QStringLiteral("CFBundleShortVersionString"))
                                .toString();
    // A Debian changelog begins with its newest entry, so comparing the start checks that one. For
    // version 1.2 the text must begin "glimmerdeck (1.2) "; the closing bracket keeps 1.2.1 from
    // passing as 1.2.
    EXPECT_TRUE(changelog.startsWith(QStringLiteral("glimmerdeck (") + version + QStringLiteral(") "))) << qPrintable(changelog);
    // Stripped, whatever build it was made from.
    for (const char* executable : {"usr/bin/glimmerdeck", "usr/libexec/glimmerdeck/glimmerdeck-decoder"}) {
        const QString type =
            runProgram(QStringLiteral("file"), {unpacked.filePath(QString::fromLatin1(executable))}).out;
        // The comma is part of the check: file reports an unstripped program as ", not stripped",
        // which contains "stripped" but not ", stripped".
        EXPECT_TRUE(type.contains(QLatin1String(", stripped"))) << qPrintable(type);
    }

    // Debian's own package checker finds no error (its warnings and notes are allowed).
    const Finished lint = runProgram(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), deb},
                                     QProcessEnvironment::systemEnvironment(), 300000);
    // With --fail-on error the exit code is non-zero once an error is found. It is -1 if lintian
    // is not installed or passes the five minute bound, so the check cannot be skipped unnoticed.
    EXPECT_EQ(lint.exitCode, 0) << qPrintable(lint.out + lint.err);
    EXPECT_FALSE(lint.out.contains(QLatin1String("E: "))) << qPrintable(lint.out);
}

TEST(CommandLine, HelpAndVersionAnswerAndUnknownOptionsAreErrors) {
    const QString version =
        orvel::propertyListFromFile(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/Info.plist"))
            .toMap()
            .value(QStringLiteral("CFBundleShortVersionString"))
            .toString();
    QTemporaryDir home;
    // Neither needs a display.
    QProcessEnvironment headless = environmentWithHome(home.path());
    // Removed from the copied environment only; the test process keeps its own display.
    headless.remove(QStringLiteral("DISPLAY"));
    // inOut and inErr are fragments, not whole outputs. A null string is contained in any text, so
    // the stream it stands for is left unchecked in that case.
    struct Case {
        QStringList arguments;
        int exitCode;
        QString inOut, inErr;
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, QStringLiteral("second launch"), QString()},
        {{QStringLiteral("-h")}, 0, QStringLiteral("Glimmerdeck.plist"), QString()},
        {{QStringLiteral("--version")}, 0, QStringLiteral("Glimmerdeck ") + version, QString()},
        {{QStringLiteral("--frobnicate"), QStringLiteral("picture.png")}, 1, QString(), QStringLiteral("frobnicate")},
        {{QStringLiteral("-z")}, 1, QString(), QStringLiteral("'z'")},
    };
    for (const Case& c : cases) {
        // This runs the executable named by the build macro, not one from the Installed fixture,
        // so no installation is made for these cases.
        const Finished run = runProgram(QStringLiteral(GLIMMERDECK_EXECUTABLE), c.arguments, headless);
        const QString what = c.arguments.join(u' ');
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(what);
        EXPECT_TRUE(run.out.contains(c.inOut)) << qPrintable(what + u'\n' + run.out);
        EXPECT_TRUE(run.err.contains(c.inErr)) << qPrintable(what + u'\n' + run.err);
    }

    // A per-user copy of the information file that an earlier version wrote whole, its
    // versions those of then: the installed version is still the one told.
    QVariantMap old = orvel::propertyListFromFile(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/Info.plist")).toMap();
    // Only the two version keys change, so the file is otherwise a full copy of the current one.
    // If the per-user values won, the answer would be "Glimmerdeck 0.9".
    old.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.9"));
    old.insert(QStringLiteral("CFBundleVersion"), QStringLiteral("0.9"));
    // The folder has to exist before the list is written. It lies in the same home that headless
    // points to, so the run below is the first one to find this file there.
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config/Glimmerdeck"))));
    ASSERT_TRUE(orvel::writePropertyListToFile(old, home.filePath(QStringLiteral("config/Glimmerdeck/Info.plist"))));
    const Finished run = runProgram(QStringLiteral(GLIMMERDECK_EXECUTABLE), {QStringLiteral("--version")}, headless);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.trimmed(), QStringLiteral("Glimmerdeck ") + version) << qPrintable(run.out + run.err);
}

// The headless desktop that the scripts run the tests and a display-less scripts/run in,
// started as from a terminal (not inside this test's own): its command has a display and
// a session bus, its output and its exit status are the command's, and nothing of the
// desktop's own (the bus daemon's complaint that it cannot raise its open-file limit, run
// by root in a container) is added to them.
TEST(Scripts, TheHeadlessDesktopGivesItsCommandADisplayAndABusAndAddsNothingToItsOutput) {
    QProcessEnvironment terminal = QProcessEnvironment::systemEnvironment();
    // With DISPLAY or the bus address left in, the probes in the command could reach the
    // surrounding desktop and pass even if the script provided neither.
    for (const char* name : {"GLIMMERDECK_IN_DBUS", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        terminal.remove(QLatin1String(name));
    // "shown" is printed only if both the display and the bus answer, since && joins the three.
    // The semicolons make "told" and the exit status independent of that, so a failed probe shows
    // up as missing output. Status 3 differs from the usual 0 and 1, which shows that it comes
    // from the command.
    const QString command = QStringLiteral(
        "xdpyinfo >/dev/null && gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
        "--method org.freedesktop.DBus.GetId >/dev/null && echo shown; echo told >&2; exit 3");
    const Finished run = runProgram(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/../scripts/x-session"),
                                    {QStringLiteral("sh"), QStringLiteral("-c"), command}, terminal);
    EXPECT_EQ(run.exitCode, 3);
    // Compared whole, final newline included, so a single extra line on either stream fails the
    // test.
    EXPECT_EQ(run.out.toStdString(), "shown\n");
    EXPECT_EQ(run.err.toStdString(), "told\n");
}

}  // namespace install_test
