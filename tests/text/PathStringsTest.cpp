/*
 * Checks how text becomes a file name, how names are cut to a byte limit, how extensions are
 * judged and replaced, how paths are standardized, related and converted to the colon form, and
 * how names are ordered naturally. Nearly all cases sit in tables whose rows give an input and its
 * expected results. The small helpers build long inputs, count UTF-8 bytes and reduce a comparison
 * to its sign. The tests work on strings alone, so they need no files and may run in any order.
 */
#include "text/PathStrings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvel;

namespace path_strings_test {
QString repeated(const QString& unit, int count) { return unit.repeated(count); }
// The limit counts bytes in UTF-8, not QString units: é is one unit but two bytes, and the emoji
// is two units and four bytes.
qsizetype utf8Bytes(const QString& s) { return s.toUtf8().size(); }
// The compares promise a sign and not a size, so results are reduced to -1, 0 or 1 before
// checking.
int sign(qint64 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
const QString emoji = QStringLiteral("\U0001F600");

TEST(PathStrings, FileNamesFromText) {
    // Trimming strips characters from the ends only, so "~/a:b/c." gives "a:b/c". Creating a file
    // name also replaces the ones inside, which makes it "a-b-c", and composes a letter and its
    // accent into one character.
    struct Case {
        QString text, filename, trimmed;
    } cases[] = {
        {"~/a:b/c.", "a-b-c", "a:b/c"},
        {"a.b", "a.b", "a.b"},
        {"...", "", ""},
        {".hidden~", "hidden", "hidden"},
        {"a~b", "a-b", "a~b"},
        {QString("a") + QChar(0) + "b", "a-b", QString("a") + QChar(0) + "b"},
        {"e\u0301t\u00E9", "\u00E9t\u00E9", "e\u0301t\u00E9"},  // form C
        {"http://host/cam.jpg", "http---host-cam.jpg", "http://host/cam.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringByCreatingFilename(c.text), c.filename) << c.text.toStdString();
        EXPECT_EQ(stringByTrimmingInvalidFilenameCharacters(c.text), c.trimmed) << c.text.toStdString();
    }
    const QString empty = QStringLiteral("");
    // Equal data pointers show that the argument's own buffer comes back, not an equal copy.
    EXPECT_EQ(stringByCreatingFilename(empty).constData(), empty.constData());
    EXPECT_TRUE(stringByCreatingFilename(QString()).isNull());
}

TEST(PathStrings, ShorteningToTheByteLimit) {
    // The longest results are 249 bytes, extension and dot included: 245 + 4 for "jpg". Characters
    // are not split, so é stops at 124 (248 bytes) and the emoji at 62 (248 bytes). After 247
    // letters an emoji would reach 251 and is left out whole. A lone surrogate becomes U+FFFD,
    // three bytes, leaving room for 246 letters. An extension already present is not doubled, but
    // the match is case-sensitive, and one of 18 units is ignored.
    struct Case {
        const char* name;
        QString text;
        QString extension;
        QString expected;
    } cases[] = {
        {"ascii", repeated("a", 300), QString(), repeated("a", 249)},
        {"ascii with extension", repeated("a", 300), "jpg", repeated("a", 245) + ".jpg"},
        {"two-byte letters", repeated("\u00E9", 300), QString(), repeated("\u00E9", 124)},
        {"two-byte letters with extension", repeated("\u00E9", 300), "jpg", repeated("\u00E9", 122) + ".jpg"},
        {"emoji", repeated(emoji, 100), QString(), repeated(emoji, 62)},
        {"emoji with extension", repeated(emoji, 100), "jpg", repeated(emoji, 61) + ".jpg"},
        {"pair at the limit", "a" + repeated(emoji, 100), QString(), "a" + repeated(emoji, 62)},
        {"pair across the limit", repeated("a", 247) + emoji, QString(), repeated("a", 247)},
        {"lone surrogate", QString(QChar(0xD800)) + repeated("a", 300), QString(), "\uFFFD" + repeated("a", 246)},
        {"extension present", "x.jpg", "jpg", "x.jpg"},
        {"extension in other case", "x.JPG", "jpg", "x.JPG.jpg"},
        {"long name ending in the extension", repeated("a", 300) + ".jpg", "jpg", repeated("a", 245) + ".jpg"},
        {"extension of 18 units", "x", repeated("e", 18), "x"},
        {"extension of 17 units", "x", repeated("e", 17), "x." + repeated("e", 17)},
        {"multi-byte extension", repeated("a", 300), "\u65E5\u672C", repeated("a", 242) + ".\u65E5\u672C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null extension in the table selects the function that takes none.
        const QString shortened = c.extension.isNull()
                                      ? stringByCreatingFileSystemRepresentation(c.text)
                                      : stringByCreatingFileSystemRepresentationByAppendingExtension(c.text, c.extension);
        EXPECT_EQ(shortened, c.expected);
        EXPECT_LE(utf8Bytes(shortened), MaxFilenameBytes);
    }
    const QString empty = QStringLiteral("");
    EXPECT_EQ(stringByCreatingFileSystemRepresentation(empty).constData(), empty.constData());
    EXPECT_EQ(stringByCreatingFileSystemRepresentationByAppendingExtension(QStringLiteral(""), u"jpg"),
              QStringLiteral(".jpg"));
}

TEST(PathStrings, Extensions) {
    // Letters, accented ones too, and digits are accepted up to 17 units; a hyphen or a space is
    // not.
    struct Valid {
        QString extension;
        bool valid;
    } valid[] = {{"jpg", true}, {"jpeg2000", true}, {"tar-gz", false}, {"", false},
                 {repeated("a", 17), true}, {repeated("a", 18), false}, {"j pg", false}, {"\u00E9", true}};
    for (const Valid& v : valid) EXPECT_EQ(isValidPathExtension(v.extension), v.valid) << v.extension.toStdString();

    // In "photo.jpg?size=2" the valid extension ends at the question mark. Appending still adds
    // ".jpg", as the whole text does not end in it, while replacing drops the query as well.
    // Appending accepts "a.JPG" as it is, ignoring case; replacing rewrites it in the given case.
    struct Case {
        QString path, validExtension, appendedJpg, replacedJpg;
    } cases[] = {
        {"photo.jpg?size=2", "jpg", "photo.jpg?size=2.jpg", "photo.jpg"},
        {"a.JPG", "JPG", "a.JPG", "a.jpg"},
        {"a.jpg", "jpg", "a.jpg", "a.jpg"},
        {"a", "", "a.jpg", "a.jpg"},
        {"a.j pg", "", "a.j pg.jpg", "a.jpg"},
        {"x.JPEG#frag", "JPEG", "x.JPEG#frag.jpg", "x.jpg"},
        {"dir.d/file", "", "dir.d/file.jpg", "dir.d/file.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(validPathExtension(c.path), c.validExtension);
        EXPECT_EQ(stringByAppendingPathExtensionIfNecessary(c.path, u"jpg"), c.appendedJpg);
        EXPECT_EQ(stringByReplacingPathExtensionWith(c.path, u"jpg"), c.replacedJpg);
    }
    const QStringList types = {"jpg", "png"};
    EXPECT_TRUE(pathMatchingExtensions(QStringLiteral("/a/b.PNG"), types));
    EXPECT_FALSE(pathMatchingExtensions(QStringLiteral("/a/b.gif"), types));
    // A name equal to a type does not match without a dot before it.
    EXPECT_FALSE(pathMatchingExtensions(QStringLiteral("/a/png"), types));
    EXPECT_TRUE(pathMatchingExtensionsOrTypes(QStringLiteral("b.Jpg"), types));
}

TEST(PathStrings, StandardizedPaths) {
    // Works on the text alone, so "~" stays. A ".." with nothing left to remove is dropped even in
    // a relative path: "a/../../b" removes a, ignores the second ".." and gives "b".
    struct Case {
        QString path, standardized;
        QStringList components;
    } cases[] = {
        {"/Users/a/./b/../c/", "/Users/a/c", {"/", "Users", "a", "c"}},
        {"a/../../b", "b", {"b"}},
        {"~/x/", "~/x", {"~", "x"}},
        {"/", "/", {"/"}},
        {"/../a", "/a", {"/", "a"}},
        {"/a//b/", "/a/b", {"/", "a", "b"}},
        {"/a/..", "/", {"/"}},
        {"../..", "", {}},
        {"./a/.", "a", {"a"}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(standardizedPath(c.path), c.standardized) << c.path.toStdString();
        EXPECT_EQ(standardizedPathComponents(c.path), c.components) << c.path.toStdString();
    }
}

TEST(PathStrings, FoldersAndRelativePaths) {
    // Shared leading components are skipped, then each remaining folder component gives one "../".
    // From /a/b to /a/x/c the shared part is /a, so one step up and then "x/c". Without a step up
    // the result starts with "./".
    struct Relative {
        QString path, folder, relative;
    } relative[] = {
        {"/a/b/c", "/a/b", "./c"},
        {"/a/x/c", "/a/b", "../x/c"},
        {"/a/b", "/a/b", "./"},
        {"/a", "/a/b/c", "../../"},
        {"/a/b/./c/", "/a/b/", "./c"},
    };
    for (const Relative& r : relative) EXPECT_EQ(relativePathToDirectory(r.path, r.folder), r.relative);

    // Whole components are compared, so "/a/bc" is not inside "/a/b". A folder counts as inside
    // itself, and a null folder contains nothing.
    struct Inside {
        QString path, folder;
        bool inside;
    } inside[] = {
        {"/a/b", "/a", true},  {"/a/b", "/a/", true},   {"/a/bc", "/a/b", false},
        {"/a/b", QString(), false}, {"/a", "/a", true},  {"/b", "/a", false},
        {"/a", "", true},      {"a", "", false},
    };
    for (const Inside& i : inside) {
        EXPECT_EQ(pathIsInDirectory(i.path, i.folder), i.inside) << i.path.toStdString() << " in " << i.folder.toStdString();
    }

    struct Folder {
        QString path, folder;
    } folders[] = {{"/a/b/", "/a/b"}, {"/a/b", "/a"}, {"/", ""}, {"a", ""}, {"", ""}, {"/a", "/"}};
    // A path ending in a slash is taken as a folder and loses just the slash; otherwise the last
    // component goes.
    for (const Folder& f : folders) EXPECT_EQ(stringByDeletingFileComponent(f.path), f.folder) << f.path.toStdString();
}

TEST(PathStrings, VolumeForm) {
    // The first component is the volume: the name after /Volumes, or "Root" for other absolute
    // paths. Colon and slash trade places, so "b:c" becomes "b/c". These rows hold in both
    // directions.
    struct Case {
        QString posix, hfs;
    } cases[] = {
        {"/Users/a/b.txt", "Root:Users:a:b.txt"},
        {"/Volumes/Disk/x", "Disk:x"},
        {"/a/b:c", "Root:a:b/c"},
        {"/", "Root:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HFSPath(c.posix), c.hfs);
        EXPECT_EQ(POSIXPath(c.hfs), c.posix);
    }
    EXPECT_EQ(HFSPath(QStringLiteral("name")), QStringLiteral("name"));
    // A relative path with folders gets a leading colon, which tells it apart from one that starts
    // with a volume.
    EXPECT_EQ(HFSPath(QStringLiteral("a/b")), QStringLiteral(":a:b"));
    // An empty component between two colons means one folder up.
    EXPECT_EQ(POSIXPath(QStringLiteral(":a::b")), QStringLiteral("a/../b"));
    EXPECT_EQ(POSIXPath(QStringLiteral("Root:a:")), QStringLiteral("/a"));
    // Not the reverse of HFSPath("name") above: a bare name comes back as an absolute path.
    EXPECT_EQ(POSIXPath(QStringLiteral("name")), QStringLiteral("/name"));
    EXPECT_EQ(POSIXPath(QStringLiteral("/x/")), QStringLiteral("/x/"));
    EXPECT_TRUE(POSIXPath(QString()).isNull());
}

TEST(PathStrings, NaturalCompares) {
    using Compare = qint64 (*)(QStringView, QStringView);
    // Runs of digits compare by value, so img2 precedes img10. With equal values the shorter run
    // comes first, as in x7 before x07. Case is ignored by the second function, and accents too by
    // the third, which makes "Équipe" equal "equipe".
    struct Case {
        Compare compare;
        QString a, b;
        int sign;
    } cases[] = {
        {compareWithLastPathComponent, "img2", "img10", -1},
        {compareWithLastPathComponent, "x7", "x07", -1},  // equal value, then the shorter first
        {compareWithLastPathComponent, "a1b", "a01b", -1},
        {compareWithLastPathComponent, "file", "file", 0},
        {compareWithLastPathComponent, "a", "", 1},
        {compareWithLastPathComponent, "", "", 0},
        {compareWithLastPathComponent, "a", "B", 1},
        {compareWithLastPathComponent, "a9", "aa", -1},  // a digit against a letter by unit value
        // 2^64 + 1 wraps to 1 before it is compared.
        {compareWithLastPathComponent, "n18446744073709551617", "n2", -1},
        {compareWithLastPathComponent, "\u0661", "\u0662", -1},  // other digits are plain units
        {caseInsensitiveCompareWithLastPathComponent, "a", "B", -1},
        {caseInsensitiveCompareWithLastPathComponent, "IMG2", "img10", -1},
        {caseInsensitiveCompareWithLastPathComponent, "\u00C9quipe", "equipe", 1},
        {nonUmlautedCaseInsensitiveCompareWithLastPathComponent, "\u00C9quipe", "equipe", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.toStdString() + " / " + c.b.toStdString());
        EXPECT_EQ(sign(c.compare(c.a, c.b)), c.sign);
        // Swapping the arguments must flip the sign, or sorting with these compares would be
        // undefined.
        EXPECT_EQ(sign(c.compare(c.b, c.a)), -c.sign);
    }
    // Against a null second view the result is exactly -1, so the text comes before null.
    EXPECT_EQ(compareWithLastPathComponent(u"a", QStringView()), -1);

    QStringList names = {"img10.jpg", "img2.jpg", "img1.jpg", "img02.jpg", "Img3.jpg"};
    // std::sort does not keep the order of equal elements, but no two of these names compare
    // equal: img2 and img02 have the same value and the shorter one goes first. The expected order
    // is therefore the only one.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return caseInsensitiveCompareWithLastPathComponent(a, b) < 0;
    });
    EXPECT_EQ(names, (QStringList{"img1.jpg", "img2.jpg", "img02.jpg", "Img3.jpg", "img10.jpg"}));
}

}  // namespace path_strings_test
