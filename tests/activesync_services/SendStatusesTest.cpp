// The send statuses' vocabulary: every status's name (the name analytics and the log report), which
// statuses a scan leaves for the user, and the mapping of a failed S/MIME, certificate or file step
// to its status; and one file error on the way out (an attachment whose file is gone), stored on the
// outbox item, retried by a scan and reported to analytics by its name.
#include "LogCapture.h"
#include "ServicesTestSupport.h"
#include "activesync/services/SendMailStatus.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/FileManager.h"
#include "smime/SMimeErrors.h"

namespace send_statuses_test {

using namespace Qt::StringLiterals;
using controllertestsupport::received;
using servicestestsupport::OutboxTest;

TEST(SendStatuses, EveryStatusHasItsNameAndTheUnnamedOnesAreUnknown) {
    const struct {
        qint64 status;
        const char16_t* name;
    } names[] = {
        {0, u"SendMailStatusSuccess"},
        {1, u"Unknown"},
        {2, u"SendMailStatusHttp413"},
        {5, u"SendMailStatusOther"},
        {10, u"SendMailStatusSMIMESigningError"},
        {11, u"SendMailStatusSMIMEVerificationError"},
        {12, u"SendMailStatusSMIMEEncryptionError"},
        {13, u"SendMailStatusSMIMEDecryptionError"},
        {14, u"SendMailStatusSMIMECertExpiredError"},
        {15, u"SendMailStatusSMIMECertValidationError"},
        {16, u"SendMailStatusSendCancelled"},
        {18, u"SendMailStatusFileIOError"},
        {20, u"SendMailProtectedDataNotAvailable"},
        {33, u"SendMailStatusSMIMECertEmailMismatchError"},
        {34, u"SendMailStatusSMIMECertInvalidPurposeError"},
        {35, u"SendMailStatusSMIMECertIssuerUnknownError"},
        {38, u"SendMailStatusServerErrorNoRetry"},
        {39, u"SendMailStatusInvalidAddress"},
        {40, u"Unknown"},
        {-1, u"Unknown"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.status);
        EXPECT_EQ(SendMailStatuses::stringFromSendMailOperationStatus(n.status), QString::fromUtf16(n.name));
    }
    // What a scan leaves for the user: the S/MIME failures, a cancelled send, the quota and full
    // mailbox, a server error not to be retried and an invalid address; everything else is retried.
    QList<qint64> neverRetried;
    for (qint64 status = -1; status <= 40; ++status)
        if (SendMailStatuses::isNeverRetriedByScans(status))
            neverRetried << status;
    EXPECT_EQ(neverRetried, (QList<qint64>{10, 11, 12, 13, 14, 15, 16, 22, 23, 38, 39}));
}

TEST(SendStatuses, FailedSMimeCertificateAndFileStepsMapToTheirStatuses) {
    const QString rfc2822 = u"com.tovrin.mail.rfc2822message"_s;
    const struct {
        QString domain;
        qint64 code;
        qint64 status;
    } cases[] = {
        // The S/MIME library, either of its domains: signing, encryption, verification, decryption.
        {kSMimeErrorDomain, SMimeErrorSigning, SendMailStatusSMIMESigningError},
        {kSMimeOpenSSLErrorDomain, SMimeErrorSigning, SendMailStatusSMIMESigningError},
        {kSMimeErrorDomain, SMimeErrorEncryption, SendMailStatusSMIMEEncryptionError},
        {kSMimeOpenSSLErrorDomain, 5, SendMailStatusSMIMEVerificationError},
        {kSMimeErrorDomain, SMimeErrorDecryption, SendMailStatusSMIMEDecryptionError},
        {kSMimeOpenSSLErrorDomain, 9, SendMailStatusOther},
        // Certificate validation: the address, expiry, issuer and purpose.
        {kGeneralCertValidationErrorDomain, 1, SendMailStatusSMIMECertEmailMismatchError},
        {kOpenSSLCertValidationErrorDomain, 2, SendMailStatusSMIMECertEmailMismatchError},
        {kGeneralCertValidationErrorDomain, 3, SendMailStatusSMIMECertExpiredError},
        {kOpenSSLCertValidationErrorDomain, 12, SendMailStatusSMIMECertIssuerUnknownError},
        {kGeneralCertValidationErrorDomain, 13, SendMailStatusSMIMECertInvalidPurposeError},
        {kOpenSSLCertValidationErrorDomain, 7, SendMailStatusOther},
        {kTrustEvaluationCertValidationErrorDomain, 5, SendMailStatusSMIMECertIssuerUnknownError},
        {kTrustEvaluationCertValidationErrorDomain, 8, SendMailStatusSMIMECertValidationError},
        // The message file: an attachment unreadable or the file unwritable, an invalid address.
        {rfc2822, 1, SendMailStatusFileIOError},
        {rfc2822, 4, SendMailStatusFileIOError},
        {rfc2822, 3, SendMailStatusInvalidAddress},
        {rfc2822, 2, SendMailStatusOther},
        {u"com.example.other"_s, 1, SendMailStatusOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain.toStdString() + " " + std::to_string(c.code));
        const auto before = testsupport::loggedLinesContaining(u"Unknown error code received"_s).size();
        EXPECT_EQ(SendMailStatuses::outboxStatusForNSError(fnd::Error(c.domain, c.code)), c.status);
        // An S/MIME code of no step is logged as a warning.
        const bool unknownSMime = (c.domain == kSMimeErrorDomain || c.domain == kSMimeOpenSSLErrorDomain) &&
                                  c.status == SendMailStatusOther;
        const auto lines = testsupport::loggedLinesContaining(u"Unknown error code received"_s);
        ASSERT_EQ(lines.size(), before + (unknownSMime ? 1 : 0));
        if (unknownSMime)
            EXPECT_EQ(lines.back().level, TVNLOG_WARNING);
    }
}

class SendStatusesOutbox : public OutboxTest {};

// An attachment whose file is gone: the message cannot be written, nothing is sent, the item keeps
// the file error, a scan tries it again, and analytics hear of the failure by the status's name.
TEST_F(SendStatusesOutbox, AnAttachmentWhoseFileIsGoneEndsInTheFileErrorAndIsRetried) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    const auto message = composeMessage(u"With a vanished file"_s);
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto stored = std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(message));
        ASSERT_TRUE(stored);
        const auto attachment =
            FileAttachment::createWithData("notes\r\n", u"notes.txt"_s, QString(), false, u"text/plain"_s,
                                           account(context), std::nullopt, context);
        ASSERT_TRUE(attachment);
        stored->addFileAttachmentsObject(attachment);
        ASSERT_TRUE(context->save().ok());
        ASSERT_TRUE(fnd::FileManager::removeItem(attachment->absoluteFilePath()));
    }
    EXPECT_EQ(submitAndWait(message), SendMailStatusFileIOError);
    EXPECT_EQ(record(message).lastError, std::optional<qint32>(SendMailStatusFileIOError));
    EXPECT_TRUE(received(u"SendMail"_s).empty());
    bool reported = false;
    for (const auto& event : analytics->events())
        reported = reported || (event.action == u"MailTransmissionFailure" &&
                                event.label == u"SendMailStatusFileIOError");
    EXPECT_TRUE(reported) << "analytics hear of the failure by its name";
    EXPECT_EQ(scanAndCount(), 1u) << "a file error is tried again";
}

} // namespace send_statuses_test
