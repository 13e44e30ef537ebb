/*
 * Turns the different ways a send can fail into one numeric send status, and answers questions
 * about such a status: its name, whether scans leave it alone, and which analytics event it gives.
 * There are three ways in: errors of the network request, status codes of a WBXML reply, and
 * errors from S/MIME, certificate checks or message building. Both error mappings pick a branch by
 * the kind or domain of the error before they look at its code, as the same number differs in
 * meaning between domains. The functions share only constant tables, so they can be called in any
 * order.
 */
#include "activesync/services/SendMailStatus.h"

#include "activesync/engine/EasErrors.h"
#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "net/http/HQHTTPRequest.h"
#include "smime/SMimeErrors.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Indexed by the status value, so position is meaning: a name inserted or removed in the middle
// shifts every later one. Index 1 has no name and stays as a null placeholder. New names go at the
// end, together with a larger array size.
constexpr std::array<const char16_t*, 40> kSendStatusNames = {
    u"SendMailStatusSuccess",
    nullptr,
    u"SendMailStatusHttp413",
    u"SendMailStatusNetworkError",
    u"SendMailStatusAuthFailed",
    u"SendMailStatusOther",
    u"SendMailStatusServerError",
    u"SendMailStatusControllerRejected",
    u"SendMailStatusClientCertPending",
    u"SendMailStatusClientCertFetchFailed",
    u"SendMailStatusSMIMESigningError",
    u"SendMailStatusSMIMEVerificationError",
    u"SendMailStatusSMIMEEncryptionError",
    u"SendMailStatusSMIMEDecryptionError",
    u"SendMailStatusSMIMECertExpiredError",
    u"SendMailStatusSMIMECertValidationError",
    u"SendMailStatusSendCancelled",
    u"SendMailStatusCoreDataError",
    u"SendMailStatusFileIOError",
    u"SendMailStatusAttachmentDownloadFailed",
    u"SendMailProtectedDataNotAvailable",
    u"SendMailStatusUndefined",
    u"SendMailStatusSendQuotaExceeded",
    u"SendMailStatusMailboxFull",
    u"SendMailStatusAttachmentTooLarge",
    u"SendMailStatusIRM_PermanentError",
    u"SendMailStatusIRM_InvalidTemplateID",
    u"SendMailStatusIRM_OperationNotPermitted",
    u"SendMailStatusIRM_FeatureDisabled",
    u"SendMailStatusIRM_TransientError",
    u"SendMailStatusAttachmentHashFailedError",
    u"SendMailStatusRfcHashFailedError",
    u"SendMailStatusRfcGenerationError",
    u"SendMailStatusSMIMECertEmailMismatchError",
    u"SendMailStatusSMIMECertInvalidPurposeError",
    u"SendMailStatusSMIMECertIssuerUnknownError",
    u"SendMailStatusMaximumAttachmentIndividualAttachmentTooLarge",
    u"SendMailStatusMaximumAttachmentSumOfAttachmentsTooLarge",
    u"SendMailStatusServerErrorNoRetry",
    u"SendMailStatusInvalidAddress",
};

// One row ties a protocol status to its log name and to the send status that the outbox keeps.
struct WbxmlSendStatus {
    qint64 wbxml;
    const char16_t* name;
    qint64 send;
};

// 118 maps to success because the server already has the message, and a failure would invite a
// second send. 150 gives the same status as an unlisted code and is here for its name.
constexpr std::array<WbxmlSendStatus, 10> kWbxmlSendStatuses = {{
    {118, u"wbxmlStatusMessageAlreadySent", SendMailStatusSuccess},
    {110, u"wbxmlStatusServerErrorNoRetry", SendMailStatusServerErrorNoRetry},
    {113, u"wbxmlStatusMailboxFull", SendMailStatusMailboxFull},
    {115, u"wbxmlStatusSendQuotaExceeded", SendMailStatusSendQuotaExceeded},
    {150, u"wbxmlStatusOriginalMessageNotFound", SendMailStatusOther},
    {168, u"wbxmlStatusIRM_FeatureDisabled", SendMailStatusIRM_FeatureDisabled},
    {169, u"wbxmlStatusIRM_TransientError", SendMailStatusIRM_TransientError},
    {170, u"wbxmlStatusIRM_PermanentError", SendMailStatusIRM_PermanentError},
    {171, u"wbxmlStatusIRM_InvalidTemplateID", SendMailStatusIRM_InvalidTemplateID},
    {172, u"wbxmlStatusIRM_OperationNotPermitted", SendMailStatusIRM_OperationNotPermitted},
}};

// The protocol version as a number; 0 when missing or unreadable.
double sendStatusVersionNumber(const QString& version) {
    // A missing version thus counts as below 14 in the caller.
    bool ok = false;
    const double value = version.toDouble(&ok);
    return ok ? value : 0.0;
}

// Chooses the status from the HTTP code, with the protocol version deciding 507 and 500. Example:
// 507 with "12.1" gives SendQuotaExceeded, while 507 with "14.1" gives ServerError.
qint64 statusForInvalidResponse(int httpStatus, const QString& activeSyncVersion) {
    const bool below14 = sendStatusVersionNumber(activeSyncVersion) < 14.0;
    switch (httpStatus) {
    case 507:
        if (below14) {
            TVN_LOG(TVNLOG_ERROR,
                    u"SendMail failed with HTTP 507 - setting to SendMailStatusSendQuotaExceeded");
            return SendMailStatusSendQuotaExceeded;
        }
        TVN_LOG(TVNLOG_ERROR, u"SendMail failed with HTTP 507");
        return SendMailStatusServerError;
    // The choice matters for retries: below 14 the result is the no-retry status, which
    // isNeverRetriedByScans lists as 38; from 14 on it is the plain server error, which is not
    // listed.
    case 500:
        if (below14) {
            TVN_LOG(TVNLOG_ERROR, u"SendMail failed with HTTP 500 - this won't be automatically retried");
            return SendMailStatusServerErrorNoRetry;
        }
        TVN_LOG(TVNLOG_ERROR, u"SendMail failed with HTTP status 500");
        return SendMailStatusServerError;
    case 413:
        TVN_LOG(TVNLOG_ERROR, u"SendMailOperation - failed due to http 413 - please check the IIS "
                              u"UploadReadAheadSize setting and ensure that it is larger than the maximum "
                              u"ActiveSync attachment size. (Hint Google UploadReadAheadSize)");
        return SendMailStatusHttp413;
    default:
        break;
    }
    // 500 and 507 have returned above, so this takes the other server errors, such as 503.
    // Anything else, such as 400, ends as Other.
    if (httpStatus >= 501 && httpStatus <= 599) {
        TVN_LOG(TVNLOG_ERROR, u"SendMail failed with HTTP status %d", httpStatus);
        return SendMailStatusServerError;
    }
    TVN_LOG(TVNLOG_ERROR, u"SendMailOperation - failed with HTTP status code %d", httpStatus);
    return SendMailStatusOther;
}

// Serves both S/MIME domains, so a code must mean the same in each.
qint64 statusForSMimeError(qint64 code) {
    switch (code) {
    case SMimeErrorSigning:
        return SendMailStatusSMIMESigningError;
    case SMimeErrorEncryption:
        return SendMailStatusSMIMEEncryptionError;
    case 5:
        return SendMailStatusSMIMEVerificationError;
    case SMimeErrorDecryption:
        return SendMailStatusSMIMEDecryptionError;
    default:
        TVN_LOG(TVNLOG_WARNING, u"Unknown error code received while showing a mail send error alert.");
        return SendMailStatusOther;
    }
}

// Codes 1 and 2 share one status. An unlisted code becomes Other without a log line.
qint64 statusForCertValidationError(qint64 code) {
    switch (code) {
    case 1:
    case 2:
        return SendMailStatusSMIMECertEmailMismatchError;
    case 3:
        return SendMailStatusSMIMECertExpiredError;
    case 12:
        return SendMailStatusSMIMECertIssuerUnknownError;
    case 13:
        return SendMailStatusSMIMECertInvalidPurposeError;
    default:
        return SendMailStatusOther;
    }
}

} // namespace

namespace SendMailStatuses {

QString stringFromSendMailOperationStatus(qint64 status) {
    // The range test must come before the null test, which reads the array. Examples: -1 and 40
    // fail the range, 1 meets the null entry, and all three give "Unknown".
    if (status < 0 || status >= static_cast<qint64>(kSendStatusNames.size()) || !kSendStatusNames[status])
        return u"Unknown"_s;
    return QString::fromUtf16(kSendStatusNames[status]);
}

// The numbers are positions in kSendStatusNames: 10 to 15 are S/MIME failures, 16 a cancelled
// send, 22 and 23 quota and full mailbox, 38 the no-retry server error, 39 an invalid address. A
// status not listed, including an unknown number, gives false.
bool isNeverRetriedByScans(qint64 status) {
    switch (status) {
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 38:
    case 39:
        return true;
    default:
        return false;
    }
}

// Does nothing without an analytics instance. Any status but success is reported as a failure
// under its name, a cancelled send included.
void sendMailTransmissionAnalyticsEventForStatus(qint64 status) {
    const auto analytics = AnalyticsManager::globalInstance();
    if (!analytics)
        return;
    if (status == SendMailStatusSuccess)
        analytics->sendMailTranmissionSuccessEvent();
    else
        analytics->sendMailTransmissionFailureEventWithDescription(stringFromSendMailOperationStatus(status));
}

// Linear search by protocol status, over the same table as statusForWbxmlStatus, so name and send
// status stay in step.
QString stringForWbxmlErrorCode(qint64 wbxmlStatus) {
    for (const auto& entry : kWbxmlSendStatuses) {
        if (entry.wbxml == wbxmlStatus)
            return QString::fromUtf16(entry.name);
    }
    return u"Other WBXML error"_s;
}

// An unlisted code, such as 111, becomes Other.
qint64 statusForWbxmlStatus(qint64 wbxmlStatus) {
    for (const auto& entry : kWbxmlSendStatuses) {
        if (entry.wbxml == wbxmlStatus)
            return entry.send;
    }
    return SendMailStatusOther;
}

// The HTTP status and version count only for an invalid-response error. The specific ActiveSync
// checks run first, and the network domain is tested after them, since its fallback would report
// any code as a network error.
qint64 statusForRequestError(const fnd::Error& error, int httpStatus, const QString& activeSyncVersion) {
    if (ErrorEasErrors::isActiveSyncInvalidResponseError(error))
        return statusForInvalidResponse(httpStatus, activeSyncVersion);
    if (ErrorEasErrors::isActiveSyncClientCertFlippedError(error)) {
        TVN_LOG(TVNLOG_ERROR, u"SendMail stopped to fetch a client certificate from the management app");
        return SendMailStatusClientCertPending;
    }
    if (ErrorEasErrors::isActiveSyncClientCertFetchFailedError(error)) {
        TVN_LOG(TVNLOG_ERROR, u"SendMail failed due to an error fetching the client certificate");
        return SendMailStatusClientCertFetchFailed;
    }
    if (error.domain() == QStringView(NetworkRequestErrorDomain)) {
        // Cancelling is split off first, otherwise it would end as a network error, which scans
        // may retry.
        if (error.code() == HQRequestCancelledErrorType) {
            TVN_LOG(TVNLOG_INFO, u"SendMailOperation was cancelled");
            return SendMailStatusSendCancelled;
        }
        const bool auth = error.code() == HQAuthenticationErrorType;
        TVN_LOG(TVNLOG_INFO, u"SendMailOperation - completionStatus=%@",
                auth ? u"Auth Failed Error"_s : u"network error"_s);
        return auth ? SendMailStatusAuthFailed : SendMailStatusNetworkError;
    }
    TVN_LOG(TVNLOG_INFO, u"SendMailOperation - setting completion status to SendMailStatusFailedOther");
    return SendMailStatusOther;
}

// Maps by domain first, then by code. Code 5 shows why: it is a verification error in the S/MIME
// domains, an unknown issuer in trust evaluation, and Other in the other two certificate domains.
qint64 outboxStatusForNSError(const fnd::Error& error) {
    const QString& domain = error.domain();
    if (domain == kSMimeOpenSSLErrorDomain || domain == kSMimeErrorDomain)
        return statusForSMimeError(error.code());
    if (domain == kGeneralCertValidationErrorDomain || domain == kOpenSSLCertValidationErrorDomain)
        return statusForCertValidationError(error.code());
    // The fallback here is the certificate validation status, 15, which scans skip, and not Other,
    // 5, which they don't rule out.
    if (domain == kTrustEvaluationCertValidationErrorDomain)
        return error.code() == 5 ? SendMailStatusSMIMECertIssuerUnknownError
                                 : SendMailStatusSMIMECertValidationError;
    // Code 3 ends in a status that scans never retry, while the file errors 1 and 4 do not.
    if (domain == QStringLiteral("com.tovrin.mail.rfc2822message")) {
        switch (error.code()) {
        case 1: // an attachment's file could not be read
        case 4: // the message could not be written to its file
            return SendMailStatusFileIOError;
        case 3: // an address that is not one valid address
            return SendMailStatusInvalidAddress;
        default:
            return SendMailStatusOther;
        }
    }
    return SendMailStatusOther;
}

} // namespace SendMailStatuses
