// The persistent connections of every request. Each entry owns a libcurl connection group (a share
// handle holding the connection cache): a stream of an entry reuses the entry's open connection, and
// streams of different entries never share one. An entry belongs to one run loop's thread, and is
// used by one request at a time; a request done with it leaves it open for the keep-alive time the
// server allowed, for the next request to the same scheme, host and port on that thread.
//
// The pool has a lock of its own and calls nothing of the requests: a request may call it while
// holding its own lock (a request's lock always comes first).
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace net {
class ConnectionGroup;
class HttpReadStream;
class RunLoop;
} // namespace net

struct HQConnectionEntry {
    quint32 id = 0;
    QString host;
    int port = 0;
    QString scheme;
    // The request that uses it, if one does.
    std::optional<quint32> request;
    // The stream of its last request (keeps the connection until the next stream has opened).
    std::shared_ptr<net::HttpReadStream> stream;
    // Whether its request handed `stream` back, its transfer ended and nothing of the request holding
    // it: the next request on the connection may restart it instead of making a new one.
    bool streamHandedBack = false;
    std::optional<fnd::Date> expires;
    std::shared_ptr<net::ConnectionGroup> group;
    std::weak_ptr<net::RunLoop> loop;
    // The loop's address, compared before `loop` is asked whether it is still there.
    const net::RunLoop* loopKey = nullptr;
};

class HQConnectionPool {
public:
    static HQConnectionPool& shared();

    // A fresh request number.
    quint32 nextRequestID();

    struct Choice {
        std::shared_ptr<HQConnectionEntry> entry;
        // The entry's former stream: to restart for this request when `handedBack`, else (or when it
        // cannot be restarted) to close once the new one has opened.
        std::shared_ptr<net::HttpReadStream> previousStream;
        bool handedBack = false;
    };
    // The entry request `requestID` uses for scheme://host:port on `loop`: `current` while it still
    // matches, has not expired and no other request uses it; else a free matching entry; else a new
    // one. The entry is marked as used by the request; its stream is no longer handed back (the
    // request gives the entry its stream with setStream).
    Choice choose(const std::shared_ptr<HQConnectionEntry>& current, const QString& scheme,
                  const QString& host, int port, const std::shared_ptr<net::RunLoop>& loop,
                  quint32 requestID);
    // The stream of the entry's request.
    void setStream(const std::shared_ptr<HQConnectionEntry>& entry,
                   const std::shared_ptr<net::HttpReadStream>& stream);
    // The entry's request let go of its stream after its transfer ended: the next request on the
    // entry may restart it. Nothing when the entry has another stream or is still used (a request
    // let go of its stream in the middle of its transfer), or is out of the pool.
    void handBack(const std::shared_ptr<HQConnectionEntry>& entry, const net::HttpReadStream* stream);
    // The request is done with the entry: free again, open for `keepAliveSeconds` more. With
    // `handedBack`, the request also lets go of that stream, as handBack says (under the same
    // taking of the lock).
    void release(const std::shared_ptr<HQConnectionEntry>& entry, double keepAliveSeconds,
                 const net::HttpReadStream* handedBack = nullptr);
    // The entry's connection cannot be trusted any more: out of the pool, its connection closed.
    void discard(const std::shared_ptr<HQConnectionEntry>& entry);
    // Closes the entries no request uses whose time is up (each stream on its loop's thread). Before
    // the earliest time one can be up, it returns at once, without the pool's lock.
    void expire();

    struct Summary {
        quint32 id;
        QString host;
        int port;
        QString scheme;
        bool inUse;
    };
    // The entries, for diagnostics and tests.
    std::vector<Summary> summaries() const;

private:
    void handBackLocked(const std::shared_ptr<HQConnectionEntry>& entry, const net::HttpReadStream* stream);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<HQConnectionEntry>> entries_;
    quint32 nextConnectionNumber_ = 0;
    std::atomic<quint32> nextRequestID_{0}; // numbered without the lock
    // No entry's time is up before this (milliseconds since the epoch): at most the earliest expiry
    // of the entries no request uses. Lowered under the lock by each release, set again by each
    // whole pass of expire; an entry taken meanwhile leaves it lower than it need be, never higher.
    std::atomic<std::int64_t> earliestExpiryMs_{std::numeric_limits<std::int64_t>::max()};
};
