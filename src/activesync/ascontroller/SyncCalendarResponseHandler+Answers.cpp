// The server's answers to the calendar changes the client sent: edited meetings, edited exceptions,
// added meetings, deleted meetings and deleted occurrences, in that order. A change stays pending
// (modified, marked for delete, or a client id without server id) until it is answered with status
// 1; an edited meeting answered 6 or 7 gives up the local edit and, for the user's own meeting, is
// fetched again from the server.
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/ascontroller/DeferredReminderScheduling.h"
#include "activesync/ascontroller/SyncCalendarResponseHandler.h"
#include "activesync/commands/SyncCalendarRequest.h"
#include "activesync/commands/SyncResponse.h"
#include "calendar/CalendarItem.h"
#include "logging/TvnLog.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <mutex>

using namespace Qt::StringLiterals;

namespace SyncCalendarResponseHandler {

namespace {

// A function-local static is built once, on first use, even when threads race for it. The mutex
// guards the slot returned by downloadHandle(), which the sync thread fills and the fetch's
// success callback empties.
std::mutex& downloadHandleMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the slot itself, so a caller must hold downloadHandleMutex() for as
// long as it uses the reference. There is one slot for the whole process: when two edits in one
// reply are refused, the handle of the second fetch replaces that of the first.
std::shared_ptr<AsyncOperationHandle>& downloadHandle() {
    static std::shared_ptr<AsyncOperationHandle> handle;
    return handle;
}

// Names one stored object. The server id would not do for this, because the occurrences of a
// series share it with their base meeting.
QString objectUriOf(const std::shared_ptr<CalendarItem>& item) {
    return item->objectID().uriRepresentation();
}

// Serves both ways a fetch can fail: it could not be started (the error filled in by the call), or
// it was started and failed later (the error given to the failure callback).
void logFetchFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR,
            u"Fetch ItemOperation failed to get CalendarItem with errorDomain=%@, errorCode=%ld",
            error.domain(), static_cast<long>(error.code()));
}

// Reloads the server's copy of a meeting whose edit the server refused.
void fetchServerCopyOfMeeting(const std::shared_ptr<CalendarItem>& item,
                              const std::shared_ptr<Folder>& folder) {
    // A folder without an account gives an empty account id. The fetch is still attempted, and a
    // refusal to start is logged below.
    const auto account = folder->exchangeAccount();
    const QString accountId = account ? account->accountId() : QString();
    // The callback captures the id and not the item. It runs later, when the sync cycle may have
    // ended, and a managed object must not be used outside its own context, so the callback loads
    // its own copy by id.
    const store::ManagedObjectID objectId = item->objectID();
    fnd::Error error;
    auto handle = ASController::sharedInstance().asyncFetchCalendarItemForAccount(
        accountId, item->itemId(), folder->folderId(),
        [objectId](const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>&) {
            setAsyncCalendarItemDownloadHandle(nullptr);
            TVN_LOG(TVNLOG_INFO,
                    u"Succesfully downloaded calendarItem using fetch item opereation, now creating "
                    u"occurrence base on fetched calendar item");
            // The cycle's save does not cover what is changed in this new context, so the callback
            // has to save it itself.
            const auto context = ManagedObjectContextUtils::createContext();
            fnd::Error loadError;
            // Null when the meeting was removed from the store while the fetch was under way, or
            // when the id belongs to an object of another type. Nothing is regenerated then.
            const auto fetched =
                std::dynamic_pointer_cast<CalendarItem>(context->existingObjectWithID(objectId, &loadError));
            if (!fetched) {
                TVN_LOG(
                    TVNLOG_ERROR,
                    u"Failed to search fetched calendar item in core data with errorDomain=%@, errorCode=%ld",
                    loadError.domain(), static_cast<long>(loadError.code()));
                return;
            }
            // Occurrences are stored objects made from the base meeting. Unless they are made
            // again, those of a series would still show the times of the refused edit.
            fetched->regenerateAllOccurrences();
            // The regenerated occurrences are new objects: their reminders wait for the save.
            DeferredReminderScheduling reminders;
            DeferredReminderScheduling::scheduleWhenSaved(fetched, true);
            // The flush stands in the success branch only: after a failed save there are no stored
            // occurrences for the reminders to point to. The failure is logged and the save is not
            // repeated here.
            const fnd::Status saved = context->save();
            if (!saved)
                TVN_LOG(TVNLOG_ERROR,
                        u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                        saved.error().localizedDescription(), saved.error().domain(),
                        static_cast<long>(saved.error().code()));
            else
                reminders.flush();
        },
        [](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& failed) {
            logFetchFailure(failed);
        },
        &error);
    if (!handle)
        logFetchFailure(error);
    // A null handle is stored as well, so after a fetch that could not start the slot is empty and
    // does not keep the handle of an earlier one.
    setAsyncCalendarItemDownloadHandle(std::move(handle));
}

// Walks the changes that were sent and looks up the answer to each, not the other way round: the
// server may leave accepted changes out of its reply, and a walk over the answers would miss them.
// The changes made here stay unsaved in the folder's context; only the refetched copy is saved
// separately.
void processEditedMeetingAnswers(const SyncCalendarRequest& request, const SyncResponses* responses,
                                 const std::shared_ptr<Folder>& folder) {
    const auto account = folder->exchangeAccount();
    const auto context = folder->managedObjectContext();
    const auto services = ControllerServices::shared();
    for (const auto& sent : request.changedMeetings) {
        // The last argument tells which id is passed: true for a server id, as here, false for a
        // client id, as for added meetings. No item is found when the meeting has left the store
        // since the request was built.
        const auto item = CalendarItem::findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(
            sent.itemId, folder, true);
        if (!item)
            continue;
        // With false, the object's unsaved changes are dropped and its values are read from the
        // store again, as in Core Data. The refresh must therefore come before the flags are set
        // below; after them it would undo them.
        context->refreshObject(item, false);
        const qint64 status = statusForServerIdInResponses(sent.itemId, responses);
        if (status == 1) {
            TVN_LOG(TVNLOG_INFO, u"Meeting successfully edited with itemId %@", sent.itemId);
            // Occurrences deleted on the device go once their meeting's edit is accepted.
            const auto deletedOccurrences =
                CalendarItem::findAllMarkedForDeletedOccurrencesWithItemIdFolder(sent.itemId, folder);
            // When the whole meeting is marked for delete, its occurrences are left alone here.
            // The answer to that delete removes everything under the server id at once, and its
            // mail covers the whole meeting.
            if (!deletedOccurrences.empty() && !item->isMarkedForDeleteValue()) {
                const bool sendsMails = account && account->shouldOrganizerSendMeetingUpdateMails();
                for (const auto& occurrence : deletedOccurrences) {
                    const QString instanceId = occurrence->instanceId();
                    // The mail cancels a single date of the series, so an occurrence without an
                    // instance id, which could not be named in it, gets none.
                    if (sendsMails && item->isSelfOrganizedMeeting() && !instanceId.isEmpty())
                        services->postNotificationEmailForCancelledMeeting(
                            occurrence, occurrence->instanceIdAsDate(), context);
                    // The mail and the notification both need the occurrence, so they are dealt
                    // with before it is deleted.
                    services->deleteNotificationForMeetingWithObjectId(
                        objectUriOf(occurrence), account ? account->accountId() : QString());
                    context->deleteObject(occurrence);
                }
            }
            // Collects the items an update mail may be due for. The modified flag of the base
            // meeting is cleared in every case, but a series with two edited occurrences puts just
            // those two here, while a series without edited ones puts in its base, as a single
            // meeting does.
            std::vector<std::shared_ptr<CalendarItem>> committed;
            item->setIsModifiedValue(false);
            if (item->recurrence()) {
                const auto edited =
                    CalendarItem::findAllEditedOccurrencesWithItemIdFolder(sent.itemId, folder);
                for (const auto& occurrence : edited) {
                    occurrence->setIsModifiedValue(false);
                    committed.push_back(occurrence);
                }
                if (edited.empty())
                    committed.push_back(item);
            } else {
                committed.push_back(item);
            }
            // For this server type the client sends the update mails itself, and only for meetings
            // the user organizes that have attendees. The mails wait for status 1, so that nobody
            // is told of an edit the server refused.
            if (account && account->activeSyncServerType() == ActiveSyncServerTypeLotusNotes) {
                TVN_LOG(TVNLOG_INFO,
                        u"Sending meeting udpate mail for lotus notes, after getting succesful response");
                for (const auto& done : committed) {
                    if (!done->attendees().empty() && done->isSelfOrganizedMeeting())
                        services->postNotificationEmailForEditedMeeting(done, done->instanceIdAsDate(),
                                                                        context);
                }
            }
            DeferredReminderScheduling::scheduleWhenSaved(item, true);
        } else if (status == 6 || status == 7) {
            TVN_LOG(TVNLOG_INFO, u"Cannot edit meeting, server returned status code= %ld",
                    static_cast<long>(status));
            // Cleared even though the edit failed: the same edit would otherwise stay pending and
            // be refused again. Other statuses go to the last branch, which leaves the flag set so
            // that the edit remains pending.
            item->setIsModifiedValue(false);
            if (item->isSelfOrganizedMeeting()) {
                TVN_LOG(TVNLOG_INFO,
                        u"Edit meeting failed, using itemOperation to fetch calendar item with itemId = %@",
                        sent.itemId);
                // Returns as soon as the fetch is started. The loop goes on with the next answer,
                // and the server's copy is dealt with later in the callback.
                fetchServerCopyOfMeeting(item, folder);
            }
        } else {
            TVN_LOG(TVNLOG_INFO, u"Cannot edit meeting with itemId = %@, server returned status code= %ld",
                    sent.itemId, static_cast<long>(status));
        }
    }
}

// The exceptions of a series share one server id, so an answer is matched by server id and
// instance id together. The string form of the instance id is compared with the answer, the date
// form finds the exception in the store.
void processEditedExceptionAnswers(const SyncCalendarRequest& request, const SyncResponses* responses,
                                   const std::shared_ptr<Folder>& folder) {
    for (const auto& sent : request.changedExceptions) {
        const qint64 status =
            statusForServerIdInstanceIdInResponses(sent.itemId, sent.instanceIdAsString, responses);
        if (status != 1) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Cannot edit meeting exception with itemId = %@, server returned status code= %ld",
                    sent.itemId, static_cast<long>(status));
            continue;
        }
        // The date is optional and is dereferenced just below; without it there is no key to look
        // the exception up by.
        if (!sent.instanceIdAsDate)
            continue;
        if (const auto exception = MeetingException::fetchMeetingExceptionWithOriginalStartTimeItemIdInFolder(
                *sent.instanceIdAsDate, sent.itemId, folder))
            exception->setIsModifiedValue(false);
    }
}

// Swaps the client's temporary id for the id the server gave, on the base meeting and on its
// occurrences. Until that is done, lookups by server id, such as those for the server's Changes
// and Deletes, cannot find the meeting.
void processAddedMeetingAnswers(const SyncCalendarRequest& request, const SyncResponses* responses,
                                const std::shared_ptr<Folder>& folder) {
    const auto account = folder->exchangeAccount();
    const auto context = folder->managedObjectContext();
    const auto services = ControllerServices::shared();
    for (const auto& sent : request.addedMeetings) {
        // For an added meeting the request carries the client id in itemId. The copy is also what
        // the occurrences are looked up by after the base meeting's own client id has been
        // cleared.
        const QString clientId = sent.itemId;
        const auto item = CalendarItem::findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(
            clientId, folder, false);
        if (!item)
            continue;
        context->refreshObject(item, false);
        QString serverId;
        const qint64 status = statusForClientIdInResponses(clientId, responses, &serverId);
        // Status 1 alone is not enough. When the reply holds no answer for this client id the
        // lookup returns 1 too, but leaves serverId empty; the meeting then keeps its client id
        // and stays pending instead of getting an empty server id.
        if (status != 1 || serverId.isEmpty()) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Meeting cannot be added with cliendId %@, server returned status code= %ld", clientId,
                    static_cast<long>(status));
            continue;
        }
        TVN_LOG(TVNLOG_INFO, u"Meeting successfully added with itemId<%@> and clientId<%@>", serverId,
                clientId);
        item->setItemId(serverId);
        item->setClientId(QString());
        if (item->recurrence()) {
            // The occurrences still carry the client id at this point, which is how they are
            // found. One left out would be missed later when all items of the server id are
            // deleted.
            for (const auto& occurrence :
                 CalendarItem::findAllOccurrencesWithClientIdFolder(clientId, folder)) {
                occurrence->setItemId(serverId);
                occurrence->setClientId(QString());
            }
        }
        DeferredReminderScheduling::scheduleWhenSaved(item, false);
        if (account && account->shouldOrganizerSendMeetingUpdateMails() && !item->attendees().empty())
            services->postNotificationEmailForAddedMeeting(item, context);
    }
}

// A delete the server refused is passed over without a log entry, and the meeting keeps its delete
// mark.
void processDeletedMeetingAnswers(const SyncCalendarRequest& request, const SyncResponses* responses,
                                  const std::shared_ptr<Folder>& folder) {
    const auto services = ControllerServices::shared();
    for (const QString& serverId : request.deletedMeetingsServerIds) {
        if (statusForDeletedServerIdInDeleteResponses(serverId, responses) != 1)
            continue;
        const auto item = CalendarItem::findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(
            serverId, folder, true);
        TVN_LOG(TVNLOG_INFO, u"Deleting meeting with itemId %@", serverId);
        // The base meeting may be gone already. Then no mail is sent, but the notifications and
        // whatever else is stored under the server id are still removed. The mail must come before
        // the delete, as it is written from the item.
        if (item && item->shouldSendMailForCancelledMeeting())
            services->postNotificationEmailForCancelledMeeting(item, std::nullopt,
                                                               folder->managedObjectContext());
        services->deleteNotificationsForItemId(serverId);
        CalendarItem::deleteAllCalendarItemsWithServerIdFolder(serverId, folder);
    }
}

// Removes single dates of a series whose delete was accepted, again matched by server id and
// instance id. The base meeting and the other occurrences stay.
void processDeletedOccurrenceAnswers(const SyncCalendarRequest& request, const SyncResponses* responses,
                                     const std::shared_ptr<Folder>& folder) {
    const auto account = folder->exchangeAccount();
    const auto context = folder->managedObjectContext();
    const auto services = ControllerServices::shared();
    for (const auto& sent : request.deletedOccurrences) {
        const qint64 status = statusForDeletedServerIdInstanceIdInDeleteResponses(
            sent.itemId, sent.instanceIdAsString, responses);
        if (status != 1) {
            TVN_LOG(TVNLOG_ERROR, u"Cannot delete meeting with itemId = %@, server returned status code= %ld",
                    sent.itemId, static_cast<long>(status));
            continue;
        }
        TVN_LOG(TVNLOG_INFO, u"Deleting occurrence with itemId %@", sent.itemId);
        if (!sent.instanceIdAsDate)
            continue;
        const auto occurrence = CalendarItem::fetchDeletableOccurrenceWithItemIdInstanceIdAsDateFolder(
            sent.itemId, *sent.instanceIdAsDate, folder);
        // The occurrence can be gone by now: processEditedMeetingAnswers runs earlier on the same
        // context and deletes the marked occurrences of a meeting whose edit was accepted.
        if (!occurrence)
            continue;
        if (occurrence->shouldSendMailForCancelledMeeting())
            services->postNotificationEmailForCancelledMeeting(occurrence, std::nullopt, context);
        services->deleteNotificationForMeetingWithObjectId(objectUriOf(occurrence),
                                                           account ? account->accountId() : QString());
        context->deleteObject(occurrence);
    }
}

} // namespace

// Returns a copy of the shared pointer made under the lock, so the caller can go on using the
// handle after another thread has replaced or emptied the slot.
std::shared_ptr<AsyncOperationHandle> asyncCalendarItemDownloadHandle() {
    std::lock_guard lock(downloadHandleMutex());
    return downloadHandle();
}

void setAsyncCalendarItemDownloadHandle(std::shared_ptr<AsyncOperationHandle> handle) {
    std::lock_guard lock(downloadHandleMutex());
    downloadHandle() = std::move(handle);
}

// A missing answer counts as success because an ActiveSync server reports on changes only when
// they fail. With A and B sent and a single answer, B with status 6, A gives 1 and is committed
// while B gives 6. Null responses give 1 for both.
qint64 statusForServerIdInResponses(const QString& serverId, const SyncResponses* responses) {
    if (responses) {
        for (const auto& answer : responses->changedResponse()) {
            if (answer.serverId == serverId)
                return answer.status;
        }
    }
    return 1;
}

// Both ids must match. If two days of one series were edited and only the first is answered, with
// status 6, the second still gives 1.
qint64 statusForServerIdInstanceIdInResponses(const QString& serverId, const QString& instanceId,
                                              const SyncResponses* responses) {
    if (responses) {
        for (const auto& answer : responses->changedResponse()) {
            if (answer.serverId == serverId && answer.instanceId == instanceId)
                return answer.status;
        }
    }
    return 1;
}

// Searches the Delete answers, so a Change answer for the same server id has no influence. As with
// changes, silence means the delete was accepted.
qint64 statusForDeletedServerIdInDeleteResponses(const QString& serverId, const SyncResponses* responses) {
    if (responses) {
        for (const auto& answer : responses->deletedResponse()) {
            if (answer.serverId == serverId)
                return answer.status;
        }
    }
    return 1;
}

qint64 statusForDeletedServerIdInstanceIdInDeleteResponses(const QString& serverId, const QString& instanceId,
                                                           const SyncResponses* responses) {
    if (responses) {
        for (const auto& answer : responses->deletedResponse()) {
            if (answer.serverId == serverId && answer.instanceId == instanceId)
                return answer.status;
        }
    }
    return 1;
}

// The first answer with the client id ends the search, whatever its status. *serverId is left
// untouched on a failure or when there is no answer, so a caller should pass in an empty string
// and test it, as processAddedMeetingAnswers does.
qint64 statusForClientIdInResponses(const QString& clientId, const SyncResponses* responses,
                                    QString* serverId) {
    if (responses) {
        for (const auto& answer : responses->addedResponse()) {
            if (answer.clientId != clientId)
                continue;
            if (answer.status == 1 && serverId)
                *serverId = answer.serverId;
            return answer.status;
        }
    }
    return 1;
}

void processCalendarResponsesInSyncCollection(const SyncCollection& collection,
                                              const SyncCalendarRequest& request,
                                              const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return;
    // Null when the reply has no answers at all. It is passed on rather than returned on, because
    // the changes sent then count as accepted and still have to be committed.
    const SyncResponses* responses = collection.responses.get();
    processEditedMeetingAnswers(request, responses, folder);
    processEditedExceptionAnswers(request, responses, folder);
    processAddedMeetingAnswers(request, responses, folder);
    processDeletedMeetingAnswers(request, responses, folder);
    processDeletedOccurrenceAnswers(request, responses, folder);
}

} // namespace SyncCalendarResponseHandler
