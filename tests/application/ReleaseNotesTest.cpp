// The page Help ▸ Release Notes opens keeps step with the package's changelog.
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

namespace release_notes_test {

TEST(HelpMenu, TheReleaseNotesNameEveryVersionOfTheChangelog) {
    QFile changelog(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/package/changelog"));
    QFile notes(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/Help/readme-whatsnew.html"));
    ASSERT_TRUE(changelog.open(QIODevice::ReadOnly) && notes.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(notes.readAll());
    // The multiline option lets "^" match at the start of each line; without it only an entry at
    // the very top of the changelog would be found.
    const QRegularExpression version(QStringLiteral("^glimmerdeck \\(([^)]+)\\)"), QRegularExpression::MultilineOption);
    int versions = 0;
    // The loop step counts the entries, and a version missing from the page does not stop the
    // check of the others.
    for (auto it = version.globalMatch(QString::fromUtf8(changelog.readAll())); it.hasNext(); ++versions) {
        const QString v = it.next().captured(1);
        EXPECT_TRUE(page.contains(QStringLiteral("<h2>Version ") + v + QStringLiteral("</h2>"))) << qPrintable(v);
    }
    // Without a single match the loop would pass without checking anything.
    EXPECT_GT(versions, 0);
}

}  // namespace release_notes_test
