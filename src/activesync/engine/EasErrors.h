// The ActiveSync error vocabulary: every failure of an ActiveSync exchange reaches its caller as an
// error of the domain "com.tovrin.activesync.error" (or, for transport failures, of the HTTP request
// class's own domains). Callers recognise errors only through the predicates below, which compare
// domain and code (and for TLS failures the underlying error), never texts.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <memory>

class ServerNameParser;

namespace ErrorEasErrors {

inline constexpr auto kActiveSyncErrorDomain = u"com.tovrin.activesync.error";
// User-info keys.
inline constexpr auto kServerNameParserKey = u"serverNameParser";

// Builders ------------------------------------------------------------------------------------------
fnd::Error activeSyncNoNetworkError();             // 1, no user info
fnd::Error activeSyncOperationNotSupportedError(); // 4
fnd::Error activeSyncInvalidResponseError();       // 5
fnd::Error activeSyncNoCommonProtocolError();      // 7
fnd::Error activeSyncWbxmlParseFailedError();      // 8
fnd::Error activeSyncUnexpectedWbxmlStatusErrorWithExpectedStatusActualStatusCommandName(
    qint64 expectedStatus, qint64 actualStatus,
    const QString& commandName);                                                        // 9
fnd::Error activeSyncRedirectToServer(const std::shared_ptr<ServerNameParser>& parser); // 9
fnd::Error activeSyncProvisionError();                                                  // 10
fnd::Error activeSyncCommandNotSupportForVersionErrorWithCommandActiveSyncVersionRequiredActiveSyncVersion(
    const QString& command, double activeSyncVersion, double requiredActiveSyncVersion); // 10
fnd::Error activeSyncAccessDeniedError();                                                // 15
fnd::Error activeSyncResyncRequiredError();                                              // 19
fnd::Error activeSyncConflictResponseError();                                            // 22
fnd::Error activeSyncFolderSyncFailedError();                                            // 23
fnd::Error activeSyncTooManyRedirectsError();                                            // 24
fnd::Error activeSyncTooManyDevicePartnershipsError();                                   // 25
fnd::Error activeSyncUserAccountDisabledError();                                         // 26
fnd::Error activeSyncDeviceQuarantinedError();                                           // 27
fnd::Error activeSyncUserDisabledForSyncError();                                         // 28
fnd::Error activeSyncLegacyDeviceError();                                                // 29
fnd::Error activeSyncClientCertFlippedError();                                           // 30
fnd::Error activeSyncClientCertFetchFailedError();                                       // 31
// 32; the user info is the reply's header dictionary itself.
fnd::Error activeSyncServiceUnavailableErrorWithHttpResponseHeaders(const QMap<QString, QString>& headers);
// 32; reads like a throttled reply: "X-MS-ASThrottle", "Retry-After" (seconds from now) and, while
// the recovery time lies ahead, a recovery suggestion.
fnd::Error activeSyncServiceUnavailableErrorWithRecoveryTimeInterval(double recoveryTimeSince1970);
// 33: a 451 whose X-MS-Location names no address the account may use: no http or https URL, or a
// host that is no plain host name (HostDomain::isPlainHostName). The redirect is not followed and
// the account stays on its server.
fnd::Error activeSyncRedirectRefusedError();
// Code 3 of the HTTP request class's domain.
fnd::Error activeSyncAuthFailedError();

// A Provision status that provisioning cannot handle, as an error (logged).
fnd::Error activeSyncErrorForProvisionStatus(qint64 status);

// Predicates ----------------------------------------------------------------------------------------
bool isActiveSyncNoNetworkError(const fnd::Error& error);
bool isActiveSyncInvalidResponseError(const fnd::Error& error);
bool isUnexpectedStatusError(const fnd::Error& error);
bool isActiveSync451RedirectError(const fnd::Error& error);
bool isActiveSyncRedirectRefusedError(const fnd::Error& error);
bool isActiveSyncProvisionError(const fnd::Error& error);
bool isActiveSyncAccessDeniedError(const fnd::Error& error);
bool isActiveSyncResyncRequiredError(const fnd::Error& error);
bool isActiveSyncConflictResponseError(const fnd::Error& error);
bool isActiveSyncTooManyDevicePartnershipsError(const fnd::Error& error);
bool isActiveSyncUserAccountDisabledError(const fnd::Error& error);
bool isActiveSyncDeviceQuarantinedError(const fnd::Error& error);
bool isActiveSyncUserDisabledForSyncError(const fnd::Error& error);
bool isActiveSyncLegacyDeviceError(const fnd::Error& error);
bool isActiveSyncClientCertFlippedError(const fnd::Error& error);
bool isActiveSyncClientCertFetchFailedError(const fnd::Error& error);
bool isActiveSyncServiceUnavailableError(const fnd::Error& error);
bool isActiveSyncServiceUnavailableErrorOfTypeThrottle(const fnd::Error& error);
bool isAuthFailedError(const fnd::Error& error);
bool isNetworkStackNetworkError(const fnd::Error& error);
bool isUntrustedCertificateError(const fnd::Error& error);
bool isSSLNegotiationFailedError(const fnd::Error& error);
// A connection failure whose handshake met a peer not speaking TLS (a plain-HTTP port).
bool isPeerNotSpeakingTlsError(const fnd::Error& error);

// The parser a 451 redirect error carries; none for any other error.
std::shared_ptr<ServerNameParser> serverNameParserFromRedirectError(const fnd::Error& error);

} // namespace ErrorEasErrors
