// The pasteboard message hand-over: sibling applications (and the management companion app) place a
// prepared message on a named pasteboard and open a "tvnmailex" or "tvnmailex2" URL naming it.
//
// Format (shared with the applications that write it): a keyed archive whose root, under
// "com.tovrin.mail.kTekuMailPasteboardMessageItemKey", is an object of the class
// "TekuMailPasteboardMessageItem"; its attachments are "TekuMailPasteboardFileAttachment" objects;
// the return URLs are the platform's URL objects ("NSURL": "NS.base" nil, "NS.relative" the text).
// The message lies under the pasteboard type "com.tovrin.mail.kTekuMailPasteboardMessageDataType",
// or, for a "tvnmailex2" URL with an item name, under the type that name gives.
//
// Reading is bounded: only these classes (and the platform's strings, data, arrays and numbers) are
// decoded, with the keyed archive's size, count and depth limits; anything else is error 3. The
// address lists and the subject lose their control characters (no outside text can add a header
// line).
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/store/ManagedObjectContext.h"
#include "telemetry/notes/KeyedArchive.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FileAttachment;
class MessageItem;
class Pasteboard;
class TKExchangeAccount;

class TekuMailPasteboardFileAttachment {
public:
    static constexpr auto kClassName = u"TekuMailPasteboardFileAttachment";

    TekuMailPasteboardFileAttachment() = default;
    // Name and bytes only: no MIME type, no content id, not inline.
    TekuMailPasteboardFileAttachment(QString displayName, QByteArray data);
    TekuMailPasteboardFileAttachment(QString displayName, QString mimeType, bool isInline, QString contentId,
                                     QByteArray data);

    std::optional<QString> contentId;
    std::optional<QString> displayName;
    std::optional<QString> mimeType;
    bool isInline = false;
    QByteArray data;

    // The archived object (keys "self.contentId", "self.displayName", "self.mimeType",
    // "self.isInline", "self.data", in that order).
    KeyedObjectPtr encode() const;
    static fnd::Result<TekuMailPasteboardFileAttachment> decode(const KeyedObject& object);

    // A stored attachment of the account: the bytes written to a new protected file of the
    // attachment store; null when the file cannot be written.
    std::shared_ptr<FileAttachment>
    fileAttachmentForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                             const store::ManagedObjectContextPtr& context) const;
};

class TekuMailPasteboardMessageItem {
public:
    static constexpr auto kClassName = u"TekuMailPasteboardMessageItem";
    static constexpr auto kRootKey = u"com.tovrin.mail.kTekuMailPasteboardMessageItemKey";
    static constexpr auto kPasteboardType = u"com.tovrin.mail.kTekuMailPasteboardMessageDataType";

    std::vector<TekuMailPasteboardFileAttachment> attachments;
    std::optional<QString> toRecipients;
    std::optional<QString> ccRecipients;
    std::optional<QString> bccRecipients;
    std::optional<QString> subject;
    std::optional<QString> body;
    // 0 plain text, any other value HTML (1 is HTML).
    quint64 bodyFormat = 0;
    std::optional<fnd::Url> sendReturnUrl;
    std::optional<fnd::Url> cancelReturnUrl;

    KeyedObjectPtr encode() const;
    static fnd::Result<TekuMailPasteboardMessageItem> decode(const KeyedObject& object);

    // The keyed archive of the item under the root key.
    fnd::Result<QByteArray> archivedData() const;
    // The item of an archive from another application; error 3 of the parser's domain when the data
    // is no archive, holds no item under the root key, or holds anything not allowed.
    static fnd::Result<TekuMailPasteboardMessageItem> fromArchivedData(const QByteArray& data);

    // A new message of the account in the context: recipients, subject, body with the account's
    // signature, and (when asked) the attachments; a failing attachment is left out. Nothing saved.
    std::shared_ptr<MessageItem> messageItemForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                       bool processAttachments,
                                                       const store::ManagedObjectContextPtr& context) const;
};

class TekuMailPasteboardMessageParser;

class TekuMailPasteboardMessageParserDelegate {
public:
    virtual ~TekuMailPasteboardMessageParserDelegate() = default;
    // Main thread: the message was saved in the store under this id.
    virtual void
    onPasteboardReaderCompletedProcessing(const std::shared_ptr<TekuMailPasteboardMessageParser>& parser,
                                          const store::ManagedObjectID& messageItemObjectId) = 0;
    virtual void
    onPasteboardReaderCompletedWithError(const std::shared_ptr<TekuMailPasteboardMessageParser>& parser,
                                         const fnd::Error& error) = 0;
};

// Reads one message off a named pasteboard on its own serial queue and calls its delegate once, on
// the main thread.
class TekuMailPasteboardMessageParser : public std::enable_shared_from_this<TekuMailPasteboardMessageParser> {
public:
    static constexpr auto kErrorDomain = u"com.tovrin.mail.TekuMailPasteboardMessageParser.errordomain";
    enum ErrorCode : qint64 {
        ErrorPasteboardNotFound = 1,
        ErrorNoData = 2,
        ErrorNoMessageItem = 3,
        ErrorStore = 4,
    };
    // The management layer's own pasteboard reader (value for a pasteboard and a type), used with the
    // override when one is installed; none on an installation without the management library.
    using ManagedPasteboardAccessor =
        std::function<std::optional<QByteArray>(const QString& pasteboardName, const QString& type)>;
    static void setManagedPasteboardAccessor(ManagedPasteboardAccessor accessor);
    static bool hasManagedPasteboardAccessor();

    static std::shared_ptr<TekuMailPasteboardMessageParser>
    create(QString pasteboardName, std::optional<QString> pasteboardItemName, QString accountId,
           bool shouldProcessAttachments, std::weak_ptr<TekuMailPasteboardMessageParserDelegate> delegate,
           bool overrideZUL);

    // Runs parse() on the parser's queue; the queued work does nothing when the parser has gone.
    void beginParsing();
    // The read (on the parser's queue); ends with one delegate callback on the main thread.
    void parse();
    // The object id of the saved message, or the error.
    fnd::Result<store::ManagedObjectID> parseWithData(const QByteArray& data);

    // Sets the message type's data on the pasteboard to empty data.
    static void erasePasteboard(const std::shared_ptr<Pasteboard>& pasteboard);
    // The named pasteboard when it exists (never made here).
    static std::shared_ptr<Pasteboard> existingPasteboardWithName(const QString& name);

    const QString& pasteboardName() const { return pasteboardName_; }
    const std::optional<QString>& pasteboardItemName() const { return pasteboardItemName_; }
    bool overrideZUL() const { return overrideZUL_; }
    bool shouldProcessAttachments() const { return shouldProcessAttachments_; }
    std::optional<fnd::Url> sendReturnURL() const;
    std::optional<fnd::Url> cancelReturnURL() const;

private:
    TekuMailPasteboardMessageParser() = default;
    void invokeSuccessCallbackWithMessageItemId(const store::ManagedObjectID& id);
    void invokeFailureCallbackWithError(const fnd::Error& error);

    QString pasteboardName_;
    std::optional<QString> pasteboardItemName_;
    QString accountId_;
    bool shouldProcessAttachments_ = false;
    std::weak_ptr<TekuMailPasteboardMessageParserDelegate> delegate_;
    bool overrideZUL_ = false;
    std::shared_ptr<fnd::DispatchQueue> dispatchQueue_;
    mutable std::mutex mutex_;
    std::optional<fnd::Url> sendReturnURL_;
    std::optional<fnd::Url> cancelReturnURL_;
};
