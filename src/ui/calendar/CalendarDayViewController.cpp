/*
 * Shows one day's items in the tile collection and, on a tablet, an event's details in a pane
 * beside it. The collection's questions are passed on to the delegate, so dates and items are read
 * afresh at each request. showCurrentlySelectedDate compares the delegate's date with
 * previouslySelectedDate_, refreshes the collection and then, with a pane, chooses the event to
 * show. Tapped and automatically chosen items take the same path: a check against the store, then
 * presentEventDetailsViewForCalendarItem, which records selectedObjectId_ and reloads the one
 * details screen. Day changes tell the delegate first and redraw from its answer.
 */
#include "ui/calendar/CalendarDayViewController.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakAction.h"
#include "ui/calendar/CalendarDayTilesCollectionView.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "util/DateDovoAdditions.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

CalendarDayViewController::CalendarDayViewController(std::shared_ptr<const CalendarServices> services)
    : CalendarDayViewController(nullptr, true, {}, std::move(services)) {}

CalendarDayViewController::CalendarDayViewController(store::ManagedObjectContextPtr managedObjectContext,
                                                     bool swipeEnabled,
                                                     ClosedCallback onViewControllerClosedCallback,
                                                     std::shared_ptr<const CalendarServices> services)
    : CalendarBaseViewController(NotPending{})
    , managedObjectContext_(std::move(managedObjectContext))
    , swipeEnabled_(swipeEnabled)
    , services_(std::move(services))
    , onViewControllerClosedCallback_(std::move(onViewControllerClosedCallback)) {}

// ---- Views

bool CalendarDayViewController::splitsWithDetails() const {
    // This test decides between pane and push for layout, creation and presentation alike. In the
    // custom day view it is false on a tablet too, so the border lines, noEventsView_ and the
    // pane's navigation controller stay null there.
    return DeviceUtils::iPad() && !isShowingCustomDayView();
}

const std::shared_ptr<CalendarDayTilesCollectionViewController>&
CalendarDayViewController::tileCollectionViewController() {
    if (!tileCollectionViewController_) {
        // The member is set before view() is called below: view() may load the view and run
        // viewDidLoad, which asks for the collection again. That inner call has to find the member
        // set, or it would build a second collection. The collection gets weak references to this
        // controller, which owns it, so no ownership cycle arises.
        tileCollectionViewController_ = std::make_shared<CalendarDayTilesCollectionViewController>(
            weakAs<EventDetailsDisplayDelegate>(), weakAs<CalendarDayViewEventConflictProtocol>(),
            weakAs<CalendarWeekDaysCollectionDataSource>(), weakAs<CalendarWeekDaysCollectionViewDelegate>(),
            1, eventDrawing(*services_));
        addChildViewController(tileCollectionViewController_);
        view()->addSubview(tileCollectionViewController_->sharedView());
        tileCollectionViewController_->didMoveToParentViewController(this);
    }
    return tileCollectionViewController_;
}

void CalendarDayViewController::ensureTabletViews() {
    // noEventsView_ stands for the whole group of tablet views, which are made together. That lets
    // viewDidLoad and each layout pass call this method without adding the views twice.
    if (!splitsWithDetails() || noEventsView_)
        return;
    topBorderLineView_ = std::make_shared<ui::View>();
    topBorderLineView_->setBackgroundColor(ColorUtils::embossedLineColor());
    view()->addSubview(topBorderLineView_);
    splitLineView_ = std::make_shared<ui::View>();
    splitLineView_->setBackgroundColor(ColorUtils::embossedLineColor());
    view()->addSubview(splitLineView_);
    noEventsView_ = std::make_shared<ui::View>();
    noEventsView_->setBackgroundColor(Qt::white);
    // Hidden until displayFirstEventDetailsAndManageVisibilityOfNoEventsView has found that the
    // day has no item.
    noEventsView_->setHidden(true);
    noEventsView_->setAccessibilityIdentifier(u"DayViewNoEventsView"_s);
    view()->addSubview(noEventsView_);
    // The size is only a starting value; viewWillLayoutSubviews fits the label to its text and the
    // pane.
    noEventsLabel_ = std::make_shared<DynamicTypeLabel>(QRectF(0, 0, 200, 50));
    noEventsLabel_->setBackgroundColor(Qt::transparent);
    noEventsLabel_->setTextAlignment(ui::TextAlignment::Center);
    noEventsLabel_->setFont(FontUtils::helveticaNeueGrowingHeadline());
    noEventsLabel_->setTypeCategory(QString::fromUtf16(DynamicTypeGrowingHeadline));
    noEventsLabel_->setTextColor(ColorUtils::textColorEmptyTableViewCell());
    noEventsLabel_->setText(fnd::localized(u"No Events"_s));
    noEventsView_->addSubview(noEventsLabel_);
}

// Makes the details screen at the first need and keeps it for later items. The items serve only
// that first creation, which is seeded with the front one; the caller then reloads the screen with
// the item it wants. A false result (no items, no factory, or a factory that returns null) stores
// nothing, so the next call tries again.
bool CalendarDayViewController::ensureEventDetails(const CalendarItem::Items& items) {
    if (eventDetails_)
        return true;
    if (items.empty() || !services_->screens.eventDetails)
        return false;
    eventDetails_ = services_->screens.eventDetails(items.front(), {});
    if (!eventDetails_)
        return false;
    eventDetails_->navigationItem().setTitle(fnd::localized(u"Event Details"_s));
    eventDetails_->setDisplayDelegate(weakAs<EventDetailsDisplayDelegate>());
    if (splitsWithDetails()) {
        eventDetailsNavigationController_ = std::make_shared<AppNavigationController>(eventDetails_);
        eventDetailsNavigationController_->navigationBar()->setTranslucent(false);
        addChildViewController(eventDetailsNavigationController_);
        view()->addSubview(eventDetailsNavigationController_->sharedView());
        eventDetailsNavigationController_->didMoveToParentViewController(this);
        // The pane can be made long after the last layout pass, and its frame is set only in
        // viewWillLayoutSubviews, so a new pass is requested.
        view()->setNeedsLayout();
    }
    return true;
}

void CalendarDayViewController::viewDidLoad() {
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    tileCollectionViewController();
    ensureTabletViews();
}

void CalendarDayViewController::viewWillAppear(bool animated) {
    CalendarBaseViewController::viewWillAppear(animated);
    if (isShowingCustomDayView())
        if (ui::NavigationController* navigation = navigationController())
            navigation->setToolbarHidden(true, animated);
}

void CalendarDayViewController::scaleDynamicType() {
    if (noEventsLabel_) {
        noEventsLabel_->scaleDynamicType();
        // The label's height follows its font, so its centred frame has to be computed again.
        view()->setNeedsLayout();
    }
}

// The share follows the device's orientation, not the shape of the view: a 1024-point width gives
// 348.16 in landscape and 512 in any other orientation, face up included. Before the view is
// loaded the result is 0, so asking for the width does not load it.
double CalendarDayViewController::widthForEventDetailsView() const {
    const auto orientation = DeviceUtils::orientation();
    const bool landscape = orientation == ui::DeviceOrientation::LandscapeLeft ||
                           orientation == ui::DeviceOrientation::LandscapeRight;
    const double width =
        isViewLoaded() ? const_cast<CalendarDayViewController*>(this)->view()->bounds().width() : 0;
    return width * (landscape ? 0.34 : 0.5);
}

void CalendarDayViewController::viewWillLayoutSubviews() {
    const QRectF bounds = view()->bounds();
    ui::View* collection = tileCollectionViewController()->view();
    if (!splitsWithDetails()) {
        collection->setFrame(bounds);
        return;
    }
    ensureTabletViews();
    // Half a pixel in points, for example 0.25 at scale 2. The rounding below turns it into a line
    // one point thick.
    const double t = 0.5 / ui::Screen::mainScreen().scale();
    // Rounds a rectangle out to whole points: the origin goes down, the far edges go up. With
    // bounds 1024 wide and a 349-point pane, the collection is 675 wide and the split line runs
    // from 674.75 to 675, which becomes 674 to 675.
    const auto outward = [](const QRectF& r) {
        const double left = std::floor(r.left());
        const double top = std::floor(r.top());
        return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
    };
    topBorderLineView_->setFrame(outward(QRectF(0, 0, bounds.width(), t)));
    const double d = std::ceil(widthForEventDetailsView());
    const double paneTop = topBorderLineView_->frame().height();
    const QRectF pane = outward(QRectF(bounds.width() - d, paneTop, d, bounds.height()));
    if (eventDetailsNavigationController_)
        eventDetailsNavigationController_->view()->setFrame(pane);
    noEventsView_->setFrame(pane);
    const double labelHeight = noEventsLabel_->sizeThatFits(QSizeF(bounds.width(), 0)).height();
    // The label lies inside noEventsView_, so x 0 is the pane's edge, not the view's, and d is the
    // pane's full width.
    noEventsLabel_->setFrame(outward(QRectF(0, (bounds.height() - labelHeight) / 2, d, labelHeight)));
    collection->setFrame(outward(QRectF(0, 0, bounds.width() - d, bounds.height())));
    splitLineView_->setFrame(
        outward(QRectF(collection->frame().width() - t, 0, t, collection->frame().height())));
    // The frames above are computed left to right, and the split line reads the collection's
    // frame, so the right-to-left step waits until all of them are set.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        ViewRTLSupport::makeRTL(*topBorderLineView_);
        if (eventDetailsNavigationController_)
            ViewRTLSupport::makeRTL(*eventDetailsNavigationController_->view());
        ViewRTLSupport::makeRTL(*noEventsView_);
        ViewRTLSupport::makeRTL(*collection);
        ViewRTLSupport::makeRTL(*splitLineView_);
    }
}

// ---- What the collection asks

std::optional<CalendarItem::Items> CalendarDayViewController::allCalendarItems() {
    const auto owner = delegate();
    // Without a delegate the result still holds a value, an empty list, so a released owner looks
    // like a day with no items.
    return owner ? owner->currentlySelectedDayCalendarItems() : CalendarItem::Items{};
}

std::optional<fnd::Date> CalendarDayViewController::selectedDate() {
    const auto owner = delegate();
    return owner ? owner->currentlySelectedDate() : std::nullopt;
}

std::vector<fnd::Date> CalendarDayViewController::presentedDates() {
    const auto date = selectedDate();
    return date ? std::vector<fnd::Date>{*date} : std::vector<fnd::Date>{};
}

// The delegate's items are sorted by start, so the first match is the earliest. All-day items,
// items without a start and items begun before the selected date are passed over: with 00:00 on
// the 5th selected, a meeting from 22:00 on the 4th is skipped and one at 09:00 on the 5th is
// returned. An event that starts on the day and runs into the next still counts. Without a
// selected date the date test is dropped.
CalendarItemPtr CalendarDayViewController::firstNonAllDayNonMultiDayMeetingOnCurrentlySelectedDate() {
    const CalendarItem::Items items = allCalendarItems().value_or(CalendarItem::Items{});
    if (isShowingCustomDayView()) {
        // The custom day view looks only for the request's uid, so the item found may also be an
        // all-day one.
        const auto found = std::find_if(items.begin(), items.end(), [this](const CalendarItemPtr& item) {
            return item->uid() == messageMeetingRequestUid_;
        });
        return found != items.end() ? *found : nullptr;
    }
    const auto date = selectedDate();
    const auto found = std::find_if(items.begin(), items.end(), [&date](const CalendarItemPtr& item) {
        return !item->isAllDayEventValue() && item->start() && (!date || *item->start() >= *date);
    });
    return found != items.end() ? *found : nullptr;
}

CalendarItemPtr CalendarDayViewController::firstMeetingOnCurrentlySelectedDate() {
    const CalendarItem::Items items = allCalendarItems().value_or(CalendarItem::Items{});
    if (items.empty())
        return nullptr;
    if (isShowingCustomDayView()) {
        const auto found = std::find_if(items.begin(), items.end(), [this](const CalendarItemPtr& item) {
            return item->uid() == messageMeetingRequestUid_;
        });
        // Unlike the method above, an unmatched uid gives the last item here, so a day with items
        // never yields null.
        return found != items.end() ? *found : items.back();
    }
    const auto date = selectedDate();
    const auto found = std::find_if(items.begin(), items.end(), [&date](const CalendarItemPtr& item) {
        return item->isAllDayEventValue() || (item->start() && (!date || *item->start() >= *date));
    });
    // The fallback is reached when every item is timed and either began before the selected date
    // or has no start. With the 5th selected and events begun on the 3rd and 4th, the one from the
    // 4th is returned.
    return found != items.end() ? *found : items.back();
}

// ---- Showing the date

void CalendarDayViewController::refreshCalendarWithSelectedDateDateSourceUpdated(fnd::Date /*date*/,
                                                                                 bool /*dataSourceUpdated*/) {
    // Both arguments are ignored. The date is read back from the delegate, which must already hold
    // the new one when this is called.
    showCurrentlySelectedDate();
}

void CalendarDayViewController::showCurrentlySelectedDate() {
    const auto selected = selectedDate();
    CalendarDayTilesCollectionView::TransitionSubtype subtype;
    // At the first showing there is no earlier date to compare with, so subtype stays empty and
    // the collection changes in place.
    if (previouslySelectedDate_ && selected) {
        if (*previouslySelectedDate_ < *selected)
            subtype = ui::TransitionDirection::FromRight;
        else if (*previouslySelectedDate_ > *selected)
            subtype = ui::TransitionDirection::FromLeft;
    }
    view(); // the collection and the tablet's panes
    tileCollectionViewController()->showCurrentlySelectedDateWithAnimationTowardsDirection(subtype);
    if (splitsWithDetails()) {
        // Has to be worked out before previouslySelectedDate_ is overwritten below; afterwards the
        // two dates would always match.
        const bool sameDay = previouslySelectedDate_ && selected &&
                             DateDovoAdditions::representsSameDayAsDate(*previouslySelectedDate_, *selected);
        CalendarItemPtr shown;
        if (sameDay && selectedObjectId_) {
            // The shown event is found again by object ID, not by pointer, so the match holds when
            // a refresh delivers new item objects. If it is no longer among the day's items, shown
            // stays null and the day's first event is chosen instead.
            for (const auto& item : allCalendarItems().value_or(CalendarItem::Items{}))
                if (item->objectID() == *selectedObjectId_)
                    shown = item;
        }
        previouslySelectedDate_ = selected;
        if (shown)
            displayCalendarItemWhileTheViewPresentingCalendarItemIs(shown, nullptr);
        else
            displayFirstEventDetailsAndManageVisibilityOfNoEventsView();
        return;
    }
    previouslySelectedDate_ = selected;
}

void CalendarDayViewController::displayFirstEventDetailsAndManageVisibilityOfNoEventsView() {
    if (!splitsWithDetails())
        return;
    // A timed event that starts on this day is preferred; all-day events and those begun earlier
    // are taken only when there is none.
    CalendarItemPtr item = firstNonAllDayNonMultiDayMeetingOnCurrentlySelectedDate();
    if (!item)
        item = firstMeetingOnCurrentlySelectedDate();
    if (!item) {
        // An empty day forgets the shown event, so a later refresh of the same day does not search
        // for it.
        selectedObjectId_.reset();
        noEventsView_->setHidden(false);
        if (eventDetailsNavigationController_)
            eventDetailsNavigationController_->view()->setHidden(true);
        return;
    }
    // This comes before the visibility changes because it may create the pane's navigation
    // controller, which the check below then finds.
    displayCalendarItemWhileTheViewPresentingCalendarItemIs(item, nullptr);
    noEventsView_->setHidden(true);
    if (eventDetailsNavigationController_)
        eventDetailsNavigationController_->view()->setHidden(false);
}

// ---- Details

void CalendarDayViewController::displayCalendarItemWhileTheViewPresentingCalendarItemIs(
    const CalendarItemPtr& item, ui::View* /*presenting*/) {
    if (!item)
        return;
    // The item in hand may outlive its stored object, so a newly created context is asked whether
    // the object still exists.
    const auto worker = services_->createContext();
    const auto stored = worker ? worker->existingObjectWithID(item->objectID()) : nullptr;
    if (stored && !stored->isDeleted()) {
        presentEventDetailsViewForCalendarItem(item, false);
    } else if (!messageMeetingRequestUid_.isEmpty() && item->uid() == messageMeetingRequestUid_) {
        // The request's item need not be in the store. Its uid identifies it, and it is shown as a
        // temporary item.
        presentEventDetailsViewForCalendarItem(item, true);
    } else {
        // With the ID cleared, the next refresh of the same day chooses the first event instead of
        // searching for this one.
        selectedObjectId_.reset();
        TVN_LOG(TVNLOG_INFO,
                u"Selected calendar item is deleted from Core data, tableView will refresh soon");
    }
}

void CalendarDayViewController::presentEventDetailsViewForCalendarItem(const CalendarItemPtr& item,
                                                                       bool isTemporaryCalendarItem) {
    selectedObjectId_ = item->objectID();
    // The callback is handed to the details screen, which this controller owns. It captures
    // neither the controller nor a strong reference to the item, so it keeps neither alive, and it
    // does nothing once the delegate or the item is gone.
    std::weak_ptr<CalendarDayViewControllerDelegate> owner = delegate_;
    std::weak_ptr<CalendarItem> weakItem = item;
    EventDetailsScreen::DeletedCallback deleted = [owner, weakItem] {
        const auto target = owner.lock();
        const auto removed = weakItem.lock();
        if (target && removed)
            target->didRemoveCalendarItem(removed);
    };
    CalendarItemPtr shown = item;
    // In the custom day view a stored item is fetched again by ID from the main context, so the
    // details screen works with that context's object. A temporary item has no stored object to
    // fetch and is passed on as it is.
    if (isShowingCustomDayView() && !isTemporaryCalendarItem) {
        const auto main = services_->mainContext();
        shown = main ? std::dynamic_pointer_cast<CalendarItem>(main->existingObjectWithID(item->objectID()))
                     : nullptr;
    }
    if (!ensureEventDetails(allCalendarItems().value_or(CalendarItem::Items{item})))
        return;
    eventDetails_->reloadWithCalendarItem(shown, std::move(deleted), isTemporaryCalendarItem);
    if (!splitsWithDetails()) {
        ui::NavigationController* navigation = navigationController();
        if (!navigation)
            return;
        const auto& stack = navigation->viewControllers();
        // The same details screen serves every item, so it is pushed only when it is not yet on
        // the stack; otherwise the reload above is enough.
        if (std::find(stack.begin(), stack.end(), eventDetails_) == stack.end())
            navigation->pushViewController(eventDetails_, true);
        return;
    }
    // Returns the pane to the details screen itself, dropping whatever was pushed on it for the
    // previous event.
    if (eventDetailsNavigationController_)
        eventDetailsNavigationController_->popToRootViewControllerAnimated(false);
}

void CalendarDayViewController::onClose() {
    // The calendar's own day view has no callback, and calling an empty std::function would throw.
    if (onViewControllerClosedCallback_)
        onViewControllerClosedCallback_();
}

// ---- Paging

void CalendarDayViewController::moveDays(int days) {
    // The delegate is told the new date before the redraw, because showCurrentlySelectedDate reads
    // the date back from it. With -1 the date read is earlier than the previous one, so the reveal
    // comes from the left. If the delegate keeps its old date, the day is refreshed in place.
    // Without a delegate or a date nothing happens.
    const auto owner = delegate();
    const auto date = owner ? owner->currentlySelectedDate() : std::nullopt;
    if (!date)
        return;
    if (const auto moved = DateDovoAdditions::dateByAddingDaysInLocalCalendar(*date, days))
        owner->didSelectDate(*moved);
    showCurrentlySelectedDate();
}

void CalendarDayViewController::showPreviousDaysCollection() {
    moveDays(-1);
}

void CalendarDayViewController::showNextDaysCollection() {
    moveDays(1);
}
