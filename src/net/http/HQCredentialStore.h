// Credentials that answered a challenge, kept for the rest of the session so that later requests can
// answer the same challenge at once (or before it comes). One store holds the servers' entries, one
// the proxies'. An entry answers only a request of the same user; a request that carries its own
// "Authorization" header, or has no user, is never answered from the store.
#pragma once

#include "platform/foundation/Url.h"
#include "platform/net/HttpMessage.h"

#include <QtCore/QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class HQHTTPAuthentication;

struct HQCredentialEntry {
    // The challenge the credentials answered; none for Basic credentials sent before any challenge.
    std::shared_ptr<HQHTTPAuthentication> authentication;
    std::shared_ptr<const net::TransportCredentials> credentials;
    std::optional<fnd::Url> url; // a server's
    QString authenticationScheme;
    QString authenticationRealm; // a server's
    QString host;                // a proxy's
    int port = 0;                // a proxy's
};

class HQCredentialStore {
public:
    using Entry = std::shared_ptr<const HQCredentialEntry>;

    static HQCredentialStore& servers();
    static HQCredentialStore& proxies();

    // A server entry for a request of `user` (and `password`, when it has one) to `url` in `realm`
    // (any realm when empty): one for the same URL first, else one for the same scheme, host and port.
    Entry findForURL(const fnd::Url& url, const QString& realm, const QString& user,
                     const QString& password) const;
    // A proxy entry for host:port, of `user` when one is given.
    Entry findForProxy(const QString& host, int port, const QString& user) const;

    // Adds an entry in place of those with the same credentials.
    void add(const Entry& entry);
    // Adds an entry in place of those of the same user and URL (Basic credentials that passed).
    void addForUserAndURL(const Entry& entry);
    // Removes the entries with these credentials (rejected ones), or this entry.
    void removeCredentials(const std::shared_ptr<const net::TransportCredentials>& credentials);
    void remove(const Entry& entry);

    std::vector<Entry> entries() const;
    void clear();

private:
    // After every change, under the lock.
    void noteCount() { count_.store(entries_.size(), std::memory_order_relaxed); }

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    // How many entries there are: an empty store (most sessions' proxies, a session before any
    // challenge) is looked up without its lock.
    std::atomic<std::size_t> count_{0};
};
