// The outbox's RFC 2822 files (Documents/"MailCompose", one new UUID-named file per write, UTF-8
// MIME text, protected as outbox files) and the S/MIME signer and encrypter of an outgoing message.
#include "activesync/services/SendMailOperation.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "mail/SMimePublicCertificate.h"
#include "management/bridge/ZulManager.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "mime/Rfc822Message.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileSyncBehind.h"
#include "platform/foundation/Paths.h"
#include "smime/SMimeCertsManager.h"
#include "smime/SMimeEngine.h"
#include "smime/SMimeErrors.h"
#include "store/TKExchangeAccount.h"
#include "util/FileHash.h"
#include "util/FileManagerUtils.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>

using namespace Qt::StringLiterals;

namespace {

// Turns an outbox item into a MIME file on disk and later checks and removes that file.
// createRfc2822MessageFileForOutboxItem drives the write: it checks the attachment digests,
// prepares the signer and encrypter, makes an empty file and streams the message into it. A
// failing step ends the write with a status for the caller, and a file left half written is
// removed. The digest taken during the write is stored on the item by the caller, and
// validateHashForOutboxItem compares the file with it before a send. Shared device installations
// require digests; elsewhere a missing one is accepted.
const QString kOutboxFolderName = u"MailCompose"_s;

void logOutboxFileError(const QString& prefix, const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@", prefix, error.domain(),
            static_cast<long>(error.code()), QVariant(error.userInfo()));
}

} // namespace

QString SendMailOperation::outboxFolderPath() {
    return QDir(fnd::Paths::documentsDirectory()).filePath(kOutboxFolderName);
}

// Returns the absolute path of a new empty file and gives out the form below the documents folder
// through relativePath: for the name "ab12" that is "MailCompose/ab12". On failure the result is
// empty and relativePath is left untouched.
std::optional<QString>
SendMailOperation::createOutboxRfc2822FileWithFileProtectionKey(std::optional<fnd::FileProtection> protection,
                                                                QString* relativePath) {
    const QString folder = outboxFolderPath();
    // Done before each file, so the folder comes back with the next write after
    // deleteOutboxDirectory removed it.
    const auto created = fnd::FileManager::createDirectory(folder, true, protection);
    if (!created.ok()) {
        TVN_LOG(TVNLOG_ERROR,
                u"createDirectoryAtURL failed with URL=%@ with error.domain=%@ and error.code=%ld", folder,
                created.error().domain(), static_cast<long>(created.error().code()));
        return std::nullopt;
    }
    const QString name = fnd::createUuidString();
    const QString path = QDir(folder).filePath(name);
    // A new name every time: an existing file is never reused.
    const auto written = QFile::exists(path)
                             ? fnd::Status(fnd::Error(kSendMailOperationErrorDomain, 1))
                             : fnd::FileManager::writeData(path, QByteArray(), protection, false);
    // A name that is already taken arrives here as an error as well, so both cases are logged and
    // refused in one place.
    if (!written.ok()) {
        TVN_LOG(TVNLOG_ERROR, u"createFileAtPath failed creating file at path %@ with fileProtectionKey=%@",
                path, fnd::fileProtectionName(protection).value_or(QString()));
        return std::nullopt;
    }
    if (relativePath)
        *relativePath = kOutboxFolderName + u'/' + name;
    return path;
}

// Takes the files of all outbox items at once and touches no item. An item still holding a
// relative path fails the file check in sendMailRequestForOutboxItem, which clears the path so
// that a later attempt can build a new file.
void SendMailOperation::deleteOutboxDirectory() {
    FileManagerUtils::deleteDocumentsSubFolderWithName(kOutboxFolderName);
}

// Hashes each attachment's file again and stops at the first one that differs from its recorded
// digest. A message without attachments passes, and outside shared device installations nothing is
// hashed.
bool SendMailOperation::validateAttachmentHashValuesForMessage(const MessageItem& message) {
    if (!ZulManager::isSharedDevicesInstallation())
        return true;
    for (const auto& attachment : message.fileAttachments()) {
        const QString expected = attachment->sha256();
        // Without a recorded digest there is nothing to compare with, so here this counts as a
        // failure and not as "not checked".
        if (expected.isEmpty()) {
            TVN_LOG(TVNLOG_ERROR, u"Found attached file attachment without a sha256 value - aborting");
            return false;
        }
        fnd::Error error;
        const auto found = FileHash::sha256HashOfFileAtPath(attachment->absoluteFilePath(), &error);
        // The digests are hex text, so "AB12" and "ab12" are equal. In the log an empty found
        // value means the file could not be hashed; a filled one means the content differs.
        if (!found || found->compare(expected, Qt::CaseInsensitive) != 0) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Failed to get sha256 for file attachment or sha256 comparison failed. expected=%@, "
                    u"found=%@,error.domain=%@, error.code=%ld, error.userInfo=%@",
                    expected, found.value_or(QString()), error.domain(), static_cast<long>(error.code()),
                    QVariant(error.userInfo()));
            return false;
        }
    }
    return true;
}

// The sender's certificate may be null; empty data and an empty password are then passed on. The
// caller has to check the result for null.
std::shared_ptr<SMIME> SendMailOperation::prepareEncryptorWithRecipientsPublicCerts(
    const std::vector<std::shared_ptr<SMimePublicCertificate>>& certs,
    const std::shared_ptr<SMimeCertificate>& senderEncryptionCertificate) {
    QList<QByteArray> recipients;
    for (const auto& entry : certs)
        recipients.append(entry->publicCertificates());
    return SMimeEngine::withPublicKeysFromPKI(
        recipients, senderEncryptionCertificate ? senderEncryptionCertificate->certificateData : QByteArray(),
        senderEncryptionCertificate ? senderEncryptionCertificate->password : QString());
}

// The mask is a set of bits, so signing, encryption, both or neither can be asked for. With
// neither bit set the result is still an object, with both members null; a null result therefore
// means failure, and error is set.
std::shared_ptr<SMimeOperationData> SendMailOperation::prepareSMimeOperationDataForSMimeOperationMask(
    qint32 mask, const std::vector<std::shared_ptr<SMimePublicCertificate>>& recipientsPublicCerts,
    const QString& senderEmailAddress, fnd::Error* error) {
    std::shared_ptr<SMIME> signer;
    std::shared_ptr<SMIME> encrypter;
    if (mask & SMimeOperationSigning) {
        const auto certificate =
            SMimeCertsManager::getCertForSMimeOperation(SMimeOperationSigning, senderEmailAddress);
        if (!certificate) {
            TVN_LOG(TVNLOG_ERROR, u"Failed to obtain signing certificate");
            fnd::setError(error, SMimeErrors::signingError());
            return nullptr;
        }
        signer =
            SMimeEngine::withSoftwareKeys(certificate->certificateData, certificate->password, SMimeCoderCMS);
        if (!signer) {
            TVN_LOG(TVNLOG_ERROR, u"Failed to initialize SMIME signing");
            fnd::setError(error, SMimeErrors::signingError());
            return nullptr;
        }
    }
    if (mask & SMimeOperationEncryption) {
        // A missing certificate of the sender does not end the preparation as it does for signing:
        // only a null encrypter is an error here.
        const auto own =
            SMimeCertsManager::getCertForSMimeOperation(SMimeOperationEncryption, senderEmailAddress);
        encrypter = prepareEncryptorWithRecipientsPublicCerts(recipientsPublicCerts, own);
        if (!encrypter) {
            TVN_LOG(TVNLOG_ERROR, u"Failed to initialise SMime Encryption.");
            fnd::setError(error, SMimeErrors::encryptionError());
            return nullptr;
        }
    }
    auto data = std::make_shared<SMimeOperationData>();
    data->signer = std::move(signer);
    data->encrypter = std::move(encrypter);
    data->sMimeCertVerificationType = 1;
    return data;
}

// The three text results are written only on success and status only on failure. Each pointer may
// be null.
bool SendMailOperation::createRfc2822MessageFileForOutboxItem(OutboxItem& item, QString* absolutePath,
                                                              QString* relativePath, qint64* status,
                                                              QString* sha256) {
    auto fail = [status](qint64 value) {
        if (status)
            *status = value;
        return false;
    };
    const auto message = item.outboxMessageItem();
    const auto account = item.exchangeAccount();
    if (!message || !account) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to create file for outboxItem ID %@",
                item.objectID().uriRepresentation());
        return fail(SendMailStatusOther);
    }
    // Comes before the conversion and before a file exists, so a refusal here leaves nothing on
    // the disk to remove.
    if (!validateAttachmentHashValuesForMessage(*message)) {
        TVN_LOG(TVNLOG_ERROR, u"Attachment checksum validation failed for outboxItem ID %@",
                item.objectID().uriRepresentation());
        return fail(SendMailStatusAttachmentHashFailedError);
    }
    Rfc822Message rfc = message->convertToRfc822MessageWithMessageType(
        static_cast<unsigned>(item.messageTypeValue()), item.replyOrForwardItemId(),
        item.previousMessageHeaderText());
    fnd::Error error;
    // Prepared before the file is created for the same reason: a missing certificate must not
    // leave an empty file behind. The account's primary address selects the sender's certificates.
    const auto sMime = prepareSMimeOperationDataForSMimeOperationMask(item.sMimeOperationMaskValue(),
                                                                      item.recipientsPublicCertificates(),
                                                                      account->primarySMTPAddress(), &error);
    if (!sMime) {
        logOutboxFileError(u"Failure to generate required Signer or Encryptor"_s, error);
        return fail(SendMailStatuses::outboxStatusForNSError(error));
    }
    rfc.sMimeOperationData = sMime;
    QString relative;
    const auto path = createOutboxRfc2822FileWithFileProtectionKey(
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryOutboxRfc2822),
        &relative);
    if (!path) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to create file for outboxItem ID %@",
                item.objectID().uriRepresentation());
        return fail(SendMailStatusFileIOError);
    }
    // The text goes to the file as it is made (attachments in chunks), digested on the way when
    // the installation asks for a digest: it is never held whole. The file is durable before the
    // caller records its path: the disk takes it while it is written, and the last of it is synced
    // once the text is complete (a file that cannot be made durable is a failed write).
    QFile file(*path);
    // Without a digest the caller gets an empty sha256, which validateHashForOutboxItem accepts
    // only outside shared device installations.
    const bool digested = ZulManager::isSharedDevicesInstallation();
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // The file is there already, created empty with the outbox protection; this opens that same
    // file for writing.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!written) {
        TVN_LOG(TVNLOG_WARNING, u"Couldn't get file handle for RFC file at path %@", *path);
        error = fnd::Error(kRfc822MessageErrorDomain, Rfc822MessageErrorWriteFailed);
    } else {
        // Needs the handle of the open file, so it can only be set up once the open succeeded.
        fnd::FileSyncBehind durable(file.handle());
        written = rfc.writeToDevice(file, account->allowSMIMESoftCerts(),
                                    static_cast<unsigned>(account->smimeSigningAlgorithm()),
                                    digested ? &digest : nullptr, &error);
        // QFile keeps the last bytes in its own buffer. They must reach the system before
        // durable.finish(), or the sync would miss the end of the message.
        if (written && !file.flush()) {
            TVN_LOG(TVNLOG_ERROR, u"Writing the RFC822 file at path=%@ failed: %@", *path,
                    file.errorString());
            error = fnd::Error(kRfc822MessageErrorDomain, Rfc822MessageErrorWriteFailed);
            written = false;
        }
        if (written) {
            const auto synced = durable.finish();
            if (!synced.ok()) {
                TVN_LOG(TVNLOG_ERROR, u"Syncing the RFC822 file at path=%@ failed: %@", *path,
                        synced.error().description());
                error = fnd::Error(kRfc822MessageErrorDomain, Rfc822MessageErrorWriteFailed);
                written = false;
            }
        }
        file.close();
    }
    // All failures of the writing stage meet here: open, generation, flush and sync. Each has put
    // its reason in error, from which the status is derived. The removal's own result is ignored,
    // as the write has failed anyway.
    if (!written) {
        logOutboxFileError(u"Failure in rfc822 generation"_s, error);
        (void)fnd::FileManager::removeItem(*path);
        return fail(SendMailStatuses::outboxStatusForNSError(error));
    }
    // The 32 bytes of the SHA-256 become 64 lowercase hex digits.
    const QString sha = digested ? QString::fromLatin1(digest.result().toHex()) : QString();
    DataProtectionManager::assertValidDataProtectionOnFileWithPath(*path, FileCategoryOutboxRfc2822);
    if (absolutePath)
        *absolutePath = *path;
    if (relativePath)
        *relativePath = relative;
    if (sha256)
        *sha256 = sha;
    return true;
}

// The installation type matters only when the item has no digest. A recorded digest is compared on
// every installation, for example when the file was written while the installation was shared and
// is sent after that changed.
bool SendMailOperation::validateHashForOutboxItem(const OutboxItem& item, const QString& absoluteFilePath,
                                                  fnd::Error* error) {
    const QString expected = item.sha256();
    if (expected.isEmpty()) {
        if (!ZulManager::isSharedDevicesInstallation())
            return true;
        TVN_LOG(TVNLOG_ERROR, u"No sha256 value found in outboxItem in shared devices case - aborting");
        fnd::setError(error, fnd::Error(kSendMailOperationErrorDomain, 1));
        return false;
    }
    fnd::Error hashError;
    // A file that cannot be hashed yields an empty text and so fails the same test as a wrong
    // digest; hashError in the log tells them apart.
    const QString actual = FileHash::sha256HashOfFileAtPath(absoluteFilePath, &hashError).value_or(QString());
    if (actual.isEmpty() || actual.compare(expected, Qt::CaseInsensitive) != 0) {
        TVN_LOG(TVNLOG_ERROR,
                u"sha256 validation failed for outboxItem=%@, expected sha256 is %@, actual is %@ "
                u"(error.domain=%@, error.code=%ld)",
                item.objectID().uriRepresentation(), expected, actual, hashError.domain(),
                static_cast<long>(hashError.code()));
        fnd::setError(error, fnd::Error(kSendMailOperationErrorDomain, 1));
        return false;
    }
    return true;
}

// With an empty path only the item's reference is cleared.
void SendMailOperation::removeRfcFileForOutboxItem(OutboxItem& item, const QString& absoluteFilePath) {
    if (!absoluteFilePath.isEmpty()) {
        const auto removed = fnd::FileManager::removeItem(absoluteFilePath);
        if (!removed.ok()) {
            TVN_LOG(TVNLOG_WARNING,
                    u"Failed to remove outbox rfc2822 file at path=%@, error.domain=%@, "
                    u"error.code=%ld,error.userInfo=%@",
                    absoluteFilePath, removed.error().domain(), static_cast<long>(removed.error().code()),
                    QVariant(removed.error().userInfo()));
        }
    }
    // Cleared even when the removal failed, so that the next attempt writes a new file and does
    // not pick up the rejected one. The item is not saved here; the caller's completion does that.
    item.setRelativeFilePath(QString());
}
