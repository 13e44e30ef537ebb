// The attachment table as the message screen shows it under its header: the message's attachments
// that are not inline, taps ignored for a message in Drafts, sharing to other applications as the
// message's rights allow. install() puts it into the message screen's attachment slot.
//
// What the message screen shows itself: an attached mail is parsed (its row busy meanwhile) and
// opens in a message screen of its own, deleted again when that screen goes; a contact card opens
// the contact screen with its first card; a calendar file opens the event details the event
// screens install (MessageViewServices::calendarFileScreen; without it the file goes to the
// document preview).
#pragma once

#include "platform/ui/View.h"

#include <memory>

class AttachmentDownloads;
class AttachmentTableViewController;
class MessageItem;

class MessageAttachmentTable : public ui::View {
public:
    static std::shared_ptr<MessageAttachmentTable>
    create(const std::shared_ptr<MessageItem>& message,
           std::shared_ptr<AttachmentDownloads> downloads = nullptr);
    ~MessageAttachmentTable() override;

    AttachmentTableViewController* controller() const { return controller_.get(); }
    // The height of the rows.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

    // Fills the message screen's attachment-table entry.
    static void install();

    struct Host;
    MessageAttachmentTable() = default;

private:
    std::shared_ptr<Host> host_;
    std::shared_ptr<AttachmentTableViewController> controller_;
};
