// The calendar screen: one account's calendar in one of four views (day, week, month, agenda), each
// made once as a child and kept (the week view only when the day or week context first shows it: its
// pages and day tiles are the costliest); one is shown, the others are told to refresh when they are
// shown again. It owns the selected date, the month model of its month and the events of that range
// (with the enabled device calendars' copies), the calendar folder and its sync, the title button
// that opens the view switcher, and the bottom toolbar (Today, the sync status, add).
//
// - Selecting a date fetches the month's events again only when the month changes or the change
//   came from outside the views (CalendarContextNone); moving between days of one month only filters
//   the month's events again. refreshPlan says which view refreshes now, which is marked pending and
//   which is left alone.
// - Sync notices and "RefreshCalendarUI" refresh the screen while it is visible and the application
//   active, else the refresh waits for the next appearance; a time-zone or clock change selects
//   today and asks for a sync.
// - A sync asked for with triggerCalendarSyncFromServer runs on the screen's serial queue; when it
//   fails, the status line says so ("Can't Sync Events") until the next sync notice.
// - The view shown is stored in the setting "calendarLastSeenContext" on every switch.
// - Device calendars: with the overlay on, their sources are read at load and on entering the
//   foreground, and their events are copied for the month's range (one month either side) whenever
//   the month's events are fetched again; when new copies are saved the screen refreshes once more.
// - The first appearances offer the device-calendar overlay once (an alert whose "Enable" opens its
//   settings) while the overlay feature is on, the overlay off and the offer not yet answered.
//
// What the screen reaches comes in its services (CalendarServices.h): the store, the device
// calendars, the sync, the switch lock; the event details screen and the editor come from their
// factories (CalendarScreens.h), and the week and month views too when one is given (else the
// calendar's own, the month in the style of the screen's traits). Main thread only.
#pragma once

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dispatch.h"
#include "ui/calendar/CalendarDayViewController.h"
#include "ui/calendar/CalendarScreens.h"
#include "ui/calendar/CalendarServices.h"
#include "ui/calendar/CalendarToolbarController.h"
#include "ui/calendar/CalendarViewBase.h"
#include "ui/calendar/DovoLogic.h"
#include "ui/calendar/OverlayNavigationView.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"

#include <functional>
#include <memory>
#include <optional>

class CalendarAgendaViewController;
namespace ui {
class Button;
}

class CalendarViewController : public BaseFolderRefreshViewController,
                               public CalendarDateSelectionDelegate,
                               public OverlayNavigationViewDelegate,
                               public CalendarToolbarDelegate,
                               public CalendarDayViewControllerDelegate {
public:
    // How the views are touched by a refresh.
    enum class ViewRefresh { Untouched, Now, Pending };
    struct RefreshPlan {
        ViewRefresh day = ViewRefresh::Untouched;
        ViewRefresh month = ViewRefresh::Untouched;
        ViewRefresh week = ViewRefresh::Untouched;
        ViewRefresh agenda = ViewRefresh::Untouched;
        bool operator==(const RefreshPlan&) const = default;
    };
    // `trigger` the context the change came from, `dataSourceUpdated` whether the month's events were
    // fetched again, `current` the view shown.
    static RefreshPlan refreshPlan(CalendarContext trigger, bool dataSourceUpdated, CalendarContext current,
                                   bool triggeredFromNotification);

    // The calendar's services (never null) are handed on to the views and screens it opens.
    CalendarViewController(CalendarContext defaultCalendarContext, QString accountId,
                           std::shared_ptr<const CalendarServices> services);
    ~CalendarViewController() override;

    // ---- what other areas send
    void setSelectedDateWithTriggeringContext(std::optional<fnd::Date> date,
                                              CalendarContext context) override;
    void showAndSelectToday() override;
    void triggerCalendarSyncFromServer();
    // Shows the item in the current view (`context` as the month view takes it).
    void displayCalendarItemContext(const CalendarItemPtr& item, qint64 context);
    void dismissEventList();
    void refreshCalendarOnPersonalCalendarSettingsChanged();
    // Switches only when nothing is presented over the screen and its navigation holds one screen.
    void updateCalendarContext(CalendarContext context);
    void didSelectNavigationItemAtIndex(quint64 index) override;
    void updateWithRemovalOfCalendarItem(const CalendarItemPtr&) {}
    void launchCalendarViewSwitcher();

    // ---- what the views read
    const QString& accountId() const { return accountId_; }
    fnd::Date selectedDate() const { return selectedDate_; }
    CalendarContext currentCalendarContext() const { return currentCalendarContext_; }
    const FolderPtr& calendarFolder();
    DovoLogic& logic();
    const CalendarItem::Items& monthlyItems() const { return monthlyItems_; }
    const CalendarItem::Items& selectedDayCalendarItems() const { return selectedDayCalendarItems_; }
    fnd::Date currentlySelectedWeekStart() const { return weekStart_; }
    fnd::Date currentlySelectedWeekEnd() const { return weekEnd_; }
    bool dataSourceUpdated() const { return dataSourceUpdated_; }
    bool isRefreshPendingOnSync() const { return isRefreshPendingOnSync_; }

    // ---- the children (made on first use)
    const std::shared_ptr<CalendarDayViewController>& dayViewController();
    const std::shared_ptr<CalendarBaseViewController>& weekViewController();
    const std::shared_ptr<CalendarMonthViewScreen>& monthViewController();
    const std::shared_ptr<CalendarAgendaViewController>& agendaViewController();
    ui::Button* calendarNavigationButton();
    std::shared_ptr<CalendarToolbarController> calendarToolbarController();

    // ---- CalendarToolbarDelegate
    fnd::Date createEventDate() override { return selectedDate_; }
    QString currentAccountId() override;
    // ---- CalendarDayViewControllerDelegate
    CalendarItem::Items currentlySelectedDayCalendarItems() override { return selectedDayCalendarItems_; }
    std::optional<fnd::Date> currentlySelectedDate() override { return selectedDate_; }
    void didRemoveCalendarItem(const CalendarItemPtr& item) override {
        updateWithRemovalOfCalendarItem(item);
    }
    void didSelectDate(fnd::Date date) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void onWeekNumberSettingChanged();

protected:
    std::shared_ptr<ui::TableViewController> createTableViewController() override { return nullptr; }
    std::shared_ptr<FolderStatusToolbarController> createStatusToolbarController() override;
    QString statusToolbarMessageStringForStatus(int status) override;
    QString folderSyncFailedErrorMessageTitleForFolder(const FolderPtr& folder) override;

private:
    void setCurrentCalendarContext(CalendarContext context);
    void refreshCalendarTriggeredFromContext(CalendarContext trigger, bool refreshNativeCalendar = true);
    void refreshMonthlyItems();
    void refreshSelectedDayItems();
    void setTitleWithSelectedDate(std::optional<fnd::Date> date);
    void layoutCalendarNavigationButtonForTitleTextWidth(double width);
    void configureWeekNumberForIPhoneDayView();
    void refreshCalendarView(CalendarBaseViewController& view);
    void onCalendarContextUpdatedTo(CalendarContext context);
    void addChildView(const std::shared_ptr<CalendarBaseViewController>& child);
    void calendarSyncDone(const fnd::Notification& notification);
    void refreshCalendarOnNotification(const fnd::Notification& notification);
    void completePendingRefreshOnSync();
    void onAppWillEnterForeground();
    void refreshNativeCalendarSourcesIfRequired();
    void asyncRefreshNativeCalendarData();
    void alertPersonalCalendarOverlayFeatureAvailableIfNeeded();
    void initializeToolbar();
    fnd::DateFormatter& formatter(std::optional<fnd::DateFormatter>& slot, const QString& formatTemplate);

    QString accountId_;
    std::shared_ptr<const CalendarServices> services_;
    CalendarContext currentCalendarContext_ = CalendarContextDay;
    fnd::Date selectedDate_;
    fnd::Date weekStart_;
    fnd::Date weekEnd_;
    FolderPtr calendarFolder_;
    bool calendarFolderLookedUp_ = false;
    std::optional<DovoLogic> logic_;
    CalendarItem::Items monthlyItems_;
    CalendarItem::Items selectedDayCalendarItems_;
    std::shared_ptr<CalendarDayViewController> dayViewController_;
    std::shared_ptr<CalendarBaseViewController> weekViewController_;
    std::shared_ptr<CalendarMonthViewScreen> monthViewController_;
    std::shared_ptr<CalendarAgendaViewController> agendaViewController_;
    std::optional<fnd::DateFormatter> titleDateFormatter_;
    std::optional<fnd::DateFormatter> titleDateFormatterDayViewIPhone_;
    std::optional<fnd::DateFormatter> dayOverlayNavigationDateFormatter_;
    std::optional<fnd::DateFormatter> monthOverlayNavigationDateFormatter_;
    std::shared_ptr<ui::Button> calendarNavigationButton_;
    fnd::DispatchQueuePtr downloadCalendarQueue_;
    bool isRefreshPendingOnSync_ = false;
    bool dataSourceUpdated_ = false;
    bool forceUpdateTitle_ = false;
    bool isCalendarRefreshTriggeredFromNotification_ = false;
    std::vector<fnd::ObserverToken> observers_;
};
