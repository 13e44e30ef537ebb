/*
 * Takes an .eml file through one chain of steps on the parser's own queue: parseEmlFile reads and
 * checks the bytes, createMessageItemWithParser turns headers, HTML and attachments into store
 * objects, and the outcome goes to the main queue. The worker context and its objects stay on the
 * worker side; only the message's object ID crosses over, and the main context looks the message
 * up again. Each path through parseEmlFile ends in one of the two invoke methods, so a delegate
 * that is still there hears one outcome per run.
 */
#include "mail/EMLFileParser.h"

#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "mime/RFC822Date.h"
#include "mime/RFC822Parser.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/FileManager.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

using namespace Qt::StringLiterals;

// The constructor is private, which rules out std::make_shared; the parser must be owned by a
// shared_ptr because the queued work relies on shared_from_this.
std::shared_ptr<EMLFileParser> EMLFileParser::create(const QString& absoluteFilePath,
                                                     const QString& expectedSha256, const QString& accountId,
                                                     std::weak_ptr<EMLFileParserProtocol> delegate,
                                                     const QVariant& completionContext) {
    return std::shared_ptr<EMLFileParser>(new EMLFileParser(absoluteFilePath, expectedSha256, accountId,
                                                            std::move(delegate), completionContext));
}

// The queue label ends in a fresh UUID, so the queues of parsers running side by side have
// different labels.
EMLFileParser::EMLFileParser(QString absoluteFilePath, QString expectedSha256, QString accountId,
                             std::weak_ptr<EMLFileParserProtocol> delegate, QVariant completionContext)
    : absoluteFilePath_(std::move(absoluteFilePath))
    , expectedSha256_(std::move(expectedSha256))
    , accountId_(std::move(accountId))
    , delegate_(std::move(delegate))
    , completionContext_(std::move(completionContext))
    , parserDispatchQueue_(
          fnd::DispatchQueue::createSerial(u"com.tovrin.mail.parser.%1"_s.arg(fnd::createUuidString()))) {}

// One static object serves all callers, so the returned reference stays valid after the parser is
// gone.
const fnd::Error& EMLFileParser::emlFileParserCoreDataError() {
    static const fnd::Error error(kEMLFileParserErrorDomain, EMLFileParserErrorCoreData);
    return error;
}

const fnd::Error& EMLFileParser::emlFileParserParserError() {
    static const fnd::Error error(kEMLFileParserErrorDomain, EMLFileParserErrorParser);
    return error;
}

void EMLFileParser::beginParsingEMLFile() {
    std::weak_ptr<EMLFileParser> weakSelf = shared_from_this();
    // Once locked, self keeps the parser alive for the whole of parseEmlFile, even if its owner
    // lets go in the middle.
    parserDispatchQueue_->async([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->parseEmlFile();
    });
}

bool EMLFileParser::cidURLExistsForContentId(const QString& contentId, const QString& html) {
    // White space must come before src, so data-src does not count, and the value must stand in
    // double quotes. Only src="cid ignores case. Escaping keeps dots and plus signs in the ID
    // literal: for "img.1@host" the text SRC="CID:img.1@host" after a space matches, while
    // "imgx1@host" does not.
    const QString pattern = u"\\s+(?i:src=\"cid):"_s + QRegularExpression::escape(contentId) + u"\""_s;
    const QRegularExpression expression(pattern);
    if (!expression.isValid()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to create regular expression %@", pattern);
        return false;
    }
    return expression.match(html).hasMatch();
}

void EMLFileParser::parseEmlFile() {
    auto read = fnd::FileManager::readData(absoluteFilePath_);
    std::optional<fnd::Error> readError;
    if (!read) {
        readError = read.error();
    } else {
        // The decoding is only a test; the hash and the parser below work on the raw bytes.
        // Stateless makes a sequence cut off at the end of the file an error instead of something
        // held back for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder works lazily: the conversion runs when its result becomes a QString, so
        // without this variable hasError would have nothing to report.
        const QString decoded = decoder(read.value());
        Q_UNUSED(decoded)
        if (decoder.hasError())
            readError = fnd::Error::withDescription(QString::fromUtf16(fnd::kCocoaErrorDomain), 261,
                                                    u"The file is not UTF-8 text."_s);
    }
    if (readError) {
        TVN_LOG(TVNLOG_ERROR,
                u"Unable to read contents of file at path %@. Failed with error.domain=%@, "
                u"error.code=%ld,error.userInfo=%@",
                absoluteFilePath_, readError->domain(), readError->code(), readError->description());
        invokeFailureDelegateWithError(*readError);
        return;
    }
    const QByteArray& text = read.value();
    bool checked = true;
    // Only a null expected hash skips the comparison. The hash covers the very bytes that are
    // parsed afterwards.
    if (!expectedSha256_.isNull() && fnd::sha256Hex(text) != expectedSha256_) {
        TVN_LOG(TVNLOG_ERROR, u"sha256 comparison of EML file failed - aborting");
        checked = false;
    }
    if (!checked) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to create RFC822Parser for data at path %@", absoluteFilePath_);
        invokeFailureDelegateWithError(emlFileParserParserError());
        return;
    }
    RFC822Parser parser(text);
    QString html;
    QList<MimeAttachment> attachments;
    parser.extractHtml(&html, &attachments);
    // This context belongs to the run and is used on the parser's queue alone, which is why only
    // the object ID is passed on below.
    const auto context = ManagedObjectContextUtils::createContext();
    const auto message = createMessageItemWithParser(parser, html, attachments, context);
    if (message)
        invokeSuccessCallbackWithObjectId(message->objectID());
    else
        invokeFailureDelegateWithError(emlFileParserCoreDataError());
}

std::shared_ptr<MessageItem>
EMLFileParser::createMessageItemWithParser(RFC822Parser& parser, const QString& bodyHtml,
                                           QList<MimeAttachment>& attachments,
                                           const store::ManagedObjectContextPtr& context) {
    // The account is looked up in the same context as the new message, so the relationships set
    // below join objects of one context.
    const auto account = TKExchangeAccount::findWithAccountId(accountId_, context);
    auto message = MessageItem::insertInManagedObjectContext(context);
    if (!message)
        return nullptr;
    message->setExchangeAccount(account);
    // Prefers the parser's decoded value and falls back to the raw header only when that is null;
    // a decoded value that is empty but not null is kept.
    const auto header = [&](const QString& decoded, const QString& name) {
        return decoded.isNull() ? parser.valueForHeaderNamed(name) : decoded.trimmed();
    };
    message->populateMessageRecipientInformationFromActiveSync(header(parser.from(), u"from"_s),
                                                               MessageRecipientTypeFrom, context);
    message->populateMessageRecipientInformationFromActiveSync(header(parser.to(), u"to"_s),
                                                               MessageRecipientTypeTo, context);
    message->populateMessageRecipientInformationFromActiveSync(header(parser.cc(), u"cc"_s),
                                                               MessageRecipientTypeCc, context);
    message->populateMessageRecipientInformationFromActiveSync(header(parser.bcc(), u"bcc"_s),
                                                               MessageRecipientTypeBcc, context);
    message->populateMessageRecipientInformationFromActiveSync(parser.valueForHeaderNamed(u"reply-to"_s),
                                                               MessageRecipientTypeReplyTo, context);
    message->setSubject(header(parser.subject(), u"subject"_s));
    const QString date = parser.valueForHeaderNamed(u"date"_s);
    // Without a Date header the received time is left unset.
    if (!date.isNull())
        message->setDateTimeReceived(RFC822Date::dateFromString(date));

    const auto body = BodyItem::createFromHtml(bodyHtml, context);
    if (body) {
        // A body made from HTML has no stored preview, so preview() derives one from the text, at
        // most 255 characters; the content must therefore be set first, as createFromHtml does.
        message->setBodyPreview(body->preview());
        message->setItemBody(body);
    }
    const auto protection =
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryDownloadedAttachment);
    // The loop takes a changeable reference because isInline may be cleared in place before the
    // attachment is stored.
    for (MimeAttachment& attachment : attachments) {
        // A part without a name is passed over and does not fail the message.
        if (attachment.fileName.isEmpty()) {
            TVN_LOG(TVNLOG_WARNING,
                    u"RFC2822 parser emitted file attachment with zero length name and mimeType=%@",
                    attachment.mimeType);
            continue;
        }
        // A part that is inline by Content-ID but that the HTML never refers to becomes an
        // ordinary attachment. This has to happen before createFromMimeAttachment, which copies
        // isInline into the record.
        if (attachment.isInline && attachment.inlineDispositionType == MimeInlineDispositionByContentId &&
            !cidURLExistsForContentId(attachment.contentId, bodyHtml)) {
            attachment.isInline = false;
            TVN_LOG(TVNLOG_INFO,
                    u"An Inline attachment was converted to non-inline becauase cid: URL was not found "
                    u"for its content Id.");
        }
        const auto stored = FileAttachment::createFromMimeAttachment(attachment, false, context, protection);
        if (!stored) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Failed to create a FileAttachment object for the eml extracted message - aborting");
            // One attachment that cannot be stored gives up the whole message; the null result
            // makes parseEmlFile report the Core Data error.
            context->deleteObject(message);
            message = nullptr;
            break;
        }
        stored->setExchangeAccount(account);
        stored->setGeneratedFromEMLFileValue(true);
        message->addFileAttachmentsObject(stored);
    }
    // Saving comes before the object ID is handed on, since the main context finds the message
    // through that ID.
    if (context->hasChanges())
        StoreLog::saveContext(context);
    return message;
}

void EMLFileParser::invokeSuccessCallbackWithObjectId(const store::ManagedObjectID& objectId) {
    // A strong hold, unlike the one in beginParsingEMLFile: the outcome must still reach the
    // delegate, or the message be deleted, when the owner has already released the parser.
    auto self = shared_from_this();
    fnd::DispatchQueue::main()->async([self, objectId] {
        const auto stack = StoreStack::sharedInstance();
        const auto main = stack ? stack->managedObjectContext() : nullptr;
        const auto message =
            main ? std::dynamic_pointer_cast<MessageItem>(main->existingObjectWithID(objectId)) : nullptr;
        const auto delegate = self->delegate_.lock();
        if (delegate) {
            if (message) {
                delegate->emlFileParsingCompletedWithMessageItem(message, self->completionContext_);
            } else {
                TVN_LOG(TVNLOG_ERROR, u"Couldn't find MessageItem for objectId=%@",
                        objectId.uriRepresentation());
                delegate->emlFileParsingFailedWithError(emlFileParserCoreDataError(),
                                                        self->completionContext_);
            }
        } else if (message) {
            // Nobody is left to take the message. A non-null message implies that main is non-null
            // too.
            main->deleteObject(message);
        } else {
            TVN_LOG(TVNLOG_WARNING, u"Couldn't find MessageItem for objectId=%@",
                    objectId.uriRepresentation());
        }
    });
}

void EMLFileParser::invokeFailureDelegateWithError(const fnd::Error& error) {
    auto self = shared_from_this();
    // The error is captured by copy, because the reference may point to a local of parseEmlFile
    // that is gone when the block runs.
    fnd::DispatchQueue::main()->async([self, error] {
        if (const auto delegate = self->delegate_.lock())
            delegate->emlFileParsingFailedWithError(error, self->completionContext_);
    });
}
