// The attachment table as the message screen shows it under its header: the message's attachments
// that are not inline, taps ignored for a message in Drafts, sharing to other applications as the
// message's rights allow. The composition puts it into the message screen's attachment slot.
//
// What the message screen shows itself: an attached mail is parsed (its row busy meanwhile) and
// opens in a message screen of its own (the attachment services' messageScreen), deleted again when
// that screen goes; a contact card opens the contact screen with its first card; a calendar file
// opens the event details `calendarFileScreen` makes (the event screens'; without it the file goes
// to the document preview), 320 x 660 points: pushed on the phone, in a popover from the file's row
// on the tablet; a file it makes none of is logged and answered with the alert that the event
// cannot be opened.
#pragma once

#include "platform/ui/View.h"
#include "ui/attachments/AttachmentServices.h"

#include <functional>
#include <memory>

class AttachmentTableViewController;
class MessageItem;

class MessageAttachmentTable : public ui::View {
public:
    // The event details of the first event of an iCalendar file attached to the message; null when
    // none can be made.
    using CalendarFileScreen = std::function<std::shared_ptr<ui::ViewController>(
        const QString& icsFilePath, const std::shared_ptr<MessageItem>& message)>;

    static std::shared_ptr<MessageAttachmentTable> create(const std::shared_ptr<MessageItem>& message,
                                                          const AttachmentServices& services,
                                                          CalendarFileScreen calendarFileScreen);
    ~MessageAttachmentTable() override;

    AttachmentTableViewController* controller() const { return controller_.get(); }
    // The height of the rows.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

    struct Host;
    MessageAttachmentTable() = default;

private:
    std::shared_ptr<Host> host_;
    std::shared_ptr<AttachmentTableViewController> controller_;
};
