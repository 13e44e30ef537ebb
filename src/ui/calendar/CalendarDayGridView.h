// One calendar day as a vertical time grid: 25 hour lines from 00:00 to 24:00, a line at the current
// time, and one tile (CalendarDayTileView) for every timed item of the day, placed by start time
// and length and set side by side where items overlap. All-day items get no tile here: the hosts
// show them in their all-day strips.
//
// The overlap layout (calculateIndexAndColumnForEvents) takes the events in the order given, which
// must be ascending by start (the calendar screen hands the day's items sorted by start, then by end
// descending): a group is a maximal run of transitively overlapping events; each event takes the
// lowest column free when it starts (an event ending exactly when another starts does not overlap
// it), and every member of a group gets the group's column count, so all are equally wide. The
// columns are not limited in number.
//
// Tiles are tied to their items by the object, never by uid: a device-calendar copy shares the uid
// of the account's event. The host makes the grid, gives it the day's items, sets its frame (1440 ×
// the minute height + 36 points high in the day view) and moves the current-time line; the grid takes
// no touches itself. Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "platform/foundation/Date.h"
#include "platform/ui/View.h"
#include "ui/calendar/CalendarEventDrawing.h"
#include "ui/calendar/CalendarViewBase.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class CalendarDayTileView;

// One timed item as the overlap layout sees it.
struct CalendarEvent {
    fnd::Date startDate;
    fnd::Date endDate;
    // The column, from 0 at the left.
    qint64 indexOfCurrentEventInConflictingEvents = 0;
    // The number of columns of the event's overlap group.
    qint64 maxConflictingEvents = 0;
};

class CalendarDayGridView : public ui::View {
public:
    CalendarDayGridView(std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate,
                        std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate,
                        CalendarContext calendarContext, CalendarEventDrawing drawing);

    // The items of the date's day (from the host's list, in its order) become the presented items, and
    // the tiles are made again.
    void resetPresentedCalendarItemsForDateUsingCalendarItems(fnd::Date date,
                                                              const CalendarItem::Items& items);
    void repopulateTilesWithPresentedCalendarItems();
    void removeAllEventTiles();
    // The tile of the item (the same object), or null.
    CalendarDayTileView* eventTilePresentingCalendarItem(const CalendarItemPtr& item) const;
    // The first tile whose item has the uid, or null (for hosts that look up an item's tile).
    CalendarDayTileView* viewPresentingCalendarItemWithUid(const QString& uid) const;

    // The overlap layout: the same events in the same order with their columns and column counts.
    static std::vector<CalendarEvent> calculateIndexAndColumnForEvents(std::vector<CalendarEvent> events);

    void layoutSubviews() override;
    void layoutTimeLines();
    void layoutDayTiles();

    // Solid when the date is today, dotted otherwise.
    void manageCurrentTimeMarkerBackgroundForDate(fnd::Date date);
    // Hidden unless in the week of today; solid on today, dotted otherwise.
    void
    manageCurrentTimeMarkerSubViewLineWhilePresentedDayIsTodayPresentedDayIsInWeekOfToday(bool isToday,
                                                                                          bool inWeekOfToday);
    void layoutCurrentTimeMarkerSubViewLineToY(double y);
    void layoutCurrentTimeMarkerSubViewLineToYWhileHidden(double y, bool hidden);
    // The minute height read again; every tile rescales.
    void scaleDynamicType();

    std::optional<fnd::Date> presentedDate() const { return presentedDate_; }
    const CalendarItem::Items& presentedCalendarItems() const { return presentedCalendarItems_; }
    const std::vector<std::shared_ptr<CalendarDayTileView>>& presentedTiles() const {
        return presentedTiles_;
    }
    ui::View* currentTimeMarkerSubViewLine();
    const std::array<std::shared_ptr<ui::View>, 25>& hourlyHorizontalLines() const {
        return hourlyHorizontalLines_;
    }
    double heightPresentingAMinute() const { return heightPresentingAMinute_; }
    double separatorLineThickness() const { return separatorLineThickness_; }
    CalendarContext calendarContext() const { return calendarContext_; }

private:
    void addTimeLines();

    std::array<std::shared_ptr<ui::View>, 25> hourlyHorizontalLines_;
    std::optional<fnd::Date> presentedDate_;
    std::shared_ptr<ui::View> currentTimeMarkerSubViewLine_;
    double heightPresentingAMinute_ = 1;
    CalendarItem::Items presentedCalendarItems_;
    std::vector<std::shared_ptr<CalendarDayTileView>> presentedTiles_;
    std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate_;
    std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate_;
    CalendarEventDrawing drawing_;
    double separatorLineThickness_ = 1;
    CalendarContext calendarContext_;
};
