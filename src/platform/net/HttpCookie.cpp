/*
 * Parses "Set-Cookie" values into cookies, decides which of them belong to a URL, and keeps them
 * in a store guarded by a mutex. A response's values are parsed against the URL that sent them,
 * which fills in the domain and path the server left out, and the result goes to setCookies. For a
 * request, cookiesForUrl runs matchesUrl over the stored cookies. Name, domain and path together
 * identify a stored cookie, and the atomic count is refreshed after every change while the lock is
 * still held.
 */
#include "platform/net/HttpCookie.h"

#include "platform/net/HttpDate.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace net {

namespace {
bool isIpAddress(const QString& host) {
    if (host.contains(u':'))
        return true;
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255)
            return false;
    }
    return true;
}

QString defaultPath(const fnd::Url& url) {
    // RFC 6265, section 5.1.4: the directory of the request path.
    const QString path = fnd::UrlComponents(url).path();
    if (path.isEmpty() || !path.startsWith(u'/'))
        return u"/"_s;
    // "/a/b/c" gives "/a/b". For "/a" the only slash is at 0, so the result is "/" and not an
    // empty path.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0)
        return u"/"_s;
    return path.left(slash);
}

QString requestPath(const fnd::Url& url) {
    const QString path = fnd::UrlComponents(url).path();
    return path.isEmpty() ? u"/"_s : path;
}
} // namespace

bool cookieDomainMatches(const QString& host, const QString& domain) {
    const QString h = host.toLower();
    const QString d = domain.toLower();
    if (h == d)
        return true;
    return h.endsWith(d) && h.size() > d.size() && h.at(h.size() - d.size() - 1) == u'.' && !isIpAddress(h);
}

bool cookiePathMatches(const QString& requestPathText, const QString& cookiePath) {
    if (requestPathText == cookiePath)
        return true;
    if (!requestPathText.startsWith(cookiePath))
        return false;
    // Here the request path is longer than the cookie path, so the index is in range. "/docs"
    // covers "/docs/a" but not "/docsearch"; "/docs/" already ends at a boundary.
    return cookiePath.endsWith(u'/') || requestPathText.at(cookiePath.size()) == u'/';
}

bool HttpCookie::matchesUrl(const fnd::Url& url, fnd::Date now) const {
    if (isExpired(now))
        return false;
    const QString host = url.host().value_or(QString()).toLower();
    if (host.isEmpty())
        return false;
    // The stored domain is lower case, so the host was lowered too before this plain comparison.
    if (hostOnly ? host != domain : !cookieDomainMatches(host, domain))
        return false;
    if (!cookiePathMatches(requestPath(url), path))
        return false;
    if (secure && url.scheme().value_or(QString()).compare(u"https"_s, Qt::CaseInsensitive) != 0)
        return false;
    return true;
}

std::vector<HttpCookie> HttpCookie::cookiesWithResponseHeaderValues(const QStringList& setCookieValues,
                                                                    const fnd::Url& url) {
    std::vector<HttpCookie> result;
    if (setCookieValues.isEmpty())
        return result;
    const QString host = url.host().value_or(QString()).toLower();
    if (host.isEmpty())
        return result;
    const fnd::Date now = fnd::Date::now();
    for (const QString& headerValue : setCookieValues) {
        const QStringList parts = headerValue.split(u';');
        const QString pair = parts.value(0);
        const qsizetype equals = pair.indexOf(u'=');
        // Only the first "=" splits the pair, so "a=b=c" is the name "a" with the value "b=c". A
        // value starting with "=" is skipped too.
        if (equals <= 0)
            continue; // no name
        HttpCookie cookie;
        cookie.name = pair.left(equals).trimmed();
        cookie.value = pair.mid(equals + 1).trimmed();
        if (cookie.name.isEmpty())
            continue;
        std::optional<fnd::Date> expires;
        std::optional<fnd::Date> maxAge;
        QString domainAttribute;
        QString pathAttribute;
        // Unknown attributes are ignored. A repeated Domain or Path takes its last value, while an
        // unreadable Expires or Max-Age leaves an earlier good one in place.
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString attribute = parts.at(i);
            const qsizetype eq = attribute.indexOf(u'=');
            const QString name = (eq < 0 ? attribute : attribute.left(eq)).trimmed().toLower();
            const QString value = eq < 0 ? QString() : attribute.mid(eq + 1).trimmed();
            if (name == u"expires") {
                if (auto date = parseCookieDate(value))
                    expires = date;
            } else if (name == u"max-age") {
                bool ok = false;
                const qlonglong seconds = value.toLongLong(&ok);
                // toLongLong would also take "+5", so the first character must be a digit or a
                // minus. Zero or less becomes a date long past, which makes setCookies delete the
                // stored cookie.
                if (ok && !value.isEmpty() && (value.front().isDigit() || value.front() == u'-'))
                    maxAge = seconds <= 0 ? fnd::Date::distantPast()
                                          : now.addingTimeInterval(static_cast<double>(seconds));
            } else if (name == u"domain") {
                QString domain = value;
                if (domain.startsWith(u'.'))
                    domain.remove(0, 1);
                domainAttribute = domain.toLower();
            } else if (name == u"path") {
                pathAttribute = value;
            } else if (name == u"secure") {
                cookie.secure = true;
            } else if (name == u"httponly") {
                cookie.httpOnly = true;
            }
        }
        // Max-Age wins over Expires whatever their order in the header; with neither, the cookie
        // lasts for the session.
        cookie.expiresDate = maxAge ? maxAge : expires;
        if (!domainAttribute.isEmpty()) {
            // A single label ("com") or a domain the host is not inside is refused.
            if ((!domainAttribute.contains(u'.') && domainAttribute != host) ||
                !cookieDomainMatches(host, domainAttribute))
                continue;
            cookie.domain = domainAttribute;
            cookie.hostOnly = false;
        } else {
            cookie.domain = host;
            cookie.hostOnly = true;
        }
        // A missing or relative Path falls back to the directory of the URL, so a parsed cookie's
        // path always starts with "/".
        cookie.path = pathAttribute.startsWith(u'/') ? pathAttribute : defaultPath(url);
        result.push_back(std::move(cookie));
    }
    return result;
}

// Allocated once and never destroyed, so code still running while the process exits can use it.
HttpCookieStorage& HttpCookieStorage::sharedStorage() {
    static auto* storage = new HttpCookieStorage;
    return *storage;
}

void HttpCookieStorage::setCookies(const std::vector<HttpCookie>& cookies) {
    if (cookies.empty())
        return; // most replies set none: no lock and no clock for them
    std::lock_guard lock(mutex_);
    const fnd::Date now = fnd::Date::now();
    for (const HttpCookie& cookie : cookies) {
        // The old cookie goes before the expiry test, so an expired one deletes its namesake and a
        // live one moves to the end of the list.
        std::erase_if(cookies_, [&](const HttpCookie& stored) {
            return stored.name == cookie.name && stored.domain == cookie.domain && stored.path == cookie.path;
        });
        if (!cookie.isExpired(now))
            cookies_.push_back(cookie);
    }
    noteCount();
}

std::vector<HttpCookie> HttpCookieStorage::cookiesForUrl(const fnd::Url& url) const {
    if (count_.load(std::memory_order_relaxed) == 0)
        return {};
    std::lock_guard lock(mutex_);
    std::vector<HttpCookie> result;
    const fnd::Date now = fnd::Date::now();
    // Expired cookies are only passed over here; they stay in the list, and in what cookies()
    // returns, until replaced, deleted or cleared.
    for (const HttpCookie& cookie : cookies_) {
        if (cookie.matchesUrl(url, now))
            result.push_back(cookie);
    }
    // A stable sort keeps cookies with paths of equal length in the order they were stored.
    std::stable_sort(result.begin(), result.end(),
                     [](const HttpCookie& a, const HttpCookie& b) { return a.path.size() > b.path.size(); });
    return result;
}

// Value, flags and expiry play no part in finding the cookie to remove.
void HttpCookieStorage::deleteCookie(const HttpCookie& cookie) {
    std::lock_guard lock(mutex_);
    std::erase_if(cookies_, [&](const HttpCookie& stored) {
        return stored.name == cookie.name && stored.domain == cookie.domain && stored.path == cookie.path;
    });
    noteCount();
}

std::vector<HttpCookie> HttpCookieStorage::cookies() const {
    std::lock_guard lock(mutex_);
    return cookies_;
}

void HttpCookieStorage::removeAllCookies() {
    std::lock_guard lock(mutex_);
    cookies_.clear();
    noteCount();
}

} // namespace net
