// What the HTTP request class asks of the management layer, the credential storage and the
// diagnostics tool. Those subsystems install their own providers at start-up; until then the
// defaults below answer: an unmanaged application without client certificates, and a credential
// storage that keeps nothing (no password is ever stored in the clear by this layer).
#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/TlsIdentity.h"

#include <QtCore/QString>
#include <memory>
#include <optional>
#include <utility>

class HQManagementProvider {
public:
    virtual ~HQManagementProvider() = default;
    // Whether the application is managed (it then presents the management client certificate).
    virtual bool isAppManaged() { return false; }
    // The client identity: source 0 the cached one only, 1 the cached one or else the configured one
    // without a network fetch, 2 a fresh fetch from the network. `didFlipToHome` tells whether the
    // fetch switched to the management app; `error` receives the library's error.
    virtual std::shared_ptr<net::ClientIdentity>
    clientCertificateWithFetchFromSource(int source, bool* didFlipToHome, std::optional<fnd::Error>* error);
    // YES when the status line's second token, read as a number, is 403, 403.13, 403.16 or 403.17.
    virtual bool shouldRefetchCertForStatusLine(const QString& statusLine);
    // The diagnostics tool's note that a client certificate was presented.
    virtual void setClientCertAuth() {}
};

// A protection space of the system credential storage.
struct HQProtectionSpace {
    QString host;
    int port = 0;
    QString protocol; // URL scheme; empty for a proxy
    QString realm;
    bool isProxy = false;

    bool operator==(const HQProtectionSpace&) const = default;
};

class HQCredentialStorage {
public:
    virtual ~HQCredentialStorage() = default;
    virtual void setDefaultCredential(const HQProtectionSpace& space, const QString& user,
                                      const QString& password);
    virtual std::optional<std::pair<QString, QString>> defaultCredential(const HQProtectionSpace& space);
    virtual void removeDefaultCredential(const HQProtectionSpace& space);
};
