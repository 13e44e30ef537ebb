// MessageItem: the row values, read and flag state, conversation link, and the small state readers of
// the IRM, meetings, S/MIME, outbox and reply-all categories.
#include "mail/MessageItem.h"

#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/MailModelServices.h"
#include "mail/MessageEmailAddress.h"
#include "mail/OrderedSetDisplayNames.h"
#include "mail/OutboxItem.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

namespace {

bool isRecipientFolderType(std::optional<qint32> type) {
    // An empty optional equals none of these types, so a message without a parent folder counts as
    // a received one.
    return type == FolderTypeDrafts || type == FolderTypeSentItems || type == FolderTypeOutbox;
}

} // namespace

std::optional<qint32> MessageItem::parentFolderType() const {
    const auto folder = parentFolder();
    if (!folder)
        return std::nullopt;
    return folder->folderTypeValue();
}

void MessageItem::prepareForDeletion() {
    // The calendar is told before the base class runs, while the message can still be read. The
    // prefix test ignores case and covers requests, responses and cancellations alike.
    if (itemClass().startsWith(u"IPM.Schedule.Meeting"_s, Qt::CaseInsensitive))
        MailModelServices::calendar().messageWillBeDeleted(*this);
    _MessageItem::prepareForDeletion();
}

void MessageItem::setInverseConversation(const std::shared_ptr<ManagedObjectConversation>& value) {
    const auto previous = inverseConversation();
    // Taking the message off the previous conversation comes first, because the base setter
    // overwrites the only link to it. Setting the same conversation again skips the removal;
    // setting null still performs it.
    if (previous && previous != value)
        previous->removeMessagesObject(std::static_pointer_cast<MessageItem>(shared_from_this()));
    _MessageItem::setInverseConversation(value);
}

// ---- Row values ----

QString MessageItem::displayName() const {
    if (isRecipientFolderType(parentFolderType())) {
        // folderDependentUniqueDisplayNames tests the same three folder types, so here it returns
        // recipient names and never the sender's.
        const QStringList names = folderDependentUniqueDisplayNames();
        return names.isEmpty() ? u""_s : OrderedSetDisplayNames::displayNamesFromOrderedSet(names);
    }
    const auto sender = from();
    if (!sender)
        return u""_s;
    return sender->nameOrAddress();
}

bool MessageItem::hasAttachment() const {
    return !nonInlineAttachments().empty();
}

bool MessageItem::isIRMProtected() const {
    return MailModelServices::rightsManagement().isIRMProtected(*this);
}

quint32 MessageItem::meetingState() const {
    // The class names are compared whole and with case, so a longer or differently cased class
    // gives MessageMeetingStateNone.
    const QString type = itemClass();
    if (type == u"IPM.Schedule.Meeting.Request")
        return MessageMeetingStateRequest;
    if (type == u"IPM.Schedule.Meeting.Resp.Pos")
        return MessageMeetingStateAccepted;
    if (type == u"IPM.Schedule.Meeting.Resp.Neg")
        return MessageMeetingStateDeclined;
    if (type == u"IPM.Schedule.Meeting.Resp.Tent")
        return MessageMeetingStateTentative;
    if (type == u"IPM.Schedule.Meeting.Canceled")
        return MessageMeetingStateCanceled;
    return MessageMeetingStateNone;
}

quint32 MessageItem::mailPriority() const {
    const auto value = importance();
    // A negative importance is raised to 0 before the cast; otherwise -1 would turn into
    // 4294967295.
    return value ? static_cast<quint32>(qMax(0, *value)) : 1u;
}

bool MessageItem::isOutOfOfficeMessage() const {
    return itemClass() == kOutOfOfficeItemClass;
}

std::optional<qint64> MessageItem::outboxState() const {
    const auto item = inverseOutboxItem();
    // Both conditions are needed: an outbox item still linked to a message in another folder gives
    // no state, and neither does an Outbox message without an item.
    if (!isInOutboxFolder() || !item)
        return std::nullopt;
    return MailModelServices::outbox().outboxStateForOutboxItemWithObjectId(item->objectID(),
                                                                            managedObjectContext());
}

std::optional<qint64> MessageItem::outboxErrorState() const {
    const auto item = inverseOutboxItem();
    if (!isInOutboxFolder() || !item)
        return std::nullopt;
    return MailModelServices::outbox().outboxErrorStateForItemWithObjectId(item->objectID(),
                                                                           managedObjectContext());
}

QStringList MessageItem::itemIds() const {
    const QString id = itemId();
    return id.isEmpty() ? QStringList() : QStringList{id};
}

bool MessageItem::isInDraftsFolder() const {
    return parentFolderType() == FolderTypeDrafts;
}

// ---- Read and flag state ----

void MessageItem::markAsRead(bool read) {
    if (!isAlive()) {
        TVN_LOG(TVNLOG_INFO, u"markAsRead: the message is no longer in the store");
        return;
    }
    // Only the local state changes here. The server's copy stays, and the difference between the
    // two is what marks the change as still to be sent.
    setIsReadValue(read);
    // The conversation is told after the value is set, so anything it reads from the message is
    // already the new state.
    if (const auto conversation = inverseConversation())
        conversation->didChangeConversation();
}

void MessageItem::markAsFlagged(bool flagged) {
    if (!isAlive()) {
        TVN_LOG(TVNLOG_INFO, u"markAsFlagged: the message is no longer in the store");
        return;
    }
    setIsFlaggedValue(flagged);
    // As in markAsRead, this must follow the setter. A message without a conversation needs no
    // notice.
    if (const auto conversation = inverseConversation())
        conversation->didChangeConversation();
}

// ---- MessageItem(ActionVerb) ----

namespace {

// The reply state of a verb (1 reply to sender, 2 reply to all, 3 forward).
quint32 replyStateOfVerb(std::optional<qint32> verb) {
    // Verb and reply state share their numbers, so a verb from 1 to 4 is passed through by a cast.
    // A missing verb or one outside that range, such as 0 or 5, becomes MessageReplyStateNone.
    if (!verb || *verb < 1 || *verb > 4)
        return MessageReplyStateNone;
    return static_cast<quint32>(*verb);
}

bool isReplyState(quint32 state) {
    // The combined replied-and-forwarded state is not counted as a reply, so lastReplyState does
    // not combine it again.
    return state == MessageReplyStateReplied || state == MessageReplyStateRepliedToAll;
}

} // namespace

quint32 MessageItem::lastReplyState() const {
    const quint32 server = replyStateOfVerb(lastVerbExecuted());
    const quint32 client = replyStateOfVerb(clientLastVerbExecuted());
    // If only one side has a state, it wins without a look at the times. With none on either side
    // the result is MessageReplyStateNone. Below this point both sides are set.
    if (server == MessageReplyStateNone)
        return client;
    if (client == MessageReplyStateNone)
        return server;
    // A reply on one side and a forward on the other are merged whatever their times: server verb
    // 1 and client verb 3 give the combined state.
    if ((isReplyState(server) && client == MessageReplyStateForwarded) ||
        (isReplyState(client) && server == MessageReplyStateForwarded))
        return MessageReplyStateRepliedAndForwarded;
    // A missing time counts as 0, so a side with a time after 1970 beats one without.
    const qint64 serverTime = lastVerbExecutionTime() ? lastVerbExecutionTime()->msecsSinceEpoch() : 0;
    const qint64 clientTime =
        clientLastVerbExecutionTime() ? clientLastVerbExecutionTime()->msecsSinceEpoch() : 0;
    // On equal times the device wins. With server 1, client 2 and no times stored, both times are
    // 0 and the result is 2.
    return clientTime >= serverTime ? client : server;
}

void MessageItem::updatePriorMessageActionVerbForMessageType(int composeType) {
    std::shared_ptr<MessageItem> target = std::static_pointer_cast<MessageItem>(shared_from_this());
    // A draft is not itself the message replied to, so the mark goes to the original, looked up by
    // its server id within the same account. Without an account or a match nothing is marked.
    if (isInDraftsFolder()) {
        const auto account = exchangeAccount();
        target = account ? findItemWithItemId(draftOriginalMessageId(), account->accountId(),
                                              managedObjectContext())
                         : nullptr;
        if (!target) {
            TVN_LOG(TVNLOG_WARNING, u"The message this draft replies to or forwards is not in the store");
            return;
        }
    }
    const qint32 verb = composeType == ComposeMessageTypeForward ? 3
                        : composeType == ComposeMessageTypeReply ? 1
                                                                 : 2;
    // Written to the device's own fields, leaving the server's verb alone; lastReplyState merges
    // the two. The time must be set together with the verb, since that merge compares times.
    target->setClientLastVerbExecutedValue(verb);
    target->setClientLastVerbExecutionTime(fnd::Date::now());
    // This is the conversation of the marked message, which need not be the draft's.
    if (const auto conversation = target->inverseConversation())
        conversation->didChangeConversation();
}

// ---- MessageItem(Outbox) ----

bool MessageItem::isInOutboxFolder() const {
    return parentFolderType() == FolderTypeOutbox;
}

void MessageItem::didChangeOutboxState() {
    if (!isAlive())
        return;
    // The level only counts changes; the state itself is read from the outbox service by
    // outboxState and outboxErrorState.
    setOutboxChangeLevelValue(outboxChangeLevelValue() + 1);
    if (const auto conversation = inverseConversation())
        conversation->didChangeConversation();
}

// ---- MessageItem(IRM) ----

bool MessageItem::hasMessageContentExpired() const {
    // The expiry is asked for only when the message is protected; an unprotected one never counts
    // as expired.
    return isIRMProtected() && MailModelServices::rightsManagement().hasMessageContentExpired(*this);
}

namespace {

bool allows(const MessageItem& message, MessageRight right) {
    // An unprotected message allows every right, and the licence is consulted only for a protected
    // one. All the messageSupports... methods below that test a right go through here.
    return !message.isIRMProtected() || MailModelServices::rightsManagement().licenseAllows(message, right);
}

} // namespace

bool MessageItem::messageSupportsCopyOfContent() const {
    return allows(*this, MessageRight::CopyContent);
}
bool MessageItem::messageSupportsReply() const {
    return allows(*this, MessageRight::Reply);
}
bool MessageItem::messageSupportsForward() const {
    return allows(*this, MessageRight::Forward);
}
bool MessageItem::messageSupportsReplyAllBasedOnIRMPolicies() const {
    return allows(*this, MessageRight::ReplyAll);
}
bool MessageItem::messageSupportsModifyingOfRecipients() const {
    return allows(*this, MessageRight::ModifyRecipients);
}
bool MessageItem::messageSupportsExport() const {
    return allows(*this, MessageRight::Export);
}
bool MessageItem::messageSupportsSendingToOtherApps() const {
    return allows(*this, MessageRight::SendToOtherApps);
}

void MessageItem::purgeMessageBodyAndAttachments() {
    const auto context = managedObjectContext();
    // Deleting goes through the context, so without one the message keeps both its body and its
    // attachments.
    if (!context)
        return;
    if (const auto body = itemBody()) {
        // The body is detached first, so the message does not refer to an object that is being
        // deleted.
        setItemBody(nullptr);
        context->deleteObject(body);
    }
    for (const auto& attachment : fileAttachments())
        context->deleteObject(attachment);
}

// ---- MessageItem(Meetings) ----

bool MessageItem::isMeetingInvitation() const {
    return itemClass() == u"IPM.Schedule.Meeting.Request";
}

bool MessageItem::isMeetingResponse() const {
    const QString type = itemClass();
    return type == u"IPM.Schedule.Meeting.Resp.Pos" || type == u"IPM.Schedule.Meeting.Resp.Neg" ||
           type == u"IPM.Schedule.Meeting.Resp.Tent";
}

bool MessageItem::isMeetingCancellation() const {
    return itemClass() == u"IPM.Schedule.Meeting.Canceled";
}

void MessageItem::inferAndUpdateMeetingResponseStatusFromMeetingResponseStatus(qint64 status) {
    // The range check guards the shift below: only 1 to 3 are stored, as 2 to 4.
    if (status < 1 || status > 3) {
        TVN_LOG(TVNLOG_WARNING, u"Unknown meeting response status %ld", status);
        return;
    }
    setMeetingResponseTypeValue(static_cast<qint32>(status + 1));
}

qint64 MessageItem::meetingResponseStatusFromMeetingResponseMessageType(qint64 type) {
    // The inverse of the shift above: type 4 gives 3, while 1 and 5 give -1. The two mappings must
    // change together.
    return type >= 2 && type <= 4 ? type - 1 : -1;
}

// ---- MessageItem(SMime) ----

bool MessageItem::isSigned() const {
    return MailModelServices::sMime().isSigned(*this);
}
bool MessageItem::isEncrypted() const {
    const qint32 state = mimeStateValue();
    // Both bounds are included: 12 and 15 count as encrypted, 11 and 16 do not.
    return state >= 12 && state <= 15;
}
bool MessageItem::isSMimeMessage() const {
    return mimeStateValue() != 0;
}
bool MessageItem::needsSMimeProcessing() const {
    // The progress check keeps a message from being reported as waiting while its processing is
    // already running.
    return mimeStateValue() == 2 && !isSMimeProcessingInProgress();
}
bool MessageItem::isSMimeProcessingInProgress() const {
    return cryptoProgressValue() == 1;
}
bool MessageItem::isSMimeProcessFinishedSuccesfully() const {
    const qint32 state = mimeStateValue();
    // Every state other than 2 and 3 passes, including 0, the state of a message that is not
    // S/MIME.
    return state != 2 && state != 3;
}
bool MessageItem::isSMimeProcessFailed() const {
    return !isSMimeProcessFinishedSuccesfully();
}

// ---- MessageItem(MessageSupportsQueries) ----

bool MessageItem::messageSupportsReplyAll() const {
    // The rights are checked first, so the recipient lists are not read when the licence already
    // forbids replying to all.
    return messageSupportsReplyAllBasedOnIRMPolicies() && messageSupportsReplyAllBasedOnRecipients();
}

bool MessageItem::messageSupportsReplyAllBasedOnRecipients() const {
    // Counts the stored entries, repeats included: the same address in To and Cc makes 2 and is
    // enough.
    const auto recipients = toRecipients().size() + ccRecipients().size() + bccRecipients().size();
    if (recipients > 1)
        return true;
    const auto type = parentFolderType();
    // Exactly one recipient is left to decide on in Drafts and Sent Items; no recipients, or one
    // in another folder, gives false.
    if (recipients != 1 || (type != FolderTypeDrafts && type != FolderTypeSentItems))
        return false;
    const auto all = uniqueRecipients();
    // The one stored entry may lack an address, in which case uniqueRecipients drops it and nobody
    // is left to reply to.
    if (all.empty())
        return false;
    const auto only = all.front();
    const auto account = exchangeAccount();
    // Without an account the address cannot be matched as the user's own, so the answer is true.
    return !(account && account->isAssociatedWithSMTPAddress(only->emailAddress()));
}

// ---- MessageItem(SearchingAndSorting) ----

QString MessageItem::conversationStringForSort() const {
    for (const QString& key : {conversationId(), threadTopic(), subject()}) {
        if (!key.isEmpty())
            return key;
    }
    return u""_s;
}

void MessageItem::updateRecipientSearchFields() {
    // The name and the address, whichever are there, separated by a space.
    const auto append = [](QString& text, const MessageEmailAddress& address) {
        for (const QString& part : {address.displayName(), address.emailAddress()}) {
            if (part.isEmpty())
                continue;
            // The space is added only once the text has content, so it never starts with one. As
            // the recipients share one string, this also separates one person from the next.
            if (!text.isEmpty())
                text += u' ';
            text += part;
        }
    };
    QString sender;
    if (const auto address = from())
        append(sender, *address);
    // Set even when empty, so that the text of an earlier sender does not stay searchable.
    setFromSearchString(sender);
    QString recipients;
    // Recipients come in To, Cc, Bcc order, each address once. One without an address is not
    // visited, so its name does not get into the search text.
    forEachUniqueRecipient([&](const store::ManagedObjectPtr& address) {
        append(recipients, static_cast<const MessageEmailAddress&>(*address));
    });
    setRecipientSearchString(recipients);
}
