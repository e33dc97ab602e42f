// The process entry: the command line, the application object, its delegate as owner of
// the main interface file, the launch, the run loop and the quit.
#include "lifecycle/FinishingWrites.h"
#include "opening/EarlyPictures.h"
#include "opening/GlimmerdeckServer.h"
#include "opening/MemoryUse.h"
#include "PinnetApp.h"
#include "PinnetDelegate.h"
#include "lifecycle/StartupWarmup.h"

#include "files-urls/FilePaths.h"
#include "platform/Bundle.h"
#include "platform/FileNames.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"

#include <QClipboard>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace {

void onTerminationSignal(int signal) {
    // A second signal while quitting finishes what it writes ends the process at once.
    if (glimmerdeck::FinishingWrites::underWay()) {
        static const char told[] = "Glimmerdeck: ended by a signal before finishing what it was writing\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, told, sizeof told - 1);
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    glimmerdeck::PinnetDelegate::requestQuit();
}

// A session ending (or kill) asks the application to quit like the Quit command does,
// so the preferences are saved and the threads stopped. The signals are caught from the
// start; one that arrives while the application is still starting is served as soon as
// its event loop runs.
void catchTerminationSignals() {
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// The resources of an installed executable lie beside it in ../share/glimmerdeck; the
// executable of a build tree reads the source folder's. Null when neither holds them.
QString resourcesFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const QString folder = QString::fromStdString(executable.parent_path().string());
    const QString installed = QDir::cleanPath(folder + QStringLiteral("/../share/glimmerdeck"));
    if (QFileInfo(installed + QStringLiteral("/Info.plist")).isFile()) return installed;
    const QString buildTree = QDir::cleanPath(QStringLiteral(GLIMMERDECK_BUILD_DIR));
    if ((folder == buildTree || folder.startsWith(buildTree + u'/')) &&
        QFileInfo(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/Info.plist")).isFile())
        return QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES);
    return {};
}

// Qt's own options, which the application object takes out of the command line: known
// here so that they are not refused as unknown.
void acceptQtOptions(QCommandLineParser& parser) {
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                             "qwindowtitle", "qwindowicon", "session", "display", "name", "title", "visual",
                             "geometry", "style", "stylesheet"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// Every interface text from here on is looked up in the main bundle's strings tables; the
// application's name and version come from its information dictionary.
void useMainBundle(const QString& resources) {
    if (!resources.isEmpty()) orvel::Bundle::setMainBundleResourcePath(resources);
    const orvel::Bundle& bundle = orvel::Bundle::mainBundle();
    orvel::setLocalizedStringLookup([](const QString& key, const QString& table) {
        return orvel::Bundle::mainBundle().translationForKey(key, table);
    });
    const QString name = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    QCoreApplication::setApplicationName(name.isEmpty() ? QStringLiteral("Glimmerdeck") : name);
    QCoreApplication::setApplicationVersion(
        bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString());
}

// The command line is read before anything needs a display: help, the version and
// mistakes are answered without one, with the status the process ends with. Otherwise
// the documents it names, in their order.
std::optional<int> readCommandLine(QCommandLineParser& parser, const QStringList& arguments, const char* program) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Keeps pictures floating on the desktop, each in its own window.\n\n"
                       "Each document opens in a window of its own: pictures, folders (played as\n"
                       "slide shows), internet-location files, saved states and URLs of web\n"
                       "pictures, fetched once (a webcam, fetched again at an interval, is opened\n"
                       "with File > Open URL...). They open as each is ready, not in the order\n"
                       "given: a small picture named after a large one opens first.\n"
                       "When Glimmerdeck is already running, a second launch hands its documents to\n"
                       "the running instance and ends.\n\n"
                       "The preferences live in %1.")
            .arg(orvel::UserDefaults::standardPath()));
    parser.addPositionalArgument(QStringLiteral("documents"), QStringLiteral("Pictures, folders and URLs to open."),
                                 QStringLiteral("[documents...]"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    acceptQtOptions(parser);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, qPrintable(parser.errorText()), program);
        return 1;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Without an application object Qt does not know the program's name.
        std::fputs(qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("glimmerdeck"))),
                   stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

// A path that names nothing is said at once, on the first launch as on a second one;
// the other documents still open.
glimmerdeck::CommandLineDocuments existingDocuments(const glimmerdeck::CommandLineDocuments& given) {
    glimmerdeck::CommandLineDocuments documents;
    for (const glimmerdeck::CommandLineDocument& document : given) {
        if (document.isURL || orvel::fileExistsAtPath(document.text, true))
            documents.append(document);
        else  // the name as given, its bytes as they were
            std::fprintf(stderr, "Glimmerdeck: %s: no such file or folder\n", orvel::encodeFileName(document.text).constData());
    }
    return documents;
}

// A second launch hands what its command line names to the running instance, brings
// it forward and ends with the status returned here; a first launch goes on.
std::optional<int> secondLaunchStatus(const glimmerdeck::CommandLineDocuments& given,
                                      const glimmerdeck::CommandLineDocuments& documents) {
    if (!glimmerdeck::isServerRunning()) return std::nullopt;
    // Nothing it was given exists: nothing to hand over, and the launch failed.
    if (!given.isEmpty() && documents.isEmpty()) return 1;
    const glimmerdeck::HandOver handOver = glimmerdeck::handToRunningInstance(documents);
    if (handOver == glimmerdeck::HandOver::Accepted) return 0;
    std::fprintf(stderr, handOver == glimmerdeck::HandOver::Refused
                             ? "Glimmerdeck: the running instance refused to open what was given\n"
                             : "Glimmerdeck: the running instance did not answer\n");
    return 1;
}

// The files among the documents: the first picture is read and decoded from them while
// the interface is set up, and its loader, started once the launch steps are done, finds
// it ready.
QStringList filesToReadEarly(const glimmerdeck::CommandLineDocuments& documents) {
    QStringList files;
    for (const glimmerdeck::CommandLineDocument& document : documents) {
        if (!document.isURL) files.append(document.text);
    }
    return files;
}

// The delegate takes the main interface file and runs the launch steps. False (said on the
// standard error) when the file is missing; nothing is launched then.
bool launch(glimmerdeck::PinnetApp& app, glimmerdeck::PinnetDelegate& delegate, glimmerdeck::StartupWarmup& warmup,
            bool pictureComing) {
    using Load = glimmerdeck::PinnetDelegate::InterfaceLoad;
    const Load load = delegate.loadMainInterface(pictureComing);
    // The interface laid out its first texts with the font database the warm-up filled;
    // one whose load waits for the picture leaves the warm-up to end beside it.
    if (load == Load::Now) warmup.waitForText();
    if (load == Load::Missing) {
        std::fprintf(stderr, "Glimmerdeck: the interface file MainMenu.ui is missing from %s\n",
                     qPrintable(orvel::Bundle::mainBundle().resourcePath()));
        return false;
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     &glimmerdeck::PinnetDelegate::applicationWillTerminate);
    delegate.applicationWillFinishLaunching();
    // With a picture to show, the windows the launch shows besides come once it is on
    // the screen, or after a moment when it is slow to come.
    delegate.applicationDidFinishLaunching(pictureComing);
    return true;
}

// The command line's documents open in their order, files as the desktop's would, URLs
// as the server's requests do.
void openDocuments(glimmerdeck::PinnetDelegate& delegate, const glimmerdeck::CommandLineDocuments& documents) {
    for (const glimmerdeck::CommandLineDocument& document : documents) {
        if (!document.isURL) {
            delegate.applicationOpenFile(document.text);
        } else if (glimmerdeck::GlimmerdeckServer* server = delegate.server()) {
            server->openURL(document.text, QString(), 0);
        }
    }
}

// Once the quit sequence has run (the preferences written, the threads stopped), the
// process ends at once: the X server takes every window away with the connection, where
// tearing them down one by one waits for it window after window. A worker that would not
// stop still uses the delegate and the process's objects, another reason to end here. Only
// a clipboard of ours goes the long way, as Qt's teardown hands it to the desktop's
// clipboard manager so that it outlives the application.
void endAtOnceAfterQuitting(const glimmerdeck::PinnetDelegate& delegate, int status) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (delegate.loaders().workersStopped() && clipboard && clipboard->ownsClipboard()) return;
    // The store writes what it still holds, as it would on its way out.
    orvel::UserDefaults::standardUserDefaults().synchronize();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    glimmerdeck::boundMallocArenas();
    catchTerminationSignals();

    QStringList arguments;
    // A name that is not UTF-8 keeps its bytes (Qt's own arguments() would not).
    for (int i = 0; i < argc; ++i) arguments.append(orvel::decodeFileName(argv[i]));
    const QString resources = resourcesFolder();
    useMainBundle(resources);
    QCommandLineParser parser;
    if (const std::optional<int> answered = readCommandLine(parser, arguments, argv[0])) return *answered;
    if (resources.isEmpty()) {
        std::fprintf(stderr, "Glimmerdeck: its resources are missing (looked in ../share/glimmerdeck beside the executable)\n");
        return 1;
    }
    const glimmerdeck::CommandLineDocuments given = glimmerdeck::commandLineDocuments(parser.positionalArguments());
    const glimmerdeck::CommandLineDocuments documents = existingDocuments(given);

    // Fonts are read beside the application object's start.
    glimmerdeck::StartupWarmup warmup;
    glimmerdeck::PinnetApp app(argc, argv);
    if (const std::optional<int> handedOver = secondLaunchStatus(given, documents)) return *handedOver;

    const glimmerdeck::EarlyPictures early(filesToReadEarly(documents));
    warmup.applicationCreated(!early.path().isNull());
    warmup.waitForFonts();

    int status = 0;
    {
        glimmerdeck::PinnetDelegate delegate;
        if (!launch(app, delegate, warmup, !early.path().isNull())) return 1;
        openDocuments(delegate, documents);
        status = app.exec();
        endAtOnceAfterQuitting(delegate, status);
    }
    return status;
}
