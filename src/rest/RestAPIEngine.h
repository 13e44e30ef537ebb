// RestAPIEngine: the asynchronous JSON-over-HTTP layer under the listener-service and
// meeting-service clients. It sends GET, POST, PUT and DELETE to a URL the caller built, with JSON
// headers and an optional authorization header from a delegate, and hands the reply body to the
// caller's factory. It judges nothing: the HTTP status is not examined (the reply object reads its
// own error from the body), and transport errors are set unchanged into a reply object. Completion
// blocks run on the main thread.
#pragma once

#include "net/http/HQHTTPRequest.h"
#include "rest/TovrinRestResponse.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RestAPIEngine {
public:
    using ResponsePtr = std::shared_ptr<TovrinRestResponse>;
    using ResponseList = std::vector<ResponsePtr>;
    // (reply body, or none) -> one reply object.
    using AllocateObjectBlock = std::function<ResponsePtr(const std::optional<QByteArray>& data)>;
    // (reply body) -> reply objects.
    using AllocateArrayBlock = std::function<ResponseList(const QByteArray& data)>;
    using CompletionBlock = std::function<void(const ResponsePtr& response, const HQHTTPRequestPtr& request)>;
    using ArrayCompletionBlock =
        std::function<void(const ResponseList& responses, const HQHTTPRequestPtr& request)>;

    // initWithAuthorizationDelegate: (held without owning it; may be empty).
    explicit RestAPIEngine(std::weak_ptr<TovrinRestEngineAuthorizationDelegate> delegate = {})
        : authorizationDelegate_(std::move(delegate)) {}
    virtual ~RestAPIEngine() = default;

    std::shared_ptr<TovrinRestEngineAuthorizationDelegate> authorizationDelegate() const {
        return authorizationDelegate_.lock();
    }
    void setAuthorizationDelegate(std::weak_ptr<TovrinRestEngineAuthorizationDelegate> delegate) {
        authorizationDelegate_ = std::move(delegate);
    }

    // Each starts the request and returns it (the caller may cancel through it). The body is copied.
    // The single-object POST waits 180 s; every other call the transport's default. A single-object
    // call's `loggedUrlString`, when given, is what the transport's log lines show in place of the
    // URL (for a URL whose path carries a secret).
    HQHTTPRequestPtr postAsyncPostRequestForSingleObjectWithUrlString(const QString& urlString,
                                                                      const QByteArray& data,
                                                                      AllocateObjectBlock allocateObjectBlock,
                                                                      CompletionBlock completionBlock,
                                                                      const QString& loggedUrlString = {});
    HQHTTPRequestPtr postAsyncPostRequestForMultipleObjectsWithUrlString(
        const QString& urlString, const QByteArray& data, AllocateArrayBlock allocateArrayBlock,
        AllocateObjectBlock allocateObjectBlock, ArrayCompletionBlock completionBlock);
    HQHTTPRequestPtr postAsyncPutRequestForSingleObjectWithUrlString(const QString& urlString,
                                                                     const QByteArray& data,
                                                                     AllocateObjectBlock allocateObjectBlock,
                                                                     CompletionBlock completionBlock,
                                                                     const QString& loggedUrlString = {});
    HQHTTPRequestPtr postAsyncPutRequestForMultipleObjectsWithUrlString(
        const QString& urlString, const QByteArray& data, AllocateArrayBlock allocateArrayBlock,
        AllocateObjectBlock allocateObjectBlock, ArrayCompletionBlock completionBlock);
    // The completion gets no object when the transport gives no body at all (a compressed reply
    // that cannot be inflated); a reply without bytes goes to the allocate block as an empty body.
    HQHTTPRequestPtr postAsyncDeleteRequestWithUrlString(const QString& urlString,
                                                         AllocateObjectBlock allocateObjectBlock,
                                                         CompletionBlock completionBlock,
                                                         const QString& loggedUrlString = {});
    HQHTTPRequestPtr postAsyncGetRequestForSingleObjectWithUrlString(const QString& urlString,
                                                                     AllocateObjectBlock allocateObjectBlock,
                                                                     CompletionBlock completionBlock,
                                                                     const QString& loggedUrlString = {});
    HQHTTPRequestPtr postAsyncGetRequestForMultipleObjectsWithUrlString(
        const QString& urlString, AllocateArrayBlock allocateArrayBlock,
        AllocateObjectBlock allocateObjectBlock, ArrayCompletionBlock completionBlock);

    // "Accept" and "Content-type" = "application/json"; "Authorization" from the delegate when it
    // gives a value; no management client certificate; compressed responses allowed.
    static void
    setRestApiHeadersForRequest(const HQHTTPRequestPtr& request,
                                const std::shared_ptr<TovrinRestEngineAuthorizationDelegate>& delegate);
    // The one place a transport error could be translated; it translates nothing.
    static fnd::Error errorForNetworkStackError(const fnd::Error& error);

    // The failure paths: one object made with no data, carrying the transport's error.
    void processFailBlockForSingleObjectWithRequest(const HQHTTPRequestPtr& request,
                                                    const AllocateObjectBlock& allocateObjectBlock,
                                                    const CompletionBlock& completionBlock) const;
    static void processFailBlockForMultipleObjectsWithRequest(const HQHTTPRequestPtr& request,
                                                              const AllocateObjectBlock& allocBlock,
                                                              const ArrayCompletionBlock& completionBlock);

private:
    HQHTTPRequestPtr buildRequest(const QString& urlString, const QString& method,
                                  const std::optional<QByteArray>& body) const;
    HQHTTPRequestPtr sendSingle(const QString& urlString, const QString& method,
                                const std::optional<QByteArray>& body, std::optional<double> timeOut,
                                bool isDelete, AllocateObjectBlock allocateObjectBlock,
                                CompletionBlock completionBlock, const QString& loggedUrlString);
    HQHTTPRequestPtr sendMultiple(const QString& urlString, const QString& method,
                                  const std::optional<QByteArray>& body,
                                  AllocateArrayBlock allocateArrayBlock,
                                  AllocateObjectBlock allocateObjectBlock,
                                  ArrayCompletionBlock completionBlock);

    std::weak_ptr<TovrinRestEngineAuthorizationDelegate> authorizationDelegate_;
};
