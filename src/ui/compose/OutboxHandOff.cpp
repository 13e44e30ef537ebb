/*
 * Builds the outgoing message from the compose screen, saves it and passes it either to the
 * screen's callback or to the delivery queue. Facts gathered from the screen, its source message
 * and the editor page feed one pure rule, whose smart-or-complete answer is taken once and then
 * drives the attachment list, the body and the message type. Those three must agree, or quoted
 * text or files would be missing or arrive twice. The order matters: page content is read first,
 * the context is saved next, and the screen is dismissed before anything is queued.
 */
#include "ui/compose/OutboxHandOff.h"

#include "activesync/engine/AsyncRequests.h"
#include "activesync/services/SendMailService.h"
#include "activesync/wbxml/ActiveSyncDates.h"
#include "calendar/CalendarItem.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "mail/MessageItemSearchResult.h"
#include "mail/OutboxItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarItems.h"
#include "store/Folder.h"
#include "store/RightsManagementLicense.h"
#include "store/RightsManagementTemplate.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/ComposeRules.h"
#include "ui/compose/RichTextEditor.h"
#include "ui/compose/TokenCell.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "util/StringMailUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace compose {

namespace {

using Attachments = NewMessageViewController::Attachments;

// Compares pointers, not contents: a copy made with createCopy would not be found. The checks
// against the source's attachments therefore work on the originals, before any copying.
bool contains(const Attachments& list, const std::shared_ptr<FileAttachment>& attachment) {
    return std::find(list.begin(), list.end(), attachment) != list.end();
}

// A missing account counts as not signing, and a calendar message is not signed even when the
// account signs outgoing mail.
bool signCurrentMessage(NewMessageViewController& screen) {
    const auto& account = screen.account();
    return account && account->shouldSignOutgoingMessages() && !screen.isCalendarMessage();
}

bool encryptCurrentMessage(const NewMessageViewController& screen) {
    return screen.encryptionEnabledForCurrentMessage() && !screen.sendUnencrypted();
}

void logSaveFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
            QVariant(error.userInfo()), error.domain(), static_cast<long>(error.code()));
}

} // namespace

// The order of the tests is the rule. A calendar forward or expired content answers true before
// the tests that would force a complete message, so either wins even when, say, signing is on or
// the quoted text was edited.
bool shouldUseSmartOperation(const SmartOperationInputs& in) {
    if (ComposeRules::screenComposeType(in.composeType) == ComposeType::NewMessage)
        return false;
    if (in.meetingResponseType == NewMessageViewController::kCalendarForwardResponseType)
        return true;
    if (in.contentExpired)
        return true;
    // One failing condition is enough to send complete. The field defaults lean that way too:
    // hasParentFolder, serverOffersSmartOperations and priorMessageUnchanged start as false, so a
    // fact that was never gathered cannot lead to a smart send here.
    if (in.mimeState != 0 || in.inlinePictureAdded || in.signOrEncrypt || !in.hasParentFolder ||
        !in.serverOffersSmartOperations || !in.priorMessageUnchanged)
        return false;
    // A reply needs no look at the attachments, unlike the forward below, where the server would
    // add the source's files again.
    if (ComposeRules::isReply(in.composeType))
        return true;
    if (in.composeType != ComposeType::Forward)
        return false;
    // An emptied list needs its own case. With two source files both removed, the list is empty
    // and sourceHasAttachments is true, giving false; with one of two removed,
    // sourceAttachmentsKept is false. A source without files plus one file added here still gives
    // true, and that file travels with the smart forward.
    return in.localAttachmentsEmpty ? !in.sourceHasAttachments : in.sourceAttachmentsKept;
}

SmartOperationInputs smartOperationInputs(NewMessageViewController& screen) {
    SmartOperationInputs in;
    in.composeType = screen.messageType();
    const auto& source = screen.message();
    // The compose type is already set, so a reply whose source is gone keeps its type but has no
    // parent folder and is not sent smart on the strength of the other defaults.
    if (!source || in.composeType == ComposeType::NewMessage)
        return in;
    in.meetingResponseType = source->meetingResponseTypeValue();
    in.contentExpired = source->hasMessageContentExpired();
    in.mimeState = source->mimeStateValue();
    const Attachments sourceAttachments = source->fileAttachments();
    const Attachments& local = screen.localMessageAttachments();
    // Counts only inline pictures that are not among the source's own; an ordinary file added here
    // does not set this.
    in.inlinePictureAdded = std::any_of(local.begin(), local.end(), [&](const auto& attachment) {
        return attachment && attachment->isInlineValue() && !contains(sourceAttachments, attachment);
    });
    in.signOrEncrypt = signCurrentMessage(screen) || encryptCurrentMessage(screen);
    in.hasParentFolder = source->parentFolder() != nullptr;
    const auto account = source->exchangeAccount();
    in.serverOffersSmartOperations = account && account->accountSupportsSmartOperations();
    in.localAttachmentsEmpty = local.empty();
    in.sourceHasAttachments = !sourceAttachments.empty();
    // True for a source without attachments, since all_of over an empty list is true.
    in.sourceAttachmentsKept =
        std::all_of(sourceAttachments.begin(), sourceAttachments.end(),
                    [&](const auto& attachment) { return contains(local, attachment); });
    // The page is asked last: only when nothing else already decided.
    if (in.mimeState == 0 && !in.inlinePictureAdded && !in.signOrEncrypt && in.hasParentFolder &&
        in.serverOffersSmartOperations && screen.richTextEditor())
        in.priorMessageUnchanged = screen.richTextEditor()->isPriorMessageUnchanged();
    // Without an editor, or when an earlier fact already ruled the smart form out,
    // priorMessageUnchanged stays false; that changes no answer in the second case.
    return in;
}

qint32 activeSyncMessageType(ComposeType composeType, bool smart) {
    if (ComposeRules::isReply(composeType))
        return smart ? MESSAGE_TYPE_SMARTREPLY : MESSAGE_TYPE_REPLY;
    if (composeType == ComposeType::Forward)
        return smart ? MESSAGE_TYPE_SMARTFORWARD : MESSAGE_TYPE_FORWARD;
    // Whatever is neither a reply nor a forward gets the new-mail type, whether or not smart is
    // set.
    return 0;
}

Attachments resultantFileAttachments(const Attachments& attachments, ComposeType composeType,
                                     const MessageItem* source, bool smart) {
    composeType = ComposeRules::screenComposeType(composeType);
    const Attachments sourceAttachments = source ? source->fileAttachments() : Attachments{};
    Attachments result;
    for (const auto& attachment : attachments) {
        // Null entries are dropped here, which lets handOffToOutbox use each attachment of the
        // result without a check.
        if (!attachment)
            continue;
        // Starts as false, so a compose type matching none of the three cases below would carry no
        // attachments.
        bool keep = false;
        // Example for a reply: the source's undownloaded inline picture is dropped, while an
        // inline picture added here and an ordinary file both stay. In a smart forward the
        // source's files drop out, but in a complete forward they stay.
        if (composeType == ComposeType::NewMessage)
            keep = true;
        else if (ComposeRules::isReply(composeType))
            keep = !attachment->isInlineValue() || attachment->downloadDidCompleteSucessfullyValue() ||
                   !contains(sourceAttachments, attachment);
        else if (composeType == ComposeType::Forward)
            keep = !smart || !contains(sourceAttachments, attachment);
        if (keep)
            result.push_back(attachment);
    }
    return result;
}

void handOffToOutbox(NewMessageViewController& screen) {
    const auto& context = screen.managedObjectContext();
    const auto& account = screen.account();
    // This check and the two after it come before any object is created in the context, so leaving
    // early has nothing to undo.
    if (!context || !account) {
        TVN_LOG(TVNLOG_ERROR, u"Send without an account or a context: nothing is sent");
        return;
    }
    const auto& queueForDelivery = screen.services().queueForDelivery;
    if (!queueForDelivery) {
        TVN_LOG(TVNLOG_ERROR, u"Send without an outbox: nothing is saved or sent");
        return;
    }
    // A page that has not loaded yet (or did not answer) gives no body: the message would go out
    // without the typed text. Nothing is queued; the screen stays with what it holds.
    auto* editor = screen.richTextEditor();
    // A value here also proves that editor is not null, which the body code below relies on when
    // it uses the pointer unchecked.
    const std::optional<RichTextEditor::Content> typed = editor ? editor->currentContent() : std::nullopt;
    if (!typed) {
        TVN_LOG(TVNLOG_INFO, u"The editor's page has not given its content yet: the message is not sent now");
        AlertViewUtils::showAlertViewWithTitleMessageCancelButtonTitle(
            fnd::localized(u"Cannot Send Message"_s),
            fnd::localized(u"Your message is still loading. Try again in a moment."_s),
            fnd::localized(u"OK"_s));
        return;
    }
    const ComposeType composeType = screen.messageType();
    const auto& source = screen.message();
    // Decided once, while the quoted text is still in the page. Asking again after the body calls
    // below could give another answer for the same message.
    const bool smart = shouldUseSmartOperation(smartOperationInputs(screen));

    QMap<QString, QList<QByteArray>> certificates;
    const bool encrypt = encryptCurrentMessage(screen);
    // Used for all three address rows, which share one certificate map. The map is passed along
    // only when encrypting, otherwise it stays empty; a row without a cell gives no addresses.
    const auto rowAddresses = [&](TokenCell* cell) {
        return cell ? NewMessageViewController::emailAddressesFromTokens(
                          cell->tokenField()->tokens(), encrypt ? &certificates : nullptr, context)
                    : MessageItem::Addresses{};
    };

    // The attachments that go with the message, and of its inline pictures only those still in the
    // page (asked before a smart send takes the quoted text out of the page).
    Attachments attachments =
        resultantFileAttachments(screen.localMessageAttachments(), composeType, source.get(), smart);
    Attachments inlineOnes;
    for (const auto& attachment : attachments)
        if (attachment->isInlineValue())
            inlineOnes.push_back(attachment);
    if (!inlineOnes.empty() && screen.richTextEditor()) {
        const Attachments present =
            screen.richTextEditor()->inlineAttachmentsPresentInEditorFromSet(inlineOnes);
        // Only inline pictures can be removed. With a report and pictures A and B, and only A
        // still in the page, the report and A remain.
        std::erase_if(attachments, [&](const auto& attachment) {
            return attachment->isInlineValue() && !contains(present, attachment);
        });
    }

    const QString plainText = typed->plainText;
    std::shared_ptr<BodyItem> body;
    // The screen's account chooses between HTML and plain text, and the attachment loop below
    // tests the same setting so that body and inline marks match.
    if (account->allowsHtmlEmail()) {
        const QString html = smart ? editor->editorHtmlWithoutPriorMessage()
                                   : editor->editorHtmlContentAccountingForLanguageDirection();
        body =
            BodyItem::createFromHtml(u"<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"_s +
                                         html + u"</body></html>"_s,
                                     context);
    } else {
        body = BodyItem::createFromText(smart ? editor->plainTextWithoutPriorMessage() : plainText, context);
    }
    // A source that has an account gives it to the outgoing message; the screen's account is the
    // fallback.
    const auto outgoing = MessageItem::createWithManagedContext(
        context, source && source->exchangeAccount() ? source->exchangeAccount() : account, body,
        screen.subjectText(), rowAddresses(screen.toTokenFieldCell()), rowAddresses(screen.ccTokenCell()),
        rowAddresses(screen.bccTokenCell()));
    if (!outgoing) {
        TVN_LOG(TVNLOG_ERROR, u"The outgoing message could not be made: nothing is sent");
        return;
    }
    outgoing->setIsClientOnlyContentValue(true);
    // The preview is cut from the page content read at the start, not from the body just built, so
    // it takes the same path for smart and complete sends.
    outgoing->setBodyPreview(StringMailUtils::previewTextStringWithMaxLength(plainText, 255));
    // Copies only: the received message's own attachments keep their inline marks.
    for (const auto& attachment : attachments) {
        const auto copy = attachment->createCopy(context);
        if (!copy)
            continue;
        // A plain text body has no place to show a picture, so the copy goes as an ordinary
        // attachment.
        if (!account->allowsHtmlEmail())
            copy->setIsInlineValue(false);
        outgoing->addFileAttachmentsObject(copy);
    }
    outgoing->setImportanceValue(static_cast<qint32>(screen.mailPriority()));
    // A meeting's cancellation with the organiser's comment is not queued here: it goes to the
    // screen that asked for it, which deletes the meeting; the cancellation is sent once, when
    // the server has taken the delete (with the meeting's calendar part where the device sends it).
    const auto cancelledMeeting = source ? source->associatedCalendarItemToBeDeleted() : nullptr;
    // Needs both the callback and a meeting to cancel. A callback alone does not stop the mail
    // from being queued.
    const bool handOverCancellation = screen.meetingResponseWithCommentsCallback() && cancelledMeeting;
    if (handOverCancellation)
        outgoing->setMeetingResponseTypeValue(NewMessageViewController::kMeetingCancellationResponseType);
    // The meeting this mail cancels goes with the mail built from it.
    if (cancelledMeeting && cancelledMeeting->managedObjectContext() == context)
        outgoing->setAssociatedCalendarItemToBeDeleted(cancelledMeeting);
    if (!screen.rightsManagementTemplateID().isEmpty())
        outgoing->setInverseRightsManagementTemplate(
            RightsManagementTemplate::findOrCreateRightsManagementTemplateFromLicenseWithTemplateID(
                screen.rightsManagementTemplateID(), context, outgoing->exchangeAccount()));
    // The source's license is not attached itself; a new one is made from it in this context.
    if (source && source->rightsManagementLicense())
        outgoing->setRightsManagementLicense(RightsManagementLicense::createFromRightsManagementLicense(
            *source->rightsManagementLicense(), context));
    if (screen.emailClassification())
        outgoing->setEmailClassification(screen.emailClassification()->header);

    // Type and the previous item: an outbox item opened again keeps its own.
    qint32 messageType = activeSyncMessageType(composeType, smart);
    QString previousItemId;
    QString previousFolderId;
    const bool inOutbox = source && source->isInOutboxFolder();
    // The existing outbox item is linked to the new message, so its type and previous ids are
    // carried over rather than worked out from the source, which is here the queued mail itself.
    if (inOutbox) {
        if (const auto item = source->inverseOutboxItem()) {
            messageType = item->messageTypeValue();
            previousItemId = item->replyOrForwardItemId();
            previousFolderId = item->replyOrForwardFolderId();
            outgoing->setInverseOutboxItem(item);
        }
    } else if (composeType != ComposeType::NewMessage && source &&
               !std::dynamic_pointer_cast<MessageItemSearchResult>(source)) {
        previousItemId = source->itemId();
        if (const auto folder = source->parentFolder())
            previousFolderId = folder->folderId();
    }
    TVN_LOG(TVNLOG_INFO, u"Sending compose type %ld as message type %ld",
            static_cast<long>(ComposeRules::composeTypeNumber(composeType)), static_cast<long>(messageType));

    // Runs before the save, so that a source living in this context has its change stored together
    // with the outgoing message.
    if (composeType != ComposeType::NewMessage && source && source->managedObjectContext())
        source->updatePriorMessageActionVerbForMessageType(ComposeRules::composeTypeNumber(composeType));
    // Must succeed before the callback or the queue sees the message. On failure the new message
    // is taken out of the context again and the screen has not been dismissed.
    if (const fnd::Status saved = context->save(); !saved) {
        logSaveFailure(saved.error());
        context->deleteObject(outgoing);
        AlertViewUtils::showAlertViewWithTitleMessageCancelButtonTitle(
            fnd::localized(u"Cannot Send Message"_s),
            fnd::localized(u"Your message could not be saved. Try again later."_s), fnd::localized(u"OK"_s));
        return;
    }

    screen.navigationItem().setRightBarButtonItem(BarButtonItemUtils::activityIndicatorBarButton());
    screen.resignFirstResponder();
    // Copied out before the dismissal; the closure holds the callback and the message itself and
    // so does not depend on the screen.
    const auto callback = screen.meetingResponseWithCommentsCallback();
    screen.dismissNewMessageViewControllerWithDismissReason(NewMessageViewController::DismissSent,
                                                            [callback, outgoing] {
                                                                if (callback)
                                                                    callback(outgoing);
                                                            });
    // The callback now has the cancellation; going on would also queue it, and it would be sent
    // twice.
    if (handOverCancellation)
        return;

    // The two flags combine, so a message can be both signed and encrypted. The encrypt value is
    // the one that decided whether certificates were collected, which keeps the mask and the map
    // in step.
    const qint32 mask =
        (signCurrentMessage(screen) ? SMimeOperationTypeSign : 0) | (encrypt ? SMimeOperationTypeEncrypt : 0);
    // The copy being edited goes only once the outbox holds the message.
    const bool removeEditedCopy = source && (inOutbox || source->isInDraftsFolder());
    // The outbox may answer after the screen has gone. A weak pointer neither keeps the screen
    // alive until then nor leaves the closure with a dangling reference.
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    ComposeServices::OutboxDelivery delivery;
    delivery.message = outgoing->objectID();
    delivery.messageType = messageType;
    delivery.smimeOperations = mask;
    delivery.recipientCertificates = certificates;
    delivery.saved = [weak, removeEditedCopy](bool ok, const fnd::Error& error) {
        if (!ok) {
            TVN_LOG(TVNLOG_ERROR, u"The outbox did not save the message (%@ %ld): the edited copy stays",
                    error.domain(), static_cast<long>(error.code()));
            return;
        }
        // Only raises a flag on the screen, and only for a draft or outbox copy; a received
        // message that was replied to is not marked.
        if (const auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock());
            self && removeEditedCopy)
            self->setDeleteMessageOnDealloc(true);
    };
    // A search result is named by its long id alone, in place of the item and folder ids, which
    // were left empty for it above.
    if (const auto result = std::dynamic_pointer_cast<MessageItemSearchResult>(source);
        result && composeType != ComposeType::NewMessage) {
        delivery.searchResultLongId = result->longID();
    } else {
        delivery.previousItemId = previousItemId;
        delivery.previousFolderId = previousFolderId;
        // The forward of one occurrence of a calendar event names that occurrence.
        const auto instance = source ? source->instanceIdOfAssociatedMeetingForward() : std::nullopt;
        // An empty string stands for no particular occurrence.
        delivery.meetingInstanceId = instance ? ActiveSyncDates::formatDateTime(*instance) : QString();
    }
    queueForDelivery(std::move(delivery));
}

} // namespace compose
