/*
 * Measures and draws attributed text with QTextLayout, either directly from a string and a rect or
 * through a storage whose layout managers keep their lines. Both ways turn attribute runs into Qt
 * format ranges, stack the lines downwards and flip the y-up painter before drawing. A layout
 * manager works lazily: an edit of the storage clears its laid-out flag, and the next glyph query
 * or whole-text drawing lays out again. Drawing a glyph range uses the layout that is there, so a
 * call that lays out has to come before it.
 */
#include "richtext/TextSystem.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace orvel {

ParagraphStyle::LineBreakMode lineBreakModeFromNumber(int mode) {
    using M = ParagraphStyle::LineBreakMode;
    switch (mode) {
    case LineBreakByCharWrapping: return M::CharWrapping;
    case LineBreakByClipping: return M::Clipping;
    case LineBreakByTruncatingHead: return M::TruncatingHead;
    case LineBreakByTruncatingTail: return M::TruncatingTail;
    case LineBreakByTruncatingMiddle: return M::TruncatingMiddle;
    // Covers 0 as well as numbers outside the enum, so an unknown stored value still wraps at
    // words.
    default: return M::WordWrapping;
    }
}

namespace {

QFont nonNullFont(QFont font) {
    if (font.family().isEmpty()) font.setFamily(QFont().defaultFamily());
    // A font sized in pixels reports a point size of -1 and the reverse, so the size counts as
    // missing when both are unset.
    if (font.pointSizeF() <= 0 && font.pixelSize() <= 0) font.setPointSizeF(12);
    return font;
}

}  // namespace

QFont systemFont() { return nonNullFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont)); }

QFont smallSystemFont() { return nonNullFont(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont)); }

QFont boldSystemFont() {
    QFont font = systemFont();
    font.setBold(true);
    return font;
}

QTextCharFormat charFormatForAttributes(const AttributedString::Attributes& attributes) {
    QTextCharFormat format;
    // The font goes first: setFont also writes the font's own underline and strike-out into the
    // format and would overwrite the ones set below. An attribute that yields no value sets no
    // property, so an empty attribute set gives a format without properties, which
    // drawGlyphsForGlyphRange uses to skip runs.
    if (auto font = valueOf<QFont>(attributes.value(FontAttributeName))) format.setFont(*font);
    if (auto color = valueOf<Color>(attributes.value(ForegroundColorAttributeName)))
        format.setForeground(color->brush());
    if (auto color = valueOf<Color>(attributes.value(BackgroundColorAttributeName)))
        format.setBackground(color->brush());
    // Each style other than none gives the same plain underline.
    if (auto style = attributes.value(UnderlineStyleAttributeName); style.isValid() && style.toInt() != UnderlineStyleNone)
        format.setFontUnderline(true);
    if (auto color = valueOf<Color>(attributes.value(UnderlineColorAttributeName)))
        format.setUnderlineColor(color->qColor());
    if (auto style = attributes.value(StrikethroughStyleAttributeName); style.isValid() && style.toInt() != 0)
        format.setFontStrikeOut(true);
    return format;
}

namespace {

// Text without its own font is drawn in the platform's default text font.
QFont defaultTextFont() {
    QFont font = QFont().defaultFamily().isEmpty() ? systemFont() : QFont();
    font.setPointSizeF(12);
    return font;
}

// One layout of a whole text: line feeds become line separators so every paragraph
// starts a new line of the one layout.
QString layoutText(const QString& text) {
    // One unit is replaced by one unit, so positions in the layout equal positions in the
    // attributed string. The format ranges and the line ranges depend on that.
    QString out = text;
    for (QChar& c : out)
        if (isRichTextFeedCharacter(c.unicode())) c = QChar::LineSeparator;
    return out;
}

QList<QTextLayout::FormatRange> formatRanges(const AttributedString& text) {
    QList<QTextLayout::FormatRange> ranges;
    const auto& runs = text.runs();
    for (qsizetype i = 0; i < runs.size(); ++i) {
        QTextLayout::FormatRange range;
        range.start = int(runs[i].start);
        // A run that starts at 3 and ends at 8 gives start 3 and length 5.
        range.length = int(text.runEnd(i) - runs[i].start);
        range.format = charFormatForAttributes(runs[i].attributes);
        ranges.append(range);
    }
    return ranges;
}

ParagraphStyle firstParagraphStyle(const AttributedString& text) {
    // Unit 0 exists only in a text that isn't empty. A text without a paragraph style gets the
    // same default style as an empty one.
    if (text.isEmpty()) return {};
    return valueOf<ParagraphStyle>(text.attributeAt(ParagraphStyleAttributeName, 0)).value_or(ParagraphStyle());
}

QTextOption::WrapMode wrapModeFor(ParagraphStyle::LineBreakMode mode) {
    switch (mode) {
    // A word wider than the line is broken inside instead of sticking out.
    case ParagraphStyle::LineBreakMode::WordWrapping: return QTextOption::WrapAtWordBoundaryOrAnywhere;
    case ParagraphStyle::LineBreakMode::CharWrapping: return QTextOption::WrapAnywhere;
    // Clipping and truncating modes keep a paragraph on one line; the cut comes from the clip rect
    // or from truncated().
    default: return QTextOption::NoWrap;
    }
}

// Lays the text out in lines of at most `width` (none when negative) and answers the
// size it covers.
QSizeF layOutLines(QTextLayout& layout, double width, double x = 0) {
    // createLine gives lines only between beginLayout and endLayout.
    layout.beginLayout();
    double y = 0, widest = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides how many units the line takes, so it is set before the height is read
        // and before the next line is created.
        line.setLineWidth(width >= 0 ? width : TextContainer::UnlimitedExtent);
        line.setPosition({x, y});
        y += line.height();
        // Counts what the text takes, not the width on offer: 120 points of text in a 300 point
        // line count as 120.
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, y};
}

Qt::Alignment qtAlignment(ParagraphStyle::Alignment alignment) {
    switch (alignment) {
    // AlignAbsolute keeps left and right as they are; without it Qt swaps them in right-to-left
    // text.
    case ParagraphStyle::Alignment::Right: return Qt::AlignRight | Qt::AlignAbsolute;
    case ParagraphStyle::Alignment::Center: return Qt::AlignHCenter;
    case ParagraphStyle::Alignment::Justified: return Qt::AlignJustify;
    case ParagraphStyle::Alignment::Left: return Qt::AlignLeft | Qt::AlignAbsolute;
    // Follows the direction of the text: left in left-to-right text, right otherwise.
    default: return Qt::AlignLeading;
    }
}

// Lines are aligned only where they are laid out in a rect's width.
std::unique_ptr<QTextLayout> makeLayout(const AttributedString& text, QTextOption::WrapMode wrap,
                                        Qt::Alignment alignment = Qt::AlignLeading) {
    auto layout = std::make_unique<QTextLayout>(layoutText(text.string()), defaultTextFont());
    layout->setFormats(formatRanges(text));
    QTextOption option(alignment);
    option.setWrapMode(wrap);
    layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout, which would otherwise drop most of them, so that
    // drawing needn't shape the text again.
    layout->setCacheEnabled(true);
    return layout;
}

// The text cut to the width by a truncating mode: the elided units take the
// attributes of the unit they start from.
AttributedString truncated(const AttributedString& text, double width, ParagraphStyle::LineBreakMode mode) {
    // Stays in force for tail truncation, the one truncating mode not tested below.
    Qt::TextElideMode elide = Qt::ElideRight;
    if (mode == ParagraphStyle::LineBreakMode::TruncatingHead) elide = Qt::ElideLeft;
    else if (mode == ParagraphStyle::LineBreakMode::TruncatingMiddle) elide = Qt::ElideMiddle;
    // Needs a text that isn't empty, as unit 0 supplies both the measuring font here and the
    // attributes of the result, which is a single run.
    const QFont font = valueOf<QFont>(text.attributeAt(FontAttributeName, 0)).value_or(defaultTextFont());
    const QString elided = QFontMetricsF(font).elidedText(text.string(), elide, width);
    return AttributedString(elided, text.attributesAt(0));
}

bool truncates(ParagraphStyle::LineBreakMode mode) {
    return mode == ParagraphStyle::LineBreakMode::TruncatingHead || mode == ParagraphStyle::LineBreakMode::TruncatingTail ||
           mode == ParagraphStyle::LineBreakMode::TruncatingMiddle;
}

// Makes the painter draw y down from the top left of a y-up rect.
void enterTopDown(QPainter& painter, QPointF topLeftYUp) {
    // The translation is in y-up units and so comes before the flip. With the top left at (10,
    // 50), the point (0, 5) lands on (10, 45), five points below the top. Callers put save and
    // restore around it.
    painter.translate(topLeftYUp);
    painter.scale(1, -1);
}

}  // namespace

QSizeF sizeOfAttributedString(const AttributedString& text) {
    // QTextLayout makes one line even for an empty text, which would give it a height.
    if (text.isEmpty()) return {0, 0};
    auto layout = makeLayout(text, QTextOption::NoWrap);
    return layOutLines(*layout, -1);
}

QRectF boundingRectOfAttributedString(const AttributedString& text, QSizeF size, int options) {
    if (text.isEmpty()) return {};
    const ParagraphStyle style = firstParagraphStyle(text);
    // In these cases `size` plays no part in the result; in the wrapping case below its width
    // limits the lines, but its height limits nothing.
    if (!(options & StringDrawingUsesLineFragmentOrigin) || truncates(style.lineBreakMode) ||
        style.lineBreakMode == ParagraphStyle::LineBreakMode::Clipping) {
        // One line: its full width, as the platform measures single lines.
        const QSizeF natural = sizeOfAttributedString(text);
        return {0, 0, natural.width(), natural.height()};
    }
    auto layout = makeLayout(text, wrapModeFor(style.lineBreakMode));
    // A width of zero or less means no limit, which layOutLines expects as a negative number.
    const QSizeF laidOut = layOutLines(*layout, size.width() > 0 ? size.width() : -1);
    return {0, 0, laidOut.width(), laidOut.height()};
}

void drawAttributedString(const AttributedString& text, QPainter& painter, const QRectF& rect, int options) {
    // A rect without height passes, since the height matters for the clip and not for the layout.
    if (text.isEmpty() || rect.width() <= 0) return;
    const ParagraphStyle style = firstParagraphStyle(text);
    // The text is measured first, so one that fits keeps all its runs; truncated() would merge
    // them into one.
    const AttributedString shown =
        truncates(style.lineBreakMode) && sizeOfAttributedString(text).width() > rect.width()
            ? truncated(text, rect.width(), style.lineBreakMode)
            : text;
    auto layout = makeLayout(shown, wrapModeFor(style.lineBreakMode), qtAlignment(style.alignment));
    layOutLines(*layout, rect.width());
    // Covers both the flipped coordinates and the clip set below.
    painter.save();
    // The top edge in y-up points is y plus height: a rect at y 20 with height 30 starts its first
    // line at 50.
    enterTopDown(painter, {rect.x(), rect.y() + rect.height()});
    // Drawing from the line-fragment origin may run below the rect; otherwise the
    // text stays within it.
    if (!(options & StringDrawingUsesLineFragmentOrigin) || rect.height() > 0)
        painter.setClipRect(QRectF(0, 0, rect.width(), rect.height() > 0 ? rect.height() : TextContainer::UnlimitedExtent),
                            Qt::IntersectClip);
    // With the line-fragment option, a rect without height is drawn with no clip of its own.
    // Without the option, such a rect still clips to its width and reaches down by the unlimited
    // extent.
    layout->draw(&painter, {0, 0});
    painter.restore();
}

// ---- container ---------------------------------------------------------------------------

void TextContainer::setContainerSize(QSizeF size) {
    size_ = size;
    // Counts calls, even those that set the same size. LayoutManager::layOut doesn't read the
    // counter but compares the sizes itself.
    ++sizeChanges_;
}

// ---- layout manager ------------------------------------------------------------------------

void LayoutManager::layOut(const TextContainer& container) const {
    // The lines are kept as long as no edit has cleared the flag and the container's size equals
    // the one they were made for.
    if (laidOut_ && laidOutFor_ == container.containerSize()) return;
    // A manager without a storage lays out an empty text.
    const AttributedString text = storage_ ? storage_->attributedString() : AttributedString();
    const ParagraphStyle style = firstParagraphStyle(text);
    layout_ = makeLayout(text, wrapModeFor(style.lineBreakMode));
    lines_.clear();
    const double padding = container.lineFragmentPadding();
    // The padding comes off both sides: 200 wide with padding 5 leaves 190. A container narrower
    // than its padding gives 0, not a negative width.
    const double width = std::max(0.0, container.containerSize().width() - 2 * padding);
    layout_->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout_->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition({padding, y});
        // The rect starts at the padding and is as wide as the text, not the container. The range
        // indexes the storage's text directly, because layoutText keeps positions.
        lines_.append({QRectF(padding, y, line.naturalTextWidth(), line.height()),
                       Range{line.textStart(), line.textLength()}});
        y += line.height();
    }
    layout_->endLayout();
    laidOut_ = true;
    laidOutFor_ = container.containerSize();
}

// A glyph is counted per unit of the text, not per shape in a font. Glyph ranges and character
// ranges are therefore the same numbers, which the two methods below depend on when they compare
// them with a line's characters.
qsizetype LayoutManager::numberOfGlyphs() const { return storage_ ? storage_->attributedString().length() : 0; }

Range LayoutManager::glyphRangeForBoundingRect(const QRectF& rect, const TextContainer& container) const {
    layOut(container);
    qsizetype first = NotFound, end = 0;
    // The lines run downwards, so the first one that ends more than 0.5 below the container stops
    // the search. In a container 100 high a line ending at 100.4 is still taken and one ending at
    // 100.6 is not.
    for (const Line& line : lines_) {
        // Lines wholly below the container or outside the rect are not drawn.
        if (line.rect.bottom() > container.containerSize().height() + 0.5) break;
        // A line that merely touches the rect's edge is left out.
        if (line.rect.bottom() <= rect.top() || line.rect.top() >= rect.bottom()) continue;
        if (first == NotFound) first = line.characters.location;
        end = line.characters.end();
    }
    if (first == NotFound) return {0, 0};
    // Covers whole lines, from the first unit of the first line hit to the end of the last one.
    return {first, end - first};
}

void LayoutManager::drawGlyphsForGlyphRange(Range glyphs, QPointF origin, QPainter& painter) const {
    // Draws from the last layout without checking that it is current; before the first layout
    // there is nothing to draw.
    if (!layout_ || glyphs.length <= 0) return;
    QList<QTextLayout::FormatRange> overlays;
    for (const auto& range : formatRanges(temporary_)) {
        // Stretches of the temporary text without attributes give formats without properties,
        // which would change nothing.
        if (range.format.properties().isEmpty()) continue;
        overlays.append(range);
    }
    // Line tops start at 0 and grow, so -1 can mark that no line has been found.
    double top = -1, bottom = 0;
    for (const Line& line : lines_) {
        // A line counts as soon as it shares one unit with the range.
        if (line.characters.end() <= glyphs.location || line.characters.location >= glyphs.end()) continue;
        if (top < 0) top = line.rect.top();
        bottom = line.rect.bottom();
    }
    if (top < 0) return;
    painter.save();
    enterTopDown(painter, origin);
    // The whole layout is drawn below and this clip hides the other lines. It cuts by height
    // alone, so a range that begins inside a line shows that line in full.
    painter.setClipRect(QRectF(-TextContainer::UnlimitedExtent, top, 2 * TextContainer::UnlimitedExtent, bottom - top),
                        Qt::IntersectClip);
    layout_->draw(&painter, {0, 0}, overlays);
    painter.restore();
}

void LayoutManager::drawGlyphsAtPoint(QPointF point, QPainter& painter) const {
    if (containers_.isEmpty() || numberOfGlyphs() == 0) return;
    // The layout must be current before the range is drawn, as the drawing method doesn't see to
    // that.
    layOut(*containers_.first());
    drawGlyphsForGlyphRange({0, numberOfGlyphs()}, point, painter);
}

void LayoutManager::drawGlyphsInRect(const QRectF& rect, QPainter& painter) {
    if (containers_.isEmpty()) return;
    TextContainer& container = *containers_.first();
    // This resizes the manager's first container for good, not just for this drawing. The
    // comparison keeps the change counter still when the rect has the same size.
    if (container.containerSize() != rect.size()) container.setContainerSize(rect.size());
    // Line rects are measured from the container's top left, so the rect passed here starts at (0,
    // 0) wherever the text is drawn.
    const Range glyphs = glyphRangeForBoundingRect(QRectF(QPointF(0, 0), rect.size()), container);
    drawGlyphsForGlyphRange(glyphs, {rect.x(), rect.y() + rect.height()}, painter);
}

std::vector<uint16_t> LayoutManager::packedGlyphs() const {
    std::vector<uint16_t> glyphs;
    if (containers_.isEmpty() || numberOfGlyphs() == 0) return glyphs;
    layOut(*containers_.first());
    // These are the font's own glyph indexes after shaping. Ligatures can make them fewer than
    // numberOfGlyphs, and the font of each run isn't kept.
    for (const QGlyphRun& run : layout_->glyphRuns())
        for (quint32 index : run.glyphIndexes()) glyphs.push_back(uint16_t(index));
    return glyphs;
}

void LayoutManager::addTemporaryAttributes(const AttributedString::Attributes& attributes, Range characters) {
    // No layout is thrown away here or in the methods below: temporary attributes go in as
    // overlays when drawing and don't move lines.
    temporary_.addAttributes(attributes, characters);
}

void LayoutManager::setTemporaryAttributes(const AttributedString::Attributes& attributes, Range characters) {
    temporary_.setAttributes(attributes, characters);
}

void LayoutManager::overrideTemporaryAttributes(const AttributedString::Attributes& attributes, Range characters) {
    // Replaces the named attributes and keeps the others already laid over the range.
    temporary_.addAttributes(attributes, characters);
}

void LayoutManager::removeTemporaryAttribute(const QString& name, Range characters) {
    temporary_.removeAttribute(name, characters);
}

AttributedString::Attributes LayoutManager::temporaryAttributesAtCharacterIndex(qsizetype index,
                                                                                Range* effectiveRange) const {
    return temporary_.attributesAt(index, effectiveRange);
}

// ---- text storage --------------------------------------------------------------------------

void TextStorage::addLayoutManager(std::shared_ptr<LayoutManager> manager) {
    manager->storage_ = this;
    // Starts with one blank per unit of text and no attributes, so whatever the manager carried
    // before is dropped.
    manager->temporary_ = AttributedString(QString(text_.length(), QChar(' ')));
    manager->invalidate();
    // Comes last, because the move leaves `manager` empty.
    managers_.append(std::move(manager));
}

void TextStorage::textChanged() {
    for (const auto& manager : managers_) {
        // Temporary attributes follow the text's length; a changed text keeps none
        // past its end.
        const qsizetype length = text_.length();
        // Only the length is matched; runs before the cut stay at their indexes. When the text
        // shrinks from 10 units to 7, units 7 to 9 go; when it grows from 7 to 10, three blanks
        // without attributes are added.
        AttributedString& temporary = manager->temporary_;
        if (temporary.length() > length) temporary.deleteCharacters({length, temporary.length() - length});
        else if (temporary.length() < length)
            temporary.append(AttributedString(QString(length - temporary.length(), QChar(' '))));
        // Clears the flag and no more, so several edits in a row cost one layout at the next
        // query.
        manager->invalidate();
    }
}

}  // namespace orvel
