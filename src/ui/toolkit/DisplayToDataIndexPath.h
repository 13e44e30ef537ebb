// Rows of a list that shows fewer rows than its data holds: the hidden data rows (holes) of one
// section as sorted, non-overlapping row ranges, merged when they touch, and the translations
// between display rows and data rows. Only the row of an index path is mapped; the section passes
// through. Main thread, no locking.
#pragma once

#include "platform/foundation/IndexPath.h"

#include <QtCore/QtGlobal>
#include <optional>
#include <vector>

// A run of rows [location, location + length).
class RangeObject {
public:
    RangeObject() = default;
    RangeObject(qsizetype location, qsizetype length)
        : location_(location)
        , length_(length) {}

    qsizetype location() const { return location_; }
    void setLocation(qsizetype location) { location_ = location; }
    qsizetype length() const { return length_; }
    void setLength(qsizetype length) { length_ = length; }
    qsizetype exclusiveEnd() const { return location_ + length_; }
    bool locationInRange(qsizetype row) const { return location_ <= row && row < exclusiveEnd(); }
    // Cuts the range at `row` (kept: [location, row)) and returns the rest shifted one row later,
    // as an inserted row would push it; nothing when the row lies outside.
    std::optional<RangeObject> removeLocation(qsizetype row);

    bool operator==(const RangeObject&) const = default;

private:
    qsizetype location_ = 0;
    qsizetype length_ = 0;
};

class DisplayToDataIndexPath {
public:
    // Hides the data row shown at this display row.
    void addHoleForDisplayIndexPath(const fnd::IndexPath& displayIndexPath);
    // A data row was inserted / deleted at this row.
    void addDataIndexPath(const fnd::IndexPath& dataIndexPath);
    void deleteDataIndexPath(const fnd::IndexPath& dataIndexPath);

    fnd::IndexPath dataIndexPathFromDisplayIndexPath(const fnd::IndexPath& displayIndexPath) const;
    fnd::IndexPath displayIndexPathFromDataIndexPath(const fnd::IndexPath& dataIndexPath) const;

    const std::vector<RangeObject>& holes() const { return holes_; }
    qsizetype holeCount() const { return holeCount_; }

private:
    // The number of holes lying wholly before the row (the index of the first hole that does not).
    qsizetype indexOfHoleAtOrAfter(qsizetype row) const;
    qsizetype dataRowForDisplayRow(qsizetype row) const;

    std::vector<RangeObject> holes_;
    qsizetype holeCount_ = 0;
};
