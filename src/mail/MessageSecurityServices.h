// The mail model's S/MIME and rights-management services, on the S/MIME library and the licence
// entity. installMessageSecurityServices() puts them in place of the do-nothing defaults.
//
// S/MIME state of a message (mimeState): 0 not S/MIME; 2 an S/MIME body waiting to be processed;
// 3 processing failed (an encrypted layer could not be opened); after a successful processing
// 9 + the combined crypto state (10 neither, 11 signed, 12 encrypted, 13 signed inside an
// encryption, 14 encrypted inside a signature, 15 triple-wrapped). cryptoProgress is 1 while a
// processing runs.
#pragma once

#include "mail/MailModelServices.h"
#include "smime/CertificateInfo.h"

class MessageItem;

class RightsManagementMessageService : public MessageRightsManagement {
public:
    bool isIRMProtected(const MessageItem& message) const override;
    bool licenseAllows(const MessageItem& message, MessageRight right) const override;
    bool hasMessageContentExpired(const MessageItem& message) const override;
    void setLicense(MessageItem& message, const std::shared_ptr<RightsMgmtLic>& license) override;
    std::vector<std::shared_ptr<MessageItem>>
    contentExpiredMessages(const store::ManagedObjectContextPtr& context) const override;
};

class SMimeMessageService : public MessageSMime {
public:
    static constexpr qint32 kMimeStateNeedsProcessing = 2;
    static constexpr qint32 kMimeStateFailed = 3;
    static constexpr qint32 kMimeStateProcessedBase = 9;

    bool isSigned(const MessageItem& message) const override;
    // Works on a global queue with the account's encryption certificates; stores the innermost
    // body, its attachments and the archived certificate information on the main queue, saves the
    // message's context and then calls the completion there.
    void processMimeMessage(const std::shared_ptr<MessageItem>& message, bool verifyCertificates,
                            std::function<void(bool succeeded)> completion) override;
    // For a signed message whose signer certificates need checking (never checked, or last checked
    // more than a day ago): parses the stored MIME body again on a global queue, updates the
    // certificate information on the main queue and then calls the completion there.
    void verifySMimeCertificateOnCompletion(const std::shared_ptr<MessageItem>& message,
                                            std::function<void()> completion) override;
    void addRecipientsPublicCertificates(OutboxItem& item,
                                         const QMap<QString, QList<QByteArray>>& certificates) override;

    // The message's archived certificate information, or null.
    static std::shared_ptr<CertificateInfo> certificateInfo(const MessageItem& message);
};

void installMessageSecurityServices();
