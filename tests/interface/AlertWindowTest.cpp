/*
 * Exercises the alert view by itself and then the windows that carry it: sizes, shortened
 * messages, repaints, pixels, window levels and the shared tips. View tests set a message, image,
 * style or cell and then read preferredSize() or draw into a transparent image through render().
 * Window tests follow the size further, from the view through sizeToFit() to frame(). Both
 * fixtures make sure an application exists first, since a QWidget can't be built without one.
 * Frames are in coordinates whose y grows upwards, while pixel rows in images count downwards, so
 * some tests convert between the two.
 */
#include "interface/AlertWindow.h"

#include "support/SolidImages.h"

#include "images/ImageDrawing.h"
#include "interface/ToolTipPlacement.h"
#include "interface/ToolTips.h"
#include "richtext/TextSystem.h"

#include "support/OffscreenApplication.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orvel {
using testsupport::solidImage;

namespace {

// A cell whose expansion has a fixed size and is filled with one colour.
class FixedCell : public ExpansionCell {
public:
    explicit FixedCell(QSizeF size, QColor colour = Qt::blue) : _size(size), _colour(colour) {}
    // Gives a new object with the same size and colour, so a copy looks alike but has another
    // address. The view tells cells apart by that address, as OnlyChangesRepaint shows.
    std::shared_ptr<ExpansionCell> copy() const override { return std::make_shared<FixedCell>(_size, _colour); }
    // Keeps the corner of the given frame and replaces its size, so the size a test hands in is
    // the one that comes back from preferredSize() and, rounded up, from sizeToFit().
    QRectF expansionFrameWithFrame(const QRectF& frame, const QWidget*) const override {
        return QRectF(frame.topLeft(), _size);
    }
    void drawWithExpansionFrame(QPainter& painter, const QRectF& frame, const QWidget*) const override {
        painter.fillRect(frame, _colour);
    }

private:
    QSizeF _size;
    QColor _colour;
};

// The view drawn alone on a clear image of its size.
QImage render(AlertView& view, QSize size) {
    view.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out DrawWindowBackground, which render() would otherwise
    // add. With the background drawn, the alpha checks on untouched pixels would see the palette's
    // colour and not 0.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class AlertViewTest : public ::testing::Test {
protected:
    void SetUp() override { fixtures::ensureOffscreenApplication(); }
};

// Walks one view through nothing, text, text with image, image alone and cell. A 32 point image
// gives 48 by 60, that is 16 more across and 28 more down; text alone adds 14 across and 6 down to
// its own size.
TEST_F(AlertViewTest, PreferredSizesFollowMessageAndImage) {
    AlertView view;
    // With neither message nor image the size is exactly zero, without any margins. sizeToFit() on
    // the window hides it for such a size.
    EXPECT_EQ(view.preferredSize(), QSizeF(0, 0));

    const QString text = QStringLiteral("Saved to the desktop");
    view.setMessage(text);
    const QFontMetricsF metrics(boldSystemFont());
    const QSizeF message = view.preferredSize();
    EXPECT_NEAR(message.width(), 14 + metrics.horizontalAdvance(text), 0.5);
    EXPECT_NEAR(message.height(), 6 + metrics.height(), 1.0);

    view.setImage(solidImage({32, 32}, Qt::red));
    // The width is the larger of the two parts, while the heights add up. The message's own margin
    // of 6 is taken off again, because the 28 already covers the margins once an image is there.
    EXPECT_EQ(view.preferredSize(), QSizeF(std::max(48.0, message.width()), 28 + 32 + (message.height() - 6)));

    view.setMessage(QString());
    EXPECT_EQ(view.preferredSize(), QSizeF(48, 60));

    // While a cell is set, its expansion alone counts.
    view.setExpansionCell(std::make_shared<FixedCell>(QSizeF(90.5, 17)));
    // The image set above is still there, yet it adds nothing: the fractional 90.5 comes back
    // unrounded and without margins. Rounding is left to the window.
    EXPECT_EQ(view.preferredSize(), QSizeF(90.5, 17));
    // The view is flipped just while it holds a cell, so code that draws or converts points must
    // not assume one direction for the view's whole life.
    EXPECT_TRUE(view.isFlipped());
    view.setExpansionCell(nullptr);
    EXPECT_FALSE(view.isFlipped());
}

TEST_F(AlertViewTest, LongMessagesWrapAndAreCutWithAnEllipsis) {
    const qsizetype maxLength = AlertView::MaxMessageLength;
    // 300 times five characters makes 1500, enough to pass the length limit; the expected text is
    // cut at exactly maxLength characters before the ellipsis is added.
    const QString words = QStringLiteral("word ").repeated(300);
    // Ten lines over the limit. A line with its break is 5 characters, so 5 * MaxMessageLines - 1
    // keeps that many lines and drops the last break; the ellipsis then ends the last kept line
    // and doesn't start another.
    const QString lines = QStringLiteral("line\n").repeated(AlertView::MaxMessageLines + 10);
    // Each emoji takes two UTF-16 units. The leading letter puts the pairs at units 1-2, 3-4 and
    // so on, so a cut at an even limit falls inside a pair and must go back one unit, which is why
    // maxLength - 1 is expected.
    const QString emoji = QStringLiteral("a") + QStringLiteral("\U0001F600").repeated(maxLength);
    struct Case {
        const char* what;
        QString message;
        QString shown;
    } cases[] = {
        {"short", QStringLiteral("Saved"), QStringLiteral("Saved")},
        {"as long as allowed", QString(maxLength, u'x'), QString(maxLength, u'x')},
        {"longer", words, words.left(maxLength) + u'\u2026'},
        {"a megabyte", QStringLiteral("word ").repeated(200000), words.left(maxLength) + u'\u2026'},
        {"too many lines", lines, lines.left(5 * AlertView::MaxMessageLines - 1) + u'\u2026'},
        // A character is never split.
        {"surrogates at the cut", emoji, emoji.left(maxLength - 1) + u'\u2026'},
    };
    const QFontMetricsF metrics(boldSystemFont());
    AlertView view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.setMessage(c.message);
        EXPECT_EQ(view.message(), c.message);  // kept whole
        // Shortening works on a copy for display; message() still returns the full text, so a
        // later append continues from the whole message and not from the cut one.
        const AttributedString shown = AlertView::shownMessage(*view.attributedMessage());
        EXPECT_EQ(shown.string(), c.shown);
        // Looks at the last character, which is the ellipsis in the shortened cases: it has to
        // carry the same attributes as the text before it.
        EXPECT_EQ(shown.attributesAt(shown.length() - 1), AlertView::messageAttributes(1));
        const QSizeF size = view.preferredSize();
        EXPECT_LE(size.width(), 14 + AlertView::MaxMessageWidth);
        // The bound leaves one line more than the limit, because lines counted by their breaks may
        // still wrap.
        EXPECT_LE(size.height(), 6 + (AlertView::MaxMessageLines + 1) * metrics.lineSpacing());
    }
    // Past the width the message wraps at it.
    view.setMessage(words.left(200));
    // Equality and not just a bound: once the text wraps, the view takes the full permitted width,
    // even if the longest line ends earlier.
    EXPECT_EQ(view.preferredSize().width(), 14 + AlertView::MaxMessageWidth);
    // More than one and a half line heights can't come from a single line, so this proves the wrap
    // without fixing the number of lines, which depends on the font.
    EXPECT_GT(view.preferredSize().height(), 6 + 1.5 * metrics.height());
    // A long word wraps too.
    view.setMessage(QString(maxLength, u'x'));
    EXPECT_EQ(view.preferredSize().width(), 14 + AlertView::MaxMessageWidth);
}

// Follows who owns the text. A plain string gets the alert's attributes, while an attributed
// string handed in by pointer is used as it is, and appending writes into the caller's object.
TEST_F(AlertViewTest, MessagesTakeTheAlertAttributesAndSharedTextStaysShared) {
    AlertView view;
    // Null and not merely empty: the view tells "no message" apart, and setting an empty string
    // brings it back to that state.
    EXPECT_TRUE(view.message().isNull());
    view.setMessage(QStringLiteral("Done"));
    const AttributedString::Attributes attributes = view.attributedMessage()->attributesAt(0);
    EXPECT_EQ(attributes, AlertView::messageAttributes(1));
    EXPECT_EQ(attributes.value(FontAttributeName).value<QFont>(), boldSystemFont());
    EXPECT_EQ(attributes.value(ParagraphStyleAttributeName).value<ParagraphStyle>().alignment,
              ParagraphStyle::Alignment::Center);
    view.appendMessage(QStringLiteral(" now"));
    EXPECT_EQ(view.message(), QStringLiteral("Done now"));
    // The appended text got the same attributes as "Done", so the two merge into one run.
    // Different attributes would leave two.
    EXPECT_EQ(view.attributedMessage()->runs().size(), 1);

    auto shared = std::make_shared<AttributedString>(QStringLiteral("Mine"));
    view.setAttributedMessage(shared);
    const AttributedString tail(QStringLiteral("!"), {{UnderlineStyleAttributeName, UnderlineStyleSingle}});
    view.appendAttributedMessage(&tail);
    // Read through the test's own pointer, not the view's. A view that copied the string on
    // setting would leave this at "Mine".
    EXPECT_EQ(shared->string(), QStringLiteral("Mine!"));
    // "Mine" fills positions 0 to 3, so position 4 is the appended mark, which keeps its own
    // underline.
    EXPECT_EQ(shared->attributeAt(UnderlineStyleAttributeName, 4).toInt(), UnderlineStyleSingle);

    // Appending an empty string or a null pointer does nothing, so callers need not test for
    // either.
    view.appendMessage(QString());
    view.appendAttributedMessage(nullptr);
    EXPECT_EQ(view.message(), QStringLiteral("Mine!"));
    view.setMessage(QString());
    EXPECT_TRUE(view.message().isNull());
    // Appending to no message starts one.
    view.appendAttributedMessage(&tail);
    EXPECT_EQ(view.message(), QStringLiteral("!"));
}

// Setters for style, radius, rounding, image and cell compare with the present value and skip the
// repaint when it is equal. The message setters repaint regardless.
TEST_F(AlertViewTest, OnlyChangesRepaint) {
    QWidget top(nullptr, Qt::Window | Qt::FramelessWindowHint);
    top.resize(120, 60);
    auto* view = new AlertView(&top);
    view->resize(120, 60);
    int paints = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++*count;
            // Returning false lets the paint event go on to the view; the filter counts and does
            // not swallow.
            return false;
        }
    } counter(&paints);
    view->installEventFilter(&counter);
    top.show();
    // Drains the queue before setting the count to zero, or a paint left over from the previous
    // case would be counted for this one. The second drain is needed because update() just posts
    // the paint.
    auto paintsAfter = [&](const std::function<void()>& change) {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        paints = 0;
        change();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        return paints;
    };
    const ImagePtr image = solidImage({8, 8}, Qt::green);
    const auto cell = std::make_shared<FixedCell>(QSizeF(10, 10));
    // Same size and colour as the first cell but another object, to show that cells are compared
    // by identity.
    const auto otherCell = std::make_shared<FixedCell>(QSizeF(10, 10));

    struct Case {
        const char* what;
        std::function<void()> change;
        bool repaints;
    };
    // The order of the rows matters: each "same" or "again" row relies on the value set by the row
    // before it. Sorting or removing rows changes what they prove.
    const Case cases[] = {
        {"style", [&] { view->setStyle(3); }, true},
        {"same style", [&] { view->setStyle(3); }, false},
        {"radius", [&] { view->setRadius(4); }, true},
        {"same radius", [&] { view->setRadius(4); }, false},
        {"rounded", [&] { view->setRounded(true); }, true},
        {"same rounded", [&] { view->setRounded(true); }, false},
        {"image", [&] { view->setImage(image); }, true},
        {"same image", [&] { view->setImage(image); }, false},
        {"cell", [&] { view->setExpansionCell(cell); }, true},
        {"same cell", [&] { view->setExpansionCell(cell); }, false},
        {"another cell alike", [&] { view->setExpansionCell(otherCell); }, true},
        {"no cell", [&] { view->setExpansionCell(nullptr); }, true},
        {"no cell again", [&] { view->setExpansionCell(nullptr); }, false},
        {"message", [&] { view->setMessage(QStringLiteral("a")); }, true},
        {"same message", [&] { view->setMessage(QStringLiteral("a")); }, true},
        {"no message", [&] { view->setMessage(QString()); }, true},
        {"no message again", [&] { view->setMessage(QString()); }, true},
    };
    // Asks whether there was a paint, not how many, since Qt may merge several updates into one.
    for (const Case& c : cases) EXPECT_EQ(paintsAfter(c.change) > 0, c.repaints) << c.what;
}

TEST_F(AlertViewTest, PictureSitsCentredInTheBalloon) {
    // Across, 10 + (61 - 20) / 2 is 30.5 and comes out as 30; down, 4 + 8 is 12. The odd width is
    // chosen to show that the half point is dropped.
    EXPECT_EQ(AlertView::imageOrigin(QRectF(10, 4, 61, 40), QSizeF(20, 20)), QPointF(30, 12));

    AlertView view;
    view.setStyle(3);
    view.setImage(solidImage({20, 20}, Qt::red));
    // Style 3 takes the tip's 12 points off the top: the inner rect is as wide as the view.
    const QImage image = render(view, {61, 60});
    // Counting up from the bottom, the picture starts at 8, so 18 is halfway up it; in an image 60
    // rows high that is row 41.
    const int row = 60 - 1 - (8 + 10);  // 10 points above the picture's bottom edge, y down
    auto isRed = [&](int x) { return image.pixelColor(x, row) == QColor(Qt::red); };
    // (61 - 20) / 2 gives 20.5, which drops to 20, so the picture covers columns 20 to 39 and its
    // neighbours 19 and 40 stay free of red.
    EXPECT_FALSE(isRed(19));
    EXPECT_TRUE(isRed(20));
    EXPECT_TRUE(isRed(39));
    EXPECT_FALSE(isRed(40));
}

TEST_F(AlertViewTest, BalloonTipFollowsTheStyle) {
    for (int style : {2, 3}) {
        AlertView view;
        view.setStyle(style);
        view.setImage(solidImage({20, 20}, Qt::red));
        const QImage image = render(view, {100, 70});
        // Near the tip's edge only the middle is drawn; near the other edge the whole width.
        const int tipRow = style == 3 ? 4 : 70 - 5, bodyRow = style == 3 ? 70 - 3 : 2;
        EXPECT_GT(image.pixelColor(50, tipRow).alpha(), 0) << style;
        EXPECT_EQ(image.pixelColor(10, tipRow).alpha(), 0) << style;
        EXPECT_GT(image.pixelColor(10, bodyRow).alpha(), 0) << style;
    }
}

TEST_F(AlertViewTest, StyleOneIsTheDarkPanel) {
    AlertView view;
    view.setMessage(QStringLiteral("x"));
    const QImage image = render(view, {80, 40});
    // A point in the left margin, halfway down: away from the rounded corners and from the letter
    // in the middle, so it shows the bare panel.
    const QColor panel = image.pixelColor(4, 20);
    // 0.85 * 255 is 216.75 and 0.2 * 255 is 51. The tolerance covers the rounding to 8 bits and
    // the way back from premultiplied colour.
    EXPECT_NEAR(panel.alpha(), 0.85 * 255, 1.5);
    EXPECT_NEAR(panel.red(), 0.2 * 255, 1.5);
    EXPECT_EQ(panel.red(), panel.blue());
    // The rounded corner leaves the very corner clear.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);

    // The letters are centred across.
    const QImage wide = render(view, {200, 40});
    // Starts with the bounds crossed over. If no bright pixel turns up, right stays below left and
    // the assertion stops the test before a meaningless centre is computed.
    int left = 200, right = -1;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            // The panel's value is about 51, so a threshold of 200 picks out the light letters and
            // leaves out the panel and most blended edge pixels.
            if (wide.pixelColor(x, y).value() > 200) left = std::min(left, x), right = std::max(right, x);
        }
    }
    ASSERT_GE(right, left);
    EXPECT_NEAR((left + right) / 2.0, 100, 2.0);

    // Any other style draws only the outlined letters.
    view.setStyle(0);
    const QImage outlined = render(view, {80, 40});
    EXPECT_EQ(outlined.pixelColor(4, 20).alpha(), 0);
    bool black = false, white = false;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 80; ++x) {
            const QColor c = outlined.pixelColor(x, y);
            // Only fully opaque pixels count, so half-covered edges can't pass for black or white.
            // Both must occur, which needs an outline and a filling in contrasting colours.
            black |= c.alpha() == 255 && c.value() < 40;
            white |= c.alpha() == 255 && c.value() > 215;
        }
    }
    EXPECT_TRUE(black);
    EXPECT_TRUE(white);
}

class AlertWindowTest : public ::testing::Test {
protected:
    void SetUp() override { fixtures::ensureOffscreenApplication(); }
};

TEST_F(AlertWindowTest, SizeToFitRoundsUpAtTheSameOriginAndHidesWhenEmpty) {
    AlertWindow window(QRectF(200, 300, 50, 40), OverlayWindowLevel, 1.0, QString(), QString());
    EXPECT_EQ(window.frame(), QRectF(200, 300, 50, 40));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(window.isMovableByWindowBackground());

    // 120.3 by 20.5 must become 121 by 21: rounding to the nearest would make the first 120 and
    // cut off part of the cell.
    window.alertView()->setExpansionCell(std::make_shared<FixedCell>(QSizeF(120.3, 20.5)));
    window.sizeToFit();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.frame(), QRectF(200, 300, 121, 21));
    EXPECT_EQ(window.alertView()->size(), QSize(121, 21));

    // A size of zero hides the window rather than leaving an empty one on the screen.
    window.alertView()->setExpansionCell(std::make_shared<FixedCell>(QSizeF(0, 0)));
    window.sizeToFit();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(AlertWindowTest, LevelsShowAsBands) {
    AlertWindow plain;
    // Without arguments the window sits one step under the desktop level at half opacity, and that
    // band maps to the stays-on-bottom hint.
    EXPECT_EQ(plain.level(), DesktopWindowLevel - 1);
    EXPECT_EQ(plain.alphaValue(), 0.5);
    EXPECT_TRUE(plain.windowFlags().testFlag(Qt::WindowStaysOnBottomHint));
    plain.setLevel(NormalWindowLevel);
    // The normal level must clear both hints; keeping the old one would hold the window at the
    // bottom after the change.
    EXPECT_FALSE(plain.windowFlags() & (Qt::WindowStaysOnBottomHint | Qt::WindowStaysOnTopHint));

    auto rich = std::make_shared<AttributedString>(QStringLiteral("rich"));
    AlertWindow withText(QRectF(0, 0, 10, 10), FloatingWindowLevel, 1.0, rich);
    // Compares pointers: the constructor for attributed text shares the caller's string, as
    // setAttributedMessage() does.
    EXPECT_EQ(withText.alertView()->attributedMessage(), rich);
    AlertWindow withPlain(QRectF(0, 0, 10, 10), FloatingWindowLevel, 1.0, QStringLiteral("plain"));
    EXPECT_EQ(withPlain.alertView()->message(), QStringLiteral("plain"));
}

TEST_F(AlertWindowTest, ScreenCornerTipUsesThePrimaryScreenWithoutOne) {
    // No screen is given, so the primary one is used. A delay of 0 leaves the tip up with no hide
    // pending, while 2.0 below schedules one.
    ExposeToolTip* tip = ExposeToolTip::openExposeToolTip(QStringLiteral("Corner"), nullptr, 0);
    ASSERT_EQ(tip, ExposeToolTip::sharedExposeToolTip());
    EXPECT_EQ(tip->level(), OverlayWindowLevel);
    EXPECT_EQ(tip->alphaValue(), 0.75);
    const QRectF screen = frameOfScreen(QGuiApplication::primaryScreen());
    EXPECT_EQ(tip->frame(), screenCornerToolTipFrame(screen, tip->alertView()->preferredSize()));
    EXPECT_TRUE(tip->isVisible());
    EXPECT_FALSE(tip->hasPendingOrderOut());
    // Opening again reuses the one shared window, so a pointer from an earlier call stays valid
    // until closeExposeToolTip().
    EXPECT_EQ(ExposeToolTip::openExposeToolTip(QStringLiteral("Again"), nullptr, 2.0), tip);
    EXPECT_TRUE(tip->hasPendingOrderOut());
    // An empty text hides it and drops the pending hide.
    ExposeToolTip::openExposeToolTip(QString(), nullptr, 2.0);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_FALSE(tip->hasPendingOrderOut());
    ExposeToolTip::closeExposeToolTip();
    EXPECT_EQ(ExposeToolTip::sharedExposeToolTip(), nullptr);
}

TEST_F(AlertWindowTest, ExpansionTipStaysOnItsScreenAndFadesOutWithoutACell) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRectF frame = frameOfScreen(screen);
    auto cell = std::make_shared<FixedCell>(QSizeF(120, 18));
    ExpansionToolTip* tip = ExpansionToolTip::showExpansionToolTip(cell, QPointF(5, 100), 0, QRectF(5, 90, 40, 20), screen);
    // The point and the middle of the rect both lie at y 100, and half the cell's height is 9,
    // which gives 91. Across, the tip ends up at the screen's left edge.
    EXPECT_EQ(tip->frame(), QRectF(frame.x(), 91, 120, 18));
    EXPECT_TRUE(tip->isTimedFading());
    EXPECT_TRUE(tip->followsPointer());
    // Above a rect at the top of the screen: pushed down to stay on it.
    tip->setExpansionCell(cell, QPointF(300, frame.bottom()), 3, QRectF(280, frame.bottom() - 20, 40, 20), screen);
    // With y growing upwards, QRectF::bottom() is the screen's upper edge, so an 18 point tip that
    // just fits starts 18 below it.
    EXPECT_EQ(tip->frame().y(), frame.bottom() - 18);
    // Taking the cell away ends the pointer tracking but leaves the shared object alive;
    // closeExpansionToolTip() is what resets the shared pointer.
    tip->setExpansionCell(nullptr, QPointF(), 0, QRectF(), screen);
    EXPECT_FALSE(tip->followsPointer());
    ExpansionToolTip::closeExpansionToolTip();
    EXPECT_EQ(ExpansionToolTip::sharedExpansionToolTip(), nullptr);
}

}  // namespace
}  // namespace orvel
