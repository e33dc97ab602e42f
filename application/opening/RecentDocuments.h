// The desktop's list of recently used documents: the shared bookmark file
// "recently-used.xbel" in the user's data folder, which file choosers and launchers read.
#pragma once

#include <QDateTime>
#include <QString>

namespace glimmerdeck {

// Where the list lives.
QString recentDocumentsPath();

// Notes the local file as used now by this application: a new entry, or the
// application's count and times renewed on the file's entry. Other entries are kept. The
// application is named by its desktop entry and the executable that runs.
// False when the list could not be read back or written.
bool noteRecentDocument(const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc(),
                        const QString& listPath = recentDocumentsPath());

}  // namespace glimmerdeck
