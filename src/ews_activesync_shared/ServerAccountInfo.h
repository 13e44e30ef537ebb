// ServerAccountInfo: a server address with the account's credentials, as the ActiveSync and EWS
// engines take it; made by the account set-up and the account controller before an engine exists.
#pragma once

#include <QtCore/QString>

struct ServerAccountInfo {
    ServerAccountInfo() = default;
    // initWithHostname:hostPath:transport:hostPort:acceptAllSslCertificates:username:domain:password:
    ServerAccountInfo(QString hostname, QString hostPath, QString transportProtocol, quint64 hostPort,
                      bool acceptAllSslCertificates, QString username, QString domain, QString password)
        : hostname(std::move(hostname))
        , hostPath(std::move(hostPath))
        , transportProtocol(std::move(transportProtocol))
        , hostPort(hostPort)
        , acceptAllSslCertificates(acceptAllSslCertificates)
        , username(std::move(username))
        , domain(std::move(domain))
        , password(std::move(password)) {}

    QString hostname;
    // Empty for the engine's default path.
    QString hostPath;
    // "https" or "http".
    QString transportProtocol;
    quint64 hostPort = 0;
    // Do not validate the server's certificate.
    bool acceptAllSslCertificates = false;
    // May be empty (no credentials).
    QString username;
    // Windows domain; may be empty.
    QString domain;
    QString password;
};
