/*
 * Shows the account's events as a day-sectioned table and keeps one selected event, held as an
 * object id and turned into a row when a row is needed. The calendar screen enters through
 * scrollToDate and selectAndDisplayCalendarItem, taps enter through the table delegate, and these
 * paths end in the shared details screen. Table and row source are built on first use, so loadData
 * can run once the view exists and is skipped while dataLoaded_ is set. On the tablet the table
 * and details share a split view, and a covering pane takes the place of the details when nothing
 * is shown. List deletions arrive as three callbacks in sequence, which together move the
 * selection off a deleted row.
 */
#include "ui/calendar/CalendarAgendaViewController.h"

#include "fetchcontrollers/calendar/CalendarFetchController.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "ui/calendar/CalendarItemCell.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/RTLSplitViewController.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/DateCategory.h"
#include "util/DateParser.h"
#include "util/PerfTimer.h"

#include <algorithm>

using namespace Qt::StringLiterals;

CalendarAgendaViewController::CalendarAgendaViewController(std::shared_ptr<const CalendarServices> services)
    : services_(std::move(services)) {}

CalendarAgendaViewController::~CalendarAgendaViewController() = default;

// ---- The selection's rules

std::optional<qsizetype>
CalendarAgendaViewController::indexOfNearestSectionForDate(const std::vector<fnd::Date>& firstStarts,
                                                           fnd::Date date) {
    // A binary search for the first start not before the date, so the starts must ascend. With
    // starts on the 3rd, 5th and 9th and a date on the 6th, mid 1 (the 5th) moves lo to 2, then
    // mid 2 (the 9th) moves hi to 2, and 2 is returned. A date on the 10th gives 3, one past the
    // last section, which the caller must bring back into range.
    if (firstStarts.empty())
        return std::nullopt;
    qsizetype lo = 0;
    qsizetype hi = qsizetype(firstStarts.size());
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (firstStarts[size_t(mid)].timeIntervalSinceDate(date) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return hi;
}

std::optional<ui::IndexPath>
CalendarAgendaViewController::selectionAfterDeletingRow(const ui::IndexPath& deleted,
                                                        const std::vector<qsizetype>& rowsPerSection) {
    // The counts describe the list after the deletion, while the deleted path names the place the
    // row had before it. An empty list leaves nothing to select.
    const qsizetype sections = qsizetype(rowsPerSection.size());
    if (sections == 0)
        return std::nullopt;
    // The row was not the first of its day, so the selection stays in that section: on the event
    // that moved up into the gap, or on the new last row. Deleting row 3 of section 1 with 3 rows
    // left gives row 2; deleting row 1 there keeps row 1.
    if (deleted.row > 0) {
        if (deleted.section >= sections || rowsPerSection[size_t(deleted.section)] == 0)
            return std::nullopt;
        const qsizetype rows = rowsPerSection[size_t(deleted.section)];
        return ui::IndexPath{deleted.section, deleted.row < rows ? deleted.row : rows - 1};
    }
    // The first row of a day was deleted. Row 0 of the same section number is now the day's next
    // event or, if the day went away with its only event, the first event of the following day.
    if (deleted.section < sections)
        return rowsPerSection[size_t(deleted.section)] > 0 ? std::optional(ui::IndexPath{deleted.section, 0})
                                                           : std::nullopt;
    // The last day disappeared, so its number now equals the section count and the selection steps
    // back to the final row before it. Deleting {2, 0} with counts {4, 3} left gives {1, 2}.
    if (deleted.section == sections && rowsPerSection[size_t(sections - 1)] > 0)
        return ui::IndexPath{sections - 1, rowsPerSection[size_t(sections - 1)] - 1};
    return std::nullopt;
}

// ---- Views

fnd::DateFormatter& CalendarAgendaViewController::monthDayDateFormatter() {
    // Made once and kept, because section headers ask for it repeatedly. The template names only
    // the fields; their order and punctuation come from the locale, so some locales put the day
    // before the month.
    if (!monthDayDateFormatter_) {
        monthDayDateFormatter_.emplace();
        monthDayDateFormatter_->setLocale(fnd::Locale::current());
        monthDayDateFormatter_->setDateFormat(
            fnd::DateFormatter::dateFormatFromTemplate(u"MMMM d"_s, fnd::Locale::current()));
    }
    return *monthDayDateFormatter_;
}

fnd::DateFormatter& CalendarAgendaViewController::monthDayYearDateFormatter() {
    if (!monthDayYearDateFormatter_) {
        monthDayYearDateFormatter_.emplace();
        monthDayYearDateFormatter_->setLocale(fnd::Locale::current());
        monthDayYearDateFormatter_->setDateFormat(
            fnd::DateFormatter::dateFormatFromTemplate(u"MMMM d yyyy"_s, fnd::Locale::current()));
    }
    return *monthDayYearDateFormatter_;
}

// Creates the table on first call, and also fills tableViewController_, which viewDidLoad uses
// directly. rows() needs the table too, so this must not depend on the view being loaded.
ui::TableView* CalendarAgendaViewController::tableView() {
    if (!tableViewController_) {
        tableViewController_ = std::make_shared<ui::TableViewController>(ui::TableViewStyle::Plain);
        ui::TableView* table = tableViewController_->tableView();
        table->setBackgroundColor(ColorUtils::AppBackgroundColor());
        table->setBackgroundView(nullptr);
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        table->setRowHeight(CalendarItemCell::height());
        table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
        table->setAccessibilityIdentifier(u"AgendaTableViewIdentifier"_s);
        // The delegate is handed over weakly: this controller owns the table through
        // tableViewController_, and a strong reference back would keep both alive.
        table->setDelegate(weakAs<ui::TableViewDelegate>());
    }
    return tableViewController_->tableView();
}

// Builds the row source on first call, for the account of the calendar's folder at that moment. A
// later account is picked up only after resetFetchControllerAndReloadData drops the source.
// Without a container or folder the account passed on is null.
FetchedListDataSource& CalendarAgendaViewController::rows() {
    if (!rows_) {
        const auto container = calendarViewController();
        const auto folder = container ? container->calendarFolder() : nullptr;
        const auto account = folder ? folder->exchangeAccount() : nullptr;
        const auto context = services_->mainContext();
        rows_ = FetchedListDataSource::forTable(
            *tableView(),
            [account, context](FetchResultsControllerAndDelegate::ItemsViewPtr itemsView) {
                // Sections are keyed on the start day without its time, which gives one section
                // per day. The list of native accounts is left empty, so none are passed to the
                // fetch.
                return std::make_unique<CalendarFetchController>(
                    QString(), std::move(itemsView), u"startDateWithoutTime"_s, account,
                    std::vector<std::shared_ptr<NativeCalendarAccount>>{}, context);
            },
            {QString::fromUtf16(CalendarItemCell::kReuseIdentifier),
             [] { return std::make_shared<CalendarItemCell>(); },
             [services = services_](ui::TableViewCell& cell, const store::ManagedObjectPtr& object) {
                 const auto item = std::dynamic_pointer_cast<CalendarItem>(object);
                 // The cell is configured only when both casts succeed and the event has a start,
                 // since the start is dereferenced in the next call. The lambda holds the services
                 // rather than this controller.
                 if (auto* row = dynamic_cast<CalendarItemCell*>(&cell); row && item && item->start()) {
                     row->configureWithCalendarItem(item, *item->start(), eventDrawing(*services));
                     row->setNeedsLayout();
                 }
             }});
        // Subscribes to the deletion callbacks at the end of the file. This has to be repeated for
        // each new source, which is why it stands inside the creation branch.
        rows_->list().setCellInsDelDelegate(weakAs<FetchResultsCellInsertDeleteDelegate>());
    }
    return *rows_;
}

void CalendarAgendaViewController::viewDidLoad() {
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    std::shared_ptr<ui::ViewController> child;
    // Called for its side effect: tableViewController_ must exist before either branch below uses
    // it.
    tableView();
    if (DeviceUtils::iPad()) {
        splitViewController_ = DeviceRTLSupport::layoutDirectionNeedRTL()
                                   ? std::make_shared<RTLSplitViewController>()
                                   : std::make_shared<ui::SplitViewController>();
        auto list = std::make_shared<AppNavigationController>(tableViewController_);
        list->setNavigationBarHidden(true);
        // The details screen is created once, with no event, and reloaded for each event shown
        // later. The factory may be absent or return null, so eventDetails_ stays optional
        // throughout the class.
        if (services_->screens.eventDetails)
            eventDetails_ = services_->screens.eventDetails(nullptr, {});
        if (eventDetails_) {
            eventDetails_->navigationItem().setTitle(fnd::localized(u"Event Details"_s));
            eventDetails_->setDisplayDelegate(weakAs<EventDetailsDisplayDelegate>());
            eventDetailsNavigationController_ = std::make_shared<AppNavigationController>(eventDetails_);
            eventDetailsNavigationController_->navigationBar()->setTranslucent(false);
            splitViewController_->setViewControllers({list, eventDetailsNavigationController_});
        } else {
            // An empty controller fills the second pane, because viewWillLayoutSubviews needs two
            // panes to place the "No Events" view.
            splitViewController_->setViewControllers({list, std::make_shared<ui::ViewController>()});
        }
        splitViewController_->setDelegate(weakAs<ui::SplitViewControllerDelegate>());
        child = splitViewController_;
    } else {
        if (services_->screens.eventDetails)
            eventDetails_ = services_->screens.eventDetails(nullptr, {});
        if (eventDetails_) {
            eventDetails_->navigationItem().setTitle(fnd::localized(u"Event Details"_s));
            eventDetails_->setDisplayDelegate(weakAs<EventDetailsDisplayDelegate>());
        }
        child = tableViewController_;
    }
    // Containment order matters: the child is added first, then its view is sized and inserted,
    // and only then is it told that the move is complete.
    addChildViewController(child);
    child->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    child->view()->setFrame(view()->bounds());
    view()->addSubview(child->sharedView());
    child->didMoveToParentViewController(this);
    // Added after the split view so that it lies on top of it and can cover the details pane. It
    // starts hidden, and on the phone it is never created, which other methods use as their test.
    if (DeviceUtils::iPad()) {
        noEventsView_ = std::make_shared<ui::View>();
        noEventsView_->setBackgroundColor(Qt::white);
        noEventsView_->setHidden(true);
        noEventsView_->setAccessibilityIdentifier(u"AgendaNoEventsView"_s);
        view()->addSubview(noEventsView_);
        noEventsLabel_ = std::make_shared<DynamicTypeLabel>(QRectF(0, 0, 200, 50));
        noEventsLabel_->setBackgroundColor(Qt::transparent);
        noEventsLabel_->setTextAlignment(ui::TextAlignment::Center);
        noEventsLabel_->setFont(FontUtils::helveticaNeueGrowingHeadline());
        noEventsLabel_->setTypeCategory(QString::fromUtf16(DynamicTypeGrowingHeadline));
        noEventsLabel_->setTextColor(ColorUtils::textColorEmptyTableViewCell());
        noEventsLabel_->setText(fnd::localized(u"No Events"_s));
        noEventsView_->addSubview(noEventsLabel_);
    }
}

void CalendarAgendaViewController::viewWillLayoutSubviews() {
    // This leaves on the phone, where neither the pane nor the split view exists.
    if (!noEventsView_ || !splitViewController_ || splitViewController_->viewControllers().size() < 2)
        return;
    // The split view is laid out first, since the frame of its second pane is read straight after
    // and would otherwise be out of date.
    splitViewController_->view()->layoutIfNeeded();
    ui::View* pane = splitViewController_->viewControllers()[1]->view();
    // The pane lies deeper in the view tree than noEventsView_, so its bounds are converted into
    // this view's coordinates before they serve as a frame.
    noEventsView_->setFrame(pane->convertRectToView(pane->bounds(), view()));
    // The label is as tall as its text needs and is centred on the view's height: in a view 700
    // high, a label 20 high starts at 340.
    const double height = noEventsLabel_->sizeThatFits(QSizeF(view()->bounds().width(), 0)).height();
    noEventsLabel_->setFrame(
        QRectF(0, (view()->bounds().height() - height) / 2, noEventsView_->bounds().width(), height));
}

void CalendarAgendaViewController::scaleDynamicType() {
    // Tested on the member, because calling tableView() here would create the table just to
    // rescale it.
    if (!tableViewController_)
        return;
    tableView()->setRowHeight(CalendarItemCell::height());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    // Row heights come from the delegate for each event, so the new standard height alone is not
    // enough; the reload makes the table ask again.
    tableView()->reloadData();
    if (noEventsLabel_)
        noEventsLabel_->scaleDynamicType();
}

// ---- Data

void CalendarAgendaViewController::loadData() {
    if (dataLoaded_)
        return;
    PerfTimer timer;
    timer.start();
    // rows() may build the source here, so the time logged covers its creation as well as the
    // fetch.
    if (const fnd::Status fetched = rows().performFetch(); !fetched)
        TVN_LOG(TVNLOG_ERROR, u"Error performing fetch");
    timer.capture();
    TVN_LOG(TVNLOG_INFO, u"Agenda  took %u ms to load", timer.msElapsed());
    // Set after a failed fetch too, so later calls return early until
    // resetFetchControllerAndReloadData clears the flag.
    dataLoaded_ = true;
    tableView()->reloadData();
}

void CalendarAgendaViewController::resetFetchControllerAndReloadData() {
    // The old source goes first so that rows() builds a new one inside loadData, and the flag must
    // be cleared or loadData would return at once. selectedItem_ is kept: being an id, it can be
    // looked up in the new rows.
    rows_.reset();
    dataLoaded_ = false;
    loadData();
}

std::vector<qsizetype> CalendarAgendaViewController::rowsPerSection() {
    std::vector<qsizetype> counts;
    // A null section counts as 0 instead of being skipped, so that positions in the result stay
    // equal to section numbers.
    for (const auto* section : rows().list().sections())
        counts.push_back(section ? section->numberOfObjects() : 0);
    return counts;
}

CalendarItemPtr CalendarAgendaViewController::calendarItemAtIndexPath(const ui::IndexPath& indexPath) const {
    // Reads rows_ directly and so never builds the source. Before the first load, or for an object
    // that is not a CalendarItem, the result is null, and callers check for that.
    return rows_ ? std::dynamic_pointer_cast<CalendarItem>(rows_->objectAtIndexPath(indexPath)) : nullptr;
}

std::optional<ui::IndexPath> CalendarAgendaViewController::selectedIndexPath() const {
    if (!selectedItem_ || !rows_)
        return std::nullopt;
    // The id is resolved in the list's own context, so that the object handed to
    // indexPathForObject belongs to the same context as the rows.
    const auto& context = rows_->list().managedObjectContext();
    const auto stored = context ? context->existingObjectWithID(*selectedItem_) : nullptr;
    return stored ? rows_->indexPathForObject(stored) : std::nullopt;
}

void CalendarAgendaViewController::selectRow(const std::optional<ui::IndexPath>& indexPath) {
    // A path without an event clears the selection just as no path does. Only the remembered id
    // changes here; highlighting the table row is left to the caller.
    const auto item = indexPath ? calendarItemAtIndexPath(*indexPath) : nullptr;
    selectedItem_ = item ? std::optional(item->objectID()) : std::nullopt;
}

// ---- Scrolling and showing

void CalendarAgendaViewController::refreshCalendarWithSelectedDateDateSourceUpdated(
    fnd::Date date, bool /*dataSourceUpdated*/) {
    scrollToDate(date);
}

void CalendarAgendaViewController::scrollToDate(fnd::Date date) {
    // Forces the view to load, so that viewDidLoad has set up the table and details before they
    // are used; the sections searched below then come from loadData.
    view();
    loadData();
    std::vector<fnd::Date> firstStarts;
    for (const auto* section : rows().list().sections()) {
        const auto item = section && !section->objects.empty()
                              ? std::dynamic_pointer_cast<CalendarItem>(section->objects.front())
                              : nullptr;
        // Each section adds exactly one entry, which lets the search result serve as a section
        // number. A first event without a start counts as lying before the date searched for.
        firstStarts.push_back(item && item->start() ? *item->start() : fnd::Date::distantPast());
    }
    const auto nearest = indexOfNearestSectionForDate(firstStarts, date);
    if (!nearest) {
        TVN_LOG(TVNLOG_INFO, u"Cannot find the nearest index path to scroll");
    } else {
        // The search returns the count when every day lies before the date. With 5 sections a
        // result of 5 becomes 4, the last day.
        const qsizetype section =
            *nearest < qsizetype(firstStarts.size()) ? *nearest : qsizetype(firstStarts.size()) - 1;
        const ui::IndexPath first{section, 0};
        selectRow(first);
        if (DeviceUtils::iPad()) {
            tableView()->selectRowAtIndexPath(first, false, ui::TableViewScrollPosition::Top);
            // The details are reloaded directly and not through displayCalendarItem, which would
            // report the event's start as the selected date and replace the date being scrolled
            // to.
            if (eventDetails_)
                eventDetails_->reloadWithCalendarItem(calendarItemAtIndexPath(first), {}, false);
        } else {
            // On the phone the row is only scrolled to, not highlighted, and the header is then
            // brought back into view above it.
            tableView()->scrollToRowAtIndexPath(first, ui::TableViewScrollPosition::Top, false);
            scrollSectionHeaderIntoView(section);
        }
    }
    setVisibilityOfEventDetailsView(selectedItem_.has_value());
}

void CalendarAgendaViewController::scrollSectionHeaderIntoView(qsizetype section) {
    // The day's header ("TODAY / DECEMBER 30") above its first event, as far as the list can scroll
    // (a taller list at a larger text size scrolled the first row to the top and the header out).
    ui::TableView* table = tableView();
    const QRectF header = table->rectForHeaderInSection(section);
    if (header.isNull())
        return;
    // The furthest offset the content allows. When the content is shorter than the table, the
    // subtraction falls below the top position; the max then keeps the upper limit of the clamp
    // from dropping under its lower one, which std::clamp requires.
    const double bottom =
        std::max(-table->contentInset().top,
                 table->contentSize().height() + table->contentInset().bottom - table->bounds().height());
    const double y = std::clamp(header.top() - table->contentInset().top, -table->contentInset().top, bottom);
    // Moves only upwards. With no insets, a header at 500 and a row scrolled to 530, the offset
    // becomes 500; if the list already stands at or above the header, nothing changes.
    if (y < table->contentOffset().y())
        table->setContentOffset(QPointF(table->contentOffset().x(), y));
}

void CalendarAgendaViewController::didSelectRowAtIndexPath(ui::TableView& /*table*/,
                                                           const ui::IndexPath& indexPath) {
    displayCalendarItemAtIndexPath(indexPath);
}

void CalendarAgendaViewController::displayCalendarItemAtIndexPath(const ui::IndexPath& indexPath) {
    const auto item = calendarItemAtIndexPath(indexPath);
    // The selection is stored before the event is displayed. A path without an event leaves the
    // stored selection alone and, on the tablet, brings up the "No Events" pane.
    if (item) {
        selectedItem_ = item->objectID();
        displayCalendarItem(item);
    }
    setVisibilityOfEventDetailsView(item != nullptr);
}

void CalendarAgendaViewController::selectAndDisplayCalendarItem(const CalendarItemPtr& item) {
    if (!item)
        return;
    // Only the tablet shows a lasting selection beside the details, so only there is the event
    // searched for in the list.
    if (DeviceUtils::iPad()) {
        view();
        loadData();
        // The event may come from another context, so it is matched by id and not by pointer. If
        // the agenda does not list it, the selection stays as it was and displayCalendarItem still
        // runs.
        const auto& context = rows().list().managedObjectContext();
        const auto stored = context ? context->existingObjectWithID(item->objectID()) : nullptr;
        if (const auto path = stored ? rows().indexPathForObject(stored) : std::nullopt) {
            selectedItem_ = item->objectID();
            tableView()->selectRowAtIndexPath(*path, false, ui::TableViewScrollPosition::Top);
        }
    }
    displayCalendarItem(item);
}

// The item must not be null. Its existence is checked by id in a newly created context, and a
// context that could not be created counts as the event being gone.
void CalendarAgendaViewController::displayCalendarItem(const CalendarItemPtr& item) {
    const auto worker = services_->createContext();
    const auto stored = worker ? worker->existingObjectWithID(item->objectID()) : nullptr;
    // The selected date moves to the event's start even when the event is gone.
    reportSelectedDate(item->start(), CalendarContextAgenda);
    if (!stored || stored->isDeleted() || !eventDetails_)
        return;
    eventDetails_->reloadWithCalendarItem(item, {}, false);
    // On the tablet the details screen is already in its pane, so screens stacked above it are
    // popped to reveal it. On the phone it is pushed onto the calendar's own navigation stack.
    if (DeviceUtils::iPad()) {
        if (eventDetailsNavigationController_)
            eventDetailsNavigationController_->popToRootViewControllerAnimated(false);
    } else if (ui::NavigationController* navigation = navigationController()) {
        navigation->pushViewController(eventDetails_, true);
    }
}

void CalendarAgendaViewController::setVisibilityOfEventDetailsView(bool visible) {
    // Details and "No Events" pane are switched in opposite directions, so one replaces the other.
    // Callers need no device check, since this does nothing on the phone.
    if (!DeviceUtils::iPad() || !noEventsView_)
        return;
    if (eventDetailsNavigationController_)
        eventDetailsNavigationController_->view()->setHidden(!visible);
    noEventsView_->setHidden(visible);
}

void CalendarAgendaViewController::reportFirstVisibleDay() {
    // The first visible path is the topmost row, and its event's start becomes the calendar's
    // selected date. The agenda's own selected event does not change.
    const auto visible = tableView()->indexPathsForVisibleRows();
    if (visible.empty())
        return;
    if (const auto item = calendarItemAtIndexPath(visible.front()))
        reportSelectedDate(item->start(), CalendarContextAgenda);
}

void CalendarAgendaViewController::scrollViewDidEndDecelerating(ui::ScrollView& /*scrollView*/) {
    // The counterpart of scrollViewDidEndDragging: a drag that goes on gliding is reported here,
    // after it has come to rest, so the date is not reported midway.
    reportFirstVisibleDay();
}

void CalendarAgendaViewController::scrollViewDidEndDragging(ui::ScrollView& /*scrollView*/,
                                                            bool willDecelerate) {
    // Tables do not glide: a drag that stops where the finger let go ends the scroll there.
    if (!willDecelerate)
        reportFirstVisibleDay();
}

// ---- Table

std::optional<double> CalendarAgendaViewController::heightForRowAtIndexPath(ui::TableView& /*table*/,
                                                                            const ui::IndexPath& indexPath) {
    const auto item = calendarItemAtIndexPath(indexPath);
    // Height depends on the event; the standard height stands in when no event is found at the
    // path.
    return item ? CalendarItemCell::heightForCalendarItem(*item) : CalendarItemCell::height();
}

std::optional<double> CalendarAgendaViewController::heightForHeaderInSection(ui::TableView& /*table*/,
                                                                             qsizetype /*section*/) {
    return TableSectionHeader::heightForStandardHeader();
}

std::shared_ptr<ui::View> CalendarAgendaViewController::viewForHeaderInSection(ui::TableView& table,
                                                                               qsizetype section) {
    // The section's first event stands for the whole day, as its events share the start date.
    // Without an event or a start there is no header view.
    const auto item = calendarItemAtIndexPath(ui::IndexPath{section, 0});
    if (!item || !item->start())
        return nullptr;
    const fnd::Date start = *item->start();
    // The year is added only outside the current year: in US English "DECEMBER 30" becomes
    // "DECEMBER 30, 2019" for another year.
    const QString detail =
        (DateCategory::isInCurrentYear(start) ? monthDayDateFormatter() : monthDayYearDateFormatter())
            .stringFromDate(start)
            .toUpper();
    auto header = std::make_shared<DetailTableSectionHeader>(
        &table, calendarDigits(DateParser::stringForDistinguishedRepresentationOfDate(start)),
        calendarDigits(detail));
    header->textLabel()->setTextColor(ColorUtils::appPrimaryBlackColor());
    header->detailLabel()->setTextColor(ColorUtils::appPrimaryBlackColor());
    return header;
}

// ---- A deleted selected row

void CalendarAgendaViewController::didDeleteCell(const fnd::IndexPath& indexPath, ItemsView* /*itemsView*/,
                                                 Controller& /*controller*/) {
    // Kept for didDeleteObject, which is told the object but not the row it stood in.
    lastDeletedRow_ = indexPath;
}

void CalendarAgendaViewController::didDeleteObject(const store::ManagedObjectPtr& object,
                                                   Controller& /*controller*/) {
    // Told right after its cell: the row it stood in is the last deleted one.
    if (object && selectedItem_ && object->objectID() == *selectedItem_)
        deletedSelection_ = lastDeletedRow_;
    // Cleared whether or not it matched, so that this row is not attributed to a later object.
    lastDeletedRow_.reset();
}

void CalendarAgendaViewController::endUpdatesForItemsView(ItemsView* /*itemsView*/,
                                                          Controller& /*controller*/) {
    // Taken and cleared in one step, so a deletion moves the selection once and later updates
    // return early. The work waits for the end of the updates because the counts must describe the
    // finished list.
    const auto deleted = std::exchange(deletedSelection_, std::nullopt);
    if (!deleted)
        return;
    const std::vector<qsizetype> counts = rowsPerSection();
    if (DeviceUtils::iPad()) {
        const auto next = selectionAfterDeletingRow(*deleted, counts);
        // With no row to move to, this clears the selection.
        selectRow(next);
        if (next) {
            tableView()->selectRowAtIndexPath(next, true, ui::TableViewScrollPosition::None);
            // The table may have no cell for the row, for instance when it is scrolled out of
            // sight, hence the null check.
            if (ui::TableViewCell* cell = tableView()->cellForRowAtIndexPath(*next))
                cell->setSelected(true);
            displayCalendarItemAtIndexPath(*next);
        }
    }
    setVisibilityOfEventDetailsView(!counts.empty());
}
