/*
 * Gives plain Qt widgets the operations of y-up views: scaling, focus, frames, menus, snapshots
 * and subview searches. The functions keep no state of their own; what must persist sits on the
 * widget, as a ScalingView's transform, a child object holding the menu, or a dynamic property.
 * superview() is the base of much of the rest: clip view lookup, frame conversion, attaching and
 * isVisible() all follow its notion of a parent. Geometry changes read frame(), adjust it and
 * write it back through setFrame(), which flips y in the opposite direction. Snapshots first try
 * the pixels on the screen, unless the caller asks for drawing, and fall back to rendering the
 * widget.
 */
#include "interface/ViewExtensions.h"

#include "images/ImageCopies.h"
#include "interface/FrameAutosave.h"
#include "interface/Menus.h"
#include "interface/ScreenCoordinates.h"
#include "platform/Log.h"
#include "platform/widgets/InterfaceLoader.h"
#include "text/ObjectConveniences.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

#include <cmath>
#include <exception>

namespace orvel {

// ---- scaling -------------------------------------------------------------------------------------------------------

void resetScaling(QWidget* self) {
    auto* view = dynamic_cast<ScalingView*>(self);
    if (!view) return;
    // Only dx and dy survive, so a rotation or shear in the transform is dropped along with the
    // scale.
    const QTransform t = view->transform();
    // Undo the scale, keep the translation.
    view->setTransform(QTransform(1, 0, 0, 1, t.dx(), t.dy()));
}

// The factors are absolute: without the reset, setting 2 twice would give 4. QTransform::scale
// applies before the existing translation, so an offset of (10, 20) stays (10, 20) after scaling
// by 2. Nothing repaints here; setScalePercent adds the update.
void setScale(QWidget* self, QSizeF factors) {
    auto* view = dynamic_cast<ScalingView*>(self);
    if (!view) return;
    resetScaling(view);
    QTransform t = view->transform();
    view->setTransform(t.scale(factors.width(), factors.height()));
}

// Reads the diagonal of the matrix, which equals the scale factors as long as the transform holds
// no rotation or shear.
QSizeF scale(const QWidget* self) {
    const auto* view = dynamic_cast<const ScalingView*>(self);
    if (!view) return QSizeF(1, 1);
    return QSizeF(view->transform().m11(), view->transform().m22());
}

// Reports the horizontal factor only; after setScale with (2, 3) the answer is 200.
double scalePercent(const QWidget* self) { return 100.0 * scale(self).width(); }

void setScalePercent(QWidget* self, double percent) {
    if (!self) return;
    setScale(self, QSizeF(percent / 100.0, percent / 100.0));
    self->update();
}

// ---- responder and scrolling ----------------------------------------------------------------------------------------

QWidget* superview(const QWidget* self) {
    // A dialog can have a parent widget and still be a window, so isWindow() is tested before the
    // parent is used.
    if (!self || self->isWindow()) return nullptr;
    return self->parentWidget();
}

bool makeFirstResponderIfNeeded(QWidget* self) {
    if (!self || self->focusPolicy() == Qt::NoFocus) return false;
    // Both tests are needed: a window remembers its focus widget while inactive, but hasFocus() is
    // true only when the keyboard focus is really there. In an inactive window the request is
    // therefore made again, and Qt hands the focus over on activation.
    if (self->window()->focusWidget() == self && self->hasFocus()) return false;
    self->setFocus(Qt::OtherFocusReason);
    // True means the focus was requested, not that it has already arrived.
    return true;
}

QWidget* clipView(const QWidget* self) {
    // The search starts above the view, so a viewport is not its own clip view. In nested scroll
    // areas the innermost one wins.
    for (QWidget* view = superview(self); view; view = superview(view)) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(view->parentWidget());
        // A scroll area has other children too, such as its scroll bars; only the one it names as
        // viewport counts.
        if (area && area->viewport() == view) return view;
    }
    return nullptr;
}

bool canAnimateScrolls(const QWidget* self) {
    const QWidget* clip = clipView(self);
    if (!clip || !safeRespondsToSelector(clip, "_canAnimateScrolls")) return false;
    bool answer = false;
    // The direct connection runs the method before this call returns, so the answer is filled in
    // by then. It stays false if the call cannot be made. The cast is needed because invokeMethod
    // takes a non-const object.
    QMetaObject::invokeMethod(const_cast<QWidget*>(clip), "_canAnimateScrolls", Qt::DirectConnection,
                              Q_RETURN_ARG(bool, answer));
    return answer;
}

void setCanAnimateScrolls(QWidget* self, bool flag) {
    QWidget* clip = clipView(self);
    if (!clip || !safeRespondsToSelector(clip, "_setCanAnimateScrolls")) return;
    QMetaObject::invokeMethod(clip, "_setCanAnimateScrolls", Qt::DirectConnection, Q_ARG(bool, flag));
}

QWidget* contentViewOfWindow(QWidget* self) {
    if (!self) return nullptr;
    // The climb includes the top-level widget, since that is the parentWidget() of its direct
    // children; for a view inside a window the result is thus the window widget itself.
    QWidget* view = self;
    while (QWidget* above = superview(view)) view = above;
    return view;
}

// ---- geometry -------------------------------------------------------------------------------------------------------

QRectF bounds(const QWidget* self) {
    if (!self) return {};
    const QRectF widgetRect(QPointF(0, 0), QSizeF(self->size()));
    const auto* view = dynamic_cast<const ScalingView*>(self);
    if (!view) return widgetRect;
    bool invertible = false;
    const QTransform inverse = view->transform().inverted(&invertible);
    // A scale of 0 has no inverse; the plain widget rectangle is returned then.
    return invertible ? inverse.mapRect(widgetRect) : widgetRect;
}

void centerOriginInRect(QWidget* self, const QRectF& r) {
    auto* view = dynamic_cast<ScalingView*>(self);
    if (!view) return;
    QTransform t = view->transform();
    // translate() works in the view's own coordinates, so the shift passes through the scale: at
    // scale 2, a rect centred on (10, 5) moves the offset by (20, 10). The rect must therefore be
    // given in the view's coordinates.
    view->setTransform(t.translate(r.x() + 0.5 * r.width(), r.y() + 0.5 * r.height()));
}

// Repeating the call changes nothing: once centred, the bounds lie symmetrically around the origin
// and their centre is (0, 0).
void centerOriginInBounds(QWidget* self) { centerOriginInRect(self, bounds(self)); }

void centerOriginInFrame(QWidget* self) {
    auto* view = dynamic_cast<ScalingView*>(self);
    if (!view) return;
    // The frame in the widget's coordinates, then in the view's own.
    const QRectF inWidget(QPointF(0, 0), QSizeF(view->size()));
    bool invertible = false;
    const QTransform inverse = view->transform().inverted(&invertible);
    centerOriginInRect(view, invertible ? inverse.mapRect(inWidget) : inWidget);
}

namespace {
// The height the superview's y-up coordinates are measured from: the superview's, or
// for a window the primary screen's through the screen conversion.
bool hasSuperview(const QWidget* self) { return superview(self) != nullptr; }
}  // namespace

QRectF frame(const QWidget* self) {
    if (!self) return {};
    const QRectF g = self->geometry();
    if (!hasSuperview(self)) return self->isWindow() ? windowFrame(self) : g;
    // The y-up origin is the distance from the parent's bottom edge to the view's bottom edge. In
    // a parent 200 high, a view at Qt y 30 with height 50 gets y = 200 - 80 = 120. The value
    // depends on the parent's height, so it changes when the parent is resized.
    const qreal height = superview(self)->height();
    return QRectF(g.x(), height - (g.y() + g.height()), g.width(), g.height());
}

void setFrame(QWidget* self, const QRectF& f) {
    if (!self) return;
    QRectF qt;
    if (hasSuperview(self)) {
        const qreal height = superview(self)->height();
        // The same flip as in frame(), which is its own inverse: y 120 with height 50 in a parent
        // 200 high gives back Qt y 30.
        qt = QRectF(f.x(), height - (f.y() + f.height()), f.width(), f.height());
    } else if (self->isWindow()) {
        setWindowFrame(self, f);
        return;
    } else {
        qt = f;
    }
    // Widget geometry is whole pixels, so fractions are rounded. Moving a child view by 0.3 leaves
    // it where it was, and repeated small moves do not add up.
    self->setGeometry(qt.toRect());
}

void moveOriginDeltaX(QWidget* self, double dx, double dy) {
    if (!self || (dx == 0 && dy == 0)) return;
    const QRectF f = frame(self);
    setFrame(self, QRectF(f.x() + dx, f.y() + dy, f.width(), f.height()));
}

void resizeDeltaX(QWidget* self, double dx, double dy) {
    if (!self || (dx == 0 && dy == 0)) return;
    const QRectF f = frame(self);
    // The bottom left corner stays fixed, so a positive dy pushes the top edge of a child view
    // upwards.
    setFrame(self, QRectF(f.x(), f.y(), f.width() + dx, f.height() + dy));
}

// Only the size of r matters; its origin is ignored.
QRectF centerRect(const QRectF& r, QPointF p) {
    return QRectF(p.x() - 0.5 * r.width(), p.y() - 0.5 * r.height(), r.width(), r.height());
}

QRectF globalFrame(const QWidget* self) {
    if (!self) return {};
    // Covers the widget's own area without window decorations, so for a window it can differ from
    // frame(), which includes them.
    return modelRectFromQt(QRectF(self->mapToGlobal(QPoint(0, 0)), QSizeF(self->size())));
}

// ---- menus ----------------------------------------------------------------------------------------------------------

namespace {
// Holds a view's menu weakly; a child object of the view, so it goes with it.
class ViewMenuHolder final : public QObject {
public:
    // The class has no Q_OBJECT macro, which is why menuHolder finds it with dynamic_cast. The
    // parent owns it and deletes it.
    explicit ViewMenuHolder(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("orvelViewMenu")); }
    // Becomes null by itself when the menu is destroyed, so viewMenu() does not return a dangling
    // pointer.
    QPointer<QMenu> menu;
};

// Looks at direct children only. There is one holder at most, because setViewMenu reuses the one
// it finds.
ViewMenuHolder* menuHolder(const QWidget* self) {
    for (QObject* child : self->children())
        if (auto* holder = dynamic_cast<ViewMenuHolder*>(child)) return holder;
    return nullptr;
}
}  // namespace

QMenu* viewMenu(const QWidget* self) {
    if (!self) return nullptr;
    const ViewMenuHolder* holder = menuHolder(self);
    return holder ? holder->menu.data() : nullptr;
}

void setViewMenu(QWidget* self, QMenu* m) {
    if (!self) return;
    ViewMenuHolder* holder = menuHolder(self);
    if (!holder) holder = new ViewMenuHolder(self);
    // A null menu clears the pointer but keeps the holder for later use; viewMenu() then answers
    // null.
    holder->menu = m;
}

std::unique_ptr<QMenu> contextualMenu(QWidget* self) {
    QMenu* own = viewMenu(self);
    if (!own) return nullptr;
    // Calls the overload that takes a menu, not this function again.
    std::unique_ptr<QMenu> copy = contextualMenu(own);
    if (!copy) return nullptr;
    // Checking first keeps Qt from warning about a missing method on views without the hook. The
    // hook gets the copy by raw pointer while the unique_ptr still owns it, so it may use the menu
    // but must not delete it.
    if (self->metaObject()->indexOfMethod("willPopUpContextMenu(QMenu*)") >= 0)
        QMetaObject::invokeMethod(self, "willPopUpContextMenu", Qt::DirectConnection, Q_ARG(QMenu*, copy.get()));
    return copy;
}

void popUpMenuWithEvent(QWidget* self, const QWidget* eventWindow, QPointF location, const QFont* font) {
    popUpMenu(self, viewMenu(self), eventWindow, location, font);
}

void popUpMenu(QWidget* self, QMenu* m, const QWidget* eventWindow, QPointF location, const QFont* font) {
    // The argument order selects the overload for menus, where the menu comes first and the view
    // fourth.
    orvel::popUpMenu(m, eventWindow, location, self, font);
}

// ---- showing --------------------------------------------------------------------------------------------------------

bool makeVisible(QWidget* self, bool flag, QWidget* parent) {
    if (!self) return false;
    // isVisible here is the function of this namespace, so it asks for a superview, not whether
    // the widget shows. A hidden child therefore counts as visible and is not shown again. Without
    // a parent to attach to, nothing changes.
    if (flag && !isVisible(self) && parent) {
        self->setParent(parent);
        // setParent hides a widget, so it has to be shown explicitly afterwards.
        self->show();
        return true;
    }
    if (!flag && isVisible(self)) {
        // Detaching ends the old parent's ownership; unless the caller deletes the view or
        // attaches it again, it leaks.
        self->setParent(nullptr);
        return true;
    }
    return false;
}

bool isVisible(const QWidget* self) { return superview(self) != nullptr; }

// ---- images of the view ---------------------------------------------------------------------------------------------

QByteArray dataWithPDF(QWidget* self) {
    if (!self || self->width() <= 0 || self->height() <= 0) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    {
        // The inner scope matters: the painter is destroyed first, then the writer, which
        // completes the document. Reading the bytes before that would give an unfinished PDF.
        QPdfWriter writer(&buffer);
        // One point a unit, the page the view's size without margins.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(self->size()), QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF()));
        QPainter painter(&writer);
        if (!painter.isActive()) return {};
        self->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return bytes;
}

ImagePtr fullSnapshot(QWidget* self) {
    if (!self) return nullptr;
    // Passing false for draw means the pixels on the screen are preferred, with rendering as the
    // fallback.
    return snapshotFromRect(self, QRectF(QPointF(0, 0), QSizeF(self->size())), false);
}

// Takes the picture at full size and reduces it afterwards, whereas the thumbnail form of
// snapshotFromRect renders straight at the small size when it cannot use the screen.
ImagePtr fullSnapshotForThumbSize(QWidget* self, QSizeF size) {
    const ImagePtr snapshot = fullSnapshot(self);
    if (!snapshot) return nullptr;
    snapshot->setScalesWhenResized(true);
    return thumbForSize(*snapshot, size, true);
}

namespace {

QWidget::RenderFlags renderFlags(bool draw) {
    // With draw the view paints itself alone, as its own drawing does; otherwise it shows
    // as on the screen, background and children included.
    return draw ? QWidget::RenderFlags() : (QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

// The pixels of the rectangle as the screen shows them; null when the view does not show.
QImage grabFromScreen(QWidget* self, const QRectF& r) {
    // The window handle is null until the native window exists, so it is tested before
    // isExposed(). A null image sends the callers on to rendering.
    if (!self->isVisible() || !self->window()->windowHandle() || !self->window()->windowHandle()->isExposed())
        return {};
    QScreen* screen = self->window()->windowHandle()->screen();
    if (!screen) return {};
    // The grab addresses the top-level window, so the rectangle is first moved into that window's
    // coordinates. Fractional edges are widened outwards to whole units.
    const QRect inWindow = QRectF(QPointF(self->mapTo(self->window(), r.topLeft().toPoint())), r.size()).toAlignedRect();
    return screen->grabWindow(self->window()->winId(), inWindow.x(), inWindow.y(), inWindow.width(), inWindow.height())
        .toImage();
}

// The image size is given apart from the bitmap because a grab on a high-density screen can hold
// more pixels than the size in points.
ImagePtr imageOfBitmap(const QSizeF& size, QImage bitmap) {
    auto image = std::make_shared<Image>(size);
    image->addRepresentation(ImageRep::makeBitmap(std::move(bitmap)));
    return image;
}

}  // namespace

ImagePtr snapshotFromRect(QWidget* self, const QRectF& r, bool draw) {
    // Written as a negated comparison so that NaN is rejected too, along with zero and negative
    // sizes.
    if (!self || !(r.width() > 0) || !(r.height() > 0)) return nullptr;
    try {
        if (!draw) {
            QImage captured = grabFromScreen(self, r);
            if (!captured.isNull()) return imageOfBitmap(r.size(), std::move(captured));
        }
        // Rounding up keeps a partly covered last row or column: 10.2 x 5 gives a canvas of 11 x
        // 5.
        const QSize pixels(int(std::ceil(r.width())), int(std::ceil(r.height())));
        QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
        // QImage comes out null when the size is too large to allocate.
        if (canvas.isNull()) return nullptr;
        // A new QImage holds uninitialised memory, so areas the view leaves unpainted would
        // otherwise show garbage.
        canvas.fill(Qt::transparent);
        {
            // The painter must finish before the canvas is moved into the image, hence the scope.
            QPainter painter(&canvas);
            painter.translate(-r.topLeft());
            self->render(&painter, QPoint(), QRegion(r.toAlignedRect()), renderFlags(draw));
        }
        return imageOfBitmap(QSizeF(pixels), std::move(canvas));
    } catch (const std::exception& e) {
        logCaughtException(QStringLiteral("snapshotFromRect:draw:"), QString::fromLatin1(self->metaObject()->className()),
                           e);
        // Callers see a failure as null, just like an empty rectangle; only the log tells them
        // apart.
        return nullptr;
    }
}

ImagePtr snapshotFromRect(QWidget* self, const QRectF& r, QSizeF t, bool draw) {
    if (!self || !(r.width() > 0) || !(r.height() > 0)) return nullptr;
    try {
        if (!draw) {
            QImage captured = grabFromScreen(self, r);
            if (!captured.isNull()) {
                const ImagePtr image = imageOfBitmap(r.size(), std::move(captured));
                image->setScalesWhenResized(true);
                return thumbForSize(*image, t, true);
            }
        }
        // Rounded up as in the full-size form, so both forms work from the same source size.
        const QSizeF source(std::ceil(r.width()), std::ceil(r.height()));
        const QSizeF size = thumb(t, source);
        // Fractions are cut off here, not rounded up: 40.7 becomes 40, and a side below 1 becomes
        // 0, which ends in null on the next line.
        const QSize pixels(int(size.width()), int(size.height()));
        if (pixels.width() <= 0 || pixels.height() <= 0) return nullptr;
        QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull()) return nullptr;
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            // Shrinks while painting, so no full-size bitmap is needed: from a source of 200 x 100
            // to a thumb of 50 x 25 the factor is 0.25 both ways.
            painter.scale(size.width() / source.width(), size.height() / source.height());
            painter.translate(-r.topLeft());
            self->render(&painter, QPoint(), QRegion(r.toAlignedRect()), renderFlags(draw));
        }
        return imageOfBitmap(QSizeF(pixels), std::move(canvas));
    } catch (const std::exception& e) {
        logCaughtException(QStringLiteral("snapshotFromRect:forThumbSize:draw:"),
                           QString::fromLatin1(self->metaObject()->className()), e);
        return nullptr;
    }
}

ImagePtr boundsSnapshot(QWidget* self) {
    if (!self) return nullptr;
    // Uses the widget's rectangle and not bounds(), since snapshots are in widget coordinates and
    // a ScalingView's bounds are not.
    return snapshotFromRect(self, QRectF(QPointF(0, 0), QSizeF(self->size())));
}

ImagePtr visibleSnapshot(QWidget* self) {
    if (!self) return nullptr;
    // A hidden or fully clipped view has an empty visible region, which gives null. For a region
    // in several pieces the bounding rectangle also takes in the gaps.
    return snapshotFromRect(self, QRectF(self->visibleRegion().boundingRect()));
}

// ---- subview search -------------------------------------------------------------------------------------------------

namespace {
QList<QWidget*> childViews(const QWidget* self) {
    return self->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

// Tests a child before going into its subtree and stops at the first match, so a nested match
// under the first child beats a direct match on the second.
template <class Match>
QWidget* searchSubviews(const QWidget* self, const Match& matches) {
    if (!self) return nullptr;
    for (QWidget* child : childViews(self)) {
        // Child windows such as dialogs are skipped together with everything inside them.
        if (child->isWindow()) continue;
        if (matches(child)) return child;
        if (QWidget* found = searchSubviews(child, matches)) return found;
    }
    return nullptr;
}
}  // namespace

// Does not descend, unlike the tag and action searches. The class itself matches as well as its
// subclasses.
QWidget* subviewWithKindOfClass(const QWidget* self, const QMetaObject& cls) {
    if (!self) return nullptr;
    for (QWidget* child : childViews(self))
        if (!child->isWindow() && child->metaObject()->inherits(&cls)) return child;
    return nullptr;
}

QWidget* subviewWithTag(const QWidget* self, qint64 value) {
    return searchSubviews(self, [value](const QWidget* v) {
        // Views without the property are passed over first, so whatever tag() reports for an
        // untagged view cannot count as a match.
        return v->property("tag").isValid() && orvel::tag(v) == value;
    });
}

QWidget* subcontrolWithAction(const QWidget* self, const QString& action) {
    // Capturing the action by reference is fine because the search ends before this function
    // returns.
    return searchSubviews(self, [&action](const QWidget* v) {
        return v->property("action").isValid() && actionName(v) == action;
    });
}

// ---- scroll areas ---------------------------------------------------------------------------------------------------

void addScrollersIfNeeded(QAbstractScrollArea* self, bool horizontal, bool vertical) {
    if (!self) return;
    // Only a bar that is always off changes; an always-on bar keeps its policy, and passing false
    // never hides a bar.
    if (horizontal && self->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        self->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (vertical && self->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        self->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

namespace {
// Setter and getter share this name, so they cannot drift apart.
constexpr const char* unitsProperty = "measurementUnits";
}

void setMeasurementUnits(QAbstractScrollArea* self, const QString& unitName) {
    if (!self || measurementUnits(self) == unitName) return;
    self->setProperty(unitsProperty, unitName);
}

QString measurementUnits(const QAbstractScrollArea* self) {
    return self ? self->property(unitsProperty).toString() : QString();
}

}  // namespace orvel
