/*
 * Creates, finds, copies and deletes attachment records whose bytes live in separate files of the
 * attachment store. A record holds a path relative to that store, and absoluteFilePath turns it
 * into a usable one for reading, copying and deleting. Functions that start from bytes make the
 * file and the record as a pair and undo the first half when the second fails. Look-ups run in the
 * context of the given account. A copy gets a file of its own, because prepareForDeletion removes
 * the file of the record that goes away.
 */
#include "mail/FileAttachment.h"

#include "logging/TvnLog.h"
#include "mail/FileManagerAttachments.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "mime/MimeAttachment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "util/StringUtils.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

using namespace store;
using namespace Qt::StringLiterals;

namespace {

using AttachmentA = _FileAttachmentAttributes;
using AttachmentR = _FileAttachmentRelationships;

// Writes bytes to a new obfuscated, protected file of the attachment store; its relative path, or
// null when writing fails.
QString writeAttachmentFile(const QByteArray& data, const QString& displayName,
                            std::optional<fnd::FileProtection> protection) {
    QString relativePath;
    QString absolutePath;
    auto file = FileManagerAttachments::fileHandleForWritingDataToAttachmentWithDisplayName(
        displayName, protection, &relativePath, &absolutePath);
    if (!file)
        return {};
    // The flush is part of the test, because buffered bytes may fail to reach the disk only then,
    // for instance when it is full.
    if (file->write(data) != data.size() || !file->flush()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to write the attachment file %@", absolutePath);
        // Closed first, since some platforms refuse to remove an open file. The result of the
        // removal is ignored; the failed write is already the outcome.
        file->close();
        (void)fnd::FileManager::removeItem(absolutePath);
        // A null string, which the callers test with isNull.
        return {};
    }
    file->close();
    return relativePath;
}

// Copies a file into a new obfuscated, protected file of the attachment store a piece at a time (an
// attachment may be large: it is never read whole); its relative path, or null when the file cannot
// be read or the copy cannot be written (the partial copy is removed).
QString copyAttachmentFile(const QString& sourcePath, const QString& displayName,
                           std::optional<fnd::FileProtection> protection) {
    // The source is opened before the target is created, so an unreadable source leaves no empty
    // file in the attachment store.
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to open the attachment file %@ to copy it", sourcePath);
        return {};
    }
    QString relativePath;
    QString absolutePath;
    auto file = FileManagerAttachments::fileHandleForWritingDataToAttachmentWithDisplayName(
        displayName, protection, &relativePath, &absolutePath);
    if (!file)
        return {};
    constexpr qint64 kPieceBytes = 256 * 1024;
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    bool copied = true;
    while (copied) {
        // Gives the bytes read, 0 at the end and a negative number on an error. A file of 600 KiB
        // comes as 256, 256 and 88 KiB, and the fourth read gives 0 and ends the loop.
        const qint64 read = source.read(piece.data(), kPieceBytes);
        if (read < 0) {
            copied = false;
            break;
        }
        if (read == 0)
            break;
        // A short write ends the loop and leads to the clean-up below, just as a read error does.
        copied = file->write(piece.constData(), read) == read;
    }
    // The flush is tried only when all pieces were written; either failure removes the partial
    // file.
    if (!copied || !file->flush()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to copy the attachment file %@ to %@", sourcePath, absolutePath);
        file->close();
        (void)fnd::FileManager::removeItem(absolutePath);
        return {};
    }
    file->close();
    return relativePath;
}

} // namespace

FileAttachmentPtr
FileAttachment::createFromMimeAttachment(const MimeAttachment& mime, bool encrypted,
                                         const ManagedObjectContextPtr& context,
                                         std::optional<fnd::FileProtection> fileProtection) {
    // The file comes first, so a failed write leaves no record behind in the context.
    const QString relativePath = writeAttachmentFile(mime.data, mime.fileName, fileProtection);
    if (relativePath.isNull())
        return nullptr;
    auto attachment = insertInManagedObjectContext(context);
    // Without a record nothing would ever lead to the file just written, and prepareForDeletion
    // could not remove it, so it is removed here.
    if (!attachment) {
        (void)fnd::FileManager::removeItem(FileManagerAttachments::absolutePathForRelativePath(relativePath));
        return nullptr;
    }
    attachment->setContentId(mime.contentId);
    attachment->setIsInlineValue(mime.isInline);
    attachment->setDisplayName(mime.fileName);
    attachment->setMimeType(mime.mimeType);
    attachment->setClientSizeValue(static_cast<qint32>(mime.data.size()));
    attachment->setEstimatedDataSizeValue(static_cast<qint32>(mime.data.size()));
    // The part's own guid serves as file reference when it has one, otherwise a fresh UUID does.
    attachment->setFileReference(mime.guid.isEmpty() ? fnd::createUuidString() : mime.guid);
    attachment->setClientFilePath(relativePath);
    attachment->setSha256(fnd::sha256Hex(mime.data));
    // Says that the file is complete on disk; createCopy and prepareForDeletion touch the file
    // only when this is set.
    attachment->setDownloadDidCompleteSucessfullyValue(true);
    attachment->setIsEncryptedValue(encrypted);
    return attachment;
}

// Takes over a file already in the attachment store: the record is marked as downloaded, so
// deleting it deletes the file. The account and the SHA-256 are left for the caller to set.
FileAttachmentPtr FileAttachment::createWithRelativeFilePath(const QString& relativePath,
                                                             const QString& displayName,
                                                             const QString& mimeType, qint64 size,
                                                             const QByteArray& thumbNailImageData,
                                                             const ManagedObjectContextPtr& context) {
    auto attachment = insertInManagedObjectContext(context);
    if (!attachment)
        return nullptr;
    attachment->setIsInlineValue(false);
    attachment->setDownloadDidCompleteSucessfullyValue(true);
    attachment->setClientSizeValue(static_cast<qint32>(size));
    attachment->setEstimatedDataSizeValue(static_cast<qint32>(size));
    attachment->setDisplayName(displayName);
    attachment->setMimeType(mimeType);
    attachment->setClientFilePath(relativePath);
    attachment->setThumbNailImageData(thumbNailImageData);
    attachment->setFileReference(fnd::createUuidString());
    return attachment;
}

FileAttachmentPtr FileAttachment::createWithRelativeFilePath(const QString& relativePath,
                                                             const QString& displayName,
                                                             const ManagedObjectContextPtr& context) {
    const QString path = FileManagerAttachments::absolutePathForRelativePath(relativePath);
    const QString extension = QFileInfo(displayName).suffix();
    const QString mimeType = StringUtils::getMimeType(extension).value_or(u"application/octet-stream"_s);
    return createWithRelativeFilePath(relativePath, displayName, mimeType, StringUtils::getFileSize(path),
                                      QByteArray(), context);
}

FileAttachmentPtr FileAttachment::createWithData(const QByteArray& data, const QString& displayName,
                                                 const QString& contentId, bool isInline,
                                                 const QString& mimeType,
                                                 const std::shared_ptr<TKExchangeAccount>& account,
                                                 std::optional<fnd::FileProtection> fileProtection,
                                                 const ManagedObjectContextPtr& context) {
    // Here the record comes before the file, the reverse of createFromMimeAttachment, so the step
    // to undo on a failed write is the record.
    auto attachment = insertInManagedObjectContext(context);
    if (!attachment)
        return nullptr;
    const QString relativePath = writeAttachmentFile(data, displayName, fileProtection);
    if (relativePath.isNull()) {
        // The record has no path yet, so prepareForDeletion finds no file to remove for it.
        context->deleteObject(attachment);
        return nullptr;
    }
    attachment->setSha256(fnd::sha256Hex(data));
    attachment->setClientFilePath(relativePath);
    attachment->setDisplayName(displayName);
    attachment->setContentId(contentId);
    attachment->setIsInlineValue(isInline);
    attachment->setMimeType(mimeType);
    attachment->setExchangeAccount(account);
    attachment->setClientSizeValue(static_cast<qint32>(data.size()));
    attachment->setEstimatedDataSizeValue(static_cast<qint32>(data.size()));
    attachment->setDownloadDidCompleteSucessfullyValue(true);
    attachment->setFileReference(fnd::createUuidString());
    return attachment;
}

FileAttachmentPtr FileAttachment::createIcsFileAttachmentWithFileContent(
    const QString& calendarText, const std::shared_ptr<TKExchangeAccount>& account,
    const ManagedObjectContextPtr& context, const QString& method) {
    const auto protection =
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryDownloadedAttachment);
    // Only a bare method token goes into the header value.
    static const QRegularExpression token(u"^[A-Za-z-]{1,32}$"_s);
    // "request" becomes "REQUEST", while an empty method or one holding a semicolon or a space,
    // such as "x; y=1", fails the pattern and falls back to "REPLY".
    const QString type = token.match(method).hasMatch() ? method.toUpper() : u"REPLY"_s;
    auto attachment = createWithData(calendarText.toUtf8(), kMeetingFileName, QString(), false,
                                     u"text/calendar; method="_s + type, account, protection, context);
    // Marks the attachment as the calendar part of a message body; createWithData itself sets no
    // flags.
    if (attachment)
        attachment->setFlagsValue(kRfc822AttachmentFlagCalendarBodyPart);
    return attachment;
}

std::optional<FileAttachment::Attachments>
FileAttachment::attachmentsWithContentId(const QString& contentId,
                                         const std::vector<store::ManagedObjectID>& messages,
                                         const std::shared_ptr<TKExchangeAccount>& account) {
    // No account gives no value, not an empty list, so a caller can tell it from a search that
    // found nothing.
    if (!account)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(entityName());
    Predicate predicate =
        key(AttachmentR::exchangeAccount) == account && key(AttachmentA::contentId) == contentId;
    // An empty list of messages means no restriction: the whole account is searched for the
    // Content-ID. A caller whose list may run empty has to mean that.
    if (!messages.empty()) {
        QVariantList ids;
        for (const auto& id : messages)
            ids.append(detail::predicateValue(id));
        predicate = predicate && key(AttachmentR::inverseMessageItem).in(ids);
    }
    request.predicate = predicate;
    return StoreLog::fetch<FileAttachment>(account->managedObjectContext(), request);
}

namespace {
// The account's attachments of one message.
FetchRequest attachmentsOfMessageRequest(const store::ManagedObjectID& message,
                                         const std::shared_ptr<TKExchangeAccount>& account) {
    // Shared by the two look-ups by message below, so both select the same rows and differ only in
    // how these are loaded.
    auto request = FetchRequest::withEntityName(FileAttachment::entityName());
    request.predicate =
        key(AttachmentR::exchangeAccount) == account &&
        key(AttachmentR::inverseMessageItem).in(QVariantList{detail::predicateValue(message)});
    return request;
}
} // namespace

std::optional<FileAttachment::Attachments>
FileAttachment::attachmentsOfMessage(const store::ManagedObjectID& message,
                                     const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return std::nullopt;
    return StoreLog::fetch<FileAttachment>(account->managedObjectContext(),
                                           attachmentsOfMessageRequest(message, account));
}

std::optional<FileAttachment::Attachments> FileAttachment::attachmentsOfMessageHoldingWhatBodiesServe(
    const store::ManagedObjectID& message, const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return std::nullopt;
    // Selects the same rows as attachmentsOfMessage; what is added below only governs loading.
    auto request = attachmentsOfMessageRequest(message, account);
    // Every row as a fault holding these values (the first one read whole).
    request.fetchBatchSize = 1;
    // Keep this list in step with what the users of this look-up read from the attachments.
    request.propertiesHeldByFaults = {AttachmentA::contentId, AttachmentA::mimeType, AttachmentA::isInline,
                                      AttachmentA::downloadDidCompleteSucessfully,
                                      AttachmentA::clientFilePath};
    return StoreLog::fetch<FileAttachment>(account->managedObjectContext(), request);
}

qint64 FileAttachment::attachmentCountForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return 0;
    auto request = FetchRequest::withEntityName(entityName());
    // Inline parts are left out, and so are attachments whose message belongs to an outbox item.
    request.predicate =
        key(AttachmentR::exchangeAccount) == account && key(AttachmentA::isInline) != true &&
        key(AttachmentR::inverseMessageItem + u"."_s + _MessageItemRelationships::inverseOutboxItem).isNil();
    // A count that yields no value is reported as zero, the same as an account without
    // attachments.
    return StoreLog::count(account->managedObjectContext(), request).value_or(0);
}

std::optional<FileAttachment::Attachments>
FileAttachment::offlineFileAttachmentsForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(entityName());
    // The mark alone decides here; whether the file has been downloaded is not asked, so callers
    // that need the bytes must check it themselves.
    request.predicate =
        key(AttachmentR::exchangeAccount) == account && key(AttachmentA::isMarkedForOffline) == true;
    return StoreLog::fetch<FileAttachment>(account->managedObjectContext(), request);
}

QString
FileAttachment::totalOfflineFileAttachmentSizeForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    // Summed in 64 bits, since several sizes of 32 bits can together exceed that range.
    qint64 total = 0;
    // Without an account the look-up has no value and the loop runs over an empty list. value_or
    // returns a list of its own, which lives as long as the loop.
    for (const auto& attachment : offlineFileAttachmentsForAccount(account).value_or(Attachments())) {
        // Attachments marked but not downloaded take no space yet and are skipped; a negative size
        // counts as zero, so it cannot lower the total.
        if (attachment->downloadDidCompleteSucessfullyValue())
            total += qMax(0, attachment->clientSizeValue());
    }
    // Handled apart because the formatter would give zero in bytes, not in megabytes.
    if (total == 0)
        return fnd::localized(u"0 MB"_s);
    // SI units count in thousands: 1,500,000 bytes read "1.5 MB" in an English locale.
    return QLocale().formattedDataSize(total, 1, QLocale::DataSizeSIFormat);
}

// Gives an empty string when the record has no path, so the bare directory of the store is never
// returned as if it were a file; callers test for empty before they touch the disk.
QString FileAttachment::absoluteFilePath() const {
    const QString relative = clientFilePath();
    if (relative.isEmpty())
        return u""_s;
    return FileManagerAttachments::absolutePathForRelativePath(relative);
}

// Reads the whole file into memory. No path, a failed read and an empty file all give empty data,
// so the result does not tell them apart.
QByteArray FileAttachment::getFileData() const {
    const QString path = absoluteFilePath();
    if (path.isEmpty())
        return {};
    auto data = fnd::FileManager::readData(path);
    return data ? data.value() : QByteArray();
}

// Looks only at the display name, after its last dot and ignoring case: "Invite.ICS" matches
// u"ics". Neither the MIME type nor the content is consulted, so the tests below say what a file
// is called, not what it holds.
bool FileAttachment::hasExtension(std::initializer_list<const char16_t*> extensions) const {
    const QString extension = QFileInfo(displayName()).suffix();
    for (const char16_t* candidate : extensions) {
        if (extension.compare(QStringView(candidate), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool FileAttachment::isEmailMessage() const {
    return hasExtension({u"eml"});
}
bool FileAttachment::isContactVCardFile() const {
    return hasExtension({u"vcf", u"vcard"});
}
bool FileAttachment::isValidCertFileForImport() const {
    return hasExtension({u"pfx", u"p12"});
}
bool FileAttachment::isCalendarIcsFile() const {
    return hasExtension({u"ics"});
}
bool FileAttachment::hasIOSTekuSettingFileExtension() const {
    return QFileInfo(displayName()).suffix().compare(kIOSSettingsFileExtension, Qt::CaseInsensitive) == 0;
}
// Accepts the settings file extension of either platform, while the test above knows only the iOS
// one.
bool FileAttachment::isTekuSettingsFile() const {
    return hasIOSTekuSettingFileExtension() ||
           QFileInfo(displayName()).suffix().compare(kAndroidSettingsFileExtension, Qt::CaseInsensitive) == 0;
}

bool FileAttachment::isCalendarAttachment() const {
    return inverseCalendarItems() != nullptr || inverseMeetingException() != nullptr;
}

// False when no message, calendar item or meeting exception refers to the attachment. The account
// is not considered.
bool FileAttachment::hasActiveRelationships() const {
    return inverseMessageItem() != nullptr || isCalendarAttachment();
}

bool FileAttachment::attachmentAllowedForMarkingOfflineBasedOnOfflineDocumentPolicy(
    std::optional<fnd::Date> expirationDate) const {
    // No expiration date means that the policy sets no limit.
    if (!expirationDate)
        return true;
    const auto received = dateTimeReceived();
    // Received exactly at the cut-off still passes, one second earlier does not. An attachment
    // whose received time is unknown is refused once there is a cut-off.
    return received && *received >= *expirationDate;
}

// These names are fixed and not localized, so they read the same in each language. Codes without a
// case of their own end up as "DownloadFailedOther".
QString FileAttachment::lastDownloadErrorAnalyticsDescription() const {
    switch (lastDownloadErrorValue()) {
    case AttachmentDownloadErrorNone:
        return u"No error"_s;
    case AttachmentDownloadErrorBlockedByPolicy:
        return u"DownloadFailedPolicyBlocked"_s;
    case AttachmentDownloadErrorNotFound:
        return u"DownloadFailedFileNotFound"_s;
    case AttachmentDownloadErrorAccessDenied:
        return u"DownloadFailedAccessDenied"_s;
    case AttachmentDownloadErrorTooLarge:
        return u"DownloadFailedTooLarge"_s;
    case AttachmentDownloadErrorNoRoom:
        return u"DownloadFailedNoRoom"_s;
    default:
        return u"DownloadFailedOther"_s;
    }
}

QString FileAttachment::lastDownloadErrorAsString() const {
    // The English sentence is itself the key of the translation, so rewording one below means
    // changing its entry in the translations too.
    const auto localized = [](const QString& key) { return fnd::localized(key); };
    switch (lastDownloadErrorValue()) {
    case AttachmentDownloadErrorNone:
        // No error gives an empty text, unlike the analytics description, which names that case.
        return u""_s;
    case AttachmentDownloadErrorBlockedByPolicy:
        return localized(u"Your company's policy doesn't allow attachments to be downloaded."_s);
    case AttachmentDownloadErrorNotFound:
        return localized(u"The attachment is not available to download."_s);
    case AttachmentDownloadErrorAccessDenied:
        return localized(u"You do not have permission to download the attachment."_s);
    case AttachmentDownloadErrorTooLarge:
        return localized(u"The size exceeds the limit set by your organization's security policies."_s);
    case AttachmentDownloadErrorServerBusy:
        return localized(u"The server is busy. Please try again."_s);
    case AttachmentDownloadErrorNoRoom:
        return localized(u"There is not enough space on this device to save the attachment."_s);
    default:
        return localized(u"A problem occurred with the download."_s);
    }
}

// The stored data is decoded at the size it has; no scaling takes place here. Data that is empty
// or no readable image gives a null image.
QImage FileAttachment::scaledThumbnailImage() const {
    const QByteArray data = thumbNailImageData();
    if (data.isEmpty())
        return {};
    return QImage::fromData(data);
}

// Copies the values but no relationships: the caller links the copy to its account and to its
// message or calendar item. The file reference stays that of the original.
FileAttachmentPtr FileAttachment::createCopy(const ManagedObjectContextPtr& context) const {
    auto copy = insertInManagedObjectContext(context);
    if (!copy)
        return nullptr;
    copy->setFileReference(fileReference());
    copy->setDisplayName(displayName());
    copy->setMimeType(mimeType());
    copy->setContentId(contentId());
    copy->setContentLocation(contentLocation());
    copy->setMethod(method());
    copy->setEstimatedDataSize(estimatedDataSize());
    copy->setClientSize(clientSize());
    copy->setSha256(sha256());
    copy->setDownloadDidCompleteSucessfully(downloadDidCompleteSucessfully());
    copy->setPrefetchRequired(prefetchRequired());
    copy->setPrefetchAttempts(prefetchAttempts());
    copy->setLastDownloadError(lastDownloadError());
    copy->setDateTimeReceived(dateTimeReceived());
    copy->setIsInline(isInline());
    copy->setIsEncrypted(isEncrypted());
    copy->setGeneratedFromEMLFile(generatedFromEMLFile());
    copy->setIsCreatedFromSearchResult(isCreatedFromSearchResult());
    copy->setIsMarkedForOffline(isMarkedForOffline());
    copy->setSubject(subject());
    copy->setSenderSearchString(senderSearchString());
    copy->setSenderEmailAddress(senderEmailAddress());
    copy->setSenderDisplayName(senderDisplayName());
    copy->setFlags(flags());
    copy->setThumbNailImageData(thumbNailImageData());
    // Only a finished download has a file to copy. The path is deliberately absent from the values
    // above: two records sharing one file would lose it as soon as either of them was deleted.
    if (downloadDidCompleteSucessfullyValue() && !clientFilePath().isEmpty()) {
        const auto protection =
            DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryClonedAttachment);
        const QString relativePath = copyAttachmentFile(absoluteFilePath(), displayName(), protection);
        if (relativePath.isNull()) {
            // The flag was copied above and has to be cleared again, or the copy would claim a
            // file it does not have. The copy is still returned, as an attachment not yet
            // downloaded.
            copy->setDownloadDidCompleteSucessfullyValue(false);
            copy->setClientFilePath(QString());
        } else {
            copy->setClientFilePath(relativePath);
        }
    }
    return copy;
}

void FileAttachment::prepareForDeletion() {
    _FileAttachment::prepareForDeletion();
    // Without a finished download there is no complete file belonging to this record, so nothing
    // is removed.
    if (!downloadDidCompleteSucessfullyValue())
        return;
    // The path is worked out now, while the record can still be read; the queued block holds only
    // the string and never touches the record.
    const QString path = absoluteFilePath();
    if (path.isEmpty())
        return;
    // Removing the file happens on a background queue, so deleting many attachments does not hold
    // up the calling thread. A failure is only logged, and the deletion of the record goes ahead
    // regardless.
    fnd::DispatchQueue::global()->async([path] {
        const auto removed = fnd::FileManager::removeItem(path);
        if (!removed)
            TVN_LOG(TVNLOG_WARNING, u"Failed to remove the attachment file %@: %@", path,
                    removed.error().description());
    });
}
