#include "ui/attachments/MessageAttachmentTable.h"

#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/ui/TableView.h"
#include "ui/attachments/AttachmentTableViewController.h"
#include "ui/messageview/MessageViewServices.h"

struct MessageAttachmentTable::Host : AttachmentTableViewControllerDelegate {
    std::shared_ptr<MessageItem> message;
    std::vector<std::shared_ptr<FileAttachment>> attachments;
    std::weak_ptr<ui::View> view;

    bool isUserInteractionAllowedWithAttachments() override {
        return message && !message->isInDraftsFolder();
    }
    qsizetype numberOfAttachments() override { return qsizetype(attachments.size()); }
    std::shared_ptr<FileAttachment> fileAttachmentAtIndex(qsizetype index) override {
        return index >= 0 && index < qsizetype(attachments.size()) ? attachments[size_t(index)] : nullptr;
    }
    bool isSharingAttachmentsWithOtherAppsAllowed() override {
        return message && message->messageSupportsSendingToOtherApps();
    }
    bool canHandlePreviewForAttachment(const FileAttachment&) override { return false; }
    void handlePreviewForAttachment(const std::shared_ptr<FileAttachment>&, ui::TableView&,
                                    const ui::IndexPath&) override {}
    // The message screen lays its header out from its root view's layout pass.
    void layoutViews() override {
        for (ui::View* ancestor = view.lock().get(); ancestor; ancestor = ancestor->superview())
            ancestor->setNeedsLayout();
    }
};

std::shared_ptr<MessageAttachmentTable>
MessageAttachmentTable::create(const std::shared_ptr<MessageItem>& message,
                               std::shared_ptr<AttachmentDownloads> downloads) {
    auto table = std::make_shared<MessageAttachmentTable>();
    table->setAccessibilityIdentifier(QStringLiteral("messageAttachmentTable"));
    table->host_ = std::make_shared<Host>();
    table->host_->message = message;
    if (message)
        table->host_->attachments = message->nonInlineAttachments();
    table->host_->view = table;
    table->controller_ = std::make_shared<AttachmentTableViewController>(
        table->host_, message ? message->exchangeAccount() : nullptr, std::move(downloads));
    table->addSubview(table->controller_->sharedView());
    return table;
}

MessageAttachmentTable::~MessageAttachmentTable() = default;

QSizeF MessageAttachmentTable::sizeThatFits(const QSizeF& size) const {
    return QSizeF(size.width(), controller_ ? controller_->contentHeight() : 0);
}

void MessageAttachmentTable::layoutSubviews() {
    if (controller_)
        controller_->view()->setFrame(QRectF(QPointF(0, 0), bounds().size()));
}

void MessageAttachmentTable::install() {
    MessageViewServices::shared().attachmentTable =
        [](const MessageItemPtr& message, double) -> std::shared_ptr<ui::View> { return create(message); };
}
