#include "fetchcontrollers/mail/MessageFetchController.h"

#include "activesync/ascontroller/ASController.h"
#include "contacts/ManagedVIPContact.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "mail/MessageItemSearchResult.h"
#include "platform/foundation/StringFormat.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/TKExchangeAccount.h"

namespace {

using MessageKeys = _MessageItemAttributes;
using MessageLinks = _MessageItemRelationships;
using ConversationKeys = _ManagedObjectConversationAttributes;
using ConversationLinks = _ManagedObjectConversationRelationships;
using AttachmentKeys = _FileAttachmentAttributes;
using AttachmentLinks = _FileAttachmentRelationships;

const QString kAnd = QStringLiteral(" AND ");

QString yesOrNo(bool value) {
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

template <typename T> QVariant objectArgument(const std::shared_ptr<T>& object) {
    return store::objectValue(std::static_pointer_cast<store::ManagedObject>(object));
}

// A boolean filter changed when exactly one side is none or both are there and differ.
bool booleanFilterChanged(const std::optional<bool>& before, const std::optional<bool>& after) {
    return before.has_value() != after.has_value() || (before && after && *before != *after);
}

} // namespace

// ---- MessageFetchController

MessageFetchController::MessageFetchController(const QString& cacheName,
                                               std::shared_ptr<TKExchangeAccount> account,
                                               std::shared_ptr<Folder> folder, ItemsViewPtr itemsView,
                                               store::ManagedObjectContextPtr context)
    : FetchResultsControllerAndDelegate(cacheName, std::move(itemsView), MessageItem::entityName(),
                                        messageSortDescriptors(), QString(), 0, std::move(context)) {
    fetchRequest().fetchBatchSize = kListFetchBatchSize;
    searchQualifier_ = SearchSubjectSenderAndRecipients;
    account_ = std::move(account);
    setFolder(std::move(folder));
}

MessageFetchController::MessageFetchController(const QString& cacheName, const QString& entityName,
                                               std::vector<store::SortDescriptor> sortDescriptors,
                                               ItemsViewPtr itemsView, store::ManagedObjectContextPtr context)
    : FetchResultsControllerAndDelegate(cacheName, std::move(itemsView), entityName,
                                        std::move(sortDescriptors), QString(), 0, std::move(context)) {}

std::vector<store::SortDescriptor> MessageFetchController::messageSortDescriptors() {
    return {store::SortDescriptor{MessageKeys::dateTimeReceived, false, store::SortComparator::Compare}};
}

void MessageFetchController::setFolder(std::shared_ptr<Folder> folder) {
    if (folder != folder_)
        setNeedNewPredicate(true);
    folder_ = std::move(folder);
}

void MessageFetchController::setReadState(std::optional<bool> readState) {
    if (booleanFilterChanged(readState_, readState))
        setNeedNewPredicate(true);
    readState_ = readState;
}

void MessageFetchController::setFlaggedState(std::optional<bool> flaggedState) {
    if (booleanFilterChanged(flaggedState_, flaggedState))
        setNeedNewPredicate(true);
    flaggedState_ = flaggedState;
}

void MessageFetchController::setConversationId(const QString& conversationId) {
    const QString value = conversationId.isEmpty() ? QString() : conversationId;
    if (value.isNull() != conversationId_.isNull() || value != conversationId_)
        setNeedNewPredicate(true);
    conversationId_ = value;
}

void MessageFetchController::setVipContact(std::shared_ptr<ManagedVIPContact> vipContact) {
    setNeedNewPredicate(true);
    allVipContacts_.reset();
    vipContact_ = std::move(vipContact);
}

void MessageFetchController::setAllVipContacts(std::optional<bool> allVipContacts) {
    if (allVipContacts.value_or(false) != allVipContacts_.value_or(false) || vipContact_)
        setNeedNewPredicate(true);
    vipContact_.reset();
    allVipContacts_ = allVipContacts;
}

void MessageFetchController::setSearchQualifier(qint64 searchQualifier) {
    if (searchQualifier != searchQualifier_)
        setNeedNewPredicate(true);
    searchQualifier_ = searchQualifier;
}

std::optional<std::vector<store::SortDescriptor>> MessageFetchController::sortArray() {
    return messageSortDescriptors();
}

std::optional<store::Predicate> MessageFetchController::searchPredicate() {
    return searchPredicateWithSearchString(searchString(), folder_, readState_, flaggedState_,
                                           conversationId_, vipContact_, allVipContacts_, searchQualifier_,
                                           QString(), {}, account_);
}

QString MessageFetchController::serverIdForObject(const store::ManagedObjectPtr& object) const {
    const auto message = std::dynamic_pointer_cast<MessageItem>(object);
    return message ? message->itemId() : QString();
}

QString MessageFetchController::vipContactPredicateString() {
    return fnd::format(u"%@ == %%@", MessageLinks::vipContact);
}

QString MessageFetchController::allVipContactsPredicateString() {
    return fnd::format(u"%@ != nil", MessageLinks::vipContact);
}

std::optional<store::Predicate> MessageFetchController::searchPredicateWithSearchString(
    const QString& searchString, const std::shared_ptr<Folder>& folder, std::optional<bool> readState,
    std::optional<bool> flaggedState, const QString& conversationId,
    const std::shared_ptr<ManagedVIPContact>& vipContact, std::optional<bool> allVipContacts,
    qint64 searchQualifier, const QString& predicateHeader, const QVariantList& predicateArray,
    const std::shared_ptr<TKExchangeAccount>& account) {
    QString format = predicateHeader.isEmpty() ? QString() : predicateHeader + kAnd;
    QVariantList arguments = predicateHeader.isEmpty() ? QVariantList() : predicateArray;
    format += fnd::format(u"%@=%%@", MessageLinks::parentFolder);
    arguments << objectArgument(folder);
    if (readState)
        format += fnd::format(u"%@(%@ == %@)", kAnd, MessageKeys::isRead, yesOrNo(*readState));
    if (flaggedState)
        format += fnd::format(u"%@(%@ == %@)", kAnd, MessageKeys::isFlagged, yesOrNo(*flaggedState));
    if (!conversationId.isEmpty()) {
        // Servers before protocol 14.0 carry no conversation id; the thread topic stands in for it.
        const double version =
            account ? ASController::sharedInstance().activeSyncProtocolVersionForExchangeAccountId(
                          account->accountId())
                    : 0.0;
        if (version < 14.0)
            format += fnd::format(u"%@(%@ = %%@)", kAnd, MessageKeys::threadTopic);
        else
            format += fnd::format(u"%@(%@ == %%@)", kAnd, MessageKeys::conversationId);
        arguments << conversationId;
    }
    if (vipContact) {
        format += fnd::format(u"%@(%@)", kAnd, vipContactPredicateString());
        arguments << objectArgument(vipContact);
    }
    if (allVipContacts.value_or(false))
        format += fnd::format(u"%@(%@)", kAnd, allVipContactsPredicateString());

    QString searchFormat;
    QStringList argumentFormats;
    switch (searchQualifier) {
    case SearchSender:
        searchFormat = fnd::format(u"(%@ CONTAINS[cd] %%@)", MessageKeys::fromSearchString);
        argumentFormats = {QStringLiteral("%@")};
        break;
    case SearchRecipients:
        searchFormat = fnd::format(u"(%@ CONTAINS[cd] %%@)", MessageKeys::recipientSearchString);
        argumentFormats = {QStringLiteral("%@")};
        break;
    case SearchSubject:
        searchFormat = fnd::format(u"(%@ CONTAINS[cd] %%@)", MessageKeys::subject);
        argumentFormats = {QStringLiteral("%@")};
        break;
    default:
        searchFormat = fnd::format(u"(%@ CONTAINS[cd] %%@ OR %@ CONTAINS[cd] %%@ OR %@ CONTAINS[cd] %%@)",
                                   MessageKeys::subject, MessageKeys::fromSearchString,
                                   MessageKeys::recipientSearchString);
        argumentFormats = {QStringLiteral("%@"), QStringLiteral("%@"), QStringLiteral("%@")};
        break;
    }
    return buildPredicateForSearchString(searchString, searchFormat, argumentFormats, format, arguments);
}

// ---- ConversationFetchController

ConversationFetchController::ConversationFetchController(const QString& cacheName,
                                                         std::shared_ptr<TKExchangeAccount> account,
                                                         std::shared_ptr<Folder> folder,
                                                         ItemsViewPtr itemsView,
                                                         store::ManagedObjectContextPtr context)
    : MessageFetchController(cacheName, ManagedObjectConversation::entityName(),
                             conversationSortDescriptors(), std::move(itemsView), std::move(context)) {
    setFolder(std::move(folder));
    setAccount(std::move(account));
}

std::vector<store::SortDescriptor> ConversationFetchController::conversationSortDescriptors() {
    return {
        store::SortDescriptor{ConversationKeys::newestMessageDate, false, store::SortComparator::Compare}};
}

QString ConversationFetchController::vipContactPredicateString() {
    return fnd::format(u"ANY %@ == %%@", ConversationLinks::vipContacts);
}

QString ConversationFetchController::allVipContactsPredicateString() {
    return fnd::format(u"ANY %@ != nil", ConversationLinks::vipContacts);
}

bool ConversationFetchController::listsMessages() const {
    return const_cast<ConversationFetchController*>(this)->fetchRequest().entityName ==
           MessageItem::entityName();
}

void ConversationFetchController::setSearchString(const QString& searchString) {
    MessageFetchController::setSearchString(searchString);
    auto& request = fetchRequest();
    if (!this->searchString().isEmpty()) {
        if (request.entityName != MessageItem::entityName()) {
            request.entityName = MessageItem::entityName();
            request.sortDescriptors = messageSortDescriptors();
            setNeedNewPredicate(true);
        }
    } else if (request.entityName != ManagedObjectConversation::entityName()) {
        request.entityName = ManagedObjectConversation::entityName();
        request.sortDescriptors = conversationSortDescriptors();
        setNeedNewPredicate(true);
    }
}

std::optional<std::vector<store::SortDescriptor>> ConversationFetchController::sortArray() {
    return listsMessages() ? messageSortDescriptors() : conversationSortDescriptors();
}

std::optional<store::Predicate> ConversationFetchController::searchPredicate() {
    if (listsMessages())
        return MessageFetchController::searchPredicate();
    QString format = fnd::format(u"%@=%%@", ConversationLinks::folder);
    QVariantList arguments{objectArgument(folder_)};
    if (readState_)
        format += fnd::format(u" AND (ANY %@.%@ == %@)", ConversationLinks::messages, MessageKeys::isRead,
                              yesOrNo(*readState_));
    if (flaggedState_) // whatever its value: conversations holding a flagged message
        format +=
            fnd::format(u" AND (ANY %@.%@ == YES)", ConversationLinks::messages, MessageKeys::isFlagged);
    if (vipContact_) {
        format += fnd::format(u"%@(%@)", kAnd, vipContactPredicateString());
        arguments << objectArgument(vipContact_);
    }
    if (allVipContacts_.value_or(false))
        format += fnd::format(u"%@(%@)", kAnd, allVipContactsPredicateString());
    const QString searchFormat = fnd::format(u"(ANY %@.%@ contains[cd] %%@ OR ANY %@.%@ contains [cd] %%@)",
                                             ConversationLinks::messages, MessageKeys::subject,
                                             ConversationLinks::messages, MessageKeys::fromSearchString);
    return buildPredicateForSplitSearchString(
        searchString(), searchFormat, {QStringLiteral("%@"), QStringLiteral("%@")}, format, arguments);
}

QString ConversationFetchController::serverIdForObject(const store::ManagedObjectPtr& object) const {
    if (const auto conversation = std::dynamic_pointer_cast<ManagedObjectConversation>(object))
        return conversation->conversationId();
    return MessageFetchController::serverIdForObject(object);
}

// ---- MessageSearchResultFetchController

MessageSearchResultFetchController::MessageSearchResultFetchController(const QString& cacheName,
                                                                       const QString& accountId,
                                                                       ItemsViewPtr itemsView,
                                                                       store::ManagedObjectContextPtr context)
    : FetchResultsControllerAndDelegate(
          cacheName, std::move(itemsView), MessageItemSearchResult::entityName(),
          MessageFetchController::messageSortDescriptors(), QString(), 0, std::move(context))
    , accountId_(accountId) {}

std::optional<std::vector<store::SortDescriptor>> MessageSearchResultFetchController::sortArray() {
    return MessageFetchController::messageSortDescriptors();
}

std::optional<store::Predicate> MessageSearchResultFetchController::searchPredicate() {
    const QString uid = searchString();
    return predicateFromFormat(QStringLiteral("%K=%@"), {_MessageItemSearchResultAttributes::searchUID,
                                                         uid.isNull() ? QVariant() : QVariant(uid)});
}

QString MessageSearchResultFetchController::serverIdForObject(const store::ManagedObjectPtr& object) const {
    const auto result = std::dynamic_pointer_cast<MessageItemSearchResult>(object);
    return result ? result->longID() : QString();
}

// ---- FileAttachmentFetchController

FileAttachmentFetchController::FileAttachmentFetchController(const QString& cacheName,
                                                             std::shared_ptr<TKExchangeAccount> account,
                                                             ItemsViewPtr itemsView,
                                                             store::ManagedObjectContextPtr context)
    : FetchResultsControllerAndDelegate(cacheName, std::move(itemsView), FileAttachment::entityName(),
                                        sortDescriptorsForKey(QString(), false), QString(), 0,
                                        std::move(context)) {
    setNeedNewPredicate(true);
    setNeedNewSortDescriptor(true);
    if (account) {
        ascending_ = account->fileAttachmentsSortOrderAscendingValue();
        sortKey_ = account->fileAttachmentSortKey();
    }
    searchQualifier_ = SearchFileNameSubjectAndSender;
    account_ = std::move(account);
}

void FileAttachmentFetchController::setSearchQualifier(quint64 searchQualifier) {
    if (searchQualifier != searchQualifier_)
        setNeedNewPredicate(true);
    searchQualifier_ = searchQualifier;
}

void FileAttachmentFetchController::setOfflineState(std::optional<bool> offlineState) {
    if (booleanFilterChanged(offlineState_, offlineState))
        setNeedNewPredicate(true);
    offlineState_ = offlineState;
}

void FileAttachmentFetchController::setAscending(bool ascending) {
    if (ascending != ascending_)
        setNeedNewSortDescriptor(true);
    ascending_ = ascending;
}

void FileAttachmentFetchController::setSortKey(const QString& sortKey) {
    if (sortKey.isNull() != sortKey_.isNull() || sortKey != sortKey_)
        setNeedNewSortDescriptor(true);
    sortKey_ = sortKey;
}

std::vector<store::SortDescriptor>
FileAttachmentFetchController::sortDescriptorsForKey(const QString& sortKey, bool ascending) {
    const QString key = sortKey.isEmpty() ? AttachmentKeys::dateTimeReceived : sortKey;
    const store::SortDescriptor byReference{AttachmentKeys::fileReference, true,
                                            store::SortComparator::Compare};
    if (key == AttachmentKeys::displayName)
        return {store::SortDescriptor{key, ascending, store::SortComparator::LocalizedStandardCompare},
                byReference};
    return {store::SortDescriptor{key, ascending, store::SortComparator::Compare},
            store::SortDescriptor{AttachmentKeys::displayName, true,
                                  store::SortComparator::LocalizedStandardCompare},
            byReference};
}

std::optional<std::vector<store::SortDescriptor>> FileAttachmentFetchController::sortArray() {
    return sortDescriptorsForKey(sortKey_, ascending_);
}

std::optional<store::Predicate> FileAttachmentFetchController::searchPredicate() {
    return searchPredicateWithSearchString(searchString(), offlineState_, searchQualifier_, QString(), {},
                                           account_);
}

std::optional<store::Predicate> FileAttachmentFetchController::searchPredicateWithSearchString(
    const QString& searchString, std::optional<bool> offlineState, quint64 searchQualifier,
    const QString& predicateHeader, const QVariantList& predicateArray,
    const std::shared_ptr<TKExchangeAccount>& account) {
    QString format = predicateHeader.isEmpty() ? QString() : predicateHeader + kAnd;
    QVariantList arguments = predicateHeader.isEmpty() ? QVariantList() : predicateArray;
    format += fnd::format(u"%@=%%@", AttachmentLinks::exchangeAccount);
    arguments << objectArgument(account);
    for (const QString& key : {AttachmentKeys::isInline, AttachmentKeys::generatedFromEMLFile,
                               AttachmentKeys::isCreatedFromSearchResult})
        format += fnd::format(u" AND (%@ == NO)", key);
    // Attachments of mail waiting in the outbox are left out.
    format += fnd::format(u" AND (%@.%@ == nil )", AttachmentLinks::inverseMessageItem,
                          MessageLinks::inverseOutboxItem);
    if (offlineState) {
        format +=
            fnd::format(u"%@(%@ == %@)", kAnd, AttachmentKeys::isMarkedForOffline, yesOrNo(*offlineState));
    } else {
        // Only attachments of messages in folders other than Drafts (3) and Deleted Items (4).
        format += fnd::format(u"AND ((%@ != nil) AND (NOT (%@.%@.%@ IN %%@)))",
                              AttachmentLinks::inverseMessageItem, AttachmentLinks::inverseMessageItem,
                              MessageLinks::parentFolder, _FolderAttributes::folderType);
        arguments << QVariant(QVariantList{qlonglong(3), qlonglong(4)});
    }
    auto pair = [](const QString& key) {
        return fnd::format(u"((%@ beginswith[cd] %%@) OR (%@ contains[cd] %%@))", key, key);
    };
    QString searchFormat;
    QStringList argumentFormats{QStringLiteral("%@"), QStringLiteral("%@")};
    switch (searchQualifier) {
    case SearchFileName:
        searchFormat = pair(AttachmentKeys::displayName);
        break;
    case SearchSender:
        searchFormat = pair(AttachmentKeys::senderSearchString);
        break;
    case SearchSubject:
        searchFormat = pair(AttachmentKeys::subject);
        break;
    default:
        searchFormat = fnd::format(
            u"((%@ beginswith[cd] %%@) OR (%@ contains[cd] %%@) OR (%@ beginswith[cd] %%@) OR "
            u"(%@ contains[cd] %%@) OR (%@ beginswith[cd] %%@) OR (%@ contains[cd] %%@))",
            AttachmentKeys::displayName, AttachmentKeys::displayName, AttachmentKeys::subject,
            AttachmentKeys::subject, AttachmentKeys::senderSearchString, AttachmentKeys::senderSearchString);
        argumentFormats = QStringList(6, QStringLiteral("%@"));
        break;
    }
    return buildPredicateForSearchString(searchString, searchFormat, argumentFormats, format, arguments);
}
