#include "rest/RestAPIEngine.h"

#include "net/http/HQRequestBounds.h"

namespace {
constexpr double kSingleObjectPostTimeOutSeconds = 180.0;

void failSingle(const HQHTTPRequestPtr& request,
                const RestAPIEngine::AllocateObjectBlock& allocateObjectBlock,
                const RestAPIEngine::CompletionBlock& completionBlock) {
    RestAPIEngine::ResponsePtr object = allocateObjectBlock ? allocateObjectBlock(std::nullopt) : nullptr;
    if (object && request->error())
        object->setError(RestAPIEngine::errorForNetworkStackError(*request->error()));
    if (completionBlock)
        completionBlock(object, request);
}
} // namespace

void RestAPIEngine::setRestApiHeadersForRequest(
    const HQHTTPRequestPtr& request, const std::shared_ptr<TovrinRestEngineAuthorizationDelegate>& delegate) {
    request->addRequestHeader(QStringLiteral("Accept"), QStringLiteral("application/json"));
    request->addRequestHeader(QStringLiteral("Content-type"), QStringLiteral("application/json"));
    if (delegate) {
        const QString value = delegate->authorizationHeaderValue();
        if (!value.isEmpty())
            request->addRequestHeader(QStringLiteral("Authorization"), value);
    }
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.zulUseClientCertificateIfPresent = false;
        settings.allowCompressedResponse = true;
        hq_bounds::applyBounds(settings, hq_bounds::Service::Rest, QStringLiteral("the REST request"));
    });
}

fnd::Error RestAPIEngine::errorForNetworkStackError(const fnd::Error& error) {
    return error;
}

void RestAPIEngine::processFailBlockForSingleObjectWithRequest(const HQHTTPRequestPtr& request,
                                                               const AllocateObjectBlock& allocateObjectBlock,
                                                               const CompletionBlock& completionBlock) const {
    failSingle(request, allocateObjectBlock, completionBlock);
}

void RestAPIEngine::processFailBlockForMultipleObjectsWithRequest(
    const HQHTTPRequestPtr& request, const AllocateObjectBlock& allocBlock,
    const ArrayCompletionBlock& completionBlock) {
    ResponseList list;
    ResponsePtr object = allocBlock ? allocBlock(std::nullopt) : nullptr;
    if (object) {
        if (request->error())
            object->setError(errorForNetworkStackError(*request->error()));
        list.push_back(object);
    }
    if (completionBlock)
        completionBlock(list, request);
}

HQHTTPRequestPtr RestAPIEngine::buildRequest(const QString& urlString, const QString& method,
                                             const std::optional<QByteArray>& body) const {
    HQHTTPRequestPtr request = HQHTTPRequest::requestWithURL(fnd::Url::fromString(urlString));
    setRestApiHeadersForRequest(request, authorizationDelegate());
    request->setRequestMethod(method);
    if (body)
        request->appendPostData(*body);
    return request;
}

HQHTTPRequestPtr RestAPIEngine::sendSingle(const QString& urlString, const QString& method,
                                           const std::optional<QByteArray>& body,
                                           std::optional<double> timeOut, bool isDelete,
                                           AllocateObjectBlock allocateObjectBlock,
                                           CompletionBlock completionBlock, const QString& loggedUrlString) {
    HQHTTPRequestPtr request = buildRequest(urlString, method, body);
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        if (timeOut)
            settings.timeOutSeconds = *timeOut;
        settings.loggedURLString = loggedUrlString;
    });
    // The handlers hold the request without owning it (it owns them).
    std::weak_ptr<HQHTTPRequest> weakRequest = request;
    request->setCompletionBlock([weakRequest, isDelete, allocateObjectBlock, completionBlock]() {
        HQHTTPRequestPtr http = weakRequest.lock();
        if (!http)
            return;
        const std::optional<QByteArray> data = http->responseData();
        if (isDelete && !data) {
            if (completionBlock)
                completionBlock(nullptr, http);
            return;
        }
        ResponsePtr object = allocateObjectBlock ? allocateObjectBlock(data.value_or(QByteArray())) : nullptr;
        if (completionBlock)
            completionBlock(object, http);
    });
    // The failure path needs nothing of the engine, so a failure still reaches the caller when the
    // engine is gone by then.
    request->setFailedBlock([weakRequest, allocateObjectBlock, completionBlock]() {
        if (HQHTTPRequestPtr http = weakRequest.lock())
            failSingle(http, allocateObjectBlock, completionBlock);
    });
    request->startAsynchronous();
    return request;
}

HQHTTPRequestPtr RestAPIEngine::sendMultiple(const QString& urlString, const QString& method,
                                             const std::optional<QByteArray>& body,
                                             AllocateArrayBlock allocateArrayBlock,
                                             AllocateObjectBlock allocateObjectBlock,
                                             ArrayCompletionBlock completionBlock) {
    HQHTTPRequestPtr request = buildRequest(urlString, method, body);
    std::weak_ptr<HQHTTPRequest> weakRequest = request;
    request->setCompletionBlock([weakRequest, allocateArrayBlock, completionBlock]() {
        HQHTTPRequestPtr http = weakRequest.lock();
        if (!http)
            return;
        ResponseList list = allocateArrayBlock
                                ? allocateArrayBlock(http->responseData().value_or(QByteArray()))
                                : ResponseList();
        if (completionBlock)
            completionBlock(list, http);
    });
    request->setFailedBlock([weakRequest, allocateObjectBlock, completionBlock]() {
        if (HQHTTPRequestPtr http = weakRequest.lock())
            processFailBlockForMultipleObjectsWithRequest(http, allocateObjectBlock, completionBlock);
    });
    request->startAsynchronous();
    return request;
}

HQHTTPRequestPtr RestAPIEngine::postAsyncPostRequestForSingleObjectWithUrlString(
    const QString& urlString, const QByteArray& data, AllocateObjectBlock allocateObjectBlock,
    CompletionBlock completionBlock, const QString& loggedUrlString) {
    return sendSingle(urlString, QStringLiteral("POST"), data, kSingleObjectPostTimeOutSeconds, false,
                      std::move(allocateObjectBlock), std::move(completionBlock), loggedUrlString);
}

HQHTTPRequestPtr RestAPIEngine::postAsyncPostRequestForMultipleObjectsWithUrlString(
    const QString& urlString, const QByteArray& data, AllocateArrayBlock allocateArrayBlock,
    AllocateObjectBlock allocateObjectBlock, ArrayCompletionBlock completionBlock) {
    return sendMultiple(urlString, QStringLiteral("POST"), data, std::move(allocateArrayBlock),
                        std::move(allocateObjectBlock), std::move(completionBlock));
}

HQHTTPRequestPtr RestAPIEngine::postAsyncPutRequestForSingleObjectWithUrlString(
    const QString& urlString, const QByteArray& data, AllocateObjectBlock allocateObjectBlock,
    CompletionBlock completionBlock, const QString& loggedUrlString) {
    return sendSingle(urlString, QStringLiteral("PUT"), data, std::nullopt, false,
                      std::move(allocateObjectBlock), std::move(completionBlock), loggedUrlString);
}

HQHTTPRequestPtr RestAPIEngine::postAsyncPutRequestForMultipleObjectsWithUrlString(
    const QString& urlString, const QByteArray& data, AllocateArrayBlock allocateArrayBlock,
    AllocateObjectBlock allocateObjectBlock, ArrayCompletionBlock completionBlock) {
    return sendMultiple(urlString, QStringLiteral("PUT"), data, std::move(allocateArrayBlock),
                        std::move(allocateObjectBlock), std::move(completionBlock));
}

HQHTTPRequestPtr RestAPIEngine::postAsyncDeleteRequestWithUrlString(const QString& urlString,
                                                                    AllocateObjectBlock allocateObjectBlock,
                                                                    CompletionBlock completionBlock,
                                                                    const QString& loggedUrlString) {
    return sendSingle(urlString, QStringLiteral("DELETE"), std::nullopt, std::nullopt, true,
                      std::move(allocateObjectBlock), std::move(completionBlock), loggedUrlString);
}

HQHTTPRequestPtr RestAPIEngine::postAsyncGetRequestForSingleObjectWithUrlString(
    const QString& urlString, AllocateObjectBlock allocateObjectBlock, CompletionBlock completionBlock,
    const QString& loggedUrlString) {
    return sendSingle(urlString, QStringLiteral("GET"), std::nullopt, std::nullopt, false,
                      std::move(allocateObjectBlock), std::move(completionBlock), loggedUrlString);
}

HQHTTPRequestPtr RestAPIEngine::postAsyncGetRequestForMultipleObjectsWithUrlString(
    const QString& urlString, AllocateArrayBlock allocateArrayBlock, AllocateObjectBlock allocateObjectBlock,
    ArrayCompletionBlock completionBlock) {
    return sendMultiple(urlString, QStringLiteral("GET"), std::nullopt, std::move(allocateArrayBlock),
                        std::move(allocateObjectBlock), std::move(completionBlock));
}
