/*
 * Checks how opened files are noted in an XBEL list of recent documents, and how a history of URLs
 * is reordered when one is opened again. The list tests work in temporary folders: they note files
 * directly or through a RecentDocumentsWriter, then parse the result with readList and compare the
 * entries. Tests of refused lists compare the bytes or folder snapshots from before and after
 * instead. The captured log lines are shared state, so the test that reads them installs the sink
 * first and clears them under their lock for each case.
 */
#include "opening/RecentDocuments.h"
#include "settings/History.h"

#include "platform/Log.h"
#include "support/LogCapture.h"
#include "support/OffscreenApplication.h"
#include "support/PlantedLinks.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <thread>
#include <vector>
#include <mutex>

using namespace glimmerdeck;

namespace recent_documents_test {

// A valid list with one entry that Writer has used 4 times. Tests expect it to stay first with its
// count still 4 after other files are noted.
const char* const foreignList = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/u/letter.odt" added="2026-01-02T03:04:05Z" modified="2026-01-02T03:04:05Z" visited="2026-01-02T03:04:05Z">
    <info><metadata owner="http://freedesktop.org">
      <mime:mime-type type="application/vnd.oasis.opendocument.text"/>
      <bookmark:applications><bookmark:application name="Writer" exec="writer %u" modified="2026-01-02T03:04:05Z" count="4"/></bookmark:applications>
    </metadata></info>
  </bookmark>
</xbel>
)";

// One bookmark, reduced to what the tests compare. A name missing from counts reads as 0 through
// value(), so expecting 1 also proves that the application was recorded.
struct Entry {
    QString href, mimeType;
    QMap<QString, qint64> counts;  // application name: count
    QString modified;
};

// Gives the bookmarks in document order, which lets tests check positions. A file that does not
// open and one that is not well-formed XML both give an empty list, so callers assert the size
// before they index.
QList<Entry> readList(const QString& path) {
    QFile file(path);
    QDomDocument doc;
    QList<Entry> entries;
    // The true turns on namespace processing; without it the lookups by namespace below would
    // match nothing.
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file, true)) return entries;
    const QString bookmarkNs = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
    for (QDomElement b = doc.documentElement().firstChildElement(QStringLiteral("bookmark")); !b.isNull();
         b = b.nextSiblingElement(QStringLiteral("bookmark"))) {
        Entry e{b.attribute(QStringLiteral("href")), {}, {}, b.attribute(QStringLiteral("modified"))};
        // A missing info or metadata gives null elements, on which the later lookups are harmless:
        // the type stays empty and there are no counts.
        const QDomElement metadata = b.firstChildElement(QStringLiteral("info")).firstChildElement(QStringLiteral("metadata"));
        e.mimeType = metadata.elementsByTagNameNS(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"),
                                                  QStringLiteral("mime-type"))
                         .item(0)
                         .toElement()
                         .attribute(QStringLiteral("type"));
        // This searches at any depth, so the applications element in between needs no step of its
        // own.
        const QDomNodeList apps = metadata.elementsByTagNameNS(bookmarkNs, QStringLiteral("application"));
        for (int i = 0; i < apps.size(); ++i) {
            const QDomElement a = apps.item(i).toElement();
            // A missing or malformed count becomes 0, and a second element with the same name
            // would replace the first.
            e.counts.insert(a.attribute(QStringLiteral("name")), a.attribute(QStringLiteral("count")).toLongLong());
        }
        entries.append(e);
    }
    return entries;
}

TEST(RecentDocuments, NotesAFileOnceKeepingOtherProgramsEntries) {
    QTemporaryDir dir;
    // Nothing here makes the share folder, so the first note succeeds only if the list's parent
    // folder is made along with it.
    const QString list = dir.filePath(QStringLiteral("share/recently-used.xbel"));
    // The space and the # must be escaped in a URL, where a bare # would start a fragment. The
    // picture itself is never created, so image/png has to come from its name.
    const QString picture = dir.filePath(QStringLiteral("a b#1.png"));
    const QDateTime first = QDateTime::fromString(QStringLiteral("2026-12-14T10:00:00Z"), Qt::ISODate);

    // A new list, made user-only.
    ASSERT_TRUE(noteRecentDocument(picture, first, list));
    QList<Entry> entries = readList(list);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].href, QStringLiteral("file://") + QUrl::toPercentEncoding(picture, "/"));
    EXPECT_TRUE(entries[0].href.endsWith(QLatin1String("/a%20b%231.png")));
    EXPECT_EQ(entries[0].mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(entries[0].counts.value(QStringLiteral("org.glimmerdeck.Glimmerdeck")), 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(list).constData(), &st), 0);
    // The mask drops the file type bits; any right for the group or others fails the test.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another program's list: its entries stay, ours is added, then renewed.
    QFile file(list);
    // Truncating also discards the entry noted above, so the two notes that follow must count 2,
    // not 3.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(foreignList);
    file.close();
    ASSERT_TRUE(noteRecentDocument(picture, first, list));
    // The same file 60 seconds later renews its entry: still two bookmarks, with modified going
    // from 10:00:00 to 10:01:00.
    ASSERT_TRUE(noteRecentDocument(picture, first.addSecs(60), list));
    entries = readList(list);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].href, QStringLiteral("file:///home/u/letter.odt"));
    EXPECT_EQ(entries[0].counts.value(QStringLiteral("Writer")), 4);
    EXPECT_EQ(entries[1].counts.value(QStringLiteral("org.glimmerdeck.Glimmerdeck")), 2);
    EXPECT_EQ(entries[1].modified, QStringLiteral("2026-12-14T10:01:00.000Z"));
}

// What the writer hands over at once (a thousand pictures opened together) is noted in
// one write: each file once, in its order, each use counted, other programs' entries kept.
TEST(RecentDocuments, ABatchNotesEachFileOnceCountingEveryUse) {
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("recently-used.xbel"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(foreignList);
    file.close();
    const QString a = dir.filePath(QStringLiteral("a.png")), b = dir.filePath(QStringLiteral("b.jpg"));
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-14T10:00:00Z"), Qt::ISODate);
    // The file a comes three times and b once. The repeats raise a's count to 3 but do not move it
    // behind b.
    ASSERT_TRUE(noteRecentDocuments({a, b, a, a}, now, list));
    const QList<Entry> entries = readList(list);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].counts.value(QStringLiteral("Writer")), 4);
    EXPECT_TRUE(entries[1].href.endsWith(QLatin1String("/a.png")));
    EXPECT_EQ(entries[1].counts.value(QStringLiteral("org.glimmerdeck.Glimmerdeck")), 3);
    EXPECT_TRUE(entries[2].href.endsWith(QLatin1String("/b.jpg")));
    EXPECT_EQ(entries[2].mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(entries[2].counts.value(QStringLiteral("org.glimmerdeck.Glimmerdeck")), 1);
    // One empty path makes the call report failure, even with a usable path beside it.
    EXPECT_FALSE(noteRecentDocuments({a, QString()}, now, list));
}

TEST(RecentDocuments, TheWriterNotesOnItsWorkerInOrderOrHereWithoutOne) {
    // The application's workers start after its main thread has made Qt's own; without
    // that, the worker's Qt objects would make it Qt's main thread.
    fixtures::ensureOffscreenApplication();
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("recently-used.xbel"));
    const QStringList pictures{dir.filePath(QStringLiteral("1.png")), dir.filePath(QStringLiteral("2.png")),
                               dir.filePath(QStringLiteral("3.png"))};
    // Declared outside the block because the writer's callback refers to it. Each thread must be
    // joined before the vector goes, since destroying a joinable std::thread ends the program.
    std::vector<std::thread> workers;
    {
        RecentDocumentsWriter writer(
            [&workers](std::function<void()> work) {
                workers.emplace_back(std::move(work));
                return true;
            },
            list);
        for (const QString& picture : pictures) writer.note(picture);
        // Joining first makes sure the handed-over work has finished before idle() is asked and
        // the list is read.
        for (std::thread& worker : workers) worker.join();
        EXPECT_TRUE(writer.idle());
    }
    QList<Entry> entries = readList(list);
    ASSERT_EQ(entries.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(entries[i].href.endsWith(QStringLiteral("/%1.png").arg(i + 1))) << i;

    // No thread to be had: noted at once, here.
    RecentDocumentsWriter without([](std::function<void()>) { return false; }, list);
    // The callback answers false and drops the work, so note() must have written the entry by the
    // time it returns: the three from before and this one make 4.
    without.note(dir.filePath(QStringLiteral("4.png")));
    EXPECT_TRUE(without.idle());
    EXPECT_EQ(readList(list).size(), 4);
}

TEST(RecentDocuments, AListThatDoesNotReadBackIsLeftAlone) {
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("recently-used.xbel"));
    // The first content breaks off inside a tag and does not parse; the second is well-formed but
    // its root is not xbel. Both must survive byte for byte.
    for (const QByteArray& content : {QByteArray("<xbel><bookmark href="), QByteArray("<?xml version=\"1.0\"?><other/>")}) {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_FALSE(noteRecentDocument(dir.filePath(QStringLiteral("p.png")), QDateTime::currentDateTimeUtc(), list));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), content);
    }
}

// Whatever stands at the list's path that is no list of bookmarks (a pipe, a device, a
// folder, another program's file, directly or through a link) is neither read to its
// end nor replaced, and the log says, in one line, that the list was not updated.
TEST(RecentDocuments, WhatIsNoListAtItsPathIsLeftAloneAndSaidSo) {
    using testsupport::Planted;
    // One thing to put at the list's path. The outside folder is where links can lead, and plant
    // answers whether the setup worked, so a failed setup is not taken for a pass.
    struct Case {
        const char* what;
        std::function<bool(const QString& list, const QString& outside)> plant;
    };
    // Makes a plant function for one kind. The kind is captured by value because the returned
    // function outlives this call.
    auto planted = [](Planted kind) {
        return [kind](const QString& list, const QString& outside) { return testsupport::plant(kind, list, outside); };
    };
    const Case cases[] = {
        {"a link to a pipe", planted(Planted::LinkToPipe)},
        {"a pipe", planted(Planted::Pipe)},
        {"a link to a folder", planted(Planted::LinkToFolder)},
        {"a folder", planted(Planted::Folder)},
        {"a link that leads nowhere", planted(Planted::DanglingLink)},
        {"a link to another program's file", planted(Planted::LinkToFile)},
        {"a link to a device",
         [](const QString& list, const QString&) { return QFile::link(QStringLiteral("/dev/zero"), list); }},
    };
    orvel::setLogSink(testsupport::captureLog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir, outside;
        const QString list = dir.filePath(QStringLiteral("recently-used.xbel"));
        ASSERT_TRUE(c.plant(list, outside.path()));
        // Taken after planting and before noting. The inside snapshot would show a replaced list
        // or a leftover temporary file, the outside one a write that went through a link.
        const auto inside = testsupport::folderSnapshot(dir.path());
        const auto kept = testsupport::folderSnapshot(outside.path());
        {
            // The block releases the lock before the note below logs; held any longer, it would
            // stall a sink that takes the same lock.
            std::lock_guard guard(testsupport::logLock);
            testsupport::logged.clear();
        }
        EXPECT_FALSE(noteRecentDocument(dir.filePath(QStringLiteral("p.png")), QDateTime::currentDateTimeUtc(), list));
        EXPECT_EQ(testsupport::folderSnapshot(dir.path()), inside);
        EXPECT_EQ(testsupport::folderSnapshot(outside.path()), kept);
        std::lock_guard guard(testsupport::logLock);
        // Exactly one line is allowed, and it must name the list. On failure the captured lines
        // are printed to show what was logged.
        ASSERT_EQ(testsupport::logged.size(), 1) << testsupport::logged.join(u'\n').toStdString();
        EXPECT_TRUE(testsupport::logged.first().contains(list)) << testsupport::logged.first().toStdString();
    }
    orvel::setLogSink(nullptr);
}

// URLs and intervals are parallel lists, matched by index. Adding c gives c, a, b; adding b again
// moves it up, giving b, c, a, with 45 in place of 20; B differs in case and so becomes a fourth
// entry on top. The result is true for a new URL and false for one already held.
TEST(UrlHistory, AnURLOpenedAgainMovesToTheTopWithItsNewInterval) {
    History history({QStringLiteral("http://a/1"), QStringLiteral("http://b/2")}, {QVariant(10.0f), QVariant(20.0f)});
    EXPECT_TRUE(history.addURL(QStringLiteral("http://c/3"), 30));
    EXPECT_FALSE(history.addURL(QStringLiteral("http://b/2"), 45));
    EXPECT_TRUE(history.addURL(QStringLiteral("http://B/2"), 5));  // the text compared exactly
    EXPECT_EQ(history.URLs(), (QStringList{QStringLiteral("http://B/2"), QStringLiteral("http://b/2"),
                                           QStringLiteral("http://c/3"), QStringLiteral("http://a/1")}));
    QList<double> intervals;
    for (const QVariant& v : history.intervals()) intervals.append(v.toDouble());
    EXPECT_EQ(intervals, (QList<double>{5, 45, 30, 10}));
}

}  // namespace recent_documents_test
