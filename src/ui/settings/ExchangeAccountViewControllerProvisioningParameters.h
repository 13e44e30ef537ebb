// What the first-use sign-on screen shows before the user types anything: the address to start
// from, the user name, the domain, the password, the EWS host, the initial mail sync period, which
// of the address and domain fields are locked, and how the administrator wants the account set up.
//
// Every value comes from the management policies and the managed user information, worked out once
// at construction and never refreshed; on an unmanaged installation almost everything stays empty.
// Addresses, names, domains and hosts are trimmed. Missing source values are logged and, where the
// administrator asked for them, collected as errors (never shown to the user). Main thread only.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <vector>

enum FTUPreferredProvisionMechanism : quint64 {
    FTUPreferredProvisionMechanismDirectToServer = 0,
    FTUPreferredProvisionMechanismAutoDiscover = 1,
};

enum FTUPreferredCredentials : quint64 {
    FTUPreferredCredentialsZulUserName = 0,
    FTUPreferredCredentialsUPN = 1,
    FTUPreferredCredentialsSamAccountName = 2,
};

class ExchangeAccountViewControllerProvisioningParameters {
public:
    static constexpr auto kErrorDomain =
        u"com.tovrin.mail.ExchangeAccountViewControllerProvisioningParameters.errordomain";
    // The codes of the collected errors: no mail address for autodiscovery, no UPN, no
    // sAMAccountName.
    static constexpr qint64 kErrorNoMailAddress = 1;
    static constexpr qint64 kErrorNoUserPrincipalName = 2;
    static constexpr qint64 kErrorNoSamAccountName = 3;

    // `zulUserName`: the management layer's logged-on user name (empty when unmanaged).
    explicit ExchangeAccountViewControllerProvisioningParameters(const QString& zulUserName);

    const QString& zulUserName() const { return zulUserName_; }
    const QString& address() const { return address_; }
    const QString& username() const { return username_; }
    const QString& domain() const { return domain_; }
    const QString& password() const { return password_; }
    const QString& ewsHostName() const { return ewsHostName_; }
    // Decimal ActiveSync mail filter ("0" all mail to "5" one month).
    const QString& emailSyncFilter() const { return emailSyncFilter_; }
    bool addressFieldReadOnly() const { return addressFieldReadOnly_; }
    bool domainFieldReadOnly() const { return domainFieldReadOnly_; }
    quint64 requestedPreferredProvisioningMechanism() const { return mechanism_; }
    quint64 requestedPreferredProvisioningCredentials() const { return credentials_; }
    const std::vector<fnd::Error>& errors() const { return errors_; }

    // The trimmed "ExchangeServer" and "MailDomain" policies; empty when unmanaged.
    static QString policyExchangeServerAddress();
    static QString policyDomain();
    // Whether the user name is filled in: a non-zero mechanism or credentials policy, else the
    // "autoPopulateUsername" policy.
    static bool shouldPopulateUserName();

private:
    void initializeAddressForDirectToServerProvisioning();
    void initializeAddressForAutoDiscover();
    void initializeCredentialsForZulUserName();
    void initializeCredentialsForUPN();
    void initializeCredentialsForSamAccountName();
    void initializeEWSHostName();
    void initializeEmailSyncFilter();
    void initializePassword();
    void recordError(qint64 code);

    QString zulUserName_;
    QString address_;
    QString username_;
    QString domain_;
    QString password_;
    QString ewsHostName_;
    QString emailSyncFilter_;
    bool addressFieldReadOnly_ = false;
    bool domainFieldReadOnly_ = false;
    quint64 mechanism_ = FTUPreferredProvisionMechanismDirectToServer;
    quint64 credentials_ = FTUPreferredCredentialsZulUserName;
    std::vector<fnd::Error> errors_;
};
