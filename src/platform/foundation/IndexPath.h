// A position in a sectioned list: the section and the row within it.
#pragma once

#include <QtCore/QtGlobal>

namespace fnd {

struct IndexPath {
    qsizetype section = 0;
    qsizetype row = 0;

    static constexpr IndexPath forRowInSection(qsizetype row, qsizetype section) { return {section, row}; }

    constexpr bool operator==(const IndexPath&) const = default;
};

} // namespace fnd
