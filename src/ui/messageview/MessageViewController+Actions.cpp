// The Reply menu (with the forward-with-attachments question), the move to a folder the user picks,
// the Flag menu (flag and read state) and the text-message composer of phone-number sheets.
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/OutboxItem.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/MessageComposer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/CustomActionSheetFactory.h"

using namespace Qt::StringLiterals;

namespace {

using Action = CustomActionSheetAction;

// An entry that leaves the sheet without animation and runs its handler once the sheet has gone.
std::shared_ptr<Action> menuEntry(const QString& title, bool enabled, std::function<void()> handler) {
    auto action = Action::actionWithTitle(title, Action::StyleDefault,
                                          [handler = std::move(handler)](Action&) { handler(); });
    action->enabled = enabled;
    action->animateDismiss = false;
    action->handleAfterDismiss = true;
    return action;
}

} // namespace

// ---- Reply ----

void MessageViewController::onReplyButtonPressed(ui::BarButtonItem* sender) {
    // A draft gets no Reply menu; the press does nothing.
    if (!message_ || message_->isInDraftsFolder())
        return;
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    sheet->addAction(
        menuEntry(fnd::localized(u"Reply"), message_->messageSupportsReply(),
                  ui::weakAction(this, &MessageViewController::presentNewMessageForReplyToCurrentMessage)));
    // Two separate tests: the recipients decide whether the entry is in the menu at all, the
    // rights policy whether it can be chosen. Reply and Forward are listed in every case and only
    // disabled.
    if (message_->messageSupportsReplyAllBasedOnRecipients())
        sheet->addAction(menuEntry(
            fnd::localized(u"Reply All"), message_->messageSupportsReplyAllBasedOnIRMPolicies(),
            ui::weakAction(this, &MessageViewController::presentNewMessageForReplyAllToCurrentMessage)));
    sheet->addAction(menuEntry(fnd::localized(u"Forward"), message_->messageSupportsForward(),
                               ui::weakAction(this, [](MessageViewController& self) {
                                   // The handler runs after the sheet has gone, by which time the
                                   // screen may have let its message go.
                                   if (!self.message_)
                                       return;
                                   // The question is asked only when there is an attachment other
                                   // than inline content. Without one the compose screen opens at
                                   // once, with the include flag set.
                                   if (self.message_->nonInlineAttachments().empty())
                                       self.presentNewMessageForForwardOfCurrentMessageIncludingAttachments(
                                           true);
                                   else
                                       self.showIncludeAttachmentsActionSheet();
                               })));
    sheet->addCancelAction();
    showActionSheet(sheet, sender);
}

void MessageViewController::presentNewMessageForReplyToCurrentMessage() {
    // The compose services are optional callables; where one is not set, its menu entry does
    // nothing. The same holds for reply all and forward below.
    if (message_ && services_.composeReply)
        presentNewMessageViewController(services_.composeReply(message_, context_));
}

void MessageViewController::presentNewMessageForReplyAllToCurrentMessage() {
    if (message_ && services_.composeReplyAll)
        presentNewMessageViewController(services_.composeReplyAll(message_, context_));
}

void MessageViewController::presentNewMessageForForwardOfCurrentMessageIncludingAttachments(bool include) {
    if (message_ && services_.composeForward)
        presentNewMessageViewController(services_.composeForward(message_, include, context_));
}

void MessageViewController::showIncludeAttachmentsActionSheet() {
    // Both answers end in the same method and differ only in the flag they pass.
    auto sheet = CustomActionSheetFactory::actionSheetForAttachments(
        ui::weakAction(this,
                       [](MessageViewController& self) {
                           self.presentNewMessageForForwardOfCurrentMessageIncludingAttachments(true);
                       }),
        ui::weakAction(this,
                       [](MessageViewController& self) {
                           self.presentNewMessageForForwardOfCurrentMessageIncludingAttachments(false);
                       }),
        {});
    // Shown from the reply button, because the bar item that opened the first sheet is not handed
    // on to this method.
    showActionSheet(sheet, replyButton());
}

// ---- Move ----

void MessageViewController::onMoveMessageButtonPressed() {
    // The picker lists folders by account, so a move needs the account as well as a message that
    // is not a draft.
    if (!message_ || message_->isInDraftsFolder() || !services_.chooseMoveTargetFolder || !account_)
        return;
    // The current folder's id goes to the picker; a message without a parent folder gives an empty
    // id.
    const auto folder = message_->parentFolder();
    services_.chooseMoveTargetFolder(
        *this, account_->accountId(), folder ? folder->folderId() : QString(),
        ui::weakAction(this, [](MessageViewController& self, const std::optional<QString>& folderId) {
            // No folder id means that nothing was picked. The message is tested again because the
            // picker may have been open for a while, during which it can have been replaced or
            // deleted.
            if (!folderId || !self.message_ || !self.message_->isAlive())
                return;
            // While the feature is on, a message that a smart operation in the outbox still has as
            // its target is not moved, and the user is told so. The check is made after the pick,
            // so it sees the outbox as it is at that moment.
            if (FeatureManager::dqp9508_preventReplyDeleteSmartOperationTargets() &&
                OutboxItem::anySmartOperationTargetsWithItemIdsIn(self.message_->itemIds(), self.account_,
                                                                  self.context_)) {
                // The service's own notice is used when there is one, otherwise the standard
                // alert.
                const auto show = self.services_.showMoveRefusedByOutbox
                                      ? self.services_.showMoveRefusedByOutbox
                                      : MessageViewServices::moveRefusedAlert;
                show(self, 1);
                return;
            }
            self.moveCurrentMessageToFolderWithId(*folderId);
        }));
}

void MessageViewController::moveCurrentMessageToFolderWithId(const QString& folderId) {
    if (!message_ || !account_ || !services_.changes)
        return;
    // Taken before setMessage(nullptr) clears the member: the move needs the message, and a failed
    // move puts it back.
    const auto moved = message_;
    // Keeps the screen alive to the end of this method, since the store's notifications during the
    // move could release its last other owner.
    const auto keepAlive = std::static_pointer_cast<MessageViewController>(shared_from_this());
    // The screen lets the message go before the store tells the list (which may show the neighbour
    // here); a move that could not be saved brings it back.
    setMessage(nullptr);
    // On failure the message is put back before the alert, so the alert appears over the screen as
    // it was before the move.
    if (const auto done = services_.changes->moveToFolder(*moved, folderId); !done) {
        setMessage(moved);
        MessageViewServices::changeFailedAlert(*this, done.error());
        return;
    }
    // Still null means that nobody gave the screen another message during the move. If the list
    // has put the neighbour here, the screen stays open and shows it.
    if (!message_) {
        // Pops only while this screen is on top; otherwise the pop would remove some other screen.
        if (auto* navigation = navigationController(); navigation && navigation->topViewController() == this)
            navigation->popViewControllerAnimated(true);
    }
}

// ---- Flag and read state ----

void MessageViewController::onFlagButtonPressed(ui::BarButtonItem* sender) {
    if (!message_)
        return;
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    // Read once as the menu opens and captured by the handler, so the entry does what its title
    // said. With "Flag" shown, choosing it sets the flag, even if the stored value has changed
    // meanwhile.
    const bool flagged = message_->isFlaggedValue();
    sheet->addAction(menuEntry(
        fnd::localized(flagged ? u"Clear Flag" : u"Flag"), true,
        ui::weakAction(this, [flagged](MessageViewController& self) {
            // The message may have been deleted while the sheet was open, so it is tested again
            // before the store is asked to change it.
            if (!self.message_ || !self.message_->isAlive() || !self.services_.changes)
                return;
            if (const auto done = self.services_.changes->setFlagged(*self.message_, !flagged); !done)
                MessageViewServices::changeFailedAlert(self, done.error());
        })));
    // The preview offers only the flag entry, not the read state.
    if (!previewMode_) {
        // Captured like the flag above: "Mark As Read" writes true whatever the state is by then.
        const bool read = message_->isReadValue();
        sheet->addAction(
            menuEntry(fnd::localized(read ? u"Mark As Unread" : u"Mark As Read"), true,
                      ui::weakAction(this, [read](MessageViewController& self) {
                          if (!self.message_ || !self.message_->isAlive() || !self.services_.changes)
                              return;
                          if (const auto done = self.services_.changes->setRead(*self.message_, !read); !done)
                              MessageViewServices::changeFailedAlert(self, done.error());
                      })));
    }
    sheet->addCancelAction();
    showActionSheet(sheet, sender);
}

void MessageViewController::presentMFMessageComposeViewControllerForRecipient(const QString& recipient) {
    ui::MessageComposer::composeMessageToRecipient(recipient);
}
