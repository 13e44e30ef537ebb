/*
 * Draws one day of the month grid: a round day badge, the week number in the first tile of a row
 * and, on the tablet, the day's events. The tile holds the state, and the badge keeps none of its
 * own: the setters here that change the date, mark, highlight or type tell the badge to refresh,
 * and it reads the state back from its parent tile. Events arrive as shared snapshots in the base
 * tile's list; a hook lets the tablet tile make a hidden entry view for each new one up to a
 * maximum. Layout then decides how many entries show and counts the rest in an indicator. Every
 * layout places the badge first, because the week number and the entries take their positions from
 * its frame.
 */
#include "ui/calendar/CalendarMonthTileView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/OutsideText.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "store/Settings.h"
#include "ui/calendar/CalendarViewBase.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "util/CalendarSharedCalendar.h"
#include "util/DateCalculation.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The week number's label: its width, and the room it keeps from the day's badge.
constexpr double kWeekNumberWidth = 32;
constexpr double kWeekNumberGap = 3;
// A tablet tile's event entries: their least height, and the room between a subject and its time.
constexpr double kEntryHeight = 14;
constexpr double kSubjectTimeGap = 4;

// The width in points of one device pixel: 0.5 on a screen of scale 2. The lower bound of 1 on the
// scale avoids a division by zero and keeps the result from exceeding one point.
double onePixel() {
    return 1.0 / std::max(1.0, ui::Screen::mainScreen().scale());
}

} // namespace

// ---- CalendarTileDisplayableProperties

CalendarTileDisplayableProperties::CalendarTileDisplayableProperties(const CalendarItemPtr& item)
    : object(item) {
    // A null item leaves the other fields at their defaults, so the snapshot still exists but
    // describes nothing.
    if (!item)
        return;
    uid = item->uid();
    meetingCancelled = item->isCancelledMeeting();
    subject = item->subject();
    // An item that does not say whether it lasts all day counts as a timed one.
    isAllDayEvent = item->isAllDayEvent().value_or(false);
    startDate = item->startDateConsideringAllDayEvent();
    endDate = item->endDateConsideringAllDayEvent();
    myResponseType = item->responseType();
}

// ---- CalendarMonthDateDayView

CalendarMonthDateDayView::CalendarMonthDateDayView(CalendarMonthTileView* parentTile)
    : ui::View(QRectF(0, 0, CalendarMonthTileView::kBadgeSize, CalendarMonthTileView::kBadgeSize))
    , parentTile_(parentTile) {
    setBackgroundColor(Qt::transparent);
    setUserInteractionEnabled(false);
    dateDayLabel_ = std::make_shared<ui::Label>(bounds());
    dateDayLabel_->setTextAlignment(ui::TextAlignment::Center);
    dateDayLabel_->setBackgroundColor(Qt::transparent);
    addSubview(dateDayLabel_);
}

// Two refreshes are needed: the circles are painted in drawRect and wait for a redraw, while the
// label's text, font and colour are set at once.
void CalendarMonthDateDayView::updateOnTileStateChanged() {
    setNeedsDisplay();
    configureContentOnTileStateChange();
}

void CalendarMonthDateDayView::configureContentOnTileStateChange() {
    // Without a date the label keeps its last text, font and colour. This is the case between the
    // tile's resetState and its next setDate.
    if (!parentTile_ || !parentTile_->date())
        return;
    dateDayLabel_->setText(calendarDigits(QString::number(parentTile_->date()->day())));
    dateDayLabel_->setFont(parentTile_->isMarked() ? FontUtils::helveticaNeueBoldHeadline3()
                                                   : FontUtils::helveticaNeueLightHeadline3());
    // The first match decides the colour: selected, then adjacent month, then marked. The font
    // depends on the mark alone, so a marked day of an adjacent month is bold but keeps the
    // adjacent month's colour.
    QColor color = ColorUtils::currentMonthDatesColor();
    if (parentTile_->isSelected())
        color = Qt::white;
    else if (parentTile_->belongsToAdjacentMonth())
        color = ColorUtils::adjacentMonthDatesColor();
    else if (parentTile_->isMarked())
        color = ColorUtils::markedDatesColor();
    dateDayLabel_->setTextColor(color);
}

void CalendarMonthDateDayView::drawRect(QPainter& painter, const QRectF& rect) {
    ui::View::drawRect(painter, rect);
    if (!parentTile_)
        return;
    // Both circles are centred on (18, 18): the filled one spans 3 to 33, the ring 1.5 to 34.5. On
    // a day that is both selected and today the ring therefore stays visible, with a narrow gap
    // around the disc.
    painter.setRenderHint(QPainter::Antialiasing);
    if (parentTile_->isSelected()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ColorUtils::AppPrimaryActionColor());
        painter.drawEllipse(QRectF(3, 3, 30, 30));
    }
    if (parentTile_->isToday()) {
        // The brush has to be cleared, since a selected day leaves the disc's fill colour set and
        // the ring would be painted as a larger disc.
        painter.setBrush(Qt::NoBrush);
        QPen ring(ColorUtils::AppPrimaryActionColor());
        ring.setWidthF(onePixel());
        painter.setPen(ring);
        painter.drawEllipse(QRectF(1.5, 1.5, 33, 33));
    }
}

// ---- CalendarMonthTileEventEntryView

CalendarMonthTileEventEntryView::CalendarMonthTileEventEntryView(const CalendarTileSnapshot& properties,
                                                                 const fnd::DateFormatter& timeFormatter)
    : properties_(properties) {
    setUserInteractionEnabled(false);
    subjectLabel_ = std::make_shared<ui::Label>();
    timeLabel_ = std::make_shared<ui::Label>();
    for (const auto& label : {subjectLabel_, timeLabel_}) {
        label->setFont(FontUtils::helveticaNeueFixed11());
        label->setBackgroundColor(Qt::transparent);
        addSubview(label);
    }
    const bool rtl = ui::Application::sharedApplication().isRightToLeft();
    subjectLabel_->setTextAlignment(rtl ? ui::TextAlignment::Natural : ui::TextAlignment::Left);
    timeLabel_->setTextAlignment(rtl ? ui::TextAlignment::Left : ui::TextAlignment::Right);
    subjectLabel_->setText(fnd::isolatedOutsideText(properties_->subject));
    // The time is formatted once, here, and the formatter is not needed afterwards. An event
    // without a start date leaves the time label empty, and the subject then gets nearly the whole
    // width.
    if (properties_->startDate)
        timeLabel_->setText(calendarDigits(timeFormatter.stringFromDate(*properties_->startDate)));
    configureUI();
}

void CalendarMonthTileEventEntryView::configureUI() {
    // A missing response counts as 0 and, like any value other than 1, 2 and 3, ends in the last
    // branch. Cancellation is tested first, so a cancelled meeting looks cancelled whatever the
    // response was.
    const qint64 response = properties_->myResponseType.value_or(0);
    if (properties_->meetingCancelled) {
        subjectLabel_->setTextColor(ColorUtils::eventEntrySubjectTextColorCancellled());
        timeLabel_->setTextColor(ColorUtils::eventEntryTimeTextColorCancellled());
        setBackgroundColor(ColorUtils::monthEventEntryBackgroundColorCancellled());
    } else if (response == 1 || response == 3) {
        subjectLabel_->setTextColor(ColorUtils::eventEntrySubjectTextColorAccepted());
        timeLabel_->setTextColor(ColorUtils::eventEntryTimeTextColorAccepted());
        setBackgroundColor(ColorUtils::monthEventEntryBackgroundColorAccepted());
    } else if (response == 2) {
        subjectLabel_->setTextColor(ColorUtils::eventEntrySubjectTextColorTentative());
        timeLabel_->setTextColor(ColorUtils::eventEntryTimeTextColorTentative());
        setBackgroundColor(ColorUtils::monthEventEntryBackgroundColorTentative());
    } else {
        subjectLabel_->setTextColor(ColorUtils::eventEntrySubjectTextColorNotResponded());
        timeLabel_->setTextColor(ColorUtils::eventEntryTimeTextColorNotResponded());
        setBackgroundColor(ColorUtils::monthEventEntryBackgroundColorNotResponded());
    }
}

void CalendarMonthTileEventEntryView::layoutSubviews() {
    const double w = bounds().width();
    const double h = bounds().height();
    const QSizeF time = timeLabel_->sizeThatFits(QSizeF());
    // The time is measured first and takes what it needs, up to the width less the 9-point margin;
    // the subject gets what is left. In an entry 100 wide with a time of 40, left to right, the
    // time spans 60 to 100 and the subject 9 to 56, which leaves the 4-point gap.
    const double timeWidth = std::min(time.width(), std::max(0.0, w - 9));
    // The subject a line of its font high (its descenders inside the entry), ending a few points
    // before the time so that a cut subject and the time do not read as one ("Design…10:00 AM").
    const double line = std::max(kEntryHeight, std::ceil(subjectLabel_->font().lineHeight()));
    if (ui::Application::sharedApplication().isRightToLeft()) {
        timeLabel_->setFrame(QRectF(9, (h - time.height()) / 2, timeWidth, time.height()));
        // Right to left the time starts at 9 and the subject follows it. With the same 100 and 40
        // the time spans 9 to 49 and the subject 62 to 100.
        const double x = timeWidth + 18 + kSubjectTimeGap;
        subjectLabel_->setFrame(QRectF(x, (h - line) / 2, std::max(0.0, w - x), line));
    } else {
        timeLabel_->setFrame(QRectF(w - timeWidth, (h - time.height()) / 2, timeWidth, time.height()));
        subjectLabel_->setFrame(
            QRectF(9, (h - line) / 2, std::max(0.0, w - 9 - timeWidth - kSubjectTimeGap), line));
    }
}

// ---- CalendarMonthTileView

CalendarMonthTileView::CalendarMonthTileView(bool representsFirstWeekDay,
                                             std::shared_ptr<fnd::DateFormatter> formatter)
    : accessibilityFormatter_(std::move(formatter))
    , representsFirstWeekDay_(representsFirstWeekDay) {
    setBackgroundColor(Qt::transparent);
    // Only a tile of the first weekday gets the label, so a row shows its week number once. The
    // other tiles keep a null label, which the week-number methods test for.
    if (representsFirstWeekDay_) {
        weekNumberLabel_ = std::make_shared<DynamicTypeLabel>();
        weekNumberLabel_->setFont(FontUtils::helveticaNeueLightCaption4());
        weekNumberLabel_->setTypeCategory(QString::fromUtf16(DynamicTypeCaption4));
        weekNumberLabel_->setTextColor(ColorUtils::weekNumberTextColor());
        weekNumberLabel_->setTextAlignment(ui::TextAlignment::Left);
        weekNumberLabel_->setBackgroundColor(Qt::transparent);
        addSubview(weekNumberLabel_);
    }
    dateDayView();
    resetState();
}

// Makes the badge on first use and returns the same one afterwards. The tile's constructor already
// calls it, so layout and the setters can rely on a badge being there.
CalendarMonthDateDayView* CalendarMonthTileView::dateDayView() {
    if (!dateDayView_) {
        dateDayView_ = std::make_shared<CalendarMonthDateDayView>(this);
        addSubview(dateDayView_);
    }
    return dateDayView_.get();
}

// Puts the state back without refreshing the badge and without dropping the calendar items, which
// removeAllCalendarItems does. Clearing the date matters: a following setDate with the same day is
// then not taken as unchanged and brings the badge up to date.
void CalendarMonthTileView::resetState() {
    date_.reset();
    selected_ = highlighted_ = marked_ = false;
    type_ = CalendarMonthTileTypeRegular;
}

void CalendarMonthTileView::setDate(const DovoDate& date) {
    // An unchanged date returns before the week number, the badge and the accessibility label are
    // touched, so this call does not pick up a changed week-number setting.
    if (date_ && *date_ == date)
        return;
    date_ = date;
    setWeekNumber();
    dateDayView()->updateOnTileStateChanged();
    // The spoken label needs both a formatter and a day that converts to a date; lacking either,
    // the tile keeps the accessibility label it had.
    if (accessibilityFormatter_)
        if (const auto day = date.date())
            AccessibilityUtils::makeAccessibleWithAccessibilityLabelAndTraitsMask(
                *this, accessibilityFormatter_->stringFromDate(*day), AccessibilityTraitStaticText);
}

void CalendarMonthTileView::setWeekNumber() {
    if (!weekNumberLabel_)
        return;
    // Visibility is settled before the date is looked at, so a tile without a date still follows
    // the setting. Its text is filled in once setDate calls here again.
    if (!Settings::weekNumberEnabled()) {
        weekNumberLabel_->setHidden(true);
        return;
    }
    weekNumberLabel_->setHidden(false);
    if (!date_)
        return;
    const auto day = date_->date();
    if (!day)
        return;
    const int week = DateCalculation::weekNumberForTheWeekOfDateForLocaleInCalendar(
        *day, fnd::Locale::current(), &CalendarSharedCalendar::sharedCalendar());
    weekNumberLabel_->setText(calendarDigits(QString::number(week)));
}

void CalendarMonthTileView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    dateDayView()->updateOnTileStateChanged();
}

// The mark is a state of its own: adding or removing calendar items here does not change it, so
// the caller sets it to match. It selects the bold font and, on an unselected day of the current
// month, the marked colour.
void CalendarMonthTileView::setMarked(bool marked) {
    if (marked_ == marked)
        return;
    marked_ = marked;
    dateDayView()->updateOnTileStateChanged();
}

void CalendarMonthTileView::setType(CalendarMonthTileType type) {
    if (type_ == type)
        return;
    type_ = type;
    dateDayView()->updateOnTileStateChanged();
}

// Refuses a null snapshot and one for an item already held, and returns whether the list grew.
// Sameness is decided by isSameItemAs, not by comparing pointers, so another snapshot of the same
// item is refused too and the first one stays.
bool CalendarMonthTileView::addCalendarItem(const CalendarTileSnapshot& item) {
    if (!item || findCalendarItemSameAs(item))
        return false;
    addCalendarItemNotHeld(item);
    return true;
}

// Skips the search through the held items, for a caller that already knows the item is new. The
// snapshot must not be null, because later searches dereference each held one.
void CalendarMonthTileView::addCalendarItemNotHeld(const CalendarTileSnapshot& item) {
    calendarItems_.push_back(item);
    // The hook runs after the item is in the list, so an override finds it already counted in
    // calendarItems().
    calendarItemAdded(item);
}

bool CalendarMonthTileView::removeCalendarItem(const CalendarTileSnapshot& item) {
    if (!item)
        return false;
    // Matches by isSameItemAs, so a newer snapshot of an item removes the older one held for it.
    const auto at = std::find_if(calendarItems_.begin(), calendarItems_.end(),
                                 [&](const CalendarTileSnapshot& held) { return held->isSameItemAs(*item); });
    if (at == calendarItems_.end())
        return false;
    calendarItems_.erase(at);
    return true;
}

CalendarTileSnapshot CalendarMonthTileView::findCalendarItemSameAs(const CalendarTileSnapshot& item) const {
    if (!item)
        return nullptr;
    for (const auto& held : calendarItems_)
        if (held->isSameItemAs(*item))
            return held;
    return nullptr;
}

void CalendarMonthTileView::removeAllCalendarItems() {
    calendarItems_.clear();
}

void CalendarMonthTileView::setWeekColumnInset(double inset) {
    // Setting the same inset again asks for no new layout.
    if (weekColumnInset_ == inset)
        return;
    weekColumnInset_ = inset;
    setNeedsLayout();
}

// The part of the tile left for the day once the week-number column is taken off the leading edge.
// With an inset of 32 in a tile 82 wide it spans 32 to 82, or 0 to 50 right to left. The inset is
// capped at the tile's width so that the day's width cannot go negative.
QRectF CalendarMonthTileView::dayRect() const {
    const double inset = std::min(weekColumnInset_, bounds().width());
    const bool rtl = ui::Application::sharedApplication().isRightToLeft();
    return QRectF(rtl ? 0 : inset, 0, bounds().width() - inset, bounds().height());
}

void CalendarMonthTileView::layoutDateDayViewAt(const QPointF& origin) {
    auto* badge = dateDayView();
    badge->setFrame(QRectF(origin, badge->frame().size()));
    // The badge's text follows the state it was last given.
    badge->updateOnTileStateChanged();
}

// Needs the badge already in place: its vertical centre sets the number's height in the tile and,
// for a negative x, its leading edge limits how far the number may reach.
void CalendarMonthTileView::layoutWeekNumberLabelAtX(double x) {
    if (!weekNumberLabel_)
        return;
    // `x` from the day's leading edge, mirrored right to left.
    const bool rtl = ui::Application::sharedApplication().isRightToLeft();
    const QRectF day = dayRect();
    double leading = x;
    double width = kWeekNumberWidth;
    if (x < 0) {
        // In the week-number column before the day: a number grown with the text size moves back
        // into the column rather than run into the day's badge ("52" beside "20" read "5220"), and
        // shrinks when even the whole column is too narrow for it.
        const QRectF badge = dateDayView()->frame();
        const double badgeLeading = rtl ? day.right() - badge.right() : badge.left() - day.left();
        // The number must end here, 3 points before the badge. With the badge 7 points into the
        // day the limit is 4, and with x at -12 a text 14 wide stays at -12 with 16 points of
        // room.
        const double limit = badgeLeading - kWeekNumberGap;
        const double text = std::ceil(weekNumberLabel_->sizeThatFits(QSizeF()).width());
        // With the limit at 4, a text 20 wide moves back to -16 and fits exactly. One 50 wide
        // would want -46 but stops at the column's edge, -32 for a 32-point column; its label is
        // then 32 wide and the font shrinks.
        leading = std::max(-std::min(weekColumnInset_, bounds().width()), std::min(x, limit - text));
        width = std::min(kWeekNumberWidth, limit - leading);
    }
    // Leading distances turn into a left edge here. In a day from 0 to 100 with x at 6, the
    // 32-point label starts at 6, or right to left at 62 with its text aligned to end at 94.
    const double left = rtl ? day.right() - leading - width : day.left() + leading;
    weekNumberLabel_->setTextAlignment(rtl ? ui::TextAlignment::Right : ui::TextAlignment::Left);
    // The text may shrink to half its size when the label is narrower than the number.
    weekNumberLabel_->setAdjustsFontSizeToFitWidth(true);
    weekNumberLabel_->setMinimumScaleFactor(0.5);
    const double height = std::ceil(weekNumberLabel_->font().lineHeight());
    weekNumberLabel_->setFrame(
        QRectF(left, dateDayView()->frame().center().y() - height / 2, std::max(0.0, width), height));
}

// ---- CalendarMonthTileViewiPhone

void CalendarMonthTileViewiPhone::layoutSubviews() {
    const QSizeF badge = dateDayView()->frame().size();
    const QRectF day = dayRect();
    // Rounding keeps the badge's offset within the day on whole points: 17 points of spare width
    // give 9 rather than 8.5. The badge goes before the week number, whose position is worked out
    // from it.
    layoutDateDayViewAt(QPointF(day.left() + std::round((day.width() - badge.width()) / 2),
                                std::round((day.height() - badge.height()) / 2)));
    // 12 points before the day, in the grid's week-number column.
    layoutWeekNumberLabelAtX(-12);
}

// ---- CalendarMonthTileViewiPad

CalendarMonthTileViewiPad::CalendarMonthTileViewiPad(bool representsFirstWeekDay,
                                                     std::shared_ptr<fnd::DateFormatter> formatter)
    : CalendarMonthTileView(representsFirstWeekDay, std::move(formatter)) {
    eventEntryTimeFormatter_.setDateStyle(fnd::DateFormatter::Style::None);
    eventEntryTimeFormatter_.setTimeStyle(fnd::DateFormatter::Style::Short);
    // The border lines: a top line on every tile, a left line between columns.
    topBorder_ = std::make_shared<ui::View>(QRectF(0, 0, 0, onePixel()));
    topBorder_->setBackgroundColor(ColorUtils::borderColorForMonthTileiPad());
    topBorder_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    addSubview(topBorder_);
    // A tile of the first weekday has no column before it and so no left line; layout has to test
    // leftBorder_ for null.
    if (!representsFirstWeekDay) {
        leftBorder_ = std::make_shared<ui::View>(QRectF(0, 0, onePixel(), 0));
        leftBorder_->setBackgroundColor(ColorUtils::borderColorForMonthTileiPad());
        leftBorder_->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
        addSubview(leftBorder_);
    }
}

void CalendarMonthTileViewiPad::calendarItemAdded(const CalendarTileSnapshot& item) {
    // Past the maximum an item gets no entry view but stays in the base tile's list, so the
    // indicator still counts it. The entry starts hidden because only layout knows whether there
    // is room for it.
    if (eventEntries_.size() < kMaximumEntries && !eventEntryForCalendarItemProperties(item)) {
        auto entry = std::make_shared<CalendarMonthTileEventEntryView>(item, eventEntryTimeFormatter_);
        entry->setHidden(true);
        eventEntries_.push_back(entry);
        addSubview(entry);
        setNeedsLayout();
    }
}

bool CalendarMonthTileViewiPad::removeCalendarItem(const CalendarTileSnapshot& item) {
    // The base list decides whether the item was held at all. A true result also means the item is
    // not null, which the search below relies on.
    const bool removed = CalendarMonthTileView::removeCalendarItem(item);
    if (removed) {
        const auto at = std::find_if(eventEntries_.begin(), eventEntries_.end(), [&](const auto& entry) {
            return entry->properties()->isSameItemAs(*item);
        });
        // An item added past the maximum never got an entry, so finding none is normal. Layout is
        // still requested, since the indicator's count changes.
        if (at != eventEntries_.end()) {
            (*at)->removeFromSuperview();
            eventEntries_.erase(at);
        }
        setNeedsLayout();
    }
    return removed;
}

void CalendarMonthTileViewiPad::removeAllCalendarItems() {
    CalendarMonthTileView::removeAllCalendarItems();
    // Each entry has to leave the view tree as well; clearing the vector alone would leave them as
    // subviews of the tile.
    for (const auto& entry : eventEntries_)
        entry->removeFromSuperview();
    eventEntries_.clear();
    setNeedsLayout();
}

CalendarMonthTileEventEntryView*
CalendarMonthTileViewiPad::eventEntryForCalendarItemProperties(const CalendarTileSnapshot& item) const {
    if (!item)
        return nullptr;
    for (const auto& entry : eventEntries_)
        if (entry->properties()->isSameItemAs(*item))
            return entry.get();
    return nullptr;
}

// Made the first time a layout has items it cannot show, so a tile whose events have always fitted
// has none. That is why layoutEventEntries tests the member itself before hiding it instead of
// calling this.
ui::Label* CalendarMonthTileViewiPad::moreEventsIndicatorLabel() {
    if (!moreEventsIndicatorLabel_) {
        moreEventsIndicatorLabel_ = std::make_shared<ui::Label>();
        moreEventsIndicatorLabel_->setFont(FontUtils::helveticaNeueFixed11());
        moreEventsIndicatorLabel_->setTextColor(ColorUtils::monthTileMoreEventsIndicatorLabelColor());
        moreEventsIndicatorLabel_->setBackgroundColor(Qt::transparent);
        moreEventsIndicatorLabel_->setTextAlignment(ui::TextAlignment::Right);
        moreEventsIndicatorLabel_->setHidden(true);
        addSubview(moreEventsIndicatorLabel_);
    }
    return moreEventsIndicatorLabel_.get();
}

int CalendarMonthTileViewiPad::numberOfEntriesThatCanBeDisplayedWhileTotalCountIs(size_t total) const {
    const double badge = kBadgeSize;
    // Entries are counted at 16 points each in the height left below the badge, less 2 points
    // above it and 4 at the tile's bottom. With 70 points left the capacity is 4.
    const int capacity = int(std::trunc((bounds().height() - badge - 2 - 4) / 16));
    if (capacity <= 0)
        return 0;
    // A slot is given up for the indicator unless the items fill the tile exactly. With a capacity
    // of 4, 4 items all show; 5 show 3 entries and an indicator for 2; for 2 items the limit is 3,
    // so both show. With a capacity of 1 and 2 items the result is 0 and the indicator stands for
    // both.
    return size_t(capacity) == total ? capacity : capacity - 1;
}

void CalendarMonthTileViewiPad::layoutSubviews() {
    const double w = bounds().width();
    const QSizeF badge = dateDayView()->frame().size();
    // The badge at the trailing top corner, the line between columns on the leading side.
    const bool rtl = ui::Application::sharedApplication().isRightToLeft();
    // The badge sits 2 points from the top and from the trailing edge. It is placed before the
    // week number and the entries, which both read its frame.
    layoutDateDayViewAt(QPointF(rtl ? 2 : w - badge.width() - 2, 2));
    layoutWeekNumberLabelAtX(6);
    topBorder_->setFrame(QRectF(0, 0, w, onePixel()));
    if (leftBorder_)
        leftBorder_->setFrame(QRectF(rtl ? w - onePixel() : 0, 0, onePixel(), bounds().height()));
    layoutEventEntries();
}

void CalendarMonthTileViewiPad::layoutEventEntries() {
    // Hidden first, so that an indicator from an earlier layout does not stay when everything now
    // fits or the day has become empty.
    if (moreEventsIndicatorLabel_)
        moreEventsIndicatorLabel_->setHidden(true);
    // Counts the items, not the entry views. Each entry shown takes one off, so what remains at
    // the end includes both the hidden entries and the items that never got one.
    size_t remaining = calendarItems().size();
    if (remaining == 0)
        return;
    const double w = bounds().width();
    const bool rtl = ui::Application::sharedApplication().isRightToLeft();
    const int shown = numberOfEntriesThatCanBeDisplayedWhileTotalCountIs(remaining);
    // 14 points high, or a line of the entries' font where that is taller (its descenders show).
    const double entryHeight =
        std::max(kEntryHeight, std::ceil(FontUtils::helveticaNeueFixed11().lineHeight()));
    double y = dateDayView()->frame().height() + 4;
    for (size_t i = 0; i < eventEntries_.size(); ++i) {
        auto& entry = eventEntries_[i];
        if (int(i) < shown) {
            entry->setFrame(QRectF(0, y, std::max(0.0, w - 8), entryHeight));
            entry->setHidden(false);
            // Steps 16 points, or a line plus 1 where the font is taller: entries 14 high start 16
            // apart, entries 18 high start 19 apart.
            y += std::max(16.0, entryHeight + 1);
            --remaining;
        } else {
            entry->setHidden(true);
        }
    }
    // Also reached when no entry fits at all, so a very low tile with events shows the indicator
    // alone.
    if (remaining > 0) {
        ui::Label* more = moreEventsIndicatorLabel();
        // Placed from the bottom edge, 4 points up, and not after the last entry, so it keeps its
        // place whatever number of entries shows.
        more->setFrame(QRectF(0, bounds().height() - 4 - entryHeight, std::max(0.0, w - 8), entryHeight));
        more->setTextAlignment(rtl ? ui::TextAlignment::Left : ui::TextAlignment::Right);
        more->setText(calendarDigits(fnd::format(fnd::localized(u"MoreEvents"_s), qint64(remaining))));
        more->setHidden(false);
        // The indicator is kept between layouts, and entries added after it was made would
        // otherwise lie above it.
        bringSubviewToFront(more);
    }
}
