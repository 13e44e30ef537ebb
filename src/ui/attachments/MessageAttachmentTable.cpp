/*
 * Shows a message's attachments as a view that can sit inside the message screen, and opens the
 * kinds of file that need a screen of their own. The table view holds a host and a table
 * controller; the host answers the controller's questions from a list of attachments taken once at
 * creation, and refers back to the view only weakly. A tap on a contact card or calendar file
 * leads straight to its screen, while an attached mail is parsed first and its screen is pushed
 * from the parser's callback. Screens are found by walking up the view hierarchy at the moment
 * they are needed, so nothing opens while the table is outside one.
 */
#include "ui/attachments/MessageAttachmentTable.h"

#include "logging/TvnLog.h"
#include "mail/EMLFileParser.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/AttachmentPreviewScreens.h"
#include "ui/attachments/AttachmentTableViewController.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/Popovers.h"

namespace {
const QSizeF kEventDetailsPopoverSize(320, 660);
} // namespace

// Must be owned by a shared_ptr, since shared_from_this hands it to the parser as its callback
// target. Without a message it still works: the list stays empty and both permission questions
// answer false.
struct MessageAttachmentTable::Host : AttachmentTableViewControllerDelegate,
                                      EMLFileParserProtocol,
                                      std::enable_shared_from_this<MessageAttachmentTable::Host> {
    std::shared_ptr<MessageItem> message;
    AttachmentServices services;
    CalendarFileScreen calendarFileScreen;
    std::vector<std::shared_ptr<FileAttachment>> attachments;
    // Weak because the table holds this host; a strong pointer here would form a cycle and neither
    // would be freed.
    std::weak_ptr<ui::View> view;
    // The attached mail being parsed; its row is looked up by the attachment's id when the parse
    // ends (the list may have been folded meanwhile).
    std::shared_ptr<EMLFileParser> parser;
    // Set when a parse begins and emptied when it ends, by success or failure. An id is kept
    // rather than an index path because rows can move in between.
    std::optional<store::ManagedObjectID> parsingAttachment;
    // The tablet's popover of a calendar file's event details.
    std::shared_ptr<RotatablePopoverController> eventDetailsPopover;

    // The message screen the table sits in.
    ui::ViewController* screen() const {
        // The walk starts at the table itself and passes over attachment table controllers, since
        // a screen pushed or presented from one of those would not come from the message screen.
        // The result is null while the table is in no screen's hierarchy, so callers check it.
        for (ui::View* ancestor = view.lock().get(); ancestor; ancestor = ancestor->superview())
            if (ui::ViewController* controller = ancestor->viewController())
                if (!dynamic_cast<AttachmentTableViewController*>(controller))
                    return controller;
        return nullptr;
    }
    void push(const std::shared_ptr<ui::ViewController>& shown) {
        if (ui::ViewController* on = screen())
            if (ui::NavigationController* navigation = on->navigationController())
                navigation->pushViewController(shown, true);
    }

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
    // Attached mails, calendar files and contact cards open the screens of their own.
    bool canHandlePreviewForAttachment(const FileAttachment& attachment) override {
        // A calendar file counts only when a factory for its screen was supplied; without one the
        // answer is false and the host does not claim the file.
        return attachment.isEmailMessage() || attachment.isContactVCardFile() ||
               (attachment.isCalendarIcsFile() && calendarFileScreen);
    }
    void handlePreviewForAttachment(const std::shared_ptr<FileAttachment>& attachment, ui::TableView& table,
                                    const ui::IndexPath& indexPath) override {
        ui::ViewController* on = screen();
        if (!on)
            return;
        const auto account = message ? message->exchangeAccount() : nullptr;
        if (attachment->isEmailMessage()) {
            // The row's state, the id and the parser are all in place before parsing begins,
            // because the end callback relies on them to restore the row, however soon it comes.
            AttachmentPreviewScreens::emlFileParsingStartedAtIndexPath(table, indexPath);
            parsingAttachment = attachment->objectID();
            parser = EMLFileParser::create(
                attachment->absoluteFilePath(), attachment->sha256(),
                account ? account->accountId() : QString(),
                std::static_pointer_cast<EMLFileParserProtocol>(shared_from_this()), QVariant());
            parser->beginParsingEMLFile();
            return;
        }
        if (attachment->isContactVCardFile()) {
            AttachmentPreviewScreens::pushContactViewControllerForContactVCardFile(
                *on, *attachment, services.contactScreen ? services.contactScreen() : nullptr);
            return;
        }
        // The factory may return null, for instance when no event can be made from the file;
        // control then falls through to the log line and the alert.
        if (const auto event =
                calendarFileScreen ? calendarFileScreen(attachment->absoluteFilePath(), message) : nullptr) {
            event->setPreferredContentSize(kEventDetailsPopoverSize);
            if (DeviceUtils::iPad())
                presentEventDetailsPopover(event, table, indexPath);
            else
                push(event);
            return;
        }
        TVN_LOG(TVNLOG_ERROR, u"Unable to create the calendar item from the ICS file");
        AttachmentPreviewScreens::presentCannotOpenEventAlertController(*on);
    }
    // The tablet: the details in a popover of their own from the file's row (its arrow to the right,
    // to the left in right-to-left layouts), in a navigation of their own; one shown before is
    // taken back to its first screen, closed and let go first.
    void presentEventDetailsPopover(const std::shared_ptr<ui::ViewController>& event, ui::TableView& table,
                                    const ui::IndexPath& indexPath) {
        // The member is emptied before the old popover is closed, so code running during the
        // dismissal no longer finds it here.
        if (const auto shown = std::exchange(eventDetailsPopover, nullptr)) {
            if (auto* navigation =
                    dynamic_cast<ui::NavigationController*>(shown->contentViewController().get()))
                navigation->popToRootViewControllerAnimated(false);
            if (shown->isPopoverVisible())
                shown->dismissPopoverAnimated(false);
        }
        auto navigation = std::make_shared<AppNavigationController>(event, true);
        eventDetailsPopover = std::make_shared<RotatablePopoverController>(navigation);
        eventDetailsPopover->setPopoverContentSize(kEventDetailsPopoverSize);
        eventDetailsPopover->presentPopoverFromIndexPath(
            indexPath, table, PopoverAnchors::adjustForRTLArrowDirection(ui::PopoverArrowDirectionRight),
            true);
    }
    // Runs first in both parser callbacks. The id is taken out and cleared even when the table is
    // already gone, so a later parse starts clean.
    void endParsing() {
        parser.reset();
        const auto parsed = std::exchange(parsingAttachment, std::nullopt);
        const auto shown = std::dynamic_pointer_cast<MessageAttachmentTable>(view.lock());
        AttachmentTableViewController* controller = shown ? shown->controller() : nullptr;
        if (!controller || !parsed)
            return;
        ui::TableView& table = *controller->tableView();
        // If the attachment's row is currently not in the list, there is no row to restore, but
        // the table must still accept touches again.
        if (const auto row = controller->indexPathOfAttachment(*parsed))
            AttachmentPreviewScreens::emlFileParsingCompletedAtIndexPath(table, *row);
        else
            table.setUserInteractionEnabled(true);
    }
    void emlFileParsingCompletedWithMessageItem(const std::shared_ptr<MessageItem>& parsed,
                                                const QVariant&) override {
        // Comes before the null checks so that the row and table recover even when there is no
        // message or message screen to show.
        endParsing();
        if (!parsed || !services.messageScreen)
            return;
        if (auto shown = services.messageScreen(parsed, parsed->managedObjectContext(),
                                                message ? message->exchangeAccount() : nullptr, true))
            push(shown);
    }
    void emlFileParsingFailedWithError(const fnd::Error&, const QVariant&) override {
        endParsing();
        if (ui::ViewController* on = screen())
            AttachmentPreviewScreens::presentGenericPreviewFailureAlert(*on);
    }
    // The message screen lays its header out from its root view's layout pass.
    void layoutViews() override {
        // Marks the table and all its ancestors, since the view that does the header's layout is
        // further up and would not otherwise learn that the height changed.
        for (ui::View* ancestor = view.lock().get(); ancestor; ancestor = ancestor->superview())
            ancestor->setNeedsLayout();
    }
};

// The host is filled in, view included, before the controller is built, because the controller
// receives it as its delegate and may query it from then on. The attachments are a snapshot: files
// added to the message later do not appear in this table.
std::shared_ptr<MessageAttachmentTable>
MessageAttachmentTable::create(const std::shared_ptr<MessageItem>& message,
                               const AttachmentServices& services, CalendarFileScreen calendarFileScreen) {
    auto table = std::make_shared<MessageAttachmentTable>();
    table->setAccessibilityIdentifier(QStringLiteral("messageAttachmentTable"));
    table->host_ = std::make_shared<Host>();
    table->host_->message = message;
    table->host_->services = services;
    table->host_->calendarFileScreen = std::move(calendarFileScreen);
    if (message)
        table->host_->attachments = message->nonInlineAttachments();
    table->host_->view = table;
    table->controller_ = std::make_shared<AttachmentTableViewController>(
        table->host_, message ? message->exchangeAccount() : nullptr, services);
    table->addSubview(table->controller_->sharedView());
    return table;
}

MessageAttachmentTable::~MessageAttachmentTable() = default;

// Takes the offered width and ignores the offered height: offered 320 by 50 with rows 132 high, it
// answers 320 by 132. Before the controller exists the height is 0.
QSizeF MessageAttachmentTable::sizeThatFits(const QSizeF& size) const {
    return QSizeF(size.width(), controller_ ? controller_->contentHeight() : 0);
}

void MessageAttachmentTable::layoutSubviews() {
    // The frame is in the table's own coordinates, so it starts at 0, 0 wherever the table itself
    // is placed. The check covers a layout pass before the controller is set.
    if (controller_)
        controller_->view()->setFrame(QRectF(QPointF(0, 0), bounds().size()));
}
