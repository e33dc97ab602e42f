/*
 * Carries out the streaming edits of StringEditor and builds the membership test used for removing
 * characters. A first replacement picks either the string's own buffer or a new one, and an
 * in-place edit can later switch to copying but goes back only through finish(). Positions given
 * by callers refer to the text as edited so far, so they are translated through written_ or done_
 * and read_ into the unread rest.
 */
#include "text/TextEditing.h"

#include <algorithm>
#include <cstring>

namespace orvel {

qsizetype StringEditor::length() const {
    switch (mode_) {
    case Mode::InPlace: return written_ + (target_.size() - read_);
    case Mode::Copying: return done_.size() + (source_.size() - read_);
    case Mode::Idle: break;
    }
    return target_.size();
}

QStringView StringEditor::unitsFrom(qsizetype position) {
    // The edited front and the unread rest are not contiguous, so no single view can start in the
    // front; finish() joins them first.
    if (mode_ != Mode::Idle && position < (mode_ == Mode::InPlace ? written_ : done_.size())) finish();
    switch (mode_) {
    case Mode::InPlace: return QStringView(target_).sliced(read_ + position - written_);
    case Mode::Copying: return QStringView(source_).sliced(read_ + position - done_.size());
    case Mode::Idle: break;
    }
    return QStringView(target_).sliced(position);
}

void StringEditor::replace(qsizetype location, qsizetype length, QStringView units) {
    Q_ASSERT(location >= 0 && length >= 0 && location + length <= this->length());
    if (mode_ != Mode::Idle && location < (mode_ == Mode::InPlace ? written_ : done_.size())) finish();
    const unichar* from = unitsOf(units);
    const unichar* own = unitsOf(target_);
    // Units read from the string itself would be overwritten before they are read.
    const bool fitsInPlace = units.size() <= length && (units.isEmpty() || from + units.size() <= own ||
                                                        from >= own + target_.size());
    if (mode_ == Mode::Idle) {
        // A shared buffer would be copied whole on the first write, so building the new text
        // directly costs less.
        if (fitsInPlace && target_.isDetached()) {
            mode_ = Mode::InPlace;
            written_ = read_ = 0;
        } else {
            copyFromHere(units.size() - length);
        }
    } else if (mode_ == Mode::InPlace && !fitsInPlace) {
        copyFromHere(units.size() - length);
    }
    // The untouched units between the previous edit and this one. On "abcdef", replace(1, 2, "X")
    // leaves written_ 2 and read_ 3; replace(3, 1, "") then skips 1 unit, moving 'd' from 3 to 2,
    // and finish() yields "aXdf".
    const qsizetype skipped = location - (mode_ == Mode::InPlace ? written_ : done_.size());
    if (mode_ == Mode::InPlace) {
        unichar* b = buffer();
        if (written_ != read_)
            std::memmove(b + written_, b + read_, static_cast<std::size_t>(skipped) * sizeof(unichar));
        written_ += skipped;
        read_ += skipped + length;
        if (!units.isEmpty())
            std::memmove(b + written_, from, static_cast<std::size_t>(units.size()) * sizeof(unichar));
        written_ += units.size();
        return;
    }
    done_.append(QStringView(source_).sliced(read_, skipped));
    done_.append(units);
    read_ += skipped + length;
}

// Continues in a new buffer: the text edited so far is copied to its front and the
// rest is read from the old one.
void StringEditor::copyFromHere(qsizetype growth) {
    const qsizetype front = mode_ == Mode::InPlace ? written_ : 0;
    if (mode_ == Mode::Idle) read_ = 0;
    source_ = std::move(target_);  // the buffer stays where it is: views of it stay valid
    target_ = QString();
    done_ = QString();
    // Counts the growth of the pending replacement too, so its appends fit without another
    // allocation.
    done_.reserve(front + (source_.size() - read_) + std::max<qsizetype>(growth, 0));
    done_.append(QStringView(source_).first(front));
    mode_ = Mode::Copying;
}

void StringEditor::finish() {
    switch (mode_) {
    case Mode::Idle:
        return;
    case Mode::InPlace: {
        const qsizetype rest = target_.size() - read_;
        // Equal indexes mean the edits kept the length, so the rest already lies where it belongs.
        if (written_ != read_) {
            unichar* b = buffer();
            std::memmove(b + written_, b + read_, static_cast<std::size_t>(rest) * sizeof(unichar));
            target_.truncate(written_ + rest);
        }
        break;
    }
    case Mode::Copying:
        done_.append(QStringView(source_).sliced(read_));
        // Keeps the result from becoming null when nothing is left.
        target_ = done_.isNull() ? emptyString : std::move(done_);
        done_ = QString();
        source_ = QString();
        break;
    }
    mode_ = Mode::Idle;
}

namespace editing {

UnitsOf::UnitsOf(QStringView units) {
    const unichar* s = unitsOf(units);
    const qsizetype n = units.size();
    if (n <= qsizetype(few_.size())) {
        std::copy(s, s + n, few_.begin());
        count_ = n;
        return;
    }
    // One bit per unit value: 0x41 sets bit 1 of byte 8. Copies of the predicate share this table
    // through the pointer, so passing it by value stays cheap.
    bits_ = std::make_shared<std::array<std::uint8_t, CharacterSetRepSize>>();  // zeroed
    for (qsizetype i = 0; i < n; ++i) (*bits_)[s[i] >> 3] |= std::uint8_t(1u << (s[i] & 7));
}

}  // namespace editing

}  // namespace orvel
