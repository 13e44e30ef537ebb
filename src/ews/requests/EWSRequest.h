// What every EWS request object provides: its SOAP body element and the two callbacks, exactly one
// of which the engine calls (on the main thread) for each send.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/xml/XmlDocument.h"

#include <functional>
#include <memory>

class EWSBaseResponse;

class EWSRequest : public std::enable_shared_from_this<EWSRequest> {
public:
    using FailureCallback =
        std::function<void(const std::shared_ptr<EWSRequest>& request, const fnd::Error& error)>;

    virtual ~EWSRequest() = default;

    // soapXML: appends the request's body element to the envelope's Body. The envelope declares
    // the prefixes "m" (messages) and "t" (types).
    virtual void soapXML(xml::Node& body) const = 0;

    const FailureCallback& failureCallback() const { return failureCallback_; }
    void setFailureCallback(FailureCallback callback) { failureCallback_ = std::move(callback); }
    virtual bool hasSuccessCallback() const = 0;

    // Calls the failure callback, when there is one, with this request.
    void callFailure(const fnd::Error& error);
    // Calls the success callback with the parsed reply (of the request's own reply class).
    virtual void callSuccess(const std::shared_ptr<EWSBaseResponse>& response) = 0;

private:
    FailureCallback failureCallback_;
};

// A request whose success callback takes the request's own class and its reply class.
template <typename Self, typename Response> class EWSTypedRequest : public EWSRequest {
public:
    using SuccessCallback =
        std::function<void(const std::shared_ptr<Self>& request, const std::shared_ptr<Response>& response)>;

    const SuccessCallback& successCallback() const { return successCallback_; }
    void setSuccessCallback(SuccessCallback callback) { successCallback_ = std::move(callback); }
    bool hasSuccessCallback() const override { return static_cast<bool>(successCallback_); }

    void callSuccess(const std::shared_ptr<EWSBaseResponse>& response) override {
        if (successCallback_)
            successCallback_(std::static_pointer_cast<Self>(shared_from_this()),
                             std::dynamic_pointer_cast<Response>(response));
    }

private:
    SuccessCallback successCallback_;
};
