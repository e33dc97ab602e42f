#include "files-urls/ZipArchives.h"

#include "FileTestSupport.h"
#include "support/ChildDeadline.h"
#include "support/PlantedLinks.h"

#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

#include <utility>
#include <vector>

using namespace orvel;

namespace {

// The entry names of a zip, read from its central directory here rather than by the
// archive library: stored as UTF-8, and marked so (general-purpose bit 11) when they
// are not plain ASCII. A name so stored but not marked comes back with a "?" in front.
QStringList entryNames(const QString& zip) {
    QFile file(zip);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    auto u16 = [&](qsizetype at) { return at + 2 <= data.size() ? qFromLittleEndian<quint16>(data.constData() + at) : 0; };
    auto u32 = [&](qsizetype at) { return at + 4 <= data.size() ? qFromLittleEndian<quint32>(data.constData() + at) : 0; };
    const qsizetype end = data.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0) return {};
    QStringList names;
    qsizetype at = u32(end + 16);
    for (int n = u16(end + 10); n > 0 && u32(at) == 0x02014b50; --n) {
        const quint16 flags = u16(at + 8), nameLength = u16(at + 28);
        const QByteArray name = data.mid(at + 46, nameLength);
        bool ascii = true;
        for (char ch : name) ascii = ascii && uchar(ch) < 0x80;
        names.append((ascii || (flags & 0x800) ? "" : "?") + QString::fromUtf8(name));
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    names.sort();
    return names;
}

struct ZipEntry {
    QByteArray name;
    QByteArray contents;
    QByteArray symlink;  // a link entry when set
};

// A zip as an attacker could write it: names are taken as they are.
void writeZip(const QString& zip, const std::vector<ZipEntry>& entries) {
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(zip).constData()), ARCHIVE_OK);
    for (const ZipEntry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        if (!e.symlink.isEmpty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.symlink.constData());
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.contents.size());
        }
        archive_entry_set_perm(entry, 0644);
        archive_write_header(a, entry);
        if (e.symlink.isEmpty()) archive_write_data(a, e.contents.constData(), size_t(e.contents.size()));
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

class ZipArchivesTest : public testsupport::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        write("tree/a.txt", "alpha");
        write("tree/sub/b.txt", "beta");
        write("tree/été.txt", "summer");
        link("a.txt", "tree/link");
        folder("tree/empty");
    }
};

TEST_F(ZipArchivesTest, AFolderWithAndWithoutItsParent) {
    const struct {
        bool keepParent;
        QString prefix;  // of every entry, and of the unpacked tree
    } cases[] = {{true, "tree/"}, {false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keepParent);
        const QString zip = path(c.keepParent ? "kept.zip" : "flat.zip");
        ASSERT_TRUE(compressFileAtPath(path("tree"), zip, c.keepParent));
        QStringList expected{"a.txt", "empty/", "link", "sub/", "sub/b.txt", "été.txt"};
        for (QString& name : expected) name.prepend(c.prefix);
        if (c.keepParent) expected.append("tree/");
        EXPECT_EQ(entryNames(zip), sorted(expected));

        const QString out = path(c.keepParent ? "outKept" : "outFlat");
        ASSERT_TRUE(decompressFileAtPath(zip, out));
        const QString unpacked = out + (c.keepParent ? "/tree" : "");
        EXPECT_EQ(read(unpacked + "/a.txt"), "alpha");
        EXPECT_EQ(read(unpacked + "/sub/b.txt"), "beta");
        EXPECT_EQ(read(unpacked + "/été.txt"), "summer");
        EXPECT_TRUE(QFileInfo(unpacked + "/empty").isDir());
        EXPECT_EQ(QFile::symLinkTarget(unpacked + "/link"), unpacked + "/a.txt");
        EXPECT_TRUE(QFileInfo(unpacked + "/link").isSymLink());
    }
}

TEST_F(ZipArchivesTest, ASingleFileKeepsItsName) {
    ASSERT_TRUE(compressFileAtPath(path("tree/a.txt"), path("one.zip")));
    EXPECT_EQ(entryNames(path("one.zip")), QStringList("a.txt"));
    // The archive takes the place of what was at its path.
    ASSERT_TRUE(compressFileAtPath(path("tree/sub/b.txt"), path("one.zip")));
    EXPECT_EQ(entryNames(path("one.zip")), QStringList("b.txt"));
}

// The item named is taken as what it leads to, a link to a file as much as a link to a
// folder: the archive holds the file or the folder under the link's name. Links inside
// a folder stay links.
TEST_F(ZipArchivesTest, ALinkNamedAsTheSourceIsFollowed) {
    link("tree", "treeLink");
    const struct {
        const char* source;
        QStringList entries;
        const char* file;  // unpacked, with its contents
        const char* contents;
    } cases[] = {
        {"tree/link", {"link"}, "link", "alpha"},
        {"treeLink", {"treeLink/", "treeLink/a.txt", "treeLink/empty/", "treeLink/link", "treeLink/sub/",
                      "treeLink/sub/b.txt", "treeLink/été.txt"}, "treeLink/sub/b.txt", "beta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const QString zip = path("linked.zip"), out = path("linkedOut");
        QDir(out).removeRecursively();
        ASSERT_TRUE(compressFileAtPath(path(c.source), zip, true));
        EXPECT_EQ(entryNames(zip), sorted(c.entries));
        ASSERT_TRUE(decompressFileAtPath(zip, out));
        EXPECT_EQ(read(out + u'/' + c.file), c.contents);
        EXPECT_FALSE(QFileInfo(out + u'/' + c.file).isSymLink());
    }
    EXPECT_TRUE(QFileInfo(path("linkedOut/treeLink/link")).isSymLink());
}

// An archive is read from a regular file only: a pipe in its place (whose open would
// wait for a writer) or a device is no archive, at once. Run in a child, which a hang
// fails.
TEST_F(ZipArchivesTest, OnlyARegularFileIsUnpacked) {
    using testsupport::Planted;
    for (const Planted planted : {Planted::Pipe, Planted::LinkToPipe, Planted::LinkToDevice}) {
        SCOPED_TRACE(describe(planted));
        QTemporaryDir outside;
        const QString zip = path("planted.zip");
        QFile::remove(zip);
        ASSERT_TRUE(testsupport::plant(planted, zip, outside.path()));
        const std::optional<QByteArray> answer = testsupport::answerInChild(
            [&] { return QByteArray(decompressFileAtPath(zip, path("plantedOut")) ? "yes" : "no"); });
        ASSERT_TRUE(answer.has_value()) << "the unpacking did not end";
        EXPECT_EQ(*answer, "no");
    }
}

TEST_F(ZipArchivesTest, NamesStartingWithADash) {
    write("-rf/-n", "dash");
    ASSERT_TRUE(compressFileAtPath(path("-rf"), path("-k.zip"), true));
    EXPECT_EQ(entryNames(path("-k.zip")), QStringList({"-rf/", "-rf/-n"}));
    ASSERT_TRUE(compressFiles({"-n"}, path("-rf"), path("-o.zip")));
    ASSERT_TRUE(decompressFileAtPath(path("-o.zip"), path("-x")));
    EXPECT_EQ(read(path("-x/-n")), "dash");
}

TEST_F(ZipArchivesTest, CompressingNamedItems) {
    ASSERT_TRUE(compressFiles({"a.txt", "sub", "missing"}, path("tree"), path("list.zip")));
    EXPECT_EQ(entryNames(path("list.zip")), QStringList({"a.txt", "sub/", "sub/b.txt"}));

    // Appending adds, and replaces what has the same name.
    write("tree/a.txt", "alpha 2");
    ASSERT_TRUE(compressFiles({"a.txt", "été.txt"}, path("tree"), path("list.zip"), true));
    EXPECT_EQ(entryNames(path("list.zip")), QStringList({"a.txt", "sub/", "sub/b.txt", "été.txt"}));
    ASSERT_TRUE(decompressFileAtPath(path("list.zip"), path("out")));
    EXPECT_EQ(read(path("out/a.txt")), "alpha 2");
    EXPECT_EQ(read(path("out/sub/b.txt")), "beta");

    // Without appending the archive is made anew.
    ASSERT_TRUE(compressFiles({"sub/b.txt"}, path("tree"), path("list.zip")));
    EXPECT_EQ(entryNames(path("list.zip")), QStringList("sub/b.txt"));
}

TEST_F(ZipArchivesTest, WhatCannotBeArchived) {
    const struct {
        const char* what;
        QStringList names;
        QString folder;
    } cases[] = {
        {"no names", {}, path("tree")},
        {"a missing folder", {"a.txt"}, path("missing")},
        {"no name there", {"missing", "gone"}, path("tree")},
        {"a name leaving the folder", {"a.txt", "../tree/a.txt"}, path("tree")},
        {"an absolute name", {path("tree/a.txt")}, path("tree")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(compressFiles(c.names, c.folder, path("no.zip"))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(path("no.zip"))) << c.what;
    }
    EXPECT_FALSE(compressFileAtPath(path("missing"), path("no.zip")));
    EXPECT_FALSE(compressFileAtPath(path("tree"), QString()));
    EXPECT_FALSE(decompressFileAtPath(path("missing.zip"), path("out")));
    EXPECT_FALSE(decompressFileAtPath(write("text.zip", "not a zip"), path("out")));
}

// Archives are made in shared folders: one is never written through a link found at
// its path. Made anew, the archive first removes whatever is there, the link too.
TEST_F(ZipArchivesTest, AnArchiveIsNeverWrittenThroughALink) {
    using testsupport::Planted;
    const QString zip = path("shared.zip");
    for (const Planted planted : {Planted::LinkToFile, Planted::DanglingLink, Planted::LinkToPipe}) {
        SCOPED_TRACE(describe(planted));
        QTemporaryDir outside;
        QFile::remove(zip);
        ASSERT_TRUE(testsupport::plant(planted, zip, outside.path()));
        const auto inside = testsupport::folderSnapshot(root());
        const auto kept = testsupport::folderSnapshot(outside.path());
        EXPECT_FALSE(compressFileAtPath(path("tree"), zip));
        EXPECT_FALSE(compressFiles({"a.txt"}, path("tree"), zip, true));
        EXPECT_EQ(testsupport::folderSnapshot(root()), inside);
        EXPECT_EQ(testsupport::folderSnapshot(outside.path()), kept);

        EXPECT_TRUE(compressFiles({"a.txt"}, path("tree"), zip));
        EXPECT_EQ(entryNames(zip), QStringList("a.txt"));
        EXPECT_FALSE(QFileInfo(zip).isSymLink());
        EXPECT_EQ(testsupport::folderSnapshot(outside.path()), kept);
    }
}

TEST_F(ZipArchivesTest, NothingIsWrittenOutsideTheDestination) {
    folder("outside");
    const QString zip = path("evil.zip");
    writeZip(zip, {
                      {"../evil", "dotdot", {}},
                      {QFile::encodeName(path("abs")), "absolute", {}},
                      {"ln", {}, QFile::encodeName(path("outside"))},
                      {"ln/through", "through a link", {}},
                      {"sub/../../evil2", "dotdot inside", {}},
                      {"fine.txt", "fine", {}},
                  });
    EXPECT_FALSE(decompressFileAtPath(zip, path("dest")));
    EXPECT_FALSE(QFileInfo::exists(path("evil")));
    EXPECT_FALSE(QFileInfo::exists(path("evil2")));
    EXPECT_FALSE(QFileInfo::exists(path("abs")));
    EXPECT_EQ(QDir(path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // The rest is unpacked.
    EXPECT_EQ(read(path("dest/fine.txt")), "fine");
}

}  // namespace
