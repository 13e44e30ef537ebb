// The header rows of the event details screen. The screen makes each cell once and keeps it (no
// reuse), fills it and answers its height.
//
// - EventDetailsViewHeaderCell: the subject (with the private icon for a private event), the
//   location as a button (a tap or a long press runs what the data detector finds in it: the
//   location's action sheet), the date line and the time line, stacked with 16 points of margin.
// - A caption row (makeCaptionCell): "From:", "Invitees:" or "Calendar:" on the left and the
//   screen's detail text on the right; the calendar row also shows the device calendar's colour dot.
// Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "ui/toolkit/CustomActionSheetAction.h"
#include "ui/toolkit/TextCheckingActionHandler.h"

#include <optional>

struct EventSummary {
    QString location;
    std::optional<fnd::Date> start;
    std::optional<fnd::Date> end;
    bool isAllDay = false;
    bool isPrivate = false;
    QString subject;
};

class EventDetailsViewHeaderCell : public ui::TableViewCell {
public:
    EventDetailsViewHeaderCell(std::weak_ptr<TextCheckingActionHandlerProtocol> showActionSheetDelegate,
                               std::weak_ptr<CustomActionSheetMessageComposeProtocol> messageComposeDelegate);

    void setHeaderView(const EventSummary& summary);
    // The row height for the values at a table width, without a cell.
    static double heightForCell(const EventSummary& summary, double width);
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

    ui::Label* subjectLabel() const { return subject_.get(); }
    ui::Button* locationButton() const { return location_.get(); }
    ui::Label* eventStartDateLabel() const { return date_.get(); }
    ui::Label* startAndEndTimeLabel() const { return time_.get(); }
    // The location's actions (null without a location).
    TextCheckingActionHandler* textCheckingActionHandler() const { return handler_.get(); }

private:
    void onLocationButtonTapped();
    void onLocationButtonLongPressed();

    std::shared_ptr<ui::Label> subject_;
    std::shared_ptr<ui::Button> location_;
    std::shared_ptr<ui::Label> date_;
    std::shared_ptr<ui::Label> time_;
    QString locationText_;
    bool actionsWired_ = false;
    std::shared_ptr<TextCheckingActionHandler> handler_;
    std::weak_ptr<TextCheckingActionHandlerProtocol> sheetDelegate_;
    std::weak_ptr<CustomActionSheetMessageComposeProtocol> composeDelegate_;
};

// A value-1 row with the localized caption and an accessibility identifier.
std::shared_ptr<ui::TableViewCell> makeCaptionCell(const QString& captionKey, const QString& identifier);

class EventDetailsViewNativeCalendarAccountCell : public ui::TableViewCell {
public:
    EventDetailsViewNativeCalendarAccountCell();
    void setCalendarAccountDotColor(const QColor& color);
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::View> dot_;
};
