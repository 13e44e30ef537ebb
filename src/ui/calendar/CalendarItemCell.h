// The row of one event in the calendar lists (the agenda and the month view's list of a day): a bar
// that tells where the event comes from (the account, or a device calendar in the overlay theme's
// colour), the start time ("All Day", "Multi Day", or the end time on the last day of a longer
// event) with the duration on the same baseline, the subject and the location (character entities
// decoded, trimmed), and icons for private events and events with attachments. The text colours
// show the answer to a meeting request; a cancelled meeting is struck through; an unanswered
// invitation lies over a grey pattern.
//
// The day the row is shown on is compared with the event's start and end day as whole dates, so an
// event that runs into the next month is not taken for one on the same day number. Heights are fixed
// per text size (height) with a 44-point minimum for a row (heightForCalendarItem). Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "platform/ui/TableViewCell.h"
#include "ui/calendar/CalendarEventDrawing.h"

#include <memory>

class CalendarItemCell : public ui::TableViewCell {
public:
    // The reuse identifier (the class name).
    static constexpr auto kReuseIdentifier = u"CalendarItemCell";

    explicit CalendarItemCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                              const QString& reuseIdentifier = QString::fromUtf16(kReuseIdentifier));

    // A cell of the table's queue, else a new one.
    static std::shared_ptr<CalendarItemCell> dequeFromTableView(ui::TableView& table);

    // Fills the cell for the event as shown on `selectedDay`; a device calendar's event takes the
    // bar colour of the overlay's current theme, and the attachment icon shows only when `drawing`
    // shows attachments (never null themes).
    void configureWithCalendarItem(const CalendarItemPtr& item, fnd::Date selectedDay,
                                   const CalendarEventDrawing& drawing);
    void configureViewWithResponse(int responseType, const CalendarItem& item);

    static double height();
    static double heightForCalendarItem(const CalendarItem& item);

    void layoutSubviews() override;
    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;

    ui::View* eventSourceIndicator() const { return eventSourceIndicator_.get(); }
    ui::View* eventResponsePendingStatusIndicator() const { return pendingIndicator_.get(); }
    ui::Label* startingTimeLabel() const { return startingTimeLabel_.get(); }
    ui::Label* subjectLabel() const { return subjectLabel_.get(); }
    ui::Label* durationLabel() const { return durationLabel_.get(); }
    ui::Label* locationLabel() const { return locationLabel_.get(); }
    ui::ImageView* privateIndicatorView() const { return privateIndicatorView_.get(); }
    ui::ImageView* attachmentIconView() const { return attachmentIconView_.get(); }

private:
    void setStartingTimeToAllDay();

    std::shared_ptr<ui::View> eventSourceIndicator_;
    std::shared_ptr<ui::View> pendingIndicator_;
    std::shared_ptr<ui::Label> startingTimeLabel_;
    std::shared_ptr<ui::Label> subjectLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::Label> locationLabel_;
    std::shared_ptr<ui::ImageView> privateIndicatorView_;
    std::shared_ptr<ui::ImageView> attachmentIconView_;
};
