// The process entry: the application object, its delegate as owner of the main
// interface file, the launch, the run loop and the quit.
#include "GlimmerdeckServer.h"
#include "PinnetApp.h"
#include "PinnetDelegate.h"

#include "platform/Bundle.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// A session ending (or kill) asks the application to quit like the Quit command does,
// so the preferences are saved and the threads stopped. The signals are caught from the
// start; one that arrives while the application is still starting is served as soon as
// its event loop runs.
void catchTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void quitOnTerminationSignals(QObject* context) {
    if (signalPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
}

QString resourcesFolder() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
    if (QFileInfo(beside + QStringLiteral("/Info.plist")).isFile()) return beside;
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/glimmerdeck/resources");
    if (QFileInfo(installed + QStringLiteral("/Info.plist")).isFile()) return QDir::cleanPath(installed);
    return QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES);
}

}  // namespace

int main(int argc, char** argv) {
    catchTerminationSignals();
    glimmerdeck::PinnetApp app(argc, argv);
    orvel::Bundle::setMainBundleResourcePath(resourcesFolder());

    // A second launch hands what its command line names to the running instance, brings
    // it forward and ends.
    const glimmerdeck::CommandLineDocuments documents =
        glimmerdeck::commandLineDocuments(QCoreApplication::arguments().mid(1));
    if (glimmerdeck::isServerRunning()) {
        if (glimmerdeck::handToRunningInstance(documents)) return 0;
        std::fprintf(stderr, "Glimmerdeck: the running instance did not answer\n");
        return 1;
    }

    int status = 0;
    {
        glimmerdeck::PinnetDelegate delegate;
        QWidget* mainInterface = orvel::loadInterfaceFile(QStringLiteral("MainMenu"), &delegate);
        if (!mainInterface) {
            std::fprintf(stderr, "Glimmerdeck: the interface file MainMenu.ui is missing from %s\n",
                         qPrintable(orvel::Bundle::mainBundle().resourcePath()));
            return 1;
        }
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                         &glimmerdeck::PinnetDelegate::applicationWillTerminate);
        quitOnTerminationSignals(&delegate);
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        // The command line's documents open as the desktop's would, its URLs as the
        // server's requests do.
        for (const QString& path : documents.files) delegate.applicationOpenFile(path);
        for (const QString& url : documents.urls) {
            if (glimmerdeck::GlimmerdeckServer* server = delegate.server()) server->openURL(url, QString(), 0);
        }
        status = app.exec();
        // A worker that would not stop still uses the delegate and the process's
        // objects: end at once rather than tear them down under it.
        if (!delegate.workersStopped()) {
            std::fflush(nullptr);
            std::_Exit(status);
        }
        delete mainInterface;
    }
    return status;
}
