#include "store/ManagedObjectConversation.h"

#include "logging/TvnLog.h"
#include "mail/OrderedSetDisplayNames.h"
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
    request.predicate =
        key(ConversationR::folder) == folder && key(ConversationA::conversationId).in(conversationIds);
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

QStringList ManagedObjectConversation::dateSortedUniqueDisplayNamesForConversation() const {
    std::vector<MessagePtr> sorted = messages();
    std::stable_sort(sorted.begin(), sorted.end(), [](const MessagePtr& a, const MessagePtr& b) {
        return isLater(a->dateTimeReceived(), b->dateTimeReceived());
    });
    QStringList names;
    for (const auto& message : sorted) {
        for (const QString& name : message->folderDependentUniqueDisplayNames()) {
            if (!names.contains(name))
                names.append(name);
        }
    }
    return names;
}

QString ManagedObjectConversation::displayName() const {
    if (messageCount() < 2) {
        const auto newest = newestMessage();
        return newest ? newest->displayName() : QString();
    }
    return OrderedSetDisplayNames::displayNamesFromOrderedSet(dateSortedUniqueDisplayNamesForConversation());
}

QString ManagedObjectConversation::subject() const {
    const auto newest = newestMessage();
    return newest ? newest->subject() : QString();
}

QString ManagedObjectConversation::preview() const {
    const auto newest = newestMessage();
    return newest ? newest->preview() : QString();
}

bool ManagedObjectConversation::hasAttachment() const {
    for (const auto& message : messages()) {
        if (message->hasAttachment())
            return true;
    }
    return false;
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

bool ManagedObjectConversation::isIRMProtected() const {
    for (const auto& message : messages()) {
        if (message->isIRMProtected())
            return true;
    }
    return false;
}

quint32 ManagedObjectConversation::replyState() const {
    std::vector<qint32> states;
    for (const auto& message : messages())
        states.push_back(static_cast<qint32>(message->lastReplyState()));
    return static_cast<quint32>(combinedReplyState(states));
}

quint32 ManagedObjectConversation::meetingState() const {
    const auto newest = newestMessage();
    return newest ? newest->meetingState() : 0u;
}

quint32 ManagedObjectConversation::mailPriority() const {
    quint32 highest = 0;
    bool any = false;
    for (const auto& message : messages()) {
        highest = any ? qMax(highest, message->mailPriority()) : message->mailPriority();
        any = true;
    }
    return any ? highest : 1u;
}

bool ManagedObjectConversation::isOutOfOfficeMessage() const {
    const auto newest = newestMessage();
    return newest && newest->isOutOfOfficeMessage();
}

std::optional<qint64> ManagedObjectConversation::outboxState() const {
    const auto newest = newestMessage();
    return newest ? newest->outboxState() : std::nullopt;
}

std::optional<qint64> ManagedObjectConversation::outboxErrorState() const {
    const auto newest = newestMessage();
    return newest ? newest->outboxErrorState() : std::nullopt;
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

void ManagedObjectConversation::deleteItem() {
    for (const auto& message : messages())
        message->deleteItem();
}

void ManagedObjectConversation::moveToFolder(const std::shared_ptr<Folder>& folder) {
    for (const auto& message : messages())
        message->moveToFolder(folder);
}

void ManagedObjectConversation::markAsRead(bool read) {
    for (const auto& message : messages())
        message->markAsRead(read);
}

void ManagedObjectConversation::markAsFlagged(bool flagged) {
    for (const auto& message : messages())
        message->markAsFlagged(flagged);
}

QStringList ManagedObjectConversation::itemIds() const {
    QStringList ids;
    for (const auto& message : messages()) {
        if (!message->itemId().isEmpty() && !ids.contains(message->itemId()))
            ids.append(message->itemId());
    }
    ids.sort();
    return ids;
}
