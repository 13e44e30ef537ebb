// A server address normalised from what a user typed or from a 451 redirect's "X-MS-Location"
// header: scheme, host, port, path and the URL text. A parser that exists is always complete;
// construction gives none instead of a partial address.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <memory>

class ServerNameParser {
public:
    // None when the trimmed text is empty, names a scheme other than http or https, or has no host.
    // Without a scheme "https://" is assumed; without a port 443 for https and 80 for http.
    static std::shared_ptr<ServerNameParser> initWithServerNameString(const QString& serverName);
    // The parser of the "X-MS-Location" header (name in any letter case); none without a usable one.
    static std::shared_ptr<ServerNameParser>
    initWith451ResponseHeaders(const QMap<QString, QString>& headers);

    const QString& scheme() const { return scheme_; }
    const QString& hostname() const { return hostname_; }
    quint64 port() const { return port_; }
    // Without a trailing "/"; empty when the address has no path.
    const QString& path() const { return path_; }
    // The address as a URL text.
    QString urlString() const;

private:
    QString scheme_;
    QString hostname_;
    quint64 port_ = 0;
    QString path_;
};

Q_DECLARE_METATYPE(std::shared_ptr<ServerNameParser>)
