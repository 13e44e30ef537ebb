/*
 * Lets one thread at a time work on a set of server folders, and counts the data received for
 * each. claim() blocks until no other thread holds any of the keys, and releasing a Claim wakes
 * the waiting threads. The thread that holds a key may claim it again; a depth count tracks this.
 * The holders, the waiting count and the data generations share one mutex.
 */
#include "activesync/ascontroller/ServerFolderClaims.h"

#include "activesync/engine/ActiveSyncEngine.h"
#include "platform/foundation/Dispatch.h"

ServerFolderClaims& ServerFolderClaims::shared() {
    // Never destroyed: a loop may still end while the process ends.
    static auto* claims = new ServerFolderClaims;
    return *claims;
}

ServerFolderClaims::ServerFolderClaims() {
    // A loop waiting for another one ends its wait when the process ends.
    fnd::addDispatchStopRequest([this] {
        { std::lock_guard lock(mutex_); }
        released_.notify_all();
    });
}

QStringList ServerFolderClaims::keysForFolders(const ActiveSyncEngine& engine, const QStringList& folderIds) {
    // The key joins server address, query string and folder id, so equal folder ids on different
    // servers or accounts do not block each other.
    const QString server = engine.baseUrlString() + u'?' + engine.urlQueryString() + u'#';
    QStringList keys;
    keys.reserve(folderIds.size());
    for (const QString& folderId : folderIds)
        keys.append(server + folderId);
    keys.removeDuplicates();
    return keys;
}

ServerFolderClaims::Claim ServerFolderClaims::claim(const QStringList& keys) {
    Claim made;
    std::unique_lock lock(mutex_);
    if (heldElsewhereLocked(keys)) {
        ++waiting_;
        // The keys are taken together or not at all: while waiting, the thread has taken none from
        // this call. The wait also ends when the workers are stopping.
        released_.wait(lock, [&] { return !heldElsewhereLocked(keys) || fnd::dispatchWorkersStopping(); });
        --waiting_;
    }
    if (heldElsewhereLocked(keys))
        return made; // the process ends
    const auto self = std::this_thread::get_id();
    for (const QString& key : keys) {
        Holder& holder = holders_[key];
        holder.thread = self;
        // A thread claiming the same key twice brings its depth to 2; the key becomes free for
        // others only after two releases.
        ++holder.depth;
    }
    made.owner_ = this;
    made.keys_ = keys;
    return made;
}

bool ServerFolderClaims::isHeldElsewhere(const QStringList& keys) const {
    std::lock_guard lock(mutex_);
    return heldElsewhereLocked(keys);
}

int ServerFolderClaims::waitingCount() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

// The caller must hold mutex_. Keys held by the calling thread itself do not count, which is what
// makes a nested claim possible.
bool ServerFolderClaims::heldElsewhereLocked(const QStringList& keys) const {
    const auto self = std::this_thread::get_id();
    for (const QString& key : keys) {
        const auto found = holders_.find(key);
        if (found != holders_.end() && found->second.thread != self)
            return true;
    }
    return false;
}

void ServerFolderClaims::releaseKeys(const QStringList& keys) {
    {
        std::lock_guard lock(mutex_);
        for (const QString& key : keys) {
            const auto found = holders_.find(key);
            if (found != holders_.end() && --found->second.depth <= 0)
                holders_.erase(found);
        }
    }
    // Waiters may want different keys, so all are woken and each tests its own. This happens after
    // unlocking, so they need not wait for this thread to let go of the mutex.
    released_.notify_all();
}

std::vector<quint64> ServerFolderClaims::dataGenerations(const QStringList& keys) const {
    std::lock_guard lock(mutex_);
    std::vector<quint64> generations;
    generations.reserve(static_cast<size_t>(keys.size()));
    for (const QString& key : keys) {
        const auto found = generations_.find(key);
        // A key that never received data reads as 0, so its first noteDataReceived() already shows
        // as a change.
        generations.push_back(found == generations_.end() ? 0 : found->second);
    }
    return generations;
}

void ServerFolderClaims::noteDataReceived(const QStringList& keys) {
    std::lock_guard lock(mutex_);
    for (const QString& key : keys)
        ++generations_[key];
}

// Generations are compared by position, so pass the same keys in the same order as to
// dataGenerations(). With 3 and 0 noted before and 3 and 1 now, the second key differs and the
// result is true.
bool ServerFolderClaims::receivedSince(const QStringList& keys,
                                       const std::vector<quint64>& generations) const {
    const std::vector<quint64> now = dataGenerations(keys);
    for (size_t i = 0; i < now.size() && i < generations.size(); ++i)
        if (now[i] != generations[i])
            return true;
    return false;
}

ServerFolderClaims::Claim::Claim(Claim&& other) noexcept
    : owner_(other.owner_)
    , keys_(std::move(other.keys_)) {
    // The source gives up its owner, so the keys are released once, by the new Claim.
    other.owner_ = nullptr;
}

ServerFolderClaims::Claim& ServerFolderClaims::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        // Keys already held by this Claim are released before it takes over the other's.
        release();
        owner_ = other.owner_;
        keys_ = std::move(other.keys_);
        other.owner_ = nullptr;
    }
    return *this;
}

void ServerFolderClaims::Claim::release() {
    if (!owner_)
        return;
    ServerFolderClaims* owner = owner_;
    // Cleared first, so a second release() does nothing and the depth is not lowered twice.
    owner_ = nullptr;
    owner->releaseKeys(keys_);
    keys_.clear();
}
