// Sync requests and replies: one request per folder with its key, filter, window and as many client
// changes as the request's budget allows; then the reply walked folder by folder, each collection
// handed to the writer for its content class, new sync keys stored, and failure statuses acted on.
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/ascontroller/DeferredReminderScheduling.h"
#include "activesync/ascontroller/EmailFolderChangeBuilder.h"
#include "activesync/ascontroller/EmailSyncResponseHandler.h"
#include "activesync/ascontroller/WBXMLStatusLogger.h"
#include "activesync/commands/EmailSyncRequest.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/ActiveSyncMailboxFolder.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/ManagedObjectDeletedMessage.h"
#include "management/bridge/ZulManager.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The client changes one Sync request may carry in total, shared by its folders rather than
// granted to each. If the first folder takes 150, the second can send 50 and a third none.
constexpr quint64 kSyncChangeBudget = 200;

// These numbers are not free to change: they are compared with what getFolderTopLevelType returns,
// which is why they have gaps.
enum SyncContentClass : qint64 {
    SyncContentClassMail = 0,
    SyncContentClassContacts = 1,
    SyncContentClassCalendar = 4,
};

// The priority of a folder in a request: Inbox 2, contacts and calendar 1, other mail folders 0.
int syncPriorityOfRequest(const SyncRequestProtocol& request) {
    const qint64 type = request.folder().type;
    // The exact folder type is tested before the content class, because by class the Inbox is just
    // another mail folder and would fall to 0.
    if (type == FolderTypeInbox)
        return 2;
    const qint64 topLevel = ActiveSyncMailboxFolder::getFolderTopLevelType(type);
    return topLevel == SyncContentClassContacts || topLevel == SyncContentClassCalendar ? 1 : 0;
}

void logSaveFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
            error.localizedDescription(), error.domain(), static_cast<long>(error.code()));
}

} // namespace

// The window caps how many items the server puts into one reply for the folder, and a larger
// backlog takes more rounds: 250 waiting mails need at least 3 replies at 100, but 17 at 15. Modes
// other than background get the full 100.
qint64 ASController::syncWindowForMailWithSyncMode(SyncMode mode) {
    return mode == SyncModeBackground ? 15 : 100;
}

// In the background a reply brings at most 2 contacts, so 10 changed contacts take at least 5
// rounds instead of 1.
qint64 ASController::syncWindowForContactsWithSyncMode(SyncMode mode) {
    return mode == SyncModeBackground ? 2 : 100;
}

// Calendar items follow the same rule: 10 changes take at least 4 background rounds of 3, and can
// fit into one round otherwise.
qint64 ASController::syncWindowForCalendarWithSyncMode(SyncMode mode) {
    return mode == SyncModeBackground ? 3 : 100;
}

// Builds the requests in the order of folderIds, and that order decides who gets the change budget
// first. Folders that cannot be synced get no entry, so the map may be smaller than the list.
// moreClientChanges, which may be null, reports that some changes did not fit and another sync is
// needed.
ASController::SyncMap ASController::buildSyncMapForFolderIds(
    const QStringList& folderIds, SyncMode syncMode, const QString& accountId,
    const std::shared_ptr<store::ManagedObjectContext>& context, bool* moreClientChanges) {
    SyncMap map;
    quint64 budget = kSyncChangeBudget;
    bool more = false;
    for (const QString& folderId : folderIds) {
        const auto folder = Folder::findExistingFolderWithId(folderId, accountId, context);
        if (!folder || !folder->folderExistsOnServerValue())
            continue;
        // Starts as false because syncRequestForFolder leaves it untouched for a folder of an
        // unsupported type.
        bool folderHasMore = false;
        const auto request = syncRequestForFolder(folder, syncMode, budget, &folderHasMore);
        // One folder cut short is enough to report more, even if later folders could send
        // everything they had.
        more = more || folderHasMore;
        if (!request)
            continue;
        map[folderId] = request;
        // The subtraction is capped because the budget is unsigned: 60 changes counted against 50
        // left give 0, where plain subtraction would wrap round to a huge number. The loop goes on
        // at 0, and a mail folder then still gets a request, just without room for client changes.
        budget -= std::min(budget, request->clientChangeCount());
    }
    if (moreClientChanges)
        *moreClientChanges = more;
    return map;
}

// Picks the builder and the window by content class. The budget is only passed through: the
// builder does the cutting and the caller deducts what was used. Null means that no request can be
// made, and buildSyncMapForFolderIds then skips the folder.
std::shared_ptr<SyncRequestProtocol> ASController::syncRequestForFolder(const std::shared_ptr<Folder>& folder,
                                                                        SyncMode syncMode,
                                                                        quint64 availableChangeCommands,
                                                                        bool* hasMoreClientChanges) {
    switch (ActiveSyncMailboxFolder::getFolderTopLevelType(folder->folderTypeValue())) {
    case SyncContentClassMail:
        return buildSyncRequestForEmailFolder(folder, syncWindowForMailWithSyncMode(syncMode),
                                              folder->managedObjectContext(), availableChangeCommands,
                                              hasMoreClientChanges);
    case SyncContentClassContacts:
        return ControllerServices::shared()->buildSyncRequestForContactsFolder(
            folder, syncWindowForContactsWithSyncMode(syncMode), availableChangeCommands,
            hasMoreClientChanges);
    case SyncContentClassCalendar:
        return ControllerServices::shared()->buildSyncRequestForCalendarFolder(
            folder, syncWindowForCalendarWithSyncMode(syncMode), availableChangeCommands,
            hasMoreClientChanges);
    default:
        TVN_LOG(TVNLOG_ERROR, u"Invalid content type requested");
        return nullptr;
    }
}

// Gathers the folder's waiting mail changes, cuts them to the budget and joins them with the
// folder's key, filter and window. A folder without an account still gets a request, with an empty
// filter, no truncation size, email format 0 and S/MIME off.
std::shared_ptr<EmailSyncRequest>
ASController::buildSyncRequestForEmailFolder(const std::shared_ptr<Folder>& folder, qint64 windowSize,
                                             const std::shared_ptr<store::ManagedObjectContext>& context,
                                             quint64 availableChangeCommands, bool* hasMoreChanges) {
    const auto account = folder->exchangeAccount();
    SyncRequestFolder description;
    description.serverId = folder->folderId();
    // Key 0 is how ActiveSync asks for a first sync. processSyncResponseForCollection reads an
    // empty stored key in the same way, and the two must agree.
    description.syncKey = folder->folderSyncKey().isEmpty() ? u"0"_s : folder->folderSyncKey();
    description.type = folder->folderTypeValue();
    description.filter = account ? account->emailSyncFilter() : QString();
    description.itemCountWindowSize = windowSize;
    EmailFolderClientChanges changes =
        EmailFolderChangeBuilder::getClientChangesForFolder(folder->folderId(), account, context);
    // Logged before the limit is applied, so the counts cover the changes that are waiting and not
    // just those that will be sent.
    TVN_LOG(
        TVNLOG_INFO,
        u"Building sync request for email folderId=%@, folderType=%@, syncKey=%@, windowSize=%d, filter=%@, "
        u"markAsDeleteCount=%ld, markAsDeleteIds=%@, markAsReadCount=%ld, markAsReadServerIds=%@, "
        u"markAsUnreadCount=%ld,markAsUnreadServerIds=%@, setFlagCount=%ld, setFlagServerIds=%@, "
        u"clearFlagCount=%ld, clearFlagServerIds=%@",
        description.serverId, ActiveSyncMailboxFolder::folderTypeAsString(description.type),
        description.syncKey, static_cast<int>(windowSize), description.filter,
        static_cast<long>(changes.deletedServerIds().size()), changes.deletedServerIds(),
        static_cast<long>(changes.markedAsReadServerIds().size()), changes.markedAsReadServerIds(),
        static_cast<long>(changes.markedAsUnreadServerIds().size()), changes.markedAsUnreadServerIds(),
        static_cast<long>(changes.flagForFollowupServerIds().size()),
        static_cast<long>(changes.flagForFollowupServerIds().size()),
        static_cast<long>(changes.flagClearedServerIds().size()), changes.flagClearedServerIds());
    // Has to come before the request is built, since the request is given the changes in their cut
    // form. The result is true when some did not fit.
    const bool cut = changes.limitChangesToMaximumCount(availableChangeCommands);
    auto request = std::make_shared<EmailSyncRequest>(description, changes);
    request->setTruncationSize(account ? account->syncTruncationSize() : std::nullopt);
    // A missing account counts as allowing HTML, so the format is 1 only when there is an account
    // and it does not allow HTML mail.
    request->setEmailFormat(!account || account->allowsHtmlEmail() ? 0 : 1);
    request->setIrmEnabled(ZulManager::isIRMEnabled());
    request->setSMimeEnabled(account && account->smimeEnabledValue());
    if (cut)
        TVN_LOG(TVNLOG_INFO, u"Email FolderID %@ has more changes to send after this sync",
                description.serverId);
    if (hasMoreChanges)
        *hasMoreChanges = cut;
    return request;
}

// Orders the requests for sending. The sort is stable, so folders of equal priority keep the map's
// own order: priorities 0, 2, 1, 0 come out as 2, 1, 0, 0. The comparison dereferences the
// pointers, so the map must not hold a null request.
std::vector<std::shared_ptr<const SyncRequestProtocol>>
ASController::foldersSortedByPriority(const SyncMap& map) {
    std::vector<std::shared_ptr<const SyncRequestProtocol>> requests;
    for (const auto& [id, request] : map)
        requests.push_back(request);
    std::stable_sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) {
        return syncPriorityOfRequest(*a) > syncPriorityOfRequest(*b);
    });
    return requests;
}

// Works on two levels: a bad global status ends the work at once, otherwise the folders are walked
// one by one and saved one by one. A processed folder counts either as completed or as having more
// to fetch. error is set only for a global failure or a failed save; the bad status of a single
// folder shows in that folder's state and in the lists.
void ASController::processSyncResponse(const SyncResponse& response, const QStringList& folderIds,
                                       const SyncMap& syncMap,
                                       const std::shared_ptr<TKExchangeAccount>& account, bool* moreAvailable,
                                       QStringList* completedFolders, fnd::Error* error,
                                       QStringList* foldersRetried) {
    *moreAvailable = false;
    completedFolders->clear();
    // Both 1 and 0 let the folders be processed. Other values concern the request as a whole, so
    // moreAvailable stays false and completedFolders stays empty.
    if (response.status() != 1 && response.status() != 0) {
        processGlobalSyncFailureWithSyncWbxmlStatus(response.status(), account);
        fnd::setError(
            error,
            ErrorEasErrors::activeSyncUnexpectedWbxmlStatusErrorWithExpectedStatusActualStatusCommandName(
                1, response.status(), u"Sync"_s));
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Received SYNC_COMMAND_STATUS_SUCCESS in syncResponse");
    const QString accountId = account->accountId();
    QStringList moreList;
    for (const QString& folderId : folderIds) {
        // Reminders of the calendar items written below are scheduled once they are saved.
        DeferredReminderScheduling reminders;
        // Filled by the mail branch for this folder and queued only after the save below, so that
        // no prefetch starts for attachments whose records were not stored.
        std::vector<std::shared_ptr<FileAttachment>> attachments;
        const auto collection = response.syncCollectionForFolderId(folderId);
        if (collection) {
            TVN_LOG(TVNLOG_INFO, u"Received syncResponse for folderId %@ with status %ld, description=%@",
                    folderId, static_cast<long>(collection->status),
                    WBXMLStatusLogger::syncStatusStringForStatus(collection->status));
            // A folder may have no entry here because buildSyncMapForFolderIds skipped it. The
            // request is then null, and the branch for its content class decides how to go on.
            const auto found = syncMap.find(folderId);
            bool more = false;
            processSyncResponseForCollection(*collection, found != syncMap.end() ? found->second : nullptr,
                                             account, &attachments, &more, foldersRetried);
            if (more)
                moreList.append(folderId);
            else
                completedFolders->append(folderId);
        } else {
            // A missing collection is a normal answer: a Sync server leaves out folders in which
            // nothing has changed.
            TVN_LOG(TVNLOG_INFO, u"Received no sync response data for folderId=%@, clearing pendingSync flag",
                    folderId);
            completedFolders->append(folderId);
            setPendingSyncFlagOnFolderIds({folderId}, false, accountId, account->managedObjectContext());
        }
        // One save per folder: if it fails, the folders before it are already stored, those after
        // it are not processed, and the return comes before the reminders, notifications and
        // prefetch of this one.
        const fnd::Status saved = account->managedObjectContext()->save();
        if (!saved) {
            logSaveFailure(saved.error());
            fnd::setError(error, saved.error());
            *moreAvailable = !moreList.isEmpty();
            return;
        }
        reminders.flush();
        // Notifications follow the save, so a listener that reads the store finds this folder's
        // items already there.
        if (!moreList.isEmpty())
            NotificationDispatcher::postSyncWindowArrivedForFolders(moreList, accountId);
        if (!completedFolders->isEmpty())
            NotificationDispatcher::postLastSyncWindowArrivedForFolders(*completedFolders, accountId);
        if (!attachments.empty())
            ControllerServices::shared()->queuePrefetchRequestsForFileAttachments(attachments, accountId);
    }
    *moreAvailable = !moreList.isEmpty();
}

// Applies one collection to its folder in the account's context and leaves the save to
// processSyncResponse. moreAvailable becomes true when the folder has to be asked again: after a
// repaired failure, after a first key, or when the server holds more items.
void ASController::processSyncResponseForCollection(
    const SyncCollection& collection, const std::shared_ptr<SyncRequestProtocol>& request,
    const std::shared_ptr<TKExchangeAccount>& account,
    std::vector<std::shared_ptr<FileAttachment>>* fileAttachments, bool* moreAvailable,
    QStringList* foldersRetried) {
    *moreAvailable = false;
    const auto context = account->managedObjectContext();
    const auto folder =
        Folder::findExistingFolderWithId(collection.collectionId, account->accountId(), context);
    // Without a local folder there is nothing to write to. moreAvailable is still false, so the
    // caller counts the folder as completed and does not ask for it again.
    if (!folder)
        return;
    // Unlike the global status, only 1 is success here; a collection with status 0 takes the
    // failure path.
    if (collection.status != 1) {
        TVN_LOG(TVNLOG_ERROR, u"Received Sync response status=%ld, description=%@ for folderId=%@",
                static_cast<long>(collection.status),
                WBXMLStatusLogger::syncStatusStringForStatus(collection.status), collection.collectionId);
        // A folder answered 3 or 12 is asked again once per sync: a server that keeps answering so
        // must not hold a foreground sync for ever.
        const bool retriable = collection.status == 3 || collection.status == 12;
        // A first answer of 3 finds the id absent, resets the folder, adds the id and asks for
        // another round. A second 3, or a 12 after it, ends here with moreAvailable still false.
        // The caller has to pass the same list through the rounds of one sync; without a list
        // there is no limit.
        if (retriable && foldersRetried && foldersRetried->contains(collection.collectionId)) {
            TVN_LOG(TVNLOG_ERROR, u"Folder %@ was answered %ld again in this sync - leaving it pending",
                    collection.collectionId, static_cast<long>(collection.status));
            folder->setHasPendingSyncValue(true);
            return;
        }
        // True means the cause was dealt with and a new request may succeed. Only then is the id
        // remembered and another round asked for.
        if (processFolderSyncFailureWithSyncStatus(collection.status, folder)) {
            if (retriable && foldersRetried)
                foldersRetried->append(collection.collectionId);
            *moreAvailable = true;
        } else {
            folder->setHasPendingSyncValue(true);
        }
        return;
    }
    const QString currentKey = folder->folderSyncKey().isEmpty() ? u"0"_s : folder->folderSyncKey();
    // In ActiveSync a request with key 0 brings back just a new key, and the items follow when the
    // folder is asked again with that key. So no commands are read in this branch, and
    // moreAvailable is set whatever the server said about it.
    if (currentKey == u"0"_s) {
        TVN_LOG(
            TVNLOG_INFO,
            u"Received new sync key for folderId=%@ which was at sync level 0 - setting moreDataAvailable on "
            u"this folder",
            collection.collectionId);
        *moreAvailable = true;
    } else {
        *moreAvailable = collection.moreAvailableForServerType(account->activeSyncServerType());
        // Used for the log lines only. A collection may come without commands, and its counts are
        // then 0.
        const auto countOf = [&](auto member) {
            return static_cast<unsigned long>(collection.commands ? ((*collection.commands).*member)().size()
                                                                  : 0);
        };
        const auto adds = countOf(&SyncCommands::addedCommands);
        const auto deletes = countOf(&SyncCommands::deletedCommands);
        const auto changes = countOf(&SyncCommands::changedCommands);
        const auto softDeletes = countOf(&SyncCommands::softDeletedCommands);
        switch (ActiveSyncMailboxFolder::getFolderTopLevelType(folder->folderTypeValue())) {
        case SyncContentClassCalendar:
            TVN_LOG(TVNLOG_INFO,
                    u"Received calendar syncCollection with collectionId=%@,syncKey=%@,addCommands=%lu,"
                    u"deleteCommands=%lu,changeCommands=%lu,softDeletedCommands=%lu",
                    collection.collectionId, collection.syncKey, adds, deletes, changes, softDeletes);
            // The calendar writer takes the request by reference, so a null one has to be stopped
            // here.
            if (request)
                ControllerServices::shared()->processSyncCalendarResponse(collection, *request, folder);
            break;
        case SyncContentClassContacts:
            TVN_LOG(TVNLOG_INFO,
                    u"Received contact syncCollection with collectionId=%@,syncKey=%@,addCommands=%lu,"
                    u"deleteCommands=%lu,changeCommands=%lu,softDeletedCommands=%lu",
                    collection.collectionId, collection.syncKey, adds, deletes, changes, softDeletes);
            if (request)
                ControllerServices::shared()->processSyncContactsResponse(collection, *request, folder);
            break;
        case SyncContentClassMail: {
            TVN_LOG(TVNLOG_INFO,
                    u"Received email syncCollection with collectionId=%@,syncKey=%@,addCommands=%lu,"
                    u"deleteCommands=%lu,changeCommands=%lu,softDeletedCommands=%lu",
                    collection.collectionId, collection.syncKey, adds, deletes, changes, softDeletes);
            // The cast gives null for a missing request as well as for one of another type. The
            // handler needs a reference, so an empty request takes its place, as if no client
            // changes had been sent, and the server's commands are still handed over.
            const auto emailRequest = std::dynamic_pointer_cast<EmailSyncRequest>(request);
            const EmailSyncRequest empty{SyncRequestFolder(), EmailFolderClientChanges()};
            EmailSyncResponseHandler::processEmailSyncResponse(
                collection, emailRequest ? *emailRequest : empty, folder, fileAttachments);
            break;
        }
        default:
            break;
        }
    }
    TVN_LOG(TVNLOG_INFO, u"Setting new sync key=%@ for folderId=%@", collection.syncKey,
            collection.collectionId);
    // The key moves on after the commands were handed over, and the caller's save follows both. By
    // using the new key the client tells the server that it has this reply, so a key stored
    // without its items would lose them. An empty key leaves the old one in place.
    if (!collection.syncKey.isEmpty())
        folder->setFolderSyncKey(collection.syncKey);
    folder->setItemSyncDate(fnd::Date::now());
    folder->setHasPendingSyncValue(false);
}

// Tries to remove the cause of a folder's bad status and returns whether asking for the folder
// again makes sense. It does not touch the pending flag; the caller sets that when the result is
// false.
bool ASController::processFolderSyncFailureWithSyncStatus(qint64 status,
                                                          const std::shared_ptr<Folder>& folder) {
    if (status == 3) {
        TVN_LOG(TVNLOG_INFO,
                u"Received status SYNC_COMMAND_STATUS_INVALID_SYNC_KEY for folderId=%@, setting sync key "
                u"back to zero "
                u"for this folder and purging contents",
                folder->folderId());
        // Key and contents have to go together: from key 0 the server sends the folder afresh, and
        // items kept from before could then appear twice.
        folder->setFolderSyncKey(u"0"_s);
        folder->purgeAllSyncedContent();
        return true;
    }
    if (status == 12) {
        TVN_LOG(TVNLOG_INFO,
                u"Received status SYNC_COMMAND_STATUS_FOLDER_HIERARCHY_CHANGED for folderId=%@, issuing "
                u"FolderSync "
                u"command",
                folder->folderId());
        const auto account = folder->exchangeAccount();
        // Another round is worth asking for only if the folder list was refreshed. With no
        // account, or when the refresh fails, the folder is left pending.
        return account && syncFolderListForAccountId(account->accountId(), nullptr);
    }
    TVN_LOG(TVNLOG_ERROR,
            u"Received status=%ld, description=%@ on folderId=%@ - this will cause the hasPendingSync flag "
            u"to be set on "
            u"this folder. It will stay set until a successful sync",
            static_cast<long>(status), WBXMLStatusLogger::syncStatusStringForStatus(status),
            folder->folderId());
    return false;
}

// Acts on a status that covers the whole request. The result is false on every path, so it does
// not tell whether a repair worked; processSyncResponse ignores it and reports an error in either
// case.
bool ASController::processGlobalSyncFailureWithSyncWbxmlStatus(
    qint64 status, const std::shared_ptr<TKExchangeAccount>& account) {
    const QString accountId = account ? account->accountId() : QString();
    TVN_LOG(TVNLOG_ERROR, u"Sync returned with status=%ld, description=%@ for entire sync request",
            static_cast<long>(status), WBXMLStatusLogger::syncStatusStringForStatus(status));
    // The failure is reported unless a branch withdraws it: status 16 does, and status 12 does
    // once the folder list has been refreshed. A status without a branch of its own is still
    // reported.
    bool sendAnalytics = true;
    if (status == 5) {
        TVN_LOG(TVNLOG_ERROR,
                u"Global sync status failed with SYNC_COMMAND_STATUS_SERVER_ERROR - retry again later on");
        NotificationDispatcher::postSyncFailedNotificationForAccountId(accountId);
    } else if (status == 12) {
        TVN_LOG(TVNLOG_ERROR,
                u"Global sync status failed with SYNC_COMMAND_STATUS_FOLDER_HIERARCHY_CHANGED - "
                u"resyncing folder hierarchy");
        sendAnalytics = !syncFolderListForAccountId(accountId, nullptr);
    } else if (status == 15) {
        TVN_LOG(TVNLOG_ERROR,
                u"Global sync status failed with SYNC_COMMAND_STATUS_INVALID_SYNC_REQUEST caused by too "
                u"many folders in sync request - sending alert notification");
        NotificationDispatcher::postTooManyFoldersBeingSyncedErrorForAccountId(accountId);
    } else if (status == 16) {
        TVN_LOG(TVNLOG_ERROR,
                u"Global sync status failed with SYNC_COMMAND_STATUS_RETRY - retry is possible if "
                u"wanted. Ignoring this error since it's benign");
        sendAnalytics = false;
    } else if (status == 177) {
        NotificationDispatcher::postTooManyPartnershipsNotificationForAccountId(accountId);
    } else if (CommandStatus::isNeedsProvisioning(status)) {
        TVN_LOG(
            TVNLOG_ERROR,
            u"Global sync status failure indicates provisioning key is invalid - reobtaining provision key");
        // The engine is null when the account is not registered, which the provisioning code
        // treats as a failure. The result is not looked at, so the analytics event goes out even
        // after a successful recovery.
        processProvisionFailedError(engineInstanceForAccountId(accountId), account);
    } else if (CommandStatus::isDeniedAccess(status)) {
        TVN_LOG(TVNLOG_ERROR, u"Global sync status indicates that access is denied");
        NotificationDispatcher::postAccessDeniedNotificationForAccountId(accountId);
    }
    if (sendAnalytics)
        ControllerServices::shared()->sendSyncFailureEventWithDescription(
            SyncResponse::stringForSyncResponseStatus(status));
    return false;
}

// For a reply that has no collections to walk: the mail deletions sent with the request are taken
// as accepted, and their local records are removed.
void ASController::performSyncNoDataResponseTasksForSyncMap(
    const SyncMap& syncMap, const std::shared_ptr<TKExchangeAccount>& account) {
    for (const auto& [folderId, request] : syncMap) {
        const auto folder = account->folderWithId(folderId);
        if (!folder ||
            ActiveSyncMailboxFolder::getFolderTopLevelType(folder->folderTypeValue()) != SyncContentClassMail)
            continue;
        // The ids come from the request, which was already cut to the budget, so deletions that
        // did not fit keep their records for a later sync.
        if (const auto email = std::dynamic_pointer_cast<EmailSyncRequest>(request))
            ManagedObjectDeletedMessage::deleteDeletedMessageObjectsWithIds(email->deletedItemIds(), account);
    }
}

// Changes the folders in the given context and leaves the save to the caller; in
// processSyncResponse the save at the end of the folder's turn does it.
void ASController::setPendingSyncFlagOnFolderIds(
    const QStringList& folderIds, bool value, const QString& accountId,
    const std::shared_ptr<store::ManagedObjectContext>& context) {
    TVN_LOG(TVNLOG_INFO,
            value ? u"Setting hasPendingSync on folderIds=%@" : u"Clearing hasPendingSync on folderIds=%@",
            folderIds);
    for (const auto& folder : Folder::existingFoldersWithIds(folderIds, accountId, context))
        folder->setHasPendingSyncValue(value);
}

// One date is used for the whole batch, so folders synced together carry the same time. The save
// is again the caller's task.
void ASController::setSyncDateForFolderIds(const QStringList& folderIds, const QString& accountId,
                                           fnd::Date date,
                                           const std::shared_ptr<store::ManagedObjectContext>& context) {
    for (const auto& folder : Folder::existingFoldersWithIds(folderIds, accountId, context))
        folder->setItemSyncDate(date);
}

// Keeps the order of current, which matters if the result goes to buildSyncMapForFolderIds, where
// earlier folders draw on the budget first. With A, B, C under way and B completed the next batch
// is A, C; an empty list means nothing is left to ask for.
QStringList ASController::nextBatchOfSyncFolderIdsForCurrent(const QStringList& current,
                                                             const QStringList& completed) {
    QStringList next;
    for (const QString& id : current) {
        if (!completed.contains(id))
            next.append(id);
    }
    return next;
}
