// The outcome of one attempt to send an outbox item: the send statuses with their names, the
// statuses that the outbox scan does not retry, and the three mappings that produce a status (a
// ComposeMail status of the server's reply, the error of a failed request, the error of a file or
// S/MIME step), with the analytics event of each outcome.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <optional>

// Stored in OutboxItem.lastSendMailAttemptError (never 0 or 21).
enum SendMailStatus : qint64 {
    SendMailStatusSuccess = 0,
    SendMailStatusHttp413 = 2,
    SendMailStatusNetworkError = 3,
    SendMailStatusAuthFailed = 4,
    SendMailStatusOther = 5,
    SendMailStatusServerError = 6,
    SendMailStatusControllerRejected = 7,
    SendMailStatusClientCertPending = 8,
    SendMailStatusClientCertFetchFailed = 9,
    SendMailStatusSMIMESigningError = 10,
    SendMailStatusSMIMEVerificationError = 11,
    SendMailStatusSMIMEEncryptionError = 12,
    SendMailStatusSMIMEDecryptionError = 13,
    SendMailStatusSMIMECertExpiredError = 14,
    SendMailStatusSMIMECertValidationError = 15,
    SendMailStatusSendCancelled = 16,
    SendMailStatusCoreDataError = 17,
    SendMailStatusFileIOError = 18,
    SendMailStatusAttachmentDownloadFailed = 19,
    SendMailProtectedDataNotAvailable = 20,
    SendMailStatusUndefined = 21,
    SendMailStatusSendQuotaExceeded = 22,
    SendMailStatusMailboxFull = 23,
    SendMailStatusAttachmentTooLarge = 24,
    SendMailStatusIRM_PermanentError = 25,
    SendMailStatusIRM_InvalidTemplateID = 26,
    SendMailStatusIRM_OperationNotPermitted = 27,
    SendMailStatusIRM_FeatureDisabled = 28,
    SendMailStatusIRM_TransientError = 29,
    SendMailStatusAttachmentHashFailedError = 30,
    SendMailStatusRfcHashFailedError = 31,
    SendMailStatusRfcGenerationError = 32,
    SendMailStatusSMIMECertEmailMismatchError = 33,
    SendMailStatusSMIMECertInvalidPurposeError = 34,
    SendMailStatusSMIMECertIssuerUnknownError = 35,
    SendMailStatusMaximumAttachmentIndividualAttachmentTooLarge = 36,
    SendMailStatusMaximumAttachmentSumOfAttachmentsTooLarge = 37,
    SendMailStatusServerErrorNoRetry = 38,
    // A sender or recipient address is not one valid address: the message is not written.
    SendMailStatusInvalidAddress = 39,
};

// Why an operation was queued.
enum OperationSubmissionReason : qint64 {
    OperationSubmissionReasonUser = 0,
    OperationSubmissionReasonOutboxScan = 1,
};

// Error domains of the outbox (code 1 each).
inline const QString kSendMailServiceErrorDomain = QStringLiteral("com.tovrin.sendmailserviceerror");
inline const QString kSendMailOperationErrorDomain =
    QStringLiteral("com.tovrin.mail.sendmailoperationerrordomain");

namespace SendMailStatuses {

// "SendMailStatusSuccess" ... "SendMailStatusInvalidAddress"; "Unknown" for 1 and any value
// outside 0 to 39.
QString stringFromSendMailOperationStatus(qint64 status);
// 10 to 16, 22, 23, 38 and 39: a scan leaves the item for the user.
bool isNeverRetriedByScans(qint64 status);
// Analytics: "MailTransmissionSuccess" for 0, else "MailTransmissionFailure" with the status name.
void sendMailTransmissionAnalyticsEventForStatus(qint64 status);

// The name of a ComposeMail status of the reply ("Other WBXML error" for the unnamed ones).
QString stringForWbxmlErrorCode(qint64 wbxmlStatus);
// The send status of a reply with that ComposeMail status (118 counts as sent).
qint64 statusForWbxmlStatus(qint64 wbxmlStatus);

// The send status of a failed request: the HTTP status of the reply (0 when none came) and the
// account's protocol version ("14.1"; missing or unreadable counts as 0) decide between the
// statuses of an invalid response.
qint64 statusForRequestError(const fnd::Error& error, int httpStatus, const QString& activeSyncVersion);
// The send status of an error of a file or S/MIME step.
qint64 outboxStatusForNSError(const fnd::Error& error);

} // namespace SendMailStatuses
