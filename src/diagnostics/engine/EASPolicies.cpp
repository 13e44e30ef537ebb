#include "diagnostics/engine/EASPolicies.h"

#include "diagnostics/engine/AppSingleton.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "net/http/HQHTTPRequest.h"
#include "net/http/HQRequestBounds.h"
#include "platform/foundation/Dispatch.h"

#include <QtCore/QRegularExpression>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

bool policyTextHasInnerWhiteSpace(const QString& text) {
    for (const QChar c : text) {
        if (c.isSpace())
            return true;
    }
    return false;
}

std::mutex& probeAddressMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
QString& probeAddressSlot() {
    static auto* address = new QString(u"www.example.com"_s);
    return *address;
}

} // namespace

QString EASPolicies::policyValueOf(const QString& name) {
    fnd::Error lookupError(QString(), 0);
    const QString value = ZulManager::getValueOfPolicy(name, &lookupError);
    if (!lookupError.domain().isEmpty() || lookupError.code() != 0) {
        TVN_LOG(TVNLOG_ERROR,
                u"ZulManager getValueOfPolicy failed with error.domain=%@ and error.code=%ld looking up "
                u"policy with name %@",
                lookupError.domain(), lookupError.code(), name);
        return {};
    }
    TVN_LOG(TVNLOG_DETAIL, u"fetched policy is %@ for key %@", value, name);
    return value;
}

quint64 EASPolicies::networkAccess() {
    const QString value = policyValueOf(u"NetworkAccess"_s);
    quint64 access = NetworkAccessTunneled;
    if (value.compare(u"NetworkAccessUnrestricted"_s, Qt::CaseInsensitive) == 0)
        access = NetworkAccessUnrestricted;
    else if (value == u"NetworkAccessBlocked"_s)
        access = NetworkAccessBlocked;
    TVN_LOG(TVNLOG_DETAIL, u"Fetched ZUL policy for network access as %lu.", access);
    return access;
}

bool EASPolicies::tunneledToInternalNetwork() {
    const bool tunneled = ZulManager::isAppManaged() && networkAccess() == NetworkAccessTunneled;
    TVN_LOG(TVNLOG_DETAIL, u"Checking for ZUL being tunneled %d", tunneled);
    return tunneled;
}

bool EASPolicies::networkAccessBlocked() {
    const bool blocked = ZulManager::isAppManaged() && networkAccess() == NetworkAccessBlocked;
    TVN_LOG(TVNLOG_DETAIL, u"Checking for ZUL being blocked %d", blocked);
    return blocked;
}

bool EASPolicies::networkAccessUnrestricted() {
    const bool unrestricted = ZulManager::isAppManaged() && networkAccess() == NetworkAccessUnrestricted;
    TVN_LOG(TVNLOG_DETAIL, u"Checking for ZUL being unrestricted %d", unrestricted);
    return unrestricted;
}

QString EASPolicies::preferredVPNModeString() {
    if (!ZulManager::isAppManaged())
        return {};
    const QString value = policyValueOf(u"PreferredVpnMode"_s);
    TVN_LOG(TVNLOG_DETAIL, u"Value for Preferred VPN Mode found to be %@", value);
    return value;
}

bool EASPolicies::preferredVPNModeFullVPN() {
    return ZulManager::isAppManaged() &&
           preferredVPNModeString().compare(u"FullTunnel"_s, Qt::CaseInsensitive) == 0;
}

bool EASPolicies::preferredVPNModeSecureBrowse() {
    return ZulManager::isAppManaged() &&
           preferredVPNModeString().compare(u"SecureBrowse"_s, Qt::CaseInsensitive) == 0;
}

bool EASPolicies::preferredVPNModeValid() {
    if (ZulManager::isAppManaged() && tunneledToInternalNetwork() && isClientCertAuthentication() &&
        preferredVPNModeSecureBrowse()) {
        TVN_LOG(TVNLOG_DETAIL, u"Preferred VPN Mode was found to be secure browse.");
        return false;
    }
    return true;
}

QStringList EASPolicies::arrayForCSVPolicy(const QString& value) {
    QStringList result;
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty() && !policyTextHasInnerWhiteSpace(trimmed))
        result = trimmed.split(u',');
    TVN_LOG(TVNLOG_DETAIL, u"Array for policy %@ found to be %@", value, result.join(u","_s));
    return result;
}

QStringList EASPolicies::tkExchangeServer() {
    QStringList result;
    if (ZulManager::isAppManaged()) {
        QString value = ZulManager::exchangeServer();
        if (!value.trimmed().isEmpty()) {
            value.remove(QRegularExpression(u"\\s"_s));
            result = arrayForCSVPolicy(value);
        }
    }
    TVN_LOG(TVNLOG_DETAIL, u"Exchange server policy found to be : %@", result.join(u","_s));
    return result;
}

QString EASPolicies::tkUserDomain() {
    const QString domain = ZulManager::isAppManaged() ? ZulManager::exchangeDomain() : QString();
    TVN_LOG(TVNLOG_DETAIL, u"Domain policy found to be : %@", domain);
    return domain;
}

QStringList EASPolicies::backgroundNetworkServices() {
    QStringList result;
    if (ZulManager::isAppManaged() && tunneledToInternalNetwork())
        result = arrayForCSVPolicy(policyValueOf(u"BackgroundServices"_s));
    TVN_LOG(TVNLOG_DETAIL, u"Background network services policy values is : %@", result.join(u","_s));
    return result;
}

QString EASPolicies::backgroundNetworkServiceGateway() {
    const QString gateway =
        ZulManager::isAppManaged() ? policyValueOf(u"BackgroundServicesGateway"_s) : QString();
    TVN_LOG(TVNLOG_DETAIL, u"Gateway value found to be %@.", gateway);
    return gateway;
}

bool EASPolicies::isPushPolicyEnabled() {
    return ZulManager::isAppManaged() && ZulManager::isPushNotificationEnabled();
}

QString EASPolicies::pushNotificationListenerURL() {
    const QString host =
        isPushPolicyEnabled() ? ZulManager::pushNotificationListenerServiceHostName() : QString();
    TVN_LOG(TVNLOG_DETAIL, u"Listener service host url found to be %@", host);
    return host;
}

QStringList EASPolicies::pushNotificationEWSHostNames() {
    QStringList result;
    if (isPushPolicyEnabled())
        result = arrayForCSVPolicy(ZulManager::pushNotificationsEWSHostName());
    TVN_LOG(TVNLOG_DETAIL, u"EWS Hostname policy is %@", result.join(u","_s));
    return result;
}

bool EASPolicies::isClientCertAuthentication() {
    return ZulManager::isAppManaged() && ClientCertDetect::isClientCertAuth();
}

quint64 EASPolicies::mailComposeOption() {
    quint64 option = MailComposeOptionUnknown;
    if (ZulManager::isAppManaged()) {
        const QString value = policyValueOf(u"MailCompose"_s).trimmed();
        if (value.compare(u"TekuMail"_s, Qt::CaseInsensitive) == 0)
            option = MailComposeOptionTekuMail;
        else if (value.compare(u"NativeMail"_s, Qt::CaseInsensitive) == 0)
            option = MailComposeOptionNativeMail;
        else if (value.compare(u"Blocked"_s, Qt::CaseInsensitive) == 0)
            option = MailComposeOptionBlocked;
    }
    TVN_LOG(TVNLOG_DETAIL, u"Mail redirection policy is %lu", option);
    return option;
}

bool EASPolicies::dontAllowMailCompose() {
    if (!ZulManager::isAppManaged())
        return false;
    const quint64 option = mailComposeOption();
    return option == MailComposeOptionTekuMail || option == MailComposeOptionBlocked;
}

bool ClientCertDetect::isClientCertAuth() {
    return didPerformClientCertTest() && AppSingleton::sharedSingleton().isClientCert();
}

void ClientCertDetect::setClientCertAuth() {
    AppSingleton::sharedSingleton().setIsClientCert(true);
    AppSingleton::sharedSingleton().setDidVerifyForClientCert(true);
}

bool ClientCertDetect::didPerformClientCertTest() {
    return AppSingleton::sharedSingleton().didVerifyForClientCert();
}

QString ClientCertDetect::clientCertProbeAddress() {
    std::lock_guard lock(probeAddressMutex());
    return probeAddressSlot();
}

void ClientCertDetect::setClientCertProbeAddress(const QString& address) {
    std::lock_guard lock(probeAddressMutex());
    probeAddressSlot() = address;
}

void ClientCertDetect::resetClientCertTestWithCompletionBlock(std::function<void()> completion) {
    AppSingleton::sharedSingleton().setIsClientCert(false);
    AppSingleton::sharedSingleton().setDidVerifyForClientCert(false);
    QString address = clientCertProbeAddress().trimmed();
    if (!address.contains(u"://"_s))
        address.prepend(u"https://"_s);
    auto request = HQHTTPRequest::requestWithURL(fnd::Url::fromString(address));
    auto done = std::make_shared<std::function<void()>>(std::move(completion));
    auto once = std::make_shared<std::once_flag>();
    auto finish = [done, once] {
        std::call_once(*once, [&] {
            if (*done)
                (*done)();
        });
    };
    if (!request) {
        fnd::DispatchQueue::main()->async(finish);
        return;
    }
    request->changeSettings([](HQHTTPRequestSettings& settings) {
        settings.cachePolicy = 32;
        settings.useCookiePersistence = false;
        hq_bounds::applyBounds(settings, hq_bounds::Service::Probe, u"the client-certificate probe"_s);
    });
    request->setCompletionBlock(finish);
    request->setFailedBlock(finish);
    request->startAsynchronous();
}
