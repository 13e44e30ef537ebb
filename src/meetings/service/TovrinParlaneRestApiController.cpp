#include "meetings/service/TovrinParlaneRestApiController.h"

#include "platform/foundation/Url.h"

#include <atomic>

using namespace Qt::StringLiterals;

namespace {
fnd::Error noUrlError(const QString& what) {
    return fnd::Error(
        QString::fromUtf16(kTovrinOnlineRequestErrorDomain), kTovrinOnlineRequestErrorNoURL,
        {{QString::fromUtf16(fnd::kLocalizedDescriptionKey),
          u"No URL for the %1: the meeting service's host is not set or the id cannot be sent"_s.arg(what)}});
}

// One count of the network-activity indicator for one exchange: given back when the reply arrives,
// or when the exchange's blocks are dropped without running (a plain cancel).
class ActivityScope {
public:
    explicit ActivityScope(TovrinParlaneRestApiController::NetworkActivity activity)
        : activity_(std::move(activity)) {
        if (activity_)
            activity_(true);
    }
    ~ActivityScope() { end(); }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;
    void end() {
        if (activity_ && !ended_.exchange(true))
            activity_(false);
    }

private:
    TovrinParlaneRestApiController::NetworkActivity activity_;
    std::atomic<bool> ended_{false};
};

bool isSuccessStatus(int status) {
    return status >= 200 && status < 300;
}

// An error for a reply whose HTTP status says it failed while its body names no error.
fnd::Error statusError(int status) {
    return fnd::Error(QString::fromUtf16(kTovrinOnlineRequestErrorDomain),
                      kTovrinOnlineRequestErrorHttpStatus,
                      {{u"status"_s, status},
                       {QString::fromUtf16(fnd::kLocalizedDescriptionKey),
                        u"The meeting service answered with status %1"_s.arg(status)}});
}
} // namespace

std::shared_ptr<TovrinParlaneRestApiController>
TovrinParlaneRestApiController::create(const QString& accessToken,
                                       std::weak_ptr<ParlaneResponseDelegate> responseDelegate,
                                       NetworkActivity networkActivity) {
    auto client = std::make_shared<TovrinParlaneRestApiController>(
        Private{}, accessToken, std::move(responseDelegate), std::move(networkActivity));
    client->restApiEngine_ = std::make_unique<RestAPIEngine>(client->weak_from_this());
    return client;
}

TovrinParlaneRestApiController::TovrinParlaneRestApiController(
    Private, const QString& accessToken, std::weak_ptr<ParlaneResponseDelegate> responseDelegate,
    NetworkActivity networkActivity)
    : accessToken_(accessToken)
    , responseDelegate_(std::move(responseDelegate))
    , networkActivity_(std::move(networkActivity)) {}

QString TovrinParlaneRestApiController::authorizationHeaderValue() const {
    if (accessToken_.isEmpty())
        return {};
    return u"OAuth oauth_token="_s + accessToken_;
}

fnd::Error TovrinParlaneRestApiController::processError(const fnd::Error& error) {
    return error;
}

QString TovrinParlaneRestApiController::loggedUrlString(const QString& urlString) {
    const std::optional<fnd::UrlComponents> components = fnd::UrlComponents::fromString(urlString);
    if (!components)
        return u"(no URL)"_s;
    QStringList segments = components->percentEncodedPath().split(u'/');
    for (qsizetype i = 1; i < segments.size(); ++i) {
        if ((segments.at(i - 1) == u"meetings" || segments.at(i - 1) == u"profiles") &&
            !segments.at(i).isEmpty())
            segments[i] = u"***"_s;
    }
    return components->scheme().value_or(QString()) + u"://"_s + components->host().value_or(QString()) +
           segments.join(u'/');
}

TovrinParlaneRestApiController::HandlePtr
TovrinParlaneRestApiController::started(const HQHTTPRequestPtr& request) {
    if (!request)
        return nullptr;
    return std::make_shared<AsyncOperationHandle>(request);
}

template <typename Reply, typename Deliver>
TovrinParlaneRestApiController::HandlePtr
TovrinParlaneRestApiController::sendSingle(const QString& method, const QString& urlString,
                                           const std::optional<QByteArray>& body, bool checksStatus,
                                           Deliver deliver) {
    std::weak_ptr<TovrinParlaneRestApiController> weakSelf = weak_from_this();
    auto scope = std::make_shared<ActivityScope>(networkActivity_);
    auto allocate = [](const std::optional<QByteArray>& data) -> RestAPIEngine::ResponsePtr {
        return std::make_shared<Reply>(data);
    };
    auto completion = [weakSelf, scope, checksStatus, deliver](const RestAPIEngine::ResponsePtr& response,
                                                               const HQHTTPRequestPtr& http) {
        scope->end();
        std::shared_ptr<Reply> reply = std::static_pointer_cast<Reply>(response);
        if (checksStatus && reply && http && !http->error() && !isSuccessStatus(http->responseStatusCode()) &&
            !reply->error())
            reply->setError(statusError(http->responseStatusCode()));
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto delegate = self->responseDelegate())
            deliver(*delegate, reply);
    };
    const QString logged = loggedUrlString(urlString);
    HQHTTPRequestPtr request;
    if (method == u"POST")
        request = restApiEngine_->postAsyncPostRequestForSingleObjectWithUrlString(
            urlString, body.value_or(QByteArray()), allocate, completion, logged);
    else if (method == u"PUT")
        request = restApiEngine_->postAsyncPutRequestForSingleObjectWithUrlString(
            urlString, body.value_or(QByteArray()), allocate, completion, logged);
    else if (method == u"DELETE")
        request =
            restApiEngine_->postAsyncDeleteRequestWithUrlString(urlString, allocate, completion, logged);
    else
        request = restApiEngine_->postAsyncGetRequestForSingleObjectWithUrlString(urlString, allocate,
                                                                                  completion, logged);
    return started(request);
}

namespace {
// The body of a create or update request, or (reported through `fail`) why there is none.
template <typename Reply, typename Fail>
std::optional<QByteArray> bodyOrFail(const TovrinRestSerializer& request, Fail fail) {
    fnd::Error error;
    std::optional<QByteArray> body = request.serialize(&error);
    if (!body) {
        auto reply = std::make_shared<Reply>(QVariantMap());
        reply->setError(TovrinParlaneRestApiController::processError(error));
        fail(reply);
    }
    return body;
}
} // namespace

TovrinParlaneRestApiController::HandlePtr
TovrinParlaneRestApiController::createMeeting(const std::shared_ptr<TovrinPLNCreateMeetingRequest>& request) {
    auto deliver = [request](ParlaneResponseDelegate& delegate,
                             const std::shared_ptr<TovrinPLNCreateMeetingResponse>& reply) {
        delegate.didReceiveCreateMeetingResponse(reply, request);
    };
    auto failNow = [this, &deliver](const std::shared_ptr<TovrinPLNCreateMeetingResponse>& reply) {
        if (auto delegate = responseDelegate())
            deliver(*delegate, reply);
    };
    const std::optional<QByteArray> body = bodyOrFail<TovrinPLNCreateMeetingResponse>(*request, failNow);
    if (!body)
        return nullptr;
    const QString url = request->getURLString();
    if (url.isEmpty()) {
        auto reply = std::make_shared<TovrinPLNCreateMeetingResponse>(QVariantMap());
        reply->setError(noUrlError(u"new meeting"_s));
        failNow(reply);
        return nullptr;
    }
    return sendSingle<TovrinPLNCreateMeetingResponse>(u"POST"_s, url, body, false, deliver);
}

TovrinParlaneRestApiController::HandlePtr
TovrinParlaneRestApiController::updateMeeting(const std::shared_ptr<TovrinPLNUpdateMeetingRequest>& request) {
    auto deliver = [request](ParlaneResponseDelegate& delegate,
                             const std::shared_ptr<TovrinPLNUpdateMeetingResponse>& reply) {
        delegate.didReceiveUpdateMeetingResponse(reply, request);
    };
    auto failNow = [this, &deliver](const std::shared_ptr<TovrinPLNUpdateMeetingResponse>& reply) {
        if (auto delegate = responseDelegate())
            deliver(*delegate, reply);
    };
    const std::optional<QByteArray> body = bodyOrFail<TovrinPLNUpdateMeetingResponse>(*request, failNow);
    if (!body)
        return nullptr;
    const QString url = request->getURLString();
    if (url.isEmpty()) {
        auto reply = std::make_shared<TovrinPLNUpdateMeetingResponse>(QVariantMap());
        reply->setError(noUrlError(u"meeting change"_s));
        failNow(reply);
        return nullptr;
    }
    return sendSingle<TovrinPLNUpdateMeetingResponse>(u"PUT"_s, url, body, true, deliver);
}

TovrinParlaneRestApiController::HandlePtr
TovrinParlaneRestApiController::deleteMeeting(const std::shared_ptr<TovrinPLNDeleteMeetingRequest>& request) {
    auto deliver = [request](ParlaneResponseDelegate& delegate,
                             const std::shared_ptr<TovrinPLNDeleteMeetingResponse>& reply) {
        delegate.didReceiveDeleteMeetingResponse(reply, request);
    };
    const QString url = request->getURLString();
    if (url.isEmpty()) {
        auto reply = std::make_shared<TovrinPLNDeleteMeetingResponse>(QVariantMap());
        reply->setError(noUrlError(u"meeting deletion"_s));
        if (auto delegate = responseDelegate())
            deliver(*delegate, reply);
        return nullptr;
    }
    return sendSingle<TovrinPLNDeleteMeetingResponse>(u"DELETE"_s, url, std::nullopt, true, deliver);
}

TovrinParlaneRestApiController::HandlePtr
TovrinParlaneRestApiController::getMeeting(const std::shared_ptr<TovrinPLNGetMeetingRequest>& request) {
    auto deliver = [request](ParlaneResponseDelegate& delegate,
                             const std::shared_ptr<TovrinPLNGetMeetingResponse>& reply) {
        delegate.didReceiveGetMeetingResponse(reply, request);
    };
    const QString url = request->getURLString();
    if (url.isEmpty()) {
        auto reply = std::make_shared<TovrinPLNGetMeetingResponse>(QVariantMap());
        reply->setError(noUrlError(u"meeting"_s));
        if (auto delegate = responseDelegate())
            deliver(*delegate, reply);
        return nullptr;
    }
    return sendSingle<TovrinPLNGetMeetingResponse>(u"GET"_s, url, std::nullopt, false, deliver);
}

TovrinParlaneRestApiController::HandlePtr TovrinParlaneRestApiController::getMeetingsV2WithRequest(
    const std::shared_ptr<TovrinPLNGetMeetings_v2_Request>& request) {
    auto deliver = [request](ParlaneResponseDelegate& delegate,
                             const std::shared_ptr<TovrinPLNGetMeetings_v2_Response>& reply) {
        delegate.didReceiveGetMeetingV2Response(reply, request);
    };
    const QString url = request->getURLString();
    if (url.isEmpty()) {
        auto reply = std::make_shared<TovrinPLNGetMeetings_v2_Response>(QVariantMap());
        reply->setError(noUrlError(u"dial-in numbers"_s));
        if (auto delegate = responseDelegate())
            deliver(*delegate, reply);
        return nullptr;
    }
    return sendSingle<TovrinPLNGetMeetings_v2_Response>(u"GET"_s, url, std::nullopt, false, deliver);
}

TovrinParlaneRestApiController::HandlePtr
TovrinParlaneRestApiController::resolveMeetingIdFromProfileIdWithRequest(
    const std::shared_ptr<TovrinPLNResolveMeetingIDUsingProfileIdRequest>& request) {
    auto deliver = [request](ParlaneResponseDelegate& delegate,
                             const std::shared_ptr<TovrinPLNResolveMeetingIDUsingProfileIdResponse>& reply) {
        delegate.didReceiveMeetingIdFromProfileIdResponseWithResponse(reply, request);
    };
    const QString url = request->getURLString();
    if (url.isEmpty()) {
        auto reply = std::make_shared<TovrinPLNResolveMeetingIDUsingProfileIdResponse>(QVariantMap());
        reply->setError(noUrlError(u"personal room"_s));
        if (auto delegate = responseDelegate())
            deliver(*delegate, reply);
        return nullptr;
    }
    return sendSingle<TovrinPLNResolveMeetingIDUsingProfileIdResponse>(u"GET"_s, url, std::nullopt, false,
                                                                       deliver);
}

TovrinParlaneRestApiController::HandlePtr
TovrinParlaneRestApiController::getMeetings(const std::shared_ptr<TovrinPLNGetMeetingsRequest>& request) {
    using Meeting = TovrinPLNGetScheduledMeetingsResponse;
    using MeetingList = std::vector<std::shared_ptr<Meeting>>;
    const QString url = request->getURLString();
    if (url.isEmpty()) {
        auto reply = std::make_shared<Meeting>(QVariantMap());
        reply->setError(noUrlError(u"meeting list"_s));
        if (auto delegate = responseDelegate())
            delegate->didReceiveGetScheduledMeetingsResponseWithMeetings(MeetingList{reply}, request);
        return nullptr;
    }
    std::weak_ptr<TovrinParlaneRestApiController> weakSelf = weak_from_this();
    auto scope = std::make_shared<ActivityScope>(networkActivity_);
    auto allocateArray = [](const QByteArray& data) {
        RestAPIEngine::ResponseList list;
        for (auto& meeting : TovrinRestParser::buildArrayFromData<Meeting>(data))
            list.push_back(meeting);
        return list;
    };
    auto allocateObject = [](const std::optional<QByteArray>& data) -> RestAPIEngine::ResponsePtr {
        return std::make_shared<Meeting>(data);
    };
    auto completion = [weakSelf, scope, request](const RestAPIEngine::ResponseList& responses,
                                                 const HQHTTPRequestPtr& http) {
        scope->end();
        MeetingList meetings;
        bool failed = false;
        for (const auto& response : responses) {
            auto meeting = std::static_pointer_cast<Meeting>(response);
            failed = failed || meeting->error().has_value();
            meetings.push_back(meeting);
        }
        if (!failed && http && !http->error() && !isSuccessStatus(http->responseStatusCode())) {
            // A failure status whose body names no error is not an empty list.
            auto reply = std::make_shared<Meeting>(QVariantMap());
            reply->setError(statusError(http->responseStatusCode()));
            meetings = MeetingList{reply};
            failed = true;
        }
        if (!failed && request->meetingType != 0) {
            MeetingList kept;
            for (const auto& meeting : meetings) {
                if (meeting->meetingType() == request->meetingType)
                    kept.push_back(meeting);
            }
            meetings = std::move(kept);
        }
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto delegate = self->responseDelegate())
            delegate->didReceiveGetScheduledMeetingsResponseWithMeetings(meetings, request);
    };
    return started(restApiEngine_->postAsyncGetRequestForMultipleObjectsWithUrlString(
        url, allocateArray, allocateObject, completion));
}
