// HQHTTPRequest: the persistent connection a request uses (HQConnectionPool keeps them), the
// keep-alive rule and the retry on a new connection.
#include "net/http/HQHTTPRequestInternal.h"

using namespace Qt::StringLiterals;

// Ties a request to a pooled connection, decides from the response whether that connection may be
// kept, and gets rid of it after a failure. choosePersistentConnection has to run before
// makeReadStream, since it leaves the former stream and the handed-back flag that makeReadStream
// uses up. applyKeepAliveRule records its verdict in connectionCanBeReused and the timeout in the
// settings. retryUsingNewConnection drops the connection and starts the request again, once at
// most for a given retry count.
void HQHTTPRequest::expirePersistentConnections() {
    HQConnectionPool::shared().expire();
}

bool HQHTTPRequest::choosePersistentConnection() {
    std::lock_guard lock(cancelledLock_);
    // Cleared first, so that a flag left from an earlier attempt cannot make makeReadStream
    // restart a stream when no connection is chosen below.
    previousStreamHandedBack_ = false;
    const QString host = url_ ? url_->host().value_or(QString()) : QString();
    const QString scheme = url_ ? url_->scheme().value_or(QString()) : QString();
    const int port = url_ ? url_->port().value_or(0) : 0;
    // The pool is asked by scheme, host and port, so without a host or scheme there is nothing to
    // ask for. A missing port is passed on as 0.
    if (host.isEmpty() || scheme.isEmpty()) {
        connectionInfo_.reset();
        settings_.shouldAttemptPersistentConnection = false;
    }
    if (!settings_.shouldAttemptPersistentConnection) {
        HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Request %@ will not use a persistent connection",
               hqDescribe(this));
        return false;
    }
    HQConnectionPool& pool = HQConnectionPool::shared();
    // Given once and then kept, so a retried request goes on under the same number.
    if (!requestID_)
        requestID_ = pool.nextRequestID();
    // The present entry is offered to the pool and replaced by its choice, which is dereferenced
    // just below: the pool has to return an entry.
    auto choice = pool.choose(connectionInfo_, scheme, host, port, requestLoop_, *requestID_);
    connectionInfo_ = std::move(choice.entry);
    previousConnectionStream_ = std::move(choice.previousStream);
    previousStreamHandedBack_ = choice.handedBack;
    HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Request #%@ will use connection #%i", *requestID_,
           connectionInfo_->id);
    return true;
}

std::shared_ptr<net::HttpReadStream> HQHTTPRequest::makeReadStream(std::shared_ptr<net::BodySource> body,
                                                                   quint64 bodyLength) {
    std::lock_guard lock(cancelledLock_);
    // Reads and clears the flag in one step, so one choice of connection allows one restart at
    // most.
    const bool handedBack = std::exchange(previousStreamHandedBack_, false);
    // The stream of the connection's last exchange, which its request let go of once its transfer
    // had ended: restarted on the loop's thread (the connection's), it keeps its configured handle.
    // A stream that cannot be restarted is closed once the new one has opened, as any former one.
    if (handedBack && previousConnectionStream_ &&
        previousConnectionStream_->restart(request_, body, bodyLength))
        return std::move(previousConnectionStream_);
    return net::HttpReadStream::create(request_, std::move(body), bodyLength);
}

void HQHTTPRequest::releaseConnectionOnFailure() {
    std::lock_guard lock(cancelledLock_);
    if (connectionInfo_) {
        HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Request #%@ failed and will invalidate connection #%@",
               requestID_.value_or(0), connectionInfo_->id);
        // Discarded and not returned, so that no later request is given a connection that has just
        // failed.
        HQConnectionPool::shared().discard(connectionInfo_);
    }
    status_.connectionCanBeReused = false;
    destroyReadStream();
}

void HQHTTPRequest::applyKeepAliveRule(const net::HttpResponseHead& head) {
    std::lock_guard lock(cancelledLock_);
    const QByteArrayView connection = head.valueBytes(fnd::literal(u"Connection")).value_or(QByteArrayView());
    const bool keepAliveAsked = net::sameIgnoringCase(connection, fnd::literal(u"keep-alive"));
    const bool closeAsked = net::sameIgnoringCase(connection, fnd::literal(u"close"));
    const bool httpOne = head.httpVersion == fnd::literal(u"HTTP/1.0");
    // HTTP/1.0 has to ask for keep-alive; other versions keep the connection unless told to close.
    // The whole header value is compared, ignoring case. Returning here leaves the reuse flag as
    // it was.
    if ((httpOne && !keepAliveAsked) || closeAsked)
        return;
    if (const auto keepAliveBytes = head.valueBytes(fnd::literal(u"Keep-Alive"))) {
        const QString keepAlive = QString::fromLatin1(*keepAliveBytes);
        QStringView text(keepAlive);
        // Reads the leading digits: "15, max=100" gives 15. No digits, or a number too large for
        // an int, gives 0.
        auto readNumber = [](QStringView from) {
            qsizetype end = 0;
            while (end < from.size() && from.at(end).isDigit())
                ++end;
            bool ok = false;
            const int value = from.left(end).toInt(&ok);
            return ok ? value : 0;
        };
        int timeout = 0;
        qsizetype position = 0;
        // The timeout is read just at the start of the value, and max is looked for after it.
        // "timeout=15, max=100" gives 15 and 100, so the connection is kept for 15 seconds.
        if (text.startsWith(fnd::literal(u"timeout="))) {
            position = 8;
            timeout = readNumber(text.mid(position));
        }
        int max = 0;
        const qsizetype maxAt = text.indexOf(fnd::literal(u"max="), position);
        if (maxAt >= 0)
            max = readNumber(text.mid(maxAt + 4));
        // Without a max, or with 5 or less, the connection is not marked for reuse, whatever the
        // timeout says.
        if (max > 5) {
            status_.connectionCanBeReused = true;
            settings_.persistentConnectionTimeoutSeconds = timeout;
            HQ_LOG(TVNLOG_INFO,
                   u"[CONNECTION] Got a keep-alive header, will keep this connection open for %f seconds",
                   settings_.persistentConnectionTimeoutSeconds);
        }
    } else {
        // With no Keep-Alive header the timeout already in the settings stays in force.
        status_.connectionCanBeReused = true;
        HQ_LOG(TVNLOG_INFO,
               u"[CONNECTION] Got no keep-alive header, will keep this connection open for %f seconds",
               settings_.persistentConnectionTimeoutSeconds);
    }
}

bool HQHTTPRequest::retryUsingNewConnection() {
    std::unique_lock lock(cancelledLock_);
    // Copied first, so the log below can still name the connection after cancelLoad.
    const auto id = connectionInfo_ ? std::optional<quint32>(connectionInfo_->id) : std::nullopt;
    if (status_.retryCount != 0) {
        HQ_LOG(
            TVNLOG_INFO,
            u"[CONNECTION] Request attempted to use connection #%@, but it has been closed - we have already "
            u"retried with a new connection, so we must give up",
            id);
        return false;
    }
    status_.didFlipToTekuHome = false;
    status_.zulCertificateFetchError.reset();
    // Set just while cancelLoad runs, so the teardown happens with the retry already marked.
    willRetryRequest_ = true;
    status_.connectionCanBeReused = false;
    cancelLoad();
    willRetryRequest_ = false;
    HQ_LOG(TVNLOG_INFO,
           u"[CONNECTION] Request attempted to use connection #%@, but it has been closed - will retry with "
           u"a new "
           u"connection",
           id);
    if (connectionInfo_) {
        HQConnectionPool::shared().discard(connectionInfo_);
        // Let go of here, so that choosePersistentConnection does not offer the dead connection to
        // the pool again.
        connectionInfo_.reset();
    }
    // Counted before the restart: a failure of the second attempt then finds 1 and gives up, which
    // ends the chain.
    ++status_.retryCount;
    // Released so that startRequest does not run under this method's hold on the lock.
    lock.unlock();
    startRequest();
    return true;
}
