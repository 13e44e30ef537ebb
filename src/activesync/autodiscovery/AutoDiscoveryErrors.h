// The autodiscovery error vocabulary, shared by the manager and its steps, and the common
// failure-log line of the autodiscovery code.
#pragma once

#include "logging/TvnLog.h"
#include "platform/foundation/Error.h"

inline constexpr auto kAutoDiscoveryErrorDomain = u"com.tovrin.mail.autodiscoveryErrorDomain";
inline constexpr auto kAutoDiscoveryParserErrorDomain = u"com.tovrin.tekumail.autodiscoveryparser";

enum AutoDiscoveryErrorCode : qint64 {
    AutoDiscoveryErrorCircularRedirect = 0,
    AutoDiscoveryErrorUnableToBuildUrl = 1,
    AutoDiscoveryErrorAuthenticationFailed = 2,
    AutoDiscoveryErrorCancelled = 3,
    AutoDiscoveryErrorTooManyRedirects = 4,
    AutoDiscoveryErrorNonHttpsEndpoint = 5,
    AutoDiscoveryErrorRedirectWithoutUrl = 6,
    AutoDiscoveryErrorEmptyResponse = 7,
    AutoDiscoveryErrorUnexpectedHttpStatus = 8,
    AutoDiscoveryErrorNoActiveSyncEndpoint = 9,
    AutoDiscoveryErrorDnsService = 10,
    // A host outside the address's domain that the caller did not allow.
    AutoDiscoveryErrorHostNotConfirmed = 11,
};

// "<lead> error.domain=..., error.code=..., Error message=<user info>" ("Error details:" as lead when
// it is empty).
inline void logAutoDiscoveryErrorDetails(int level, const QString& lead, const fnd::Error& error) {
    TVN_LOG(level, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
            lead.isEmpty() ? QStringLiteral("Error details:") : lead, error.domain(), error.code(),
            QVariant(error.userInfo()));
}
