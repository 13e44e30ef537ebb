/*
 * Turns the arguments of each command into the bytes to send, and for mail also into the command
 * string of the URL. A request is filled by its constructor, a factory or its public fields, and
 * its writer then picks elements by protocol version. Writers nest startTag and endTag calls,
 * which must balance, check needed values through one throwing helper and end through another that
 * closes the document. They are const and start a new Serializer on each call, so the same request
 * can be written again for another version. A mail whose text lies in a file takes a separate
 * route that returns the bytes around the file.
 */
#include "activesync/engine/AsyncRequests.h"

#include "activesync/commands/ProvisionRequest.h"
#include "activesync/elements/ItemContainer.h"
#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "logging/TvnLog.h"
#include "platform/foundation/StringFormat.h"
#include "util/StringUrlEncodeDecode.h"

#include <QtCore/QFileInfo>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Throwing lets a writer stop at any depth of open tags: the half-written buffer belongs to a
// local Serializer and goes away with it. The text only serves the exception message.
void require(bool present, const char16_t* what) {
    if (!present)
        throw ParserException(u"A required value is missing: "_s + QString::fromUtf16(what));
}

// Call this after the root tag is closed. The buffer is read after done(), so the returned bytes
// are those of the ended document.
QByteArray finish(Serializer& serializer) {
    serializer.done();
    return serializer.getDataBuffer();
}

// Takes the request by reference so that constructors can pass themselves and factories the object
// they have just made. Both callbacks are moved into the request.
void setCallbacks(AsyncOperationRequest& request, AsyncOperationRequest::SuccessCallback success,
                  AsyncOperationRequest::FailureCallback failure) {
    request.setSuccessCallback(std::move(success));
    request.setFailureCallback(std::move(failure));
}

// BodyPreference (plain text for format 1, else HTML); at 12.0 and below MIMESupport 2 before it.
// A server at those versions that reads only MIMESupport still finds it, and one that sends a body
// only when a BodyPreference asks for it (on the item's own page at 2.5) gets its body: without the
// preference such a server answers with no body at all. At 2.5 the preference is always plain text:
// that protocol's body (Email:Body) is plain text, so it is read as such, and a server that honours
// an HTML preference there would put markup where text is read.
void writeMailBodyOptions(Serializer& serializer, double version, qint32 emailFormat) {
    // The caller must have the Options element open, since MIMESupport and BodyPreference are
    // written side by side into it. At 12.0 with format 1 this gives MIMESupport 2 and then a
    // preference of type 1; at 12.1 MIMESupport is left out.
    if (version <= 12.0)
        serializer.serializeIntWithTag(2, astag::SyncMIMESupport);
    const bool plainText = emailFormat == 1 || ItemContainer::sendsBodiesOnItemPages(version);
    serializer.startTag(astag::BaseBodyPreference);
    serializer.serializeIntWithTag(plainText ? 1 : 2, astag::BaseType);
    serializer.endTag();
}

} // namespace

// Ping -----------------------------------------------------------------------------------------------

AsyncPingRequest::AsyncPingRequest(std::vector<PingRequestFolder> folders, qint32 heartbeatInterval,
                                   SuccessCallback pingResponseCallback, FailureCallback errorCallback)
    : folders_(std::move(folders))
    , heartBeatInterval_(heartbeatInterval) {
    setCallbacks(*this, std::move(pingResponseCallback), std::move(errorCallback));
}

// The ids keep the order of the folders, and a folder listed twice appears twice.
QStringList AsyncPingRequest::folderIds() const {
    QStringList ids;
    for (const auto& folder : folders_)
        ids.append(folder.folderId());
    return ids;
}

// The version is ignored, so the body is the same for each protocol. The interval comes first,
// then one Folder element per entry in list order.
std::optional<QByteArray> AsyncPingRequest::serializeRequestWithProtocolVersion(double) const {
    Serializer serializer;
    serializer.startTag(astag::PingPing);
    serializer.serializeIntWithTag(heartBeatInterval_, astag::PingHeartbeatInterval);
    serializer.startTag(astag::PingFolders);
    for (const auto& folder : folders_) {
        // One folder without an id or a class fails the whole ping; it is not skipped, so a caller
        // cannot end up watching fewer folders than it asked for without noticing.
        require(!folder.folderId().isEmpty() && !folder.folderClass().isEmpty(), u"Ping folder id and class");
        serializer.startTag(astag::PingFolder);
        serializer.serializeStringWithTag(folder.folderId(), astag::PingId);
        serializer.serializeStringWithTag(folder.folderClass(), astag::PingClass);
        serializer.endTag();
    }
    serializer.endTag();
    serializer.endTag();
    return finish(serializer);
}

// SendMail -------------------------------------------------------------------------------------------

AsyncSendMailRequest::AsyncSendMailRequest(QString rfc2822Message, qint32 messageType,
                                           QString previousMessageItemId, QString previousMessageFolderId,
                                           QString meetingInstanceId, QString uniqueMessageClientId,
                                           QString rightsManagementTemplateID, bool replaceMime)
    : rfc2822Message(std::move(rfc2822Message))
    , previousMessageFolderId(std::move(previousMessageFolderId))
    , uniqueMessageClientId(std::move(uniqueMessageClientId))
    , rightsManagementTemplateID(std::move(rightsManagementTemplateID))
    , replaceMime(replaceMime)
    , messageType_(messageType)
    , previousMessageItemId_(std::move(previousMessageItemId))
    , meetingInstanceId_(std::move(meetingInstanceId)) {}

// The item, folder and instance ids are passed as null, and the long id is set afterwards. Both
// the URL and the body look at the long id first, so it alone names the original message.
std::shared_ptr<AsyncSendMailRequest>
AsyncSendMailRequest::createWithSearchLongId(QString rfc2822Message, qint32 messageType, QString searchLongId,
                                             QString uniqueMessageClientId,
                                             QString rightsManagementTemplateID, bool replaceMime) {
    auto request = std::make_shared<AsyncSendMailRequest>(
        std::move(rfc2822Message), messageType, QString(), QString(), QString(),
        std::move(uniqueMessageClientId), std::move(rightsManagementTemplateID), replaceMime);
    request->searchLongId = std::move(searchLongId);
    return request;
}

// From 14.0 the ids of the original message travel in the WBXML body and the command name is
// enough. Below that the body is the bare MIME text, so the source ids and the wish to save a sent
// copy have to go into the URL.
QString AsyncSendMailRequest::commandStringWithProtocolVersion(double protocolVersion) const {
    if (protocolVersion >= 14.0) {
        if (messageType_ == MESSAGE_TYPE_SMARTREPLY)
            return u"SmartReply"_s;
        if (messageType_ == MESSAGE_TYPE_SMARTFORWARD)
            return u"SmartForward"_s;
        return u"SendMail"_s;
    }
    // Types 4 and 5 are replies and forwards sent as complete messages, like type 0: no original
    // is named to the server.
    if (messageType_ == 0 || messageType_ == MESSAGE_TYPE_REPLY || messageType_ == MESSAGE_TYPE_FORWARD)
        return u"SendMail&SaveInSent=T"_s;
    // Server ids go into the URL: each is percent-encoded so that none can add or end a parameter,
    // keeping the escapes an id already holds (a server's "mail%2FINBOX" is sent as it is, so that
    // the server reads back its own id).
    using StringUrlEncodeDecode::urlEncodeKeepingEscapes;
    // The plain types have already returned, so the choice left is between type 1 and the forward.
    // A type 1 message with item "7" in folder "5" becomes
    // "SmartReply&ItemId=7&CollectionId=5&SaveInSent=T".
    QString command = messageType_ == MESSAGE_TYPE_SMARTREPLY ? u"SmartReply"_s : u"SmartForward"_s;
    if (!searchLongId.isNull()) {
        command += u"&LongId="_s + urlEncodeKeepingEscapes(searchLongId);
    } else {
        command += u"&ItemId="_s + urlEncodeKeepingEscapes(previousMessageItemId_);
        command += u"&CollectionId="_s + urlEncodeKeepingEscapes(previousMessageFolderId);
        // The instance only has meaning beside an item id, where it picks one occurrence of a
        // recurring meeting; a search result is named by its long id alone.
        if (!meetingInstanceId_.isNull())
            command += u"&InstanceId="_s + urlEncodeKeepingEscapes(meetingInstanceId_);
    }
    return command + u"&SaveInSent=T"_s;
}

// The root element of the body has to agree with the command in the URL, so this maps the types as
// commandStringWithProtocolVersion does from 14.0: 1 and 3 to the smart commands, the others to
// SendMail.
qint64 AsyncSendMailRequest::messageTag() const {
    if (messageType_ == MESSAGE_TYPE_SMARTREPLY)
        return astag::ComposeSmartReply;
    if (messageType_ == MESSAGE_TYPE_SMARTFORWARD)
        return astag::ComposeSmartForward;
    return astag::ComposeSendMail;
}

// Shared by the in-memory and the file route, so the elements around the message are the same for
// both. Only the content of the MIME element differs, and that is left to the callback.
QByteArray
AsyncSendMailRequest::serializeRequestWithMime(const std::function<void(Serializer&)>& mime) const {
    require(!uniqueMessageClientId.isEmpty(), u"ClientId");
    Serializer serializer;
    const qint64 root = messageTag();
    serializer.startTag(root);
    serializer.serializeStringWithTag(uniqueMessageClientId, astag::ComposeClientId);
    // An empty tag is a flag: its presence means yes. ReplaceMime below works the same way, and is
    // left out altogether when it is not wanted.
    serializer.addEmptyTag(astag::ComposeSaveInSentItems);
    // A plain SendMail has no original message and so gets no Source element. For the smart
    // commands Source holds either the long id or the item and folder pair, never both.
    if (root != astag::ComposeSendMail) {
        serializer.startTag(astag::ComposeSource);
        if (!searchLongId.isEmpty()) {
            serializer.serializeStringWithTag(searchLongId, astag::ComposeLongId);
        } else {
            serializer.serializeStringWithTag(previousMessageItemId_, astag::ComposeItemId);
            serializer.serializeStringWithTag(previousMessageFolderId, astag::ComposeFolderId);
            if (!meetingInstanceId_.isNull())
                serializer.serializeStringWithTag(meetingInstanceId_, astag::ComposeInstanceId);
        }
        serializer.endTag();
    }
    if (replaceMime)
        serializer.addEmptyTag(astag::ComposeReplaceMime);
    serializer.startTag(astag::ComposeMIME);
    // The callback runs with the MIME element open. It must close any tag it opens itself, because
    // the next endTag is meant for MIME.
    mime(serializer);
    serializer.endTag();
    if (!rightsManagementTemplateID.isNull())
        serializer.serializeStringWithTag(rightsManagementTemplateID, astag::RightsTemplateID);
    serializer.endTag();
    return finish(serializer);
}

// The message goes in as opaque data, UTF-8 bytes with their length, not as a WBXML string.
// Capturing this is fine because the lambda is used only during the call.
QByteArray AsyncSendMailRequest::serializeRequest() const {
    return serializeRequestWithMime(
        [this](Serializer& serializer) { serializer.opaqueData(rfc2822Message.toUtf8()); });
}

std::optional<QByteArray>
AsyncSendMailRequest::serializeRequestWithProtocolVersion(double protocolVersion) const {
    // Tested before the version, since rfc2822Message is not the message when a file path is set
    // and sending it would deliver the wrong text. Callers should ask hasFileBody first and then
    // use fileBodyWithProtocolVersion.
    if (hasFileBody()) {
        TVN_LOG(TVNLOG_ERROR, u"The message of this SendMail is in a file: it is sent from there");
        return std::nullopt;
    }
    if (protocolVersion < 14.0)
        return rfc2822Message.toUtf8();
    return serializeRequest();
}

// The file is examined anew on each call but not read here; only its path and size are used. A
// path that names a directory or nothing at all fails the first test, and the result is then
// empty, with a log entry.
std::optional<AsyncOperationRequest::FileBody>
AsyncSendMailRequest::fileBodyWithProtocolVersion(double protocolVersion) const {
    const QFileInfo file(rfc2822FilePath);
    if (!file.isFile() || !file.isReadable()) {
        TVN_LOG(TVNLOG_ERROR, u"The message file of this SendMail cannot be read");
        return std::nullopt;
    }
    // Below 14.0 nothing surrounds the message, so the parts before and after the file are empty.
    if (protocolVersion < 14.0)
        return FileBody{{}, rfc2822FilePath, {}};
    // The opaque length is handed over as 32 bits: a file of 4294967295 bytes still passes, one
    // byte more is refused. Without the test the cast below would wrap and announce a far shorter
    // message. The raw route above writes no length and so needs no limit.
    if (file.size() > static_cast<qint64>(std::numeric_limits<quint32>::max())) {
        TVN_LOG(TVNLOG_ERROR, u"The message file of this SendMail is too large for WBXML (%lld bytes)",
                static_cast<long long>(file.size()));
        return std::nullopt;
    }
    // The callback writes only the head of the opaque data, its length, and notes how many bytes
    // the document has by then. If that is 90, the first 90 bytes go before the file and the rest,
    // with the closing tags, after it. It runs inside serializeRequestWithMime, so split is set
    // before the document is cut.
    qsizetype split = -1;
    const QByteArray document = serializeRequestWithMime([&](Serializer& serializer) {
        serializer.opaqueDataHead(static_cast<quint32>(file.size()));
        split = serializer.getDataBuffer().size();
    });
    // The length in the first part is the size measured above, so the file has to stay unchanged
    // until it has been sent; otherwise the closing bytes would not be where the length says.
    return FileBody{document.first(split), rfc2822FilePath, document.sliced(split)};
}

// Subclasses of the protocol's request builders ------------------------------------------------------

AsyncSettingsRequest::AsyncSettingsRequest(SuccessCallback successCallback, FailureCallback failureCallback) {
    setCallbacks(*this, std::move(successCallback), std::move(failureCallback));
}

// Joins the two base classes: SettingsRequest knows how to write the body, while
// AsyncOperationRequest asks for it by version. The folder sync and meeting response requests
// below do the same, and none of the three passes the version on.
std::optional<QByteArray> AsyncSettingsRequest::serializeRequestWithProtocolVersion(double) const {
    return serializeRequest();
}

std::optional<QByteArray> AsyncFolderSyncRequest::serializeRequestWithProtocolVersion(double) const {
    return serializeRequest();
}

std::optional<QByteArray> AsyncMeetingResponseRequest::serializeRequestWithProtocolVersion(double) const {
    return serializeRequest();
}

// Builds a temporary protocol request from the stored key and status and lets that write the body.
// This one does pass the version on.
std::optional<QByteArray>
AsyncProvisionAcknowledgeRequest::serializeRequestWithProtocolVersion(double version) const {
    require(!tempPolicyKey_.isNull(), u"PolicyKey");
    // The protocol's acknowledgement body, without the remote-wipe confirmation.
    return ProvisionAcknowledgeRequest(tempPolicyKey_, provisionStatus_)
        .serializeRequestRemoteWipe(version, false);
}

// Attachment -----------------------------------------------------------------------------------------

AsyncGetAttachmentRequest::AsyncGetAttachmentRequest(QString fileReference, bool requestCompressedDownload,
                                                     DataReceivedCallback dataReceivedCallback,
                                                     WbxmlReceivedCallback wbxmlCallback,
                                                     SuccessCallback successCallback,
                                                     FailureCallback failureCallback)
    : successCallback(std::move(successCallback))
    , failureCallback(std::move(failureCallback))
    , fileReference_(std::move(fileReference))
    , requestCompressedDownload_(requestCompressedDownload)
    , dataReceivedCallback_(std::move(dataReceivedCallback))
    , wbxmlReceivedCallback_(std::move(wbxmlCallback)) {}

// Leaves the callbacks empty, and calling an empty std::function throws. The success and failure
// callbacks are public and can be set later; the data and WBXML callbacks can only come from the
// longer constructor.
AsyncGetAttachmentRequest::AsyncGetAttachmentRequest(QString fileReference)
    : fileReference_(std::move(fileReference)) {}

// This class is not an AsyncOperationRequest, so there is no optional result: a missing file
// reference shows up only as the exception. Set irmEnabled before calling, as neither constructor
// takes it.
QByteArray AsyncGetAttachmentRequest::serializeRequest(double protocolVersion) const {
    require(!fileReference_.isEmpty(), u"FileReference");
    Serializer serializer;
    serializer.startTag(astag::ItemsItemOperations);
    serializer.startTag(astag::ItemsFetch);
    serializer.serializeStringWithTag(u"Mailbox"_s, astag::ItemsStore);
    serializer.serializeStringWithTag(fileReference_, astag::BaseFileReference);
    // Options exists here only to carry the rights management flag. At 14.0, or with irmEnabled
    // off, the whole element is left out and not written empty.
    if (protocolVersion >= 14.1 && irmEnabled) {
        serializer.startTag(astag::ItemsOptions);
        serializer.serializeStringWithTag(u"1"_s, astag::RightsRightsManagementSupport);
        serializer.endTag();
    }
    serializer.endTag();
    serializer.endTag();
    return finish(serializer);
}

// Fetches --------------------------------------------------------------------------------------------

AsyncFetchMailItemRequest::AsyncFetchMailItemRequest(qint32 emailFormat, bool irmEnabled, bool smimeEnabled,
                                                     bool removeIRMProtection,
                                                     SuccessCallback successCallback,
                                                     FailureCallback failureCallback)
    : emailFormat(emailFormat)
    , irmEnabled(irmEnabled)
    , removeIRMProtection(removeIRMProtection)
    , sMimeEnabled(smimeEnabled) {
    setCallbacks(*this, std::move(successCallback), std::move(failureCallback));
}

std::shared_ptr<AsyncFetchMailItemRequest> AsyncFetchMailItemRequest::createWithServerId(
    QString serverId, QString collectionId, qint32 emailFormat, bool irmEnabled, bool removeIRMProtection,
    bool sMimeEnabled, SuccessCallback successCallback, FailureCallback failureCallback) {
    // The order of the flags changes here: the factories take removeIRMProtection before
    // sMimeEnabled, the constructor takes S/MIME first. All are bool, so a swap would compile
    // without complaint.
    auto request = std::make_shared<AsyncFetchMailItemRequest>(
        emailFormat, irmEnabled, sMimeEnabled, removeIRMProtection, std::move(successCallback),
        std::move(failureCallback));
    request->serverId = std::move(serverId);
    request->collectionId = std::move(collectionId);
    return request;
}

// The server and collection ids stay null, which is what sends the writer to its LongId branch.
std::shared_ptr<AsyncFetchMailItemRequest> AsyncFetchMailItemRequest::createWithSearchLongId(
    QString searchLongId, qint32 emailFormat, bool irmEnabled, bool removeIRMProtection, bool sMimeEnabled,
    SuccessCallback successCallback, FailureCallback failureCallback) {
    auto request = std::make_shared<AsyncFetchMailItemRequest>(
        emailFormat, irmEnabled, sMimeEnabled, removeIRMProtection, std::move(successCallback),
        std::move(failureCallback));
    request->searchLongId = std::move(searchLongId);
    return request;
}

// Fields are carried over by hand, so one added to the class must be added here too. Null ids stay
// null, and the copy therefore names its item in the same way as the source.
std::shared_ptr<AsyncFetchMailItemRequest>
AsyncFetchMailItemRequest::createAsCopy(const AsyncFetchMailItemRequest& other) {
    auto request = std::make_shared<AsyncFetchMailItemRequest>(
        other.emailFormat, other.irmEnabled, other.sMimeEnabled, other.removeIRMProtection,
        other.successCallback(), other.failureCallback());
    request->serverId = other.serverId;
    request->collectionId = other.collectionId;
    request->searchLongId = other.searchLongId;
    return request;
}

std::optional<QByteArray>
AsyncFetchMailItemRequest::serializeRequestWithProtocolVersion(double version) const {
    Serializer serializer;
    serializer.startTag(astag::ItemsItemOperations);
    serializer.startTag(astag::ItemsFetch);
    serializer.serializeStringWithTag(u"Mailbox"_s, astag::ItemsStore);
    // Both ids are needed to name an item in a folder. If either is null the pair is ignored and a
    // long id is required; if the pair and a long id are all set, the pair wins.
    if (!serverId.isNull() && !collectionId.isNull()) {
        serializer.serializeStringWithTag(serverId, astag::SyncServerId);
        serializer.serializeStringWithTag(collectionId, astag::SyncCollectionId);
    } else {
        require(!searchLongId.isEmpty(), u"LongId");
        serializer.serializeStringWithTag(searchLongId, astag::SearchLongId);
    }
    serializer.startTag(astag::ItemsOptions);
    writeMailBodyOptions(serializer, version, emailFormat);
    if (version >= 14.1 && irmEnabled)
        serializer.serializeStringWithTag(u"1"_s, astag::RightsRightsManagementSupport);
    // Options ends here on purpose: the support flag belongs inside it, while the element that
    // asks for the protection to be removed is a direct child of Fetch.
    serializer.endTag();
    if (version >= 14.1 && removeIRMProtection)
        serializer.serializeStringWithTag(u"1"_s, astag::RightsRemoveRightsManagementDistribution);
    serializer.endTag();
    serializer.endTag();
    return finish(serializer);
}

AsyncFetchCalendarItemRequest::AsyncFetchCalendarItemRequest(QString serverId, QString collectionId,
                                                             qint32 emailFormat,
                                                             SuccessCallback successCallback,
                                                             FailureCallback failureCallback)
    : serverId(std::move(serverId))
    , collectionId(std::move(collectionId))
    , emailFormat(emailFormat) {
    setCallbacks(*this, std::move(successCallback), std::move(failureCallback));
}

// Unlike a mail fetch there is no long id to fall back on, so both ids must be non-empty. The body
// options come from the same helper as for mail, and no rights management elements are written.
std::optional<QByteArray>
AsyncFetchCalendarItemRequest::serializeRequestWithProtocolVersion(double version) const {
    require(!serverId.isEmpty() && !collectionId.isEmpty(), u"ServerId and CollectionId");
    Serializer serializer;
    serializer.startTag(astag::ItemsItemOperations);
    serializer.startTag(astag::ItemsFetch);
    serializer.serializeStringWithTag(u"Mailbox"_s, astag::ItemsStore);
    serializer.serializeStringWithTag(serverId, astag::SyncServerId);
    serializer.serializeStringWithTag(collectionId, astag::SyncCollectionId);
    serializer.startTag(astag::ItemsOptions);
    writeMailBodyOptions(serializer, version, emailFormat);
    serializer.endTag();
    serializer.endTag();
    serializer.endTag();
    return finish(serializer);
}

std::optional<QByteArray> AsyncEmptyFolderContentsRequest::serializeRequestWithProtocolVersion(double) const {
    // This command deletes, so an empty folder id stops it before anything is written.
    require(!folderId.isEmpty(), u"CollectionId");
    Serializer serializer;
    serializer.startTag(astag::ItemsItemOperations);
    serializer.startTag(astag::ItemsEmptyFolderContents);
    serializer.serializeStringWithTag(folderId, astag::SyncCollectionId);
    // Options is written only to hold DeleteSubFolders. Without it the command covers the items of
    // the folder and leaves its subfolders in place.
    if (deleteSubFolders) {
        serializer.startTag(astag::ItemsOptions);
        serializer.addEmptyTag(astag::ItemsDeleteSubFolders);
        serializer.endTag();
    }
    serializer.endTag();
    serializer.endTag();
    return finish(serializer);
}

// Searches -------------------------------------------------------------------------------------------

AsyncSearchGALRequest::AsyncSearchGALRequest(QString filter, qint64 startIndex, qint64 endIndex,
                                             qint64 returnPicture, SuccessCallback successCallback,
                                             FailureCallback failureCallback)
    : returnPicture(returnPicture)
    , filter_(std::move(filter))
    , startIndex_(startIndex)
    , endIndex_(endIndex) {
    setCallbacks(*this, std::move(successCallback), std::move(failureCallback));
}

// Only a null filter is refused; an empty one is written as an empty query.
std::optional<QByteArray> AsyncSearchGALRequest::serializeRequestWithProtocolVersion(double version) const {
    require(!filter_.isNull(), u"Query");
    Serializer serializer;
    serializer.startTag(astag::SearchSearch);
    serializer.startTag(astag::SearchStore);
    serializer.serializeStringWithTag(u"GAL"_s, astag::SearchName);
    serializer.serializeStringWithTag(filter_, astag::SearchQuery);
    serializer.startTag(astag::SearchOptions);
    // Both ends of the range count from 0 and are included, so 0 and 24 give "0-24" and ask for 25
    // entries.
    serializer.serializeStringWithTag(fnd::format(u"%ld-%ld", startIndex_, endIndex_), astag::SearchRange);
    // returnPicture is used as a yes or no: any value other than 0 adds the same empty Picture
    // element, and below 14.1 it has no effect.
    if (version >= 14.1 && returnPicture != 0)
        serializer.addEmptyTag(astag::SearchPicture);
    serializer.endTag();
    serializer.endTag();
    serializer.endTag();
    return finish(serializer);
}

AsyncSearchMailRequest::AsyncSearchMailRequest(QString searchString, QString mailboxServerId,
                                               qint64 searchStartIndex, qint64 searchEndIndex,
                                               qint64 truncationSize, qint32 bodyFormat, qint64 previewSize,
                                               bool irmEnabled, SuccessCallback successCallback,
                                               FailureCallback failureCallback)
    : searchString(std::move(searchString))
    , mailboxServerId(std::move(mailboxServerId))
    , searchStartIndex(searchStartIndex)
    , searchEndIndex(searchEndIndex)
    , bodyFormat(bodyFormat)
    , truncationSize(truncationSize)
    , previewSize(previewSize)
    , irmEnabled(irmEnabled) {
    setCallbacks(*this, std::move(successCallback), std::move(failureCallback));
}

// The body has two halves inside Store: Query says what to find, Options which part of the results
// to return and in what form. The search text and the folder id may not be null.
std::optional<QByteArray> AsyncSearchMailRequest::serializeRequestWithProtocolVersion(double version) const {
    require(!searchString.isNull() && !mailboxServerId.isNull(), u"FreeText and CollectionId");
    Serializer serializer;
    serializer.startTag(astag::SearchSearch);
    serializer.startTag(astag::SearchStore);
    serializer.serializeStringWithTag(u"Mailbox"_s, astag::SearchName);
    serializer.startTag(astag::SearchQuery);
    // Everything inside And must match at once, so each optional condition below narrows the
    // result. They have to be written before And is closed.
    serializer.startTag(astag::SearchAnd);
    serializer.serializeStringWithTag(u"Email"_s, astag::SyncClass);
    serializer.serializeStringWithTag(searchString, astag::SearchFreeText);
    serializer.serializeStringWithTag(mailboxServerId, astag::SyncCollectionId);
    // Below 14.0 the conversation is dropped without an error, so the same request then searches
    // the folder without that limit.
    if (version >= 14.0 && !conversationId.isNull())
        serializer.serializeStringToOpaqueBase64DataWithTag(conversationId, astag::SearchConversationId);
    if (receivedDate) {
        // The comparison is a pair: the empty DateReceived names the property and Value gives the
        // limit. With dateIsGreaterThan set, messages received after the date match, otherwise
        // those before it. Without a date neither element is written.
        serializer.startTag(dateIsGreaterThan ? astag::SearchGreaterThan : astag::SearchLessThan);
        serializer.addEmptyTag(astag::EmailDateReceived);
        serializer.serializeDateWithTag(receivedDate, astag::SearchValue);
        serializer.endTag();
    }
    serializer.endTag();
    serializer.endTag();
    serializer.startTag(astag::SearchOptions);
    serializer.serializeStringWithTag(fnd::format(u"%ld-%ld", searchStartIndex, searchEndIndex),
                                      astag::SearchRange);
    if (includeChildren)
        serializer.addEmptyTag(astag::SearchDeepTraversal);
    // Only the first page asks the server to rebuild its results. A later page such as "25-49"
    // must continue the same result list, or items could repeat or go missing between pages.
    if (searchStartIndex == 0)
        serializer.addEmptyTag(astag::SearchRebuildResults);
    serializer.startTag(astag::BaseBodyPreference);
    // Here 0 asks for HTML (2) and any other value for plain text (1). That differs from
    // emailFormat in the fetches, where 1 means plain text and the rest HTML: a 2 gives plain text
    // here but HTML there.
    serializer.serializeIntWithTag(bodyFormat == 0 ? 2 : 1, astag::BaseType);
    // A size of 0 or less leaves the element out and so asks for no limit. Preview, by contrast,
    // is written from 14.0 on even when it is 0.
    if (truncationSize >= 1)
        serializer.serializeIntWithTag(truncationSize, astag::BaseTruncationSize);
    if (version >= 14.0)
        serializer.serializeIntWithTag(previewSize, astag::BasePreview);
    serializer.endTag();
    if (version >= 14.1 && irmEnabled)
        serializer.serializeStringWithTag(u"1"_s, astag::RightsRightsManagementSupport);
    serializer.endTag();
    serializer.endTag();
    serializer.endTag();
    return finish(serializer);
}

// Setting the start time is what makes the writer ask for availability. The certificate and
// picture fields keep their 0 and add nothing unless the caller changes them.
std::shared_ptr<AsyncResolveRecipientsRequest>
AsyncResolveRecipientsRequest::createForFreeBusyLookup(QStringList recipients, fnd::Date startTime,
                                                       fnd::Date endTime, SuccessCallback successCallback,
                                                       FailureCallback failureCallback) {
    auto request = std::make_shared<AsyncResolveRecipientsRequest>();
    request->recipients_ = std::move(recipients);
    request->startTime_ = startTime;
    request->endTime_ = endTime;
    setCallbacks(*request, std::move(successCallback), std::move(failureCallback));
    return request;
}

// The times stay unset, so no availability is asked for. With a certificateRequest of 0 the
// certificate elements are left out as well, whatever maxCertificates holds.
std::shared_ptr<AsyncResolveRecipientsRequest>
AsyncResolveRecipientsRequest::createForCertLookup(QStringList recipients, qint32 certificateRequest,
                                                   qint64 maxCertificates, SuccessCallback successCallback,
                                                   FailureCallback failureCallback) {
    auto request = std::make_shared<AsyncResolveRecipientsRequest>();
    request->recipients_ = std::move(recipients);
    request->certificateRequest = certificateRequest;
    request->maxCertificates = maxCertificates;
    setCallbacks(*request, std::move(successCallback), std::move(failureCallback));
    return request;
}

// Writes one To element per recipient and then Options, which is there even if nothing goes into
// it. The availability, certificate and picture parts are tested one by one, so a request can
// carry more than one of them.
std::optional<QByteArray>
AsyncResolveRecipientsRequest::serializeRequestWithProtocolVersion(double version) const {
    Serializer serializer;
    serializer.startTag(astag::ResolveRecipientsResolveRecipients);
    for (const QString& recipient : recipients_)
        serializer.serializeStringWithTag(recipient, astag::ResolveRecipientsTo);
    serializer.startTag(astag::ResolveRecipientsOptions);
    // The comparison is strict: 12.1 itself does not get the element. There the times are skipped
    // silently, and a missing end time is not an error either.
    if (version > 12.1 && startTime_) {
        require(endTime_.has_value(), u"EndTime");
        serializer.startTag(astag::ResolveRecipientsAvailability);
        serializer.serializeDateWithTag(startTime_, astag::ResolveRecipientsStartTime);
        serializer.serializeDateWithTag(endTime_, astag::ResolveRecipientsEndTime);
        serializer.endTag();
    }
    if (certificateRequest != 0) {
        serializer.serializeIntWithTag(certificateRequest, astag::ResolveRecipientsCertificateRetrieval);
        // Out of range counts are pulled to the nearest limit: 20000 is sent as 9999 and -5 as 0.
        serializer.serializeIntWithTag(std::clamp<qint64>(maxCertificates, 0, 9999),
                                       astag::ResolveRecipientsMaxCertificates);
    }
    // Either value alone is enough to ask for pictures, and the other is then filled in. A count
    // of 0 with a size of 50000 asks for 1 picture of at most 50000; a count of 3 with a size of 0
    // asks for 3 of at most 102400.
    if (pictureCount > 0 || maxPictureSize > 0) {
        serializer.startTag(astag::ResolveRecipientsPicture);
        serializer.serializeIntWithTag(std::max<qint64>(pictureCount, 1),
                                       astag::ResolveRecipientsMaxPictures);
        // Sizes from 1 to 102399 are kept. Anything else becomes 102400, so 200000 is lowered to
        // it and 0 or a negative value is raised to it.
        serializer.serializeIntWithTag(maxPictureSize >= 1 && maxPictureSize <= 102399 ? maxPictureSize
                                                                                       : 102400,
                                       astag::ResolveRecipientsMaxSize);
        serializer.endTag();
    }
    serializer.endTag();
    serializer.endTag();
    return finish(serializer);
}
