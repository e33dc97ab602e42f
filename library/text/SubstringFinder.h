// Finds the non-overlapping matches of one needle from left to right. The skip
// table is built once for all matches (QStringView::indexOf builds it again on every
// call), so counting and replacing stay linear in the length of the haystack.
#pragma once

#include <QStringMatcher>
#include <QStringView>

namespace orvel::detail {

class SubstringFinder {
public:
    // `needle` must stay alive as long as the finder and must not be empty.
    SubstringFinder(QStringView needle, Qt::CaseSensitivity cs)
        : needle_(needle), cs_(cs), matcher_(needle.size() > ShortNeedle ? needle : QStringView(), cs) {}

    // The index of the first match at or after `from`, or -1.
    qsizetype indexIn(QStringView hay, qsizetype from) const {
        if (needle_.size() == 1) return hay.indexOf(needle_[0], from, cs_);  // Qt's vector scan
        if (needle_.size() <= ShortNeedle) return hay.indexOf(needle_, from, cs_);  // a rolling hash, no table
        return matcher_.indexIn(hay, from);
    }

private:
    static constexpr qsizetype ShortNeedle = 5;
    QStringView needle_;
    Qt::CaseSensitivity cs_;
    QStringMatcher matcher_;
};

}  // namespace orvel::detail
