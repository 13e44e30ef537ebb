/*
 * Shows one or more days as a strip of all-day items over a scrolling time area with an hour
 * column and one grid for each day. A refresh takes the items and dates from the data source,
 * gives every dated grid the whole item list, builds the all-day tiles itself and asks for a
 * layout. The layout works from the top down: the strip's height places the time area, the grid
 * frames place the separators, and the content size limits the scroll to the chosen time. Minutes
 * since midnight times the height of a minute give the vertical position of hours, the current
 * time and the scroll target. A repeating timer moves the current-time label between layouts, and
 * the controller at the end makes the view on first use.
 */
#include "ui/calendar/CalendarDayTilesCollectionView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakAction.h"
#include "ui/calendar/CalendarDayGridView.h"
#include "ui/calendar/CalendarDayTileView.h"
#include "ui/calendar/CalendarDayViewController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StringUtils+Measurement.h"
#include "ui/toolkit/TableUtils.h"
#include "util/CalendarSharedCalendar.h"
#include "util/DateDovoAdditions.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The labels are 8 points narrower than their column, which keeps the hour texts off the first
// day.
constexpr double kHourColumnWidth = 60;
constexpr double kHourLabelWidth = 52;
constexpr double kHourLabelHeight = 17;
// Room above midnight: the label of hour 0 is centred on the grid's top edge, so half of its 17
// points, 8.5, stands above that edge and needs these 10.
constexpr double kGridTop = 10;
// Counted from the top of the content, not of the grid: the 24:00 line lies at 10 + 1440 minutes,
// so 26 of the 36 points remain below it for the lower half of the last label.
constexpr double kGridBottomRoom = 36;
// The label shows whole minutes, so a run every 30 seconds keeps it about half a minute behind at
// most.
constexpr double kTimerInterval = 30;
constexpr double kRevealDuration = 0.5;
// Marks that the first scroll has been made. The test is for a tag of 0, so this value must not be
// 0.
constexpr int kScrolledOnceTag = 2;

// Makes every swipe of the collection recognise beside the scrolling of the time area.
class SimultaneousSwipes : public ui::GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&,
                                                        ui::GestureRecognizer&) override {
        // Yes for whichever pair asks. With a no, a swipe and the scrolling could shut each other
        // out.
        return true;
    }
};

// Whether the user's locale writes times with a 12-hour clock.
bool localeUsesTwelveHourClock() {
    // The template "j" asks for the hour in the form the locale prefers, and "a" is the pattern
    // letter for AM/PM. A pattern such as "h a" therefore means a 12-hour clock and "HH" a 24-hour
    // one.
    return fnd::DateFormatter::dateFormatFromTemplate(u"j"_s, fnd::Locale::current()).contains(u'a');
}

} // namespace

// Construction takes two steps because setUp calls shared_from_this, which works only once a
// shared_ptr owns the view. In the constructor that call would throw.
std::shared_ptr<CalendarDayTilesCollectionView> CalendarDayTilesCollectionView::create(
    std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate,
    std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate,
    quint64 numberOfDaysToDisplay, CalendarEventDrawing drawing) {
    std::shared_ptr<CalendarDayTilesCollectionView> view(new CalendarDayTilesCollectionView(
        std::move(eventDetailsDisplayDelegate), std::move(dayViewEventConflictDelegate),
        numberOfDaysToDisplay, std::move(drawing)));
    view->setUp();
    return view;
}

// A request for 0 days becomes 1, since the layout divides by this number and the day context
// depends on its being exactly 1.
CalendarDayTilesCollectionView::CalendarDayTilesCollectionView(
    std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate,
    std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate,
    quint64 numberOfDaysToDisplay, CalendarEventDrawing drawing)
    : eventDetailsDisplayDelegate_(std::move(eventDetailsDisplayDelegate))
    , dayViewEventConflictDelegate_(std::move(dayViewEventConflictDelegate))
    , drawing_(std::move(drawing))
    , numberOfContentDays_(std::max<quint64>(1, numberOfDaysToDisplay)) {}

CalendarDayTilesCollectionView::~CalendarDayTilesCollectionView() {
    // The timer is null if setUp never ran. Otherwise it repeats until it is invalidated here.
    if (timer_)
        timer_->invalidate();
}

// Runs once, from create. The context and line thickness are set before the grids and labels that
// take them, and the hour column exists before updateTimeLabels puts labels into it. No data
// source is set yet, so nothing here may depend on dates or items.
void CalendarDayTilesCollectionView::setUp() {
    setBackgroundColor(ColorUtils::AppBackgroundColor());
    heightRepresentingAMinute_ = FontDynamicType::heightPresentingAMinuteInCalendar();
    calendarContext_ = numberOfContentDays_ == 1 ? CalendarContextDay : CalendarContextWeek;
    // On a screen of scale 2 this gives 0.25 points.
    separatorLineThickness_ = 0.5 / ui::Screen::mainScreen().scale();

    allDayView_ = std::make_shared<ui::View>();
    allDayView_->setBackgroundColor(ColorUtils::AppBackgroundColor());
    addSubview(allDayView_);
    allDayScrollView_ = std::make_shared<ui::ScrollView>();
    allDayScrollView_->setBackgroundColor(ColorUtils::AppBackgroundColor());
    allDayScrollView_->setShowsVerticalScrollIndicator(false);
    allDayView_->addSubview(allDayScrollView_);
    allDayLabelView_ = std::make_shared<ui::View>();
    allDayLabelView_->setBackgroundColor(ColorUtils::AppBackgroundColor());
    allDayView_->addSubview(allDayLabelView_);
    bottomLineAllDayView_ = std::make_shared<ui::View>();
    bottomLineAllDayView_->setBackgroundColor(ColorUtils::separatorLineColor());
    allDayView_->addSubview(bottomLineAllDayView_);

    scrollView_ = std::make_shared<ui::ScrollView>();
    scrollView_->setBackgroundColor(ColorUtils::AppBackgroundColor());
    scrollView_->setScrollDelegate(
        std::static_pointer_cast<CalendarDayTilesCollectionView>(shared_from_this()));
    addSubview(scrollView_);
    timeGridView_ = std::make_shared<ui::View>();
    // The hour column takes no touches itself, so a drag that starts on it is left to the scroll
    // view.
    timeGridView_->setUserInteractionEnabled(false);
    timeGridView_->setAccessibilityLabel(QString());
    scrollView_->addSubview(timeGridView_);
    // These invisible lines only mark the hours: the layout sets one at each full hour and centres
    // that hour's label on it. There are 25, for 0 to 24 inclusive.
    for (size_t k = 0; k < timeLabelCenterYReferenceLines_.size(); ++k) {
        timeLabelCenterYReferenceLines_[k] = std::make_shared<ui::View>();
        timeLabelCenterYReferenceLines_[k]->setBackgroundColor(Qt::transparent);
        timeGridView_->addSubview(timeLabelCenterYReferenceLines_[k]);
    }
    for (quint64 i = 0; i < numberOfContentDays_; ++i) {
        auto grid = std::make_shared<CalendarDayGridView>(
            dayViewEventConflictDelegate_, eventDetailsDisplayDelegate_, calendarContext_, drawing_);
        grids_.push_back(grid);
        scrollView_->addSubview(grid);
    }
    // One separator fewer than days: seven days get six, a single day none. They are added after
    // the grids and so lie above them.
    for (quint64 i = 0; i + 1 < numberOfContentDays_; ++i) {
        auto separator = std::make_shared<ui::View>();
        separator->setBackgroundColor(ColorUtils::dayViewHourlyTimeLineColor());
        separators_.push_back(separator);
        scrollView_->addSubview(separator);
    }
    // Makes all 25 labels with their texts, so the first layout can already measure the last one.
    updateTimeLabels();

    if (!isCustomDayView() && calendarContext_ == CalendarContextDay) {
        // The delegate has no state, so one object serves every view, and the static pointer keeps
        // it alive for as long as any recognizer may ask it.
        static const auto simultaneous = std::make_shared<SimultaneousSwipes>();
        for (const unsigned direction : {ui::SwipeDirectionLeft, ui::SwipeDirectionRight}) {
            GestureUtils::registerViewForSwiping(
                *this,
                ui::weakAction(
                    this,
                    [direction](CalendarDayTilesCollectionView& view, ui::GestureRecognizer& recognizer) {
                        // The recognizer can report several states for one swipe. Acting on the
                        // end alone moves the days once for each swipe.
                        if (recognizer.state() != ui::GestureRecognizerState::Ended)
                            return;
                        if (direction == ui::SwipeDirectionLeft)
                            view.showNextDaysCollection();
                        else
                            view.showPreviousDaysCollection();
                    }),
                simultaneous, direction);
        }
        swipeRecognizersAttached_ = true;
    }
    // The action must not hold the view strongly: the destructor is what stops the timer, and it
    // would never run if the timer kept the view alive.
    timer_ = fnd::Timer::scheduled(
        kTimerInterval, true, ui::weakAction(this, &CalendarDayTilesCollectionView::layoutCurrentTimeLabel));
    // Both handlers change views, so they are delivered on the main queue whichever thread posts.
    auto& center = fnd::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserverForName(
        QString::fromUtf16(fnd::kCurrentLocaleDidChangeNotification), nullptr, fnd::DispatchQueue::main(),
        ui::weakAction(this, &CalendarDayTilesCollectionView::onLocaleChanged)));
    observers_.push_back(center.addObserverForName(
        QString::fromUtf16(ui::kScaleDynamicTypeNotification), nullptr, fnd::DispatchQueue::main(),
        ui::weakAction(this, &CalendarDayTilesCollectionView::scaleDynamicType)));
}

bool CalendarDayTilesCollectionView::isCustomDayView() const {
    // True only for a day view controller that has swiping turned off. A delegate of another type,
    // or one already gone, counts as an ordinary view. The answer decides both the swipe
    // recognizers and whether today opens at the current time.
    const auto day =
        std::dynamic_pointer_cast<CalendarDayViewController>(dayViewEventConflictDelegate_.lock());
    return day && !day->isSwipeEnabled();
}

// ---- Views made on first use

ui::Label* CalendarDayTilesCollectionView::currentTimeLabel() {
    if (!currentTimeLabel_) {
        currentTimeLabel_ = std::make_shared<ui::Label>();
        currentTimeLabel_->setTextAlignment(ui::TextAlignment::Center);
        currentTimeLabel_->setTextColor(ColorUtils::AppPrimaryActionColor());
        currentTimeLabel_->setBorder(separatorLineThickness_, ColorUtils::AppPrimaryActionColor());
        currentTimeLabel_->setBackgroundColor(Qt::white);
        currentTimeLabel_->setFont(FontUtils::helveticaNeueFixed11());
        // It shares the parent of the hour labels, so the same minute gives the same height for
        // both.
        timeGridView_->addSubview(currentTimeLabel_);
    }
    return currentTimeLabel_.get();
}

DynamicTypeLabel* CalendarDayTilesCollectionView::timeTextLabel(size_t hour) {
    // The range is 0 to 24, and at() throws beyond it. A new label has no text until
    // updateTimeLabels gives it one.
    auto& label = timeTextLabels_.at(hour);
    if (!label) {
        label = std::make_shared<DynamicTypeLabel>(QRectF(0, 0, kHourLabelWidth, kHourLabelHeight));
        label->setTypeCategory(QString::fromUtf16(DynamicTypeCaption4));
        label->setBackgroundColor(Qt::transparent);
        label->setTextAlignment(ui::TextAlignment::Right);
        label->setTextColor(ColorUtils::appPrimaryBlackColor());
        label->setFont(FontUtils::helveticaNeueCaption4());
        label->setAdjustsFontSizeToFitWidth(true);
        timeGridView_->addSubview(label);
    }
    return label.get();
}

// The pointers are borrowed. The next populateAllDayEvents drops the tiles, so callers must not
// keep them across a refresh.
std::vector<CalendarDayTileView*> CalendarDayTilesCollectionView::allDayTiles() const {
    std::vector<CalendarDayTileView*> tiles;
    for (const auto& tile : allDayTiles_)
        tiles.push_back(tile.get());
    return tiles;
}

// ---- Refresh

void CalendarDayTilesCollectionView::refreshEventsTileCollectionWithAnimationTowardsDirection(
    TransitionSubtype subtype) {
    // The transition starts before the content changes, so that it can lead from the old days to
    // the new ones. Without a direction the change is immediate.
    if (subtype)
        ui::revealTransition(*this, *subtype, kRevealDuration);
    // A missing data source, or one that has no items yet, counts as an empty list and empties the
    // strip.
    const auto source = dataSource_.lock();
    const CalendarItem::Items items =
        source ? source->allCalendarItems().value_or(CalendarItem::Items{}) : CalendarItem::Items{};
    allEventsOfTheView_.clear();
    std::copy_if(items.begin(), items.end(), std::back_inserter(allEventsOfTheView_),
                 [](const CalendarItemPtr& item) { return item->isAllDayEventValue(); });
    const std::vector<fnd::Date> dates = source ? source->presentedDates() : std::vector<fnd::Date>{};
    // The shorter list sets the limit, so a grid without a date is not touched.
    for (size_t i = 0; i < grids_.size() && i < dates.size(); ++i)
        grids_[i]->resetPresentedCalendarItemsForDateUsingCalendarItems(dates[i], items);
    populateAllDayEvents();
    // Finishes a layout that is already pending, then asks for a new one. The new pass is needed
    // because the number of all-day items changes the strip's height, and because the scroll to
    // the chosen time happens only during a layout.
    layoutIfNeeded();
    setNeedsLayout();
}

void CalendarDayTilesCollectionView::populateAllDayEvents() {
    // The tiles are rebuilt, not reused. Each must leave the scroll view before the list is
    // cleared, or the old ones would stay visible under the new.
    for (const auto& tile : allDayTiles_)
        tile->removeFromSuperview();
    allDayTiles_.clear();
    for (const auto& item : allEventsOfTheView_) {
        // The frame starts empty; layoutAllDayRows places the tile once all of them exist.
        auto tile = std::make_shared<CalendarDayTileView>(QRectF(), item, dayViewEventConflictDelegate_,
                                                          eventDetailsDisplayDelegate_, CalendarContextWeek,
                                                          drawing_);
        allDayTiles_.push_back(tile);
        allDayScrollView_->addSubview(tile);
    }
    layoutAllDayRows();
}

// ---- Layout

double CalendarDayTilesCollectionView::singleAllDayEventHeight() {
    return FontDynamicType::heightSingleAllDayEventInCalendar();
}

// Beyond two items the strip stops at two and a half rows, so the cut third row shows that there
// is more to scroll to. With rows of 20 points, 0, 1, 2 and 3 items give 0, 20, 40 and 50.
double CalendarDayTilesCollectionView::heightForAllDayEventsScrollView() const {
    const size_t n = allEventsOfTheView_.size();
    const double h = singleAllDayEventHeight();
    if (n == 0)
        return 0;
    if (n <= 2)
        return double(n) * h;
    return 2.5 * h;
}

// The order matters, since each step reads frames set by the ones before it. In a one-day view
// every pass also scrolls, so any setNeedsLayout, for instance after a locale or text size change,
// moves the grid back to the chosen time.
void CalendarDayTilesCollectionView::layoutSubviews() {
    layoutAllDayView();
    layoutNonAllDayEventsView();
    layoutVerticalSeparatorViews();
    layoutCurrentTimeLabel();
    scrollToAppropriateTime();
    manageCurrentTimeMarkerViewVisibility();
}

void CalendarDayTilesCollectionView::layoutAllDayView() {
    const double h = singleAllDayEventHeight();
    const double width = bounds().width();
    const double height = heightForAllDayEventsScrollView();
    allDayView_->setFrame(QRectF(0, 0, width, height));
    allDayLabelView_->setFrame(QRectF(minimumMarginFromLeftTimeTextLabels_, 0, kHourColumnWidth, height));
    allDayLabelView_->setHidden(allEventsOfTheView_.empty());
    if (!allDayLabel_) {
        allDayLabel_ = std::make_shared<DynamicTypeLabel>(QRectF(0, 0, kHourLabelWidth, h));
        allDayLabel_->setTypeCategory(QString::fromUtf16(DynamicTypeCaption4));
        allDayLabel_->setTextAlignment(ui::TextAlignment::Right);
        allDayLabel_->setBackgroundColor(Qt::transparent);
        allDayLabel_->setFont(FontUtils::helveticaNeueCaption4());
        allDayLabel_->setTextColor(ColorUtils::appPrimaryBlackColor());
        allDayLabel_->setAdjustsFontSizeToFitWidth(true);
        allDayLabel_->setText(fnd::localized(u"all-day"_s));
        allDayLabelView_->addSubview(allDayLabel_);
    }
    allDayLabel_->setFrame(QRectF(0, 0, kHourLabelWidth, h));
    // The rows begin where the first day begins below. With a margin of 8 that is 8 + 60 = 68, and
    // the time area, itself starting at 8, puts its first day at 60.
    const double rowsX = allDayLabelView_->frame().right();
    allDayScrollView_->setFrame(QRectF(rowsX, 0, width - rowsX, height));
    allDayScrollView_->setContentSize(QSizeF(width - rowsX, double(allEventsOfTheView_.size()) * h));
    bottomLineAllDayView_->setFrame(
        QRectF(0, height - separatorLineThickness_, width, separatorLineThickness_));
    // Right to left the caption and its column stand at the right, the rows left of them.
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    allDayLabel_->setTextAlignment(rtl ? ui::TextAlignment::Left : ui::TextAlignment::Right);
    // Mirroring comes after all left-to-right frames are set, because rowsX is read from the
    // unmirrored caption column. Each pass sets those frames anew, so the mirroring does not add
    // up.
    if (rtl) {
        ViewRTLSupport::makeRTL(*allDayLabelView_);
        ViewRTLSupport::makeRTL(*allDayScrollView_);
        ViewRTLSupport::makeRTL(*allDayLabel_);
    }
    layoutAllDayRows();
}

// Called by the layout and also directly after the tiles are rebuilt. The width comes from the
// scroll view, so before the first layout the rows may have none until the strip is laid out.
void CalendarDayTilesCollectionView::layoutAllDayRows() {
    const double h = singleAllDayEventHeight();
    const double width = allDayScrollView_->bounds().width();
    // Rows touch without a gap and are one point lower than the nominal height: with 20 points
    // they start at 0, 19 and 38, each 19 high.
    for (size_t i = 0; i < allDayTiles_.size(); ++i)
        allDayTiles_[i]->setFrame(QRectF(0, double(i) * (h - 1), width, h - 1));
}

void CalendarDayTilesCollectionView::layoutNonAllDayEventsView() {
    // The hour labels move in from the edge when "24:00" (or its like) leaves less than 8 points.
    if (timeTextLabels_[24]) {
        const ui::Font font = timeTextLabels_[24]->font();
        const double textWidth = StringUtils::textSizeConstrainedToSize(
                                     timeTextLabels_[24]->text(), QSizeF(), ui::LineBreakMode::Clip,
                                     ui::TextAlignment::Natural, font.qfont())
                                     .width();
        // The text width is capped at the label's, since the label shrinks its font to fit. A text
        // of 30 points leaves 22 and needs no margin; one of 46 leaves 6 and gets 8. Exactly 8
        // left also gets the margin.
        minimumMarginFromLeftTimeTextLabels_ =
            kHourLabelWidth - std::min(textWidth, kHourLabelWidth) > 8 ? 0 : 8;
    }
    const double m = heightRepresentingAMinute_;
    const double margin = minimumMarginFromLeftTimeTextLabels_;
    const double stripHeight = allDayView_->frame().height();
    const double contentHeight = 1440 * m + kGridBottomRoom;
    const double width = bounds().width() - margin;
    scrollView_->setFrame(QRectF(margin, stripHeight, width, bounds().height() - stripHeight));
    scrollView_->setContentSize(QSizeF(width, contentHeight));
    const double n = double(numberOfContentDays_);
    // The days share what the hour column and the lines between them leave. For 3 days, a width of
    // 360.5 and lines of 0.25, each day gets (360.5 - 60 - 0.5) / 3 = 100, and the days start at
    // 60, 160.25 and 260.5.
    const double dayWidth = (width - kHourColumnWidth - (n - 1) * separatorLineThickness_) / n;
    for (size_t i = 0; i < grids_.size(); ++i) {
        grids_[i]->setFrame(QRectF(kHourColumnWidth + double(i) * (dayWidth + separatorLineThickness_),
                                   kGridTop, dayWidth, contentHeight));
        grids_[i]->layoutIfNeeded();
        grids_[i]->setNeedsLayout();
    }
    // Same top and height as the grids, so a vertical position in the hour column means the same
    // time in every day.
    timeGridView_->setFrame(QRectF(0, kGridTop, kHourColumnWidth, contentHeight));
    // Right to left the hour column stands at the right of the days, its labels against them.
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    for (size_t k = 0; k < 25; ++k) {
        timeLabelCenterYReferenceLines_[k]->setFrame(
            QRectF(0, double(k) * 60 * m, kHourLabelWidth, separatorLineThickness_));
        DynamicTypeLabel* label = timeTextLabel(k);
        // As tall as a line of its font, which grows with the text size, centred on its hour.
        const double height = std::max(kHourLabelHeight, std::ceil(label->font().lineHeight()));
        label->setFrame(QRectF(0, timeLabelCenterYReferenceLines_[k]->center().y() - height / 2,
                               kHourLabelWidth, height));
        label->setTextAlignment(rtl ? ui::TextAlignment::Left : ui::TextAlignment::Right);
        if (rtl) {
            ViewRTLSupport::makeRTL(*timeLabelCenterYReferenceLines_[k]);
            ViewRTLSupport::makeRTL(*label);
        }
    }
    if (rtl) {
        ViewRTLSupport::makeRTL(*scrollView_);
        ViewRTLSupport::makeRTL(*timeGridView_);
        for (const auto& grid : grids_)
            ViewRTLSupport::makeRTL(*grid);
    }
}

// Must follow the layout of the grids, whose frames are already mirrored when the text runs right
// to left. The line fills the gap left between two days.
void CalendarDayTilesCollectionView::layoutVerticalSeparatorViews() {
    const double height = scrollView_->contentSize().height();
    // Between two days (right to left, at the right edge of the later one).
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    // The lines start 200 points above the content and are twice its height, so they show no end
    // when the user pulls the content past its top or bottom.
    for (size_t i = 0; i < separators_.size(); ++i)
        separators_[i]->setFrame(QRectF(rtl ? grids_[i + 1]->frame().right()
                                            : grids_[i + 1]->frame().x() - separatorLineThickness_,
                                        -200, separatorLineThickness_, 2 * height));
}

std::array<QString, 25> CalendarDayTilesCollectionView::hourLabelTexts() {
    std::array<QString, 25> texts;
    const bool twelveHour = localeUsesTwelveHourClock();
    const fnd::DateFormatter& formatter = shortTimeFormatter();
    // Only the day, month and year are used from this date, as the loop sets the hour and minute.
    // That is why the present moment can stand in if the start of the day can't be found.
    const fnd::Date today = DateDovoAdditions::dateByMovingBeginningOfDayInLocalCalendar(fnd::Date::now())
                                .value_or(fnd::Date::now());
    const fnd::DateComponents day = DateDovoAdditions::componentsForMonthDayAndYearInLocalCalendar(today);
    std::optional<QString> suffix; // what replaces ":00", looked up at its first use
    for (size_t hour = 0; hour < 25; ++hour) {
        fnd::DateComponents parts = day;
        // Hour 24 is built as hour 0 and then moved one day on, because it belongs to the next
        // day.
        parts.hour = int(hour % 24);
        parts.minute = 0;
        std::optional<fnd::Date> at = CalendarSharedCalendar::sharedCalendar().dateFromComponents(parts);
        if (at && hour == 24)
            at = DateDovoAdditions::dateByAddingDaysInLocalCalendar(*at, 1);
        QString text = at ? formatter.stringFromDate(*at) : QString();
        // Full hours lose their minutes. With a 24-hour clock the replacement is empty, so "9:00"
        // becomes "9"; with a 12-hour clock a localized text takes the place of ":00". A text
        // without ":00", such as "9.00", stays as it is, and a date that can't be made leaves the
        // label empty.
        if (text.contains(u":00"_s)) {
            if (!suffix)
                suffix = twelveHour ? fnd::localized(u"TimeSuffixForCJK"_s) : QString();
            text.replace(u":00"_s, *suffix);
        }
        texts[hour] = text.trimmed();
    }
    return texts;
}

void CalendarDayTilesCollectionView::updateTimeLabels() {
    const std::array<QString, 25> texts = hourLabelTexts();
    for (size_t hour = 0; hour < texts.size(); ++hour)
        timeTextLabel(hour)->setText(texts[hour]);
}

void CalendarDayTilesCollectionView::onLocaleChanged() {
    updateTimeLabels();
    // The new texts can differ in width, and the width of the last one decides the margin of the
    // whole time area.
    setNeedsLayout();
}

// Run by the timer and by every layout. The formatter is made anew each time, so a changed locale
// takes effect without further work.
void CalendarDayTilesCollectionView::layoutCurrentTimeLabel() {
    const fnd::Date now = fnd::Date::now();
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale::current());
    formatter.setDateFormat(fnd::localized(u"h:mm"_s));
    ui::Label* label = currentTimeLabel();
    label->setText(formatter.stringFromDate(now));
    const QSizeF fitted = label->sizeThatFits(QSizeF(kHourColumnWidth, 0));
    // The 16 points leave 8 at each rounded end. The right edge stays at the days: a text of 28
    // gives a width of 44 starting at 16, and one of 50 is held to 60 and starts at 0.
    const double width = std::min(kHourColumnWidth, fitted.width() + 16);
    const double minutes = DateDovoAdditions::minutesSinceMidnight(now);
    const double m = heightRepresentingAMinute_;
    label->setFrame(
        QRectF(kHourColumnWidth - width, minutes * m - fitted.height() / 2, width, fitted.height()));
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        ViewRTLSupport::makeRTL(*label);
    label->setCornerRadius(fitted.height() / 2);
    // The grids draw their line at the height on which the label is centred. At 9:30 with one
    // point a minute both stand at 570.
    for (const auto& grid : grids_)
        grid->layoutCurrentTimeMarkerSubViewLineToY(minutes * m);
}

void CalendarDayTilesCollectionView::manageCurrentTimeMarkerViewVisibility() {
    const fnd::Date now = fnd::Date::now();
    const auto source = dataSource_.lock();
    const std::vector<fnd::Date> dates = source ? source->presentedDates() : std::vector<fnd::Date>{};
    const auto today = DateDovoAdditions::dateByMovingBeginningOfDayInLocalCalendar(now);
    // This compares exact dates, so today is found only if the source gives days by their
    // beginning. The loop below compares by calendar day instead.
    const bool todayShown = today && std::find(dates.begin(), dates.end(), *today) != dates.end();
    bool inWeek = false;
    for (size_t i = 0; i < grids_.size() && i < dates.size(); ++i) {
        const bool isToday = DateDovoAdditions::representsSameDayAsDate(dates[i], now);
        // Each grid learns whether it is today and whether today is among the days shown. In a
        // week containing today, today's grid gets true and true, the others false and true.
        // Without dates the value stays false and the label is hidden.
        inWeek = isToday || todayShown;
        grids_[i]->manageCurrentTimeMarkerSubViewLineWhilePresentedDayIsTodayPresentedDayIsInWeekOfToday(
            isToday, inWeek);
    }
    currentTimeLabel()->setHidden(!inWeek);
}

void CalendarDayTilesCollectionView::scrollToAppropriateTime() {
    if (numberOfContentDays_ != 1)
        return;
    // A drag or deceleration still running would go on moving the content against the offset
    // chosen below.
    if (scrollView_->isDragging() || scrollView_->isDecelerating() || scrollView_->isTracking()) {
        // The user's motion stops: the chosen time wins.
        scrollView_->setScrollEnabled(false);
        scrollView_->stopDecelerating();
        scrollView_->touchesCancelled();
        scrollView_->setScrollEnabled(true);
    }
    const auto source = dataSource_.lock();
    std::optional<fnd::Date> target;
    const auto selected = source ? source->selectedDate() : std::nullopt;
    // Today opens at the current time. Another day, or today in a custom view, opens at its first
    // meeting that is neither all-day nor spread over several days. If there is none, the last
    // offset is kept.
    if (!isCustomDayView() && selected &&
        DateDovoAdditions::representsSameDayAsDate(*selected, fnd::Date::now())) {
        target = fnd::Date::now();
    } else if (source && source->allCalendarItems().value_or(CalendarItem::Items{}).size() > 0) {
        if (const auto first = source->firstNonAllDayNonMultiDayMeetingOnCurrentlySelectedDate())
            target = first->start();
    }
    double offset = lastNonAllDayEventsScrollOffsetY_;
    if (target) {
        const double m = heightRepresentingAMinute_;
        // The 45 are points, taken off after scaling, so some time before the target stays
        // visible. At one point a minute, 14:00 gives 840 - 45 = 795. With a content of 1476 and
        // 500 visible, 23:00 would give 1335 but is held to 976, the lowest position.
        offset = std::min(DateDovoAdditions::minutesSinceMidnight(*target) * m - 45,
                          scrollView_->contentSize().height() - scrollView_->bounds().height());
        lastNonAllDayEventsScrollOffsetY_ = offset;
    }
    // The first scroll uses the scroll view's own animation; the later ones run the stepwise
    // animation below.
    if (tag() == 0) {
        setTag(kScrolledOnceTag);
        scrollView_->setContentOffset(QPointF(0, offset), true);
        return;
    }
    const double from = scrollView_->contentOffset().y();
    // Repeated layouts usually end here, without starting an animation that moves nothing.
    if (from == offset)
        return;
    // The animation can outlast the view, so it holds the scroll view weakly and does nothing once
    // that is gone. Halfway from 200 to 600 it sets 400.
    std::weak_ptr<ui::View> weakScroll = scrollView_;
    ui::Animation(0.4, 0.4, QEasingCurve::Linear)
        .step([weakScroll, from, offset](double progress) {
            if (const auto scroll = std::static_pointer_cast<ui::ScrollView>(weakScroll.lock()))
                scroll->setContentOffset(QPointF(0, from + (offset - from) * progress));
        })
        .start();
}

// Remembers where the user scrolled to, so that a day without a target opens at the same time of
// day.
void CalendarDayTilesCollectionView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (&scrollView == scrollView_.get() &&
        lastNonAllDayEventsScrollOffsetY_ != scrollView.contentOffset().y())
        lastNonAllDayEventsScrollOffsetY_ = scrollView.contentOffset().y();
}

// The view does not change its dates itself: it passes the request on, and new days arrive through
// a refresh. Without a delegate the swipe has no effect.
void CalendarDayTilesCollectionView::showPreviousDaysCollection() {
    if (const auto delegate = delegate_.lock())
        delegate->showPreviousDaysCollection();
}

void CalendarDayTilesCollectionView::showNextDaysCollection() {
    if (const auto delegate = delegate_.lock())
        delegate->showNextDaysCollection();
}

void CalendarDayTilesCollectionView::scaleDynamicType() {
    // This height is stored and must be read again before the layout. The height of an all-day row
    // is looked up by each layout and needs no update here.
    heightRepresentingAMinute_ = FontDynamicType::heightPresentingAMinuteInCalendar();
    if (allDayLabel_)
        allDayLabel_->scaleDynamicType();
    for (const auto& grid : grids_)
        grid->scaleDynamicType();
    for (const auto& label : timeTextLabels_)
        if (label)
            label->scaleDynamicType();
    setNeedsLayout();
}

// ---------------------------------------------------------------- controller

CalendarDayTilesCollectionViewController::CalendarDayTilesCollectionViewController(
    std::weak_ptr<EventDetailsDisplayDelegate> eventDisplayDelegate,
    std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate,
    std::weak_ptr<CalendarWeekDaysCollectionDataSource> dataSource,
    std::weak_ptr<CalendarWeekDaysCollectionViewDelegate> viewDelegate, quint64 numberOfDaysToDisplay,
    CalendarEventDrawing drawing)
    : eventDisplayDelegate_(std::move(eventDisplayDelegate))
    , dayViewEventConflictDelegate_(std::move(dayViewEventConflictDelegate))
    , dataSource_(std::move(dataSource))
    , viewDelegate_(std::move(viewDelegate))
    , numberOfContentDays_(numberOfDaysToDisplay)
    , drawing_(std::move(drawing)) {}

// Whichever of loadView and the first refresh comes first makes the view. Its data source and
// delegate are set before it is handed out, so the first refresh already finds its items.
const std::shared_ptr<CalendarDayTilesCollectionView>&
CalendarDayTilesCollectionViewController::tileCollectionView() {
    if (!tileCollectionView_) {
        tileCollectionView_ = CalendarDayTilesCollectionView::create(
            eventDisplayDelegate_, dayViewEventConflictDelegate_, numberOfContentDays_, drawing_);
        tileCollectionView_->setDataSource(dataSource_);
        tileCollectionView_->setDelegate(viewDelegate_);
    }
    return tileCollectionView_;
}

void CalendarDayTilesCollectionViewController::loadView() {
    setView(tileCollectionView());
}

void CalendarDayTilesCollectionViewController::showCurrentlySelectedDateWithAnimationTowardsDirection(
    CalendarDayTilesCollectionView::TransitionSubtype subtype) {
    // This works before the controller's view is loaded, since the call makes the collection view
    // if needed.
    tileCollectionView()->refreshEventsTileCollectionWithAnimationTowardsDirection(subtype);
}
