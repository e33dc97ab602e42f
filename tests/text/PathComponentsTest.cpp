/*
 * Checks splitting, joining, extensions, tilde handling and standardizing of slash-separated
 * paths, mostly with tables that pair one input with the expected result of several functions. The
 * functions are called on strings alone, apart from the home folder: the tilde test replaces HOME
 * for the whole process and restores it at the end.
 */
#include "text/PathComponents.h"

#include <gtest/gtest.h>


using namespace orvel;

TEST(PathComponents, Split) {
    // Repeated slashes count as one, and a trailing slash adds a last "/" component, except when
    // the path is nothing but slashes.
    struct Case {
        QString path;
        QStringList components;
    } cases[] = {
        {"/a//b/", {"/", "a", "b", "/"}},
        {"a/b", {"a", "b"}},
        {"/", {"/"}},
        {"//", {"/"}},
        {"", {}},
        {"a", {"a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(pathComponents(c.path), c.components) << c.path.toStdString();
}

TEST(PathComponents, LastComponentExtensionAndFolder) {
    // The extension is sought in the last component alone, so the dot in "a.b/c" does not count,
    // and "x.tar.gz" loses just "gz". A trailing slash is dropped first.
    struct Case {
        QString path, last, extension, folder, withoutExtension, appendedTxt;
    } cases[] = {
        {"/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp", "/tmp/scratch", "/tmp/scratch.tiff.txt"},
        {"/tmp/lock/", "lock", "", "/tmp", "/tmp/lock", "/tmp/lock.txt"},
        {"/tmp", "tmp", "", "/", "/tmp", "/tmp.txt"},
        {"/", "/", "", "/", "/", "/.txt"},
        {"a.b/c", "c", "", "a.b", "a.b/c", "a.b/c.txt"},
        {"x.tar.gz", "x.tar.gz", "gz", "", "x.tar", "x.tar.gz.txt"},
        {"a//b", "b", "", "a", "a//b", "a//b.txt"},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(lastPathComponent(c.path), c.last);
        EXPECT_EQ(pathExtension(c.path), c.extension);
        EXPECT_EQ(stringByDeletingLastPathComponent(c.path), c.folder);
        EXPECT_EQ(stringByDeletingPathExtension(c.path), c.withoutExtension);
        EXPECT_EQ(stringByAppendingPathExtension(c.path, u"txt"), c.appendedTxt);
    }
}

TEST(PathComponents, Joining) {
    struct Case {
        QString folder, component, joined;
    } cases[] = {
        {"/tmp", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/tmp/", "/scratch.tiff/", "/tmp/scratch.tiff"},
        {"/", "a", "/a"},
        {"", "a//b/", "a/b"},
        {"/a", "", "/a"},
        {"/", "", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringByAppendingPathComponent(c.folder, c.component), c.joined) << c.folder.toStdString();
    }
}

TEST(PathComponents, TildeAndStandardizing) {
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", "/home/me");
    // "/home/meat" stays whole because the home folder must match up to a component border.
    // Standardizing "/a/./b/../../../c//" climbs from b past the root, where the extra ".."
    // vanishes, giving "/c"; a relative path keeps its "..".
    struct Case {
        QString path, expanded, abbreviated, standardized;
    } cases[] = {
        {"~", "/home/me", "~", "/home/me"},
        {"~/x/", "/home/me/x", "~/x/", "/home/me/x"},
        {"/home/me/a", "/home/me/a", "~/a", "/home/me/a"},
        {"/home/meat", "/home/meat", "/home/meat", "/home/meat"},
        {"~nosuchuser4711/a", "~nosuchuser4711/a", "~nosuchuser4711/a", "~nosuchuser4711/a"},
        {"/a/./b/../../../c//", "/a/./b/../../../c//", "/a/./b/../../../c//", "/c"},
        {"a/./../b", "a/./../b", "a/./../b", "a/../b"},
        {"/..", "/..", "/..", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(stringByExpandingTildeInPath(c.path), c.expanded);
        EXPECT_EQ(stringByAbbreviatingWithTildeInPath(c.path), c.abbreviated);
        EXPECT_EQ(stringByStandardizingPath(c.path), c.standardized);
    }
    // Root's home folder differs between systems, so only the leading slash is checked.
    EXPECT_EQ(stringByExpandingTildeInPath(QStringLiteral("~root/x")).front(), u'/');
    // A null value means HOME was unset, which differs from set but empty.
    if (savedHome.isNull()) {
        qunsetenv("HOME");
    } else {
        qputenv("HOME", savedHome);
    }
}
