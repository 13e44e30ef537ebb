// ServerNameParser: a server text a user typed (bare host, host with path, or URL) or the address of
// a redirect header (a 451's "X-MS-Location", a 302's "Location"), as one normalised address:
// scheme, host, port, path and URL. A parser that exists is complete: construction gives nothing
// instead of a partial one.
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <memory>
#include <optional>

class ServerNameParser {
public:
    // initWithServerNameString: nothing for an empty (trimmed) text, a scheme other than "http"
    // or "https", no host, or a host (percent-decoded) that is no plain host name
    // (HostDomain::isPlainHostName: a DNS name IDNA accepts, or an IP address literal). "https://" is
    // put in front of a text without either scheme.
    static std::shared_ptr<ServerNameParser> initWithServerNameString(const QString& serverName);
    // initWithServerNameString: with the "X-MS-LOCATION" header (name in any letter case); nothing
    // without the header or when its value does not parse.
    static std::shared_ptr<ServerNameParser>
    initWith451ResponseHeaders(const QMap<QString, QString>& headers);
    // The address of a 451 redirect: nothing when "X-MS-LOCATION" (any letter case) is missing or
    // empty, or does not parse.
    static std::shared_ptr<ServerNameParser>
    serverNameParserFor451RedirectHeaders(const QMap<QString, QString>& headers);
    // The same for a 302 redirect's "Location" header.
    static std::shared_ptr<ServerNameParser>
    serverNameParserFor302RedirectHeaders(const QMap<QString, QString>& headers);
    // Whether the text, read as a URL, has a non-empty scheme that is not exactly "https" or "http".
    static bool urlStringContainsUnsupportedProtocol(const QString& text);
    // "/a/b" from the URL's path components, without a trailing "/"; null for no or a root path.
    static QString sanitizedPathForUrl(const fnd::Url& url);

    const QString& scheme() const { return scheme_; }
    const QString& hostname() const { return hostname_; }
    // The URL's port, else 443 for "https" and 80 for "http".
    quint64 port() const { return port_; }
    // Null when the address has no path segment.
    const QString& path() const { return path_; }
    const fnd::Url& url() const { return *url_; }
    // The URL's text as it was parsed.
    QString urlString() const { return url_->absoluteString(); }
    // urlString.
    QString description() const { return urlString(); }

private:
    QString scheme_;
    QString hostname_;
    quint64 port_ = 0;
    QString path_;
    std::optional<fnd::Url> url_;
};

Q_DECLARE_METATYPE(std::shared_ptr<ServerNameParser>)
