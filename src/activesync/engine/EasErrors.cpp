/*
 * Builds and recognises the ActiveSync errors. A builder fixes a numeric code, and where needed a
 * description or user info, in one shared domain; the predicates later test that code and domain,
 * so the texts can change freely but the codes cannot. Two kinds of error also carry data for the
 * caller: a redirect holds the parser of its target, and a service-unavailable error holds
 * header-like entries that tell throttling and the retry delay. Authentication, connection and TLS
 * failures are matched against the network classes' domains instead.
 */
#include "activesync/engine/EasErrors.h"

#include "ews_activesync_shared/ServerNameParser.h"
#include "logging/TvnLog.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "util/DateCategory.h"
#include "util/DateFormatterUtils.h"

using namespace Qt::StringLiterals;

namespace ErrorEasErrors {

namespace {

QString domain() {
    return QString::fromUtf16(kActiveSyncErrorDomain);
}

// Sets no user info beyond what withDescription itself stores; builders that carry more add it to
// the returned error or call the fnd::Error constructor directly.
fnd::Error described(qint64 code, const QString& description) {
    return fnd::Error::withDescription(domain(), code, description);
}

// Both parts must match, because another domain may use the same small numbers for other failures.
bool isActiveSync(const fnd::Error& error, qint64 code) {
    return error.code() == code && error.domain() == domain();
}

// Looks one level down only: the outer error's own code and domain are not examined, and an error
// without an underlying one gives false before anything is dereferenced.
bool hasUnderlying(const fnd::Error& error, qint64 code) {
    const auto underlying = error.underlyingError();
    return underlying && underlying->code() == code &&
           underlying->domain() == QStringView(TovrinExpandedNetworkErrorDomain);
}

} // namespace

fnd::Error activeSyncNoNetworkError() {
    return fnd::Error(domain(), 1);
}

fnd::Error activeSyncOperationNotSupportedError() {
    return described(
        4, u"Teku Mail is attempting to perform an ActiveSync command that is not supported by the "
           u"server. The command was not reported by the server during its capabilities negotiation "
           u"as being supported."_s);
}

fnd::Error activeSyncInvalidResponseError() {
    return described(5, u"An invalid server response was received"_s);
}

fnd::Error activeSyncNoCommonProtocolError() {
    return described(
        7, u"No ActiveSync protocol version was reported by the server which is supported by the Teku "
           u"Mail client"_s);
}

fnd::Error activeSyncWbxmlParseFailedError() {
    return described(
        8, u"An error was encountered while parsing the raw ActiveSync WBXML data. The logs above will "
           u"show the exact point that the error occurred. The data may be corrupted. A resync of the "
           u"data will generally resolve this situation."_s);
}

// The parameters come expected first, but the text names the actual status first, so the format
// arguments are swapped on purpose. Expected 1, actual 3 and command "Sync" read "Command Sync
// returned WBXML status 3 while expecting status 1".
fnd::Error activeSyncUnexpectedWbxmlStatusErrorWithExpectedStatusActualStatusCommandName(
    qint64 expectedStatus, qint64 actualStatus, const QString& commandName) {
    return described(9, fnd::format(u"Command %@ returned WBXML status %ld while expecting status %ld",
                                    commandName, actualStatus, expectedStatus));
}

// Carries code 9 like the unexpected-status error; the parser in the user info is what marks it as
// a redirect with a known target.
fnd::Error activeSyncRedirectToServer(const std::shared_ptr<ServerNameParser>& parser) {
    fnd::Error error = described(9, u"An ActiveSync 451 redirect was received."_s);
    // A null parser is left out, so the error then has no such key and
    // serverNameParserFromRedirectError returns null. The value is stored as exactly this
    // shared_ptr type, which the reader must ask for again; the stored copy shares ownership of
    // the parser.
    if (parser)
        error.userInfo().insert(QString::fromUtf16(kServerNameParserKey), QVariant::fromValue(parser));
    return error;
}

fnd::Error activeSyncProvisionError() {
    return described(
        10, u"The device needs to be provisioned on the Exchange server. Its provisioning key may have "
            u"become invalidated."_s);
}

// Shares code 10 with activeSyncProvisionError, so isActiveSyncProvisionError is true for this
// error as well; only the description differs.
fnd::Error activeSyncCommandNotSupportForVersionErrorWithCommandActiveSyncVersionRequiredActiveSyncVersion(
    const QString& command, double activeSyncVersion, double requiredActiveSyncVersion) {
    return described(10,
                     fnd::format(u"The command %@ is not supported for the ActiveSync protocol version of %f "
                                 u"which is in use. It requires that ActiveSync protocol version %f be used",
                                 command, activeSyncVersion, requiredActiveSyncVersion));
}

fnd::Error activeSyncAccessDeniedError() {
    return described(15, u"Access was denied to this device on the Exchange server"_s);
}

fnd::Error activeSyncResyncRequiredError() {
    return described(
        19, u"The server has indicated that Teku Mail needs to resynchronize all data from the server. "
            u"This generally occurs when the X-MS-RP header is present in the HTTP response"_s);
}

fnd::Error activeSyncConflictResponseError() {
    return described(22, u"ActiveSync has responded with a HTTP 409 error. Refer to "
                         u"https://learn.microsoft.com/en-us/exchange/troubleshoot/activesync/"
                         u"http-status-codes-and-activesync-error-codes"_s);
}

fnd::Error activeSyncFolderSyncFailedError() {
    return described(23, u"Syncing the folder list from the server failed."_s);
}

fnd::Error activeSyncTooManyRedirectsError() {
    return described(24, u"There were too many 451 redirects received."_s);
}

fnd::Error activeSyncTooManyDevicePartnershipsError() {
    return described(25,
                     u"The user has too many devices provisioned on the Exchange server. Delete some devices "
                     u"from the device list using the Outlook web access web interface and try again."_s);
}

fnd::Error activeSyncUserAccountDisabledError() {
    return described(26, u"The user account is disabled for ActiveSync."_s);
}

fnd::Error activeSyncDeviceQuarantinedError() {
    return described(27, u"This device is quarantined and cannot access the server."_s);
}

fnd::Error activeSyncUserDisabledForSyncError() {
    return described(28, u"The user account does not have ActiveSync enabled."_s);
}

fnd::Error activeSyncLegacyDeviceError() {
    return described(29, u"This device cannot be provisioned because the server considers it to be a legacy "
                         u"device."_s);
}

fnd::Error activeSyncClientCertFlippedError() {
    return described(30, u"Teku Mail flipped to Teku Hub to try to retreive a client certificate."_s);
}

fnd::Error activeSyncClientCertFetchFailedError() {
    return described(31, u"Teku Mail was unable to retrieve a client certificate from Teku Hub."_s);
}

// Header names are copied in the letter case received, which is why readers of this user info have
// to ignore case. The values become QString variants, the only type retryAfterHeaderValue accepts.
// An empty map still yields a code 32 error, one that does not count as throttling.
fnd::Error activeSyncServiceUnavailableErrorWithHttpResponseHeaders(const QMap<QString, QString>& headers) {
    QVariantMap userInfo;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        userInfo.insert(it.key(), it.value());
    return fnd::Error(domain(), 32, userInfo);
}

// Imitates the user info of a throttled reply, so callers can treat a known recovery time and a
// fresh server reply through the same predicates and header readers.
fnd::Error activeSyncServiceUnavailableErrorWithRecoveryTimeInterval(double recoveryTimeSince1970) {
    const fnd::Date recovery = fnd::Date::fromTimeIntervalSince1970(recoveryTimeSince1970);
    // Taken once, so that the duration in the suggestion and the "Retry-After" value are measured
    // from the same moment.
    const fnd::Date now = fnd::Date::now();
    QString suggestion;
    // A recovery time that has already passed gets no suggestion, but the error is still built and
    // still counts as throttling.
    if (DateCategory::isFutureDate(recovery)) {
        const QString duration = DateFormatterUtils::stringByFormattingDateDifferenceWithStyleFromDateToDate(
            fnd::DateComponentsFormatter::UnitsStyle::Short, now, recovery);
        // Without this test an empty duration would leave a sentence with a gap where the waiting
        // time belongs.
        if (!duration.isEmpty()) {
            // A translation has to keep the one %@, since the duration is filled in after the
            // lookup.
            const QString format = fnd::Bundle::mainBundle().localizedString(
                u"The server is busy. Try again in %@."_s, u"The server is busy. Try again in %@."_s);
            suggestion = fnd::format(format, duration);
        }
    }
    QVariantMap userInfo;
    userInfo.insert(QString::fromUtf16(fnd::kLocalizedDescriptionKey), u"Operation failed"_s);
    // isActiveSyncServiceUnavailableErrorOfTypeThrottle looks for this key alone and never reads
    // its value.
    userInfo.insert(u"X-MS-ASThrottle"_s, u"NSErrorReason"_s);
    // Stored as text because retryAfterHeaderValue rejects a variant of any other type. A recovery
    // 90 seconds ahead gives "90.000000" and one 30 seconds past gives "-30.000000";
    // numberFromHttpRetryAfterHeaderValue reads either back as a plain number.
    userInfo.insert(u"Retry-After"_s, QString::number(recovery.timeIntervalSinceDate(now), 'f', 6));
    if (!suggestion.isEmpty())
        userInfo.insert(QString::fromUtf16(fnd::kLocalizedRecoverySuggestionErrorKey), suggestion);
    return fnd::Error(domain(), 32, userInfo);
}

fnd::Error activeSyncRedirectRefusedError() {
    return described(33, u"The server redirected the account to an address that is not a valid server name "
                         u"or IP address. The redirect was not followed; the account stays on its server."_s);
}

// Uses the HTTP request class's domain, so a failure found by the engine and one reported under
// that domain and code both satisfy isAuthFailedError, while the ActiveSync code predicates all
// reject it.
fnd::Error activeSyncAuthFailedError() {
    return fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain),
                                       HQAuthenticationErrorType, u"An authentication failure occurred"_s);
}

// Turns the status into one of this domain's own codes, which are unrelated numbers: 126 becomes
// code 28, 129 becomes 27, 131 becomes 26, 141 becomes 29 and 177 becomes 25. Callers must
// therefore test the result with the predicates, not against the status.
fnd::Error activeSyncErrorForProvisionStatus(qint64 status) {
    switch (status) {
    case 126:
        TVN_LOG(TVNLOG_ERROR, u"Provision failed with USER_DISABLED_FOR_SYNC");
        return activeSyncUserDisabledForSyncError();
    case 129:
        TVN_LOG(TVNLOG_ERROR, u"Provision failed with DEVICE_QUARANTINED");
        return activeSyncDeviceQuarantinedError();
    case 131:
        TVN_LOG(TVNLOG_ERROR, u"Provision failed with USER_ACCOUNT_DISABLED");
        return activeSyncUserAccountDisabledError();
    case 141:
        TVN_LOG(TVNLOG_ERROR, u"Provision failed with NOT_PROVISIONABLE_LEGACY_DEVICE");
        return activeSyncLegacyDeviceError();
    case 177:
        TVN_LOG(TVNLOG_ERROR, u"Provision failed due to the user having too many device partnerships");
        return activeSyncTooManyDevicePartnershipsError();
    // Every other status ends as the general code 10 error, so the log line is the one place where
    // the number itself is kept.
    default:
        TVN_LOG(TVNLOG_ERROR, u"Provision failed due to a non-specific WBXML error, code=%ld", status);
        return activeSyncProvisionError();
    }
}

bool isActiveSyncNoNetworkError(const fnd::Error& error) {
    return isActiveSync(error, 1);
}
bool isActiveSyncInvalidResponseError(const fnd::Error& error) {
    return isActiveSync(error, 5);
}
// Code 9 also belongs to the 451 redirect, so this is true for both; ask
// serverNameParserFromRedirectError for a parser where the difference matters.
bool isUnexpectedStatusError(const fnd::Error& error) {
    return isActiveSync(error, 9);
}
bool isActiveSync451RedirectError(const fnd::Error& error) {
    return isActiveSync(error, 9);
}
bool isActiveSyncRedirectRefusedError(const fnd::Error& error) {
    return isActiveSync(error, 33);
}
bool isActiveSyncProvisionError(const fnd::Error& error) {
    return isActiveSync(error, 10);
}
bool isActiveSyncAccessDeniedError(const fnd::Error& error) {
    return isActiveSync(error, 15);
}
bool isActiveSyncResyncRequiredError(const fnd::Error& error) {
    return isActiveSync(error, 19);
}
bool isActiveSyncConflictResponseError(const fnd::Error& error) {
    return isActiveSync(error, 22);
}
bool isActiveSyncTooManyDevicePartnershipsError(const fnd::Error& error) {
    return isActiveSync(error, 25);
}
bool isActiveSyncUserAccountDisabledError(const fnd::Error& error) {
    return isActiveSync(error, 26);
}
bool isActiveSyncDeviceQuarantinedError(const fnd::Error& error) {
    return isActiveSync(error, 27);
}
bool isActiveSyncUserDisabledForSyncError(const fnd::Error& error) {
    return isActiveSync(error, 28);
}
bool isActiveSyncLegacyDeviceError(const fnd::Error& error) {
    return isActiveSync(error, 29);
}
bool isActiveSyncClientCertFlippedError(const fnd::Error& error) {
    return isActiveSync(error, 30);
}
bool isActiveSyncClientCertFetchFailedError(const fnd::Error& error) {
    return isActiveSync(error, 31);
}
bool isActiveSyncServiceUnavailableError(const fnd::Error& error) {
    return isActiveSync(error, 32);
}

// Narrows the code 32 errors to those whose user info has the throttle key. A service-unavailable
// reply without that header gives false here but true in the wider test.
bool isActiveSyncServiceUnavailableErrorOfTypeThrottle(const fnd::Error& error) {
    if (!isActiveSyncServiceUnavailableError(error))
        return false;
    const auto& info = error.userInfo();
    // The keys are scanned one by one because QMap lookup is case-sensitive and would miss a
    // header received as "x-ms-asthrottle".
    for (auto it = info.cbegin(); it != info.cend(); ++it) {
        if (it.key().compare(u"X-MS-ASThrottle", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isAuthFailedError(const fnd::Error& error) {
    return error.code() == HQAuthenticationErrorType &&
           error.domain() == QStringView(NetworkRequestErrorDomain);
}

// Same domain as isAuthFailedError, told apart by the code alone. It does not cover
// activeSyncNoNetworkError, which lives in the ActiveSync domain.
bool isNetworkStackNetworkError(const fnd::Error& error) {
    return error.code() == HQConnectionFailureErrorType &&
           error.domain() == QStringView(NetworkRequestErrorDomain);
}

// This and the next two tests read the underlying error, so code that wraps or rebuilds a
// connection error must keep the underlying one, or the TLS cause is lost.
bool isUntrustedCertificateError(const fnd::Error& error) {
    return hasUnderlying(error, TovrinExpandedNetworkErrorUntrustedCertificate);
}

bool isSSLNegotiationFailedError(const fnd::Error& error) {
    return hasUnderlying(error, TovrinExpandedNetworkErrorSSLNegotiationFailed);
}

bool isPeerNotSpeakingTlsError(const fnd::Error& error) {
    return hasUnderlying(error, TovrinExpandedNetworkErrorPeerNotSpeakingTls);
}

// Checks neither code nor domain: the key and the stored type decide.
std::shared_ptr<ServerNameParser> serverNameParserFromRedirectError(const fnd::Error& error) {
    const QVariant value = error.userInfo().value(QString::fromUtf16(kServerNameParserKey));
    // A missing key gives an invalid variant, which cannot be converted, so this one test covers
    // both an absent parser and a value of another type.
    if (!value.canConvert<std::shared_ptr<ServerNameParser>>())
        return nullptr;
    return value.value<std::shared_ptr<ServerNameParser>>();
}

} // namespace ErrorEasErrors
