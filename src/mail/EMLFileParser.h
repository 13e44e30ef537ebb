// Turns a stored .eml attachment into a message of the local store, to be shown like any other.
//
// A parser runs once, off the main thread on a serial queue of its own: it reads the file (which must
// be UTF-8), checks it against the SHA-256 recorded for the attachment, parses it, extracts its HTML
// body and attachments, stores a MessageItem (no folder) with its recipients, subject, date, body and
// attachments in a worker context, and reports the stored message to its delegate on the main
// thread. The queued work holds the parser weakly: a parser released before it runs makes nothing.
// When the delegate is gone by the time the outcome arrives, the stored message is deleted from the
// main context again (unsaved).
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>

class MessageItem;
class RFC822Parser;
struct MimeAttachment;

inline const QString kEMLFileParserErrorDomain = QStringLiteral("com.tovrin.mail.emlfileparser");
enum EMLFileParserErrorCode : qint64 {
    EMLFileParserErrorCoreData = 1, // no message was made, stored or found
    EMLFileParserErrorParser = 2,   // the file failed its check or gave no parser
};

// Told of the outcome on the main thread.
class EMLFileParserProtocol {
public:
    virtual ~EMLFileParserProtocol() = default;
    // The stored message in the main context, and the completion context given to the parser.
    virtual void emlFileParsingCompletedWithMessageItem(const std::shared_ptr<MessageItem>& message,
                                                        const QVariant& context) = 0;
    virtual void emlFileParsingFailedWithError(const fnd::Error& error, const QVariant& context) = 0;
};

class EMLFileParser : public std::enable_shared_from_this<EMLFileParser> {
public:
    // expectedSha256: the file's recorded SHA-256 (lower-case hex); null skips the check.
    static std::shared_ptr<EMLFileParser> create(const QString& absoluteFilePath,
                                                 const QString& expectedSha256, const QString& accountId,
                                                 std::weak_ptr<EMLFileParserProtocol> delegate,
                                                 const QVariant& completionContext);

    static const fnd::Error& emlFileParserCoreDataError();
    static const fnd::Error& emlFileParserParserError();

    // Queues the parse on the parser's queue.
    void beginParsingEMLFile();

    // The HTML refers to the Content-ID with a cid: URL in a src attribute (the Content-ID taken
    // literally, letter case significant).
    static bool cidURLExistsForContentId(const QString& contentId, const QString& html);

    const QString& absoluteFilePath() const { return absoluteFilePath_; }
    const QString& expectedSha256() const { return expectedSha256_; }
    const QString& accountId() const { return accountId_; }
    const fnd::DispatchQueuePtr& parserDispatchQueue() const { return parserDispatchQueue_; }

private:
    EMLFileParser(QString absoluteFilePath, QString expectedSha256, QString accountId,
                  std::weak_ptr<EMLFileParserProtocol> delegate, QVariant completionContext);

    void parseEmlFile();
    std::shared_ptr<MessageItem> createMessageItemWithParser(RFC822Parser& parser, const QString& bodyHtml,
                                                             QList<MimeAttachment>& attachments,
                                                             const store::ManagedObjectContextPtr& context);
    void invokeSuccessCallbackWithObjectId(const store::ManagedObjectID& objectId);
    void invokeFailureDelegateWithError(const fnd::Error& error);

    QString absoluteFilePath_;
    QString expectedSha256_;
    QString accountId_;
    std::weak_ptr<EMLFileParserProtocol> delegate_;
    QVariant completionContext_;
    fnd::DispatchQueuePtr parserDispatchQueue_;
};
