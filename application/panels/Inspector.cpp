// What the inspector shows of the current pinnet, the refresh that writes only what
// changed, and the tab view the panel's interface file uses.
#include "panels/Inspector.h"

#include "pinnet/ImageView.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PinnetWindow.h"

#include "platform/Format.h"
#include "platform/Localization.h"
#include "platform/widgets/InterfaceLoader.h"

namespace glimmerdeck {

// ---- what is shown -------------------------------------------------------------------------------

namespace {
// Texts made by the code come from the default table; the panel's labels from its interface file's.
QString localized(const QString& key) { return orvel::localizedString(key); }
}  // namespace

namespace {
// The cache keeps the kind as an int, so that -1, outside these values, can mean that nothing was
// cached yet.
enum TitleKind { PlainTitle, WebcamTitle, SlideShowTitle };

// The webcam test comes first, so a view answering yes to both questions is titled as a webcam. A
// null view gets the plain title.
TitleKind titleKindOf(ImageView* view) {
    if (view && view->isCam()) return WebcamTitle;
    if (view && view->isSlideshow()) return SlideShowTitle;
    return PlainTitle;
}

QString makeInspectorTitle(const PinnetWindow* window, TitleKind kind, qint64 frame, qint64 frames) {
    if (!window) return localized(QStringLiteral("Inspector"));
    QString title = window->windowTitle();
    if (kind == WebcamTitle) {
        title += QStringLiteral(" (") + orvel::format(localized(QStringLiteral("#%d")), frame + 1) + QStringLiteral(")");
    } else if (kind == SlideShowTitle) {
        // The index counts from zero, hence the added one: index 4 among 20 frames reads "(5 of
        // 20)".
        title += QStringLiteral(" (") + orvel::format(localized(QStringLiteral("%d of %d")), frame + 1, frames) +
                 QStringLiteral(")");
    }
    return title;
}
}  // namespace

// The temporary cache starts empty, so the text is made anew. Returning by value copies it before
// the temporary and the reference into it are gone.
QString inspectorTitle(const PinnetWindow* window) { return InspectorTitleCache().titleOf(window); }

// The reference returned points at the cache's own text: it lives as long as the cache, and a
// later call may change what it reads.
const QString& InspectorTitleCache::titleOf(const PinnetWindow* w) {
    ImageView* view = viewOf(w);
    const int k = titleKindOf(view);
    const qint64 f = view ? view->indexOfFrame() : 0;
    // The count is asked only for a slide show; the other kinds keep 0, so it cannot make their
    // cached title look stale.
    const qint64 n = k == SlideShowTitle ? qint64(view->numberOfFrames()) : 0;
    // Comparing with the window's title shares its text: no copy is made.
    const QString current = w ? w->windowTitle() : QString();
    // The initial kind of -1 forces the first call to build the text, even for a null window,
    // whose other inputs equal the defaults. The stored pointer is only compared here, never
    // followed.
    if (kind >= 0 && w == window && k == kind && f == frame && n == frames && current == windowTitle) return title;
    window = w;
    kind = k;
    frame = f;
    frames = n;
    windowTitle = current;
    title = makeInspectorTitle(w, TitleKind(k), f, n);
    return title;
}

InspectorValues inspectorValues(PinnetWindow* window, InspectorTitleCache* titles, bool withInfo) {
    InspectorValues values;
    values.panelTitle = titles ? titles->titleOf(window) : inspectorTitle(window);
    ImageView* view = viewOf(window);
    if (window) {
        values.opacity = window->opacity();
        values.shadow = window->hasShadow();
        values.origin = window->frame().topLeft();
        if (withInfo) {
            values.title = window->windowTitle();
            values.comment = window->comment();
        }
    }
    // Without a view the remaining values keep their defaults, hasView false among them, while the
    // opacity, shadow and origin read from the window above stay.
    if (!view) return values;
    // Read on every tick while the panel shows: each of the view's answers is asked once.
    values.fadingDuration = view->fadingInterval();
    values.fading = view->fading();
    values.slideshow = view->isSlideshow();
    values.webcam = view->isCam();
    values.randomized = values.slideshow && view->randomized();
    values.crossFadeEnabled = values.slideshow || view->isReplay() || values.webcam;
    values.hasFilters = view->filterList().hasFilters();
    values.canFilter = view->canFilter();

    values.hasView = true;
    values.modified = view->modified();
    values.size = view->size();
    values.recording = view->recorder().recording();
    values.runMode = qint64(view->runMode());
    values.interval = view->refresher().interval(false);
    // Only a waiting view is asked for this interval; in the other modes 0 makes the refresh clear
    // the waiting text.
    values.waitingInterval = values.runMode == RunModeWaiting ? view->refresher().interval(true) : 0.0;
    values.intervalEditable = values.interval > 0;
    values.rotation = view->rotation();
    values.webcamWithFilters = values.webcam && values.hasFilters;
    values.startStop = values.webcam || values.slideshow;
    if (withInfo) {
        const orvel::Url url = view->originalURL();
        // A null URL gives empty text, a file URL its bare path, and another URL its full absolute
        // form.
        values.location = url.isNull() ? QString() : url.isFileURL() ? url.path() : url.absoluteString();
    }
    return values;
}

// ---- the refresh ---------------------------------------------------------------------------------

namespace {
// Writes when the value differs from the one last shown, and notes it.
template <typename T, typename Write>
void whenChanged(T& shown, const T& value, Write write) {
    // The comparison is exact, also for doubles, so the slightest difference causes a write.
    if (shown == value) return;
    shown = value;
    write();
}
}  // namespace

// Most values are compared with `shown`, which has to be the same object from call to call for
// these controls. The titles, the modified text and the interval's editable state are compared
// with the controls themselves, so a change made there by other means is corrected too.
bool refreshInspector(InspectorControls& controls, InspectorShown& shown, const InspectorValues& values,
                      bool windowChanged) {
    if (controls.panelTitle() != values.panelTitle) controls.setPanelTitle(values.panelTitle);
    whenChanged(shown.hasView, values.hasView, [&] { controls.setPinnetControlsEnabled(values.hasView); });

    // On a tab past the first, only the other tabs' controls are written. The first tab's entries
    // in `shown` stay as they were, so its differences are caught up when it is selected again.
    if (controls.selectedTab() > 0) {
        whenChanged(shown.slideshow, values.slideshow, [&] { controls.setOrderingEnabled(values.slideshow); });
        whenChanged(shown.randomized, values.randomized,
                    [&] { controls.selectOrdering(values.randomized ? MenuTag::RandomOrder : MenuTag::SortedOrder); });
        // The value is a fraction and the control takes a percentage: 0.25 is written as 25.
        whenChanged(shown.opacity, values.opacity, [&] { controls.setAlphaPercent(values.opacity * 100); });
        whenChanged(shown.shadow, values.shadow, [&] { controls.setShadow(values.shadow); });
        whenChanged(shown.crossFadeEnabled, values.crossFadeEnabled,
                    [&] { controls.setFadingEnabled(values.crossFadeEnabled); });
        whenChanged(shown.fading, values.fading, [&] { controls.setFading(values.fading); });
        whenChanged(shown.fadingDuration, values.fadingDuration,
                    [&] { controls.setFadingDuration(values.fadingDuration); });
        controls.setFilterButtonsEnabled(values.hasFilters, values.canFilter);
        // A windowChanged passed in was not acted on here. The caller has to keep it pending until
        // a call returns true, or the info fields go on showing the previous pinnet.
        return false;
    }

    // With no view, both rows keep their last selection and `shown` keeps matching it, so a next
    // pinnet in the same state needs no write.
    if (values.hasView) {
        whenChanged(shown.recording, values.recording,
                    [&] { controls.selectRecording(values.recording + MenuTag::RecordingBase); });
        whenChanged(shown.runMode, values.runMode,
                    [&] { controls.selectRunMode(values.runMode + MenuTag::RunModeBase); });
    }
    // Cells 0 and 1 of the recording row and cell 1 of the run mode row need a webcam. Recording
    // cell 2 needs filters as well, and run mode cells 0 and 2 also work for a slide show.
    whenChanged(shown.webcam, values.webcam, [&] {
        controls.setRecordingCellEnabled(0, values.webcam);
        controls.setRecordingCellEnabled(1, values.webcam);
        controls.setRunModeCellEnabled(1, values.webcam);
    });
    whenChanged(shown.webcamWithFilters, values.webcamWithFilters,
                [&] { controls.setRecordingCellEnabled(2, values.webcamWithFilters); });
    whenChanged(shown.startStop, values.startStop, [&] {
        controls.setRunModeCellEnabled(0, values.startStop);
        controls.setRunModeCellEnabled(2, values.startStop);
    });

    // Each coordinate is compared alone, so a move from (10, 20) to (10, 35) writes only FieldY.
    // `shown` starts at zeros, so the fields must start out showing 0: a first value of 0 is not
    // written.
    if (values.origin.x() != shown.origin.x()) controls.setFrameField(InspectorControls::FieldX, values.origin.x());
    if (values.origin.y() != shown.origin.y()) controls.setFrameField(InspectorControls::FieldY, values.origin.y());
    if (values.size.width() != shown.size.width())
        controls.setFrameField(InspectorControls::FieldW, values.size.width());
    if (values.size.height() != shown.size.height())
        controls.setFrameField(InspectorControls::FieldH, values.size.height());
    // Noted only after all four comparisons, which need the old values.
    shown.origin = values.origin;
    shown.size = values.size;

    whenChanged(shown.waitingInterval, values.waitingInterval, [&] {
        controls.setRealInterval(values.waitingInterval > 0
                                     ? orvel::format(localized(QStringLiteral("(Waiting %.2f seconds)")),
                                                     values.waitingInterval)
                                     : QString());
    });
    whenChanged(shown.interval, values.interval, [&] { controls.setInterval(values.interval); });
    whenChanged(shown.rotation, values.rotation, [&] { controls.setRotation(values.rotation); });
    if (controls.intervalEditable() != values.intervalEditable) controls.setIntervalEditable(values.intervalEditable);
    if (controls.modified() != values.modified) controls.setModified(values.modified);

    // The values must have been read with withInfo true when windowChanged is set; otherwise their
    // empty texts would blank these fields.
    if (windowChanged) {
        if (controls.infoTitle() != values.title) controls.setInfoTitle(values.title);
        if (controls.infoComment() != values.comment) controls.setInfoComment(values.comment);
        if (controls.infoLocation() != values.location) controls.setInfoLocation(values.location);
        controls.setLocationEditable(values.webcam);
    }
    return true;
}

// ---- InfoTabView ----------------------------------------------------------------------------------

void InfoTabView::registerClass() {
    if (orvel::isInterfaceClassRegistered(QStringLiteral("InfoTabView"))) return;
    orvel::registerInterfaceClass(QStringLiteral("InfoTabView"), [](QWidget* parent) { return new InfoTabView(parent); });
}

void InfoTabView::paintEvent(QPaintEvent*) {
    // No pane frame and no background: the panel shows through around the pages; the
    // tab bar and the pages draw themselves.
}

}  // namespace glimmerdeck
