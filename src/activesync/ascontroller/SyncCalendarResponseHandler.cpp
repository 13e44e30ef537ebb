/*
 * Applies the server's calendar commands to a folder's stored items, then hands the reply on to
 * the step that deals with the answers. The stored items the commands refer to are looked up once,
 * and the adds, deletes and changes all search that one list by server id. The adds have to run
 * first, since an Add of a stored item is turned into a Change that the last pass picks up.
 * Everything is changed in the folder's context and left unsaved, so reminders are only queued
 * here until the save.
 */
#include "activesync/ascontroller/SyncCalendarResponseHandler.h"

#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/ascontroller/DeferredReminderScheduling.h"
#include "activesync/commands/SyncCalendarRequest.h"
#include "activesync/commands/SyncResponse.h"
#include "calendar/CalendarItem.h"
#include "logging/TvnLog.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

namespace SyncCalendarResponseHandler {

namespace {

// Turns the account's version text into a number: "14.1" gives 14.1, "12.1" gives 12.1. A missing
// account or unreadable text gives 0.0, which the callers' test against 14.0 treats as an older
// server.
double calendarProtocolVersionOf(const std::shared_ptr<TKExchangeAccount>& account) {
    bool ok = false;
    const double version = account ? account->easVersion().toDouble(&ok) : 0.0;
    return ok ? version : 0.0;
}

// Deletes the notifications and every stored item of a server id (base, occurrences, exceptions).
void deleteAllOfServerId(const QString& serverId, const std::shared_ptr<Folder>& folder) {
    ControllerServices::shared()->deleteNotificationsForItemId(serverId);
    CalendarItem::deleteAllCalendarItemsWithServerIdFolder(serverId, folder);
}

// Deletes and soft deletes have the same effect on the store; the soft flag only chooses the log
// text.
void processCalendarDeletes(const std::vector<QString>& serverIds, const Items& existing,
                            const std::shared_ptr<Folder>& folder, bool soft) {
    for (const QString& serverId : serverIds) {
        TVN_LOG(TVNLOG_INFO,
                soft ? u"Softdelete command for calendar item with item id <%@> received."
                     : u"Delete command for calendar item with item id <%@> received.",
                serverId);
        // Looks in the list made before the adds, not in the store. An id that is not there is
        // logged and skipped, which makes a repeated delete of an absent item harmless.
        if (calendarItemWithItemId(serverId, existing)) {
            deleteAllOfServerId(serverId, folder);
        } else {
            TVN_LOG(
                TVNLOG_INFO,
                soft ? u"Calendar item with itemId<%@> does not exists in DB for received soft delete command"
                     : u"Calendar item with itemId<%@> does not exists in DB for received delete command",
                serverId);
        }
    }
}

} // namespace

std::shared_ptr<CalendarItem> calendarItemWithItemId(const QString& itemId, const Items& items) {
    for (const auto& item : items) {
        if (item && item->itemId() == itemId)
            return item;
    }
    return nullptr;
}

// The two steps are independent: a reply without commands still gets its answers processed. Both
// do nothing for a null folder.
void processSyncCalendarResponse(const SyncCollection& collection, const SyncCalendarRequest& request,
                                 const std::shared_ptr<Folder>& folder) {
    processSyncCalendarCommands(collection, folder);
    processCalendarResponsesInSyncCollection(collection, request, folder);
}

void processSyncCalendarCommands(const SyncCollection& collection, const std::shared_ptr<Folder>& folder) {
    if (!collection.commands || !folder)
        return;
    // The collection is const but the commands it points to are not. The adds pass relies on this
    // to append to the Changes.
    SyncCommands& commands = *collection.commands;
    const auto account = folder->exchangeAccount();
    const double version = calendarProtocolVersionOf(account);
    const auto context = folder->managedObjectContext();
    // Every lookup is made in this list; items created below are not in it.
    const Items existing = CalendarItem::existingCalendarItemForCommandsFolder(commands, folder);

    // Adds. The list is copied: an Add treated as a Change is appended to the Changes, not the Adds.
    const std::vector<SyncCommandAdd> adds = commands.addedCommands();
    for (const auto& add : adds) {
        TVN_LOG(TVNLOG_INFO, u"  calendar item with item id <%@> received.", add.serverId);
        if (calendarItemWithItemId(add.serverId, existing)) {
            TVN_LOG(TVNLOG_INFO,
                    u"Calendar item with itemId<%@> already exists in DB for received add request - treating "
                    u"this Add command as Change command.",
                    add.serverId);
            // Updating the stored item in the last pass avoids a second item under the same server
            // id. The Change carries the class name Calendar from version 14.0 on, for instance at
            // 14.1, and a null string below that, for instance at 12.1.
            commands.treatAddCommandAsChangeAndAddToChanges(add, version >= 14.0 ? u"Calendar"_s : QString());
            continue;
        }
        auto created = CalendarItem::createCalendarItemFromActiveSyncAddCommandFolder(add, folder);
        if (!created)
            continue;
        // Remembers whether the new item took over exceptions from an older one; only then must
        // its occurrences be made again.
        bool exceptionsMoved = false;
        if (version < 14.0) {
            // A server that replaces a changed meeting by a new item under a new server id.
            const auto older = CalendarItem::
                findExpiredNonOccurrenceCalendarItemWithUidWhileNewItemIdIsAndParentFolderIdIsAccount(
                    created->uid(), created->itemId(), folder->folderId(), account);
            // The new item is a single cancelled meeting while the older one is a series with the
            // same uid. The new item is dropped and the series kept; without this check the branch
            // below would delete the whole series in favour of one cancelled date.
            if (older && created->isCancelledMeeting() && older->recurrence() && !created->recurrence()) {
                TVN_LOG(TVNLOG_INFO,
                        u"Delete newly added item as part of add request for item id <%@> because its a "
                        u"cancelled meeting received in add command.(2007)",
                        add.serverId);
                // The factory has already put the item into the context, so skipping it is not
                // enough.
                context->deleteObject(created);
                continue;
            }
            if (older) {
                // Copied while the older item still exists, as the id is needed for deleting it.
                const QString olderId = older->itemId();
                TVN_LOG(
                    TVNLOG_INFO,
                    u"Delete old calendar item with item id <%@> because its a changed meeting received in "
                    u"add command. The new item id is <%@>. The regeneration shall be done.(2007)",
                    olderId, created->itemId());
                // The exceptions are detached from the older item and given to the new one before
                // the delete below, which removes everything stored under the old server id and
                // would take them along.
                const auto exceptions = older->exceptions();
                older->setExceptions({});
                for (const auto& exception : exceptions)
                    exception->setCalendarItem(created);
                exceptionsMoved = !exceptions.empty();
                deleteAllOfServerId(olderId, folder);
            }
        }
        if (created->recurrence()) {
            // The factory stored the occurrences already; with exceptions taken over from the
            // older item they are made again so that the exceptions apply.
            TVN_LOG(TVNLOG_INFO, u"Adding occurrences for  item id <%@>.", created->itemId());
            if (exceptionsMoved)
                created->regenerateAllOccurrences();
        }
        DeferredReminderScheduling::scheduleWhenSaved(created, false);
    }

    // Both kinds of delete command are reduced to their server ids so that one function can handle
    // them.
    std::vector<QString> deletes;
    for (const auto& command : commands.deletedCommands())
        deletes.push_back(command.serverId);
    processCalendarDeletes(deletes, existing, folder, false);
    std::vector<QString> softDeletes;
    for (const auto& command : commands.softDeletedCommands())
        softDeletes.push_back(command.serverId);
    processCalendarDeletes(softDeletes, existing, folder, true);

    // Read after the adds, so the list includes the Adds turned into Changes. The deletes have run
    // too, so a Change for an item deleted in the same reply is not applied.
    for (const auto& change : commands.changedCommands()) {
        TVN_LOG(TVNLOG_INFO, u"Change Request for calendar item with item id <%@>", change.serverId);
        if (!change.applicationData || !change.applicationData->calendar)
            continue;
        const auto item = calendarItemWithItemId(change.serverId, existing);
        // An item deleted above is still in the list, because the list's shared pointer keeps the
        // object alive; isDeleted() is what tells it apart.
        if (!item || item->isDeleted()) {
            TVN_LOG(TVNLOG_ERROR, u"Server sent a change for item id %@, but its not found in database.",
                    change.serverId);
            continue;
        }
        TVN_LOG(TVNLOG_INFO, u"Changing calendar item with item id <%@>.", change.serverId);
        // Drops unsaved changes of the item and reads it from the store again, so it must come
        // before the update, whose values it would otherwise discard.
        context->refreshObject(item, false);
        item->updateUsingSyncChangeCommand(change);
        DeferredReminderScheduling::scheduleWhenSaved(item, true);
    }
}

} // namespace SyncCalendarResponseHandler
