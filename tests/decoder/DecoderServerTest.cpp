// The real decoder program: what its server and processes hold, what a hostile SVG
// reaches through it, and how its server's end and a stop are met.
#include "DecoderSupport.h"

#include "images/DecoderProtocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvel;
using namespace decodertest;

namespace decoder_server_test {

// Sets variables for as long as it lives, then puts back what was there.
class EnvironmentSet {
public:
    explicit EnvironmentSet(const std::map<std::string, std::string>& variables) {
        for (const auto& [name, value] : variables) {
            const char* was = std::getenv(name.c_str());
            _previous[name] = was ? std::optional<std::string>(was) : std::nullopt;
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~EnvironmentSet() {
        for (const auto& [name, value] : _previous) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> _previous;
};

// The descriptors a process holds, with what each names.
std::map<int, QString> descriptorsOf(qint64 pid) {
    std::map<int, QString> held;
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t length =
            ::readlink(QFile::encodeName(folder + u'/' + entry).constData(), target, sizeof target - 1);
        held[entry.toInt()] = length > 0 ? QFile::decodeName(QByteArray(target, length)) : QString();
    }
    return held;
}

QList<QByteArray> environmentOf(qint64 pid) {
    return fileText(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0');
}

// A link named as the decoder to the decoder found: set as the decoder's path, it starts
// a server of its own.
QString linkToDecoder(const QTemporaryDir& dir, const QString& decoder) {
    const QString link = dir.filePath(QStringLiteral("glimmerdeck-decoder"));
    return QFile::link(decoder, link) ? link : QString();
}

// The server, started with the application's session in its environment, a descriptor
// the application holds without close-on-exec and its standard error sent to a file,
// holds none of them, nor does the process it keeps ready, which runs with no new
// privileges under its system-call filter.
TEST(DecoderServer, ItsProcessesHoldNothingOfTheApplicationsSession) {
    const DecoderPathRestored restored;
    ASSERT_FALSE(restored.found().isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = linkToDecoder(dir, restored.found());
    ASSERT_FALSE(link.isEmpty());
    const QString marker = dir.filePath(QStringLiteral("inherited"));
    const QString errors = dir.filePath(QStringLiteral("errors"));
    const char* session[] = {"DISPLAY",     "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                             "HOME",        "http_proxy",      "https_proxy",              "HTTP_PROXY",
                             "HTTPS_PROXY", "all_proxy",       "ALL_PROXY",                "no_proxy"};
    qint64 server = -1;
    std::set<QString> ours;
    {
        std::map<std::string, std::string> variables;
        for (const char* name : session) variables[name] = "/tmp/session-of-the-application";
        const EnvironmentSet environment(variables);
        // Inherited without close-on-exec, as a descriptor the application was started with,
        // at a number above the protocol's.
        const int opened = ::open(QFile::encodeName(marker).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(opened, 0);
        const int inherited = ::fcntl(opened, F_DUPFD, 20);
        ::close(opened);
        ASSERT_GE(inherited, 20);
        const int ownErrors = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int errorFile = ::open(QFile::encodeName(errors).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(errorFile, 0);
        ::dup2(errorFile, STDERR_FILENO);
        setImageDecoderPath(link);
        const ImagePtr image = initWithData(smallTiff(), true);
        server = detail::decoderServerProcess();
        // What this process held then (the null device aside, which the server's standard
        // descriptors are): none of it reaches the server.
        for (const auto& [fd, target] : descriptorsOf(::getpid())) {
            if (target != QStringLiteral("/dev/null")) ours.insert(target);
        }
        ::dup2(ownErrors, STDERR_FILENO);
        for (const int fd : {ownErrors, errorFile, inherited}) ::close(fd);
        ASSERT_TRUE(image);
    }
    ASSERT_GT(server, 0);
    ASSERT_TRUE(fileText(QStringLiteral("/proc/%1/cmdline").arg(server)).startsWith(QFile::encodeName(link) + '\0'))
        << "not the server started with the test's environment";
    QList<testsupport::ChildProcess> spares;
    ASSERT_TRUE(eventually([&] { return (spares = testsupport::childProcessesOf(server)).size() == 1; }));
    const qint64 spare = spares.first().pid;

    for (const qint64 pid : {server, spare}) {
        SCOPED_TRACE(pid == server ? "the server" : "its spare process");
        const QList<QByteArray> environment = environmentOf(pid);
        ASSERT_FALSE(environment.isEmpty());
        for (const QByteArray& variable : environment) {
            for (const char* name : session) EXPECT_FALSE(variable.startsWith(QByteArray(name) + '=')) << name;
        }
        const std::map<int, QString> held = descriptorsOf(pid);
        for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            EXPECT_EQ(held.count(standard) ? held.at(standard).toStdString() : std::string(), "/dev/null") << standard;
        for (const auto& [fd, target] : held)
            EXPECT_FALSE(ours.count(target)) << "descriptor " << fd << " is this process's " << qPrintable(target);
    }
    // The spare: its request socket alone beside the standard descriptors, and the
    // event counter of the thread it decodes on, which reaches nothing.
    QString named;
    for (const auto& [fd, target] : descriptorsOf(spare)) named += QString::number(fd) + QStringLiteral(": ") + target + u'\n';
    for (const auto& [fd, target] : descriptorsOf(spare)) {
        if (fd == detail::DecoderServerFd) {
            EXPECT_TRUE(target.startsWith(QStringLiteral("socket:"))) << qPrintable(named);
        } else if (fd > detail::DecoderServerFd) {
            EXPECT_EQ(target.toStdString(), "anon_inode:[eventfd]") << qPrintable(named);
        }
    }
    EXPECT_EQ(statusField(spare, "NoNewPrivs"), "1");
    EXPECT_EQ(statusField(spare, "Seccomp"), "2");
    EXPECT_EQ(fileText(errors), QByteArray());
}

// An SVG whose <image> names a pipe the decoding process holds, a FIFO nobody writes to,
// a local picture by path or file URL, or a remote one, draws nothing of it: each size
// query and decode ends at once (the pipes once waited for ever), the rest of the SVG is
// drawn, no red from the local picture, and no process is left at work. A data URL is
// drawn.
TEST(DecoderServer, AnSVGReachesNothingButItsOwnBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage red(50, 50, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    const QByteArray redPng = encoded(red, "png");
    const QString redPath = dir.filePath(QStringLiteral("red.png"));
    {
        QFile file(redPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(redPng);
    }
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QList<QByteArray> names;
    for (int fd = 0; fd <= 10; ++fd) names.append("/proc/self/fd/" + QByteArray::number(fd));
    names += {QFile::encodeName(fifo), QFile::encodeName(redPath), "file://" + QFile::encodeName(redPath),
              "http://127.0.0.1:9/red.png"};
    const QByteArray data = "data:image/png;base64," + redPng.toBase64();
    names.append(data);

    const int before = 0;
    ASSERT_TRUE(eventually([&] { return decodingProcesses() == before; }));
    for (const QByteArray& name : names) {
        const bool drawn = name == data;
        SCOPED_TRACE(drawn ? QByteArray("a data URL").data() : name.data());
        const QByteArray svg =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200\" "
            "height=\"200\"><rect width=\"10\" height=\"10\" fill=\"#0000ff\"/><image x=\"20\" y=\"20\" "
            "width=\"180\" height=\"180\" xlink:href=\"" + name + "\"/></svg>";
        const HangBound bound("an SVG naming " + name.left(80).toStdString(), std::chrono::seconds(60));
        // Refused at once: well within the steps' own deadlines.
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(decodedPixelSize(svg), QSize(200, 200));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        started = std::chrono::steady_clock::now();
        const ImagePtr image = initWithData(svg, true);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_TRUE(image);
        const QImage raster = image ? bitmapImageRep(*image)->bitmap() : QImage();
        EXPECT_EQ(raster.size(), QSize(200, 200));
        EXPECT_EQ(raster.pixelColor(5, 5), QColor(0, 0, 255));
        int reds = 0;
        for (int y = 0; y < raster.height(); ++y) {
            for (int x = 0; x < raster.width(); ++x) reds += raster.pixelColor(x, y) == QColor(255, 0, 0);
        }
        if (drawn) {
            EXPECT_GT(reds, 100 * 100);
        } else {
            EXPECT_EQ(reds, 0);
        }
        EXPECT_TRUE(eventually([&] { return decodingProcesses() == before; }))
            << decodingProcesses() - before << " processes left at work";
    }
}

// An SVG of many large translucent shapes: seconds of drawing, with no read of its
// device once parsed.
QByteArray slowSVG(int shapes) {
    QByteArray body;
    for (int i = 0; i < shapes; ++i)
        body += "<circle cx=\"" + QByteArray::number(i % 2000) + "\" cy=\"1000\" r=\"1400\" fill=\"#" +
                QByteArray::number(0x100000 + i * 97, 16) + "\" fill-opacity=\"0.5\"/>";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\">" + body +
           "<rect width=\"10\" height=\"10\" fill=\"#00ff00\"/></svg>";
}

// The server is no child of this process's: killed, it is not left a zombie here, and the
// next picture starts another.
TEST(DecoderServer, AKilledServerIsNoZombieHereAndTheNextPictureStartsAnother) {
    ASSERT_TRUE(initWithData(smallTiff(), true));
    const qint64 server = detail::decoderServerProcess();
    ASSERT_GT(server, 0);
    EXPECT_NE(statusField(server, "PPid").toLongLong(), qint64(::getpid()));
    ASSERT_EQ(::kill(pid_t(server), SIGKILL), 0);
    // Gone, or a zombie of whichever process reaps it, never of this one.
    ASSERT_TRUE(eventually([&] {
        const QByteArray state = statusField(server, "State");
        return state.isEmpty() || state.startsWith('Z');
    }));
    if (!statusField(server, "State").isEmpty()) {
        EXPECT_NE(statusField(server, "PPid").toLongLong(), qint64(::getpid()));
    }
    EXPECT_TRUE(initWithData(smallTiff(qRgb(1, 2, 3)), true));
    EXPECT_GT(detail::decoderServerProcess(), 0);
    EXPECT_NE(detail::decoderServerProcess(), server);
}

// A server killed while one of its processes decodes takes that process with it; the
// step is run once more on a new server and the picture decodes.
TEST(DecoderServer, APictureWhoseServerIsKilledMidDecodeStillDecodes) {
    const QByteArray slow = slowSVG(1500);
    ASSERT_TRUE(initWithData(smallTiff(), true));
    const int before = 0;
    ASSERT_TRUE(eventually([&] { return decodingProcesses() == before; }));
    const qint64 server = detail::decoderServerProcess();
    std::atomic<bool> done{false};
    ImagePtr image;
    std::thread decoding([&] {
        image = initWithData(slow, true);
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return decodingProcesses() > before || done; }));
    ASSERT_FALSE(done) << "decoded before its server could be killed";
    ASSERT_EQ(::kill(pid_t(server), SIGKILL), 0);
    {
        const HangBound bound("the decode run again", std::chrono::seconds(120));
        decoding.join();
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(bitmapImageRep(*image)->bitmap().pixelColor(5, 5), QColor(0, 255, 0));
    EXPECT_NE(detail::decoderServerProcess(), server);
}

// A decode asked for once decoding is cancelled, or once its thread's stop answers,
// leaves no process at work on it (one given the request is killed at once).
TEST(DecoderServer, AStopSetBeforeADecodeLeavesNoProcessWorking) {
    const QByteArray slow = slowSVG(8000);
    const int before = 0;
    ASSERT_TRUE(eventually([&] { return decodingProcesses() == before; }));
    // Sized ahead: the process that sized it waits for its decode meanwhile.
    const DecodingPlan plan = planDecoding(slow);
    ASSERT_TRUE(plan.isValid());
    for (const bool byThread : {false, true}) {
        SCOPED_TRACE(byThread ? "the thread's stop" : "cancelled");
        ImagePtr image;
        const auto started = std::chrono::steady_clock::now();
        {
            const HangBound bound("a stopped decode", std::chrono::seconds(60));
            if (byThread) {
                const ScopedDecodingStop stop([] { return true; });
                image = initWithData(slow, true, plan);
            } else {
                setImageDecodingCancelled(true);
                image = initWithData(slow, true, plan);
                setImageDecodingCancelled(false);
            }
        }
        EXPECT_FALSE(image);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
        EXPECT_TRUE(eventually([&] { return decodingProcesses() == before; }, std::chrono::seconds(2)))
            << decodingProcesses() - before << " processes left at work";
    }
}

}  // namespace decoder_server_test
