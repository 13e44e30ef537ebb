// One outgoing message and its complete RFC 5322 / MIME text: the header section, then the body as a
// single text part or a multipart tree of text, HTML, calendar and file parts (the inline pictures the
// HTML names by content id beside it in a multipart/related), or, for a message to be signed or
// encrypted, the S/MIME wrapping the S/MIME engines produce.
//
// Every line the writer produces ends in CR LF. Bodies and attachments are base64 in lines of 76
// characters; attachments are read from their files in chunks. Values written into headers without
// encoding (addresses, the replied message's id, the classification, MIME types, content ids) must
// not hold CR, LF or NUL: such a value fails the write (kRfc822MessageErrorDomain,
// Rfc822MessageErrorUnsafeHeaderValue) rather than add header lines. Each sender and recipient
// address must be one mailbox address (Address::isSingleMailboxAddress), so that one value is one
// mailbox of its header: any other fails the write (Rfc822MessageErrorInvalidAddress). Display names
// are quoted or encoded; file names are written as quoted strings.
//
// The mail model fills a message for one send; the outbox has its text written to a file as it is
// made (writeToDevice), holding a few buffers at a time whatever the attachments' sizes. The writer
// keeps no state between calls: each call makes new boundaries.
#pragma once

#include "mime/Address.h"
#include "mime/SMimeOperationData.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QList>
#include <QtCore/QString>

class QCryptographicHash;
class QIODevice;
#include <memory>
#include <optional>

inline const QString kRfc822MessageErrorDomain = QStringLiteral("com.tovrin.mail.rfc2822message");
inline const QString kSMimeGeneralErrorDomain = QStringLiteral("com.tovrin.smime.general");
enum Rfc822MessageErrorCode : qint64 {
    // An attachment's file could not be opened or read.
    Rfc822MessageErrorReadFailed = 1,
    // A value to be written into a header unencoded holds CR, LF or NUL.
    Rfc822MessageErrorUnsafeHeaderValue = 2,
    // A sender or recipient address is not one mailbox address (Address::isSingleMailboxAddress).
    Rfc822MessageErrorInvalidAddress = 3,
    // The text could not be written to its file (writeToDevice).
    Rfc822MessageErrorWriteFailed = 4,
};

// The kind of message (the outbox's numbering, shared with the send request).
enum Rfc822MessageType : unsigned {
    Rfc822MessageTypeNew = 0,
    Rfc822MessageTypeSmartReply = 1,   // References, In-Reply-To; previous message header text
    Rfc822MessageTypeSmartForward = 3, // References; previous message header text and a line feed
    Rfc822MessageTypeReply = 4,        // References, In-Reply-To
    Rfc822MessageTypeForward = 5,      // References
};

// Bit 0 of an attachment's flags: the iCalendar body part of a meeting mail. It gets no
// Content-Disposition and, as the only attachment, makes the body a multipart/alternative.
inline constexpr quint64 kRfc822AttachmentFlagCalendarBodyPart = 1;

// What an attachment answers to be written (the mail model's FileAttachment answers it).
class FileAttachmentDataSource {
public:
    virtual ~FileAttachmentDataSource() = default;
    virtual QString attachmentDisplayName() const = 0;
    virtual QString attachmentAbsoluteFilePath() const = 0;
    virtual quint64 attachmentFileSize() const = 0;
    virtual quint64 attachmentFlags() const = 0;
    virtual QString attachmentMimeType() const = 0;
    virtual bool attachmentIsInline() const = 0;
    virtual QString attachmentContentId() const = 0;
};

class Rfc822Body {
public:
    Rfc822Body() = default;
    Rfc822Body(QString htmlContent, QString textContent, QString previousMessageHeaderText)
        : htmlContent(std::move(htmlContent))
        , textContent(std::move(textContent))
        , previousMessageHeaderText(std::move(previousMessageHeaderText)) {}

    qint32 messageKey = 0;
    QString htmlContent;
    QString textContent;
    QString htmlReply;
    QString textReply;
    qint32 quotedTextStartPos = 0;
    qint64 mSourceKey = 0;
    QString previousMessageHeaderText;
};

class Rfc822Attachment {
public:
    Rfc822Attachment() = default;
    // From any attachment data source.
    explicit Rfc822Attachment(const FileAttachmentDataSource& dataSource);

    QString fileName;
    QString mimeType;
    QString contentId;
    QString filePath;
    QString clientUri; // the file URL of filePath, null when there is none
    QString location;
    QString encoding;
    bool isInline = false;
    quint64 size = 0;
    quint64 flags = 0;
    QString absolutePath;
};

class Rfc822Message {
public:
    Rfc822Message(std::optional<fnd::Date> date, QString subject, Address from, QList<Address> to,
                  QList<Address> cc, QList<Address> bcc, Rfc822Body body);

    // The whole message text, or nothing with `error` set. The image quality is accepted and not used
    // (attachments are written byte for byte); the signing algorithm goes to the signer unchanged.
    std::optional<QString> rfc822MessageAsStringWithImageQuality(qint64 imageQuality,
                                                                 bool allowSMIMESoftCerts,
                                                                 unsigned smimeSigningAlgorithm,
                                                                 fnd::Error* error) const;
    static std::optional<QString> createRfc822MessageStringFromMessage(const Rfc822Message& message,
                                                                       qint64 imageQuality,
                                                                       bool allowSMIMESoftCerts,
                                                                       unsigned smimeSigningAlgorithm,
                                                                       fnd::Error* error);
    // The most bytes of text writeToDevice holds before handing them to the device.
    static constexpr qsizetype kOutputBufferBytes = 256 * 1024;
    // Writes the message text (UTF-8, the same text as rfc822MessageAsStringWithImageQuality's) to
    // `device` as it is made: at most kOutputBufferBytes of it held at a time, besides one read chunk
    // of the attachment being written (258 KiB) and its base64 (S/MIME aside: the engines sign and
    // encrypt a whole body, which is then made in memory). `digest`, when given, takes every byte
    // written. False with `error` set when a value is refused, an attachment cannot be read or the
    // device refuses a write (Rfc822MessageErrorWriteFailed); what reached the device is then no
    // message.
    bool writeToDevice(QIODevice& device, bool allowSMIMESoftCerts, unsigned smimeSigningAlgorithm,
                       QCryptographicHash* digest, fnd::Error* error) const;
    // Every signature is verified right after it is made.
    static bool shouldVerifySignature() { return true; }

    // "_com.tovrin.email_" and a new upper-case UUID.
    static QString uniqueBoundaryName();
    // Priority (server type 0) and X-Priority (server type 1) values: 0 "non-urgent"/"5", 2
    // "urgent"/"1", anything else "normal".
    static QString priorityValueStringForActiveSyncPriority(qint64 priority, int serverType);

    std::optional<fnd::Date> date;
    QString subject;
    QString messageId; // the mail model never sets it
    Address from;
    QList<Address> to;
    QList<Address> cc;
    QList<Address> bcc;
    Rfc822Body body;
    QList<Rfc822Attachment> attachments;
    unsigned messageType = Rfc822MessageTypeNew;
    QString replyForwardMessageId; // References and In-Reply-To
    std::optional<qint64> importance;
    std::shared_ptr<SMimeOperationData> sMimeOperationData;
    QString classification; // the X-Protective-Marking value
};

// Re-encodes a JPEG file at a quality from 0.0 to 1.0 (nothing in the system calls it).
class JPEGCompressor {
public:
    static bool transcodeJpegFileAtPath(const QString& inputPath, const QString& outputPath,
                                        double destinationQuality);
};
