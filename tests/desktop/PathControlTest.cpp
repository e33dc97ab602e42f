// A path control on a real display: a double click on a component opens it.
#include "DesktopSupport.h"

#include "interface/PathControl.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

using desktop::clickAt;
using desktop::waitUntil;

namespace path_control_test {

// Takes the URLs the desktop is asked to open, in place of the user's applications.
class OpenedUrls : public QObject {
    Q_OBJECT
public slots:
    // Called by name through Qt's meta-object system, so it has to stay a slot called "open" that
    // takes one QUrl.
    void open(const QUrl& url) { urls.append(url); }

public:
    QList<QUrl> urls;
};

TEST(PathControls, ADoubleClickOnAComponentOpensWhatItLinksTo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    const QString link = folder.filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(qPrintable(target), qPrintable(link)), 0);

    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    orvel::ClickablePathControl control;
    control.setWindowTitle(QStringLiteral("Path"));
    // "item" is never created; it only makes "link" the second-to-last component, hence count - 2
    // below.
    control.setPath(link + QStringLiteral("/item"));
    control.move(200, 200);
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    const int count = control.componentCount();
    ASSERT_GE(count, 3);
    EXPECT_EQ(control.componentButton(count - 2)->text(), QStringLiteral("link"));

    // A single click opens nothing.
    QToolButton* linkButton = control.componentButton(count - 2);
    const QPoint centre = linkButton->mapToGlobal(linkButton->rect().center());
    ASSERT_TRUE(clickAt(centre));
    // Long enough for a delayed open to show, and for the next press not to be joined to this
    // click.
    QTest::qWait(600);
    EXPECT_TRUE(opened.urls.isEmpty());

    ASSERT_TRUE(clickAt(centre, 2));
    // Not an ASSERT: a timeout must still reach the line that unregisters the handler, which
    // points at a local object.
    EXPECT_TRUE(waitUntil([&] { return !opened.urls.isEmpty(); }));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(opened.urls.size(), 1);
    // The button reads "link" but the URL must name "target"; canonicalFilePath also resolves any
    // symbolic link in the temporary folder's own path.
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(QFileInfo(target).canonicalFilePath()));
}

}  // namespace path_control_test

#include "PathControlTest.moc"
