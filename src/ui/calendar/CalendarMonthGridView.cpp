/*
 * Shows a month as a grid of day tiles and moves to another month by swapping two tile
 * collections, a front one in view and a hidden back one. The logic object says which days the
 * month has: markTilesForEvents hands it with the event snapshots to the front collection, which
 * gives the tiles their dates and events. A slide reads the logic too, so the logic has to stand
 * at the new month before it starts; the slide sets rows and positions but no dates, which come
 * with the next marking. The back collection is made late, and unmadeBack_ records what it would
 * have been given until then. Taps are gathered for a moment and the last one is reported to the
 * delegate, which decides on the selection.
 */
#include "ui/calendar/CalendarMonthGridView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "store/Settings.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "util/DateDovoAdditions.h"

#include <algorithm>
#include <cmath>

// ---- CalendarMonthTileCollectionView

CalendarMonthTileCollectionView::CalendarMonthTileCollectionView(CalendarMonthViewStyle style) {
    setBackgroundColor(Qt::transparent);
    // One formatter, with the full date and no time, is shared by the tiles, as making one per
    // tile would be wasteful.
    auto formatter = std::make_shared<fnd::DateFormatter>();
    formatter->setDateStyle(fnd::DateFormatter::Style::Full);
    formatter->setTimeStyle(fnd::DateFormatter::Style::None);
    for (int i = 0; i < kTileCount; ++i) {
        // Tiles 0, 7, 14 and so on start a row; they are told so because the week-number column
        // lies in their frames.
        const bool first = i % 7 == 0;
        std::shared_ptr<CalendarMonthTileView> tile;
        if (style == CalendarMonthViewStyleRegular)
            tile = std::make_shared<CalendarMonthTileViewiPad>(first, formatter);
        else
            tile = std::make_shared<CalendarMonthTileViewiPhone>(first, formatter);
        tiles_.push_back(tile);
        addSubview(tile);
    }
}

// The week column is taken off before the width is shared by the seven days. The lower bound of
// one row keeps a row count of 0 from dividing by zero.
QSizeF CalendarMonthTileCollectionView::tileSize() const {
    return QSizeF((bounds().width() - weekColumnWidth_) / 7, bounds().height() / std::max(1u, numWeeks_));
}

// An unchanged width asks for no layout; the grid passes the width again in each of its own
// layouts.
void CalendarMonthTileCollectionView::setWeekColumnWidth(double width) {
    if (weekColumnWidth_ == width)
        return;
    weekColumnWidth_ = width;
    setNeedsLayout();
}

// Places the whole set of tiles, also those past the rows in use: with five rows in a height of
// 250, tile 35 starts at y = 250, just below the bounds.
void CalendarMonthTileCollectionView::layoutSubviews() {
    const QSizeF size = tileSize();
    const bool rtl = ui::Application::sharedApplication().isRightToLeft();
    for (int i = 0; i < kTileCount; ++i) {
        const int column = i % 7;
        // With a width of 374 and a week column of 24, a day is 50 wide. From left to right,
        // column 0 covers 0 to 74 and column 1 starts at 74; from right to left, column 0 covers
        // 300 to 374 and column 6 starts at 0, so the week column ends up at the right edge.
        const double x = rtl ? (6 - column) * size.width() : weekColumnWidth_ + column * size.width();
        QRectF frame(x, (i / 7) * size.height(), size.width(), size.height());
        CalendarMonthTileView& tile = *tiles_[size_t(i)];
        // A first-column tile spans the week-number column too, so that its label can show there.
        if (column == 0) {
            frame.setWidth(size.width() + weekColumnWidth_);
            if (!rtl)
                frame.moveLeft(0);
        }
        // Tells the tile how much of its widened frame is not part of the day. Other columns get
        // 0.
        tile.setWeekColumnInset(column == 0 ? weekColumnWidth_ : 0);
        tile.setFrame(frame);
    }
}

// Null when no tile has the date. The pointer belongs to the collection and must not outlive it.
CalendarMonthTileView* CalendarMonthTileCollectionView::tileForDate(const DovoDate& date) const {
    for (const auto& tile : tiles_)
        if (tile->date() && *tile->date() == date)
            return tile.get();
    return nullptr;
}

// Tells whether an event belongs on a day by three tests: it starts on the day, it is timed and
// ends on it, or it lasts more than 24 hours and covers it. A snapshot missing either date belongs
// on no day.
bool CalendarMonthTileCollectionView::itemFallsOnDay(const CalendarTileDisplayableProperties& item,
                                                     fnd::Date dayStart, fnd::Date dayEnd) {
    if (!item.startDate || !item.endDate)
        return false;
    const fnd::Date start = *item.startDate;
    const fnd::Date end = *item.endDate;
    if (start >= dayStart && start <= dayEnd)
        return true;
    // The end has to lie after the day's start: an event from Monday 22:00 to Tuesday 00:00 stays
    // on Monday, while one ending at 01:00 is on Tuesday too. All-day events are left out here,
    // since theirs can end on the midnight after their last day.
    if (end > dayStart && end <= dayEnd && !item.isAllDayEvent)
        return true;
    // Finds the days between. An event from Monday 10:00 to Thursday 09:00 neither starts nor ends
    // on Tuesday but is caught here. An all-day event from Monday 00:00 to Tuesday 00:00 lasts
    // exactly 86400 seconds, so it does not pass and stays on Monday.
    return end.timeIntervalSinceDate(start) > 86400 &&
           ((dayStart >= start && dayStart < end) || (dayEnd > start && dayEnd <= end));
}

// Works in three steps that build on each other: days onto tiles, events onto days, then marks and
// badges from the events the tiles ended up with. Since the dates are set here too, an empty list
// of events still renews the grid.
void CalendarMonthTileCollectionView::configureTilesWithCalendarItemsAndLogic(
    const std::vector<CalendarTileSnapshot>& items, const DovoLogic& logic) {
    // The tiles of the logic's days, in grid order, with each day's bounds (00:00:00 to 23:59:59 in
    // the local calendar; none when the calendar cannot represent the day).
    struct Day {
        CalendarMonthTileView* tile;
        fnd::Date start;
        fnd::Date end;
    };
    std::vector<Day> days;
    days.reserve(tiles_.size());
    // Runs on through the three calls of `assign`, so the month's days follow directly on the
    // previous month's. With 3 + 30 + 2 days it ends at 35, and the last loop then leaves tiles 35
    // to 41 alone.
    size_t k = 0;
    auto assign = [&](const std::vector<DovoDate>& dates, bool adjacent) {
        for (const DovoDate& day : dates) {
            // Days beyond the number of tiles are dropped.
            if (k >= tiles_.size())
                return;
            CalendarMonthTileView& tile = *tiles_[k++];
            tile.resetState();
            tile.setDate(day);
            // Adjacent goes before today: today's date in a neighbouring month's row is shown as
            // an adjacent day.
            tile.setType(adjacent        ? CalendarMonthTileTypeAdjacent
                         : day.isToday() ? CalendarMonthTileTypeToday
                                         : CalendarMonthTileTypeRegular);
            tile.removeAllCalendarItems();
            // A day without a date of its own keeps its tile and number but takes no events, as it
            // does not enter `days`.
            if (const auto midnight = day.date())
                days.push_back(
                    {&tile,
                     DateDovoAdditions::dateByMovingBeginningOfDayInLocalCalendar(*midnight).value_or(
                         *midnight),
                     DateDovoAdditions::dateByMovingToEndOfDayInLocalCalendar(*midnight).value_or(
                         *midnight)});
        }
    };
    assign(logic.daysInFinalWeekOfPreviousMonth(), true);
    assign(logic.daysInSelectedMonth(), false);
    assign(logic.daysInFirstWeekOfFollowingMonth(), true);
    const size_t assigned = k;

    // Snapshots of an item held more than once are told apart on each tile (the first one stays);
    // the others are known to be new to every tile they go on.
    std::vector<size_t> byObject;
    byObject.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i])
            byObject.push_back(i);
    // owner_before orders by the owned object, so snapshots of one object end up next to each
    // other and comparing neighbours is enough to find repeats. For items A, B, A the indices 0
    // and 2 become neighbours and are both flagged; B is not. Null snapshots were left out above,
    // so the comparison may dereference.
    std::sort(byObject.begin(), byObject.end(),
              [&](size_t a, size_t b) { return items[a]->object.owner_before(items[b]->object); });
    std::vector<bool> shared(items.size(), false);
    for (size_t i = 1; i < byObject.size(); ++i)
        if (items[byObject[i - 1]]->isSameItemAs(*items[byObject[i]]))
            shared[byObject[i - 1]] = shared[byObject[i]] = true;

    // An item falls only on days that reach its earlier bound and start by its later one; with the
    // days in order of both their starts and ends, those are one run of days, found by a binary
    // search. Days out of order (which the logic does not make) are each looked at.
    bool ordered = true;
    // Starts and ends are both checked, because the search below goes by the ends and the early
    // stop by the starts.
    for (size_t i = 1; i < days.size() && ordered; ++i)
        ordered = days[i - 1].start <= days[i].start && days[i - 1].end <= days[i].end;
    for (size_t i = 0; i < items.size(); ++i) {
        const CalendarTileSnapshot& item = items[i];
        if (!item || !item->startDate || !item->endDate)
            continue;
        // Taken as minimum and maximum so that the search range is right even for an event whose
        // end lies before its start.
        const fnd::Date earlier = std::min(*item->startDate, *item->endDate);
        const fnd::Date later = std::max(*item->startDate, *item->endDate);
        auto first = days.begin();
        // The first day that does not end before the event begins; days before it cannot hold the
        // event.
        if (ordered)
            first = std::lower_bound(days.begin(), days.end(), earlier,
                                     [](const Day& day, fnd::Date date) { return day.end < date; });
        for (auto day = first; day != days.end(); ++day) {
            if (ordered && day->start > later)
                break;
            // The run of days is just a first choice. An event ending at Tuesday 00:00 has Tuesday
            // in its run, and this test turns it down.
            if (!itemFallsOnDay(*item, day->start, day->end))
                continue;
            if (shared[i])
                day->tile->addCalendarItem(item);
            else
                day->tile->addCalendarItemNotHeld(item);
        }
    }

    // Runs after the events are placed, because the mark depends on whether the tile holds one.
    for (size_t i = 0; i < assigned; ++i) {
        CalendarMonthTileView& tile = *tiles_[i];
        tile.setMarked(!tile.calendarItems().empty());
        // The badge shows the new date even when the state bits ended as they were.
        tile.dateDayView()->updateOnTileStateChanged();
        tile.setNeedsLayout();
    }
}

// ---- CalendarMonthGridView

CalendarMonthGridView::CalendarMonthGridView(DovoLogic* logic, DovoViewDelegate* delegate,
                                             CalendarMonthViewStyle style)
    : logic_(logic)
    , delegate_(delegate)
    , viewStyle_(style) {
    // The frames of the collections are set by layoutSubviews and the slides, so a change of
    // bounds must not resize them as well.
    setAutoresizesSubviews(false);
    setBackgroundColor(Qt::transparent);
    setAccessibilityIdentifier(QStringLiteral("CalendarMonthGrid"));
    // Comes before the jump to the month, which needs the front collection in the view; it also
    // starts the record for the back collection afresh.
    addCollections();
    // The recognizer belongs to the grid and goes with it (no weak reference exists yet here).
    ui::TapGestureRecognizer::attach(
        *this, [this](ui::TapGestureRecognizer& tap) { tapEndedAt(tap.locationInView()); });
    // The first month appears without movement. The previous setting is kept and put back, as the
    // switch is not the grid's own.
    const bool animations = ui::Animation::areAnimationsEnabled();
    ui::Animation::setAnimationsEnabled(false);
    jumpToSelectedMonth();
    ui::Animation::setAnimationsEnabled(animations);
}

// The callbacks hold alive_ weakly and check that it still exists, so they do nothing once the
// flag has gone with the grid. The timer is stopped as well.
CalendarMonthGridView::~CalendarMonthGridView() {
    *alive_ = false;
    if (touchTimer_)
        touchTimer_->invalidate();
}

// Rounds up to whole weeks: 3 + 30 + 2 = 35 days give 5 rows, 36 would give 6, and a 28-day month
// without adjacent days gives 4.
unsigned CalendarMonthGridView::rowsForLogic(const DovoLogic& logic) {
    const size_t days = logic.daysInFinalWeekOfPreviousMonth().size() + logic.daysInSelectedMonth().size() +
                        logic.daysInFirstWeekOfFollowingMonth().size();
    return unsigned((days + 6) / 7);
}

void CalendarMonthGridView::addCollections() {
    // The back collection is made when the grid first slides (backMonthTilesCollectionView): a
    // month view that never slides has no need of its 42 tiles.
    unmadeBack_ = UnmadeBack{viewStyle_};
    addSubview(frontMonthTilesCollectionView()->sharedView());
}

// Makes the collection on first use but does not put it into the view; addCollections does that.
CalendarMonthTileCollectionView* CalendarMonthGridView::frontMonthTilesCollectionView() {
    if (!front_)
        front_ = std::make_shared<CalendarMonthTileCollectionView>(viewStyle_);
    return front_.get();
}

CalendarMonthTileCollectionView* CalendarMonthGridView::backMonthTilesCollectionView() {
    if (!back_) {
        // As it would stand had it been made with the front: hidden below it, faded out by a jump,
        // laid out as the grid lays its collections out, its week numbers set as they were.
        back_ = std::make_shared<CalendarMonthTileCollectionView>(unmadeBack_.style);
        back_->setHidden(true);
        back_->setAlpha(unmadeBack_.alpha);
        // Needs the front collection to be a subview already, as the place is given relative to
        // it.
        insertSubviewBelowSubview(back_, front_.get());
        // No value means that the setting has not changed since the record was started, so the
        // tiles keep the state they were made with. Tiles without a week-number label are passed
        // over.
        if (unmadeBack_.weekNumbersShown)
            for (const auto& tile : back_->tiles())
                if (DynamicTypeLabel* label = tile->weekNumberLabel())
                    label->setHidden(!*unmadeBack_.weekNumbersShown);
        // If the grid has not been laid out yet, there is no frame to catch up on and the next
        // layout sets it.
        if (unmadeBack_.laidOut) {
            back_->setWeekColumnWidth(unmadeBack_.weekColumnWidth);
            back_->setFrame(unmadeBack_.frame);
            back_->layoutIfNeeded();
        }
    }
    return back_.get();
}

// Also stores the tile width, which layoutSubviews later works out again from the real bounds.
// Without week numbers, a width of 350 gives tiles of 50 and five weeks a height of 250.
double CalendarMonthGridView::heightForAvailableWidth(double width) {
    tileWidth_ = (Settings::weekNumberEnabled() ? width - kMonthWeekNumberColumnWidth : width) / 7;
    return rowsForLogic(*logic_) * tileWidth_;
}

// The regular style gives up no width for week numbers, so its offset is 0 even with the setting
// on.
double CalendarMonthGridView::weekColumnOffset() const {
    return viewStyle_ != CalendarMonthViewStyleRegular && Settings::weekNumberEnabled()
               ? kMonthWeekNumberColumnWidth
               : 0;
}

QRectF CalendarMonthGridView::collectionFrame(const QRectF& frame, unsigned weeks) const {
    // The height follows the rows in use: square tiles in the compact styles, the grid's height
    // shared by the rows in the regular one.
    const double height =
        viewStyle_ == CalendarMonthViewStyleRegular ? bounds().height() : weeks * tileWidth_;
    // x and width are set anew but y is kept, so a layout does not move a collection vertically.
    return QRectF(0, frame.y(), bounds().width(), height);
}

void CalendarMonthGridView::layoutSubviews() {
    const double offset = weekColumnOffset();
    // Has to be set before collectionFrame is called, which multiplies it by the rows in the
    // compact styles.
    tileWidth_ = (bounds().width() - offset) / 7;
    CalendarMonthTileCollectionView* front = frontMonthTilesCollectionView();
    front->setWeekColumnWidth(offset);
    front->setFrame(collectionFrame(front->frame(), front->numWeeks()));
    front->layoutIfNeeded();
    if (back_) {
        back_->setWeekColumnWidth(offset);
        back_->setFrame(collectionFrame(back_->frame(), back_->numWeeks()));
        back_->layoutIfNeeded();
    } else {
        // What the back would have been given: the rows of a collection never slid in.
        unmadeBack_.laidOut = true;
        unmadeBack_.weekColumnWidth = offset;
        unmadeBack_.frame =
            collectionFrame(unmadeBack_.frame, CalendarMonthTileCollectionView::kInitialWeeks);
    }
}

// The change alters the width left for the days, so the grid is laid out at once instead of at the
// next pass.
void CalendarMonthGridView::onWeekNumberSettingChanged() {
    for (const auto& tile : frontMonthTilesCollectionView()->tiles())
        tile->setWeekNumber();
    if (back_)
        for (const auto& tile : back_->tiles())
            tile->setWeekNumber();
    else
        unmadeBack_.weekNumbersShown = Settings::weekNumberEnabled();
    setNeedsLayout();
    layoutIfNeeded();
}

// Null, as for a date that is not in the grid, leaves the present selection. The old tile is
// cleared before the new one is set, and the badges are renewed after the flags so that they show
// the new state. The pointer is not owned; it points into the front collection and is dropped
// whenever the collections are swapped or reset.
void CalendarMonthGridView::setCurrentlySelectedTile(CalendarMonthTileView* tile) {
    if (!tile)
        return;
    if (currentlySelectedTile_ && currentlySelectedTile_ != tile) {
        currentlySelectedTile_->setSelected(false);
        currentlySelectedTile_->setHighlighted(false);
        currentlySelectedTile_->dateDayView()->updateOnTileStateChanged();
    }
    currentlySelectedTile_ = tile;
    tile->setSelected(true);
    tile->setHighlighted(true);
    tile->dateDayView()->updateOnTileStateChanged();
}

// Finds the tile by its date, so the month has to be marked first; before that the tiles may have
// no date or an earlier month's.
void CalendarMonthGridView::selectTileRepresentingDate(const DovoDate& date) {
    setCurrentlySelectedTile(frontMonthTilesCollectionView()->tileForDate(date));
}

std::optional<DovoDate> CalendarMonthGridView::selectedDate() const {
    return currentlySelectedTile_ ? currentlySelectedTile_->date() : std::nullopt;
}

CalendarMonthTileView* CalendarMonthGridView::tileForDate(const DovoDate& date) {
    return frontMonthTilesCollectionView()->tileForDate(date);
}

// The dates are taken from the logic as it stands at this call, so it has to be called after the
// logic has moved to the new month.
void CalendarMonthGridView::markTilesForEvents(const std::vector<CalendarTileSnapshot>& items) {
    frontMonthTilesCollectionView()->configureTilesWithCalendarItemsAndLogic(items, *logic_);
}

// The first tap starts the timer and later ones join the list without starting it again, so the
// wait is counted from the first tap.
void CalendarMonthGridView::tapEndedAt(const QPointF& point) {
    if (pendingTouches_.empty()) {
        std::weak_ptr<bool> alive = alive_;
        touchTimer_ = fnd::Timer::scheduled(kTapCoalescing, false, [this, alive](fnd::Timer&) {
            if (alive.lock())
                handleEffectiveTouch();
        });
    }
    pendingTouches_.push_back(point);
}

// The last point wins: of two taps gathered in one wait, the first is dropped. The list is emptied
// before the delegate is called, so that a tap arriving afterwards starts a new timer.
void CalendarMonthGridView::handleEffectiveTouch() {
    if (pendingTouches_.empty())
        return;
    const QPointF point = pendingTouches_.back();
    pendingTouches_.clear();
    CalendarMonthTileCollectionView* front = frontMonthTilesCollectionView();
    const QPointF inFront = front->convertPointFromView(point, this);
    for (const auto& tile : front->tiles()) {
        // The week-number column is no part of a day.
        const QRectF day = tile->dayRect().translated(tile->frame().topLeft());
        if (!day.contains(inFront) || !tile->date())
            continue;
        // The tile is not selected here. The search ends right after the call, without going back
        // to tiles that the delegate's work may have changed.
        if (delegate_)
            delegate_->didSelectTile(*tile);
        return;
    }
}

// Type 2 brings the new month in from above, type 1 from below, and type 0 changes it without
// movement. `keep` says whether the two months share a week: a month entering from above whose
// last row holds days of the following month has that row in common with the first row of the old
// one. Coming from below, the same holds for its first row and days of the previous month.
void CalendarMonthGridView::slide(int type) {
    transitioning_ = true;
    // A jump does not need a second collection, so it does not cause one to be made.
    if (type == 0 && !back_) {
        jumpWithoutBack();
        return;
    }
    layoutTileCollectionForSlide();
    bool keep = false;
    if (type == 2)
        keep = !logic_->daysInFirstWeekOfFollowingMonth().empty();
    else if (type == 1)
        keep = !logic_->daysInFinalWeekOfPreviousMonth().empty();
    swapMonthsAndSlide(type, keep);
}

void CalendarMonthGridView::layoutTileCollectionForSlide() {
    CalendarMonthTileCollectionView* back = backMonthTilesCollectionView();
    CalendarMonthTileCollectionView* front = frontMonthTilesCollectionView();
    if (back->numWeeks() != front->numWeeks())
        for (size_t i = 0; i < front->tiles().size(); ++i)
            front->tiles()[i]->setFrame(back->tiles()[i]->frame());
    // Set before swapMonthsAndSlide, which takes the sliding distance from the back's row count.
    back->setNumWeeks(rowsForLogic(*logic_));
    back->setNeedsLayout();
}

// Puts the new month next to the old one and moves both by the same distance. With rows of 50 and
// five weeks, type 2 with a shared row starts the back at (1 - 5) * 50 = -200: its fifth row lies
// over the front's first. The front moves to 200 and the back to 0, so the shared row stays on top
// of itself. Without a shared row the start is -250. For type 1 the back starts at 250 - 50 = 200
// and the front moves to -200.
void CalendarMonthGridView::swapMonthsAndSlide(int type, bool keepOneRow) {
    CalendarMonthTileCollectionView* back = backMonthTilesCollectionView();
    CalendarMonthTileCollectionView* front = frontMonthTilesCollectionView();
    back->setHidden(false);
    const double rowHeight =
        viewStyle_ == CalendarMonthViewStyleRegular ? front->tileSize().height() : tileWidth_;
    double top = 0;
    if (type == 2)
        top = ((keepOneRow ? 1.0 : 0.0) - back->numWeeks()) * rowHeight;
    else if (type == 1)
        top = front->frame().bottom() - (keepOneRow ? rowHeight : 0);
    back->setFrame(QRectF(back->frame().x(), top, back->frame().width(), back->frame().height()));
    // Laid out at the starting place, so that the tiles are in position before the movement
    // begins.
    back->layoutIfNeeded();
    const QRectF frontTo(front->frame().x(), -top, front->frame().width(), front->frame().height());
    const QRectF backTo(back->frame().x(), 0, back->frame().width(), back->frame().height());
    const bool animations = ui::Animation::areAnimationsEnabled();
    // A jump takes the same path with animations off; the setting found before is put back after
    // the swap.
    if (type == 0)
        ui::Animation::setAnimationsEnabled(false);
    std::weak_ptr<bool> alive = alive_;
    ui::Animation(0.3)
        .frame(*front, frontTo)
        .alpha(*front, 0)
        .frame(*back, backTo)
        .alpha(*back, 1)
        .start([this, alive](bool) {
            if (!alive.lock())
                return;
            transitioning_ = false;
            // The back is looked up when this runs: once the collections have been swapped, it is
            // the month that went out of view.
            backMonthTilesCollectionView()->setHidden(true);
        });
    swapMonthViews();
    ui::Animation::setAnimationsEnabled(animations);
}

void CalendarMonthGridView::jumpWithoutBack() {
    // What a jump does with both collections made (below), the front taking the back's part: the
    // rows set and laid out where it stands, shown at once; the collection it would have swapped
    // with ends faded out behind it.
    CalendarMonthTileCollectionView* front = frontMonthTilesCollectionView();
    front->setNumWeeks(rowsForLogic(*logic_));
    front->setNeedsLayout();
    front->setHidden(false);
    const QRectF to(front->frame().x(), 0, front->frame().width(), front->frame().height());
    front->setFrame(to);
    front->layoutIfNeeded();
    // Recorded for a back collection made later, which starts out transparent and is faded in by
    // its first slide.
    unmadeBack_.alpha = 0;
    const bool animations = ui::Animation::areAnimationsEnabled();
    ui::Animation::setAnimationsEnabled(false);
    std::weak_ptr<bool> alive = alive_;
    ui::Animation(0.3).frame(*front, to).alpha(*front, 1).start([this, alive](bool) {
        if (!alive.lock())
            return;
        transitioning_ = false;
        // The back may have been made between the start of the jump and this call; if not, there
        // is nothing to hide.
        if (back_)
            back_->setHidden(true);
    });
    bringSubviewToFront(front);
    currentlySelectedTile_ = nullptr;
    ui::Animation::setAnimationsEnabled(animations);
}

// Needs both collections. Just the two pointers change places; the views stay where the animation
// puts them.
void CalendarMonthGridView::swapMonthViews() {
    std::swap(front_, back_);
    // The new front is drawn above the new back; the selection belonged to the old front.
    bringSubviewToFront(front_.get());
    currentlySelectedTile_ = nullptr;
    // The old month's tiles are used again for a later month, which must not start with a selected
    // day.
    for (const auto& tile : back_->tiles()) {
        tile->setSelected(false);
        tile->setHighlighted(false);
    }
}

// Drops both collections and starts again with a new front one. The selection points into a
// dropped collection, so it goes too. The new tiles have no dates until markTilesForEvents runs.
void CalendarMonthGridView::resetView() {
    for (const auto& collection : {front_, back_})
        if (collection)
            collection->removeFromSuperview();
    front_.reset();
    back_.reset();
    currentlySelectedTile_ = nullptr;
    addCollections();
    // A new collection starts with its initial row count, so the rows of the month have to be set
    // before the layout.
    front_->setNumWeeks(rowsForLogic(*logic_));
    setNeedsLayout();
}
