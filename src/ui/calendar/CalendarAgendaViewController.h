// The agenda: the account's events in one table, one section per day that has events (header
// "TODAY", "TOMORROW", "YESTERDAY" or the weekday, and the date, with the year outside the current
// year), in start order. It scrolls to the day nearest the selected date (the first day at or after
// it, else the last), and the selection follows the user's scrolling and taps. On the phone a tapped
// event opens the details screen on the calendar's navigation stack; on the tablet the table and the
// details screen stand in a split view, with a "No Events" pane when nothing is shown.
//
// The rows come from the list layer (CalendarFetchController over the main context): the account's
// events without series bases, items marked for delete and declined events; device-calendar events
// are never listed here. The selection is the selected event's object id; its row is looked up when
// it is needed, so rows inserted or deleted around it never move it to another event. A deleted
// selected event hands the selection on (selectionAfterDeletingRow, from the row it stood in) on the
// tablet and leaves it on the phone. Main thread only.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableView.h"
#include "ui/calendar/CalendarScreens.h"
#include "ui/calendar/CalendarServices.h"
#include "ui/calendar/CalendarViewBase.h"

#include <optional>

class AppNavigationController;
class DynamicTypeLabel;
class FetchedListDataSource;
namespace ui {
class TableViewController;
}

class CalendarAgendaViewController : public CalendarBaseViewController,
                                     public ui::TableViewDelegate,
                                     public ui::SplitViewControllerDelegate,
                                     public EventDetailsDisplayDelegate,
                                     public FetchResultsCellInsertDeleteDelegate {
public:
    // The calendar's services (never null).
    explicit CalendarAgendaViewController(std::shared_ptr<const CalendarServices> services);
    ~CalendarAgendaViewController() override;

    // ---- from the calendar screen
    void refreshCalendarWithSelectedDateDateSourceUpdated(fnd::Date date, bool dataSourceUpdated) override;
    void selectAndDisplayCalendarItem(const CalendarItemPtr& item);
    // The list made again (device calendars were switched).
    void resetFetchControllerAndReloadData();

    // ---- the selection's rules
    // The first section whose first event starts at or after `date` (the count when all start
    // before); nothing without sections. `firstStarts` holds each section's first start.
    static std::optional<qsizetype> indexOfNearestSectionForDate(const std::vector<fnd::Date>& firstStarts,
                                                                 fnd::Date date);
    // Where the selection goes when its row was deleted, given the rows per section left.
    static std::optional<ui::IndexPath>
    selectionAfterDeletingRow(const ui::IndexPath& deleted, const std::vector<qsizetype>& rowsPerSection);

    void scrollToDate(fnd::Date date);
    void displayCalendarItemAtIndexPath(const ui::IndexPath& indexPath);
    void displayCalendarItem(const CalendarItemPtr& item);
    void setVisibilityOfEventDetailsView(bool visible);

    // ---- what hosts and tests read
    ui::TableView* tableView();
    // The selected event's row now (none when nothing is selected or the event is not listed).
    std::optional<ui::IndexPath> selectedIndexPath() const;
    bool dataLoaded() const { return dataLoaded_; }
    const std::shared_ptr<EventDetailsScreen>& eventDetailsViewController() const { return eventDetails_; }
    ui::View* noEventsViewiPad() const { return noEventsView_.get(); }
    CalendarItemPtr calendarItemAtIndexPath(const ui::IndexPath& indexPath) const;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void scaleDynamicType() override;

    // ---- table
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    // ---- split view: the list is never hidden
    std::optional<bool> shouldHideViewController(ui::SplitViewController&, ui::ViewController&,
                                                 int) override {
        return false;
    }
    // ---- details
    void closeEventDetails() override {}
    // ---- list changes: a deleted selected row
    unsigned implementedCallbacks() const override { return DidDeleteCell | DidDeleteObject | EndUpdates; }
    void didDeleteCell(const fnd::IndexPath& indexPath, ItemsView* itemsView,
                       Controller& controller) override;
    void didDeleteObject(const store::ManagedObjectPtr& object, Controller& controller) override;
    void endUpdatesForItemsView(ItemsView* itemsView, Controller& controller) override;

private:
    // Scrolls up so that the section's header shows above its first row.
    void scrollSectionHeaderIntoView(qsizetype section);
    FetchedListDataSource& rows();
    void loadData();
    std::vector<qsizetype> rowsPerSection();
    void reportFirstVisibleDay();
    fnd::DateFormatter& monthDayDateFormatter();
    fnd::DateFormatter& monthDayYearDateFormatter();

    // Selects the row's event (none: nothing selected).
    void selectRow(const std::optional<ui::IndexPath>& indexPath);

    std::shared_ptr<const CalendarServices> services_;
    std::shared_ptr<FetchedListDataSource> rows_;
    std::shared_ptr<ui::TableViewController> tableViewController_;
    std::shared_ptr<EventDetailsScreen> eventDetails_;
    std::shared_ptr<AppNavigationController> eventDetailsNavigationController_;
    std::shared_ptr<ui::SplitViewController> splitViewController_;
    std::shared_ptr<ui::View> noEventsView_;
    std::shared_ptr<DynamicTypeLabel> noEventsLabel_;
    std::optional<store::ManagedObjectID> selectedItem_;
    // The row of the last deleted cell, and the selected event's row when it was the one deleted.
    std::optional<ui::IndexPath> lastDeletedRow_;
    std::optional<ui::IndexPath> deletedSelection_;
    std::optional<fnd::DateFormatter> monthDayDateFormatter_;
    std::optional<fnd::DateFormatter> monthDayYearDateFormatter_;
    bool dataLoaded_ = false;
};
