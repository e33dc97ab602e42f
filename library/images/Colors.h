// The library's named colours and shadows, and the colour conversions the rich-text
// and drawing code use. A Color remembers the colour space it was made in (device or
// calibrated RGB, device or calibrated white, device CMYK, a named Qt colour or a
// pattern image), because the inverse and the conversions answer by space. On this
// platform device and calibrated spaces render the same; the tag only decides which
// space a derived colour is made in.
#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace orvel {

struct ColorAccess;

class Color {
public:
    enum class Space { None, DeviceRGB, CalibratedRGB, DeviceWhite, CalibratedWhite, DeviceCMYK, Named, Pattern };

    // The absent colour.
    Color() = default;

    static Color deviceRGB(double red, double green, double blue, double alpha = 1.0);
    static Color calibratedRGB(double red, double green, double blue, double alpha = 1.0);
    static Color deviceWhite(double white, double alpha = 1.0);
    static Color calibratedWhite(double white, double alpha = 1.0);
    static Color deviceCMYK(double cyan, double magenta, double yellow, double black, double alpha = 1.0);
    // A colour of the platform (a palette role, a named system colour).
    static Color named(const QColor& color);
    // A pattern that repeats the image across whatever it fills; absent for a null image.
    static Color pattern(const QImage& image);

    bool isNull() const { return space_ == Space::None; }
    Space space() const { return space_; }
    // The components in the space's order (red, green, blue / white / cyan, magenta,
    // yellow, black); index past the space's count answers 0.
    double component(int index) const { return index >= 0 && index < 4 ? c_[index] : 0.0; }
    double alpha() const { return alpha_; }
    const QImage& patternImage() const { return pattern_; }

    // Red, green, blue and alpha from 0 to 1; false for a pattern or the absent colour.
    bool rgb(double& red, double& green, double& blue, double& alpha) const;
    // The colour to paint with: invalid for a pattern or the absent colour.
    QColor qColor() const;
    // A brush for filling: a texture brush for a pattern, no brush when absent.
    QBrush brush() const;

    friend bool operator==(const Color& a, const Color& b);

private:
    friend struct ColorAccess;
    Space space_ = Space::None;
    double c_[4] = {0, 0, 0, 0};
    double alpha_ = 0;
    QImage pattern_;
};

// Named colours; each call answers the same colour for the life of the process.
Color infoTextColor();
Color infoLinkColor();
Color stripeColor();
Color viewBackgroundColor();
// The link colour: the one last set, blue while none is set. Setting it also makes it
// the link colour of the application's palette when there is a GUI application.
Color linkColor();
void setLinkColor(const Color& color);
Color autoLinkColor();
void setAutoLinkColor(const Color& color);
Color foregroundHighlightingColor();
Color backgroundHighlightingColor();

// The platform's standard colours used above.
Color blueColor();
Color whiteColor();
Color blackColor();

// A 1-point-wide vertical gradient from a (bottom row) to b (top row) as a pattern;
// absent when the rect's height is not above 0 or a colour is absent.
Color colorWithPatternImageForRect(const QRectF& rect, const Color& from, const Color& to);

// Conversions.
// "#rrggbb" in lower case, alpha dropped; null for a pattern or the absent colour.
QString htmlColor(const Color& self);
// Black on light colours, white on dark ones (and on colours without a grey form).
Color textColor(const Color& self);
// The complementary colour in the same space; absent for named and pattern colours.
Color invertedColor(const Color& self);
// The weighted sum in RGB: fraction 0 is self, 1 is other; absent when either has no RGB form.
Color blendedColorWithFraction(const Color& self, double fraction, const Color& other);

// A drop shadow: offset in points (y up), blur radius in points and colour.
struct Shadow {
    QSizeF offset;
    double blurRadius = 0;
    // The platform's default: black at one third.
    Color color = Color::calibratedWhite(0.0, 1.0 / 3.0);
};

Shadow shadowWithOffset(const QSizeF& offset, double blurRadius, const Color& color = Color());
Shadow snapshotShadowWithFraction(double fraction);
Shadow snapshotShadow();
Shadow imageShadow();

}  // namespace orvel
