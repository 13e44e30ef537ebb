// The day view of the calendar: one date through the tile collection, the previous or next day on a
// swipe, the event details screen for a tapped item (pushed on the phone; on the tablet in a pane
// beside the day, which shows the day's first event, or "No Events" for an empty day).
//
// It holds no calendar data of its own: every item and the selected date come from its delegate.
// Two callers use it: the calendar screen (made with the default construction: swiping on), and a
// message view that shows the day around a meeting request (the custom day view: swiping off, its
// own context, the request's uid in messageMeetingRequestUid so that its tile stands out; details are
// pushed on every device and tiles show no selected look).
//
// Refreshes slide in from the right when the new date is later than the one shown, from the left
// when earlier, and change in place for the same date (on the tablet the shown event stays when it
// is still on that day). An item that is gone from the store opens nothing. Main thread only.
#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "ui/calendar/CalendarScreens.h"
#include "ui/calendar/CalendarServices.h"
#include "ui/calendar/CalendarViewBase.h"

#include <functional>
#include <memory>
#include <optional>

class AppNavigationController;
class CalendarDayTilesCollectionViewController;
class DynamicTypeLabel;

// What the day view asks of its owner (the calendar screen or a message view).
class CalendarDayViewControllerDelegate {
public:
    virtual ~CalendarDayViewControllerDelegate() = default;
    // The selected day's items, by start ascending, then end descending.
    virtual CalendarItem::Items currentlySelectedDayCalendarItems() = 0;
    // 00:00 of the day in the calendar; the meeting's start in a message view.
    virtual std::optional<fnd::Date> currentlySelectedDate() = 0;
    // Optional: an item was deleted from the details screen; the day view moved to another date.
    virtual void didRemoveCalendarItem(const CalendarItemPtr& /*item*/) {}
    virtual void didSelectDate(fnd::Date /*date*/) {}
};

class CalendarDayViewController : public CalendarBaseViewController,
                                  public CalendarWeekDaysCollectionViewDelegate,
                                  public CalendarWeekDaysCollectionDataSource,
                                  public EventDetailsDisplayDelegate,
                                  public CalendarDayViewEventConflictProtocol {
public:
    using ClosedCallback = std::function<void()>;

    // The calendar's day view: no context of its own, swiping on, no callback. The services (never
    // null) give the store, the overlay's themes and the details screen.
    explicit CalendarDayViewController(std::shared_ptr<const CalendarServices> services);
    // `swipeEnabled` NO makes the custom day view.
    CalendarDayViewController(store::ManagedObjectContextPtr managedObjectContext, bool swipeEnabled,
                              ClosedCallback onViewControllerClosedCallback,
                              std::shared_ptr<const CalendarServices> services);

    std::shared_ptr<CalendarDayViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CalendarDayViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const store::ManagedObjectContextPtr& managedObjectContext() const { return managedObjectContext_; }
    bool isSwipeEnabled() const { return swipeEnabled_; }
    bool isShowingCustomDayView() const { return !swipeEnabled_; }
    const QString& messageMeetingRequestUid() const { return messageMeetingRequestUid_; }
    void setMessageMeetingRequestUid(const QString& uid) { messageMeetingRequestUid_ = uid; }
    quint64 messageMeetingRequestStatus() const { return messageMeetingRequestStatus_; }
    void setMessageMeetingRequestStatus(quint64 status) { messageMeetingRequestStatus_ = status; }

    // ---- from the callers
    void refreshCalendarWithSelectedDateDateSourceUpdated(fnd::Date date, bool dataSourceUpdated) override;
    void displayCalendarItemWhileTheViewPresentingCalendarItemIs(const CalendarItemPtr& item,
                                                                 ui::View* presenting) override;
    void closeEventDetails() override {}
    void onClose() override;

    // ---- to the tile collection and the tiles
    std::vector<fnd::Date> presentedDates() override;
    std::optional<fnd::Date> selectedDate() override;
    void selectedDateUpdatedTo(fnd::Date) override {}
    CalendarItemPtr firstNonAllDayNonMultiDayMeetingOnCurrentlySelectedDate() override;
    std::optional<CalendarItem::Items> allCalendarItems() override;
    void showPreviousDaysCollection() override;
    void showNextDaysCollection() override;
    QString meetingRequestItemUid() override { return messageMeetingRequestUid_; }
    quint64 meetingInviteStatus() override { return messageMeetingRequestStatus_; }

    // The first item that is all-day or does not start before the selected date; else the last item;
    // null for an empty day (custom day view: the request's item).
    CalendarItemPtr firstMeetingOnCurrentlySelectedDate();
    void showCurrentlySelectedDate();
    // The tablet's details pane: 34 % of the width in landscape, else 50 %.
    double widthForEventDetailsView() const;

    // ---- what hosts and tests read
    const std::shared_ptr<CalendarDayTilesCollectionViewController>& tileCollectionViewController();
    const std::shared_ptr<EventDetailsScreen>& eventDetailsViewController() const { return eventDetails_; }
    ui::View* noEventsViewiPad() const { return noEventsView_.get(); }
    std::optional<store::ManagedObjectID> currentlySelectedCalendarItemObjectID() const {
        return selectedObjectId_;
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void scaleDynamicType() override;

private:
    void displayFirstEventDetailsAndManageVisibilityOfNoEventsView();
    void presentEventDetailsViewForCalendarItem(const CalendarItemPtr& item, bool isTemporaryCalendarItem);
    void moveDays(int days);
    bool splitsWithDetails() const;
    // The details screen (and on the tablet its pane) once the day has an item.
    bool ensureEventDetails(const CalendarItem::Items& items);
    void ensureTabletViews();

    std::weak_ptr<CalendarDayViewControllerDelegate> delegate_;
    store::ManagedObjectContextPtr managedObjectContext_;
    bool swipeEnabled_ = true;
    QString messageMeetingRequestUid_;
    quint64 messageMeetingRequestStatus_ = 0;
    std::shared_ptr<const CalendarServices> services_;
    std::shared_ptr<EventDetailsScreen> eventDetails_;
    std::shared_ptr<AppNavigationController> eventDetailsNavigationController_;
    std::shared_ptr<CalendarDayTilesCollectionViewController> tileCollectionViewController_;
    std::shared_ptr<ui::View> topBorderLineView_;
    std::shared_ptr<ui::View> splitLineView_;
    std::shared_ptr<ui::View> noEventsView_;
    std::shared_ptr<DynamicTypeLabel> noEventsLabel_;
    std::optional<store::ManagedObjectID> selectedObjectId_;
    std::optional<fnd::Date> previouslySelectedDate_;
    ClosedCallback onViewControllerClosedCallback_;
};
