#include "diagnostics/engine/EASTestResult.h"

#include "activesync/setup/AutoDiscoverProvisionController.h"
#include "diagnostics/engine/BQConfiguration.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/PushRegistrationSwitch.h"
#include "management/bridge/ZulManager.h"
#include "management/features/FeatureManager.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/Bundle.h"

using namespace Qt::StringLiterals;

namespace {

bool resultManaged() {
    return ZulManager::isAppManaged();
}

QString pushGuideLink() {
    return EASTestResult::generateHyperlinkForString(u"Push Notifications for TekuMail for iOS"_s,
                                                     EASTestResult::pushGuideUrl());
}

QString articleLinkTitled(const QString& title) {
    return EASTestResult::generateHyperlinkForString(title, EASTestResult::splitTunnelArticleUrl());
}

const QString& mandatoryApnsArticleTitle() {
    static const QString title =
        u"Mandatory TekuMail APNs Policy Setting When Brevgate Split Tunneling is Disabled"_s;
    return title;
}

QString moreInformation(const QString& link) {
    return u"For more information, please refer %1."_s.arg(link);
}

const QString& gatewayTrafficText() {
    static const QString text =
        u"Ensure that Brevgate Gateway allows traffic from TekuMail to the Tovrin Listener Service URLs. Refer %1."_s;
    return text;
}

const QString& listenerInBgnText() {
    static const QString text =
        u"Ensure that the Tovrin Listener Service URL with a valid port(443) corresponding to <b> Push "
        u"Notification Region </b> is present in <b> Background Network Services </b>."_s;
    return text;
}

} // namespace

EASTestResult::EASTestResult()
    : EASTestResult(QString()) {}

EASTestResult::EASTestResult(const QString& input)
    : inputEmailOrServerAddress(input) {
    if (!EASPolicies::preferredVPNModeValid())
        appWarnings |= EASTestWarningPreferredVpnMode;
}

bool EASTestResult::isErrorInAutoDiscovery() const {
    return inputIsEmailAddress && currentStage == EASTestStageAutodiscovery;
}

bool EASTestResult::isErrorInPreferredVPNModeValidation() const {
    return resultManaged() && EASPolicies::isClientCertAuthentication() &&
           EASPolicies::tunneledToInternalNetwork() && currentStage == EASTestStagePreferredVpnMode;
}

bool EASTestResult::isErrorInDomainNameValidation() const {
    return resultManaged() && EASPolicies::isClientCertAuthentication() &&
           currentStage == EASTestStageDomainName;
}

bool EASTestResult::isErrorInRPBConfigValidation() const {
    return resultManaged() && EASPolicies::tunneledToInternalNetwork() &&
           currentStage == EASTestStageGatewayTicketing;
}

bool EASTestResult::isErrorInBGNServicesValidation() const {
    return resultManaged() && EASPolicies::tunneledToInternalNetwork() &&
           currentStage == EASTestStageBackgroundServices;
}

bool EASTestResult::isErrorInPushTenantIdValidation() const {
    return resultManaged() && ZulManager::isPushNotificationEnabled() &&
           currentStage == EASTestStagePushTenantId;
}

bool EASTestResult::isErrorInPushListenerValidation() const {
    return resultManaged() && ZulManager::isPushNotificationEnabled() &&
           currentStage == EASTestStagePushListener;
}

bool EASTestResult::isErrorInPushEWSHostnameValidation() const {
    return resultManaged() && ZulManager::isPushNotificationEnabled() &&
           currentStage == EASTestStagePushEwsHostName;
}

bool EASTestResult::isErrorInActiveSyncConfiguration() const {
    return currentStage >= EASTestStageActiveSync16Support && currentStage < EASTestStagePushTenantId;
}

bool EASTestResult::isErrorInPushMailConfiguration() const {
    return PushRegistrationSwitch::isPushNotificationEnabled() && currentStage > EASTestStageFolderSync &&
           currentStage < EASTestStageTestMail;
}

bool EASTestResult::isClientCertAuth() {
    return EASPolicies::isClientCertAuthentication();
}

bool EASTestResult::isActiveSyncValidationPassed() const {
    return testSuccessful || currentStage >= EASTestStagePushTenantId;
}

namespace {
// The message of a passed bound that names its command and number ("Provision", 4 MB); nothing
// when the error does not say.
std::optional<QString> passedBoundMessage(quint64 status, const std::optional<fnd::Error>& error) {
    if (!error)
        return std::nullopt;
    const QVariantMap& info = error->userInfo();
    const QString kind = info.value(QString::fromUtf16(kHQLimitKindKey)).toString();
    const QString subject = info.value(QString::fromUtf16(kHQLimitSubjectKey)).toString();
    const QString value =
        QString::number(info.value(QString::fromUtf16(kHQLimitValueKey)).toDouble(), 'g', 10);
    if (subject.isEmpty())
        return std::nullopt;
    const auto text = [&](const QString& key) { return fnd::localized(key).arg(subject, value); };
    if (status == ProvisionStatusFailedReplyTooLarge && kind == u"bytes")
        return text(u"EASTestReplyOverSizeLimit"_s);
    if (status == ProvisionStatusFailedReplyTooLarge && kind == u"ratio")
        return text(u"EASTestReplyOverInflationLimit"_s);
    if (status == ProvisionStatusFailedTimeLimitExceeded && kind == u"duration")
        return text(u"EASTestServerOverTimeLimitFor"_s);
    return std::nullopt;
}
} // namespace

QString EASTestResult::errorDescription() const {
    if (provisionStatus == ProvisionStatusFailedServerNotSpeakingTls && !serverNotSpeakingTls.isEmpty())
        return fnd::Bundle::mainBundle()
            .localizedString(u"EASTestServerNotSpeakingTls"_s, {})
            .arg(serverNotSpeakingTls);
    if (const auto bound = passedBoundMessage(provisionStatus, passedBoundError))
        return *bound;
    if (provisionStatus == ProvisionStatusFailedStoreUnavailable && !storePath.isEmpty())
        return fnd::localized(u"EASTestStoreCannotBeOpenedAt"_s).arg(storePath, storeFailure);
    QString text = errorMessageForProvisionStatus(provisionStatus)
                       .value_or(u"Account set-up ended with status %1."_s.arg(provisionStatus));
    if (isErrorInPushMailConfiguration()) {
        if (error)
            text += u"<br /> "_s + error->localizedDescription();
        if (!userInfo.isEmpty()) {
            QStringList pairs;
            for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
                pairs << it.key() + u" = "_s + it.value().toString();
            text += u"<br /> "_s + pairs.join(u"; "_s);
        }
    }
    return text;
}

QStringList EASTestResult::recommendations() const {
    return recommendationForProvisionStatus(provisionStatus);
}

QStringList EASTestResult::warnings() const {
    QStringList list = warningsFromWarningsFlag(appWarnings);
    if ((appWarnings & EASTestWarningStoreDamaged) && !storePath.isEmpty()) {
        const qsizetype at = list.indexOf(fnd::localized(u"EASTestWarningStoreDamaged"_s));
        const QString named = fnd::localized(u"EASTestWarningStoreDamagedAt"_s)
                                  .arg(storePath, storeIntegrityFindings.join(u"; "_s));
        if (at >= 0)
            list[at] = named;
    }
    return list;
}

QStringList EASTestResult::warningRecommendations() const {
    return warningRecommendationsForFlag(appWarnings);
}

std::optional<QString> EASTestResult::errorMessageForProvisionStatus(quint64 status) {
    switch (status) {
    case 3:
    case 19:
        return u"Authentication failed."_s;
    case 4:
    case 15:
    case 59:
    case 60:
    case 61:
    case 62:
        return u"Provisioning failed."_s;
    case 13:
        return u"Cannot connect to ActiveSync Server."_s;
    case 14:
        return u"The request timed out"_s;
    case 16:
    case 17:
        return u"Provisioning failed due to an untrusted SSL certificate. "_s +
               fnd::localized(u"EASTestTrustServerCertificate"_s);
    case 18:
        return u"Provisioning failed as access was denied to this device."_s;
    case 20:
    case 21:
        return u"Provisioning failed due to client-cert error."_s;
    case 22:
        return u"Downloading users's folder list failed."_s;
    case 23:
        return u"Request got redirected"_s;
    case 24:
        return u"Client failed to negotiate on a common ActiveSync protocol version with the ActiveSync server."_s;
    case 25:
        return u"You have too many devices paired with Outlook. Please remove unused devices and try again."_s;
    case 26:
        return u"User account is disabled"_s;
    case 27:
        return u"Your account doesn't have permission to sync with Outlook."_s;
    case 28:
        return u"Device quarantined error: Your device doesn't have permission to sync with Outlook."_s;
    case 29:
        return u"Legacy device error: Your device doesn't have permission to sync with Outlook."_s;
    case 30:
        return u"Connection failed. Couldn't resolve input host/email address."_s;
    case 32:
        return u"S/MIME Error: No signing or encryption certificates detected."_s;
    case 33:
        return u"Information Rights Management disabled on the Exchange Server."_s;
    case 34:
        return u"Unable to retrieve the APNs token."_s;
    case 35:
        return u"Unable to subscribe with the EWS server."_s;
    case 36:
        return u"Unable to retrieve the folder ID and unread count."_s;
    case 37:
        return u"Unable to update the Tovrin listener service with the subscription ID."_s;
    case 44:
        return u"Preferred VPN Mode is not \"Full VPN\"."_s;
    case 45:
        return u"Domain Name in ZUL Policy is not in a proper format."_s;
    case 46:
        return u"Couldn't fetch RPB Configuration. Brevgate misconfigured or RPB error."_s;
    case 47:
        return u"Entered Servername not present in Background Network Services."_s;
    case 48:
        return u"Null or Invalid Push Notification Customer ID."_s;
    case 49:
        return BQConfiguration::notSplitTunneled()
                   ? u"Tovrin Listener service not entered in Background Network Services."_s
                   : u"Tovrin Listener service couldn't be connected."_s;
    case 50:
        return BQConfiguration::notSplitTunneled()
                   ? u"EWSHostName(s) not entered in Background Network Services."_s
                   : u"One or more of the EWSHostName(s) couldn't be connected."_s;
    case 58:
        return u"FolderSync failed with error 413."_s;
    case 63:
        return u"Timeout while trying to retrieve the APNs token."_s;
    case 64:
        return u"Unable to register with the Tovrin listener service."_s;
    case ProvisionStatusFailedServerNotSpeakingTls:
        return fnd::localized(u"EASTestPortNotSpeakingTls"_s);
    case ProvisionStatusFailedRedirectNotConfirmed:
        return fnd::localized(u"EASTestRedirectNotConfirmed"_s);
    case ProvisionStatusFailedReplyTooLarge:
        return fnd::localized(u"EASTestReplyOverLimit"_s);
    case ProvisionStatusFailedTimeLimitExceeded:
        return fnd::localized(u"EASTestServerOverTimeLimit"_s);
    case ProvisionStatusFailedStoreUnavailable:
        return fnd::localized(u"EASTestStoreCannotBeOpened"_s);
    default:
        return std::nullopt;
    }
}

QStringList EASTestResult::recommendationForProvisionStatus(quint64 status) {
    QStringList list;
    const bool managed = resultManaged();
    const bool clientCert = EASPolicies::isClientCertAuthentication();
    switch (status) {
    case 3:
    case 19:
        list << u"Ensure that proper credentials have been entered."_s
             << u"Ensure that user account is enabled in Active Directory."_s;
        if (managed)
            list
                << u"Ensure that the domain name entered in the Zul policy is valid and appropriate to this user account"_s;
        if (!clientCert)
            break;
        list << u"For Cert-based Auth, ensure that <b>clientCertificateMappingAuthentication</b> is set to "
                u"<b>True</b> in IIS on Microsoft Exchange server."_s
             << u"For Cert-based Auth, ensure that <b>REQUIRE CLIENT CERTIFICATE</b> is selected in Exchange "
                u"Server’s Management Console for Microsoft ActiveSync on ActiveSync server."_s
             << u"For Cert-based Auth, ensure that Active directory client certificate authentication is "
                u"enabled "
                u"in IIS on ActiveSync server."_s;
        break;
    case 4:
    case 15:
        list
            << u"Ensure that server is configured as an ActiveSync server."_s
            << u"Ensure that ActiveSync service(MSExchangeSyncAppPool) is enabled in ActiveSync Server's IIS."_s
            << u"Ensure that correct .Net version is bound with MSExchangeSyncAppPool in  ActiveSync Server's IIS."_s
            << u"Ensure that \"Microsoft Exchange Information Store\" service is enabled in ActiveSync Server's IIS."_s;
        break;
    case 13:
        list << u"Ensure that device has Internet access."_s;
        if (!managed)
            break;
        list << u"Ensure that Network Access is not set to Blocked in ZUL policy."_s;
        if (clientCert)
            list
                << u"If environment is configured for Cert-based Auth, ensure that ActiveSync server is configured accordingly"_s;
        break;
    case 14:
        list << u"Ensure that the server is reachable."_s
             << u"Ensure that port 443 is not blocked and ActiveSync server is listening on this port."_s
             << u"Ensure that default website is started in IIS on ActiveSync server."_s
             << u"Ensure that HTTPS binding is configured in IIS on ActiveSync server."_s;
        break;
    case 16:
    case 17:
        list << u"Ensure that certificate is issued by a trusted CA."_s
             << u"Ensure that certificate has a valid host name and is not expired."_s
             << u"Ensure that correct certificate is bound with HTTPS in IIS on Exchange server."_s;
        break;
    case ProvisionStatusFailedServerNotSpeakingTls:
        list << u"Test the address with http:// in front when the server offers ActiveSync over plain HTTP "
                u"on this port."_s
             << u"Otherwise name the server's HTTPS port (443 unless configured otherwise)."_s;
        break;
    case ProvisionStatusFailedRedirectNotConfirmed:
        list << u"Test the address the server redirects to directly when it belongs to your organization."_s;
        break;
    case ProvisionStatusFailedStoreUnavailable:
        list << fnd::localized(u"EASTestStoreCannotBeOpenedRecommendation"_s);
        break;
    case ProvisionStatusFailedReplyTooLarge:
    case ProvisionStatusFailedTimeLimitExceeded:
        list << u"Ensure that the address names your ActiveSync server and not another service that answers "
                u"in its place."_s
             << u"Ensure that no proxy or gateway between the device and the server alters or holds back the "
                u"server's replies."_s;
        break;
    case 20:
    case 21:
        list << u"Ensure that user mailbox exists and is enabled on ActiveSync server."_s
             << u"Ensure that ActiveSync service is enabled for user's mailbox."_s
             << u"On Active Directory, ensure that <b>Include inheritable permissions from this parent's "
                u"object</b> is selected under <b>User Properties</b>."_s;
        break;
    case 24:
        list << u"Ensure that the server is configured as an ActiveSync server."_s
             << u"ActiveSync versions supported in TekuMail are 2.5, 12.0, 12.1, 14.0 and 14.1. Ensure that "
                u"version on server is compatible."_s;
        break;
    case 27:
        if (managed) {
            list
                << u"Ensure that server is configured as an ActiveSync server."_s
                << u"Ensure that user mailbox has full access permission."_s
                << u"For basic authentication, ensure that the user mailbox exists and is enabled on ActiveSync server."_s
                << u"For basic authentication, ensure that ActiveSync service is enabled for user's mailbox."_s
                << u"For basic authentication, on Active Directory server, ensure that <b>Include "
                   u"inheritable "
                   u"permissions from this parent's object</b> is selected under <b>User Properties</b>."_s
                << u"For Lotus server setup with basic authentication, ensure that device is not blocked in "
                   u"Device Settings."_s;
        } else {
            list << u"Ensure that server is configured as an ActiveSync server."_s
                 << u"Ensure that user mailbox exists and is enabled on ActiveSync server."_s
                 << u"Ensure that user mailbox has full access permission."_s
                 << u"Ensure that ActiveSync service is enabled for user's mailbox."_s
                 << u"On Active Directory server, ensure that <b>Include inheritable permissions from this "
                    u"parent's object</b> is selected under <b>User Properties</b>."_s
                 << u"For Lotus server, ensure that device is not blocked in <b>Device Settings</b>."_s;
        }
        break;
    case 28:
        list << u"Ensure that the device is not blocked in ActiveSync Policy."_s;
        break;
    case 30:
        list
            << u"Ensure that server is configured as an ActiveSync server."_s
            << u"Ensure that server FQDN is bound on secure port(https)"_s
            << u"For auto discovery, ensure \"autodiscover\" entry is present in DNS server."_s
            << u"In case of lotus server, check whether the domino service in Traveler server is up and running."_s
            << u"Ensure that ActiveSync service(MSExchangeSyncAppPool) is enabled in ActiveSync Server's IIS."_s;
        break;
    case 32:
        list << u"Import the certificates and sign on to Vesquor again."_s;
        break;
    case 33:
        list << u"Information Rights Management needs to be enabled on the Exchange Server."_s;
        break;
    case 34:
    case 63:
        list << u"Ensure that the device has network connectivity."_s
             << u"If device is using Wifi, ensure that port 5223 is open for inbound/outbound traffic."_s
             << u"Ensure that the provisioning profile used to sign the app is valid."_s
             << u"Ensure that the provisioning profile is created with an explicit App ID."_s
             << u"Ensure that push notification is enabled for the provisioning profile."_s;
        if (status == 63)
            list << u"Since the APNS server is not responding, please try after sometime."_s;
        break;
    case 35:
        list
            << u"Ensure that the ActiveSync server and EWS are configured with the same authentication mechanism."_s;
        break;
    case 37:
        list << u"Ensure that the Tovrin listener service is reachable."_s;
        break;
    case 44:
        list << u"Ensure that the \"Preferred VPN Mode\" in ZUL Policies is set to <b>Full VPN</b>"_s;
        break;
    case 45:
        if (clientCert)
            list << u"Ensure that <b>Domain Name</b> is configured in ZUL Policy"_s;
        list << u"Ensure that the Domain name is in valid format"_s;
        break;
    case 46:
        list
            << u"Ensure that <b> Background Network Service gateway </b> ZUL policy contains a non-empty "
               u"valid "
               u"FQDN with Port Number."_s
            << u"Ensure that the FQDN:port configured above is reachable."_s
            << u"Ensure that Relay Pass Bureau is properly configured to issue RPB Tickets in Brevgate Gateway"_s;
        if (BQConfiguration::notSplitTunneled())
            list << moreInformation(articleLinkTitled(mandatoryApnsArticleTitle()));
        if (managed && !ZulManager::acceptAllSSLCertificates())
            list << u"Ensure that the ZUL Policy \"Accept All SSL certificates has been turned ON.\""_s;
        break;
    case 47:
        list
            << u"Ensure that <b> Background Network Services </b> Policy is non empty and contains valid server(s)."_s
            << u"Validate if all FQDNs in the above policy exist with port number"_s
            << u"All FQDN:port values in the above policy must be COMMA seperated without SPACE"_s;
        if (BQConfiguration::notSplitTunneled())
            list << moreInformation(articleLinkTitled(splitTunnelArticleId()));
        break;
    case 48: {
        const bool target1 = FeatureManager::buildTarget() == 1;
        if (!target1) {
            list
                << u"Ensure that <b> Push Notification Customer ID </b> has a non-empty valid (not expired) value."_s
                << u"The value above should correspond to the <b> Push Notification Region </b> chosen"_s;
        }
        list << gatewayTrafficText().arg(pushGuideLink());
        if (!target1)
            break;
        const QString addition = BQConfiguration::notSplitTunneled()
                                     ? u"Also ensure to add the Url corresponding to the changed Push "
                                       u"Notification Region in <b>Background "
                                       u"Network Services</b>."_s
                                     : QString();
        list << u"Please try changing the <b> Push Notification Region </b> policy and rerun the test. %1"_s
                    .arg(addition)
             << u"Please contact %1."_s.arg(generateHyperlinkForString(u"Tovrin Support"_s, QString()));
        break;
    }
    case 49: {
        list
            << u"Ensure <b> Push Notification Region </b> is valid"_s
            << u"Ensure that <b> Push Notification Customer ID </b> has a non-empty valid (not expired) value."_s
            << u"The value above should correspond to the <b> Push Notification Region </b> chosen"_s;
        const bool notSplit = BQConfiguration::notSplitTunneled();
        if (EASPolicies::tunneledToInternalNetwork()) {
            list << (notSplit ? listenerInBgnText()
                              : listenerInBgnText() +
                                    u" or added in Intranet Sites in the Brevgate Gateway configuration."_s);
        }
        list << gatewayTrafficText().arg(pushGuideLink());
        if (notSplit)
            list << moreInformation(articleLinkTitled(splitTunnelArticleId()));
        break;
    }
    case 50: {
        const bool several = EASPolicies::pushNotificationEWSHostNames().size() >= 2;
        list
            << u"Ensure that valid <b> Push Notification EWS Hostname </b> is configured in the right format."_s;
        if (!several) {
            list << u"Ensure valid <b> Push Notification EWS Hostname </b> value as a well formatted FQDN"_s
                 << u"The value above should be reachable from your network"_s;
        } else {
            list
                << u"Values in the <b> Push Notification EWS Hostname </b> policy must be COMMA seperated without SPACE"_s
                << u"Ensure that the values configured above are reachable."_s;
        }
        const bool notSplit = BQConfiguration::notSplitTunneled();
        if (EASPolicies::tunneledToInternalNetwork() && notSplit) {
            list
                << (several
                        ? u"Ensure that the values above are present in <b> Background Network Services </b> "
                          u"with valid port(s)"_s
                        : u"Ensure that the FQDN above is present in <b> Background Network Services </b> "
                          u"with valid port"_s);
        }
        list << gatewayTrafficText().arg(pushGuideLink());
        if (notSplit)
            list << moreInformation(articleLinkTitled(splitTunnelArticleId()));
        break;
    }
    case 58:
    case 62:
        list << u"Ensure that the value of <b>uploadReadAheadSize</b> present in system.webserver -> "
                u"serverRunTime "
                u"in IIS on Microsoft-ActiveSync-Server is set as recommended."_s;
        break;
    case 59:
        list << u"Ensure that the server is configured as an ActiveSync server."_s
             << u"Ensure that <b>HTTP OPTIONS</b> is not blocked in HTTP Server (Domino/IIS)"_s;
        break;
    case 60:
        list << u"Ensure that <b>HTTP OPTIONS</b> is not blocked in HTTP Server (Domino/IIS)"_s;
        break;
    case 61:
        list
            << u"Ensure that <b>HTTP OPTIONS</b> is not blocked in Proxy, Firewall, VPN, or in other network "
               u"components."_s;
        break;
    case 64:
        list
            << u"Ensure that correct push notification region is selected in the ZUL policy."_s
            << u"Ensure that <b> Push Notification Customer ID </b> has a non-empty valid (not expired) value."_s
            << u"Ensure that the customer ID corresponds to the correct Push Notification region in ZUL Policy"_s
            << u"Ensure that TekuMail is able to reach the Tovrin listener service."_s
            << u"Ensure that Brevgate Gateway allows traffic from TekuMail to the Tovrin Listener Service "
               u"URLs. "
               u"See %1 on "_s.arg(pushGuideLink()) +
                   documentationSite() + u" for more details."_s;
        if (BQConfiguration::notSplitTunneled())
            list << moreInformation(articleLinkTitled(mandatoryApnsArticleTitle()));
        else if (BQConfiguration::splitTunneled())
            list << listenerInBgnText() +
                        u" or added in Intranet Sites in the Brevgate Gateway configuration."_s;
        list << u"Ensure that the APNs customer ID is valid and that the device token belongs to an uploaded "
                u"certificate for the customer ID."_s;
        break;
    default:
        break;
    }
    return list;
}

QStringList EASTestResult::warningsFromWarningsFlag(quint64 bits) {
    QStringList list;
    if (bits & EASTestWarningClientCertFailed)
        list << u"Client Cert Authentication Failed."_s;
    if (bits & EASTestWarningTestMailNotFound)
        list << u"Failed to check receipt of test email"_s;
    if (bits & EASTestWarningPreferredVpnMode)
        list << u"Preferred VPN Mode ZUL policy not set to \"Full VPN\""_s;
    if (bits & EASTestWarningActiveSync16Unknown)
        list << u"Could not fetch ActiveSync 16 support details, hence assuming AS16 not supported."_s;
    if (bits & EASTestWarningCertificateNotChecked)
        list << fnd::localized(u"EASTestWarningCertificateNotChecked"_s);
    if (bits & EASTestWarningStoreDamaged)
        list << fnd::localized(u"EASTestWarningStoreDamaged"_s);
    return list;
}

QStringList EASTestResult::warningRecommendationsForFlag(quint64 bits) {
    QStringList list;
    if (bits & EASTestWarningClientCertFailed) {
        list << u"Ensure that ActiveSync server is configured accordingly for the client cert Auth setup."_s
             << u"For Cert-based Auth, ensure that <b>clientCertificateMappingAuthentication</b> is set to "
                u"<b>True</b> in IIS on Microsoft Exchange server."_s
             << u"For Cert-based Auth, ensure that <b>REQUIRE CLIENT CERTIFICATE</b> is selected in Exchange "
                u"Server’s Management Console for Microsoft ActiveSync on ActiveSync server."_s
             << u"For Cert-based Auth, ensure that Active directory client certificate authentication is "
                u"enabled "
                u"in IIS on ActiveSync server."_s
             << u"If you want to continue the test, please try providing basic credentials."_s;
    }
    if (bits & EASTestWarningTestMailNotFound) {
        list << u"Test email not received. This may be due to delay in network. Please check user mails to "
                u"confirm the receipt of test email in sometime."_s;
    }
    if (bits & EASTestWarningPreferredVpnMode) {
        list << u"Tovrin recommends \"Preferred VPN Mode\" ZUL policy to be set to \"Full VPN\" for all "
                u"traffic "
                u"to go through Brevgate gateway."_s;
    }
    if (bits & EASTestWarningActiveSync16Unknown)
        list << u"Could not fetch ActiveSync 16 support details, hence assuming AS16 not supported."_s;
    if (bits & EASTestWarningCertificateNotChecked) {
        const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
        list << bundle.localizedString(u"EASTestCertificateNotCheckedRecommendation"_s) + u' ' +
                    bundle.localizedString(u"EASTestTrustServerCertificate"_s);
    }
    if (bits & EASTestWarningStoreDamaged)
        list << fnd::localized(u"EASTestStoreDamagedRecommendation"_s);
    return list;
}

QString EASTestResult::generateHyperlinkForString(const QString& text, const QString& target) {
    return u"<a href=\""_s + target + u"\">"_s + text + u"</a>"_s;
}

QString EASTestResult::pushGuideUrl() {
    return u"https://docs.tovrin.example/tekumail/ios/push-notifications"_s;
}

QString EASTestResult::splitTunnelArticleUrl() {
    return u"https://support.tovrin.example/kb/TVN-40117"_s;
}

QString EASTestResult::splitTunnelArticleId() {
    return u"TVN-40117"_s;
}

QString EASTestResult::documentationSite() {
    return u"docs.tovrin.example"_s;
}
