// The toolbar (flag, move, trash, reply, compose), the deletion of the shown message and the
// compose screen's presentation.
#include "activesync/services/ClientChangePushService.h"
#include "logging/TvnLog.h"
#include "mail/OutboxItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/WeakAction.h"
#include "store/Settings.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/maillist/MailListPresentation.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewRules.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/CustomActionSheet.h"

using namespace Qt::StringLiterals;

namespace {

// Whether a queued reply or forward in the outbox refers to the message.
bool isTargetOfQueuedReply(const MessageItem& message, const std::shared_ptr<TKExchangeAccount>& account,
                           const store::ManagedObjectContextPtr& context) {
    // A smart reply or forward names the original message on the server instead of carrying all of
    // its content, so the original has to last until the queued item is sent. deleteMessage
    // refuses on this answer.
    return OutboxItem::anySmartOperationTargetsWithItemIdsIn(message.itemIds(), account, context);
}

} // namespace

// Made at the first call and kept, as are the other four buttons. The controller owns the button,
// so the action holds it weakly; the returned pointer is for use, not for keeping.
ui::BarButtonItem* MessageViewController::flagButton() {
    if (!flagButton_)
        flagButton_ = BarButtonItemUtils::flagButton(
            ui::weakAction(this, [](MessageViewController& self, ui::BarButtonItem& item) {
                self.onFlagButtonPressed(&item);
            }));
    return flagButton_.get();
}

ui::BarButtonItem* MessageViewController::moveMessageButton() {
    if (!moveMessageButton_)
        moveMessageButton_ = BarButtonItemUtils::moveButton(
            ui::weakAction(this, &MessageViewController::onMoveMessageButtonPressed));
    return moveMessageButton_.get();
}

ui::BarButtonItem* MessageViewController::trashButton() {
    // The pressed item is passed on because the delete sheet may need it as the anchor of its
    // popover.
    if (!trashButton_)
        trashButton_ = BarButtonItemUtils::trashButton(
            ui::weakAction(this, [](MessageViewController& self, ui::BarButtonItem& item) {
                self.onTrashButtonPressed(&item);
            }));
    return trashButton_.get();
}

ui::BarButtonItem* MessageViewController::replyButton() {
    if (!replyButton_)
        replyButton_ = BarButtonItemUtils::replyButton(
            ui::weakAction(this, [](MessageViewController& self, ui::BarButtonItem& item) {
                self.onReplyButtonPressed(&item);
            }));
    return replyButton_.get();
}

ui::BarButtonItem* MessageViewController::composeButton() {
    if (!composeButton_)
        composeButton_ = BarButtonItemUtils::composeButton(
            ui::weakAction(this, &MessageViewController::composeButtonPressed));
    return composeButton_.get();
}

std::vector<std::shared_ptr<ui::BarButtonItem>> MessageViewController::toolBarItemsForReplyState() {
    // The five calls make sure the buttons exist, as the members are dereferenced directly below.
    flagButton();
    moveMessageButton();
    trashButton();
    replyButton();
    composeButton();
    // On the phone, flexible spaces spread the five buttons over the full width, and the outer
    // four are aligned towards their sides. The trash button stands in the middle and needs no
    // alignment.
    if (!isPad()) {
        BarButtonItemUtils::alignLeading(*flagButton_);
        BarButtonItemUtils::alignMidLeading(*moveMessageButton_);
        BarButtonItemUtils::alignMidTrailing(*replyButton_);
        BarButtonItemUtils::alignTrailing(*composeButton_);
        return {flagButton_,        ui::BarButtonItem::flexibleSpace(),
                moveMessageButton_, ui::BarButtonItem::flexibleSpace(),
                trashButton_,       ui::BarButtonItem::flexibleSpace(),
                replyButton_,       ui::BarButtonItem::flexibleSpace(),
                composeButton_};
    }
    BarButtonItemUtils::alignTrailing(*composeButton_);
    // The one flexible space comes first and pushes the buttons to the trailing end. The four gaps
    // of 28 between them take up 112 in all.
    return {ui::BarButtonItem::flexibleSpace(), flagButton_,
            ui::BarButtonItem::fixedSpace(28),  moveMessageButton_,
            ui::BarButtonItem::fixedSpace(28),  trashButton_,
            ui::BarButtonItem::fixedSpace(28),  replyButton_,
            ui::BarButtonItem::fixedSpace(28),  composeButton_};
}

// A coarse switch for the toolbar, with two exceptions: reply stays on while
// deleteMessageOnDealloc_ is set, and a draft can never be moved. The compose button is left as it
// is.
void MessageViewController::enableToolBarItems(bool enabled) {
    flagButton()->setEnabled(enabled);
    trashButton()->setEnabled(enabled);
    replyButton()->setEnabled(enabled || deleteMessageOnDealloc_);
    moveMessageButton()->setEnabled(enabled && !(message_ && message_->isInDraftsFolder()));
}

void MessageViewController::updateToolbarItems() {
    // This comes first because it creates any button that is still missing; the lines below use
    // the members without a check.
    setToolbarItems(toolBarItemsForReplyState());
    // The pointer is null when no message is shown, and the rules then decide the state of the
    // buttons without one.
    const auto state = MessageViewRules::toolbarStateForMessage(message_.get(), deleteMessageOnDealloc_);
    flagButton_->setEnabled(state.flag);
    moveMessageButton_->setEnabled(state.move);
    trashButton_->setEnabled(state.trash);
    replyButton_->setEnabled(state.reply);
    composeButton_->setEnabled(state.compose);
}

void MessageViewController::updateAccessibility() {
    // The table goes through the accessors, so this also works before the toolbar has been built.
    const struct {
        ui::BarButtonItem* item;
        const char16_t* label;
        QString identifier;
    } items[] = {
        {flagButton(), u"Flag", u"kFlagButtonIdentifier"_s},
        {moveMessageButton(), u"Move", u"kMoveMessageButtonIdentifier"_s},
        {trashButton(), u"Trash", u"kTrashButtonIdentifier"_s},
        {replyButton(), u"Reply", u"kReplyButtonIdentifier"_s},
        {composeButton(), u"Compose", u"kComposeButtonIdentifier"_s},
    };
    for (const auto& entry : items) {
        // The label is localized because it is read out to the user, while the identifier stays
        // the same in every language.
        AccessibilityUtils::makeAccessibleWithAccessibilityLabel(*entry.item, fnd::localized(entry.label));
        if (const auto custom = entry.item->customView())
            custom->setAccessibilityIdentifier(entry.identifier);
    }
}

void MessageViewController::onTrashButtonPressed(ui::BarButtonItem* sender) {
    if (!message_)
        return;
    // With the prompt switched off, the message is deleted at once, without a sheet.
    if (!Settings::getPromptForDelete()) {
        deleteMessage();
        return;
    }
    auto* navigation = navigationController();
    ui::View& host = navigation ? *navigation->view() : *view();
    // The button is passed on only when sheets appear in a popover, which needs an anchor.
    // Otherwise the sheet gets no button and uses the host view.
    const bool inPopover = navigation && NavigationControllerActionSheets::actionSheetsInPopover(*navigation);
    actionSheet_ = CustomActionSheet::showDeleteActionSheetFromButton(
        QString(), inPopover ? sender : nullptr, host, fnd::localized(u"Delete Message"),
        ui::weakAction(this, &MessageViewController::deleteMessage));
}

// Deletes the shown message and leaves the screen in the way that suits the device. Reached from
// the sheet or directly from the trash button, so it first lets go of any sheet.
void MessageViewController::deleteMessage() {
    actionSheet_.reset();
    if (!message_ || !message_->isAlive())
        return;
    // Checked before the loader, the screen or the store is touched, so a refusal leaves
    // everything as it was.
    if (isTargetOfQueuedReply(*message_, account_, context_)) {
        const auto show = services_.showDeleteRefusedByOutbox ? services_.showDeleteRefusedByOutbox
                                                              : MessageViewServices::deleteRefusedAlert;
        show(*this, 1);
        return;
    }
    // Popping or dismissing may release the last outside owner of this controller while the method
    // is still running; this pointer keeps it alive to the end.
    const auto keepAlive = std::static_pointer_cast<MessageViewController>(shared_from_this());
    if (!isPad()) {
        messageLoader_.reset();
        deleteCurrentMessage();
        // deleteCurrentMessage puts the message back when the store refuses. Only a message that
        // is really gone closes the screen, and only if this screen is the one on top.
        if (!message_) {
            if (auto* navigation = navigationController();
                navigation && navigation->topViewController() == this)
                navigation->popViewControllerAnimated(true);
        }
        return;
    }
    // Looks through all the parents, since the split view need not be the direct one. Inside a
    // split view the message pane stays; elsewhere the screen was presented and is dismissed.
    const bool inSplit = [this] {
        for (ui::ViewController* parent = parentViewController(); parent;
             parent = parent->parentViewController()) {
            if (dynamic_cast<ui::SplitViewController*>(parent))
                return true;
        }
        return false;
    }();
    if (!inSplit) {
        ui::ViewController* shown =
            navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
        if (auto* presenting = shown->presentingViewController())
            presenting->dismissViewControllerAnimated(true);
    }
    // Asked again because the dismissal above may have changed what is shown.
    if (message_)
        deleteCurrentMessage();
}

void MessageViewController::deleteCurrentMessage() {
    if (!message_ || !services_.changes)
        return;
    // Clearing the screen drops the controller's own pointer, so this copy keeps the message for
    // the store call and for putting it back.
    const auto deleted = message_;
    // As for a move: the message goes from the screen before the store tells the list.
    setMessage(nullptr);
    if (const auto done = services_.changes->deleteMessage(*deleted); !done) {
        // After a failure the message returns to the screen if it is still alive. The alert is
        // shown either way.
        if (deleted->isAlive())
            setMessage(deleted);
        MessageViewServices::changeFailedAlert(*this, done.error());
    }
}

void MessageViewController::composeButtonPressed() {
    if (services_.composeNewMessage)
        presentNewMessageViewController(services_.composeNewMessage(context_));
}

void MessageViewController::presentNewMessageViewController(
    const std::shared_ptr<ui::ViewController>& compose) {
    // The services' factories may return no screen, and then nothing is presented.
    if (!compose)
        return;
    auto navigation = std::make_shared<AppNavigationController>(compose);
    // The compose screen's own style (NewMessageViewController::presentationStyleForNewMessageViewController,
    // which this library cannot reach: full screen on the phone, a page sheet elsewhere), as the mail
    // list presents it.
    navigation->setModalPresentationStyle(MailListPresentation::composePresentationStyle());
    // The navigation controller presents when there is one; without it, this controller does so
    // itself.
    ui::ViewController* presenter =
        navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    presenter->presentViewController(navigation, true);
}

void MessageViewController::showActionSheet(const std::shared_ptr<CustomActionSheet>& sheet,
                                            ui::BarButtonItem* sender) {
    if (!sheet)
        return;
    // Kept in the field while the sheet is in use; deleteMessage clears it again.
    actionSheet_ = sheet;
    // Only the pad anchors the sheet to a button, and only if one was given. A link tapped in the
    // body passes none, so its sheet takes the path below on the pad as well.
    if (isPad() && sender) {
        sheet->showFromBarButtonItem(*sender, true);
        return;
    }
    auto* navigation = navigationController();
    sheet->showInView(navigation ? *navigation->view() : *view());
}
