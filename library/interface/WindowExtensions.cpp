/*
 * Works on top-level widgets through free functions that keep almost no state of their own. The
 * frame functions read a frame with windowFrame, compute a new one in y-up coordinates and hand it
 * to setWindowFrame; default sizes yield to a frame already saved under the window's autosave
 * name. The one lasting state is the application's icon, which an event filter on the application
 * gives to framed windows as they are shown. The minimized pictures set the same window icon, so
 * the two are tied together through Qt::WA_SetWindowIcon, which marks a window that already has
 * one.
 */
#include "interface/WindowExtensions.h"

#include "images/ImageCopies.h"
#include "images/ImageDrawing.h"
#include "images/ImageLoading.h"
#include "interface/EventState.h"
#include "interface/FrameAutosave.h"
#include "interface/HelpActions.h"
#include "interface/ScreenCoordinates.h"
#include "interface/ViewExtensions.h"
#include "platform/Bundle.h"
#include "platform/Format.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>

namespace orvel {

// ---- saved frames ---------------------------------------------------------------------------------------------------

QRectF savedFrameWithName(const QString& name) {
    if (name.isEmpty()) return {};
    const QVariant record = UserDefaults::standardUserDefaults().objectForKey(frameAutosaveKey(name));
    if (record.typeId() != QMetaType::QString) return {};
    const std::optional<QRectF> saved = frameFromRecordString(record.toString());
    // Written as a negated comparison so that a NaN side is refused as well.
    if (!saved || !(saved->width() > 0) || !(saved->height() > 0)) return {};
    return *saved;
}

// A string that yields no usable frame still counts here: setFrameDefaultSize then leaves the
// window alone although savedFrameWithName answers the zero rectangle.
bool existsSavedFrameWithName(const QString& name) {
    if (name.isEmpty()) return false;
    return UserDefaults::standardUserDefaults().objectForKey(frameAutosaveKey(name)).typeId() == QMetaType::QString;
}

bool existsSavedFrame(const QWidget* window) { return existsSavedFrameWithName(frameAutosaveName(window)); }

QRectF savedFrame(const QWidget* window) { return savedFrameWithName(frameAutosaveName(window)); }

void setSavedFrame(QWidget* window) {
    const QString name = frameAutosaveName(window);
    if (!name.isEmpty()) setFrameUsingName(window, name);
}

void updateFrameAutosaveName(QWidget* window, const QString& name) {
    if (!window || name.isNull()) return;
    // The old record goes before the window takes the name, so the naming cannot find it. An empty
    // name that is not null passes the check above.
    removeFrameUsingName(name);
    setFrameAutosaveName(window, name);
}

// The saved frame is looked up under the name the window has at the call, since the new name is
// given only in the last step. A window that has no name yet therefore takes the default frame
// first.
void setFrameAutosaveName(QWidget* window, const QString& name, const QSizeF& defaultSize) {
    if (!window) return;
    // Without window controllers there is no cascading to ask for: a window with a
    // saved frame keeps its place.
    if (!existsSavedFrame(window)) setWindowFrame(window, defaultFrame(windowFrame(window), QSizeF(window->minimumSize()), defaultSize));
    setFrameAutosaveName(window, name);
}

void setFrameAutosaveNameRelativeScreenDefaultSize(QWidget* window, const QString& name, const QSizeF& fractions,
                                                   const QSizeF& minimum) {
    if (!window) return;
    setFrameAutosaveName(window, name, relativeScreenSize(fractions, visibleFrameOfScreen(window).size(), false, minimum));
}

// ---- frames ---------------------------------------------------------------------------------------------------------

QRectF limitFrame(const QRectF& frame, const QRectF& bounds) {
    // The right and top limits are applied first and the left and bottom ones last, so the latter
    // win when the frame does not fit. In bounds from 0 to 1000, a frame 300 wide at x 900 moves
    // to 700; one 1200 wide goes to -200 and is then raised to 0.
    double x = frame.x(), y = frame.y();
    if (x + frame.width() > bounds.x() + bounds.width()) x = bounds.x() + bounds.width() - frame.width();
    if (y + frame.height() > bounds.y() + bounds.height()) y = bounds.y() + bounds.height() - frame.height();
    x = std::max(x, bounds.x());
    y = std::max(y, bounds.y());
    return QRectF(x, y, frame.width(), frame.height());
}

QRectF limitFrameToFrame(const QWidget* window, const QRectF& bounds) {
    if (!window) return {};
    return limitFrame(windowFrame(window), bounds);
}

QRectF defaultFrame(const QRectF& current, const QSizeF& minimum, const QSizeF& requested) {
    const double width = std::max(minimum.width(), requested.width());
    const double height = std::max(minimum.height(), requested.height());
    // With y 300 and height 400 the top edge is at 700. A new height of 600 gives y 100 and keeps
    // that top; a height of 800 would give -100, so y becomes 0 and the top rises to 800.
    const double y = std::max(0.0, current.y() - (height - current.height()));
    return QRectF(current.x(), y, width, height);
}

QSizeF relativeScreenSize(const QSizeF& fractions, const QSizeF& visible, bool halvesToEven, const QSizeF& minimum) {
    // Half of 1025 is 512.5, which becomes 512 to even and 513 halves up. std::nearbyint follows
    // the current rounding mode, which is to even unless the program changes it.
    const auto round = [halvesToEven](double v) { return halvesToEven ? std::nearbyint(v) : std::floor(v + 0.5); };
    return QSizeF(std::max(minimum.width(), round(fractions.width() * visible.width())),
                  std::max(minimum.height(), round(fractions.height() * visible.height())));
}

QRectF visibleFrameOfScreen(const QWidget* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) return {};
    return modelRectFromQt(QRectF(screen->availableGeometry()));
}

bool setFrameDefaultSize(QWidget* window, const QSizeF& size) {
    // A false answer also covers a null window, so it does not prove that a frame was saved.
    if (!window || existsSavedFrame(window)) return false;
    setWindowFrame(window, defaultFrame(windowFrame(window), QSizeF(window->minimumSize()), size));
    return true;
}

bool setFrameRelativeScreenDefaultSize(QWidget* window, const QSizeF& fractions, const QSizeF& minimum) {
    if (!window) return false;
    return setFrameDefaultSize(window,
                               relativeScreenSize(fractions, visibleFrameOfScreen(window).size(), true, minimum));
}

void resizeDeltaX(QWidget* window, double dx, double dy, bool display) {
    if (!window || (dx == 0 && dy == 0)) return;
    const QRectF f = windowFrame(window);
    setWindowFrame(window, QRectF(f.x(), f.y(), f.width() + dx, f.height() + dy));
    if (display) window->update();
}

QPointF mouseLocationOutsideOfEventStreamInView(const QWidget* window, const QWidget* view) {
    const QWidget* target = view ? view : window;
    if (!target) return {};
    return QPointF(target->mapFromGlobal(QCursor::pos()));
}

// ---- sheets and editing ---------------------------------------------------------------------------------------------

namespace {
// Only direct children are searched, so a sheet on another sheet is not found from the window
// below. With several matches the first in child order is taken.
QDialog* sheetOf(const QWidget* window) {
    if (!window) return nullptr;
    for (QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) return dialog;
    return nullptr;
}
}  // namespace

bool hasSheet(const QWidget* window) { return sheetOf(window) != nullptr; }

void closeSheet(QWidget* window) {
    // Rejecting ends the dialog with the Rejected result, as cancelling it would.
    if (QDialog* sheet = sheetOf(window)) sheet->reject();
}

void endEditingForControl(QWidget* window, QWidget* control) {
    if (!control) return;
    // Taking the focus away commits an edit as leaving the control does (a line edit
    // sends editingFinished, an item view's delegate commits its editor).
    QWidget* focus = QApplication::focusWidget();
    // The focus may sit in a child of the control, such as the editor inside an item view.
    // isAncestorOf is false for the control itself, hence the separate comparison.
    if (focus && (focus == control || control->isAncestorOf(focus))) focus->clearFocus();
}

// ---- cycling --------------------------------------------------------------------------------------------------------

quint64 isCycleEvent(const QKeyEvent& event) {
    constexpr quint64 shift = 0x20000, control = 0x40000, fourModifiers = 0x1E0000;
    // Modifier bits outside the mask are dropped and cannot spoil a match, but the comparisons
    // below are exact: a further modifier inside the mask makes the answer 0. Key 0x09 with Shift
    // matches nothing either, because the backward steps are recognised by 0x19 alone.
    const quint64 modifiers = modifierFlagsOf(event.modifiers()) & fourModifiers;
    const unichar key = pressedKey(event);
    if (key == 0x09 && modifiers == control) return control;
    if (key == 0x19 && modifiers == shift) return shift;
    if (key == 0x19 && modifiers == (control | shift)) return control | shift;
    return 0;
}

bool responderIsView(const QWidget* responder, const QWidget* view) {
    if (!responder || !view) return false;
    return responder == view || view->isAncestorOf(responder);
}

QWidget* responderCycleThroughViews(const QWidget* responder, const QList<QWidget*>& views, bool forward) {
    for (qsizetype i = 0; i < views.size(); ++i) {
        // When listed views lie inside one another, the first in the list that holds the responder
        // counts, so the order of the list matters.
        if (!responderIsView(responder, views[i])) continue;
        const qsizetype n = views.size();
        // Adding n before subtracting keeps the index from going negative: with three views, a
        // step back from 0 gives (0 + 3 - 1) % 3 = 2. A list of one view answers that same view.
        return views[forward ? (i + 1) % n : (i + n - 1) % n];
    }
    return nullptr;
}

QWidget* cycleThroughViews(const QWidget* window, const QList<QWidget*>& views, bool forward) {
    // This is the window's own focus widget, which it remembers while another window is active,
    // unlike QApplication::focusWidget.
    const QWidget* focus = window ? window->focusWidget() : nullptr;
    return responderCycleThroughViews(focus, views, forward);
}

QWidget* cycleThroughViews(const QWidget* window, const QList<QWidget*>& views, quint64 flags) {
    // Takes the result of isCycleEvent: 0x40000 lacks the Shift bit and goes forward, while
    // 0x20000 and 0x60000 go backwards. Flags of 0 also go forward, so the caller has to sort out
    // other keys first.
    const bool forward = (flags & 0x20000) == 0;
    // The bool argument selects the other overload; an integer here would call this function
    // again.
    if (QWidget* next = cycleThroughViews(window, views, forward)) return next;
    if (views.isEmpty()) return nullptr;
    return forward ? views.first() : views.last();
}

// ---- the application's icon ------------------------------------------------------------------------------------------

namespace {

QIcon& storedApplicationWindowIcon() {
    static QIcon icon;  // main thread only
    return icon;
}

void giveApplicationWindowIcon(QWidget* window) {
    // setWindowIcon sets the attribute for an icon that is not null, so a window given the
    // application's icon counts as having one from then on and does not take a later one.
    if (!showsWindowIcon(window) || window->testAttribute(Qt::WA_SetWindowIcon)) return;
    // A window of a window that has the icon took it when it was made: giving it again
    // would send it to the X server once more.
    const QIcon& icon = storedApplicationWindowIcon();
    if (window->windowIcon().cacheKey() != icon.cacheKey()) window->setWindowIcon(icon);
}

// Gives the icon to a framed window as it is first shown: its X window is made by then,
// and not yet mapped, so the window manager finds the icon when it frames it.
class ApplicationWindowIconGiver : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application, the filter sees the events of all its main-thread objects, so
    // the cheap type test comes first. Answering false lets each event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            giveApplicationWindowIcon(static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

void setApplicationWindowIcon(const QIcon& icon) {
    // Stored before the application is looked for: without a QApplication the icon is only kept,
    // and no filter is installed until a later call finds one.
    storedApplicationWindowIcon() = icon;
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application) return;
    // The application owns the filter and deletes it with itself. The QPointer then turns null, so
    // a new application gets a filter of its own.
    static QPointer<ApplicationWindowIconGiver> giver;
    if (!giver) {
        giver = new ApplicationWindowIconGiver(application);
        application->installEventFilter(giver);
    }
    // Those hidden take it when they are shown.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) giveApplicationWindowIcon(window);
    }
}

QIcon applicationWindowIcon() { return storedApplicationWindowIcon(); }

bool showsWindowIcon(const QWidget* window) {
    if (!window || !window->isWindow()) return false;
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return !window->windowFlags().testAnyFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    }
}

// ---- the picture of a minimized window --------------------------------------------------------------------------------

QImage centeredMiniwindowImage(const Image* picture, const QImage& applicationIcon) {
    if (!picture) return {};
    const QSizeF side(MiniwindowSide, MiniwindowSide);
    const QSizeF t = thumbSize(*picture, side);
    // The offset is rounded to whole points: a picture of 128 x 96 gets x 0 and y 16. One 127.5
    // wide gives floor(0.75) = 0 and so still counts as filling the square.
    const double x = std::floor((MiniwindowSide - t.width()) / 2 + 0.5);
    const double y = std::floor((MiniwindowSide - t.height()) / 2 + 0.5);
    if (x == 0 && y == 0 && applicationIcon.isNull()) {
        // This way out returns the raster in its own pixel size, which need not be 128 x 128.
        const ImageRepPtr rep = bestRepresentation(*picture);
        if (rep && rep->isRaster() && !rep->bitmap().isNull()) return rep->bitmap();
    }
    QImage canvas(MiniwindowSide, MiniwindowSide, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return {};
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    useYUpCoordinates(painter, MiniwindowSide);
    const QRectF target(x, y, t.width(), t.height());
    // Without the white ground, the transparent canvas would show through wherever the picture is
    // not opaque.
    if (isScalableImage(*picture)) painter.fillRect(target, Qt::white);
    drawInRect(*picture, painter, target, QRectF(), CompositeSourceOver, 1.0);
    // Drawn last so that it lies over the picture. With y up, a square of 48 at (80, 0) ends at
    // 128 and fills the bottom right corner.
    if (!applicationIcon.isNull()) {
        if (const ImagePtr badge = imageWithCGImageRef(applicationIcon))
            drawInRect(*badge, painter, QRectF(80, 0, 48, 48), QRectF(), CompositeSourceOver, 1.0);
    }
    // The canvas must have no active painter when it is handed over; QImage makes a deep copy of
    // an image still being painted on.
    painter.end();
    return canvas;
}

QImage applicationIconImage() {
    const QIcon icon = applicationWindowIcon();
    if (icon.isNull()) return {};
    return icon.pixmap(48, 48).toImage();
}

// A picture set here marks the window as having its own icon, so the event filter leaves it alone.
// A null icon clears that mark, and a framed window can take the application's icon again when
// next shown.
void setCenteredMiniwindowImage(QWidget* window, const ImagePtr& picture) {
    if (!window) return;
    const QImage image = centeredMiniwindowImage(picture.get(), applicationIconImage());
    if (!image.isNull())
        window->setWindowIcon(QIcon(QPixmap::fromImage(image)));
    else
        window->setWindowIcon(showsWindowIcon(window) ? applicationWindowIcon() : QIcon());
}

void updateMiniwindowImage(QWidget* window) {
    if (!window) return;
    // grab renders the widget anew rather than reading the screen, so other windows lying over it
    // do not appear in the picture.
    const QImage content = window->grab().toImage();
    setCenteredMiniwindowImage(window, content.isNull() ? nullptr : imageWithCGImageRef(content));
}

// An empty grab leaves the present icon in place here, whereas updateMiniwindowImage passes on a
// null picture and so resets the icon.
void updateMiniwindowImageWithView(QWidget* window, QWidget* view) {
    if (!view) return updateMiniwindowImage(window);
    if (const ImagePtr snapshot = boundsSnapshot(view)) return setCenteredMiniwindowImage(window, snapshot);
    if (!window) return;
    const QImage content = window->grab(QRect(QPoint(0, 0), view->size())).toImage();
    if (!content.isNull()) setCenteredMiniwindowImage(window, imageWithCGImageRef(content));
}

// ---- numbering, help and undo ---------------------------------------------------------------------------------------

qint64 indexForWindow(const QWidget* window) {
    if (!window) return 0;
    QList<qint64> taken;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        // A class without Q_OBJECT shares the meta-object of its base, so windows of such classes
        // are numbered together with those of the base.
        if (other == window || !other->metaObject()->inherits(window->metaObject())) continue;
        // Hidden windows are in the list too and keep their numbers taken. Those that do not
        // implement WindowIndexing are passed over.
        if (const auto* indexed = dynamic_cast<const WindowIndexing*>(other)) taken.append(indexed->windowIndex());
    }
    // With 0, 1 and 3 taken the answer is 2: gaps are filled before the numbers grow.
    qint64 index = 0;
    while (taken.contains(index)) ++index;
    return index;
}

bool openHelpAnchor(QWidget* window, const QString& anchor) {
    // A missing key turns into an empty book name, which is passed on like any other.
    const QString book =
        Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("CFBundleHelpBookName")).toString();
    return openHelpAnchor(window, anchor, book);
}

bool openHelpAnchor(QWidget*, const QString& anchor, const QString& book) {
    return openHelpBookPage(book, QStringLiteral("index.html"), anchor);
}

// The colon is part of the name: "undo" alone is not matched.
bool isUndoAction(const QString& action) {
    return action == QLatin1String("undo:") || action == QLatin1String("redo:");
}

}  // namespace orvel
