/*
 * Computes the message screen's button states, prompts and texts from the arguments alone, keeping
 * no state between calls. The picture functions form a chain: pendingPictureCount gives the count,
 * showImagesPromptMode turns it into a mode, and showImagesPromptTitle takes both.
 * signatureMarkForMessage receives the layout choice as an argument and does not call
 * usesSentMailLayout itself.
 */
#include "ui/messageview/MessageViewRules.h"

#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItemSearchResult.h"
#include "mail/MessageSecurityServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/StringFormat.h"
#include "store/Folder.h"

namespace MessageViewRules {

namespace {

bool isInFolderOfType(const MessageItem& message, qint32 type) {
    return message.parentFolderType() == type;
}

} // namespace

// For a usable message, a draft can be flagged and trashed but not moved, and an Outbox message
// can only be trashed; neither can be replied to unless `deleteMessageOnDealloc` is set.
ToolbarState toolbarStateForMessage(const MessageItem* message, bool deleteMessageOnDealloc) {
    ToolbarState state;
    if (!message) {
        state.reply = deleteMessageOnDealloc;
        return state;
    }
    const bool usable = message->supportsFlagTrashMoveOperations();
    const bool drafts = isInFolderOfType(*message, FolderTypeDrafts);
    const bool outbox = isInFolderOfType(*message, FolderTypeOutbox);
    state.flag = usable && !outbox;
    state.trash = usable;
    state.move = usable && !drafts && !outbox;
    // One button stands for reply, reply all and forward, so one of them is enough. Reply all
    // counts only when both the recipients and the IRM policies permit it.
    const bool anyReply = message->messageSupportsReply() ||
                          (message->messageSupportsReplyAllBasedOnRecipients() &&
                           message->messageSupportsReplyAllBasedOnIRMPolicies()) ||
                          message->messageSupportsForward();
    // The throw-away flag sits outside the parentheses, so it enables the button even for a draft
    // or during S/MIME processing.
    state.reply =
        (!drafts && !outbox && anyReply && !message->isSMimeProcessingInProgress()) || deleteMessageOnDealloc;
    return state;
}

// With 3 inline pictures missing and 2 remote references the result is 5, or 2 when the inline
// ones download anyway. Negative counts are raised to 0, so one cannot cancel out the other.
qsizetype pendingPictureCount(const InlinePictureFacts& facts, qint64 nonDownloadedInlineImageCount,
                              qsizetype remoteReferences) {
    const qint64 inlineParts =
        facts.downloadsOnWifiAnyway() ? 0 : std::max<qint64>(0, nonDownloadedInlineImageCount);
    return qsizetype(inlineParts) + std::max<qsizetype>(0, remoteReferences);
}

// Nothing pending or a standing permission ends the prompt before `messageAllowed` is looked at.
// Mode 1 therefore appears only when this message is allowed, its sender is not, and pictures are
// still pending.
int showImagesPromptMode(const InlinePictureFacts& facts, qsizetype pendingPictureCount) {
    if (pendingPictureCount <= 0 || facts.alwaysLoadInlineImages || facts.senderAlwaysAllowed)
        return 2;
    return facts.messageAllowed ? 1 : 0;
}

QString showImagesPromptTitle(int mode, qsizetype pendingPictureCount) {
    switch (mode) {
    case 0:
        // Mode 0 comes with a count of at least 1 from showImagesPromptMode, so the singular then
        // means exactly one picture.
        return fnd::localized(pendingPictureCount < 2 ? u"Show picture" : u"Show pictures");
    case 1:
        return fnd::localized(u"Always show pictures from this sender");
    default:
        return {};
    }
}

QString loadCompleteMessageButtonTitle(bool contentExpired, qint64 estimatedDataSize) {
    // Expiry is tested first, so the size is ignored for expired content.
    if (contentExpired)
        return fnd::localized(u"Re-fetch message");
    const QString title = fnd::localized(u"Download complete message");
    // A size of 0 or less counts as unknown and adds no second line.
    if (estimatedDataSize < 1)
        return title;
    return fnd::format(u"%@\n%@", title,
                       fnd::ByteCountFormatter::stringFromByteCount(
                           estimatedDataSize, fnd::ByteCountFormatter::CountStyle::File));
}

bool showsLoadCompleteMessageButton(const MessageItem& message) {
    const auto body = message.itemBody();
    // The body may be null; then expiry alone decides.
    return message.hasMessageContentExpired() || (body && body->isTruncatedValue());
}

QString subjectText(const MessageItem& message) {
    const QString subject = message.subject();
    return subject.isEmpty() ? fnd::localized(u"(No subject)") : subject;
}

QString senderButtonTitle(const MessageItem& message) {
    const auto from = message.from();
    if (!from)
        return {};
    // The address stands in for an empty display name.
    return !from->displayName().isEmpty() ? from->displayName() : from->emailAddress();
}

// An empty optional equals neither 2 nor 0, so a message without an importance gets the empty
// text.
QString stringForImportanceValue(std::optional<qint32> importance) {
    if (importance == 2)
        return fnd::localized(u"High priority");
    if (importance == 0)
        return fnd::localized(u"Low priority");
    return {};
}

bool showsPriorityMark(const MessageItem& message) {
    const auto importance = message.importance();
    // The presence test must come first, because the value is dereferenced after it. A missing
    // importance and 1 give no mark; 0 and 2 do.
    return importance && *importance != 1;
}

bool usesSentMailLayout(const MessageItem& message) {
    const auto type = message.parentFolderType();
    return type == FolderTypeDrafts || type == FolderTypeSentItems || type == FolderTypeOutbox;
}

// Null entries are skipped, so the list can be shorter than the address set.
QList<EasRecipient> recipientsFromAddresses(const MessageItem::Addresses& addresses) {
    QList<EasRecipient> recipients;
    for (const auto& address : addresses) {
        if (!address)
            continue;
        const QString name =
            address->displayName().isEmpty() ? address->emailAddress() : address->displayName();
        recipients.append(EasRecipient(name, address->emailAddress()));
    }
    return recipients;
}

SignatureMark signatureMarkForMessage(const MessageItem& message, bool useSentMailLayout) {
    // The certificate is looked up only for signed messages outside the sent-mail layout.
    if (useSentMailLayout || !message.isSigned())
        return SignatureMark::None;
    const auto info = SMimeMessageService::certificateInfo(message);
    if (!info)
        return SignatureMark::None;
    // Trusted only when the signature held and its signer checked out; anything else is not.
    return info->isCertTrusted() && !info->error() ? SignatureMark::Trusted : SignatureMark::NotTrusted;
}

} // namespace MessageViewRules
