/*
 * Turns a message that another application left on a named pasteboard into a saved MessageItem,
 * and writes the same archive format for the way out. Parsing runs on the parser's own queue: it
 * finds the pasteboard, reads the bytes, decodes them into plain value objects, builds the rows in
 * a fresh store context, saves, and then answers the delegate on the main queue. Decoding is
 * finished before a store context is created, so a malformed archive leaves no rows behind. The
 * key strings of encode and decode must stay the same on both sides. The return URLs and the
 * managed accessor are shared between threads and are read and written under mutexes.
 */
#include "app/openurl/PasteboardMessage.h"

#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mail/TvnMailUrlParser.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/Codec.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "telemetry/notes/Pasteboard.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Used three times: to write URL objects, to recognise them when reading, and in the list of
// classes handed to the unarchiver. The three must agree, or a URL written here could not be read
// back.
const QString kUrlClass = u"NSURL"_s;

// Guards managedAccessor(). Parsers run on separate queues, so the accessor can be read on one
// thread while another replaces it.
std::mutex& accessorMutex() {
    static std::mutex mutex;
    return mutex;
}

// One accessor for the whole process, empty until it is set. The function returns a reference, so
// a caller has to hold accessorMutex() for as long as it uses the result.
TekuMailPasteboardMessageParser::ManagedPasteboardAccessor& managedAccessor() {
    static TekuMailPasteboardMessageParser::ManagedPasteboardAccessor accessor;
    return accessor;
}

// Carries a code without a text, for failures the code alone explains; malformed() adds a
// description of the field at fault.
fnd::Error pasteboardError(qint64 code) {
    return fnd::Error(QString::fromUtf16(TekuMailPasteboardMessageParser::kErrorDomain), code);
}

// Nil becomes an invalid QVariant, which stringField reads as nil again. An empty string stays a
// string, so the two remain distinct.
QVariant optionalString(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

// The whole absolute string goes into NS.relative and NS.base stays null. That is the one object
// form urlField accepts, so a URL written here can be read again without resolving it against a
// base.
QVariant urlObject(const std::optional<fnd::Url>& url) {
    if (!url)
        return {};
    auto object = std::make_shared<KeyedObject>();
    object->className = kUrlClass;
    object->classChain = {kUrlClass, u"NSObject"_s};
    object->fields.emplace_back(u"NS.base"_s, QVariant());
    object->fields.emplace_back(u"NS.relative"_s, url->absoluteString());
    return QVariant::fromValue(object);
}

// Every decoding failure shares the code ErrorNoMessageItem; only the description tells which
// field or object was wrong.
fnd::Error malformed(const QString& what) {
    return fnd::Error(QString::fromUtf16(TekuMailPasteboardMessageParser::kErrorDomain),
                      TekuMailPasteboardMessageParser::ErrorNoMessageItem,
                      {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), what}});
}

// A string field: nil when missing, an error for a value of another kind.
fnd::Result<std::optional<QString>> stringField(const KeyedObject& object, const QString& key) {
    const QVariant value = object.value(key);
    if (!value.isValid() || value.isNull())
        return std::optional<QString>();
    // Checked by type instead of converted: toString() would quietly turn a number such as 5 into
    // "5" and hide a malformed archive.
    if (value.userType() != QMetaType::QString)
        return malformed(u"the field %1 is not a string"_s.arg(key));
    return std::optional<QString>(value.toString());
}

// Three outcomes: nil for a missing field, an error for a value of the wrong kind, and otherwise
// the result of parsing the text. Both a plain string and an archived URL object are accepted.
fnd::Result<std::optional<fnd::Url>> urlField(const KeyedObject& object, const QString& key) {
    const QVariant value = object.value(key);
    if (!value.isValid() || value.isNull())
        return std::optional<fnd::Url>();
    QString text;
    if (value.userType() == QMetaType::QString) {
        text = value.toString();
    } else if (value.userType() == qMetaTypeId<KeyedObjectPtr>()) {
        const KeyedObjectPtr url = value.value<KeyedObjectPtr>();
        if (!url || url->className != kUrlClass)
            return malformed(u"the field %1 is not a URL"_s.arg(key));
        const QVariant base = url->value(u"NS.base"_s);
        const QVariant relative = url->value(u"NS.relative"_s);
        // Only the relative part is read below. With a base present that part could be a mere
        // fragment of the address, so such a URL is refused instead of being shortened.
        if ((base.isValid() && !base.isNull()) || relative.userType() != QMetaType::QString)
            return malformed(u"the URL of %1 is not a plain URL"_s.arg(key));
        text = relative.toString();
    } else {
        return malformed(u"the field %1 is not a URL"_s.arg(key));
    }
    // A URL that does not parse is left out, as the platform gives no URL for it.
    return fnd::Url::fromString(text);
}

// More lenient than the string fields: a missing or null value gives 0, and so does one that
// cannot be converted, while the text "12" gives 12. It therefore has no error to report.
qint64 integerField(const KeyedObject& object, const QString& key) {
    const QVariant value = object.value(key);
    return value.isValid() && !value.isNull() ? value.toLongLong() : 0;
}

// Keeps nil apart from text, so the caller decides what a missing header becomes.
std::optional<QString> headerText(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return HeaderText::stripControlCharacters(*text);
}

} // namespace

// ---- TekuMailPasteboardFileAttachment ----

TekuMailPasteboardFileAttachment::TekuMailPasteboardFileAttachment(QString name, QByteArray bytes)
    : displayName(std::move(name))
    , data(std::move(bytes)) {}

TekuMailPasteboardFileAttachment::TekuMailPasteboardFileAttachment(QString name, QString type,
                                                                   bool inlinePart, QString cid,
                                                                   QByteArray bytes)
    : contentId(std::move(cid))
    , displayName(std::move(name))
    , mimeType(std::move(type))
    , isInline(inlinePart)
    , data(std::move(bytes)) {}

// Nil fields are written too, as null values. A key changed here has to change in decode as well,
// because decode takes an unknown key for a missing field and reports nothing.
KeyedObjectPtr TekuMailPasteboardFileAttachment::encode() const {
    auto object = std::make_shared<KeyedObject>();
    object->className = QString::fromUtf16(kClassName);
    object->fields.emplace_back(u"self.contentId"_s, optionalString(contentId));
    object->fields.emplace_back(u"self.displayName"_s, optionalString(displayName));
    object->fields.emplace_back(u"self.mimeType"_s, optionalString(mimeType));
    object->fields.emplace_back(u"self.isInline"_s, QVariant(isInline));
    object->fields.emplace_back(u"self.data"_s, QVariant(data));
    return object;
}

fnd::Result<TekuMailPasteboardFileAttachment>
TekuMailPasteboardFileAttachment::decode(const KeyedObject& object) {
    if (object.className != QString::fromUtf16(kClassName))
        return malformed(u"an attachment is a %1"_s.arg(object.className));
    TekuMailPasteboardFileAttachment attachment;
    // All three are read first and checked afterwards, so with several bad fields the error
    // returned is that of the content ID, then the name, then the type.
    auto cid = stringField(object, u"self.contentId"_s);
    auto name = stringField(object, u"self.displayName"_s);
    auto type = stringField(object, u"self.mimeType"_s);
    if (!cid)
        return cid.error();
    if (!name)
        return name.error();
    if (!type)
        return type.error();
    attachment.contentId = *cid;
    attachment.displayName = *name;
    attachment.mimeType = *type;
    const QVariant inlineFlag = object.value(u"self.isInline"_s);
    // A missing or null flag means an ordinary attachment, not an inline one.
    attachment.isInline = inlineFlag.isValid() && !inlineFlag.isNull() && inlineFlag.toBool();
    const QVariant bytes = object.value(u"self.data"_s);
    // Missing data is no error and leaves the attachment's bytes as they were initialised; only a
    // value of another kind, such as a string, is refused.
    if (bytes.isValid() && !bytes.isNull()) {
        if (bytes.userType() != QMetaType::QByteArray)
            return malformed(u"an attachment's data is not data"_s);
        attachment.data = bytes.toByteArray();
    }
    return attachment;
}

// Makes the store's attachment in the caller's context and saves nothing itself. A display name
// "../docs/report.pdf" is reduced to "report.pdf", and one that ends in a slash becomes empty, as
// does a missing one. The caller treats a null result as a file to skip.
std::shared_ptr<FileAttachment> TekuMailPasteboardFileAttachment::fileAttachmentForAccount(
    const std::shared_ptr<TKExchangeAccount>& account, const store::ManagedObjectContextPtr& context) const {
    // The display name names the stored file's extension: only its last component is used.
    const QString name = QFileInfo(displayName.value_or(QString())).fileName();
    return FileAttachment::createWithData(
        data, name, contentId.value_or(QString()), isInline, mimeType.value_or(QString()), account,
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryInboundAttachment),
        context);
}

// ---- TekuMailPasteboardMessageItem ----

KeyedObjectPtr TekuMailPasteboardMessageItem::encode() const {
    auto object = std::make_shared<KeyedObject>();
    object->className = QString::fromUtf16(kClassName);
    QVariantList list;
    // Attachments are encoded in order, and the list is written even when it is empty.
    for (const auto& attachment : attachments)
        list << QVariant::fromValue(attachment.encode());
    object->fields.emplace_back(u"self.attachments"_s, list);
    object->fields.emplace_back(u"self.toRecipients"_s, optionalString(toRecipients));
    object->fields.emplace_back(u"self.ccRecipients"_s, optionalString(ccRecipients));
    object->fields.emplace_back(u"self.bccRecipients"_s, optionalString(bccRecipients));
    object->fields.emplace_back(u"self.subject"_s, optionalString(subject));
    object->fields.emplace_back(u"self.body"_s, optionalString(body));
    // Only the low 32 bits are written, and they pass through an unsigned type, so the archived
    // number is never negative: 0x100000002 is stored as 2.
    object->fields.emplace_back(u"self.bodyFormat"_s,
                                QVariant(static_cast<qint64>(static_cast<quint32>(bodyFormat))));
    object->fields.emplace_back(u"self.sendReturnUrl"_s, urlObject(sendReturnUrl));
    object->fields.emplace_back(u"self.cancelReturnUrl"_s, urlObject(cancelReturnUrl));
    return object;
}

// All or nothing: missing fields are accepted, but the first field or attachment of the wrong kind
// rejects the whole message, so a half-read item never reaches the store.
fnd::Result<TekuMailPasteboardMessageItem> TekuMailPasteboardMessageItem::decode(const KeyedObject& object) {
    if (object.className != QString::fromUtf16(kClassName))
        return malformed(u"the root object is a %1"_s.arg(object.className));
    TekuMailPasteboardMessageItem item;
    const QVariant list = object.value(u"self.attachments"_s);
    if (list.isValid() && !list.isNull()) {
        if (list.userType() != QMetaType::QVariantList)
            return malformed(u"the attachments are not an array"_s);
        for (const QVariant& entry : list.toList()) {
            // A value of another type and an empty object pointer both end up as null here, so the
            // single check below covers both.
            const KeyedObjectPtr attachment =
                entry.userType() == qMetaTypeId<KeyedObjectPtr>() ? entry.value<KeyedObjectPtr>() : nullptr;
            if (!attachment)
                return malformed(u"an attachment is not an attachment object"_s);
            auto decoded = TekuMailPasteboardFileAttachment::decode(*attachment);
            if (!decoded)
                return decoded.error();
            item.attachments.push_back(std::move(*decoded));
        }
    }
    // Ties each key to the member it fills. The pointers lead into the local item, so the table
    // must not outlive it. A further text field needs an entry here and one in encode.
    const std::pair<const char16_t*, std::optional<QString>*> strings[] = {
        {u"self.toRecipients", &item.toRecipients},
        {u"self.ccRecipients", &item.ccRecipients},
        {u"self.bccRecipients", &item.bccRecipients},
        {u"self.subject", &item.subject},
        {u"self.body", &item.body}};
    for (const auto& [key, target] : strings) {
        auto value = stringField(object, QString::fromUtf16(key));
        if (!value)
            return value.error();
        *target = *value;
    }
    // An absent format reads as 0. The number is passed on unchanged to bodyItemForBodyString,
    // together with the body.
    item.bodyFormat = static_cast<quint64>(integerField(object, u"self.bodyFormat"_s));
    auto send = urlField(object, u"self.sendReturnUrl"_s);
    auto cancel = urlField(object, u"self.cancelReturnUrl"_s);
    if (!send)
        return send.error();
    if (!cancel)
        return cancel.error();
    item.sendReturnUrl = *send;
    item.cancelReturnUrl = *cancel;
    return item;
}

// The root key has to be the one fromArchivedData asks for.
fnd::Result<QByteArray> TekuMailPasteboardMessageItem::archivedData() const {
    return KeyedArchive::archive({{QString::fromUtf16(kRootKey), QVariant::fromValue(encode())}});
}

// Names the three classes a message archive consists of: the item, its attachments and URLs. An
// object of a new class nested in the message would have to be added to this list as well as to
// encode and decode.
fnd::Result<TekuMailPasteboardMessageItem>
TekuMailPasteboardMessageItem::fromArchivedData(const QByteArray& data) {
    auto root = KeyedArchive::unarchive(data, QString::fromUtf16(kRootKey),
                                        {QString::fromUtf16(kClassName),
                                         QString::fromUtf16(TekuMailPasteboardFileAttachment::kClassName),
                                         kUrlClass});
    // The archive reader's own error is replaced by one of this parser's domain. Delegates then
    // see one code for unreadable content, and the reader's description is kept.
    if (!root)
        return malformed(root.error().localizedDescription());
    // The root can be a plain value such as a string instead of an object; that gives null here
    // and an error below.
    const KeyedObjectPtr object =
        root->userType() == qMetaTypeId<KeyedObjectPtr>() ? root->value<KeyedObjectPtr>() : nullptr;
    if (!object)
        return malformed(u"the archive holds no message item"_s);
    return decode(*object);
}

// Builds the message and its related rows in the given context and leaves saving to the caller.
// Null is returned only when the message row cannot be inserted; an attachment that fails is
// logged and left out, so a message sent with three files may arrive with two.
std::shared_ptr<MessageItem>
TekuMailPasteboardMessageItem::messageItemForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                     bool processAttachments,
                                                     const store::ManagedObjectContextPtr& context) const {
    TVN_LOG(TVNLOG_INFO, u"Starting to create a MessageItem from the TekuMailPasteboardMessageItem");
    auto message = MessageItem::insertInManagedObjectContext(context);
    if (!message)
        return nullptr;
    message->setExchangeAccount(account);
    if (toRecipients) {
        // The address text is first parsed into a set of recipients, which is then turned into
        // objects of this context. A nil list skips both steps and leaves the new message's
        // recipients untouched; CC and BCC below work the same way.
        const auto set = TvnMailUrlParser::recipientsFromAddressList(*toRecipients);
        TVN_LOG(TVNLOG_INFO, u"Message contains %ld TO recipients", static_cast<long>(set.size()));
        message->setToRecipients(TvnMailUrlParser::recipientsForEasRecipientsSet(set, context));
    }
    if (ccRecipients) {
        const auto set = TvnMailUrlParser::recipientsFromAddressList(*ccRecipients);
        TVN_LOG(TVNLOG_INFO, u"Message contains %ld CC recipients", static_cast<long>(set.size()));
        message->setCcRecipients(TvnMailUrlParser::recipientsForEasRecipientsSet(set, context));
    }
    if (bccRecipients) {
        const auto set = TvnMailUrlParser::recipientsFromAddressList(*bccRecipients);
        TVN_LOG(TVNLOG_INFO, u"Message contains %ld BCC recipients", static_cast<long>(set.size()));
        message->setBccRecipients(TvnMailUrlParser::recipientsForEasRecipientsSet(set, context));
    }
    // Set even when the sender gave no subject, which then becomes an empty string.
    message->setSubject(headerText(subject).value_or(QString()));
    if (body) {
        TVN_LOG(TVNLOG_INFO, u"Message contains Body");
        auto bodyItem = TvnMailUrlParser::bodyItemForBodyString(*body, bodyFormat, account, context);
        message->setItemBody(bodyItem);
        // The body item can be null; the message then has no body from here and its preview is not
        // touched.
        if (bodyItem)
            message->setBodyPreview(bodyItem->preview());
    }
    TVN_LOG(TVNLOG_INFO, u"processAttachments = %@ and attachmentCount=%ld",
            processAttachments ? u"YES"_s : u"NO"_s, static_cast<long>(attachments.size()));
    // The message is complete without its files at this point, so a caller that does not allow
    // attachments still gets recipients, subject and body.
    if (!processAttachments) {
        TVN_LOG(TVNLOG_INFO, u"Attachments are not to be processed for this message");
        return message;
    }
    for (const auto& attachment : attachments) {
        TVN_LOG(TVNLOG_INFO, u"Attempting to create FileAttachment object based on data of length %ld",
                static_cast<long>(attachment.data.size()));
        if (auto stored = attachment.fileAttachmentForAccount(account, context)) {
            TVN_LOG(TVNLOG_INFO, u"Adding FileAttachment object to MessageItem object");
            message->addFileAttachmentsObject(stored);
        } else {
            TVN_LOG(TVNLOG_ERROR, u"Failed to create file attachment object while parsing pasteboard");
        }
    }
    return message;
}

// ---- TekuMailPasteboardMessageParser ----

void TekuMailPasteboardMessageParser::setManagedPasteboardAccessor(ManagedPasteboardAccessor accessor) {
    // Takes effect for parsers that fetch the accessor afterwards. Setting an empty function
    // switches the managed route off, and parse() falls back to reading the pasteboard directly.
    std::lock_guard lock(accessorMutex());
    managedAccessor() = std::move(accessor);
}

bool TekuMailPasteboardMessageParser::hasManagedPasteboardAccessor() {
    std::lock_guard lock(accessorMutex());
    return static_cast<bool>(managedAccessor());
}

// The parser has to live in a shared_ptr, because beginParsing and the callbacks take weak and
// shared references to it. Nothing is read until beginParsing is called.
std::shared_ptr<TekuMailPasteboardMessageParser>
TekuMailPasteboardMessageParser::create(QString pasteboardName, std::optional<QString> pasteboardItemName,
                                        QString accountId, bool shouldProcessAttachments,
                                        std::weak_ptr<TekuMailPasteboardMessageParserDelegate> delegate,
                                        bool overrideZUL) {
    std::shared_ptr<TekuMailPasteboardMessageParser> parser(new TekuMailPasteboardMessageParser);
    parser->pasteboardName_ = std::move(pasteboardName);
    parser->pasteboardItemName_ = std::move(pasteboardItemName);
    parser->accountId_ = std::move(accountId);
    parser->shouldProcessAttachments_ = shouldProcessAttachments;
    parser->delegate_ = std::move(delegate);
    parser->overrideZUL_ = overrideZUL;
    // Each parser gets a queue of its own, so two messages can be parsed at the same time, while
    // the work of one parser stays in order.
    parser->dispatchQueue_ = fnd::DispatchQueue::createSerial(
        u"com.tovrin.mail.TekuMailPasteboardMessageParser.%1"_s.arg(fnd::createUuidString()));
    return parser;
}

// Returns at once. The queued block holds only a weak reference: if the owner drops the parser
// before the block runs, nothing is parsed and no callback comes. Once the block has started, its
// strong reference keeps the parser alive to the end of parse().
void TekuMailPasteboardMessageParser::beginParsing() {
    std::weak_ptr<TekuMailPasteboardMessageParser> weak = weak_from_this();
    dispatchQueue_->async([weak] {
        if (auto self = weak.lock())
            self->parse();
    });
}

// Finds a pasteboard without asking for one that is not there: its folder must already exist. The
// name is checked before it is joined to a path, so a refused name does not reach the file system
// here. The general pasteboard is refused because only named ones carry a message.
std::shared_ptr<Pasteboard> TekuMailPasteboardMessageParser::existingPasteboardWithName(const QString& name) {
    if (!Pasteboard::isAllowedName(name) || name == QString::fromUtf16(Pasteboard::kGeneralPasteboardName))
        return nullptr;
    if (!QFileInfo(QDir(Pasteboard::namedPasteboardsRoot()).filePath(name)).isDir())
        return nullptr;
    return Pasteboard::pasteboardWithName(name);
}

// Overwrites the entry of the message type alone; entries of other types stay. The result is
// dropped on purpose of the flow: by then the parse has its outcome, and a failed write does not
// alter it.
void TekuMailPasteboardMessageParser::erasePasteboard(const std::shared_ptr<Pasteboard>& pasteboard) {
    if (pasteboard)
        (void)pasteboard->setData(QByteArray(""),
                                  QString::fromUtf16(TekuMailPasteboardMessageItem::kPasteboardType));
}

// Runs on dispatchQueue_, and each path through it ends in one success or failure callback. The
// source is chosen in order: a named item first, then the managed accessor when the override is on
// and an accessor is set, then the plain read. With both an item name and the override given, the
// item is read directly.
void TekuMailPasteboardMessageParser::parse() {
    const auto pasteboard = existingPasteboardWithName(pasteboardName_);
    if (!pasteboard) {
        TVN_LOG(TVNLOG_ERROR, u"Pasteboard was not found");
        invokeFailureCallbackWithError(pasteboardError(ErrorPasteboardNotFound));
        return;
    }
    const QString messageType = QString::fromUtf16(TekuMailPasteboardMessageItem::kPasteboardType);
    QString type = messageType;
    std::optional<QByteArray> data;
    ManagedPasteboardAccessor accessor;
    {
        // The accessor is copied under the lock and called outside it, so a slow accessor does not
        // hold up other parsers, and one that calls setManagedPasteboardAccessor itself cannot
        // deadlock.
        std::lock_guard lock(accessorMutex());
        accessor = managedAccessor();
    }
    if (pasteboardItemName_) {
        TVN_LOG(TVNLOG_INFO, u"Using pasteboard with name %@ and item with name %@ as source of data",
                pasteboardName_, *pasteboardItemName_);
        type = *pasteboardItemName_;
        data = pasteboard->dataForPasteboardType(type);
    } else if (overrideZUL_ && accessor) {
        TVN_LOG(TVNLOG_INFO,
                u"Using pasteboard with name %@ as source of data calling tvnValueForPasteboardType:",
                pasteboardName_);
        data = accessor(pasteboardName_, messageType);
    } else {
        TVN_LOG(TVNLOG_INFO,
                u"Using pasteboard with name %@ as source of data calling valueForPasteboardType:",
                pasteboardName_);
        data = pasteboard->dataForPasteboardType(messageType);
    }
    // An entry that is absent and one that is empty count as the same failure.
    if (!data || data->isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"No data found in the pasteboard with type %@", type);
        invokeFailureCallbackWithError(pasteboardError(ErrorNoData));
        return;
    }
    auto result = parseWithData(*data);
    // Done after parsing, whether it succeeded or not, and before the delegate hears of it. With
    // an item name the bytes came from that item's type, so the message entry is left alone.
    if (!pasteboardItemName_)
        erasePasteboard(pasteboard);
    if (result)
        invokeSuccessCallbackWithMessageItemId(*result);
    else
        invokeFailureCallbackWithError(result.error());
}

// Decoding errors are passed on as they are; an unknown account, a failed insert and a failed save
// all become ErrorStore, with the details in the log only.
fnd::Result<store::ManagedObjectID> TekuMailPasteboardMessageParser::parseWithData(const QByteArray& data) {
    auto item = TekuMailPasteboardMessageItem::fromArchivedData(data);
    if (!item) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to extract message item from pasteboard");
        return item.error();
    }
    // A context made for this one parse, on the parser's queue. Its objects stay here; only the
    // object ID leaves for the main queue.
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId_, context);
    if (!account) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to get account for accountId=%@", accountId_);
        return pasteboardError(ErrorStore);
    }
    const auto message = item->messageItemForAccount(account, shouldProcessAttachments_, context);
    if (!message) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to create MessageItem");
        return pasteboardError(ErrorStore);
    }
    // Has to come before the ID is handed out, since the ID is looked up in a different context,
    // as the clean-up in the success callback does, and an unsaved message would not be found
    // there.
    if (const fnd::Status saved = context->save(); !saved) {
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().userInfo(), saved.error().domain(), static_cast<long>(saved.error().code()));
        return pasteboardError(ErrorStore);
    }
    TVN_LOG(TVNLOG_INFO, u"Successfully extracted message item");
    {
        // Stored only after the save succeeded, so a failed parse publishes no return URLs. The
        // lock is needed because the getters may run on another thread.
        std::lock_guard lock(mutex_);
        cancelReturnURL_ = item->cancelReturnUrl;
        sendReturnURL_ = item->sendReturnUrl;
    }
    return message->objectID();
}

// Gives a copy taken under the lock. It is empty until parsing has succeeded, and stays empty when
// the sender supplied no such URL.
std::optional<fnd::Url> TekuMailPasteboardMessageParser::sendReturnURL() const {
    std::lock_guard lock(mutex_);
    return sendReturnURL_;
}

std::optional<fnd::Url> TekuMailPasteboardMessageParser::cancelReturnURL() const {
    std::lock_guard lock(mutex_);
    return cancelReturnURL_;
}

// The block holds the parser strongly, so it survives until the main queue gets to it. The
// delegate is looked up only then, because it may disappear between the save and the callback.
void TekuMailPasteboardMessageParser::invokeSuccessCallbackWithMessageItemId(
    const store::ManagedObjectID& id) {
    auto self = shared_from_this();
    fnd::DispatchQueue::main()->async([self, id] {
        if (auto delegate = self->delegate_.lock()) {
            delegate->onPasteboardReaderCompletedProcessing(self, id);
            return;
        }
        // Nobody waits for the message any more: it goes again.
        const auto context = ManagedObjectContextUtils::createContext();
        // Null when the message is already gone, and then there is nothing to undo. Otherwise the
        // deletion needs its own save to reach the store, as the message was saved by another
        // context.
        if (auto message = context->existingObjectWithID(id)) {
            context->deleteObject(message);
            if (const fnd::Status saved = context->save(); !saved)
                TVN_LOG(TVNLOG_ERROR,
                        u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                        saved.error().userInfo(), saved.error().domain(),
                        static_cast<long>(saved.error().code()));
        }
    });
}

// Needs no clean-up when the delegate is gone: each failure comes before a successful save, so the
// store holds no message from this parse, and the error is simply dropped.
void TekuMailPasteboardMessageParser::invokeFailureCallbackWithError(const fnd::Error& error) {
    auto self = shared_from_this();
    fnd::DispatchQueue::main()->async([self, error] {
        if (auto delegate = self->delegate_.lock())
            delegate->onPasteboardReaderCompletedWithError(self, error);
    });
}
