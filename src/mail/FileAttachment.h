// A stored attachment (entity "FileAttachment") of a message, a calendar item or a meeting exception:
// what the server says of it (reference, name, type, size, content id) and, once downloaded, its
// file under Documents/"mailattachments" (clientFilePath, relative to Documents) with its SHA-256.
//
// Deleting an attachment removes its file (on a global queue). Nothing here saves.
#pragma once

#include "mime/Rfc822Message.h"
#include "platform/foundation/FileManager.h"
#include "store/_FileAttachment.h"

#include <QtGui/QImage>

struct MimeAttachment;

// lastDownloadError values.
enum AttachmentDownloadError : qint32 {
    AttachmentDownloadErrorNone = 0,
    AttachmentDownloadErrorOther = 1,
    AttachmentDownloadErrorBlockedByPolicy = 2,
    AttachmentDownloadErrorNotFound = 3,
    AttachmentDownloadErrorAccessDenied = 4,
    AttachmentDownloadErrorTooLarge = 5,
    AttachmentDownloadErrorServerBusy = 6,
    // The device had no room for the file (a full disk, a quota, a file size limit).
    AttachmentDownloadErrorNoRoom = 7,
};

class FileAttachment : public _FileAttachment, public FileAttachmentDataSource {
public:
    using _FileAttachment::_FileAttachment;
    using AttachmentPtr = std::shared_ptr<FileAttachment>;
    using Attachments = std::vector<AttachmentPtr>;

    static inline const QString kIOSSettingsFileExtension = QStringLiteral("tekusettings");
    static inline const QString kAndroidSettingsFileExtension = QStringLiteral("tekusettingsandroid");
    static inline const QString kMeetingFileName = QStringLiteral("meeting.ics");

    // An attachment decoded from a MIME message: content id, inline flag, name, type, size and file
    // reference (the guid, else a new UUID) from it, its bytes written to a new protected file,
    // downloaded. `encrypted`: the message was S/MIME encrypted. Null when the file cannot be written.
    static AttachmentPtr createFromMimeAttachment(const MimeAttachment& attachment, bool encrypted,
                                                  const store::ManagedObjectContextPtr& context,
                                                  std::optional<fnd::FileProtection> fileProtection);
    // A row for a file already in the attachment store (path relative to Documents): not inline,
    // downloaded, client and estimated size, a new UUID file reference.
    static AttachmentPtr createWithRelativeFilePath(const QString& relativePath, const QString& displayName,
                                                    const QString& mimeType, qint64 size,
                                                    const QByteArray& thumbNailImageData,
                                                    const store::ManagedObjectContextPtr& context);
    // The same with size and MIME type read from the file (the type from the name's extension).
    static AttachmentPtr createWithRelativeFilePath(const QString& relativePath, const QString& displayName,
                                                    const store::ManagedObjectContextPtr& context);
    // Writes the bytes to a new protected file and makes the row; null (the row deleted again) when
    // writing fails.
    static AttachmentPtr createWithData(const QByteArray& data, const QString& displayName,
                                        const QString& contentId, bool isInline, const QString& mimeType,
                                        const std::shared_ptr<TKExchangeAccount>& account,
                                        std::optional<fnd::FileProtection> fileProtection,
                                        const store::ManagedObjectContextPtr& context);
    // "meeting.ics" holding the calendar text, type "text/calendar; method=<method>" (the text's
    // own METHOD: an invitation or a cancellation must not be typed as a reply), flags 1.
    static AttachmentPtr createIcsFileAttachmentWithFileContent(
        const QString& calendarText, const std::shared_ptr<TKExchangeAccount>& account,
        const store::ManagedObjectContextPtr& context, const QString& method = QStringLiteral("REPLY"));

    // The account's attachments with that content id, restricted to those messages when any are
    // given; nothing when the fetch fails (logged).
    static std::optional<Attachments>
    attachmentsWithContentId(const QString& contentId, const std::vector<store::ManagedObjectID>& messages,
                             const std::shared_ptr<TKExchangeAccount>& account);
    // The account's attachments of that message, in one fetch; nothing when the fetch fails (logged).
    static std::optional<Attachments> attachmentsOfMessage(const store::ManagedObjectID& message,
                                                           const std::shared_ptr<TKExchangeAccount>& account);
    // The same attachments as faults holding only what a shown body serves of them (content id, MIME
    // type, inline, on the device, file path), read in one statement without the rest of their rows
    // (a newsletter has thousands of parts); any other value read reads the row. Unsaved changes of
    // attachments in the account's context are honoured as by attachmentsOfMessage (the objects are
    // then read whole).
    static std::optional<Attachments>
    attachmentsOfMessageHoldingWhatBodiesServe(const store::ManagedObjectID& message,
                                               const std::shared_ptr<TKExchangeAccount>& account);
    // The account's attachments that are not inline and not in the outbox; 0 when the count fails.
    static qint64 attachmentCountForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    static std::optional<Attachments>
    offlineFileAttachmentsForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    // The summed size of the account's downloaded offline attachments as a byte count text, or the
    // localized "0 MB".
    static QString
    totalOfflineFileAttachmentSizeForAccount(const std::shared_ptr<TKExchangeAccount>& account);

    // The absolute path of clientFilePath; "" when there is none.
    QString absoluteFilePath() const;
    // The stored file's bytes; null when there is none.
    QByteArray getFileData() const;

    bool isEmailMessage() const;           // "eml"
    bool isContactVCardFile() const;       // "vcf", "vcard"
    bool isValidCertFileForImport() const; // "pfx", "p12"
    bool isCalendarIcsFile() const;        // "ics"
    bool hasIOSTekuSettingFileExtension() const;
    bool isTekuSettingsFile() const; // the iOS or the Android settings file
    // A calendar item or a meeting exception owns the attachment.
    bool isCalendarAttachment() const;
    // A message, calendar item or meeting exception refers to it.
    bool hasActiveRelationships() const;
    bool previewAllowed() const { return true; }
    // NO while the attachment is encrypted.
    bool actionEnabled() const { return !isEncryptedValue(); }
    // YES without a time-bound offline policy (no expiration date); else when received no earlier
    // than the policy's expiration date.
    bool attachmentAllowedForMarkingOfflineBasedOnOfflineDocumentPolicy(
        std::optional<fnd::Date> expirationDate) const;

    QString lastDownloadErrorAnalyticsDescription() const;
    QString lastDownloadErrorAsString() const;
    // The stored thumbnail; null when there is none.
    QImage scaledThumbnailImage() const;

    // A copy of the row in that context; a downloaded file is copied to a new protected file.
    AttachmentPtr createCopy(const store::ManagedObjectContextPtr& context) const;

    // Removes the stored file of a downloaded attachment (on a global queue).
    void prepareForDeletion() override;

    // ---- FileAttachmentDataSource ----
    QString attachmentDisplayName() const override { return displayName(); }
    QString attachmentAbsoluteFilePath() const override { return absoluteFilePath(); }
    quint64 attachmentFileSize() const override { return static_cast<quint64>(qMax(0, clientSizeValue())); }
    quint64 attachmentFlags() const override { return static_cast<quint64>(flagsValue()); }
    QString attachmentMimeType() const override { return mimeType(); }
    bool attachmentIsInline() const override { return isInlineValue(); }
    QString attachmentContentId() const override { return contentId(); }

private:
    bool hasExtension(std::initializer_list<const char16_t*> extensions) const;
};

using FileAttachmentPtr = std::shared_ptr<FileAttachment>;
