// Keeps the user's answers to meeting invitations (1 accept, 2 tentatively accept, 3 decline) in the
// store until the server has them.
//
// Each answer is one MeetingResponseItem record, at most one per meeting UID and account: a new
// answer for the same meeting (also for another occurrence of it) overwrites the pending one and
// keeps its retry count. A MeetingResponseOperation carries the record to the server (or, below
// protocol 14.1, into the local calendar) and deletes it when done. Operation outcomes 5 to 8 raise
// the record's retry count; 2 to 4 (cancelled, network, authentication) do not, so an answer given
// without a network is retried every scan for as long as it takes. A record whose count is above 10
// at a scan is dropped by a MeetingResponseItemDeleteOperation without a further attempt.
//
// All record work runs on one serial dispatch queue with the service's own worker context; the
// operation queue runs at most two operations, never two for one record. The repeating 10 s timer,
// started by startMeetingResponsePushProcessing, rescans the logged-on account's records; an
// answer submitted before the timer starts is still sent at once.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QString>
#include <memory>

class MeetingResponseItem;
class TKTimer;

// Deletes one record (a synchronous operation).
class MeetingResponseItemDeleteOperation : public fnd::Operation {
public:
    explicit MeetingResponseItemDeleteOperation(const MeetingResponseItem& item);
    void main() override;
    const store::ManagedObjectID& objectID() const { return objectID_; }

private:
    const store::ManagedObjectID objectID_;
};

class MeetingResponseService : public std::enable_shared_from_this<MeetingResponseService> {
public:
    static constexpr double kGatherInterval = 10.0;
    static constexpr int kMaxConcurrentOperations = 2;
    static constexpr qint16 kMaxRetryCount = 10;

    static std::shared_ptr<MeetingResponseService> instance();
    // Stops the timer, cancels the queued operations and drops the instance, so that the next use
    // makes a new one (the tests' fresh data root each case).
    static void resetSharedInstanceForTesting();
    ~MeetingResponseService();

    // Starts the repeating rescan and runs one scan at once.
    void startMeetingResponsePushProcessing();
    // Stores the answer and queues its operation; returns at once. An empty instance id answers the
    // whole meeting (and clears an earlier occurrence's id).
    void sendMeetingResponseWithStatus(qint64 status, const QString& accountId, const QString& collectionId,
                                       const QString& requestId, const QString& uId,
                                       const QString& instanceId);

    // Dispatch queue only.
    void enqueuePendingMeetingResponseItemsIntoOperationQueue();
    void enqueueOperationForMeetingResponseItem(const std::shared_ptr<MeetingResponseItem>& item);

    const std::shared_ptr<fnd::OperationQueue>& meetingResponseOperationQueue() const {
        return operationQueue_;
    }
    const fnd::DispatchQueuePtr& meetingResponseDispatchQueue() const { return dispatchQueue_; }
    const std::shared_ptr<TKTimer>& meetingResponseGatherTimer() const { return timer_; }
    // Runs the queued record work, then tells whether no operation is queued or running. (Replies
    // may arrive through the main queue: callers on the main thread wait by spinning it.)
    bool isIdle();

private:
    MeetingResponseService() = default;
    void initSharedInstance();
    fnd::Block timerCompletionBlock();

    std::shared_ptr<fnd::OperationQueue> operationQueue_;
    fnd::DispatchQueuePtr dispatchQueue_;
    std::shared_ptr<TKTimer> timer_;
    store::ManagedObjectContextPtr dispatchQueueContext_;
};
