/*
 * Prints a widget, to a printer or as PDF into a file, with settings copied from one shared
 * PrintInfo. A PrintOperation keeps its own copy of them, may show the print dialog and takes the
 * page layout chosen there back; print() then picks the output device by the job disposition and
 * renderPages scales, tiles and draws the view onto it. The printer made for the dialog is the one
 * printed to, so the dialog has to come before print(). The PDF helpers take the same path without
 * the dialog, through a temporary file that is read back and unlinked.
 */
#include "interface/Printing.h"

#include "files-urls/BundleExtensions.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/RegularFiles.h"

#include <QFile>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace orvel {

// ---- settings -------------------------------------------------------------------------------------------------------

PrintInfo& sharedPrintInfo() {
    // Built on the first call, so a later change of the system locale doesn't change the paper.
    static PrintInfo shared = [] {
        PrintInfo info;
        const QPageSize paper(QLocale::system().measurementSystem() == QLocale::MetricSystem ? QPageSize::A4
                                                                                            : QPageSize::Letter);
        // QMarginsF takes left, top, right, bottom: A4 in points is 595 x 842, which leaves 451 x
        // 662 to draw on.
        info.pageLayout = QPageLayout(paper, QPageLayout::Portrait, QMarginsF(72, 90, 72, 90), QPageLayout::Point);
        return info;
    }();
    return shared;
}

PrintInfo printInfoPaginatedHorizontal(PrintingPaginationMode mode, bool centered) {
    PrintInfo info = sharedPrintInfo();
    info.horizontalPagination = mode;
    info.horizontallyCentered = centered;
    return info;
}

PrintInfo printInfoPaginatedVertical(PrintingPaginationMode mode, bool centered) {
    PrintInfo info = sharedPrintInfo();
    info.verticalPagination = mode;
    info.verticallyCentered = centered;
    return info;
}

PrintInfo printInfoPaginatedHorizontal(PrintingPaginationMode horizontal, bool horizontallyCentered,
                                       PrintingPaginationMode vertical, bool verticallyCentered) {
    PrintInfo info = sharedPrintInfo();
    info.horizontalPagination = horizontal;
    info.verticalPagination = vertical;
    info.horizontallyCentered = horizontallyCentered;
    info.verticallyCentered = verticallyCentered;
    return info;
}

// The lower edge in Qt becomes the y of the result: on paper 842 high, a rectangle at y 10 with
// height 100 ends at 110 and gets y 732.
QRectF pageRectFromQt(const QRectF& qtRect, const QSizeF& paper) {
    return QRectF(qtRect.x(), paper.height() - (qtRect.y() + qtRect.height()), qtRect.width(), qtRect.height());
}

QRectF qtRectFromPage(const QRectF& pageRect, const QSizeF& paper) {
    // The flip is its own inverse.
    return pageRectFromQt(pageRect, paper);
}

QSizeF paperSize(const PrintInfo& self) { return self.pageLayout.fullRectPoints().size(); }

// The units are changed on a copy, so the layout in the settings keeps its own; the minimum
// margins have to be in points before they are subtracted from a paper size in points.
QRectF imageablePageBounds(const PrintInfo& self) {
    const QSizeF paper = paperSize(self);
    QPageLayout inPoints = self.pageLayout;
    inPoints.setUnits(QPageLayout::Point);
    const QMarginsF least = inPoints.minimumMargins();
    const QRectF qt(least.left(), least.top(), paper.width() - (least.left() + least.right()),
                    paper.height() - (least.top() + least.bottom()));
    return pageRectFromQt(qt, paper);
}

// With paper 595 x 842 and the rectangle x 18, y 36, 559 x 788, the margins are left 18, top 842 -
// 824 = 18, right 595 - 577 = 18 and bottom 36.
QMarginsF marginsForImageablePageBounds(const QRectF& r, const QSizeF& paper) {
    return QMarginsF(r.x(), paper.height() - (r.y() + r.height()), paper.width() - (r.x() + r.width()), r.y());
}

// The flip into page coordinates and the way back cancel out, so the margins asked for are the
// layout's minimum ones.
void setMarginsToImageablePageBounds(PrintInfo& self) {
    const QMarginsF m = marginsForImageablePageBounds(imageablePageBounds(self), paperSize(self));
    setMarginsLeft(self, m.left(), m.top(), m.right(), m.bottom());
}

void setMarginsLeft(PrintInfo& self, double left, double top, double right, double bottom) {
    // Margins in points whatever the layout's units; one below the printer's least
    // margin is refused, as the print system refuses it.
    QPageLayout& layout = self.pageLayout;
    layout.setUnits(QPageLayout::Point);
    // Each side is set by itself: a refused one keeps its old value while the others still change.
    layout.setLeftMargin(left);
    layout.setRightMargin(right);
    layout.setTopMargin(top);
    layout.setBottomMargin(bottom);
}

QMarginsF margins(const PrintInfo& self) { return self.pageLayout.margins(QPageLayout::Point); }

// ---- rendering ------------------------------------------------------------------------------------------------------

int PrintOperation::renderPages(QWidget* view, const PrintInfo& info, QPagedPaintDevice& device,
                                QProgressDialog* progress) {
    // The sizes are divisors further down, so an empty view has to leave here.
    if (!view || view->width() <= 0 || view->height() <= 0) return 0;
    // Qt applies a page layout set before the painter begins to the first page; set later, it
    // would wait for the next one.
    device.setPageLayout(info.pageLayout);
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    // Draw in points: one unit a point of the paper, the origin at the margins' corner.
    const QRectF paint = info.pageLayout.paintRect(QPageLayout::Point);
    // At 1200 dots an inch this is about 16.67 device units a point.
    const double perPoint = device.logicalDpiX() / 72.0;
    const double pageWidth = paint.width(), pageHeight = paint.height();
    const double viewWidth = view->width(), viewHeight = view->height();

    // One factor serves both directions, so the view keeps its proportions, and it only ever
    // shrinks. With a page area of 451 x 662, a view of 902 x 2000 fitted across gets 0.5; fitted
    // down as well, its 1000 points are still too high and the factor drops to 0.331.
    double factor = 1.0;
    if (info.horizontalPagination == FitPagination && viewWidth > pageWidth) factor = pageWidth / viewWidth;
    if (info.verticalPagination == FitPagination && viewHeight * factor > pageHeight)
        factor = std::min(factor, pageHeight / viewHeight);
    const double width = viewWidth * factor, height = viewHeight * factor;
    // Fit and clip take a single page. The small subtraction keeps a rounding error from adding a
    // blank page: 2.0000000000004 pages stay 2, while 1000 / 451 = 2.2 become 3.
    const int columns =
        info.horizontalPagination == AutoPagination ? std::max(1, int(std::ceil(width / pageWidth - 1e-9))) : 1;
    const int rows =
        info.verticalPagination == AutoPagination ? std::max(1, int(std::ceil(height / pageHeight - 1e-9))) : 1;
    // Progress counts pages; setValue on a modal progress dialog also processes events, which is
    // how a click on Cancel gets noticed between pages.
    if (progress) {
        progress->setRange(0, rows * columns);
        progress->setValue(0);
    }
    int pages = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Cancelling answers 0 like a failure, even when some pages have been drawn.
            if (progress && progress->wasCanceled()) return 0;
            // The painter begins on a first page, so new ones are made only between pages.
            if (pages > 0 && !device.newPage()) return 0;
            // A view that fits a direction on one page is centred there when asked.
            const double dx = columns == 1 && info.horizontallyCentered && width < pageWidth
                                  ? (pageWidth - width) / 2
                                  : -column * pageWidth;
            // Later pages move the view up by whole pages: with 662 points a page, row 1 shifts by
            // -662 and shows the part from 662 to 1324. A single row 500 high, when centred,
            // starts at 81.
            const double dy = rows == 1 && info.verticallyCentered && height < pageHeight ? (pageHeight - height) / 2
                                                                                        : -row * pageHeight;
            // The order matters: the clip is set in points before the shift, so it stays on the
            // page area, and the shift comes before the view's factor, so it isn't shrunk with it.
            // Saving and restoring keeps the transforms of one page from adding to the next.
            painter.save();
            painter.scale(perPoint, perPoint);
            painter.setClipRect(QRectF(0, 0, pageWidth, pageHeight));
            painter.translate(dx, dy);
            painter.scale(factor, factor);
            // An empty region means the whole widget; the clip leaves only this page's part of it.
            view->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            painter.restore();
            ++pages;
            if (progress) progress->setValue(pages);
        }
    }
    return painter.end() ? pages : 0;
}

// ---- the operation --------------------------------------------------------------------------------------------------

PrintOperation::PrintOperation(QWidget* view, PrintInfo info) : _view(view), _info(std::move(info)) {}

// The panel works on _printer, so it goes here, before the members are destroyed. The pointer is
// already null when the panel's parent has deleted it.
PrintOperation::~PrintOperation() { delete _panel; }

QPrintDialog* PrintOperation::makePanel(QWidget* parent) {
    // The printer is kept as a member because the dialog writes the user's choices into it and
    // print() uses it afterwards.
    _printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    _printer->setPageLayout(_info.pageLayout);
    auto* panel = new QPrintDialog(_printer.get(), parent);
    if (_accessory && _accessory->accessoryView()) panel->setOptionTabs({_accessory->accessoryView()});
    _panel = panel;
    return panel;
}

bool PrintOperation::print() {
    // The view is held by a QPointer and may have been deleted while the dialog was open.
    if (!_view) return false;
    std::unique_ptr<QProgressDialog> progress;
    if (_showsProgressPanel) {
        progress = std::make_unique<QProgressDialog>(QObject::tr("Printing"), QObject::tr("Cancel"), 0, 1,
                                                     _view->window());
        progress->setWindowModality(Qt::WindowModal);
        // Without this Qt would hold the dialog back for a few seconds.
        progress->setMinimumDuration(0);
    }
    if (_info.jobDisposition == QString::fromUtf16(PrintSaveJob)) {
        // The file was made by whoever chose the path (exclusively, for the temporary
        // files): it is written in place, never through a link, and only when it is a
        // regular file (a pipe there would wait for ever).
        const int fd = openRegularFileForWriting(_info.savePath, InPlace::Truncate, false, LinkFollowing::Never);
        if (fd < 0) return false;
        QFile file;
        // Once opened, the QFile closes the descriptor; when opening fails it is still ours to
        // close.
        if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        int pages = 0;
        {
            // The inner block destroys the writer before the file's error is looked at.
            QPdfWriter writer(&file);
            writer.setResolution(1200);
            pages = renderPages(_view, _info, writer, progress.get());
        }
        return pages > 0 && file.error() == QFileDevice::NoError;
    }
    // Without the print dialog there is no printer yet; after it, the existing one holds the
    // user's choices and must not be replaced.
    if (!_printer) {
        _printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    return renderPages(_view, _info, *_printer, progress.get()) > 0;
}

bool PrintOperation::runOperation() {
    if (!_view) return false;
    if (_showsPrintPanel) {
        QPrintDialog* panel = makePanel(_view->window());
        panel->setWindowModality(Qt::ApplicationModal);
        const bool accepted = panel->exec() == QDialog::Accepted;
        if (!accepted) return false;
        // renderPages sets the layout from _info on the device again, so without this copy the
        // paper and margins chosen in the dialog would be overwritten.
        _info.pageLayout = _printer->pageLayout();
    }
    return print();
}

// The operation must live on the heap, as it ends with deleteLater(). After a false answer it
// isn't deleted and stays with the caller. The result of print() isn't reported.
bool PrintOperation::runOperationModalForWindow(QWidget* window) {
    if (!_view) return false;
    if (!_showsPrintPanel) {
        // Nothing to wait for: print now, the progress dialog modal for the window.
        QTimer::singleShot(0, this, [this] {
            print();
            deleteLater();
        });
        return true;
    }
    QPrintDialog* panel = makePanel(window);
    panel->setWindowModality(Qt::WindowModal);
    // finished comes for both accepting and cancelling, so the operation goes away either way. It
    // is deleted later, not at once, because its destructor deletes the panel that is still
    // sending this signal.
    QObject::connect(panel, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted && _printer) {
            _info.pageLayout = _printer->pageLayout();
            print();
        }
        deleteLater();
    });
    panel->open();
    return true;
}

bool printOperationWithView(const PrintInfo& self, QWidget* view, bool printPanel, bool progressPanel) {
    if (!view) return false;
    auto* operation = new PrintOperation(view, self);
    operation->setShowsPrintPanel(printPanel);
    operation->setShowsProgressPanel(progressPanel);
    return operation->runOperationModalForWindow(view->window());
}

// ---- printing operations of views ------------------------------------------------------------------------------------

PrintInfo printInfo(const QWidget*) { return sharedPrintInfo(); }

void print(QWidget* self) { printOperationWithView(printInfo(self), self, true, true); }

void printWithoutDialog(QWidget* self) { printOperationWithView(printInfo(self), self, false, true); }

namespace {
int printingCounter = 0;

// The bundle's temporary folder, user-only.
QString printingTemporaryFolder() {
    const QString folder = mainBundleTemporaryDirectory();
    if (folder.isEmpty()) return folder;
    const QByteArray path = orvel::encodeFileName(folder);
    struct stat info {};
    // lstat looks at the path itself, so a link to a folder is refused too; the null string
    // returned tells the caller there is no folder.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {};
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) return {};
    return folder;
}

// Whatever an earlier run left at the path goes (a link itself, never its target);
// then the file is made new, exclusively.
bool createExclusively(const QString& file) {
    const QByteArray path = orvel::encodeFileName(file);
    if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        // unlink reports a directory with one of these two errors; rmdir then removes it only if
        // it is empty, otherwise the call fails.
        if (errno != EISDIR && errno != EPERM) return false;
        if (::rmdir(path.constData()) != 0) return false;
    }
    // O_EXCL makes this fail if something has appeared at the path since the unlink. Only the
    // empty file is wanted here; print() opens it again by its path.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

QByteArray readAndForget(const QString& file) {
    const int fd = openRegularFileForReading(file, LinkFollowing::Never);
    if (fd < 0) return {};
    QFile in;
    QByteArray bytes;
    if (in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        bytes = in.readAll();
        // Read once and thrown away: no need to keep it in the page cache.
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        in.close();
    } else {
        ::close(fd);
    }
    return bytes;
}
}  // namespace

QString nextPrintingTemporaryFile() {
    const QString folder = printingTemporaryFolder();
    // Every call uses up a number, even one that finds no folder, so this can't be used to peek at
    // the next path.
    ++printingCounter;
    if (folder.isEmpty()) return {};
    return folder + u'/' + format(u"__orvel_printing_temporary_paginated__%d__.pdf", printingCounter);
}

QByteArray dataWithPrintedPDF(QWidget* self, bool showProgressPanel) {
    PrintInfo info = printInfo(self);
    return dataWithPrintedPDF(self, showProgressPanel, info);
}

QByteArray dataWithPrintedPDF(QWidget* self, bool showProgressPanel, PrintInfo& info) {
    const QString file = nextPrintingTemporaryFile();
    // The settings are changed before the checks, so the caller's copy carries these values even
    // when nothing gets printed.
    info.jobDisposition = QString::fromUtf16(PrintSaveJob);
    info.savePath = file;
    info.verticallyCentered = false;
    if (!self || file.isEmpty()) return {};
    QByteArray data;
    if (createExclusively(file)) {
        // The operation can live on the stack because runOperation() without the print panel
        // finishes printing before it returns.
        PrintOperation operation(self, info);
        operation.setShowsPrintPanel(false);
        operation.setShowsProgressPanel(showProgressPanel);
        if (operation.runOperation()) data = readAndForget(file);
    }
    ::unlink(orvel::encodeFileName(file).constData());
    return data;
}

}  // namespace orvel
