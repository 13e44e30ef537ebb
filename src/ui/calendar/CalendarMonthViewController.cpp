/*
 * Drives the month grid and the list of the selected day's events, reading its data from the
 * calendar screen. A tap or a month step first gives the new date to the date-selection delegate,
 * then runs the refresh, which reads the base date and items left by that call, so the two must
 * stay in this order. One table serves as the list and moves between the month view and a popover;
 * dismissDailyEventsListViewPopover brings it back. The row-count callback copies the day's items,
 * and the other row callbacks index into that copy.
 */
#include "ui/calendar/CalendarMonthViewController.h"

#include "calendar/CalendarUtils.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableViewCell.h"
#include "ui/calendar/CalendarItemCell.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/DateDovoAdditions.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto kNoEventsCellIdentifier = u"MonthNoEventsCell";
// Observed in viewDidLoad; whoever posts it must use exactly this text. It reloads the list and
// leaves the tiles alone.
constexpr auto kReloadMonthListNotification = u"reloadCalendarFolderTableInMonthView";
// Shared by the list popover and by details pushed inside it, so both screens ask for the same
// size.
const QSizeF kPopoverSize(320, 660);

} // namespace

CalendarMonthViewStyle
CalendarMonthViewController::viewStyleForTraitCollection(const ui::TraitCollection& traits) {
    // Both tests must hold. A tablet window of compact width and regular height falls through to
    // the compact style, and a phone in landscape that reports a regular width still gets compact
    // landscape.
    if (traits.horizontalSizeClass == ui::UserInterfaceSizeClass::Regular &&
        traits.userInterfaceIdiom == ui::UserInterfaceIdiom::Pad)
        return CalendarMonthViewStyleRegular;
    return traits.verticalSizeClass == ui::UserInterfaceSizeClass::Compact
               ? CalendarMonthViewStyleCompactLandscape
               : CalendarMonthViewStyleCompact;
}

CalendarMonthViewController::CalendarMonthViewController(CalendarMonthViewStyle style,
                                                         std::shared_ptr<const CalendarServices> services)
    : monthViewStyle_(style)
    , services_(std::move(services)) {}

CalendarMonthViewController::~CalendarMonthViewController() = default;

// Null until the view is loaded, so callers test the result. Checking isViewLoaded first means
// that view() isn't asked for too early.
CalendarMonthView* CalendarMonthViewController::monthView() {
    return isViewLoaded() ? dynamic_cast<CalendarMonthView*>(view()) : nullptr;
}

ui::TableView* CalendarMonthViewController::eventListTableView() {
    return monthView() ? monthView()->eventListTableView().get() : nullptr;
}

void CalendarMonthViewController::loadView() {
    const auto container = calendarViewController();
    // The logic lives in the calendar screen, which outlives its views.
    DovoLogic* logic = container ? &container->logic() : nullptr;
    // The logic is kept in a member because the view receives a plain pointer to it, which must
    // stay valid after this method returns.
    if (!logic) // not under a calendar screen: a month of its own, today's
        logic = &ownLogic_.emplace(fnd::Date::now());
    setView(std::make_shared<CalendarMonthView>(this, logic, monthViewStyle_));
}

void CalendarMonthViewController::viewDidLoad() {
    TVN_LOG(TVNLOG_DETAIL, u"%s BEGINS...", u"CalendarMonthViewController::viewDidLoad"_s);
    CalendarMonthViewScreen::viewDidLoad();
    ui::TableView* table = eventListTableView();
    // The table gets weak references to this controller, which must therefore already be owned by
    // a shared_ptr when the view loads.
    table->setDataSource(weakAs<ui::TableViewDataSource>());
    table->setDelegate(weakAs<ui::TableViewDelegate>());
    table->setRowHeight(CalendarItemCell::height());
    // Where no header is shown the height is 0.1. heightForHeaderInSection and scaleDynamicType
    // use the same pair of values, so change all three together.
    table->setSectionHeaderHeight(showsListHeader() ? TableSectionHeader::heightForStandardHeader() : 0.1);
    table->setAccessibilityIdentifier(u"MonthEventListTableViewIdentifier"_s);
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The observers capture a weak pointer: a strong one could keep this controller alive through
    // its own registrations. Each handler locks it and does nothing once the controller is gone.
    std::weak_ptr<CalendarMonthViewController> weak = sharedAs<CalendarMonthViewController>();
    observers_.push_back(center.addObserverForName(QString::fromUtf16(kReloadMonthListNotification), nullptr,
                                                   fnd::DispatchQueue::main(),
                                                   [weak](const fnd::Notification&) {
                                                       const auto self = weak.lock();
                                                       if (!self)
                                                           return;
                                                       if (ui::TableView* list = self->eventListTableView())
                                                           list->reloadData();
                                                   }));
    observers_.push_back(center.addObserverForName(u"ApplicationTimeZoneChanged"_s, nullptr,
                                                   fnd::DispatchQueue::main(),
                                                   [weak](const fnd::Notification&) {
                                                       if (const auto self = weak.lock()) {
                                                           // Dropping the formatters is enough, as formatter()
                                                           // builds them again when a header is next requested.
                                                           self->weekDayDateFormatter_.reset();
                                                           self->monthAndDayDateFormatter_.reset();
                                                       }
                                                   }));
    // Starting from the model's current month makes the first refresh compare equal months and not
    // slide. Without a calendar screen the value stays empty, which slideIfRequired also takes as
    // no slide.
    if (const auto container = calendarViewController())
        referenceMonthStartDate_ = container->logic().baseDate();
}

void CalendarMonthViewController::viewWillAppear(bool animated) {
    CalendarMonthViewScreen::viewWillAppear(animated);
    // Reloading asks for the row count again, and that is what copies the calendar screen's
    // current items for the day.
    if (ui::TableView* table = eventListTableView())
        table->reloadData();
}

void CalendarMonthViewController::viewWillDisappear(bool animated) {
    CalendarMonthViewScreen::viewWillDisappear(animated);
    // Besides closing the popover, this returns the list table to the month view before the screen
    // goes away.
    dismissDailyEventsListViewPopover(false);
}

// Tests the device and not the style: a phone has the header in portrait and landscape, and a
// tablet has none even in the compact style.
bool CalendarMonthViewController::showsListHeader() const {
    return DeviceUtils::iPhone();
}

// Creates the formatter on first use and keeps it in the given slot. The template is read only at
// creation, so a slot must always be used with the same template.
fnd::DateFormatter& CalendarMonthViewController::formatter(std::optional<fnd::DateFormatter>& slot,
                                                           const QString& formatTemplate) {
    if (!slot) {
        slot.emplace();
        slot->setLocalizedDateFormatFromTemplate(formatTemplate);
    }
    return *slot;
}

// ---- Refreshing

void CalendarMonthViewController::refreshCalendarWithSelectedDateDateSourceUpdated(fnd::Date date,
                                                                                   bool dataSourceUpdated) {
    // Runs before the list reload, because closing the details of a deleted event deselects the
    // row by its current index path.
    refreshCurrentDisplayedEvent();
    refreshMonthViewForSelectedDate(date, dataSourceUpdated);
}

// Compares the month shown at the last refresh with the model's month and returns whether the grid
// moved. With March remembered and April in the model, the grid slides up and April is stored, so
// a second refresh finds no difference and returns false.
bool CalendarMonthViewController::slideIfRequired() {
    const auto container = calendarViewController();
    if (!container || !monthView())
        return false;
    const fnd::Date base = container->logic().baseDate();
    bool slid = false;
    if (referenceMonthStartDate_ && *referenceMonthStartDate_ > base) {
        monthView()->slideDown();
        slid = true;
    } else if (referenceMonthStartDate_ && *referenceMonthStartDate_ < base) {
        monthView()->slideUp();
        slid = true;
    }
    referenceMonthStartDate_ = base;
    return slid;
}

void CalendarMonthViewController::refreshMonthViewForSelectedDate(fnd::Date date, bool dataSourceUpdated) {
    if (!view())
        return;
    // The slide comes first so that marking and selecting below work on the grid of the new month.
    const bool slid = slideIfRequired();
    eventListTableView()->reloadData();
    // A tap on another day of the same month passes none of these tests: it reloads the list and
    // moves the selection without building the tiles again.
    if (slid || dataSourceUpdated || isFirstTimeLoad_) {
        refreshTilesUI();
        isFirstTimeLoad_ = false;
    }
    selectTileRepresentingDate(date);
    monthView()->setNeedsLayout();
}

// Turns the month's items into constant display snapshots for the grid. Null items are skipped,
// and a month without items still passes on an empty list.
void CalendarMonthViewController::refreshTilesUI() {
    const auto container = calendarViewController();
    if (!container || !monthView())
        return;
    std::vector<CalendarTileSnapshot> snapshots;
    snapshots.reserve(container->monthlyItems().size());
    for (const auto& item : container->monthlyItems())
        if (item)
            snapshots.push_back(std::make_shared<const CalendarTileDisplayableProperties>(item));
    monthView()->markTilesForEvents(snapshots);
}

// Converts to DovoDate, the type in which a tile holds its own day. Does nothing while the view
// isn't loaded.
void CalendarMonthViewController::selectTileRepresentingDate(fnd::Date date) {
    if (monthView())
        monthView()->selectTileRepresentingDate(DovoDate::dateFromDate(date));
}

void CalendarMonthViewController::onWeekNumberSettingChanged() {
    // Passing true rebuilds the tiles although neither the month nor its items need have changed.
    if (const auto container = calendarViewController())
        refreshCalendarWithSelectedDateDateSourceUpdated(container->selectedDate(), true);
    if (monthView())
        monthView()->onWeekNumberSettingChanged();
}

void CalendarMonthViewController::refreshCurrentDisplayedEvent() {
    // This id marks details that were pushed and are still open: it is set after the push and
    // cleared by closeEventDetails. eventDetails_ can't serve for that, as it stays set after
    // closing. Details shown as a sheet never set the id, so they aren't followed here.
    if (!objectIdForCurrentDisplayedEvent_)
        return;
    const auto main = services_->mainContext();
    if (CalendarUtils::isCalendarEventDeletedForObjectId(objectIdForCurrentDisplayedEvent_, main)) {
        if (ui::NavigationController* navigation = navigationController())
            navigation->popToRootViewControllerAnimated(true);
        closeEventDetails();
        return;
    }
    const auto item = std::dynamic_pointer_cast<CalendarItem>(
        main->existingObjectWithID(*objectIdForCurrentDisplayedEvent_));
    // The item is null when the store has no object for the id or the object isn't a calendar
    // item; the open screen is then left as it is.
    if (item && eventDetails_)
        eventDetails_->reloadWithCalendarItem(item, {}, false);
}

// ---- Month steps and taps

void CalendarMonthViewController::stepMonth(bool following) {
    const auto container = calendarViewController();
    const auto delegate = dateSelectionDelegate();
    if (!container || !delegate)
        return;
    // The step counts from the model's base date, not from the selected day. With a base date in
    // May and 20 May selected, stepping forward selects 1 June and stepping back 1 April.
    const fnd::Date base = container->logic().baseDate();
    const auto first = following ? DateDovoAdditions::dateOnFirstDayOfFollowingMonthInLocalCalendar(base)
                                 : DateDovoAdditions::dateOnFirstDayOfPreviousMonthInLocalCalendar(base);
    // No date could be worked out, so the model and the grid both stay on the current month.
    if (!first)
        return;
    // The new month's first day: the calendar screen moves its model and fetches the month's items,
    // then the refresh slides the grid and builds the tiles.
    delegate->setSelectedDateWithTriggeringContext(*first, CalendarContextMonth);
    refreshCalendarWithSelectedDateDateSourceUpdated(*first, true);
}

void CalendarMonthViewController::showPreviousMonth() {
    stepMonth(false);
}

void CalendarMonthViewController::showFollowingMonth() {
    stepMonth(true);
}

void CalendarMonthViewController::didSelectTile(CalendarMonthTileView& tile) {
    if (!tile.date())
        return;
    // Copied before the refresh, since a slide can change the tiles and the tile passed in may no
    // longer stand for this day.
    const DovoDate day = *tile.date();
    const auto date = day.date();
    const auto delegate = dateSelectionDelegate();
    if (!date || !delegate)
        return;
    delegate->setSelectedDateWithTriggeringContext(*date, CalendarContextMonth);
    // False is enough here: the items of the same month are unchanged, and a tap that changes the
    // month rebuilds the tiles through the slide.
    refreshCalendarWithSelectedDateDateSourceUpdated(*date, false);
    // A leading or trailing day slid the grid to its month: the tile of the day is another one now.
    launchSelectedDayEventsListFromTile(monthView() ? monthView()->tileForDate(day) : nullptr, false);
}

// ---- The tablet's popover

void CalendarMonthViewController::launchSelectedDayEventsListFromTile(CalendarMonthTileView* tile,
                                                                      bool animated) {
    // In the compact styles the list is already visible in the month view, so a tap needs nothing
    // more.
    if (monthViewStyle_ != CalendarMonthViewStyleRegular || !monthView())
        return;
    const auto& table = monthView()->eventListTableView();
    table->setHidden(false);
    // The tile is null when the grid has none for the day. Its own items decide whether a popover
    // opens, so the tiles must have been marked before this call.
    if (!tile || tile->calendarItems().empty())
        return;
    ui::NavigationController* own = navigationController();
    if (!own)
        return;
    // Takes down an earlier popover before popoverListController_ is replaced, so that the table
    // has left the old controller when the new one takes it.
    dismissDailyEventsListViewPopover(false);
    // A bare controller whose whole view is the list table. The month view still holds a reference
    // to the table while it is shown here.
    popoverListController_ = std::make_shared<ui::ViewController>();
    popoverListController_->setView(table);
    popoverListController_->navigationItem().setTitle(fnd::localized(u"Events"_s));
    popoverListController_->navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    auto navigation = std::make_shared<AppNavigationController>(popoverListController_, true);
    navigation->view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    navigation->navigationBar()->setTranslucent(false);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    navigation->setPreferredContentSize(kPopoverSize);
    const auto popover = navigation->popoverPresentationController();
    // The rectangle is in the tile's own coordinates, hence its bounds. With left and right arrows
    // alone, the popover opens beside the tile, not above or below it.
    popover->setSourceView(tile);
    popover->setSourceRect(tile->bounds());
    popover->setPermittedArrowDirections(ui::PopoverArrowDirectionLeft | ui::PopoverArrowDirectionRight);
    // Stored as a weak pointer, so it empties by itself once nothing else holds the popover.
    eventsListPopoverNavigationController_ = navigation;
    table->reloadData();
    own->presentViewController(navigation, animated);
}

void CalendarMonthViewController::dismissDailyEventsListViewPopover(bool animated) {
    // The lock fails if the popover is already gone. The table is still put back below, because
    // that depends on popoverListController_, which is a strong reference.
    if (const auto navigation = eventsListPopoverNavigationController_.lock()) {
        navigation->popToRootViewControllerAnimated(false);
        navigation->dismissViewControllerAnimated(animated);
    }
    eventsListPopoverNavigationController_.reset();
    // The list goes back under the month view (hidden in the regular style).
    if (monthView() && popoverListController_) {
        const auto& table = monthView()->eventListTableView();
        // The controller lets go of the table before the month view takes it as a subview. The
        // month view's own reference keeps the table alive in between.
        popoverListController_.reset();
        monthView()->addSubview(table);
        table->setHidden(monthViewStyle_ == CalendarMonthViewStyleRegular);
        monthView()->setNeedsLayout();
    }
}

// ---- Details

std::shared_ptr<EventDetailsScreen>
CalendarMonthViewController::createEventDetailsViewControllerForCalendarItem(const CalendarItemPtr& item) {
    // The factory is optional; callers treat null as nothing to open.
    if (!services_->screens.eventDetails)
        return nullptr;
    // The details screen may keep this callback while eventDetails_ keeps the screen, so a strong
    // capture could form a cycle. The item is weak as well: if it no longer exists, the calendar
    // screen isn't told of a removal.
    std::weak_ptr<CalendarMonthViewController> weak = sharedAs<CalendarMonthViewController>();
    std::weak_ptr<CalendarItem> weakItem = item;
    auto details = services_->screens.eventDetails(item, [weak, weakItem] {
        const auto self = weak.lock();
        const auto removed = weakItem.lock();
        if (self && removed)
            if (const auto container = self->calendarViewController())
                container->updateWithRemovalOfCalendarItem(removed);
    });
    if (details)
        details->setDisplayDelegate(weakAs<EventDetailsDisplayDelegate>());
    return details;
}

void CalendarMonthViewController::displayCalendarItemUserActionContext(const CalendarItemPtr& item,
                                                                       qint64 userActionContext) {
    // A context of 1 opens a separate sheet; any other value, 0 included, goes through the push
    // used for a tapped row.
    if (userActionContext == 1)
        presentCalendarItemDetails(item);
    else
        displayCalendarItemWhileTheViewPresentingCalendarItemIs(item, nullptr);
}

void CalendarMonthViewController::displayCalendarItemWhileTheViewPresentingCalendarItemIs(
    const CalendarItemPtr& item, ui::View*) {
    // An item without a context no longer belongs to the store, so it is refused just like a
    // deleted one.
    if (!item || item->isDeleted() || !item->managedObjectContext()) {
        TVN_LOG(TVNLOG_INFO,
                u"Selected calendar item is deleted from Core data, tableView will refresh soon");
        return;
    }
    // Holding the locked pointer for the whole method keeps the raw navigation pointer below
    // valid.
    const auto popover = eventsListPopoverNavigationController_.lock();
    // In the regular style with a live popover the details go inside it. In all other cases they
    // go on the calendar's own navigation controller, which may be null.
    ui::NavigationController* navigation =
        monthViewStyle_ == CalendarMonthViewStyleRegular && popover ? popover.get() : navigationController();
    if (!navigation)
        return;
    // Stops a second quick tap from stacking another details screen on the one just pushed.
    if (dynamic_cast<EventDetailsScreen*>(navigation->topViewController()))
        return;
    eventDetails_ = createEventDetailsViewControllerForCalendarItem(item);
    if (!eventDetails_)
        return;
    if (navigation == popover.get())
        eventDetails_->setPreferredContentSize(kPopoverSize);
    navigation->pushViewController(eventDetails_, true);
    // From here on refreshCurrentDisplayedEvent follows this event, reloading its details or
    // closing them if it is deleted.
    objectIdForCurrentDisplayedEvent_ = item->objectID();
}

void CalendarMonthViewController::presentCalendarItemDetails(const CalendarItemPtr& item) {
    if (!item ||
        CalendarUtils::isCalendarEventDeletedForObjectId(item->objectID(), services_->mainContext())) {
        TVN_LOG(TVNLOG_INFO,
                u"Selected calendar item is deleted from Core data, event details can't be shown to user");
        return;
    }
    // Kept in a local and not in eventDetails_, so a calendar refresh doesn't reload the sheet.
    auto details = createEventDetailsViewControllerForCalendarItem(item);
    if (!details)
        return;
    auto navigation = std::make_shared<AppNavigationController>(details);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    // The button belongs to the details screen's navigation item, so a strong capture would make
    // the screen keep itself alive.
    std::weak_ptr<EventDetailsScreen> weakDetails = details;
    auto done = BarButtonItemUtils::defaultButtonWithTitle(fnd::localized(u"Done"_s),
                                                           [weakDetails](ui::BarButtonItem&) {
                                                               if (const auto shown = weakDetails.lock())
                                                                   shown->dismissViewControllerAnimated(true);
                                                           });
    done->setAccessibilityIdentifier(u"kDoneMeetingDetailsButtonIdentifier"_s);
    details->navigationItem().setLeftBarButtonItem(done);
    // The casts give both branches the same pointer type. Without a navigation controller this
    // controller presents the sheet itself.
    ui::ViewController* presenter = navigationController()
                                        ? static_cast<ui::ViewController*>(navigationController())
                                        : static_cast<ui::ViewController*>(this);
    presenter->presentViewController(navigation, true);
}

// Called by the details screen as its display delegate, and by the refresh when the event was
// deleted. It clears the row selection and the id but doesn't pop the screen.
void CalendarMonthViewController::closeEventDetails() {
    if (ui::TableView* table = eventListTableView())
        if (const auto selected = table->indexPathForSelectedRow())
            table->deselectRowAtIndexPath(*selected, false);
    objectIdForCurrentDisplayedEvent_.reset();
}

// ---- The list

qsizetype CalendarMonthViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    const auto container = calendarViewController();
    // The copy is renewed on every reload, so the rows, heights and taps that follow agree even if
    // the calendar screen's items change meanwhile.
    listOfSelectedDayCalendarItems_ =
        container ? container->selectedDayCalendarItems() : CalendarItem::Items{};
    // At least one row, to leave room for the placeholder: no items give 1 row, three items give
    // 3.
    return std::max<qsizetype>(1, qsizetype(listOfSelectedDayCalendarItems_.size()));
}

std::shared_ptr<ui::TableViewCell>
CalendarMonthViewController::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    const auto container = calendarViewController();
    // With an empty list row 0 fails this test and gets the placeholder, as would a row past the
    // end of the copy.
    if (!listOfSelectedDayCalendarItems_.empty() &&
        size_t(indexPath.row) < listOfSelectedDayCalendarItems_.size()) {
        auto cell = CalendarItemCell::dequeFromTableView(table);
        cell->configureWithCalendarItem(listOfSelectedDayCalendarItems_[size_t(indexPath.row)],
                                        container ? container->selectedDate() : fnd::Date::now(),
                                        eventDrawing(*services_));
        return cell;
    }
    auto cell = table.dequeueReusableCellWithIdentifier(QString::fromUtf16(kNoEventsCellIdentifier));
    // Nothing to reuse yet, so one is made. Its separate identifier keeps the disabled interaction
    // and the text styling below away from the event cells.
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default,
                                                   QString::fromUtf16(kNoEventsCellIdentifier));
    cell->setUserInteractionEnabled(false);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setFont(FontUtils::helveticaNeueHeadline());
    cell->textLabel()->setTextColor(ColorUtils::textColorEmptyTableViewCell());
    cell->textLabel()->setBackgroundColor(Qt::transparent);
    cell->textLabel()->setText(fnd::localized(u"No Events"_s));
    cell->setAccessibilityIdentifier(u"MonthNoEventsCell"_s);
    return cell;
}

std::optional<double> CalendarMonthViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                           const ui::IndexPath& indexPath) {
    // The same test as in cellForRowAtIndexPath, so that the height fits the kind of cell made for
    // the row.
    if (!listOfSelectedDayCalendarItems_.empty() &&
        size_t(indexPath.row) < listOfSelectedDayCalendarItems_.size())
        return CalendarItemCell::heightForCalendarItem(
            *listOfSelectedDayCalendarItems_[size_t(indexPath.row)]);
    return FontDynamicType::defaultScaledRowHeight();
}

std::optional<double> CalendarMonthViewController::heightForHeaderInSection(ui::TableView&, qsizetype) {
    return showsListHeader() ? TableSectionHeader::heightForStandardHeader() : 0.1;
}

std::shared_ptr<ui::View> CalendarMonthViewController::viewForHeaderInSection(ui::TableView& table,
                                                                              qsizetype) {
    const auto container = calendarViewController();
    if (!showsListHeader() || !container)
        return nullptr;
    const fnd::Date selected = container->selectedDate();
    // For a Tuesday, 4 March, in US English the two texts are TUESDAY and MARCH 4. The templates
    // are localized, so other languages may order day and month differently.
    auto header = std::make_shared<DetailTableSectionHeader>(
        &table, formatter(weekDayDateFormatter_, u"EEEE"_s).stringFromDate(selected).toUpper(),
        formatter(monthAndDayDateFormatter_, u"MMMM d"_s).stringFromDate(selected).toUpper());
    return header;
}

std::optional<ui::IndexPath>
CalendarMonthViewController::willSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // Returning no index path refuses the selection, which keeps the placeholder row from being
    // picked.
    if (listOfSelectedDayCalendarItems_.empty())
        return std::nullopt;
    return indexPath;
}

void CalendarMonthViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    TVN_LOG(TVNLOG_DETAIL, u"BEGINS...");
    // Checked again because the row comes from the table while the item comes from the copied
    // list.
    if (size_t(indexPath.row) < listOfSelectedDayCalendarItems_.size())
        displayCalendarItemWhileTheViewPresentingCalendarItemIs(
            listOfSelectedDayCalendarItems_[size_t(indexPath.row)], nullptr);
}

// ---- Sizes and text

void CalendarMonthViewController::viewWillTransitionToSize(const QSizeF& size) {
    CalendarMonthViewScreen::viewWillTransitionToSize(size);
    if (!monthView())
        return;
    if (DeviceUtils::iPhone()) {
        // A size of 844 by 390 gives compact landscape, 390 by 844 compact, and equal sides
        // compact too. On a tablet the style chosen at construction stays.
        monthViewStyle_ = size.width() > size.height() ? CalendarMonthViewStyleCompactLandscape
                                                       : CalendarMonthViewStyleCompact;
        monthView()->updateForStyle(monthViewStyle_);
        // The restyled grid needs its event marks again, and the selection follows them as in a
        // normal refresh.
        refreshTilesUI();
    }
    if (const auto container = calendarViewController())
        selectTileRepresentingDate(container->selectedDate());
}

void CalendarMonthViewController::scaleDynamicType() {
    if (!monthView())
        return;
    // These heights were set on the table when the view loaded and don't follow the text size by
    // themselves. The reload comes last so that rows are measured and drawn with the new fonts.
    eventListTableView()->setRowHeight(CalendarItemCell::height());
    eventListTableView()->setSectionHeaderHeight(
        showsListHeader() ? TableSectionHeader::heightForStandardHeader() : 0.1);
    monthView()->scaleDynamicType();
    eventListTableView()->reloadData();
}
