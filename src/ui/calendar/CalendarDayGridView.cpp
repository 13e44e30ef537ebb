/*
 * Draws one day as a vertical time scale: hour lines, a tile for each timed event and a line for
 * the current time. Setting a date filters the events to that day, rebuilds the tiles and requests
 * a layout, and the layout pass then works out columns and frames. All vertical positions are
 * minutes multiplied by heightPresentingAMinute_, so lines and tiles stay aligned only while they
 * share that value. Tiles are found again by item pointer, so presentedCalendarItems_ and
 * presentedTiles_ must be renewed together.
 */
#include "ui/calendar/CalendarDayGridView.h"

#include "logging/TvnLog.h"
#include "platform/ui/Screen.h"
#include "ui/calendar/CalendarDayTileView.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/RTLSupport.h"
#include "util/CalendarSharedCalendar.h"
#include "util/DateDovoAdditions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSecondsInDay = 86400;

// The lowest column not taken.
size_t firstFreeColumn(const std::vector<bool>& taken) {
    // When every column is taken, find returns the end and the result equals the size, which tells
    // the caller to append a column. {true, false, true} gives 1; {true, true} gives 2.
    const auto free = std::find(taken.begin(), taken.end(), false);
    return size_t(free - taken.begin());
}

int minutesOfDay(fnd::Date date) {
    return DateDovoAdditions::minutesSinceMidnight(date);
}

} // namespace

CalendarDayGridView::CalendarDayGridView(
    std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate,
    std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate, CalendarContext calendarContext,
    CalendarEventDrawing drawing)
    : eventDetailsDisplayDelegate_(std::move(eventDetailsDisplayDelegate))
    , dayViewEventConflictDelegate_(std::move(dayViewEventConflictDelegate))
    , drawing_(std::move(drawing))
    , separatorLineThickness_(1.0 / ui::Screen::mainScreen().scale())
    , calendarContext_(calendarContext) {
    // The separator thickness set above is one device pixel: 0.5 points at scale 2. The hour lines
    // are added now, before tiles exist, so tiles added later lie over them.
    setBackgroundColor(Qt::transparent);
    heightPresentingAMinute_ = FontDynamicType::heightPresentingAMinuteInCalendar();
    addTimeLines();
}

void CalendarDayGridView::addTimeLines() {
    for (auto& line : hourlyHorizontalLines_) {
        line = std::make_shared<ui::View>();
        line->setBackgroundColor(ColorUtils::dayViewHourlyTimeLineColor());
        // Lines take no touches, so they do not get in the way of what lies around them.
        line->setUserInteractionEnabled(false);
        addSubview(line);
    }
}

ui::View* CalendarDayGridView::currentTimeMarkerSubViewLine() {
    // Created on first use; the methods that colour, hide or move the marker all go through here,
    // while layoutSubviews tests the member so as not to create it.
    if (!currentTimeMarkerSubViewLine_) {
        currentTimeMarkerSubViewLine_ = std::make_shared<ui::View>();
        currentTimeMarkerSubViewLine_->setBackgroundColor(ColorUtils::AppPrimaryActionColor());
        currentTimeMarkerSubViewLine_->setUserInteractionEnabled(false);
        addSubview(currentTimeMarkerSubViewLine_);
    }
    return currentTimeMarkerSubViewLine_.get();
}

void CalendarDayGridView::resetPresentedCalendarItemsForDateUsingCalendarItems(
    fnd::Date date, const CalendarItem::Items& items) {
    // If a day boundary cannot be computed, the given date itself serves as that end of the range.
    const fnd::Date from = DateDovoAdditions::dateByMovingBeginningOfDayInLocalCalendar(date).value_or(date);
    const fnd::Date to = DateDovoAdditions::dateByMovingToEndOfDayInLocalCalendar(date).value_or(date);
    presentedCalendarItems_.clear();
    CalendarItem::copyCalendarItemsFromSourceContainerToDestinationContainerFromDateToDate(
        &items, &presentedCalendarItems_, from, to);
    // Must be set before the layout runs, as layoutDayTiles places nothing without a date.
    presentedDate_ = date;
    manageCurrentTimeMarkerBackgroundForDate(date);
    repopulateTilesWithPresentedCalendarItems();
    setNeedsLayout();
}

void CalendarDayGridView::removeAllEventTiles() {
    // Each tile is taken out of the view tree before the list is cleared; clearing alone would
    // leave old tiles on screen with no way to reach them.
    for (const auto& tile : presentedTiles_)
        tile->removeFromSuperview();
    presentedTiles_.clear();
}

void CalendarDayGridView::repopulateTilesWithPresentedCalendarItems() {
    removeAllEventTiles();
    for (const auto& item : presentedCalendarItems_) {
        // All-day events have no place on the time scale. layoutDayTiles skips them too, and the
        // two tests must agree for each laid-out event to have a tile.
        if (item->isAllDayEventValue())
            continue;
        // The tile starts with an empty frame and keeps the same item pointer that layout later
        // uses to find it. An event without a start or end gets a tile but is never given a frame.
        auto tile =
            std::make_shared<CalendarDayTileView>(QRectF(), item, dayViewEventConflictDelegate_,
                                                  eventDetailsDisplayDelegate_, calendarContext_, drawing_);
        presentedTiles_.push_back(tile);
        addSubview(tile);
    }
}

CalendarDayTileView* CalendarDayGridView::eventTilePresentingCalendarItem(const CalendarItemPtr& item) const {
    for (const auto& tile : presentedTiles_)
        if (tile->calendarItem() == item)
            return tile.get();
    return nullptr;
}

CalendarDayTileView* CalendarDayGridView::viewPresentingCalendarItemWithUid(const QString& uid) const {
    for (const auto& tile : presentedTiles_)
        if (tile->calendarItem() && tile->calendarItem()->uid() == uid)
            return tile.get();
    return nullptr;
}

// Gives overlapping events side-by-side columns in one pass, and expects them ordered by start.
// For 9-11, 9:30-10 and 10-12 the columns are 0, 1 and 1: the third reuses the column freed at 10,
// and all three get a width of two columns. An event at 12 then starts a new group. Order and
// count of the input are kept, which layoutDayTiles relies on to pair results with items.
std::vector<CalendarEvent>
CalendarDayGridView::calculateIndexAndColumnForEvents(std::vector<CalendarEvent> events) {
    std::vector<size_t> active; // indexes into events
    std::vector<size_t> group;
    std::vector<bool> taken;
    qint64 groupColumns = 0;
    const auto closeGroup = [&] {
        // The column count is known only once the whole group has been seen, so it is written back
        // to all members here, including those that ended earlier.
        for (const size_t member : group)
            events[member].maxConflictingEvents = groupColumns;
        group.clear();
        taken.clear();
        groupColumns = 0;
    };
    for (size_t i = 0; i < events.size(); ++i) {
        CalendarEvent& event = events[i];
        // Events ending at or before this one starts are done; their columns are free again.
        std::erase_if(active, [&](size_t a) {
            if (events[a].endDate > event.startDate)
                return false;
            taken[size_t(events[a].indexOfCurrentEventInConflictingEvents)] = false;
            return true;
        });
        // Nothing overlaps this event any more, so a chain of overlaps has ended and column
        // numbering restarts at 0.
        if (active.empty())
            closeGroup();
        const size_t column = firstFreeColumn(taken);
        if (column == taken.size())
            taken.push_back(true);
        else
            taken[column] = true;
        event.indexOfCurrentEventInConflictingEvents = qint64(column);
        active.push_back(i);
        group.push_back(i);
        // The widest moment of the group. A column is appended only when all existing ones are in
        // use, so each column index stays below this number.
        groupColumns = std::max(groupColumns, qint64(active.size()));
    }
    // The last group has no following event to close it; without this call its members would miss
    // their column count.
    closeGroup();
    return events;
}

void CalendarDayGridView::layoutSubviews() {
    // The marker is raised last, because tiles added after it would otherwise cover it.
    layoutTimeLines();
    layoutDayTiles();
    if (currentTimeMarkerSubViewLine_)
        bringSubviewToFront(currentTimeMarkerSubViewLine_.get());
}

void CalendarDayGridView::layoutTimeLines() {
    const double m = heightPresentingAMinute_;
    for (size_t k = 0; k < hourlyHorizontalLines_.size(); ++k)
        hourlyHorizontalLines_[k]->setFrame(
            QRectF(0, double(k) * 60 * m, bounds().width(), separatorLineThickness_));
}

void CalendarDayGridView::layoutDayTiles() {
    if (!presentedDate_)
        return;
    const double width = bounds().width();
    const double m = heightPresentingAMinute_;
    const fnd::Date d0 = DateDovoAdditions::dateByMovingBeginningOfDayInLocalCalendar(*presentedDate_)
                             .value_or(*presentedDate_);
    const fnd::Date d1 = d0.addingTimeInterval(kSecondsInDay);
    CalendarItem::Items timed;
    std::vector<CalendarEvent> events;
    for (const auto& item : presentedCalendarItems_) {
        if (item->isAllDayEventValue() || !item->start() || !item->end())
            continue;
        timed.push_back(item);
        // Filled in step with the list of items, so that index i means the same event in both.
        events.push_back({*item->start(), *item->end()});
    }
    const std::vector<CalendarEvent> placed = calculateIndexAndColumnForEvents(events);
    if (placed.size() != timed.size())
        TVN_LOG(TVNLOG_ERROR, u"Some events are missed, will not be shown in day grid view.");
    for (size_t i = 0; i < std::min(placed.size(), timed.size()); ++i) {
        const fnd::Date s = placed[i].startDate;
        const fnd::Date e = placed[i].endDate;
        int top = 0;
        double seconds = 0;
        // An event within one day starts at its own minute. One that crosses midnight is cut to
        // the presented day: 22:00 to 02:00 runs from minute 1320 for 7200 seconds on the first
        // day, and from the top for 7200 seconds on the second.
        if (DateDovoAdditions::representsSameDayAsDate(s, e)) {
            top = minutesOfDay(s);
            seconds = e.timeIntervalSinceDate(s);
        } else if (s <= d0 && e >= d1) {
            seconds = kSecondsInDay;
        } else if (e >= d1) {
            top = minutesOfDay(s);
            seconds = d1.timeIntervalSinceDate(s);
        } else if (s >= d0) {
            seconds = 0;
        } else {
            seconds = e.timeIntervalSinceDate(d0);
        }
        // Part minutes are dropped. Short events are raised to the height of 30 minutes, and 2
        // points are then taken off: at 1 point a minute, a 10-minute event becomes 30 and then 28
        // high.
        const qint64 minutes = qint64(std::trunc(seconds)) / 60;
        double height = double(minutes) * m;
        if (height < 30 * m)
            height = 30 * m;
        height -= 2;
        // At least one column, so the width is never divided by zero.
        const double columns = double(std::max<qint64>(1, placed[i].maxConflictingEvents));
        const double tileWidth = width / columns;
        // With width 300 and 3 columns, column 0 stands at 0, or at 300 - 0 - 100 = 200 when
        // mirrored.
        double x = width / columns * double(placed[i].indexOfCurrentEventInConflictingEvents);
        // Right to left the first column stands at the right.
        if (DeviceRTLSupport::layoutDirectionNeedRTL())
            x = width - x - tileWidth;
        // Moves the tile just below the hour line, so that the line stays visible above it.
        const double y = double(top) * m + separatorLineThickness_ + 0.5;
        if (CalendarDayTileView* tile = eventTilePresentingCalendarItem(timed[i]))
            tile->setFrame(QRectF(x, y, tileWidth, height));
    }
}

void CalendarDayGridView::manageCurrentTimeMarkerBackgroundForDate(fnd::Date date) {
    // Solid for today and dashed for other days. The colour and the brush replace each other, so
    // both cases have to set one.
    if (DateDovoAdditions::representsSameDayAsDate(date, fnd::Date::now()))
        currentTimeMarkerSubViewLine()->setBackgroundColor(ColorUtils::AppPrimaryActionColor());
    else
        currentTimeMarkerSubViewLine()->setBackgroundBrush(ColorUtils::dashedLinePrimaryActionColor());
}

void CalendarDayGridView::
    manageCurrentTimeMarkerSubViewLineWhilePresentedDayIsTodayPresentedDayIsInWeekOfToday(
        bool isToday, bool inWeekOfToday) {
    ui::View* line = currentTimeMarkerSubViewLine();
    // The marker appears only in the week that contains today; within it, the other days get the
    // dashed form.
    line->setHidden(!inWeekOfToday);
    if (isToday)
        line->setBackgroundColor(ColorUtils::AppPrimaryActionColor());
    else
        line->setBackgroundBrush(ColorUtils::dashedLinePrimaryActionColor());
}

void CalendarDayGridView::layoutCurrentTimeMarkerSubViewLineToY(double y) {
    ui::View* line = currentTimeMarkerSubViewLine();
    // The caller supplies y in this view's coordinates; only the width and thickness are decided
    // here.
    line->setFrame(QRectF(0, y, bounds().width(), separatorLineThickness_));
    bringSubviewToFront(line);
}

void CalendarDayGridView::layoutCurrentTimeMarkerSubViewLineToYWhileHidden(double y, bool hidden) {
    currentTimeMarkerSubViewLine()->setHidden(hidden);
    layoutCurrentTimeMarkerSubViewLineToY(y);
}

void CalendarDayGridView::scaleDynamicType() {
    // Tiles rescale their own text here, while lines and frames take up the new minute height in
    // layoutSubviews.
    heightPresentingAMinute_ = FontDynamicType::heightPresentingAMinuteInCalendar();
    for (const auto& tile : presentedTiles_)
        tile->scaleDynamicType();
}
