// The filter commands of the application delegate over the real main interface file
// (offscreen): the inspector's filter tab, copying and pasting lists, and TV mode with
// its frame and filter chain.
#include "application/TestCacheFolder.h"
#include "opening/PictureLoaders.h"
#include "opening/Placement.h"
#include "pinnet/ImageView.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetFilters.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetWindow.h"
#include "PinnetDelegate.h"

#include "images/ImageLoading.h"
#include "interface/MenuItems.h"
#include "platform/Bundle.h"
#include "platform/widgets/InterfaceLoader.h"
#include "support/OffscreenApplication.h"

#include <QAction>

#include <gtest/gtest.h>

using namespace glimmerdeck;
using orvel::ImagePtr;

namespace filter_commands_test {

// A filter entry with nothing but its kind, which is how filters without settings are stored.
QVariantMap kind(qint64 k) { return QVariantMap{{FilterKey::Filter, k}}; }
// A resampling entry; the size is stored as text, in the form stringFromSize gives it.
QVariantMap resample(double w, double h) {
    return QVariantMap{{FilterKey::Filter, qint64(FilterResample)}, {FilterKey::Size, stringFromSize(QSizeF(w, h))}};
}
// The chain around the resampling entries.
QVariantList tvList(const QVariantList& first, const QVariantList& second) {
    // Order matters, as the filters run one after another: strong blur, first, blur, second, light
    // blur, auto levels, six interlace passes, edges. With both lists empty that makes eleven
    // entries.
    QVariantList list{kind(FilterStrongBlur)};
    list << first << kind(FilterBlur) << second << kind(FilterLightBlur) << kind(FilterAutoLevels);
    for (int i = 0; i < 6; ++i) list << kind(FilterInterlace);
    list << kind(FilterAddEdges);
    return list;
}

// Stripes one pixel wide: odd columns have the colour, even ones a mix of it. For (200, 30, 60)
// the even columns are (60, 200, 40). A plain area would hide what blurs and edge filters do.
ImagePtr picture(int width, int height, QRgb colour) {
    QImage raster(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) raster.setPixel(x, y, x % 2 ? colour : qRgb(qBlue(colour), qRed(colour), 40));
    auto image = std::make_shared<orvel::Image>(QSizeF(width, height));
    image->addRepresentation(orvel::ImageRep::makeBitmap(raster));
    return image;
}

// The picture as the view shows it now, read under the view's image lock. A view without an image
// gives a null raster. Both sides of a comparison get the same pixel format, so only the colours
// count.
QImage shownRaster(ImageView& view) {
    std::lock_guard<std::mutex> held(view.imageLock());
    const ImagePtr image = view.picture().image();
    return image ? orvel::bitmapImageRep(*image)->bitmap().convertToFormat(QImage::Format_RGB32) : QImage();
}

// The list must not be empty, as last() needs an entry.
QVariantMap lastEntry(ImageView& view) { return view.filterList().filters().last().toMap(); }

// The delegate with the main interface file's menus and panels, and pinnets of plain
// pictures; the beep is counted.
class FilterCommands : public testing::Test {
protected:
    // The order is needed: widgets require the application, the cache folder must be chosen before
    // anything looks it up, and the interface file is found through the resource path and
    // connected to the delegate passed to it.
    FilterCommands() {
        fixtures::ensureOffscreenApplication();
        cacheRoot();
        orvel::Bundle::setMainBundleResourcePath(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES));
        app = std::make_unique<PinnetDelegate>();
        root = orvel::loadInterfaceFile(QStringLiteral("MainMenu"), app.get());
        // Replaces the sound with a counter, so a test can tell a refused command from one that
        // silently does nothing.
        app->setBeepFunction([this] { ++beeps; });
    }
    ~FilterCommands() override {
        // Goes through a copy of the window list, so terminating a window cannot disturb the loop.
        // The windows go first, then the interface, and the delegate last, when the members are
        // destroyed.
        app->registry().lock();
        const QList<PinnetWindow*> open = app->registry().windows();
        for (PinnetWindow* w : open) w->terminate(true, false);
        app->registry().releaseWindows();
        app->registry().unlock();
        delete root;
    }

    // A pinnet made current.
    PinnetWindow* pinnet(ImagePtr image, QRectF frame = QRectF(100, 100, 64, 48)) {
        // Read before the call below, which moves the image away; the order in which arguments are
        // evaluated is not fixed.
        const QSizeF size = orvel::pixelSize(*image);
        auto view = ImageView::initWithSize(size, std::move(image), QByteArray(), false, orvel::Url(), orvel::Url(),
                                            false, QString(), QString(), std::nullopt, false, 0, false, false);
        // The shadow and the half opacity are there for the TV test, which expects both to be
        // switched off and to come back.
        auto* window = new PinnetWindow(view, frame, true);
        view->setShadow(true);
        window->setOpacity(0.5);
        // Registering and activating happen under one lock, so no other thread sees the pinnet
        // registered but not yet current.
        app->registry().lock();
        app->registry().registerWindow(window);
        app->registry().activateWindow(window);
        app->registry().unlock();
        return window;
    }
    void send(const char* selector, QObject* sender) { app->sendAction(QString::fromLatin1(selector), sender); }
    // A menu item of the Filters submenu.
    void filterItem(qint64 tag) {
        // The command reads the filter from the sender's tag, so callers add
        // MenuTag::FilterKindBase to the kind.
        QAction item;
        orvel::setTag(&item, tag);
        send("filter:", &item);
    }

    std::unique_ptr<PinnetDelegate> app;
    // Owned by the fixture and deleted in its destructor.
    QWidget* root = nullptr;
    int beeps = 0;
};

TEST(TVFrames, CoverTheScreenThroughAnIntermediateSize) {
    const QRectF screen(0, 0, 1440, 900);
    // The picture is scaled by the larger of the two ratios, so it covers the screen, and is
    // centred. For 320 x 240 on 1440 x 900 the ratios are 4.5 and 3.75: the frame is 1440 x 1080,
    // and (900 - 1080) / 2 puts its y at -90.
    struct Case {
        const char* name;
        QRectF screen;
        QSizeF picture;
        QRectF frame;
        QSizeF intermediate;
        QVariantList list;
    } cases[] = {
        {"small", screen, {320, 240}, {0, -90, 1440, 1080}, {720, 540},
         tvList({resample(720, 540)}, {resample(1440, 1080)})},
        {"the screen's size", screen, {1440, 900}, {0, 0, 1440, 900}, {1440, 900}, tvList({}, {})},
        {"larger both ways", screen, {2880, 1620}, {-80, 0, 1600, 900}, {1600, 900},
         tvList({resample(1600, 900)}, {})},
        {"tall, on a screen off the origin", QRectF(1440, 100, 1440, 900), {300, 600}, {1440, -890, 1440, 2880},
         {720, 1440}, tvList({resample(720, 1440)}, {resample(1440, 2880)})},
        {"one side already large", screen, {1500, 500}, {-630, 0, 2700, 900}, {1500, 500},
         tvList({}, {resample(2700, 900)})},
    };
    // The list shows how many resamplings are needed. Small pictures go through half the final
    // size and then to the full one; a picture larger both ways is reduced once, before the middle
    // blur; one with a single large side is enlarged once, after it. A picture of the screen's
    // size needs none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TVFrame> tv = tvFrameForScreen(c.screen, c.picture);
        ASSERT_TRUE(tv);
        EXPECT_EQ(tv->frame, c.frame);
        EXPECT_EQ(tv->intermediate, c.intermediate);
        EXPECT_EQ(tv->filters, c.list);
    }
    // A picture without a size would divide by zero.
    for (QSizeF none : {QSizeF(0, 240), QSizeF(320, 0), QSizeF(-1, 5), QSizeF(qQNaN(), 5)})
        EXPECT_FALSE(tvFrameForScreen(screen, none));
    // An empty screen gives no frame either.
    EXPECT_FALSE(tvFrameForScreen(QRectF(), QSizeF(320, 240)));
}

TEST_F(FilterCommands, TheInspectorsFilterTabSendsTheCommands) {
    // The controls as the interface file makes them.
    const InspectorOutlets& ui = app->inspector().controls();
    // Stops here if a control was not connected, since the lines below use these pointers.
    ASSERT_TRUE(ui.filterPopup && ui.filterThreshhold && ui.applyBtn && ui.matrix21);
    ASSERT_EQ(ui.filterPopup->count(), 28);
    // The pop-up's rows must follow the order of the filter kinds without a gap, because the
    // stored tag is worked out from the row.
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(ui.filterPopup->itemData(i).toLongLong(), MenuTag::FilterKindBase + FirstFilterKind + i) << i;
    // Row 9 is the one chosen further down.
    EXPECT_EQ(ui.filterPopup->itemText(9), QStringLiteral("Negative"));
    EXPECT_EQ(ui.filterThreshhold->minimum(), 0);
    EXPECT_EQ(ui.filterThreshhold->maximum(), 2048);
    struct Button {
        QPushButton* button;
        qint64 tag;
    } buttons[] = {{ui.offBtn, MenuTag::RemoveAllFilters},
                   {ui.undoBtn, MenuTag::RemoveLastFilter},
                   {ui.againBtn, MenuTag::FilterOfPopup},
                   {ui.applyBtn, MenuTag::CustomMatrix}};
    // The four buttons share one action, and only the tag tells the command what to do.
    for (const Button& b : buttons) {
        ASSERT_TRUE(b.button);
        EXPECT_EQ(orvel::tag(b.button), b.tag);
        EXPECT_EQ(orvel::actionName(b.button), QStringLiteral("filter:"));
    }

    PinnetWindow* window = pinnet(picture(8, 6, qRgb(200, 30, 60)));
    ImageView& view = *window->pinnetView();

    // Choosing a kind in the pop-up adds it; Again adds it once more.
    ui.filterPopup->setCurrentIndex(9);
    // Setting the index does not send the command by itself; the two entries found afterwards are
    // this one and the click on Again.
    send("filter:", ui.filterPopup);
    ui.againBtn->click();
    EXPECT_EQ(view.filterList().filters(), (QVariantList{kind(FilterNegative), kind(FilterNegative)}));

    // Items and the slider: 128 is 0.0625, and moving the slider to 2048 makes it 1.0.
    ui.filterThreshhold->setValue(128);
    // The slider's range is divided by 2048: 128 / 2048 = 0.0625.
    filterItem(FilterBlackAndWhite + MenuTag::FilterKindBase);
    EXPECT_EQ(lastEntry(view).value(FilterKey::Threshhold).toFloat(), 0.0625f);
    // Moving the slider is enough: the new value reaches the last entry without another choice
    // from the menu.
    ui.filterThreshhold->setValue(2048);
    EXPECT_EQ(lastEntry(view).value(FilterKey::Threshhold).toFloat(), 1.0f);

    // The colour well's colour goes with the kinds that take one.
    app->filterCommands().setFilterColorValue(orvel::Color::calibratedRGB(0.5, 0.25, 0));
    filterItem(FilterTint + MenuTag::FilterKindBase);
    EXPECT_EQ(lastEntry(view).value(FilterKey::Red).toFloat(), 0.5f);
    EXPECT_EQ(lastEntry(view).value(FilterKey::Green).toFloat(), 0.25f);

    // The matrix fields are read transposed: matrix21 holds row 0, column 1.
    for (QLineEdit* field : {ui.matrix11.data(), ui.matrix12.data(), ui.matrix13.data(), ui.matrix22.data(),
                             ui.matrix23.data(), ui.matrix31.data(), ui.matrix32.data(), ui.matrix33.data()})
        field->setText(QStringLiteral("0"));
    // The only value that is not zero, placed off the diagonal so that swapped rows and columns
    // would be noticed.
    ui.matrix21->setText(QStringLiteral("5"));
    ui.matrixOffset->setText(QStringLiteral("0"));
    // A divisor of 0 is stored as 1, which the check below the matrix expects.
    ui.matrixDivisor->setText(QStringLiteral("0"));
    ui.applyBtn->click();
    const QVariantMap matrix = lastEntry(view);
    EXPECT_EQ(matrix.value(FilterKey::Filter).toLongLong(), FilterCustomMatrix);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(matrix.value(FilterKey::matrix(r, c)).toInt(), r == 0 && c == 1 ? 5 : 0) << r << c;
    EXPECT_EQ(matrix.value(FilterKey::Divisor).toFloat(), 1.0f);

    // Undo removes the last entry, Off all of them.
    const qsizetype count = view.filterList().filters().size();
    // Compared with a count taken just before, so the check does not depend on how many entries
    // the steps above added.
    ui.undoBtn->click();
    EXPECT_EQ(view.filterList().filters().size(), count - 1);
    ui.offBtn->click();
    EXPECT_FALSE(view.filterList().hasFilters());
    // None of the commands above was refused.
    EXPECT_EQ(beeps, 0);
}

TEST_F(FilterCommands, CopyAndPasteFilters) {
    PinnetWindow* first = pinnet(picture(8, 6, qRgb(200, 30, 60)));
    // Nothing copied yet: a beep, and nothing changes.
    send("pasteFilters:", nullptr);
    // Pasting with nothing copied beeps once and leaves the current pinnet's list alone.
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(first->pinnetView()->filterList().hasFilters());

    // Two filters, so that the paste has to keep their order as well as their kinds.
    filterItem(FilterNegative + MenuTag::FilterKindBase);
    filterItem(FilterEmboss + MenuTag::FilterKindBase);
    send("copyFilters:", nullptr);
    ASSERT_TRUE(app->filterCommands().filtersPboard());
    EXPECT_EQ(app->filterCommands().filtersPboard()->size(), 2);

    // The second pinnet shows its own picture the same way.
    PinnetWindow* second = pinnet(picture(8, 6, qRgb(200, 30, 60)), QRectF(300, 100, 64, 48));
    // The new pinnet became current when it was made, so the paste goes to it and not to the one
    // copied from.
    send("pasteFilters:", nullptr);
    EXPECT_EQ(second->pinnetView()->filterList().filters(), first->pinnetView()->filterList().filters());
    // Equal lists alone would not show that the filters were applied; equal rasters from equal
    // pictures do.
    EXPECT_EQ(shownRaster(*second->pinnetView()), shownRaster(*first->pinnetView()));
    EXPECT_EQ(beeps, 1);

    // Without a current pinnet both beep.
    app->registry().lock();
    // A copy again, as terminating may change the registry's own list.
    const QList<PinnetWindow*> open = app->registry().windows();
    for (PinnetWindow* w : open) w->terminate(true, false);
    app->registry().unlock();
    send("copyFilters:", nullptr);
    send("pasteFilters:", nullptr);
    // One beep from the first paste and one from each of these two commands.
    EXPECT_EQ(beeps, 3);
    // And the commands that need one do nothing.
    filterItem(FilterNegative + MenuTag::FilterKindBase);
    // Unlike copy and paste, the filter and TV commands stay silent without a current pinnet, so
    // the count remains 3.
    send("TV:", nullptr);
    EXPECT_EQ(beeps, 3);
}

TEST_F(FilterCommands, TVModeAndBack) {
    PinnetWindow* window = pinnet(picture(32, 24, qRgb(200, 30, 60)), QRectF(100, 100, 64, 48));
    ImageView& view = *window->pinnetView();
    filterItem(FilterGray + MenuTag::FilterKindBase);
    // A rotation of its own, so that the reset to 0 and the return to 10 can both be seen.
    view.setRotation(10);
    // What TV mode has to give back is noted before the first switch: the pinnet's own filters,
    // its frame and the view's size.
    const QList<QVariant> own = view.filterList().filters();
    const QRectF frame = window->frame();
    const QSizeF size = view.size();
    // Worked out for the screen the window is on, so the test does not depend on the size of the
    // offscreen screen.
    const std::optional<TVFrame> tv = tvFrameForScreen(snapshotOfScreen(window->screen()).frame, QSizeF(32, 24));
    ASSERT_TRUE(tv);

    // TV mode lifts the window to one above the floating level, but never lowers it: a window at
    // the overlay level stays there.
    struct Start {
        qint64 level, tvLevel;
    } starts[] = {{NormalWindowLevel, FloatingWindowLevel + 1},
                  {DesktopWindowLevel + 2, FloatingWindowLevel + 1},
                  {OverlayWindowLevel, OverlayWindowLevel}};
    // Each round starts from what the previous one restored, so anything lost on the way back
    // would also show in the next round.
    for (const Start& s : starts) {
        SCOPED_TRACE(s.level);
        window->setLevel(s.level);
        // The same command switches TV mode on and, sent again below, off.
        send("TV:", nullptr);
        ASSERT_TRUE(view.isTV());
        EXPECT_EQ(view.filterList().filters(), tv->filters);
        EXPECT_EQ(window->frame(), tv->frame);
        EXPECT_EQ(view.size(), tv->frame.size());
        EXPECT_EQ(view.rotation(), 0);
        EXPECT_EQ(window->level(), s.tvLevel);
        EXPECT_EQ(windowLayer(window->level()), WindowLayer::Above);
        EXPECT_FALSE(window->isOpacityEnabled());
        EXPECT_FALSE(view.hasShadow());
        // The raster has the size of the frame, which shows that the filter chain with its
        // resampling was really run and not just stored.
        EXPECT_EQ(shownRaster(view).size(), tv->frame.size().toSize());

        send("TV:", nullptr);
        EXPECT_FALSE(view.isTV());
        EXPECT_EQ(view.filterList().filters(), own);
        EXPECT_EQ(window->frame(), frame);
        EXPECT_EQ(view.size(), size);
        EXPECT_EQ(view.rotation(), 10);
        EXPECT_EQ(window->level(), s.level);
        // Opacity is switched off in TV mode, not overwritten, so the window's 0.5 is still there
        // afterwards.
        EXPECT_TRUE(window->isOpacityEnabled());
        EXPECT_EQ(window->opacity(), 0.5);
        EXPECT_TRUE(view.hasShadow());
        // Back at the picture's own size: the restored gray filter runs on the original and not on
        // the enlarged raster.
        EXPECT_EQ(shownRaster(view).size(), QSize(32, 24));
    }
}

// What the menus show for the filter commands: the rows by action, then the filter
// kinds by tag, for the item's pinnet or the current one.
TEST_F(FilterCommands, MenuRowsOfTheFilterCommands) {
    // Makes an item as the menus have them. The represented object names the pinnet the item is
    // for; null means the current one.
    auto item = [](const char* action, qint64 tag, QObject* represented = nullptr) {
        auto a = std::make_unique<QAction>();
        a->setProperty("action", QString::fromLatin1(action));
        orvel::setTag(a.get(), tag);
        orvel::setRepresentedObject(a.get(), represented);
        return a;
    };
    const auto tv = item("TV:", 0), copy = item("copyFilters:", 0), paste = item("pasteFilters:", 0);
    const auto negative = item("filter:", FilterNegative + MenuTag::FilterKindBase);
    const auto last = item("filter:", MenuTag::LastFilterKindTag);
    // Checked beforehand, so that the unchecked state below can only come from the validation.
    orvel::setState(tv.get(), orvel::OnState);

    // Without a pinnet everything is disabled, and TV unchecked.
    for (QAction* a : {tv.get(), copy.get(), paste.get()})
        EXPECT_EQ(app->filterCommands().validateFilterAction(a), false) << qPrintable(orvel::actionName(a));
    EXPECT_EQ(orvel::state(tv.get()), orvel::OffState);
    EXPECT_EQ(app->filterCommands().validateFilterTag(negative.get()), false);
    // Other actions and tags are the other rows'.
    EXPECT_FALSE(app->filterCommands().validateFilterAction(item("activate:", 35).get()));
    // Items with the "filter:" action are told apart by their tags, so the check by action leaves
    // them to validateFilterTag.
    EXPECT_FALSE(app->filterCommands().validateFilterAction(negative.get()));
    for (qint64 tag : {0, 29, 97, 98, 100, 104, 1001})
        EXPECT_FALSE(app->filterCommands().validateFilterTag(item("filter:", tag).get())) << tag;

    // A pinnet without filters: TV and the kinds, not yet copy or paste.
    PinnetWindow* window = pinnet(picture(8, 6, qRgb(200, 30, 60)));
    EXPECT_EQ(app->filterCommands().validateFilterAction(tv.get()), true);
    // Copying needs filters on the pinnet and pasting needs a copied list; neither is there yet.
    EXPECT_EQ(app->filterCommands().validateFilterAction(copy.get()), false);
    EXPECT_EQ(app->filterCommands().validateFilterAction(paste.get()), false);
    EXPECT_EQ(app->filterCommands().validateFilterTag(negative.get()), true);
    EXPECT_EQ(app->filterCommands().validateFilterTag(last.get()), true);

    filterItem(FilterNegative + MenuTag::FilterKindBase);
    EXPECT_EQ(app->filterCommands().validateFilterAction(copy.get()), true);
    send("copyFilters:", nullptr);
    // The list copied just before is what enables the paste.
    EXPECT_EQ(app->filterCommands().validateFilterAction(paste.get()), true);

    // TV's state follows the item's pinnet, not the current one.
    send("TV:", nullptr);
    PinnetWindow* other = pinnet(picture(8, 6, qRgb(20, 30, 60)), QRectF(300, 100, 64, 48));
    // Called for what it does to the item: the check mark is set along with the answer. The item
    // has no pinnet of its own, so it follows the new current one, which is not in TV mode.
    app->filterCommands().validateFilterAction(tv.get());
    EXPECT_EQ(orvel::state(tv.get()), orvel::OffState);
    // Stands for the first pinnet, which is still in TV mode though no longer current.
    const auto contextual = item("TV:", 0, window);
    app->filterCommands().validateFilterAction(contextual.get());
    EXPECT_EQ(orvel::state(contextual.get()), orvel::OnState);
    // The command follows the item's pinnet too: the first one leaves TV mode and the current one
    // does not enter it.
    send("TV:", contextual.get());
    EXPECT_FALSE(window->pinnetView()->isTV());
    EXPECT_FALSE(other->pinnetView()->isTV());

    // A picture that cannot be filtered disables the kinds.
    auto pdf = std::make_shared<orvel::Image>(QSizeF(20, 10));
    // A PDF representation is scalable and has no bitmap for the filters to work on.
    pdf->addRepresentation(orvel::ImageRep::makeScalable(orvel::ImageRep::Kind::PDF, QRectF(0, 0, 20, 10)));
    pinnet(pdf);
    EXPECT_EQ(app->filterCommands().validateFilterTag(negative.get()), false);
    // TV mode stays available for such a picture even though the filter kinds are disabled.
    EXPECT_EQ(app->filterCommands().validateFilterAction(tv.get()), true);
}

}  // namespace filter_commands_test
