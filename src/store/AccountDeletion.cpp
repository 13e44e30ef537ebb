/*
 * Removes an account's rows with one call to deleteObjectGraphsInStore. It first gathers the
 * roots: the account itself and the rows that two fetches find outside the model's cascades. It
 * then names the rows whose deletion hooks still have to run, and passes both lists on together.
 */
#include "store/AccountDeletion.h"

#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/MeetingResponseItem.h"
#include "contacts/ManagedObjectContact.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "platform/store/BatchDelete.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

namespace AccountDeletion {

fnd::Status deleteAccountFromStore(const std::shared_ptr<TKExchangeAccount>& account) {
    const auto context = account ? account->managedObjectContext() : nullptr;
    if (!context)
        return fnd::Error::withDescription(QString::fromUtf16(fnd::kCocoaErrorDomain), store::kCoreDataError,
                                           u"The account to delete is not in a store"_s);
    using store::key;
    // Rows of the account that no cascade of the model reaches: the meeting requests name their
    // message without an inverse (the message's deletion hook removes them), and the meeting answers
    // their account.
    std::vector<store::ManagedObjectID> roots{account->objectID()};
    // A key path over two relationships, from the request through its message to the account; the
    // meeting answers need a single step.
    const QString messageAccount = _EmailMeetingRequestItemRelationships::messageItem + u"."_s +
                                   _MessageItemRelationships::exchangeAccount;
    for (const auto& [entity, accountKey] :
         {std::pair<QString, QString>{EmailMeetingRequestItem::entityName(), messageAccount},
          std::pair<QString, QString>{MeetingResponseItem::entityName(),
                                      _MeetingResponseItemRelationships::exchangeAccount}}) {
        auto request = store::FetchRequest::withEntityName(entity);
        request.predicate = key(accountKey) == account;
        const auto found = context->executeFetchRequest(request);
        // Stops before anything is deleted, since going on with missing roots would leave their
        // rows behind without the account.
        if (!found)
            return found.error();
        for (const auto& object : *found)
            roots.push_back(object->objectID());
    }
    // Each entry pairs an entity with the condition under which a row needs its hook: an outbox
    // item without a relativeFilePath, for example, names no file to remove and does not match.
    const std::vector<store::DeletionHook> hooks = {
        {FileAttachment::entityName(),
         key(_FileAttachmentAttributes::downloadDidCompleteSucessfully) == true},
        {OutboxItem::entityName(), key(_OutboxItemAttributes::relativeFilePath) != QVariant()},
        {ManagedObjectContact::entityName(),
         key(_ManagedObjectContactAttributes::iOSAddressBookRecordID) != QVariant()},
    };
    const auto deleted = store::deleteObjectGraphsInStore(*context, roots, hooks);
    if (!deleted)
        return deleted.error();
    return {};
}

} // namespace AccountDeletion
