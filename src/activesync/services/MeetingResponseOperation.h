// One stored meeting answer (MeetingResponseItem) carried to where it takes effect.
//
// From protocol 14.1 on the answer always goes out as a MeetingResponse command (with the instance
// id of an answered occurrence when the item lies in a calendar folder); after the server accepted
// it only the local response type is adjusted. Below 14.1 an answer given on a calendar item is
// applied to the local item (busy status, response type, delete mark, or an exception for one
// occurrence) and marked as a client change that the next Sync carries; an answer on an invitation
// mail is sent as a command and then applied the same way.
//
// The completion status decides the fate of the record (see MeetingResponseService): 1 deletes it,
// 2 to 4 leave it, 5 to 8 raise its retry count. Completion runs exactly once; "RefreshCalendarUI"
// is posted on whichever thread completes.
//
// The fields are read from the record on the thread of its context (the service's queue); later
// steps use only its object id, in worker contexts of their own.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class AsyncOperationHandle;
class MeetingResponseItem;
class MeetingResponseResponse;

enum MeetingResponseCompletionStatus : quint32 {
    MeetingResponseCompletionStatusUndefined = 0,
    MeetingResponseCompletionStatusSuccess = 1,
    MeetingResponseCompletionStatusCancelled = 2,
    MeetingResponseCompletionStatusFailed = 3,
    MeetingResponseCompletionStatusAuthFailed = 4,
    MeetingResponseCompletionStatusNoResult = 5,
    MeetingResponseCompletionStatusServerRejected = 6,
    MeetingResponseCompletionStatusUpdateFailed = 7,
    MeetingResponseCompletionStatusCalendarItemMissing = 8,
};

inline constexpr auto kMeetingResponseOperationErrorDomain =
    u"com.tovrin.mail.MeetingResponseOperation.errorDomain";

class MeetingResponseOperation : public fnd::Operation {
public:
    // Copies the record's values; must run on the thread of the record's context.
    explicit MeetingResponseOperation(const MeetingResponseItem& item);

    void start() override;
    bool isAsynchronous() const override { return true; }
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }

    const store::ManagedObjectID& objectID() const { return objectID_; }
    const QString& collectionId() const { return collectionId_; }
    const QString& instanceId() const { return instanceId_; }
    qint64 meetingResponseStatus() const { return meetingResponseStatus_; }
    const QString& meetingUid() const { return meetingUid_; }
    const QString& requestId() const { return requestId_; }
    const QString& accountId() const { return accountId_; }
    const QString& activeSyncVersion() const { return activeSyncVersion_; }
    quint32 completionStatus() const { return completionStatus_.load(); }
    std::shared_ptr<AsyncOperationHandle> asyncOperationHandle() const;

    // ---- ProtocolGeneration ----
    // Chooses the road and starts it: a handle when a request went out; null with no error when
    // the answer was completed locally; null with an error otherwise.
    std::shared_ptr<AsyncOperationHandle> asyncSendMeetingResponseToServerWithError(fnd::Error* error);

    // ---- Completion ----
    // A reply: no result gives 5, a first status other than 1 gives 6, else the success road.
    void processResponseCompletionWithResponse(const MeetingResponseResponse& response);
    void processResponseCompletionWithSuccessResponse();
    void processResponseCompletionWithSuccessResponsePre2010Sp1();
    void processMeetingResponseCompletionWithSuccessResponse2010Sp1AndLater();
    // The single completion step.
    void moveToCompletedStateWithCompletionStatus(quint32 status);

    // An instance id ("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" or the compact "yyyyMMdd'T'HHmmss'Z'", GMT) as
    // a date; nothing for an empty or unreadable text.
    static std::optional<fnd::Date> dateFromInstanceId(const QString& instanceId);
    // "kMeetingResponseStatusSuccess" (1), "...InvalidMeetingRequest" (2), "...ServerMailboxError"
    // (3), "...ServerError" (4), else "Other".
    static QString statusStringForStatusValue(qint64 status);
    // The protocol version as a number is at least 14.1.
    static bool isVersion2010Sp1OrLater(const QString& version);

private:
    void moveToExecutingState();
    void setFlags(bool executing, bool finished);
    std::shared_ptr<AsyncOperationHandle> postMeetingResponse(bool meetingKnown, fnd::Error* error);
    bool isCalendarFolder() const;

    const store::ManagedObjectID objectID_;
    const QString collectionId_;
    const QString instanceId_;
    const qint64 meetingResponseStatus_;
    const QString meetingUid_;
    const QString requestId_;
    const QString accountId_;
    const QString activeSyncVersion_;

    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> completed_{false};
    // The meeting was in the store when the road was chosen.
    std::atomic<bool> meetingWasStored_{false};
    std::atomic<quint32> completionStatus_{MeetingResponseCompletionStatusUndefined};
    mutable std::mutex handleMutex_;
    std::shared_ptr<AsyncOperationHandle> asyncOperationHandle_;
};

using MeetingResponseOperationPtr = std::shared_ptr<MeetingResponseOperation>;
