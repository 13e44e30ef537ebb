/*
 * Builds the week strip of the calendar, a horizontal collection view whose pages hold several day
 * columns under a title row, an all-day strip and a timed area. The controller makes a new page
 * for a cell on request and works out its first date from a pending refresh or from a visible
 * neighbour. The page then fetches its events and settles its heights, while its all-day tiles are
 * built later, when the controller passes down a common strip height. A refresh stores a first
 * date and reloads, and the next layout pass jumps to the middle page. When a drag ends, the strip
 * snaps to a day column and the first visible day becomes the selected one.
 */
#include "ui/calendar/CalendarWeekCollectionView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "ui/calendar/CalendarDayGridView.h"
#include "ui/calendar/CalendarDayTileView.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "util/CalendarSharedCalendar.h"
#include "util/DateCalculation.h"
#include "util/DateDovoAdditions.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kCellIdentifier = u"WeekCollectionViewCell";
constexpr auto kWorkWeekStartsOnSettingChangedNotification = u"CalendarWorkWeekStartsOnSettingChanged";
// The day grids start 10 points down the timed content, and that content is 36 points taller than
// the day itself. At 1 point a minute the content is 1476 high and the grids end at 1450, which
// leaves 26 points free below midnight.
constexpr double kPageGridTop = 10;
constexpr double kPageGridBottomRoom = 36;
constexpr double kTabletTileWidth = 80;
// Seconds between a reload and the lookup of the selected day's tile, which needs the new pages to
// be in place.
constexpr double kStripDeferral = 0.1;
// Seconds for the snap animation, and also the wait before a refresh that met a moving strip is
// tried again.
constexpr double kSettleDuration = 0.25;

// If the calendar cannot work out the result, the date comes back unchanged, so callers need no
// failure path. The count may be negative, which pages to the left of a known one rely on.
fnd::Date addDays(fnd::Date date, qint64 days) {
    return DateDovoAdditions::dateByAddingDaysInLocalCalendar(date, int(days)).value_or(date);
}

fnd::Date startOfDay(fnd::Date date) {
    return DateDovoAdditions::dateByMovingBeginningOfDayInLocalCalendar(date).value_or(date);
}

// A cell whose page fills it, whatever size the cell had when the page was made.
class WeekCollectionViewCell : public ui::CollectionViewCell {
public:
    void layoutSubviews() override {
        // The base class lays out first, and the pages then take the bounds the content view has
        // after that.
        ui::CollectionViewCell::layoutSubviews();
        for (const auto& page : contentView()->subviews())
            page->setFrame(contentView()->bounds());
    }
};

} // namespace

// ---------------------------------------------------------------- header tile

CalendarWeekHeaderDayTileView::CalendarWeekHeaderDayTileView(
    std::weak_ptr<WeekHeaderTileSelectionDelegate> selectionDelegate,
    std::shared_ptr<fnd::DateFormatter> dateFormatterDayOfMonth,
    std::shared_ptr<fnd::DateFormatter> dateFormatterDayOfWeek)
    : dateFormatterDayOfMonth_(std::move(dateFormatterDayOfMonth))
    , dateFormatterDayOfWeek_(std::move(dateFormatterDayOfWeek))
    , selectionDelegate_(std::move(selectionDelegate)) {
    contentView_ = std::make_shared<ui::View>();
    // The content and the label take no touches, so a tap anywhere on them goes to the tile, which
    // carries the tap recognizer.
    contentView_->setUserInteractionEnabled(false);
    addSubview(contentView_);
    presentedDayLabel_ = std::make_shared<ui::Label>();
    presentedDayLabel_->setUserInteractionEnabled(false);
    presentedDayLabel_->setFont(DeviceUtils::iPhone() ? FontUtils::helveticaNeueGrowingCaption2()
                                                      : FontUtils::helveticaNeueGrowingHeadline4());
    presentedDayLabel_->setBackgroundColor(Qt::transparent);
    presentedDayLabel_->setTextAlignment(ui::TextAlignment::Center);
    presentedDayLabel_->setAdjustsFontSizeToFitWidth(true);
    contentView_->addSubview(presentedDayLabel_);
    // This runs before any date is set. onPresentedDateChange allows for that and treats a tile
    // without a date as not being today.
    setSelected(false);
    setBackgroundColor(Qt::transparent);
    setBorder(1, Qt::transparent);
    ui::TapGestureRecognizer::attach(*this, [this](ui::TapGestureRecognizer&) { tapped(); });
}

// The text is the weekday followed by the day number, for example "Mon 10" on a tablet with
// English settings. Colours are worked out again afterwards, because the new date may or may not
// be today.
void CalendarWeekHeaderDayTileView::setPresentedDate(fnd::Date date) {
    presentedDate_ = date;
    presentedDayLabel_->setText(
        u"%1 %2"_s.arg(dateFormatterDayOfWeek_->stringFromDate(date),
                       calendarDigits(dateFormatterDayOfMonth_->stringFromDate(date))));
    onPresentedDateChange();
}

// The filled background appears on tablets but not on phones. The text colour depends on both the
// selection and the date, so it is left to onPresentedDateChange, which reads selected_ and
// therefore has to run after it is stored.
void CalendarWeekHeaderDayTileView::setSelected(bool selected) {
    selected_ = selected;
    contentView_->setBackgroundColor(selected && !DeviceUtils::iPhone() ? ColorUtils::AppPrimaryActionColor()
                                                                        : QColor(Qt::transparent));
    onPresentedDateChange();
}

// Border and text colour follow from three facts: today or not, selected or not, phone or not. On
// a tablet, today has a coloured border and coloured text, and a selected tile has white text to
// stand out from its fill, today included. On a phone, selection changes nothing and today shows
// by its text colour alone.
void CalendarWeekHeaderDayTileView::onPresentedDateChange() {
    const bool today =
        presentedDate_ && DateDovoAdditions::representsSameDayAsDate(*presentedDate_, fnd::Date::now());
    const bool phone = DeviceUtils::iPhone();
    setBorder(1, today && !phone ? ColorUtils::AppPrimaryActionColor() : QColor(Qt::transparent));
    QColor text = ColorUtils::appPrimaryBlackColor();
    if (today)
        text = !phone && selected_ ? QColor(Qt::white) : ColorUtils::AppPrimaryActionColor();
    else if (!phone && selected_)
        text = Qt::white;
    presentedDayLabel_->setTextColor(text);
}

void CalendarWeekHeaderDayTileView::layoutSubviews() {
    const QRectF b = bounds();
    if (DeviceUtils::iPad()) {
        // The 2 point inset leaves a ring between the border and the fill. A tile 28 points high
        // gets a radius of 14, and its content, 24 high, a radius of 12, so both have fully round
        // ends.
        const QRectF inner = b.adjusted(2, 2, -2, -2);
        setCornerRadius(b.height() / 2);
        contentView_->setCornerRadius(inner.height() / 2);
        contentView_->setFrame(inner);
        // The label sits inside the content view, which starts at 2, 2. Moving it back by 2 and
        // giving it the full tile size centres the text on the tile and not on the inset area.
        presentedDayLabel_->setFrame(QRectF(-2, -2, b.width(), b.height()));
    } else {
        // The tile stands at x 0 of its column: the content fills it.
        contentView_->setFrame(QRectF(0, 0, b.width(), b.height()));
        presentedDayLabel_->setFrame(QRectF(0, 0, b.width(), b.height()));
    }
}

// The delegate is held weakly, so a tap after it has gone does nothing. The tile does not select
// itself here; it passes itself on and leaves that choice to the delegate.
void CalendarWeekHeaderDayTileView::tapped() {
    if (const auto delegate = selectionDelegate_.lock())
        delegate->didSelectWeekHeaderTile(*this);
}

// ---------------------------------------------------------------- page

WeekCollectionViewCellContentView::WeekCollectionViewCellContentView(
    const QRectF& frame, std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate,
    std::weak_ptr<CalendarWeekDaysCollectionDataSource> dataSource,
    std::weak_ptr<WeekHeaderTileSelectionDelegate> weekHeaderTileSelectionDelegate, quint64 numberOfWeekDays,
    int tag, QPointF initialContentOffsetForNonAllDayView, CalendarEventDrawing drawing)
    : ui::View(frame)
    , numberOfWeekDays_(std::max<quint64>(1, numberOfWeekDays))
    , dataSource_(std::move(dataSource))
    , eventDetailsDisplayDelegate_(std::move(eventDetailsDisplayDelegate))
    , weekHeaderTileSelectionDelegate_(std::move(weekHeaderTileSelectionDelegate))
    , drawing_(std::move(drawing))
    , currentContentOffset_(initialContentOffsetForNonAllDayView) {
    setTag(tag);
    setBackgroundColor(ColorUtils::AppBackgroundColor());
    heightRepresentingAMinute_ = FontDynamicType::heightPresentingAMinuteInCalendar();
    // One physical pixel in points: 0.5 at a scale of 2.
    separatorLineThickness_ = 1 / ui::Screen::mainScreen().scale();

    dayTitlesView_ = std::make_shared<ui::View>();
    addSubview(dayTitlesView_);
    auto dayOfMonth = std::make_shared<fnd::DateFormatter>();
    dayOfMonth->setDateFormat(fnd::DateFormatter::dateFormatFromTemplate(u"d"_s, fnd::Locale::current()));
    auto dayOfWeek = std::make_shared<fnd::DateFormatter>();
    // "EEE" gives a short weekday name and "EEEEE" a single letter, which suits the narrower
    // columns of a phone. The template is turned into the current locale's own pattern. All tiles
    // of the page share the two formatters.
    dayOfWeek->setDateFormat(fnd::DateFormatter::dateFormatFromTemplate(
        DeviceUtils::iPad() ? u"EEE"_s : u"EEEEE"_s, fnd::Locale::current()));
    // Containers, tiles, grids and separators are made one per day and kept in parallel lists, so
    // index i means the same day in each of them. The constructor raises a day count of 0 to 1,
    // which keeps the later divisions by that count valid.
    for (quint64 i = 0; i < numberOfWeekDays_; ++i) {
        auto container = std::make_shared<ui::View>();
        dayTitlesView_->addSubview(container);
        weekDayTitleViewContainerViews_.push_back(container);
        auto tile = std::make_shared<CalendarWeekHeaderDayTileView>(weekHeaderTileSelectionDelegate_,
                                                                    dayOfMonth, dayOfWeek);
        container->addSubview(tile);
        weekDayTitleViews_.push_back(tile);
    }
    bottomLineDayTitlesView_ = std::make_shared<ui::View>();
    bottomLineDayTitlesView_->setBackgroundColor(ColorUtils::separatorLineColor());
    dayTitlesView_->addSubview(bottomLineDayTitlesView_);

    allDayEventsScrollView_ = std::make_shared<ui::ScrollView>();
    allDayEventsScrollView_->setTag(kWeekAllDayStripTag);
    allDayEventsScrollView_->setShowsVerticalScrollIndicator(false);
    QColor allDay = ColorUtils::allDayEventViewBackgroundColor();
    allDay.setAlphaF(0.1f);
    allDayEventsScrollView_->setBackgroundColor(allDay);
    addSubview(allDayEventsScrollView_);
    bottomLineAllDayEventsScrollView_ = std::make_shared<ui::View>();
    bottomLineAllDayEventsScrollView_->setBackgroundColor(ColorUtils::separatorLineColor());
    addSubview(bottomLineAllDayEventsScrollView_);

    nonAllDayEventsScrollView_ = std::make_shared<ui::ScrollView>();
    // This tag and the one on the all-day strip tell the page's two scroll views apart, which
    // matters because both get the same scroll delegate.
    nonAllDayEventsScrollView_->setTag(kWeekTimedAreaTag);
    nonAllDayEventsScrollView_->setShowsVerticalScrollIndicator(false);
    addSubview(nonAllDayEventsScrollView_);
    for (quint64 i = 0; i < numberOfWeekDays_; ++i) {
        auto grid = std::make_shared<CalendarDayGridView>(
            std::weak_ptr<CalendarDayViewEventConflictProtocol>(), eventDetailsDisplayDelegate_,
            CalendarContextWeek, drawing_);
        nonAllDayEventsScrollView_->addSubview(grid);
        grids_.push_back(grid);
        auto separator = std::make_shared<ui::View>();
        separator->setBackgroundColor(ColorUtils::dayViewHourlyTimeLineColor());
        separator->setUserInteractionEnabled(false);
        // Separators are added to the page and not to the scroll view, so they stay in place while
        // the grids move beneath them.
        addSubview(separator);
        verticalSeparators_.push_back(separator);
    }
}

double WeekCollectionViewCellContentView::singleAllDayEventHeight() {
    return FontDynamicType::heightSingleAllDayEventInCalendar();
}

double WeekCollectionViewCellContentView::titleHeight() const {
    return DeviceUtils::iPad() ? 44 : 34;
}

// Fills the page for the days from the given date on. It settles the strip's height but makes no
// all-day tiles; alignAllDayEventsViewInCollectionWithHeight does that. Setting firstDateOfCell_
// also makes the page count for the controller, whose visiblePages leaves out pages without a
// date.
void WeekCollectionViewCellContentView::configureWithFirstDateAs(fnd::Date date) {
    firstDateOfCell_ = startOfDay(date);
    currentlyPresentedDates_.clear();
    for (quint64 i = 0; i < numberOfWeekDays_; ++i) {
        const fnd::Date day = addDays(*firstDateOfCell_, qint64(i));
        weekDayTitleViews_[i]->setPresentedDate(day);
        currentlyPresentedDates_.push_back(day);
    }

    const fnd::Date from = *firstDateOfCell_;
    const fnd::Date last = addDays(from, qint64(numberOfWeekDays_) - 1);
    // The range runs to the end of the last day, so that day's events are included. Three days
    // from 10 March reach from the start of the 10th to the end of the 12th. Without a data source
    // the page simply has no events.
    const fnd::Date to = DateDovoAdditions::dateByMovingToEndOfDayInLocalCalendar(last).value_or(last);
    const auto source = dataSource_.lock();
    allEventsOfTheView_ = source ? source->calendarItemsFromDateToDate(from, to) : CalendarItem::Items{};
    std::stable_sort(allEventsOfTheView_.begin(), allEventsOfTheView_.end(),
                     [](const CalendarItemPtr& a, const CalendarItemPtr& b) {
                         if (a->start() != b->start())
                             return a->start() < b->start();
                         // Of two events that start together, the one that ends later comes first.
                         // The stable sort keeps the source's order for events equal in both.
                         return a->end() > b->end();
                     });
    CalendarItem::Items allDay;
    std::copy_if(allEventsOfTheView_.begin(), allEventsOfTheView_.end(), std::back_inserter(allDay),
                 [](const CalendarItemPtr& item) { return item->isAllDayEventValue(); });
    if (!allDay.empty()) {
        // The strip's height follows from the busiest single day and not from the total. Three
        // all-day events on three different days need one row, while three on the same day need
        // three.
        for (const fnd::Date& day : currentlyPresentedDates_) {
            CalendarItem::Items onDay;
            CalendarItem::copyAllDayCalendarItemsFromSourceContainerToDestinationContainerForDate(
                &allDay, &onDay, day);
            maximumNumberOfAllDayEventsOnSingleDay_ =
                std::max(maximumNumberOfAllDayEventsOnSingleDay_, qint64(onDay.size()));
        }
    }
    // Until the controller hands down a common height, the page uses the one its own events need.
    forcedHeightForAllDayEventsScrollView_ = heightForAllDayEventsScrollView();
    // Each grid gets its own day together with the page's whole event list.
    // currentlyPresentedDates_ was filled above with one entry per column, so the same index fits
    // both lists.
    for (size_t i = 0; i < grids_.size(); ++i)
        grids_[i]->resetPresentedCalendarItemsForDateUsingCalendarItems(currentlyPresentedDates_[i],
                                                                        allEventsOfTheView_);
    setNeedsLayout();
}

// The strip grows up to two rows and then stops at two and a half. With rows of 20 points, one
// event gives 20, two give 40, and three or more give 50, where the cut third row is reached by
// scrolling. With no events the strip has no height.
double WeekCollectionViewCellContentView::heightForAllDayEventsScrollView() const {
    const qint64 n = maximumNumberOfAllDayEventsOnSingleDay_;
    const double h = singleAllDayEventHeight();
    if (n <= 0)
        return 0;
    return n <= 2 ? double(n) * h : 2.5 * h;
}

// Pages side by side need strips of equal height, or their timed areas would start at different
// heights. The tiles are made anew here, so this must follow configureWithFirstDateAs, which loads
// the events.
void WeekCollectionViewCellContentView::alignAllDayEventsViewInCollectionWithHeight(double height) {
    forcedHeightForAllDayEventsScrollView_ = height;
    populateAllDayEvents();
    setNeedsLayout();
}

// Places the all-day events day by day. An event gets one tile, made in the first column it
// touches, and is then taken off the waiting list so that later columns do not draw it again. Old
// tiles are removed first, so repeated calls do not pile them up.
void WeekCollectionViewCellContentView::populateAllDayEvents() {
    for (const auto& tile : allDayTiles_)
        tile->removeFromSuperview();
    allDayTiles_.clear();
    if (!firstDateOfCell_)
        return;
    CalendarItem::Items waiting;
    std::copy_if(allEventsOfTheView_.begin(), allEventsOfTheView_.end(), std::back_inserter(waiting),
                 [](const CalendarItemPtr& item) { return item->isAllDayEventValue(); });
    const qint64 n = qint64(numberOfWeekDays_);
    const double h = singleAllDayEventHeight();
    // Before the first layout pass no column width is known, so an even share of the page's width
    // is used.
    const double c = widthForEachDayView_ > 0 ? widthForEachDayView_ : bounds().width() / double(n);
    std::vector<quint64> rows(size_t(n), 0);
    for (qint64 i = 0; i < n; ++i) {
        const fnd::Date day = addDays(*firstDateOfCell_, i);
        CalendarItem::Items candidates;
        for (const auto& item : waiting) {
            const auto start = item->startDateConsideringAllDayEvent();
            // An event that began before the page meets this test in the first column and gets its
            // tile there. One that starts later waits for its own day.
            if (start && *start <= day)
                candidates.push_back(item);
        }
        // Longer events take the upper rows, so a bar across several days lies above the short
        // ones that share its first day.
        std::stable_sort(
            candidates.begin(), candidates.end(),
            [](const CalendarItemPtr& a, const CalendarItemPtr& b) { return a->duration() > b->duration(); });
        for (const auto& item : candidates) {
            const fnd::Date end = item->endDateConsideringAllDayEvent().value_or(item->end().value_or(day));
            // Rounding to whole days absorbs days of 23 or 25 hours when the clocks change: 23
            // hours is 0.96 of a day and counts as 1. An end one second before midnight also
            // rounds up to the full day.
            qint64 span = qint64(std::nearbyint(end.timeIntervalSinceDate(day) / 86400.0));
            if (span <= 0)
                span = 1;
            // The tile is cut at the page's right edge. In a page of 3 days, an event of 5 days
            // met in the second column (i is 1) gets a span of 2.
            span = std::min(span, n - i);
            auto tile = std::make_shared<CalendarDayTileView>(
                QRectF(double(i) * c, double(rows[size_t(i)]) * (h - 1), double(span) * c, h - 1), item,
                std::weak_ptr<CalendarDayViewEventConflictProtocol>(), eventDetailsDisplayDelegate_,
                CalendarContextWeek, drawing_);
            allDayEventsScrollView_->addSubview(tile);
            allDayTiles_.push_back(tile);
            // Every covered day ends at least one row below the new tile.
            const quint64 below = rows[size_t(i)] + 1;
            for (qint64 k = i; k < i + span; ++k)
                rows[size_t(k)] = std::max(rows[size_t(k)] + 1, below);
            // The loop runs over the separate candidates list, so taking the item out of waiting
            // does not disturb it.
            waiting.erase(std::find(waiting.begin(), waiting.end(), item));
        }
    }
    allDayRows_ = std::max(allDayRows_, *std::max_element(rows.begin(), rows.end()));
}

std::vector<CalendarDayTileView*> WeekCollectionViewCellContentView::allDayTiles() const {
    std::vector<CalendarDayTileView*> tiles;
    for (const auto& tile : allDayTiles_)
        tiles.push_back(tile.get());
    return tiles;
}

// Sizes follow from the page's bounds, the title height T and the strip height F: titles from 0 to
// T, the all-day strip from T to T + F, the timed area below that. A change of F therefore moves
// the timed area, which is why changes to it ask for a new layout.
void WeekCollectionViewCellContentView::layoutSubviews() {
    const double W = bounds().width();
    const double H = bounds().height();
    const double T = titleHeight();
    const double F = forcedHeightForAllDayEventsScrollView_;
    const double t = separatorLineThickness_;
    const double n = double(numberOfWeekDays_);
    // The separators' width is taken off before the rest is shared out. With W 301, three days and
    // t 0.5, a column is 100 wide and the columns start at 0, 100.5 and 201.
    const double c = (W - (n - 1) * t) / n;
    const bool pad = DeviceUtils::iPad();
    // Right to left the first day stands at the right.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto columnX = [&](size_t i) {
        const double x = double(i) * (c + t);
        return rtl ? W - x - c : x;
    };
    // Kept for populateAllDayEvents, which sizes its tiles by this width on its next run.
    widthForEachDayView_ = c;
    dayTitlesView_->setFrame(QRectF(0, 0, W, T));
    for (size_t i = 0; i < weekDayTitleViews_.size(); ++i) {
        weekDayTitleViewContainerViews_[i]->setFrame(QRectF(columnX(i), 0, c, T));
        const double tileWidth = pad ? kTabletTileWidth : c;
        // On a tablet the title is a pill of fixed width, centred in its column: 80 wide in a
        // column of 100 starts at 10, and a title row of 44 leaves it 28 high. On a phone it fills
        // the column.
        weekDayTitleViews_[i]->setFrame(
            QRectF((c - tileWidth) / 2, pad ? 8 : 0, tileWidth, pad ? T - 16 : T));
        weekDayTitleViews_[i]->layoutIfNeeded();
    }
    bottomLineDayTitlesView_->setFrame(QRectF(-200, T - t, W + 200, t));

    allDayEventsScrollView_->setFrame(QRectF(0, T, W, F));
    allDayEventsScrollView_->setContentSize(QSizeF(W, double(allDayRows_) * singleAllDayEventHeight()));
    if (rtl)
        for (const auto& tile : allDayTiles_) {
            QRectF frame = tile->frame();
            frame.moveLeft(W - frame.right());
            tile->setFrame(frame);
        }
    // The line covers the last pixel of the strip. With no all-day events F is 0 and it falls on
    // the line under the titles, so no second line shows.
    bottomLineAllDayEventsScrollView_->setFrame(QRectF(0, T + F - t, W, t));

    const double m = heightRepresentingAMinute_;
    const double contentHeight = 1440 * m + kPageGridBottomRoom;
    nonAllDayEventsScrollView_->setFrame(QRectF(0, T + F, W, H - (T + F)));
    nonAllDayEventsScrollView_->setContentSize(QSizeF(W, contentHeight));
    // The starting offset is applied once, in the first layout, when the scroll view's size and
    // content are known. Doing it in every pass would throw away the user's own scrolling. The
    // clamp matters around midnight: 5 minutes past at 1 point a minute gives an offset of -5,
    // which becomes 0, and late in the evening the end of the content is the limit.
    if (!laidOutOnce_) {
        laidOutOnce_ = true;
        const double maxY = std::max(0.0, contentHeight - nonAllDayEventsScrollView_->bounds().height());
        nonAllDayEventsScrollView_->setContentOffset(
            QPointF(currentContentOffset_.x(), std::clamp(currentContentOffset_.y(), 0.0, maxY)));
    }
    for (size_t i = 0; i < grids_.size(); ++i) {
        grids_[i]->setFrame(QRectF(columnX(i), kPageGridTop, c, 1440 * m));
        grids_[i]->layoutIfNeeded();
    }
    for (size_t i = 0; i < verticalSeparators_.size(); ++i) {
        // Separator i fills the gap after column i. With columns of 100 and t 0.5 they stand at
        // 100, 200.5 and 301, the last one at the page's right edge.
        const double x = double(i + 1) * (c + t) - t;
        // On a tablet the lines begin below the titles, on a phone at the very top.
        verticalSeparators_[i]->setFrame(QRectF(rtl ? W - x - t : x, pad ? T : 0, t, 2 * contentHeight));
    }
}

CalendarWeekHeaderDayTileView* WeekCollectionViewCellContentView::weekDayTileForDate(fnd::Date date) const {
    for (const auto& tile : weekDayTitleViews_)
        if (tile->presentedDate() && DateDovoAdditions::representsSameDayAsDate(*tile->presentedDate(), date))
            return tile.get();
    return nullptr;
}

// Looks in the timed grid of the given day first and then among the all-day tiles. An all-day tile
// is found by the day its event starts on, not by the other days it covers. The result is null if
// neither holds the item.
ui::View* WeekCollectionViewCellContentView::viewPresentingCalendarItemOnDate(const CalendarItemPtr& item,
                                                                              fnd::Date date) const {
    for (const auto& grid : grids_) {
        if (grid->presentedDate() &&
            DateDovoAdditions::representsSameDayAsDate(*grid->presentedDate(), date)) {
            if (CalendarDayTileView* tile = grid->eventTilePresentingCalendarItem(item))
                return tile;
            break;
        }
    }
    for (const auto& tile : allDayTiles_)
        if (tile->calendarItem() == item && item->start() &&
            DateDovoAdditions::representsSameDayAsDate(*item->start(), date))
            return tile.get();
    return nullptr;
}

void WeekCollectionViewCellContentView::layoutCurrentTimeMarkerSubViewLineToYWhileHidden(double y,
                                                                                         bool hidden) {
    for (const auto& grid : grids_)
        grid->layoutCurrentTimeMarkerSubViewLineToYWhileHidden(y, hidden);
}

// The minute height sets both the grids' height and the content size, so the page needs a new
// layout once the grids have scaled.
void WeekCollectionViewCellContentView::scaleDynamicType() {
    heightRepresentingAMinute_ = FontDynamicType::heightPresentingAMinuteInCalendar();
    for (const auto& grid : grids_)
        grid->scaleDynamicType();
    setNeedsLayout();
}

// ---------------------------------------------------------------- strip

WeekCollectionViewController::WeekCollectionViewController(
    std::weak_ptr<CalendarWeekDaysCollectionDataSource> dataSource,
    std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate,
    std::weak_ptr<CurrentTimeMarkerDelegate> currentTimerMarkerDelegate,
    std::weak_ptr<WeekHeaderTileSelectionDelegate> weekHeaderTileSelectionDelegate,
    CalendarEventDrawing drawing)
    : dataSource_(std::move(dataSource))
    , eventDetailsDisplayDelegate_(std::move(eventDetailsDisplayDelegate))
    , currentTimerMarkerDelegate_(std::move(currentTimerMarkerDelegate))
    , weekHeaderTileSelectionDelegate_(std::move(weekHeaderTileSelectionDelegate))
    , drawing_(std::move(drawing)) {
    // This date is the fallback for a page that has neither a pending refresh nor a visible
    // neighbour to count from.
    if (const auto source = dataSource_.lock())
        firstDateForLastGeneratedCellContent_ = source->selectedDate();
    // The current time shows 10 points below the top.
    sharedTimedOffset_ = QPointF(0, DateDovoAdditions::minutesSinceMidnight(fnd::Date::now()) *
                                            FontDynamicType::heightPresentingAMinuteInCalendar() -
                                        10);
    // A different first day of the work week can move the first column, so the refresh runs the
    // selected date through firstDateForSelectedDate again.
    observers_.push_back(fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kWorkWeekStartsOnSettingChangedNotification), nullptr, fnd::DispatchQueue::main(),
        [this](const fnd::Notification&) { refreshCollectionAtCurrentSelectedDate(); }));
}

void WeekCollectionViewController::loadView() {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    collectionView_ = std::make_shared<ui::CollectionView>(QRectF(), layout);
    collectionView_->setBackgroundColor(Qt::white);
    collectionView_->setDecelerationEnabled(true);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->registerCellFactory(QString::fromUtf16(kCellIdentifier),
                                         [] { return std::make_shared<WeekCollectionViewCell>(); });
    // The collection view gets weak references, since the controller owns it and strong ones would
    // keep both alive. They are taken here and not in the constructor, because a shared owner
    // exists only after construction.
    collectionView_->setDataSource(weakAs<ui::CollectionViewDataSource>());
    collectionView_->setDelegate(weakAs<ui::CollectionViewDelegate>());
    collectionView_->setScrollDelegate(weakAs<ui::ScrollViewDelegate>());
    setView(collectionView_);
}

// Phones show 4 days however they are held; tablets show 5 in landscape and 3 otherwise.
quint64 WeekCollectionViewController::numberOfDaysDisplayedInWeekView() const {
    if (!DeviceUtils::iPad())
        return 4;
    return isWeekViewLandscape() ? 5 : 3;
}

// In tablet landscape the page begins at the start of the work week that belongs to the date,
// provided workWeekStartsOnDay_ is set. In other cases, or if no week start can be found, the page
// begins at the date itself.
fnd::Date WeekCollectionViewController::firstDateForSelectedDate(fnd::Date date) const {
    if (DeviceUtils::iPad() && isWeekViewLandscape() && workWeekStartsOnDay_)
        return DateCalculation::weekStartDateForSelectedDateAndWorkWeekStartsOnDayInCalendar(
                   date, workWeekStartsOnDay_(), &CalendarSharedCalendar::sharedCalendar())
            .value_or(date);
    return date;
}

// Handles a changed size or day count first, then a pending refresh. Since the pending date is
// cleared when the first new page is made, later passes do not jump again and take the else
// branch.
void WeekCollectionViewController::viewWillLayoutSubviews() {
    const quint64 days = numberOfDaysDisplayedInWeekView();
    const QSizeF size = collectionView_->bounds().size();
    auto* layout = collectionView_->flowLayout();
    if (layout && !size.isEmpty() && (layout->itemSize() != size || days != numberOfWeekDays_)) {
        // A new size (the split's panes, a turn): the pages are made again at the selected date.
        const bool hadPages = !visiblePages().empty();
        layout->setItemSize(size);
        numberOfWeekDays_ = days;
        // A refresh that is already pending keeps its own date and is not replaced by the selected
        // one.
        if (hadPages && currentlySelectedDate_ && !firstOnScreenDateIfRefreshRequired_) {
            firstOnScreenDateIfRefreshRequired_ = firstDateForSelectedDate(*currentlySelectedDate_);
            collectionView_->reloadData();
        }
    }
    numberOfWeekDays_ = days;
    if (firstOnScreenDateIfRefreshRequired_ && !collectionView_->bounds().isEmpty()) {
        direction_ = 2;
        // The strip has a fixed number of pages, and starting from the middle one leaves room to
        // scroll to either side. The dates depend on the pending first date and not on the item's
        // index.
        collectionView_->scrollToItemAtIndexPath(ui::IndexPath::forRowInSection(kMiddlePage, 0),
                                                 ui::CollectionViewScrollPositionLeft, false);
        // The jump's end point is recorded as the settled position, so
        // scrollCollectionViewToDayBoundary does not take it for a movement by the user.
        currentHorizontalOffsetForCollection_ = std::trunc(collectionView_->contentOffset().x());
        lastContentOffsetX_ = collectionView_->contentOffset().x();
    } else {
        // Pages share one vertical position, so neighbours show the same hours side by side during
        // a horizontal scroll.
        for (WeekCollectionViewCellContentView* page : visiblePages())
            page->nonAllDayEventsScrollView()->setContentOffset(sharedTimedOffset_);
    }
}

void WeekCollectionViewController::viewWillTransitionToSize(const QSizeF& size) {
    ui::ViewController::viewWillTransitionToSize(size);
    refreshCollectionAtCurrentSelectedDate();
}

// The date is stored before the refresh, because the delayed tile selection at its end reads
// currentlySelectedDate_.
void WeekCollectionViewController::refreshCollectionWithSelectedDate(fnd::Date date) {
    currentlySelectedDate_ = date;
    refreshCollectionAtCurrentOffsetWithFirstDate(firstDateForSelectedDate(date));
}

// The tile's own date comes first and the stored date second. With neither there is nothing to go
// by and no refresh takes place.
void WeekCollectionViewController::refreshCollectionAtCurrentSelectedDate() {
    CalendarWeekHeaderDayTileView* tile = currentlySelectedTile();
    const std::optional<fnd::Date> date =
        tile && tile->presentedDate() ? tile->presentedDate() : currentlySelectedDate_;
    if (date)
        refreshCollectionAtCurrentOffsetWithFirstDate(firstDateForSelectedDate(*date));
}

// Covers the strip itself, including its run-out after a flick, and a finger resting on a page's
// timed area or all-day strip. Before the view is loaded nothing can move.
bool WeekCollectionViewController::isBeingMoved() {
    if (!collectionView_)
        return false;
    if (collectionView_->isTracking() || collectionView_->isDragging() || collectionView_->isDecelerating())
        return true;
    for (WeekCollectionViewCellContentView* page : visiblePages())
        if (page->nonAllDayEventsScrollView()->isTracking() || page->allDayEventsScrollView()->isTracking())
            return true;
    return false;
}

void WeekCollectionViewController::refreshCollectionAtCurrentOffsetWithFirstDate(fnd::Date date) {
    if (isViewLoaded() && isBeingMoved()) {
        // A refresh (a sync landing) while the finger is on the strip would take its pages away
        // under it: it waits until the strip is still.
        const std::weak_ptr<WeekCollectionViewController> weak = sharedAs<WeekCollectionViewController>();
        // The retry enters the same method and meets the same check, so it repeats every quarter
        // of a second until the strip is still. The weak pointer lets the controller go away in
        // the meantime.
        fnd::DispatchQueue::main()->asyncAfter(kSettleDuration, [weak, date] {
            if (const auto self = weak.lock())
                self->refreshCollectionAtCurrentOffsetWithFirstDate(date);
        });
        return;
    }
    firstOnScreenDateIfRefreshRequired_ = date;
    // The reload replaces the pages and their tiles, so the old selection is dropped first.
    currentlySelectedTile_ = nullptr;
    currentlySelectedTileRef_.reset();
    // Without a view the date stays pending, and the first layout pass after loading picks it up.
    if (!isViewLoaded())
        return;
    collectionView_->collectionViewLayout().invalidateLayout();
    collectionView_->reloadData();
    collectionView_->setNeedsLayout();
    if (view()->superview())
        view()->superview()->setNeedsLayout();
    const std::weak_ptr<WeekCollectionViewController> weak = sharedAs<WeekCollectionViewController>();
    fnd::DispatchQueue::main()->asyncAfter(kStripDeferral, [weak] {
        if (const auto self = weak.lock())
            if (self->currentlySelectedDate_)
                self->selectTileRepresentingDate(*self->currentlySelectedDate_);
    });
}

qsizetype WeekCollectionViewController::numberOfItemsInSection(ui::CollectionView&, qsizetype) {
    return kNumberOfPages;
}

// Gives the pages on screen from left to right, leaving out those that have no date yet. That is
// why callers read firstDateOfCell without a check. The pointers are not owning: use them at once
// and do not keep them across a reload.
std::vector<WeekCollectionViewCellContentView*> WeekCollectionViewController::visiblePages() {
    std::vector<std::pair<double, WeekCollectionViewCellContentView*>> pages;
    if (!collectionView_)
        return {};
    for (ui::CollectionViewCell* cell : collectionView_->visibleCells())
        if (auto* page = dynamic_cast<WeekCollectionViewCellContentView*>(
                cell->contentView()->viewWithTag(kWeekPageTag)))
            if (page->firstDateOfCell())
                pages.emplace_back(cell->frame().x(), page);
    std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<WeekCollectionViewCellContentView*> result;
    for (const auto& [x, page] : pages)
        result.push_back(page);
    return result;
}

std::shared_ptr<ui::CollectionViewCell>
WeekCollectionViewController::cellForItemAtIndexPath(ui::CollectionView& view,
                                                     const ui::IndexPath& indexPath) {
    auto cell = view.dequeueReusableCellWithReuseIdentifier(QString::fromUtf16(kCellIdentifier), indexPath);
    // A reused cell still holds its former page. The list is copied because removing a view
    // changes the one being walked.
    const auto subviews = cell->contentView()->subviews();
    for (const auto& subview : subviews)
        subview->removeFromSuperview();
    // The cell may not have its place yet: the page takes the item's size and follows the cell's.
    const QSizeF size = view.flowLayout() ? view.flowLayout()->itemSize() : cell->frame().size();
    auto page = std::make_shared<WeekCollectionViewCellContentView>(
        QRectF(0, 0, size.width(), size.height()), eventDetailsDisplayDelegate_, dataSource_,
        weekHeaderTileSelectionDelegate_, numberOfWeekDays_, kWeekPageTag, sharedTimedOffset_, drawing_);
    if (ui::ViewController* parent = parentViewController())
        if (const auto owner = parent->sharedAs<ui::ScrollViewDelegate>()) {
            page->nonAllDayEventsScrollView()->setScrollDelegate(owner);
            page->allDayEventsScrollView()->setScrollDelegate(owner);
        }

    // The first page after a refresh takes the refresh's date. Later ones follow from a visible page
    // and the distance between the items, so that a page made on either side of the visible ones
    // (the collection also makes the ones just out of sight) carries the right days whichever way
    // the strip moved last.
    std::optional<fnd::Date> first = firstOnScreenDateIfRefreshRequired_;
    // Cleared as soon as it is read, so one page alone takes the refresh's date. If it stayed, the
    // following pages would all start on the same day and each layout pass would jump back to the
    // middle.
    firstOnScreenDateIfRefreshRequired_.reset();
    const qint64 n = qint64(numberOfWeekDays_);
    for (ui::CollectionViewCell* visible :
         first ? std::vector<ui::CollectionViewCell*>{} : view.visibleCells()) {
        auto* neighbour = dynamic_cast<WeekCollectionViewCellContentView*>(
            visible->contentView()->viewWithTag(kWeekPageTag));
        const std::optional<ui::IndexPath> at = view.indexPathForCell(visible);
        // Skips the cell being replaced, whose page has the same row, and pages with a different
        // number of days, since counting in steps of n would give wrong dates from them.
        if (!neighbour || !neighbour->firstDateOfCell() || !at || at->row == indexPath.row ||
            neighbour->numberOfWeekDays() != numberOfWeekDays_)
            continue;
        // If the page in row 500 starts on 10 March and shows 3 days, row 501 starts on the 13th
        // and row 499 on the 7th.
        first = addDays(*neighbour->firstDateOfCell(), (indexPath.row - at->row) * n);
        break;
    }
    const std::vector<WeekCollectionViewCellContentView*> pages = visiblePages();
    if (!first)
        first = firstDateForLastGeneratedCellContent_.value_or(fnd::Date::now());
    firstDateForLastGeneratedCellContent_ = first;
    page->configureWithFirstDateAs(*first);

    // The tallest strip among the new page and the visible ones becomes the common height, so no
    // page gets less room than its own events ask for.
    double height = page->heightForAllDayEventsScrollView();
    for (WeekCollectionViewCellContentView* visible : pages)
        height = std::max(height, visible->heightForAllDayEventsScrollView());
    currentAllDayViewHeight_ = height;
    cell->contentView()->addSubview(page);
    // The selected day's tile, when this page shows it and no tile is selected yet (a refresh made
    // before the strip was shown).
    if (currentlySelectedDate_ && (!currentlySelectedTile_ || currentlySelectedTileRef_.expired()))
        if (CalendarWeekHeaderDayTileView* tile = page->weekDayTileForDate(*currentlySelectedDate_))
            changeSelectedTileTo(tile);
    // The delegate is told last, when the page is in its cell and currentAllDayViewHeight_ holds
    // the new value.
    if (const auto delegate = currentTimerMarkerDelegate_.lock()) {
        delegate->updateCurrentTimeMarkerWithForce(true);
        delegate->alignNonAllDayEventsScrollViewOriginWithNewAllDayViewHeight(currentAllDayViewHeight_);
    }
    return cell;
}

void WeekCollectionViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (&scrollView != collectionView_.get())
        return;
    const double x = scrollView.contentOffset().x();
    if (x < lastContentOffsetX_)
        direction_ = 0;
    else if (x > lastContentOffsetX_)
        direction_ = 1;
    lastContentOffsetX_ = x;
}

void WeekCollectionViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    // When the strip will still run out, the snap is left to scrollViewDidEndDecelerating.
    // Otherwise the animation would work against the movement.
    if (&scrollView == collectionView_.get() && !willDecelerate)
        scrollCollectionViewToDayBoundary();
}

void WeekCollectionViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (&scrollView == collectionView_.get())
        scrollCollectionViewToDayBoundary();
}

// An item of 1200 points with 3 days gives 400. The result is 0 while there is no layout, and
// callers take that as a reason not to divide.
double WeekCollectionViewController::widthOfDayColumnInCollectionView() const {
    const auto* layout = collectionView_ ? collectionView_->flowLayout() : nullptr;
    return layout ? layout->itemSize().width() / double(std::max<quint64>(1, numberOfWeekDays_)) : 0;
}

// Moves the strip to the nearest column edge. If it still rests at the last settled position
// nothing happens, and the selected day stays as it was.
void WeekCollectionViewController::scrollCollectionViewToDayBoundary() {
    const QPointF offset = collectionView_->contentOffset();
    if (std::trunc(offset.x()) == currentHorizontalOffsetForCollection_)
        return;
    const double d = widthOfDayColumnInCollectionView();
    if (d <= 0)
        return;
    const double r = std::fmod(std::abs(offset.x()), d);
    // With columns of 100, an offset of 10130 leaves r at 30 and goes back to 10100, while 10170
    // leaves 70 and goes on to 10200. Exactly half a column goes forward.
    double target = r < d / 2 ? offset.x() - r : offset.x() + (d - r);
    // Whole days: the half-pixel nudge of a retina screen is not needed on whole-point offsets.
    target = std::round(target);
    const double from = offset.x();
    // The target is recorded before the animation starts, so a further call in the meantime
    // compares against where the strip is going.
    currentHorizontalOffsetForCollection_ = std::trunc(target);
    const std::weak_ptr<WeekCollectionViewController> weak = sharedAs<WeekCollectionViewController>();
    ui::Animation(kSettleDuration)
        .step([weak, from, target, y = offset.y()](double progress) {
            if (const auto self = weak.lock())
                self->collectionView_->setContentOffset(QPointF(from + (target - from) * progress, y));
        })
        .start([weak](bool) {
            if (const auto self = weak.lock())
                self->afterSettling();
        });
}

// After a snap the leftmost day becomes the selected one: moving on by two columns from 10 March
// selects the 12th. The data source is told before the tile changes.
void WeekCollectionViewController::afterSettling() {
    const std::optional<fnd::Date> first = firstVisibleDateOfCollection();
    if (!first)
        return;
    currentlySelectedDate_ = *first;
    if (const auto source = dataSource_.lock())
        source->selectedDateUpdatedTo(*first);
    selectTileRepresentingDate(*first);
}

// Takes the earliest visible page and adds the columns already scrolled past. With a page at x
// 1200, an offset of 2000 and columns of 400 that is 2 days after the page's first date. Rounding
// gives the nearest column while the strip is between two.
std::optional<fnd::Date> WeekCollectionViewController::firstVisibleDateOfCollection() {
    if (!collectionView_)
        return std::nullopt;
    std::optional<fnd::Date> earliest;
    double cellX = 0;
    for (ui::CollectionViewCell* cell : collectionView_->visibleCells()) {
        auto* page =
            dynamic_cast<WeekCollectionViewCellContentView*>(cell->contentView()->viewWithTag(kWeekPageTag));
        if (!page || !page->firstDateOfCell())
            continue;
        if (!earliest || *page->firstDateOfCell() < *earliest) {
            earliest = page->firstDateOfCell();
            cellX = cell->frame().x();
        }
    }
    if (!earliest)
        return std::nullopt;
    const double d = widthOfDayColumnInCollectionView();
    const double days =
        d > 0 ? std::abs(
                    std::round(float((std::abs(collectionView_->contentOffset().x()) - std::abs(cellX)) / d)))
              : 0;
    return addDays(*earliest, qint64(days));
}

bool WeekCollectionViewController::currentCollectionContainsToday() {
    const std::vector<WeekCollectionViewCellContentView*> pages = visiblePages();
    if (pages.empty())
        return false;
    fnd::Date first = *pages.front()->firstDateOfCell();
    for (WeekCollectionViewCellContentView* page : pages)
        first = std::min(first, *page->firstDateOfCell());
    const fnd::Date today = startOfDay(fnd::Date::now());
    // The visible pages follow one another without gaps, so their number is enough to find the
    // last day. Two pages of 3 days from 10 March end on the 15th.
    const fnd::Date last = addDays(first, qint64(pages.size() * numberOfWeekDays_) - 1);
    return first <= today && today <= last;
}

WeekCollectionViewCellContentView*
WeekCollectionViewController::collectionViewCellContentContainingDate(fnd::Date date) {
    const qint64 n = qint64(numberOfWeekDays_);
    for (WeekCollectionViewCellContentView* page : visiblePages())
        if (*page->firstDateOfCell() <= date && date < addDays(*page->firstDateOfCell(), n))
            return page;
    return nullptr;
}

CalendarWeekHeaderDayTileView* WeekCollectionViewController::weekDayTileForDate(fnd::Date date) {
    WeekCollectionViewCellContentView* page = collectionViewCellContentContainingDate(date);
    return page ? page->weekDayTileForDate(date) : nullptr;
}

// The raw pointer counts only while its weak companion is alive, so it is cleared here once the
// tile is gone. Without a selection the first visible day's tile is returned, but it is not marked
// as selected.
CalendarWeekHeaderDayTileView* WeekCollectionViewController::currentlySelectedTile() {
    if (currentlySelectedTileRef_.expired())
        currentlySelectedTile_ = nullptr;
    if (!currentlySelectedTile_)
        if (const auto first = firstVisibleDateOfCollection())
            return weekDayTileForDate(*first);
    return currentlySelectedTile_;
}

// Moves the selection to another tile and takes over its date. A null tile clears the selection
// but keeps currentlySelectedDate_, so a page made later can still select that day.
void WeekCollectionViewController::changeSelectedTileTo(CalendarWeekHeaderDayTileView* tile) {
    if (tile && tile->presentedDate() && tile->presentedDate() != currentlySelectedDate_)
        currentlySelectedDate_ = tile->presentedDate();
    // The old tile is deselected before the new one is selected, so choosing the same tile again
    // leaves it selected.
    if (currentlySelectedTile_ && !currentlySelectedTileRef_.expired())
        currentlySelectedTile_->setSelected(false);
    currentlySelectedTile_ = tile;
    currentlySelectedTileRef_ = tile ? tile->sharedView() : std::shared_ptr<ui::View>();
    if (tile)
        tile->setSelected(true);
}

void WeekCollectionViewController::selectTileRepresentingDate(fnd::Date date) {
    changeSelectedTileTo(weekDayTileForDate(date));
}

ui::View* WeekCollectionViewController::viewPresentingCalendarItemOnDate(const CalendarItemPtr& item,
                                                                         fnd::Date date) {
    WeekCollectionViewCellContentView* page = collectionViewCellContentContainingDate(date);
    // When no visible page holds the date, the first visible page is searched. This finds an
    // all-day event that began before it: for an event from Monday on a page that starts on
    // Wednesday, asking for Monday still leads to its tile.
    if (!page)
        if (const auto first = firstVisibleDateOfCollection())
            page = collectionViewCellContentContainingDate(*first);
    return page ? page->viewPresentingCalendarItemOnDate(item, date) : nullptr;
}

void WeekCollectionViewController::layoutCurrentTimeMarkerSubViewLineToYWhileHidden(double y, bool hidden) {
    for (WeekCollectionViewCellContentView* page : visiblePages())
        page->layoutCurrentTimeMarkerSubViewLineToYWhileHidden(y, hidden);
}

void WeekCollectionViewController::alignAllDayEventsViewInCollectionWithHeight(double height) {
    for (WeekCollectionViewCellContentView* page : visiblePages())
        page->alignAllDayEventsViewInCollectionWithHeight(height);
}

void WeekCollectionViewController::scaleDynamicType() {
    // A full refresh is enough, because new pages read the text-dependent heights when they are
    // made.
    refreshCollectionAtCurrentSelectedDate();
}

// Goes by the status bar's orientation. Any value other than the two landscape ones counts as
// portrait.
bool isWeekViewLandscape() {
    const int orientation = ApplicationUtils::statusBarOrientation();
    return orientation == int(ui::DeviceOrientation::LandscapeLeft) ||
           orientation == int(ui::DeviceOrientation::LandscapeRight);
}
