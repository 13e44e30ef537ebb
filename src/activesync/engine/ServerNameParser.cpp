/*
 * Breaks a server name or URL into scheme, host, port and path, and puts them together again as a
 * normalised URL. Both factories return null when the text names no usable http or https server,
 * so a parser obtained from them has a scheme, a host and a port.
 */
#include "activesync/engine/ServerNameParser.h"

#include "platform/foundation/Url.h"
#include "util/DictionaryCaseInsensitive.h"

// A bare name is read as https: "host:8443/sync/" gives scheme https, port 8443 and path "/sync".
std::shared_ptr<ServerNameParser> ServerNameParser::initWithServerNameString(const QString& serverName) {
    QString text = serverName.trimmed();
    if (text.isEmpty())
        return nullptr;
    if (!text.startsWith(u"https:", Qt::CaseInsensitive) && !text.startsWith(u"http:", Qt::CaseInsensitive)) {
        // Another scheme ("ftp://host") is refused, not taken for a host name.
        const qsizetype separator = text.indexOf(u"://");
        if (separator > 0)
            return nullptr;
        text.prepend(u"https://");
    }
    const auto url = fnd::Url::fromString(text);
    if (!url)
        return nullptr;
    // Lower-cased because the default port below and urlString compare the scheme exactly.
    const QString scheme = url->scheme().value_or(QString()).toLower();
    if (scheme != u"https" && scheme != u"http")
        return nullptr;
    const QString host = url->host().value_or(QString());
    if (host.isEmpty())
        return nullptr;
    auto parser = std::make_shared<ServerNameParser>();
    parser->scheme_ = scheme;
    parser->hostname_ = host;
    parser->port_ = url->port() ? static_cast<quint64>(*url->port()) : (scheme == u"https" ? 443u : 80u);
    QString path = url->path();
    // Drops all trailing slashes, so a path of "/" becomes empty and urlString ends without one.
    while (path.endsWith(u'/'))
        path.chop(1);
    parser->path_ = path;
    return parser;
}

// A missing header and an unusable location both give null. The HTTP status is not looked at here.
std::shared_ptr<ServerNameParser>
ServerNameParser::initWith451ResponseHeaders(const QMap<QString, QString>& headers) {
    const auto location =
        DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, QStringLiteral("X-MS-LOCATION"));
    if (!location)
        return nullptr;
    return initWithServerNameString(*location);
}

QString ServerNameParser::urlString() const {
    // The port is left out only when it is the scheme's own: http with port 443 still shows
    // ":443".
    const bool defaultPort = (scheme_ == u"https" && port_ == 443) || (scheme_ == u"http" && port_ == 80);
    QString text = scheme_ + u"://" + hostname_;
    if (!defaultPort)
        text += u':' + QString::number(port_);
    return text + path_;
}
