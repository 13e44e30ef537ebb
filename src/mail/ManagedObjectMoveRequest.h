// A move of one message made on the device that the server must make too (entity
// "ManagedObjectMoveRequest"). Every writer and reader of these records holds the one process-wide
// move lock (recursive) while it works on them.
#pragma once

#include "store/_ManagedObjectMoveRequest.h"

class ManagedObjectMoveRequest : public _ManagedObjectMoveRequest {
public:
    using _ManagedObjectMoveRequest::_ManagedObjectMoveRequest;
    using RequestPtr = std::shared_ptr<ManagedObjectMoveRequest>;

    // Records a move of the message from one folder to another. A pending move of the same message
    // is updated instead (a message moved back where it came from needs no move: its record goes).
    static RequestPtr recordMove(const QString& messageId, const QString& srcFolderId,
                                 const QString& dstFolderId,
                                 const std::shared_ptr<TKExchangeAccount>& account);
    // The account's records; nothing when the fetch fails (logged).
    static std::optional<std::vector<RequestPtr>>
    fetchMoveRequestsForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                const store::ManagedObjectContextPtr& context);

    static void acquireMoveLock();
    static void releaseMoveLock();
};

// Holds the move lock for a scope.
class MoveLockHolder {
public:
    MoveLockHolder() { ManagedObjectMoveRequest::acquireMoveLock(); }
    ~MoveLockHolder() { ManagedObjectMoveRequest::releaseMoveLock(); }
    MoveLockHolder(const MoveLockHolder&) = delete;
    MoveLockHolder& operator=(const MoveLockHolder&) = delete;
};

using ManagedObjectMoveRequestPtr = std::shared_ptr<ManagedObjectMoveRequest>;
