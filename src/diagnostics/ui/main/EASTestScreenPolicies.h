// The management policies the main screen reads: the Exchange servers it starts with, the managed
// logon name and mail domain that replace stored credentials, whether client certificates
// authenticate (credentials optional), whether traffic is tunnelled to the internal network and
// whether all certificates are accepted (the information row's recommendations, Reset's default for
// the accept-all switch). The start-up hands the screen ManagedScreenPolicies (the policies as the
// management library sets them); tests may hand it fixed values.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class EASTestScreenPolicies {
public:
    virtual ~EASTestScreenPolicies() = default;
    virtual QStringList exchangeServers() const = 0;
    // Empty when unset.
    virtual QString loggedInUserName() const = 0;
    virtual QString exchangeDomain() const = 0;
    virtual bool isClientCertAuthentication() const = 0;
    virtual bool tunneledToInternalNetwork() const = 0;
    virtual bool acceptAllSSLCertificates() const = 0;
};

// The policies read from EASPolicies and ZulManager on every call.
class ManagedScreenPolicies : public EASTestScreenPolicies {
public:
    QStringList exchangeServers() const override;
    QString loggedInUserName() const override;
    QString exchangeDomain() const override;
    bool isClientCertAuthentication() const override;
    bool tunneledToInternalNetwork() const override;
    bool acceptAllSSLCertificates() const override;
};
