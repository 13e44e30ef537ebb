// The month view of the calendar screen: the month grid with the tiles of the screen's month items,
// the screen's selected day selected, and the selected day's events listed (a popover at the
// tapped tile on the tablet's regular style, below the grid with the sliding handle in the compact
// style, on the right half in compact landscape).
//
// It fetches nothing: the calendar screen owns the month model, the month's items (device-calendar
// copies included) and the selected day's items, and it reads them through calendarViewController.
// Taps and month swipes become date selections for the date-selection delegate; the grid slides
// when the model's month changed since the last refresh (once per change) and the tiles are built
// again only then, when the items were fetched again, or on the first refresh. A picked event opens
// the details screen (pushed on the calendar's navigation controller, or in the popover's); an
// event whose details are open and that a sync deleted is popped at the next refresh. Main thread
// only.
#pragma once

#include "platform/foundation/DateFormatter.h"
#include "platform/store/ObjectID.h"
#include "platform/ui/TableView.h"
#include "ui/calendar/CalendarMonthView.h"
#include "ui/calendar/CalendarScreens.h"
#include "ui/calendar/CalendarServices.h"

#include <memory>
#include <optional>

class AppNavigationController;

class CalendarMonthViewController : public CalendarMonthViewScreen,
                                    public DovoViewDelegate,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public EventDetailsDisplayDelegate {
public:
    // Regular on the tablet in a regular width; else compact landscape in a compact height; else
    // compact.
    static CalendarMonthViewStyle viewStyleForTraitCollection(const ui::TraitCollection& traits);

    // The calendar's services (never null).
    CalendarMonthViewController(CalendarMonthViewStyle style,
                                std::shared_ptr<const CalendarServices> services);
    ~CalendarMonthViewController() override;

    CalendarMonthView* monthView();
    CalendarMonthViewStyle monthViewStyle() const { return monthViewStyle_; }
    ui::TableView* eventListTableView();
    AppNavigationController* eventsListPopoverNavigationController() const {
        return eventsListPopoverNavigationController_.lock().get();
    }
    const std::shared_ptr<EventDetailsScreen>& eventDetailsViewController() const { return eventDetails_; }
    const CalendarItem::Items& listOfSelectedDayCalendarItems() const {
        return listOfSelectedDayCalendarItems_;
    }

    // ---- from the calendar screen (and the week view's strip)
    void refreshCalendarWithSelectedDateDateSourceUpdated(fnd::Date date, bool dataSourceUpdated) override;
    void refreshMonthViewForSelectedDate(fnd::Date date, bool dataSourceUpdated);
    void onWeekNumberSettingChanged() override;
    void onCalendarContextUpdatedTo(CalendarContext) override {}
    void displayCalendarItemUserActionContext(const CalendarItemPtr& item, qint64 userActionContext) override;
    void dismissDailyEventsListViewPopover(bool animated) override;
    void selectTileRepresentingDate(fnd::Date date);

    // ---- DovoViewDelegate
    void showPreviousMonth() override;
    void showFollowingMonth() override;
    void didSelectTile(CalendarMonthTileView& tile) override;

    // ---- EventDetailsDisplayDelegate
    void displayCalendarItemWhileTheViewPresentingCalendarItemIs(const CalendarItemPtr& item,
                                                                 ui::View* presenting) override;
    void closeEventDetails() override;

    // ---- the list
    qsizetype numberOfRowsInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::optional<ui::IndexPath> willSelectRowAtIndexPath(ui::TableView& table,
                                                          const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillTransitionToSize(const QSizeF& size) override;
    void scaleDynamicType() override;

private:
    void stepMonth(bool following);
    bool slideIfRequired();
    void refreshTilesUI();
    void refreshCurrentDisplayedEvent();
    void launchSelectedDayEventsListFromTile(CalendarMonthTileView* tile, bool animated);
    void presentCalendarItemDetails(const CalendarItemPtr& item);
    std::shared_ptr<EventDetailsScreen>
    createEventDetailsViewControllerForCalendarItem(const CalendarItemPtr& item);
    bool showsListHeader() const;
    fnd::DateFormatter& formatter(std::optional<fnd::DateFormatter>& slot, const QString& formatTemplate);

    CalendarMonthViewStyle monthViewStyle_;
    std::shared_ptr<const CalendarServices> services_;
    bool isFirstTimeLoad_ = true;
    std::optional<fnd::Date> referenceMonthStartDate_;
    CalendarItem::Items listOfSelectedDayCalendarItems_;
    std::shared_ptr<EventDetailsScreen> eventDetails_;
    std::weak_ptr<AppNavigationController> eventsListPopoverNavigationController_;
    std::shared_ptr<ui::ViewController> popoverListController_;
    std::optional<store::ManagedObjectID> objectIdForCurrentDisplayedEvent_;
    std::optional<fnd::DateFormatter> weekDayDateFormatter_;
    std::optional<fnd::DateFormatter> monthAndDayDateFormatter_;
    std::optional<DovoLogic> ownLogic_;
    std::vector<fnd::ObserverToken> observers_;
};
