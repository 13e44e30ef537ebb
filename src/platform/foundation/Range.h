// A range of UTF-16 code units in a text: where it starts and how many units it spans.
//
// Searches that find nothing answer {kNotFound, 0}, as do capture groups that took no part in a match.
#pragma once

#include <QtCore/QtGlobal>
#include <limits>

namespace fnd {

inline constexpr qsizetype kNotFound = std::numeric_limits<qsizetype>::max();

struct Range {
    qsizetype location = kNotFound;
    qsizetype length = 0;

    static constexpr Range notFound() { return {}; }

    constexpr bool isFound() const { return location != kNotFound; }
    // One past the last unit.
    constexpr qsizetype end() const { return location + length; }

    constexpr bool operator==(const Range&) const = default;

    // This range limited to a text of `size` units; one starting past the end becomes the empty
    // range at the end.
    constexpr Range clampedTo(qsizetype size) const {
        const qsizetype start = location < 0 ? 0 : (location > size ? size : location);
        const qsizetype rest = size - start;
        return {start, length < 0 ? 0 : (length > rest ? rest : length)};
    }
};

} // namespace fnd
