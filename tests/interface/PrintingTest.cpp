/*
 * These tests print widgets to PDF in memory and check the page count, the margins, the save path
 * and the folder where the temporary files pass. The fixture first moves the home folder to a
 * private one and points the main bundle at a small Info.plist, so each test runs against folders
 * it can inspect. The temporary file names carry a number that rises with each request in the
 * process. Tests therefore ask for one name, read its number and work out the names that the next
 * prints must take.
 */
#include "interface/Printing.h"

#include "files-urls/BundleExtensions.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/OffscreenApplication.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace orvel;

namespace printing_test {

// A private home for the program: the standard folders are looked up once per process.
const QString& privateHome() {
    // Being static, the folder lasts until the process ends, while the lambda sets the variables
    // on the first call alone. Later calls just return the same path.
    static QTemporaryDir dir;
    static const QString home = [] {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + QStringLiteral("/cache")).toUtf8());
        return dir.path();
    }();
    return home;
}

class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This has to come before the application object and any folder lookup, since a path found
        // earlier would stay at the real home for the rest of the process.
        privateHome();
        fixtures::ensureOffscreenApplication();
        ASSERT_TRUE(resources.isValid());
        ASSERT_TRUE(writePropertyListToFile(QVariantMap{{QStringLiteral("CFBundleName"), QStringLiteral("Printer")}},
                                            resources.filePath(QStringLiteral("Info.plist"))));
        Bundle::setMainBundleResourcePath(resources.path());
    }
    // Runs before the `resources` member is destroyed, so the main bundle does not keep pointing
    // at a folder that is about to be deleted.
    void TearDown() override { Bundle::setMainBundleResourcePath(QString()); }
    QTemporaryDir resources;
};

// A view of 400 x 2000 points painted in bands.
class TallView : public QWidget {
public:
    TallView() { resize(400, 2000); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Each band is 50 high with a gap of 50 below it: blue at 0, 200, 400 and red at 100, 300,
        // 500, since y % 200 is 0 or 100.
        for (int y = 0; y < height(); y += 100) painter.fillRect(0, y, width(), 50, y % 200 ? Qt::red : Qt::blue);
    }
};

// The number of pages the PDF's page tree counts.
int pageCount(const QByteArray& pdf) {
    // `[^>]*` keeps the match inside one dictionary, so a /Count from a later object is not taken.
    // It also runs across line breaks.
    const QRegularExpression pages(QStringLiteral("/Type\\s*/Pages\\b[^>]*/Count\\s+(\\d+)"));
    // Latin-1 turns each byte into one character, so the binary streams in the PDF cannot spoil
    // the conversion. No match gives -1, which differs from any real count.
    const QRegularExpressionMatch match = pages.match(QString::fromLatin1(pdf));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Paper of 612 x 792 with 36-point margins: 720 points of each page are printed.
PrintInfo letterWithMargins() {
    // The width left is 612 - 72 = 540, so the view of 400 needs no shrinking to fit.
    PrintInfo info = printInfoPaginatedHorizontal(FitPagination, true, AutoPagination, true);
    info.pageLayout = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                                  QPageLayout::Point);
    return info;
}

TEST_F(PrintingTest, MarginsComeFromThePrintableRectangle) {
    // The right margin is 612 - 18 - 576 = 18 and the top one 792 - 36 - 720 = 36.
    EXPECT_EQ(marginsForImageablePageBounds(QRectF(18, 36, 576, 720), QSizeF(612, 792)), QMarginsF(18, 36, 18, 36));
    // Lower left 20, 30 on a page grown upwards is Qt's top 792 - 30 - 700.
    EXPECT_EQ(pageRectFromQt(QRectF(20, 62, 500, 700), QSizeF(612, 792)), QRectF(20, 30, 500, 700));
    // The same flip undoes itself: 792 - 30 - 700 = 62.
    EXPECT_EQ(qtRectFromPage(QRectF(20, 30, 500, 700), QSizeF(612, 792)), QRectF(20, 62, 500, 700));

    // The printer's least margins (left 18, top 36, right 18, bottom 36) make the printable rectangle.
    PrintInfo info = sharedPrintInfo();
    // The last argument holds the printer's least margins. The margins in use start at 72, so the
    // later change to 18 and 36 can only come from the call under test.
    info.pageLayout = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(72, 72, 72, 72),
                                  QPageLayout::Point, QMarginsF(18, 36, 18, 36));
    EXPECT_EQ(paperSize(info), QSizeF(612, 792));
    EXPECT_EQ(imageablePageBounds(info), QRectF(18, 36, 576, 720));
    setMarginsToImageablePageBounds(info);
    EXPECT_EQ(margins(info), QMarginsF(18, 36, 18, 36));
    // The order is left, top, right, bottom, as in QMarginsF, and each value is at or above the
    // printer's minimum.
    setMarginsLeft(info, 20, 40, 30, 50);
    EXPECT_EQ(margins(info), QMarginsF(20, 40, 30, 50));
}

TEST_F(PrintingTest, CopiesOfTheSharedSettingsKeepTheirOwnPagination) {
    const PrintInfo horizontal = printInfoPaginatedHorizontal(ClipPagination, false);
    EXPECT_EQ(horizontal.horizontalPagination, ClipPagination);
    EXPECT_FALSE(horizontal.horizontallyCentered);
    // The direction that was not asked for keeps the shared value.
    EXPECT_EQ(horizontal.verticalPagination, sharedPrintInfo().verticalPagination);
    const PrintInfo vertical = printInfoPaginatedVertical(FitPagination, false);
    EXPECT_EQ(vertical.verticalPagination, FitPagination);
    EXPECT_FALSE(vertical.verticallyCentered);
    EXPECT_TRUE(vertical.horizontallyCentered);
    // Checked last, after both helpers have run: they must hand out changed copies and leave the
    // shared settings alone.
    EXPECT_EQ(sharedPrintInfo().horizontalPagination, AutoPagination);
}

TEST_F(PrintingTest, PrintedPDFHasOnePagePerPageOfTheViewAndLeavesNoFile) {
    TallView view;
    PrintInfo info = letterWithMargins();
    // This call uses up number n, so the two prints below must take n + 1 and n + 2. The start is
    // read and not assumed, because other tests in the process draw on the same numbers.
    const QString first = nextPrintingTemporaryFile();
    const QRegularExpression numbered(QStringLiteral("__orvel_printing_temporary_paginated__(\\d+)__\\.pdf$"));
    const int n = numbered.match(first).captured(1).toInt();
    // A name that does not match gives an empty capture and so 0, which stops the test here.
    ASSERT_GT(n, 0);

    const QByteArray pdf = dataWithPrintedPDF(&view, false, info);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    // 2000 / 720 is 2.78, hence three pages. Enlarging the view to the full 540 would make it 2700
    // high and give four, so fitting must not scale up.
    EXPECT_EQ(pageCount(pdf), 3);  // 2000 points in pages of 720
    const QString folder = QFileInfo(first).path();
    // The settings are passed by reference and changed by the print: path, job disposition and
    // vertical centering are read back from them.
    EXPECT_EQ(info.savePath, folder + QStringLiteral("/__orvel_printing_temporary_paginated__%1__.pdf").arg(n + 1));
    EXPECT_EQ(info.jobDisposition, QString::fromUtf16(PrintSaveJob));
    EXPECT_FALSE(info.verticallyCentered);

    // The next call takes the next number; neither file stays.
    PrintInfo again = letterWithMargins();
    EXPECT_TRUE(dataWithPrintedPDF(&view, false, again).startsWith("%PDF"));
    EXPECT_EQ(again.savePath, folder + QStringLiteral("/__orvel_printing_temporary_paginated__%1__.pdf").arg(n + 2));
    // QDir::System makes the listing include broken links too, so nothing at all may be left
    // behind.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());

    // A view that fits on one page prints one.
    QWidget small;
    small.resize(100, 100);
    PrintInfo one = letterWithMargins();
    EXPECT_EQ(pageCount(dataWithPrintedPDF(&small, false, one)), 1);
}

TEST_F(PrintingTest, TheTemporaryFolderIsUserOnlyAndAPlantedLinkIsNotFollowed) {
    const QString probe = nextPrintingTemporaryFile();
    const QString folder = QFileInfo(probe).path();
    ASSERT_TRUE(folder.startsWith(privateHome()));
    // Opens the folder to others on purpose, so that the 0700 found after the print shows that
    // printing restores the mode of an existing folder.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

    // A link at the next name, pointing at a file that must stay as it is.
    const int n = QRegularExpression(QStringLiteral("__(\\d+)__\\.pdf$")).match(probe).captured(1).toInt();
    // The guess holds only while no other name is requested between the probe and the print.
    const QString next = folder + QStringLiteral("/__orvel_printing_temporary_paginated__%1__.pdf").arg(n + 1);
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("keep.txt"));
    {
        // The inner scope closes the file, so its bytes are written out before the print starts.
        QFile keep(target);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("untouched");
    }
    ASSERT_TRUE(QFile::link(target, next));

    TallView view;
    PrintInfo info = letterWithMargins();
    EXPECT_TRUE(dataWithPrintedPDF(&view, false, info).startsWith("%PDF"));
    // The print must use the very name where the link stood, or the checks below would prove
    // nothing.
    EXPECT_EQ(info.savePath, next);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QFile keep(target);
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), QByteArray("untouched"));
    // exists() follows links and isSymLink() looks at the link itself. Together they show that
    // neither a file nor a dangling link remains at this name.
    EXPECT_FALSE(QFileInfo::exists(next));
    EXPECT_FALSE(QFileInfo(next).isSymLink());
}

TEST_F(PrintingTest, NoViewNoPrint) {
    // A missing view is an ordinary result here: no operation, and empty data instead of a PDF.
    EXPECT_FALSE(printOperationWithView(sharedPrintInfo(), nullptr));
    PrintInfo info = letterWithMargins();
    EXPECT_TRUE(dataWithPrintedPDF(nullptr, false, info).isEmpty());

    PrintingAccessoryViewController controller;
    // Until an operation is set, the controller has no settings to offer, and its summary is
    // empty.
    EXPECT_EQ(controller.printInfo(), nullptr);
    EXPECT_TRUE(controller.localizedSummaryItems().isEmpty());
    controller.updatePrintPreview();  // no preview here: nothing happens
    TallView view;
    PrintOperation operation(&view, info);
    controller.setPrintOperation(&operation);
    ASSERT_NE(controller.printInfo(), nullptr);
    // The settings now come from the operation, which was built with `info`.
    EXPECT_EQ(controller.printInfo()->savePath, info.savePath);
}

}  // namespace printing_test
