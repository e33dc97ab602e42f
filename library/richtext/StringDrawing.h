// Short texts drawn in a font and colour, measured, centred in a rect and cut to a
// width by a truncating line-break mode; attributed forms of a string and link text;
// text storages ready for drawing glyphs. Rects are y-up points (TextSystem.h).
//
// A null font is an empty optional, a null colour the absent Color. Attribute lists are
// built in a fixed order per builder and end at the first absent value, so a null
// colour drops whatever comes after it.
#pragma once

#include "richtext/AttributedString.h"
#include "richtext/TextSystem.h"

#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace orvel {

using OptionalFont = std::optional<QFont>;

// ---- paragraph styles ----
ParagraphStyle defaultParagraphStyleWithLineBreakMode(int mode);
ParagraphStyle defaultParagraphStyleWithWordWrapping();

// ---- text storages for drawing: one layout manager, one container without padding ----
std::shared_ptr<TextStorage> initDrawingAttributedString(const AttributedString* text);
std::shared_ptr<TextStorage> initDrawingString(const QString& string, const AttributedString::Attributes& attributes);
std::shared_ptr<TextStorage> initDrawingString(const QString& string, const OptionalFont& font, const Color& color,
                                               bool underlined);
std::shared_ptr<TextStorage> initDrawingTruncatedString(const QString& string, int lineBreakMode, const OptionalFont& font,
                                                        const Color& color, bool underlined);
inline std::shared_ptr<TextStorage> textStorageForDrawingAttributedString(const AttributedString* text) {
    return initDrawingAttributedString(text);
}
inline std::shared_ptr<TextStorage> textStorageForDrawingString(const QString& string,
                                                                const AttributedString::Attributes& attributes) {
    return initDrawingString(string, attributes);
}
inline std::shared_ptr<TextStorage> textStorageForDrawingString(const QString& string, const OptionalFont& font,
                                                                const Color& color, bool underlined) {
    return initDrawingString(string, font, color, underlined);
}
inline std::shared_ptr<TextStorage> textStorageForDrawingTruncatedString(const QString& string, int lineBreakMode,
                                                                         const OptionalFont& font, const Color& color,
                                                                         bool underlined) {
    return initDrawingTruncatedString(string, lineBreakMode, font, color, underlined);
}

// The first layout manager's glyphs; empty without one.
std::vector<uint16_t> packedGlyphs(const TextStorage& self);
void drawGlyphsAtPoint(const TextStorage& self, QPainter& painter, QPointF point);
void drawGlyphsInRect(const TextStorage& self, QPainter& painter, const QRectF& rect);
// Sets the height on a copy of the first paragraph style over the whole text.
void setMinimumLineHeight(TextStorage& self, double height);
void setMaximumLineHeight(TextStorage& self, double height);

// ---- measuring and drawing plain strings ----
QSizeF sizeWithFont(const QString& self, const OptionalFont& font);
QSizeF sizeWithAttributes(const QString& self, const AttributedString::Attributes& attributes);
QRectF boundingRectWithSize(const QString& self, QSizeF size, int options, const OptionalFont& font, int lineBreakMode);
QRectF boundingRectWithSize(const QString& self, QSizeF size, const OptionalFont& font);
QRectF boundingRectWithSize(const QString& self, QSizeF size, const AttributedString::Attributes& attributes);
void drawWithRect(const QString& self, QPainter& painter, const QRectF& rect, int options, const OptionalFont& font,
                  const Color& color, int lineBreakMode);
void drawWithRect(const QString& self, QPainter& painter, const QRectF& rect, int options, const OptionalFont& font,
                  int lineBreakMode);
void drawWithRect(const QString& self, QPainter& painter, const QRectF& rect, const OptionalFont& font, const Color& color);
void drawWithRect(const QString& self, QPainter& painter, const QRectF& rect, const OptionalFont& font);
void drawWithRect(const QString& self, QPainter& painter, const QRectF& rect,
                  const AttributedString::Attributes& attributes);

// ---- attributed forms ----
AttributedString asAttributedStringWithFont(const QString& self, const OptionalFont& font, const Color& color,
                                            bool underlined);
inline AttributedString asMutableAttributedStringWithFont(const QString& self, const OptionalFont& font,
                                                          const Color& color, bool underlined) {
    return asAttributedStringWithFont(self, font, color, underlined);
}
AttributedString asAttributedStringTruncatedBy(const QString& self, int lineBreakMode, const OptionalFont& font,
                                               const Color& color, bool underlined);
inline AttributedString asMutableAttributedStringTruncatedBy(const QString& self, int lineBreakMode,
                                                             const OptionalFont& font, const Color& color,
                                                             bool underlined) {
    return asAttributedStringTruncatedBy(self, lineBreakMode, font, color, underlined);
}
// Link text in the small system font and the link colour, underlined.
AttributedString asAttributedLink(const QString& self, const QVariant& link, const Color& backgroundColor = {});
AttributedString asAttributedLinkWithBackgroundColor(const QString& self, const Color& backgroundColor);

// ---- centred and truncated drawing ----
// Where centring puts a text of the size: rint offsets (ties to even), ceil sizes.
QRectF centeredTextRect(const QRectF& rect, QSizeF textSize, bool horizontally, bool vertically);
void drawInRect(const QString& self, QPainter& painter, const QRectF& rect, bool centerHorizontally,
                bool centerVertically, const OptionalFont& font, const Color& color, bool underlined);
void drawInRect(const QString& self, QPainter& painter, const QRectF& rect, bool centered, const OptionalFont& font,
                const Color& color, bool underlined);
// Answers the width the whole text needs (0 for a rect without width).
double drawTruncated(const QString& self, QPainter& painter, int lineBreakMode, const QRectF& rect,
                     bool centerHorizontally, bool centerVertically, const OptionalFont& font, const Color& color,
                     bool underlined);
double drawTruncated(const QString& self, QPainter& painter, int lineBreakMode, const QRectF& rect, bool centered,
                     const OptionalFont& font, const Color& color, bool underlined);

}  // namespace orvel
