// Writes one calendar collection of a Sync reply into the store: first the server's commands (Adds,
// Deletes, SoftDeletes, then Changes, an Add of a stored server id applied as a Change), keeping the
// local reminders of the touched items in step; then the server's answers to the calendar changes
// the client sent (SyncCalendarResponseHandler+Answers.cpp): accepted edits, adds and deletes
// committed, the notification mails the organizer's client sends itself, and a refused edit of the
// user's own meeting reloaded from the server. Runs on the sync thread in the cycle's context, which
// the cycle saves; reports no error.
#pragma once

#include "ews_activesync_shared/AsyncOperationHandle.h"

#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

class CalendarItem;
class Folder;
class SyncCalendarRequest;
class SyncResponses;
struct SyncCollection;

namespace SyncCalendarResponseHandler {

using Items = std::vector<std::shared_ptr<CalendarItem>>;

void processSyncCalendarResponse(const SyncCollection& collection, const SyncCalendarRequest& request,
                                 const std::shared_ptr<Folder>& folder);
void processSyncCalendarCommands(const SyncCollection& collection, const std::shared_ptr<Folder>& folder);
void processCalendarResponsesInSyncCollection(const SyncCollection& collection,
                                              const SyncCalendarRequest& request,
                                              const std::shared_ptr<Folder>& folder);

// The first item of the list with that itemId, or null.
std::shared_ptr<CalendarItem> calendarItemWithItemId(const QString& itemId, const Items& items);

// The status of a sent change: that of the first answer whose keys match, 1 when none does.
qint64 statusForServerIdInResponses(const QString& serverId, const SyncResponses* responses);
qint64 statusForServerIdInstanceIdInResponses(const QString& serverId, const QString& instanceId,
                                              const SyncResponses* responses);
qint64 statusForDeletedServerIdInDeleteResponses(const QString& serverId, const SyncResponses* responses);
qint64 statusForDeletedServerIdInstanceIdInDeleteResponses(const QString& serverId, const QString& instanceId,
                                                           const SyncResponses* responses);
// The status of the first Add answer with that client id (1 when none); *serverId takes the
// answer's server id when that status is 1.
qint64 statusForClientIdInResponses(const QString& clientId, const SyncResponses* responses,
                                    QString* serverId);

// The cancel handle of the last fetch of a meeting's server copy started after a refused edit.
std::shared_ptr<AsyncOperationHandle> asyncCalendarItemDownloadHandle();
void setAsyncCalendarItemDownloadHandle(std::shared_ptr<AsyncOperationHandle> handle);

} // namespace SyncCalendarResponseHandler
