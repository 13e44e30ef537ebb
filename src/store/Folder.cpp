/*
 * Finds, creates, updates and lists an account's folders in the managed object store, and counts
 * or purges their contents. Finders combine the account with a folder id, type or content type.
 * FolderSync entries go through populateWithActiveSyncFolder, which keeps the content type in step
 * with the folder type, since the list queries filter on it. The mail list is one fetch arranged
 * as a tree in memory; building it writes indentations into the folder objects, and the settings
 * export and import read them back to form paths. No method here saves the context, so inserts,
 * changes and deletions wait for the caller's save.
 */
#include "store/Folder.h"

#include "activesync/commands/FolderSyncResponse.h"
#include "calendar/CalendarItem.h"
#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/StringFormat.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "store/_CalendarItem.h"

#include <algorithm>

using namespace store;
using namespace Qt::StringLiterals;

namespace {

using FolderA = _FolderAttributes;
using FolderR = _FolderRelationships;
// Key path through the account relationship, so a query can name the account by its id without
// first fetching the account object.
const QString kAccountIdPath = FolderR::exchangeAccount + u"."_s + _TKExchangeAccountAttributes::accountId;
// ActiveSync gives "0" as the parent id of a folder at the root of the mailbox. The "0" used for
// sync keys below has a separate meaning.
const QString kTopLevelParentId = u"0"_s;
// Folder trees from a server are shallow; deeper chains are taken for loops in bad data.
constexpr int kMaximumFolderDepth = 64;

// A failed fetch comes back as an empty list, so callers cannot tell it from no match. Methods
// that insert when nothing is found call StoreLog::fetch directly instead, because a failure taken
// for "not there" would create a duplicate folder.
Folder::Folders fetchFolders(const ManagedObjectContextPtr& context, const Predicate& predicate,
                             std::vector<SortDescriptor> sort = {}) {
    auto request = FetchRequest::withEntityName(Folder::entityName());
    request.predicate = predicate;
    request.sortDescriptors = std::move(sort);
    request.includesSubentities = false;
    return StoreLog::fetch<Folder>(context, request).value_or(Folder::Folders());
}

bool contains(const Folder::Folders& folders, const FolderPtr& folder) {
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

} // namespace

// Maps an ActiveSync folder type to the coarser content type stored beside it. Generic
// user-created folders count as mail, so they reach the mail list; a type not named here becomes
// FolderContentTypeOther. Whoever sets the folder type must set this value too, or the
// content-type queries will miss or misplace the folder.
qint32 Folder::contentTypeForFolderType(qint64 folderType) {
    switch (folderType) {
    case FolderTypeUserCreatedGeneric:
    case FolderTypeInbox:
    case FolderTypeDrafts:
    case FolderTypeDeletedItems:
    case FolderTypeSentItems:
    case FolderTypeOutbox:
    case FolderTypeUserCreatedMail:
        return FolderContentTypeMail;
    case FolderTypeTasks:
    case FolderTypeUserCreatedTasks:
        return FolderContentTypeTasks;
    case FolderTypeCalendar:
    case FolderTypeUserCreatedCalendar:
        return FolderContentTypeCalendar;
    case FolderTypeContacts:
    case FolderTypeUserCreatedContacts:
        return FolderContentTypeContacts;
    case FolderTypeNotes:
    case FolderTypeUserCreatedNotes:
        return FolderContentTypeNotes;
    case FolderTypeJournal:
    case FolderTypeUserCreatedJournal:
        return FolderContentTypeJournal;
    case FolderTypeRecipientInformationCache:
        return FolderContentTypeRecipientInformationCache;
    default:
        return FolderContentTypeOther;
    }
}

// ---- Finders ----

FolderPtr Folder::findExistingFolderWithId(const QString& folderId, const QString& accountId,
                                           const ManagedObjectContextPtr& context) {
    const auto folders = existingFoldersWithIds(QStringList{folderId}, accountId, context);
    return folders.empty() ? nullptr : folders.front();
}

// One fetch covers all the ids. Ids without a folder are simply absent and the order is not set,
// so match results by folderId and not by position. An empty id list returns without a fetch.
Folder::Folders Folder::existingFoldersWithIds(const QStringList& folderIds, const QString& accountId,
                                               const ManagedObjectContextPtr& context) {
    if (folderIds.isEmpty())
        return {};
    return fetchFolders(context, key(FolderA::folderId).in(folderIds) && key(kAccountIdPath) == accountId);
}

// Looks in the account's own context, unlike the overload that takes an account id and a context.
// Null when the account is null, nothing matches or the fetch fails.
FolderPtr Folder::findExistingFolderWithId(const QString& folderId,
                                           const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return nullptr;
    const auto folders =
        fetchFolders(account->managedObjectContext(),
                     key(FolderA::folderId) == folderId && key(FolderR::exchangeAccount) == account);
    return folders.empty() ? nullptr : folders.front();
}

// Returns the stored folder unchanged, or inserts one holding just its id, sync key and account;
// name, parent and types are left to the caller. Null means that the fetch failed, the account is
// unknown or the insert failed.
FolderPtr Folder::findOrCreateWithFolderId(const QString& folderId, const QString& accountId,
                                           const ManagedObjectContextPtr& context) {
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(FolderA::folderId) == folderId && key(kAccountIdPath) == accountId;
    const auto folders = StoreLog::fetch<Folder>(context, request);
    if (!folders)
        return nullptr;
    if (!folders->empty())
        return folders->front();
    // The account is looked up before the insert, so an unknown account id leaves no ownerless
    // folder in the context.
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    if (!account) {
        TVN_LOG(TVNLOG_ERROR, u"Unable to find account object for accountId=%@", accountId);
        return nullptr;
    }
    auto folder = insertInManagedObjectContext(context);
    if (!folder)
        return nullptr;
    folder->setFolderId(folderId);
    // In ActiveSync a sync key of "0" asks for a folder's initial sync, so a new folder starts
    // there.
    folder->setFolderSyncKey(u"0"_s);
    folder->setExchangeAccount(account);
    return folder;
}

// The lookup behind the finders for built-in folders below. The fetch has no sort, so if several
// folders share the type, which one is returned is not defined.
FolderPtr Folder::getFolderForAccountId(const QString& accountId, qint32 folderType,
                                        const ManagedObjectContextPtr& context) {
    const auto folders =
        fetchFolders(context, key(FolderA::folderType) == folderType && key(kAccountIdPath) == accountId);
    return folders.empty() ? nullptr : folders.front();
}

FolderPtr Folder::inboxForAccountId(const QString& accountId, const ManagedObjectContextPtr& context) {
    return getFolderForAccountId(accountId, FolderTypeInbox, context);
}

FolderPtr Folder::draftsFolderForAccountId(const QString& accountId, const ManagedObjectContextPtr& context) {
    return getFolderForAccountId(accountId, FolderTypeDrafts, context);
}

FolderPtr Folder::deletedItemsFolderForAccountId(const QString& accountId,
                                                 const ManagedObjectContextPtr& context) {
    return getFolderForAccountId(accountId, FolderTypeDeletedItems, context);
}

FolderPtr Folder::outboxFolderForAccountId(const QString& accountId, const ManagedObjectContextPtr& context) {
    return getFolderForAccountId(accountId, FolderTypeOutbox, context);
}

FolderPtr Folder::calendarForAccountId(const QString& accountId, const ManagedObjectContextPtr& context) {
    return getFolderForAccountId(accountId, FolderTypeCalendar, context);
}

FolderPtr Folder::defaultCalendarFolderForAccount(const QString& accountId,
                                                  const ManagedObjectContextPtr& context) {
    return getFolderForAccountId(accountId, FolderTypeCalendar, context);
}

FolderPtr Folder::defaultContactsForAccount(const QString& accountId,
                                            const ManagedObjectContextPtr& context) {
    return getFolderForAccountId(accountId, FolderTypeContacts, context);
}

// The account is read from TKUserManager at the time of the call, so the result can change after
// another account logs on.
FolderPtr
Folder::calendarFolderForCurrentAccountInManagedObjectContext(const ManagedObjectContextPtr& context) {
    return calendarForAccountId(TKUserManager::sharedInstance().loggedOnAccountId(), context);
}

Folder::Folders Folder::getFoldersUsingBackgroundSyncForAccountId(const QString& accountId,
                                                                  const ManagedObjectContextPtr& context) {
    return fetchFolders(context,
                        key(FolderA::isUsingBackgroundSync) == true && key(kAccountIdPath) == accountId);
}

// The sort applies to the stored displayName attribute, not to the localized name that
// displayName() returns for built-in folders. The order of siblings in the mail-folder tree comes
// from here, as the later steps keep the order of this list.
Folder::Folders Folder::allMailFoldersForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                 const ManagedObjectContextPtr& context) {
    if (!account)
        return {};
    return fetchFolders(context,
                        key(FolderA::folderContentType) == qint32(FolderContentTypeMail) &&
                            key(FolderR::exchangeAccount) == account,
                        {{FolderA::displayName, true, SortComparator::LocalizedCaseInsensitiveCompare}});
}

Folder::Folders Folder::unsortedFoldersForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                  qint32 contentType) {
    if (!account)
        return {};
    return fetchFolders(account->managedObjectContext(), key(FolderA::folderContentType) == contentType &&
                                                             key(FolderR::exchangeAccount) == account);
}

Folder::Folders Folder::unsortedCalendarFoldersForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    return unsortedFoldersForAccount(account, FolderContentTypeCalendar);
}

// The value returned is the folder's content type (FolderContentType...), not its folder type. An
// unknown folder gives FolderContentTypeOther, the same as a known folder with that content type.
qint32 Folder::folderTypeForFolderId(const QString& folderId, const QString& accountId,
                                     const ManagedObjectContextPtr& context) {
    const auto folder = findExistingFolderWithId(folderId, accountId, context);
    return folder ? folder->folderContentTypeValue() : qint32(FolderContentTypeOther);
}

// ---- In memory ----

FolderPtr Folder::getFolderOfType(qint32 folderType, const Folders& folders) {
    for (const auto& folder : folders) {
        if (folder && folder->folderTypeValue() == folderType)
            return folder;
    }
    return nullptr;
}

// Finds direct children only and keeps the order of the given list. Deeper levels come from the
// recursion in addFolderAndAllSubfolders.
Folder::Folders Folder::getFoldersWithParentFolderId(const QString& parentFolderId, const Folders& folders) {
    Folders children;
    for (const auto& folder : folders) {
        if (folder && folder->parentFolderId() == parentFolderId)
            children.push_back(folder);
    }
    return children;
}

// A folder must match both the type and the parent to be removed, so one of the same type
// elsewhere in the tree stays. Null entries stay as well.
void Folder::removeFoldersFromArray(Folders& folders, qint32 folderType, const QString& parentFolderId) {
    std::erase_if(folders, [&](const FolderPtr& folder) {
        return folder && folder->folderTypeValue() == folderType &&
               folder->parentFolderId() == parentFolderId;
    });
}

// ---- The mail-folder list ----

Folder::Folders Folder::getSortedMailFoldersForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                       const ManagedObjectContextPtr& context,
                                                       bool includeDrafts, bool includeTrash,
                                                       bool includeOutbox) {
    // The whole tree is built from this one fetch; the steps below search it in memory. A null
    // account gives no candidates and so an empty result.
    const Folders candidates = allMailFoldersForAccount(account, context);
    const QString accountId = account ? account->accountId() : QString();
    Folders result;
    const auto addTree = [&](qint32 type) {
        if (const auto folder = getFolderOfType(type, candidates))
            addFolderAndAllSubfolders(folder, accountId, 0, result, candidates, FolderContentTypeMail);
    };
    // The order of these calls is the order of the list: Inbox, Drafts, Sent Items, Outbox,
    // Deleted Items, then the user's own top-level folders by name. Each tree is added whole
    // before the next begins.
    addTree(FolderTypeInbox);
    if (includeDrafts)
        addTree(FolderTypeDrafts);
    addTree(FolderTypeSentItems);
    if (includeOutbox) {
        // The Outbox is added on its own, without subfolders, and its indentation is not touched.
        if (const auto outbox = getFolderOfType(FolderTypeOutbox, candidates))
            result.push_back(outbox);
    }
    if (includeTrash)
        addTree(FolderTypeDeletedItems);
    // Only user-created types are taken here, so a Drafts, Outbox or Deleted Items folder that the
    // flags left out does not return through this loop. Folders below the top level are skipped
    // because their parent's tree brings them in.
    for (const auto& folder : candidates) {
        if (folder->parentFolderId() != kTopLevelParentId || contains(result, folder))
            continue;
        const qint32 type = folder->folderTypeValue();
        if (type == FolderTypeUserCreatedGeneric || type == FolderTypeUserCreatedMail)
            addFolderAndAllSubfolders(folder, accountId, 0, result, candidates, FolderContentTypeMail);
    }
    return result;
}

// Adds the folder, then its children, depth first, so each subtree directly follows its root. With
// Inbox holding Work, and Work holding Plans, the result is Inbox at 0, Work at 1 and Plans at 2.
// A folder of another content type is not added, but its children are still visited, one level
// deeper.
void Folder::addFolderAndAllSubfolders(const FolderPtr& folder, const QString& accountId, qint64 indentation,
                                       Folders& result, const Folders& allFolders, qint32 folderContentType) {
    // Depth 64 is still accepted and 65 ends the branch, which stops the recursion when parent ids
    // form a loop.
    if (!folder || indentation > kMaximumFolderDepth)
        return;
    if (folder->folderContentTypeValue() == folderContentType) {
        // This changes the managed object itself, not a copy made for the list. walkFolderPaths
        // relies on the value being fresh from the same listing.
        folder->setIndentationValue(indentation);
        result.push_back(folder);
    }
    for (const auto& child : getFoldersWithParentFolderId(folder->folderId(), allFolders)) {
        // A folder that names itself as parent would otherwise be added again at each level down
        // to the depth limit.
        if (child != folder)
            addFolderAndAllSubfolders(child, accountId, indentation + 1, result, allFolders,
                                      folderContentType);
    }
}

// ---- FolderSync ----

FolderPtr
Folder::createFolderFromActiveSyncFolderAddCommand(const EasFolder& entry,
                                                   const std::shared_ptr<TKExchangeAccount>& account,
                                                   const ManagedObjectContextPtr& context) {
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(FolderA::folderId) == entry.serverId && key(FolderR::exchangeAccount) == account;
    const auto folders = StoreLog::fetch<Folder>(context, request);
    // A failed fetch ends here, because inserting without knowing whether the folder exists could
    // duplicate it.
    if (!folders)
        return nullptr;
    FolderPtr folder = folders->empty() ? insertInManagedObjectContext(context) : folders->front();
    if (!folder)
        return nullptr;
    const bool existed = !folders->empty();
    folder->populateWithActiveSyncFolder(entry);
    // A folder that was already stored keeps its sync key; resetting it to "0" would start its
    // sync from the beginning.
    if (!existed)
        folder->setFolderSyncKey(u"0"_s);
    folder->setExchangeAccount(account);
    // Background sync is decided by the type alone and written for existing folders too: on for
    // Inbox, Calendar and Contacts, off for the others, whatever the flag was before.
    const bool background =
        entry.type == FolderTypeInbox || entry.type == FolderTypeCalendar || entry.type == FolderTypeContacts;
    folder->setIsUsingBackgroundSyncValue(background);
    return folder;
}

// Changes only what the entry carries; the sync key, account and background-sync flag stay as they
// are. An unknown id is logged and returns null, and no folder is created for it.
FolderPtr Folder::updateFolderFromActiveSyncFolder(const EasFolder& entry, const QString& accountId,
                                                   const ManagedObjectContextPtr& context) {
    const auto folder = findExistingFolderWithId(entry.serverId, accountId, context);
    if (!folder) {
        TVN_LOG(TVNLOG_WARNING, u"Unable to find folder ID for existing folder with id=%@", entry.serverId);
        return nullptr;
    }
    folder->populateWithActiveSyncFolder(entry);
    return folder;
}

// Empty strings mean "not given" and keep the stored value: an entry with a new displayName and an
// empty parentId renames the folder and leaves it where it is. The type has no such test and is
// always written, with the content type derived from it.
void Folder::populateWithActiveSyncFolder(const EasFolder& entry) {
    if (!entry.serverId.isEmpty())
        setFolderId(entry.serverId);
    if (!entry.parentId.isEmpty())
        setParentFolderId(entry.parentId);
    if (!entry.displayName.isEmpty())
        setDisplayName(entry.displayName);
    setFolderTypeValue(static_cast<qint32>(entry.type));
    setFolderContentTypeValue(contentTypeForFolderType(entry.type));
}

void Folder::deleteFolder(const QString& folderId, const QString& accountId,
                          const ManagedObjectContextPtr& context) {
    if (const auto folder = findExistingFolderWithId(folderId, accountId, context))
        context->deleteObject(folder);
}

// If the account already has a folder with this id, that folder is reused and its parent, name,
// types and sync key are overwritten. The syncKey argument also replaces the "0" that
// findOrCreateWithFolderId gives a new folder.
FolderPtr Folder::createFolderWithDisplayName(const QString& displayName, const QString& folderId,
                                              const QString& parentId, qint32 folderType,
                                              const QString& syncKey,
                                              const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return nullptr;
    auto folder = findOrCreateWithFolderId(folderId, account->accountId(), account->managedObjectContext());
    if (!folder)
        return nullptr;
    folder->setParentFolderId(parentId);
    folder->setExchangeAccount(account);
    folder->setDisplayName(displayName);
    folder->setFolderTypeValue(folderType);
    folder->setFolderContentTypeValue(contentTypeForFolderType(folderType));
    folder->setFolderSyncKey(syncKey);
    return folder;
}

namespace {
// The folder id is a fresh UUID, so the lookup inside createFolderWithDisplayName finds nothing
// and each call makes another folder. Callers must first make sure that the account has no folder
// of this type.
FolderPtr createClientSideFolder(const std::shared_ptr<TKExchangeAccount>& account, const QString& nameKey,
                                 qint32 folderType, const char16_t* failure) {
    const QString name = fnd::localized(nameKey);
    auto folder = Folder::createFolderWithDisplayName(name, fnd::createUuidString(), kTopLevelParentId,
                                                      folderType, u"0"_s, account);
    if (!folder) {
        TVN_LOG(TVNLOG_ERROR, failure);
        return nullptr;
    }
    // Marks the folder as local, since its id was made here and is unknown to the server.
    folder->setFolderExistsOnServerValue(false);
    return folder;
}
} // namespace

FolderPtr Folder::createClientSideDraftsFolderForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    return createClientSideFolder(
        account, u"Drafts"_s, FolderTypeDrafts,
        u"Failed to create drafts folder after no drafts folder was found during FolderSync");
}

FolderPtr Folder::createClientSideOutboxFolderForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    return createClientSideFolder(
        account, u"Outbox"_s, FolderTypeOutbox,
        u"Failed to create outbox folder after no outbox folder was found during FolderSync");
}

// ---- Instance ----

QString Folder::displayName() const {
    // The names must stay in the numeric order of the folder types from FolderTypeInbox to
    // FolderTypeJournal, as the type minus FolderTypeInbox is the index. A Calendar folder is six
    // above Inbox and so reads names.at(6), "Calendar". For these types the stored name is
    // ignored; other types return it.
    static const QStringList names = {u"Inbox"_s,  u"Drafts"_s, u"Deleted Items"_s, u"Sent Items"_s,
                                      u"Outbox"_s, u"Tasks"_s,  u"Calendar"_s,      u"Contacts"_s,
                                      u"Notes"_s,  u"Journal"_s};
    const qint32 type = folderTypeValue();
    if (type >= FolderTypeInbox && type <= FolderTypeJournal)
        return fnd::localized(names.at(type - FolderTypeInbox));
    return _Folder::displayName();
}

QString Folder::descriptionForLogging() const {
    return fnd::format(u"folderId=%@, type:%d UsingBackgroundSyncValue=%d", folderId(), folderTypeValue(),
                       isUsingBackgroundSyncValue() ? 1 : 0);
}

// Tests the folder type and is narrower than FolderContentTypeMail: Drafts, Deleted Items and
// generic user-created folders return false although they appear in mail lists.
bool Folder::isEmailFolder() const {
    const qint32 type = folderTypeValue();
    return type == FolderTypeInbox || type == FolderTypeSentItems || type == FolderTypeOutbox ||
           type == FolderTypeUserCreatedMail;
}

bool Folder::isCalendarFolder() const {
    const qint32 type = folderTypeValue();
    return type == FolderTypeCalendar || type == FolderTypeUserCreatedCalendar;
}

bool Folder::isContactsFolder() const {
    const qint32 type = folderTypeValue();
    return type == FolderTypeContacts || type == FolderTypeUserCreatedContacts;
}

// Climbs from the folder to the top level, putting each name in front: Plans under Work under
// Inbox gives "Inbox/Work/Plans". Each step up is a fetch. A missing parent, or a chain longer
// than the depth limit, gives an empty string and not a partial path.
QString Folder::recursivePath(const FolderPtr& folder) {
    if (!folder)
        return QString();
    const auto context = folder->managedObjectContext();
    const QString accountId = folder->exchangeAccount() ? folder->exchangeAccount()->accountId() : QString();
    QStringList components;
    FolderPtr current = folder;
    for (int depth = 0; depth <= kMaximumFolderDepth; ++depth) {
        components.prepend(current->displayName());
        if (current->parentFolderId() == kTopLevelParentId)
            return components.join(u'/');
        // Tested after the top-level check, so a top-level folder still yields its name when it
        // has no context.
        if (!context)
            return QString();
        current = findExistingFolderWithId(current->parentFolderId(), accountId, context);
        if (!current)
            return QString();
    }
    return QString();
}

// The path of the parent, without this folder's own name: "Inbox/Work" for Plans. Empty for a
// top-level folder, and also when the parent cannot be found.
QString Folder::folderPath() const {
    if (parentFolderId() == kTopLevelParentId)
        return QString();
    const auto context = managedObjectContext();
    if (!context)
        return QString();
    const QString accountId = exchangeAccount() ? exchangeAccount()->accountId() : QString();
    return recursivePath(findExistingFolderWithId(parentFolderId(), accountId, context));
}

// No value stands for zero as well as for a failed count, so a caller cannot tell the two apart.
std::optional<qint64> Folder::unreadCountAsNumber() const {
    auto request = FetchRequest::withEntityName(_MessageItem::entityName());
    request.includesSubentities = false;
    request.predicate =
        key(_MessageItemAttributes::isRead) == false &&
        key(_MessageItemRelationships::parentFolder + u"."_s + FolderA::folderId) == folderId() &&
        key(_MessageItemRelationships::exchangeAccount) == exchangeAccount();
    const auto count = StoreLog::count(managedObjectContext(), request);
    return count && *count > 0 ? count : std::nullopt;
}

std::optional<qint64> Folder::flaggedCountAsNumber() const {
    const auto count = messageCountWithFlaggedState(true, std::nullopt);
    return count && *count > 0 ? count : std::nullopt;
}

// An argument without a value means "either state": (true, nullopt) counts flagged messages, read
// or unread. Here a count of zero is returned as 0, and no value means that there is no context or
// that the count failed; the two methods above turn 0 into no value.
std::optional<qint64> Folder::messageCountWithFlaggedState(std::optional<bool> flagged,
                                                           std::optional<bool> read) const {
    // Without a filter the size of the relationship is the answer, and no count request is sent.
    if (!flagged && !read)
        return static_cast<qint64>(inverseMessageItem().size());
    auto request = FetchRequest::withEntityName(_MessageItem::entityName());
    request.includesSubentities = false;
    Predicate predicate = key(_MessageItemRelationships::parentFolder) == objectID();
    if (flagged)
        predicate = predicate && key(_MessageItemAttributes::isFlagged) == *flagged;
    if (read)
        predicate = predicate && key(_MessageItemAttributes::isRead) == *read;
    request.predicate = predicate;
    const auto context = managedObjectContext();
    if (!context)
        return std::nullopt;
    auto result = context->countForFetchRequest(request);
    if (!result) {
        TVN_LOG(TVNLOG_ERROR, u"countForFetchRequest failed with error.domain=%@ and error.code=%ld",
                result.error().domain(), result.error().code());
        return std::nullopt;
    }
    return *result;
}

// Deletes the folder's contents and keeps the folder with its sync key. A folder for which none of
// the three type tests holds, such as Tasks or Notes, is left as it is.
void Folder::purgeAllSyncedContent() {
    const auto context = managedObjectContext();
    if (!context)
        return;
    if (isContactsFolder()) {
        for (const auto& contact : inverseContacts())
            context->deleteObject(contact);
    } else if (isEmailFolder()) {
        for (const auto& message : inverseMessageItem()) {
            // Messages marked as client-only content are kept, because they do not come from the
            // server and a new sync would not bring them back.
            if (!message->isClientOnlyContentValue())
                context->deleteObject(message);
        }
    } else if (isCalendarFolder()) {
        for (const auto& item : inverseCalendarItem())
            context->deleteObject(item);
    }
}

void Folder::prepareForDeletion() {
    // Set before the base class runs, so code reached from there already sees the folder as being
    // deleted.
    setIsBeingDeletedValue(true);
    _Folder::prepareForDeletion();
}

// ---- Settings export and import ----

namespace {
// Walks the sorted list the way the settings export writes it: a path grows by the previous folder's
// name when the indentation rises by one and shrinks when it falls by one; other jumps leave it.
template <typename Visit>
void walkFolderPaths(const std::shared_ptr<TKExchangeAccount>& account, Visit visit) {
    if (!account)
        return;
    // Drafts and Outbox are left out and Deleted Items is included. This call also sets the
    // indentations read below.
    const auto folders =
        Folder::getSortedMailFoldersForAccount(account, account->managedObjectContext(), false, true, false);
    QStringList path;
    qint64 depth = 0;
    FolderPtr previous;
    for (const auto& folder : folders) {
        const qint64 indentation = folder->indentationValue();
        // For Inbox (0), Work (1), Plans (1) and Sent Items (0), the rise to 1 appends "Inbox",
        // Plans leaves the path alone and the fall to 0 removes it. The paths are "Inbox",
        // "Inbox/Work", "Inbox/Plans" and "Sent Items".
        if (indentation == depth + 1 && previous) {
            path.append(previous->displayName());
            ++depth;
        } else if (indentation == depth - 1 && !path.isEmpty()) {
            path.removeLast();
            --depth;
        }
        // The folder's own name is joined to a copy, so path still holds only its parents at the
        // next turn. Built-in folders appear under their localized names.
        visit(folder, (QStringList(path) << folder->displayName()).join(u'/'));
        previous = folder;
    }
}
} // namespace

QStringList
Folder::folderPathsWithAutoRefreshOnForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    QStringList paths;
    walkFolderPaths(account, [&](const FolderPtr& folder, const QString& path) {
        if (folder->isUsingBackgroundSyncValue())
            paths << path;
    });
    return paths;
}

QStringList Folder::folderPathsForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    QStringList paths;
    walkFolderPaths(account, [&](const FolderPtr&, const QString& path) { paths << path; });
    return paths;
}

// Import counterpart of folderPathsWithAutoRefreshOnForAccount. Both must use the same walk, since
// a path matches only if the whole string is equal, case included. The flag is only ever turned
// on: folders not in the list keep their setting, and paths without a folder are ignored.
void Folder::setFolderRefreshOnForFoldersFromFolderPathArray(
    const QStringList& paths, const std::shared_ptr<TKExchangeAccount>& account) {
    walkFolderPaths(account, [&](const FolderPtr& folder, const QString& path) {
        if (paths.contains(path))
            folder->setIsUsingBackgroundSyncValue(true);
    });
}
