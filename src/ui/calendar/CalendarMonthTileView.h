// One day cell of the month grid: the day number in a 36 x 36 badge (a filled circle when selected,
// a ring when it is today), the week number in the first column, and on the tablet's regular style
// up to ten one-line entries (subject and start time) with a line counting the events that do not
// fit ("MoreEvents").
//
// A tile keeps the day's items as light snapshots (CalendarTileDisplayableProperties) and never
// touches the store. Snapshots are told apart by the item object they were made from, not by uid:
// a device-calendar copy shares the uid of the account's event, and both belong on the tile.
//
// The tile collections of the grid make the tiles once and reuse them for every month: resetState,
// setDate, setType, removeAllCalendarItems, addCalendarItem per item of the day, then setMarked.
// Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/View.h"
#include "ui/calendar/DovoLogic.h"

#include <memory>
#include <optional>
#include <vector>

class DynamicTypeLabel;
class CalendarMonthTileView;
namespace ui {
class Label;
}

// What a tile shows of one calendar item, taken when the month's tiles are built.
struct CalendarTileDisplayableProperties {
    explicit CalendarTileDisplayableProperties(const CalendarItemPtr& item);

    // The item the snapshot was made from: the key that tells snapshots apart.
    std::weak_ptr<CalendarItem> object;
    QString uid;
    bool meetingCancelled = false;
    QString subject;
    bool isAllDayEvent = false;
    std::optional<fnd::Date> startDate;
    std::optional<fnd::Date> endDate;
    std::optional<qint64> myResponseType;

    bool isSameItemAs(const CalendarTileDisplayableProperties& other) const {
        return !object.owner_before(other.object) && !other.object.owner_before(object);
    }
};
using CalendarTileSnapshot = std::shared_ptr<const CalendarTileDisplayableProperties>;

enum CalendarMonthTileType : unsigned {
    CalendarMonthTileTypeRegular = 0,
    CalendarMonthTileTypeAdjacent = 1,
    CalendarMonthTileTypeToday = 2,
};

// The date badge: the day number, with the selection circle and the today ring drawn under it.
class CalendarMonthDateDayView : public ui::View {
public:
    explicit CalendarMonthDateDayView(CalendarMonthTileView* parentTile);
    ui::Label* dateDayLabel() const { return dateDayLabel_.get(); }
    void updateOnTileStateChanged();
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    void configureContentOnTileStateChange();
    CalendarMonthTileView* parentTile_;
    std::shared_ptr<ui::Label> dateDayLabel_;
};

// One event line of a regular tile: the subject, and the start time at the trailing end.
class CalendarMonthTileEventEntryView : public ui::View {
public:
    CalendarMonthTileEventEntryView(const CalendarTileSnapshot& properties,
                                    const fnd::DateFormatter& timeFormatter);
    const CalendarTileSnapshot& properties() const { return properties_; }
    ui::Label* subjectLabel() const { return subjectLabel_.get(); }
    ui::Label* timeLabel() const { return timeLabel_.get(); }
    void configureUI();
    void layoutSubviews() override;

private:
    CalendarTileSnapshot properties_;
    std::shared_ptr<ui::Label> subjectLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
};

class CalendarMonthTileView : public ui::View {
public:
    static constexpr double kBadgeSize = 36;

    // `formatter` (full date) is shared by the tiles of one collection.
    CalendarMonthTileView(bool representsFirstWeekDay, std::shared_ptr<fnd::DateFormatter> formatter);

    const std::optional<DovoDate>& date() const { return date_; }
    void setDate(const DovoDate& date);
    void resetState();
    bool representsFirstWeekDay() const { return representsFirstWeekDay_; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isMarked() const { return marked_; }
    void setMarked(bool marked);
    CalendarMonthTileType type() const { return type_; }
    void setType(CalendarMonthTileType type);
    bool isToday() const { return type_ == CalendarMonthTileTypeToday; }
    bool belongsToAdjacentMonth() const { return type_ == CalendarMonthTileTypeAdjacent; }

    // True and appended when not null and no snapshot of the same item is held.
    bool addCalendarItem(const CalendarTileSnapshot& item);
    // Appends a snapshot (not null) that the caller knows no held snapshot to be of the same item.
    void addCalendarItemNotHeld(const CalendarTileSnapshot& item);
    // True when a snapshot of the same item was held and is removed.
    virtual bool removeCalendarItem(const CalendarTileSnapshot& item);
    CalendarTileSnapshot findCalendarItemSameAs(const CalendarTileSnapshot& item) const;
    virtual void removeAllCalendarItems();
    const std::vector<CalendarTileSnapshot>& calendarItems() const { return calendarItems_; }

    // The week number (shown by first-column tiles while the setting is on).
    void setWeekNumber();
    DynamicTypeLabel* weekNumberLabel() const { return weekNumberLabel_.get(); }
    CalendarMonthDateDayView* dateDayView();
    // The compact styles' week-number column, which a first-column tile spans at its leading edge
    // (a view cannot draw outside itself); the day's part of the tile is the rest.
    double weekColumnInset() const { return weekColumnInset_; }
    void setWeekColumnInset(double inset);
    QRectF dayRect() const;

protected:
    // After a snapshot was appended to the held ones.
    virtual void calendarItemAdded(const CalendarTileSnapshot& /*item*/) {}
    void layoutDateDayViewAt(const QPointF& origin);
    void layoutWeekNumberLabelAtX(double x);

private:
    std::shared_ptr<fnd::DateFormatter> accessibilityFormatter_;
    std::optional<DovoDate> date_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool marked_ = false;
    CalendarMonthTileType type_ = CalendarMonthTileTypeRegular;
    bool representsFirstWeekDay_;
    double weekColumnInset_ = 0;
    std::vector<CalendarTileSnapshot> calendarItems_;
    std::shared_ptr<CalendarMonthDateDayView> dateDayView_;
    std::shared_ptr<DynamicTypeLabel> weekNumberLabel_;
};

// The compact tile: the badge centred, the week number in the grid's column beside the day.
class CalendarMonthTileViewiPhone : public CalendarMonthTileView {
public:
    using CalendarMonthTileView::CalendarMonthTileView;
    void layoutSubviews() override;
};

// The regular tile: the badge at the top right, border lines, the event entries.
class CalendarMonthTileViewiPad : public CalendarMonthTileView {
public:
    static constexpr size_t kMaximumEntries = 10;

    CalendarMonthTileViewiPad(bool representsFirstWeekDay, std::shared_ptr<fnd::DateFormatter> formatter);

    bool removeCalendarItem(const CalendarTileSnapshot& item) override;
    void removeAllCalendarItems() override;
    CalendarMonthTileEventEntryView*
    eventEntryForCalendarItemProperties(const CalendarTileSnapshot& item) const;
    const std::vector<std::shared_ptr<CalendarMonthTileEventEntryView>>& eventEntries() const {
        return eventEntries_;
    }
    ui::Label* moreEventsIndicatorLabel();
    // How many entries show when `total` items are held: one line stays for the more-events count
    // unless the items fill the room exactly.
    int numberOfEntriesThatCanBeDisplayedWhileTotalCountIs(size_t total) const;
    void layoutSubviews() override;

protected:
    void calendarItemAdded(const CalendarTileSnapshot& item) override;

private:
    void layoutEventEntries();

    std::vector<std::shared_ptr<CalendarMonthTileEventEntryView>> eventEntries_;
    std::shared_ptr<ui::Label> moreEventsIndicatorLabel_;
    fnd::DateFormatter eventEntryTimeFormatter_;
    std::shared_ptr<ui::View> topBorder_;
    std::shared_ptr<ui::View> leftBorder_;
};
