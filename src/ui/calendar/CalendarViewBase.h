// What the calendar screen's views share: the calendar contexts (which view, and where a change
// came from), the base of the four views with the operations the calendar screen sends every view,
// the delegate through which a view reports a date the user picked, and the protocols through which
// the day and multi-day grids ask their owner for dates and items, tell it of swipes, learn the
// meeting request a message shows, and ask it to show an event.
//
// The calendar screen (CalendarViewController) creates each view once, sets itself as the view's
// calendarViewController and dateSelectionDelegate, and either refreshes it at once or marks it
// pending (hasPendingRefresh) until it is shown again. Only the calendar screen changes what the
// views read of it. Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "platform/foundation/Date.h"
#include "platform/ui/ViewController.h"

#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

namespace fnd {
class DateFormatter;
}

class CalendarViewController;

namespace ui {
class View;
}

// A calendar view, and the trigger of a change. CalendarContextNone is never a current view: as a
// trigger it means the change came from outside the four views (start-up, a notification, the
// Today button, new device-calendar events).
enum CalendarContext : qint64 {
    CalendarContextDay = 0,
    CalendarContextWeek = 1,
    CalendarContextMonth = 2,
    CalendarContextAgenda = 3,
    CalendarContextNone = 4,
};

// Whether the value names one of the four views.
inline bool isCalendarViewContext(qint64 context) {
    return context >= CalendarContextDay && context <= CalendarContextAgenda;
}

// Posted (no sender) when the week-number setting changed; the calendar screen tells the month and
// week views.
inline constexpr auto kCalendarWeekNumberSettingChangedNotification = u"CalendarWeekNumberSettingChanged";

// Digits shown in the calendar views: Eastern Arabic when the user's language is Arabic.
QString calendarDigits(const QString& text);

// This thread's formatter of the short time style ("7:00 AM") in the current locale and the system
// time zone: one per locale and zone, kept (making an ICU formatter costs as much as a few dozen
// formats with it). Not to be changed.
const fnd::DateFormatter& shortTimeFormatter();

// A date the user picked in a view, with the view's context as the trigger.
class CalendarDateSelectionDelegate {
public:
    virtual ~CalendarDateSelectionDelegate() = default;
    // A missing date means now.
    virtual void setSelectedDateWithTriggeringContext(std::optional<fnd::Date> date,
                                                      CalendarContext context) = 0;
};

// Asked to show an event (a tapped tile, a chosen row) and told when the details screen closes.
// Both are optional: the defaults do nothing.
class EventDetailsDisplayDelegate {
public:
    virtual ~EventDetailsDisplayDelegate() = default;
    // `presenting` is the view that shows the item (a tile), or null.
    virtual void displayCalendarItemWhileTheViewPresentingCalendarItemIs(const CalendarItemPtr& /*item*/,
                                                                         ui::View* /*presenting*/) {}
    virtual void closeEventDetails() {}
};

// What a grid of days asks of its owner.
class CalendarWeekDaysCollectionDataSource {
public:
    virtual ~CalendarWeekDaysCollectionDataSource() = default;
    // The dates shown, one per content day (none: the multi-day view's answer).
    virtual std::vector<fnd::Date> presentedDates() = 0;
    virtual std::optional<fnd::Date> selectedDate() = 0;
    // A date the grid has moved to.
    virtual void selectedDateUpdatedTo(fnd::Date date) = 0;
    // The item the day view scrolls to, or null.
    virtual CalendarItemPtr firstNonAllDayNonMultiDayMeetingOnCurrentlySelectedDate() = 0;
    // Optional: the items of the presented dates (nothing: not answered).
    virtual std::optional<CalendarItem::Items> allCalendarItems() { return std::nullopt; }
    // The items of a range (every page of the week strip asks).
    virtual CalendarItem::Items calendarItemsFromDateToDate(fnd::Date /*from*/, fnd::Date /*to*/) {
        return {};
    }
};

// Swipes of the day tiles collection: the previous or next day.
class CalendarWeekDaysCollectionViewDelegate {
public:
    virtual ~CalendarWeekDaysCollectionViewDelegate() = default;
    virtual void showPreviousDaysCollection() = 0;
    virtual void showNextDaysCollection() = 0;
};

// The meeting request a message view shows around its day (none in the calendar).
class CalendarDayViewEventConflictProtocol {
public:
    virtual ~CalendarDayViewEventConflictProtocol() = default;
    virtual QString meetingRequestItemUid() = 0;
    virtual quint64 meetingInviteStatus() = 0;
};

// The base of the four views. A view overrides what the calendar screen sends it; an operation a
// view leaves to the base is logged as an error and does nothing.
class CalendarBaseViewController : public ui::ViewController {
public:
    // Pending from the start: the view refreshes before it is first shown.
    CalendarBaseViewController();

    std::shared_ptr<CalendarDateSelectionDelegate> dateSelectionDelegate() const {
        return dateSelectionDelegate_.lock();
    }
    void setDateSelectionDelegate(std::weak_ptr<CalendarDateSelectionDelegate> delegate) {
        dateSelectionDelegate_ = std::move(delegate);
    }
    std::shared_ptr<CalendarViewController> calendarViewController() const {
        return calendarViewController_.lock();
    }
    void setCalendarViewController(std::weak_ptr<CalendarViewController> controller) {
        calendarViewController_ = std::move(controller);
    }
    bool hasPendingRefresh() const { return hasPendingRefresh_; }
    void setHasPendingRefresh(bool pending) { hasPendingRefresh_ = pending; }

    // Sent by the calendar screen: to the current view at once, to the others on their next showing.
    virtual void refreshCalendarWithSelectedDateDateSourceUpdated(fnd::Date date, bool dataSourceUpdated);
    // Sent to the month and week views when the week-number setting changed.
    virtual void onWeekNumberSettingChanged();
    // Sent to the week view after every view switch.
    virtual void onCalendarContextUpdatedTo(CalendarContext context);

protected:
    // For a view whose creation does not go through the base's (the day view): not pending.
    struct NotPending {};
    explicit CalendarBaseViewController(NotPending);
    // Tells the date-selection delegate (when there is one).
    void reportSelectedDate(std::optional<fnd::Date> date, CalendarContext context);

private:
    std::weak_ptr<CalendarDateSelectionDelegate> dateSelectionDelegate_;
    std::weak_ptr<CalendarViewController> calendarViewController_;
    bool hasPendingRefresh_ = true;
};
