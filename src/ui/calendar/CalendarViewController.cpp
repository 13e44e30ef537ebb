/*
 * Runs the calendar screen: it holds one selected day with the items around it and keeps the day,
 * week, month and agenda views in step. Picked dates, notices and finished fetches end in
 * refreshCalendarTriggeredFromContext, which reloads items when needed, sets the title and asks
 * refreshPlan which views to refresh at once and which to mark pending. A switch through
 * didSelectNavigationItemAtIndex shows the chosen view and serves its pending refresh. Child
 * views, folder and formatters are made on first use, and work from other queues returns to the
 * main queue before touching the views.
 */
#include "ui/calendar/CalendarViewController.h"

#include "calendar/CalendarUtils.h"
#include "calendar/NativeCalendarAccount.h"
#include "calendar/NativeCalendarManager.h"
#include "logging/TvnLog.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"
#include "ui/calendar/CalendarAgendaViewController.h"
#include "ui/calendar/CalendarMonthViewController.h"
#include "ui/calendar/CalendarWeekViewController.h"
#include "ui/calendar/PersonalCalendarOverlaySettingsViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StringUtils+Measurement.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/toolkit/ViewUtils.h"
#include "util/CalendarSharedCalendar.h"
#include "util/DateCalculation.h"
#include "util/DateCategory.h"
#include "util/DateDovoAdditions.h"
#include "util/LocaleUtils.h"
#include "util/NumberArabicSupport.h"
#include "util/PerfTimer.h"
#include "util/UserDefaultsTKUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kDownloadQueueLabel = u"com.tovrin.tekamail_calendar_download_queue";
// The top of the week view the tablet's day view leaves uncovered.
constexpr double kTabletWeekStripHeight = 44;
constexpr unsigned kFlexibleSize = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;

QString contextName(CalendarContext context) {
    return CalendarUtils::stringForCalendarContext(context);
}

} // namespace

// The view that triggered the change already shows its date, so it is left alone unless the items
// were reloaded as well. For a date picked in the month view within the loaded month, month is
// Untouched and day, week and agenda are Pending. With trigger CalendarContextNone while day is
// current, day and week are Now, month and agenda Pending.
CalendarViewController::RefreshPlan CalendarViewController::refreshPlan(CalendarContext trigger,
                                                                        bool dataSourceUpdated,
                                                                        CalendarContext current,
                                                                        bool triggeredFromNotification) {
    const auto decide = [](bool touched, bool now) {
        if (!touched)
            return ViewRefresh::Untouched;
        return now ? ViewRefresh::Now : ViewRefresh::Pending;
    };
    RefreshPlan plan;
    plan.day = decide(trigger != CalendarContextDay || dataSourceUpdated, current == CalendarContextDay);
    plan.month =
        decide(trigger != CalendarContextMonth || dataSourceUpdated, current == CalendarContextMonth);
    // Week is refreshed at once in the day context too, because on the tablet its top strip stays
    // visible above the day view.
    plan.week = decide(trigger != CalendarContextWeek || dataSourceUpdated,
                       current == CalendarContextDay || current == CalendarContextWeek);
    // dataSourceUpdated plays no part for the agenda, so a date picked there leaves it untouched
    // even when the month's items were reloaded. A refresh that came from a notification leaves it
    // untouched as well.
    plan.agenda = decide(trigger != CalendarContextAgenda && !triggeredFromNotification,
                         current == CalendarContextAgenda);
    return plan;
}

// The base is initialised first, so it reads services->sync before the pointer is moved into
// services_. No child view may be made in here: children receive weak references to this screen,
// and those exist only once a shared_ptr owns it.
CalendarViewController::CalendarViewController(CalendarContext defaultCalendarContext, QString accountId,
                                               std::shared_ptr<const CalendarServices> services)
    : BaseFolderRefreshViewController(services->sync)
    , accountId_(std::move(accountId))
    , services_(std::move(services)) {
    downloadCalendarQueue_ = fnd::DispatchQueue::createSerial(QString::fromUtf16(kDownloadQueueLabel));
    // The selected date is kept at the start of its day, here and in
    // setSelectedDateWithTriggeringContext. If the time can't be stripped, the full moment is
    // used.
    selectedDate_ = DateCategory::dateWithoutTimeComponents(fnd::Date::now()).value_or(fnd::Date::now());
    setCurrentCalendarContext(defaultCalendarContext);
}

CalendarViewController::~CalendarViewController() = default;

// ---- Fields made on first use

const BaseFolderRefreshViewController::FolderPtr& CalendarViewController::calendarFolder() {
    // The flag is set apart from the result, so a lookup that finds no account or folder is
    // remembered as well and is not repeated. Callers have to accept a null folder.
    if (!calendarFolderLookedUp_) {
        calendarFolderLookedUp_ = true;
        const auto context = services_->mainContext();
        const auto account = context ? TKExchangeAccount::findWithAccountId(accountId_, context) : nullptr;
        calendarFolder_ =
            account ? Folder::getFolderForAccountId(account->accountId(), FolderTypeCalendar, context)
                    : nullptr;
        TVN_LOG(TVNLOG_INFO, u"Calendar folderid is %@",
                calendarFolder_ ? calendarFolder_->folderId() : QString());
    }
    return calendarFolder_;
}

// The first call starts the month range from selectedDate_, so that field must be set before.
// Later moves go through moveToMonthForDate.
DovoLogic& CalendarViewController::logic() {
    if (!logic_)
        logic_.emplace(selectedDate_);
    return *logic_;
}

// Each slot keeps the formatter made on its first use, so a slot must be used with one template.
// The template names the wanted fields, and the locale decides their order and punctuation.
fnd::DateFormatter& CalendarViewController::formatter(std::optional<fnd::DateFormatter>& slot,
                                                      const QString& formatTemplate) {
    if (!slot) {
        slot.emplace();
        slot->setLocale(fnd::Locale::current());
        slot->setDateFormat(
            fnd::DateFormatter::dateFormatFromTemplate(formatTemplate, fnd::Locale::current()));
    }
    return *slot;
}

// The links back to the screen are set before child->view() is first asked for, since that loads
// the view and its loading code may need them. The caller must already have stored the child in
// its member, because the tablet test below compares it with dayViewController_.
void CalendarViewController::addChildView(const std::shared_ptr<CalendarBaseViewController>& child) {
    child->setCalendarViewController(std::static_pointer_cast<CalendarViewController>(shared_from_this()));
    child->setDateSelectionDelegate(weakAs<CalendarDateSelectionDelegate>());
    addChildViewController(child);
    // The child fills the screen, except that the tablet's day view starts 44 points down and is
    // 44 points shorter. In bounds 900 points high it gets y 44 and height 856, which leaves the
    // week view's strip uncovered.
    child->view()->setFrame(view()->bounds());
    if (DeviceUtils::iPad() && child == dayViewController_)
        child->view()->setFrame(QRectF(child->view()->frame().x(), kTabletWeekStripHeight,
                                       view()->bounds().width(),
                                       view()->bounds().height() - kTabletWeekStripHeight));
    // Both sizes are flexible and the margins are not, so after a resize the day view still starts
    // below the strip.
    child->view()->setAutoresizingMask(kFlexibleSize);
    view()->addSubview(child->sharedView());
    child->didMoveToParentViewController(this);
}

const std::shared_ptr<CalendarDayViewController>& CalendarViewController::dayViewController() {
    if (!dayViewController_) {
        dayViewController_ = std::make_shared<CalendarDayViewController>(services_);
        dayViewController_->setDelegate(weakAs<CalendarDayViewControllerDelegate>());
        addChildView(dayViewController_);
        // A view may be made while another one is current, for example to be marked pending, so it
        // starts hidden unless its own context is current. The month and agenda getters do the
        // same.
        dayViewController_->view()->setHidden(currentCalendarContext_ != CalendarContextDay);
    }
    return dayViewController_;
}

const std::shared_ptr<CalendarBaseViewController>& CalendarViewController::weekViewController() {
    if (!weekViewController_) {
        // The factory comes first; when it is unset or answers null, the screen makes its own week
        // view.
        weekViewController_ = services_->screens.weekView ? services_->screens.weekView() : nullptr;
        if (!weekViewController_)
            weekViewController_ = std::make_shared<WeekViewController>(services_);
        // The new view is added on top of the views already there. Passing the current context on
        // tells the week view which view is showing and, in the day context, brings the day view
        // back in front of it.
        addChildView(weekViewController_);
        if (currentCalendarContext_ != CalendarContextWeek)
            onCalendarContextUpdatedTo(currentCalendarContext_);
    }
    return weekViewController_;
}

const std::shared_ptr<CalendarMonthViewScreen>& CalendarViewController::monthViewController() {
    if (!monthViewController_) {
        // The style is chosen from the traits at the moment the view is made, and a factory gets
        // it as an int. As with the week view, a missing or null factory result falls back to the
        // screen's own class.
        const CalendarMonthViewStyle style =
            CalendarMonthViewController::viewStyleForTraitCollection(view()->traitCollection());
        monthViewController_ =
            services_->screens.monthView ? services_->screens.monthView(int(style)) : nullptr;
        if (!monthViewController_)
            monthViewController_ = std::make_shared<CalendarMonthViewController>(style, services_);
        addChildView(monthViewController_);
        monthViewController_->view()->setHidden(currentCalendarContext_ != CalendarContextMonth);
    }
    return monthViewController_;
}

const std::shared_ptr<CalendarAgendaViewController>& CalendarViewController::agendaViewController() {
    if (!agendaViewController_) {
        agendaViewController_ = std::make_shared<CalendarAgendaViewController>(services_);
        addChildView(agendaViewController_);
        agendaViewController_->view()->setHidden(currentCalendarContext_ != CalendarContextAgenda);
    }
    return agendaViewController_;
}

// The button becomes the navigation item's title view when it is made, so the first title set also
// puts it on the bar.
ui::Button* CalendarViewController::calendarNavigationButton() {
    if (!calendarNavigationButton_) {
        calendarNavigationButton_ = ButtonUtils::smallDownArrowButtonWithTarget(
            ui::weakAction(this, &CalendarViewController::launchCalendarViewSwitcher));
        calendarNavigationButton_->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
        calendarNavigationButton_->titleLabel()->setFont(FontUtils::helveticaNeueMediumFixed20());
        calendarNavigationButton_->setTitleColor(ColorUtils::navigationItemTitleColor(),
                                                 ui::ControlStateNormal);
        calendarNavigationButton_->setAccessibilityIdentifier(u"CalendarNavigationButtonIdentifier"_s);
        navigationItem().setTitleView(calendarNavigationButton_);
    }
    return calendarNavigationButton_.get();
}

// Null when the base's status toolbar is of another type, so callers test the result.
std::shared_ptr<CalendarToolbarController> CalendarViewController::calendarToolbarController() {
    return std::dynamic_pointer_cast<CalendarToolbarController>(statusToolbarController());
}

// ---- Base overrides

std::shared_ptr<FolderStatusToolbarController> CalendarViewController::createStatusToolbarController() {
    auto toolbar = std::make_shared<CalendarToolbarController>(services_->screens.eventEditor);
    toolbar->setCalendarToolbarDelegate(weakAs<CalendarToolbarDelegate>());
    // The navigation controller may not exist yet when the toolbar is made; viewWillAppear
    // supplies it later in that case.
    if (ui::NavigationController* navigation = navigationController())
        toolbar->setNavigationController(
            std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this()));
    return toolbar;
}

QString CalendarViewController::statusToolbarMessageStringForStatus(int status) {
    if (status == StatusSyncing)
        return fnd::localized(u"Checking for Events..."_s);
    // StatusSubclass is the status this screen passes for its own failed syncs, see
    // triggerCalendarSyncFromServer. Statuses other than these two get the base's text.
    if (status == StatusSubclass)
        return fnd::localized(u"Can't Sync Events"_s);
    return BaseFolderRefreshViewController::statusToolbarMessageStringForStatus(status);
}

QString CalendarViewController::folderSyncFailedErrorMessageTitleForFolder(const FolderPtr& /*folder*/) {
    return fnd::localized(u"Can't Sync Events"_s);
}

QString CalendarViewController::currentAccountId() {
    const auto& folder = calendarFolder();
    const auto account = folder ? folder->exchangeAccount() : nullptr;
    return account ? account->accountId() : QString();
}

// ---- Selecting and refreshing

void CalendarViewController::setSelectedDateWithTriggeringContext(std::optional<fnd::Date> date,
                                                                  CalendarContext context) {
    // A missing date stands for now. The week bounds are computed here together with the day,
    // because the view switcher reads them later; setting selectedDate_ elsewhere without them
    // would leave it showing the wrong week.
    const fnd::Date day = date.value_or(fnd::Date::now());
    selectedDate_ = DateCategory::dateWithoutTimeComponents(day).value_or(day);
    weekStart_ =
        DateDovoAdditions::dateOnFirstDayOfWeekInLocalCalendar(selectedDate_).value_or(selectedDate_);
    weekEnd_ = DateDovoAdditions::dateOnLastDayOfWeekInLocalCalendar(selectedDate_).value_or(selectedDate_);
    refreshCalendarTriggeredFromContext(context, true);
}

// CalendarContextNone forces the month's items to be read again even if today was already
// selected. The server sync runs afterwards, so the screen shows the stored items without waiting
// for it.
void CalendarViewController::showAndSelectToday() {
    setSelectedDateWithTriggeringContext(fnd::Date::now(), CalendarContextNone);
    triggerCalendarSyncFromServer();
}

void CalendarViewController::didSelectDate(fnd::Date date) {
    setSelectedDateWithTriggeringContext(date, CalendarContextDay);
}

// The order matters: the month range moves first, the month's items are read for that range, the
// selected day's items are picked out of them, and then the views are told. refreshNativeCalendar
// is false when a device-calendar fetch has just finished.
void CalendarViewController::refreshCalendarTriggeredFromContext(CalendarContext trigger,
                                                                 bool refreshNativeCalendar) {
    dataSourceUpdated_ = false;
    // A date picked within the loaded month needs no new read of the store, so dataSourceUpdated_
    // stays false and the view that reported it is left as it is. CalendarContextNone always reads
    // again.
    if (trigger == CalendarContextNone || logic().needToMoveLogicMonthForDate(selectedDate_)) {
        logic().moveToMonthForDate(selectedDate_);
        if (UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled() && refreshNativeCalendar)
            asyncRefreshNativeCalendarData();
        refreshMonthlyItems();
        dataSourceUpdated_ = true;
    }
    refreshSelectedDayItems();
    setTitleWithSelectedDate(selectedDate_);
    const RefreshPlan plan = refreshPlan(trigger, dataSourceUpdated_, currentCalendarContext_,
                                         isCalendarRefreshTriggeredFromNotification_);
    // A pending mark is served by refreshCalendarView when its view is next switched to.
    const auto apply = [this](ViewRefresh refresh, CalendarBaseViewController& view) {
        if (refresh == ViewRefresh::Now)
            view.refreshCalendarWithSelectedDateDateSourceUpdated(selectedDate_, dataSourceUpdated_);
        else if (refresh == ViewRefresh::Pending)
            view.setHasPendingRefresh(true);
    };
    // The getters make the day, month and agenda views here if they do not exist yet, even when
    // they stay hidden.
    apply(plan.day, *dayViewController());
    apply(plan.month, *monthViewController());
    // The week view is made when it first shows (its pages and day tiles are the costliest of the
    // views); one not yet made is pending from the start.
    if (weekViewController_ || plan.week == ViewRefresh::Now)
        apply(plan.week, *weekViewController());
    apply(plan.agenda, *agendaViewController());
    // The notification mark holds for one refresh. Left set, it would keep the agenda from
    // following the next date chosen elsewhere.
    isCalendarRefreshTriggeredFromNotification_ = false;
}

void CalendarViewController::refreshMonthlyItems() {
    // Without a store the month is empty. The enabled device calendars are looked up on each read,
    // so a change of that choice takes effect with the next reload.
    const auto context = services_->mainContext();
    const auto& folder = calendarFolder();
    const auto account = folder ? folder->exchangeAccount() : nullptr;
    // The month's tiles read a few values of each item: its items come as faults holding them, and
    // only the selected day's are read whole (refreshSelectedDayItems).
    monthlyItems_ =
        context
            ? CalendarItem::findDisplayableCalendarItemsHoldingTheirMarksFromToDate(
                  logic().fromDate(), logic().toDate(), account, context,
                  NativeCalendarAccount::findAllEnabledNativeCalendarAccountsInManagedObjectContext(context))
            : CalendarItem::Items{};
}

void CalendarViewController::refreshSelectedDayItems() {
    TVN_LOG(TVNLOG_DETAIL, u"%s BEGINS...", "refreshSelectedDayItems");
    selectedDayCalendarItems_.clear();
    // Cuts the day out of monthlyItems_ without asking the store, so refreshMonthlyItems must
    // already have covered the selected date's month.
    const fnd::Date from =
        DateDovoAdditions::dateByMovingBeginningOfDayInLocalCalendar(selectedDate_).value_or(selectedDate_);
    const fnd::Date to =
        DateDovoAdditions::dateByMovingToEndOfDayInLocalCalendar(selectedDate_).value_or(selectedDate_);
    CalendarItem::copyCalendarItemsFromSourceContainerToDestinationContainerFromDateToDate(
        &monthlyItems_, &selectedDayCalendarItems_, from, to);
    // Earlier starts come first, and with equal starts the later end comes first: 9:00 to 12:00
    // stands before 9:00 to 10:00. Missing dates count as a default Date, and items equal in both
    // keep the order they had in the month's list.
    std::stable_sort(selectedDayCalendarItems_.begin(), selectedDayCalendarItems_.end(),
                     [](const CalendarItemPtr& a, const CalendarItemPtr& b) {
                         const auto aStart = a->start().value_or(fnd::Date());
                         const auto bStart = b->start().value_or(fnd::Date());
                         if (aStart != bStart)
                             return aStart < bStart;
                         return a->end().value_or(fnd::Date()) > b->end().value_or(fnd::Date());
                     });
    // The day's lists read their items whole: their rows in one read rather than one at a time.
    std::vector<store::ManagedObjectPtr> faults;
    // Items already read are skipped, and with no faults left the store isn't asked. The items
    // were read from one context, so the first fault's context serves for the whole batch.
    for (const auto& item : selectedDayCalendarItems_)
        if (item->isFault())
            faults.push_back(item);
    if (const auto context = faults.empty() ? nullptr : faults.front()->managedObjectContext())
        context->fireFaults(faults);
}

// ---- The title

void CalendarViewController::setTitleWithSelectedDate(std::optional<fnd::Date> date) {
    if (!date)
        return;
    QString text;
    std::optional<ui::AttributedString> attributed;
    // The phone's day view names the full day, and the week number goes on a second line if the
    // setting is on. Other cases show month and year. Only the first line is kept in text, which
    // is used below for the width and the comparison.
    if (DeviceUtils::iPhone() && currentCalendarContext_ == CalendarContextDay) {
        text = formatter(titleDateFormatterDayViewIPhone_, u"EEE, MMM d"_s).stringFromDate(*date);
        if (Settings::weekNumberEnabled()) {
            const int week = DateCalculation::weekNumberForTheWeekOfDateForLocaleInCalendar(
                *date, fnd::Locale::current(), &CalendarSharedCalendar::sharedCalendar());
            QString subtitle = fnd::format(fnd::localized(u"WeekNumber"_s), qint64(week));
            if (LocaleUtils::isArabic())
                subtitle = calendarDigits(subtitle);
            ui::TextAttributes titleAttributes;
            titleAttributes.font = FontUtils::helveticaNeueMediumFixed20();
            titleAttributes.foregroundColor = ColorUtils::navigationItemTitleColor();
            ui::TextAttributes subtitleAttributes;
            subtitleAttributes.font = FontUtils::helveticaNeueMediumFixed12();
            subtitleAttributes.foregroundColor = ColorUtils::weekNumberTextColor();
            ui::AttributedString joined(text, titleAttributes);
            joined.append(u"\n"_s, titleAttributes);
            joined.append(subtitle, subtitleAttributes);
            attributed = joined;
        }
    } else {
        text = formatter(titleDateFormatter_, u"yMMM"_s).stringFromDate(*date);
    }
    ui::Button* button = calendarNavigationButton();
    const double width = StringUtils::textSizeConstrainedToSize(text, QSizeF(), ui::LineBreakMode::Clip,
                                                                ui::TextAlignment::Natural,
                                                                button->titleLabel()->font().qfont())
                             .width();
    // Setting the same title again is skipped. The comparison doesn't see the week-number line, so
    // a change of that setting has to raise forceUpdateTitle_ first, as
    // configureWeekNumberForIPhoneDayView does.
    if (!navigationItem().title().isEmpty() && navigationItem().title() == text && !forceUpdateTitle_)
        return;
    forceUpdateTitle_ = false;
    navigationItem().setTitle(text);
    navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    if (attributed && currentCalendarContext_ == CalendarContextDay) {
        button->titleLabel()->setNumberOfLines(2);
        button->setAttributedTitle(*attributed, ui::ControlStateNormal);
    } else {
        // The attributed title is emptied before the plain one is set, so that a two-line day
        // title does not stay on the button after a switch to another view.
        button->titleLabel()->setNumberOfLines(1);
        button->setAttributedTitle(ui::AttributedString(), ui::ControlStateNormal);
        button->setTitle(text, ui::ControlStateNormal);
    }
    // The layout reads the label's line count for the height, so it runs after the title has been
    // set.
    layoutCalendarNavigationButtonForTitleTextWidth(width);
}

void CalendarViewController::layoutCalendarNavigationButtonForTitleTextWidth(double width) {
    ui::Button* button = calendarNavigationButton();
    const QSizeF image = button->imageForState(ui::ControlStateNormal).size();
    // Without the arrow artwork the title still needs its own height.
    const double lines = button->titleLabel()->numberOfLines() == 2 ? 2 : 1;
    // The height is the larger of the arrow image and the text lines. With a line height of 23.4 a
    // two-line title needs 46.8, rounded up to 47.
    const double height =
        std::max(image.height(), std::ceil(button->titleLabel()->font().lineHeight() * lines));
    button->setFrame(QRectF(button->frame().topLeft(), QSizeF(image.width() + width + 16, height)));
    // The insets swap image and title so that the arrow follows the text. With an image 20 wide
    // and text 100 wide the button is 136 wide; left to right, the title moves 20 to the left and
    // the arrow 100 to the right. Right to left, the signs are reversed.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        button->setTitleEdgeInsets({0, image.width(), 0, -image.width()});
        button->setImageEdgeInsets({0, -width, 0, width});
    } else {
        button->setTitleEdgeInsets({0, -image.width(), 0, image.width()});
        button->setImageEdgeInsets({0, width, 0, -width});
    }
}

void CalendarViewController::configureWeekNumberForIPhoneDayView() {
    forceUpdateTitle_ = true;
    setTitleWithSelectedDate(selectedDate_);
}

// The title is redone in whichever view is current. Month and week are told only if they exist, so
// a settings change does not build them.
void CalendarViewController::onWeekNumberSettingChanged() {
    configureWeekNumberForIPhoneDayView();
    if (monthViewController_)
        monthViewController_->onWeekNumberSettingChanged();
    if (weekViewController_)
        weekViewController_->onWeekNumberSettingChanged();
}

// ---- Switching views

void CalendarViewController::setCurrentCalendarContext(CalendarContext context) {
    // Setting the same context again neither logs nor writes the setting. A real change is stored
    // by name as the last seen view.
    if (context == currentCalendarContext_)
        return;
    TVN_LOG(TVNLOG_INFO, u"Changing changing calendar context to %@ from %@", contextName(context),
            contextName(currentCalendarContext_));
    currentCalendarContext_ = context;
    Settings::setLastSeenCalendarContext(contextName(context));
}

// A request from outside is ignored while something is presented over the calendar or another
// screen is pushed above it, so the view does not change beneath what the user is looking at.
void CalendarViewController::updateCalendarContext(CalendarContext context) {
    ui::NavigationController* navigation = navigationController();
    if (presentedViewController() || (navigation && navigation->presentedViewController()) ||
        (navigation && navigation->viewControllers().size() >= 2))
        return;
    didSelectNavigationItemAtIndex(quint64(context));
}

// The index is the CalendarContext value of the view, 0 for day to 3 for agenda. An index outside
// that range, or the current one, switches nothing, but the two calls at the end still run;
// viewDidLoad relies on this to set up the starting view.
void CalendarViewController::didSelectNavigationItemAtIndex(quint64 index) {
    const auto chosen = CalendarContext(qint64(index));
    const bool switching = qint64(index) != currentCalendarContext_ && isCalendarViewContext(qint64(index));
    if (switching) {
        switch (chosen) {
        case CalendarContextDay:
            // Visibility is set explicitly, because currentCalendarContext_ still names the old
            // view at this point and a view made by its getter now would start hidden.
            dayViewController()->view()->setHidden(false);
            monthViewController()->view()->setHidden(true);
            agendaViewController()->view()->setHidden(true);
            refreshCalendarView(*dayViewController());
            // The week view is refreshed along with the day view because its strip can show above
            // it. This also makes the week view if it did not exist.
            refreshCalendarView(*weekViewController());
            break;
        case CalendarContextWeek:
            dayViewController()->view()->setHidden(true);
            weekViewController()->view()->setHidden(false);
            monthViewController()->view()->setHidden(true);
            agendaViewController()->view()->setHidden(true);
            refreshCalendarView(*weekViewController());
            break;
        case CalendarContextMonth:
            dayViewController()->view()->setHidden(true);
            // Hiding is no reason to make the week view, so it is skipped while it has not been
            // made.
            if (weekViewController_)
                weekViewController_->view()->setHidden(true);
            monthViewController()->view()->setHidden(false);
            agendaViewController()->view()->setHidden(true);
            refreshCalendarView(*monthViewController());
            break;
        case CalendarContextAgenda:
            dayViewController()->view()->setHidden(true);
            if (weekViewController_)
                weekViewController_->view()->setHidden(true);
            monthViewController()->view()->setHidden(true);
            agendaViewController()->view()->setHidden(false);
            refreshCalendarView(*agendaViewController());
            break;
        case CalendarContextNone:
            break;
        }
        // The context changes after the views have been shown and refreshed; the calls below then
        // read the new one.
        setCurrentCalendarContext(chosen);
    }
    onCalendarContextUpdatedTo(currentCalendarContext_);
    setTitleWithSelectedDate(selectedDate_);
}

// The mark is cleared after the refresh. A view without a mark already has the current date and
// keeps its state, so switching back to it costs no reload.
void CalendarViewController::refreshCalendarView(CalendarBaseViewController& view) {
    if (!view.hasPendingRefresh())
        return;
    view.refreshCalendarWithSelectedDateDateSourceUpdated(selectedDate_, dataSourceUpdated_);
    view.setHasPendingRefresh(false);
}

void CalendarViewController::onCalendarContextUpdatedTo(CalendarContext context) {
    if (weekViewController_)
        weekViewController_->onCalendarContextUpdatedTo(context);
    // The day view shares the screen with the week view, so it has to be the front one in the day
    // context. A week view made later would otherwise cover it.
    if (context == CalendarContextDay && dayViewController_)
        view()->bringSubviewToFront(dayViewController_->view());
}

void CalendarViewController::launchCalendarViewSwitcher() {
    // The labels, the texts below them and the CalendarContext values share one order, since the
    // chosen row's index comes back to didSelectNavigationItemAtIndex. Agenda reuses the day's
    // text as its fourth entry.
    const QStringList primary{fnd::localized(u"Day"_s), fnd::localized(u"Week"_s), fnd::localized(u"Month"_s),
                              fnd::localized(u"Agenda"_s)};
    fnd::DateFormatter& day = formatter(dayOverlayNavigationDateFormatter_, u"MMMM, d"_s);
    const QString dayText = calendarDigits(day.stringFromDate(selectedDate_));
    const QString weekText =
        calendarDigits(u"%1 - %2"_s.arg(day.stringFromDate(weekStart_), day.stringFromDate(weekEnd_)));
    const QString monthText =
        formatter(monthOverlayNavigationDateFormatter_, u"MMMM"_s).stringFromDate(selectedDate_);
    ui::Window* window = view()->window();
    // The overlay goes over the window's root view so that it can cover the bars too; without a
    // window or root controller it covers just the calendar.
    ui::View* host = window && window->rootViewController() ? window->rootViewController()->view() : view();
    ui::Image picture;
    // The picture is taken before the overlay is added, so the overlay is not in it. Other devices
    // pass an empty image.
    if (DeviceUtils::iPhone())
        picture = ViewUtils::snapShot(*host);
    auto overlay = OverlayNavigationView::create(primary, {dayText, weekText, monthText, dayText}, picture,
                                                 services_->switchLock);
    overlay->setOverlayNavigationViewDelegate(weakAs<OverlayNavigationViewDelegate>());
    overlay->setFrame(host->bounds());
    host->addSubview(overlay);
    overlay->layoutIfNeeded();
}

// ---- The item shown from outside

void CalendarViewController::displayCalendarItemContext(const CalendarItemPtr& item, qint64 context) {
    // The item goes to the view that is current. In the week context the call does nothing.
    switch (currentCalendarContext_) {
    case CalendarContextDay:
        dayViewController()->displayCalendarItemWhileTheViewPresentingCalendarItemIs(item, nullptr);
        break;
    case CalendarContextMonth:
        monthViewController()->displayCalendarItemUserActionContext(item, context);
        break;
    case CalendarContextAgenda:
        agendaViewController()->selectAndDisplayCalendarItem(item);
        break;
    default:
        break;
    }
}

void CalendarViewController::dismissEventList() {
    if (currentCalendarContext_ == CalendarContextMonth && monthViewController_)
        monthViewController_->dismissDailyEventsListViewPopover(false);
}

// The month's items are read again for the changed set of calendars. The agenda is reset
// separately because it reloads through its own fetch controller.
void CalendarViewController::refreshCalendarOnPersonalCalendarSettingsChanged() {
    refreshCalendarTriggeredFromContext(CalendarContextNone, true);
    agendaViewController()->resetFetchControllerAndReloadData();
}

// ---- Sync

void CalendarViewController::triggerCalendarSyncFromServer() {
    // An account without a calendar folder, or a folder without an id, can't be synced: this is
    // logged and no error is shown to the user.
    const auto& folder = calendarFolder();
    const QString folderId = folder ? folder->folderId() : QString();
    if (folderId.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"Cannont find folderId for calendar");
        return;
    }
    // A sync already under way for this folder is left to finish; its result reaches the screen
    // through the sync notices.
    if (syncService().isFolderBeingSynced(folderId, accountId_)) {
        TVN_LOG(TVNLOG_INFO, u"Calendar sync in progress not triggering a new sync for calendar");
        return;
    }
    // The sync call runs on the serial queue so that it does not hold up the main thread. The
    // block keeps the screen alive until the outcome is known, then moves that reference into the
    // main-queue block, so the worker keeps none after handing over.
    auto self = std::static_pointer_cast<CalendarViewController>(shared_from_this());
    downloadCalendarQueue_->async([self = std::move(self), folderId]() mutable {
        TVN_LOG(TVNLOG_INFO, u"Requesting sync on calendar from server");
        fnd::Error error;
        const bool synced = self->syncService().syncFolderContent(self->accountId_, folderId, &error);
        fnd::DispatchQueue::main()->async([self = std::move(self), synced, error] {
            // Shown after the sync's own notices, which were posted to the main queue before.
            if (!synced) {
                TVN_LOG(TVNLOG_ERROR, u"Calendar sync failed with error - %@", error.description());
                self->updateStatusToolbarMessageForStatus(StatusSubclass);
            }
        });
    });
}

// A screen that is not loaded, not in a window or in an inactive application only notes that a
// refresh is due, whichever folder was synced; viewDidAppear serves it. On screen, the notice must
// name both this account and this folder, so mail folders and other accounts cause no reload.
void CalendarViewController::calendarSyncDone(const fnd::Notification& notification) {
    const bool onScreen = isViewLoaded() && view()->window() &&
                          fnd::Device::applicationState() == fnd::ApplicationState::Active;
    if (!onScreen) {
        isRefreshPendingOnSync_ = true;
        TVN_LOG(TVNLOG_INFO, u"The calendar view is not visible, hence making the refresh on sync pending.");
        return;
    }
    const auto& folder = calendarFolder();
    const auto account = folder ? folder->exchangeAccount() : nullptr;
    const auto& info = notification.userInfo;
    if (!folder || !account ||
        info.value(QString::fromUtf16(NotificationDispatcher::kAccountIdKey)).toString() !=
            account->accountId() ||
        !info.value(QString::fromUtf16(NotificationDispatcher::kFolderIdsKey))
             .toStringList()
             .contains(folder->folderId()))
        return;
    refreshCalendarOnNotification(notification);
}

// Runs on the thread that calls it, so the work is queued to the main queue and the screen is held
// weakly until then. A zone or significant time change selects today, because the old day may no
// longer be the current one.
void CalendarViewController::refreshCalendarOnNotification(const fnd::Notification& notification) {
    const QString name = notification.name;
    fnd::DispatchQueue::main()->async(ui::weakAction(this, [name](CalendarViewController& screen) {
        if (name == u"ApplicationTimeZoneChanged"_s ||
            name == QString::fromUtf16(kApplicationSignificantTimeChangeNotification)) {
            screen.showAndSelectToday();
            return;
        }
        // The selected day stays as it is, and CalendarContextNone makes its month be read again.
        // The mark set just before keeps the agenda out of this refresh.
        screen.isCalendarRefreshTriggeredFromNotification_ = true;
        screen.setSelectedDateWithTriggeringContext(screen.selectedDate_, CalendarContextNone);
    }));
}

void CalendarViewController::completePendingRefreshOnSync() {
    setSelectedDateWithTriggeringContext(selectedDate_, CalendarContextNone);
}

// Device calendars may have changed while the application was in the background, so their sources
// are updated before the items that depend on them are read again.
void CalendarViewController::onAppWillEnterForeground() {
    refreshNativeCalendarSourcesIfRequired();
    completePendingRefreshOnSync();
}

// ---- Device calendars

void CalendarViewController::refreshNativeCalendarSourcesIfRequired() {
    // Nothing is read from the device while the overlay is off. A missing store or device-calendar
    // manager ends the call the same way.
    if (!UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled())
        return;
    const auto context = services_->mainContext();
    if (!context || !services_->deviceCalendars)
        return;
    services_->deviceCalendars->refreshNativeCalendarSourcesWithManagedObjectContext(context);
    // A refresh nobody asked for: a failed save is logged, and the next refresh tries again.
    if (const fnd::Status saved = services_->writer.saveChanges(context); !saved)
        TVN_LOG(TVNLOG_ERROR, u"The device calendars' sources could not be saved: %@ (%@ %ld)",
                saved.error().localizedDescription(), saved.error().domain(),
                static_cast<long>(saved.error().code()));
}

// Asks for a wider range than the screen shows: for dates within March it runs from February 1 to
// April 1, so the neighbouring month's events are fetched as well.
void CalendarViewController::asyncRefreshNativeCalendarData() {
    const auto start = DateDovoAdditions::dateOnFirstDayOfPreviousMonthInLocalCalendar(logic().fromDate());
    const auto end = DateDovoAdditions::dateOnFirstDayOfFollowingMonthInLocalCalendar(logic().toDate());
    if (!start || !end || !services_->deviceCalendars)
        return;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The fetch may outlive the screen, so the block holds it weakly. When nothing was fetched the
    // views keep what they show.
    services_->deviceCalendars->fetchNativeCalendarEventsWithStartDateEndDateCompletionBlock(
        *start, *end, [weak](bool fetched) {
            if (!fetched) {
                TVN_LOG(TVNLOG_INFO,
                        u"NOT Refreshing calendar views as we did not fetch any native calendar events.");
                return;
            }
            TVN_LOG(TVNLOG_INFO, u"Refreshing calendar views to update them with the latest set of native "
                                 u"calendar events fetched.");
            fnd::DispatchQueue::main()->async([weak] {
                // False is passed because CalendarContextNone would otherwise start another
                // device-calendar fetch, whose completion would come back here without end.
                if (const auto self = std::static_pointer_cast<CalendarViewController>(weak.lock()))
                    self->refreshCalendarTriggeredFromContext(CalendarContextNone, false);
            });
        });
}

// The offer is made while the feature is available, the overlay is off and no answer has been
// recorded. Both buttons record one, so after either the alert does not return.
void CalendarViewController::alertPersonalCalendarOverlayFeatureAvailableIfNeeded() {
    if (!services_->overlayFeatureEnabled || !services_->overlayFeatureEnabled() ||
        UserDefaultsTKUtils::isEnablePersonalCalendarOverlayAlertShown() ||
        UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled())
        return;
    const QString title = fnd::localized(u"You can now view your personal calendar"_s);
    const QString message = fnd::localized(
        u"Turn on to view events from your Calendar app. Your personal calendar isn't public; only you can "
        u"see them. "
        u"\n\n You can always turn it on later by going to Settings > Calendar > Personal Calendar"_s);
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    alert->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(u"Enable"_s), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
            // If the screen has gone by the time the button is pressed, nothing is recorded and
            // the offer can come up again.
            const auto self = std::static_pointer_cast<CalendarViewController>(weak.lock());
            if (!self)
                return;
            ui::NavigationController* navigation = self->navigationController();
            if (navigation) {
                // The settings screen gets a function that looks the calendar up through a weak
                // reference, so it does not keep the calendar alive.
                std::weak_ptr<ui::ViewController> calendar = self;
                navigation->pushViewController(
                    std::make_shared<PersonalCalendarOverlaySettingsViewController>(
                        true,
                        [calendar] {
                            return std::static_pointer_cast<CalendarViewController>(calendar.lock());
                        },
                        self->services_),
                    true);
                navigation->setToolbarHidden(true);
            }
            // Recorded even when there was no navigation controller to push the settings on.
            UserDefaultsTKUtils::setEnablePersonalCalendarOverlayAlertShown(true);
        }));
    alert->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(u"Skip"_s), ui::AlertActionStyle::Cancel,
        [](ui::AlertAction&) { UserDefaultsTKUtils::setEnablePersonalCalendarOverlayAlertShown(true); }));
    logUserAlert(title, message);
    presentViewController(alert, true);
}

// ---- Lifecycle

void CalendarViewController::initializeToolbar() {
    // Asking the toolbar for its items also starts its observation of time changes, so this is
    // what keeps the day number current.
    const auto toolbar = calendarToolbarController();
    if (!toolbar)
        return;
    setToolbarItems(toolbar->toolbarItems());
    if (ui::NavigationController* navigation = navigationController())
        navigation->toolbar()->setTranslucent(false);
}

void CalendarViewController::viewDidLoad() {
    PerfTimer timer;
    timer.start();
    BaseFolderRefreshViewController::viewDidLoad();
    // Comes before the first refresh, because reading the month's items looks up the enabled
    // device calendars in the store.
    refreshNativeCalendarSourcesIfRequired();
    auto& center = fnd::NotificationCenter::defaultCenter();
    const auto main = fnd::DispatchQueue::main();
    // The tokens are collected in observers_, which keeps these observations going. weakAction
    // refers to the screen weakly, so the notification center does not keep it alive.
    for (const auto* name : {NotificationDispatcher::kSyncWindowDeliveredForFolders,
                             NotificationDispatcher::kSyncLastWindowArrivedForFolders})
        observers_.push_back(
            center.addObserverForName(QString::fromUtf16(name), nullptr, main,
                                      ui::weakAction(this, &CalendarViewController::calendarSyncDone)));
    // These are registered without a queue, because refreshCalendarOnNotification goes to the main
    // queue itself.
    for (const QString& name :
         {QString::fromUtf16(CalendarItem::kRefreshCalendarUINotification), u"ApplicationTimeZoneChanged"_s,
          QString::fromUtf16(kApplicationSignificantTimeChangeNotification)})
        observers_.push_back(center.addObserverForName(
            name, nullptr, nullptr,
            ui::weakAction(this, &CalendarViewController::refreshCalendarOnNotification)));
    observers_.push_back(center.addObserverForName(
        QString::fromUtf16(kCalendarWeekNumberSettingChangedNotification), nullptr, main,
        ui::weakAction(this, &CalendarViewController::onWeekNumberSettingChanged)));
    observers_.push_back(center.addObserverForName(
        QString::fromUtf16(fnd::kApplicationWillEnterForegroundNotification), nullptr, main,
        ui::weakAction(this, &CalendarViewController::onAppWillEnterForeground)));
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    view()->setUserInteractionEnabled(true);
    view()->setBackgroundColor(Qt::transparent);
    // Fills the screen: it sets the day and week bounds, reads the items and makes the views. The
    // call to didSelectNavigationItemAtIndex below needs both the views and the selected date.
    setSelectedDateWithTriggeringContext(fnd::Date::now(), CalendarContextNone);
    initializeToolbar();
    didSelectNavigationItemAtIndex(quint64(currentCalendarContext_));
    triggerCalendarSyncFromServer();
    timer.capture();
    TVN_LOG(TVNLOG_INFO, u"Calendarview took %u ms to load", timer.msElapsed());
}

// The settings screen hides the toolbar when it is pushed, so it is shown again each time the
// calendar appears.
void CalendarViewController::viewWillAppear(bool animated) {
    BaseFolderRefreshViewController::viewWillAppear(animated);
    if (ui::NavigationController* navigation = navigationController()) {
        navigation->setToolbarHidden(false, animated);
        if (const auto toolbar = calendarToolbarController(); toolbar && !toolbar->navigationController())
            toolbar->setNavigationController(
                std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this()));
    }
    setupBaseViewControllerWithSyncFolder(calendarFolder());
}

void CalendarViewController::viewDidAppear(bool animated) {
    BaseFolderRefreshViewController::viewDidAppear(animated);
    // The flag is cleared before the refresh, so several syncs finished while the calendar was
    // away lead to one reload.
    if (isRefreshPendingOnSync_) {
        TVN_LOG(TVNLOG_INFO, u"The calendar refresh on sync was pending, refreshing it now.");
        isRefreshPendingOnSync_ = false;
        completePendingRefreshOnSync();
    }
    // The offer waits until the screen has appeared, because an alert needs a visible screen to be
    // presented from.
    alertPersonalCalendarOverlayFeatureAvailableIfNeeded();
}
