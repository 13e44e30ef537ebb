#include "store/ManagedObjectConversation.h"

#include "logging/TvnLog.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace store;
using namespace Qt::StringLiterals;

namespace {
using ConversationA = _ManagedObjectConversationAttributes;
using ConversationR = _ManagedObjectConversationRelationships;

bool isLater(const std::optional<fnd::Date>& candidate, const std::optional<fnd::Date>& current) {
    return candidate && (!current || *candidate > *current);
}
} // namespace

std::optional<std::vector<ManagedObjectConversationPtr>>
ManagedObjectConversation::conversationsWithConversationIds(const QStringList& conversationIds,
                                                            const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(ConversationR::folder) == folder && key(ConversationA::conversationId).in(conversationIds);
    return StoreLog::fetch<ManagedObjectConversation>(folder->managedObjectContext(), request);
}

ManagedObjectConversationPtr
ManagedObjectConversation::findWithConversationId(const QString& conversationId, const QString& folderId,
                                                  const std::shared_ptr<TKExchangeAccount>& account,
                                                  const ManagedObjectContextPtr& context) {
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(ConversationA::conversationId) == conversationId &&
                        key(ConversationR::folder + u"."_s + _FolderAttributes::folderId) == folderId &&
                        key(ConversationR::exchangeAccount) == account;
    return StoreLog::fetchFirst<ManagedObjectConversation>(context, request);
}

ManagedObjectConversationPtr
ManagedObjectConversation::createWithConversationId(const QString& conversationId,
                                                    const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return nullptr;
    auto conversation = insertInManagedObjectContext(folder->managedObjectContext());
    if (!conversation)
        return nullptr;
    conversation->setConversationId(conversationId);
    conversation->setFolder(folder);
    conversation->setChangeLevelValue(0);
    conversation->setExchangeAccount(folder->exchangeAccount());
    return conversation;
}

ManagedObjectConversationPtr
ManagedObjectConversation::findOrCreateWithConversationId(const QString& conversationId,
                                                          const std::shared_ptr<Folder>& folder,
                                                          const std::shared_ptr<TKExchangeAccount>& account) {
    if (!folder || !account)
        return nullptr;
    if (auto found = findWithConversationId(conversationId, folder->folderId(), account,
                                            account->managedObjectContext()))
        return found;
    return createWithConversationId(conversationId, folder);
}

ManagedObjectConversation::MessagePtr
ManagedObjectConversation::findNewestConversationInSet(const std::vector<MessagePtr>& messages) {
    MessagePtr newest;
    for (const auto& message : messages) {
        if (!newest || isLater(message->dateTimeReceived(), newest->dateTimeReceived()))
            newest = message;
    }
    return newest;
}

void ManagedObjectConversation::addMessagesObject(const MessagePtr& message) {
    if (!message)
        return;
    TVN_LOG(TVNLOG_DETAIL, u"Adding messageItem.itemId(%@) to conversation.conversationId(%@)",
            message->itemId(), conversationId());
    _ManagedObjectConversation::addMessagesObject(message);
    const auto newest = newestMessage();
    if (!newest || isLater(message->dateTimeReceived(), newest->dateTimeReceived()))
        setNewestMessage(message);
}

void ManagedObjectConversation::setNewestMessage(const MessagePtr& message) {
    const MessagePtr newest = message ? message : findNewestConversationInSet(messages());
    _ManagedObjectConversation::setNewestMessage(newest);
    setNewestMessageDate(newest ? newest->dateTimeReceived() : std::nullopt);
}

void ManagedObjectConversation::didChangeConversation() {
    if (const auto newest = newestMessage())
        setNewestMessageDate(newest->dateTimeReceived());
    setChangeLevelValue(changeLevelValue() + 1);
}

void ManagedObjectConversation::willSave() {
    if (!isDeleted() && countForKey(ConversationR::messages) == 0) {
        if (const auto context = managedObjectContext())
            context->deleteObject(shared_from_this());
    }
    _ManagedObjectConversation::willSave();
}

QString ManagedObjectConversation::subject() const {
    const auto newest = newestMessage();
    return newest ? newest->subject() : QString();
}

std::optional<fnd::Date> ManagedObjectConversation::sentDate() const {
    return newestMessageDate();
}

qint64 ManagedObjectConversation::messageCount() const {
    return countForKey(ConversationR::messages);
}

bool ManagedObjectConversation::unread() const {
    return unreadCount() > 0;
}

qint64 ManagedObjectConversation::unreadCount() const {
    qint64 count = 0;
    for (const auto& message : messages()) {
        if (!message->isReadValue())
            ++count;
    }
    return count;
}

bool ManagedObjectConversation::flagged() const {
    for (const auto& message : messages()) {
        if (message->isFlaggedValue())
            return true;
    }
    return false;
}

qint32 ManagedObjectConversation::combineReplyStates(qint32 first, qint32 second) {
    if (first == 4 || second == 4)
        return 4;
    if (first == 0)
        return second;
    if (second == 0 || first == second)
        return first;
    if (first == 3 || second == 3)
        return 4; // a reply of either kind and a forward
    return 2;     // replied and replied to all
}

qint32 ManagedObjectConversation::combinedReplyState(const std::vector<qint32>& states) {
    qint32 combined = 0;
    for (const qint32 state : states)
        combined = combineReplyStates(combined, state);
    return combined;
}

void ManagedObjectConversation::markAsRead(bool read) {
    for (const auto& message : messages()) {
        message->setIsReadValue(read);
        didChangeConversation();
    }
}

void ManagedObjectConversation::markAsFlagged(bool flagged) {
    for (const auto& message : messages()) {
        message->setIsFlaggedValue(flagged);
        didChangeConversation();
    }
}

QSet<QString> ManagedObjectConversation::itemIds() const {
    QSet<QString> ids;
    for (const auto& message : messages())
        ids.insert(message->itemId());
    return ids;
}
