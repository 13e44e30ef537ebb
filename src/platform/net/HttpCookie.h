// HTTP cookies (RFC 6265) and the process-wide cookie store, the stand-in for the platform's shared
// cookie storage.
//
// Cookies are read from "Set-Cookie" values for the URL that sent them (a Domain attribute that
// does not domain-match the host, or names a bare top-level label, makes the cookie be ignored), and
// sent only to URLs whose host domain-matches (host-only cookies: equals), whose path path-matches,
// over https when Secure, and before they expire.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace net {

struct HttpCookie {
    QString name;
    QString value;
    QString domain; // lower case, without a leading dot
    QString path;
    std::optional<fnd::Date> expiresDate; // none: a session cookie
    bool secure = false;
    bool httpOnly = false;
    bool hostOnly = true;

    bool isSessionOnly() const { return !expiresDate.has_value(); }
    bool isExpired(fnd::Date now = fnd::Date::now()) const { return expiresDate && *expiresDate <= now; }
    // Whether the cookie is to be sent with a request to `url` (RFC 6265, section 5.4).
    bool matchesUrl(const fnd::Url& url, fnd::Date now = fnd::Date::now()) const;

    // The cookies of the "Set-Cookie" values of a response from `url`; each value holds one cookie.
    static std::vector<HttpCookie> cookiesWithResponseHeaderValues(const QStringList& setCookieValues,
                                                                   const fnd::Url& url);

    bool operator==(const HttpCookie&) const = default;
};

// RFC 6265 domain and path matching.
bool cookieDomainMatches(const QString& host, const QString& domain);
bool cookiePathMatches(const QString& requestPath, const QString& cookiePath);

class HttpCookieStorage {
public:
    static HttpCookieStorage& sharedStorage();

    // Stores the cookies; a cookie replaces one of the same name, domain and path; an expired one
    // deletes it.
    void setCookies(const std::vector<HttpCookie>& cookies);
    // The cookies to send to `url`, longer paths first.
    std::vector<HttpCookie> cookiesForUrl(const fnd::Url& url) const;
    void deleteCookie(const HttpCookie& cookie);
    std::vector<HttpCookie> cookies() const;
    void removeAllCookies();

private:
    // After every change, under the lock.
    void noteCount() { count_.store(cookies_.size(), std::memory_order_relaxed); }

    mutable std::mutex mutex_;
    std::vector<HttpCookie> cookies_;
    // How many cookies are stored: an empty storage (servers that set none) answers without its
    // lock or the clock.
    std::atomic<std::size_t> count_{0};
};

} // namespace net
