/*
 * Keeps a text and its sorted attribute runs together and edits both in one forward pass. A
 * replacement goes through spliceReplace, which copies old units up to the edit point into done_,
 * adds the new ones and moves read_ over the replaced ones; settle later copies the tail and folds
 * the result back into text_ and runs_. Readers that need the whole text or its run list settle
 * first, even const ones, while attributesAt answers in the middle of a pass. Attribute changes
 * settle too, then split, edit and merge runs_ in place.
 */
#include "richtext/AttributedString.h"

#include "text/TextLines.h"

#include <algorithm>

namespace orvel {

// ---- value types ------------------------------------------------------------------------------

TextAttachment::TextAttachment(const QString& fileName, const QByteArray& contents)
    : d_(std::make_shared<const Data>(Data{fileName, contents})) {}

bool operator==(const TextAttachment& a, const TextAttachment& b) {
    if (a.d_ == b.d_) return true;
    if (!a.d_ || !b.d_) return false;
    return a.d_->fileName == b.d_->fileName && a.d_->contents == b.d_->contents;
}

AttributedString::Attributes attributesWithValuesAndNames(
    std::initializer_list<std::pair<QVariant, QString>> valuesAndNames) {
    AttributedString::Attributes attributes;
    for (const auto& [value, name] : valuesAndNames) {
        if (!value.isValid()) break;
        attributes.insert(name, value);
    }
    return attributes;
}

bool isRichTextFeedCharacter(unichar c) { return c != AttachmentCharacter && isFeedCharacter(c); }

const QVariant& singleUnderlineStyle() {
    static const QVariant style(UnderlineStyleSingle);
    return style;
}

namespace {

using Run = AttributedString::Run;
using Attributes = AttributedString::Attributes;

// Adds a run starting at `start` unless the last run has the same attributes.
void appendRun(QList<Run>& runs, qsizetype start, const Attributes& attributes) {
    if (!runs.isEmpty() && runs.last().attributes == attributes) return;
    // Two runs can't share a start, so an empty last run is overwritten. With runs A at 0 and B at
    // 5, adding A at 5 turns B into A and then drops it, leaving A at 0.
    if (!runs.isEmpty() && runs.last().start == start) {
        runs.last().attributes = attributes;  // the last run got no units
        if (runs.size() > 1 && runs[runs.size() - 2].attributes == attributes) runs.removeLast();
        return;
    }
    runs.append({start, attributes});
}

// The index of the run that holds `index`, searching from `from` on.
qsizetype runHolding(const QList<Run>& runs, qsizetype index, qsizetype from = 0) {
    // upper_bound finds the first run that starts behind `index`, so the one before it holds it:
    // with starts 0, 4 and 9, index 4 gives run 1. The list must not be empty.
    const auto it = std::upper_bound(runs.begin() + from, runs.end(), index,
                                     [](qsizetype i, const Run& run) { return i < run.start; });
    return std::max<qsizetype>(from, (it - runs.begin()) - 1);
}

// Comparing the length with what is left, before adding, keeps a huge length from overflowing: {3,
// 100} in 10 units becomes {3, 7}. A negative length gives an empty range.
Range clipped(Range range, qsizetype length) {
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.length > length - start ? length : start + range.length, start,
                                                length);
    return {start, end - start};
}

}  // namespace

// ---- construction -------------------------------------------------------------------------------

AttributedString::AttributedString(const QString& text, const Attributes& attributes)
    : text_(text.isNull() ? emptyString : text) {
    if (!text_.isEmpty()) runs_.append({0, attributes});
}

// A copy starts with no open batch. The source is settled first because during a pass text_ and
// runs_ hold only part of it.
AttributedString::AttributedString(const AttributedString& other) : editing_(0) {
    other.settle();
    text_ = other.text_;
    runs_ = other.runs_;
}

// editing_ is not assigned, because views open on this string still have to close their own
// batches. Settling this string leaves no half-done pass to mix with the new text.
AttributedString& AttributedString::operator=(const AttributedString& other) {
    if (this != &other) {
        other.settle();
        settle();
        text_ = other.text_;
        runs_ = other.runs_;
    }
    return *this;
}

AttributedString::AttributedString(AttributedString&& other) noexcept {
    other.settle();
    text_ = std::move(other.text_);
    runs_ = std::move(other.runs_);
    other.text_ = QString();
    other.runs_.clear();
}

AttributedString& AttributedString::operator=(AttributedString&& other) noexcept {
    if (this != &other) {
        other.settle();
        settle();
        text_ = std::move(other.text_);
        runs_ = std::move(other.runs_);
        other.text_ = QString();
        other.runs_.clear();
    }
    return *this;
}

AttributedString::~AttributedString() = default;

// ---- the edit pass ----------------------------------------------------------------------------

qsizetype AttributedString::sourceRunEnd(qsizetype index) const {
    return index + 1 < runs_.size() ? runs_[index + 1].start : text_.size();
}

qsizetype AttributedString::runEnd(qsizetype index) const {
    settle();
    return sourceRunEnd(index);
}

// Moves `count` units of the old text, with their runs, behind the edit point.
void AttributedString::copySource(qsizetype count) const {
    if (count <= 0) return;
    const qsizetype end = read_ + count;
    // Turns old positions into new ones: with 4 units done and read_ at 6 the shift is -2, so an
    // old run starting at 8 starts at 6 in done_.
    const qsizetype shift = done_.size() - read_;
    qsizetype k = runIndex_;
    for (qsizetype position = read_; position < end;) {
        appendRun(doneRuns_, position + shift, runs_[k].attributes);
        const qsizetype runEnd = sourceRunEnd(k);
        position = std::min(runEnd, end);
        if (position == runEnd) ++k;
    }
    done_.append(QStringView(text_).sliced(read_, count));
    read_ = end;
    // After the last run k is one past the end; the clamp keeps runIndex_ on a run, or at 0 when
    // there are none.
    runIndex_ = std::min<qsizetype>(k, std::max<qsizetype>(runs_.size() - 1, 0));
}

// Changes how the text is stored, not what it says, so const readers may call it. The tail is
// copied before text_ is overwritten, since it is read from there.
void AttributedString::settle() const {
    if (!splicing_) return;
    copySource(text_.size() - read_);
    text_ = done_.isNull() ? emptyString : std::move(done_);
    runs_ = std::move(doneRuns_);
    done_ = QString();
    doneRuns_ = QList<Run>();
    read_ = 0;
    runIndex_ = 0;
    splicing_ = false;
}

// When `string` has units, either `attributes` or `stringRuns` must be given. Replacing {2, 3} by
// 4 units in a text of 10 copies 2 units, adds 4 and moves read_ to 5, so length() gives 6 + 10 -
// 5 = 11. A following edit at {8, 1} copies 2 more and leaves read_ at 8.
void AttributedString::spliceReplace(Range range, QStringView string, const QList<Run>* stringRuns,
                                     const Attributes* attributes) {
    Q_ASSERT(range.location >= 0 && range.length >= 0 && range.location + range.length <= length());
    // Units in front of the edit point are already built, so an edit there closes the pass and a
    // new one begins.
    if (splicing_ && range.location < done_.size()) settle();
    if (!splicing_ && range.location == text_.size()) {
        // Appending: the whole text is in front of the edit point as it is.
        done_ = std::exchange(text_, QString());
        doneRuns_ = std::exchange(runs_, QList<Run>());
        read_ = 0;
        runIndex_ = 0;
        splicing_ = true;
    } else if (!splicing_) {
        done_ = QString();
        done_.reserve(text_.size() + string.size() - range.length);
        doneRuns_ = QList<Run>();
        read_ = 0;
        runIndex_ = 0;
        splicing_ = true;
    }
    copySource(range.location - done_.size());
    if (!string.isEmpty()) {
        const qsizetype at = done_.size();
        if (attributes) {
            appendRun(doneRuns_, at, *attributes);
        } else {
            for (const Run& run : *stringRuns) appendRun(doneRuns_, at + run.start, run.attributes);
        }
        done_.append(string);
    }
    read_ += range.length;
    while (runIndex_ + 1 < runs_.size() && runs_[runIndex_ + 1].start <= read_) ++runIndex_;
}

// ---- reading ----------------------------------------------------------------------------------

const QString& AttributedString::string() const {
    settle();
    return text_.isNull() ? emptyString : text_;
}

QStringView AttributedString::unitsFrom(qsizetype position) const {
    // One view can't span done_ and text_, so a position in front of the edit point forces a
    // settle. Reading at or behind it leaves the pass open, which keeps a forward pass linear.
    if (position < done_.size()) settle();
    return QStringView(text_).sliced(read_ + position - done_.size());
}

const QList<AttributedString::Run>& AttributedString::runs() const {
    settle();
    return runs_;
}

// Does not settle, so an editing loop can ask at each step without ending its pass. A run may lie
// on both sides of the edit point, as the last of doneRuns_ and the current one of runs_; each
// branch joins the halves when their attributes are equal.
AttributedString::Attributes AttributedString::attributesAt(qsizetype index, Range* effectiveRange) const {
    if (index < 0 || index >= length()) {
        if (effectiveRange) *effectiveRange = {index, 0};
        return {};
    }
    const qsizetype edited = done_.size();
    Attributes attributes;
    qsizetype start, end;
    if (index < edited) {
        const qsizetype k = runHolding(doneRuns_, index);
        attributes = doneRuns_[k].attributes;
        start = doneRuns_[k].start;
        end = k + 1 < doneRuns_.size() ? doneRuns_[k + 1].start : edited;
        // The run may go on into the old text behind the edit point.
        if (end == edited && read_ < text_.size() && runs_[runIndex_].attributes == attributes)
            end = edited + sourceRunEnd(runIndex_) - read_;
    } else {
        const qsizetype k = runHolding(runs_, read_ + index - edited, splicing_ ? runIndex_ : 0);
        attributes = runs_[k].attributes;
        // A run that began before read_ has lost its front. With 6 units done and read_ at 5, an
        // old run from 3 to 9 now covers 6 to 10.
        start = edited + std::max(runs_[k].start, read_) - read_;
        end = edited + sourceRunEnd(k) - read_;
        if (runs_[k].start <= read_ && edited > 0 && doneRuns_.last().attributes == attributes)
            start = doneRuns_.last().start;
    }
    if (effectiveRange) *effectiveRange = {start, end - start};
    return attributes;
}

AttributedString::Attributes AttributedString::attributesAt(qsizetype index, Range* longestEffectiveRange,
                                                            Range limit) const {
    Range range;
    Attributes attributes = attributesAt(index, &range);
    if (longestEffectiveRange) {
        const qsizetype start = std::max(range.location, limit.location);
        const qsizetype end = std::min(range.end(), limit.end());
        *longestEffectiveRange = {start, std::max<qsizetype>(end - start, 0)};
    }
    return attributes;
}

QVariant AttributedString::attributeAt(const QString& name, qsizetype index, Range* longestEffectiveRange,
                                       Range limit) const {
    settle();
    if (index < 0 || index >= text_.size()) {
        if (longestEffectiveRange) *longestEffectiveRange = {index, 0};
        return {};
    }
    const qsizetype k = runHolding(runs_, index);
    const QVariant value = runs_[k].attributes.value(name);
    if (longestEffectiveRange) {
        qsizetype first = k, last = k;
        // Joins runs that differ only in other attributes: one link over runs 0 to 4 and 4 to 9
        // gives {0, 9} for index 5 if the limit allows. An absent attribute is an invalid value,
        // which equals another such value.
        while (first > 0 && runs_[first].start > limit.location && runs_[first - 1].attributes.value(name) == value)
            --first;
        while (last + 1 < runs_.size() && sourceRunEnd(last) < limit.end() &&
               runs_[last + 1].attributes.value(name) == value)
            ++last;
        const qsizetype start = std::max(runs_[first].start, limit.location);
        const qsizetype end = std::min(sourceRunEnd(last), limit.end());
        *longestEffectiveRange = {start, std::max<qsizetype>(end - start, 0)};
    }
    return value;
}

AttributedString AttributedString::attributedSubstring(Range range) const {
    settle();
    range = clipped(range, text_.size());
    AttributedString result;
    result.text_ = text_.mid(range.location, range.length);
    if (range.length == 0) return result;
    // The first run may begin before the range, so its start is raised to it: runs at 0, 4 and 9
    // cut by {2, 5} give runs at 0 and 2.
    for (qsizetype k = runHolding(runs_, range.location); k < runs_.size() && runs_[k].start < range.end(); ++k)
        result.runs_.append({std::max(runs_[k].start, range.location) - range.location, runs_[k].attributes});
    return result;
}

bool AttributedString::containsAttachments() const {
    settle();
    for (const Run& run : runs_) {
        if (run.attributes.contains(AttachmentAttributeName)) return true;
    }
    return false;
}

bool operator==(const AttributedString& a, const AttributedString& b) {
    return a.string() == b.string() && a.runs() == b.runs();
}

// ---- editing ------------------------------------------------------------------------------------

AttributedString::Attributes AttributedString::inheritedAttributes(Range range) const {
    if (range.length > 0) return attributesAt(range.location);
    if (range.location > 0) return attributesAt(range.location - 1);
    return attributesAt(0);  // empty for an empty text
}

void AttributedString::replaceCharacters(Range range, QStringView string) {
    // Fetched as a copy before the splice, which discards the units and runs it comes from.
    const Attributes attributes = inheritedAttributes(range);
    spliceReplace(range, string, nullptr, &attributes);
    if (editing_ == 0) settle();
}

void AttributedString::replaceCharacters(Range range, const AttributedString& string) {
    // The splice moves and rewrites text_ and runs_ while it reads `string`, so a string put into
    // itself is copied first.
    if (&string == this) {
        const AttributedString copy(string);
        replaceCharacters(range, copy);
        return;
    }
    // Its text_ and runs_ are read directly below and are complete only when no pass is open on
    // it.
    string.settle();
    spliceReplace(range, string.text_, &string.runs_, nullptr);
    if (editing_ == 0) settle();
}

// Splits the runs at both ends of the range, lets `change` edit the attributes of
// each run inside, and merges equal neighbours again.
template <typename Change>
void AttributedString::changeAttributes(Range range, Change change) {
    settle();
    range = clipped(range, text_.size());
    if (range.length == 0) return;
    // Returns the index of the run that starts at `position`, cutting a run in two if needed; the
    // end of the text gives runs_.size().
    const auto splitAt = [this](qsizetype position) {
        if (position >= text_.size()) return runs_.size();
        const qsizetype k = runHolding(runs_, position);
        if (runs_[k].start == position) return k;
        runs_.insert(k + 1, {position, runs_[k].attributes});
        return k + 1;
    };
    // The front is cut first: a cut at the end inserts behind `first`, whereas the other order
    // could leave `end` one too low.
    const qsizetype first = splitAt(range.location);
    const qsizetype end = splitAt(range.end());
    for (qsizetype k = first; k < end; ++k) change(runs_[k].attributes);
    // Merge from one run in front of the range to one behind it.
    const qsizetype from = std::max<qsizetype>(first, 1);
    // With runs A at 0, B at 4 and A at 8, setting A over {4, 4} gives from = 1 and to = 3. Both
    // runs now equal the one at 0 and are skipped, write stays 1, and two runs are removed.
    const qsizetype to = std::min<qsizetype>(end + 1, runs_.size());
    qsizetype write = from;
    for (qsizetype k = from; k < to; ++k) {
        if (runs_[k].attributes == runs_[write - 1].attributes) continue;
        if (write != k) runs_[write] = std::move(runs_[k]);
        ++write;
    }
    runs_.remove(write, to - write);
}

void AttributedString::setAttributes(const Attributes& attributes, Range range) {
    changeAttributes(range, [&](Attributes& a) { a = attributes; });
}

void AttributedString::addAttribute(const QString& name, const QVariant& value, Range range) {
    // An invalid value stands for an absent one; storing it would keep apart runs that read alike.
    if (!value.isValid()) {
        removeAttribute(name, range);
        return;
    }
    changeAttributes(range, [&](Attributes& a) { a.insert(name, value); });
}

void AttributedString::addAttributes(const Attributes& attributes, Range range) {
    if (attributes.isEmpty()) return;
    changeAttributes(range, [&](Attributes& a) { a.insert(attributes); });
}

void AttributedString::removeAttribute(const QString& name, Range range) {
    changeAttributes(range, [&](Attributes& a) { a.remove(name); });
}

// Removing an attribute splits and merges runs, so the ranges are collected before anything
// changes; they stay right because the units don't move. With an attachment over four units of
// which the second is the attachment character, the list is {0, 1} and {2, 2}.
void AttributedString::fixAttributes(Range range) {
    settle();
    range = clipped(range, text_.size());
    QList<Range> stray;  // units under an attachment that are no attachment characters
    // An empty range starts at runs_.size() and skips the loop, which also covers a text without
    // runs.
    for (qsizetype k = range.length ? runHolding(runs_, range.location) : runs_.size(); k < runs_.size(); ++k) {
        const qsizetype start = std::max(runs_[k].start, range.location);
        if (start >= range.end()) break;
        if (!runs_[k].attributes.contains(AttachmentAttributeName)) continue;
        const qsizetype end = std::min(sourceRunEnd(k), range.end());
        for (qsizetype i = start; i < end;) {
            if (text_[i].unicode() == AttachmentCharacter) {
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < end && text_[j].unicode() != AttachmentCharacter) ++j;
            stray.append({i, j - i});
            i = j;
        }
    }
    for (const Range& r : stray) removeAttribute(AttachmentAttributeName, r);
}

void AttributedString::endEditing() {
    // Nested batches share one pass, which the outermost end settles; an unmatched call does
    // nothing.
    if (editing_ > 0 && --editing_ == 0) settle();
}

}  // namespace orvel
