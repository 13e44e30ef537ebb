#include "ui/maillist/MailListChanges.h"

#include "activesync/services/ClientChangePushService.h"
#include "mail/MessageOrConversation.h"
#include "store/StoreLog.h"

using namespace Qt::StringLiterals;

namespace MailListChanges {

namespace {

MessageOrConversationAction* actionOf(const store::ManagedObjectPtr& item) {
    return dynamic_cast<MessageOrConversationAction*>(item.get());
}

fnd::Status refused() {
    return fnd::Error::withDescription(u"com.tovrin.mail.list"_s, 1,
                                       u"The mail is no longer in the store."_s);
}

} // namespace

fnd::Status save(const store::ManagedObjectContextPtr& context) {
    if (!context)
        return refused();
    if (!context->hasChanges())
        return {};
    const auto saved = context->save();
    if (!saved) {
        StoreLog::logSaveFailure(saved.error());
        context->rollback();
    }
    return saved;
}

fnd::Status setReadState(const store::ManagedObjectPtr& item, bool read,
                         const store::ManagedObjectContextPtr& context) {
    auto* action = actionOf(item);
    if (!action)
        return refused();
    action->markAsRead(read);
    const auto saved = save(context);
    if (saved)
        NotificationCenterUtil::sendMailReadStateChangedNotification();
    return saved;
}

fnd::Status setFlagState(const store::ManagedObjectPtr& item, bool flagged,
                         const store::ManagedObjectContextPtr& context) {
    auto* action = actionOf(item);
    if (!action)
        return refused();
    action->markAsFlagged(flagged);
    const auto saved = save(context);
    if (saved)
        ClientChangePushService::sharedInstance().setRegisterClientChangeOccurred(true);
    return saved;
}

fnd::Status moveToFolder(const store::ManagedObjectPtr& item, const std::shared_ptr<Folder>& folder,
                         const store::ManagedObjectContextPtr& context) {
    auto* action = actionOf(item);
    if (!action || !folder)
        return refused();
    action->moveToFolder(folder);
    const auto saved = save(context);
    if (saved)
        NotificationCenterUtil::sendMailReadStateChangedNotification();
    return saved;
}

fnd::Status deleteItem(const store::ManagedObjectPtr& item, const store::ManagedObjectContextPtr& context) {
    auto* action = actionOf(item);
    if (!action)
        return refused();
    action->deleteItem();
    if (!context || !context->hasChanges())
        return {};
    const auto saved = save(context);
    if (saved)
        NotificationCenterUtil::sendMailDeletedNotification();
    return saved;
}

} // namespace MailListChanges
