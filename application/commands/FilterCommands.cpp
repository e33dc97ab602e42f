// The filter commands of the menus and the inspector's filter tab, copying and
// pasting a filter list between pinnets, and TV mode: each on the main thread under
// the registry lock, on the current pinnet (TV on the pinnet of a contextual item).
#include "commands/FilterCommands.h"

#include "panels/ControlValues.h"
#include "opening/Placement.h"
#include "pinnet/ImageView.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetFilters.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/ScreenSnapshot.h"

#include "interface/MenuItems.h"
#include "platform/Localization.h"
#include "platform/ObjectValues.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QAction>
#include <QColorDialog>
#include <QIcon>
#include <QPixmap>

#include <cmath>

namespace glimmerdeck {

namespace {

// The slider gives the threshold in 2048ths.
constexpr double SliderSteps = 2048;
// The slider's integer position becomes a fraction: 1024 gives 0.5. Without a slider the threshold
// is 0, so callers need not check the outlet.
double sliderThreshhold(const QSlider* slider) { return slider ? slider->value() / SliderSteps : 0.0; }

// A field the interface did not supply counts as 0, so a matrix can still be read with some of its
// nine fields absent.
qint32 integerField(const QLineEdit* field) { return field ? orvel::intValue(field->text()) : 0; }

QVariantMap kindEntry(qint64 kind) { return QVariantMap{{FilterKey::Filter, kind}}; }

// The size is stored as text, made by stringFromSize, beside the kind, which is cast so that every
// entry built here holds it as the same integer type.
QVariantMap resampleEntry(QSizeF size) {
    return QVariantMap{{FilterKey::Filter, qint64(FilterResample)}, {FilterKey::Size, stringFromSize(size)}};
}

}  // namespace

// The table is indexed by the kind's distance from FirstFilterKind, so its order must follow the
// kinds' order, and a new kind needs its name at the matching place. The English names are also
// the keys awakeFilterControls looks up for translation.
QString filterKindName(qint64 kind) {
    static const char* const names[] = {
        "Strong Blur",    "Blur",           "Light Blur",          "Light Sharpen",       "Sharpen",
        "Strong Sharpen", "More Contrast",  "Darker",              "Brighter",            "Negative",
        "Gray",           "Emboss",         "Black and White",     "Less Contrast",       "Auto Levels",
        "Auto Levels (All Channels)",       "White Transparent",   "Black Transparent",   "Colour Transparent",
        "Edges",          "Median",         "Tint",                "Resample",            "Add Edges",
        "Add Emboss",     "Custom Matrix",  "Interlace",           "Rotate Colours"};
    // Checked before the table is indexed; a kind outside the range gets a null string.
    if (kind < FirstFilterKind || kind > LastFilterKind) return QString();
    return QString::fromLatin1(names[kind - FirstFilterKind]);
}

// Builds the frame and filter list of TV mode without touching any pinnet. For a screen of 1920 x
// 1080 at the origin and a picture of 800 x 800, the ratios are 2.4 and 1.35. The width fits
// exactly, the height becomes 1920 and y becomes -420. The intermediate size is 960 x 960, so the
// list resamples to 960, blurs, then resamples to 1920. None is returned when a size is not
// positive or their product is not finite.
std::optional<TVFrame> tvFrameForScreen(const QRectF& screen, QSizeF original) {
    const double sw = screen.width(), sh = screen.height(), ow = original.width(), oh = original.height();
    // A picture without a size would divide by zero.
    if (!(ow > 0 && oh > 0 && sw > 0 && sh > 0) || !std::isfinite(ow * oh * sw * sh)) return std::nullopt;
    // Scaled by the larger ratio, the picture covers the screen, centred on it.
    const double rw = sw / ow, rh = sh / oh;
    double x = screen.x(), y = screen.y(), w = sw, h = sh;
    // sh / rh is the picture's own height, so this height is the picture's scaled by rw. With
    // equal ratios the other branch leaves the width at the screen's and x unmoved.
    if (rw > rh) {
        h = std::nearbyint(rw * sh / rh);
        // The overflow sh - h is negative, so half of it moves the origin outwards and both cut
        // edges lose about the same.
        y += std::nearbyint((sh - h) / 2);
    } else {
        w = std::nearbyint(rh * sw / rw);
        x += std::nearbyint((sw - w) / 2);
    }
    // Enlarging passes through a size at most twice smaller than the final one.
    const QSizeF intermediate(ow >= w ? w : std::max(ow, std::nearbyint(w * 0.5)),
                              oh >= h ? h : std::max(oh, std::nearbyint(h * 0.5)));
    TVFrame tv;
    tv.frame = QRectF(x, y, w, h);
    tv.intermediate = intermediate;
    tv.filters << kindEntry(FilterStrongBlur);
    // Left out when the picture already has the intermediate size: 1200 x 1200 on a final 1920 x
    // 1920 is past half, stays 1200 and is resampled once, below.
    if (intermediate != original) tv.filters << resampleEntry(intermediate);
    tv.filters << kindEntry(FilterBlur);
    // Left out when the intermediate size is already final, as for a picture at least as large as
    // the frame both ways.
    if (QSizeF(w, h) != intermediate) tv.filters << resampleEntry(QSizeF(w, h));
    tv.filters << kindEntry(FilterLightBlur) << kindEntry(FilterAutoLevels);
    // One entry six times: the replay makes it one interlace of depth 6.
    const QVariantMap interlace = kindEntry(FilterInterlace);
    for (int i = 0; i < 6; ++i) tv.filters << interlace;
    tv.filters << kindEntry(FilterAddEdges);
    return tv;
}

// ---- the commands ------------------------------------------------------------------

void FilterCommands::awakeFilterControls() {
    const InspectorOutlets& inspector = _inspector.outlets();
    // The pop-up's items carry their kind's tag, as the Filters menu's items do.
    if (inspector.filterPopup && inspector.filterPopup->count() == 0) {
        // The tag is the kind plus FilterKindBase, which filter() subtracts again; both must use
        // the same base.
        for (qint64 kind = FirstFilterKind; kind <= LastFilterKind; ++kind)
            inspector.filterPopup->addItem(orvel::localizedString(filterKindName(kind), QStringLiteral("MainMenu")),
                                           QVariant(kind + MenuTag::FilterKindBase));
    }
    if (inspector.filterColor) {
        connect(inspector.filterColor, &QAbstractButton::clicked, this, [this] {
            // A colour well: the dialog stays beside the inspector and its choice is kept.
            auto* dialog = new QColorDialog(_filterColor.qColor(), _inspector.outlets().inspectorDlg);
            dialog->setOption(QColorDialog::DontUseNativeDialog);
            // Each click makes a new dialog, and open() returns at once, so the dialog has to
            // delete itself when closed.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // Sent only when a colour is accepted, so cancelling keeps the earlier one.
            connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& chosen) {
                setFilterColorValue(orvel::Color::deviceRGB(chosen.redF(), chosen.greenF(), chosen.blueF(), 1.0));
            });
            dialog->open();
        });
        // Paints the well with the colour already held, before anything has been chosen.
        setFilterColorValue(_filterColor);
    }
}

void FilterCommands::setFilterColorValue(const orvel::Color& color) {
    double red = 0, green = 0, blue = 0, alpha = 0;
    // A colour that has no RGB components changes neither the kept colour nor the well.
    if (!color.rgb(red, green, blue, alpha)) return;
    // The alpha read above is dropped: the kept colour is always opaque.
    _filterColor = orvel::Color::deviceRGB(red, green, blue, 1.0);
    if (QPushButton* well = _inspector.outlets().filterColor) {
        QPixmap swatch(24, 12);
        swatch.fill(_filterColor.qColor());
        well->setIcon(QIcon(swatch));
    }
}

void FilterCommands::filter(QObject* sender) {
    // A filter from the menus takes the inspector's threshold and matrix.
    _inspector.loadControls();
    std::lock_guard guard(_registry.mutex());
    // The null item asks for the current pinnet, whichever control sent the action.
    ImageView* view = viewOf(_registry.windowForItem(nullptr));
    if (!view) return;
    const qint64 tag = senderTag(sender);
    const InspectorOutlets& inspector = _inspector.outlets();
    switch (tag) {
    case MenuTag::RemoveAllFilters: view->filterList().removeFilters(false); break;
    case MenuTag::RemoveLastFilter: view->filterList().removeFilters(true); break;
    case MenuTag::CustomMatrix: {
        // Field matrixXY holds row Y - 1, column X - 1.
        const std::array<qint32, 9> matrix = {
            integerField(inspector.matrix11), integerField(inspector.matrix21), integerField(inspector.matrix31),
            integerField(inspector.matrix12), integerField(inspector.matrix22), integerField(inspector.matrix32),
            integerField(inspector.matrix13), integerField(inspector.matrix23), integerField(inspector.matrix33)};
        // A missing divisor field gives 0, handed on as it is, like an offset of 0.
        const float divisor =
            inspector.matrixDivisor ? singlePrecision(orvel::doubleValue(inspector.matrixDivisor->text())) : 0.0f;
        view->filterList().addMatrixFilter(matrix, inspector.matrixOffset ? orvel::integerValue(inspector.matrixOffset->text()) : 0,
                              divisor);
        break;
    }
    default: {
        // Tag 35 is kind 5. The pop-up's own tag says nothing of the kind, so the selected item's
        // tag is read instead. The special tags must be handled in the cases above, or 98 would
        // end here as kind 68.
        const qint64 kind = (tag == MenuTag::FilterOfPopup ? senderTag(inspector.filterPopup) : tag) - MenuTag::FilterKindBase;
        view->filterList().addFilter(kind, _filterColor, sliderThreshhold(inspector.filterThreshhold));
        break;
    }
    }
    // Ends an edit still pending in the inspector's fields.
    if (inspector.inspectorDlg) {
        if (QWidget* focus = inspector.inspectorDlg->focusWidget()) focus->clearFocus();
    }
}

void FilterCommands::changeThreshhold(QObject*) {
    std::lock_guard guard(_registry.mutex());
    // Without a current pinnet, moving the slider does nothing and does not beep.
    if (ImageView* view = viewOf(_registry.windowForItem(nullptr)))
        view->filterList().replaceThreshholdOfLastFilter(sliderThreshhold(_inspector.outlets().filterThreshhold));
}

void FilterCommands::copyFilters(QObject*) {
    std::lock_guard guard(_registry.mutex());
    ImageView* view = viewOf(_registry.windowForItem(nullptr));
    if (!view) {
        beep();
        return;
    }
    // Replaces what was copied before; a copy that beeped above leaves the earlier list in place.
    _filtersPboard = view->filterList().filters();
}

void FilterCommands::pasteFilters(QObject*) {
    std::lock_guard guard(_registry.mutex());
    ImageView* view = viewOf(_registry.windowForItem(nullptr));
    if (!_filtersPboard || !view) {
        beep();
        return;
    }
    // The copied list is kept, so it can be pasted into several pinnets in turn.
    view->filterList().setFilters(*_filtersPboard, true);
}

std::optional<bool> FilterCommands::validateFilterAction(QAction* item) const {
    const QString action = orvel::actionName(item);
    // No answer differs from false: it leaves the item to other validation, where false would
    // disable it.
    if (action != QLatin1String("TV:") && action != QLatin1String("copyFilters:") &&
        action != QLatin1String("pasteFilters:"))
        return std::nullopt;
    ImageView* view = viewOf(_registry.windowForItem(item));
    if (action == QLatin1String("TV:")) {
        // Validation also sets the check mark, which is cleared when there is no pinnet.
        orvel::setState(item, view && view->isTV() ? orvel::OnState : orvel::OffState);
        return view != nullptr;
    }
    if (action == QLatin1String("copyFilters:")) return view && view->filterList().hasFilters();
    return _filtersPboard.has_value() && view;
}

std::optional<bool> FilterCommands::validateFilterTag(QAction* item) const {
    const qint64 tag = orvel::tag(item);
    // The commands for removing filters, the pop-up's kind and the custom matrix have tags above
    // this range, so they get no answer here.
    if (tag < MenuTag::FilterKindBase || tag > MenuTag::LastFilterKindTag) return std::nullopt;
    ImageView* view = viewOf(_registry.windowForItem(item));
    return view && view->canFilter();
}

void FilterCommands::TV(QObject* sender) {
    std::lock_guard guard(_registry.mutex());
    PinnetWindow* window = _registry.windowForItem(sender);
    ImageView* view = viewOf(window);
    if (!view) return;
    // The same command leaves TV mode: the empty frame with no filter list asks the view to
    // restore what it had.
    if (view->isTV()) {
        view->restoreOrSetTVFrame(QRectF(), std::nullopt);
        // The window manager's below layer keeps the desktop pinnets' order by level.
        if (levelBand(window->level()) == PinnetLevelBand::Back) _registry.restackBackBand();
        return;
    }
    const std::optional<TVFrame> tv =
        tvFrameForScreen(snapshotOfScreen(window->screen()).frame, view->originalSize());
    // Without a usable size there is no frame, and the pinnet stays as it was.
    if (tv) view->restoreOrSetTVFrame(tv->frame, tv->filters);
}

}  // namespace glimmerdeck
