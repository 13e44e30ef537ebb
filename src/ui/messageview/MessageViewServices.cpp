/*
 * Applies the user's changes to a stored message and saves them at once, returning a status that
 * tests false on failure. Most changes follow one path: alter the message, pass its context to
 * saveOrTakeBack, and notify other parts only if the save succeeded. The alerts share showRefusal,
 * which logs the text it presents.
 */
#include "ui/messageview/MessageViewServices.h"

#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/services/ClientChangePushService.h"
#include "logging/TvnLog.h"
#include "mail/AllowedInlineSender.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/ViewController.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/AlertUtils.h"

using namespace Qt::StringLiterals;

namespace {

// The texts are localized once, so the log holds the same words the user sees.
void showRefusal(ui::ViewController& presenter, const char16_t* title, const char16_t* message) {
    const QString localizedTitle = fnd::localized(title);
    const QString localizedMessage = fnd::localized(message);
    logUserAlert(localizedTitle, localizedMessage);
    ViewControllerAlertController::presentAlertFromViewController(
        presenter,
        AlertControllerUtils::alertControllerWithCloseActionFromTitle(localizedTitle, localizedMessage));
}

} // namespace

namespace {

// A null context becomes error 1, which lets callers pass on a message's context without checking
// it first. The save covers the whole context, including other pending changes in it.
fnd::Status saveOrTakeBack(const store::ManagedObjectContextPtr& context) {
    if (!context)
        return fnd::Error::withDescription(u"com.tovrin.mail.messageview"_s, 1,
                                           u"The message is no longer in the store."_s);
    return StoreLog::saveOrRollBack(*context);
}

} // namespace

StoredMessageChanges::StoredMessageChanges(std::function<void()> clientChangeOccurred)
    : clientChangeOccurred_(std::move(clientChangeOccurred)) {}

// Having no context or no pending changes counts as success here. This method saves directly
// instead of through saveOrTakeBack, and logs a failure before returning it.
fnd::Status StoredMessageChanges::purgeExpiredContent(MessageItem& message) {
    message.purgeMessageBodyAndAttachments();
    const auto context = message.managedObjectContext();
    if (!context || !context->hasChanges())
        return {};
    const auto saved = context->save();
    if (!saved)
        StoreLog::logSaveFailure(saved.error());
    return saved;
}

fnd::Status StoredMessageChanges::storeFetchedItem(MessageItem& message, const FetchItem& item) {
    const auto& properties = item.fetchProperties;
    // The fetch properties may be absent; the body and rights licence are then passed as null.
    message.updateWithFetchItem(item, true, true, properties ? properties->body : nullptr,
                                properties ? properties->rightsMgmtLic : nullptr);
    return saveOrTakeBack(message.managedObjectContext());
}

// A message without a context has nothing to delete from, so this succeeds where setRead or
// setFlagged would return error 1.
fnd::Status StoredMessageChanges::discard(MessageItem& message) {
    const auto context = message.managedObjectContext();
    if (!context)
        return {};
    // shared_from_this requires that a shared pointer already owns the message.
    context->deleteObject(message.shared_from_this());
    return saveOrTakeBack(context);
}

fnd::Status StoredMessageChanges::moveToFolder(MessageItem& message, const QString& folderId) {
    const auto context = message.managedObjectContext();
    const auto account = message.exchangeAccount();
    // The folder lookup needs both account and context. If either is missing the target stays
    // null, and error 2 is returned before the message has been touched.
    const auto target = account && context
                            ? Folder::findOrCreateWithFolderId(folderId, account->accountId(), context)
                            : nullptr;
    if (!target)
        return fnd::Error::withDescription(u"com.tovrin.mail.messageview"_s, 2,
                                           u"The folder is not in the store."_s);
    message.moveToFolder(target);
    const auto saved = saveOrTakeBack(context);
    if (saved)
        NotificationCenterUtil::sendMailReadStateChangedNotification();
    return saved;
}

fnd::Status StoredMessageChanges::setFlagged(MessageItem& message, bool flagged) {
    message.markAsFlagged(flagged);
    const auto saved = saveOrTakeBack(message.managedObjectContext());
    // The callback is optional, and calling an empty std::function throws, hence the second test.
    // It runs after the save, so what it reads from the store already includes the new flag.
    if (saved && clientChangeOccurred_)
        clientChangeOccurred_();
    return saved;
}

fnd::Status StoredMessageChanges::setRead(MessageItem& message, bool read) {
    message.markAsRead(read);
    const auto saved = saveOrTakeBack(message.managedObjectContext());
    // A failed save sends no notification, so listeners do not react to a read state that was not
    // stored.
    if (saved)
        NotificationCenterUtil::sendMailReadStateChangedNotification();
    return saved;
}

fnd::Status StoredMessageChanges::deleteMessage(MessageItem& message) {
    // The context is fetched before the deletion, so the save does not rely on asking a deleted
    // message for it.
    const auto context = message.managedObjectContext();
    message.deleteMessage();
    const auto saved = saveOrTakeBack(context);
    if (saved)
        NotificationCenterUtil::sendMailDeletedNotification();
    return saved;
}

fnd::Status StoredMessageChanges::allowPicturesFromSender(const QString& emailAddress, MessageItem& message) {
    const auto context = message.managedObjectContext();
    const auto account = message.exchangeAccount();
    if (!account || !context)
        return saveOrTakeBack(nullptr);
    AllowedInlineSender::createWithEmailAddress(emailAddress, account, context);
    return saveOrTakeBack(context);
}

// The log gets the error's description; the user gets a fixed text without technical detail.
void MessageViewServices::changeFailedAlert(ui::ViewController& presenter, const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"A change of the shown message could not be saved: %@", error.description());
    showRefusal(presenter, u"Couldn't Save the Change",
                u"The change could not be stored on this device; the message shows as it is.");
}

// Only a count of exactly 1 selects the singular wording; other values, 0 included, get the
// plural.
void MessageViewServices::moveRefusedAlert(ui::ViewController& presenter, qsizetype messageCount) {
    if (messageCount == 1)
        showRefusal(presenter, u"Can't Move Message",
                    u"You can't move this message while it's being replied to or forwarded.");
    else
        showRefusal(presenter, u"Can't Move Messages",
                    u"You can't move these messages while they're being replied to or forwarded.");
}

void MessageViewServices::deleteRefusedAlert(ui::ViewController& presenter, qsizetype messageCount) {
    if (messageCount == 1)
        showRefusal(presenter, u"Can't Delete Message",
                    u"You can't delete this message while it's being replied to or forwarded.");
    else
        showRefusal(presenter, u"Can't Delete Messages",
                    u"You can't delete these messages while they're being replied to or forwarded.");
}
