#include "diagnostics/ui/main/EASTestScreenPolicies.h"

#include "diagnostics/engine/EASPolicies.h"
#include "management/bridge/ZulManager.h"

QStringList ManagedScreenPolicies::exchangeServers() const {
    return EASPolicies::tkExchangeServer();
}

QString ManagedScreenPolicies::loggedInUserName() const {
    const fnd::Result<QString> userName = ZulManager::currentLoggedInUserNameWithError();
    return userName ? *userName : QString();
}

QString ManagedScreenPolicies::exchangeDomain() const {
    return ZulManager::exchangeDomain();
}

bool ManagedScreenPolicies::isClientCertAuthentication() const {
    return EASPolicies::isClientCertAuthentication();
}

bool ManagedScreenPolicies::tunneledToInternalNetwork() const {
    return EASPolicies::tunneledToInternalNetwork();
}

bool ManagedScreenPolicies::acceptAllSSLCertificates() const {
    return ZulManager::acceptAllSSLCertificates();
}
