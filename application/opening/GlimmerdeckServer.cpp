#include "opening/GlimmerdeckServer.h"

#include "opening/MemoryUse.h"
#include "opening/OpenRequests.h"
#include "opening/PictureLoaders.h"

#include "platform/Log.h"
#include "platform/Url.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace glimmerdeck {

const QString GlimmerdeckServer::serviceName = QStringLiteral("org.glimmerdeck.Glimmerdeck");
const QString GlimmerdeckServer::objectPath = QStringLiteral("/org/glimmerdeck/Glimmerdeck");
const QString GlimmerdeckServer::interfaceName = QStringLiteral("org.glimmerdeck.Glimmerdeck");

GlimmerdeckServer::GlimmerdeckServer(OpenRequests& requests, PictureLoaders& loaders, std::function<void()> reopen)
    : _requests(requests), _loaders(loaders), _reopen(std::move(reopen)) {}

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

bool GlimmerdeckServer::admits() {
    const qsizetype waiting = _loaders.loadsWaiting();
    // What is still to open has not shown in the figures yet: it is reckoned in, with
    // this request, each at what a pinnet costs before its picture's size is known, and
    // the pictures already admitted at what their sizes declare.
    const qint64 pending = _loaders.pinnetsToOpen() + 1;
    const PictureAdmission& admission = _loaders.admission();
    const qint64 admitted = std::min(pending - 1, admission.reservedPictures());
    const MemoryUse memory = _memoryUse();
    const bool fits = fitsMemory(memory, (pending - admitted) * pendingPinnetBytes() + admission.reservedBytes());
    if (waiting < _waitingBound && fits) {
        _refusing = Refusing::No;
        return true;
    }
    const Refusing reason = fits ? Refusing::Waiting : Refusing::Memory;
    if (_refusing != reason) {
        if (reason == Refusing::Waiting)
            orvel::logFormat(u"%lld pictures wait to open: requests from other programs are refused until fewer wait",
                             qint64(waiting));
        else
            orvel::logFormat(u"Memory runs short (%lld MB mapped, %lld MB resident, %lld pictures to open): requests "
                             u"from other programs are refused until some is free",
                             memory.addressSpace / (1024 * 1024), memory.resident / (1024 * 1024), pending - 1);
        _refusing = reason;
    }
    return false;
}

bool GlimmerdeckServer::openURL(const QString& url, const QString& referrer, double interval) {
    const orvel::Url parsed = orvel::Url::fromString(url);
    if (parsed.isNull() || !admits()) return false;
    return _requests.loadFile(parsed.absoluteString(), referrer, parsed.isFileURL(), clampedInterval(interval),
                              QString(), false);
}

bool GlimmerdeckServer::openFiles(const QStringList& paths) {
    bool opened = true;
    for (const QString& path : paths) {
        if (!QDir::isAbsolutePath(path)) continue;
        if (!admits()) return false;
        opened = _requests.openDocument(path) && opened;
    }
    return opened;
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
        if (hasScheme(argument) && !QFileInfo::exists(argument))
            documents.append({true, argument});
        else
            documents.append({false, QFileInfo(argument).absoluteFilePath()});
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
            files.append(document.text);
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
