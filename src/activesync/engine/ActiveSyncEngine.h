// ActiveSyncEngine: the per-account client of one Exchange ActiveSync endpoint.
//
// The engine holds what every request to the endpoint needs (address, the credentials as an
// "Authorization" value, the device identity as the URL query, the negotiated protocol version, the
// policy key, the server type and the User-Agent) and builds every ActiveSync request on the HTTP
// request class. Its facets:
//   - configuration, URL and headers (this file's first block, ActiveSyncEngine.cpp);
//   - protocol versions and capabilities (ActiveSyncEngine+Versions.cpp);
//   - synchronous commands with the HTTP status mapping (ActiveSyncEngine+Commands.cpp);
//   - provisioning (ActiveSyncEngine+Provisioning.cpp);
//   - asynchronous commands (ActiveSyncEngine+Async.cpp) and attachment download
//     (ActiveSyncEngine+Attachments.cpp);
//   - the account set-up commands (ActiveSyncEngine+RawApis.cpp).
//
// Synchronous operations block the calling thread and never let an exception out: failures come
// back as errors of the ActiveSync vocabulary (EasErrors.h) or the HTTP layer's own errors. A result
// of none without an error is a successful exchange without a WBXML body.
//
// Threads: the policy key and the numeric protocol version are atomic; the base URL is guarded by
// its own lock; the other fields are guarded by a field lock so that requests built on any thread
// see whole values. Re-running the initialiser on a live engine keeps its locks and its ping queue.
#pragma once

#include "activesync/engine/DeviceProperties.h"
#include "activesync/engine/ServerCapabilities.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "ews_activesync_shared/ServerAccountInfo.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Guarded.h"

#include <QtCore/QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Parser;
class FolderSyncRequest;
class FolderSyncResponse;
class SettingsRequest;
class SettingsResponse;
class MoveItemsRequest;
class MoveItemsResponse;
class MeetingResponseRequest;
class MeetingResponseResponse;
class SyncRequestProtocol;
class SyncResponse;
class Serializer;
class ProvisionParser;
class ProvisionRequest;
class ProvisionAcknowledgeRequest;
class AsyncOperationRequest;
class AsyncSettingsRequest;
class AsyncFolderSyncRequest;
class AsyncProvisionAcknowledgeRequest;
class AsyncPingRequest;
class AsyncSendMailRequest;
class AsyncMeetingResponseRequest;
class AsyncFetchMailItemRequest;
class AsyncFetchCalendarItemRequest;
class AsyncEmptyFolderContentsRequest;
class AsyncGetAttachmentRequest;
class AsyncSearchGALRequest;
class AsyncSearchMailRequest;
class AsyncResolveRecipientsRequest;

// Supplies the User-Agent per server type (the diagnostics tool).
class ActiveSyncEASTestDelegate {
public:
    virtual ~ActiveSyncEASTestDelegate() = default;
    virtual QString userAgentForServerType(quint64 serverType) = 0;
};

class ActiveSyncEngine : public std::enable_shared_from_this<ActiveSyncEngine> {
public:
    // A fresh reply reader over a body (the constructor of the reply class expected for a command).
    using ParserFactory = std::function<std::shared_ptr<Parser>(const QByteArray&)>;

    // Configuration, URL and headers ------------------------------------------------------------------
    // `serverType` is the server's stored "Server" header (may be empty), `serverVersion` its
    // "MS-Server-ActiveSync" header; an empty policy key is "0".
    static std::shared_ptr<ActiveSyncEngine> create(const ServerAccountInfo& accountInfo,
                                                    std::shared_ptr<const DeviceProperties> deviceProperties,
                                                    const QString& serverType, const QString& serverVersion,
                                                    const QString& policyKey, bool irmEnabled);
    // Re-configures a live engine in place: every field construction sets is reset (the version back
    // to "2.5"), `sessionCaps` and the test delegate are kept, and so is the ping queue that other
    // threads may be using.
    void initWithAccountInfo(const ServerAccountInfo& accountInfo,
                             std::shared_ptr<const DeviceProperties> deviceProperties,
                             const QString& serverType, const QString& serverVersion,
                             const QString& policyKey, bool irmEnabled);

    void changeAccountCredentials(const QString& username, const QString& domain, const QString& password);
    // Moves the engine to another address (after a 451 redirect); query and Authorization stay.
    void setServerTransportProtocol(const QString& scheme, const QString& hostName, quint64 port,
                                    const QString& path);
    // Stores type and version and takes the User-Agent from the test delegate (empty without one).
    void setServerTypeAsEnum(quint64 serverType, const QString& serverVersion);
    void cacheURLStringsForUsername(const QString& username, const QString& domain, const QString& password);

    // The base URL, then "?Cmd=<command>&<account query>" when a command is given, then `extra`.
    std::optional<fnd::Url> makeURL(const QString& command, const QString& extra) const;
    void setHeaders(const HQHTTPRequestPtr& request, bool isPingCommand) const;
    // An unstarted POST for a command string ("Ping", "SendMail&SaveInSent=T", "SmartReply&ItemId=...").
    HQHTTPRequestPtr buildHttpPostRequestWithCommand(const QString& command) const;
    HQHTTPRequestPtr buildHttpOptionsRequestWithTimeoutSeconds(unsigned seconds) const;

    static QString userStringForUsername(const QString& username, const DeviceProperties& deviceProperties);
    // "Basic <base64 of account:password>", or none without a user name.
    static std::optional<QString> authorizationHeaderStringForUsername(const QString& username,
                                                                       const QString& domain,
                                                                       const QString& password);
    static QString baseURLStringForTransportProtocol(const QString& scheme, const QString& hostName,
                                                     quint64 port, const QString& path);

    // Fields.
    QString transportProtocol() const;
    void setTransportProtocol(const QString& value);
    QString hostName() const;
    void setHostName(const QString& value);
    quint64 hostPort() const;
    void setHostPort(quint64 value);
    QString hostPath() const;
    void setHostPath(const QString& value);
    QString baseUrlString() const;
    QString urlQueryString() const;
    void setUrlQueryString(const QString& value);
    QString authorizationHeaderValue() const;
    void setAuthorizationHeaderValue(const QString& value);
    std::shared_ptr<const DeviceProperties> deviceProperties() const;
    void setDeviceProperties(const std::shared_ptr<const DeviceProperties>& value);
    QString userAgent() const;
    void setUserAgent(const QString& value);
    quint64 serverTypeAsEnum() const;
    QString serverVersion() const;
    void setServerVersion(const QString& value);
    QString easProtocolVersion() const;
    void setEasProtocolVersion(const QString& value);
    double easProtocolVersionAsDouble() const { return easProtocolVersionAsDouble_.load(); }
    void setEasProtocolVersionAsDouble(double value) { easProtocolVersionAsDouble_.store(value); }
    QString policyKey() const;
    void setPolicyKey(const QString& value);
    bool acceptAllSslCertificates() const;
    void setAcceptAllSslCertificates(bool value);
    bool irmEnabled() const;
    void setIrmEnabled(bool value);
    std::shared_ptr<const SessionCapabilities> sessionCaps() const;
    void setSessionCaps(const std::shared_ptr<const SessionCapabilities>& value);
    const fnd::DispatchQueuePtr& pingCallbackDispatchQueue() const { return pingCallbackDispatchQueue_; }
    std::shared_ptr<ActiveSyncEASTestDelegate> activeSyncEASTestDelegate() const;
    void setActiveSyncEASTestDelegate(const std::shared_ptr<ActiveSyncEASTestDelegate>& delegate);

    // Protocol versions and capabilities ----------------------------------------------------------------
    // The finished synchronous OPTIONS request; throws NoInternetReachabilityException without network.
    HQHTTPRequestPtr sendHttpOptionsRequest();
    std::shared_ptr<const SessionCapabilities> getSessionCapabilities(bool useCached, fnd::Error* error);
    bool
    setServerCapabilitiesAndProtocolVersion(const std::shared_ptr<const ServerCapabilities>& capabilities);
    void updateServerTypeAndVersionFromResponse(const HQHTTPRequest& request);
    // Throws NegotationFailedException or OperationNotSupportedException.
    void assertServerSupportsCommand(const QString& command);

    // Synchronous commands -----------------------------------------------------------------------------
    // The finished request; throws NoInternetReachabilityException without network.
    HQHTTPRequestPtr sendSynchronousHttpPostForCommand(const QString& command, const QByteArray& data,
                                                       unsigned timeoutSeconds, const QString& contentType);
    std::shared_ptr<Parser> postSynchronousCommandWithData(const QByteArray& data, const QString& contentType,
                                                           const ParserFactory& parser,
                                                           const QString& command, unsigned timeoutSeconds,
                                                           fnd::Error* error);
    fnd::Error errorForResponse403Error(const HQHTTPRequest& request) const;
    // The same from the request's didFlipToTekuHome.
    static fnd::Error errorForResponse403DidFlipToTekuHome(bool didFlipToTekuHome);

    std::shared_ptr<FolderSyncResponse> syncFolderList(const FolderSyncRequest& request, fnd::Error* error);
    std::shared_ptr<SettingsResponse> settingsCommand(const SettingsRequest& request, fnd::Error* error);
    std::shared_ptr<MoveItemsResponse> moveItem(const MoveItemsRequest& request, fnd::Error* error);
    std::shared_ptr<MeetingResponseResponse> meetingResponse(const MeetingResponseRequest& request,
                                                             fnd::Error* error);
    std::shared_ptr<SyncResponse>
    syncFoldersWithSyncRequests(const std::vector<std::shared_ptr<const SyncRequestProtocol>>& requests,
                                std::optional<unsigned> timeoutSeconds, std::optional<qint64> windowSize,
                                fnd::Error* error);
    static QByteArray
    syncRequestForFolders(const std::vector<std::shared_ptr<const SyncRequestProtocol>>& requests,
                          std::optional<qint64> windowSize, double protocolVersion);

    // Provisioning -------------------------------------------------------------------------------------
    std::shared_ptr<ProvisionParser> tryProvision(const ProvisionRequest& request, fnd::Error* error);
    std::shared_ptr<ProvisionParser> getProvisionPolicy(fnd::Error* error);
    std::shared_ptr<ProvisionParser> acknowledgeProvisionPolicy(const ProvisionAcknowledgeRequest& request,
                                                                fnd::Error* error);
    bool sendDeviceInformation();

    // Asynchronous commands ----------------------------------------------------------------------------
    // Gets the reply body of a 200 WBXML reply (or an accepted empty one) and reports the command's
    // outcome through `outcome`, which lets exactly one callback of the request object run. An
    // exception thrown here fails the command with a parse error, unless it already reported.
    using RawDataCallback = std::function<void(const std::optional<QByteArray>& body, AsyncOutcome& outcome)>;
    std::shared_ptr<AsyncOperationHandle>
    asyncOperation(const std::shared_ptr<AsyncOperationRequest>& request, const QString& contentType,
                   double timeoutSeconds, const QString& activeSyncCommandName, const QString& operationName,
                   const fnd::DispatchQueuePtr& completionDispatchQueue, bool treatEmptyResponseAsSuccess,
                   RawDataCallback rawDataCallback);
    std::shared_ptr<AsyncOperationHandle>
    asyncOperation(const std::shared_ptr<AsyncOperationRequest>& request, double timeoutSeconds,
                   const QString& activeSyncCommandName, const QString& operationName,
                   const fnd::DispatchQueuePtr& completionDispatchQueue, bool treatEmptyResponseAsSuccess,
                   RawDataCallback rawDataCallback);

    std::shared_ptr<AsyncOperationHandle>
    asyncSettingsCommand(const std::shared_ptr<AsyncSettingsRequest>& request);
    std::shared_ptr<AsyncOperationHandle>
    asyncFetchMailItem(const std::shared_ptr<AsyncFetchMailItemRequest>& request);
    std::shared_ptr<AsyncOperationHandle>
    asyncFetchCalendarItem(const std::shared_ptr<AsyncFetchCalendarItemRequest>& request);
    std::shared_ptr<AsyncOperationHandle>
    emptyFolderContentsWithRequest(const std::shared_ptr<AsyncEmptyFolderContentsRequest>& request);
    std::shared_ptr<AsyncOperationHandle>
    sendMeetingResponseAsynchronous(const std::shared_ptr<AsyncMeetingResponseRequest>& request);
    std::shared_ptr<AsyncOperationHandle> pingAsynchronous(const std::shared_ptr<AsyncPingRequest>& request);
    // Search of the global address list; the reply is a GalResponse.
    std::shared_ptr<AsyncOperationHandle>
    asyncSearchGal(const std::shared_ptr<AsyncSearchGALRequest>& request);
    // Search of the mailbox; the reply is a SearchMailResponse, read in the version the request was
    // written in (at 2.5 a hit's body comes on the Email page).
    std::shared_ptr<AsyncOperationHandle>
    asyncSearchMail(const std::shared_ptr<AsyncSearchMailRequest>& request);
    // The reply is a ResolveRecipientsResponse; an empty 200 reply (the server has no answer for the
    // recipients) is one without responses.
    std::shared_ptr<AsyncOperationHandle>
    resolveRecipientsAsynchronous(const std::shared_ptr<AsyncResolveRecipientsRequest>& request);
    std::shared_ptr<AsyncOperationHandle>
    sendMailAsynchronous(const std::shared_ptr<AsyncSendMailRequest>& request, double timeoutSeconds);

    // OPTIONS with credentials other than the engine's; both closures get (none, result).
    using OptionsSuccessCallback =
        std::function<void(const std::shared_ptr<void>&, const std::shared_ptr<ServerCapabilities>&)>;
    using OptionsFailureCallback = std::function<void(const std::shared_ptr<void>&, const fnd::Error&)>;
    std::shared_ptr<AsyncOperationHandle>
    sendHttpOptionsAsynchronousWithUsername(const QString& username, const QString& domain,
                                            const QString& password, OptionsSuccessCallback successCallback,
                                            OptionsFailureCallback failureCallback);

    // Attachment download ------------------------------------------------------------------------------
    std::shared_ptr<AsyncOperationHandle>
    getAttachment(const std::shared_ptr<AsyncGetAttachmentRequest>& request, double timeoutSeconds,
                  fnd::Error* error);
    HQHTTPRequestPtr getAttachmentLegacy(const std::shared_ptr<AsyncGetAttachmentRequest>& request,
                                         double timeoutSeconds);
    HQHTTPRequestPtr
    getAttachmentUsingItemOperations(const std::shared_ptr<AsyncGetAttachmentRequest>& request,
                                     double timeoutSeconds);

    // Account set-up commands (RawApis) ------------------------------------------------------------------
    // success(request, extra object, parsed result): the extra object is the FolderSync request that
    // was sent, none for the other commands. failure(request, error or none): none when the server
    // answered with a status other than 200 and the transport reported nothing.
    template <typename Result>
    using RawSuccessCallback =
        std::function<void(const HQHTTPRequestPtr&, const std::shared_ptr<AsyncFolderSyncRequest>&,
                           const std::shared_ptr<Result>&)>;
    using RawFailureCallback = std::function<void(const HQHTTPRequestPtr&, const std::optional<fnd::Error>&)>;

    std::shared_ptr<AsyncOperationHandle>
    validationSendHttpOptionsAsynchronous(RawSuccessCallback<ServerCapabilities> successCallback,
                                          RawFailureCallback failureCallback);
    std::shared_ptr<AsyncOperationHandle>
    validationRequestProvisionPolicy(RawSuccessCallback<ProvisionParser> successCallback,
                                     RawFailureCallback failureCallback);
    std::shared_ptr<AsyncOperationHandle> validationAcknowledgeProvisionPolicyWithRequest(
        const std::shared_ptr<AsyncProvisionAcknowledgeRequest>& request,
        RawSuccessCallback<ProvisionParser> successCallback, RawFailureCallback failureCallback);
    std::shared_ptr<AsyncOperationHandle>
    validationQuerySettingsWithSettingsRequest(const std::shared_ptr<AsyncSettingsRequest>& request,
                                               RawSuccessCallback<SettingsResponse> successCallback,
                                               RawFailureCallback failureCallback);
    std::shared_ptr<AsyncOperationHandle>
    validationSendFolderSyncRequest(RawSuccessCallback<FolderSyncResponse> successCallback,
                                    RawFailureCallback failureCallback);

    // Whether the platform reports an internet connection (status 0 stops every request).
    static bool isInternetReachable();

    struct Private {};
    explicit ActiveSyncEngine(Private);

private:
    std::shared_ptr<Parser> postSynchronousCommandGuarded(const QByteArray& data, const QString& contentType,
                                                          const ParserFactory& parser, const QString& command,
                                                          unsigned timeoutSeconds, fnd::Error* error);
    template <typename Reply, typename Request>
    std::shared_ptr<Reply> postWbxmlCommand(const Request& request, const QString& command,
                                            unsigned timeoutSeconds, fnd::Error* error);
    std::shared_ptr<ProvisionParser> postProvision(const QByteArray& body, fnd::Error* error);
    // Puts the management layer's TLS floor on a request.
    static void applyTransportPolicy(const HQHTTPRequestPtr& request);
    std::shared_ptr<AsyncOperationHandle>
    startRawPost(const QString& command, const QByteArray& body, const QString& name,
                 std::function<void(const HQHTTPRequestPtr&)> completion, RawFailureCallback failureCallback);
    // Posts the request object's body and hands a 200 WBXML reply, parsed as `Reply`, to its success
    // callback. An empty 200 body is an invalid response, unless `emptyReplyIsResult`: then the
    // success callback gets a `Reply` that holds nothing (made over an empty document, not parsed).
    template <typename Reply, typename Request>
    std::shared_ptr<AsyncOperationHandle>
    asyncWrapper(const std::shared_ptr<Request>& request, const QString& command,
                 const QString& operationName, double timeoutSeconds, const fnd::DispatchQueuePtr& queue,
                 bool emptyReplyIsResult = false);

    // The configuration, read and written from any thread; what changes together (the address, the
    // server type with its version and User-Agent) changes under the one lock.
    struct Fields {
        QString transportProtocol;
        QString hostName;
        quint64 hostPort = 0;
        QString hostPath;
        QString urlQueryString;
        QString authorizationHeaderValue;
        std::shared_ptr<const DeviceProperties> deviceProperties;
        QString userAgent;
        quint64 serverTypeAsEnum = 0;
        QString serverVersion;
        QString easProtocolVersion;
        QString policyKey;
        bool acceptAllSslCertificates = false;
        bool irmEnabled = false;
        std::shared_ptr<const SessionCapabilities> sessionCaps;
        std::weak_ptr<ActiveSyncEASTestDelegate> activeSyncEASTestDelegate;
    };
    fnd::Guarded<Fields> fields_;
    fnd::Guarded<QString> baseUrlString_;
    std::atomic<double> easProtocolVersionAsDouble_{2.5};
    // Created once; re-configuration never replaces it.
    fnd::DispatchQueuePtr pingCallbackDispatchQueue_;
};
