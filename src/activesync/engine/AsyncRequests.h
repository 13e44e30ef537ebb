// The request objects of the asynchronous commands and the account set-up commands: each holds its
// command's arguments, carries the caller's callbacks (AsyncOperationRequest) and writes its own
// body for the negotiated protocol version. A value marked required that is missing makes the body
// writer throw ParserException: no body is produced without it, and the engine fails the command.
#pragma once

#include "activesync/commands/FolderSyncRequest.h"
#include "activesync/commands/MeetingResponse.h"
#include "activesync/commands/SettingsRequest.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dispatch.h"

#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <vector>

class ItemOperationsResponse;
class Serializer;

class PingRequestFolder {
public:
    PingRequestFolder(QString folderId, QString folderClass)
        : folderId_(std::move(folderId))
        , folderClass_(std::move(folderClass)) {}
    const QString& folderId() const { return folderId_; }
    const QString& folderClass() const { return folderClass_; }
    void setFolderClass(const QString& value) { folderClass_ = value; }

private:
    QString folderId_;
    QString folderClass_;
};

class AsyncPingRequest : public AsyncOperationRequest {
public:
    AsyncPingRequest(std::vector<PingRequestFolder> folders, qint32 heartbeatInterval,
                     SuccessCallback pingResponseCallback, FailureCallback errorCallback);
    const std::vector<PingRequestFolder>& folders() const { return folders_; }
    qint32 heartBeatInterval() const { return heartBeatInterval_; }
    void setHeartBeatInterval(qint32 value) { heartBeatInterval_ = value; }
    QStringList folderIds() const;
    std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const override;

private:
    std::vector<PingRequestFolder> folders_;
    qint32 heartBeatInterval_;
};

// Message types of the outbox.
inline constexpr qint32 MESSAGE_TYPE_SMARTREPLY = 1;
inline constexpr qint32 MESSAGE_TYPE_SMARTFORWARD = 3;
inline constexpr qint32 MESSAGE_TYPE_REPLY = 4;
inline constexpr qint32 MESSAGE_TYPE_FORWARD = 5;

class AsyncSendMailRequest : public AsyncOperationRequest {
public:
    AsyncSendMailRequest(QString rfc2822Message, qint32 messageType, QString previousMessageItemId,
                         QString previousMessageFolderId, QString meetingInstanceId,
                         QString uniqueMessageClientId, QString rightsManagementTemplateID, bool replaceMime);
    // A reply to or forward of a server search result.
    static std::shared_ptr<AsyncSendMailRequest>
    createWithSearchLongId(QString rfc2822Message, qint32 messageType, QString searchLongId,
                           QString uniqueMessageClientId, QString rightsManagementTemplateID,
                           bool replaceMime);

    QString rfc2822Message;
    // When set, the MIME text is this file's (UTF-8, as the outbox writes it) and rfc2822Message is
    // not used: the body is sent from the file, never held whole (fileBodyWithProtocolVersion).
    QString rfc2822FilePath;
    qint32 messageType() const { return messageType_; }
    const QString& previousMessageItemId() const { return previousMessageItemId_; }
    QString previousMessageFolderId;
    const QString& meetingInstanceId() const { return meetingInstanceId_; }
    QString searchLongId;
    QString uniqueMessageClientId;
    QString rightsManagementTemplateID;
    bool replaceMime = false;

    // The command string of the URL; every value in it is percent-encoded, keeping the escapes a
    // server id already holds (StringUrlEncodeDecode::urlEncodeKeepingEscapes).
    QString commandStringWithProtocolVersion(double protocolVersion) const;
    // The WBXML body (protocol 14.0 and later).
    QByteArray serializeRequest() const;
    qint64 messageTag() const;
    // Below 14.0 the MIME text itself, else the WBXML body (nothing for a message in a file).
    std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const override;
    // A message in a file: below 14.0 the file alone; from 14.0 the WBXML document's bytes before
    // the Mime element's data (its OPAQUE length the file's size), the file, and the bytes after.
    // Nothing when the file cannot be read or is 4 GiB or larger (WBXML cannot say that length).
    bool hasFileBody() const override { return !rfc2822FilePath.isEmpty(); }
    std::optional<FileBody> fileBodyWithProtocolVersion(double protocolVersion) const override;

private:
    // The WBXML document, `mime` writing the Mime element's content.
    QByteArray serializeRequestWithMime(const std::function<void(Serializer&)>& mime) const;

    qint32 messageType_;
    QString previousMessageItemId_;
    QString meetingInstanceId_;
};

class AsyncSettingsRequest : public SettingsRequest, public AsyncOperationRequest {
public:
    AsyncSettingsRequest() = default;
    AsyncSettingsRequest(SuccessCallback successCallback, FailureCallback failureCallback);
    std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const override;
};

class AsyncFolderSyncRequest : public FolderSyncRequest, public AsyncOperationRequest {
public:
    explicit AsyncFolderSyncRequest(const QString& folderSyncKey = QString())
        : FolderSyncRequest(folderSyncKey) {}
    std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const override;
};

class AsyncMeetingResponseRequest : public MeetingResponseRequest, public AsyncOperationRequest {
public:
    using MeetingResponseRequest::MeetingResponseRequest;
    std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const override;
};

class AsyncProvisionAcknowledgeRequest : public AsyncOperationRequest {
public:
    AsyncProvisionAcknowledgeRequest(QString tempPolicyKey, qint32 provisionStatus)
        : tempPolicyKey_(std::move(tempPolicyKey))
        , provisionStatus_(provisionStatus) {}
    const QString& tempPolicyKey() const { return tempPolicyKey_; }
    qint32 provisionStatus() const { return provisionStatus_; }
    std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const override;

private:
    QString tempPolicyKey_;
    qint32 provisionStatus_;
};

// The attachment download's request object: its callbacks run on the download's own serial queue.
class AsyncGetAttachmentRequest : public std::enable_shared_from_this<AsyncGetAttachmentRequest> {
public:
    using Self = std::shared_ptr<AsyncGetAttachmentRequest>;
    using DataReceivedCallback = std::function<void(const Self&, const QByteArray&)>;
    using WbxmlReceivedCallback =
        std::function<void(const Self&, const std::shared_ptr<ItemOperationsResponse>&)>;
    using SuccessCallback = std::function<void(const Self&)>;
    using FailureCallback = std::function<void(const Self&, const fnd::Error&)>;

    AsyncGetAttachmentRequest(QString fileReference, bool requestCompressedDownload,
                              DataReceivedCallback dataReceivedCallback, WbxmlReceivedCallback wbxmlCallback,
                              SuccessCallback successCallback, FailureCallback failureCallback);
    explicit AsyncGetAttachmentRequest(QString fileReference);

    const QString& fileReference() const { return fileReference_; }
    bool requestCompressedDownload() const { return requestCompressedDownload_; }
    const DataReceivedCallback& dataReceivedCallback() const { return dataReceivedCallback_; }
    const WbxmlReceivedCallback& wbxmlReceivedCallback() const { return wbxmlReceivedCallback_; }
    SuccessCallback successCallback;
    FailureCallback failureCallback;
    quint64 estimatedDataSize = 0;
    bool irmEnabled = false;
    // The serial queue every callback runs on; null: a queue of the download's own. The body is
    // passed on under flow control: the next chunks wait on the network until the data callback has
    // returned, so a callback that hands the bytes on to another queue escapes that bound.
    fnd::DispatchQueuePtr callbackQueue;

    // ItemOperations Fetch of the file reference.
    QByteArray serializeRequest(double protocolVersion) const;

private:
    QString fileReference_;
    bool requestCompressedDownload_ = false;
    DataReceivedCallback dataReceivedCallback_;
    WbxmlReceivedCallback wbxmlReceivedCallback_;
};

class AsyncFetchMailItemRequest : public AsyncOperationRequest {
public:
    AsyncFetchMailItemRequest(qint32 emailFormat, bool irmEnabled, bool smimeEnabled,
                              bool removeIRMProtection, SuccessCallback successCallback,
                              FailureCallback failureCallback);
    static std::shared_ptr<AsyncFetchMailItemRequest>
    createWithServerId(QString serverId, QString collectionId, qint32 emailFormat, bool irmEnabled,
                       bool removeIRMProtection, bool sMimeEnabled, SuccessCallback successCallback,
                       FailureCallback failureCallback);
    static std::shared_ptr<AsyncFetchMailItemRequest>
    createWithSearchLongId(QString searchLongId, qint32 emailFormat, bool irmEnabled,
                           bool removeIRMProtection, bool sMimeEnabled, SuccessCallback successCallback,
                           FailureCallback failureCallback);
    // Every field and both callbacks of another fetch.
    static std::shared_ptr<AsyncFetchMailItemRequest> createAsCopy(const AsyncFetchMailItemRequest& other);

    QString serverId;
    QString collectionId;
    QString searchLongId;
    qint32 emailFormat = 0;
    bool irmEnabled = false;
    bool removeIRMProtection = false;
    bool sMimeEnabled = false;
    std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const override;
};

class AsyncFetchCalendarItemRequest : public AsyncOperationRequest {
public:
    AsyncFetchCalendarItemRequest(QString serverId, QString collectionId, qint32 emailFormat,
                                  SuccessCallback successCallback, FailureCallback failureCallback);
    QString serverId;
    QString collectionId;
    qint32 emailFormat = 0;
    std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const override;
};

class AsyncEmptyFolderContentsRequest : public AsyncOperationRequest {
public:
    AsyncEmptyFolderContentsRequest(QString folderId, bool deleteSubfolders)
        : folderId(std::move(folderId))
        , deleteSubFolders(deleteSubfolders) {}
    QString folderId;
    bool deleteSubFolders = false;
    std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const override;
};

class AsyncSearchGALRequest : public AsyncOperationRequest {
public:
    AsyncSearchGALRequest(QString filter, qint64 startIndex, qint64 endIndex, qint64 returnPicture,
                          SuccessCallback successCallback, FailureCallback failureCallback);
    const QString& filter() const { return filter_; }
    qint64 startIndex() const { return startIndex_; }
    qint64 endIndex() const { return endIndex_; }
    qint64 returnPicture = 0;
    std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const override;

private:
    QString filter_;
    qint64 startIndex_;
    qint64 endIndex_;
};

class AsyncSearchMailRequest : public AsyncOperationRequest {
public:
    AsyncSearchMailRequest(QString searchString, QString mailboxServerId, qint64 searchStartIndex,
                           qint64 searchEndIndex, qint64 truncationSize, qint32 bodyFormat,
                           qint64 previewSize, bool irmEnabled, SuccessCallback successCallback,
                           FailureCallback failureCallback);
    QString searchString;
    QString mailboxServerId;
    QString conversationId;
    bool includeChildren = false;
    qint64 searchStartIndex = 0;
    qint64 searchEndIndex = 0;
    std::optional<fnd::Date> receivedDate;
    bool dateIsGreaterThan = false;
    qint32 bodyFormat = 0;
    qint64 truncationSize = 0;
    qint64 previewSize = 0;
    bool irmEnabled = false;
    std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const override;
};

class AsyncResolveRecipientsRequest : public AsyncOperationRequest {
public:
    static std::shared_ptr<AsyncResolveRecipientsRequest>
    createForFreeBusyLookup(QStringList recipients, fnd::Date startTime, fnd::Date endTime,
                            SuccessCallback successCallback, FailureCallback failureCallback);
    static std::shared_ptr<AsyncResolveRecipientsRequest>
    createForCertLookup(QStringList recipients, qint32 certificateRequest, qint64 maxCertificates,
                        SuccessCallback successCallback, FailureCallback failureCallback);

    const QStringList& recipients() const { return recipients_; }
    const std::optional<fnd::Date>& startTime() const { return startTime_; }
    const std::optional<fnd::Date>& endTime() const { return endTime_; }
    qint32 certificateRequest = 0;
    qint64 maxCertificates = 0;
    qint64 pictureCount = 0;
    qint64 maxPictureSize = 0;
    std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const override;

private:
    QStringList recipients_;
    std::optional<fnd::Date> startTime_;
    std::optional<fnd::Date> endTime_;
};
