// Simplified printing of views: print settings copied from the shared ones with a
// pagination and centring, margins from the printable area, a one-call print of a view
// with or without the print dialog, the paginated PDF of a view, and a controller for an
// extra panel of the print dialog. Main thread only.
//
// Page rectangles of these settings are in points with y growing upwards from the
// paper's bottom-left corner; Qt's grow downwards from the top left. Only
// pageRectFromQt and qtRectFromPage convert between the two.
#pragma once

#include <QByteArray>
#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>

#include <memory>

class QPagedPaintDevice;
class QPrinter;
class QProgressDialog;
class QWidget;

namespace orvel {

enum PrintingPaginationMode { AutoPagination = 0, FitPagination = 1, ClipPagination = 2 };

// The job dispositions: sent to the printer, or saved to the save path as PDF.
inline constexpr const char16_t* PrintSpoolJob = u"NSPrintSpoolJob";
inline constexpr const char16_t* PrintSaveJob = u"NSPrintSaveJob";

// Print settings: the page layout plus pagination, centring, job disposition and save path.
struct PrintInfo {
    QPageLayout pageLayout;
    PrintingPaginationMode horizontalPagination = AutoPagination;
    PrintingPaginationMode verticalPagination = AutoPagination;
    bool horizontallyCentered = true;
    bool verticallyCentered = true;
    QString jobDisposition = QString::fromUtf16(PrintSpoolJob);
    QString savePath;
};

// The application's shared settings (the locale's paper, margins of 72 points at the
// sides and 90 at top and bottom); changes here reach every later copy.
PrintInfo& sharedPrintInfo();

// Copies of the shared settings with the pagination and centring of one or both directions.
PrintInfo printInfoPaginatedHorizontal(PrintingPaginationMode mode, bool centered);
PrintInfo printInfoPaginatedVertical(PrintingPaginationMode mode, bool centered);
PrintInfo printInfoPaginatedHorizontal(PrintingPaginationMode horizontal, bool horizontallyCentered,
                                       PrintingPaginationMode vertical, bool verticallyCentered);

// The one conversion between Qt's page rectangles and the page coordinates above.
QRectF pageRectFromQt(const QRectF& qtRect, const QSizeF& paper);
QRectF qtRectFromPage(const QRectF& pageRect, const QSizeF& paper);

// The paper size in points, and its printable rectangle in page coordinates (inside
// the layout's minimum margins, which the printer gives).
QSizeF paperSize(const PrintInfo& self);
QRectF imageablePageBounds(const PrintInfo& self);
// Left x, right W - (x + width), top H - (y + height), bottom y.
QMarginsF marginsForImageablePageBounds(const QRectF& imageable, const QSizeF& paper);
void setMarginsToImageablePageBounds(PrintInfo& self);
void setMarginsLeft(PrintInfo& self, double left, double top, double right, double bottom);
QMarginsF margins(const PrintInfo& self);

class PrintingAccessoryViewController;

// One print of a view: the print dialog when asked (its accessory panel an extra tab),
// the progress dialog when asked, then the view rendered page by page: to the printer,
// or as PDF to the save path for the save disposition.
class PrintOperation : public QObject {
public:
    PrintOperation(QWidget* view, PrintInfo info);
    ~PrintOperation() override;

    const PrintInfo& printInfo() const { return _info; }
    QWidget* view() const { return _view; }
    void setShowsPrintPanel(bool flag) { _showsPrintPanel = flag; }
    void setShowsProgressPanel(bool flag) { _showsProgressPanel = flag; }
    void setAccessoryController(PrintingAccessoryViewController* controller) { _accessory = controller; }
    // The print dialog while it shows; null otherwise.
    QPrintDialog* printPanel() const { return _panel; }

    // Runs at once; the print dialog, when asked, is application-modal. False when it
    // was cancelled or the output failed.
    bool runOperation();
    // Starts the run with the print dialog modal for the window (a sheet) and answers at
    // once; the operation deletes itself when it ends. False without a view.
    bool runOperationModalForWindow(QWidget* window);

    // Renders the view onto the device page by page as the settings say; the page
    // count, 0 when nothing could be drawn.
    static int renderPages(QWidget* view, const PrintInfo& info, QPagedPaintDevice& device, QProgressDialog* progress);

private:
    bool print();
    QPrintDialog* makePanel(QWidget* parent);
    QPointer<QWidget> _view;
    PrintInfo _info;
    bool _showsPrintPanel = true;
    bool _showsProgressPanel = true;
    QPointer<QPrintDialog> _panel;
    PrintingAccessoryViewController* _accessory = nullptr;
    std::unique_ptr<QPrinter> _printer;
};

// A print operation of the view with these settings, its dialog a sheet of the view's
// window; true once it has started, false without a view.
bool printOperationWithView(const PrintInfo& self, QWidget* view, bool printPanel = true, bool progressPanel = true);

// ---- printing operations of views ------------------------------------------------------------------------------------

// A new copy of the shared settings.
PrintInfo printInfo(const QWidget* self);
// Prints the view with both panels, or without the print dialog.
void print(QWidget* self);
void printWithoutDialog(QWidget* self);
// The view printed as paginated PDF into a temporary file of the bundle's temporary
// folder (made user-only), read back and deleted; empty on failure. The settings given
// keep the save disposition, the file's path and vertical centring off.
QByteArray dataWithPrintedPDF(QWidget* self, bool showProgressPanel = true);
QByteArray dataWithPrintedPDF(QWidget* self, bool showProgressPanel, PrintInfo& info);
// The path the next paginated PDF is printed to (the counter starts at 1).
QString nextPrintingTemporaryFile();

// ---- the accessory panel ---------------------------------------------------------------------------------------------

class PrintingAccessoryViewController {
public:
    PrintingAccessoryViewController() = default;
    virtual ~PrintingAccessoryViewController() = default;

    PrintOperation* printOperation() const { return _printOperation; }
    void setPrintOperation(PrintOperation* operation) { _printOperation = operation; }
    QWidget* view() const { return _view; }
    void setView(QWidget* view) { _view = view; }
    // The print operation's settings; null without one.
    const PrintInfo* printInfo() const { return _printOperation ? &_printOperation->printInfo() : nullptr; }
    // The panel shown as an extra tab of the print dialog; not owned.
    QWidget* accessoryView() const { return _accessoryView; }
    void setAccessoryView(QWidget* view) { _accessoryView = view; }
    // The panel adds nothing to the dialog's summary.
    QVariantList localizedSummaryItems() const { return {}; }
    // Qt's print dialog has no preview to bring up to date.
    void updatePrintPreview() {}

private:
    QPointer<QWidget> _accessoryView;
    QPointer<PrintOperation> _printOperation;
    QPointer<QWidget> _view;
};

}  // namespace orvel
