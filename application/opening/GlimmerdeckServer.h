// The named service other processes call to open pictures: one object on the session
// bus under a dotted name made from "Glimmerdeck". `openURL` opens a URL as the
// application's own URL panel would; `openFiles` stands in for the desktop's
// open-document event, so a second launch of the program hands its files to the running
// one; `activate` stands in for a click on the Dock icon. The session bus admits only
// the user's own processes.
#pragma once

#include "opening/MemoryUse.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace glimmerdeck {

class OpenRequests;
class PictureLoaders;

class GlimmerdeckServer : public QObject {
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

    // Other processes may fill the loaders' waiting line only this far, and only while
    // what waits to open fits in memory (MemoryUse.h); beyond either their requests are
    // refused (false) and a log line says so once per burst.
    static constexpr qsizetype defaultWaitingBound = 1000;
    qsizetype waitingBound() const { return _waitingBound; }
    void setWaitingBound(qsizetype bound) { _waitingBound = bound; }
    // Tests: the memory figures the bound reads.
    void setMemoryUse(std::function<MemoryUse()> figures) { _memoryUse = std::move(figures); }

public slots:
    // False for an empty text or one that is not a URL, when too many requests wait
    // already, or when no loader thread could be made; otherwise the URL opens (a file
    // URL as a local picture) and the answer is true, whatever the loading brings.
    Q_SCRIPTABLE bool openURL(const QString& url, const QString& referrer, double interval);
    // Each path opens as a document given to the application; relative paths, which
    // would name files of the caller's folder, are left out. False when a path was
    // refused (too many requests waiting) or its loader could not start.
    Q_SCRIPTABLE bool openFiles(const QStringList& paths);
    // Brings the application back: hidden windows and a hidden menu bar show again, and
    // the next tick activates it. Opening a URL does not.
    Q_SCRIPTABLE void activate();

private:
    // Whether another request may join the loaders' waiting line; logs the first refusal
    // of a burst.
    bool admits();

    OpenRequests& _requests;
    PictureLoaders& _loaders;
    std::function<void()> _reopen;
    bool _registered = false;
    qsizetype _waitingBound = defaultWaitingBound;
    std::function<MemoryUse()> _memoryUse = currentMemoryUse;
    enum class Refusing { No, Waiting, Memory };
    Refusing _refusing = Refusing::No;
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
