// HQHTTPRequest: persistent connections. Each pool entry owns a libcurl connection group (a share
// handle holding the connection cache): a stream of an entry reuses the entry's open connection, and
// streams of different entries never share one. An entry also belongs to one thread's run loop.
#include "net/http/HQHTTPRequestInternal.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

void HQHTTPRequest::expirePersistentConnections() {
    std::lock_guard lock(hqState().connectionsLock);
    auto& pool = hqState().persistentConnectionsPool;
    const fnd::Date now = fnd::Date::now();
    for (auto it = pool.begin(); it != pool.end();) {
        const auto& entry = *it;
        if (!entry->request && (!entry->expires || *entry->expires <= now)) {
            HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Closing connection #%i because it has expired", entry->id);
            if (auto loop = entry->loop.lock(); entry->stream && loop) {
                auto stream = entry->stream;
                if (loop->isCurrent())
                    stream->close();
                else
                    loop->perform([stream] { stream->close(); });
            }
            entry->group->closeConnections();
            it = pool.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<HQHTTPRequest::ConnectionSummary> HQHTTPRequest::persistentConnections() {
    std::lock_guard lock(hqState().connectionsLock);
    std::vector<ConnectionSummary> result;
    for (const auto& entry : hqState().persistentConnectionsPool)
        result.push_back({entry->id, entry->host, entry->port, entry->scheme, entry->request.has_value()});
    return result;
}

void HQHTTPRequest::choosePersistentConnection() {
    std::lock_guard requestLock(cancelledLock_);
    std::lock_guard lock(hqState().connectionsLock);
    auto& pool = hqState().persistentConnectionsPool;
    const QString host = url_ ? url_->host().value_or(QString()) : QString();
    const QString scheme = url_ ? url_->scheme().value_or(QString()) : QString();
    const int port = url_ ? url_->port().value_or(0) : 0;
    if (host.isEmpty() || scheme.isEmpty()) {
        connectionInfo_.reset();
        shouldAttemptPersistentConnection_ = false;
    }
    if (!shouldAttemptPersistentConnection_) {
        HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Request %@ will not use a persistent connection", hqDescribe(this));
        return;
    }
    auto matches = [&](const HQConnectionEntry& entry) {
        return entry.host == host && entry.scheme == scheme && entry.port == port &&
               entry.loop.lock() == requestLoop_;
    };
    if (connectionInfo_) {
        const auto entry = connectionInfo_;
        if (matches(*entry)) {
            if (entry->expires && *entry->expires < fnd::Date::now()) {
                HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Not re-using connection #%i because it has expired", entry->id);
                std::erase(pool, entry);
                connectionInfo_.reset();
            } else if (entry->request) {
                HQ_LOG(TVNLOG_INFO, u"%@ - Not re-using connection #%i for request #%i because it is already used by request #%i",
                       hqDescribe(this), entry->id, requestID_.value_or(0), *entry->request);
                connectionInfo_.reset();
            }
        } else {
            connectionInfo_.reset();
        }
    }
    if (!connectionInfo_) {
        for (const auto& entry : pool) {
            if (!entry->request && matches(*entry))
                connectionInfo_ = entry;
        }
    }
    if (connectionInfo_)
        previousConnectionStream_ = connectionInfo_->stream;
    if (!connectionInfo_) {
        auto entry = std::make_shared<HQConnectionEntry>();
        entry->id = ++hqState().nextConnectionNumberToCreate;
        entry->host = host;
        entry->port = port;
        entry->scheme = scheme;
        entry->loop = requestLoop_;
        pool.push_back(entry);
        connectionInfo_ = entry;
    }
    if (!requestID_)
        requestID_ = ++hqState().nextRequestID;
    connectionInfo_->request = requestID_;
    connectionInfo_->stream = readStream_;
    readStream_->setConnectionGroup(connectionInfo_->group);
    HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Request #%@ will use connection #%i", *requestID_, connectionInfo_->id);
}

void HQHTTPRequest::releaseConnectionOnFailure() {
    std::lock_guard requestLock(cancelledLock_);
    {
        std::lock_guard lock(hqState().connectionsLock);
        if (connectionInfo_) {
            HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Request #%@ failed and will invalidate connection #%@",
                   requestID_.value_or(0), connectionInfo_->id);
            connectionInfo_->request.reset();
            std::erase(hqState().persistentConnectionsPool, connectionInfo_);
            if (connectionCanBeReused_)
                connectionInfo_->expires = fnd::Date::now().addingTimeInterval(persistentConnectionTimeoutSeconds_);
            connectionInfo_->group->closeConnections();
        }
    }
    connectionCanBeReused_ = false;
    destroyReadStream();
}

void HQHTTPRequest::applyKeepAliveRule(const net::HttpResponseHead& head) {
    std::lock_guard lock(cancelledLock_);
    const QString connection = head.value(u"Connection").value_or(QString()).toLower();
    const bool httpOne = head.httpVersion == u"HTTP/1.0";
    if ((httpOne && connection != u"keep-alive") || connection == u"close")
        return;
    if (const auto keepAlive = head.value(u"Keep-Alive")) {
        QStringView text(*keepAlive);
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
        if (text.startsWith(u"timeout=")) {
            position = 8;
            timeout = readNumber(text.mid(position));
        }
        int max = 0;
        const qsizetype maxAt = text.indexOf(u"max=", position);
        if (maxAt >= 0)
            max = readNumber(text.mid(maxAt + 4));
        if (max > 5) {
            connectionCanBeReused_ = true;
            persistentConnectionTimeoutSeconds_ = timeout;
            HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Got a keep-alive header, will keep this connection open for %f seconds",
                   persistentConnectionTimeoutSeconds_);
        }
    } else {
        connectionCanBeReused_ = true;
        HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Got no keep-alive header, will keep this connection open for %f seconds",
               persistentConnectionTimeoutSeconds_);
    }
}

bool HQHTTPRequest::retryUsingNewConnection() {
    std::unique_lock lock(cancelledLock_);
    const auto id = connectionInfo_ ? std::optional<quint32>(connectionInfo_->id) : std::nullopt;
    if (retryCount_ != 0) {
        HQ_LOG(TVNLOG_INFO,
               u"[CONNECTION] Request attempted to use connection #%@, but it has been closed - we have already "
               u"retried with a new connection, so we must give up",
               id);
        return false;
    }
    didFlipToTekuHome_ = false;
    zulCertificateFetchError_.reset();
    willRetryRequest_ = true;
    connectionCanBeReused_ = false;
    cancelLoad();
    willRetryRequest_ = false;
    HQ_LOG(TVNLOG_INFO,
           u"[CONNECTION] Request attempted to use connection #%@, but it has been closed - will retry with a new "
           u"connection",
           id);
    {
        std::lock_guard pool(hqState().connectionsLock);
        if (connectionInfo_) {
            connectionInfo_->request.reset();
            std::erase(hqState().persistentConnectionsPool, connectionInfo_);
            connectionInfo_->group->closeConnections();
            connectionInfo_.reset();
        }
    }
    ++retryCount_;
    lock.unlock();
    startRequest();
    return true;
}
