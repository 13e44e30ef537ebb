/*
 * Shows several days side by side with an hour column, and on the tablet puts a month pane next to
 * them. The inner controller owns the hour column, the all-day label, the week number and the
 * strip of day pages, while the outer one places it and passes date changes between the two
 * halves. Child views are built at the first layout pass, so methods that can run earlier check
 * for them. The strip reports back through delegate calls: new all-day heights and time marker
 * updates are applied slightly later, and vertical scrolling is copied to the other scroll views
 * at once. Minutes turn into points through one shared height per minute, which the labels, the
 * marker and the content size all use.
 */
#include "ui/calendar/CalendarWeekViewController.h"

#include "calendar/CalendarUtils.h"
#include "calendar/NativeCalendarAccount.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"
#include "ui/calendar/CalendarDayTileView.h"
#include "ui/calendar/CalendarDayTilesCollectionView.h"
#include "ui/calendar/CalendarMonthViewController.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/StringUtils+Measurement.h"
#include "util/CalendarSharedCalendar.h"
#include "util/DateCalculation.h"
#include "util/DateDovoAdditions.h"
#include "util/LocaleUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The 52 point labels stand inside the 60 point column, which leaves 8 points between the
// right-aligned text and the first day.
constexpr double kWeekHourColumnWidth = 60;
constexpr double kWeekHourLabelWidth = 52;
constexpr double kWeekHourLabelHeight = 20;
// Half of the label height: an hour label starts at its hour's y and is 20 high, so its text is
// centred 10 below that. The current time label adds the same 10 to line up with the hour labels.
constexpr double kWeekGridTop = 10;
// Room below minute 1440, so that the 20 point label of the closing midnight still lies inside the
// scrollable content.
constexpr double kWeekGridBottomRoom = 36;
constexpr double kWeekTimerInterval = 30;
constexpr double kWeekDeferral = 0.1;
constexpr unsigned kWeekFlexibleSize = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;

// Makes the common label for the hours and the all-day caption. The width is fixed, so the font
// shrinks when a translated or long clock text does not fit into it.
std::shared_ptr<DynamicTypeLabel> captionLabel() {
    auto label = std::make_shared<DynamicTypeLabel>(QRectF(0, 0, kWeekHourLabelWidth, kWeekHourLabelHeight));
    label->setTypeCategory(QString::fromUtf16(DynamicTypeCaption4));
    label->setFont(FontUtils::helveticaNeueCaption4());
    label->setTextColor(ColorUtils::appPrimaryBlackColor());
    label->setBackgroundColor(Qt::transparent);
    label->setTextAlignment(ui::TextAlignment::Right);
    label->setAdjustsFontSizeToFitWidth(true);
    return label;
}

} // namespace

// ---------------------------------------------------------------- multi-day view

CalendarMultiDayViewController::CalendarMultiDayViewController(
    std::shared_ptr<const CalendarServices> services)
    : services_(std::move(services)) {
    // This is the starting value from the font size alone. scaleDynamicType() may raise it later,
    // once the view's height is known.
    heightRepresentingAMinute_ = FontDynamicType::heightPresentingAMinuteInCalendar();
    // One physical pixel in points: at a screen scale of 3 the line is a third of a point thick.
    separatorLineThickness_ = 1 / ui::Screen::mainScreen().scale();
}

CalendarMultiDayViewController::~CalendarMultiDayViewController() {
    if (currentTimeMarkerUpdateTimer_)
        currentTimeMarkerUpdateTimer_->invalidate();
}

// The day titles occupy this height at the top of the strip. The all-day label starts directly
// below it and the hour column below that, so a change here moves both against the pages.
double CalendarMultiDayViewController::weekHeaderHeight() {
    return view()->traitCollection().userInterfaceIdiom == ui::UserInterfaceIdiom::Pad ? 44 : 34;
}

// Builds the strip on first use, because a refresh can ask for it before the first layout has
// created the other views. The strip gets weak references to this controller, which owns it;
// strong ones would form a cycle.
const std::shared_ptr<WeekCollectionViewController>&
CalendarMultiDayViewController::collectionViewController() {
    if (!collectionViewController_) {
        collectionViewController_ = std::make_shared<WeekCollectionViewController>(
            weakAs<CalendarWeekDaysCollectionDataSource>(), weakAs<EventDetailsDisplayDelegate>(),
            weakAs<CurrentTimeMarkerDelegate>(), weakAs<WeekHeaderTileSelectionDelegate>(),
            eventDrawing(*services_));
        // The strip stores this function and is itself owned by this controller, so the capture
        // has to be weak. The account is looked up at each call, so a change of folder or account
        // is picked up without setting the function again.
        const std::weak_ptr<CalendarMultiDayViewController> weak = sharedAs<CalendarMultiDayViewController>();
        collectionViewController_->setWorkWeekStartsOnDay([weak] {
            const auto self = weak.lock();
            const auto container = self ? self->calendarViewController() : nullptr;
            const auto& folder = container ? container->calendarFolder() : nullptr;
            const auto account = folder ? folder->exchangeAccount() : nullptr;
            // Without a container, folder or account the work week starts on 2, which is Monday in
            // the strip's numbering from 1 for Sunday.
            return account ? int(account->initialWorkWeekStartsOnDay()) : 2;
        });
    }
    return collectionViewController_;
}

void CalendarMultiDayViewController::viewDidLoad() {
    view()->setBackgroundColor(Qt::transparent);
    if (selectedDate())
        configureWeekNumberForCurrentSelectedDate();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Both the texts and their widths depend on the locale. The new layout is needed because the
    // left margin is worked out from the width of the last hour label.
    observers_.push_back(center.addObserverForName(
        QString::fromUtf16(fnd::kCurrentLocaleDidChangeNotification), nullptr, fnd::DispatchQueue::main(),
        ui::weakAction(this, [](CalendarMultiDayViewController& self) {
            self.updateTimeLabels();
            self.view()->setNeedsLayout();
        })));
    observers_.push_back(center.addObserverForName(
        QString::fromUtf16(ui::kScaleDynamicTypeNotification), nullptr, fnd::DispatchQueue::main(),
        ui::weakAction(this, &CalendarMultiDayViewController::scaleDynamicType)));
    // Repeats the marker update without any scrolling or layout, so that the time label moves on
    // while the screen is left alone.
    currentTimeMarkerUpdateTimer_ =
        fnd::Timer::scheduled(kWeekTimerInterval, true,
                              ui::weakAction(this, &CalendarMultiDayViewController::updateCurrentTimeMarker));
}

// Runs once, from the first layout pass. The hour column's existence is the sign that all these
// views exist; other methods test it before they touch the labels or lines, so it must not be
// created separately.
void CalendarMultiDayViewController::createViews() {
    const double h = FontDynamicType::heightSingleAllDayEventInCalendar();
    allDayLabelView_ = std::make_shared<ui::View>();
    allDayLabelView_->setHidden(true);
    view()->addSubview(allDayLabelView_);
    allDayLabel_ = captionLabel();
    allDayLabel_->setText(fnd::localized(u"all-day"_s));
    allDayLabel_->setFrame(QRectF(0, 0, kWeekHourLabelWidth, h));
    allDayLabelView_->addSubview(allDayLabel_);
    allDayTopLine_ = std::make_shared<ui::View>();
    allDayTopLine_->setBackgroundColor(ColorUtils::separatorLineColor());
    allDayLabelView_->addSubview(allDayTopLine_);

    hoursScrollView_ = std::make_shared<ui::ScrollView>();
    // scrollViewDidScroll() recognises the hour column by this tag and ignores scroll views with
    // unknown tags. Without it, dragging the hours would leave the pages where they are.
    hoursScrollView_->setTag(kWeekHourColumnTag);
    hoursScrollView_->setShowsVerticalScrollIndicator(false);
    hoursScrollView_->setAccessibilityLabel(QString());
    hoursScrollView_->setScrollDelegate(weakAs<ui::ScrollViewDelegate>());
    view()->addSubview(hoursScrollView_);
    for (size_t hour = 0; hour < timeTextLabels_.size(); ++hour) {
        timeTextLabels_[hour] = captionLabel();
        hoursScrollView_->addSubview(timeTextLabels_[hour]);
    }
    updateTimeLabels();
    currentTimeLabel_ = std::make_shared<ui::Label>();
    currentTimeLabel_->setTextAlignment(ui::TextAlignment::Center);
    currentTimeLabel_->setTextColor(ColorUtils::AppPrimaryActionColor());
    currentTimeLabel_->setFont(FontUtils::helveticaNeueFixed11());
    // The label is added after the hour labels and lies above them. The opaque background keeps an
    // hour text from showing through when the current time is close to a full hour.
    currentTimeLabel_->setBackgroundColor(Qt::white);
    currentTimeLabel_->setBorder(separatorLineThickness_, ColorUtils::AppPrimaryActionColor());
    currentTimeLabel_->setHidden(true);
    // As a child of the hour column the label scrolls with the hours, so its frame needs no
    // correction for the scroll offset.
    hoursScrollView_->addSubview(currentTimeLabel_);

    topLineHoursScrollView_ = std::make_shared<ui::View>();
    topLineHoursScrollView_->setBackgroundColor(ColorUtils::dayViewHourlyTimeLineColor());
    view()->addSubview(topLineHoursScrollView_);

    const bool compact = view()->traitCollection().horizontalSizeClass == ui::UserInterfaceSizeClass::Compact;
    weekNumberLabel_ = std::make_shared<DynamicTypeLabel>();
    weekNumberLabel_->setTypeCategory(
        QString::fromUtf16(compact ? DynamicTypeGrowingCaption3 : DynamicTypeGrowingHeadline5));
    weekNumberLabel_->setFont(compact ? FontUtils::helveticaNeueGrowingLightCaption3()
                                      : FontUtils::helveticaNeueLightGrowingHeadline5());
    weekNumberLabel_->setTextColor(ColorUtils::weekNumberTextColor());
    weekNumberLabel_->setTextAlignment(ui::TextAlignment::Right);
    weekNumberLabel_->setAdjustsFontSizeToFitWidth(true);
    view()->addSubview(weekNumberLabel_);
    configureWeekNumberForCurrentSelectedDate();

    // The strip comes last and follows the order for child controllers: it is registered as a
    // child first, then its view is added, then it is told that the move is finished.
    const auto& strip = collectionViewController();
    addChildViewController(strip);
    view()->addSubview(strip->sharedView());
    strip->didMoveToParentViewController(this);
}

// Fills 25 labels, from midnight to the midnight that ends the day. A locale change can arrive
// before the labels exist, hence the check on each one.
void CalendarMultiDayViewController::updateTimeLabels() {
    const std::array<QString, 25> texts = CalendarDayTilesCollectionView::hourLabelTexts();
    for (size_t hour = 0; hour < texts.size(); ++hour)
        if (timeTextLabels_[hour])
            timeTextLabels_[hour]->setText(texts[hour]);
}

// Decides whether the hour column needs 8 extra points at the outer edge, using the closing
// midnight label as the measure. A text 40 wide leaves 12 of the 52 points free and gets no
// margin; one 48 wide leaves 4 and gets 8. Wider texts count as 52, and before the labels exist
// the answer is 8.
double CalendarMultiDayViewController::minimumMarginFromLeftTimeTextLabels() const {
    const auto& last = timeTextLabels_[24];
    if (!last)
        return 8;
    const double width =
        StringUtils::textSizeConstrainedToSize(last->text(), QSizeF(), ui::LineBreakMode::Clip,
                                               ui::TextAlignment::Natural, last->font().qfont())
            .width();
    return kWeekHourLabelWidth - std::min(width, kWeekHourLabelWidth) > 8 ? 0 : 8;
}

// Lays out everything from the last known all-day height, so a rotation keeps the row that
// applyAllDayHeight() set. Frames shared by both methods must follow the same formulas, or the
// hour column would jump when the next height arrives.
void CalendarMultiDayViewController::viewWillLayoutSubviews() {
    if (!hoursScrollView_)
        createViews();
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    const double A = allDayLabelViewHeight_;
    const double T = weekHeaderHeight();
    const double g = minimumMarginFromLeftTimeTextLabels();
    const double t = separatorLineThickness_;
    const double m = heightRepresentingAMinute_;
    const bool rtl = view()->layoutDirection() == Qt::RightToLeft;
    // Right to left the hour column stands at the right edge.
    const auto x = [&](double left, double width) { return rtl ? W - left - width : left; };
    allDayLabelView_->setFrame(QRectF(x(0, g + 60), T, g + 60, A));
    // Widening the caption by the margin makes its right edge meet that of the hour labels when
    // reading left to right: with a margin of 8 both end at 60.
    allDayLabel_->setFrame(QRectF(0, 0, g + 52, FontDynamicType::heightSingleAllDayEventInCalendar()));
    allDayTopLine_->setFrame(QRectF(0, 0, g + 60, t));
    hoursScrollView_->setFrame(
        QRectF(x(g, kWeekHourColumnWidth), A + T, kWeekHourColumnWidth, std::max(0.0, H - A - T)));
    // With one point per minute the content is 1440 + 36 = 1476 high, and the last label takes up
    // 1440 to 1460.
    hoursScrollView_->setContentSize(QSizeF(kWeekHourColumnWidth, 1440 * m + kWeekGridBottomRoom));
    topLineHoursScrollView_->setFrame(QRectF(0, A + T - t, W, t));
    for (size_t i = 0; i < timeTextLabels_.size(); ++i)
        timeTextLabels_[i]->setFrame(
            QRectF(0, double(i) * 60 * m, kWeekHourLabelWidth, kWeekHourLabelHeight));
    const bool regular = view()->traitCollection().horizontalSizeClass == ui::UserInterfaceSizeClass::Regular;
    weekNumberLabel_->setFrame(QRectF(x(0, kWeekHourLabelWidth), 0, kWeekHourLabelWidth, regular ? 44 : 34));
    // The strip takes what the hour column and margin leave over: a view 400 wide with a margin of
    // 8 gives it 332. Right to left it starts at 0 and the hour column follows at 400 - 8 - 60 =
    // 332. The maximum avoids a negative width in a very narrow view.
    const double stripWidth = std::max(0.0, W - kWeekHourColumnWidth - g);
    // The strip gets the full height, since its pages bring their own title and all-day rows.
    collectionViewController_->view()->setFrame(QRectF(rtl ? 0 : g + kWeekHourColumnWidth, 0, stripWidth, H));
    // Asks for the delayed form, because the strip has just received its frame and its pages have
    // yet to be laid out for it.
    updateCurrentTimeMarkerWithForce(true);
}

// The flag is ignored: the strip is refreshed whether or not the data changed. An event open in
// the detail pane is brought up to date first, or closed if it has been deleted.
void CalendarMultiDayViewController::refreshCalendarWithSelectedDateDateSourceUpdated(fnd::Date date, bool) {
    refreshCurrentDisplayedEventInDetailPane();
    configureWeekNumberForCurrentSelectedDate();
    collectionViewController()->refreshCollectionWithSelectedDate(date);
}

std::optional<fnd::Date> CalendarMultiDayViewController::selectedDate() {
    const auto container = calendarViewController();
    return container ? std::optional<fnd::Date>(container->selectedDate()) : std::nullopt;
}

// The date has to be reported before the week number is set, because the number is computed from
// the container's selected date and not from the argument. Without a delegate nothing happens, not
// even the week number update.
void CalendarMultiDayViewController::selectedDateUpdatedTo(fnd::Date date) {
    if (!dateSelectionDelegate())
        return;
    reportSelectedDate(date, CalendarContextWeek);
    configureWeekNumberForCurrentSelectedDate();
}

// Answers the pages' request for events. The result is empty without a context or a container. A
// missing folder or account does not stop the search: the account is then passed as null, along
// with the enabled device calendars.
CalendarItem::Items CalendarMultiDayViewController::calendarItemsFromDateToDate(fnd::Date from,
                                                                                fnd::Date to) {
    const auto context = services_->mainContext();
    const auto container = calendarViewController();
    if (!context || !container)
        return {};
    const auto& folder = container->calendarFolder();
    const auto account = folder ? folder->exchangeAccount() : nullptr;
    const CalendarItem::Items found =
        CalendarItem::findDisplayableCalendarItemsFromToDateAccountNativeCalendarAccounts(
            from, to, account, context,
            NativeCalendarAccount::findAllEnabledNativeCalendarAccountsInManagedObjectContext(context));
    CalendarItem::Items items;
    CalendarItem::copyCalendarItemsFromSourceContainerToDestinationContainerFromDateToDate(&found, &items,
                                                                                           from, to);
    return items;
}

// Shows the week of the container's selected date, for instance W12 in English, with the digits
// converted for Arabic. Without a date the label stays visible but empty, and before the label
// exists the call does nothing. When the setting is off the label is hidden and its old text
// remains.
void CalendarMultiDayViewController::configureWeekNumberForCurrentSelectedDate() {
    if (!weekNumberLabel_)
        return;
    if (!Settings::weekNumberEnabled()) {
        weekNumberLabel_->setHidden(true);
        return;
    }
    weekNumberLabel_->setHidden(false);
    const std::optional<fnd::Date> date = selectedDate();
    if (!date)
        TVN_LOG(TVNLOG_WARNING, u"Setting week number for nil selected date!");
    const int week = DateCalculation::weekNumberForTheWeekOfDateForLocaleInCalendar(
        date, fnd::Locale::current(), &CalendarSharedCalendar::sharedCalendar());
    QString text = date ? fnd::format(fnd::localized(u"W%d"_s), qint64(week)) : QString();
    if (LocaleUtils::isArabic())
        text = calendarDigits(text);
    weekNumberLabel_->setText(text);
    weekNumberLabel_->setAccessibilityIdentifier(text);
}

// ---- Current time and all-day height

void CalendarMultiDayViewController::updateCurrentTimeMarkerWithForce(bool force) {
    if (!force) {
        updateCurrentTimeMarker();
        return;
    }
    const std::weak_ptr<CalendarMultiDayViewController> weak = sharedAs<CalendarMultiDayViewController>();
    fnd::DispatchQueue::main()->asyncAfter(kWeekDeferral, [weak] {
        if (const auto self = weak.lock())
            self->updateCurrentTimeMarker();
    });
}

// Shows the time in the hour column and the line in the pages, but only while a visible page
// contains today. The strip is called in the other case too, with y 0 and hidden set, so that
// pages which showed the line drop it.
void CalendarMultiDayViewController::updateCurrentTimeMarker() {
    if (!currentTimeLabel_ || !collectionViewController_)
        return;
    const bool today = collectionViewController_->currentCollectionContainsToday();
    currentTimeLabel_->setHidden(!today);
    double y = 0;
    if (today) {
        const fnd::Date now = fnd::Date::now();
        fnd::DateFormatter formatter;
        formatter.setLocale(fnd::Locale::current());
        formatter.setDateFormat(fnd::localized(u"h:mm"_s));
        currentTimeLabel_->setText(calendarDigits(formatter.stringFromDate(now)));
        const QSizeF fitted = currentTimeLabel_->sizeThatFits(QSizeF(kWeekHourColumnWidth, 0));
        // The 16 extra points give the rounded ends some room, and the column width is the upper
        // limit. A text 30 wide makes a label 46 wide that starts at 14 and ends at the column's
        // right edge.
        const double width = std::min(fitted.width() + 16, kWeekHourColumnWidth);
        // At one point per minute, 9:30 gives y = 570. A label 14 high then starts at 570 - 7 + 10
        // = 573, and its centre at 580 is midway between those of the 9 and 10 o'clock labels, 550
        // and 610. The strip receives the plain 570, without the 10 points.
        y = DateDovoAdditions::minutesSinceMidnight(now) * heightRepresentingAMinute_;
        currentTimeLabel_->setFrame(QRectF(kWeekHourColumnWidth - width,
                                           y - fitted.height() / 2 + kWeekGridTop, width, fitted.height()));
        currentTimeLabel_->setCornerRadius(fitted.height() / 2);
    }
    collectionViewController_->layoutCurrentTimeMarkerSubViewLineToYWhileHidden(y, !today);
}

// The strip reports a height while it is handing out a page. Applying it changes the visible
// pages, so this waits until the collection has finished that work. The controller may be gone by
// then, hence the weak reference.
void CalendarMultiDayViewController::alignNonAllDayEventsScrollViewOriginWithNewAllDayViewHeight(
    double height) {
    const std::weak_ptr<CalendarMultiDayViewController> weak = sharedAs<CalendarMultiDayViewController>();
    fnd::DispatchQueue::main()->asyncAfter(kWeekDeferral, [weak, height] {
        if (const auto self = weak.lock())
            self->applyAllDayHeight(height);
    });
}

// Moves the hour column and its top line below an all-day row of the new height, keeping the x
// positions and widths of the last layout. With a header of 44 and a height of 50 the hours start
// at 94. Height 0 hides the caption. A height that arrives before the views exist is dropped.
void CalendarMultiDayViewController::applyAllDayHeight(double height) {
    if (!hoursScrollView_)
        return;
    allDayLabelViewHeight_ = height;
    const double T = weekHeaderHeight();
    const QRectF label = allDayLabelView_->frame();
    allDayLabelView_->setFrame(QRectF(label.x(), T, label.width(), height));
    allDayLabelView_->setHidden(height == 0);
    const QRectF hours = hoursScrollView_->frame();
    hoursScrollView_->setFrame(
        QRectF(hours.x(), height + T, hours.width(), std::max(0.0, view()->bounds().height() - height - T)));
    topLineHoursScrollView_->setFrame(
        QRectF(0, height + T - separatorLineThickness_, view()->bounds().width(), separatorLineThickness_));
    // The visible pages get the same height, so that their timed areas start level with the hour
    // column.
    collectionViewController_->alignAllDayEventsViewInCollectionWithHeight(height);
}

// ---- Keeping the scroll views in step

void CalendarMultiDayViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (synchronisingScroll_ || !collectionViewController_)
        return;
    const int tag = scrollView.tag();
    if (tag != kWeekTimedAreaTag && tag != kWeekHourColumnTag && tag != kWeekAllDayStripTag)
        return;
    // Setting an offset can itself report a scroll and lead back here. The flag ends such nested
    // calls, so one movement is passed on once. It has to be cleared on every path after this
    // line.
    synchronisingScroll_ = true;
    const QPointF offset = scrollView.contentOffset();
    for (WeekCollectionViewCellContentView* page : collectionViewController_->visiblePages()) {
        ui::ScrollView* other =
            tag == kWeekAllDayStripTag ? page->allDayEventsScrollView() : page->nonAllDayEventsScrollView();
        // The view that started the movement is left out, so that a drag or glide in progress is
        // not disturbed.
        if (other != &scrollView)
            other->setContentOffset(offset);
    }
    if (tag != kWeekAllDayStripTag) {
        if (hoursScrollView_.get() != &scrollView)
            hoursScrollView_->setContentOffset(offset);
        // Pages outside the screen are not reached by the loop, so the strip remembers the
        // vertical position for them.
        collectionViewController_->setCurrentContentOffsetForCellContentNonAllDayScrollView(offset);
    }
    synchronisingScroll_ = false;
}

// ---- Header tiles

void CalendarMultiDayViewController::didSelectWeekHeaderTile(CalendarWeekHeaderDayTileView& tile) {
    const auto container = calendarViewController();
    if (!container || container->currentCalendarContext() != CalendarContextDay || !tile.presentedDate())
        return;
    selectedDateUpdatedTo(*tile.presentedDate());
    const std::weak_ptr<CalendarMultiDayViewController> weak = sharedAs<CalendarMultiDayViewController>();
    const std::weak_ptr<ui::View> weakTile = tile.sharedView();
    // The selection is moved in a later turn of the main queue, after the date report and what it
    // sets off have finished. A refresh may have replaced the tile by then, so it is held weakly
    // and skipped if it is gone.
    fnd::DispatchQueue::main()->async([weak, weakTile] {
        const auto self = weak.lock();
        const auto shown = std::static_pointer_cast<CalendarWeekHeaderDayTileView>(weakTile.lock());
        if (self && shown)
            self->collectionViewController()->changeSelectedTileTo(shown.get());
    });
}

// ---- Event details

void CalendarMultiDayViewController::displayCalendarItemWhileTheViewPresentingCalendarItemIs(
    const CalendarItemPtr& item, ui::View*) {
    if (!item || item->isDeleted() || !item->managedObjectContext()) {
        TVN_LOG(TVNLOG_INFO,
                u"Trying to show 'Event Details' for calendar Item which is already deleted from Core data.");
        return;
    }
    // The start is compared as well as the object, so tapping the same event again does nothing,
    // but an event that was moved to another time is opened anew.
    if (currentlyPresentedCalendarItem_.lock() == item &&
        currentlyPresentedCalendarItemStartDate_ == item->start())
        return;
    if (!services_->screens.eventDetails)
        return;
    currentlyPresentedCalendarItem_ = item;
    currentlyPresentedCalendarItemStartDate_ = item->start();
    const std::weak_ptr<CalendarMultiDayViewController> weak = sharedAs<CalendarMultiDayViewController>();
    const std::weak_ptr<CalendarItem> weakItem = item;
    // The details controller is kept in a member, so its removal callback must not hold this
    // controller strongly. The item is weak too, and a removal is passed on only if both it and
    // the container still exist.
    eventDetails_ = services_->screens.eventDetails(item, [weak, weakItem] {
        const auto self = weak.lock();
        const auto container = self ? self->calendarViewController() : nullptr;
        if (const auto removed = weakItem.lock(); container && removed)
            container->updateWithRemovalOfCalendarItem(removed);
    });
    if (!eventDetails_)
        return;
    eventDetails_->setDisplayDelegate(weakAs<EventDetailsDisplayDelegate>());
    if (const auto pane = detailPane_.lock()) {
        const auto& controllers = pane->viewControllers();
        if (controllers.empty() ||
            !std::dynamic_pointer_cast<CalendarMonthViewController>(controllers.front())) {
            TVN_LOG(TVNLOG_WARNING,
                    u"MonthViewController is not the root view controller for WeekView detail pane");
            return;
        }
        // Replaces the stack with the month view and the new details. A second event therefore
        // takes the place of the first instead of piling up, and going back leads to the month.
        pane->setViewControllers({controllers.front(), eventDetails_}, true);
        // The id is recorded only for the pane, which makes
        // refreshCurrentDisplayedEventInDetailPane() do nothing when details were pushed on the
        // navigation stack.
        objectIdForCurrentDisplayedEventInDetailPane_ = item->objectID();
        return;
    }
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    const auto& controllers = navigation->viewControllers();
    if (std::find(controllers.begin(), controllers.end(), eventDetails_) == controllers.end())
        navigation->pushViewController(eventDetails_, true);
}

// Forgets the presented event, so that the same one can be opened again, and tells observers to
// drop its highlight.
void CalendarMultiDayViewController::closeEventDetails() {
    currentlyPresentedCalendarItem_.reset();
    currentlyPresentedCalendarItemStartDate_.reset();
    objectIdForCurrentDisplayedEventInDetailPane_.reset();
    fnd::NotificationCenter::defaultCenter().post(
        fnd::Notification{QString::fromUtf16(kDeselectedEventInDayViewNotification), nullptr, {}});
}

// Uses the stored object id, not the weak item, to find out whether the event still exists. A
// deleted event sends the pane back to the month and clears the selection; otherwise the open
// details are reloaded in place.
void CalendarMultiDayViewController::refreshCurrentDisplayedEventInDetailPane() {
    if (!objectIdForCurrentDisplayedEventInDetailPane_)
        return;
    const auto main = services_->mainContext();
    if (CalendarUtils::isCalendarEventDeletedForObjectId(objectIdForCurrentDisplayedEventInDetailPane_,
                                                         main)) {
        if (const auto pane = detailPane_.lock())
            pane->popToRootViewControllerAnimated(true);
        closeEventDetails();
        return;
    }
    const auto item = std::dynamic_pointer_cast<CalendarItem>(
        main->existingObjectWithID(*objectIdForCurrentDisplayedEventInDetailPane_));
    if (item && eventDetails_)
        eventDetails_->reloadWithCalendarItem(item, {}, false);
}

void CalendarMultiDayViewController::scaleDynamicType() {
    if (!hoursScrollView_)
        return;
    // Stretches the day to fill a tall view but never goes below what the font needs. A height of
    // 1800 gives (1800 - 36) / 1440 = 1.225 points per minute, which is used if the font asks for
    // 1. The layout requested at the end moves the labels to the new scale.
    heightRepresentingAMinute_ = std::max((view()->bounds().height() - kWeekGridBottomRoom) / 1440,
                                          FontDynamicType::heightPresentingAMinuteInCalendar());
    weekNumberLabel_->scaleDynamicType();
    allDayLabel_->scaleDynamicType();
    for (const auto& label : timeTextLabels_)
        label->scaleDynamicType();
    collectionViewController_->scaleDynamicType();
    view()->setNeedsLayout();
}

// ---------------------------------------------------------------- week view

WeekViewController::WeekViewController(std::shared_ptr<const CalendarServices> services)
    : services_(std::move(services)) {}

WeekViewController::~WeekViewController() = default;

bool WeekViewController::isSplitWeekViewRequired(const ui::TraitCollection& traits) {
    return traits.userInterfaceIdiom == ui::UserInterfaceIdiom::Pad;
}

// Creates the strip's controller on first use and passes on the container at that moment, so the
// container has to be set before the first call.
const std::shared_ptr<CalendarMultiDayViewController>& WeekViewController::multiDayViewController() {
    if (!multiDayViewController_) {
        multiDayViewController_ = std::make_shared<CalendarMultiDayViewController>(services_);
        multiDayViewController_->setCalendarViewController(calendarViewController());
        multiDayViewController_->setDateSelectionDelegate(weakAs<CalendarDateSelectionDelegate>());
    }
    return multiDayViewController_;
}

// Calling this creates the month view. Code that only wants to update an existing one tests the
// member instead, so the single-column layout does not build a month view for nothing.
const std::shared_ptr<CalendarMonthViewController>& WeekViewController::monthViewController() {
    if (!monthViewController_) {
        monthViewController_ =
            std::make_shared<CalendarMonthViewController>(CalendarMonthViewStyleCompact, services_);
        monthViewController_->setCalendarViewController(calendarViewController());
        monthViewController_->setDateSelectionDelegate(weakAs<CalendarDateSelectionDelegate>());
    }
    return monthViewController_;
}

void WeekViewController::viewDidLoad() {
    // The choice is made once, when the view loads; layout and context changes rely on the stored
    // value.
    split_ = isSplitWeekViewRequired(view()->traitCollection());
    view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    const auto& days = multiDayViewController();
    addChildViewController(days);
    days->view()->setFrame(view()->bounds());
    // Without the split this mask alone keeps the days at full size, because the layout method
    // returns early. With the split, that method sets the frame explicitly.
    days->view()->setAutoresizingMask(kWeekFlexibleSize);
    view()->addSubview(days->sharedView());
    days->didMoveToParentViewController(this);
    if (!split_)
        return;
    // The month view has to be the root of this navigation controller: the days controller checks
    // for it before it shows an event there.
    monthViewNavigationControllerIPad_ = std::make_shared<AppNavigationController>(monthViewController());
    monthViewNavigationControllerIPad_->navigationBar()->setTranslucent(false);
    addChildViewController(monthViewNavigationControllerIPad_);
    view()->addSubview(monthViewNavigationControllerIPad_->sharedView());
    monthViewNavigationControllerIPad_->didMoveToParentViewController(this);
    days->setDetailPane(monthViewNavigationControllerIPad_);
}

double WeekViewController::primaryColumnWidthFraction() const {
    return isWeekViewLandscape() ? 2.0 / 3.0 : 0.5;
}

void WeekViewController::viewWillLayoutSubviews() {
    if (!split_)
        return;
    const QRectF b = view()->bounds();
    // The cap turns the landscape share of two thirds into 0.66. In a view 1000 wide the days get
    // 660 and the month starts at 661 with 339, leaving a one point gap; in portrait the days get
    // 500. Right to left the two swap sides.
    const double primary = std::round(b.width() * std::min(primaryColumnWidthFraction(), 0.66));
    const bool rtl = view()->layoutDirection() == Qt::RightToLeft;
    multiDayViewController_->view()->setFrame(QRectF(rtl ? b.width() - primary : 0, 0, primary, b.height()));
    monthViewNavigationControllerIPad_->view()->setFrame(
        QRectF(rtl ? 0 : primary + 1, 0, b.width() - primary - 1, b.height()));
}

// Reports the date upwards first and then refreshes the half that did not trigger the change. A
// choice in the month moves the days; any other updates the month, if its view is loaded. The
// triggering half already shows the date. Without a date, the halves are refreshed for the current
// moment.
void WeekViewController::setSelectedDateWithTriggeringContext(std::optional<fnd::Date> date,
                                                              CalendarContext context) {
    reportSelectedDate(date, CalendarContextWeek);
    const fnd::Date chosen = date.value_or(fnd::Date::now());
    if (context == CalendarContextMonth)
        multiDayViewController()->refreshCalendarWithSelectedDateDateSourceUpdated(chosen, true);
    else if (monthViewController_ && monthViewController_->isViewLoaded())
        monthViewController_->refreshMonthViewForSelectedDate(chosen, true);
}

void WeekViewController::refreshCalendarWithSelectedDateDateSourceUpdated(fnd::Date date,
                                                                          bool dataSourceUpdated) {
    multiDayViewController()->refreshCalendarWithSelectedDateDateSourceUpdated(date, dataSourceUpdated);
    if (monthViewController_ && monthViewController_->isViewLoaded())
        monthViewController_->refreshCalendarWithSelectedDateDateSourceUpdated(date, dataSourceUpdated);
}

void WeekViewController::onWeekNumberSettingChanged() {
    multiDayViewController()->onWeekNumberSettingChanged();
    if (monthViewController_ && monthViewController_->isViewLoaded())
        monthViewController_->onWeekNumberSettingChanged();
}

void WeekViewController::onCalendarContextUpdatedTo(CalendarContext context) {
    if (split_) {
        // This comparison depends on the order of the context values. On the tablet the view also
        // stays visible for contexts that come before the week, but then without the month pane;
        // the single-column layout shows it for the week alone.
        view()->setHidden(context > CalendarContextWeek);
        if (monthViewNavigationControllerIPad_)
            monthViewNavigationControllerIPad_->view()->setHidden(context != CalendarContextWeek);
    } else {
        view()->setHidden(context != CalendarContextWeek);
    }
}

ui::Label* CalendarMultiDayViewController::currentTimeLabel() const {
    return currentTimeLabel_.get();
}
