// What the account controller asks of areas that come later or sit above it, through small
// interfaces whose defaults do nothing until those areas install their own:
//   - NotificationDispatcher (notifications/vocabulary): the application-wide notifications the
//     sync posts (main queue, only for the logged-on account);
//   - ControllerServices: the client-change push flag, attachment prefetch and user downloads,
//     analytics of sync failures, the writers of contacts and calendar collections, and the
//     organiser's meeting mails.
// Every call the controller makes through these is observable by tests (an installed recorder).
#pragma once

#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AsyncGetAttachmentRequest;
class CalendarItem;
class FileAttachment;
namespace fnd {
class Operation;
}
class Folder;
struct SyncCollection;
class SyncRequestProtocol;
namespace store {
class ManagedObjectContext;
}

// The callbacks of one attachment download, each may be empty; the first argument is the download's
// request object. Progress is a percentage.
struct AttachmentDownloadCallbacks {
    using RequestPtr = std::shared_ptr<AsyncGetAttachmentRequest>;
    std::function<void(const RequestPtr&, const QByteArray&)> data;
    std::function<void(const RequestPtr&)> success;
    std::function<void(const RequestPtr&, const fnd::Error&)> failure;
    std::function<void(const RequestPtr&)> cancelled;
    std::function<void(const RequestPtr&, float)> progress;
};

class ControllerServices {
public:
    virtual ~ControllerServices() = default;

    // The client-change push service: pending changes must be sent again.
    virtual void registerClientChangeOccurred() {}
    // The attachment download service: prefetch these new attachments.
    virtual void queuePrefetchRequestsForFileAttachments(const std::vector<std::shared_ptr<FileAttachment>>&,
                                                         const QString& /*accountId*/) {}
    // The attachment download service: a user's download of one attachment, queued at once (the
    // download operation, null when there is no service); cancels.
    virtual std::shared_ptr<fnd::Operation>
    queueUserRequestForFileAttachment(const std::shared_ptr<FileAttachment>&, AttachmentDownloadCallbacks,
                                      const QString& /*accountId*/) {
        return nullptr;
    }
    virtual void cancelDownloadOperation(const std::shared_ptr<fnd::Operation>&) {}
    virtual void cancelDownloadOperationWithFileAttachmentId(const store::ManagedObjectID&) {}
    // Analytics: a Sync failed with this status name.
    virtual void sendSyncFailureEventWithDescription(const QString& /*description*/) {}
    // Writers of a contacts or calendar collection of a Sync reply; by default the contacts and
    // calendar sync response handlers.
    virtual void processSyncContactsResponse(const SyncCollection& collection,
                                             const SyncRequestProtocol& request,
                                             const std::shared_ptr<Folder>& folder);
    virtual void processSyncCalendarResponse(const SyncCollection& collection,
                                             const SyncRequestProtocol& request,
                                             const std::shared_ptr<Folder>& folder);
    // Sync requests of contacts and calendar folders with the folder's client changes cut to
    // `available` change commands; by default the contacts and calendar request builders.
    virtual std::shared_ptr<SyncRequestProtocol>
    buildSyncRequestForContactsFolder(const std::shared_ptr<Folder>& folder, qint64 windowSize,
                                      quint64 available, bool* hasMore);
    virtual std::shared_ptr<SyncRequestProtocol>
    buildSyncRequestForCalendarFolder(const std::shared_ptr<Folder>& folder, qint64 windowSize,
                                      quint64 available, bool* hasMore);
    // The reminder scheduler: the local notifications of a series or single item (rescheduled:
    // the old ones replaced), of every item of a server id, and of one stored occurrence.
    // By default these go to the installed reminder scheduling (nothing until one is installed).
    virtual void scheduleNotificationsForNonOccurrenceCalendarItem(const std::shared_ptr<CalendarItem>& item,
                                                                   bool reschedule);
    virtual void deleteNotificationsForItemId(const QString& itemId);
    virtual void deleteNotificationForMeetingWithObjectId(const QString& objectUri, const QString& accountId);
    // The organiser's meeting mails once the server accepted a calendar change: the invitation to
    // a new meeting, the update, the cancellation (an instance id names one occurrence). None by
    // default.
    virtual void postNotificationEmailForAddedMeeting(const std::shared_ptr<CalendarItem>&,
                                                      const std::shared_ptr<store::ManagedObjectContext>&) {}
    virtual void postNotificationEmailForEditedMeeting(const std::shared_ptr<CalendarItem>&,
                                                       std::optional<fnd::Date> /*instanceId*/,
                                                       const std::shared_ptr<store::ManagedObjectContext>&) {}
    virtual void
    postNotificationEmailForCancelledMeeting(const std::shared_ptr<CalendarItem>&,
                                             std::optional<fnd::Date> /*instanceId*/,
                                             const std::shared_ptr<store::ManagedObjectContext>&) {}

    static std::shared_ptr<ControllerServices> shared();
    // The calendar reminders the sync keeps in step; installed by the notifications area.
    class ReminderScheduling {
    public:
        virtual ~ReminderScheduling() = default;
        virtual void scheduleNotificationsForNonOccurrenceCalendarItem(const std::shared_ptr<CalendarItem>&,
                                                                       bool reschedule) = 0;
        virtual void deleteNotificationsForItemId(const QString& itemId) = 0;
        virtual void deleteNotificationForMeetingWithObjectId(const QString& objectUri,
                                                              const QString& accountId) = 0;
    };
    // Null removes it.
    static void installReminderScheduling(std::shared_ptr<ReminderScheduling> scheduling);
    // Null puts the defaults back.
    static void install(std::shared_ptr<ControllerServices> services);
};
