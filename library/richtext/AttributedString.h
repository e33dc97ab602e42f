// Rich text: a text of UTF-16 units (a QString, whose indexes are the units) with
// attributes over sorted runs. Each run's attributes are a QVariantMap keyed by the
// attribute names below; neighbouring runs with equal attributes are always merged,
// so the run at an index is also its longest effective range.
//
// Replacing plain units follows one rule, which every edit through the mutable-string
// view relies on: the new units take the attributes of the first unit they replace;
// an insertion takes those of the unit before it, or at index 0 those of the unit
// after it; deleted units take their attributes with them.
//
// Inside an editing batch, replacements that go forward through the text (each at or
// behind the end of the one before, as the editing passes make them) are streamed:
// the text in front of the edit point is built anew and the rest read from the old
// text, so a pass of many edits costs time linear in the length. The mutable-string
// view is such a batch for as long as it lives. Outside a batch every edit settles at
// once, so a string no batch is open on is only read by its const operations, from
// any number of threads.
#pragma once

#include "images/Colors.h"
#include "platform/Foundation.h"
#include "platform/Url.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace orvel {

// ---- attribute names -----------------------------------------------------------------------
inline const QString FontAttributeName = QStringLiteral("Font");                        // QFont
inline const QString ForegroundColorAttributeName = QStringLiteral("ForegroundColor");  // Color
inline const QString BackgroundColorAttributeName = QStringLiteral("BackgroundColor");  // Color
inline const QString UnderlineStyleAttributeName = QStringLiteral("UnderlineStyle");    // int
inline const QString UnderlineColorAttributeName = QStringLiteral("UnderlineColor");    // Color
inline const QString StrikethroughStyleAttributeName = QStringLiteral("StrikethroughStyle");  // int
inline const QString LinkAttributeName = QStringLiteral("Link");                        // Url or QString
inline const QString AttachmentAttributeName = QStringLiteral("Attachment");            // TextAttachment
inline const QString ParagraphStyleAttributeName = QStringLiteral("ParagraphStyle");    // ParagraphStyle
inline const QString CursorAttributeName = QStringLiteral("Cursor");                    // Qt::CursorShape as int

// Underline and strike-through styles.
inline constexpr int UnderlineStyleNone = 0;
inline constexpr int UnderlineStyleSingle = 1;

// The unit that stands for an attachment in the text.
inline constexpr unichar AttachmentCharacter = 0xFFFC;

// Rich text breaks lines at the feed characters of plain text (text/TextLines.h)
// except the attachment character, so attachments stay inside their line.
bool isRichTextFeedCharacter(unichar c);

struct ParagraphStyle {
    enum class Alignment { Left, Right, Center, Justified, Natural };
    enum class LineBreakMode { WordWrapping, CharWrapping, Clipping, TruncatingHead, TruncatingTail, TruncatingMiddle };

    Alignment alignment = Alignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
    double paragraphSpacingBefore = 0;
    double paragraphSpacing = 0;  // after the paragraph
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;  // 0: no limit

    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// A file carried in the text: its name and its bytes, shared between copies.
class TextAttachment {
public:
    TextAttachment() = default;
    TextAttachment(const QString& fileName, const QByteArray& contents);

    bool isNull() const { return !d_; }
    QString fileName() const { return d_ ? d_->fileName : QString(); }
    QByteArray contents() const { return d_ ? d_->contents : QByteArray(); }

    friend bool operator==(const TextAttachment& a, const TextAttachment& b);

private:
    struct Data {
        QString fileName;
        QByteArray contents;
    };
    std::shared_ptr<const Data> d_;
};

class MutableStringView;

class AttributedString {
public:
    using Attributes = QVariantMap;
    struct Run {
        qsizetype start = 0;
        Attributes attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;
    // The whole text with one set of attributes.
    explicit AttributedString(const QString& text, const Attributes& attributes = {});
    AttributedString(const AttributedString& other);
    AttributedString& operator=(const AttributedString& other);
    AttributedString(AttributedString&& other) noexcept;
    AttributedString& operator=(AttributedString&& other) noexcept;
    ~AttributedString();

    // ---- reading ----
    // The text, never null.
    const QString& string() const;
    qsizetype length() const { return done_.size() + text_.size() - read_; }
    bool isEmpty() const { return length() == 0; }
    // The units from `position` to the end; valid until the next edit.
    QStringView unitsFrom(qsizetype position) const;
    unichar characterAtIndex(qsizetype index) const { return unitsFrom(index).front().unicode(); }

    // The attributes at an index (empty outside the text) and, when asked, the range
    // over which they hold, clipped to `limit` when one is given.
    Attributes attributesAt(qsizetype index, Range* effectiveRange = nullptr) const;
    Attributes attributesAt(qsizetype index, Range* longestEffectiveRange, Range limit) const;
    // One attribute's value at an index and the longest range within `limit` over
    // which it has that same value (or is absent throughout).
    QVariant attributeAt(const QString& name, qsizetype index, Range* longestEffectiveRange, Range limit) const;
    QVariant attributeAt(const QString& name, qsizetype index) const { return attributesAt(index).value(name); }

    // The runs in order; the first starts at 0, an empty text has none.
    const QList<Run>& runs() const;
    // The end of run `index` of runs().
    qsizetype runEnd(qsizetype index) const;
    AttributedString attributedSubstring(Range range) const;
    bool containsAttachments() const;

    friend bool operator==(const AttributedString& a, const AttributedString& b);

    // ---- editing; ranges must lie inside the text ----
    // Plain units by the inheritance rule above.
    void replaceCharacters(Range range, QStringView string);
    // Units with their own attributes.
    void replaceCharacters(Range range, const AttributedString& string);
    void deleteCharacters(Range range) { replaceCharacters(range, QStringView()); }
    void insert(const AttributedString& string, qsizetype index) { replaceCharacters({index, 0}, string); }
    void append(const AttributedString& string) { replaceCharacters({length(), 0}, string); }
    void setAttributedString(const AttributedString& string) { replaceCharacters({0, length()}, string); }

    // Attributes over a range: replaced whole, one added or changed, several added or
    // changed, one removed. Ranges are clipped to the text.
    void setAttributes(const Attributes& attributes, Range range);
    void addAttribute(const QString& name, const QVariant& value, Range range);
    void addAttributes(const Attributes& attributes, Range range);
    void removeAttribute(const QString& name, Range range);
    // An attachment attribute stays only on attachment characters.
    void fixAttributes(Range range);

    // A batch of edits; counted, so batches nest.
    void beginEditing() { ++editing_; }
    void endEditing();
    int editingDepth() const { return editing_; }

    // The live view of the text: every replacement through it follows the inheritance
    // rule. The view is an editing batch until it goes.
    MutableStringView mutableString();

private:
    template <typename Change>
    void changeAttributes(Range range, Change change);
    void spliceReplace(Range range, QStringView string, const QList<Run>* stringRuns, const Attributes* attributes);
    Attributes inheritedAttributes(Range range) const;
    void copySource(qsizetype count) const;
    void settle() const;
    qsizetype sourceRunEnd(qsizetype index) const;

    // Outside an edit pass the whole text is text_ with runs_; during one, the text is
    // done_ (with doneRuns_) followed by text_ from read_ on.
    mutable QString text_;
    mutable QList<Run> runs_;
    mutable QString done_;
    mutable QList<Run> doneRuns_;
    mutable qsizetype read_ = 0;
    mutable qsizetype runIndex_ = 0;  // the run of runs_ that holds read_
    mutable bool splicing_ = false;
    int editing_ = 0;
};

// The mutable-string view of an attributed string, as the editing algorithms of
// text/TextEditing.h want a text. Each view (and each copy) holds an editing batch of
// the string open.
class MutableStringView {
public:
    explicit MutableStringView(AttributedString& owner) : owner_(&owner) { owner_->beginEditing(); }
    MutableStringView(const MutableStringView& other) : owner_(other.owner_) { owner_->beginEditing(); }
    MutableStringView& operator=(const MutableStringView&) = delete;
    ~MutableStringView() { owner_->endEditing(); }

    qsizetype length() const { return owner_->length(); }
    QStringView unitsFrom(qsizetype position) const { return owner_->unitsFrom(position); }
    void replace(qsizetype location, qsizetype length, QStringView units) {
        owner_->replaceCharacters({location, length}, units);
    }
    QString string() const { return owner_->string(); }
    AttributedString& attributedString() const { return *owner_; }

private:
    AttributedString* owner_;
};

inline MutableStringView AttributedString::mutableString() { return MutableStringView(*this); }

// The value a QVariant holds when it holds exactly a T.
template <typename T>
std::optional<T> valueOf(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<T>()) return std::nullopt;
    return *static_cast<const T*>(value.constData());
}

// Builds an attribute dictionary from values and names in order, ending at the first
// absent value: {{font, FontAttributeName}, {QVariant(), ...}, ...}.
AttributedString::Attributes attributesWithValuesAndNames(
    std::initializer_list<std::pair<QVariant, QString>> valuesAndNames);

// The underline style of links, one value for every link builder.
const QVariant& singleUnderlineStyle();

}  // namespace orvel
