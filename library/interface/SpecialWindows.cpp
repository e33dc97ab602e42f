/*
 * Lays out and paints the striped bar, snaps window heights to whole table rows, and recolours
 * editors in heads-up panels. The bar stores no layout: each paint measures the title again and
 * asks underConstructionStrips where the tiles go. For snapping, setRasteredFrame gathers the
 * measurements of the live widgets and leaves the arithmetic to rasteredFrame. Editors are reached
 * through one event filter on the application, which calls fieldEditor at each focus-in.
 */
#include "interface/SpecialWindows.h"

#include "images/ImageCaches.h"
#include "images/ImageDrawing.h"
#include "interface/ViewExtensions.h"
#include "interface/WindowExtensions.h"
#include "richtext/StringDrawing.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>

#include <cmath>

namespace orvel {

// ---- the under-construction bar -------------------------------------------------------------------------------------

std::optional<UnderConstructionStrips> underConstructionStrips(double width, double height, double titleWidth,
                                                               const QSizeF& picture) {
    UnderConstructionStrips strips;
    // Of the width, 80 points stay free at each end and 20 between each strip and the centred
    // title. For a bar 600 by 22, a title of 100 and a picture 40 by 16: side = 170 - 20 = 150,
    // tiles = 3, right = 600 - 150 - 80 = 370, y = 3 - 1 = 2 and rest = 30.
    strips.side = int(std::floor((width - 160 - titleWidth) / 2) - 20);
    if (strips.side <= 0 || !(picture.width() > 0)) return std::nullopt;
    strips.tiles = int(std::floor(strips.side / picture.width()));
    if (strips.tiles <= 0) return std::nullopt;
    strips.right = int(width - strips.side - 80);
    strips.y = int(std::floor((height - picture.height()) / 2) - 1);
    strips.rest = int((strips.side - strips.tiles * picture.width()) + 0.5);
    return strips;
}

UnderConstructionBar::UnderConstructionBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void UnderConstructionBar::paintEvent(QPaintEvent*) {
    const ImagePtr picture = cachedImageNamed(QStringLiteral("Under Construction (Bar)"), typeid(UnderConstructionBar));
    if (!picture) return;
    const double titleWidth = sizeWithFont(window()->windowTitle(), QApplication::font()).width();
    const QSizeF size = picture->size();
    const auto strips = underConstructionStrips(width(), height(), titleWidth, size);
    if (!strips) return;
    QPainter painter(this);
    // The strips' y counts from the bottom, so the painter is flipped before anything is drawn.
    useYUpCoordinates(painter, height());
    // Source-atop: the stripes show only where the bar's background is already painted.
    const double opacity = window()->isActiveWindow() ? 0.8 : 0.4;
    for (const int left : {80, strips->right}) {
        for (int k = 0; k < strips->tiles; ++k) {
            const int x = int(k * size.width());
            drawInRect(*picture, painter, QRectF(left + x, strips->y, size.width(), size.height()), QRectF(),
                       CompositeSourceAtop, opacity);
        }
        if (strips->rest > 0) {
            const int x = left + int(strips->tiles * size.width());
            // The last piece is cropped from the picture's left part at full scale, not squeezed
            // into the space that remains.
            drawInRect(*picture, painter, QRectF(x, strips->y, strips->rest, size.height()),
                       QRectF(0, 0, strips->rest, size.height()), CompositeSourceAtop, opacity);
        }
    }
}

void UnderConstructionBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!window()->isMinimized()) window()->showMinimized();
    event->accept();
}

bool addUnderConstructionBar(QWidget*) { return false; }

UnderConstructionBar* underConstructionBar(const QWidget* window) {
    if (!window) return nullptr;
    // The class has no Q_OBJECT, so qobject_cast cannot tell it apart; the descendants are tested
    // with dynamic_cast instead.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* bar = dynamic_cast<UnderConstructionBar*>(child)) return bar;
    return nullptr;
}

void removeUnderConstructionBar(QWidget* window) {
    if (UnderConstructionBar* bar = underConstructionBar(window)) {
        bar->hide();
        // Detaching works at once, so underConstructionBar no longer finds the bar, while the
        // deletion waits for the event loop and lets a running handler of the bar finish.
        bar->setParent(nullptr);
        bar->deleteLater();
    }
}

void setConstructionBarNeedsDisplay(QWidget* window, bool flag) {
    if (!flag) return;
    if (UnderConstructionBar* bar = underConstructionBar(window)) bar->update();
}

// ---- rastered windows -----------------------------------------------------------------------------------------------

QRectF rasteredFrame(const QRectF& requested, double pitch, double chrome, double minimumHeight,
                     const QSizeF& maximumSize, const QRectF& visibleFrame) {
    // Rows of no height would divide by zero and never reach the minimum.
    if (!(pitch > 0)) return requested;
    if (requested.size() == maximumSize || requested == visibleFrame) return requested;
    double y = requested.y(), h = requested.height();
    const double content = std::trunc(h - chrome);
    // Rounds to the nearest row, so the frame may grow as well as shrink. With y 100, height 350,
    // chrome 50 and pitch 17: content 300, rows 18, rem 300 - 306 = -6, which gives height 356 at
    // y 94; the top edge stays at 450.
    const double rows = std::trunc(content / pitch + 0.5);
    const double rem = content - std::trunc(rows * pitch);
    h -= rem;
    y += rem;
    // Whole rows are added at the bottom, so the result may pass the minimum by part of a row: a
    // minimum of 360 turns 356 at y 94 into 373 at y 77.
    while (minimumHeight > h) {
        h += pitch;
        y -= pitch;
    }
    return QRectF(requested.x(), y, requested.width(), h);
}

namespace {
double rowPitch(const QTableView* table) {
    // Qt's grid lines lie inside the rows' height: the pitch is the height alone.
    return table->verticalHeader()->defaultSectionSize();
}
}  // namespace

void Rastered::setRasteredFrame(QWidget* self, const QRectF& requested, bool display) {
    QRectF target = requested;
    const QTableView* table = rasteredView();
    const QRectF current = frame(self);
    if (!display && table) {
        // Chrome is the part of the current frame's height that the table's viewport does not
        // cover, so it depends on the layout at this moment.
        const double chrome = current.height() - table->viewport()->height();
        target = rasteredFrame(requested, rowPitch(table), chrome, self->minimumHeight(),
                               QSizeF(self->maximumSize()), visibleFrameOfScreen(self));
    }
    if (target == current) return;
    setFrame(self, target);
}

void Rastered::rasteredAwake(QWidget* self) {
    setRasteredFrame(self, frame(self), false);
    const QTableView* table = rasteredView();
    if (!table) return;
    const int pitch = int(rowPitch(table));
    if (pitch <= 0) return;
    // WM_NORMAL_HINTS: heights of the table part plus whole rows.
    self->setSizeIncrement(1, pitch);
    // The base height is the window without its rows: 356 with a viewport of 306 gives 50, and a
    // pitch of 17 then allows 50, 67, 84 and so on.
    self->setBaseSize(0, self->height() - table->viewport()->height());
}

// ---- heads-up panels ------------------------------------------------------------------------------------------------

bool isHeadsUpPanel(const QWidget* panel) { return panel && panel->property("headsUpDisplay").toBool(); }

QWidget* fieldEditor(QWidget* panel, QWidget* editor) {
    if (!editor || !isHeadsUpPanel(panel)) return editor;
    if (!qobject_cast<QLineEdit*>(editor) && !qobject_cast<QTextEdit*>(editor) &&
        !qobject_cast<QPlainTextEdit*>(editor))
        return editor;
    // Only the active and inactive groups of this copy are changed; a disabled editor keeps its
    // colours.
    QPalette palette = editor->palette();
    const QColor background = panel->palette().color(QPalette::Window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // The text cursor takes the text's colour.
        if (palette.color(group, QPalette::Text) != Qt::white) palette.setColor(group, QPalette::Text, Qt::white);
        palette.setColor(group, QPalette::Base, background);
    }
    editor->setPalette(palette);
    editor->setAutoFillBackground(true);
    return editor;
}

namespace {
class HeadsUpEditorFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            // Done again at every focus-in, so a panel background that has changed since is picked
            // up.
            if (auto* editor = qobject_cast<QWidget*>(watched)) fieldEditor(editor->window(), editor);
        }
        return false;
    }
};
}  // namespace

void installHeadsUpFieldEditors() {
    static HeadsUpEditorFilter* filter = nullptr;
    // A second call must not add a second filter. Without an application object nothing is
    // installed, and a later call can still do it.
    if (filter || !QApplication::instance()) return;
    filter = new HeadsUpEditorFilter(QApplication::instance());
    QApplication::instance()->installEventFilter(filter);
}

}  // namespace orvel
