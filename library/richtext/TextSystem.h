// The text system the string drawing and highlighting work on: a text storage (rich
// text with its layout managers), a layout manager that lays the text out in its text
// containers with QTextLayout and draws it, and the text container (a size and a
// line-fragment padding). Drawing is in y-up points (useYUpCoordinates): a rect's
// origin is its lower left corner and the text's first line sits at its top.
#pragma once

#include "richtext/AttributedString.h"

#include <QFont>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTextLayout>

#include <cstdint>
#include <memory>
#include <vector>

namespace orvel {

// Line-break modes, numbered as stored in paragraph styles and files.
enum LineBreakModeNumber : int {
    LineBreakByWordWrapping = 0,
    LineBreakByCharWrapping = 1,
    LineBreakByClipping = 2,
    LineBreakByTruncatingHead = 3,
    LineBreakByTruncatingTail = 4,
    LineBreakByTruncatingMiddle = 5,
};
ParagraphStyle::LineBreakMode lineBreakModeFromNumber(int mode);

// Drawing options.
inline constexpr int StringDrawingUsesLineFragmentOrigin = 1;
inline constexpr int StringDrawingTruncatesLastVisibleLine = 32;
inline constexpr int DefaultStringDrawingOptions = StringDrawingUsesLineFragmentOrigin | StringDrawingTruncatesLastVisibleLine;

// The desktop's fonts; never null (a default font when the desktop names none).
QFont systemFont();
QFont smallSystemFont();
QFont boldSystemFont();

// The character format that draws a run with these attributes.
QTextCharFormat charFormatForAttributes(const AttributedString::Attributes& attributes);

// Size of the text laid out on one line per paragraph, and drawing it in a rect with
// the line-break mode of its first paragraph style (y-up points).
QSizeF sizeOfAttributedString(const AttributedString& text);
QRectF boundingRectOfAttributedString(const AttributedString& text, QSizeF size, int options);
void drawAttributedString(const AttributedString& text, QPainter& painter, const QRectF& rect, int options);

class TextContainer {
public:
    // The platform's default container: as wide and high as text gets, padding 5.
    static constexpr double UnlimitedExtent = 1.0e7;
    explicit TextContainer(QSizeF size = {UnlimitedExtent, UnlimitedExtent}) : size_(size) {}

    QSizeF containerSize() const { return size_; }
    void setContainerSize(QSizeF size);
    double lineFragmentPadding() const { return padding_; }
    void setLineFragmentPadding(double padding) { padding_ = padding; }
    // How often the size was changed; the layout is redone only then.
    int sizeChanges() const { return sizeChanges_; }

private:
    QSizeF size_;
    double padding_ = 5.0;
    int sizeChanges_ = 0;
};

class TextStorage;

class LayoutManager {
public:
    LayoutManager() = default;
    LayoutManager(const LayoutManager&) = delete;
    LayoutManager& operator=(const LayoutManager&) = delete;

    void addTextContainer(std::shared_ptr<TextContainer> container) { containers_.append(std::move(container)); }
    const QList<std::shared_ptr<TextContainer>>& textContainers() const { return containers_; }
    TextStorage* textStorage() const { return storage_; }

    // The glyphs of the whole text, and of the part that falls inside the rect (at
    // the container's origin, y down from the container's top) of a container.
    qsizetype numberOfGlyphs() const;
    Range glyphRangeForBoundingRect(const QRectF& rect, const TextContainer& container) const;
    // Draws the glyphs of a range with the first line's top left at the point (y up:
    // the text hangs below it).
    void drawGlyphsForGlyphRange(Range glyphs, QPointF origin, QPainter& painter) const;
    void drawGlyphsAtPoint(QPointF point, QPainter& painter) const;
    void drawGlyphsInRect(const QRectF& rect, QPainter& painter);
    // The 16-bit glyph indexes of the whole text; empty when there are none.
    std::vector<uint16_t> packedGlyphs() const;

    // Display-only attributes over character ranges, drawn over the text's own.
    void addTemporaryAttributes(const AttributedString::Attributes& attributes, Range characters);
    void setTemporaryAttributes(const AttributedString::Attributes& attributes, Range characters);
    void overrideTemporaryAttributes(const AttributedString::Attributes& attributes, Range characters);
    void removeTemporaryAttribute(const QString& name, Range characters);
    AttributedString::Attributes temporaryAttributesAtCharacterIndex(qsizetype index, Range* effectiveRange = nullptr) const;

private:
    friend class TextStorage;
    struct Line {
        QRectF rect;  // y down from the container's top
        Range characters;
    };
    // Lays the text out in the first container's width.
    void layOut(const TextContainer& container) const;
    void invalidate() { laidOut_ = false; }

    TextStorage* storage_ = nullptr;
    QList<std::shared_ptr<TextContainer>> containers_;
    // Temporary attributes: a text of the storage's length whose runs carry them.
    AttributedString temporary_;
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable QList<Line> lines_;
    mutable bool laidOut_ = false;
    mutable QSizeF laidOutFor_;
};

class TextStorage {
public:
    explicit TextStorage(const AttributedString& text = {}) : text_(text) {}
    TextStorage(const TextStorage&) = delete;
    TextStorage& operator=(const TextStorage&) = delete;

    const AttributedString& attributedString() const { return text_; }
    // Edits the text; the layout managers lay it out anew.
    template <typename Edit>
    void edit(Edit edit) {
        edit(text_);
        textChanged();
    }
    void setAttributedString(const AttributedString& text) {
        text_ = text;
        textChanged();
    }

    void addLayoutManager(std::shared_ptr<LayoutManager> manager);
    const QList<std::shared_ptr<LayoutManager>>& layoutManagers() const { return managers_; }

private:
    void textChanged();
    AttributedString text_;
    QList<std::shared_ptr<LayoutManager>> managers_;
};

}  // namespace orvel
