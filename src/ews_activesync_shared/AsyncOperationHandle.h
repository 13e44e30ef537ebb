// AsyncOperationHandle: what a caller keeps of an asynchronous exchange, to cancel it or to read its
// HTTP status. It owns the HTTP request for as long as the caller keeps it.
#pragma once

#include "net/http/HQHTTPRequest.h"

#include <QtCore/QString>
#include <memory>

class AsyncOperationHandle {
public:
    // initWithHttpRequest: (name "nil") and initWithHttpRequest:operationName:.
    explicit AsyncOperationHandle(HQHTTPRequestPtr request, QString operationName = QStringLiteral("nil"));

    const HQHTTPRequestPtr& httpRequest() const { return httpRequest_; }
    void setHttpRequest(HQHTTPRequestPtr request) { httpRequest_ = std::move(request); }
    const QString& operationName() const { return operationName_; }
    void setOperationName(const QString& name) { operationName_ = name; }
    bool hideNetworkIndicatorOnCancel() const { return hideNetworkIndicatorOnCancel_; }
    void setHideNetworkIndicatorOnCancel(bool hide) { hideNetworkIndicatorOnCancel_ = hide; }

    // Ends the exchange without any callback.
    void cancelOperation();
    // Ends the exchange so that the failure path runs with the transport's cancellation error.
    void cancelOperationWithCancelDelegateInvoked();
    bool isCancelled() const;
    // The request's status code (0 before a reply).
    int responseHttpStatus() const;

private:
    HQHTTPRequestPtr httpRequest_;
    QString operationName_;
    bool hideNetworkIndicatorOnCancel_ = true;
};
