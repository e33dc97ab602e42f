#include "opening/GlimmerdeckServer.h"

#include "opening/MemoryUse.h"
#include "opening/OpenRequests.h"
#include "opening/PictureLoaders.h"

#include "files-urls/FilePaths.h"
#include "platform/FileNames.h"
#include "platform/Log.h"
#include "platform/SteadyClock.h"
#include "platform/Url.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>

#include <cmath>

namespace glimmerdeck {

const QString GlimmerdeckServer::serviceName = QStringLiteral("org.glimmerdeck.Glimmerdeck");
const QString GlimmerdeckServer::objectPath = QStringLiteral("/org/glimmerdeck/Glimmerdeck");
const QString GlimmerdeckServer::interfaceName = QStringLiteral("org.glimmerdeck.Glimmerdeck");

GlimmerdeckServer::GlimmerdeckServer(OpenRequests& requests, PictureLoaders& loaders, std::function<void()> reopen)
    : _requests(requests), _loaders(loaders), _reopen(std::move(reopen)), _clock(orvel::steadySeconds),
      _queue([this](std::function<void()> work) { return _loaders.detachWorker(std::move(work)); },
             [this](std::vector<RequestPtr>& taken) {
                 if (!serve(taken.front(), true)) return false;
                 answer(*taken.front());
                 return true;
             }) {}

GlimmerdeckServer::~GlimmerdeckServer() {
    if (!_registered) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName);
    bus.unregisterObject(objectPath);
}

bool GlimmerdeckServer::registerOnSessionBus() {
    if (_registered) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots)) return false;
    // The name is not queued for: a second instance that could not take it runs alone.
    if (!bus.registerService(serviceName)) {
        bus.unregisterObject(objectPath);
        return false;
    }
    _registered = true;
    return true;
}

double GlimmerdeckServer::clampedInterval(double interval) {
    // Clamped before narrowing, so no value is out of the single-precision range.
    if (std::isnan(interval) || interval < 0) interval = 0;
    if (interval > 9999) interval = 9999;
    return double(float(interval));
}

// A request of another program, taken on the main thread and handed to the loaders in
// its turn: its documents or its URL, the next document to hand over, the close-alls seen
// when it was taken (one since drops what is left, as it drops the loads before it), the
// answer so far and the bus call to answer once it is handed over.
struct GlimmerdeckServer::Request {
    QStringList paths;
    std::optional<orvel::Url> url;
    QString referrer;
    double interval = 0;
    qsizetype next = 0;
    quint64 stopCount = 0;
    bool opened = true;
    struct Call {
        QDBusConnection connection;
        QDBusMessage message;
    };
    std::optional<Call> call;
};

qsizetype GlimmerdeckServer::admitted(qsizetype asked) {
    if (asked <= 0) return 0;
    const qsizetype handing = _handing.load();
    const qsizetype waiting = _loaders.loadsWaiting() + handing;
    // What is still to open has not shown in the figures yet: it is reckoned in, with
    // these requests, each at what a pinnet costs before its picture's size is known, and
    // the pictures already admitted at what their sizes declare.
    const qint64 toOpen = _loaders.pinnetsToOpen() + handing;
    const PictureAdmission& admission = _loaders.admission();
    const qint64 unsized = toOpen - std::min(toOpen, admission.reservedPictures());
    const qint64 reserved = admission.reservedBytes();
    const MemoryUse memory = _memoryUse();
    const auto reckoned = [&](qint64 more) { return (unsized + more) * pendingPinnetBytes() + reserved; };
    const auto fit = [&](qint64 more) { return fitsMemory(memory, reckoned(more)); };
    const qsizetype room = std::clamp<qsizetype>(_waitingBound - waiting, 0, asked);
    // The most of them that fit: more never fit where fewer do not.
    qsizetype taken = 0;
    for (qsizetype most = room; taken < most;) {
        const qsizetype middle = taken + (most - taken + 1) / 2;
        if (fit(middle))
            taken = middle;
        else
            most = middle - 1;
    }
    if (taken < room)
        noteRefusal(Refusing::Memory, waiting, memoryShortage(memory, reckoned(taken + 1), toOpen + taken + 1));
    else if (taken < asked)
        noteRefusal(Refusing::Waiting, waiting, QString());
    return taken;
}

void GlimmerdeckServer::noteRefusal(Refusing cause, qsizetype waiting, const QString& shortage) {
    // Requests that come in a burst are taken and refused by turns as what waits opens:
    // one cause is told once while its refusals go on.
    const double now = _clock();
    const bool anew = !_lastRefusal || now - *_lastRefusal >= refusalQuietSeconds;
    _lastRefusal = now;
    if (cause == _refusing && !anew) return;
    _refusing = cause;
    if (cause == Refusing::Waiting)
        orvel::logFormat(u"%lld pictures wait to open: requests from other programs are refused until fewer wait",
                         qint64(waiting));
    else
        orvel::logFormat(u"%@: requests from other programs are refused until there is room", shortage);
}

bool GlimmerdeckServer::openURL(const QString& url, const QString& referrer, double interval) {
    // Before anything is done with them.
    if (url.size() > maxURLLength || referrer.size() > maxURLLength) return false;
    const orvel::Url parsed = orvel::Url::fromString(url);
    if (parsed.isNull() || admitted(1) < 1) return false;
    auto request = std::make_shared<Request>();
    request->url = parsed;
    request->referrer = referrer;
    request->interval = clampedInterval(interval);
    // Opened at once unless documents asked for before it are still being handed over.
    if (handingOver() && calledFromDBus()) return handOver(std::move(request));
    return _requests.loadFile(parsed.absoluteString(), referrer, parsed.isFileURL(), request->interval, QString(),
                              false);
}

bool GlimmerdeckServer::openFiles(const QStringList& paths) {
    auto request = std::make_shared<Request>();
    for (const QString& text : paths) {
        // A name that is not UTF-8 cannot travel as text on the bus: it comes as a file
        // URL, its bytes escaped.
        QString path = text;
        if (text.size() <= maxURLLength && text.startsWith(u"file:", Qt::CaseInsensitive)) {
            const orvel::Url url = orvel::Url::fromString(text);
            path = url.isFileURL() ? url.path() : QString();
        }
        // A text no path can be is refused before anything is done with it.
        if (path.size() > maxPathLength)
            request->opened = false;
        else if (QDir::isAbsolutePath(path))
            request->paths.append(path);
    }
    // Once for the whole call, however many paths it brings.
    const qsizetype taken = admitted(request->paths.size());
    if (taken < request->paths.size()) {
        request->opened = false;
        request->paths.resize(taken);
    }
    if (request->paths.isEmpty()) return request->opened;
    return handOver(std::move(request));
}

bool GlimmerdeckServer::handOver(RequestPtr request) {
    request->stopCount = _loaders.stopCount();
    const qsizetype count = request->url ? 1 : request->paths.size();
    if (!calledFromDBus()) {
        serve(request, false);
        return request->opened;
    }
    // The main thread only took the call: a worker hands its documents to the loaders
    // and answers it then.
    setDelayedReply(true);
    request->call = Request::Call{connection(), message()};
    _handing += count;
    _queue.push(std::move(request));
    return true;
}

bool GlimmerdeckServer::handingOver() const { return !_queue.idle(); }

bool GlimmerdeckServer::idle() const { return !handingOver(); }

bool GlimmerdeckServer::serve(const RequestPtr& request, bool aside) {
    Request& r = *request;
    const bool counted = r.call.has_value();
    // A close-all (or quitting) since the call drops what it has not handed over yet, as
    // it drops the loads asked for before it.
    if (r.url) {
        if (!_loaders.stoppedSince(r.stopCount))
            r.opened = _requests.loadFile(r.url->absoluteString(), r.referrer, r.url->isFileURL(), r.interval,
                                          QString(), false);
        if (counted) --_handing;
        return true;
    }
    while (r.next < r.paths.size()) {
        const QString path = r.paths[r.next++];
        if (aside && !_loaders.stoppedSince(r.stopCount) && OpenRequests::isSavedState(path)) {
            QMetaObject::invokeMethod(
                this,
                [this, request, path] {
                    if (!_loaders.stoppedSince(request->stopCount)) {
                        _requests.openDocument(path);
                        // Its own close-all stops what was asked before it, not what follows.
                        request->stopCount = _loaders.stopCount();
                    }
                    --_handing;
                    _queue.resume(request);
                },
                Qt::QueuedConnection);
            return false;
        }
        if (!_loaders.stoppedSince(r.stopCount)) r.opened = _requests.openDocument(path) && r.opened;
        if (counted) --_handing;
    }
    return true;
}

void GlimmerdeckServer::answer(const Request& request) {
    if (request.call) request.call->connection.send(request.call->message.createReply(request.opened));
}

void GlimmerdeckServer::activate() {
    if (_reopen) _reopen();
}

namespace {

// A URL scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool hasScheme(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon < 1 || !text.at(0).isLetter() || text.at(0).unicode() > 0x7f) return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'+' || c == u'-' || c == u'.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

CommandLineDocuments commandLineDocuments(const QStringList& arguments) {
    CommandLineDocuments documents;
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) continue;
        if (hasScheme(argument) && !orvel::fileExistsAtPath(argument, true))
            documents.append({true, argument});
        else  // made absolute as text: Qt's file classes would lose a name that is not UTF-8
            documents.append({false, QDir::cleanPath(QDir::isAbsolutePath(argument)
                                                          ? argument
                                                          : QDir::currentPath() + u'/' + argument)});
    }
    return documents;
}

bool isServerRunning() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(GlimmerdeckServer::serviceName);
    return reply.isValid() && reply.value();
}

HandOver handToRunningInstance(const CommandLineDocuments& documents) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return HandOver::NoAnswer;
    HandOver result = HandOver::Accepted;
    auto call = [&](const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(GlimmerdeckServer::serviceName,
                                                              GlimmerdeckServer::objectPath,
                                                              GlimmerdeckServer::interfaceName, method);
        message.setArguments(arguments);
        const QDBusMessage reply = bus.call(message, QDBus::Block, GlimmerdeckServer::callTimeout);
        if (reply.type() != QDBusMessage::ReplyMessage)
            result = HandOver::NoAnswer;
        else if (result == HandOver::Accepted && !reply.arguments().isEmpty() && !reply.arguments().value(0).toBool())
            result = HandOver::Refused;  // a method that answers whether it opened what it was given
    };
    // Files in a row go in one call; a URL between them keeps its place.
    QStringList files;
    for (const CommandLineDocument& document : documents) {
        if (!document.isURL) {
            // A name that is not UTF-8 goes as a file URL, which keeps its bytes.
            files.append(orvel::holdsUndecodedBytes(document.text)
                             ? orvel::Url::fileURLWithPath(document.text).absoluteString()
                             : document.text);
            continue;
        }
        if (!files.isEmpty()) call(QStringLiteral("openFiles"), {std::exchange(files, {})});
        call(QStringLiteral("openURL"), {document.text, QString(), 0.0});
    }
    if (!files.isEmpty()) call(QStringLiteral("openFiles"), {files});
    call(QStringLiteral("activate"), {});
    return result;
}

}  // namespace glimmerdeck
