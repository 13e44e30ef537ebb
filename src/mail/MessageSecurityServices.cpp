/*
 * Decides what rights management allows on a message, and opens S/MIME messages layer by layer. An
 * S/MIME run copies what it needs out of the message, does the parsing on a global queue, then
 * returns to the main queue, where it looks the message up again by id and writes the outcome
 * inside its context. Processing stores body, attachments, state and certificate information; the
 * later certificate check walks the same layers but stores only the certificate information. The
 * rights-management half works directly on the licence row attached to a message.
 */
#include "mail/MessageSecurityServices.h"

#include "activesync/elements/RightsMgmtParser.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "mail/SMimePublicCertificate.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "mime/RFC822Parser.h"
#include "platform/foundation/Dispatch.h"
#include "smime/SMimeEngine.h"
#include "smime/SMimeErrors.h"
#include "smime/SMimeLayers.h"
#include "store/Folder.h"
#include "store/RightsManagementLicense.h"
#include "store/RightsManagementTemplate.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

namespace {

// A message without a parent folder type counts as neither.
bool isDraftOrOutbox(const MessageItem& message) {
    const auto type = message.parentFolderType();
    return type && (*type == FolderTypeDrafts || *type == FolderTypeOutbox);
}

// What a processing works from, read on the context's thread.
struct ProcessingInput {
    // The id travels to the other queue instead of the message, because a managed object belongs
    // to its context's thread and may be deleted while the parsing runs.
    store::ManagedObjectID messageId;
    store::ManagedObjectContextPtr context;
    QByteArray mime;
    QString fromAddress;
    QString accountAddress;
    // Stays true when the message has no account to ask.
    bool allowSoftCerts = true;
};

// Gives nullopt for a null message, a missing body or an empty MIME body, so both callers test one
// value before starting work. A missing sender or account is no obstacle: the addresses just stay
// empty.
std::optional<ProcessingInput> processingInput(const std::shared_ptr<MessageItem>& message) {
    const auto body = message ? message->itemBody() : nullptr;
    if (!body || body->mimeBody().isEmpty())
        return std::nullopt;
    ProcessingInput input;
    input.messageId = message->objectID();
    input.context = message->managedObjectContext();
    input.mime = body->mimeBody().toUtf8();
    if (const auto from = message->from())
        input.fromAddress = from->emailAddress();
    if (const auto account = message->exchangeAccount()) {
        input.accountAddress = account->primarySMTPAddress();
        input.allowSoftCerts = account->allowSMIMESoftCerts();
    }
    return input;
}

// The walk over the message's layers, with the account's decryption certificates.
struct ProcessingOutput {
    std::shared_ptr<CertificateInfo> info;
    QByteArray innermost;
    bool opened = false;
};

// Runs off the context's thread, so it may use only the copied input and no managed object. If the
// certificate lookup gives nothing, the walk goes on with an empty set, which still lets a message
// that is only signed be read.
ProcessingOutput runLayers(const ProcessingInput& input, bool verifyCertificates) {
    ProcessingOutput output;
    const SMimeCertificates certificates =
        SMimeCertsManager::getCertsForSMimeOperation(SMimeOperationEncryption, input.accountAddress)
            .value_or(SMimeCertificates{});
    RFC822Parser parser(input.mime);
    output.innermost =
        SMimeLayers::parseFromEmail(parser, input.fromAddress, input.accountAddress, certificates,
                                    &output.info, verifyCertificates, input.allowSoftCerts);
    // Content that is still enveloped after the walk means an encryption layer stayed closed. Such
    // a message, like one with no content at all, ends in state 3 instead of 9 plus the crypto
    // state.
    output.opened =
        !output.innermost.isEmpty() && SMimeEngine::checkForSMIME(output.innermost) != SMimeContentEnveloped;
    return output;
}

// Null when there is no context, no such object, or an object of another kind; callers then write
// nothing.
std::shared_ptr<MessageItem> messageWithId(const store::ManagedObjectContextPtr& context,
                                           const store::ManagedObjectID& id) {
    return context ? std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(id)) : nullptr;
}

// Call inside the message's context and only when the output was opened, since the innermost
// content replaces the body text. The caller saves.
void storeProcessedBody(MessageItem& message, const ProcessingOutput& output) {
    const auto context = message.managedObjectContext();
    RFC822Parser inner(output.innermost);
    QString html;
    QList<MimeAttachment> attachments;
    inner.extractHtml(&html, &attachments);
    if (auto body = message.itemBody()) {
        body->setBody(html);
        body->setBodyTypeValue(2);
    }
    const auto protection =
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryDownloadedAttachment);
    for (const MimeAttachment& attachment : attachments) {
        // A part without a file name is not stored as an attachment.
        if (attachment.fileName.isEmpty())
            continue;
        if (auto stored = FileAttachment::createFromMimeAttachment(attachment, output.info->isEncrypted(),
                                                                   context, protection)) {
            // The stored attachment takes account and received time from the message, as the MIME
            // part does not supply them here.
            stored->setExchangeAccount(message.exchangeAccount());
            stored->setDateTimeReceived(message.dateTimeReceived());
            message.addFileAttachmentsObject(stored);
        }
    }
}

} // namespace

// ---- RightsManagementMessageService ----

bool RightsManagementMessageService::isIRMProtected(const MessageItem& message) const {
    // An outgoing message is judged by the template set on it, any other by the licence it
    // carries. A draft with a template but no licence is therefore protected, while a received
    // message needs the licence.
    if (isDraftOrOutbox(message))
        return message.inverseRightsManagementTemplate() != nullptr;
    return message.rightsManagementLicense() != nullptr;
}

bool RightsManagementMessageService::licenseAllows(const MessageItem& message, MessageRight right) const {
    const auto license = message.rightsManagementLicense();
    // No licence means no restriction, so every right is granted.
    if (!license)
        return true;
    switch (right) {
    case MessageRight::Reply:
        return license->replyAllowedValue();
    case MessageRight::ReplyAll:
        return license->replyAllAllowedValue();
    case MessageRight::Forward:
        return license->forwardAllowedValue();
    case MessageRight::CopyContent:
        return license->extractAllowedValue();
    case MessageRight::ModifyRecipients:
        return license->modifyRecipientsAllowedValue();
    case MessageRight::Export:
        return license->exportAllowedValue();
    case MessageRight::SendToOtherApps:
        return license->programmaticAccessAllowedValue();
    }
    return true;
}

bool RightsManagementMessageService::hasMessageContentExpired(const MessageItem& message) const {
    const auto license = message.rightsManagementLicense();
    return license && license->hasContentExpired();
}

void RightsManagementMessageService::setLicense(MessageItem& message,
                                                const std::shared_ptr<RightsMgmtLic>& license) {
    const auto context = message.managedObjectContext();
    if (!context)
        return;
    // The old licence is detached before it is deleted, so the message does not keep pointing at a
    // deleted row. Passing a null licence stops after this step and simply removes the protection
    // data.
    if (const auto old = message.rightsManagementLicense()) {
        message.setRightsManagementLicense(nullptr);
        context->deleteObject(old);
    }
    if (license) {
        if (auto created =
                RightsManagementLicense::createFromActiveSyncRightsManagementLicense(*license, context))
            message.setRightsManagementLicense(created);
    }
}

std::vector<std::shared_ptr<MessageItem>>
RightsManagementMessageService::contentExpiredMessages(const store::ManagedObjectContextPtr& context) const {
    std::vector<std::shared_ptr<MessageItem>> expired;
    auto request = store::FetchRequest::withEntityName(RightsManagementLicense::entityName());
    // The second condition leaves out licences holding the date that stands for no expiry,
    // whatever its order relative to now.
    request.predicate =
        store::key(_RightsManagementLicenseAttributes::contentExpiryDate) <= fnd::Date::now() &&
        store::key(_RightsManagementLicenseAttributes::contentExpiryDate) !=
            RightsManagementLicense::noExpirationDate();
    const auto licenses = StoreLog::fetch<RightsManagementLicense>(context, request);
    if (!licenses)
        return expired;
    for (const auto& license : *licenses) {
        const auto message = license->inverseMessageItem();
        // A licence may have no message, and the message itself has the last word on whether it is
        // protected.
        if (message && message->isIRMProtected())
            expired.push_back(message);
    }
    return expired;
}

// ---- SMimeMessageService ----

std::shared_ptr<CertificateInfo> SMimeMessageService::certificateInfo(const MessageItem& message) {
    return CertificateInfo::certInfoFromArchivedData(message.certificateInfo());
}

bool SMimeMessageService::isSigned(const MessageItem& message) const {
    const qint32 state = message.mimeStateValue();
    // Above 9 the state alone gives the answer: 13 - 9 = 4, signed inside an encryption, is
    // signed, while 12 - 9 = 3, encrypted only, is not. Any state up to 9 has no crypto part, so
    // the archived certificate information decides, and without it the answer is false.
    if (state > kMimeStateProcessedBase) {
        const quint64 crypto = static_cast<quint64>(state - kMimeStateProcessedBase);
        return crypto == 2 || crypto == 4 || crypto == 5 || crypto == 6;
    }
    const auto info = certificateInfo(message);
    return info && info->isSigned();
}

void SMimeMessageService::processMimeMessage(const std::shared_ptr<MessageItem>& message,
                                             bool verifyCertificates,
                                             std::function<void(bool succeeded)> completion) {
    const auto input = processingInput(message);
    if (!input) {
        TVN_LOG(TVNLOG_WARNING, u"The message has no MIME body to process");
        // Queued rather than called directly, so the completion runs on the main queue after this
        // method has returned, as it does after real work.
        if (completion)
            fnd::DispatchQueue::main()->async([completion] { completion(false); });
        return;
    }
    // Set before the work is queued and put back to 0 with the result, whether or not the layers
    // could be opened.
    message->setCryptoProgressValue(1);
    fnd::DispatchQueue::global()->async([input = *input, verifyCertificates, completion] {
        auto output = std::make_shared<ProcessingOutput>(runLayers(input, verifyCertificates));
        fnd::DispatchQueue::main()->async([input, output, completion] {
            bool succeeded = false;
            // The block captures local variables by reference, which is sound because
            // performAndWait() returns only after it has run. It also means succeeded is settled
            // before the completion reads it.
            input.context->performAndWait([&] {
                const auto stored = messageWithId(input.context, input.messageId);
                if (!stored)
                    return;
                // Stamped before archiving, because the archive is what the later check reads its
                // date from.
                output->info->lastCertVerifyDate = fnd::Date::now();
                stored->setCertificateInfo(output->info->archivedData());
                stored->setCryptoProgressValue(0);
                if (output->opened) {
                    storeProcessedBody(*stored, *output);
                    stored->setMimeStateValue(kMimeStateProcessedBase +
                                              static_cast<qint32>(output->info->crypto));
                    succeeded = true;
                } else {
                    stored->setMimeStateValue(kMimeStateFailed);
                }
                // The new state is saved even when opening failed. A failed save turns a
                // successful opening into false for the completion.
                if (!StoreLog::saveContext(input.context))
                    succeeded = false;
            });
            if (completion)
                completion(succeeded);
        });
    });
}

void SMimeMessageService::verifySMimeCertificateOnCompletion(const std::shared_ptr<MessageItem>& message,
                                                             std::function<void()> completion) {
    const auto info = message ? certificateInfo(*message) : nullptr;
    // Information without a check date always goes on to the check; with a date,
    // needsCertsVerificationNow() decides. When this returns early, no work is queued and the
    // completion is not called.
    if (!info || !info->isSigned() || (info->lastCertVerifyDate && !info->needsCertsVerificationNow()))
        return;
    const auto input = processingInput(message);
    if (!input)
        return;
    fnd::DispatchQueue::global()->async([input = *input, completion] {
        // Certificates are always verified here, unlike in processMimeMessage(), where the caller
        // chooses. The parsed content is dropped afterwards, leaving body, attachments and
        // mimeState as they were.
        auto output = std::make_shared<ProcessingOutput>(runLayers(input, true));
        fnd::DispatchQueue::main()->async([input, output, completion] {
            input.context->performAndWait([&] {
                const auto stored = messageWithId(input.context, input.messageId);
                if (!stored)
                    return;
                output->info->lastCertVerifyDate = fnd::Date::now();
                stored->setCertificateInfo(output->info->archivedData());
                StoreLog::saveContext(input.context);
            });
            if (completion)
                completion();
        });
    });
}

// Makes one row per address, holding that address's whole list of certificates, in the item's own
// context. An address whose row cannot be created is skipped and the rest go on. Saving is left to
// the caller.
void SMimeMessageService::addRecipientsPublicCertificates(
    OutboxItem& item, const QMap<QString, QList<QByteArray>>& certificates) {
    const auto context = item.managedObjectContext();
    for (auto it = certificates.begin(); it != certificates.end(); ++it) {
        if (auto row = SMimePublicCertificate::createWithEmailAddress(it.key(), it.value(), context))
            item.addRecipientsPublicCertificatesObject(row);
    }
}

// Until this runs, the model keeps answering from its defaults, so call it before messages are
// handled.
void installMessageSecurityServices() {
    MailModelServices::setRightsManagement(std::make_shared<RightsManagementMessageService>());
    MailModelServices::setSMime(std::make_shared<SMimeMessageService>());
}
