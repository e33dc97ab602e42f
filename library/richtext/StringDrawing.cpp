/*
 * Builds attributed strings from a plain string, font, colour and underline flag, and passes them
 * on to be measured, drawn or laid out. The short overloads fill in defaults and end in a few full
 * forms, which do the work. Centred and truncating drawing measures the text first, derives a
 * target rect from that size and then draws into it. Which attributes survive an absent font or
 * colour depends on the builder used, so the order of the entries in each list is part of its
 * behaviour.
 */
#include "richtext/StringDrawing.h"

#include <cmath>

namespace orvel {

namespace {

using Attributes = AttributedString::Attributes;

// These helpers turn an absent value into an invalid QVariant, which is what ends an attribute
// list early. A flag of false counts as absent too.
QVariant fontValue(const OptionalFont& font) { return font ? QVariant::fromValue(*font) : QVariant(); }
QVariant colorValue(const Color& color) { return color.isNull() ? QVariant() : QVariant::fromValue(color); }
QVariant underlineValue(bool underlined) { return underlined ? singleUnderlineStyle() : QVariant(); }
QVariant styleValue(int mode) { return QVariant::fromValue(defaultParagraphStyleWithLineBreakMode(mode)); }

// (colour, font, underline): the order of the drawing storages and centred drawing.
Attributes colorFirstAttributes(const OptionalFont& font, const Color& color, bool underlined) {
    // With the colour first, a null colour ends the list at once: the font and the underline are
    // dropped even when given.
    return attributesWithValuesAndNames({{colorValue(color), ForegroundColorAttributeName},
                                         {fontValue(font), FontAttributeName},
                                         {underlineValue(underlined), UnderlineStyleAttributeName}});
}

// (paragraph style, font, colour, underline): the order of the truncating builders.
Attributes truncatingAttributes(int mode, const OptionalFont& font, const Color& color, bool underlined) {
    // The paragraph style is present whatever the arguments, so the line-break mode survives. A
    // null font drops the colour and underline after it; a null colour drops just the underline.
    return attributesWithValuesAndNames({{styleValue(mode), ParagraphStyleAttributeName},
                                         {fontValue(font), FontAttributeName},
                                         {colorValue(color), ForegroundColorAttributeName},
                                         {underlineValue(underlined), UnderlineStyleAttributeName}});
}

// {font, paragraph style with the mode} plus the colour when given.
Attributes fontAndModeAttributes(const QFont& font, const Color& color, int mode) {
    // Filled as a map rather than as a list that ends early, so a null colour leaves the font and
    // the mode in place.
    Attributes attributes{{FontAttributeName, QVariant::fromValue(font)}, {ParagraphStyleAttributeName, styleValue(mode)}};
    if (!color.isNull()) attributes.insert(ForegroundColorAttributeName, QVariant::fromValue(color));
    return attributes;
}

QRectF boundingRectWithOptions(const QString& self, QSizeF size, int options, const Attributes& attributes) {
    return boundingRectOfAttributedString(AttributedString(self, attributes), size, options);
}

// Answers null for a storage without layout managers; the glyph functions below test for that and
// then do nothing or give an empty result.
std::shared_ptr<LayoutManager> firstLayoutManager(const TextStorage& storage) {
    return storage.layoutManagers().isEmpty() ? nullptr : storage.layoutManagers().first();
}

// Serves both the minimum and the maximum height: the member pointer selects the field to change.
void setLineHeight(TextStorage& self, double height, double ParagraphStyle::*field) {
    // An empty text has no first character to take a style from, so the height is not remembered
    // for text added later.
    if (self.attributedString().isEmpty()) return;
    ParagraphStyle style = valueOf<ParagraphStyle>(self.attributedString().attributeAt(ParagraphStyleAttributeName, 0))
                               .value_or(ParagraphStyle());
    style.*field = height;
    // The one style replaces those of later paragraphs as well, so their own alignment or spacing
    // gives way to that of the first.
    self.edit([&](AttributedString& text) {
        text.addAttribute(ParagraphStyleAttributeName, QVariant::fromValue(style), {0, text.length()});
    });
}

}  // namespace

ParagraphStyle defaultParagraphStyleWithLineBreakMode(int mode) {
    ParagraphStyle style;
    // The mode arrives as a plain number and is converted here; the other fields keep their
    // defaults.
    style.lineBreakMode = lineBreakModeFromNumber(mode);
    return style;
}

ParagraphStyle defaultParagraphStyleWithWordWrapping() { return defaultParagraphStyleWithLineBreakMode(LineBreakByWordWrapping); }

// ---- text storages ---------------------------------------------------------------------------

std::shared_ptr<TextStorage> initDrawingAttributedString(const AttributedString* text) {
    // The conditional yields a copy, so the caller's text need not outlive the storage. A null
    // pointer gives an empty storage that is still fully wired.
    auto storage = std::make_shared<TextStorage>(text ? *text : AttributedString());
    auto manager = std::make_shared<LayoutManager>();
    auto container = std::make_shared<TextContainer>();
    container->setLineFragmentPadding(0);
    manager->addTextContainer(container);
    storage->addLayoutManager(manager);
    // The caller receives just the storage; the drawing functions find the manager again through
    // it.
    return storage;
}

std::shared_ptr<TextStorage> initDrawingString(const QString& string, const Attributes& attributes) {
    const AttributedString text(string, attributes);
    // Passing the address of a local is sound because the storage is built from a copy before this
    // returns.
    return initDrawingAttributedString(&text);
}

std::shared_ptr<TextStorage> initDrawingString(const QString& string, const OptionalFont& font, const Color& color,
                                               bool underlined) {
    return initDrawingString(string, colorFirstAttributes(font, color, underlined));
}

std::shared_ptr<TextStorage> initDrawingTruncatedString(const QString& string, int lineBreakMode, const OptionalFont& font,
                                                        const Color& color, bool underlined) {
    // The mode travels in the paragraph style of the text; the container is set up as for any
    // other string.
    return initDrawingString(string, truncatingAttributes(lineBreakMode, font, color, underlined));
}

std::vector<uint16_t> packedGlyphs(const TextStorage& self) {
    const auto manager = firstLayoutManager(self);
    return manager ? manager->packedGlyphs() : std::vector<uint16_t>();
}

void drawGlyphsAtPoint(const TextStorage& self, QPainter& painter, QPointF point) {
    if (const auto manager = firstLayoutManager(self)) manager->drawGlyphsAtPoint(point, painter);
}

void drawGlyphsInRect(const TextStorage& self, QPainter& painter, const QRectF& rect) {
    if (const auto manager = firstLayoutManager(self)) manager->drawGlyphsInRect(rect, painter);
}

void setMinimumLineHeight(TextStorage& self, double height) {
    // Calls for the two heights combine in either order: the second starts from the style that the
    // first left at the start of the text.
    setLineHeight(self, height, &ParagraphStyle::minimumLineHeight);
}

void setMaximumLineHeight(TextStorage& self, double height) {
    setLineHeight(self, height, &ParagraphStyle::maximumLineHeight);
}

// ---- measuring and drawing --------------------------------------------------------------------

QSizeF sizeWithFont(const QString& self, const OptionalFont& font) {
    // No font or no text measures as zero, so callers can pass either without a test of their own.
    if (!font || self.isEmpty()) return {0, 0};
    return sizeWithAttributes(self, {{FontAttributeName, QVariant::fromValue(*font)}});
}

QSizeF sizeWithAttributes(const QString& self, const Attributes& attributes) {
    // Unlike the font form, this has no early exit: an empty string is measured too.
    return sizeOfAttributedString(AttributedString(self, attributes));
}

QRectF boundingRectWithSize(const QString& self, QSizeF size, int options, const OptionalFont& font, int lineBreakMode) {
    if (!font || self.isEmpty()) return {};
    // The null colour leaves the colour attribute out, which the measuring does not need.
    return boundingRectWithOptions(self, size, options, fontAndModeAttributes(*font, Color(), lineBreakMode));
}

QRectF boundingRectWithSize(const QString& self, QSizeF size, const OptionalFont& font) {
    return boundingRectWithSize(self, size, DefaultStringDrawingOptions, font, LineBreakByWordWrapping);
}

QRectF boundingRectWithSize(const QString& self, QSizeF size, const Attributes& attributes) {
    // The attributes are used as given, so without a paragraph style among them no line-break mode
    // is added here.
    return boundingRectWithOptions(self, size, DefaultStringDrawingOptions, attributes);
}

void drawWithRect(const QString& self, QPainter& painter, const QRectF& rect, int options, const OptionalFont& font,
                  const Color& color, int lineBreakMode) {
    // The shorter font overloads below end here, so this one test covers them all: without a font
    // or text the painter is not touched.
    if (!font || self.isEmpty()) return;
    drawAttributedString(AttributedString(self, fontAndModeAttributes(*font, color, lineBreakMode)), painter, rect, options);
}

void drawWithRect(const QString& self, QPainter& painter, const QRectF& rect, int options, const OptionalFont& font,
                  int lineBreakMode) {
    drawWithRect(self, painter, rect, options, font, Color(), lineBreakMode);
}

void drawWithRect(const QString& self, QPainter& painter, const QRectF& rect, const OptionalFont& font, const Color& color) {
    // The colour may be null here: the builder behind the full form then omits it and still keeps
    // the font.
    drawWithRect(self, painter, rect, DefaultStringDrawingOptions, font, color, LineBreakByWordWrapping);
}

void drawWithRect(const QString& self, QPainter& painter, const QRectF& rect, const OptionalFont& font) {
    drawWithRect(self, painter, rect, font, Color());
}

void drawWithRect(const QString& self, QPainter& painter, const QRectF& rect, const Attributes& attributes) {
    drawAttributedString(AttributedString(self, attributes), painter, rect, DefaultStringDrawingOptions);
}

// ---- attributed forms ---------------------------------------------------------------------

AttributedString asAttributedStringWithFont(const QString& self, const OptionalFont& font, const Color& color,
                                            bool underlined) {
    // The font leads this list, so a null colour keeps the font but still loses the underline.
    return AttributedString(self, attributesWithValuesAndNames({{fontValue(font), FontAttributeName},
                                                                {colorValue(color), ForegroundColorAttributeName},
                                                                {underlineValue(underlined), UnderlineStyleAttributeName}}));
}

AttributedString asAttributedStringTruncatedBy(const QString& self, int lineBreakMode, const OptionalFont& font,
                                               const Color& color, bool underlined) {
    return AttributedString(self, truncatingAttributes(lineBreakMode, font, color, underlined));
}

AttributedString asAttributedLink(const QString& self, const QVariant& link, const Color& backgroundColor) {
    // The background stands last, so leaving it out costs nothing else. An invalid link would end
    // the list before the background and drop both.
    return AttributedString(self, attributesWithValuesAndNames({{QVariant::fromValue(smallSystemFont()), FontAttributeName},
                                                                {colorValue(linkColor()), ForegroundColorAttributeName},
                                                                {singleUnderlineStyle(), UnderlineStyleAttributeName},
                                                                {link, LinkAttributeName},
                                                                {colorValue(backgroundColor), BackgroundColorAttributeName}}));
}

AttributedString asAttributedLinkWithBackgroundColor(const QString& self, const Color& backgroundColor) {
    // The string is both the visible text and the link value, stored as a string and not converted
    // to a URL.
    return asAttributedLink(self, self, backgroundColor);
}

// ---- centred and truncated drawing ----------------------------------------------------------

QRectF centeredTextRect(const QRectF& rect, QSizeF textSize, bool horizontally, bool vertically) {
    QRectF out = rect;
    if (vertically) {
        // moveTop shifts the rect without resizing it, so the height can be set afterwards from
        // the new edge. For y 10, height 20 and a text 13 high, the offset 3.5 rounds to 4: the
        // result starts at 14 and is 13 high. A text taller than the rect gives a negative offset
        // and sticks out on both sides.
        out.moveTop(rect.y() + std::rint((rect.height() - textSize.height()) * 0.5));
        out.setHeight(std::ceil(textSize.height()));
    }
    if (horizontally) {
        out.moveLeft(rect.x() + std::rint((rect.width() - textSize.width()) * 0.5));
        // Rounding up keeps a fractional width from being cut: in a width of 100, a text of 40.4
        // starts 30 in (29.8 rounded) and gets 41. A direction that is not centred keeps the
        // rect's own edge and size.
        out.setWidth(std::ceil(textSize.width()));
    }
    return out;
}

void drawInRect(const QString& self, QPainter& painter, const QRectF& rect, bool centerHorizontally,
                bool centerVertically, const OptionalFont& font, const Color& color, bool underlined) {
    if (rect.width() <= 0) return;
    const Attributes attributes = colorFirstAttributes(font, color, underlined);
    QRectF target = rect;
    // The text is measured only when a direction is centred, and with the same attributes it is
    // drawn with, so that position and glyphs agree.
    if (centerHorizontally || centerVertically)
        target = centeredTextRect(rect, sizeWithAttributes(self, attributes), centerHorizontally, centerVertically);
    drawAttributedString(AttributedString(self, attributes), painter, target, DefaultStringDrawingOptions);
}

void drawInRect(const QString& self, QPainter& painter, const QRectF& rect, bool centered, const OptionalFont& font,
                const Color& color, bool underlined) {
    // The single flag means vertical centring; horizontally the rect is kept.
    drawInRect(self, painter, rect, false, centered, font, color, underlined);
}

double drawTruncated(const QString& self, QPainter& painter, int lineBreakMode, const QRectF& rect,
                     bool centerHorizontally, bool centerVertically, const OptionalFont& font, const Color& color,
                     bool underlined) {
    // Checked before measuring, so a rect without width answers 0 whatever the text would need.
    if (rect.width() <= 0) return 0.0;
    const Attributes attributes = colorFirstAttributes(font, color, underlined);
    const QSizeF size = sizeWithAttributes(self, attributes);
    // The comparison is strict: a text exactly as wide as the rect is drawn whole.
    if (size.width() > rect.width()) {
        // The cut text fills the width, so only vertical centring applies.
        const QRectF target = centeredTextRect(rect, size, false, centerVertically);
        // The attributes used for measuring hold no paragraph style, so the text is built anew
        // with one that carries the truncating mode.
        drawAttributedString(asAttributedStringTruncatedBy(self, lineBreakMode, font, color, underlined), painter, target,
                             DefaultStringDrawingOptions);
    } else {
        const QRectF target = centeredTextRect(rect, size, centerHorizontally, centerVertically);
        drawAttributedString(AttributedString(self, attributes), painter, target, DefaultStringDrawingOptions);
    }
    // The measured width is answered in both cases, so a caller can tell that the text was cut:
    // 140 for a rect 100 wide means it was, 80 means it fitted.
    return size.width();
}

double drawTruncated(const QString& self, QPainter& painter, int lineBreakMode, const QRectF& rect, bool centered,
                     const OptionalFont& font, const Color& color, bool underlined) {
    // As in drawInRect, the single flag centres vertically and leaves the horizontal position
    // alone.
    return drawTruncated(self, painter, lineBreakMode, rect, false, centered, font, color, underlined);
}

}  // namespace orvel
