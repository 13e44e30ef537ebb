/*
 * Keeps at most one pending move for each message of an account, by folding a new move into the
 * record already there. All work on the records is serialised by one recursive mutex, which
 * MoveLockHolder takes and releases.
 */
#include "mail/ManagedObjectMoveRequest.h"

#include "logging/TvnLog.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

#include <mutex>

using namespace store;

namespace {

using MoveA = _ManagedObjectMoveRequestAttributes;
using MoveR = _ManagedObjectMoveRequestRelationships;

// Recursive because MessageItem::moveToFolder() already holds it when recordMove() takes it again
// on the same thread.
std::recursive_mutex& moveLock() {
    static auto* lock = new std::recursive_mutex();
    return *lock;
}

} // namespace

ManagedObjectMoveRequestPtr
ManagedObjectMoveRequest::recordMove(const QString& messageId, const QString& srcFolderId,
                                     const QString& dstFolderId,
                                     const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return nullptr;
    // Held from the lookup to the last setter, so that two threads cannot both find no record and
    // insert two.
    const MoveLockHolder lock;
    const auto context = account->managedObjectContext();
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(MoveR::exchangeAccount) == account && key(MoveA::messageId) == messageId;
    if (const auto pending = StoreLog::fetchFirst<ManagedObjectMoveRequest>(context, request)) {
        // The stored source is kept and srcFolderId ignored: a move A to B followed by B to C
        // becomes A to C, and a further move to A deletes the record. Null then means nothing is
        // left to send, not a failure.
        if (pending->srcFolderId() == dstFolderId) {
            TVN_LOG(TVNLOG_DETAIL, u"Message %@ moved back to folder %@: no move for the server", messageId,
                    dstFolderId);
            context->deleteObject(pending);
            return nullptr;
        }
        pending->setDstFolderId(dstFolderId);
        pending->setSyncStatusValue(0);
        return pending;
    }
    auto move = insertInManagedObjectContext(context);
    if (!move)
        return nullptr;
    move->setMessageId(messageId);
    move->setSrcFolderId(srcFolderId);
    move->setDstFolderId(dstFolderId);
    move->setSyncStatusValue(0);
    move->setExchangeAccount(account);
    return move;
}

std::optional<std::vector<ManagedObjectMoveRequestPtr>>
ManagedObjectMoveRequest::fetchMoveRequestsForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                      const ManagedObjectContextPtr& context) {
    // Takes no lock itself; the caller holds it while fetching and using the records.
    if (!account)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(MoveR::exchangeAccount) == account;
    return StoreLog::fetch<ManagedObjectMoveRequest>(context, request);
}

void ManagedObjectMoveRequest::acquireMoveLock() {
    moveLock().lock();
}

// Must be called on the thread that acquired the lock, once for each acquire.
void ManagedObjectMoveRequest::releaseMoveLock() {
    moveLock().unlock();
}
