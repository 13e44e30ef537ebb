// What every asynchronously sent request object provides, and the handle through which the caller
// of an asynchronous exchange (an ActiveSync command, an EWS request) cancels it or reads its HTTP
// status. The handle owns the HTTP request for as long as the caller keeps it.
#pragma once

#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Guarded.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

class Parser;

class AsyncOperationRequest : public std::enable_shared_from_this<AsyncOperationRequest> {
public:
    // (the request object, the parsed reply or none)
    using SuccessCallback =
        std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>&)>;
    // (the request object, the error)
    using FailureCallback =
        std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error&)>;

    virtual ~AsyncOperationRequest() = default;

    SuccessCallback successCallback() const;
    void setSuccessCallback(SuccessCallback callback);
    FailureCallback failureCallback() const;
    void setFailureCallback(FailureCallback callback);

    // The ActiveSync body for a protocol version (WBXML, or MIME text for SendMail below 14.0);
    // none for a request that has no ActiveSync body.
    virtual std::optional<QByteArray> serializeRequestWithProtocolVersion(double protocolVersion) const;

    // A body too large to be held: `prefix`, then the file at `path` read as it is sent, then
    // `suffix` (HQHTTPRequest::setPostBodyFromFile).
    struct FileBody {
        QByteArray prefix;
        QString path;
        QByteArray suffix;
    };
    // Whether the body is sent from a file (fileBodyWithProtocolVersion) rather than made in memory.
    virtual bool hasFileBody() const { return false; }
    // The body from a file for a protocol version; none when it cannot be made (the file is gone).
    virtual std::optional<FileBody> fileBodyWithProtocolVersion(double) const { return std::nullopt; }
    // The SOAP body of an Exchange Web Services request; null for an ActiveSync request.
    virtual QString soapXML() const { return {}; }

private:
    fnd::Guarded<SuccessCallback> successCallback_;
    fnd::Guarded<FailureCallback> failureCallback_;
};

// Calls exactly one of a request object's callbacks, once: a second outcome of the same exchange
// (a failure after a success, or two failures) is dropped and logged.
class AsyncOutcome {
public:
    explicit AsyncOutcome(std::shared_ptr<AsyncOperationRequest> request)
        : request_(std::move(request)) {}
    // True when this call delivered the outcome.
    bool succeed(const std::shared_ptr<Parser>& reply);
    bool fail(const fnd::Error& error);
    bool delivered() const;

private:
    bool claim(const char16_t* what);

    std::shared_ptr<AsyncOperationRequest> request_;
    fnd::Guarded<bool> delivered_;
};

class AsyncOperationHandle {
public:
    explicit AsyncOperationHandle(HQHTTPRequestPtr httpRequest,
                                  QString operationName = QStringLiteral("nil"));

    HQHTTPRequestPtr httpRequest() const;
    void setHttpRequest(HQHTTPRequestPtr request);
    QString operationName() const;
    void setOperationName(const QString& name);
    bool hideNetworkIndicatorOnCancel() const;
    void setHideNetworkIndicatorOnCancel(bool hide);
    // The request's response status code (0 without a request).
    int responseHttpStatus() const;
    bool isCancelled() const;

    // Ends the exchange without any callback.
    void cancelOperation();
    // Ends the exchange so that the failure path runs with the transport's cancellation error.
    void cancelOperationWithCancelDelegateInvoked();

private:
    void hideIndicatorIfAsked() const;

    struct Fields {
        HQHTTPRequestPtr httpRequest;
        QString operationName;
        bool hideNetworkIndicatorOnCancel = true;
    };
    fnd::Guarded<Fields> fields_;
};
