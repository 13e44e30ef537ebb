/*
 * Turns server text or a redirect header into a filled parser. Each redirect route finds its
 * header and ends in initWithServerNameString, which alone fills the fields, and only after every
 * check has passed. The kept URL is the parsed one, while the path is stored apart in a cleaned
 * form, so the two can differ by a trailing "/".
 */
#include "ews_activesync_shared/ServerNameParser.h"

#include "ews_activesync_shared/HostDomain.h"
#include "util/DictionaryCaseInsensitive.h"

bool ServerNameParser::urlStringContainsUnsupportedProtocol(const QString& text) {
    const auto url = fnd::Url::fromString(text);
    if (!url || !url->scheme() || url->scheme()->isEmpty())
        return false;
    return *url->scheme() != u"https" && *url->scheme() != u"http";
}

QString ServerNameParser::sanitizedPathForUrl(const fnd::Url& url) {
    const QStringList components = url.pathComponents();
    if (components.size() < 2)
        return {};
    // Every "/" entry is dropped, so "/", "a", "b", "/" gives "/a/b"; if nothing else is left the
    // result is null, not "/".
    QStringList segments;
    for (const QString& component : components) {
        if (component != u"/")
            segments.append(component);
    }
    if (segments.isEmpty())
        return {};
    return u'/' + segments.join(u'/');
}

std::shared_ptr<ServerNameParser> ServerNameParser::initWithServerNameString(const QString& serverName) {
    QString text = serverName.trimmed();
    if (text.isEmpty() || urlStringContainsUnsupportedProtocol(text))
        return nullptr;
    // The colon is part of the test, so a bare host whose name merely begins with "http" still
    // gets the prefix.
    if (!text.startsWith(u"https:", Qt::CaseInsensitive) && !text.startsWith(u"http:", Qt::CaseInsensitive))
        text = QStringLiteral("https://") + text;
    const auto url = fnd::Url::fromString(text);
    if (!url || !url->host() || url->host()->isEmpty())
        return nullptr;
    // The decoded host names a server or nothing: an escaped control character ("%00"), a blank or
    // "_" would be stored with the account and make every later request fail.
    if (!HostDomain::isPlainHostName(*url->host()))
        return nullptr;
    auto parser = std::make_shared<ServerNameParser>();
    parser->url_ = url;
    parser->hostname_ = *url->host();
    parser->scheme_ = url->scheme().value_or(QString());
    if (url->port())
        parser->port_ = static_cast<quint64>(*url->port());
    else
        parser->port_ = parser->scheme_ == u"https" ? 443 : 80;
    if (!url->path().isEmpty())
        parser->path_ = sanitizedPathForUrl(*url);
    return parser;
}

std::shared_ptr<ServerNameParser>
ServerNameParser::initWith451ResponseHeaders(const QMap<QString, QString>& headers) {
    // An empty value is not caught here but in initWithServerNameString, with the same result.
    const auto location =
        DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, QStringLiteral("X-MS-LOCATION"));
    if (!location)
        return nullptr;
    return initWithServerNameString(*location);
}

namespace {

std::shared_ptr<ServerNameParser> parserForRedirectHeader(const QMap<QString, QString>& headers,
                                                          const QString& name) {
    const auto location = DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, name);
    if (!location || location->isEmpty())
        return nullptr;
    return ServerNameParser::initWithServerNameString(*location);
}

} // namespace

std::shared_ptr<ServerNameParser>
ServerNameParser::serverNameParserFor451RedirectHeaders(const QMap<QString, QString>& headers) {
    return parserForRedirectHeader(headers, QStringLiteral("X-MS-LOCATION"));
}

std::shared_ptr<ServerNameParser>
ServerNameParser::serverNameParserFor302RedirectHeaders(const QMap<QString, QString>& headers) {
    return parserForRedirectHeader(headers, QStringLiteral("Location"));
}
