/*
 * Keeps credential entries in two process-wide lists, each with its own mutex. Entries are shared
 * pointers to const data, so one that a lookup returned stays valid after it is removed from the
 * store. Each change is followed, still under the lock, by an update of the atomic count, which
 * lets lookups skip an empty store.
 */
#include "net/http/HQCredentialStore.h"

HQCredentialStore& HQCredentialStore::servers() {
    static auto* store = new HQCredentialStore; // used until the very end
    return *store;
}

HQCredentialStore& HQCredentialStore::proxies() {
    static auto* store = new HQCredentialStore;
    return *store;
}

HQCredentialStore::Entry HQCredentialStore::findForURL(const fnd::Url& url, const QString& realm,
                                                       const QString& user, const QString& password) const {
    if (count_.load(std::memory_order_relaxed) == 0)
        return nullptr;
    std::lock_guard lock(mutex_);
    // Holds the first entry that fits by scheme, host and port while the loop goes on looking for
    // the same URL. With entries for /a and /b of one host, a lookup for /b keeps the first here
    // and returns the second.
    Entry close;
    for (const Entry& entry : entries_) {
        if (!entry->url)
            continue;
        const bool exact = *entry->url == url;
        if (!exact) {
            if (close)
                continue;
            if (entry->url->host() != url.host() || entry->url->scheme() != url.scheme() ||
                entry->url->port() != url.port())
                continue;
        }
        if (!realm.isEmpty() && entry->authenticationRealm != realm)
            continue;
        // Unlike the realm and the password, an empty user is compared as well, not taken as any
        // user.
        if (entry->credentials->username != user)
            continue;
        if (!password.isEmpty() && entry->credentials->password != password)
            continue;
        if (exact)
            return entry;
        close = entry;
    }
    return close;
}

HQCredentialStore::Entry HQCredentialStore::findForProxy(const QString& host, int port,
                                                         const QString& user) const {
    if (count_.load(std::memory_order_relaxed) == 0)
        return nullptr;
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
        if (entry->host == host && entry->port == port &&
            (user.isEmpty() || entry->credentials->username == user))
            return entry;
    }
    return nullptr;
}

void HQCredentialStore::add(const Entry& entry) {
    std::lock_guard lock(mutex_);
    // Compares the pointers, not the user names and passwords: equal credentials held in another
    // object do not count as the same.
    std::erase_if(entries_, [&](const Entry& other) { return other->credentials == entry->credentials; });
    entries_.push_back(entry);
    noteCount();
}

void HQCredentialStore::addForUserAndURL(const Entry& entry) {
    std::lock_guard lock(mutex_);
    // The realm is not compared, so an entry for another realm at this URL is replaced too.
    std::erase_if(entries_, [&](const Entry& other) {
        return other->url == entry->url && other->credentials->username == entry->credentials->username;
    });
    entries_.push_back(entry);
    noteCount();
}

void HQCredentialStore::removeCredentials(
    const std::shared_ptr<const net::TransportCredentials>& credentials) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& entry) { return entry->credentials == credentials; });
    noteCount();
}

void HQCredentialStore::remove(const Entry& entry) {
    std::lock_guard lock(mutex_);
    std::erase(entries_, entry);
    noteCount();
}

std::vector<HQCredentialStore::Entry> HQCredentialStore::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void HQCredentialStore::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    noteCount();
}
