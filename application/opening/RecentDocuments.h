// The desktop's list of recently used documents: the shared bookmark file
// "recently-used.xbel" in the user's data folder, which file choosers and launchers read.
#pragma once

#include "platform/SerialQueue.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace glimmerdeck {

// Where the list lives.
QString recentDocumentsPath();

// Notes the local file as used now by this application: a new entry, or the
// application's count and times renewed on the file's entry. Other entries are kept. The
// application is named by its desktop entry and the executable that runs.
// False when the list could not be read back or written.
bool noteRecentDocument(const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc(),
                        const QString& listPath = recentDocumentsPath());
// The same for several files in their order, in one read and one write of the list.
bool noteRecentDocuments(const QStringList& paths, const QDateTime& now = QDateTime::currentDateTimeUtc(),
                         const QString& listPath = recentDocumentsPath());

// Notes documents on a worker thread, in the order given, those handed over while it
// writes in its next write: the list is written whole and synced to the disk, which on a
// busy disk takes long, and no window waits for it. Quitting waits for what was handed
// over (orvel::SerialQueueBase::waitForFinishAtExit). Any thread.
class RecentDocumentsWriter {
public:
    // `start` runs the function on a worker thread; false when it could not, and the
    // documents are then noted on the calling thread. The list is at `listPath`, or where
    // recentDocumentsPath() says at each write when it is null.
    using Starter = orvel::SerialQueueBase::Starter;
    explicit RecentDocumentsWriter(Starter start, QString listPath = QString());

    void note(const QString& path) { _queue.push(path); }
    // Whether every document handed over has been noted.
    bool idle() const { return _queue.idle(); }

private:
    const QString _listPath;
    orvel::SerialQueue<QString> _queue;
};

}  // namespace glimmerdeck
