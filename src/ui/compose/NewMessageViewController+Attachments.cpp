// The compose screen's attachments from elsewhere: contacts attached as vCards, earlier mail's
// attachments, the file-sharing app's links.
#include "contacts/ContactVCard.h"
#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/PopoverPresentationController.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/RTLSupport.h"

using namespace Qt::StringLiterals;

// Opens a new message with a vCard for each contact that can still be found. Null comes back
// without a context or a logged-on account; both are checked before the message is inserted, so
// such a call leaves no empty row behind.
std::shared_ptr<NewMessageViewController>
NewMessageViewController::createNewMessageViewControllerWithContactObjectIDs(
    const std::vector<store::ManagedObjectID>& contactObjectIDs, store::ManagedObjectContextPtr context,
    const ComposeServices& services) {
    if (!context)
        return nullptr;
    const auto account = TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context);
    if (!account) {
        TVN_LOG(TVNLOG_WARNING, u"No logged-on account to attach contacts for");
        return nullptr;
    }
    auto message = MessageItem::insertInManagedObjectContext(context);
    message->setExchangeAccount(account);
    for (const auto& id : contactObjectIDs) {
        const auto contact = std::dynamic_pointer_cast<ManagedObjectContact>(context->objectWithID(id));
        // The cast gives null both for a missing object and for one that is not a contact; the
        // remaining contacts are still attached.
        if (!contact) {
            TVN_LOG(TVNLOG_WARNING, u"A contact to attach is gone");
            continue;
        }
        if (const auto card = ContactVCard::fileAttachmentInManagedObjectContext(*contact, context)) {
            card->setExchangeAccount(account);
            message->addFileAttachmentsObject(card);
        }
    }
    // The subject depends on the cards made, not on the ids passed: three ids with one contact
    // gone give two cards and the plural subject. With no card the subject is left alone.
    const auto cards = message->fileAttachments();
    if (cards.size() >= 2)
        message->setSubject(fnd::localized(u"Contacts"_s));
    else if (cards.size() == 1) {
        const QString name = cards.front()->displayName();
        // Cuts the extension at the last dot: "J. Smith.vcf" becomes "J. Smith". A name whose one
        // dot is its first character, such as ".vcf", is kept whole, so the subject does not end
        // up empty.
        const qsizetype dot = name.lastIndexOf(u'.');
        message->setSubject(dot > 0 ? name.left(dot) : name);
    }
    return createForComposeWithMessage(std::move(message), std::move(context), services);
}

void NewMessageViewController::onAttachFromMailAttachmentsSelected() {
    if (!services_.mailAttachmentsChooser || !account_)
        return;
    // The chooser may answer after the screen is gone, so the callback holds it weakly and then
    // does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto chooser = services_.mailAttachmentsChooser(
        account_->accountId(), [weak](const std::vector<std::shared_ptr<FileAttachment>>& chosen) {
            auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock());
            if (!self)
                return;
            // The chooser is closed even when nothing was chosen.
            self->dismissViewControllerAnimated(true);
            // In the screen's own context, which the outgoing message's copies are made in.
            for (const auto& attachment : chosen)
                if (attachment)
                    self->appendLocalMessageAttachment(std::dynamic_pointer_cast<FileAttachment>(
                        self->context_->objectWithID(attachment->objectID())));
        });
    if (!chooser)
        return;
    auto navigation = std::make_shared<AppNavigationController>(chooser, DeviceUtils::iPad());
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    navigation->setPreferredContentSize(QSizeF(320, 480));
    // As in UIKit, the popover style has to be set before the popover controller is asked for.
    const auto popover = navigation->popoverPresentationController();
    popover->setSourceView(attachmentButton());
    popover->setSourceRect(attachmentButton()->bounds());
    popover->setPermittedArrowDirections(DeviceRTLSupport::layoutDirectionNeedRTL()
                                             ? ui::PopoverArrowDirectionLeft
                                             : ui::PopoverArrowDirectionRight);
    presentViewController(navigation, true);
}

void NewMessageViewController::onAttachFromFileSharingAppSelected() {
    if (!services_.fileSharingLinks)
        return;
    // The links go where the caret is now, once the app answers.
    richTextEditor()->saveCaretPosition();
    std::weak_ptr<ViewController> weak = weak_from_this();
    services_.fileSharingLinks(*this, [weak](const QString& linksHtml) {
        if (auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock()))
            self->didReceiveFileSharingLinks(linksHtml);
    });
}

// Relies on the caret saved by onAttachFromFileSharingAppSelected. The restore must come before
// the insertion, which goes to wherever the caret is; it may have moved while the app was
// answering. An empty answer leaves text and caret untouched.
void NewMessageViewController::didReceiveFileSharingLinks(const QString& linksHtml) {
    if (linksHtml.isEmpty())
        return;
    richTextEditor()->restoreCaretPosition();
    richTextEditor()->insertHtmlAtCurrentInsertionPoint(linksHtml);
}
