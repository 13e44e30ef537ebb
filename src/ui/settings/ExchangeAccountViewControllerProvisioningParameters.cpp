/*
 * Fills in the starting values of the first-use sign-on in one pass, driven by the constructor.
 * The mechanism policy picks the step that sets the address and its lock, and the credentials
 * policy picks the step that sets the user name, the domain and its lock. The EWS host, sync
 * filter and password follow and depend on neither choice. The steps return nothing: they write
 * the members directly, and some of them also append to the shared error list.
 */
#include "ui/settings/ExchangeAccountViewControllerProvisioningParameters.h"

#include "activesync/engine/Eas.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace {
// Gives an empty string both when there is no managed user information and when the key has no
// value, so callers test with isEmpty() and need not tell the cases apart.
QString managedUserValue(const char16_t* key) {
    const auto information = ZulManager::managedUserInformation();
    if (!information)
        return {};
    return StringUtils::trim(information->value(QString::fromUtf16(key)).toString());
}
} // namespace

ExchangeAccountViewControllerProvisioningParameters::ExchangeAccountViewControllerProvisioningParameters(
    const QString& zulUserName)
    : zulUserName_(zulUserName) {
    mechanism_ = static_cast<quint64>(ZulManager::ftuPreferredProvisioningMechanism());
    TVN_LOG(TVNLOG_INFO, u"Using %@ as the preferred provisioning mechanism for FTU",
            ZulManager::descriptionForProvisioningMechanism(static_cast<int>(mechanism_)));
    // Any value other than autodiscovery, an unknown one included, takes the direct-to-server
    // path; the credentials choice below falls back to the ZUL user name in the same way.
    if (mechanism_ == FTUPreferredProvisionMechanismAutoDiscover)
        initializeAddressForAutoDiscover();
    else
        initializeAddressForDirectToServerProvisioning();

    credentials_ = static_cast<quint64>(ZulManager::ftuPreferredProvisioningCredentials());
    TVN_LOG(TVNLOG_INFO, u"Using %@ as the preferred credentials for FTU",
            ZulManager::descriptionForProvisioningCredentials(static_cast<int>(credentials_)));
    if (credentials_ == FTUPreferredCredentialsSamAccountName)
        initializeCredentialsForSamAccountName();
    else if (credentials_ == FTUPreferredCredentialsUPN)
        initializeCredentialsForUPN();
    else
        initializeCredentialsForZulUserName();

    initializeEWSHostName();
    initializeEmailSyncFilter();
    initializePassword();
}

QString ExchangeAccountViewControllerProvisioningParameters::policyExchangeServerAddress() {
    return ZulManager::isAppManaged() ? StringUtils::trim(ZulManager::exchangeServer()) : QString();
}

QString ExchangeAccountViewControllerProvisioningParameters::policyDomain() {
    return ZulManager::isAppManaged() ? StringUtils::trim(ZulManager::exchangeDomain()) : QString();
}

bool ExchangeAccountViewControllerProvisioningParameters::shouldPopulateUserName() {
    // Reads the policies afresh instead of the members, as it is static. Mechanism 1 with
    // credentials 0 is already enough to fill in the name, whatever the auto-populate policy says.
    if (ZulManager::ftuPreferredProvisioningMechanism() != 0 ||
        ZulManager::ftuPreferredProvisioningCredentials() != 0)
        return true;
    return ZulManager::shouldAutoPopulateUsernameFieldOnFTU();
}

// Errors add up in the order of the steps: autodiscovery without a mail address plus UPN
// credentials without a UPN leaves codes 1 and 2.
void ExchangeAccountViewControllerProvisioningParameters::recordError(qint64 code) {
    errors_.emplace_back(QString::fromUtf16(kErrorDomain), code);
}

void ExchangeAccountViewControllerProvisioningParameters::initializeAddressForDirectToServerProvisioning() {
    address_ = policyExchangeServerAddress();
    // Locked only when the policy supplied an address; otherwise the user has to be able to type
    // one.
    addressFieldReadOnly_ = !address_.isEmpty() && ZulManager::isAppManaged();
}

void ExchangeAccountViewControllerProvisioningParameters::initializeAddressForAutoDiscover() {
    const QString mail = managedUserValue(mgmt::kZulLdapMail);
    if (!mail.isEmpty()) {
        address_ = mail;
    } else {
        TVN_LOG(TVNLOG_WARNING, u"AutoDiscover provisioning was indicated as preferred but no email address "
                                u"was found - falling back to FTUPreferredProvisionMechanismDirectToServer");
        // This call may lock the field, so the reset at the end of the method must come after it.
        // mechanism_ keeps the requested autodiscovery value even though address_ now holds a
        // server or nothing.
        initializeAddressForDirectToServerProvisioning();
        recordError(kErrorNoMailAddress);
    }
    // An address found this way, and the server address of the fall-back, stay editable.
    addressFieldReadOnly_ = false;
}

void ExchangeAccountViewControllerProvisioningParameters::initializeCredentialsForZulUserName() {
    // Keeps what follows the last backslash: "CORP\jdoe" becomes "jdoe", and a name without a
    // backslash stays whole. The dropped prefix is not used for the domain, which comes from
    // policy alone.
    if (shouldPopulateUserName() && !zulUserName_.isNull())
        username_ = zulUserName_.section(u'\\', -1);
    else
        username_.clear();
    domain_ = policyDomain();
    domainFieldReadOnly_ = !domain_.isEmpty() && ZulManager::isAppManaged();
}

void ExchangeAccountViewControllerProvisioningParameters::initializeCredentialsForUPN() {
    username_.clear();
    if (shouldPopulateUserName()) {
        username_ = managedUserValue(mgmt::kZulLdapUserPrincipalName);
        if (username_.isEmpty()) {
            TVN_LOG(TVNLOG_WARNING, u"UPN name was specified as username but UPN name was returned as nil");
            recordError(kErrorNoUserPrincipalName);
        }
    }
    // A UPN carries its own domain: the empty domain field is locked whenever one was found.
    domain_.clear();
    // With no UPN found the domain stays editable, so the user can enter name and domain by hand.
    domainFieldReadOnly_ = !username_.isEmpty();
}

void ExchangeAccountViewControllerProvisioningParameters::initializeCredentialsForSamAccountName() {
    username_.clear();
    if (shouldPopulateUserName()) {
        username_ = managedUserValue(mgmt::kZulLdapSAMAccountName);
        if (username_.isEmpty()) {
            TVN_LOG(TVNLOG_WARNING, u"SamAccountName name was specified as username but SamAccountName name "
                                    u"was returned as nil");
            recordError(kErrorNoSamAccountName);
        }
    }
    // Unlike a UPN, this name has no domain part, so the policy domain is filled in even when the
    // name itself was not found.
    domain_ = policyDomain();
    domainFieldReadOnly_ = !domain_.isEmpty() && ZulManager::isAppManaged();
}

void ExchangeAccountViewControllerProvisioningParameters::initializeEWSHostName() {
    ewsHostName_ = ZulManager::isAppManaged() ? StringUtils::trim(ZulManager::pushNotificationsEWSHostName())
                                              : QString();
}

void ExchangeAccountViewControllerProvisioningParameters::initializeEmailSyncFilter() {
    // Text that is not a number converts to 0, which is the filter value for all mail.
    const qint64 defaultFilter = ZulManager::defaultSyncInterval().toLongLong();
    const qint64 maximum = ZulManager::maxSyncInterval().toLongLong();
    emailSyncFilter_ = QString::number(Eas::lowerEmailSyncFilterForValue1Value2(defaultFilter, maximum));
}

void ExchangeAccountViewControllerProvisioningParameters::initializePassword() {
    password_.clear();
    // On unmanaged or shared-device installations the vault is not read at all, and the password
    // stays empty without a warning.
    if (!ZulManager::isAppManaged() || ZulManager::isSharedDevicesInstallation())
        return;
    fnd::Error error;
    const QString password = SecureCredentialManager::passwordFromZulCredentialStoreWithError(&error);
    // An empty but non-null password without an error is accepted. A failed read is only logged,
    // not added to errors_.
    if (!password.isNull() && error.code() == 0) {
        password_ = password;
    } else {
        TVN_LOG(TVNLOG_WARNING,
                u"Password could not be read from ZUL credential vault. User will be prompted for password");
    }
}
