#include "text/TextEditing.h"

#include <algorithm>

namespace orvel {

QStringView StringEditor::unitsFrom(qsizetype position) {
    if (editing_ && position < done_.size()) finish();
    if (!editing_) return QStringView(target_).sliced(position);
    return QStringView(source_).sliced(read_ + position - done_.size());
}

void StringEditor::replace(qsizetype location, qsizetype length, QStringView units) {
    Q_ASSERT(location >= 0 && length >= 0 && location + length <= this->length());
    if (editing_ && location < done_.size()) finish();
    if (!editing_) {
        source_ = std::move(target_);  // the buffer stays where it is: views of it stay valid
        target_ = QString();
        done_ = QString();
        done_.reserve(source_.size() + units.size() - length);
        read_ = 0;
        editing_ = true;
    }
    const qsizetype skipped = location - done_.size();
    done_.append(QStringView(source_).sliced(read_, skipped));
    done_.append(units);
    read_ += skipped + length;
}

void StringEditor::finish() {
    if (!editing_) return;
    editing_ = false;
    done_.append(QStringView(source_).sliced(read_));
    target_ = done_.isNull() ? emptyString : std::move(done_);
    done_ = QString();
    source_ = QString();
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
    bits_ = std::make_shared<std::array<std::uint8_t, CharacterSetRepSize>>();  // zeroed
    for (qsizetype i = 0; i < n; ++i) (*bits_)[s[i] >> 3] |= std::uint8_t(1u << (s[i] & 7));
}

}  // namespace editing

}  // namespace orvel
