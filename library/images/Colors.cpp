/*
 * Builds colours that carry the space they were made in, and derives blends, inverses, contrasting
 * text colours, gradients and shadows from them. The factories end in one builder that stores
 * components unchecked, so limiting to 0 to 1 happens later, where a QColor or a hex string is
 * produced. Conversions that need red, green and blue go through rgb(), and its false answer turns
 * into an absent or invalid colour, a null string or a fallback. A few colours sit in
 * function-local statics: some are made on first use and then fixed, others can be replaced by a
 * setter.
 */
#include "images/Colors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace orvel {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

// Built by friends below; the components are kept as given.
struct ColorAccess {
    static Color build(Color::Space space, const double (&c)[4], double alpha, QImage pattern = {}) {
        Color color;
        color.space_ = space;
        std::copy(std::begin(c), std::end(c), color.c_);
        color.alpha_ = alpha;
        color.pattern_ = std::move(pattern);
        return color;
    }
};

namespace {

// Components a space does not use are passed as 0, which matters because operator== compares all
// four slots whatever the space.
Color make(Color::Space space, double c0, double c1, double c2, double c3, double alpha) {
    const double c[4] = {c0, c1, c2, c3};
    return ColorAccess::build(space, c, alpha);
}

}  // namespace

Color Color::deviceRGB(double r, double g, double b, double a) { return make(Space::DeviceRGB, r, g, b, 0, a); }
Color Color::calibratedRGB(double r, double g, double b, double a) {
    return make(Space::CalibratedRGB, r, g, b, 0, a);
}
Color Color::deviceWhite(double w, double a) { return make(Space::DeviceWhite, w, 0, 0, 0, a); }
Color Color::calibratedWhite(double w, double a) { return make(Space::CalibratedWhite, w, 0, 0, 0, a); }
Color Color::deviceCMYK(double c, double m, double y, double k, double a) {
    return make(Space::DeviceCMYK, c, m, y, k, a);
}

// toRgb() comes first so that a colour specified as HSV or CMYK is stored by its red, green and
// blue like the rest.
Color Color::named(const QColor& color) {
    if (!color.isValid()) return {};
    const QColor rgb = color.toRgb();
    return make(Space::Named, rgb.redF(), rgb.greenF(), rgb.blueF(), 0, rgb.alphaF());
}

Color Color::pattern(const QImage& image) {
    if (image.isNull()) return {};
    const double none[4] = {0, 0, 0, 0};
    return ColorAccess::build(Space::Pattern, none, 1.0, image);
}

// On false the four outputs are left unwritten, so callers must test the answer before reading
// them. Values come out as stored, without limiting. For CMYK, black scales what each ink leaves:
// cyan 0.2 with black 0.5 gives red 0.8 * 0.5 = 0.4.
bool Color::rgb(double& red, double& green, double& blue, double& alpha) const {
    switch (space_) {
    case Space::DeviceRGB:
    case Space::CalibratedRGB:
    case Space::Named:
        red = c_[0], green = c_[1], blue = c_[2];
        break;
    case Space::DeviceWhite:
    case Space::CalibratedWhite:
        red = green = blue = c_[0];
        break;
    case Space::DeviceCMYK:
        red = (1 - c_[0]) * (1 - c_[3]);
        green = (1 - c_[1]) * (1 - c_[3]);
        blue = (1 - c_[2]) * (1 - c_[3]);
        break;
    case Space::None:
    case Space::Pattern:
        return false;
    }
    alpha = alpha_;
    return true;
}

QColor Color::qColor() const {
    double r, g, b, a;
    if (!rgb(r, g, b, a)) return {};
    // fromRgbF does not limit its arguments to 0 to 1, so the stored components are clamped here.
    return QColor::fromRgbF(float(clamp01(r)), float(clamp01(g)), float(clamp01(b)), float(clamp01(a)));
}

QBrush Color::brush() const {
    if (space_ == Space::Pattern) return QBrush(pattern_);
    // A brush made from an invalid QColor would still have the solid style; the default brush is
    // the one that fills nothing.
    if (space_ == Space::None) return QBrush();
    return QBrush(qColor());
}

// Equality is exact and includes the space: deviceWhite(1) and calibratedWhite(1) differ although
// they paint alike. Patterns compare by image content, and two absent colours are equal.
bool operator==(const Color& a, const Color& b) {
    if (a.space_ != b.space_) return false;
    if (a.space_ == Color::Space::Pattern) return a.pattern_ == b.pattern_;
    return std::equal(std::begin(a.c_), std::end(a.c_), std::begin(b.c_)) && a.alpha_ == b.alpha_;
}

Color blueColor() { return Color::calibratedRGB(0, 0, 1); }
Color whiteColor() { return Color::calibratedWhite(1); }
Color blackColor() { return Color::calibratedWhite(0); }

// The made-once slots and the settable ones live for the process; main thread only.
namespace {
// An empty optional means the colour has not been made yet.
std::optional<Color>& infoTextSlot() {
    static std::optional<Color> slot;
    return slot;
}
std::optional<Color>& infoLinkSlot() {
    static std::optional<Color> slot;
    return slot;
}
std::optional<Color>& stripeSlot() {
    static std::optional<Color> slot;
    return slot;
}
// Here the absent colour itself means that nothing is set, so the getter falls back to its
// default.
Color& linkSlot() {
    static Color slot;
    return slot;
}
Color& autoLinkSlot() {
    static Color slot;
    return slot;
}
}  // namespace

Color infoTextColor() {
    // The float literal widened to double is slightly above 0.4, so a colour built from the double
    // 0.4 would not compare equal to this one.
    if (!infoTextSlot()) infoTextSlot() = Color::deviceWhite(double(0.4f), 1.0);
    return *infoTextSlot();
}

Color infoLinkColor() {
    if (!infoLinkSlot()) infoLinkSlot() = Color::deviceWhite(double(0.4f), 1.0);
    return *infoLinkSlot();
}

// The first call decides for good: later palette changes are not picked up, and a call made before
// the GUI application exists fixes the fallback colour.
Color stripeColor() {
    if (!stripeSlot()) {
        // Views alternate the base colour with the alternate base; the second is the stripe.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            stripeSlot() = Color::named(QGuiApplication::palette().color(QPalette::AlternateBase));
        else
            stripeSlot() = Color::calibratedRGB(double(0.929f), double(0.953f), double(0.996f), 1.0);
    }
    return *stripeSlot();
}

Color viewBackgroundColor() { return whiteColor(); }

Color linkColor() { return linkSlot().isNull() ? blueColor() : linkSlot(); }

// An absent colour restores the blue default, in the palette too. Setting the value already held
// returns early and leaves the palette alone.
void setLinkColor(const Color& color) {
    if (linkSlot() == color) return;
    linkSlot() = color;
    // Whoever asks the palette for the link colour gets this one too.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // The application palette may be changed from the GUI thread only; elsewhere just the slot is
    // updated.
    if (app && QThread::currentThread() == app->thread()) {
        QPalette palette = QGuiApplication::palette();
        // Reads linkColor() rather than the argument, so the slot must be assigned first and an
        // absent colour arrives here as blue.
        palette.setColor(QPalette::Link, linkColor().qColor());
        QGuiApplication::setPalette(palette);
    }
}

Color autoLinkColor() {
    return autoLinkSlot().isNull() ? Color::deviceRGB(0, 0, double(0.333f), 1.0) : autoLinkSlot();
}

void setAutoLinkColor(const Color& color) {
    if (autoLinkSlot() == color) return;
    autoLinkSlot() = color;
}

Color foregroundHighlightingColor() { return blueColor(); }

Color backgroundHighlightingColor() { return Color::calibratedRGB(1.0, 0.75, 0.0, 1.0); }

// Mixes alpha like the other channels and answers in calibrated RGB whatever the inputs' spaces.
// The fraction is limited first, so 1.5 acts as 1. Black to (1, 0.75, 0) at 0.5 gives (0.5, 0.375,
// 0).
Color blendedColorWithFraction(const Color& self, double fraction, const Color& other) {
    double r0, g0, b0, a0, r1, g1, b1, a1;
    if (!self.rgb(r0, g0, b0, a0) || !other.rgb(r1, g1, b1, a1)) return {};
    const double f = clamp01(fraction);
    auto mix = [f](double a, double b) { return a * (1 - f) + b * f; };
    return Color::calibratedRGB(mix(r0, r1), mix(g0, g1), mix(b0, b1), mix(a0, a1));
}

Color colorWithPatternImageForRect(const QRectF& rect, const Color& from, const Color& to) {
    const double h = rect.height();
    // Written as a negation so that a NaN height is rejected as well.
    if (!(h > 0) || from.isNull() || to.isNull()) return {};
    // A picture too tall to allocate fails like any other failed image.
    if (h > double(INT_MAX / 4)) return {};
    QImage image(1, int(std::ceil(h)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    // A new QImage has uninitialised pixels, so any row the loop does not write must be cleared
    // here.
    image.fill(Qt::transparent);
    // Rows counted from the bottom; a single row takes the start colour.
    for (int y = 0; double(y) <= h - 1; ++y) {
        // Height 5 gives the fractions 0, 0.25, 0.5, 0.75 and 1; the test avoids dividing 0 by 0
        // at height 1.
        const double fraction = h - 1 > 0 ? double(y) / (h - 1) : 0.0;
        const QColor c = blendedColorWithFraction(from, fraction, to).qColor();
        // Image row 0 is the top, hence the flip: at height 5, y 0 lands in row 4. A pattern
        // passed as an end colour has no RGB form, so the blend is invalid and transparent is
        // written instead.
        image.setPixelColor(0, image.height() - 1 - y, c.isValid() ? c : QColor(Qt::transparent));
    }
    return Color::pattern(image);
}

QString htmlColor(const Color& self) {
    double r, g, b, a;
    if (!self.rgb(r, g, b, a)) return {};
    // Rounds to the nearest byte, halves upwards: 0.5 becomes 128, written 80, and (1, 0.75, 0)
    // gives #ffbf00.
    auto byte = [](double v) { return int(std::floor(clamp01(v) * 255 + 0.5)); };
    return QStringLiteral("#%1%2%3")
        .arg(byte(r), 2, 16, QLatin1Char('0'))
        .arg(byte(g), 2, 16, QLatin1Char('0'))
        .arg(byte(b), 2, 16, QLatin1Char('0'));
}

// Judges by luma and ignores alpha. Pure blue weighs 0.114 and gets white text, (1, 0.75, 0)
// weighs about 0.74 and gets black; exactly 0.5 still gets white. Without an RGB form the value
// stays 0, hence white.
Color textColor(const Color& self) {
    double r, g, b, a;
    double white = 0;
    if (self.space() == Color::Space::DeviceWhite || self.space() == Color::Space::CalibratedWhite)
        white = self.component(0);
    else if (self.rgb(r, g, b, a))
        white = 0.299 * r + 0.587 * g + 0.114 * b;
    return white > 0.5 ? blackColor() : whiteColor();
}

// Inverts the stored components directly instead of going through rgb(), which keeps the space;
// alpha is carried over unchanged.
Color invertedColor(const Color& self) {
    const double a = self.alpha();
    switch (self.space()) {
    case Color::Space::DeviceRGB:
        return Color::deviceRGB(1 - self.component(0), 1 - self.component(1), 1 - self.component(2), a);
    case Color::Space::CalibratedRGB:
        return Color::calibratedRGB(1 - self.component(0), 1 - self.component(1), 1 - self.component(2), a);
    case Color::Space::DeviceWhite:
        return Color::deviceWhite(1 - self.component(0), a);
    case Color::Space::CalibratedWhite:
        return Color::calibratedWhite(1 - self.component(0), a);
    case Color::Space::DeviceCMYK:
        return Color::deviceCMYK(1 - self.component(0), 1 - self.component(1), 1 - self.component(2),
                                 1 - self.component(3), a);
    default:
        return {};
    }
}

Shadow shadowWithOffset(const QSizeF& offset, double blurRadius, const Color& color) {
    Shadow shadow;
    shadow.offset = offset;
    shadow.blurRadius = blurRadius;
    // An absent colour, the default argument, leaves the Shadow's own default colour in place.
    if (!color.isNull()) shadow.color = color;
    return shadow;
}

// The fraction scales only the opacity: 0.5 gives an alpha of about 0.4, while offset and blur
// stay the same. It is not limited here.
Shadow snapshotShadowWithFraction(double fraction) {
    return shadowWithOffset({0, -1}, 3, Color::calibratedWhite(0.0, double(0.8f) * fraction));
}

Shadow snapshotShadow() { return snapshotShadowWithFraction(1.0); }

Shadow imageShadow() { return shadowWithOffset({0, -2}, 4, Color::calibratedWhite(0.0, double(0.8f))); }

}  // namespace orvel
