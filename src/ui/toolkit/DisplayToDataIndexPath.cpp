/*
 * Maps between the rows a list displays and the rows of its data when some data rows are hidden.
 * The hidden rows are kept in `holes_` as ranges of data rows in ascending order, and ranges that
 * come to touch are joined when a row is hidden or deleted. Display rows are numbered without the
 * hidden ones, so converting adds or subtracts hole lengths.
 */
#include "ui/toolkit/DisplayToDataIndexPath.h"

#include <algorithm>

// Cuts [3, 7) at 5 into [3, 5), kept here, and [6, 7), returned. The end is read first because
// shrinking `length_` changes it.
std::optional<RangeObject> RangeObject::removeLocation(qsizetype row) {
    if (!locationInRange(row))
        return std::nullopt;
    const qsizetype end = exclusiveEnd();
    length_ = row - location_;
    return RangeObject(row + 1, end - row);
}

qsizetype DisplayToDataIndexPath::indexOfHoleAtOrAfter(qsizetype row) const {
    // A hole lies wholly before the row when the one-row probe (row, 1) neither touches its first
    // or last row nor ends before its end; empty holes at the row count as touching it.
    const auto before = [row](const RangeObject& hole) {
        const qsizetype probeEnd = row + 1;
        if (probeEnd == hole.exclusiveEnd() || probeEnd - hole.location() == 1 ||
            hole.exclusiveEnd() - row == 1)
            return false;
        return probeEnd > hole.exclusiveEnd();
    };
    // The binary search relies on the holes being sorted; the result equals their number when none
    // qualifies.
    return std::partition_point(holes_.begin(), holes_.end(), before) - holes_.begin();
}

qsizetype DisplayToDataIndexPath::dataRowForDisplayRow(qsizetype row) const {
    qsizetype data = row;
    for (const RangeObject& hole : holes_) {
        // `data` grows while it is compared, so a hole reached only by skipping earlier ones
        // counts too. With holes [2, 4) and [5, 6), display row 3 becomes 5, then 6.
        if (hole.location() > data)
            break;
        data += hole.length();
    }
    return data;
}

fnd::IndexPath
DisplayToDataIndexPath::dataIndexPathFromDisplayIndexPath(const fnd::IndexPath& display) const {
    return {display.section, dataRowForDisplayRow(display.row)};
}

fnd::IndexPath DisplayToDataIndexPath::displayIndexPathFromDataIndexPath(const fnd::IndexPath& data) const {
    qsizetype row = data.row;
    // The test uses the unchanged data row, not the shrinking result: with holes [2, 4) and [5,
    // 6), data row 6 gives 6 - 2 - 1 = 3.
    for (const RangeObject& hole : holes_)
        if (hole.exclusiveEnd() <= data.row)
            row -= hole.length();
    return {data.section, row};
}

void DisplayToDataIndexPath::addHoleForDisplayIndexPath(const fnd::IndexPath& display) {
    ++holeCount_;
    const qsizetype x = dataRowForDisplayRow(display.row);
    const qsizetype i = indexOfHoleAtOrAfter(x);
    const bool hasNext = i < qsizetype(holes_.size());
    if (i > 0 && holes_[i - 1].exclusiveEnd() == x) {
        RangeObject& previous = holes_[i - 1];
        previous.setLength(previous.length() + 1);
        // The hidden row may close the gap to the next hole: hiding data row 4 between [2, 4) and
        // [5, 6) leaves one hole, [2, 6).
        if (hasNext && holes_[i].location() == x + 1) {
            previous.setLength(previous.length() + holes_[i].length());
            holes_.erase(holes_.begin() + i);
        }
    } else if (hasNext && holes_[i].location() == x + 1) {
        holes_[i].setLocation(x);
        holes_[i].setLength(holes_[i].length() + 1);
    } else {
        holes_.insert(holes_.begin() + i, RangeObject(x, 1));
    }
}

void DisplayToDataIndexPath::addDataIndexPath(const fnd::IndexPath& data) {
    const qsizetype r = data.row;
    qsizetype i = indexOfHoleAtOrAfter(r);
    if (i >= qsizetype(holes_.size()))
        return;
    qsizetype shiftFrom = i;
    if (holes_[i].locationInRange(r)) {
        auto rest = holes_[i].removeLocation(r);
        holes_.insert(holes_.begin() + i + 1, *rest);
        shiftFrom = i + 2;
    }
    // Holes after the inserted row move up by one: inserting at 5 turns [8, 9) into [9, 10).
    for (qsizetype k = shiftFrom; k < qsizetype(holes_.size()); ++k)
        holes_[k].setLocation(holes_[k].location() + 1);
}

void DisplayToDataIndexPath::deleteDataIndexPath(const fnd::IndexPath& data) {
    const qsizetype r = data.row;
    qsizetype i = indexOfHoleAtOrAfter(r);
    if (i >= qsizetype(holes_.size()))
        return;
    if (holes_[i].locationInRange(r)) {
        holes_[i].setLength(holes_[i].length() - 1);
        ++i;
    }
    for (qsizetype k = i; k < qsizetype(holes_.size()); ++k)
        holes_[k].setLocation(holes_[k].location() - 1);
    // Deleting the only visible row between two holes makes them touch: deleting 4 between [2, 4)
    // and [5, 6) moves the second to [4, 5), and both join as [2, 5).
    if (i > 0 && i < qsizetype(holes_.size()) && holes_[i - 1].exclusiveEnd() == holes_[i].location()) {
        holes_[i - 1].setLength(holes_[i - 1].length() + holes_[i].length());
        holes_.erase(holes_.begin() + i);
    }
}
