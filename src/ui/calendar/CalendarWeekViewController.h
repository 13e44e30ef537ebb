// The week view of the calendar screen.
//
// CalendarMultiDayViewController is its body: on the left the week number, the "all-day" caption
// and the hour column with the current-time bubble (moved every 30 seconds), on the right the strip
// of day pages (WeekCollectionViewController). It fetches the items of any range the pages ask for
// (the account's and those of the enabled device calendars), keeps the hour column and the timed
// areas of all visible pages at the same vertical position (and the all-day strips among
// themselves), gives every visible page the same all-day height, and passes the date the strip
// settled on to its date-selection delegate. A tapped event opens its details: pushed on the phone;
// on the tablet over the month pane beside the days.
//
// WeekViewController is the calendar screen's child for the week context. On the tablet it puts the
// multi-day view beside a month view in a navigation controller (two thirds of the width in
// landscape, half in portrait) and routes a day chosen in one pane to the other and to the
// calendar screen; on the phone it shows the multi-day view alone. On the tablet it stays visible in
// the day context (the day view covers all but its title strip, whose day titles then select days).
// Main thread only.
#pragma once

#include "platform/store/ObjectID.h"
#include "platform/ui/ScrollView.h"
#include "ui/calendar/CalendarScreens.h"
#include "ui/calendar/CalendarServices.h"
#include "ui/calendar/CalendarWeekCollectionView.h"

#include <array>
#include <memory>
#include <optional>

class AppNavigationController;
class CalendarMonthViewController;
class DynamicTypeLabel;
namespace fnd {
class Timer;
}

class CalendarMultiDayViewController : public CalendarBaseViewController,
                                       public CalendarWeekDaysCollectionDataSource,
                                       public CurrentTimeMarkerDelegate,
                                       public WeekHeaderTileSelectionDelegate,
                                       public EventDetailsDisplayDelegate,
                                       public ui::ScrollViewDelegate {
public:
    // The calendar's services (never null).
    explicit CalendarMultiDayViewController(std::shared_ptr<const CalendarServices> services);
    ~CalendarMultiDayViewController() override;

    // Where the tablet shows details: the month pane's navigation controller (its root the month
    // view).
    void setDetailPane(std::weak_ptr<AppNavigationController> pane) { detailPane_ = std::move(pane); }

    // ---- from the week view
    void refreshCalendarWithSelectedDateDateSourceUpdated(fnd::Date date, bool dataSourceUpdated) override;
    void onWeekNumberSettingChanged() override { configureWeekNumberForCurrentSelectedDate(); }
    void onCalendarContextUpdatedTo(CalendarContext) override {}
    void configureWeekNumberForCurrentSelectedDate();

    // ---- CalendarWeekDaysCollectionDataSource
    std::vector<fnd::Date> presentedDates() override { return {}; }
    std::optional<fnd::Date> selectedDate() override;
    void selectedDateUpdatedTo(fnd::Date date) override;
    CalendarItemPtr firstNonAllDayNonMultiDayMeetingOnCurrentlySelectedDate() override { return nullptr; }
    CalendarItem::Items calendarItemsFromDateToDate(fnd::Date from, fnd::Date to) override;

    // ---- CurrentTimeMarkerDelegate
    void updateCurrentTimeMarkerWithForce(bool force) override;
    void alignNonAllDayEventsScrollViewOriginWithNewAllDayViewHeight(double height) override;

    // ---- WeekHeaderTileSelectionDelegate
    void didSelectWeekHeaderTile(CalendarWeekHeaderDayTileView& tile) override;

    // ---- EventDetailsDisplayDelegate
    void displayCalendarItemWhileTheViewPresentingCalendarItemIs(const CalendarItemPtr& item,
                                                                 ui::View* presenting) override;
    void closeEventDetails() override;

    // ---- the scroll views of the hour column and the pages
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void scaleDynamicType() override;

    // ---- what the week view and the tests read
    const std::shared_ptr<WeekCollectionViewController>& collectionViewController();
    ui::ScrollView* hoursScrollView() const { return hoursScrollView_.get(); }
    ui::Label* currentTimeLabel() const;
    DynamicTypeLabel* weekNumberLabel() const { return weekNumberLabel_.get(); }
    DynamicTypeLabel* timeTextLabel(size_t hour) const { return timeTextLabels_.at(hour).get(); }
    ui::View* allDayLabelView() const { return allDayLabelView_.get(); }
    double allDayLabelViewHeight() const { return allDayLabelViewHeight_; }
    double heightRepresentingAMinute() const { return heightRepresentingAMinute_; }
    double minimumMarginFromLeftTimeTextLabels() const;
    const std::shared_ptr<EventDetailsScreen>& eventDetailsViewController() const { return eventDetails_; }

private:
    void createViews();
    void updateTimeLabels();
    void applyAllDayHeight(double height);
    void updateCurrentTimeMarker();
    void refreshCurrentDisplayedEventInDetailPane();
    double weekHeaderHeight();

    std::shared_ptr<const CalendarServices> services_;
    std::weak_ptr<AppNavigationController> detailPane_;
    std::array<std::shared_ptr<DynamicTypeLabel>, 25> timeTextLabels_;
    std::shared_ptr<ui::ScrollView> hoursScrollView_;
    std::shared_ptr<ui::View> topLineHoursScrollView_;
    std::shared_ptr<ui::Label> currentTimeLabel_;
    std::shared_ptr<DynamicTypeLabel> weekNumberLabel_;
    std::shared_ptr<ui::View> allDayLabelView_;
    std::shared_ptr<DynamicTypeLabel> allDayLabel_;
    std::shared_ptr<ui::View> allDayTopLine_;
    double allDayLabelViewHeight_ = 0;
    std::shared_ptr<WeekCollectionViewController> collectionViewController_;
    double heightRepresentingAMinute_ = 1;
    double separatorLineThickness_ = 1;
    std::shared_ptr<fnd::Timer> currentTimeMarkerUpdateTimer_;
    std::shared_ptr<EventDetailsScreen> eventDetails_;
    // The item whose details are shown: the same object at the same start is not shown again.
    std::weak_ptr<CalendarItem> currentlyPresentedCalendarItem_;
    std::optional<fnd::Date> currentlyPresentedCalendarItemStartDate_;
    std::optional<store::ManagedObjectID> objectIdForCurrentDisplayedEventInDetailPane_;
    bool synchronisingScroll_ = false;
    std::vector<fnd::ObserverToken> observers_;
};

class WeekViewController : public CalendarBaseViewController, public CalendarDateSelectionDelegate {
public:
    // The calendar's services (never null), handed on to the days and the month pane.
    explicit WeekViewController(std::shared_ptr<const CalendarServices> services);
    ~WeekViewController() override;

    // The tablet splits the days and a month pane.
    static bool isSplitWeekViewRequired(const ui::TraitCollection& traits);

    const std::shared_ptr<CalendarMultiDayViewController>& multiDayViewController();
    const std::shared_ptr<CalendarMonthViewController>& monthViewController();
    AppNavigationController* monthViewNavigationControllerIPad() const {
        return monthViewNavigationControllerIPad_.get();
    }

    void setSelectedDateWithTriggeringContext(std::optional<fnd::Date> date,
                                              CalendarContext context) override;
    void refreshCalendarWithSelectedDateDateSourceUpdated(fnd::Date date, bool dataSourceUpdated) override;
    void onWeekNumberSettingChanged() override;
    void onCalendarContextUpdatedTo(CalendarContext context) override;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    // The share of the width the days take: two thirds in landscape, half in portrait.
    double primaryColumnWidthFraction() const;

private:
    std::shared_ptr<const CalendarServices> services_;
    bool split_ = false;
    std::shared_ptr<CalendarMultiDayViewController> multiDayViewController_;
    std::shared_ptr<CalendarMonthViewController> monthViewController_;
    std::shared_ptr<AppNavigationController> monthViewNavigationControllerIPad_;
};
