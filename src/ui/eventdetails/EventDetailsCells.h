// The header rows of the event details screen. The screen makes each cell once and keeps it (no
// reuse), fills it and answers its height.
//
// - EventDetailsViewHeaderCell: the subject (with the private icon for a private event), the
//   location as a button (a tap or a long press runs what the data detector finds in it: the
//   location's action sheet), the date line and the time line, stacked with 16 points of margin.
// - EventDetailsViewFastJoinCell: the meeting buttons row (join, dial in, running late), three
//   equal buttons 16 points in from each side with a one-pixel separator between them, mirrored
//   under right to left; the screen supplies the buttons.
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

class EventDetailsViewFastJoinCell : public ui::TableViewCell {
public:
    EventDetailsViewFastJoinCell(std::shared_ptr<ui::Button> joinButton,
                                 std::shared_ptr<ui::Button> callButton,
                                 std::shared_ptr<ui::Button> lateButton);
    // Each setter takes the previous button of its place out of the row.
    void setJoinButton(std::shared_ptr<ui::Button> button) { setButton(join_, std::move(button)); }
    void setCallButton(std::shared_ptr<ui::Button> button) { setButton(call_, std::move(button)); }
    void setLateButton(std::shared_ptr<ui::Button> button) { setButton(late_, std::move(button)); }
    ui::Button* joinButton() const { return join_.get(); }
    ui::Button* callButton() const { return call_.get(); }
    ui::Button* lateButton() const { return late_.get(); }
    void layoutSubviews() override;

    // The look of a button of the row: its title shrinks to fit and follows the text size.
    static void styleFastButton(ui::Button& button);

private:
    void setButton(std::shared_ptr<ui::Button>& slot, std::shared_ptr<ui::Button> button);

    std::shared_ptr<ui::Button> join_, call_, late_;
    std::shared_ptr<ui::View> joinCallSeparator_, callLateSeparator_;
};

class EventDetailsViewNativeCalendarAccountCell : public ui::TableViewCell {
public:
    EventDetailsViewNativeCalendarAccountCell();
    void setCalendarAccountDotColor(const QColor& color);
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::View> dot_;
};
