// Finds the non-overlapping matches of one needle from left to right. The skip
// table is built once for all matches (QStringView::indexOf builds it again on every
// call), so counting and replacing stay linear in the length of the haystack.
#pragma once

#include "text/UnitScan.h"

#include <QStringMatcher>
#include <QStringView>

#include <optional>

namespace orvel::detail {

class SubstringFinder {
public:
    // `needle` must stay alive as long as the finder and must not be empty.
    SubstringFinder(QStringView needle, Qt::CaseSensitivity cs) : needle_(needle), cs_(cs) {
        if (usesMatcher()) matcher_.emplace(needle, cs);
    }

    // The index of the first match at or after `from`, or -1.
    qsizetype indexIn(QStringView hay, qsizetype from) const {
        if (needle_.size() == 1) return hay.indexOf(needle_[0], from, cs_);  // Qt's vector scan
        if (cs_ == Qt::CaseSensitive && needle_.size() <= ScannedNeedle) {
            if (from < 0 || from > hay.size()) return -1;
            return scanNeedle(unitsOf(hay), from, hay.size(), unitsOf(needle_), needle_.size());
        }
        if (needle_.size() <= ShortNeedle) return hay.indexOf(needle_, from, cs_);  // a rolling hash, no table
        return matcher_->indexIn(hay, from);
    }

private:
    // Exact needles up to this length are found by a vector scan for their first and
    // last units: a candidate costs at most this many compares, so the scan stays linear.
    static constexpr qsizetype ScannedNeedle = 32;
    static constexpr qsizetype ShortNeedle = 5;
    bool usesMatcher() const {
        return needle_.size() > ShortNeedle && !(cs_ == Qt::CaseSensitive && needle_.size() <= ScannedNeedle);
    }
    QStringView needle_;
    Qt::CaseSensitivity cs_;
    std::optional<QStringMatcher> matcher_;  // only where it is used: its table costs to build
};

}  // namespace orvel::detail
