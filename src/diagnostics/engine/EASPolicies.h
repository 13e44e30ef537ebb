// The diagnostics tool's reading of the management policies (EASPolicies) and its detection of
// client-certificate authentication (ClientCertDetect).
//
// Every getter reads the policy afresh and logs what it found at detail level; an unmanaged
// application answers the unmanaged value without asking the management library. Lists read from
// comma-separated policies are empty when the policy is unset or malformed. Any thread.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

namespace EASPolicies {

// The "NetworkAccess" policy: 0 unrestricted, 1 blocked, 2 tunnelled to the internal network.
enum NetworkAccess : quint64 {
    NetworkAccessUnrestricted = 0,
    NetworkAccessBlocked = 1,
    NetworkAccessTunneled = 2,
};
// The "MailCompose" policy: 0 not recognised, 1 the product's own mail, 2 the system's, 3 blocked.
enum MailComposeOption : quint64 {
    MailComposeOptionUnknown = 0,
    MailComposeOptionTekuMail = 1,
    MailComposeOptionNativeMail = 2,
    MailComposeOptionBlocked = 3,
};

// The policy's value, or null (a lookup error is logged at error level).
QString policyValueOf(const QString& name);

// "NetworkAccessUnrestricted" in any letter case 0, "NetworkAccessBlocked" exactly 1, anything
// else (also an absent policy) 2.
quint64 networkAccess();
bool tunneledToInternalNetwork();
bool networkAccessBlocked();
bool networkAccessUnrestricted();

// "PreferredVpnMode" (null when unmanaged) and its two readings, compared ignoring case with
// "FullTunnel" and "SecureBrowse" (NO when unmanaged).
QString preferredVPNModeString();
bool preferredVPNModeFullVPN();
bool preferredVPNModeSecureBrowse();
// NO only when managed, tunnelled, with client-certificate authentication and secure browse.
bool preferredVPNModeValid();

// The trimmed text split at ","; empty for a null or blank text and for one holding any white space
// inside.
QStringList arrayForCSVPolicy(const QString& value);
// The Exchange-server policy with every white space removed, split at ","; empty when unmanaged or
// unset.
QStringList tkExchangeServer();
// The mail-domain policy when managed, else null.
QString tkUserDomain();
// "BackgroundServices" as a list when managed and tunnelled, else empty.
QStringList backgroundNetworkServices();
// "BackgroundServicesGateway" when managed, else null.
QString backgroundNetworkServiceGateway();
// The push listener host when managed and the push policy is on, else null.
QString pushNotificationListenerURL();
// The push EWS host-name policy as a list when managed and the push policy is on, else empty.
QStringList pushNotificationEWSHostNames();
// The push policy (managed only).
bool isPushPolicyEnabled();

// Managed and a client certificate was presented (ClientCertDetect::isClientCertAuth).
bool isClientCertAuthentication();

// "TekuMail" 1, "NativeMail" 2, "Blocked" 3 (trimmed, any letter case), else 0.
quint64 mailComposeOption();
// Managed and the option is 1 or 3.
bool dontAllowMailCompose();

} // namespace EASPolicies

namespace ClientCertDetect {

// The probe has an answer and a client certificate was presented.
bool isClientCertAuth();
// Both run-state flags YES: a client certificate was attached to a request.
void setClientCertAuth();
bool didPerformClientCertTest();
// The public address the probe asks ("www.example.com" unless changed; written without a scheme).
QString clientCertProbeAddress();
void setClientCertProbeAddress(const QString& address);
// Clears both flags, then sends one unauthenticated GET to the probe address; `completion` runs
// once on the main thread when the request ends, whatever its outcome.
void resetClientCertTestWithCompletionBlock(std::function<void()> completion);

} // namespace ClientCertDetect
