/*
 * Applies read, flag, move and delete changes to mail objects, saves them and tells the rest of
 * the app. The methods that take the list's context share one path: actionOf() finds the action
 * interface, the action changes the object, save() writes the context, and a notice follows only a
 * successful save. applyToMessages() instead works from object ids in a background worker context
 * and comes back to the main queue for its notices. The class holds only its two callbacks, and
 * either may be empty.
 */
#include "ui/maillist/MailListChanges.h"

#include "activesync/services/ClientChangePushService.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "mail/MessageOrConversation.h"
#include "platform/foundation/Dispatch.h"
#include "store/Folder.h"
#include "store/StoreLog.h"

using namespace Qt::StringLiterals;

namespace {

// A null item, or an object without this interface, gives null, which the callers refuse or, in a
// bulk move, pass over. The pointer owns nothing, so the item must stay alive while it is used.
MessageOrConversationAction* actionOf(const store::ManagedObjectPtr& item) {
    return dynamic_cast<MessageOrConversationAction*>(item.get());
}

// One error stands for a missing object, folder, context or worker, so a caller cannot tell these
// cases apart.
fnd::Status refused() {
    return fnd::Error::withDescription(u"com.tovrin.mail.list"_s, 1,
                                       u"The mail is no longer in the store."_s);
}

} // namespace

MailListChanges::MailListChanges(std::function<void()> clientChangeOccurred,
                                 std::function<store::ManagedObjectContextPtr()> workerContext)
    : clientChangeOccurred_(std::move(clientChangeOccurred))
    , workerContext_(std::move(workerContext)) {}

fnd::Status MailListChanges::save(const store::ManagedObjectContextPtr& context) const {
    if (!context)
        return refused();
    return StoreLog::saveOrRollBack(*context);
}

fnd::Status MailListChanges::setReadState(const store::ManagedObjectPtr& item, bool read,
                                          const store::ManagedObjectContextPtr& context) const {
    auto* action = actionOf(item);
    if (!action)
        return refused();
    action->markAsRead(read);
    // The save comes before the notice because a failed save takes the change back, and then there
    // is no new state to announce.
    const auto saved = save(context);
    if (saved)
        NotificationCenterUtil::sendMailReadStateChangedNotification();
    return saved;
}

fnd::Status MailListChanges::setFlagState(const store::ManagedObjectPtr& item, bool flagged,
                                          const store::ManagedObjectContextPtr& context) const {
    auto* action = actionOf(item);
    if (!action)
        return refused();
    action->markAsFlagged(flagged);
    const auto saved = save(context);
    // A flag change sends no notification from here, only the client change.
    if (saved && clientChangeOccurred_)
        clientChangeOccurred_();
    return saved;
}

fnd::Status MailListChanges::moveToFolder(const store::ManagedObjectPtr& item,
                                          const std::shared_ptr<Folder>& folder,
                                          const store::ManagedObjectContextPtr& context) const {
    return moveItemsToFolder({item}, folder, context);
}

fnd::Status MailListChanges::moveItemsToFolder(const std::vector<store::ManagedObjectPtr>& items,
                                               const std::shared_ptr<Folder>& folder,
                                               const store::ManagedObjectContextPtr& context) const {
    if (!folder)
        return refused();
    bool any = false;
    // Items without the action are skipped. With one message and one null item, the message moves
    // and the save decides the result; a list in which nothing could move, an empty one included,
    // is refused before any save.
    for (const auto& item : items)
        if (auto* action = actionOf(item)) {
            action->moveToFolder(folder);
            any = true;
        }
    if (!any)
        return refused();
    const auto saved = save(context);
    if (saved)
        NotificationCenterUtil::sendMailReadStateChangedNotification();
    return saved;
}

fnd::Status MailListChanges::deleteItem(const store::ManagedObjectPtr& item,
                                        const store::ManagedObjectContextPtr& context) const {
    auto* action = actionOf(item);
    if (!action)
        return refused();
    action->deleteItem();
    // Having nothing to save counts as success and sends no notice. A null context leaves here
    // too, so save() below has a context to work with.
    if (!context || !context->hasChanges())
        return {};
    const auto saved = save(context);
    if (saved)
        NotificationCenterUtil::sendMailDeletedNotification();
    return saved;
}

void MailListChanges::deletedByTheOutbox() const {
    NotificationCenterUtil::sendMailDeletedNotification();
}

void MailListChanges::applyToMessages(
    const std::vector<store::ManagedObjectID>& messageIds, BulkOperation operation,
    std::function<void(const std::optional<fnd::Error>& failure)> done) const {
    // The lambda copies the ids and both callbacks and does not capture this, so the work may
    // outlive the MailListChanges object. Each message is looked up again by id in the worker.
    fnd::DispatchQueue::global()->async([messageIds, operation, done = std::move(done),
                                         makeWorker = workerContext_, clientChange = clientChangeOccurred_] {
        std::optional<fnd::Error> failure;
        const auto worker = makeWorker ? makeWorker() : nullptr;
        if (!worker) {
            failure = refused().error();
        } else {
            for (const auto& id : messageIds) {
                fnd::Error error;
                const auto message =
                    std::dynamic_pointer_cast<MessageItem>(worker->existingObjectWithID(id, &error));
                // An id that yields no message is logged and skipped. The others still reach the
                // save, and the skip is not reported to `done`.
                if (!message) {
                    TVN_LOG(TVNLOG_ERROR, u"Couldn't find selected message item with objectId=%@",
                            id.uriRepresentation());
                    continue;
                }
                switch (operation) {
                case BulkOperation::MarkRead:
                case BulkOperation::MarkUnread:
                    message->markAsRead(operation == BulkOperation::MarkRead);
                    break;
                case BulkOperation::Flag:
                case BulkOperation::ClearFlag:
                    message->markAsFlagged(operation == BulkOperation::Flag);
                    break;
                case BulkOperation::Delete:
                    message->deleteMessage();
                    break;
                }
            }
            // A single save covers the whole batch, so its failure concerns every message changed
            // above.
            if (const auto saved = worker->save(); !saved) {
                StoreLog::logSaveFailure(saved.error());
                failure = saved.error();
            }
        }
        // The order on the main queue is notice, client change, then `done`. Flag and ClearFlag
        // match neither branch and send only the client change.
        fnd::DispatchQueue::main()->async([operation, failure, done, clientChange] {
            if (operation == BulkOperation::MarkRead || operation == BulkOperation::MarkUnread)
                NotificationCenterUtil::sendMailReadStateChangedNotification();
            else if (operation == BulkOperation::Delete)
                NotificationCenterUtil::sendMailDeletedNotification();
            if (clientChange)
                clientChange();
            if (done)
                done(failure);
        });
    });
}
