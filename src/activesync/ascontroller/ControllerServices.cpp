/*
 * Supplies the default behaviour of the replaceable services object that callers get from
 * shared(): Sync replies go to the contacts or calendar response handlers, folder requests go
 * through the matching builders, and reminder calls are forwarded to a separately installed
 * scheduler. For contacts, the stored client changes are collected, cut to the allowed count and
 * then turned into the request. The services object and the scheduler sit in two process-wide
 * slots guarded by one mutex, which is held only while a slot is read or replaced.
 */
#include "activesync/ascontroller/ControllerServices.h"

#include "activesync/ascontroller/SyncCalendarResponseHandler.h"
#include "activesync/ascontroller/SyncContactsResponseHandler.h"
#include "activesync/commands/SyncCalendarRequest.h"
#include "calendar/CalendarSyncRequestBuilder.h"
#include "contacts/ContactSideEntities.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/SyncContactsRequestBuilder.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <mutex>

namespace {

// Guards both slots, the services and the reminder scheduling. It is not recursive, so code
// holding it must not call shared(), install() or reminderScheduling().
std::mutex& servicesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns the slot itself, not a copy, so the caller must hold servicesMutex() for as long as it
// uses the reference. The slot starts with a default object and install() never leaves it null.
std::shared_ptr<ControllerServices>& installedServices() {
    static auto services = std::make_shared<ControllerServices>();
    return services;
}

using StoredContact = std::shared_ptr<ManagedObjectContact>;

// A query that returned nothing and one that returned an empty vector both give an empty list, so
// callers cannot tell them apart. Order is kept.
template <typename T> QList<T> listOf(const std::optional<std::vector<T>>& fetched) {
    QList<T> list;
    if (fetched) {
        for (const auto& item : *fetched)
            list.append(item);
    }
    return list;
}

// The contacts change queries of one account in one context.
class StoredContactChanges : public ContactChangeSource<StoredContact> {
public:
    StoredContactChanges(std::shared_ptr<TKExchangeAccount> account, store::ManagedObjectContextPtr context)
        : account_(std::move(account))
        , context_(std::move(context)) {}
    QList<StoredContact> arrayOfClientAddedContacts(const QStringList& folderIds) const override {
        return listOf(
            ManagedObjectContact::arrayOfClientAddedContactsForAccount(account_, folderIds, context_));
    }
    QStringList deletedContactServerIds(const QString& folderId) const override {
        // A missing result becomes an empty list here too, which reads as no deletions.
        return ManagedObjectDeletedContact::deletedContactServerIdsWithAccount(account_, folderId, context_)
            .value_or(QStringList());
    }
    QList<StoredContact> arrayOfClientChangesToContacts(const QStringList& folderIds) const override {
        return listOf(
            ManagedObjectContact::arrayOfClientChangesToContactsForAccount(account_, folderIds, context_));
    }

private:
    std::shared_ptr<TKExchangeAccount> account_;
    store::ManagedObjectContextPtr context_;
};

} // namespace

void ControllerServices::processSyncContactsResponse(const SyncCollection& collection,
                                                     const SyncRequestProtocol& request,
                                                     const std::shared_ptr<Folder>& folder) {
    // The handler takes a contacts request by reference, so a request of another type is replaced
    // by this one, built from a default folder description and shared by all calls.
    static const SyncContactsRequest none{SyncRequestFolder()};
    const auto* contacts = dynamic_cast<const SyncContactsRequest*>(&request);
    SyncContactsResponseHandler::processSyncContactsResponse(collection, contacts ? *contacts : none, folder);
}

void ControllerServices::processSyncCalendarResponse(const SyncCollection& collection,
                                                     const SyncRequestProtocol& request,
                                                     const std::shared_ptr<Folder>& folder) {
    static const SyncCalendarRequest none{SyncRequestFolder()};
    const auto* calendar = dynamic_cast<const SyncCalendarRequest*>(&request);
    SyncCalendarResponseHandler::processSyncCalendarResponse(collection, calendar ? *calendar : none, folder);
}

std::shared_ptr<SyncRequestProtocol>
ControllerServices::buildSyncRequestForContactsFolder(const std::shared_ptr<Folder>& folder,
                                                      qint64 windowSize, quint64 available, bool* hasMore) {
    // The folder must not be null, but its account may be: the filter is then empty.
    const auto account = folder->exchangeAccount();
    SyncRequestFolder description;
    description.serverId = folder->folderId();
    // In ActiveSync the key 0 asks for an initial sync, so a folder that has no key yet sends "0"
    // rather than an empty string.
    description.syncKey = folder->folderSyncKey().isEmpty() ? QStringLiteral("0") : folder->folderSyncKey();
    description.type = folder->folderTypeValue();
    description.filter = account ? account->emailSyncFilter() : QString();
    description.itemCountWindowSize = windowSize;
    TVN_LOG(TVNLOG_INFO,
            u"Building sync request for contact folderId=%@, folderType=%@, syncKey=%@, windowSize=%d",
            description.serverId, QString::number(description.type), description.syncKey,
            static_cast<int>(windowSize));
    auto changes = BasicContactFolderClientChanges<StoredContact>::contactChangesForFolder(
        folder->folderId(), StoredContactChanges(account, folder->managedObjectContext()));
    // The limit is applied only when there are changes, so a folder without any reports false even
    // if `available` is 0. It must run before the request is built below, which takes what is left
    // in `changes`.
    const bool cut = changes.hasChanges() && changes.limitChangesToMaximumCount(available);
    if (cut)
        TVN_LOG(TVNLOG_INFO, u"Contacts FolderID %@ has more changes to send after this sync",
                description.serverId);
    // Written on both outcomes, so a value left from an earlier folder does not survive; null
    // means the caller does not need the answer.
    if (hasMore)
        *hasMore = cut;
    return std::make_shared<SyncContactsRequest>(
        SyncContactsRequestBuilder::requestForFolderWithChanges(std::move(description), changes));
}

std::shared_ptr<SyncRequestProtocol>
ControllerServices::buildSyncRequestForCalendarFolder(const std::shared_ptr<Folder>& folder,
                                                      qint64 windowSize, quint64 available, bool* hasMore) {
    // Unlike the contacts path, the limit and `hasMore` are handed to the builder as they are.
    return std::make_shared<SyncCalendarRequest>(
        CalendarSyncRequestBuilder::
            buildSyncRequestForCalendarFolderWindowSizeMaxAllowedChangeCommandsHasMoreChanges(
                folder, windowSize, available, hasMore));
}

std::shared_ptr<ControllerServices> ControllerServices::shared() {
    // The returned copy keeps the object alive for the caller even if install() replaces it
    // meanwhile.
    std::lock_guard lock(servicesMutex());
    return installedServices();
}

void ControllerServices::install(std::shared_ptr<ControllerServices> services) {
    std::lock_guard lock(servicesMutex());
    installedServices() = services ? std::move(services) : std::make_shared<ControllerServices>();
}

namespace {

// Starts empty, unlike the services slot, and null is a normal state here.
std::shared_ptr<ControllerServices::ReminderScheduling>& installedReminderScheduling() {
    static std::shared_ptr<ControllerServices::ReminderScheduling> scheduling;
    return scheduling;
}

// Copies the pointer under the lock and releases it before returning, so the scheduler runs
// unlocked and may itself call shared() or the install functions.
std::shared_ptr<ControllerServices::ReminderScheduling> reminderScheduling() {
    std::lock_guard lock(servicesMutex());
    return installedReminderScheduling();
}

} // namespace

void ControllerServices::installReminderScheduling(std::shared_ptr<ReminderScheduling> scheduling) {
    std::lock_guard lock(servicesMutex());
    installedReminderScheduling() = std::move(scheduling);
}

void ControllerServices::scheduleNotificationsForNonOccurrenceCalendarItem(
    const std::shared_ptr<CalendarItem>& item, bool reschedule) {
    // The pointer is fetched once and held for the whole call, so removing the scheduler on
    // another thread cannot destroy it midway. With none installed the request is dropped, not
    // queued for later.
    if (const auto scheduling = reminderScheduling())
        scheduling->scheduleNotificationsForNonOccurrenceCalendarItem(item, reschedule);
}

void ControllerServices::deleteNotificationsForItemId(const QString& itemId) {
    if (const auto scheduling = reminderScheduling())
        scheduling->deleteNotificationsForItemId(itemId);
}

void ControllerServices::deleteNotificationForMeetingWithObjectId(const QString& objectUri,
                                                                  const QString& accountId) {
    if (const auto scheduling = reminderScheduling())
        scheduling->deleteNotificationForMeetingWithObjectId(objectUri, accountId);
}
