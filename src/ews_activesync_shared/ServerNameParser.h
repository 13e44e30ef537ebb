// ServerNameParser: a typed server text (bare host, host with path, or URL) as one normalised
// address. A parser that exists is complete: construction gives nothing instead of a partial one.
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <memory>
#include <optional>

class ServerNameParser {
public:
    // initWithServerNameString: nothing for an empty (trimmed) text, a scheme other than "http"
    // or "https", or no host. "https://" is put in front of a text without either scheme.
    static std::shared_ptr<ServerNameParser> initWithServerNameString(const QString& serverName);
    // Whether the text, read as a URL, has a non-empty scheme that is not exactly "https" or "http".
    static bool urlStringContainsUnsupportedProtocol(const QString& text);
    // "/a/b" from the URL's path components, without a trailing "/"; null for no or a root path.
    static QString sanitizedPathForUrl(const fnd::Url& url);

    const QString& scheme() const { return scheme_; }
    const QString& hostname() const { return hostname_; }
    quint64 port() const { return port_; }
    // Null when the address has no path segment.
    const QString& path() const { return path_; }
    const fnd::Url& url() const { return *url_; }
    QString urlString() const { return url_->absoluteString(); }

private:
    QString scheme_;
    QString hostname_;
    quint64 port_ = 0;
    QString path_;
    std::optional<fnd::Url> url_;
};
