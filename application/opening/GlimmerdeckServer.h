// The named service other processes call to open pictures: one object on the session
// bus under a dotted name made from "Glimmerdeck". `openURL` opens a URL as the
// application's own URL panel would; `openFiles` stands in for the desktop's
// open-document event, so a second launch of the program hands its files to the running
// one; `activate` stands in for a click on the Dock icon. The session bus admits only
// the user's own processes.
#pragma once

#include "opening/MemoryUse.h"
#include "pinnet/PinnetState.h"

#include "platform/SerialQueue.h"

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <optional>

namespace glimmerdeck {

class OpenRequests;
class PictureLoaders;

class GlimmerdeckServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.glimmerdeck.Glimmerdeck")
public:
    static const QString serviceName;
    static const QString objectPath;
    static const QString interfaceName;
    // How long a caller waits for the running instance.
    static constexpr int callTimeout = 1000;

    // Opens through the requests, bounded by the loaders' waiting line; `reopen` is what
    // clicking the Dock icon does.
    GlimmerdeckServer(OpenRequests& requests, PictureLoaders& loaders, std::function<void()> reopen);
    ~GlimmerdeckServer() override;

    // Takes the name on the session bus; false when there is no bus or the name is taken,
    // and the application then runs without its server.
    bool registerOnSessionBus();
    bool isRegistered() const { return _registered; }

    // The interval another process asked for as a single-precision number of seconds from
    // 0 to 9999; NaN counts as 0.
    static double clampedInterval(double interval);

    // Texts no request needs are refused before anything is done with them: a path the
    // system takes has fewer than PATH_MAX bytes, so fewer units (each is a byte at least
    // in the file system's encoding); a URL or referrer is bounded as the loaders bound
    // locations (a file path of PATH_MAX bytes, every one escaped, fits).
    static constexpr qsizetype maxPathLength = PATH_MAX - 1;
    static constexpr qsizetype maxURLLength = MaxStateURLLength;

    // Other processes may fill the loaders' waiting line only this far, and only while
    // what waits to open fits in memory (MemoryUse.h); beyond either their requests are
    // refused (false). Each call is admitted once, its paths in their order as far as
    // they fit. A log line says so when refusals begin, and again when their cause
    // changes or when they begin anew after this long without one.
    static constexpr qsizetype defaultWaitingBound = 1000;
    static constexpr double refusalQuietSeconds = 10;
    qsizetype waitingBound() const { return _waitingBound; }
    void setWaitingBound(qsizetype bound) { _waitingBound = bound; }
    // Tests: the memory figures the bound reads, and the clock of the quiet spell (seconds).
    void setMemoryUse(std::function<MemoryUse()> figures) { _memoryUse = std::move(figures); }
    void setClock(std::function<double()> clock) { _clock = std::move(clock); }

    // Whether every request taken has been handed to the loaders.
    bool idle() const;

public slots:
    // False for an empty text or one that is not a URL, when too many requests wait
    // already, or when no loader thread could be made; otherwise the URL opens (a file
    // URL as a local picture) and the answer is true, whatever the loading brings.
    Q_SCRIPTABLE bool openURL(const QString& url, const QString& referrer, double interval);
    // Each path opens as a document given to the application; relative paths, which
    // would name files of the caller's folder, are left out. A path may come as a file
    // URL instead, as a name that is not UTF-8 must: the bus carries text as UTF-8 alone,
    // and the URL's escapes keep the name's bytes. False when a path was
    // refused (too long, or too many requests waiting) or its loader could not start.
    // The paths are handed to the loaders on a worker, and the call is answered once
    // they all are; a URL asked for meanwhile waits its turn behind them.
    Q_SCRIPTABLE bool openFiles(const QStringList& paths);
    // Brings the application back: hidden windows and a hidden menu bar show again, and
    // the next tick activates it. Opening a URL does not.
    Q_SCRIPTABLE void activate();

private:
    struct Request;
    using RequestPtr = std::shared_ptr<Request>;
    // How many of `asked` more requests may join the loaders' waiting line, read once;
    // logs a refusal of the rest.
    qsizetype admitted(qsizetype asked);
    enum class Refusing { No, Waiting, Memory };
    // `shortage` says what is full when memory is the cause (memoryShortage).
    void noteRefusal(Refusing cause, qsizetype waiting, const QString& shortage);
    // Whether requests are still being handed over, so that a new one waits its turn.
    bool handingOver() const;
    // Hands a request over: a bus call's on the worker, answered when it is served;
    // another caller's at once, on its thread. The answer for a caller of the latter.
    bool handOver(RequestPtr request);
    // Hands the request's documents to the loaders from where it stopped. A saved state
    // replaces the open pinnets on the main thread: `aside` sends it there and answers
    // false, and the main thread goes on with the rest once it is done.
    bool serve(const RequestPtr& request, bool aside);
    void answer(const Request& request);

    OpenRequests& _requests;
    PictureLoaders& _loaders;
    std::function<void()> _reopen;
    bool _registered = false;
    qsizetype _waitingBound = defaultWaitingBound;
    std::function<MemoryUse()> _memoryUse = currentMemoryUse;
    std::function<double()> _clock;
    Refusing _refusing = Refusing::No;
    std::optional<double> _lastRefusal;

    // Documents and URLs taken but not handed to the loaders yet: they count as waiting.
    std::atomic<qsizetype> _handing{0};
    // The bus calls' requests, served by a worker (here when no thread can be made); busy
    // also while the main thread opens a saved state of one. Last: its worker uses the rest.
    orvel::SerialQueue<RequestPtr> _queue;
};

// What the command line names, in the order given: files (absolute paths) and URLs
// (text with a scheme that names no existing file). The arguments are the documents
// alone, the options already taken out.
struct CommandLineDocument {
    bool isURL = false;
    QString text;
    friend bool operator==(const CommandLineDocument&, const CommandLineDocument&) = default;
};
using CommandLineDocuments = QList<CommandLineDocument>;
CommandLineDocuments commandLineDocuments(const QStringList& arguments);

// Whether another instance serves the name on the session bus.
bool isServerRunning();
// A second launch hands its documents (if any) to the running instance, in their order,
// and then activates it, as opening a document from the desktop does: they are accepted,
// or the instance refused one (a URL it could not read), or it did not answer within the
// time-out.
enum class HandOver { Accepted, Refused, NoAnswer };
HandOver handToRunningInstance(const CommandLineDocuments& documents);

}  // namespace glimmerdeck
