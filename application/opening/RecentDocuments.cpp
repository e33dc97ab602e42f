#include "opening/RecentDocuments.h"

#include "opening/GlimmerdeckServer.h"

#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/RegularFiles.h"
#include "text/StandardFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QUrl>

namespace glimmerdeck {

namespace {

const QString BookmarkNamespace = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString MimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString MetadataOwner = QStringLiteral("http://freedesktop.org");
// The desktop entry is named after the application's bus name, read when used: a copy
// made at start-up may be made before the name itself.
const QString& applicationName() { return GlimmerdeckServer::serviceName; }
// Other programs write the list too; one that grew past this is left alone.
constexpr qint64 MaxListBytes = 16 * 1024 * 1024;

// The list is left as it is, and the log says why the file was not added to it.
bool listNotUpdated(const QString& listPath, const char16_t* why) {
    orvel::logFormat(u"Recently used list not updated: %@ %@", orvel::loggableText(listPath), QString::fromUtf16(why));
    return false;
}

QString timeStamp(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

QDomElement childElement(const QDomElement& parent, const QString& ns, const QString& localName) {
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // An element made here without a namespace has no local name, only its tag name.
        const QString name = ns.isEmpty() && e.localName().isEmpty() ? e.tagName() : e.localName();
        if (name == localName && e.namespaceURI() == ns) return e;
    }
    return {};
}

QDomElement ensureChild(QDomDocument& doc, QDomElement parent, const QString& ns, const QString& qualifiedName) {
    const QString localName = qualifiedName.section(u':', -1);
    QDomElement e = childElement(parent, ns, localName);
    if (e.isNull()) {
        e = ns.isEmpty() ? doc.createElement(qualifiedName) : doc.createElementNS(ns, qualifiedName);
        parent.appendChild(e);
    }
    return e;
}

// Notes one file in the list read: its entry, found by its address among the entries
// (those noted in this batch included), made or renewed.
void noteInList(QDomDocument& doc, QDomElement& root, QHash<QString, QDomElement>& bookmarks, const QString& path,
                const QString& stamp) {
    const QString href = QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
    QDomElement& bookmark = bookmarks[href];
    if (bookmark.isNull()) {
        bookmark = doc.createElement(QStringLiteral("bookmark"));
        bookmark.setAttribute(QStringLiteral("href"), href);
        bookmark.setAttribute(QStringLiteral("added"), stamp);
        root.appendChild(bookmark);
    }
    bookmark.setAttribute(QStringLiteral("modified"), stamp);
    bookmark.setAttribute(QStringLiteral("visited"), stamp);

    QDomElement info = ensureChild(doc, bookmark, QString(), QStringLiteral("info"));
    QDomElement metadata;
    for (QDomElement e = info.firstChildElement(QStringLiteral("metadata")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("metadata"))) {
        if (e.attribute(QStringLiteral("owner")) == MetadataOwner) metadata = e;
    }
    if (metadata.isNull()) {
        metadata = doc.createElement(QStringLiteral("metadata"));
        metadata.setAttribute(QStringLiteral("owner"), MetadataOwner);
        info.appendChild(metadata);
    }
    QDomElement mime = ensureChild(doc, metadata, MimeNamespace, QStringLiteral("mime:mime-type"));
    mime.setAttribute(QStringLiteral("type"), QMimeDatabase().mimeTypeForFile(path).name());
    QDomElement applications = ensureChild(doc, metadata, BookmarkNamespace, QStringLiteral("bookmark:applications"));
    QDomElement application;
    for (QDomElement e = applications.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.localName() == QLatin1String("application") && e.attribute(QStringLiteral("name")) == applicationName())
            application = e;
    }
    if (application.isNull()) {
        application = doc.createElementNS(BookmarkNamespace, QStringLiteral("bookmark:application"));
        application.setAttribute(QStringLiteral("name"), applicationName());
        // The executable that runs, so the entry starts it also where it is on no PATH.
        const QString executable =
            QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QStringLiteral("glimmerdeck");
        application.setAttribute(QStringLiteral("exec"), u'\'' + executable + QStringLiteral(" %u'"));
        application.setAttribute(QStringLiteral("count"), 0);
        applications.appendChild(application);
    }
    application.setAttribute(QStringLiteral("modified"), stamp);
    application.setAttribute(QStringLiteral("count"), application.attribute(QStringLiteral("count")).toLongLong() + 1);
}

}  // namespace

QString recentDocumentsPath() { return orvel::pathInLibraryDirectory(u"recently-used.xbel"); }

bool noteRecentDocuments(const QStringList& paths, const QDateTime& now, const QString& listPath) {
    if (listPath.isEmpty() || paths.isEmpty() || paths.contains(QString())) return false;
    QDomDocument doc;
    QFile existing;
    if (QFileInfo::exists(listPath)) {
        // Another program's pipe or device in its place is neither read nor replaced.
        if (!orvel::openRegularFile(listPath, existing)) return listNotUpdated(listPath, u"is no regular file");
        if (existing.size() > MaxListBytes) return listNotUpdated(listPath, u"is larger than 16 MB");
        // A list that does not read back is another program's to mend, not ours to replace.
        if (!doc.setContent(&existing, true)) return listNotUpdated(listPath, u"does not read as a bookmark list");
        existing.close();
    }
    QDomElement root = doc.documentElement();
    if (root.isNull()) {
        doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                        QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        root = doc.createElement(QStringLiteral("xbel"));
        root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        root.setAttribute(QStringLiteral("xmlns:bookmark"), BookmarkNamespace);
        root.setAttribute(QStringLiteral("xmlns:mime"), MimeNamespace);
        doc.appendChild(root);
    } else if (root.tagName() != QLatin1String("xbel")) {
        return listNotUpdated(listPath, u"does not read as a bookmark list");
    }

    // Each entry is found by its address once for the whole batch, and the list is
    // written once: opening a thousand pictures costs a write, not a thousand writes of a
    // growing list.
    QHash<QString, QDomElement> bookmarks;
    for (QDomElement e = root.firstChildElement(QStringLiteral("bookmark")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("bookmark"))) {
        const QString href = e.attribute(QStringLiteral("href"));
        if (!bookmarks.contains(href)) bookmarks.insert(href, e);
    }
    const QString stamp = timeStamp(now);
    for (const QString& path : paths) noteInList(doc, root, bookmarks, path, stamp);

    // The list names the user's files: it is the user's alone, and replaced whole.
    QDir().mkpath(QFileInfo(listPath).absolutePath());
    return orvel::writeDataToFile(doc.toByteArray(2), listPath, true, true);
}

bool noteRecentDocument(const QString& path, const QDateTime& now, const QString& listPath) {
    return noteRecentDocuments({path}, now, listPath);
}

RecentDocumentsWriter::RecentDocumentsWriter(Starter start, QString listPath)
    : _listPath(std::move(listPath)),
      _queue(
          std::move(start),
          [this](std::vector<QString>& paths) {
              noteRecentDocuments(QStringList(paths.begin(), paths.end()), QDateTime::currentDateTimeUtc(),
                                  _listPath.isNull() ? recentDocumentsPath() : _listPath);
              return true;
          },
          orvel::SerialQueue<QString>::Take::All, orvel::SerialQueueBase::AtExit::Finish,
          [](const QString&) {
              return orvel::localizedString(QStringLiteral("Finishing writing the list of recently used documents…"));
          }) {}

}  // namespace glimmerdeck
