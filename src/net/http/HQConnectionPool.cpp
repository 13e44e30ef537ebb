/*
 * Lends connection entries to requests and takes them back, with the list guarded by one mutex.
 * choose marks an entry with the request's number, setStream stores the stream opened on it, and
 * release or discard ends the use. A released entry stays listed with its stream and an expiry,
 * ready for choose, until expire sweeps it out. A caller may go on holding an entry that has left
 * the list.
 */
#include "net/http/HQConnectionPool.h"

#include "net/http/HQHTTPRequestInternal.h"
#include "platform/net/HttpReadStream.h"
#include "platform/net/RunLoop.h"

using namespace Qt::StringLiterals;

HQConnectionPool& HQConnectionPool::shared() {
    static auto* pool = new HQConnectionPool; // used until the very end
    return *pool;
}

quint32 HQConnectionPool::nextRequestID() {
    // fetch_add returns the old value, so the first number is 1. Relaxed order is enough, as
    // nothing but the number itself is shared.
    return nextRequestID_.fetch_add(1, std::memory_order_relaxed) + 1;
}

HQConnectionPool::Choice HQConnectionPool::choose(const std::shared_ptr<HQConnectionEntry>& current,
                                                  const QString& scheme, const QString& host, int port,
                                                  const std::shared_ptr<net::RunLoop>& loop,
                                                  quint32 requestID) {
    std::lock_guard lock(mutex_);
    auto matches = [&](const HQConnectionEntry& entry) {
        // The same loop: its address, and the entry's loop not gone (a new loop may have its address).
        const bool sameLoop =
            loop ? entry.loopKey == loop.get() && !entry.loop.expired() : entry.loop.expired();
        return sameLoop && entry.host == host && entry.scheme == scheme && entry.port == port;
    };
    std::shared_ptr<HQConnectionEntry> entry;
    if (current && matches(*current)) {
        if (current->expires && *current->expires < fnd::Date::now()) {
            HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Not re-using connection #%i because it has expired",
                   current->id);
            // Taken out before the search below, which could otherwise find this same entry again.
            std::erase(entries_, current);
        } else if (current->request) {
            HQ_LOG(TVNLOG_INFO,
                   u"[CONNECTION] Not re-using connection #%i for request #%i because it is already used by "
                   u"request #%i",
                   current->id, requestID, *current->request);
        } else {
            entry = current;
        }
    }
    if (!entry) {
        // The loop runs to the end, so of several free matches the one added last wins: with #2
        // and #5 both free, #5 is taken.
        for (const auto& candidate : entries_) {
            if (!candidate->request && matches(*candidate))
                entry = candidate;
        }
    }
    Choice choice;
    if (entry) {
        choice.previousStream = entry->stream;
        choice.handedBack = entry->streamHandedBack && entry->stream;
    } else {
        entry = std::make_shared<HQConnectionEntry>();
        entry->id = ++nextConnectionNumber_;
        entry->host = host;
        entry->port = port;
        entry->scheme = scheme;
        entry->group = std::make_shared<net::ConnectionGroup>();
        entry->loop = loop;
        entry->loopKey = loop.get();
        entries_.push_back(entry);
    }
    // Marked under the same lock as the search, so two requests cannot take one entry. The flag is
    // cleared only after choice has copied it.
    entry->request = requestID;
    entry->streamHandedBack = false;
    choice.entry = entry;
    return choice;
}

void HQConnectionPool::setStream(const std::shared_ptr<HQConnectionEntry>& entry,
                                 const std::shared_ptr<net::HttpReadStream>& stream) {
    std::lock_guard lock(mutex_);
    entry->stream = stream;
    entry->streamHandedBack = false;
}

void HQConnectionPool::handBack(const std::shared_ptr<HQConnectionEntry>& entry,
                                const net::HttpReadStream* stream) {
    std::lock_guard lock(mutex_);
    handBackLocked(entry, stream);
}

// The caller holds mutex_, which is not recursive. The stream pointer is only compared, not
// dereferenced. If both pointers are null the flag is set all the same, which is why choose also
// asks for a stream.
void HQConnectionPool::handBackLocked(const std::shared_ptr<HQConnectionEntry>& entry,
                                      const net::HttpReadStream* stream) {
    if (entry->request || entry->stream.get() != stream ||
        std::find(entries_.begin(), entries_.end(), entry) == entries_.end())
        return;
    entry->streamHandedBack = true;
}

void HQConnectionPool::release(const std::shared_ptr<HQConnectionEntry>& entry, double keepAliveSeconds,
                               const net::HttpReadStream* handedBack) {
    std::lock_guard lock(mutex_);
    // Cleared first, because handBackLocked does nothing while a request is set.
    entry->request.reset();
    entry->expires = fnd::Date::now().addingTimeInterval(keepAliveSeconds);
    // The bound is only lowered here: with 10,000 stored, an expiry of 25,000 leaves it and one of
    // 8,000 replaces it. expire also stores it under mutex_, so the two cannot interleave.
    const std::int64_t expiry = entry->expires->msecsSinceEpoch();
    if (expiry < earliestExpiryMs_.load(std::memory_order_relaxed))
        earliestExpiryMs_.store(expiry, std::memory_order_relaxed);
    if (handedBack)
        handBackLocked(entry, handedBack);
}

void HQConnectionPool::discard(const std::shared_ptr<HQConnectionEntry>& entry) {
    std::lock_guard lock(mutex_);
    entry->request.reset();
    entry->streamHandedBack = false;
    std::erase(entries_, entry);
    entry->group->closeConnections();
}

void HQConnectionPool::expire() {
    const fnd::Date now = fnd::Date::now();
    // Most calls come from requests starting while every free entry still has time left.
    if (now.msecsSinceEpoch() < earliestExpiryMs_.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(mutex_);
    // Stays at the maximum when no free entry remains, so later calls return at the first test
    // until a release lowers the bound.
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (auto it = entries_.begin(); it != entries_.end();) {
        const auto& entry = *it;
        // An entry in use may still carry the expiry of its last release, so the request is tested
        // too. A free entry without an expiry counts as due.
        if (!entry->request && (!entry->expires || *entry->expires <= now)) {
            HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Closing connection #%i because it has expired", entry->id);
            if (auto loop = entry->loop.lock(); entry->stream && loop) {
                // The lambda takes its own copy, so the stream outlives the entry erased below
                // until its loop has closed it.
                auto stream = entry->stream;
                if (loop->isCurrent())
                    stream->close();
                else
                    loop->perform([stream] { stream->close(); });
            }
            entry->streamHandedBack = false;
            entry->group->closeConnections();
            it = entries_.erase(it);
        } else {
            if (!entry->request && entry->expires)
                earliest = std::min(earliest, entry->expires->msecsSinceEpoch());
            ++it;
        }
    }
    earliestExpiryMs_.store(earliest, std::memory_order_relaxed);
}

std::vector<HQConnectionPool::Summary> HQConnectionPool::summaries() const {
    std::lock_guard lock(mutex_);
    std::vector<Summary> result;
    for (const auto& entry : entries_)
        result.push_back({entry->id, entry->host, entry->port, entry->scheme, entry->request.has_value()});
    return result;
}
